// The palette-side tool handlers: category buttons, curve variants, the
// Notes palette's note/rest switch, heads and dots, the margin and ruler
// tools, and brackets, braces and barline joins with their undo steps.
#include "tests/view/OpenViewList.h"
#include "model/DocumentPool.h"
#include "model/Staff.h"
#include "model/UndoRecord.h"
#include "notes/NoteDuration.h"
#include "notes/TieServices.h"
#include "shell/UserInterfaceServices.h"
#include "signs/ToolServices.h"
#include "tests/notes/NoteDrawingFixture.h"
#include "view/CategoryTools.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreViewMessages.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewServices.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Each test calls a palette handler or a click function directly with made-up arguments, then
// compares the palette records, score objects and view fields it wrote with literal values. The
// fixture supplies the view, document and pool, and clears up the globals that handlers and tests
// share. Tests that need a palette build one on the stack, so the real tables stay untouched. Undo
// is checked through the pool: this code is planted as the current step's code, and finding it
// still there proves that no step began.
constexpr std::uint8_t kNoCode = 0x77;

class CategoryToolsTest : public NoteDrawingFixture
{
  protected:
    // The base must run first because it provides the view that is put in the open view list. A
    // null view is tolerated here and simply not listed.
    void SetUp() override
    {
        NoteDrawingFixture::SetUp();
        if (view)
            openViews_.Open(view);
    }
    // The two global pointers must be put back because tests aim them at a lambda and at a palette
    // on their own stack, which would dangle after the test. The view list is closed before the
    // base teardown, and pending beeps are drained so that the next test doesn't count them.
    void TearDown() override
    {
        openViews_.Close();
        gToolKeyToggle = ToolKeyToggle;
        gCurvePalette = &gMGTool;
        DeactivateTool();
        win::test::TakeBeeps();
        NoteDrawingFixture::TearDown();
    }

    Staff* StaffNo(int s) const { return document->StaffAt(s); }

    // Marks the open step so a test sees whether another one began.
    void ForgetUndoStep()
    {
        pool->stepCode1 = kNoCode;
        pool->stepOpen = 0;
    }

    // Bracket and brace share the low byte of settingsB, one nibble each, and the join takes the
    // top three bits of settingsA; the other bits are kept. Bracket 2, brace 4 and join 2 give a
    // low byte of 0x24 and 0x4000 in settingsA. The arguments aren't masked, so a bracket or brace
    // above 15 would spill into neighbouring bits.
    void SetStaff(int s, int bracket, int brace, int join)
    {
        Staff* staff = StaffNo(s);
        staff->settingsB =
            static_cast<std::uint16_t>((staff->settingsB & 0xFF00) | (bracket << 4) | brace);
        staff->settingsA = static_cast<std::uint16_t>((staff->settingsA & 0x1FFF) | (join << 13));
    }

    OpenViewList openViews_;
};

// The Notes palette's first eleven buttons as the table gives them, with
// the alternates of buttons 1 and 6.
struct NotesTable
{
    // This array and the other record arrays here are one longer than the entries filled below,
    // which leaves a zeroed record after the last button or alternate.
    ToolRecord button1Alternates[3] = {};
    ToolRecord button6Alternates[4] = {};
    ToolRecord records[12] = {};
    ToolPalette palette;
    ToolPalette heads;
    ToolRecord headRecords[5] = {};

