// The Lyric tool as a user has it on the sample: a click beside a note's
// head (under it, where the syllable goes) opens the syllable editor on
// that chord, and a word typed with a hyphen and Tab is split over the
// chords; keys typed after a click that opened no editor command nothing,
// and the saved score stays as it was.
#include "tests/HeadlessProgramView.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"

#include "model/FileIO.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/PageQueries.h"
#include "model/ScoreSave.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricEntry.h"
#include "notes/LyricObject.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "resources/resource.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/PerformanceMarkServices.h"
#include "view/KeyCommands.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolPalette.h"
#include "view/ViewCanvas.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/input.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace lyric_click_test
{

constexpr int kWidth = 1100;
constexpr int kHeight = 900;
// The one control these tests type into; each TypeInto step addresses it.
constexpr int kLyricEdit = IDC_IN_PLACE_EDIT_EDIT1228;
// Staves are numbered from 1, top down, and the same number picks the cell in StaffMeasureAt, the
// view's location and the entry in staffOffsets.
constexpr int kPianoStaff = 2;
constexpr int kViolinStaff = 1;
constexpr int kDrumStaff = 3;

// Runs the Lyric tool through its own handler. A test picks a line with PickLyricTool, queues the
// keystrokes for the dialog, sends Click, and reads the result back from the score with Verse or
// Written. The tool choice and the script queue are globals, so SetUp saves the first and TearDown
// restores it and empties the second.
class LyricClickTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Saved before anything here changes them: each later PickLyricTool overwrites gLYTool.
        savedTool_ = gMainTool.selected;
        savedLine_ = gLYTool.selected;
        gMainTool.selected = kTextButton;
    }
    void TearDown() override
    {
        // A test whose click opens no editor leaves its steps queued. They may hold references to
        // that test's locals, such as its opened flag, so they must be gone before another dialog
        // opens.
        dialog_script::gSteps.clear();
        dialog_script::gNextStep = 0;
        gMainTool.selected = savedTool_;
        gLYTool.selected = savedLine_;
        SettingsTest::TearDown();
    }

    // The Lyric tool picked with a line of its palette.
    static const ToolRecord* PickLyricTool(ScoreView* view, int line)
    {
        // Lines count from 0 here: 0 is the first lyric line. The same number is what
        // LyricObject::Line() returns for a syllable entered this way, so tests pass it to Verse
        // unchanged.
        gLYTool.selected = static_cast<std::uint8_t>(line);
        const ToolRecord* record = nullptr;
        // The table ends at the entry whose paletteId is 0. The loop does not stop at a match, so
        // the last entry with index 2 would win.
        for (int i = 0; gAlphaTool.table && gAlphaTool.table[i].paletteId; ++i)
            if (gAlphaTool.table[i].index == 2)
                record = &gAlphaTool.table[i];
        // The handler is told of the pick before it sees mouse events. With no matching entry
        // nothing is picked and the caller gets null, which the tests assert against.
        if (record)
            LyricToolHandler(view, kToolPicked, record, view->window, 0, 0, 0);
        return record;
    }

    static win::LPARAM Packed(ScoreView* view, win::POINT page)
    {
        // The point is a copy, converted in place from page to device units, so the caller's page
        // point is untouched. It is then packed as a mouse message carries it, x in the low word
        // and y in the high one.
        ViewLPtoDP(view, &page, 1);
        return win::MAKELPARAM(static_cast<win::WORD>(page.x), static_cast<win::WORD>(page.y));
    }

    // A press and release of the Lyric tool at a page point.
    static void Click(ScoreView* view, const ToolRecord* tool, win::POINT at)
    {
        // The handler gets the messages in the order a real pointer gives them: move, press,
        // release. The release carries no MK_LBUTTON, because the button is already up by then.
        LyricToolHandler(view, kToolEvent, tool, view->window, win::WM_MOUSEMOVE, 0, Packed(view, at));
        LyricToolHandler(view, kToolEvent, tool, view->window, win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                         Packed(view, at));
        LyricToolHandler(view, kToolEvent, tool, view->window, win::WM_LBUTTONUP, 0, Packed(view, at));
    }

    // The first chords of a staff's first measure.
    static std::vector<ScoreObject*> Chords(ScoreView* view, int staff)
    {
        std::vector<ScoreObject*> chords;
        // Voice 0 only. A missing cell gives an empty list, which relies on IsNoteOrRest refusing
        // null.
        StaffMeasure* cell = StaffMeasureAt(view->document, staff, 1);
        // Steps from the last note of one chord to whatever follows it, so a chord of three notes
        // counts once. The walk stops at the first object that is neither note nor rest.
        for (ScoreObject* c = cell ? cell->FirstInVoice(0) : nullptr; IsNoteOrRest(c);
             c = NextAfterChord(LastChordNote(c)))
            chords.push_back(c);
        return chords;
    }

    // The syllable of a line on each chord ("" for none).
    static std::vector<std::string> Verse(const std::vector<ScoreObject*>& chords, int line)
    {
        std::vector<std::string> verse;
        // One entry is pushed per chord, with or without a syllable, so the result lines up index
        // by index with the chords passed in.
        for (ScoreObject* chord : chords)
        {
            std::string text;
            // A syllable hangs on a single note of the chord, so all its notes are searched. If
            // two syllables of the line were found, the later one would be reported; one with null
            // text reads as "", the same as none.
            for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
                for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                    if (o->typeId == ObjectType::Lyric && static_cast<LyricObject*>(o)->Line() == line)
                        text = static_cast<LyricObject*>(o)->text ? static_cast<LyricObject*>(o)->text : "";
            verse.push_back(text);
        }
        return verse;
    }

    // The file's bytes but the view's place in it (the "VLOC" record).
    static std::vector<std::uint8_t> Written(ScoreView* view)
    {
        ScoreFileWriter out;
        // Zero is the result expected of a successful write. The check is not a fatal one, since
        // those return void and this helper has a value to return.
        EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
        std::vector<std::uint8_t> bytes = out.bytes;
        const char tag[] = "VLOC";
        // Takes the last place the four letters occur; tag + 4 leaves out the string's closing
        // zero.
        const auto at = std::find_end(bytes.begin(), bytes.end(), tag, tag + 4);
        // The eight bytes after the tag are blanked, so moving the view is not taken for an edit:
        // with the tag at offset 100, bytes 104 to 111 become 0. The length check keeps the fill
        // inside the buffer, and without a tag the bytes are returned as written.
        if (at != bytes.end() && bytes.end() - at >= 12)
            std::fill(at + 4, at + 12, 0);
        return bytes;
    }

    // Two staff spaces below the chord's lowest head: beside it, where its
    // syllable goes, on no head.
    static win::POINT BelowChord(ScoreView* view, int staff, ScoreObject* chord)
    {
        // Positions are read in the view's current staff.
        SetViewLocation(view, staff, 1);
        // The view is left on this staff at measure 1, so this helper fits chords of that measure
        // only; the tests that click in other measures set the location and work out the point
        // themselves. The 256 units are two staff spaces, 128 each, and y grows downwards.
        win::POINT at{};
        NotePosition(LastChordNote(chord), view, &at);
        return {at.x, at.y + 256};
    }

    std::uint8_t savedTool_ = 0;
    std::uint8_t savedLine_ = 0;
};

