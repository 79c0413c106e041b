// Octave lines, repeat endings, measure ends and wickettes as a user meets
// them in the sample: placed by their tools, dragged and flipped, edited in
// their dialogs, saved and loaded again; and their records from old and
// damaged files.
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/PrototypeTable.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileObjects.h"
#include "model/ScoreLoad.h"
#include "model/ScorePage.h"
#include "model/ScoreSave.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSpacing.h"
#include "render/MusicFonts.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "resources/resource.h"
#include "shell/UserInterfaceServices.h"
#include "signs/BracketSignDialogs.h"
#include "signs/BracketSignTools.h"
#include "signs/MeasureEndObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/WicketteObject.h"
#include "tests/DialogScript.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// VELMORA_SOURCE_DIR is a macro the build must define; the sample is opened only through a copy,
// so no test can change the one in the source tree.
const std::string kBracketSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

// The copy is named after the running test, so two tests never share a file. It can only be called
// while a test runs, because current_test_info() is null otherwise. A copy left by an earlier run
// is overwritten.
std::string BracketSampleCopy()
{
    const std::string copy = ::testing::TempDir() + "velmora_brackets_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".vl";
    std::filesystem::copy_file(kBracketSample, copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// Walks the cell's attached objects and returns the first whose typeId is T's, which is what makes
// the cast valid. Null means either no such cell or nothing of that type in it; a second object of
// the same type is never seen.
template <typename T> T* AttachedOfType(ScoreDocument* document, int staff, int measure)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
        if (o->typeId == T::kTypeId)
            return static_cast<T*>(o);
    return nullptr;
}

// Write finds its document through the global gRecordDocument, so it is swapped in for the call
// and put back after. The check between is an EXPECT, which does not return, so the old value is
// restored even when the write fails.
std::vector<std::uint8_t> RecordOf(ScoreObject* object, ScoreDocument* document)
{
    ScoreFileWriter out;
    ScoreDocument* before = gRecordDocument;
    gRecordDocument = document;
    EXPECT_GT(object->Write(&out), 0);
    gRecordDocument = before;
    return out.bytes;
}

class SampleBrackets : public ::testing::Test
{
  protected:
    // A failed ASSERT here skips the test body but not TearDown, so view keeps its null until the
    // sample is open and TearDown checks it.
    void SetUp() override
    {
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        view = OpenFileByName(BracketSampleCopy().c_str());
        ASSERT_NE(view, nullptr);
        document = view->document;
    }
    void TearDown() override
    {
        // Tests set these two globals to read old records, and a failed ASSERT may leave a test
        // before it resets them. Resetting here keeps one test's old version out of the next
        // test's loading.
        gReadingFileVersion = kCurrentFileVersion;
        gReadingOwnerCode = ObjectOwnerCode::StaffMeasure;
        for (ScoreView* v : others)
            CloseViewWindow(v);
        if (view)
            CloseViewWindow(view);
    }

    // The view on the staff and measure, the measures laid out, the
    // insertion point at (dx from the measure's barline, dy from the
    // staff's bottom line).
    void StandAbove(int staff, int measure, int dx, int dy)
    {
        // An ASSERT in a helper returns from the helper only; after a failure the calling test
        // goes on with the view where it was.
        ScoreSystem* system = FindSystemOfMeasure(view, measure);
        ASSERT_NE(system, nullptr);
        SetViewLocationInSystem(view, system, staff, measure);
        // The layout call takes only the view, so the location must be set first. The measure's x
        // is read after it, from the fresh layout.
        LayoutSystemMeasures(view);
        // y grows downward, so a negative dy stands above the staff: the -700 used by many tests
        // is 700 units over the bottom line.
        view->insertionPoint = {BracketMeasureX(view, system, measure) + dx,
                                system->y + system->staffOffsets[staff] + dy};
    }

    // Creates the object as the user's tool does: the type's prototype inserts a new one at the
    // insertion point, owned by the staff measure. It returns null on failure without ending the
    // test, so callers must assert the result.
    template <typename T> T* Place(int staff, int measure, int dx, int dy)
    {
        StandAbove(staff, measure, dx, dy);
        ScoreObject* tool = PrototypeOfType(T::kTypeId);
        EXPECT_NE(tool, nullptr);
        return tool ? static_cast<T*>(tool->Insert(view, 0, OwnerKindOf::StaffMeasure, 0))
                    : nullptr;
    }

    // The object's grips with the view standing where it hangs.
    std::vector<SelectionGrip*> Grips(ScoreObject* object, int staff, int measure)
    {
        // MakeGrips works from where the view stands, so the location is set on every call, even
        // if an earlier step already stood there.
        SetViewLocationInSystem(view, FindSystemOfMeasure(view, measure), staff, measure);
        SelectionGrip* head = object->MakeGrips(view);
        // The chain is flattened in order, which lets tests index it: 0 is the label, 1 to 4 the
        // corners, 5 the middle. The vector only borrows the grips, so its entries dangle once the
        // chain is freed.
        std::vector<SelectionGrip*> grips;
        for (SelectionGrip* g = head; g; g = g->next)
            grips.push_back(g);
        return grips;
    }

    // Serialises the whole score in memory. A failed write is reported but still returns the bytes
    // so far, so callers compare sizes before contents.
    std::vector<std::uint8_t> Written(ScoreView* v)
    {
        ScoreFileWriter out;
        EXPECT_EQ(WriteScore(&out, v->document, v->ownSystem), 0);
        return out.bytes;
    }

    // Closed by TearDown; document below is borrowed from it and must not be used after that.
    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    // Further views a test opens. They are added as soon as they are known to be non-null, so
    // TearDown closes them even if a later ASSERT leaves the test.
    std::vector<ScoreView*> others;
};

} // namespace

