// Part extraction: the text macros, the layout dialog's choices, the part
// made from a master score (staves, measures, names, transposition, the end
// of the part) and the vlpart tool on the sample.
#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "render/DocumentFonts.h"
#include "render/PrintSettings.h"
#include "render/SystemPlacement.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/UserInterfaceServices.h"
#include "tests/TestPaths.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/ViewFixture.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/PartExtraction.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Test fixture: the inherited view and document hold the master score, and every part made from it
// is a view of its own listed in parts. A test builds the master with Make, fills it with Note,
// then calls Extract, which goes through the same choice and extraction calls as the program. Some
// tests call TearDown and SetUp themselves to start again with a fresh master.
class PartExtractionTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        win::test::ResetWindowing();
    }
    void TearDown() override
    {
        // The parts go before the base fixture takes down the master, and before windowing is
        // reset, because closing them still works on their windows.
        for (ScoreView* part : parts)
            CloseViewWindow(part);
        // Emptied because a test may tear down in the middle and the framework tears down once
        // more at the end; a view left in the list would be closed twice.
        parts.clear();
        win::test::ResetWindowing();
        ViewFixture::TearDown();
    }

    // Replaces nothing by itself: it expects a freshly set up fixture. The new score has no notes,
    // which matters because extraction refuses a score without any.
    void Make(int staves, int measures)
    {
        ASSERT_NE(MakeScore(staves, 4, 3, measures), nullptr);
        // The view needs a current page before it gets a location, so layoutPage and location.page
        // are both set to the first page ahead of SetViewLocation.
        view->layoutPage = &document->firstPage;
        view->location.page = view->layoutPage;
        SetViewLocation(view, 1, 1);
    }

    // Appends a quarter note that the tests find again through FirstInVoice(0). The position must
    // fit a signed byte. The note is returned so that a test can change it further, for instance
    // into a cross-staff note.
    NoteObject* Note(int staff, int measure, int position)
    {
        NoteSpec spec{0, kQuarter};
        spec.position = static_cast<std::int8_t>(position);
        return AppendNote(document, StaffMeasureAt(document, staff, measure), 0, spec);
    }

    ScoreView* Extract(int first, int last, int choice, std::uint8_t bits)
    {
        // Forgets the previous choice, so that a second extraction in the same test counts as a
        // new choice. The dialog test below shows that repeating the last choice leaves the
        // recorded layout source as it was.
        view->extractionChoice = 0;
        ApplyExtractionChoice(view, choice, bits);
        ScoreView* part = ExtractStaves(view, first, last);
        // A refused extraction returns null, which is passed on to the test but kept out of the
        // list that TearDown closes.
        if (part)
            parts.push_back(part);
        return part;
    }

    std::vector<ScoreView*> parts;
};

