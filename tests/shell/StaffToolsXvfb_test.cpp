// The staff focus on a real X server: the program shows the sample under its
// own Xvfb display; with the Staff Tools' focus tool a staff is clicked,
// dragged (the gap widens by whole staff spaces), Ctrl+dragged past the next
// staff (they swap), deleted and inserted with Del and Ins, and its popup
// menu's Properties opens Staff Management; the MIDI Setup tool opens Staff
// MIDI Setup. The saved score shows each change.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/SelectionGrip.h"
#include "view/ScoreView.h"
#include "view/StaffFocusObject.h"
#include "view/ViewCanvas.h"
#include "view/ViewServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace staff_tools_xvfb_test
{

namespace
{

using namespace xvfb_test;

class StaffToolsScreenTest : public SettingsTest
{
};

struct StaffSession : ProgramSession
{
    ClientArea area;
};

void StartStaffSession(StaffSession* session, const std::string& score)
{
    StartProgramSession(session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score);
    session->area = FindClientArea(session->shot);
}

// The screen rectangle of the shown top-level window with the title; false
// when none shows.
bool TitledWindowRect(const std::string& display, const std::string& title, win::RECT* rect)
{
    return ShownWindowRect(display, "^" + title + "$", rect);
}

// Whether a top-level window with the title shows now (no waiting).
bool TitledWindowShown(const std::string& display, const std::string& title)
{
    Process search({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                   EnvironmentWith({{"DISPLAY", display}}));
    if (!search.Started())
        return false;
    search.WaitFor("never", 1500);
    return search.Output().find_first_of("0123456789") != std::string::npos;
}

// The pixels that differ between two screens inside a rectangle.
int ChangedPixels(const Shot& a, const Shot& b, int left, int top, int right, int bottom)
{
    int changed = 0;
    for (int y = std::max(top, 0); y < std::min({bottom, a.height, b.height}); ++y)
        for (int x = std::max(left, 0); x < std::min({right, a.width, b.width}); ++x)
            changed += a.At(x, y) != b.At(x, y);
    return changed;
}

void MoveTo(const std::string& display, int x, int y)
{
    RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(y)});
}

// A click on the staff's grip, then the pointer rests on the staff again
// (the dropped click hands the hover back to the view's marquee), as a
// user's hand does before a key.
void ClickAndHover(const std::string& display, win::POINT at)
{
    MoveTo(display, at.x, at.y);
    RunXdotool(display, {"click", "1"});
    MoveTo(display, at.x + 2, at.y);
    MoveTo(display, at.x, at.y);
}

void ClickOn(const std::string& display, int x, int y, int button = 1)
{
    MoveTo(display, x, y);
    RunXdotool(display, {"click", std::to_string(button)});
}

// A press, three moves on the way and the release.
void DragBy(const std::string& display, win::POINT from, int dy)
{
    MoveTo(display, from.x, from.y);
    RunXdotool(display, {"mousedown", "1"});
    for (int step = 1; step <= 3; ++step)
        MoveTo(display, from.x, from.y + dy * step / 3);
    RunXdotool(display, {"mouseup", "1"});
}

using CopiedScore = CopiedProgramView;

// Saves the score with Ctrl+S and waits until the file changed.
bool SaveStaffScore(const std::string& display, const std::filesystem::path& score)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(score, error);
    RunXdotool(display, {"key", "ctrl+s"});
    return Eventually([&] { return std::filesystem::last_write_time(score, error) != written; },
                      20000);
}

// What the score looks like on the screen, worked out in a copy laid out at
// the window's size: where the focus grip of each staff of the first system
// is hit, and the staff space in pixels.
struct FirstSystem
{
    std::vector<win::POINT> grips; // by staff, client pixels; [0] unused
    double spacePixels = 0;
    std::vector<int> offsets; // by staff; [0] unused
    int systemY = 0;
    std::vector<std::string> names; // by staff; [0] unused
    std::vector<int> lines;         // by staff; [0] unused
    int staffCount = 0;
};