// Each label is parsed twice, once as a bare string and once through an ending object that carries
// it, and both ways must give the same four passes.
TEST(RepeatEndingLabels, PassesAndDisplayedTexts)
{
    const std::string forty(40, '9');
    struct Case
    {
        std::string label;
        std::uint8_t passes[4];
        std::string shown;
    };
    // A number too big for a byte counts as 0 but still uses up its slot: twenty nines and then 4
    // give {0, 4, 0, 0}. Numbers after the fourth are dropped, so the 9 of "1-3, 5 & 7; 9" is
    // lost. The one-character labels "2" and "a" are shown with a period added; the longer ones
    // appear as typed.
    const Case cases[] = {
        {"1, 2", {1, 2, 0, 0}, "1, 2"},
        {"300", {0, 0, 0, 0}, "300"},
        {"2", {2, 0, 0, 0}, "2."},
        {"2.", {2, 0, 0, 0}, "2."},
        {"12.", {12, 0, 0, 0}, "12."},
        {"1-3, 5 & 7; 9", {1, 3, 5, 7}, "1-3, 5 & 7; 9"},
        {forty, {0, 0, 0, 0}, forty},
        {forty.substr(0, 20) + " 4", {0, 4, 0, 0}, forty.substr(0, 20) + " 4"},
        // Only the first 31 characters hold numbers.
        {std::string(31, 'x') + "5", {0, 0, 0, 0}, std::string(31, 'x') + "5"},
        {" 1", {1, 0, 0, 0}, " 1"},
        {"a", {0, 0, 0, 0}, "a."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Filled with 9 so that a slot the parser leaves unwritten shows up; it must store the
        // zeros as well.
        std::uint8_t passes[4] = {9, 9, 9, 9};
        ParseRepeatPassText(c.label.c_str(), passes);
        EXPECT_EQ(std::vector<int>(passes, passes + 4), std::vector<int>(c.passes, c.passes + 4));
        RepeatEndingObject ending;
        // The flag goes with the text pointer, so the label comes from the string and not from the
        // glyph. The string is copied to a writable, null-terminated buffer because text is not
        // const.
        ending.flags = TextBearingObject::kOwnsText;
        std::vector<char> text(c.label.begin(), c.label.end());
        text.push_back('\0');
        ending.text = text.data();
        EXPECT_EQ(std::string(ending.DisplayText(nullptr)), c.shown);
        ParseRepeatPasses(&ending);
        EXPECT_EQ(std::vector<int>(ending.passes, ending.passes + 4),
                  std::vector<int>(c.passes, c.passes + 4));
    }
    // A glyph label: a digit is pass A.
    RepeatEndingObject glyph;
    glyph.glyph = '3';
    ParseRepeatPasses(&glyph);
    EXPECT_EQ(glyph.passes[0], 3);
    // The same object is parsed again on purpose: the 3 from before must be replaced by 0, not
    // left behind.
    glyph.glyph = 'x';
    ParseRepeatPasses(&glyph);
    EXPECT_EQ(glyph.passes[0], 0);
}

TEST(OctaveLineKinds, TheEndHookDecidesAGlyphLabelsKind)
{
    struct Case
    {
        int glyph;
        bool hookDown;
        int kind;
        int newGlyph;
    };
    // A hook pointing down gives an even kind (above the staff), one pointing up the odd kind
    // (below). Glyph 229 turns into 232 and back with the hook, and 231 serves both directions.
    // 230 stays when the hook points up but becomes 229 when it points down.
    const Case cases[] = {
        {229, true, 0, 229},  {229, false, 1, 232}, {232, true, 0, 229}, {231, true, 2, 231},
        {231, false, 3, 231}, {230, false, 1, 230}, {230, true, 0, 229},
    };
    for (const Case& c : cases)
    {
        // Packs both inputs into one number for the failure message: 2291 is glyph 229 with the
        // hook down, 2290 the same glyph with it up.
        SCOPED_TRACE(c.glyph * 10 + c.hookDown);
        // Neither start value is expected by any row, so an output that is never written fails the
        // test.
        int kind = -1;
        int glyph = 0;
        OctaveKindFromHook(c.glyph, c.hookDown, &kind, &glyph);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(glyph, c.newGlyph);
    }
    // The shift is in semitones: 12 for an octave up, -24 for two octaves down. A kind past the
    // last one, 4, shifts by nothing.
    EXPECT_EQ(OctaveLineObject::KindShift(0), 12);
    EXPECT_EQ(OctaveLineObject::KindShift(3), -24);
    EXPECT_EQ(OctaveLineObject::KindShift(4), 0);
}

TEST_F(SampleBrackets, TheSampleHoldsItsOctaveLineAndWickette)
{
    auto* line = AttachedOfType<OctaveLineObject>(document, 1, 13);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Kind(), OctaveLineObject::kOctaveAbove);
    EXPECT_EQ(line->glyph, OctaveLineObject::kGlyph8va);
    // word0 of the end counts measures from the owner's measure: the line hangs in 13, so 1 means
    // it ends in 14.
    EXPECT_EQ(line->bracket.end.word0, 1) << "it reaches into measure 14";
    EXPECT_EQ(line->bracket.style & BracketLine::kDashedBits, 1);
    auto* wickette = AttachedOfType<WicketteObject>(document, 2, 1);
    ASSERT_NE(wickette, nullptr);
    EXPECT_EQ(wickette->bracket.style, 0) << "the open box";
    // Both lie where they were placed: the line above the upper staff, the
    // wickette below the lower.
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 13), 1, 13);
    // The corners run along the bracket: p0 is the tip of the start hook, p1 and p2 the ends of
    // the line, p3 the tip of the end hook. As y grows downward, p3.y above p2.y in value means a
    // hook that points down.
    BracketCorners c;
    line->bracket.ComputeCorners(view, line, &c);
    ScoreSystem* system = view->location.system;
    EXPECT_LT(c.p1.y, system->y + system->staffOffsets[1] - 512);
    EXPECT_GT(c.p3.y, c.p2.y) << "the end hook points down";
    // Corners are computed for the place where the view stands, so it has to move to the
    // wickette's measure before they are asked for, and system is read again after the move.
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 1), 2, 1);
    wickette->bracket.ComputeCorners(view, wickette, &c);
    system = view->location.system;
    EXPECT_GT(c.p0.y, system->y + system->staffOffsets[2]);
}

