/*
 * Drives the clef and key signature tools as the view does, by calling their handlers with a phase
 * and a message, and checks the score, the undo chain and the dialogs afterwards. Step commands
 * edit the score directly, while a click opens a dialog whose answers a script prepared
 * beforehand. A test therefore places the view, queues the script where a dialog is expected, arms
 * the tool and then sends the event. Snapshots taken before an event show that refused or
 * cancelled actions leave the score as it was.
 */
#include "ClefKeyEditingFixture.h"
#include "DialogScript.h"

#include "model/Positions.h"
#include "model/ScorePage.h"
#include "render/HorizontalLayout.h"
#include "shell/UserInterfaceServices.h"
#include "signs/ClefCommands.h"
#include "signs/ClefEditing.h"
#include "signs/KeyEditing.h"
#include "signs/SignTools.h"
#include "signs/ToolServices.h"
#include "resources/resource.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/messages.h"
#include "view/EditMouseHandler.h"
#include "view/ToolActivation.h"
#include "tests/view/OpenViewList.h"

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using Handler = int (*)(ScoreView*, int, const ToolRecord*, win::HWND, win::UINT, win::WPARAM,
                        win::LPARAM);

// Keys are counted from 7, which has no accidentals, so six sharps are 7 + 6 = 13.
constexpr int kSixSharps = 13;

// Adds an open view and the handler calls to the editing fixture. Setting up and tearing down both
// disarm the tool and reset the windowing state, so a tool left armed by one test cannot change
// the next.
class SignTools : public ClefKeyEditingFixture
{
  protected:
    void SetUp() override
    {
        ClefKeyEditingFixture::SetUp();
        openViews_.Open(view);
        DeactivateTool();
        win::test::ResetWindowing();
    }

    // Undoes SetUp in reverse: the tool is disarmed while its view is still listed as open, and
    // the list is closed before the base fixture takes its own objects down.
    void TearDown() override
    {
        DeactivateTool();
        openViews_.Close();
        win::test::ResetWindowing();
        ClefKeyEditingFixture::TearDown();
    }
    OpenViewList openViews_;

    // Phase 0 arms the tool, 1 delivers an event and 2 disarms it; the first test also sends 3 and
    // 4, which must change nothing. The tool record and the window are passed as null.
    int Send(Handler handler, int phase, win::UINT message = 0, win::WPARAM wParam = 0)
    {
        return handler(view, phase, nullptr, nullptr, message, wParam, 0);
    }

    int Command(Handler handler, std::uint32_t command)
    {
        return Send(handler, 1, win::WM_COMMAND, command);
    }

    // The insertion point at a tick of the view's staff measure.
    void PointAt(int tick)
    {
        // Stand has to come first, because the tick is converted within the measure where the view
        // stands. Rounding to page positions could land on a neighbouring tick, so the point is
        // read back. That ASSERT leaves only this helper, not the test that called it.
        AnchoredPosition at{};
        at.tick = static_cast<std::uint16_t>(tick);
        win::POINT point{};
        MeasurePositionsToPage(view, &point, &at, 1);
        view->insertionPoint = point;
        ASSERT_EQ(TickAtX(view, point.x), tick) << "the point reads back as the tick";
    }

    // Counts the records in the undo chain. The newest record is at its head, which is where the
    // tests look for the kind of the last edit.
    int UndoSteps() const
    {
        int count = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++count;
        return count;
    }
};