FirstSystem LookAtFirstSystem(const std::filesystem::path& copy, const std::filesystem::path& score,
                              int width, int height)
{
    FirstSystem out;
    CopiedScore local(copy, score);
    ScoreView* view = local.view();
    if (!view)
        return out;
    ScoreDocument* document = view->document;
    local.Place(width, height);
    if (local.Paint(width, height).width == 0)
        return out;
    ScoreSystem* first = document->firstPage.firstSystem;
    if (!first)
        return out;
    out.staffCount = document->staffCount;
    out.systemY = first->y;
    out.grips.assign(static_cast<std::size_t>(out.staffCount + 1), win::POINT{-1, -1});
    out.offsets.assign(static_cast<std::size_t>(out.staffCount + 1), 0);
    out.names.assign(static_cast<std::size_t>(out.staffCount + 1), "");
    out.lines.assign(static_cast<std::size_t>(out.staffCount + 1), 0);
    for (int s = 1; s <= out.staffCount; ++s)
    {
        out.offsets[s] = first->staffOffsets[s];
        out.names[s] = document->StaffAt(s)->DisplayName();
        const int lines = document->StaffAt(s)->LineCount();
        out.lines[s] = lines ? lines : 5;
    }
    win::POINT space[2] = {{0, 0}, {0, 128}};
    ViewLPtoDP(view, space, 2);
    out.spacePixels = space[1].y - space[0].y;

    ScoreView::BuildPageGrips(view, 0);
    view->toolKind = ObjectType::StaffFocus;
    for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd; g = g->ringNext)
    {
        if (!g->object || g->object->typeId != ObjectType::StaffFocus)
            continue;
        auto* focus = static_cast<StaffFocusObject*>(g->object);
        if (focus->system != first)
            continue;
        int s = 0;
        for (int i = 1; i <= out.staffCount; ++i)
            if (document->StaffAt(i) == focus->staff)
                s = i;
        if (s == 0 || out.grips[s].x >= 0)
            continue;
        // The first point of the hit rectangle that the view gives to this grip.
        for (int y = g->hitRect.top + 16; y < g->hitRect.bottom && out.grips[s].x < 0; y += 16)
            for (int x = (g->hitRect.left + g->hitRect.right) / 2; x < g->hitRect.right; x += 16)
            {
                view->insertionPoint = {x, y};
                if (!ScoreView::HitTestGrips(view) || !view->hoverGrip ||
                    view->hoverGrip->object != g->object)
                    continue;
                win::POINT p{x, y};
                ViewLPtoDP(view, &p, 1);
                out.grips[s] = p;
                break;
            }
    }
    return out;
}

// The main palette's Staff Tools button, and the buttons of its palette
// from the palette's top left: the staff focus tool and MIDI Setup.
constexpr int kStaffToolsX = 22;
constexpr int kStaffToolsY = 96;
constexpr int kPaletteRowY = 30;
constexpr int kFocusToolX = 18;
constexpr int kMidiSetupToolX = 68;

void PickStaffTool(const std::string& display, int buttonX)
{
    ClickOn(display, kStaffToolsX, kStaffToolsY);
    win::RECT palette{};
    ASSERT_TRUE(TitledWindowRect(display, "Staff Tools", &palette))
        << "the Staff Tools palette did not open: the main palette's button moved?";
    ClickOn(display, palette.left + buttonX, palette.top + kPaletteRowY);
}

win::POINT OnScreen(const ClientArea& area, win::POINT client)
{
    return {area.left + client.x, area.top + client.y};
}

TEST_F(StaffToolsScreenTest, DraggingWidensTheGapAndCtrlDraggingSwapsTheStaves)
{
    const std::filesystem::path score = root_ / "Dragging.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    StaffSession session;
    ASSERT_NO_FATAL_FAILURE(StartStaffSession(&session, score.string()));
    const std::string& display = session.display;
    const ClientArea& area = session.area;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);

    const FirstSystem before = LookAtFirstSystem(root_ / "Before.vl", score, width, height);
    ASSERT_EQ(before.staffCount, 3);
    ASSERT_GE(before.grips[2].x, 0) << "staff 2's focus is not on the screen";
    ASSERT_GT(before.spacePixels, 3);
    ASSERT_EQ(before.names[2], "Piano");
    ASSERT_EQ(before.lines[3], 1) << "the sample's third staff is its band percussion";

    ASSERT_NO_FATAL_FAILURE(PickStaffTool(display, kFocusToolX));
    const Shot picked = SettledShot(display, session.shot);
    const win::POINT grip = OnScreen(area, before.grips[2]);
    ClickOn(display, grip.x, grip.y);
    const Shot focused = SettledShot(display, picked);
    KeepScreen(focused, "staff-focused");
    EXPECT_GT(ChangedPixels(picked, focused, area.left, grip.y - 60, area.right, grip.y + 60), 0)
        << "the clicked staff shows no grip";

    // Down by 2.3 staff spaces: the gap grows by two whole spaces, and the
    // staff below keeps its distance.
    DragBy(display, grip, static_cast<int>(std::lround(2.3 * before.spacePixels)));
    const Shot dragged = SettledShot(display, focused);
    KeepScreen(dragged, "staff-dragged");
    ASSERT_TRUE(SaveStaffScore(display, score)) << session.app->Output();
    const FirstSystem moved = LookAtFirstSystem(root_ / "Moved.vl", score, width, height);
    ASSERT_EQ(moved.staffCount, 3);
    EXPECT_EQ(moved.systemY, before.systemY);
    EXPECT_EQ(moved.offsets[1], before.offsets[1]);
    EXPECT_EQ(moved.offsets[2], before.offsets[2] + 256);
    EXPECT_EQ(moved.offsets[3], before.offsets[3] + 256);

    // With Ctrl, dragged a space and a half below the next staff: the two
    // staves change places.
    ASSERT_GE(moved.grips[2].x, 0);
    const win::POINT movedGrip = OnScreen(area, moved.grips[2]);
    const int below = static_cast<int>(
        std::lround((moved.offsets[3] - moved.offsets[2] + 192) * before.spacePixels / 128));
    ClickOn(display, movedGrip.x, movedGrip.y);
    RunXdotool(display, {"keydown", "ctrl"});
    DragBy(display, movedGrip, below);
    RunXdotool(display, {"keyup", "ctrl"});
    const Shot swapped = SettledShot(display, dragged);
    KeepScreen(swapped, "staff-swapped");
    ASSERT_TRUE(SaveStaffScore(display, score)) << session.app->Output();
    const FirstSystem after = LookAtFirstSystem(root_ / "Swapped.vl", score, width, height);
    ASSERT_EQ(after.staffCount, 3);
    EXPECT_EQ(after.names[1], before.names[1]);
    EXPECT_EQ(after.lines[2], 1) << "the percussion staff stands second";
    EXPECT_EQ(after.names[3], "Piano");
    EXPECT_EQ(after.lines[3], 5);
}