    // The records and palettes hold pointers to sibling members of this object, so a copied or
    // moved NotesTable would still point into the original. Build it in place and keep it alive
    // while a handler uses it.
    NotesTable()
    {
        for (int i = 0; i < 11; ++i)
        {
            records[i].paletteId = 1;
            records[i].index = static_cast<std::uint8_t>(i);
            records[i].icon = static_cast<std::uint8_t>(i);
        }
        records[0].handler = NoteRestToggleHandler;
        records[0].style = 1;
        records[7].handler = NoteHeadToolHandler;
        records[8].handler = DotsToolHandler;
        records[10].handler = GraceNoteToolHandler;
        const std::uint8_t one[] = {1, 17};
        // The last two values of each entry are the index and the icon. Button 1 gets indexes 1
        // and 21 with icons 1 and 17; button 6 below gets indexes 6, 31 and 32 with icons 6, 28
        // and 29.
        for (int i = 0; i < 2; ++i)
            button1Alternates[i] = {nullptr, 1, static_cast<std::uint8_t>(i ? 21 : 1), one[i]};
        const std::uint8_t six[] = {6, 28, 29};
        for (int i = 0; i < 3; ++i)
            button6Alternates[i] = {nullptr, 1, static_cast<std::uint8_t>(i ? 30 + i : 6), six[i]};
        records[1].alternates = button1Alternates;
        records[6].alternates = button6Alternates;
        records[1].icon = 1;
        records[6].icon = 6;
        palette.table = records;
        palette.buttonCount = 11;
        // Button 3 stands for a chosen duration, which switching between notes and rests must
        // leave selected.
        palette.selected = 3;
        for (ToolRecord& r : records)
            r.owner = &palette;
        for (int i = 0; i < 4; ++i)
            headRecords[i] = {nullptr, 90, static_cast<std::uint8_t>(i),
                              static_cast<std::uint8_t>(i)};
        heads.table = headRecords;
        heads.buttonCount = 4;
        records[7].subPalette = &heads;
    }
};

TEST_F(CategoryToolsTest, TheNoteRestButtonRewritesTheNotesTable)
{
    NotesTable notes;
    // Button 6 starts on its third variant instead of the default, so the test also shows that the
    // chosen variant survives the switch both ways.
    notes.records[6].alternate = 2;
    notes.records[6].icon = 29;
    // A tool is armed first, otherwise the later check that the handler disarms it would pass
    // without proving anything.
    ActivateTool(29, nullptr, 0, nullptr, 0);
    EXPECT_EQ(NoteRestToggleHandler(view, kToolEvent, &notes.records[0], nullptr, 0, 0, 0), 1);
    struct Case
    {
        const char* name;
        int button;
        int alternate;
        int icon;
    };
    // An alternate of -1 means the button's own record; other values index its alternates. Button
    // 6 shows 26, the rest for its third variant, while its first two alternates become 24 and 25.
    const Case rests[] = {
        {"button 0", 0, -1, 16},      {"button 1", 1, -1, 18},       {"button 1 second", 1, 1, 19},
        {"button 2", 2, -1, 20},      {"button 5", 5, -1, 23},       {"button 6", 6, -1, 26},
        {"button 6 first", 6, 0, 24}, {"button 6 second", 6, 1, 25},
    };
    const auto check = [&](const Case* cases, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const ToolRecord& r = c.alternate < 0
                                      ? notes.records[c.button]
                                      : (c.button == 1 ? notes.button1Alternates
                                                       : notes.button6Alternates)[c.alternate];
            EXPECT_EQ(r.icon, c.icon);
        }
    };
    check(rests, std::size(rests));
    EXPECT_EQ(notes.records[0].index, 20);
    EXPECT_EQ(view->toolArmed, 0) << "the tool is disarmed";
    EXPECT_EQ(notes.palette.selected, 3) << "the duration stays selected";

    // The second press works on the table the first one rewrote and must undo it exactly: button 6
    // returns to icon 29, not to its default 6, and record 0's index goes from 20 back to 0.
    EXPECT_EQ(NoteRestToggleHandler(view, kToolEvent, &notes.records[0], nullptr, 0, 0, 0), 1);
    const Case back[] = {
        {"button 0", 0, -1, 0}, {"button 1", 1, -1, 1},  {"button 1 second", 1, 1, 17},
        {"button 3", 3, -1, 3}, {"button 6", 6, -1, 29}, {"button 6 second", 6, 1, 28},
    };
    check(back, std::size(back));
    EXPECT_EQ(notes.records[0].index, 0);
    EXPECT_EQ(notes.palette.selected, 3);
}