TEST_F(SampleBrackets, EveryKindSavesLoadsAndSavesAgainByteIdentical)
{
    auto* end = Place<MeasureEndObject>(1, 2, 200, -700);
    ASSERT_NE(end, nullptr);
    auto* ending = Place<RepeatEndingObject>(1, 3, 200, -700);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(OwnerOf(ending), StaffMeasureAt(document, 1, 3));
    // These values differ from what the tool sets (one measure, pass 1 only), so finding them
    // after the load proves they came through the file and not from defaults.
    ending->measureCount = 2;
    ending->passes[1] = 3;
    ending->extra[0] = 7;
    ASSERT_GT(ending->SetText(document, "1, 3"), 0);
    EXPECT_STREQ(end->text, "R.H.");

    // The view stands where a loaded score's view stands: the file keeps it.
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 1), 1, 1);
    const std::vector<std::uint8_t> first = Written(view);
    ASSERT_FALSE(first.empty());
    int error = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "brackets copy", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    // Handed to the fixture before any further ASSERT, so the loaded view is closed whatever fails
    // below.
    others.push_back(back);
    const std::vector<std::uint8_t> again = Written(back);
    // Equal sizes are required first because the loop below indexes both buffers up to the size of
    // the first.
    ASSERT_EQ(again.size(), first.size());
    // Looks for the first differing byte itself, so a failure names one offset instead of printing
    // two whole files.
    std::size_t at = 0;
    while (at < first.size() && first[at] == again[at])
        ++at;
    EXPECT_EQ(at, first.size()) << "the first difference";

    ScoreDocument* loaded = back->document;
    auto* readEnding = AttachedOfType<RepeatEndingObject>(loaded, 1, 3);
    ASSERT_NE(readEnding, nullptr);
    EXPECT_EQ(readEnding->measureCount, 2);
    EXPECT_EQ(readEnding->passes[0], 1);
    EXPECT_EQ(readEnding->passes[1], 3);
    EXPECT_EQ(readEnding->extra[0], 7);
    EXPECT_STREQ(readEnding->text, "1, 3");
    // Compares the start anchor byte for byte, which covers each of its fields without naming
    // them.
    EXPECT_EQ(
        std::memcmp(&readEnding->bracket.start, &ending->bracket.start, sizeof(AnchoredPosition)),
        0);
    auto* readEnd = AttachedOfType<MeasureEndObject>(loaded, 1, 2);
    ASSERT_NE(readEnd, nullptr);
    EXPECT_STREQ(readEnd->text, "R.H.");
    EXPECT_NE(AttachedOfType<OctaveLineObject>(loaded, 1, 13), nullptr);
    EXPECT_NE(AttachedOfType<WicketteObject>(loaded, 2, 1), nullptr);
}

TEST_F(SampleBrackets, OldAndShortRecords)
{
    auto* ending = Place<RepeatEndingObject>(1, 3, 200, -700);
    ASSERT_NE(ending, nullptr);
    ending->measureCount = 4;
    const std::vector<std::uint8_t> current = RecordOf(ending, document);
    // The next step cuts the trailer off the end, so the record must be longer than it or the
    // range would run past its beginning.
    ASSERT_GT(current.size(), static_cast<std::size_t>(RepeatEndingObject::kTrailerBytes));

    // Version 12 had no trailing block: no measures, no passes.
    const std::vector<std::uint8_t> old(current.begin(),
                                        current.end() - RepeatEndingObject::kTrailerBytes);
    // Read learns the record's layout from this global, not from the reader, so it must be set
    // before the call.
    gReadingFileVersion = 12;
    RepeatEndingObject read;
    {
        ScoreFileReader in(old.data(), old.size());
        ASSERT_EQ(read.Read(view, &in), 1);
        // The old layout must use up exactly the shortened record: a reader that still wanted the
        // trailer would fail, one that stopped early would not be at the end.
        EXPECT_TRUE(in.AtEnd());
    }
    EXPECT_EQ(read.measureCount, 0);
    EXPECT_EQ(read.passes[0], 0);
    EXPECT_EQ(read.LastMeasure(5, 16), 5) << "its own measure only";
    // The records below are written in the current layout, so reading them with version 12 still
    // set would misjudge where they end.
    gReadingFileVersion = kCurrentFileVersion;

    // Counts from damaged files stay within the score.
    struct Span
    {
        int count;
        int last;
    };
    // The last measure is first + count - 1, held to the score's length: 5 + 3 - 1 = 7, while 5 +
    // 200 - 1 = 204 becomes 16. With 65535 the sum is 65539, which would wrap to 3 in sixteen
    // bits, so it must be formed in a wider type.
    for (const Span s : {Span{1, 5}, Span{3, 7}, Span{127, 16}, Span{65535, 16}, Span{200, 16}})
    {
        read.measureCount = static_cast<std::uint16_t>(s.count);
        EXPECT_EQ(read.LastMeasure(5, 16), s.last) << s.count;
    }

    // A record cut short fails for every kind.
    auto* end = Place<MeasureEndObject>(1, 2, 200, -700);
    ASSERT_NE(end, nullptr);
    struct Kind
    {
        const char* name;
        ScoreObject* object;
    };
    const Kind kinds[] = {
        {"ending", ending},
        {"measure end", end},
        {"octave line", AttachedOfType<OctaveLineObject>(document, 1, 13)},
        {"wickette", AttachedOfType<WicketteObject>(document, 2, 1)},
    };
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.name);
        ASSERT_NE(k.object, nullptr);
        const std::vector<std::uint8_t> bytes = RecordOf(k.object, document);
        // A new object of the same type reads the record and writes it again. Equal bytes mean
        // that reading loses nothing the writer stores.
        ScoreObject* fresh = document->CreateObject(k.object->typeId);
        ASSERT_NE(fresh, nullptr);
        ScoreFileReader whole(bytes.data(), bytes.size());
        EXPECT_EQ(fresh->Read(view, &whole), 1);
        EXPECT_EQ(RecordOf(fresh, document), bytes);
        // One byte short is the smallest damage possible: Read must report 0 rather than accept a
        // record whose last field is incomplete.
        ScoreFileReader cut(bytes.data(), bytes.size() - 1);
        EXPECT_EQ(fresh->Read(view, &cut), 0);
    }

    // Below version 3 a line on a note keeps no dx.
    auto* line = AttachedOfType<OctaveLineObject>(document, 1, 13);
    line->bracket.start.dx = 40;
    line->bracket.end.dx = -40;
    const std::vector<std::uint8_t> bytes = RecordOf(line, document);
    struct Owner
    {
        int code;
        int version;
        int dx;
    };
    // The same bytes are read three times, and only the version and the owner code differ. dx is
    // lost only when both conditions hold: version 2 on a note gives 0, while version 2 on a staff
    // measure and version 3 on a note both keep 40.
    for (const Owner o :
         {Owner{ObjectOwnerCode::NoteOrRest, 2, 0}, Owner{ObjectOwnerCode::StaffMeasure, 2, 40},
          Owner{ObjectOwnerCode::NoteOrRest, 3, 40}})
    {
        gReadingFileVersion = static_cast<std::uint16_t>(o.version);
        // The record does not say what it hangs on; Read takes the owner from this global, so both
        // are set before it. TearDown puts them back.
        gReadingOwnerCode = o.code;
        OctaveLineObject octave;
        ScoreFileReader in(bytes.data(), bytes.size());
        ASSERT_EQ(octave.Read(view, &in), 1);
        EXPECT_EQ(octave.bracket.start.dx, o.dx);
    }
}