// Clicks the piano staff twice: once close under the first chord, to type a split word, and once
// far down in the gap under the second, to see which staff takes the syllable. The lines differ,
// so neither entry meets the other's text.
TEST_F(LyricClickTest, AClickBesideAHeadOpensTheEditorAndAHyphenSplitsTheWord)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    CopiedProgramView score(root_ / "Words.vl", sample);
    ScoreView* view = score.view();
    ASSERT_NE(view, nullptr);
    score.Place(kWidth, kHeight);
    ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    const int line = 2;
    const ToolRecord* tool = PickLyricTool(view, line);
    ASSERT_NE(tool, nullptr);
    const std::vector<ScoreObject*> chords = Chords(view, kPianoStaff);
    ASSERT_GE(chords.size(), 2u);
    // The hit test takes no point of its own; it is handed over in insertionPoint. Finding nothing
    // there proves that the click below tests the space beside a head and not the head itself.
    view->insertionPoint = BelowChord(view, kPianoStaff, chords[0]);
    ASSERT_EQ(HitTestNoteOrRest(view), nullptr) << "the click is on no head";

    // The script is queued ahead of the click, because the dialog has come and gone by the time
    // Click returns and the checks follow at once. The first step only notes that a dialog
    // appeared.
    bool opened = false;
    dialog_script::RunWhenTheDialogOpens(
        {[&](win::HWND) { opened = true; }, dialog_script::TypeInto(kLyricEdit, "Hel-"),
         dialog_script::Press(win::VK_TAB), dialog_script::TypeInto(kLyricEdit, "lo"),
         dialog_script::Press(win::VK_RETURN)});
    Click(view, tool, BelowChord(view, kPianoStaff, chords[0]));
    EXPECT_TRUE(opened) << "the click opened the syllable editor";
    // The hyphen stays in the stored text of the first syllable; Tab carries the entry to the next
    // chord.
    const std::vector<std::string> expected = {"Hel-", "lo"};
    EXPECT_EQ(Verse({chords[0], chords[1]}, line), expected);

    // Low in the gap between the piano and the drums, just above the drums'
    // top line: the syllables there are the piano's.
    const int otherLine = 3;
    // Picked again so that the handler learns of the new line.
    tool = PickLyricTool(view, otherLine);
    win::POINT gap = BelowChord(view, kPianoStaff, chords[1]);
    ScoreSystem* system = view->document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    // The drum staff's offset less the staff height is its top line; 64 more is half a staff space
    // above it. Only y is replaced, so the point still stands under the piano's second chord.
    gap.y = system->y + system->staffOffsets[kDrumStaff] - kStaffHeight - 64;
    dialog_script::RunWhenTheDialogOpens(
        {dialog_script::TypeInto(kLyricEdit, "ah"), dialog_script::Press(win::VK_RETURN)});
    Click(view, tool, gap);
    EXPECT_EQ(Verse({chords[1]}, otherLine), std::vector<std::string>{"ah"});
    // All the drum chords are compared with a list of blanks of the same length, so a syllable on
    // any of them fails, not just one on the chord nearest the click.
    EXPECT_EQ(Verse(Chords(view, kDrumStaff), otherLine),
              std::vector<std::string>(Chords(view, kDrumStaff).size(), ""));
}

