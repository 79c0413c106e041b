// The tool palettes: their definitions, the click step of every button
// style, the tool chain's dispatch, the A key, leaf choices copied into
// their parent button, grid reshaping, stored positions and arming tools
// per view.
#include "tests/shell/SettingsFixture.h"
#include "tests/view/ViewFixture.h"
#include "tests/ActiveViewWindow.h"
#include "tests/view/OpenViewList.h"

#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "notes/NotesTool.h"
#include "shell/DialogRunners.h"
#include "shell/SettingsStore.h"
#include "signs/ToolServices.h"
#include "text/InPlaceEdit.h"
#include "shell/UserInterfaceServices.h"
#include "view/CachedBitmaps.h"
#include "view/PaletteDefinitions.h"
#include "view/PaletteWindows.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "win/gdi_test.h"
#include "win/msgbox.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/registry.h"
#include "win/window.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// One handler call as RecordingHandler saw it. The button is a position in the palette's table,
// not the record's index, so a button whose alternates have cycled still reports the same number:
// the first button of gMGTool stays 0 while its index reads 10.
struct Call
{
    const ToolPalette* palette;
    int button;
    int phase;
    win::UINT message;
};

// The calls in order of arrival, shared by the recorder, Phases and the checks. PaletteState
// empties it when it is built, and a test that checks several steps clears it between them, since
// Phases prints whatever has gathered so far.
std::vector<Call> gCalls;
// What the recorder returns for a pick. With 0 the pick travels on into the button's sub-palette;
// with 1 the button has dealt with it and the sub-palette hears nothing. Other phases get 0
// whatever this holds.
int gPickAnswer = 0;

// Takes the place of each button's own handler, so that a click leaves a trace without running the
// tool. It reads the owner through the record, so it can be called only with a record that is an
// element of its owner's table, not with a null one.
int RecordingHandler(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT message,
                     win::WPARAM, win::LPARAM)
{
    const int button = static_cast<int>(tool - tool->owner->table);
    gCalls.push_back({tool->owner, button, phase, message});
    return phase == kToolPicked ? gPickAnswer : 0;
}

// Both the fixture state and the icon checks walk this list, so a palette left out here would keep
// its real handlers and go unsaved during a test. The order has no bearing on the results.
ToolPalette* const kAllPalettes[] = {&gMainTool, &gStaffTool, &gNTool,  &gHTool, &gATool,
                                     &gETool,    &gMGTool,    &gAlphaTool, &gLYTool, &gSYTool,
                                     &gDYTool,   &gBTool,     &gBLTool};

// The palettes' state as it was, with every handler a recorder while the
// test runs.
class PaletteState
{
  public:
    // Copies each table before putting in the recorders, as the copy must hold the original
    // handlers for the destructor. The window handles, saved positions and links between palettes
    // are not part of the copy; tests that change those deal with them on their own.
    PaletteState()
    {
        for (ToolPalette* p : kAllPalettes)
        {
            saved_.push_back({p, p->selected, p->popUp,
                              std::vector<ToolRecord>(p->table, p->table + p->buttonCount)});
            // Tests that need a button's real behaviour put its handler back after this, as the
            // leaf choice tests do with SubPaletteChoiceHandler; the destructor then restores the
            // full record either way.
            for (int i = 0; i < p->buttonCount; ++i)
                p->table[i].handler = RecordingHandler;
        }
        gCalls.clear();
        gPickAnswer = 0;
        gLastClickedPalette = nullptr;
    }
    // Puts back the selection, the pop-up flag and the records, including cells, marks and cycled
    // indices, so that the next test starts from the static definitions. The palettes are globals,
    // and one test's click would otherwise show up in another.
    ~PaletteState()
    {
        for (Saved& s : saved_)
        {
            s.palette->selected = s.selected;
            s.palette->popUp = s.popUp;
            for (int i = 0; i < s.palette->buttonCount; ++i)
            {
                // The button's window handle is carried over the restore. Buttons may have been
                // created or destroyed since the copy was taken, and the copied handle would then
                // name a window that is gone or lose one that exists.
                const win::HWND button = s.palette->table[i].button;
                s.palette->table[i] = s.records[static_cast<std::size_t>(i)];
                s.palette->table[i].button = button;
            }
        }
        gLastClickedPalette = nullptr;
    }

  private:
    // The records are held by value; a pointer into the palette's table would see the very changes
    // that have to be undone.
    struct Saved
    {
        ToolPalette* palette;
        std::uint8_t selected;
        std::uint8_t popUp;
        std::vector<ToolRecord> records;
    };
    std::vector<Saved> saved_;
};

// Writes the calls as palette name, button position and phase, parted by spaces: dropping button 5
// of the main palette and picking button 2 gives "Main5:2 Main2:0". Here 0 is a pick, 1 an event,
// 2 a drop, 3 a change of alternate and 4 a second pick of the selected button. Palettes without a
// name of their own in the chain below print as "?".
std::string Phases()
{
    std::string out;
    for (const Call& c : gCalls)
    {
        const char* name = c.palette == &gMainTool ? "Main"
                           : c.palette == &gNTool  ? "N"
                           : c.palette == &gMGTool ? "MG"
                           : c.palette == &gStaffTool ? "Staff"
                           : c.palette == &gHTool     ? "H"
                                                      : "?";
        out += std::string(out.empty() ? "" : " ") + name + std::to_string(c.button) + ":" +
               std::to_string(c.phase);
    }
    return out;
}

class ToolPalettes : public ::testing::Test
{
  protected:
    void SetUp() override { win::test::ResetWindowing(); }
    void TearDown() override
    {
        // Ctrl is let go here as well as in the test that presses it, since a failed assertion
        // leaves that test early and a key still down would change what later clicks mean.
        win::test::KeyUp(win::VK_CONTROL);
        win::test::ResetWindowing();
    }
    // Calls the click step directly, with no window, mouse message or view. The tests built on
    // this can therefore run without creating the palettes' windows.
    void Click(ToolPalette& palette, int button) { palette.SelectButton(nullptr, nullptr, button); }
};

// ---- definitions ----