// A point far above the first system, or far below the last, finds the
// page's first or last system and staff instead of walking off the page.
TEST_F(SampleBrackets, LocateBracketStartStopsAtThePagesEnds)
{
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 5), 1, 5);
    ScorePage* page = view->location.page;
    ASSERT_NE(page, nullptr);
    ScoreSystem* firstSystem = page->firstSystem;
    ScoreSystem* lastSystem = firstSystem;
    // The chain after the last system may go on with objects of other types, so the walk stops at
    // the first that is not a system; the cast depends on that check.
    while (lastSystem->next && lastSystem->next->typeId == ObjectType::System)
        lastSystem = static_cast<ScoreSystem*>(lastSystem->next);
    // With a single system on the page the first and last rows would expect the same answer and
    // prove little.
    ASSERT_NE(firstSystem, lastSystem);
    // These two are never linked into the score. They only tell LocateBracketStart which kind of
    // object it places; the geometry comes from the corners passed in.
    OctaveLineObject up;
    RepeatEndingObject ending;
    struct Case
    {
        const char* name;
        ScoreObject* object;
        int y;
        int hook;
        ScoreSystem* system;
        int staff;
    };
    // The y values lie far outside any page, one pair on each side. Both hook directions are tried
    // at both ends; staff 1 is expected at the top of the page and staff 3 at the bottom.
    const Case cases[] = {
        {"an ending above the first system", &ending, -200000, 128, firstSystem, 1},
        {"an ending below the last system", &ending, 200000, 128, lastSystem, 3},
        {"a hook-up line above the first system", &up, -200000, -128, firstSystem, 1},
        {"a hook-up line below the last system", &up, 200000, -128, lastSystem, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetViewLocationInSystem(view, FindSystemOfMeasure(view, 5), 1, 5);
        BracketCorners corners;
        // p0 equals p1, so the bracket has no start hook. The x values lie 300 to 2000 to the
        // right of the system's left edge, so only y is out of range.
        corners.p0 = corners.p1 = {c.system->x + 300, c.y};
        corners.p2 = {c.system->x + 2000, c.y};
        corners.p3 = {c.system->x + 2000, c.y + c.hook};
        const ObjectLocator at = LocateBracketStart(c.object, view, &corners, 0);
        EXPECT_EQ(at.system, c.system);
        EXPECT_EQ(at.staffIndex, c.staff);
        EXPECT_EQ(at.page, page);
        // The measure is only required to belong to the system found, since which one lies at that
        // x depends on the layout.
        EXPECT_GE(at.measureIndex, c.system->firstMeasure);
        EXPECT_LE(at.measureIndex, c.system->lastMeasure);
    }
}