// Compares the written score before and after a click on an occupied line followed by a run of
// keys. The keys go through the same lookup and command calls as in the score window, so one that
// still reached the selection or a note would show up in the bytes.
TEST_F(LyricClickTest, KeysAfterAClickThatOpensNoEditorChangeNothing)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    CopiedProgramView score(root_ / "Keys.vl", sample);
    ScoreView* view = score.view();
    ASSERT_NE(view, nullptr);
    score.Place(kWidth, kHeight);
    ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    // Taken after painting and building the grips, so that only the click and the keys can account
    // for a difference.
    const std::vector<std::uint8_t> before = Written(view);
    // Line 1 of the violin's first chord holds its syllable already: the
    // click opens nothing.
    const ToolRecord* tool = PickLyricTool(view, 0);
    ASSERT_NE(tool, nullptr);
    const std::vector<ScoreObject*> chords = Chords(view, kViolinStaff);
    ASSERT_FALSE(chords.empty());
    // The whole test rests on this: were the line free, the click would rightly open the editor.
    ASSERT_NE(Verse({chords[0]}, 0)[0], "");
    bool opened = false;
    // Should an editor open after all, this step cancels it, so that the test goes on to report
    // the failure instead of waiting on the dialog.
    dialog_script::RunWhenTheDialogOpens({[&](win::HWND dialog) {
        opened = true;
        win::SendMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
    }});
    Click(view, tool, BelowChord(view, kViolinStaff, chords[0]));
    EXPECT_FALSE(opened);
    // The pointer rests on the head while the keys are typed.
    win::POINT head{};
    SetViewLocation(view, kViolinStaff, 1);
    NotePosition(chords[0], view, &head);
    // A move with no button held, now on the head itself, where a key would have a note to act on.
    LyricToolHandler(view, kToolEvent, tool, view->window, win::WM_MOUSEMOVE, 0, Packed(view, head));
    for (const char key : std::string("-FAb+=.S"))
    {
        SCOPED_TRACE(std::string(1, key));
        // Turns a character into the virtual key that types it. Plus and equals share one key, so
        // that code is tried twice. Letters have their capital's code as key code, so 'b' is sent
        // as 'B', 0x42.
        const int code = key == '-' ? win::VK_OEM_MINUS : key == '+' || key == '=' ? win::VK_OEM_PLUS
                         : key == '.'                   ? win::VK_OEM_PERIOD
                                                        : std::toupper(key);
        // As the score window turns a key into its command.
        KeyBinding binding{};
        // A key with no binding sends nothing. The 1 in the high word marks a command that came
        // from a key, as Windows does for accelerators: command 5 would go out as 0x10005.
        if (ScoreView::LookupKeyCommand(view, 1, code, &binding))
            ScoreView::OnCommand(view, binding.command | (1u << 16), 0);
    }
    // Called before the score is written again, so anything it settles is part of the comparison.
    ScoreView::EndDragAndFinish(view);
    EXPECT_FALSE(opened);
    // Compared as a plain bool, so a failure prints the sentence and not two lists of bytes.
    EXPECT_TRUE(Written(view) == before) << "the keys changed the score";
}

