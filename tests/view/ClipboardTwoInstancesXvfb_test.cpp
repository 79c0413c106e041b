// Two instances of the program under one Xvfb display: a marquee copy in
// the first is pasted into the second, through the display's clipboard.
#include "tests/shell/SettingsFixture.h"

#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ScoreDocument.h"
#include "notes/TimedObject.h"
#include "render/Fonts.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PrintSettings.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/AllSettings.h"
#include "shell/ColorSchemes.h"
#include "shell/Options.h"
#include "view/MarqueeSelection.h"
#include "view/NewScoreView.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/Zoom.h"
#include "win/gdi_test.h"

#include "model/ScoreCommands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After the test framework, whose names the X headers' macros would hit.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace
{

bool HasTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// A child process with stdout and stderr on a pipe, ended with the test.
class Process
{
  public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args, envs;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envs.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Process()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Reads output until it holds text; false after the timeout.
    bool WaitFor(const std::string& text, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output_.find(text) == std::string::npos)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            Read(static_cast<int>(left));
        }
        return true;
    }
    void Read(int timeoutMs)
    {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_, buffer, sizeof buffer)) > 0)
            output_.append(buffer, static_cast<size_t>(n));
    }
    const std::string& Output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : set)
            replaced = replaced || k == name;
        if (!replaced)
            out.push_back(entry);
    }
    for (const auto& [k, v] : set)
        if (!v.empty())
            out.push_back(k + "=" + v);
    return out;
}

struct Shot
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int Count(int left, int top, int right, int bottom, bool (*match)(std::uint32_t)) const
    {
        int n = 0;
        for (int y = top; y < bottom && y < height; ++y)
            for (int x = left; x < right && x < width; ++x)
                n += match(At(x, y));
        return n;
    }
};

Shot TakeScreenshot(const std::string& display)
{
    Shot shot;
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return shot;
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    XGetWindowAttributes(x, root, &attributes);
    if (XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes,
                                  ZPixmap))
    {
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
        for (int y = 0; y < shot.height; ++y)
            for (int xx = 0; xx < shot.width; ++xx)
                shot.pixels[static_cast<size_t>(y) * shot.width + xx] =
                    static_cast<std::uint32_t>(XGetPixel(image, xx, y) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return shot;
}

// Xvfb tells the display it chose on a line of its own; empty when it did
// not start.
std::string DisplayOf(Process& server)
{
    std::string number;
    for (int wait = 0; wait < 400 && number.empty(); ++wait)
    {
        server.Read(50);
        std::stringstream lines(server.Output());
        std::string line;
        while (number.empty() && std::getline(lines, line))
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos &&
                !lines.eof())
                number = line;
    }
    return number.empty() ? "" : ":" + number;
}

bool IsWhite(std::uint32_t c)
{
    return c == 0xFFFFFF;
}
bool IsDark(std::uint32_t c)
{
    return ((c >> 16) & 0xFF) < 64 && ((c >> 8) & 0xFF) < 64 && (c & 0xFF) < 64;
}
// The splash picture's navy ground.
bool IsSplashGround(std::uint32_t c)
{
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r < 40 && g < 50 && b > 60 && b < 100;
}

// Waits until the screen changed from before and then holds still.
Shot SettledShot(const std::string& display, const Shot& before)
{
    Shot shot = TakeScreenshot(display);
    for (int tries = 0; tries < 50 && shot.pixels == before.pixels; ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shot = TakeScreenshot(display);
    }
    for (int tries = 0; tries < 20; ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Shot again = TakeScreenshot(display);
        if (again.pixels == shot.pixels)
            break;
        shot = std::move(again);
    }
    return shot;
}

void RunXdotool(const std::string& display, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Process tool(argv, EnvironmentWith({{"DISPLAY", display}}));
    ASSERT_TRUE(tool.Started());
    tool.WaitFor("never", 1500);
}

// With VELMORA_KEEP_PICTURES=DIR, the whole screen of a step as DIR/name.png.
void KeepScreen(const Shot& shot, const char* name)
{
    const char* keep = std::getenv("VELMORA_KEEP_PICTURES");
    if (!keep || shot.width == 0)
        return;
    win::test::Image image;
    image.width = shot.width;
    image.height = shot.height;
    image.pixels.resize(shot.pixels.size());
    for (std::size_t i = 0; i < shot.pixels.size(); ++i)
    {
        const std::uint32_t c = shot.pixels[i];
        image.pixels[i] = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
    }
    win::test::WritePng(image, std::string(keep) + "/" + name + ".png");
}