TEST_F(CategoryToolsTest, TheHeadsItemGoesOntoTheClickedNote)
{
    NotesTable notes;
    notes.heads.selected = 3;
    NoteObject* chord = Chord(1, 0, 10, {-6, -2});
    ASSERT_NE(chord, nullptr);
    TimedObject* lower = static_cast<TimedObject*>(NextChordNote(chord));
    ASSERT_NE(lower, nullptr);
    struct Case
    {
        const char* name;
        bool alt;
        bool chord;
        int top;
        int bottom;
    };
    // The cases run in order on one chord, each starting from what the last one left. Item 3 is
    // stored as kind 4, or as 19 with Alt, and picking the kind the clicked note already has
    // resets it to 0. The last case shows that the clicked note decides for the whole chord: it
    // has 19 and goes to 0, and the lower note goes to 0 with it although it had 4.
    const Case cases[] = {
        {"item 3 on the note", false, false, 4, 0},
        {"the same item again gives the default", false, false, 0, 0},
        {"with Ctrl the whole chord", false, true, 4, 4},
        {"with Alt the second set", true, false, 19, 4},
        {"again with Ctrl", true, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetClickedNoteHead(view, chord, &notes.records[7], c.alt, c.chord), 1);
        EXPECT_EQ(chord->noteheadKind, c.top);
        EXPECT_EQ(lower->noteheadKind, c.bottom);
    }
    EXPECT_EQ(NoteHeadToolHandler(view, kToolPicked, &notes.records[7], nullptr, 0, 0, 0), 0);
}

TEST_F(CategoryToolsTest, OneDotOffADottedQuarterMovesTheVoiceBack)
{
    NotesTable notes;
    NoteObject* dotted = Chord(1, 0, 10, {-4, -2});
    NoteObject* next = Chord(1, 1536, 10, {-4});
    NoteObject* last = Chord(1, 2560, 11, {-3});
    ASSERT_TRUE(dotted && next && last);
    // Dots are stored on each note of a chord, so all of them are set to make the chord a dotted
    // quarter of 1024 + 512 = 1536 ticks, which is where the next chord stands.
    for (ScoreObject* n = dotted; n; n = NextChordNote(n))
        static_cast<TimedObject*>(n)->dots = 1;
    Stand(1);
    // Applying one dot to a chord that has one takes it off. The chord shrinks by 512 ticks, so
    // the followers move from 1536 to 1024 and from 2560 to 2048.
    EXPECT_EQ(SetClickedNoteDots(view, dotted, &notes.records[8]), 1);
    EXPECT_EQ(dotted->dots, 0);
    EXPECT_EQ(static_cast<TimedObject*>(NextChordNote(dotted))->dots, 0);
    EXPECT_EQ(next->tick, 1024);
    EXPECT_EQ(last->tick, 2048);
    EXPECT_EQ(dotted->tick, 0);

    // Two dots make 1024 + 512 + 256 = 1792 ticks, and the next chord is pushed out to that tick.
    notes.records[8].index = 35; // the two-dot variant
    EXPECT_EQ(SetClickedNoteDots(view, dotted, &notes.records[8]), 1);
    EXPECT_EQ(dotted->dots, 2);
    EXPECT_EQ(NoteDurationOf(dotted), 1792);
    EXPECT_EQ(next->tick, 1792);

    next->grace = 1;
    // The click still returns 1 on a grace note although its dots don't change.
    EXPECT_EQ(SetClickedNoteDots(view, next, &notes.records[8]), 1);
    EXPECT_EQ(next->dots, 0) << "a grace note keeps its dots";
}