TEST_F(SampleBrackets, DroppingTheEndHookAboveTheLineTurnsTheKind)
{
    struct Case
    {
        const char* name;
        std::uint16_t glyph;
        int kind;
        int newKind;
        std::uint16_t newGlyph;
    };
    const Case cases[] = {
        {"8va becomes 8vb", 229, 0, 1, 232},
        {"15ma becomes 15mb and keeps its glyph", 231, 2, 3, 231},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* line = Place<OctaveLineObject>(1, 2, 200, -900);
        ASSERT_NE(line, nullptr);
        // Glyph and kind are set together so that each row starts from a matching pair, whatever
        // the tool was last set to make.
        line->glyph = c.glyph;
        line->SetKind(c.kind);
        std::vector<SelectionGrip*> grips = Grips(line, 1, 2);
        ASSERT_EQ(grips.size(), 6u) << "label, four corners, middle";
        EXPECT_EQ(grips[4]->part, 4);
        // Grip 4 is the tip of the end hook. The drag must be longer than the hook so that the tip
        // passes the line; the check after it confirms that it did.
        const win::POINT up{0, -600};
        line->DragGrip(grips[0], grips[4], &up);
        EXPECT_LT(grips[4]->point.y, grips[3]->point.y);
        // The kind changes at the drop, not during the drag. DropAt receives the dragged grip
        // through its value parameter, hence the cast.
        line->DropAt(grips[0], reinterpret_cast<ObjectValue>(grips[4]));
        EXPECT_EQ(line->Kind(), c.newKind);
        EXPECT_EQ(line->glyph, c.newGlyph);
        EXPECT_LT(line->bracket.endHook, 0) << "stored pointing up";
        // Taken out of the measure so that the next row's line is placed without this one there.
        UnlinkObject(line);
    }
}

TEST_F(SampleBrackets, FlipMirrorsAnOctaveLineBelowTheStaffAndKeepsItsGlyph)
{
    auto* line = Place<OctaveLineObject>(1, 2, 200, -900);
    ASSERT_NE(line, nullptr);
    std::vector<SelectionGrip*> grips = Grips(line, 1, 2);
    ASSERT_EQ(grips.size(), 6u);
    ScoreSystem* system = view->location.system;
    const int bottom = system->y + system->staffOffsets[1];
    EXPECT_LT(grips[3]->point.y, bottom - 512);
    ASSERT_EQ(line->OnCommand(grips[0], grips[0], OctaveLineObject::kFlipCommand, 0), 1);
    EXPECT_EQ(line->Kind(), OctaveLineObject::kOctaveBelow);
    // A flip changes the kind alone. Dropping the hook on the other side also changes the glyph,
    // as the test above shows with 229 and 232.
    EXPECT_EQ(line->glyph, OctaveLineObject::kGlyph8va);
    // The corners are asked for afresh from the line's own measure, because the grips made before
    // the flip still hold the old geometry.
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 2), 1, 2);
    BracketCorners c;
    line->bracket.ComputeCorners(view, line, &c);
    EXPECT_GT(c.p2.y, bottom) << "below the staff";
    EXPECT_LT(c.p3.y, c.p2.y) << "the end hook points up";

    // A chain cut short by a failed allocation flips nothing and stays whole.
    grips = Grips(line, 1, 2);
    ASSERT_GE(grips.size(), 3u);
    // Frees every grip from the third on and passes the link that led to them, leaving the label
    // and one corner. From here on only grips[0] and grips[1] may be used; the other vector
    // entries point at freed memory.
    FreeGripChain(grips[2], &grips[1]->next);
    const int kind = line->Kind();
    EXPECT_EQ(line->Flip(grips[0]), 0);
    EXPECT_EQ(line->Kind(), kind);
    // Its drag moves only the handles it has.
    const win::POINT delta{30, 40};
    const win::POINT before = grips[1]->point;
    line->DragGrip(grips[0], grips[1], &delta);
    EXPECT_EQ(grips[1]->point.x, before.x + 30);
    EXPECT_EQ(grips[1]->point.y, before.y + 40);
}

// Values no editor makes, read from a damaged file, still draw and select.
TEST_F(SampleBrackets, DamagedValuesStillDrawAndSelect)
{
    auto* line = AttachedOfType<OctaveLineObject>(document, 1, 13);
    auto* wickette = AttachedOfType<WicketteObject>(document, 2, 1);
    ASSERT_TRUE(line && wickette);
    // Setting every kind bit gives a value that names none of the four kinds, which Kind() reports
    // as -1. Drawing and selecting have to cope with that answer.
    line->flags = static_cast<std::uint16_t>(line->flags | OctaveLineObject::kKindMask);
    // Taken literally, the line would end in measure 13 + 65000, far past the score, so anything
    // that walks to the end measure must stop by itself.
    line->bracket.end.word0 = 65000;
    line->bracket.end.tick = 65000;
    wickette->bracket.end.word0 = 60000;
    // -32768 has no positive counterpart in sixteen bits, so negating the hook in that type would
    // not change its sign.
    wickette->bracket.startHook = INT16_MIN;
    EXPECT_EQ(line->Kind(), -1);
    for (int page = 1; page <= 2; ++page)
    {
        SCOPED_TRACE(page);
        win::test::Image image;
        std::string error;
        EXPECT_TRUE(RenderPageImage(document, page, 4, &image, &error)) << error;
    }
    EXPECT_FALSE(Grips(line, 1, 13).empty());
    EXPECT_FALSE(Grips(wickette, 2, 1).empty());
}

TEST(RepeatEndingEntries, RangesAndPassesAreChecked)
{
    // Outside a score nothing is accepted.
    RepeatEndingEntry entry;
    int count = 0;
    // With no view there is no score to check the range against, and the answer is the range
    // message rather than acceptance.
    EXPECT_EQ(CheckRepeatEndingEntry(nullptr, entry, &count), kRepeatRangeString);
}