TEST_F(SignTools, PhasesArmAndDisarmTheTool)
{
    struct Case
    {
        const char* name;
        Handler handler;
        std::uint32_t kind;
        const char* status;
    };
    const Case cases[] = {
        {"clef", ClefToolHandler, ObjectType::Clef, "Set clefs.  Click in a measure"},
        {"key", KeySignatureToolHandler, ObjectType::KeySignature,
         "Set Key signatures.  Click in a measure"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clearing the status line first makes sure that the text checked below was set by this
        // handler and not left by the case before it.
        SetStatusText(0, "");
        EXPECT_EQ(Send(c.handler, 0), 1);
        EXPECT_EQ(view->toolArmed, 1);
        EXPECT_EQ(view->toolKind, c.kind);
        EXPECT_EQ(view->toolFlags, kSignToolFlags);
        EXPECT_STREQ(view->toolLetters, "");
        EXPECT_EQ(std::string(LastStatusText(0)), c.status);
        for (int phase : {3, 4})
        {
            EXPECT_EQ(Send(c.handler, phase), 0) << "phase " << phase;
            EXPECT_EQ(view->toolArmed, 1) << "phase " << phase;
        }
        EXPECT_EQ(Send(c.handler, 2), 1);
        EXPECT_EQ(view->toolArmed, 0);

        // An event reaching a view without the tool armed arms it and
        // edits nothing.
        const Snapshot before = Take();
        // The handler returns 1, so the event is used up, but its whole effect is to arm the tool:
        // the snapshot must not change.
        EXPECT_EQ(Command(c.handler, SignCommand::MoveUp), 1);
        EXPECT_EQ(view->toolKind, c.kind);
        EXPECT_EQ(Take(), before);
        DeactivateTool();
    }

    // The clef tool takes over from another armed tool; the key tool only
    // re-arms where none is armed.
    Send(KeySignatureToolHandler, 0);
    // The key tool is armed at this point, so the clef handler spends this event on taking over
    // and the clef stays treble.
    Command(ClefToolHandler, SignCommand::MoveUp);
    EXPECT_EQ(view->toolKind, ObjectType::Clef);
    EXPECT_EQ(Cell(1, 1)->Clef(), ClefCode::Treble) << "that event only armed the tool";
    Send(ClefToolHandler, 0);
    Stand(1, 3);
    // The clef tool stays armed, yet the key handler carries out the step: the key in measure 3
    // goes from 7 to 8.
    Command(KeySignatureToolHandler, SignCommand::MoveUp);
    EXPECT_EQ(view->toolKind, ObjectType::Clef);
    EXPECT_EQ(Cell(1, 3)->Key(), 8) << "an armed view takes the step";
}

TEST_F(SignTools, StepCommandsChangeTheSignUnderUndo)
{
    struct Step
    {
        std::uint32_t command;
        int clef;
        int key;
    };
    // Toggle order ... 1, 14, 4, 9, 3, 8, 7, 0, 6: up moves towards its start.
    const Step steps[] = {
        {SignCommand::MoveUp, 7, 8},
        {SignCommand::IncreaseValue, 8, 9},
        {SignCommand::MoveDown, 7, 8},
        {SignCommand::DecreaseValue, 0, 7},
        {SignCommand::DecreaseValue, 6, 6},
    };
    // The bass clefs and six sharps from measure 5 on mark the place where a step begun in measure
    // 2 must stop. Staff 2 gets them too, so that its untouched measures can be compared.
    for (int s = 1; s <= 2; ++s)
        for (int m = 5; m <= kMeasures; ++m)
        {
            SetClef(s, m, ClefCode::Bass);
            SetKey(s, m, kSixSharps);
        }
    Stand(1, 2);
    Send(ClefToolHandler, 0);
    // Starting from clef 0, the five commands give 7, 8, 7, 0 and 6 along the toggle order. The
    // key loop further down uses the same table, counting from 7: 8, 9, 8, 7 and 6.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.command);
        // A range kept from another place must not bound the step.
        gSignRange = SignRange{0, 2, 0, 2};
        ASSERT_EQ(Command(ClefToolHandler, step.command), 1);
        EXPECT_EQ(Cell(1, 1)->Clef(), ClefCode::Treble);
        EXPECT_EQ(Cell(1, 2)->Clef(), step.clef);
        EXPECT_EQ(Cell(1, 4)->Clef(), step.clef);
        EXPECT_EQ(Cell(1, 5)->Clef(), ClefCode::Bass) << "up to the next change";
        EXPECT_EQ(Cell(2, 2)->Clef(), ClefCode::Treble) << "only the view's staff";
    }
    const int clefSteps = UndoSteps();
    EXPECT_EQ(clefSteps, static_cast<int>(std::size(steps))) << "one undo step a command";
    EXPECT_EQ(document->pool->undoChain->code2, ObjectType::Clef);
    // The last command went from clef 0 to 6, so undoing one step must bring 0 back and not the
    // clef from before the loop.
    Undo(document, view, false);
    EXPECT_EQ(Cell(1, 2)->Clef(), 0) << "the last step is taken back";

    DeactivateTool();
    Send(KeySignatureToolHandler, 0);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.command);
        gSignRange = SignRange{0, 2, 0, 2};
        ASSERT_EQ(Command(KeySignatureToolHandler, step.command), 1);
        EXPECT_EQ(Cell(1, 2)->Key(), step.key);
        EXPECT_EQ(Cell(1, 4)->Key(), step.key);
        EXPECT_EQ(Cell(1, 5)->Key(), kSixSharps);
    }
    EXPECT_EQ(document->pool->undoChain->code2, ObjectType::KeySignature);

    // Other commands and keys go on to the editing handler, which leaves
    // them.
    const Snapshot before = Take();
    // A result of 0 tells the caller that the message was not used. Neither message may edit the
    // score or leave an undo step open.
    for (Handler handler : {ClefToolHandler, KeySignatureToolHandler})
    {
        Send(handler, 0);
        EXPECT_EQ(Command(handler, 40001), 0);
        EXPECT_EQ(Send(handler, 1, win::WM_KEYDOWN, 'A'), 0);
    }
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(document->pool->stepOpen, 0);
}