TEST_F(CategoryToolsTest, TheAKeyGoesToTheToggleWithTheButtonsVariants)
{
    NotesTable notes;
    // The vector is static because a lambda converts to a plain function pointer only if it
    // captures nothing. It is cleared since its contents would outlast a repeated run of the test.
    static std::vector<std::vector<int>> calls;
    calls.clear();
    gToolKeyToggle =
        [](ScoreView*, win::UINT message, win::WPARAM, ToolPalette*, int a, int b, int c)
    {
        calls.push_back({static_cast<int>(message), a, b, c});
        // Only key-up is reported as handled, so the mouse move below shows that the grace handler
        // returns 1 even when the toggle returns 0.
        return message == win::WM_KEYUP ? 1 : 0;
    };
    EXPECT_EQ(DotsToolHandler(view, kToolEvent, &notes.records[8], nullptr, win::WM_KEYUP, 'A', 0),
              1);
    EXPECT_EQ(
        GraceNoteToolHandler(view, kToolEvent, &notes.records[10], nullptr, win::WM_KEYUP, 'A', 0),
        1);
    EXPECT_EQ(GraceNoteToolHandler(view, kToolEvent, &notes.records[10], nullptr, win::WM_MOUSEMOVE,
                                   0, 0),
              1)
        << "the grace tool consumes other events";
    EXPECT_EQ(GraceNoteToolHandler(view, kToolPicked, &notes.records[10], nullptr, 0, 0, 0), 0);
    // The third call is the mouse move; the pick never reaches the toggle. In the recorded calls
    // the button's index is followed by its variants, with -1 where the grace tool has no second
    // one.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::vector<int>{win::WM_KEYUP, 8, 35, 36}));
    EXPECT_EQ(calls[1], (std::vector<int>{win::WM_KEYUP, 10, 39, -1}));
}

TEST_F(CategoryToolsTest, CategoryButtonsKeepTheirPaletteOpenAndPassEvents)
{
    ToolPalette sub;
    sub.popUp = 1;
    ToolRecord record{};
    record.subPalette = &sub;
    const ToolHandler handlers[] = {StaffToolsCategoryHandler, GraphicsCategoryHandler,
                                    TextCategoryHandler, PerformanceCategoryHandler,
                                    BarlineCategoryHandler};
    for (ToolHandler handler : handlers)
    {
        // The flag and the cursor are reset for each handler, so none can pass on what the one
        // before it left behind.
        sub.popUp = 1;
        gToolCursor = nullptr;
        EXPECT_EQ(handler(view, kToolPicked, &record, nullptr, 0, 0, 0), 0);
        EXPECT_EQ(sub.popUp, 0);
        EXPECT_EQ(handler(view, kToolEvent, &record, nullptr, win::WM_MOUSEMOVE, 0, 0), 0);
        EXPECT_EQ(gToolCursor, ArrowCursor());
        EXPECT_EQ(handler(view, kToolDropped, &record, nullptr, 0, 0, 0), 0);
    }
}

TEST_F(CategoryToolsTest, CurveVariantsFollowTheSelectedButton)
{
    ToolRecord curves[12] = {};
    for (int i = 0; i < 12; ++i)
    {
        curves[i].paletteId = 198;
        curves[i].index = static_cast<std::uint8_t>(i);
    }
    ToolPalette palette;
    palette.table = curves;
    palette.buttonCount = 12;
    gCurvePalette = &palette;
    const std::pair<int, int> cases[] = {{10, 1}, {2, 1}, {1, 0}, {11, 1}, {0, 0}, {5, 0}};
    for (const auto& [index, variant] : cases)
    {
        SCOPED_TRACE(index);
        // Only the index inside record 0 changes while button 0 stays selected, which proves that
        // the variant comes from the selected record's index and not from the button's position.
        curves[0].index = static_cast<std::uint8_t>(index);
        palette.selected = 0;
        SyncCurveToolVariant();
        EXPECT_EQ(gNewCurveVariant, variant);
    }
    // The fixture's teardown doesn't reset this global, so the test does it itself.
    gNewCurveVariant = 0;
}