// The table fixes three rules. Case does not matter. The macro must be followed by a blank, a tab
// or the end of the text, so "%parts" stays. Only the first occurrence is considered: "Op. %Title
// %title" keeps its second macro, and "%part%part" is left alone because its first macro runs into
// a percent sign, although the second one ends the text.
TEST_F(PartExtractionTest, TextMacrosAreReplacedOnlyWhereTheyEndAWord)
{
    Make(1, 4);
    struct Case
    {
        const char* text;
        const char* macro;
        // The expected return value, 1 when a macro was replaced and 0 when the line was left
        // alone.
        int replaced;
        const char* result;
    };
    const Case cases[] = {
        {"Violin %part", "%part", 1, "Violin Flute"},
        {"%part solo", "%part", 1, "Flute solo"},
        {"%parts", "%part", 0, "%parts"},
        {"%part\tII", "%part", 1, "Flute\tII"},
        {"%TITLE", "%title", 1, "Flute"},
        {"Op. %Title %title", "%title", 1, "Op. Flute %title"},
        {"no macro", "%part", 0, "no macro"},
        {"%part%part", "%part", 0, "%part%part"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextLineObject* line = TextLineObject::ConstructWithText(view, c.text);
        ASSERT_NE(line, nullptr);
        // The line starts with a font of its own and a slot other than the target, so that both
        // effects of a replacement show: the slot becomes the one passed in and kWinFont is
        // cleared. Without a replacement the slot has to stay 3.
        line->flags |= TextBearingObject::kWinFont;
        line->fontSlot = 3;
        EXPECT_EQ(ReplaceTextMacro(view, line, c.macro, "Flute", kPartNameSlot), c.replaced);
        EXPECT_STREQ(line->text, c.result);
        if (c.replaced)
        {
            EXPECT_EQ(line->fontSlot, kPartNameSlot);
            EXPECT_FALSE(line->flags & TextBearingObject::kWinFont);
        }
        else
            EXPECT_EQ(line->fontSlot, 3);
    }
    TextLineObject* empty = TextLineObject::ConstructWithText(view, "x");
    ASSERT_NE(empty, nullptr);
    // A text line may have no text at all; the macro search must take that as nothing to replace.
    empty->text = nullptr;
    EXPECT_EQ(ReplaceTextMacro(view, empty, "%part", "Flute", kPartNameSlot), 0);
}

// The entries of gScoreTitles.text follow the slots used here: 0 is the title, 1 the subtitle, 2
// the composer. Entry 3 has no matching line and must come out as an empty string.
TEST_F(PartExtractionTest, TitlesAreCollectedFromThePagesFirstThenTheMeasures)
{
    Make(2, 4);
    const auto line = [&](const char* text, int slot)
    {
        TextLineObject* l = TextLineObject::ConstructWithText(view, text);
        l->fontSlot = static_cast<std::uint8_t>(slot);
        return l;
    };
    // This title on the page fills entry 0, so "Second title" in measure 2 has to be ignored. No
    // page gives a subtitle, so the search goes on into the measures and stops at "for two" in
    // measure 3, before "later" in measure 4.
    document->firstPage.Attach(line("Sonata", kTitleSlot));
    // The composer sits on a master page rather than on the first page, which shows that both are
    // searched.
    document->leftMasterPage.Attach(line("Anon.", kComposerSlot));
    StaffMeasureAt(document, 1, 2)->Attach(line("Second title", kTitleSlot));
    StaffMeasureAt(document, 2, 3)->Attach(line("for two", kSubtitleSlot));
    StaffMeasureAt(document, 2, 4)->Attach(line("later", kSubtitleSlot));
    CollectScoreTitles(view);
    EXPECT_STREQ(gScoreTitles.text[0], "Sonata");
    EXPECT_STREQ(gScoreTitles.text[2], "Anon.");
    EXPECT_STREQ(gScoreTitles.text[3], "");
    // From the measures only what is still missing, the first found.
    EXPECT_STREQ(gScoreTitles.text[1], "for two");
}

TEST_F(PartExtractionTest, OneStaffOfFourBecomesAOneStaffPart)
{
    Make(4, 8);
    Note(2, 1, -4);
    Note(2, 3, -2);
    // A note of staff 2 drawn on the staff above. That staff is not in the part, so the copy has
    // to come back to its own staff.
    NoteObject* crossing = Note(2, 2, -6);
    ASSERT_NE(crossing, nullptr);
    crossing->crossStaff = 1;
    crossing->crossToAbove = 1;
    // Chosen to differ from the note's own position of -6, so that the later comparison of the two
    // positions can only hold if the extraction has reset this one.
    crossing->otherStaffPosition = 3;
    Note(4, 5, -4);
    win::LOGFONTA title{};
    title.lfHeight = -300;
    std::strcpy(title.lfFaceName, "Liberation Serif");
    // The title style is changed in the master only, so finding the same face and height in the
    // part proves that the font table was copied and not rebuilt from defaults.
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, kTitleSlot, &title), 1);
    ScoreView* part = Extract(2, 2, ExtractionChoice::kMaster, 0);
    ASSERT_NE(part, nullptr);
    ScoreDocument* made = part->document;
    EXPECT_EQ(made->staffCount, 1);
    EXPECT_EQ(made->measureCount, document->measureCount);
    // Only the first 13 characters, the length of "untitled_PART", are compared; whatever follows
    // them in the title is left open.
    EXPECT_EQ(std::strncmp(made->title, "untitled_PART", 13), 0) << made->title;
    EXPECT_TRUE(ColumnAt(made, 1)->flagByte & 0x80) << "bar left of the staff hidden";
    ASSERT_NE(StaffMeasureAt(made, 1, 1)->FirstInVoice(0), nullptr);
    ASSERT_NE(StaffMeasureAt(made, 1, 3)->FirstInVoice(0), nullptr);
    EXPECT_EQ(StaffMeasureAt(made, 1, 5)->FirstInVoice(0), nullptr) << "staff 4's note stays";
    auto* copy = static_cast<TimedObject*>(StaffMeasureAt(made, 1, 2)->FirstInVoice(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->crossStaff, 0);
    // With the crossing gone both positions must agree, or the note would keep a position that
    // belongs to a staff the part lacks.
    EXPECT_EQ(copy->otherStaffPosition, copy->staffPosition);
    const win::LOGFONTA* style = DocumentFontLogFont(made, kQuickFontTable, kTitleSlot);
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(style->lfFaceName, "Liberation Serif");
    EXPECT_EQ(style->lfHeight, -300);
    // The master is only read.
    EXPECT_EQ(document->staffCount, 4);
    // The crossing was undone in the copy alone. If the extraction worked on the master's note,
    // this flag would be 0 as well.
    EXPECT_EQ(crossing->crossStaff, 1);
    EXPECT_NE(StaffMeasureAt(document, 4, 5)->FirstInVoice(0), nullptr);
}

TEST_F(PartExtractionTest, ThePartTakesTheMeasuresSpacingSegmentsAsCopies)
{
    Make(2, 4);
    // The note is on staff 1 while staff 2 is extracted. One note anywhere is enough, since the
    // check for an empty score looks beyond the selected staves.
    Note(1, 1, -4);
    MeasureColumn* spaced = ColumnAt(document, 2);
    ASSERT_NE(spaced, nullptr);
    // Locked, so that the part's layout keeps the spacing.
    spaced->lockByte |= MeasureColumn::kLocked;
    const struct
    {
        std::uint16_t start, length, rate;
    } wanted[] = {{0, 1024, 3000}, {2048, 512, 5000}};
    // Points at the link that takes the next segment: first the column's own spacing field, then
    // the next field of the segment just added. The list so keeps the order of the table.
    SpacingSegment** tail = &spaced->spacing;
    for (const auto& w : wanted)
    {
        // Segments are allocated from the document they belong to, which is why the part cannot
        // simply share the master's.
        SpacingSegment* segment = AllocSpacingSegment(document);
        ASSERT_NE(segment, nullptr);
        *segment = SpacingSegment{0, w.start, w.length, w.rate, nullptr};
        *tail = segment;
        tail = &segment->next;
    }
    ScoreView* part = Extract(2, 2, ExtractionChoice::kMaster, 0);
    ASSERT_NE(part, nullptr);
    // Both lists are walked in step with the table. A part that shared the master's list would
    // pass the value checks, so the pointers are compared too.
    const SpacingSegment* copy = ColumnAt(part->document, 2)->spacing;
    const SpacingSegment* original = spaced->spacing;
    for (const auto& w : wanted)
    {
        SCOPED_TRACE(w.start);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original) << "the part has its own segments";
        EXPECT_EQ(copy->start, w.start);
        EXPECT_EQ(copy->length, w.length);
        EXPECT_EQ(copy->rate, w.rate);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(original->rate, w.rate) << "the master keeps its segments";
        copy = copy->next;
        original = original->next;
    }
    // The copied list must end after the second segment, with nothing added behind it.
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(ColumnAt(part->document, 2)->lockByte & MeasureColumn::kLocked);
}