TEST_F(SignTools, StepsOverNotesChangeNothing)
{
    // The notes stand in measure 3 and the view in measure 2, so the step is refused for notes
    // anywhere in its range. The handler still returns 1, which means the command was taken.
    Add(Cell(1, 3), {0, 2});
    Stand(1, 2);
    for (Handler handler : {ClefToolHandler, KeySignatureToolHandler})
    {
        Send(handler, 0);
        const Snapshot before = Take();
        EXPECT_EQ(Command(handler, SignCommand::MoveUp), 1);
        EXPECT_EQ(Take(), before);
    }
}

TEST_F(SignTools, AClickInsertsAChangeThroughTheDialog)
{
    // Every measure gets notes at the same tick, and the click goes 16 ticks before them. An
    // inserted change should snap to one tick before the chord, 2 * kQuarter - 1, and not stay
    // where the click fell.
    for (int m = 1; m <= kMeasures; ++m)
        Add(Cell(1, m), {2 * kQuarter, -2});
    Stand(1, 2);
    PointAt(2 * kQuarter - 16);

    // The F family's bass clef, inserted within the measure.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(1123), dialog_script::Click(1501),
                                      dialog_script::Click(win::IDOK)});
    Send(ClefToolHandler, 0);
    // Counted after arming, so the difference below covers the click alone: the dialog and the
    // insertion make one undo step together.
    const int stepsBefore = UndoSteps();
    ASSERT_EQ(Send(ClefToolHandler, 1, win::WM_LBUTTONDOWN), 1);
    const auto clefs = Changes(1, 2);
    // The fields of an entry are the kind of change, its tick and its code, in that order.
    ASSERT_EQ(clefs.size(), 1u);
    EXPECT_EQ(std::get<0>(clefs[0]), ObjectType::Clef);
    EXPECT_EQ(std::get<2>(clefs[0]), ClefCode::Bass);
    EXPECT_EQ(UndoSteps(), stepsBefore + 1);
    EXPECT_EQ(document->pool->stepOpen, 0);
    Undo(document, view, false);
    EXPECT_TRUE(Changes(1, 2).empty()) << "one undo takes the change out";
    // The paint after the undo lays the system out again; the user points
    // at the same place in it.
    ASSERT_EQ(view->systemsStale, 1);
    LayoutPageSystems(view->location.page, view);
    Stand(1, 2);
    PointAt(2 * kQuarter - 16);

    // Two sharps, inserted within the measure.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(1201), dialog_script::Click(1114),
                                      dialog_script::Click(win::IDOK)});
    DeactivateTool();
    Send(KeySignatureToolHandler, 0);
    // The key tool is sent the view's own click message here and WM_LBUTTONDOWN further down; both
    // must open the dialog.
    ASSERT_EQ(Send(KeySignatureToolHandler, 1, kViewClickMessage), 1);
    const auto keys = Changes(1, 2);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(std::get<0>(keys[0]), ObjectType::KeySignature);
    EXPECT_EQ(std::get<1>(keys[0]), 2 * kQuarter - 1) << "just before the next chord";
    EXPECT_EQ(std::get<2>(keys[0]), 9);
    EXPECT_EQ(document->pool->stepOpen, 0);

    // A cancelled dialog enters nothing; without a tool a click is left.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(1119), dialog_script::Click(1201),
                                      dialog_script::Click(win::IDCANCEL)});
    Stand(1, 4);
    const Snapshot before = Take();
    EXPECT_EQ(Send(KeySignatureToolHandler, 1, win::WM_LBUTTONDOWN), 1);
    EXPECT_EQ(Take(), before);
    DeactivateTool();
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_LBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(Take(), before) << "the press is used, nothing is placed";

    // A page without systems has no measure to take a change: no dialog.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(1123), dialog_script::Click(1501),
                                      dialog_script::Click(win::IDOK)});
    // The systems are unhooked only for this one click and put back before the score is compared
    // and torn down.
    ScoreSystem* systems = view->location.page->firstSystem;
    view->location.page->firstSystem = nullptr;
    Send(ClefToolHandler, 0);
    EXPECT_EQ(Send(ClefToolHandler, 1, win::WM_LBUTTONDOWN), 1);
    view->location.page->firstSystem = systems;
    // Steps still waiting in the script prove that no dialog consumed them. They are then cleared,
    // or the next dialog to run would receive them.
    EXPECT_FALSE(dialog_script::Pending().empty()) << "no dialog ran";
    dialog_script::Pending().clear();
    EXPECT_EQ(Take(), before);
}