// The view's client area in a screenshot of the maximised score window:
// the white area between the tool bars and the scroll bars.
win::RECT FindClientArea(const Shot& shot)
{
    win::RECT area{};
    const int x = 8;
    int y = 100;
    while (y < shot.height && !IsWhite(shot.At(x, y)))
        ++y;
    area.top = y;
    while (y < shot.height && IsWhite(shot.At(x, y)))
        ++y;
    area.bottom = y;
    const int row = area.top + 4;
    int right = shot.width - 1;
    for (int run = 0; right > 0 && run < 16; --right)
        run = IsWhite(shot.At(right, row)) ? run + 1 : 0;
    area.right = right + 17;
    return area;
}

// The score opened in this process as the program opens it, without a
// window, placed at the program's client size.
class HeadlessScore
{
  public:
    explicit HeadlessScore(const std::string& path)
    {
        LoadAllSettings();
        ready_ = InstallMusicFonts() == 0 && InitFonts();
        ComputeRulerThickness();
        gRulersShown = gRulerOn;
        ResetPrintSettings(&gPrinterSettings);
        BuildFixedColors();
        UseFixedColors();
        if (ready_)
            view_ = OpenFileByName(path.c_str());
        if (view_)
        {
            SetupDocumentMusicFont(view_);
            SelectStaffMetrics(view_->document->StaffAt(1), view_, 0);
            view_->systemsStale = 1;
        }
    }
    ~HeadlessScore()
    {
        if (view_)
            CloseViewWindow(view_);
        FreeFixedColors();
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
    }
    HeadlessScore(const HeadlessScore&) = delete;
    HeadlessScore& operator=(const HeadlessScore&) = delete;
    ScoreView* view() const { return view_; }

    // Sized and painted as the window is, with the grips of its page built.
    bool Place(int width, int height)
    {
        view_->clientRect = {0, 0, width, height};
        ScoreView::ApplyZoomLevel(view_);
        ScoreView::UpdatePageExtentAndScroll(view_);
        ViewCanvas canvas(view_);
        if (!canvas.IsOpen() || !PrepareViewDC(view_))
            return false;
        win::POINT corners[2] = {{0, 0}, {width, height}};
        win::DPtoLP(view_->viewDC.outputDC(), corners, 2);
        view_->updateRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        view_->visibleArea = view_->updateRect;
        if (!canvas.Paint())
            return false;
        ScoreView::BuildPageGrips(view_, 0);
        return true;
    }

    win::POINT ToScreen(const win::RECT& area, win::POINT page) const
    {
        ViewLPtoDP(view_, &page, 1);
        return {area.left + page.x, area.top + page.y};
    }
    // True when nothing of the score lies under the client point.
    bool FreeAt(int x, int y)
    {
        win::POINT p{x, y};
        ViewDPtoLP(view_, &p, 1);
        view_->insertionPoint = p;
        return ScoreView::HitTestGrips(view_) == 0;
    }
    int MeasureX(ScoreSystem* system, int measure) const
    {
        return ScoreView::MeasureStartX(view_, system, SystemSlotOfMeasure(system, measure));
    }

  private:
    bool ready_ = false;
    ScoreView* view_ = nullptr;
};

// The notes and rests of a staff's measure, voice by voice, as text.
std::string CellMusic(ScoreDocument* document, int staff, int measure)
{
    std::string text;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    if (!cell)
        return "missing";
    for (int voice = 0; voice < 4; ++voice)
    {
        text += "|";
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            if (IsNoteOrRest(o))
            {
                const auto* t = static_cast<const TimedObject*>(o);
                text += (o->typeId == ObjectType::Rest ? " r" : " n") + std::to_string(t->tick) +
                        ":" + std::to_string(t->durationCode) + "@" +
                        std::to_string(t->staffPosition);
            }
    }
    return text;
}

class ClipboardTwoInstancesTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        if (!HasTool("Xvfb") || !HasTool("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is missing (install the packages of deps/apt.txt)";
        SettingsTest::SetUp();
    }

    // Starts the program on the score with a runtime folder of its own and
    // waits for its window to settle on the screen.
    void StartInstance(std::unique_ptr<Process>* app, const std::string& score,
                       const std::string& runtime, Shot* shot)
    {
        std::filesystem::create_directories(runtime);
        *app = std::make_unique<Process>(
            std::vector<std::string>{std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score},
            EnvironmentWith({{"DISPLAY", display_},
                             {"XDG_RUNTIME_DIR", runtime},
                             {"WAYLAND_DISPLAY", ""},
                             {"VELMORA_TEST", ""},
                             {"VELMORA_HEADLESS", ""}}));
        ASSERT_TRUE((*app)->Started());
        ASSERT_TRUE((*app)->WaitFor("2 staves, 16 measures, 2 page(s)", 30000)) << (*app)->Output();
        for (int tries = 0; tries < 100; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const Shot s = TakeScreenshot(display_);
            if (s.Count(0, 0, s.width, s.height, IsSplashGround) == 0 &&
                s.Count(0, 120, 640, 700, IsDark) > 3000 && s.pixels != shot->pixels)
                break;
        }
        *shot = SettledShot(display_, *shot);
    }

    std::unique_ptr<Process> server_;
    std::string display_;
};

