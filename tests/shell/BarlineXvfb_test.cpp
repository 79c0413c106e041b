// The program on a real X server: a barline dragged with the mouse widens
// the measure before it and narrows the one after it; the barline's popup
// menu sets its kind and opens the Barlines dialog.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "render/SelectionGrip.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace barline_screen_test
{

using namespace xvfb_test;

// Whether a top-level window with the title is shown.
bool TitleShown(const std::string& display, const std::string& title)
{
    // The title goes into xdotool as a regular expression anchored at both ends, so "Barlines"
    // doesn't match a longer title that merely contains it. A title with characters special to
    // regular expressions would need escaping first.
    Process tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                 EnvironmentWith({{"DISPLAY", display}}));
    if (!tool.Started())
        return false;
    tool.WaitFor("\n", 3000);
    const std::string found = tool.Output();
    // xdotool prints one decimal window id per line, so a leading digit means a match. Empty
    // output or a message starting with a letter counts as not shown. The result of the wait above
    // is ignored because this test decides.
    return !found.empty() && found[0] >= '0' && found[0] <= '9';
}

// Start has to run first: it fills area_, which BarlineOnScreen uses both to size its own view and
// to turn client coordinates into screen ones. Its ASSERTs only leave Start itself, so the tests
// wrap the call in ASSERT_NO_FATAL_FAILURE to stop there too.
class BarlineScreenTest : public SettingsTest
{
  protected:
    // Xvfb and the program on the score; false when either did not come up.
    void Start(const std::string& score)
    {
        const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
        // With -displayfd 1 the server picks a free display number and writes it to its standard
        // output, so no number is fixed here. -noreset keeps the server from resetting when its
        // last client disconnects, which matters as short-lived xdotool runs come and go.
        server_ = std::make_unique<Process>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"},
            EnvironmentWith({}));
        ASSERT_TRUE(server_->Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
        display_ = DisplayOf(*server_);
        ASSERT_FALSE(display_.empty()) << server_->Output();
        app_ = std::make_unique<Process>(std::vector<std::string>{program, score},
                                         EnvironmentWith({{"DISPLAY", display_},
                                                          {"WAYLAND_DISPLAY", ""},
                                                          {"VELMORA_TEST", ""},
                                                          {"VELMORA_HEADLESS", ""}}));
        ASSERT_TRUE(app_->Started());
        ASSERT_TRUE(app_->WaitFor("3 staves, 17 measures, 2 page(s)", 30000)) << app_->Output();
        // The line about staves and measures doesn't prove that anything is painted, so the screen
        // is polled as well: no splash pixel left, more than 3000 dark pixels in the score region,
        // and a client area over 600 pixels each way.
        ASSERT_TRUE(Eventually([&] {
            const Shot shot = TakeScreenshot(display_);
            if (shot.Count(0, 0, shot.width, shot.height, IsSplashGround) != 0 ||
                shot.Count(0, 120, 640, 700, IsDark) <= 3000)
                return false;
            const ClientArea area = FindClientArea(shot);
            return area.right - area.left > 600 && area.bottom - area.top > 600;
        })) << "the score window did not show";
        shot_ = SettledShot(display_, Shot{});
        area_ = FindClientArea(shot_);
    }

    // Where the program shows the whole-barline handle of the barline that
    // opens measure m inside the first system, found in a view of the same
    // file in this process.
    win::POINT BarlineOnScreen(const std::filesystem::path& score, int m)
    {
        // The local view gets exactly the client size of the program's window, so that its layout,
        // and with it the handle positions, can stand for the ones on the screen.
        const int width = area_.right - area_.left;
        const int height = area_.bottom - area_.top;
        std::error_code error;
        const std::filesystem::path copy = root_ / "Located.vl";
        // copy_file without an overwrite option fails on an existing target, so a copy left by an
        // earlier call has to go first.
        std::filesystem::remove(copy, error);
        std::filesystem::copy_file(score, copy, error);
        HeadlessProgramView headless(copy.string());
        ScoreView* view = headless.view();
        if (!view)
            return {};
        headless.Place(width, height);
        if (headless.Paint(width, height).width == 0)
            return {};
        ScoreView::BuildPageGrips(view, 0);
        // The grips form a ring closed by the view's own ringEnd, which is the end marker and not
        // a handle.
        for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd; g = g->ringNext)
        {
            if (!g->object || g->object->typeId != ObjectType::MeasureColumn ||
                g->locator.measureIndex != m)
                continue;
            win::POINT p{(g->hitRect.left + g->hitRect.right) / 2,
                         (g->hitRect.top + g->hitRect.bottom) / 2};
            // HitTestGrips works on insertionPoint and leaves its hit in hoverHandle. A handle
            // whose centre answers with another handle is skipped, since a real click there would
            // grab that other one.
            view->insertionPoint = p;
            if (!ScoreView::HitTestGrips(view) || view->hoverHandle != g)
                continue;
            ViewLPtoDP(view, &p, 1);
            // The 40 pixel margin also leaves room for the drag test, which ends 40 pixels to the
            // right: p.x + 40 is still below width. When no handle qualifies the result is {0, 0},
            // which callers detect by x not being above 0.
            if (p.x > 40 && p.y > 40 && p.x < width - 40 && p.y < height - 40)
                return {area_.left + p.x, area_.top + p.y};
        }
        return {};
    }

    // Ctrl+S, then the saved file's columns of measures m and m + 1; false
    // when the file did not change.
    bool SaveAndRead(const std::filesystem::path& score, int m, MeasureColumn* out,
                     MeasureColumn* next = nullptr)
    {
        std::error_code error;
        // The time is read before the key is sent; read afterwards, it could already be that of
        // the new file and the wait would never see a change.
        const auto before = std::filesystem::last_write_time(score, error);
        RunXdotool(display_, {"key", "ctrl+s"});
        if (!Eventually([&] { return std::filesystem::last_write_time(score, error) != before; }))
            return false;
        const std::filesystem::path copy = root_ / "Saved.vl";
        std::filesystem::remove(copy, error);
        std::filesystem::copy_file(score, copy, error);
        HeadlessProgramView reopened(copy.string());
        if (!reopened.view())
            return false;
        const MeasureColumn* column = ColumnAt(reopened.view()->document, m);
        if (!column)
            return false;
        // Only these three values reach out, and only the width reaches next; the other fields of
        // the caller's columns are not read from the file.
        out->width = column->width;
        out->barlineByte = column->barlineByte;
        out->repeatCount = column->repeatCount;
        const MeasureColumn* after = ColumnAt(reopened.view()->document, m + 1);
        if (next && after)
            next->width = after->width;
        // A missing measure m + 1 is a failure only for a caller that asked for it.
        return !next || after;
    }

    int Width(const std::filesystem::path& score, int m)
    {
        // Gives -1 when the file doesn't open or has no such measure, so a caller can tell that
        // from a real width.
        HeadlessProgramView headless(score.string());
        const MeasureColumn* column = headless.view() ? ColumnAt(headless.view()->document, m) : nullptr;
        return column ? column->width : -1;
    }

    std::filesystem::path Sample(const char* name)
    {
        const std::filesystem::path score = root_ / name;
        // This overload throws when the target exists, so a name can be used once per root_.
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
        return score;
    }

    // Members are destroyed in reverse order, so app_ goes before the server it is connected to.
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> app_;
    std::string display_;
    Shot shot_;
    ClientArea area_;
};

