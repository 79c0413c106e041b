// The frame on a real X server of 1600 x 1000 pixels: it opens inside the
// screen, and whatever size the screen gives it (another program, a window
// manager's tiling, sizes it cannot take) it keeps running, takes the size
// within its limits and paints the new area.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include "shell/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <poll.h>

namespace frame_resize_test
{

using namespace xvfb_test;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
// The frame's sizing border, and the smallest and largest sizes it takes:
// the smallest a caption with its buttons, the largest the maximised frame.
constexpr int kBorder = 4;
constexpr int kMinWidth = 112;
constexpr int kMinHeight = 27;
constexpr int kMaxWidth = kScreenWidth + 2 * kBorder;
constexpr int kMaxHeight = kScreenHeight + 2 * kBorder;

struct Geometry
{
    Window id = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A connection of the test to the X server that wakes on every window
// mapped, moved or sized there.
int IgnoreXError(Display*, XErrorEvent*)
{
    // A window the test asks about may be gone by then (the splash closing).
    return 0;
}

class ScreenWatch
{
  public:
    explicit ScreenWatch(const std::string& display) : x_(XOpenDisplay(display.c_str()))
    {
        XSetErrorHandler(IgnoreXError);
        if (x_)
            XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    }
    ~ScreenWatch()
    {
        if (x_)
            XCloseDisplay(x_);
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;
    bool Open() const { return x_ != nullptr; }

    // The largest window shown on the root: the frame.
    bool Frame(Geometry* frame) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable &&
                (!found || a.width * a.height > frame->width * frame->height))
            {
                *frame = Geometry{children[i], a.x, a.y, a.width, a.height};
                found = true;
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    bool GeometryOf(Window id, Geometry* g) const
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(x_, id, &a))
            return false;
        *g = Geometry{id, a.x, a.y, a.width, a.height};
        return true;
    }

    // The screen's pixels in a rectangle (clipped to the screen), row by row.
    Shot Area(int left, int top, int width, int height) const
    {
        Shot shot;
        left = std::max(left, 0);
        top = std::max(top, 0);
        width = std::min(width, kScreenWidth - left);
        height = std::min(height, kScreenHeight - top);
        if (width <= 0 || height <= 0)
            return shot;
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), left, top,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return shot;
        shot.width = width;
        shot.height = height;
        shot.pixels = PixelsOf(image, width, height);
        XDestroyImage(image);
        return shot;
    }

    // Waits until the condition holds, woken by the server's window events
    // (and looking again now and then for what has none, such as paint).
    template <typename Condition> bool Until(Condition condition, int boundMs = kStepBoundMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            XFlush(x_);
            if (XPending(x_) == 0)
            {
                pollfd p{ConnectionNumber(x_), POLLIN, 0};
                ::poll(&p, 1, 50);
            }
            while (XPending(x_) > 0)
            {
                XEvent e;
                XNextEvent(x_, &e);
            }
        }
        return true;
    }

  private:
    Display* x_;
};

bool Alive(Process& app)
{
    app.Read(0);
    return app.Output().find("X Error of failed request") == std::string::npos;
}

// The frame's own edge drawn along its right side (and its bottom, when
// the frame is tall enough for the menu bar to fit above it): the outer
// dark line and the grey one inside it, at the size the screen shows.
bool EdgePainted(const ScreenWatch& screen, const Geometry& g)
{
    const int right = g.left + g.width, bottom = g.top + g.height;
    if (right > kScreenWidth || bottom > kScreenHeight)
        return true; // the edge is off the screen: nothing to see
    const Shot column = screen.Area(right - 2, g.top + 8, 2, g.height - 16);
    if (column.height == 0)
        return false;
    if (g.height >= 100)
    {
        const Shot row = screen.Area(g.left + 8, bottom - 2, g.width - 16, 2);
        if (row.width == 0)
            return false;
        for (int x = 0; x < row.width; ++x)
            if (row.At(x, 1) != 0x404040 || row.At(x, 0) != 0x808080)
                return false;
    }
    for (int y = 0; y < column.height; ++y)
        if (column.At(1, y) != 0x404040 || column.At(0, y) != 0x808080)
            return false;
    return true;
}