// Long syllables typed on close chords widen their measure, as an import
// does: no syllable runs into the next one of its line.
TEST_F(LyricClickTest, TypedSyllablesWidenTheirMeasure)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    CopiedProgramView score(root_ / "Wide.vl", sample);
    ScoreView* view = score.view();
    ASSERT_NE(view, nullptr);
    score.Place(kWidth, kHeight);
    ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    const ToolRecord* tool = PickLyricTool(view, 0);
    ASSERT_NE(tool, nullptr);
    const std::vector<ScoreObject*> chords = Chords(view, kDrumStaff);
    ASSERT_GE(chords.size(), 3u);
    MeasureColumn* column = ColumnAt(view->document, 1);
    ASSERT_NE(column, nullptr);
    // Read before the typing; the check below needs only that the width has grown, not by how
    // much.
    const int before = column->width;
    dialog_script::RunWhenTheDialogOpens(
        {dialog_script::TypeInto(kLyricEdit, "Extraordinarily"), dialog_script::Press(win::VK_TAB),
         dialog_script::TypeInto(kLyricEdit, "magnificently"), dialog_script::Press(win::VK_TAB),
         dialog_script::TypeInto(kLyricEdit, "unbelievable"), dialog_script::Press(win::VK_RETURN)});
    Click(view, tool, BelowChord(view, kDrumStaff, chords[0]));
    // Fatal, because the spans measured below mean nothing unless each of the three chords got its
    // own word.
    ASSERT_EQ(Verse({chords[0], chords[1], chords[2]}, 0),
              (std::vector<std::string>{"Extraordinarily", "magnificently", "unbelievable"}));
    EXPECT_GT(column->width, before);
    // Each syllable ends left of where the next one starts.
    SetViewLocation(view, kDrumStaff, 1);
    // Filled in chord order, so spans[i] belongs to chord i as long as each chord holds exactly
    // one syllable; the count of three below guards that.
    std::vector<win::RECT> spans;
    for (int i = 0; i < 3; ++i)
        for (ScoreObject* o = FirstAttachedObject(LastChordNote(chords[i])); o; o = o->next)
            if (o->typeId == ObjectType::Lyric)
            {
                win::RECT r{};
                // The extent comes from drawing the syllable, in the staff and measure the view
                // stands at, which is why the location is set first.
                static_cast<LyricObject*>(o)->DrawWithBounds(view, &r);
                spans.push_back(r);
            }
    ASSERT_EQ(spans.size(), 3u);
    // Checks the pairs 0 and 1, then 1 and 2. An empty box would pass the gap check for nothing,
    // so each first has to have a width. The gap is strict: a syllable ending at 500 beside one
    // starting at 500 fails.
    for (int i = 0; i + 1 < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GT(spans[i].right, spans[i].left);
        EXPECT_LT(spans[i].right, spans[i + 1].left);
    }
}