TEST_F(BarlineScreenTest, DraggingABarlineWidensOneMeasureAndNarrowsTheNext)
{
    const std::filesystem::path score = Sample("Dragging.vl");
    const std::filesystem::path original = root_ / "Original.vl";
    std::filesystem::copy_file(score, original);
    ASSERT_NO_FATAL_FAILURE(Start(score.string()));
    // Both widths come from the untouched copy, because the save later rewrites the score itself.
    const int before2 = Width(original, 2);
    const int before3 = Width(original, 3);
    ASSERT_GT(before2, 0);
    // The barline between measures 2 and 3, dragged right.
    const win::POINT at = BarlineOnScreen(score, 3);
    ASSERT_GT(at.x, 0) << "no barline on the screen";
    RunXdotool(display_, {"mousemove", std::to_string(at.x), std::to_string(at.y)});
    RunXdotool(display_, {"mousedown", "1"});
    // The pointer moves in four steps, to 10, 20, 30 and 40 pixels right of the grip, with the
    // button held down.
    for (int step = 1; step <= 4; ++step)
        RunXdotool(display_, {"mousemove", std::to_string(at.x + 10 * step), std::to_string(at.y)});
    RunXdotool(display_, {"mouseup", "1"});
    const Shot dropped = SettledShot(display_, shot_);
    KeepScreen(dropped, "barline-dragged-whole");
    // A click on empty paper applies the drop (the handle lets go).
    RunXdotool(display_, {"mousemove", std::to_string(area_.left + 20), std::to_string(area_.bottom - 20)});
    RunXdotool(display_, {"click", "1"});
    // saved2 is the measure that ends at the dragged barline and saved3 the one that starts there.
    MeasureColumn saved2, saved3;
    ASSERT_TRUE(SaveAndRead(score, 2, &saved2, &saved3)) << app_->Output();
    EXPECT_GT(saved2.width, before2) << "the measure before the barline is wider";
    EXPECT_LT(saved3.width, before3) << "the one after it narrower";
}

TEST_F(BarlineScreenTest, ThePopupMenuSetsAKindAndOpensTheBarlinesDialog)
{
    const std::filesystem::path score = Sample("Popup.vl");
    ASSERT_NO_FATAL_FAILURE(Start(score.string()));
    const win::POINT at = BarlineOnScreen(score, 3);
    ASSERT_GT(at.x, 0) << "no barline on the screen";
    RunXdotool(display_, {"mousemove", std::to_string(at.x), std::to_string(at.y)});
    RunXdotool(display_, {"click", "3"});
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display_).menus > 0; })) << "no popup menu";
    const Shot menu = SettledShot(display_, shot_);
    KeepScreen(menu, "barline-popup-whole");
    // "Set &Barline Type", then "&Double".
    RunXdotool(display_, {"key", "b"});
    RunXdotool(display_, {"key", "d"});
    MeasureColumn saved;
    ASSERT_TRUE(SaveAndRead(score, 3, &saved)) << app_->Output();
    // The kind sits in the low four bits of the column the barline opens, hence measure 3 is read
    // for the line that closes measure 2. The mask ignores the high bits: 0x21 would also give 1.
    EXPECT_EQ(saved.barlineByte & 0x0F, 1) << "a double barline closes measure 2";

    // "&Properties..." opens the Barlines dialog on that barline.
    RunXdotool(display_, {"mousemove", std::to_string(at.x), std::to_string(at.y)});
    RunXdotool(display_, {"click", "3"});
    const Shot again = SettledShot(display_, menu);
    RunXdotool(display_, {"key", "p"});
    ASSERT_TRUE(Eventually([&] { return TitleShown(display_, "Barlines"); })) << "no Barlines dialog";
    const Shot dialog = SettledShot(display_, again);
    KeepScreen(dialog, "barlines-dialog-whole");
    RunXdotool(display_, {"key", "Escape"});
}

} // namespace barline_screen_test

#include "tests/XMacrosEnd.h"