TEST_F(SampleBrackets, RepeatEndingDialogRefusals)
{
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 5), 1, 5);
    struct Case
    {
        const char* name;
        int from;
        int through;
        int pass;
        int refused;
        int count;
    };
    // The view stands in measure 5. An ending may begin there or one measure earlier, so from 4
    // passes and from 3 does not. An accepted range covers through - from + 1 measures, so 4 to 6
    // gives 3. A pass has to fit a byte: 255 is taken, 256 refused.
    const Case cases[] = {
        {"one measure", 5, 5, 1, 0, 1},
        {"two measures", 5, 6, 2, 0, 2},
        {"from the measure before", 4, 6, 1, 0, 3},
        {"from further back", 3, 6, 1, kRepeatRangeString, 0},
        {"through past the score", 5, 40, 1, kRepeatRangeString, 0},
        {"through before from", 5, 3, 1, kRepeatRangeString, 0},
        {"from no measure", 0, 5, 1, kRepeatRangeString, 0},
        {"pass 255", 5, 5, 255, 0, 1},
        {"pass 256", 5, 5, 256, kRepeatPassString, 0},
        {"a negative pass", 5, 5, -1, kRepeatPassString, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RepeatEndingEntry entry;
        entry.from = c.from;
        entry.through = c.through;
        entry.passes[1] = c.pass;
        int count = 0;
        EXPECT_EQ(CheckRepeatEndingEntry(view, entry, &count), c.refused);
        // The count is only checked for accepted entries; the 0 in the refused rows is a filler.
        if (!c.refused)
        {
            EXPECT_EQ(count, c.count);
        }
    }

    // In the dialog a refused OK keeps it open; the ending stays as it was.
    auto* ending = Place<RepeatEndingObject>(1, 5, 200, -700);
    ASSERT_NE(ending, nullptr);
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 5), 1, 5);
    bool stillOpen = false;
    std::string hint;
    // The script has to be set up before the dialog is run, because the run returns only once the
    // dialog has closed. The steps are played in order: a bad pass, OK, a look at what happened,
    // Cancel.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(IDC_REPEAT_ENDING_PASS_B, "300"), dialog_script::Click(win::IDOK),
         dialog_script::Look(
             [&](win::HWND)
             {
                 // The hint in front; the dialog still open behind it.
                 hint = LastHintText();
                 // The hint is in front at this point, so the dialog is looked up by its title;
                 // finding the pass field inside it shows that it is still the live dialog.
                 const win::HWND dialog = win::FindWindow(nullptr, "Repeat Ending");
                 stillOpen = dialog && win::GetDlgItem(dialog, IDC_REPEAT_ENDING_PASS_B);
                 // Brings the dialog back to the front so that the Cancel that follows goes to it
                 // and not to the hint.
                 win::SetActiveWindow(dialog);
             }),
         dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(RunRepeatEndingDialog(ending, view), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(hint, "Repeat # too large");
    EXPECT_EQ(ending->passes[1], 0);

    // Only the last measure and the second pass are typed. The start stays at measure 5, so
    // through 6 gives a count of 2, and the first pass keeps the 1 the tool gave it.
    dialog_script::WhenTheDialogRuns({dialog_script::Type(IDC_REPEAT_ENDING_THROUGH, "6"),
                                      dialog_script::Type(IDC_REPEAT_ENDING_PASS_B, "2"),
                                      dialog_script::Click(win::IDOK)});
    EXPECT_EQ(RunRepeatEndingDialog(ending, view), 1);
    EXPECT_EQ(ending->measureCount, 2);
    EXPECT_EQ(ending->passes[0], 1);
    EXPECT_EQ(ending->passes[1], 2);
}

// OK on a dialog that changed nothing ends as Cancel: nothing in the
// document changes, so the view keeps no undo step for it.
TEST_F(SampleBrackets, AnUnchangedDialogEndsAsCancel)
{
    auto* end = Place<MeasureEndObject>(1, 2, 200, -700);
    ASSERT_NE(end, nullptr);
    auto* wickette = AttachedOfType<WicketteObject>(document, 2, 1);
    ASSERT_NE(wickette, nullptr);
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 2), 1, 2);
    auto* line = AttachedOfType<OctaveLineObject>(document, 1, 13);
    ASSERT_NE(line, nullptr);
    // Whole records are compared rather than single fields, so a change to any stored value is
    // noticed.
    const std::vector<std::uint8_t> endBefore = RecordOf(end, document);
    const std::vector<std::uint8_t> wicketteBefore = RecordOf(wickette, document);
    const std::vector<std::uint8_t> lineBefore = RecordOf(line, document);
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
    EXPECT_EQ(RunMeasureEndDialog(end, view), 0);
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
    EXPECT_EQ(RunWicketteDialog(wickette, view), 0);
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
    EXPECT_EQ(RunOctaveDialog(line, view), 0);
    EXPECT_EQ(RecordOf(end, document), endBefore);
    EXPECT_EQ(RecordOf(wickette, document), wicketteBefore);
    EXPECT_EQ(RecordOf(line, document), lineBefore);

    // A change applies.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(IDC_MEASURE_END_DASHED_BRACKET), dialog_script::Click(win::IDOK)});
    EXPECT_EQ(RunMeasureEndDialog(end, view), 1);
    EXPECT_EQ(end->bracket.style & BracketLine::kDashedBits, 1);
    EXPECT_STREQ(end->text, "R.H.");
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(IDC_WICKETTE_DASHED_BRACKET), dialog_script::Click(win::IDOK)});
    EXPECT_EQ(RunWicketteDialog(wickette, view), 1);
    EXPECT_EQ(wickette->bracket.style & BracketLine::kDashedBits, 1);
}

TEST_F(SampleBrackets, TheOctaveDialogSetsKindGlyphAndHook)
{
    auto* line = AttachedOfType<OctaveLineObject>(document, 1, 13);
    ASSERT_NE(line, nullptr);
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 13), 1, 13);
    // The sample's line starts as an octave above with its hook down, so choosing two octaves
    // below has to change the kind, the glyph and the direction of the hook together; a negative
    // endHook points up.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(IDC_OCTAVE_15MA_BELOW), dialog_script::Click(win::IDOK)});
    EXPECT_EQ(RunOctaveDialog(line, view), 1);
    EXPECT_EQ(line->Kind(), OctaveLineObject::kTwoBelow);
    EXPECT_EQ(line->glyph, OctaveLineObject::kGlyph15);
    EXPECT_LT(line->bracket.endHook, 0);
}