TEST(PaletteDefinitions, TheTreeOfPalettesAndTheirTables)
{
    // The expected shape of one palette. The parent button is a position in the parent's table and
    // is checked only when there is a parent, so the 0 in the MainTool row has no meaning.
    struct Row
    {
        const char* name;
        ToolPalette* palette;
        std::uint16_t id;
        int buttons;
        int selected;
        int popUp;
        ToolPalette* parent;
        int parentButton;
    };
    const Row rows[] = {
        {"MainTool", &gMainTool, 1, 8, 5, 0, nullptr, 0},
        {"StaffTool", &gStaffTool, 214, 9, 3, 0, &gMainTool, 0},
        {"NTool", &gNTool, 9, 20, 4, 0, &gMainTool, 1},
        {"HTool", &gHTool, 90, 18, 5, 1, &gNTool, 7},
        {"ATool", &gATool, 126, 15, 6, 1, &gNTool, 12},
        {"ETool", &gETool, 151, 23, 0, 1, &gNTool, 11},
        {"MGTool", &gMGTool, 198, 10, 0, 0, &gMainTool, 2},
        {"AlphaTool", &gAlphaTool, 185, 10, 0, 0, &gMainTool, 3},
        {"LYTool", &gLYTool, 317, 8, 0, 1, &gAlphaTool, 2},
        {"SYTool", &gSYTool, 265, 8, 0, 0, &gMainTool, 4},
        {"DYTool", &gDYTool, 250, 15, 5, 1, &gSYTool, 0},
        {"BTool", &gBTool, 239, 2, 1, 0, &gMainTool, 7},
        {"BLTool", &gBLTool, 241, 9, 8, 1, &gBTool, 0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        ToolPalette& p = *r.palette;
        // An assertion and not an expectation, because the next check reads the name through this
        // pointer.
        ASSERT_NE(p.layout, nullptr);
        EXPECT_STREQ(p.layout->name, r.name);
        EXPECT_EQ(p.buttonCount, r.buttons);
        // Tables are ended by a record whose palette id is 0, one past the last button. A table of
        // 8 buttons thus has 9 records, and code that walks a table relies on the last one.
        EXPECT_EQ(p.table[r.buttons].paletteId, 0) << "the table ends";
        EXPECT_EQ(p.selected, r.selected);
        EXPECT_EQ(p.popUp, r.popUp);
        EXPECT_EQ(p.parent, r.parent);
        if (r.parent)
        {
            // The link has to agree in both directions: the child names its parent and position,
            // and the parent's record points back at the child. Picks and events travel down by
            // the record, while a leaf's choice is copied up by the parent.
            EXPECT_EQ(p.parentIndex, r.parentButton);
            EXPECT_EQ(r.parent->table[r.parentButton].subPalette, &p);
        }
        for (int i = 0; i < p.buttonCount; ++i)
        {
            EXPECT_EQ(p.table[i].owner, &p);
            EXPECT_NE(p.table[i].handler, nullptr) << "button " << i;
        }
        // Only the pop-up palettes that hang from a parent share the choice handler, and there a
        // button's index equals its position. In the others the two may differ: the Key Signature
        // button stands at position 4 of gStaffTool with index 5.
        if (!r.parent || !r.popUp)
            continue;
        for (int i = 0; i < p.buttonCount; ++i)
        {
            EXPECT_EQ(p.table[i].handler, &SubPaletteChoiceHandler);
            EXPECT_EQ(p.table[i].index, i);
        }
    }
    EXPECT_EQ(CurrentMainTool(), kPointerButton);
}

TEST(PaletteDefinitions, ButtonsKeepTheirIndicesIconsStylesStringsAndAlternates)
{
    // One button's expected record. The alternates are pairs of index and icon, and the first pair
    // repeats the button's own values, so that cycling can come back to where it began. An empty
    // list means that the record has no alternates at all.
    struct Button
    {
        const char* what;
        ToolPalette* palette;
        int position;
        int index;
        int icon;
        int style;
        std::uint32_t stringId;
        std::vector<std::pair<int, int>> alternates;
    };
    const Button buttons[] = {
        {"Staff Tools", &gMainTool, 0, 0, 0, 0, 1020, {}},
        {"Notes", &gMainTool, 1, 1, 2, 0, 1021, {}},
        {"Pointer", &gMainTool, 5, 5, 6, 0, 1590, {}},
        {"Barline", &gMainTool, 7, 7, 1, 0, 79, {}},
        {"Key Signature", &gStaffTool, 4, 5, 5, 0, 67, {}},
        {"Time Signature", &gStaffTool, 5, 4, 4, 0, 68, {}},
        {"System Brace", &gStaffTool, 8, 8, 8, 0, 1656, {}},
        {"Toggle Note/Rest", &gNTool, 0, 0, 0, 1, 1677, {}},
        {"Toggle Whole/Double", &gNTool, 1, 1, 1, 2, 1680, {{1, 1}, {21, 17}}},
        {"half notes", &gNTool, 2, 2, 2, 0, 0, {}},
        {"Toggle Value", &gNTool, 6, 6, 6, 2, 1679, {{6, 6}, {32, 28}, {33, 29}}},
        {"Toggle Dots", &gNTool, 8, 8, 8, 8, 1675, {{8, 8}, {35, 31}, {36, 32}}},
        {"grace notes", &gNTool, 10, 10, 35, 8, 1187, {{10, 35}, {39, 36}}},
        {"Ornaments", &gNTool, 11, 11, 10, 6, 1559, {}},
        {"Toggle Flats", &gNTool, 16, 16, 15, 2, 1676, {{16, 15}, {38, 34}}},
        {"Fingering", &gNTool, 19, 19, 39, 6, 1188, {}},
        {"Slur", &gMGTool, 0, 0, 0, 2, 56, {{0, 0}, {10, 10}}},
        {"Wickette", &gMGTool, 5, 5, 5, 2, 92, {{5, 5}, {12, 12}, {14, 14}}},
        {"Simulated bar line", &gMGTool, 9, 9, 9, 0, 1310, {}},
        {"Rehearsal Mark", &gAlphaTool, 3, 3, 3, 2, 1609, {{3, 3}, {10, 10}, {11, 11}}},
        {"pedal", &gSYTool, 7, 7, 7, 2, 0, {{7, 7}, {8, 8}}},
        {"Move Barline", &gBTool, 1, 1, 1, 0, 1314, {}},
        {"ornament 4", &gETool, 4, 4, 19, 0, 0, {}},
        {"accent 10", &gATool, 10, 10, 20, 0, 0, {}},
        {"dynamic 5", &gDYTool, 5, 5, 14, 0, 0, {}},
    };
    for (const Button& b : buttons)
    {
        SCOPED_TRACE(b.what);
        const ToolRecord& r = b.palette->table[b.position];
        EXPECT_EQ(r.index, b.index);
        EXPECT_EQ(r.icon, b.icon);
        EXPECT_EQ(r.style, b.style);
        EXPECT_EQ(r.stringId, b.stringId);
        // The table pointer must be null exactly when no alternates are listed. This is asserted
        // because the loop below would otherwise read through a null pointer.
        ASSERT_EQ(r.alternates != nullptr, !b.alternates.empty());
        for (std::size_t i = 0; i < b.alternates.size(); ++i)
        {
            EXPECT_EQ(r.alternates[i].paletteId, r.paletteId);
            EXPECT_EQ(r.alternates[i].index, b.alternates[i].first);
            EXPECT_EQ(r.alternates[i].icon, b.alternates[i].second);
        }
        if (r.alternates)
        {
            // The alternates end like the button tables do, with a palette id of 0. For Toggle
            // Value, which has three variants, that is the entry at position 3.
            EXPECT_EQ(r.alternates[b.alternates.size()].paletteId, 0);
        }
    }
}

// ---- the click step ----

TEST_F(ToolPalettes, ATool_ButtonDropsTheOldChainAndPicksTheNewOne)
{
    PaletteState state;
    // The main palette starts on button 5. The click drops it, picks button 2, and since the
    // recorder answers 0 the pick goes on to the selected button of gMGTool, which is 0.
    Click(gMainTool, kGraphicsButton);
    EXPECT_EQ(Phases(), "Main5:2 Main2:0 MG0:0") << "the pick goes on into the sub-palette";
    EXPECT_EQ(gLastClickedPalette, &gMainTool);
    gCalls.clear();
    // The drop also goes down the old chain, from the main button to the sub-palette's, and it is
    // complete before the new button is picked. The Zoom button has no sub-palette, so its pick
    // ends there.
    Click(gMainTool, kZoomButton);
    EXPECT_EQ(Phases(), "Main2:2 MG0:2 Main6:0");
    gCalls.clear();
    // A handler that answers its pick keeps the pick from the sub-palette.
    gPickAnswer = 1;
    // Staff Tools does have a sub-palette, but with the pick answered no call for gStaffTool
    // follows. The drop of button 6 is not affected by the answer.
    Click(gMainTool, kStaffToolsButton);
    EXPECT_EQ(Phases(), "Main6:2 Main0:0");
    gCalls.clear();
    // The selected button without a sub-palette is picked again.
    Click(gStaffTool, 3);
    EXPECT_EQ(Phases(), "Staff3:4");
    EXPECT_EQ(CurrentMainTool(), kStaffToolsButton);
}

// A click on the button that is already selected moves its record to the next entry of its
// alternates, copying the index and icon into it. Slur goes from index 0 to 10 and back to 0, each
// time with phase 3 and with the record's position unchanged.
TEST_F(ToolPalettes, AlternatesCycleOnTheSelectedButtonAndComeBack)
{
    PaletteState state;
    gMGTool.selected = 0;
    const ToolRecord& slur = gMGTool.table[0];
    Click(gMGTool, 0);
    EXPECT_EQ(slur.index, 10);
    EXPECT_EQ(slur.icon, 10);
    EXPECT_EQ(slur.paletteId, kMGToolId);
    Click(gMGTool, 0);
    EXPECT_EQ(slur.index, 0);
    EXPECT_EQ(slur.icon, 0);
    EXPECT_EQ(Phases(), "MG0:3 MG0:3");
    EXPECT_EQ(slur.handler, &RecordingHandler) << "the record keeps its own handler";
    gCalls.clear();
    // Another alternates button is selected plainly.
    Click(gMGTool, 5);
    EXPECT_EQ(Phases(), "MG0:2 MG5:0");
    EXPECT_EQ(gMGTool.table[5].index, 5);
    // Three variants come round after three clicks.
    for (int expected : {12, 14, 5})
    {
        Click(gMGTool, 5);
        EXPECT_EQ(gMGTool.table[5].index, expected);
    }
}

// Button 0 of gNTool has style 1. Its handler gets an event with message 0, which tells it from an
// event passed on from a window, and the note value chosen before stays selected.
TEST_F(ToolPalettes, MomentaryButtonsSendAnEventAndKeepTheSelection)
{
    PaletteState state;
    Click(gNTool, 0);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].phase, kToolEvent);
    EXPECT_EQ(gCalls[0].message, 0u);
    EXPECT_EQ(gNTool.selected, 4);
}

// Going from one duration to another drops and picks nothing, because the same tool goes on with a
// different value. Button 7 is outside that rule: the click drops button 2, picks 7, and continues
// to button 5, the one selected in gHTool.
TEST_F(ToolPalettes, DurationButtonsOfTheNotesPaletteOnlyChangeTheIndex)
{
    PaletteState state;
    gNTool.selected = 3;
    Click(gNTool, 2);
    EXPECT_EQ(gNTool.selected, 2);
    EXPECT_TRUE(gCalls.empty()) << "the Notes tool stays armed";
    Click(gNTool, 7);
    EXPECT_EQ(Phases(), "N2:2 N7:0 H5:0") << "the heads palette is picked too";
    EXPECT_EQ(gNTool.selected, 7);
}