TEST_F(ClipboardTwoInstancesTest, AMarqueeCopyInOneInstancePastesIntoAnother)
{
    // Each instance on a copy of its own: an open score is locked.
    const std::string first = root_ / "First.vl", second = root_ / "Second.vl";
    for (const std::string& copy : {first, second})
    {
        std::error_code error;
        std::filesystem::copy_file(::velmora::test::SampleCopy(), copy, error);
        ASSERT_FALSE(error) << copy;
    }
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"},
        EnvironmentWith({}));
    ASSERT_TRUE(server_->Started());
    display_ = DisplayOf(*server_);
    ASSERT_FALSE(display_.empty()) << server_->Output();

    std::unique_ptr<Process> source;
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(StartInstance(&source, first, root_ / "runtime-first", &shot));
    const win::RECT area = FindClientArea(shot);
    ASSERT_GT(area.right - area.left, 600);
    ASSERT_GT(area.bottom - area.top, 600);

    // The same score here: where its measures and empty paper are.
    const std::string original = root_ / "Original.vl";
    std::filesystem::copy_file(first, original);
    HeadlessScore headless(original);
    ScoreView* view = headless.view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(headless.Place(area.right - area.left, area.bottom - area.top));
    ScoreSystem* system = view->location.page->firstSystem;
    ASSERT_NE(system, nullptr);
    const int from = system->firstMeasure + 1;
    ASSERT_GE(system->lastMeasure, from + 2) << "a system of four measures or more";
    auto* next = static_cast<ScoreSystem*>(system->next);
    ASSERT_TRUE(next && next->page == system->page) << "two systems on the first page";
    const int target = next->firstMeasure;

    // A marquee from just before measure `from` above the first staff to
    // just past the start of measure from + 2 below the last: two measures
    // of both staves.
    const win::POINT topLeft = headless.ToScreen(
        area, {headless.MeasureX(system, from), system->y + system->staffOffsets[1] - 3 * 128 * 4});
    const win::POINT bottomRight = headless.ToScreen(
        area, {headless.MeasureX(system, from + 2), system->y + system->staffOffsets[2] + 2 * 128});
    int startY = 0;
    for (int y = topLeft.y; y > area.top + 8 && !startY; y -= 4)
        if (headless.FreeAt(topLeft.x - 6 - area.left, y - area.top))
            startY = y;
    ASSERT_GT(startY, 0) << "no empty paper above the first staff";
    const win::POINT start{topLeft.x - 6, startY};
    const win::POINT end{bottomRight.x + 6, bottomRight.y};
    win::POINT pageStart{start.x - area.left, start.y - area.top};
    win::POINT pageEnd{end.x - area.left, end.y - area.top};
    ViewDPtoLP(view, &pageStart, 1);
    ViewDPtoLP(view, &pageEnd, 1);
    SelectionRange range;
    ASSERT_TRUE(CollectObjectsInRect(view, &range, pageStart.x, pageStart.y, pageEnd.x, pageEnd.y));
    ASSERT_EQ(range.firstStaff, 1);
    ASSERT_EQ(range.lastStaff, 2);
    ASSERT_EQ(range.firstMeasure, from);
    ASSERT_EQ(range.lastMeasure, from + 1);
    // The second score has its target measures emptied (a paste fills only
    // empty measures), so the check below can fail.
    {
        HeadlessScore emptied(second);
        ScoreView* v = emptied.view();
        ASSERT_NE(v, nullptr);
        for (int staff = 1; staff <= 2; ++staff)
            for (int i = 0; i < 2; ++i)
            {
                Staff* s = v->document->StaffAt(staff);
                StaffMeasure* cell = s ? s->MeasureAt(target + i) : nullptr;
                ASSERT_NE(cell, nullptr);
                cell->DeleteVoices(v);
                ASSERT_NE(CellMusic(v->document, staff, target + i),
                          CellMusic(view->document, staff, from + i));
            }
        // Saving writes only a changed document.
        SetDocumentModified(v->document);
        ASSERT_EQ(SaveScoreAs(v->document, v, second.c_str()), 1);
    }
    {
        HeadlessScore check(second);
        ASSERT_NE(check.view(), nullptr);
        for (int staff = 1; staff <= 2; ++staff)
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(CellMusic(check.view()->document, staff, target + i), "||||") << "emptied";
    }

    RunXdotool(display_, {"mousemove", std::to_string(start.x), std::to_string(start.y)});
    RunXdotool(display_, {"mousedown", "1"});
    RunXdotool(display_, {"mousemove", std::to_string((start.x + end.x) / 2),
                          std::to_string((start.y + end.y) / 2)});
    RunXdotool(display_, {"mousemove", std::to_string(end.x), std::to_string(end.y)});
    RunXdotool(display_, {"mouseup", "1"});
    shot = SettledShot(display_, shot);
    KeepScreen(shot, "two-instances-marquee");
    RunXdotool(display_, {"key", "ctrl+c"});

    // The second instance, with a runtime folder of its own, shows its own
    // score instead of handing it to the first.
    std::unique_ptr<Process> paste;
    ASSERT_NO_FATAL_FAILURE(StartInstance(&paste, second, root_ / "runtime-second", &shot));
    EXPECT_EQ(source->Output().find("Second.vl"), std::string::npos) << source->Output();
    KeepScreen(shot, "two-instances-second");

    // A click on the first staff of the target measure, on empty paper.
    const win::POINT left = headless.ToScreen(area, {headless.MeasureX(next, target),
                                                     next->y + next->staffOffsets[1] - 128 * 2});
    const win::POINT right = headless.ToScreen(area, {headless.MeasureX(next, target + 1), 0});
    int clickX = 0;
    for (int x = (left.x + right.x) / 2; x < right.x - 4 && !clickX; x += 2)
        if (headless.FreeAt(x - area.left, left.y - area.top))
            clickX = x;
    ASSERT_GT(clickX, 0) << "no empty place on the target measure's staff";
    RunXdotool(display_, {"mousemove", std::to_string(clickX), std::to_string(left.y), "click",
                          "--repeat", "2", "1"});
    shot = SettledShot(display_, shot);
    KeepScreen(shot, "two-instances-clicked");
    RunXdotool(display_, {"key", "ctrl+v"});
    const Shot pasted = SettledShot(display_, shot);
    KeepScreen(pasted, "two-instances-pasted");
    EXPECT_NE(pasted.pixels, shot.pixels) << "the paste changed nothing on the screen";

    // Saved and read back: the target measures hold the copied music.
    const auto saved = std::filesystem::last_write_time(second);
    RunXdotool(display_, {"key", "ctrl+s"});
    for (int tries = 0; tries < 100 && std::filesystem::last_write_time(second) == saved; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(std::filesystem::last_write_time(second), saved) << paste->Output();
    paste.reset();
    HeadlessScore result(second);
    ASSERT_NE(result.view(), nullptr);
    ScoreDocument* document = result.view()->document;
    for (int staff = 1; staff <= 2; ++staff)
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE("staff " + std::to_string(staff) + ", measure " + std::to_string(target + i));
            EXPECT_EQ(CellMusic(document, staff, target + i),
                      CellMusic(view->document, staff, from + i));
        }
    // And the measure after them is left as it was.
    EXPECT_EQ(CellMusic(document, 1, target + 2), CellMusic(view->document, 1, target + 2));
}

} // namespace