TEST_F(SampleBrackets, EveryEndingEditHasTheRepeatsAnalysedAgain)
{
    // The flag is set to 1 by hand before each edit, since an edit that forgot to clear it could
    // not be told apart from the one before it.
    document->repeatsAnalysed = 1;
    auto* ending = Place<RepeatEndingObject>(1, 3, 200, -700);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(document->repeatsAnalysed, 0) << "created";
    EXPECT_EQ(ending->measureCount, 1);
    EXPECT_EQ(ending->passes[0], 1);
    EXPECT_EQ(ending->glyph, '1');

    document->repeatsAnalysed = 1;
    std::vector<SelectionGrip*> grips = Grips(ending, 1, 3);
    ASSERT_EQ(grips.size(), 6u);
    const win::POINT right{40, 0};
    ending->extra[1] = 9;
    ending->DragGrip(grips[0], grips[3], &right);
    EXPECT_EQ(ending->extra[1], 0) << "a grip drag clears the second further byte";
    ending->DropAt(grips[0], reinterpret_cast<ObjectValue>(grips[3]));
    EXPECT_EQ(document->repeatsAnalysed, 0) << "moved";

    document->repeatsAnalysed = 1;
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(IDC_REPEAT_ENDING_PASS_B, "2"), dialog_script::Click(win::IDOK)});
    // The dialog checks its range against the measure where the view stands, so the view is put on
    // the ending's own measure before it runs.
    SetViewLocationInSystem(view, FindSystemOfMeasure(view, 3), 1, 3);
    EXPECT_EQ(RunRepeatEndingDialog(ending, view), 1);
    EXPECT_EQ(document->repeatsAnalysed, 0) << "changed";

    document->repeatsAnalysed = 1;
    // The ending is unlinked before it is deleted, so the measure's chain never leads to a deleted
    // object. It must not be used after Delete.
    UnlinkObject(ending);
    ending->Delete(view, nullptr, 0);
    EXPECT_EQ(document->repeatsAnalysed, 0) << "deleted";
}

TEST_F(SampleBrackets, MeasureEditsKeepTheSpan)
{
    auto* line = AttachedOfType<OctaveLineObject>(document, 1, 13);
    auto* wickette = AttachedOfType<WicketteObject>(document, 2, 1);
    ASSERT_TRUE(line && wickette);
    ASSERT_EQ(line->bracket.end.word0, 1);
    struct Case
    {
        const char* name;
        ScoreObject* object;
        // Measures first to last, both included, are removed when deleting is 1 and inserted when
        // it is 0. base is the measure the object hangs in.
        int base, first, last, deleting;
        int end;
    };
    const int wicketteEnd = wickette->bracket.end.word0;
    // The line covers 13 and 14, an end offset of 1. Two measures inserted at 14 push its end to
    // 13 + 3; deleting 14 leaves it in 13 with offset 0; an edit at 16 lies beyond it and changes
    // nothing. The wickette's expected end is whatever the sample holds.
    const Case cases[] = {
        {"two measures inserted inside", line, 13, 14, 15, 0, 3},
        {"measure 14 deleted", line, 13, 14, 14, 1, 0},
        {"measures after the end deleted", line, 13, 16, 16, 1, 1},
        {"a wickette before an insertion", wickette, 1, 9, 9, 0, wicketteEnd},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BracketLine* bracket = c.object == line ? &line->bracket : &wickette->bracket;
        // The bracket is copied and put back after each row, so every row starts from the sample's
        // span instead of the previous result.
        const BracketLine kept = *bracket;
        c.object->AdjustForMeasureEdit(c.base, c.first, c.last, c.deleting);
        EXPECT_EQ(bracket->end.word0, c.end);
        *bracket = kept;
    }
}

TEST_F(SampleBrackets, ANoteTakesOneOfEachKind)
{
    StaffMeasure* cell = StaffMeasureAt(document, 1, 2);
    ScoreObject* note = cell ? cell->FirstInVoice(0) : nullptr;
    ASSERT_TRUE(note && IsNoteOrRest(note));
    // Both kinds go on the same note, which shows that the limit is one of each kind and not one
    // bracket in all.
    for (std::uint32_t type : {ObjectType::OctaveLine, ObjectType::Wickette})
    {
        SCOPED_TRACE(type);
        StandAbove(1, 2, 200, -900);
        ScoreObject* tool = PrototypeOfType(type);
        ASSERT_NE(tool, nullptr);
        ScoreObject* made = tool->Insert(view, reinterpret_cast<ObjectValue>(note), 0, 0);
        ASSERT_NE(made, nullptr);
        // The new object hangs on the first note of the chord, whichever of its notes was given to
        // Insert.
        EXPECT_EQ(OwningNoteOrRest(made), FirstChordNote(note));
        // Standing in the same place again gives the second insert the same starting point as the
        // first, so the note already being taken is the only reason left for the refusal.
        StandAbove(1, 2, 200, -900);
        EXPECT_EQ(tool->Insert(view, reinterpret_cast<ObjectValue>(note), 0, 0), nullptr)
            << "the chord already carries one";
    }
}