// With Ctrl down a click sets or clears a button's mark and leaves the selection alone, so several
// buttons can be in force beside the chosen duration. Durations themselves take no mark. The steps
// build on each other: button 12 is marked, unmarked by a second Ctrl+click, and then selected by
// a plain one.
TEST_F(ToolPalettes, TheCtrlRuleOfTheNotesPalette)
{
    PaletteState state;
    gNTool.selected = 4;
    win::test::KeyDown(win::VK_CONTROL);
    Click(gNTool, 3);
    EXPECT_EQ(gNTool.selected, 4);
    EXPECT_TRUE(gCalls.empty()) << "Ctrl+click on a duration does nothing";
    Click(gNTool, 12);
    EXPECT_EQ(gNTool.table[12].marked, 1) << "Accents is marked";
    EXPECT_EQ(gNTool.selected, 4) << "and not selected";
    // Button 8 holds alternates, and its index staying at 8 shows that Ctrl is looked at before
    // the style gets to cycle them.
    Click(gNTool, 8);
    EXPECT_EQ(gNTool.table[8].marked, 1) << "a style 8 button takes the mark";
    EXPECT_EQ(gNTool.table[8].index, 8) << "without cycling";
    Click(gNTool, 12);
    EXPECT_EQ(gNTool.table[12].marked, 0);
    EXPECT_TRUE(gCalls.empty());
    win::test::KeyUp(win::VK_CONTROL);
    // Without Ctrl the same button is selected in the ordinary way, and selecting it does not set
    // its mark.
    Click(gNTool, 12);
    EXPECT_EQ(gNTool.selected, 12);
    EXPECT_EQ(gNTool.table[12].marked, 0);
}