bool StatusBarShown(const ScreenWatch& screen)
{
    const auto light = [](std::uint32_t c) {
        return ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) > 180 && (c & 0xFF) > 170;
    };
    const Shot bar = screen.Area(0, kScreenHeight - 16, kScreenWidth, 12);
    return bar.width > 0 &&
           bar.Count(0, 0, bar.width, bar.height, light) > bar.width * bar.height * 3 / 4 &&
           bar.Count(0, 0, 400, bar.height, IsDark) > 40;
}

class FrameResizeTest : public SettingsTest
{
  protected:
    // Xvfb at 1600 x 1000 and the program on a copy of the sample; false
    // with the reason in the test's failures.
    void Start()
    {
        const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
        score_ = root_ / "Prelude.vl";
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl",
                                   score_, std::filesystem::copy_options::overwrite_existing);
        server_ = std::make_unique<Process>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                     std::to_string(kScreenWidth) + "x" +
                                         std::to_string(kScreenHeight) + "x24",
                                     "-nolisten", "tcp", "-noreset"},
            EnvironmentWith({}));
        ASSERT_TRUE(server_->Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
        display_ = DisplayOf(*server_);
        ASSERT_FALSE(display_.empty()) << server_->Output();
        screen_ = std::make_unique<ScreenWatch>(display_);
        ASSERT_TRUE(screen_->Open());
        app_ = std::make_unique<Process>(
            std::vector<std::string>{program, score_},
            EnvironmentWith({{"DISPLAY", display_},
                             {"WAYLAND_DISPLAY", ""},
                             {"VELMORA_TEST", ""},
                             {"VELMORA_HEADLESS", ""}}));
        ASSERT_TRUE(app_->Started());
        ASSERT_TRUE(app_->WaitFor("3 staves, 17 measures, 2 page(s)", kStepBoundMs))
            << app_->Output();
        // The splash goes and the frame shows: the largest window is wide.
        ASSERT_TRUE(screen_->Until([&] {
            return screen_->Frame(&frame_) && frame_.width > 600 &&
                   screen_->Area(0, 0, kScreenWidth, kScreenHeight)
                           .Count(0, 0, kScreenWidth, kScreenHeight, IsSplashGround) == 0;
        })) << "the frame did not show";
    }

    // Asks the screen for a size, as another program would, and waits until
    // the frame has the size it takes of it and shows its edge there.
    void SizeFrom(int width, int height)
    {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        RunXdotool(display_, {"windowsize", std::to_string(frame_.id), std::to_string(width),
                              std::to_string(height)});
        const int wantWidth = std::clamp(width, kMinWidth, kMaxWidth);
        const int wantHeight = std::clamp(height, kMinHeight, kMaxHeight);
        Geometry now;
        const bool sized = screen_->Until([&] {
            return screen_->GeometryOf(frame_.id, &now) && now.width == wantWidth &&
                   now.height == wantHeight;
        });
        ASSERT_TRUE(sized) << "the frame is " << now.width << " x " << now.height
                           << ", not " << wantWidth << " x " << wantHeight;
        ASSERT_TRUE(screen_->Until([&] { return EdgePainted(*screen_, now); }))
            << "the new area was not painted";
        ASSERT_TRUE(Alive(*app_)) << app_->Output();
        frame_ = now;
    }

    // The maximise box of the frame's caption, clicked.
    void Maximise()
    {
        const int x = frame_.left + frame_.width - 36;
        const int y = frame_.top + kBorder + 8;
        RunXdotool(display_, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        Geometry now;
        ASSERT_TRUE(screen_->Until([&] {
            return screen_->GeometryOf(frame_.id, &now) && now.width == kMaxWidth &&
                   now.height == kMaxHeight && now.left == -kBorder && now.top == -kBorder;
        })) << "not maximised: " << now.left << "," << now.top << " " << now.width << " x "
            << now.height;
        frame_ = now;
    }

    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> app_;
    std::unique_ptr<ScreenWatch> screen_;
    std::string display_;
    std::string score_;
    Geometry frame_;
};