TEST_F(SignTools, ClefFamiliesStepThroughTheirScrollBars)
{
    using dialog_script::ClickBottom;
    using dialog_script::ClickTop;
    struct Case
    {
        int measure;
        std::vector<dialog_script::Step> steps;
        int code;
    };
    // Stepping a family's scroll bar also selects that family, which is why F or C clefs result
    // without a click on their buttons. In measure 2 the percussion family has just 5 and 15, so
    // two steps lead back to 5. In the last row F is chosen again and still shows 3, as stepping G
    // does not move it.
    const Case cases[] = {
        {1, {ClickTop(2244), ClickTop(2244)}, 7},                    // G: 0, 6, 7
        {1, {ClickTop(2244), ClickTop(2244), ClickTop(2244)}, 0},    // and round
        {1, {ClickBottom(2241)}, 4},                                 // F down from 3
        {1, {ClickBottom(2232), ClickBottom(2232)}, 2},              // C: 1, 13, 2
        {1, {ClickTop(2242), ClickTop(2242)}, ClefCode::Tablature},  // 5, 15, TAB
        {2, {ClickTop(2242), ClickTop(2242)}, ClefCode::Percussion}, // no TAB past measure 1
        {1, {dialog_script::Click(1123), ClickTop(2244), dialog_script::Click(1123)}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case with code " << c.code << " at " << c.measure);
        Stand(1, c.measure);
        // The case table is const, so the steps are copied before the closing click on OK is
        // added.
        std::vector<dialog_script::Step> steps = c.steps;
        steps.push_back(dialog_script::Click(win::IDOK));
        dialog_script::WhenTheDialogRuns(steps);
        // A fresh selection for each case keeps the previous code from becoming the starting
        // point. The dialog returns 1 for OK and 2 for Cancel.
        ClefSelection choice = OpenClefSelection(nullptr, 0);
        ASSERT_EQ(RunClefSelectionDialog(view, &choice), 1);
        EXPECT_EQ(choice.code, c.code);
        EXPECT_EQ(choice.transpose, 1);
        EXPECT_EQ(choice.moveNotes, 0);
    }
    // Cancel leaves the choice as it came, whatever was chosen.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(1123), dialog_script::Click(1501),
                                      dialog_script::Click(win::IDCANCEL)});
    ClefSelection choice = OpenClefSelection(nullptr, 0);
    EXPECT_EQ(RunClefSelectionDialog(view, &choice), 2);
    EXPECT_EQ(choice.code, 0);
    EXPECT_EQ(choice.within, 0);

    // Typing a count checks its range button; typed steps move the notes.
    dialog_script::WhenTheDialogRuns({dialog_script::Type(1136, "2"),
                                      dialog_script::Type(1142, "3"),
                                      dialog_script::Click(win::IDOK)});
    // The selection is the one the cancelled dialog handed back. No direction is scripted, so down
    // = 1 is what the dialog supplies for typed steps.
    EXPECT_EQ(RunClefSelectionDialog(view, &choice), 1);
    EXPECT_EQ(choice.rangeButton, SignRangeButton::ThisMeasurePlus);
    EXPECT_EQ(choice.plusMeasures, 2);
    EXPECT_EQ(choice.moveNotes, 1);
    EXPECT_EQ(choice.steps, 3);
    EXPECT_EQ(choice.down, 1);
}