TEST_F(SampleBrackets, TheWicketteToolsAKeySwitchesItsVariant)
{
    ASSERT_NE(gMGTool.table, nullptr);
    // The palette is global and outlives the test, so slot 5 and the selection are saved and put
    // back at the end. The checks between are EXPECTs, which never leave early and so cannot skip
    // the restore.
    const std::uint8_t savedSelected = gMGTool.selected;
    const std::uint8_t savedIndex = gMGTool.table[5].index;
    gMGTool.selected = 5;
    gMGTool.table[5].index = WicketteObject::kFromHookVariant;
    ToolRecord* tool = &gMGTool.table[5];
    EXPECT_EQ(WicketteToolHandler(view, kToolPicked, tool, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(view->toolKind, ObjectType::Wickette);
    // Releasing the A key moves the tool from the from-hook variant to the box. The handler stores
    // the new variant in the palette's own record, which is why the table is checked and not the
    // view.
    EXPECT_EQ(WicketteToolHandler(view, kToolEvent, tool, nullptr, win::WM_KEYUP, 'A', 0), 1);
    EXPECT_EQ(gMGTool.table[5].index, WicketteObject::kBoxVariant);
    EXPECT_EQ(OctaveLineToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(view->toolKind, ObjectType::OctaveLine);
    EXPECT_EQ(RepeatEndingToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(view->toolKind, ObjectType::RepeatEnding);
    // Dropping a tool disarms the view, even with no tool record passed.
    EXPECT_EQ(RepeatEndingToolHandler(view, kToolDropped, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(view->toolArmed, 0);
    gMGTool.selected = savedSelected;
    gMGTool.table[5].index = savedIndex;
}

// A repaint of one system after another was laid out (a resize does this)
// draws the brackets where they were.
TEST_F(SampleBrackets, BracketsStayPutWhenAnotherSystemWasLaidOutLast)
{
    auto* wickette = AttachedOfType<WicketteObject>(document, 2, 1);
    ASSERT_NE(wickette, nullptr);
    ScoreSystem* first = FindSystemOfMeasure(view, 1);
    ScoreSystem* third = FindSystemOfMeasure(view, 9);
    ASSERT_NE(first, third);
    SetViewLocationInSystem(view, first, 2, 1);
    // As a paint lays the page out.
    LayoutPageSystems(first->page, view);
    // The page layout is given the same view, so the location is set again before the measures of
    // the first system are laid out.
    SetViewLocationInSystem(view, first, 2, 1);
    LayoutSystemMeasures(view);
    BracketCorners before;
    wickette->bracket.ComputeCorners(view, wickette, &before);
    // Measure 9's system is now the last one laid out. The view then goes back to the first system
    // without a new layout, so positions left over from the other system would move the wickette.
    SetViewLocationInSystem(view, third, 2, 9);
    LayoutSystemMeasures(view);
    SetViewLocationInSystem(view, first, 2, 1);
    BracketCorners after;
    wickette->bracket.ComputeCorners(view, wickette, &after);
    EXPECT_EQ(after.p0.x, before.p0.x);
    EXPECT_EQ(after.p2.x, before.p2.x);
    EXPECT_EQ(after.p2.y, before.p2.y);
}

// An ending over the last measure of a system ends at that system's last
// barline; its end dragged past the barline continues on the next system,
// and the whole ending then moved keeps its measure and its height.
TEST_F(SampleBrackets, AnEndingOverASystemsLastMeasureStaysOnItsSystem)
{
    ScoreSystem* first = FindSystemOfMeasure(view, 1);
    ASSERT_NE(first, nullptr);
    const int last = first->lastMeasure;
    // There must be a measure after this one, or the ending would have no next system to be
    // dragged into.
    ASSERT_LT(last, document->measureCount);
    auto* ending = Place<RepeatEndingObject>(1, last, 200, -700);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(OwnerOf(ending), StaffMeasureAt(document, 1, last));
    EXPECT_EQ(ending->bracket.end.word0, 0) << "it ends in its own measure";
    // SystemEndX is measured from the system's left edge, so the system's x is added to compare it
    // with the corners.
    const int systemEnd = first->x + SystemEndX(first, view);

    SetViewLocationInSystem(view, first, 1, last);
    BracketCorners c;
    ending->bracket.ComputeCorners(view, ending, &c);
    EXPECT_LT(c.p1.x, c.p2.x);
    EXPECT_LE(c.p2.x, systemEnd);
    EXPECT_GT(c.p2.x, BracketMeasureX(view, first, last));
    EXPECT_EQ(c.p2.y, c.p1.y);

    struct Step
    {
        const char* name;
        int part;
        win::POINT by;
    };
    // Part 3 is the end corner and part 5 the middle. Both steps also move 100 up, and the line
    // stays level, so its expected height drops by 100 in y at each step, 200 in all; the second
    // step starts from the first one's result.
    const Step steps[] = {
        {"the end dragged past the last barline", 3, {400, -100}},
        {"the whole ending moved", 5, {300, -100}},
    };
    int expectedY = c.p1.y;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        std::vector<SelectionGrip*> grips = Grips(ending, 1, last);
        ASSERT_EQ(grips.size(), 6u);
        SelectionGrip* handle = grips[step.part];
        // Resize handles have a drag method of their own; every other grip goes through DragGrip.
        // The flag decides, as it must for both kinds of step to share this loop.
        if (handle->flags & kGripResizeHandle)
            ending->DragHandle(grips[0], handle, &step.by);
        else
            ending->DragGrip(grips[0], handle, &step.by);
        ending->DropAt(grips[0], reinterpret_cast<ObjectValue>(handle));
        EXPECT_EQ(OwnerOf(ending), StaffMeasureAt(document, 1, last));
        // The start must still count from the ending's own measure, even after the whole bracket
        // moved 300 to the right.
        EXPECT_EQ(ending->bracket.start.word0, 0);
        EXPECT_EQ(ending->bracket.end.word0, 1) << "it reaches into the next system";
        SetViewLocationInSystem(view, first, 1, last);
        BracketCorners after;
        // While pinned, the corners are computed from the system the view stands in, though the
        // end lies in the next one. The flag is global, so it is cleared straight after the call,
        // before any check.
        gSystemPinned = 1;
        ending->bracket.ComputeCorners(view, ending, &after);
        gSystemPinned = 0;
        // Drawn from the system it hangs in: past its end, at its height.
        EXPECT_EQ(after.p2.y, after.p1.y);
        EXPECT_GT(after.p2.x, systemEnd);
        expectedY += step.by.y;
        EXPECT_EQ(after.p1.y, expectedY);
    }
}