TEST_F(StaffToolsScreenTest, DelInsPropertiesAndTheMidiSetupTool)
{
    const std::filesystem::path score = root_ / "Editing.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    StaffSession session;
    ASSERT_NO_FATAL_FAILURE(StartStaffSession(&session, score.string()));
    const std::string& display = session.display;
    const ClientArea& area = session.area;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);
    const FirstSystem before = LookAtFirstSystem(root_ / "Before.vl", score, width, height);
    ASSERT_EQ(before.staffCount, 3);
    for (int s = 1; s <= 3; ++s)
        ASSERT_GE(before.grips[s].x, 0) << "staff " << s << "'s focus is not on the screen";

    ASSERT_NO_FATAL_FAILURE(PickStaffTool(display, kFocusToolX));
    Shot last = SettledShot(display, session.shot);

    // Del on the percussion staff asks first (it holds notes); Enter says Yes.
    const win::POINT drums = OnScreen(area, before.grips[3]);
    ClickAndHover(display, drums);
    last = SettledShot(display, last);
    const int windows = WindowsShown(display).count;
    RunXdotool(display, {"key", "Delete"});
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).count > windows; }))
        << "no question before deleting a staff with notes";
    KeepScreen(TakeScreenshot(display), "staff-delete-question");
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).count == windows; }));
    ASSERT_TRUE(SaveStaffScore(display, score)) << session.app->Output();
    const FirstSystem deleted = LookAtFirstSystem(root_ / "Deleted.vl", score, width, height);
    ASSERT_EQ(deleted.staffCount, 2);
    EXPECT_EQ(deleted.names[1], before.names[1]);
    EXPECT_EQ(deleted.names[2], "Piano");

    // Ins on the piano staff puts a new staff above it.
    ASSERT_GE(deleted.grips[2].x, 0);
    const win::POINT piano = OnScreen(area, deleted.grips[2]);
    last = TakeScreenshot(display);
    ClickAndHover(display, piano);
    RunXdotool(display, {"key", "Insert"});
    last = SettledShot(display, last);
    KeepScreen(last, "staff-inserted");
    ASSERT_TRUE(SaveStaffScore(display, score)) << session.app->Output();
    const FirstSystem inserted = LookAtFirstSystem(root_ / "Inserted.vl", score, width, height);
    ASSERT_EQ(inserted.staffCount, 3);
    EXPECT_EQ(inserted.names[1], before.names[1]);
    EXPECT_EQ(inserted.names[3], "Piano");

    // The popup menu's Properties opens Staff Management; Escape closes it.
    ASSERT_GE(inserted.grips[1].x, 0);
    const win::POINT top = OnScreen(area, inserted.grips[1]);
    ClickOn(display, top.x, top.y, 3);
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).menus > 0; }))
        << "the staff's popup menu did not open";
    RunXdotool(display, {"key", "p"});
    win::RECT management{};
    ASSERT_TRUE(TitledWindowRect(display, "Staff Management", &management));
    KeepScreen(TakeScreenshot(display), "staff-management");
    RunXdotool(display, {"key", "Escape"});
    ASSERT_TRUE(Eventually([&] { return !TitledWindowShown(display, "Staff Management"); }));

    // The MIDI Setup tool: a click on a staff opens Staff MIDI Setup.
    ASSERT_NO_FATAL_FAILURE(PickStaffTool(display, kMidiSetupToolX));
    const win::POINT piano2 = OnScreen(area, inserted.grips[3]);
    ClickOn(display, piano2.x, piano2.y);
    win::RECT midi{};
    ASSERT_TRUE(TitledWindowRect(display, "Staff MIDI Setup", &midi))
        << "the MIDI Setup tool did not open the staff's MIDI dialog";
    KeepScreen(TakeScreenshot(display), "staff-midi-setup");
    RunXdotool(display, {"key", "Escape"});
    EXPECT_TRUE(Eventually([&] { return !TitledWindowShown(display, "Staff MIDI Setup"); }));
}

} // namespace

} // namespace staff_tools_xvfb_test

#include "tests/XMacrosEnd.h"