TEST_F(FrameResizeTest, TheFrameOpensInsideTheScreen)
{
    const struct
    {
        const char* name;
        bool maximised;
    } cases[] = {{"maximised, as at the first start", true},
                 {"restored, as the settings keep it", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteSettingDword("Options", "StartMaximized", c.maximised ? 1 : 0);
        app_.reset();
        screen_.reset();
        server_.reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        if (c.maximised)
        {
            // The sizing border lies just off the screen; everything inside
            // it, the status bar along the bottom included, is on it.
            EXPECT_EQ(frame_.left, -kBorder);
            EXPECT_EQ(frame_.top, -kBorder);
            EXPECT_EQ(frame_.width, kMaxWidth);
            EXPECT_EQ(frame_.height, kMaxHeight);
            EXPECT_TRUE(screen_->Until([&] { return StatusBarShown(*screen_); }))
                << "no status bar at the bottom of the screen";
        }
        else
        {
            EXPECT_GE(frame_.left, 0);
            EXPECT_GE(frame_.top, 0);
            EXPECT_LE(frame_.left + frame_.width, kScreenWidth);
            EXPECT_LE(frame_.top + frame_.height, kScreenHeight);
            EXPECT_TRUE(screen_->Until([&] { return EdgePainted(*screen_, frame_); }));
        }
    }
}

TEST_F(FrameResizeTest, ResizingKeepsTheProgramRunningAndPaintsTheNewArea)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The pointer rests on the status bar, where nothing lights up under it.
    RunXdotool(display_, {"mousemove", "800", std::to_string(kScreenHeight - 8)});
    const auto clientArea = [&] { return screen_->Area(0, 120, kScreenWidth, kScreenHeight - 160); };
    // Taken once the program has answered that it handled all so far and
    // painted it: the screen then holds still.
    ASSERT_TRUE(screen_->Until([&] { return StatusBarShown(*screen_); }));
    WaitUntilHandled(display_, "the start", ProgramsAnswered(display_));
    const Shot before = clientArea();

    // Fixed sizes first: smaller than the screen, below the smallest the
    // frame takes, far beyond the screen, then 50 at random.
    std::vector<std::pair<int, int>> sizes = {{1288, 900}, {1, 1}, {10000, 10000}, {50, 10},
                                              {700, 500},  {1500, 950}};
    std::mt19937 random(47);
    std::uniform_int_distribution<int> width(1, 2200), height(1, 1400);
    for (int i = 0; i < 50; ++i)
        sizes.emplace_back(width(random), height(random));
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        ASSERT_NO_FATAL_FAILURE(SizeFrom(sizes[i].first, sizes[i].second)) << "step " << i;
        if (i % 10 == 9)
        {
            // Maximised from a size the caption's boxes fit in.
            ASSERT_NO_FATAL_FAILURE(SizeFrom(800, 600));
            ASSERT_NO_FATAL_FAILURE(Maximise());
            ASSERT_TRUE(screen_->Until([&] { return StatusBarShown(*screen_); }));
        }
    }

    // Maximised again, the score shows as it did at the start.
    ASSERT_NO_FATAL_FAILURE(SizeFrom(800, 600));
    ASSERT_NO_FATAL_FAILURE(Maximise());
    RunXdotool(display_, {"mousemove", "800", std::to_string(kScreenHeight - 8)});
    WaitUntilHandled(display_, "the last maximise", ProgramsAnswered(display_));
    const Shot after = clientArea();
    const bool same = after.pixels == before.pixels;
    if (!same)
    {
        KeepScreen(before, "resize-before");
        KeepScreen(after, "resize-after");
    }
    EXPECT_TRUE(same) << "the score window does not show what it showed before";
    EXPECT_TRUE(Alive(*app_)) << app_->Output();
}

} // namespace frame_resize_test

#include "tests/XMacrosEnd.h"