// A long syllable that would run over a dynamic standing under the next
// beat at its height widens the measure until it stands clear of it, the
// dynamic put in the measure on that beat or on the beat's note.
TEST_F(LyricClickTest, ASyllableKeepsClearOfADynamicUnderTheStaff)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    // Each pass opens its own copy under its own name, so the second starts from the sample and
    // not from the first pass's edits.
    for (const bool onNote : {false, true})
    {
        SCOPED_TRACE(onNote ? "the p put on the note" : "the p put in the measure");
        CopiedProgramView score(root_ / (onNote ? "NoteDynamic.vl" : "Dynamic.vl"), sample);
        ScoreView* view = score.view();
        ASSERT_NE(view, nullptr);
        score.Place(kWidth, kHeight);
        ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
        ScoreDocument* document = view->document;
        const int measure = 2;
        StaffMeasure* cell = StaffMeasureAt(document, kDrumStaff, measure);
        ASSERT_NE(cell, nullptr);
        std::vector<ScoreObject*> chords;
        for (ScoreObject* c = cell->FirstInVoice(0); IsNoteOrRest(c);
             c = NextAfterChord(LastChordNote(c)))
            chords.push_back(c);
        ASSERT_GE(chords.size(), 2u);
        // A p at the first lyric line's height, under the second beat.
        SetViewLocation(view, kDrumStaff, measure);
        ScoreSystem* system = view->location.system;
        ASSERT_NE(system, nullptr);
        win::POINT second{};
        NotePosition(chords[1], view, &second);
        // Measured from the drum staff's own place in the system plus the first line's lyric
        // offset, so the mark and the syllable should meet in height whatever the layout.
        const win::POINT at{second.x, system->y + system->staffOffsets[kDrumStaff] +
                                          document->settings.lyricOffsets[0] + 64};
        auto* dynamic =
            static_cast<DynamicMarkingObject*>(document->CreateObject(ObjectType::DynamicMarking));
        ASSERT_NE(dynamic, nullptr);
        dynamic->SetSign(document, 2, 0);
        if (onNote)
        {
            ASSERT_TRUE(AttachNewMark(view, dynamic, chords[1], at, OwnerKindOf::StaffMeasure));
            // Makes sure that this pass really has the mark on the note; held by the measure it
            // would only repeat the other pass.
            ASSERT_EQ(FindAttachedObject(chords[1], ObjectType::DynamicMarking, 1), dynamic);
        }
        else
        {
            cell->Attach(dynamic);
            // The anchor is worked out from the point first, then its tick is set to the second
            // chord's, so the mark belongs to exactly that beat whatever tick the point gave.
            dynamic->PointToAnchor(view, &at, &dynamic->anchor);
            dynamic->anchor.tick = static_cast<TimedObject*>(chords[1])->tick;
        }
        // Its drawing centred on the point.
        win::RECT drawn{};
        // Drawn once to learn where it falls, then shifted by the distance from its centre to the
        // point. Drawn from 900 to 1000, its centre is 950, so for a point at 962 dx grows by 12.
        dynamic->DrawWithBounds(view, &drawn);
        dynamic->anchor.dx =
            static_cast<std::int16_t>(dynamic->anchor.dx + at.x - (drawn.left + drawn.right) / 2);
        dynamic->anchor.dy =
            static_cast<std::int16_t>(dynamic->anchor.dy + at.y - (drawn.top + drawn.bottom) / 2);
        // Drawn again to confirm that the shift moved the drawing as meant; less than 16 units off
        // is near enough.
        dynamic->DrawWithBounds(view, &drawn);
        ASSERT_LT(std::abs((drawn.left + drawn.right) / 2 - at.x), 16)
            << "the p stands under the beat";
        // Built only now, with the mark in its final place, so the click meets the page as it
        // stands.
        ScoreView::BuildPageGrips(view, 0);

        const ToolRecord* tool = PickLyricTool(view, 0);
        ASSERT_NE(tool, nullptr);
        MeasureColumn* column = ColumnAt(document, measure);
        const int before = column->width;
        dialog_script::RunWhenTheDialogOpens({dialog_script::TypeInto(kLyricEdit, "Wonderfully"),
                                              dialog_script::Press(win::VK_RETURN)});
        // Worked out here because BelowChord always reads measure 1.
        SetViewLocation(view, kDrumStaff, measure);
        win::POINT first{};
        NotePosition(chords[0], view, &first);
        Click(view, tool, {first.x, first.y + 256});
        // Set again after the click, since both boxes below must be read in the same staff and
        // measure and the layout has changed.
        SetViewLocation(view, kDrumStaff, measure);
        LyricObject* syllable = nullptr;
        for (ScoreObject* o = FirstAttachedObject(LastChordNote(chords[0])); o; o = o->next)
            if (o->typeId == ObjectType::Lyric)
                syllable = static_cast<LyricObject*>(o);
        ASSERT_NE(syllable, nullptr) << "the syllable went onto the first beat";
        win::RECT s{}, d{};
        syllable->DrawWithBounds(view, &s);
        dynamic->DrawWithBounds(view, &d);
        // Two boxes share some height when each starts above the other's end, as 100 to 150 and
        // 140 to 190 do. Without this the syllable could pass under or over the p and the last
        // check would prove little.
        ASSERT_TRUE(s.top < d.bottom && d.top < s.bottom)
            << "the p stands at the syllable's height";
        EXPECT_GT(column->width, before);
        // An upper bound as well: from a width of 1000 the measure may reach 2999 but not 3000.
        EXPECT_LT(column->width, 3 * before) << "widened by what the syllable needs, no more";
        EXPECT_LT(s.right, d.left) << "the syllable runs over the p";
    }
}