// The 36-pixel square in the middle of a family button, and the clef
// strip's cell of a code.
win::test::Image Middle(const win::test::Image& from, int left, int top)
{
    // Copies row by row, so pixel (x, y) ends up at index y * 36 + x. Nothing is clipped: the
    // caller has to pass a corner whose square lies inside the picture.
    win::test::Image out;
    out.width = out.height = 36;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            out.pixels.push_back(from.At(left + x, top + y));
    return out;
}

TEST_F(SignTools, ClefButtonsShowTheirFamilysClefFromThePictureStrip)
{
    const win::HBITMAP stripBitmap = win::LoadBitmap(nullptr, win::MAKEINTRESOURCE(IDB_CLEF_STRIP));
    const win::HBITMAP maskBitmap = win::LoadBitmap(nullptr, win::MAKEINTRESOURCE(IDB_CLEF_SELECTION));
    ASSERT_NE(stripBitmap, nullptr);
    ASSERT_NE(maskBitmap, nullptr);
    const win::test::Image strip = win::test::BitmapPixels(stripBitmap);
    const win::test::Image mask = win::test::BitmapPixels(maskBitmap);
    // The images hold their own pixels, so the bitmaps can be deleted before the comparisons
    // start.
    win::DeleteObject(stripBitmap);
    win::DeleteObject(maskBitmap);
    // The strip holds 16 cells of 36 pixels, 576 in all, and a clef's code is its cell's index:
    // code 3 begins at column 108.
    ASSERT_EQ(strip.width, 16 * 36);
    auto cell = [&](int code) { return Middle(strip, code * 36, 0); };
    // Every clef has a picture of its own.
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            EXPECT_FALSE(cell(a) == cell(b)) << a << " and " << b;

    std::vector<std::pair<int, win::test::Image>> shown;
    auto look = [&](win::HWND dialog) {
        dialog_script::Pump(dialog);
        shown.clear();
        // The button order is G, F, C and percussion. The expected codes in the two tables below
        // follow it, so the order must be changed in both places together.
        for (int id : {1120, 1123, 1121, 1125})
        {
            const win::HWND button = win::GetDlgItem(dialog, id);
            // Invalidating and updating forces the button to paint now; otherwise the capture
            // could show how it looked before the last scripted click.
            win::InvalidateRect(button, nullptr, win::FALSE);
            win::UpdateWindow(button);
            const win::test::Image pixels = win::test::ClientPixels(button);
            shown.emplace_back(id, Middle(pixels, (pixels.width - 36) / 2, (pixels.height - 36) / 2));
        }
        // With this variable set, the whole dialog is written to the path it names. Both looks use
        // the same path, so the second picture replaces the first.
        if (const char* out = std::getenv("VELMORA_CLEF_PNG"))
            win::test::WritePng(win::test::ComposedWindow(dialog), out);
    };
    std::vector<std::vector<std::pair<int, win::test::Image>>> looks;
    Stand(1, 1);
    dialog_script::WhenTheDialogRuns({dialog_script::Look([&](win::HWND d) { look(d), looks.push_back(shown); }),
                                      dialog_script::ClickTop(2244), dialog_script::Click(1123),
                                      dialog_script::Look([&](win::HWND d) { look(d), looks.push_back(shown); }),
                                      dialog_script::Click(win::IDCANCEL)});
    ClefSelection choice = OpenClefSelection(nullptr, 0);
    EXPECT_EQ(RunClefSelectionDialog(view, &choice), 2);
    ASSERT_EQ(looks.size(), 2u);
    // A selected button shows the strip's picture combined with the mask by a bitwise OR: a black
    // mask pixel leaves the picture alone and a white one turns it white. The top byte holds no
    // colour and is dropped so that it cannot spoil the comparison.
    auto selected = [&](int code) {
        win::test::Image out = cell(code);
        for (std::size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = (out.pixels[i] | mask.pixels[i]) & 0x00FFFFFF;
        return out;
    };
    auto plain = [](win::test::Image image) {
        for (auto& p : image.pixels)
            p &= 0x00FFFFFF;
        return image;
    };
    // Opening: treble (selected), bass, tenor and percussion.
    const int first[] = {0, 3, 1, 5};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(looks[0][i].first);
        EXPECT_TRUE(plain(looks[0][i].second) == (i == 0 ? plain(selected(0)) : plain(cell(first[i]))));
    }
    // G stepped to treble 8va, then F chosen: the mask goes to the F button.
    const int second[] = {6, 3, 1, 5};
    // The G button keeps the clef it was stepped to, 6, but loses the mask, since clicking F moved
    // the selection there.
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(looks[1][i].first);
        EXPECT_TRUE(plain(looks[1][i].second) == (i == 1 ? plain(selected(3)) : plain(cell(second[i]))));
    }
}