TEST_F(ToolPalettes, TogglesLatchAndCommandButtonsPostTheirCommand)
{
    // The command buttons post to the palette's window, so this test needs a real one. A plain
    // window with the default procedure is enough, as the messages are taken from the queue and
    // not dispatched.
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "PaletteHostTest";
    win::RegisterClassEx(&wc);
    const win::HWND host = win::CreateWindowEx(0, "PaletteHostTest", "host", win::WS_OVERLAPPED, 0,
                                               0, 200, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    // Three buttons and a fourth record left all zero, which ends the table.
    ToolRecord records[4] = {};
    for (int i = 0; i < 3; ++i)
    {
        records[i].paletteId = 500;
        records[i].index = static_cast<std::uint8_t>(i);
        records[i].handler = RecordingHandler;
        records[i].column = static_cast<std::int8_t>(i);
    }
    records[0].style = kToolStyleToggle;
    records[1].style = kToolStyleCommand;
    records[2].style = kToolStyleCommand;
    // The palette starts with button 0 selected. As that is a toggle, the constructor turns it on,
    // which is why the first click below turns it off and not on.
    ToolPalette palette(nullptr, 500, records, 0, 0, nullptr, 0);
    EXPECT_EQ(records[0].on, 1) << "the initially selected toggle starts on";
    palette.window = host;
    palette.commandId = 700;
    gCalls.clear();

    // A toggle flips its state on each click and the mark follows it: on goes 1, 0, 1, and the
    // mark is 0 after the first click and 1 after the second. The handler is not called for
    // either.
    palette.SelectButton(nullptr, nullptr, 0);
    EXPECT_EQ(records[0].on, 0);
    EXPECT_EQ(records[0].marked, 0);
    palette.SelectButton(nullptr, nullptr, 0);
    EXPECT_EQ(records[0].on, 1);
    EXPECT_EQ(records[0].marked, 1);
    EXPECT_EQ(palette.selected, 0);
    EXPECT_TRUE(gCalls.empty());

    struct Case
    {
        int button;
        win::WPARAM command;
    };
    // The first click on a command button posts the plain command. A click on it while it is
    // selected adds kToolCommandAgain, and moving to the other button gives the plain command
    // again. The cases have to run in this order.
    for (const Case& c : {Case{1, 700}, Case{1, 700 + kToolCommandAgain}, Case{2, 700}})
    {
        SCOPED_TRACE(c.button);
        palette.SelectButton(nullptr, nullptr, c.button);
        win::MSG msg;
        // Takes one WM_COMMAND for the host out of the queue, so that the next case can't find it
        // again. The button's position travels in lParam, which lets buttons share one command
        // number.
        ASSERT_TRUE(win::PeekMessage(&msg, host, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE));
        EXPECT_EQ(msg.wParam, c.command);
        EXPECT_EQ(msg.lParam, c.button);
        EXPECT_EQ(palette.selected, c.button);
    }
    // The palette and its records live on this test's stack, so the palette is unregistered before
    // they go out of scope.
    UnregisterPalette(&palette);
}

// An event starts at the selected main button and moves to the selected button of its sub-palette
// for as long as handlers return 0. The first nonzero answer ends the walk and becomes the result.
TEST_F(ToolPalettes, DispatchGoesDownTheChainToTheFirstHandlerThatTakesIt)
{
    PaletteState state;
    // Records like the shared recorder but answers 1 to everything. The recorder can't do this for
    // an event, as it has an answer of its own only for picks.
    struct Taker
    {
        static int Takes(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT message,
                         win::WPARAM, win::LPARAM)
        {
            gCalls.push_back({tool->owner, static_cast<int>(tool - tool->owner->table), phase, message});
            return 1;
        }
    };
    gMainTool.selected = kStaffToolsButton;
    gStaffTool.selected = 3;
    gStaffTool.table[3].handler = Taker::Takes;
    EXPECT_EQ(gMainTool.DispatchToolEvent(nullptr, nullptr, win::WM_MOUSEMOVE, 0, 0), 1);
    EXPECT_EQ(Phases(), "Main0:1 Staff3:1");
    gCalls.clear();
    // A main button without a handler hands the message straight down.
    gMainTool.table[kStaffToolsButton].handler = nullptr;
    EXPECT_EQ(gMainTool.DispatchToolEvent(nullptr, nullptr, win::WM_KEYDOWN, 0, 0), 1);
    EXPECT_EQ(Phases(), "Staff3:1");
    gCalls.clear();
    // A chain nobody takes the message from ends with 0.
    gStaffTool.table[3].handler = RecordingHandler;
    EXPECT_EQ(gMainTool.DispatchToolEvent(nullptr, nullptr, win::WM_KEYDOWN, 0, 0), 0);
    // Zoom has no sub-palette, so the walk stops after one button with 0. The list was last
    // cleared before the staff chain ran, which is why both walks stand in the expected text.
    gMainTool.selected = kZoomButton;
    EXPECT_EQ(gMainTool.DispatchToolEvent(nullptr, nullptr, win::WM_KEYDOWN, 0, 0), 0);
    EXPECT_EQ(Phases(), "Staff3:1 Main6:1");
}

// The key acts on release, only for the letter A, and only if the selected button's present index
// is one of those passed. Each caller names its own tool's indices, so the key can't cycle some
// other button that happens to be selected: Slur's 0 and 10 do nothing while Tie is selected.
TEST_F(ToolPalettes, TheAKeyCyclesTheAlternatesOfTheCurrentTool)
{
    PaletteState state;
    gMGTool.selected = 1;
    EXPECT_EQ(ToolKeyToggle(nullptr, win::WM_KEYUP, 'A', &gMGTool, 1, 11, -1), 1);
    EXPECT_EQ(gMGTool.table[1].index, 11) << "Tie cycles to its other variant";
    EXPECT_EQ(ToolKeyToggle(nullptr, win::WM_KEYUP, 'A', &gMGTool, 1, 11, -1), 1);
    EXPECT_EQ(gMGTool.table[1].index, 1);
    EXPECT_EQ(ToolKeyToggle(nullptr, win::WM_KEYDOWN, 'A', &gMGTool, 1, 11, -1), 0);
    EXPECT_EQ(ToolKeyToggle(nullptr, win::WM_KEYUP, 'B', &gMGTool, 1, 11, -1), 0);
    EXPECT_EQ(ToolKeyToggle(nullptr, win::WM_KEYUP, 'A', &gMGTool, 0, 10, -1), 0)
        << "Slur is not the selected button";
    // The wickette's third variant is not passed, so A does nothing then.
    gMGTool.selected = 5;
    gMGTool.table[5].index = 14;
    EXPECT_EQ(ToolKeyToggle(nullptr, win::WM_KEYUP, 'A', &gMGTool, 5, 12, -1), 0);
}

TEST_F(ToolPalettes, ALeafChoiceIsCopiedIntoItsParentButton)
{
    PaletteState state;
    // The fixture state put recorders into all records; the real handler has to be back for the
    // copy into the parent to take place.
    for (int i = 0; i < gHTool.buttonCount; ++i)
        gHTool.table[i].handler = SubPaletteChoiceHandler;
    // Button 3 of gHTool hands its palette id, index and icon to button 7 of gNTool. The id has to
    // go along because an icon number counts within its own palette's strip: icon 3 under the
    // parent's id would be another picture.
    PressPaletteButton(nullptr, &gHTool, 3);
    const ToolRecord& heads = gNTool.table[7];
    EXPECT_EQ(heads.paletteId, kHToolId);
    EXPECT_EQ(heads.index, 3);
    EXPECT_EQ(heads.icon, 3);
    EXPECT_EQ(gHTool.selected, 3);
    // Events and drops are also answered with 1, so for a leaf button the walk down the chain ends
    // here.
    EXPECT_EQ(SubPaletteChoiceHandler(nullptr, kToolEvent, &gHTool.table[3], nullptr, 0, 0, 0), 1);
    EXPECT_EQ(SubPaletteChoiceHandler(nullptr, kToolDropped, &gHTool.table[3], nullptr, 0, 0, 0), 1);
}

// ---- grids and stored positions ----

TEST(PaletteGrids, ReshapingByTheBorder)
{
    const int s = PaletteButtonSize();
    // A border drag on a palette with the given number of buttons. The dragged size is given in
    // cells, and one cell is a button plus the one-pixel line beside it, hence the factor s + 1 in
    // the call.
    struct Case
    {
        const char* what;
        int buttons;
        PaletteGrid current;
        win::LRESULT edge;
        int widthCells;
        int heightCells;
        PaletteGrid expected;
    };
    // A side border sets the columns and the rows follow, rounded up: 20 buttons in 7 columns need
    // 3 rows. Columns are held to the button count, so 12 for 9 buttons becomes 9. The top and
    // bottom set the rows instead, and those are kept as dragged: 9 buttons in 4 rows give 3
    // columns and still 4 rows. A corner from 4 x 5 to 9 x 6 moved five columns but one row, so
    // the rows decide.
    const Case cases[] = {
        {"right border, five widths", 20, {4, 4}, win::HTRIGHT, 5, 4, {5, 4}},
        {"right border, seven widths", 20, {4, 4}, win::HTRIGHT, 7, 4, {7, 3}},
        {"left border past the count", 9, {3, 3}, win::HTLEFT, 12, 1, {9, 1}},
        {"bottom border, one row", 9, {3, 3}, win::HTBOTTOM, 3, 1, {9, 1}},
        {"top border, four rows", 9, {3, 3}, win::HTTOP, 3, 4, {3, 4}},
        {"corner closer in columns", 20, {4, 5}, win::HTBOTTOMRIGHT, 5, 8, {5, 4}},
        {"corner closer in rows", 20, {4, 5}, win::HTBOTTOMRIGHT, 9, 6, {4, 6}},
        {"corner one column wide", 8, {4, 2}, win::HTTOPLEFT, 1, 5, {1, 8}},
        {"caption keeps the grid", 20, {4, 5}, win::HTCAPTION, 9, 1, {4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PaletteGrid g = ReshapePaletteGrid(c.buttons, c.current, c.edge,
                                                 c.widthCells * (s + 1), c.heightCells * (s + 1));
        EXPECT_EQ(g.columns, c.expected.columns);
        EXPECT_EQ(g.rows, c.expected.rows);
    }
}

// No grid is stored beside the cells; it is worked out from the row and column in each record.
// Buttons fill row by row, so with 7 columns the last of twenty, position 19, gets column 5 and
// row 2, and the grid reads 7 x 3.
TEST(PaletteGrids, TheGridInUseFollowsTheCells)
{
    PaletteState state;
    struct Case
    {
        int columns;
        int rows;
        PaletteGrid expected;
    };
    for (const Case& c : {Case{5, 4, {5, 4}}, Case{7, 3, {7, 3}}, Case{20, 1, {20, 1}},
                          Case{3, 7, {3, 7}}, Case{6, 4, {6, 4}}})
    {
        SCOPED_TRACE(c.columns);
        RenumberPaletteCells(&gNTool, c.columns, c.rows);
        const PaletteGrid g = ComputePaletteGrid(&gNTool);
        EXPECT_EQ(g.columns, c.expected.columns);
        EXPECT_EQ(g.rows, c.expected.rows);
        EXPECT_EQ(gNTool.table[19].column, 19 % c.columns);
        EXPECT_EQ(gNTool.table[19].row, 19 / c.columns);
    }
}

class PaletteSettings : public SettingsTest
{
  protected:
    // The settings come up before the windowing is reset and go down after it, so that windows
    // still closing find their settings in place.
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
    }
    void TearDown() override
    {
        win::test::ResetWindowing();
        SettingsTest::TearDown();
    }
};

TEST_F(PaletteSettings, StoredPositionsAreReadBackAndBadOnesFallBack)
{
    const int s = PaletteButtonSize();
    const win::SIZE fallback = PaletteWindowSize(4, 2);
    const int screenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
    // The stored text has the form x, y, columns, rows with commas between. The remaining fields
    // are the position and grid that the created palette should have.
    struct Case
    {
        const char* stored;
        int x;
        int y;
        int columns;
        int rows;
    };
    // The fallback window is made for the 4 x 2 grid; the ninth button
    // then takes a third row.
    const Case cases[] = {
        {nullptr, 12, 105, 3, 3},
        {"40,50,9,1", 40, 50, 9, 1},
        {"40,50,0,1", 16, (screenHeight - fallback.cy) / 2, 4, 3},
        {"40,50,2,5", 40, 50, 2, 5},
        {"40 50 9 1", 12, 105, 3, 3},
        {"40,50,9", 12, 105, 3, 3},
        {"x,y,z,w", 12, 105, 3, 3},
        {"40,50,10,1", 16, (screenHeight - fallback.cy) / 2, 4, 3},
        {"-5,-9000,3,3", 0, win::GetSystemMetrics(win::SM_CYSMCAPTION), 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // Each start finds the palette's static cells.
        PaletteState state;
        WriteSettingString(kToolbarSection, "StaffTool", c.stored);
        ASSERT_TRUE(gStaffTool.CreatePaletteWindow());
        const PaletteGrid grid = ComputePaletteGrid(&gStaffTool);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(gStaffTool.savedX, c.x);
        EXPECT_EQ(gStaffTool.savedY, c.y);
        win::RECT r{};
        win::GetWindowRect(gStaffTool.window, &r);
        // The window must be exactly as wide as the grid asks. Its position is checked through
        // savedX and savedY, which are what gets written back later.
        EXPECT_EQ(r.right - r.left, PaletteWindowSize(c.columns, c.rows).cx);
        EXPECT_FALSE(win::IsWindowVisible(gStaffTool.window)) << "palettes start hidden";
        // The record's button sits in its cell.
        win::RECT b{};
        ASSERT_NE(gStaffTool.table[8].button, nullptr);
        win::GetWindowRect(gStaffTool.table[8].button, &b);
        EXPECT_EQ(b.right - b.left, s);
        // Destroying the window clears the palette's handle, and the next case relies on that to
        // create it anew from other stored text.
        win::DestroyWindow(gStaffTool.window);
        EXPECT_EQ(gStaffTool.window, nullptr);
    }
}

TEST_F(PaletteSettings, PositionsAreWrittenForEveryPaletteAndReadBack)
{
    PaletteState state;
    ASSERT_TRUE(CreateAllPalettes());
    for (ToolPalette* p : kAllPalettes)
        EXPECT_NE(p->window, nullptr) << p->layout->name;
    // Only the cells are changed here, not the window's size, so the text written below shows that
    // the saved grid comes from the records.
    RenumberPaletteCells(&gNTool, 5, 4);
    gNTool.savedX = 33;
    gNTool.savedY = 44;
    SavePalettePositions();
    char text[64] = {};
    ReadSettingString(kToolbarSection, "NTool", "", text, sizeof text);
    EXPECT_STREQ(text, "33,44,5,4");
    // Each palette in the saving order is looked up under its layout's name, and the expected text
    // is built from its present position and cells, so this holds for whatever grid a palette has.
    for (ToolPalette* p : gSavedPaletteOrder)
    {
        SCOPED_TRACE(p->layout->name);
        ReadSettingString(kToolbarSection, p->layout->name, "", text, sizeof text);
        const PaletteGrid grid = ComputePaletteGrid(p);
        EXPECT_EQ(std::string(text), std::to_string(p->savedX) + "," + std::to_string(p->savedY) +
                                         "," + std::to_string(grid.columns) + "," +
                                         std::to_string(grid.rows));
    }
    // The next start reads them back.
    win::DestroyWindow(gNTool.window);
    ASSERT_TRUE(CreateAllPalettes());
    EXPECT_EQ(gNTool.savedX, 33);
    EXPECT_EQ(gNTool.savedY, 44);
    EXPECT_EQ(ComputePaletteGrid(&gNTool).columns, 5);
    EXPECT_EQ(ComputePaletteGrid(&gNTool).rows, 4);
}

// Command 40037 acts like a second click on the selected button of the innermost palette that is
// visible along the chain. The selections are set first because they decide which chain is
// followed: the Graphics button leads to gMGTool.
TEST_F(PaletteSettings, ThePaletteKeyCyclesTheDeepestShownPalettesButton)
{
    PaletteState state;
    ASSERT_TRUE(CreateAllPalettes());
    gMainTool.selected = kGraphicsButton;
    gMGTool.selected = 0;
    // With only the main palette shown its Graphics button (style 0) is
    // left alone.
    gMainTool.Show();
    EXPECT_EQ(PaletteKeyCommand(40037), 1);
    EXPECT_EQ(gMainTool.selected, kGraphicsButton);
    EXPECT_TRUE(gCalls.empty());
    gMGTool.Show();
    // The seven commands from 40030 to 40036 are accepted, with the same answer 1, but must leave
    // the alternates as they are; otherwise Slur's index would not still be 0 below.
    for (int command = 40030; command < 40037; ++command)
        EXPECT_EQ(PaletteKeyCommand(command), 1);
    EXPECT_EQ(gMGTool.table[0].index, 0) << "the other keys of the range do nothing";
    EXPECT_EQ(PaletteKeyCommand(40037), 1);
    EXPECT_EQ(gMGTool.table[0].index, 10) << "Slur shows its second variant";
    EXPECT_EQ(Phases(), "MG0:3");
}

// Several palettes share a topic: ids 126 and 151 both lead to 1250, and ids 1 and 241 both to
// 1049.
TEST_F(PaletteSettings, HelpTopicsByPalette)
{
    const std::pair<int, int> topics[] = {{9, 1015},    {90, 1176},  {126, 1250}, {151, 1250},
                                          {185, 1033},  {198, 1025}, {214, 1005}, {239, 1100},
                                          {250, 1042},  {265, 1041}, {317, 1036}, {1, 1049},
                                          {241, 1049}};
    for (const auto& [id, topic] : topics)
        EXPECT_EQ(PaletteHelpTopic(id), topic) << id;
}

// ---- the floating windows under the headless screen ----

class PaletteWindowTest : public ViewFixture
{
  protected:
    // The order matters. The registry is pointed at an empty temporary folder before the palettes
    // are created, so no stored position moves them. The palette state is saved before creation as
    // well, so that it holds the static cells and not those of a created window.
    void SetUp() override
    {
        ViewFixture::SetUp();
        win::test::ResetWindowing();
        ASSERT_FALSE(registry_.path().empty());
        win::SetRegistryDirectory(registry_.path());
        MakeViewOnFirstPage();
        active_ = std::make_unique<ActiveViewWindow>(view);
        state_ = std::make_unique<PaletteState>();
        ASSERT_TRUE(CreateAllPalettes());
    }
    void TearDown() override
    {
        // The records are put back while the windows still exist. The registry is turned away from
        // the temporary folder before that folder, a member, goes away with the fixture.
        state_.reset();
        active_.reset();
        win::test::ResetWindowing();
        win::SetRegistryDirectory("");
        ViewFixture::TearDown();
    }

    // Gives screen coordinates, which is what the simulated mouse expects. A click there reaches
    // the window only if it is visible and not covered at that point.
    static win::POINT Centre(win::HWND window)
    {
        win::RECT r{};
        win::GetWindowRect(window, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Runs the queue; commands posted to the frame are kept, not run.
    std::vector<win::WPARAM> Pump()
    {
        std::vector<win::WPARAM> frameCommands;
        win::MSG msg;
        while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
        {
            if (msg.hwnd == active_->Frame() && msg.message == win::WM_COMMAND)
            {
                frameCommands.push_back(msg.wParam);
                continue;
            }
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
        return frameCommands;
    }
    // Goes by screen position and so passes through hit testing, unlike a direct call of the click
    // step. The palette must be shown first, and the callers pump the queue before they look at
    // the result.
    void ClickButton(ToolPalette& palette, int index,
                     win::test::MouseButton button = win::test::MouseButton::Left)
    {
        const win::POINT p = Centre(palette.table[index].button);
        win::test::Click(p.x, p.y, button);
    }

    TempFolder registry_;
    std::unique_ptr<ActiveViewWindow> active_;
    std::unique_ptr<PaletteState> state_;
};

TEST_F(PaletteWindowTest, ClickingAButtonSelectsItsTool)
{
    gMainTool.Show();
    ClickButton(gMainTool, kZoomButton);
    Pump();
    EXPECT_EQ(CurrentMainTool(), kZoomButton);
    EXPECT_EQ(Phases(), "Main5:2 Main6:0");
    // The selected button is drawn in a frame, the other one without; every
    // button has a black frame in the palette around it.
    win::UpdateWindow(gMainTool.window);
    Pump();
    const win::test::Image image = win::test::ClientPixels(gMainTool.window);
    const int s = PaletteButtonSize();
    // Two frames are told apart. The pixel just left of the button belongs to the palette and is
    // black for both buttons. The pixel in the button's own first column is black only for the
    // selected one.
    for (int index : {kPointerButton, kZoomButton})
    {
        SCOPED_TRACE(index);
        win::RECT b{};
        win::GetWindowRect(gMainTool.table[index].button, &b);
        win::POINT o{b.left, b.top};
        win::ScreenToClient(gMainTool.window, &o);
        // Makes sure that the button lies inside the picture before pixels beside it are read.
        ASSERT_LT(o.x + s, image.width);
        EXPECT_EQ(image.At(o.x - 1, o.y + s / 2), 0x000000u) << "the frame in the palette";
        const win::test::Image button = win::test::ClientPixels(gMainTool.table[index].button);
        ASSERT_EQ(button.width, s);
        EXPECT_EQ(button.At(0, s / 2) == 0x000000u, index == kZoomButton);
    }
}

// The selected button stands on the palette-button brush, its icon's
// strokes over it; the others stay black on white.
TEST_F(PaletteWindowTest, TheSelectedButtonStandsOnTheButtonColour)
{
    const win::COLORREF colour = win::RGB(0, 128, 255);
    // The brush is a global shared by all palettes. The test puts in a colour of its own, which
    // neither the icons nor the ground of the other buttons contain, and later deletes it and puts
    // the kept one back.
    const win::HBRUSH kept = gPaletteButtonBrush;
    gPaletteButtonBrush = win::CreateSolidBrush(colour);
    gMainTool.Show();
    ClickButton(gMainTool, kZoomButton);
    Pump();
    ASSERT_EQ(CurrentMainTool(), kZoomButton);
    win::UpdateWindow(gMainTool.window);
    Pump();
    for (int index : {kPointerButton, kZoomButton})
    {
        SCOPED_TRACE(index);
        const bool selected = index == kZoomButton;
        const win::test::Image button = win::test::ClientPixels(gMainTool.table[index].button);
        int coloured = 0;
        int white = 0;
        int black = 0;
        // Two pixels are left out on each side, so that the black frame of the selected button
        // isn't counted as part of its icon.
        for (int y = 2; y < button.height - 2; ++y)
            for (int x = 2; x < button.width - 2; ++x)
            {
                const std::uint32_t at = button.At(x, y) & 0xFFFFFF;
                coloured += at == colour;
                white += at == 0xFFFFFF;
                black += at == 0;
            }
        // The ground is all one or the other: the selected button has some of the brush's colour
        // and no white, the other has white and none of the colour.
        EXPECT_EQ(coloured > 0, selected);
        EXPECT_EQ(white > 0, !selected);
        EXPECT_GT(black, 0) << "the icon is drawn on either";
    }
    win::DeleteObject(gPaletteButtonBrush);
    gPaletteButtonBrush = kept;
}

TEST_F(PaletteWindowTest, APointerOverAPaletteEndsAPressTheViewStillHolds)
{
    gMainTool.Show();
    gNTool.Show();
    ClickButton(gMainTool, kZoomButton);
    Pump();
    ASSERT_EQ(CurrentMainTool(), kZoomButton);
    // The window passes mouse events to the tools once its grips exist.
    ScoreView::BuildPageGrips(view, 0);
    ASSERT_TRUE(view->gripsBuilt);
    // Counts button-up messages only, since the mouse move itself may also reach the tool and be
    // recorded.
    const auto buttonUps = [] {
        int n = 0;
        for (const Call& c : gCalls)
            n += c.message == win::WM_LBUTTONUP;
        return n;
    };
    // The flag stands for a press the view still holds. Without it the move over the palette must
    // produce no button-up, with it exactly one, so the expected count equals the flag. It is
    // cleared right after the message, before anything else can see it.
    for (const int held : {0, 1})
    {
        SCOPED_TRACE(held ? "a press held" : "no press held");
        gCalls.clear();
        gEntryRollActive = static_cast<std::uint8_t>(held);
        win::SendMessage(gNTool.window, win::WM_MOUSEMOVE, 0, 0);
        gEntryRollActive = 0;
        EXPECT_EQ(buttonUps(), held) << "the view's tool gets the button-up";
    }
}

TEST_F(PaletteWindowTest, PickingTheNotesToolShowsTheNotesPaletteToStay)
{
    OpenViewList open;
    open.Open(view);
    gNTool.popUp = 1;
    gNTool.Hide();
    ASSERT_FALSE(win::IsWindowVisible(gNTool.window));
    // The tool's handler is called directly with a null record, as the main button's own handler
    // is a recorder in this fixture.
    EXPECT_EQ(NotesToolHandler(view, kToolPicked, nullptr, active_->Frame(), 0, 0, 0), 1);
    EXPECT_TRUE(win::IsWindowVisible(gNTool.window));
    EXPECT_EQ(gNTool.popUp, 0) << "no longer closed by a pick";

    // A right click opens the selected button's pop-up sub-palette, else the
    // Notes palette when it is a pop-up.
    const auto rightClick = [&] {
        return NotesToolHandler(view, kToolEvent, nullptr, active_->Frame(), win::WM_RBUTTONDOWN,
                                0, 0);
    };
    gNTool.popUp = 1;
    gNTool.Hide();
    EXPECT_EQ(rightClick(), 1);
    EXPECT_TRUE(win::IsWindowVisible(gNTool.window));
    int withSub = -1;
    // Finds the first button that opens a sub-palette without naming its position; in the static
    // table that is button 7, the one that leads to gHTool.
    for (int i = 0; i < gNTool.buttonCount && withSub < 0; ++i)
        if (gNTool.table[i].subPalette)
            withSub = i;
    ASSERT_GE(withSub, 0);
    ToolPalette* sub = gNTool.table[withSub].subPalette;
    const int selected = gNTool.selected;
    gNTool.selected = withSub;
    sub->popUp = 1;
    sub->Hide();
    gNTool.Hide();
    // Both palettes are pop-ups and hidden now, so the outcome shows the order of choice: the
    // selected button's sub-palette opens and the Notes palette stays hidden.
    EXPECT_EQ(rightClick(), 1);
    EXPECT_TRUE(win::IsWindowVisible(sub->window));
    EXPECT_FALSE(win::IsWindowVisible(gNTool.window));
    sub->Hide();
    gNTool.selected = selected;
    // Ends the pick made at the start, so that the tool isn't left running when the view goes
    // away.
    NotesToolHandler(view, kToolDropped, nullptr, active_->Frame(), 0, 0, 0);
}

// The steps form one sequence, each starting from what the last one left. Once Heads is hidden,
// the main palette is in front and not the Notes palette, because it was activated after that one
// was shown. Hiding a palette thus brings back the next most recent that is still visible.
TEST_F(PaletteWindowTest, TheFrontPaletteIsTheVisibleOneLastShownOrActivated)
{
    HideAllPalettes();
    gMainTool.Hide();
    EXPECT_EQ(FrontPalette(), nullptr) << "none shown";
    struct Step
    {
        const char* what;
        std::function<void()> act;
        ToolPalette* front;
    } const steps[] = {
        {"the main palette shown", [] { gMainTool.Show(); }, &gMainTool},
        {"the Notes palette shown over it", [] { gNTool.Show(); }, &gNTool},
        {"the main palette activated", [] { win::SetActiveWindow(gMainTool.window); }, &gMainTool},
        {"the Heads palette shown", [] { gHTool.Show(); }, &gHTool},
        {"the Heads palette hidden", [] { gHTool.Hide(); }, &gMainTool},
        {"the main palette hidden", [] { gMainTool.Hide(); }, &gNTool},
        {"the Notes palette hidden", [] { gNTool.Hide(); }, nullptr},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        // Activation can leave messages in the queue, so they are handled before the front palette
        // is asked for.
        Pump();
        EXPECT_EQ(FrontPalette(), step.front);
    }
}

TEST_F(PaletteWindowTest, DroppingTheNotesToolForgetsThePointerPlacesOnlyBehindAnotherPalette)
{
    OpenViewList open;
    open.Open(view);
    gNTool.popUp = 0;
    struct Case
    {
        const char* name;
        bool notesShownBefore; // the Notes palette was up before the pick
        bool otherInFront;     // another palette came up while the tool ran
        bool forgotten;
    } const cases[] = {
        {"raised by the tool, another palette in front", false, true, true},
        {"raised by the tool and still in front", false, false, false},
        {"already up, another palette in front", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HideAllPalettes();
        if (c.notesShownBefore)
            gNTool.Show();
        EXPECT_EQ(NotesToolHandler(view, kToolPicked, nullptr, active_->Frame(), 0, 0, 0), 1);
        if (c.otherInFront)
            gHTool.Show();
        Pump();
        PopCursorPos(1);
        // A place is saved at 100,120 and the pointer is then moved to 300,320. When the saved
        // place is asked for after the drop, the pointer goes back to 100,120 if it is still known
        // and stays at 300,320 if the drop forgot it. The final position therefore tells the two
        // apart.
        win::SetCursorPos(100, 120);
        PushCursorPos();
        win::SetCursorPos(300, 320);
        NotesToolHandler(view, kToolDropped, nullptr, active_->Frame(), 0, 0, 0);
        PopCursorPos(0);
        win::POINT at{};
        win::GetCursorPos(&at);
        EXPECT_EQ(at.x, c.forgotten ? 300 : 100);
        EXPECT_EQ(at.y, c.forgotten ? 320 : 120);
    }
    PopCursorPos(1);
}

TEST_F(PaletteWindowTest, APopUpPaletteClosesAfterAPick)
{
    // A real choice handler is needed here, as the click has to be copied into the parent button
    // as well as close the palette.
    for (int i = 0; i < gHTool.buttonCount; ++i)
        gHTool.table[i].handler = SubPaletteChoiceHandler;
    ASSERT_EQ(gHTool.popUp, 1);
    gHTool.Show();
    ClickButton(gHTool, 2);
    Pump();
    EXPECT_FALSE(win::IsWindowVisible(gHTool.window));
    EXPECT_EQ(gNTool.table[7].paletteId, kHToolId);
    EXPECT_EQ(gNTool.table[7].index, 2);
}

// While a text is edited in place, a palette click keeps the tool and
// gives the keyboard back to the edit; afterwards clicks pick again.
TEST_F(PaletteWindowTest, AClickDuringAnInPlaceEditReturnsTheFocusToTheEdit)
{
    win::HWND edit = win::CreateWindowEx(0, "EDIT", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 200,
                                         20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    gMainTool.Show();
    ASSERT_EQ(CurrentMainTool(), kPointerButton);
    // Both globals describe the edit in progress: its window and the fact that it is running. They
    // are cleared before the window is destroyed, so that the click after it can't hand the focus
    // to a dead window.
    gInPlaceEdit = edit;
    gInPlaceEditing = 1;
    ClickButton(gMainTool, kZoomButton);
    Pump();
    EXPECT_EQ(CurrentMainTool(), kPointerButton);
    EXPECT_EQ(win::GetFocus(), edit);
    gInPlaceEditing = 0;
    gInPlaceEdit = nullptr;
    win::DestroyWindow(edit);
    // The same click as before, now with no edit. It shows that the tool was kept earlier because
    // of the edit and not because the click missed.
    ClickButton(gMainTool, kZoomButton);
    Pump();
    EXPECT_EQ(CurrentMainTool(), kZoomButton);
}

TEST_F(PaletteWindowTest, DraggingTheRightBorderReshapesTheGrid)
{
    const int s = PaletteButtonSize();
    // One row of all twenty first, so that the border is dragged inwards
    // and the pointer stays over the palette.
    RenumberPaletteCells(&gNTool, 20, 1);
    gNTool.LayoutButtons();
    const win::SIZE wide = PaletteWindowSize(20, 1);
    win::SetWindowPos(gNTool.window, nullptr, 10, 100, wide.cx, wide.cy,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    gNTool.Show();
    ASSERT_EQ(ComputePaletteGrid(&gNTool).columns, 20);
    struct Case
    {
        int columns;
        PaletteGrid expected;
    };
    // The wider case comes first, as each drag starts from the width the last one left and has to
    // go inwards: from 20 columns to 7, then from 7 to 5.
    for (const Case& c : {Case{7, {7, 3}}, Case{5, {5, 4}}})
    {
        SCOPED_TRACE(c.columns);
        win::RECT r{};
        win::GetWindowRect(gNTool.window, &r);
        // Two pixels inside the right edge lies on the sizing border, so the press starts a resize
        // and not a click on a button.
        const int grab = r.right - 2;
        const int y = (r.top + r.bottom) / 2;
        const int wanted = PaletteWindowSize(c.columns, 1).cx;
        win::test::MouseMove(grab, y);
        win::test::MouseDown(win::test::MouseButton::Left);
        // The pointer moves by the difference between the wanted and the present width, which puts
        // the right edge where a window of that many columns would end. The offset of the grab
        // point from the edge cancels out.
        win::test::MouseMove(grab + wanted - (r.right - r.left), y);
        win::test::MouseUp(win::test::MouseButton::Left);
        Pump();
        const PaletteGrid grid = ComputePaletteGrid(&gNTool);
        EXPECT_EQ(grid.columns, c.expected.columns);
        EXPECT_EQ(grid.rows, c.expected.rows);
        win::RECT b{};
        win::GetWindowRect(gNTool.table[19].button, &b);
        win::POINT corner{b.left, b.top};
        win::ScreenToClient(gNTool.window, &corner);
        // Checks that the buttons were moved too and not just renumbered. In 7 columns button 19
        // belongs in column 5 and row 2, so its corner is at 5 * (s + 1) + 1 across and 2 * (s +
        // 1) + 1 down; the last 1 is the palette's outer line.
        EXPECT_EQ(corner.x, (19 % c.expected.columns) * (s + 1) + 1) << "the last button's cell";
        EXPECT_EQ(corner.y, (19 / c.expected.columns) * (s + 1) + 1);
    }
}

TEST_F(PaletteWindowTest, RightClicksCloseAPaletteOrFloatTheMainTools)
{
    // Sets the global frame window for as long as the test runs and restores it on the way out,
    // also when an assertion ends the test early.
    struct FrameWindowFor
    {
        explicit FrameWindowFor(win::HWND frame) : kept(gFrameWindow) { gFrameWindow = frame; }
        ~FrameWindowFor() { gFrameWindow = kept; }
        win::HWND kept;
    } frame(active_->Frame());
    // Starts as a palette that was left open. The right click hides it and turns it back into a
    // pop-up.
    gHTool.popUp = 0;
    gHTool.Show();
    ClickButton(gHTool, 4, win::test::MouseButton::Right);
    Pump();
    EXPECT_FALSE(win::IsWindowVisible(gHTool.window));
    EXPECT_EQ(gHTool.popUp, 1);
    gMainTool.Show();
    ClickButton(gMainTool, 2, win::test::MouseButton::Right);
    // For the main palette the right click posts one command to the frame and leaves the palette
    // visible. Pump holds that command back, so only its number is checked.
    const std::vector<win::WPARAM> commands = Pump();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], 3062u);
    EXPECT_TRUE(win::IsWindowVisible(gMainTool.window));
}

TEST_F(PaletteWindowTest, TooltipsAskForTheButtonsString)
{
    struct Case
    {
        ToolPalette* palette;
        int button;
        int stringId;
    };
    for (const Case& c : {Case{&gMainTool, kPointerButton, 1590}, Case{&gNTool, 10, 1187},
                          Case{&gNTool, 2, 0}})
    {
        SCOPED_TRACE(c.stringId);
        win::NMTTDISPINFO info{};
        info.hdr.code = win::TTN_NEEDTEXT;
        // The tooltip names its button by window handle and not by position, so the palette has to
        // find the record that owns the handle.
        info.hdr.idFrom = reinterpret_cast<win::UINT_PTR>(c.palette->table[c.button].button);
        // The field starts with old text. For a button whose string id is 0 the answer has to be
        // empty, and this shows whether the handler really wrote it.
        std::strcpy(info.szText, "stale");
        win::SendMessage(c.palette->window, win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&info));
        char expected[80] = {};
        if (c.stringId)
            LoadUiString(c.stringId, expected, sizeof expected);
        EXPECT_STREQ(info.szText, expected);
    }
}

// ---- palettes while a dialog runs ----

// What a test does inside a running dialog: posted before the runner is
// called, the message arrives through the dialog's own loop.
std::function<void()> gInsideDialog;
// Counted from WM_APP, the range left to an application's own messages, so it doesn't clash with
// those of the system.
constexpr win::UINT kInsideDialog = win::WM_APP + 40;

// Runs the stored action when the message arrives. Between runs the action is empty, and a stray
// message then falls through to the default procedure.
win::LRESULT InsideDialogProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message == kInsideDialog && gInsideDialog)
    {
        gInsideDialog();
        return 0;
    }
    return win::DefWindowProc(window, message, wParam, lParam);
}

// Ends the dialog with the id of the button that closed it. Escape and the close box both arrive
// as IDCANCEL through the standard dialog handling. The answer is 0 for all messages, which leaves
// that handling in place.
win::INT_PTR EndOnCancelProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    if (message == win::WM_COMMAND && (win::LOWORD(wParam) == win::IDOK || win::LOWORD(wParam) == win::IDCANCEL))
        win::EndDialog(dialog, win::LOWORD(wParam));
    return 0;
}

// The screen point of a window's close box, found through the hit test.
win::POINT CloseBoxOf(win::HWND window)
{
    win::RECT r{};
    win::GetWindowRect(window, &r);
    win::POINT client{0, 0};
    win::ClientToScreen(window, &client);
    const int y = (r.top + client.y) / 2;
    for (int x = r.right - 1; x > r.left; --x)
        if (win::SendMessage(window, win::WM_NCHITTEST, 0, win::MAKELPARAM(x, y)) == win::HTCLOSE)
            return {x, y};
    return {-1, -1};
}

// Every runner disables the palettes and the frame while its dialog runs,
// whatever happens to the palettes meanwhile (a new score window hides
// them, one shows them, an inner dialog comes and goes), and however the
// dialog ends, every palette is live afterwards and takes its first click.
TEST_F(PaletteWindowTest, PalettesHoldStillWhileADialogRunsAndAnswerTheFirstClickAfter)
{
    const win::HWND savedFrame = gFrameWindow;
    // The runners disable the window held in this global, so it has to be the test's own frame for
    // the check on the frame to mean anything.
    gFrameWindow = active_->Frame();
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = InsideDialogProc;
    wc.lpszClassName = "InsideDialog";
    win::RegisterClassEx(&wc);
    const win::HWND inside = win::CreateWindowEx(0, "InsideDialog", "", win::WS_POPUP, 0, 0, 1, 1,
                                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(inside, nullptr);

    char path[260] = {};
    struct Runner
    {
        const char* name;
        std::function<void()> run;
    };
    // The ways a dialog is started. Each is run with each interruption and each way of closing, 4
    // * 3 * 2 = 24 rounds in all.
    const Runner runners[] = {
        {"RunModalDialog", [&] { RunModalDialog(view, nullptr, 847, EndOnCancelProc); }},
        {"RunAppDialog", [] { RunAppDialog(847, EndOnCancelProc); }},
        {"AppMessageBox", [] { AppMessageBox("Text", nullptr, win::MB_OKCANCEL); }},
        {"a file dialog without an owner",
         [&] {
             win::OPENFILENAMEA record;
             record.lpstrFile = path;
             record.nMaxFile = sizeof path;
             // A filter list ends with two zero characters; the second is the one the compiler
             // puts after the literal.
             record.lpstrFilter = "Scores\0*.vl\0";
             GetOpenFileNameModal(nullptr, &record);
             EXPECT_EQ(record.hwndOwner, nullptr) << "the caller's record is as it was";
         }},
    };
    struct Meanwhile
    {
        const char* name;
        bool shownBefore;
        std::function<void()> act;
    };
    // What happens to the palettes once the dialog is up. The flag says if the Notes palette is
    // visible beforehand, so that hiding it and showing it both change something.
    const Meanwhile meanwhiles[] = {
        {"the palettes hidden, as a new window hides them", true, [] { HideAllPalettes(); }},
        {"the palette shown", false, [] { gNTool.Show(); }},
        {"an inner dialog came and went", true,
         [&] { EXPECT_EQ(RunModalDialog(view, nullptr, 847, EndOnCancelProc), win::IDCANCEL); }},
    };
    const char* const ends[] = {"Escape", "the close box"};
    for (const Runner& runner : runners)
        for (const Meanwhile& meanwhile : meanwhiles)
            for (const char* end : ends)
            {
                SCOPED_TRACE(std::string(runner.name) + ", " + meanwhile.name + ", ended by " + end);
                HideAllPalettes();
                if (meanwhile.shownBefore)
                    gNTool.Show();
                // Buttons 2 and 3 are both durations, and a click between them changes only the
                // selection. The value 3 therefore means that no click got through, and 2 that one
                // did.
                gNTool.selected = 3;
                bool ran = false;
                // These start with the values that would fail the checks, so an action that stops
                // halfway can't pass unnoticed.
                bool paletteEnabled = true, buttonEnabled = true, frameEnabled = true;
                int selectedThen = -1;
                gInsideDialog = [&] {
                    ran = true;
                    // The dialog is asked for before the interruption acts, because showing a
                    // palette or running an inner dialog may change which window is active.
                    const win::HWND dialog = win::GetActiveWindow();
                    meanwhile.act();
                    // A palette still shown takes no input.
                    if (win::IsWindowVisible(gNTool.window))
                    {
                        paletteEnabled = win::IsWindowEnabled(gNTool.window) != 0;
                        buttonEnabled = win::IsWindowEnabled(gNTool.table[2].button) != 0;
                        const win::POINT p = Centre(gNTool.table[2].button);
                        win::test::Click(p.x, p.y);
                    }
                    else
                        paletteEnabled = buttonEnabled = false;
                    // Looked at after the interruption, so an inner dialog that has ended must not
                    // have enabled the frame while the outer one still runs.
                    frameEnabled = win::IsWindowEnabled(gFrameWindow) != 0;
                    win::MSG msg;
                    // The click has to be worked off before the selection is read; otherwise a
                    // palette that did accept it would still show the old value.
                    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
                    {
                        win::TranslateMessage(&msg);
                        win::DispatchMessage(&msg);
                    }
                    selectedThen = gNTool.selected;
                    if (std::string(end) == "Escape")
                        win::test::KeyPress(win::VK_ESCAPE);
                    else
                    {
                        const win::POINT box = CloseBoxOf(dialog);
                        ASSERT_GE(box.x, 0) << "the dialog has a close box";
                        win::test::Click(box.x, box.y);
                    }
                };
                // Posted before the runner is called, since the runner doesn't return until its
                // dialog ends. The message waits in the queue and the dialog's own loop delivers
                // it.
                win::PostMessage(inside, kInsideDialog, 0, 0);
                runner.run();
                // The action holds references to variables of this round, so it is emptied before
                // they go out of scope.
                gInsideDialog = nullptr;
                ASSERT_TRUE(ran) << "the dialog ran its loop";
                EXPECT_FALSE(paletteEnabled) << "the palette takes no input while the dialog runs";
                EXPECT_FALSE(buttonEnabled);
                EXPECT_FALSE(frameEnabled) << "the frame takes no input while the dialog runs";
                EXPECT_EQ(selectedThen, 3) << "a click reached the palette";
                EXPECT_TRUE(win::IsWindowEnabled(gFrameWindow));
                // One click must be enough. A palette that stayed disabled, or used up the click
                // to be activated, would leave the selection at 3.
                gNTool.Show();
                EXPECT_TRUE(win::IsWindowEnabled(gNTool.window)) << "the palette stays dead";
                ClickButton(gNTool, 2);
                Pump();
                EXPECT_EQ(gNTool.selected, 2) << "the first click after the dialog is lost";
                EXPECT_FALSE(PalettesHeld());
            }
    win::DestroyWindow(inside);
    gFrameWindow = savedFrame;
}

// ---- arming tools per view ----

class ToolActivationTest : public ViewFixture
{
  protected:
    // Replaces the list of open views with just two: the fixture's view and a copy of it. Checks
    // on each open view then have a known end, and views from elsewhere are not armed by accident.
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeViewOnFirstPage();
        second_ = ConstructViewCopy(AllocScoreView(), view);
        ASSERT_NE(second_, nullptr);
        keptList_ = gViewList;
        view->nextView = second_;
        second_->nextView = nullptr;
        gViewList = view;
    }
    void TearDown() override
    {
        // The old list comes back before the copy is destroyed, so the global list doesn't lead to
        // a freed view. Destroying the view and freeing its memory are separate steps, in that
        // order.
        gViewList = keptList_;
        DestroyView(second_);
        FreeScoreView(second_);
        ViewFixture::TearDown();
    }
    ScoreView* second_ = nullptr;
    ScoreView* keptList_ = nullptr;
};

TEST_F(ToolActivationTest, EveryOpenViewArmsAndDisarmsItsOwnTool)
{
    const win::HCURSOR cursor = win::LoadCursor(nullptr, win::IDC_CROSS);
    // Puts text in the second pane beforehand, as an empty pane would prove nothing about it being
    // cleared.
    SetStatusText(1, "old place");
    ActivateTool(ObjectType::Clef, cursor, 6, "\x0e\x0f", 66);
    for (ScoreView* v : {view, second_})
    {
        EXPECT_EQ(v->toolArmed, 1);
        EXPECT_EQ(v->toolKind, ObjectType::Clef);
        EXPECT_EQ(v->toolFlags, 6);
        EXPECT_STREQ(v->toolLetters, "\x0e\x0f");
        EXPECT_EQ(v->cursor, cursor);
        EXPECT_EQ(v->toolPrototype, PrototypeOfType(ObjectType::Clef));
    }
    char clef[32] = {};
    LoadUiString(66, clef, sizeof clef);
    EXPECT_EQ(std::string(LastStatusText(0)).find(clef) != std::string::npos, true);
    EXPECT_STREQ(LastStatusText(1), "") << "the place pane is cleared";

    // A view that disarmed on its own is left alone; the others disarm.
    second_->toolArmed = 0;
    second_->toolKind = ObjectType::Text;
    DeactivateTool();
    EXPECT_EQ(view->toolArmed, 0);
    EXPECT_EQ(view->toolKind, 0);
    EXPECT_EQ(view->toolFlags, 0);
    EXPECT_STREQ(view->toolLetters, "");
    EXPECT_EQ(view->cursor, gArrowCursor);
    EXPECT_EQ(view->toolPrototype, PrototypeOfType(ObjectType::Marquee));
    EXPECT_EQ(second_->toolKind, ObjectType::Text);

    // Letters longer than the view keeps are cut.
    ActivateTool(ObjectType::Slur, nullptr, 0, "abcdefghijklmnopqrstuvwxyz", 0);
    EXPECT_EQ(std::strlen(view->toolLetters), sizeof view->toolLetters - 1);
    DeactivateTool();
}


// ---- icon strips ----

constexpr int kIconSizes[] = {24, 36};

// The icon numbers each palette's strip must hold: those of its buttons and
// of their alternates, by palette id.
std::map<int, std::set<int>> IconsInUse()
{
    std::map<int, std::set<int>> icons;
    for (const ToolPalette* palette : kAllPalettes)
        for (int i = 0; i < palette->buttonCount; ++i)
        {
            const ToolRecord& record = palette->table[i];
            icons[record.paletteId].insert(record.icon);
            for (const ToolRecord* a = record.alternates; a && a->paletteId != 0; ++a)
                icons[a->paletteId].insert(a->icon);
        }
    return icons;
}

// The cells of a strip stand side by side with no gap, so icon 3 at size 24 covers the columns 72
// to 95. The caller has to know that the strip is wide enough; nothing is checked here.
win::test::Image Cell(const win::test::Image& strip, int icon, int size)
{
    win::test::Image cell;
    cell.width = cell.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            cell.pixels.push_back(strip.At(icon * size + x, y));
    return cell;
}

TEST(PaletteIconStrips, EveryPaletteHasOneInkedDistinctCellPerIconNumber)
{
    const std::map<int, std::set<int>> inUse = IconsInUse();
    ASSERT_EQ(inUse.size(), std::size(kAllPalettes));
    for (const auto& [paletteId, icons] : inUse)
        for (int size : kIconSizes)
        {
            SCOPED_TRACE("palette " + std::to_string(paletteId) + ", size " + std::to_string(size));
            win::HBITMAP bitmap = CachedBitmap(size, static_cast<std::uint32_t>(paletteId), 0);
            ASSERT_NE(bitmap, nullptr);
            const win::test::Image strip = win::test::BitmapPixels(bitmap);
            EXPECT_EQ(strip.height, size);
            // The width follows from the highest icon number, counted from 0: a highest number of
            // 14 at size 24 means 15 * 24 = 360 pixels. The assertion after it repeats the lower
            // bound, so that a strip that is too short isn't read past its end.
            EXPECT_EQ(strip.width, (*icons.rbegin() + 1) * size) << "one cell per icon number";
            ASSERT_GE(strip.width, (*icons.rbegin() + 1) * size);
            std::vector<win::test::Image> cells;
            for (int icon : icons)
            {
                SCOPED_TRACE(icon);
                cells.push_back(Cell(strip, icon, size));
                EXPECT_GT(win::test::InkPixels(cells.back()), 0u);
                // Each new cell is compared with those before it, so each pair of icons is
                // compared once. A single differing pixel is enough to tell them apart.
                for (size_t other = 0; other + 1 < cells.size(); ++other)
                    EXPECT_GT(win::test::UnlikePixels(cells[other], cells.back()), 0u)
                        << "same picture as another icon of the palette";
            }
        }
    // The bitmaps belong to the cache and are not deleted one by one in the loop; they are
    // released together at the end.
    FreeCachedBitmaps();
}

TEST_F(PaletteWindowTest, ButtonsShowTheirIconFromTheStripAndGreyWhenDisabled)
{
    gNTool.Show();
    win::UpdateWindow(gNTool.window);
    Pump();
    const int s = PaletteButtonSize();
    const win::test::Image strip = win::test::BitmapPixels(CachedBitmap(s, gNTool.table[0].paletteId, 0));
    ASSERT_GT(strip.width, 0);
    // Half and quarter notes: neither selected nor latched, so each button
    // is exactly its cell of the strip.
    const int half = 2, quarter = 3;
    // A selected button has a frame and a coloured ground, and its picture could then not match
    // the strip pixel by pixel.
    ASSERT_NE(gNTool.selected, half);
    ASSERT_NE(gNTool.selected, quarter);
    std::vector<win::test::Image> shown;
    for (int index : {half, quarter})
    {
        SCOPED_TRACE(index);
        shown.push_back(win::test::ClientPixels(gNTool.table[index].button));
        EXPECT_GT(win::test::InkPixels(shown.back()), 0u);
        EXPECT_EQ(shown.back(), Cell(strip, gNTool.table[index].icon, s));
    }
    EXPECT_GT(win::test::UnlikePixels(shown[0], shown[1]), 0u);

    // Disabled: the same picture in grey, no black left.
    win::EnableWindow(gNTool.table[quarter].button, win::FALSE);
    win::UpdateWindow(gNTool.window);
    Pump();
    const win::test::Image grey = win::test::ClientPixels(gNTool.table[quarter].button);
    size_t black = 0, greyInk = 0;
    for (size_t i = 0; i < grey.pixels.size(); ++i)
    {
        black += grey.pixels[i] == 0x000000u;
        // Counts the places that were black in the enabled picture and are not white now. Such a
        // pixel, with no black left anywhere, can only be the icon in a lighter shade; a button
        // that went blank would give 0 here.
        greyInk += shown[1].pixels[i] == 0x000000u && grey.pixels[i] != 0xFFFFFFu;
    }
    EXPECT_EQ(black, 0u);
    EXPECT_GT(greyInk, 0u) << "the icon still shows, in grey";
}

} // namespace