// Syllables typed into a measure between two measures that hold theirs
// widen it, and the system, laid out again, narrows its other measures:
// those make room too, so that no two syllables of the system's lines run
// into each other, no syllable runs over a p put on a note, and no measure
// is narrowed until its heads run together.
TEST_F(LyricClickTest, AWidenedMeasureLeavesRoomForTheSyllablesBesideIt)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    for (const bool dynamic : {false, true})
    {
        SCOPED_TRACE(dynamic ? "a word before a p on the next note" : "long words");
        CopiedProgramView score(root_ / (dynamic ? "NeighboursP.vl" : "Neighbours.vl"), sample);
        ScoreView* view = score.view();
        ASSERT_NE(view, nullptr);
        score.Place(kWidth, kHeight);
        ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
        ScoreDocument* document = view->document;
        SetViewLocation(view, kDrumStaff, 1);
        ScoreSystem* system = view->location.system;
        ASSERT_NE(system, nullptr);
        ASSERT_LE(system->firstMeasure, 1);
        // The checks further down count on measures 1 to 4 sharing this system, so that widening
        // one takes room from the others.
        ASSERT_EQ(system->lastMeasure, 4) << "the first system holds four measures";
        const int line = 0;
        const ToolRecord* tool = PickLyricTool(view, line);
        ASSERT_NE(tool, nullptr);

        const auto chordsOf = [&](int measure)
        {
            // Read from the score at each call, so callers get the chords as they stand after
            // earlier entries and undos.
            std::vector<ScoreObject*> chords;
            StaffMeasure* cell = StaffMeasureAt(document, kDrumStaff, measure);
            for (ScoreObject* c = cell ? cell->FirstInVoice(0) : nullptr; IsNoteOrRest(c);
                 c = NextAfterChord(LastChordNote(c)))
                chords.push_back(c);
            return chords;
        };
        // One entry run from the first chord of the measure, a word per chord.
        const auto typeInto = [&](int measure, const std::vector<std::string>& words)
        {
            const std::vector<ScoreObject*> chords = chordsOf(measure);
            // A fatal check inside a lambda leaves only the lambda; the test itself carries on
            // after a failure here.
            ASSERT_GE(chords.size(), words.size());
            std::vector<dialog_script::Step> steps;
            // Every word but the last is followed by Tab, the last by Return: three words make six
            // steps. The steps run during the click below, while words is still alive.
            for (std::size_t i = 0; i < words.size(); ++i)
            {
                steps.push_back(dialog_script::TypeInto(kLyricEdit, words[i].c_str()));
                steps.push_back(
                    dialog_script::Press(i + 1 < words.size() ? win::VK_TAB : win::VK_RETURN));
            }
            dialog_script::RunWhenTheDialogOpens(steps);
            SetViewLocation(view, kDrumStaff, measure);
            win::POINT head{};
            NotePosition(LastChordNote(chords[0]), view, &head);
            Click(view, tool, {head.x, head.y + 256});
            ASSERT_EQ(
                Verse({chords.begin(), chords.begin() + static_cast<std::ptrdiff_t>(words.size())},
                      line),
                words);
        };
        // Every syllable of a system, staff by staff and line by line, as the
        // measuring context draws it: none runs into the next; the count seen.
        const auto checkSystemOf = [&](int measure)
        {
            SetViewLocation(view, kDrumStaff, measure);
            ScoreSystem* shown = view->location.system;
            // Not fatal, because this lambda returns a count and gtest's fatal checks need a void
            // function; hence the return of 0 by hand.
            EXPECT_NE(shown, nullptr);
            if (!shown)
                return 0;
            // No measure is narrowed until its heads run together.
            for (int staff = 1; staff <= document->staffCount; ++staff)
                for (int m = shown->firstMeasure; m <= shown->lastMeasure; ++m)
                {
                    StaffMeasure* cell = StaffMeasureAt(document, staff, m);
                    if (!cell || shown->IsStaffHidden(staff))
                        continue;
                    // Moved for every staff and measure, since NotePosition reads in the view's
                    // current one.
                    SetViewLocation(view, staff, m);
                    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                    {
                        ScoreObject* previous = nullptr;
                        win::POINT before{};
                        for (ScoreObject* c = cell->FirstInVoice(voice); IsNoteOrRest(c);
                             c = NextAfterChord(LastChordNote(c)))
                        {
                            win::POINT at{};
                            NotePosition(c, view, &at);
                            // Only a step forward in time must take up room. With ticks 0, 0 and
                            // 480 the first pair is skipped and the third chord is measured from
                            // the second.
                            if (previous && c->Tick() > previous->Tick())
                            {
                                SCOPED_TRACE("measure " + std::to_string(m) + " staff " +
                                             std::to_string(staff) + " tick " +
                                             std::to_string(c->Tick()));
                                // One notehead's width between starts is the least that keeps two
                                // heads from overlapping.
                                EXPECT_GE(at.x - before.x, static_cast<int>(NoteheadWidth()));
                            }
                            previous = c;
                            before = at;
                        }
                    }
                }
            int seen = 0;
            for (int staff = 1; staff <= document->staffCount; ++staff)
                for (int l = 0; l < kLyricLines; ++l)
                {
                    // Collected over all the measures and voices of the system, so the last
                    // syllable of a measure is also checked against the first of the next.
                    std::vector<std::pair<win::RECT, std::string>> boxes;
                    for (int m = shown->firstMeasure; m <= shown->lastMeasure; ++m)
                    {
                        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
                        if (!cell)
                            continue;
                        SetViewLocation(view, staff, m);
                        for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                            for (ScoreObject* c = cell->FirstInVoice(voice); IsNoteOrRest(c);
                                 c = NextAfterChord(LastChordNote(c)))
                                for (ScoreObject* n = FirstChordNote(c); n; n = NextChordNote(n))
                                    for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                                        if (o->typeId == ObjectType::Lyric &&
                                            static_cast<LyricObject*>(o)->Line() == l)
                                        {
                                            auto* lyric = static_cast<LyricObject*>(o);
                                            win::RECT r{};
                                            lyric->DrawWithBounds(view, &r);
                                            // A syllable drawn with no width takes no room; it is
                                            // neither compared nor counted.
                                            if (r.right > r.left)
                                                boxes.push_back(
                                                    {r, lyric->text ? lyric->text : ""});
                                        }
                    }
                    // Voices are gathered one after another, so their syllables come out of order.
                    // Once sorted by left edge, comparing neighbours is enough to rule out any
                    // overlap on the line.
                    std::sort(boxes.begin(), boxes.end(),
                              [](const auto& x, const auto& y)
                              { return x.first.left < y.first.left; });
                    // Counted so that callers can tell a pass from a check that found nothing to
                    // measure.
                    seen += static_cast<int>(boxes.size());
                    for (std::size_t i = 0; i + 1 < boxes.size(); ++i)
                    {
                        SCOPED_TRACE("measure " + std::to_string(measure) + " staff " +
                                     std::to_string(staff) + " line " + std::to_string(l) + ": " +
                                     boxes[i].second + " / " + boxes[i + 1].second);
                        EXPECT_LT(boxes[i].first.right, boxes[i + 1].first.left);
                    }
                }
            return seen;
        };

        // The order matters: the first measure is filled before the third, so that the third's
        // widening puts the first under pressure.
        typeInto(1, {"Morning", "glory", "shining"});
        typeInto(3, {"Evening", "shadows", "falling"});
        // Room was found inside the system: the third measure widened, the
        // first, narrowed beside it, widened again, and no measure left it.
        SetViewLocation(view, kDrumStaff, 1);
        ASSERT_NE(view->location.system, nullptr);
        EXPECT_EQ(view->location.system->lastMeasure, 4);
        // Three words in each of two measures make six; the sample's own syllables may add to
        // that.
        EXPECT_GE(checkSystemOf(1), 6);

        // A p put on the middle measure's second note, at the syllables'
        // height.
        DynamicMarkingObject* mark = nullptr;
        // In the other pass mark stays null, which later skips the checks against the p.
        if (dynamic)
        {
            const std::vector<ScoreObject*> chords = chordsOf(2);
            ASSERT_GE(chords.size(), 2u);
            SetViewLocation(view, kDrumStaff, 2);
            ScoreSystem* shown = view->location.system;
            win::POINT second{};
            NotePosition(chords[1], view, &second);
            const win::POINT at{second.x, shown->y + shown->staffOffsets[kDrumStaff] +
                                              document->settings.lyricOffsets[0] + 64};
            mark = static_cast<DynamicMarkingObject*>(
                document->CreateObject(ObjectType::DynamicMarking));
            ASSERT_NE(mark, nullptr);
            mark->SetSign(document, 2, 0);
            ASSERT_TRUE(AttachNewMark(view, mark, chords[1], at, OwnerKindOf::StaffMeasure));
            // Its drawing centred under the note.
            win::RECT drawn{};
            mark->DrawWithBounds(view, &drawn);
            // Only dx is corrected; the height is left as AttachNewMark gave it, and the overlap
            // with the syllable is asserted after the typing.
            mark->anchor.dx =
                static_cast<std::int16_t>(mark->anchor.dx + at.x - (drawn.left + drawn.right) / 2);
            ScoreView::BuildPageGrips(view, 0);
            // Put in as its own edit: the undo below takes back the typing only.
            RecordUndoStep(document);
        }
        // Taken after the mark is in and before the long words, so it is exactly the state that
        // the undo has to bring back.
        const std::vector<std::uint8_t> beforeLong = Written(view);
        if (dynamic)
            typeInto(2, {"Wonderfully"});
        else
            typeInto(2, {"Extraordinarily", "magnificently", "unbelievable"});
        // The system may split; every system holding the three keeps clear.
        int seen = 0;
        // Measures 1 to 3 may share a system or not. Each system is checked once, as a second
        // visit would count its syllables twice and let the total pass too easily.
        std::vector<ScoreSystem*> checked;
        for (int m = 1; m <= 3; ++m)
        {
            SetViewLocation(view, kDrumStaff, m);
            if (std::find(checked.begin(), checked.end(), view->location.system) != checked.end())
                continue;
            checked.push_back(view->location.system);
            seen += checkSystemOf(m);
        }
        // The six typed earlier plus one word or three.
        EXPECT_GE(seen, dynamic ? 7 : 9) << "the typed syllables were measured";
        if (mark)
        {
            // The checks above leave the view at the last staff they measured, so it is brought
            // back before anything is drawn.
            SetViewLocation(view, kDrumStaff, 2);
            LyricObject* syllable = nullptr;
            for (ScoreObject* o = FirstAttachedObject(LastChordNote(chordsOf(2)[0])); o;
                 o = o->next)
                if (o->typeId == ObjectType::Lyric)
                    syllable = static_cast<LyricObject*>(o);
            ASSERT_NE(syllable, nullptr);
            win::RECT w{}, p{};
            syllable->DrawWithBounds(view, &w);
            mark->DrawWithBounds(view, &p);
            ASSERT_TRUE(w.top < p.bottom && p.top < w.bottom)
                << "the p stands at the syllable's height";
            EXPECT_LT(w.right, p.left) << "the syllable runs over the p";
        }

        // One undo takes back the syllables and the room made for them.
        Undo(document, view, false);
        // The whole score is compared, so a width left over in any measure, not just the second,
        // or a lost p would fail here.
        EXPECT_TRUE(Written(view) == beforeLong) << "the undo left the score changed";
        // The chords are looked up afresh after the undo instead of reusing pointers from before
        // it.
        EXPECT_EQ(Verse(chordsOf(2), line)[0], "");
    }
}

} // namespace lyric_click_test