// Walks every system of the part and compares its flags with the place where it starts.
// kNoTimeAtSystemStart has to be set for each staff exactly when the system starts neither at
// measure 1 nor at measure 13, where the beats change to 3.
TEST_F(PartExtractionTest, SystemsShowATimeSignatureOnlyWhereTheTimeChanges)
{
    // Enough measures for a second page of two-staff systems.
    Make(2, 80);
    Note(1, 1, -4);
    Note(1, 80, -4);
    // Three beats from measure 13 on.
    for (int m = 13; m <= 80; ++m)
        for (int s = 1; s <= 2; ++s)
            StaffMeasureAt(document, s, m)->beats = 3;
    ScoreView* part = Extract(1, 2, ExtractionChoice::kMaster, 0);
    ASSERT_NE(part, nullptr);
    ScoreDocument* made = part->document;
    int systems = 0;
    int laterPageStarts = 0;
    int changes = 0;
    for (ScorePage* page = &made->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            // A system may start beyond the last measure; it shows no music, so it is not counted
            // or checked.
            if (system->firstMeasure > made->measureCount)
                continue;
            SCOPED_TRACE(system->firstMeasure);
            ASSERT_NE(system->staffFlags, nullptr);
            // This only works if measure 13 happens to start a system. The count of changes below
            // verifies that, as a layout that put measure 13 inside a system would give 1 instead
            // of 2.
            const bool change = system->firstMeasure == 1 || system->firstMeasure == 13;
            ++systems;
            changes += change ? 1 : 0;
            // Counts the systems that open a later page without a change. There the preceding
            // system is on another page, so the comparison of times has to reach across the page
            // break.
            if (page != &made->firstPage && o == page->firstSystem && !change)
                ++laterPageStarts;
            // staffFlags is indexed by staff number, starting at 1.
            for (int staff = 1; staff <= made->staffCount; ++staff)
                EXPECT_EQ((system->staffFlags[staff] & kNoTimeAtSystemStart) != 0, !change)
                    << "staff " << staff;
        }
    EXPECT_GT(systems, 3);
    EXPECT_EQ(changes, 2) << "measures 1 and 13 start systems";
    EXPECT_GT(laterPageStarts, 0) << "a page after the first starts without a time change";
}

TEST_F(PartExtractionTest, TheEndOfThePartIsTheBarlineAfterTheLastNotes)
{
    Make(2, 60);
    Note(2, 30, -4);
    // Column m holds the barline at the left of measure m, so column 41 closes measure 40. The
    // loop then clears columns 42 to 61, the one after the last measure included, so that no later
    // barline can be taken as the end.
    ColumnAt(document, 41)->barlineByte = 3;
    for (int m = 42; m <= 61; ++m)
        ColumnAt(document, m)->barlineByte = 0;
    ScoreView* part = Extract(1, 1, ExtractionChoice::kMaster, ExtractionBits::kAutoEnd);
    ASSERT_NE(part, nullptr);
    // The last note is in measure 30, yet the part runs on to 40: the end is the closing barline
    // behind the notes, not the last measure with notes.
    EXPECT_EQ(part->document->measureCount, 40);

    // With the rests as well, measures 31-40 (empty on staff 1 too) become one.
    ScoreView* rests = Extract(2, 2, ExtractionChoice::kMaster,
                               ExtractionBits::kAutoEnd | ExtractionBits::kAutoRests);
    ASSERT_NE(rests, nullptr);
    ScoreDocument* made = rests->document;
    ASSERT_GE(made->measureCount, 2);
    const MeasureColumn* last = ColumnAt(made, made->measureCount);
    // extraMeasures counts the measures a multi-measure rest covers beyond its first. A rest over
    // measures 31 to 40 is shown as number 31 with 9 extra, and 31 + 9 gives 40, the last measure
    // of the master it stands for.
    EXPECT_EQ(last->displayedNumber + last->extraMeasures, 40);
    EXPECT_GT(last->extraMeasures, 0);
}