TEST_F(CategoryToolsTest, RulerAndMarginsArmTheirKindsAndRearmOnAnEvent)
{
    ToolRecord ruler{};
    ruler.stringId = 64;
    EXPECT_EQ(MeasureRulerToolHandler(view, kToolPicked, &ruler, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(view->toolKind, 12);
    EXPECT_EQ(view->toolFlags, 6);
    EXPECT_EQ(MeasureRulerToolHandler(view, kToolDropped, &ruler, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(view->toolArmed, 0);
    // This relies on the drop just above having disarmed the ruler. The record is null, so
    // re-arming has to work without one.
    EXPECT_EQ(MoveMarginsToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_MOUSEMOVE, 0, 0),
              0)
        << "an event with nothing armed re-arms and is not handled";
    EXPECT_EQ(view->toolArmed, 1);
    EXPECT_EQ(view->toolKind, 13);
    EXPECT_EQ(view->toolFlags, 2);
    EXPECT_STREQ(view->toolLetters, "!");
}

// In the cases below, 2 marks a staff linked to the one below it, 1 a staff linked to the one
// above, and 3 both, so a group of three reads 2, 3, 1. A bracket or brace of 4 stands on a single
// staff, and 0 means none.
struct StaffState
{
    int bracket, brace, join;
};

TEST_F(CategoryToolsTest, BracketsBracesAndJoinsFollowTheClick)
{
    enum Tool
    {
        Bracket,
        Brace,
        Join
    };
    struct Case
    {
        const char* name;
        Tool tool;
        StaffState before[3];
        // Staff numbers count from 1 while the before and after arrays count from 0. Steps grow
        // downwards: -9 lies above the staff, -4 within it and 1 or 2 below it.
        int staff;
        int step;
        StaffState after[3];
        bool beep;
        const char* hint;
        bool changes;
    };
    // A click within the staff toggles a single mark, and one above or below links or splits
    // neighbours. Forming a pair clears single marks of either kind from both staves. Splitting a
    // brace leaves the barlines joined where a bracket still spans them. For joins, the staff half
    // picks the neighbour: -6 on staff 2 reaches up to staff 1, turning join 2 into 3, or 3 back
    // into 2.
    const Case cases[] = {
        {"single bracket on staff 2", Bracket, {}, 2, -4, {{}, {4, 0, 0}, {}}, false, "", true},
        {"single bracket removed", Bracket, {{}, {4, 0, 0}, {}}, 2, -4, {}, false, "", true},
        {"staff 2 bracketed to staff 3",
         Bracket,
         {{}, {2, 0, 2}, {1, 0, 1}},
         2,
         -4,
         {{}, {2, 0, 2}, {1, 0, 1}},
         true,
         "Already bracketed",
         false},
        {"single brace",
         Brace,
         {{}, {2, 0, 2}, {1, 0, 1}},
         2,
         -4,
         {{}, {2, 4, 2}, {1, 0, 1}},
         false,
         "",
         true},
        {"below staff 1 joins 1 and 2",
         Bracket,
         {},
         1,
         2,
         {{2, 0, 2}, {1, 0, 1}, {}},
         false,
         "",
         true},
        {"again splits them", Bracket, {{2, 0, 2}, {1, 0, 1}, {}}, 1, 2, {}, false, "", true},
        {"above staff 3 extends 1-2 down",
         Bracket,
         {{2, 0, 2}, {1, 0, 1}, {}},
         3,
         -10,
         {{2, 0, 2}, {3, 0, 3}, {1, 0, 1}},
         false,
         "",
         true},
        {"a single mark goes in a pair",
         Brace,
         {{0, 4, 0}, {4, 0, 0}, {}},
         1,
         1,
         {{0, 2, 2}, {0, 1, 1}, {}},
         false,
         "",
         true},
        {"brace split keeps bracket barlines",
         Brace,
         {{2, 2, 2}, {1, 1, 1}, {}},
         2,
         -9,
         {{2, 0, 2}, {1, 0, 1}, {}},
         false,
         "",
         true},
        {"bracket above staff 1 beeps", Bracket, {}, 1, -9, {}, true, "", false},
        {"bracket below the last staff beeps", Bracket, {}, 3, 1, {}, true, "", false},
        {"join in the upper half of staff 1 beeps", Join, {}, 1, -6, {}, true, "", false},
        {"join staves 1 and 2", Join, {}, 1, -3, {{0, 0, 2}, {0, 0, 1}, {}}, false, "", true},
        {"join from a lower join of 2",
         Join,
         {{}, {0, 0, 2}, {}},
         2,
         -6,
         {{0, 0, 2}, {0, 0, 3}, {}},
         false,
         "",
         true},
        {"unjoin from 3",
         Join,
         {{0, 0, 2}, {0, 0, 3}, {0, 0, 1}},
         2,
         -6,
         {{0, 0, 0}, {0, 0, 2}, {0, 0, 1}},
         false,
         "",
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All three staves are rewritten for every case, so unlike the notehead cases these don't
        // depend on their order.
        for (int s = 0; s < 3; ++s)
            SetStaff(s + 1, c.before[s].bracket, c.before[s].brace, c.before[s].join);
        ForgetUndoStep();
        UndoRecord* const undoBefore = pool->undoChain;
        // Beeps left from earlier are thrown away, so the check after the call sees only its own.
        win::test::TakeBeeps();
        const int changed = c.tool == Bracket ? ToggleSystemBracketAt(view, c.staff, c.step)
                            : c.tool == Brace ? ToggleSystemBraceAt(view, c.staff, c.step)
                                              : ToggleBarJoinAt(view, c.staff, c.step);
        for (int s = 0; s < 3; ++s)
        {
            SCOPED_TRACE(testing::Message() << "staff " << s + 1);
            EXPECT_EQ(StaffBracketState(StaffNo(s + 1)), c.after[s].bracket);
            EXPECT_EQ(StaffBraceState(StaffNo(s + 1)), c.after[s].brace);
            EXPECT_EQ(StaffBarJoin(StaffNo(s + 1)), c.after[s].join);
        }
        EXPECT_EQ(changed, c.changes);
        EXPECT_EQ(!win::test::TakeBeeps().empty(), c.beep);
        // An empty hint means the text isn't checked for that case, not that it must be blank.
        if (c.hint[0])
        {
            EXPECT_STREQ(LastHintText(), c.hint);
        }
        if (c.changes)
        {
            // A change must put a new record at the head of the undo chain and also close its
            // step, so that a later edit doesn't join it.
            EXPECT_NE(pool->undoChain, undoBefore) << "the change is an undo step";
            EXPECT_EQ(pool->stepOpen, 0);
        }
        else
        {
            // A refused click must leave both the planted code and the chain head alone, otherwise
            // the user would get an undo step that does nothing.
            EXPECT_EQ(pool->stepCode1, kNoCode) << "no undo step was opened";
            EXPECT_EQ(pool->undoChain, undoBefore);
        }
    }
}

TEST_F(CategoryToolsTest, TheBracketToolShowsItsNameWithoutArmingATool)
{
    ToolRecord bracket{};
    bracket.index = 7;
    // The pick is consumed with a null record and, unlike the ruler's, arms nothing. Key-down is
    // passed on with 0.
    EXPECT_EQ(SystemBracketToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(view->toolArmed, 0);
    EXPECT_EQ(SystemBracketToolHandler(view, kToolDropped, &bracket, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(SystemBracketToolHandler(view, kToolEvent, &bracket, nullptr, win::WM_KEYDOWN, 0, 0),
              0);
}

} // namespace