TEST_F(SignTools, KeySelectionShowsAndTakesItsChoices)
{
    using dialog_script::Click;
    using dialog_script::Look;
    Stand(1, 3);
    KeySelection choice = OpenKeySelection(view, nullptr, 1);
    // Transposing is switched off before the dialog opens, so that the direction buttons start
    // disabled and the script can watch them become enabled.
    choice.transpose = 0;
    const auto checked = [](win::HWND dialog, int id)
    { return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED; };
    const auto enabled = [](win::HWND dialog, int id)
    { return win::IsWindowEnabled(win::GetDlgItem(dialog, id)) != 0; };
    dialog_script::WhenTheDialogRuns(
        {Look(
             [&](win::HWND dialog)
             {
                 // The fifteen key buttons run from 1105 to 1119 and the key is the id minus 1105.
                 // C major is 1112 - 1105 = 7, and the click on 1107 below gives key 2.
                 EXPECT_TRUE(checked(dialog, 1112)) << "C major";
                 EXPECT_FALSE(checked(dialog, 1113));
                 EXPECT_TRUE(checked(dialog, 1201));
                 EXPECT_TRUE(checked(dialog, 1130));
                 EXPECT_TRUE(checked(dialog, 1137));
                 EXPECT_TRUE(checked(dialog, 2223));
                 EXPECT_TRUE(checked(dialog, 2113));
                 EXPECT_FALSE(checked(dialog, 1215));
                 EXPECT_FALSE(enabled(dialog, 1215)) << "within the measure: this staff only";
                 EXPECT_FALSE(enabled(dialog, 1213)) << "no direction without Transpose";
                 EXPECT_EQ(win::GetDlgItemInt(dialog, 1134, nullptr, win::FALSE), 3u);
                 for (int id = 1105; id <= 1119; ++id)
                     EXPECT_NE(win::SendDlgItemMessage(dialog, id, win::BM_GETIMAGE, win::IMAGE_ICON, 0), 0)
                         << id;
             }),
         Click(1214), // disabled: nothing happens
         Look([&](win::HWND dialog) { EXPECT_TRUE(checked(dialog, 1137)); }),
         Click(1200), Click(1141), Click(1214),
         Look(
             [&](win::HWND dialog)
             {
                 // Leaving the choice within the measure, by the click on 1200, both enables and
                 // checks the all-staves box. Checking Transpose enables the direction buttons, so
                 // the click on 1214 that was ignored earlier now counts.
                 EXPECT_TRUE(checked(dialog, 1215));
                 EXPECT_TRUE(enabled(dialog, 1215));
                 EXPECT_TRUE(checked(dialog, 1141));
                 EXPECT_TRUE(enabled(dialog, 1213));
                 EXPECT_TRUE(checked(dialog, 1214));
             }),
         Click(2224), dialog_script::Type(1136, "2"), Click(1107), Click(win::IDOK)});
    ASSERT_EQ(RunKeySelectionDialog(view, &choice), 1);
    EXPECT_EQ(choice.key, 2);
    EXPECT_EQ(choice.minor, 1);
    EXPECT_EQ(choice.within, 0);
    EXPECT_EQ(choice.allStaves, 1);
    EXPECT_EQ(choice.transpose, 1);
    EXPECT_EQ(choice.down, 1);
    // Typing a count into the field is enough to select its range button; the script never clicks
    // that button.
    EXPECT_EQ(choice.rangeButton, SignRangeButton::ThisMeasurePlus);
    EXPECT_EQ(choice.plusMeasures, 2);

    // Cancel hands back the choice as it came.
    const KeySelection before = choice;
    // The key and the mode are both changed before Cancel, so a dialog that wrote its choices back
    // early would fail the comparisons below.
    dialog_script::WhenTheDialogRuns({Click(1119), Click(2223), Click(win::IDCANCEL)});
    EXPECT_EQ(RunKeySelectionDialog(view, &choice), 2);
    EXPECT_EQ(choice.key, before.key);
    EXPECT_EQ(choice.minor, before.minor);
}

} // namespace