// Bit 0x0800 of settingsA decides whether extraction moves the notes. When it does, the position
// of the note and the key of the measure must change together; when it does not, both stay as in
// the master.
TEST_F(PartExtractionTest, ATransposingStaffIsExtractedInWrittenOrConcertPitch)
{
    struct Case
    {
        const char* name;
        std::uint16_t extractionBit;
        bool moved;
    };
    const Case cases[] = {{"transposed for part extraction", 0x0800, true},
                          {"transposed for playback only", 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a master whose notes and staff settings are untouched by the case
        // before. The framework's own TearDown then serves the last one.
        TearDown();
        SetUp();
        Make(1, 4);
        Staff* staff = document->StaffAt(1);
        // Up a major second.
        staff->settingsA = static_cast<std::uint16_t>((1 << 8) | 2 | c.extractionBit);
        staff->transposition = 2;
        Note(1, 1, -4);
        ScoreView* part = Extract(1, 1, ExtractionChoice::kMaster, 0);
        ASSERT_NE(part, nullptr);
        Staff* made = part->document->StaffAt(1);
        EXPECT_EQ(made->transposition, 2);
        // The part carries the opposite of the master's bit: 0x0800 in the master gives 0 in the
        // part, and 0 gives 0x0800. The transposition itself is kept either way.
        EXPECT_EQ(made->settingsA & 0x0800, c.extractionBit ^ 0x0800) << "bit 11 inverted";
        auto* note = static_cast<TimedObject*>(StaffMeasureAt(part->document, 1, 1)->FirstInVoice(0));
        ASSERT_NE(note, nullptr);
        if (c.moved)
        {
            EXPECT_NE(note->staffPosition, -4);
            EXPECT_NE(StaffMeasureAt(part->document, 1, 1)->Key(),
                      StaffMeasureAt(document, 1, 1)->Key());
        }
        else
        {
            EXPECT_EQ(note->staffPosition, -4);
            EXPECT_EQ(StaffMeasureAt(part->document, 1, 1)->Key(),
                      StaffMeasureAt(document, 1, 1)->Key());
        }
    }
}

TEST_F(PartExtractionTest, ATemplateGivesItsLayoutWithItsMacrosReplaced)
{
    // A template of four staves whose first page carries the part macro.
    Make(4, 6);
    // The macro is written in capitals and follows other text, so the replacement must ignore case
    // and keep the "Part: " in front.
    TextLineObject* macro = TextLineObject::ConstructWithText(view, "Part: %PART");
    ASSERT_NE(macro, nullptr);
    document->firstPage.Attach(macro);
    const std::string path = ::testing::TempDir() + "velmora_part_test.tpl";
    ASSERT_EQ(SaveScoreAsTemplate(document, view, path.c_str()), 1);
    // The score the template was saved from is closed, so what the part takes from the template
    // can only come from the file.
    TearDown();
    SetUp();
    // The master: three staves, notes on the second.
    Make(3, 8);
    Note(2, 1, -4);
    Note(2, 7, -2);
    // Taken from the master before the extraction; it is the name expected in place of the macro.
    const std::string name = document->StaffAt(2)->DisplayName();
    // The view keeps the path in a fixed array. The length has to be strictly smaller than the
    // array, as the copy below also takes the terminating zero.
    ASSERT_LT(path.size(), sizeof view->extractionTemplate);
    std::memcpy(view->extractionTemplate, path.c_str(), path.size() + 1);
    // The master was saved in a folder of its own; saving starts elsewhere.
    SetDocumentTitle(document, "/scores/quartet/Master.vl");
    // gScorePath is global and outlives the test, so its value is kept here and put back after the
    // check.
    const std::string scorePath = gScorePath;
    std::snprintf(gScorePath, sizeof gScorePath, "%s", "/elsewhere");
    // As the layout dialog leaves them after the template was chosen.
    gTemplateChosen = 1;
    gOpeningDocument = 0;
    ScoreView* part = Extract(2, 2, ExtractionChoice::kTemplate, 0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(gOpeningDocument, 0) << "the part is made: the views may move again";
    EXPECT_EQ(gTemplateChosen, 0);
    // The folder comes from the master's title, "/scores/quartet/Master.vl" without its file name,
    // and replaces the "/elsewhere" set above.
    EXPECT_STREQ(gScorePath, "/scores/quartet");
    std::snprintf(gScorePath, sizeof gScorePath, "%s", scorePath.c_str());
    ScoreDocument* made = part->document;
    EXPECT_EQ(made->staffCount, 1) << "the template's extra staves go";
    EXPECT_EQ(made->measureCount, 8) << "the master's measures, not the template's";
    EXPECT_NE(StaffMeasureAt(made, 1, 7)->FirstInVoice(0), nullptr);
    bool found = false;
    // Looks through the items of the part's first page for one whose whole text is "Part: " and
    // the staff's name; a partly replaced text would not count.
    for (ScoreObject* o = made->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::TextLine)
        {
            auto* line = static_cast<TextBearingObject*>(o);
            if (line->text && std::string(line->text) == "Part: " + name)
            {
                found = true;
                EXPECT_EQ(line->fontSlot, kPartNameSlot);
            }
        }
    EXPECT_TRUE(found) << "the part name replaces the macro";
    // A template that cannot be read makes no part.
    const char* missing = "/nonexistent/velmora.tpl";
    std::memcpy(view->extractionTemplate, missing, std::strlen(missing) + 1);
    // An answer is prepared in case the failure brings up a message box, and taken back after the
    // call so that it does not carry over.
    SetMessageBoxAnswer(win::IDOK);
    gTemplateChosen = 1;
    EXPECT_EQ(Extract(2, 2, ExtractionChoice::kTemplate, 0), nullptr);
    SetMessageBoxAnswer(0);
    // The failing path has to reset both globals just as the successful one does, or the views
    // would stay held and the next extraction would still see a chosen template.
    EXPECT_EQ(gOpeningDocument, 0);
    EXPECT_EQ(gTemplateChosen, 0);
    std::remove(path.c_str());
}

// What joins a part from the staves above depends on the mark. A dynamic joins with kind 1 but not
// with kind 0, while a tempo mark joins even with kind 0.
TEST_F(PartExtractionTest, ScoreWideMarksOfTheStavesAboveJoinThePart)
{
    Make(3, 4);
    Note(3, 1, -4);
    const auto attach = [&](int staff, int measure, std::uint32_t type, int kind, int glyph)
    {
        auto* mark = static_cast<MidiSymbolObject*>(document->CreateObject(type));
        ASSERT_NE(mark, nullptr);
        // The kind is kept in the upper four bits of the flags, so kind 1 is stored as 0x10.
        mark->message.flags = static_cast<std::uint8_t>(kind << 4);
        mark->glyph = static_cast<std::uint16_t>(glyph);
        StaffMeasureAt(document, staff, measure)->Attach(mark);
    };
    attach(1, 2, ObjectType::DynamicMarking, 1, 90);
    // The same marking on the second staff is not taken twice.
    attach(2, 2, ObjectType::DynamicMarking, 1, 90);
    attach(1, 3, ObjectType::DynamicMarking, 0, 91);
    attach(2, 3, ObjectType::TempoMark, 0, 92);
    ScoreView* part = Extract(3, 3, ExtractionChoice::kMaster, 0);
    ASSERT_NE(part, nullptr);
    const auto kinds = [&](int measure)
    {
        std::vector<std::uint32_t> types;
        // A measure with nothing attached may have no list at all, so the list is tested before it
        // is read.
        ObjectList* list = StaffMeasureAt(part->document, 1, measure)->AttachedField();
        // Only the low byte of typeId names the type; the mask keeps any higher bits out of the
        // comparison.
        for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
            types.push_back(o->typeId & 0xFF);
        return types;
    };
    EXPECT_EQ(kinds(2), std::vector<std::uint32_t>{ObjectType::DynamicMarking});
    EXPECT_EQ(kinds(3), std::vector<std::uint32_t>{ObjectType::TempoMark})
        << "a staff's own dynamic stays with it";
    // The staff below the part is not looked at.
    ScoreView* upper = Extract(1, 1, ExtractionChoice::kMaster, 0);
    ASSERT_NE(upper, nullptr);
    ObjectList* list = StaffMeasureAt(upper->document, 1, 3)->AttachedField();
    int tempo = 0;
    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
        tempo += (o->typeId & 0xFF) == ObjectType::TempoMark;
    EXPECT_EQ(tempo, 0);
}

// A one-staff part of a three-staff score: its pages hold as many systems
// as fit one staff, its name shows the full name only, a one-line staff
// keeps its line, enclosed texts of the staves above join it once, and the
// page's drawings come along with the page items.
TEST_F(PartExtractionTest, AOneStaffPartFitsItsPagesAndKeepsWhatItsStaffShows)
{
    Make(3, 24);
    for (int m = 1; m <= 24; ++m)
        Note(3, m, -4);
    Staff* drums = document->StaffAt(3);
    // The label holds the full and the short name with one backslash between them. The part's page
    // must show "Snare Drum" alone.
    drums->nameLabel.SetText(document, "Snare Drum\\S. D.");
    // Clears the line count field before putting in 1, so that the staff's other settings in the
    // same word survive.
    drums->settingsB = static_cast<std::uint16_t>((drums->settingsB & ~Staff::kLineCountMask) |
                                                  (1 << Staff::kLineCountShift));
    const auto enclosed = [&](int staff, int measure, const char* text, int enclosure)
    {
        TextLineObject* line = TextLineObject::ConstructWithText(view, text);
        ASSERT_NE(line, nullptr);
        // An empty argument stands for a line that has a glyph but no text, so the comparison of
        // duplicates cannot rest on text alone.
        if (!text[0])
        {
            line->text = nullptr;
            line->glyph = 65;
        }
        line->SetEnclosure(enclosure);
        StaffMeasureAt(document, staff, measure)->Attach(line);
    };
    enclosed(1, 2, "A", 1);
    enclosed(2, 2, "A", 1);   // the same text: taken once
    enclosed(1, 3, "", 1);    // no text: equal only with the same enclosure
    enclosed(2, 3, "", 2);
    enclosed(1, 4, "plain", 0); // a plain text line stays with its staff
    for (const std::uint32_t type : {ObjectType::Box, ObjectType::Ellipse, ObjectType::Line})
    {
        ScoreObject* drawing = document->CreateObject(type);
        ASSERT_NE(drawing, nullptr);
        document->firstPage.Attach(drawing);
    }

    ScoreView* part = Extract(3, 3, ExtractionChoice::kMaster, ExtractionBits::kPageOneItems);
    ASSERT_NE(part, nullptr);
    ScoreDocument* made = part->document;
    // The expected number is worked out from the master's view for a system of one staff. It must
    // exceed 3, or the check could not tell a refitted page from one with the old count.
    const int spp = SystemsPerPage(view, 1);
    EXPECT_GT(spp, 3);
    EXPECT_EQ(made->settings.systemsPerPage, spp);
    // At four measures a system the 24 measures fill 24 / 4 = 6 systems, so the first page holds
    // six or, if fewer fit, as many as fit.
    EXPECT_EQ(made->firstPage.systemCount, std::min(spp, 24 / 4));
    EXPECT_EQ(made->StaffAt(1)->LineCount(), 1);

    std::vector<std::string> texts;
    std::vector<std::uint32_t> pageTypes;
    for (ScoreObject* o = made->firstPage.FirstAttached(); o; o = o->next)
    {
        pageTypes.push_back(o->typeId & 0xFF);
        if ((o->typeId & 0xFF) == ObjectType::TextLine)
            if (const char* text = static_cast<TextBearingObject*>(o)->text)
                texts.push_back(text);
    }
    EXPECT_EQ(texts, std::vector<std::string>{"Snare Drum"});
    for (const std::uint32_t type : {ObjectType::Box, ObjectType::Ellipse, ObjectType::Line})
        EXPECT_EQ(std::count(pageTypes.begin(), pageTypes.end(), type), 1) << type;

    // Lists the enclosures of the text lines in one measure of the part, sorted because their
    // order in the list does not matter here.
    const auto lines = [&](int measure)
    {
        std::vector<int> enclosures;
        ObjectList* list = StaffMeasureAt(made, 1, measure)->AttachedField();
        for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
            if ((o->typeId & 0xFF) == ObjectType::TextLine)
                enclosures.push_back(static_cast<TextLineObject*>(o)->Enclosure());
        std::sort(enclosures.begin(), enclosures.end());
        return enclosures;
    };
    EXPECT_EQ(lines(2), std::vector<int>{1});
    // Two lines with the same glyph and no text, but with enclosures 1 and 2, count as different
    // and are both taken.
    EXPECT_EQ(lines(3), (std::vector<int>{1, 2}));
    EXPECT_TRUE(lines(4).empty());
}

// Kind 1 joins from every staff above. Kinds 2, 4 and 7 join only from a staff in the same brace
// or bracket as the part's staff. Kinds 3 and 5 stay with their own staff even inside a group.
TEST_F(PartExtractionTest, GroupDynamicsJoinOnlyThePartsOfTheirBraceOrBracket)
{
    // Staves 2 and 3 share a brace, 3 to 5 a bracket; staff 1 stands alone.
    Make(5, 4);
    for (int s = 1; s <= 5; ++s)
        Note(s, 1, -4);
    // In settingsB 0x0002 ties a staff by a brace to the staff below and 0x0001 to the one above;
    // 0x0020 and 0x0010 do the same for a bracket. Staff 4, inside the bracket, therefore has both
    // bracket bits.
    document->StaffAt(2)->settingsB |= 0x0002;
    document->StaffAt(3)->settingsB |= 0x0001 | 0x0020;
    document->StaffAt(4)->settingsB |= 0x0010 | 0x0020;
    document->StaffAt(5)->settingsB |= 0x0010;
    // Every marking gets a glyph number of its own. It identifies kind and staff in the results,
    // and it keeps markings from being dropped as duplicates.
    int glyph = 100;
    const auto attach = [&](int staff, int kind)
    {
        auto* mark =
            static_cast<MidiSymbolObject*>(document->CreateObject(ObjectType::DynamicMarking));
        mark->message.flags = static_cast<std::uint8_t>(kind << 4);
        mark->glyph = static_cast<std::uint16_t>(glyph++);
        StaffMeasureAt(document, staff, 2)->Attach(mark);
    };
    // The order of the loops fixes the glyph numbers that g computes: all four staves for one
    // kind, then the next kind.
    for (int kind : {1, 2, 3, 4, 5, 7})
        for (int staff = 1; staff <= 4; ++staff)
            attach(staff, kind);
    const auto glyphs = [&](ScoreView* part)
    {
        std::vector<int> found;
        ObjectList* list = StaffMeasureAt(part->document, 1, 2)->AttachedField();
        for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
            if ((o->typeId & 0xFF) == ObjectType::DynamicMarking)
                found.push_back(static_cast<MidiSymbolObject*>(o)->glyph);
        return found;
    };
    // glyph = 100 + 4 * (index of the kind) + staff - 1; kinds 1, 2, 3, 4, 5, 7.
    const auto g = [](int kindIndex, int staff) { return 100 + 4 * kindIndex + staff - 1; };
    // Besides the part's own staff's markings, which it always keeps.
    const struct
    {
        int first;
        std::vector<int> wanted;
    } cases[] = {
        // Staff 1 gives only its kind-1 marking.
        {2, {g(0, 1)}},
        // Staff 2 is in staff 3's brace; staff 1 is in no group.
        {3, {g(0, 1), g(0, 2), g(1, 2), g(3, 2), g(5, 2)}},
        // Staff 3 is in staff 4's bracket, staff 2 is not.
        {4, {g(0, 1), g(0, 2), g(0, 3), g(1, 3), g(3, 3), g(5, 3)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        ScoreView* part = Extract(c.first, c.first, ExtractionChoice::kMaster, 0);
        ASSERT_NE(part, nullptr);
        std::vector<int> wanted = c.wanted;
        // The part's own staff gives all six kinds, so these are added to what is expected from
        // the staves above.
        for (int kindIndex = 0; kindIndex < 6; ++kindIndex)
            wanted.push_back(g(kindIndex, c.first));
        std::sort(wanted.begin(), wanted.end());
        std::vector<int> found = glyphs(part);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, wanted);
    }
}

// A tie to a staff outside the selection must go, or a brace or bracket would point beyond the
// part. For staves 2 to 3, staff 2 changes from 0x21 to 0x20 as the brace partner is missing, and
// staff 3 from 0x30 to 0x10 as the bracket can no longer go on downwards.
TEST_F(PartExtractionTest, GroupsCutByTheSelectionCloseAtThePartsEdges)
{
    // A brace over staves 1-2 and a bracket over staves 2-4.
    Make(5, 4);
    Note(1, 1, -4);
    const std::uint16_t master[] = {0x0002, 0x0001 | 0x0020, 0x0010 | 0x0020, 0x0010, 0};
    for (int s = 1; s <= 5; ++s)
        document->StaffAt(s)->settingsB |= master[s - 1];
    const struct
    {
        int first, last;
        std::vector<int> wanted;
    } cases[] = {
        {1, 2, {0x0002, 0x0001}},
        {2, 3, {0x0020, 0x0010}},
        {3, 5, {0x0020, 0x0010, 0}},
        {1, 5, {0x0002, 0x0021, 0x0030, 0x0010, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        ScoreView* part = Extract(c.first, c.last, ExtractionChoice::kMaster, 0);
        ASSERT_NE(part, nullptr);
        std::vector<int> found;
        // Only the low byte is compared; it contains the brace and bracket bits, and the rest of
        // the word is not under test.
        for (int k = 1; k <= part->document->staffCount; ++k)
            found.push_back(part->document->StaffAt(k)->settingsB & 0x00FF);
        EXPECT_EQ(found, c.wanted);
        EXPECT_EQ(document->StaffAt(c.first)->settingsB & 0x00FF, master[c.first - 1])
            << "the master keeps its groups";
    }
}

TEST_F(PartExtractionTest, ThePartTakesTheMastersPrinterMetricsScaleAndFaces)
{
    Make(2, 4);
    Note(1, 1, -4);
    // The master differs from the defaults for new scores in each.
    document->settings.bcdMetrics[DocumentSettings::Beat0] = 0x0325;
    // The fixed metrics are derived from the BCD ones, so a change to the latter has to be
    // converted before the extraction reads them.
    ConvertMetricsToFixed(document->settings.fixedMetrics, document->settings.bcdMetrics);
    // Picks a code that surely differs from the default: 2, or 3 if the default is already 2. The
    // scale is then computed again from the changed settings.
    document->settings.staffSizeCode =
        static_cast<std::uint8_t>(gDefaultDocumentSettings.staffSizeCode == 2 ? 3 : 2);
    document->staffScale = StaffScale128(document->settings);
    document->faceUsage[5] = FaceUsage{7, 2};
    PrintSettings* printer = DocumentPrintSettings(document);
    ASSERT_NE(printer, nullptr);
    // Cleared first, so that the settings start from a known state before the lists are filled in.
    ClearPrintSettings(printer);
    printer->copies = 3;
    printer->collate = 1;
    std::strcpy(printer->deviceName, "Proof printer");
    // The count must match the array allocated for paperCodes, and devModeSize the block allocated
    // for devMode, since a copy can only rely on these sizes.
    printer->paperCodeCount = 2;
    printer->paperCodes = new std::uint16_t[2]{9, 11};
    printer->devModeSize = kMinDevModeSize;
    printer->devMode = static_cast<win::DEVMODEA*>(std::calloc(1, kMinDevModeSize));
    ASSERT_NE(printer->devMode, nullptr);
    // Guards the test itself: if the default were the same number, a part that ignored the master
    // would pass too.
    ASSERT_NE(gDefaultDocumentSettings.bcdMetrics[DocumentSettings::Beat0], 0x0325);

    // Even a part laid out with the defaults takes these values from the master, so both choices
    // must give the same result.
    for (int choice : {ExtractionChoice::kDefaults, ExtractionChoice::kMaster})
    {
        SCOPED_TRACE(choice);
        ScoreView* part = Extract(1, 1, choice, 0);
        ASSERT_NE(part, nullptr);
        ScoreDocument* made = part->document;
        EXPECT_EQ(made->settings.bcdMetrics[DocumentSettings::Beat0], 0x0325);
        EXPECT_EQ(made->settings.fixedMetrics[DocumentSettings::Beat0],
                  document->settings.fixedMetrics[DocumentSettings::Beat0]);
        EXPECT_EQ(made->settings.staffSizeCode, document->settings.staffSizeCode);
        EXPECT_DOUBLE_EQ(made->staffScale, document->staffScale);
        EXPECT_EQ(made->faceUsage[5].face, 7);
        EXPECT_EQ(made->faceUsage[5].count, 2);
        const PrintSettings* copy = DocumentPrintSettings(made);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->copies, 3);
        EXPECT_EQ(copy->collate, 1);
        EXPECT_STREQ(copy->deviceName, "Proof printer");
        ASSERT_EQ(copy->paperCodeCount, 2);
        ASSERT_NE(copy->paperCodes, nullptr);
        EXPECT_NE(copy->paperCodes, printer->paperCodes) << "the part has its own lists";
        EXPECT_EQ(copy->paperCodes[1], 11);
        EXPECT_NE(copy->devMode, nullptr);
        // The device block has to be a separate copy like the paper codes, so that neither
        // document depends on the other's memory.
        EXPECT_NE(copy->devMode, printer->devMode);
    }
}

TEST_F(PartExtractionTest, NothingToExtractGivesAHintAndNoDocument)
{
    Make(2, 4);
    win::test::TakeBeeps();
    // No staff has a note yet, so the refusal concerns the score as a whole.
    EXPECT_EQ(Extract(1, 1, ExtractionChoice::kMaster, 0), nullptr);
    EXPECT_STREQ(LastHintText(), "The selected score is empty.");
    // With one note the score is no longer empty, so the next call gets as far as the selection.
    // Staff 3 does not exist in a score of two staves.
    Note(1, 2, -4);
    EXPECT_EQ(Extract(3, 3, ExtractionChoice::kMaster, 0), nullptr);
    EXPECT_STREQ(LastHintText(), "No selection");
    EXPECT_TRUE(parts.empty());
}

TEST_F(PartExtractionTest, TheLayoutDialogRecordsTheChoiceAndTheBoxes)
{
    using dialog_script::RunWhenTheDialogOpens;
    using dialog_script::Step;
    // Makes a step that clicks one control. The id is captured by value because the step runs
    // later, when the dialog is open.
    const auto click = [](int id) -> Step
    { return [id](win::HWND dialog) { win::SendMessage(win::GetDlgItem(dialog, id), win::BM_CLICK, 0, 0); }; };
    const Step ok = [](win::HWND dialog)
    { win::SendMessage(dialog, win::WM_COMMAND, win::IDOK, 0); };
    struct Case
    {
        const char* name;
        int last;
        std::uint8_t flagsBefore;
        // Control ids in the order they are clicked. The ExtractionChoice values serve as the ids
        // of the dialog's choice buttons as well, so both kinds can stand in one list.
        std::vector<int> clicks;
        const char* shown;
        int lastAfter;
        // In the last case the choice equals the earlier one, so the master bit from flagsBefore
        // stays although the defaults were clicked; the clicked box is still added.
        std::uint8_t flagsAfter;
    };
    const Case cases[] = {
        {"no earlier choice: the master's layout", 0, 0, {}, "", ExtractionChoice::kMaster,
         ExtractionBits::kFromMaster},
        {"a new choice becomes the last one", ExtractionChoice::kMaster, 1,
         {ExtractionChoice::kDefaults, IDC_EXTRACT_PART_LAYOUT_AUTO_GENERATE_MMRS},
         "Copy from master score", ExtractionChoice::kDefaults,
         ExtractionBits::kFromDefaults | ExtractionBits::kAutoRests},
        {"the same choice as last time changes nothing", ExtractionChoice::kDefaults, 1,
         {ExtractionChoice::kDefaults, IDC_EXTRACT_PART_LAYOUT_AUTO_DETECT_END_OF_PART},
         "Use new file defaults", ExtractionChoice::kDefaults,
         ExtractionBits::kFromMaster | ExtractionBits::kAutoEnd},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Make(1, 2);
        view->extractionChoice = c.last;
        document->settings.extractionFlags = c.flagsBefore;
        // Static, so that the step can write to it without a capture. The step sets it anew in
        // each case, before any click changes the dialog.
        static std::string shown;
        std::vector<Step> steps = {[](win::HWND dialog)
                                   {
                                       char text[128] = {};
                                       win::GetDlgItemText(dialog, IDC_EXTRACT_PART_LAYOUT_TEXT3105,
                                                           text, sizeof text);
                                       shown = text;
                                   }};
        for (int id : c.clicks)
            steps.push_back(click(id));
        steps.push_back(ok);
        // The steps have to be registered first, because RunModalDialog returns only once the
        // dialog has closed. The OK step comes last and closes it.
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(RunModalDialog(view, nullptr, IDD_EXTRACT_PART_LAYOUT, ExtractPartLayoutDlgProc),
                  1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(view->extractionChoice, c.lastAfter);
        EXPECT_EQ(document->settings.extractionFlags, c.flagsAfter);
    }
}

// Runs the built tool in a process of its own and reads the written file back here, so the whole
// way from the command line to the saved part is covered.
TEST(PartTool, VlpartWritesTheBassPartOfTheSample)
{
    const std::string out = ::testing::TempDir() + "velmora_bass_part.vl";
    // Removes what an earlier run may have left, so that the file opened below can only come from
    // this one.
    std::remove(out.c_str());
    const std::string tool = std::string(VELMORA_BINARY_DIR) + "/bin/vlpart";
    // The paths are quoted for the shell. Error output is merged into the normal output, so it
    // shows up in a failure message and any unexpected line breaks the exact comparison.
    const std::string command = tool + " '" + ::velmora::test::SampleCopy() +
                                "' --staves 2 --mmr --end --out '" + out + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose waits for the tool and gives its exit status, so it has to come before the file is
    // opened.
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_EQ(output, out + ": 1 staves, 17 measures\n");
    ScoreView* part = OpenFileByName(out.c_str());
    ASSERT_NE(part, nullptr);
    ScoreDocument* made = part->document;
    EXPECT_EQ(made->staffCount, 1);
    // The last measure is a rest that stands for 1 + 3 = 4 measures of the sample.
    EXPECT_EQ(ColumnAt(made, 17)->extraMeasures, 3);
    // Column 18, one past the last measure, holds the barline that ends the part; its style is in
    // the low four bits.
    EXPECT_EQ(ColumnAt(made, 18)->barlineByte & 0x0F, 3);
    EXPECT_NE(StaffMeasureAt(made, 1, 1)->FirstInVoice(0), nullptr);
    CloseViewWindow(part);

    // From a shipped template of four staves: one staff, the sample's
    // measures.
    std::remove(out.c_str());
    const std::string templated = tool + " '" + ::velmora::test::SampleCopy() +
                                  "' --staves 2 --layout template '" + VELMORA_SOURCE_DIR +
                                  "/resources/templates/Four Staves.tpl' --out '" + out + "' 2>&1";
    pipe = popen(templated.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    // Again 17 measures, this time without the options for rests and the end: here the count is
    // simply the sample's own.
    EXPECT_EQ(output, out + ": 1 staves, 17 measures\n");

    // A one-staff part laid out as the master fits its pages: the three
    // staves' three systems a page become one page of one-staff systems,
    // and its name shows without the short name.
    std::remove(out.c_str());
    const std::string master = tool + " '" + ::velmora::test::SampleCopy() +
                               "' --staves 1 --layout master --out '" + out + "' 2>&1";
    pipe = popen(master.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    part = OpenFileByName(out.c_str());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->document->settings.pageCount, 1);
    // A backslash in a page text would mean that the short name was still shown behind the full
    // one.
    for (ScoreObject* o = part->document->firstPage.FirstAttached(); o; o = o->next)
        if ((o->typeId & 0xFF) == ObjectType::TextLine)
            if (const char* text = static_cast<TextBearingObject*>(o)->text)
                EXPECT_EQ(std::strchr(text, '\\'), nullptr) << text;
    CloseViewWindow(part);

    // Bad requests fail with a reason and write nothing.
    for (const char* args : {" --staves 4 --out ", " --staves 0 --out ", " --staves 2-1 --out "})
    {
        SCOPED_TRACE(args);
        // The file from the run before has to go, or the check that nothing was written would find
        // it.
        std::remove(out.c_str());
        const std::string bad =
            tool + " '" + ::velmora::test::SampleCopy() + "'" + args + "'" + out + "' 2>/dev/null";
        EXPECT_NE(std::system(bad.c_str()), 0);
        // Opening for reading fails only if no file was made, which shows that a refused request
        // leaves nothing behind.
        EXPECT_EQ(std::fopen(out.c_str(), "rb"), nullptr);
    }
}

} // namespace
