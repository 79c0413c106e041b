// The SDL back end on a real X server: each test starts its own Xvfb display
// and drives platform_demo on it with the usual X tools. A missing tool
// fails the test by name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// After the test framework, whose names the X headers' macros would hit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

extern char** environ;

namespace screen_xvfb_test
{

namespace
{

namespace fs = std::filesystem;

std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// The environment of this process with some names changed or removed (an
// empty value removes the name).
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e)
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
    {
        if (!v.empty())
            out.push_back(k + "=" + v);
    }
    return out;
}

// A child process with its output (stdout and stderr) on a pipe.
class Child
{
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        int fds[2], input[2];
        if (pipe(fds) != 0)
            return;
        if (pipe(input) != 0)
        {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        std::vector<char*> args, envs;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envs.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        close(input[0]);
        out_ = fds[0];
        in_ = input[1];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        fcntl(in_, F_SETFD, FD_CLOEXEC);
    }
    ~Child()
    {
        CloseInput();
        Stop();
        if (out_ >= 0)
            close(out_);
    }
    // The child's input ends.
    void CloseInput()
    {
        if (in_ >= 0)
            close(in_);
        in_ = -1;
    }
    // A line on the child's input.
    bool Tell(const std::string& line)
    {
        const std::string text = line + "\n";
        return in_ >= 0 &&
               write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Stop()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    int Wait()
    {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
        {
            pid_ = -1;
            Drain(0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }
    // Waits for a line that starts with the prefix.
    bool WaitForLineStarting(const std::string& prefix, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            if (("\n" + text_).find("\n" + prefix) != std::string::npos)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            Drain(static_cast<int>(left.count()));
        }
    }
    // Reads output until a line equal to `line` arrives; false after the timeout.
    bool WaitForLine(const std::string& line, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            if (HasLine(line))
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return HasLine(line);
            Drain(static_cast<int>(left.count()));
        }
    }
    const std::string& Output() const { return text_; }
    // Takes the output that has come, without waiting.
    void ReadAvailable() { Drain(0); }

  private:
    bool HasLine(const std::string& line) const
    {
        return ("\n" + text_).find("\n" + line + "\n") != std::string::npos;
    }
    void Drain(int timeoutMs)
    {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return;
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text_.append(buffer, static_cast<size_t>(n));
        }
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string text_;
};

// Runs a command to its end; its exit code and output.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             std::string* output = nullptr)
{
    Child c(argv, env);
    c.CloseInput();
    if (!c.Started())
        return -1;
    const int code = c.Wait();
    if (output != nullptr)
        *output = c.Output();
    return code;
}

// How long a step may take on a busy machine: a bound for failing, never a
// time to wait.
constexpr int kStepBoundMs = 60000;

class ScreenTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "xclip", "import", "compare", "identify"})
        {
            tools_[tool] = FindTool(tool);
            ASSERT_FALSE(tools_[tool].empty())
                << "missing tool: " << tool << " (install the packages of deps/apt.txt)";
        }
        dir_ = fs::temp_directory_path() /
               ("velmora-screen-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Xvfb picks a free display number itself and tells it on its output.
        server_ = std::make_unique<Child>(
            std::vector<std::string>{tools_["Xvfb"], "-displayfd", "1", "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp", "-noreset"},
            Environment({}));
        for (int wait = 0; wait < 200 && display_.empty(); ++wait)
        {
            server_->WaitForLine("", 50);
            // Its messages share the pipe; the number is a line of its own.
            const std::string& out = server_->Output();
            size_t start = 0;
            for (size_t end = out.find('\n'); end != std::string::npos && display_.empty();
                 start = end + 1, end = out.find('\n', start))
            {
                const std::string line = out.substr(start, end - start);
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    display_ = ":" + line;
            }
        }
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    }

    void TearDown() override
    {
        server_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::vector<std::string> ScreenEnv() const
    {
        return Environment({{"DISPLAY", display_},
                            {"WAYLAND_DISPLAY", ""},
                            {"VELMORA_TEST", ""},
                            {"VELMORA_HEADLESS", ""}});
    }

    // `answers`: the demo tells when it has handled the input (HandledAll).
    std::unique_ptr<Child> StartDemo(std::vector<std::string> args, bool answers = false)
    {
        args.insert(args.begin(), VELMORA_PLATFORM_DEMO);
        std::vector<std::string> env = ScreenEnv();
        if (answers)
            env.push_back("VELMORA_SCREEN_ANSWERS=1");
        auto demo = std::make_unique<Child>(args, env);
        EXPECT_TRUE(demo->WaitForLine("ready", 30000)) << demo->Output();
        return demo;
    }

    // Weston on the test's X server (the kiosk: one program shown at a
    // time), and in `wayland` the environment of a program that sees only
    // it. Null when it does not start.
    std::unique_ptr<Child> StartCompositor(std::vector<std::string>* wayland)
    {
        for (const char* tool : {"weston", "wl-copy", "wl-paste"})
        {
            tools_[tool] = FindTool(tool);
            if (tools_[tool].empty())
            {
                ADD_FAILURE() << "missing tool: " << tool
                              << " (install the packages of deps/apt.txt)";
                return nullptr;
            }
        }
        const fs::path runtime = dir_ / "xdg";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        const std::string socket = "velmora-" + std::to_string(getpid());
        auto compositor = std::make_unique<Child>(
            std::vector<std::string>{tools_["weston"], "--backend=x11-backend.so",
                                     "--shell=kiosk-shell.so", "--socket=" + socket,
                                     "--idle-time=0", "--width=1024", "--height=768"},
            Environment({{"DISPLAY", display_},
                         {"WAYLAND_DISPLAY", ""},
                         {"XDG_RUNTIME_DIR", runtime.string()}}));
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepBoundMs);
        while (!fs::exists(runtime / socket))
        {
            if (!compositor->Started() || std::chrono::steady_clock::now() > until)
            {
                compositor->WaitForLine("", 0);
                ADD_FAILURE() << "weston did not start\n" << compositor->Output();
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        *wayland = Environment({{"DISPLAY", ""},
                                {"WAYLAND_DISPLAY", socket},
                                {"XDG_RUNTIME_DIR", runtime.string()},
                                {"VELMORA_TEST", ""},
                                {"VELMORA_HEADLESS", ""}});
        return compositor;
    }

    int Tool(const std::string& tool, std::vector<std::string> args, std::string* out = nullptr)
    {
        args.insert(args.begin(), tools_[tool]);
        return RunToEnd(args, ScreenEnv(), out);
    }

    std::map<std::string, std::string> tools_;
    fs::path dir_;
    std::string display_;
    std::unique_ptr<Child> server_;
};


bool HandledAll(Display* x, pid_t demo);

TEST_F(ScreenTest, TheScreenShowsWhatTheLayerDrawsHeadless)
{
    const std::string headless = (dir_ / "b.png").string();
    const std::string shown = (dir_ / "a.png").string();
    const std::string grabbed = (dir_ / "x.png").string();
    std::string log;
    ASSERT_EQ(RunToEnd({VELMORA_PLATFORM_DEMO, "--menu", "--png", headless},
                       Environment({{"VELMORA_HEADLESS", "1"}, {"DISPLAY", ""}}), &log),
              0)
        << log;
    auto demo = StartDemo({"--menu", "--png", shown, "--hold", "600"}, true);
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    // Each grab comes once the demo has shown and painted all it had to; a
    // few are allowed, each after asking again.
    double differing = 0;
    std::string metric;
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        ASSERT_TRUE(HandledAll(x, demo->Pid()));
        ASSERT_EQ(Tool("import", {"-window", "root", grabbed}), 0);
        // compare prints the number of differing pixels and exits 1 when there are any.
        const int code =
            Tool("compare", {"-metric", "AE", "-fuzz", "2%", grabbed, headless, "null:"}, &metric);
        ASSERT_GE(code, 0) << metric;
        ASSERT_LE(code, 1) << metric;
        differing = std::atof(metric.c_str());
        if (differing <= 2000)
            break;
    }
    EXPECT_LE(differing, 2000.0) << "pixels that differ: " << metric;
    XCloseDisplay(x);
}

TEST_F(ScreenTest, KeysTypedOnTheScreenReachTheFrame)
{
    auto demo = StartDemo({"--hold", "20"});
    struct Case
    {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"key", "ctrl+o"}, "WM_COMMAND 57601"}, // the accelerator
        {{"type", "a"}, "WM_CHAR 0x61"},
        {{"key", "Return"}, "WM_CHAR 0x0d"},
        {{"key", "ctrl+b"}, "WM_CHAR 0x02"},
        {{"key", "alt+f", "Down", "Return"}, "WM_COMMAND 57601"}, // File, second item
        {{"key", "alt", "Down", "Return"}, "WM_COMMAND 57600"},   // Alt alone, then File's first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // SDL passes X focus changes on 200 ms late (a menu just closed
        // gives one back): keys sent sooner may meet the focus of before.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const size_t before = demo->Output().size();
        ASSERT_EQ(Tool("xdotool", c.args), 0);
        EXPECT_TRUE(demo->WaitForLine(c.expected, 5000)) << demo->Output().substr(before);
    }
}

TEST_F(ScreenTest, EscapeOnTheScreenCancelsAMessageBox)
{
    auto demo = StartDemo({"--msgbox"});
    // The box comes up just after "ready"; Escape before it is there reaches the frame.
    // An answer slower than the wait lets the next Escape find the program gone.
    bool answered = false;
    for (int attempt = 0; attempt < 20 && !answered; ++attempt)
    {
        const int code = Tool("xdotool", {"key", "Escape"});
        answered = demo->WaitForLine("MessageBox 2", 500);
        ASSERT_TRUE(answered || code == 0) << demo->Output();
    }
    EXPECT_TRUE(answered) << demo->Output();
}

TEST_F(ScreenTest, TheShownCursorIsTheWindowsOwn)
{
    auto demo = StartDemo({"--hold", "600"}, true);
    // Over a score window the class cursor shows: a red 16 x 16 square, hot spot (3, 5).
    ASSERT_EQ(Tool("xdotool", {"mousemove", "400", "400"}), 0);
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    // The cursor is looked at once the demo has handled the move. A window
    // the server mapped only after the move gets the pointer's entry then:
    // the pointer is moved again and the demo asked again, a bounded number
    // of times.
    XFixesCursorImage* image = nullptr;
    for (int tries = 0; tries < 20; ++tries)
    {
        ASSERT_TRUE(HandledAll(x, demo->Pid()));
        if (image != nullptr)
            XFree(image);
        image = XFixesGetCursorImage(x);
        if (image != nullptr && image->width == 16 && image->height == 16)
            break;
        Tool("xdotool", {"mousemove", "401", "400", "mousemove", "400", "400"});
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 16);
    EXPECT_EQ(image->xhot, 3);
    EXPECT_EQ(image->yhot, 5);
    if (image->width == 16 && image->height == 16)
    {
        EXPECT_EQ(image->pixels[8 * 16 + 8] & 0xFFFFFFFFu, 0xFFFF0000u);
    }
    XFree(image);
    XCloseDisplay(x);
}

TEST_F(ScreenTest, OtherProgramsPasteTheClipboard)
{
    auto demo = StartDemo({"--copy", "--hold", "20"});
    struct Case
    {
        std::string target;
        std::string expected; // the whole answer, or its first bytes for a picture
        bool prefix;
    };
    const Case cases[] = {
        {"UTF8_STRING", "Velmora \xC3\xA9", false},
        {"STRING", "Velmora \xE9", false},
        {"image/png", "\x89PNG\r\n\x1A\n", true},
        {"image/svg+xml", "<?xml", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        std::string out;
        ASSERT_EQ(Tool("xclip", {"-o", "-selection", "clipboard", "-t", c.target}, &out), 0) << out;
        if (c.prefix)
            EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
        else
            EXPECT_EQ(out, c.expected);
    }
    // The picture is one a viewer reads: 30 x 30 pixels of the recording.
    const std::string png = (dir_ / "clip.png").string();
    std::string out;
    ASSERT_EQ(Tool("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"}, &out), 0);
    {
        FILE* f = std::fopen(png.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
    std::string size;
    ASSERT_EQ(Tool("identify", {"-format", "%w %h", png}, &size), 0) << size;
    EXPECT_FALSE(size.empty());
}

// Text another program copies, and what the demo's Paste reports of it.
struct PasteCase
{
    const char* name;
    std::string copied; // UTF-8 from the other program
    std::string pasted; // CF_TEXT bytes in hexadecimal
};

TEST_F(ScreenTest, TextOtherProgramsCopyIsPasted)
{
    auto demo = StartDemo({"--hold", "20"});
    const PasteCase cases[] = {
        {"accented letters in Windows-1252", "H\xC3\xA9l\xC3\xA8ne", "48e96ce86e65"},
        {"broken UTF-8 is replaced",
         "a\xFF"
         "b",
         "613f62"},
        {"a character Windows-1252 lacks", "\xCE\xA9", "3f"},
    };
    for (const PasteCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = (dir_ / "copied.txt").string();
        {
            FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.copied.data(), 1, c.copied.size(), f);
            std::fclose(f);
        }
        // xclip owns the clipboard in the foreground until it served one request.
        Child owner({tools_["xclip"], "-i", "-quiet", "-loops", "1", "-selection", "clipboard",
                     "-t", "UTF8_STRING", file},
                    ScreenEnv());
        ASSERT_TRUE(owner.Started());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(Tool("xdotool", {"key", "ctrl+v"}), 0);
        EXPECT_TRUE(demo->WaitForLine("PASTE " + c.pasted, 5000)) << demo->Output();
    }
}

} // namespace

TEST_F(ScreenTest, ADialogShowsAsHeadlessAndAnswersKeys)
{
    const std::string headless = (dir_ / "dialog_b.png").string();
    const std::string shown = (dir_ / "dialog_a.png").string();
    const std::string grabbed = (dir_ / "dialog_x.png").string();
    std::string log;
    ASSERT_EQ(RunToEnd({VELMORA_PLATFORM_DEMO, "--dialog", "--png", headless},
                       Environment({{"VELMORA_HEADLESS", "1"}, {"DISPLAY", ""}}), &log),
              0)
        << log;
    // Headless, nobody answers: the dialog ends as cancelled.
    EXPECT_NE(log.find("EndDialog 2 edit= check=0"), std::string::npos) << log;
    {
        auto demo = StartDemo({"--dialog", "--png", shown, "--hold", "600"}, true);
        ASSERT_TRUE(demo->WaitForLine("dialog shown", kStepBoundMs)) << demo->Output();
        Display* x = XOpenDisplay(display_.c_str());
        ASSERT_NE(x, nullptr);
        double differing = 0;
        std::string metric;
        for (int attempt = 0; attempt < 6; ++attempt)
        {
            ASSERT_TRUE(HandledAll(x, demo->Pid()));
            ASSERT_EQ(Tool("import", {"-window", "root", grabbed}), 0);
            const int code = Tool(
                "compare", {"-metric", "AE", "-fuzz", "2%", grabbed, headless, "null:"}, &metric);
            ASSERT_GE(code, 0) << metric;
            ASSERT_LE(code, 1) << metric;
            differing = std::atof(metric.c_str());
            if (differing <= 2000)
                break;
        }
        EXPECT_LE(differing, 2000.0) << "pixels that differ: " << metric;
        XCloseDisplay(x);
    }
    // The edit has the focus; Tab moves to the check box, space checks it and
    // Return presses the default button.
    auto demo = StartDemo({"--dialog"}, true);
    ASSERT_TRUE(demo->WaitForLine("dialog shown", kStepBoundMs)) << demo->Output();
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    // Typed once the dialog waits for input with its edit focused.
    ASSERT_TRUE(HandledAll(x, demo->Pid()));
    XCloseDisplay(x);
    ASSERT_EQ(Tool("xdotool", {"type", "12"}), 0);
    ASSERT_EQ(Tool("xdotool", {"key", "Tab"}), 0);
    // The check box has the focus once Tab was read.
    ASSERT_TRUE(demo->WaitForLine("focus check", kStepBoundMs)) << demo->Output();
    ASSERT_EQ(Tool("xdotool", {"key", "space", "Return"}), 0);
    EXPECT_TRUE(demo->WaitForLine("EndDialog 1 edit=12 check=1", kStepBoundMs)) << demo->Output();
}

namespace
{

// Pixels of the root window along a row, as 0xRRGGBB.
std::vector<unsigned long> RootRow(Display* x, int left, int y, int width)
{
    std::vector<unsigned long> row;
    XImage* image = XGetImage(x, DefaultRootWindow(x), left, y, static_cast<unsigned>(width), 1,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return row;
    for (int i = 0; i < width; ++i)
        row.push_back(XGetPixel(image, i, 0) & 0xFFFFFFu);
    XDestroyImage(image);
    return row;
}

// The windows shown on the root.
std::vector<XWindowAttributes> ShownWindows(Display* x)
{
    std::vector<XWindowAttributes> shown;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return shown;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
            shown.push_back(a);
    }
    if (children != nullptr)
        XFree(children);
    return shown;
}

// The smallest window shown on the root: an open menu or a tool tip.
bool SmallestShownWindow(Display* x, XWindowAttributes* found)
{
    bool any = false;
    for (const XWindowAttributes& a : ShownWindows(x))
    {
        if (!any || a.width * a.height < found->width * found->height)
        {
            *found = a;
            any = true;
        }
    }
    return any && found->width < 400;
}

// Waits until the condition holds, woken by the server's events on the
// windows shown (and looking again now and then for what has none, such as
// pixels); false once the bound passed.
template <typename Condition>
bool Until(Display* x, Condition condition, int boundMs = kStepBoundMs)
{
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        XFlush(x);
        if (XPending(x) == 0)
        {
            pollfd p{ConnectionNumber(x), POLLIN, 0};
            poll(&p, 1, 50);
        }
        while (XPending(x) > 0)
        {
            XEvent e;
            XNextEvent(x, &e);
        }
    }
    return true;
}

// Waits for a menu (or tool tip) to be shown.
bool WaitForSmallestShownWindow(Display* x, XWindowAttributes* found)
{
    return Until(x, [&] { return SmallestShownWindow(x, found); });
}

// A window asked about may be gone by then (a menu closing); other errors
// go to the handler before.
int (*gOtherXErrors)(Display*, XErrorEvent*) = nullptr;
int IgnoreGoneWindows(Display* x, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        return 0;
    return gOtherXErrors != nullptr ? gOtherXErrors(x, error) : 0;
}

// Waits until the demo (started with answers) has handled all the server
// sent it so far: it answers a new number on the root window's
// _VELMORA_ASK in its _VELMORA_ANSWER_<pid> once it waits for input again.
bool HandledAll(Display* x, pid_t demo)
{
    const Window root = DefaultRootWindow(x);
    const Atom ask = XInternAtom(x, "_VELMORA_ASK", False);
    const Atom answer = XInternAtom(x, ("_VELMORA_ANSWER_" + std::to_string(demo)).c_str(), False);
    const auto number = [&](Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = 0;
        if (XGetWindowProperty(x, root, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr)
        {
            if (type == XA_CARDINAL && format == 32 && count == 1)
                value = *reinterpret_cast<const long*>(data);
            XFree(data);
        }
        return value;
    };
    const long question = number(ask) + 1;
    XChangeProperty(x, root, ask, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&question), 1);
    XSync(x, False);
    return Until(x, [&] { return number(answer) >= question; });
}

// Waits until the keyboard is with a window other than `other` (and not
// with nobody): the demo's, as no other program is on the screen.
bool WaitForKeyboardAwayFrom(Display* x, Window other)
{
    return Until(x,
                 [&]
                 {
                     Window focus = 0;
                     int revert = 0;
                     XGetInputFocus(x, &focus, &revert);
                     return focus != other && focus != 0 && focus != PointerRoot &&
                            focus != DefaultRootWindow(x);
                 });
}

} // namespace

// The mouse opens a menu by its title and chooses from it; afterwards the
// keyboard still reaches the program, after clicks on a score window and on
// a tool bar button that shows its tool tip too.
TEST_F(ScreenTest, MenusChosenWithTheMouseLeaveTheKeyboardWithTheProgram)
{
    auto demo = StartDemo({"--hold", "60"});
    int toolX = 0, toolY = 0;
    const size_t at = demo->Output().find("tool 57600 at ");
    ASSERT_NE(at, std::string::npos) << demo->Output();
    ASSERT_EQ(std::sscanf(demo->Output().c_str() + at, "tool 57600 at %d %d", &toolX, &toolY), 2);
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    // The File title on the maximised frame's bar, and the bar's empty end.
    const int barY = 28, titleX = 15;
    auto chooseOpen = [&]()
    {
        const size_t before = demo->Output().size();
        ASSERT_EQ(Tool("xdotool",
                       {"mousemove", std::to_string(titleX), std::to_string(barY), "click", "1"}),
                  0);
        XWindowAttributes popup{};
        ASSERT_TRUE(WaitForSmallestShownWindow(x, &popup)) << "the File menu opens";
        // New, Open, Save (19 pixels each), a separator (9), Exit, inside the frame.
        const int frame = (popup.height - (4 * 19 + 9)) / 2;
        const int openY = popup.y + frame + 19 + 9;
        ASSERT_EQ(Tool("xdotool", {"mousemove", std::to_string(popup.x + popup.width / 2),
                                   std::to_string(openY)}),
                  0);
        // The item under the pointer is highlighted: most of its row differs
        // from the plain menu at the right end of Exit's row.
        int lit = 0;
        for (int tries = 0; tries < 40 && lit <= popup.width / 2; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const unsigned long plain =
                RootRow(x, popup.x + popup.width - frame - 2, popup.y + frame + 4 * 19 + 9 + 9, 1)
                    .at(0);
            lit = 0;
            for (unsigned long p : RootRow(x, popup.x + frame, openY, popup.width - 2 * frame))
                lit += p != plain ? 1 : 0;
        }
        EXPECT_GT(lit, popup.width / 2) << "Open is drawn highlighted under the pointer";
        ASSERT_EQ(Tool("xdotool", {"click", "1"}), 0);
        EXPECT_TRUE(demo->WaitForLine("WM_COMMAND 57601", 5000)) << demo->Output().substr(before);
        // No title stays highlighted once the menu is closed.
        bool clean = false;
        for (int tries = 0; tries < 40 && !clean; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            clean = RootRow(x, 2, barY, 1).at(0) == RootRow(x, 600, barY, 1).at(0);
        }
        EXPECT_TRUE(clean) << "the File title is drawn as the rest of the bar";
    };
    struct Step
    {
        const char* name;
        bool menu; // choose File, Open with the mouse first
        std::vector<std::string> xdotool;
        std::string expected;
    };
    const Step steps[] = {
        {"a key after the command", true, {"type", "a"}, "WM_CHAR 0x61"},
        {"a key after a click on the other score window",
         true,
         {"mousemove", "20", "400", "click", "1", "sleep", "0.3", "type", "b"},
         "WM_CHAR 0x62"},
        {"a key after a click on a tool bar button whose tip showed",
         true,
         {"mousemove", std::to_string(toolX), std::to_string(toolY), "sleep", "1.5", "click", "1",
          "mousemove", "600", "600", "sleep", "1", "type", "c"},
         "WM_CHAR 0x63"},
        {"a key after the tool bar alone",
         false,
         {"mousemove", std::to_string(toolX), std::to_string(toolY), "sleep", "1.5", "click", "1",
          "mousemove", "600", "600", "sleep", "1", "type", "d"},
         "WM_CHAR 0x64"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        if (s.menu)
            chooseOpen();
        // As above: SDL's focus changes arrive 200 ms late.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const size_t before = demo->Output().size();
        ASSERT_EQ(Tool("xdotool", s.xdotool), 0);
        bool arrived = demo->WaitForLine(s.expected, 5000);
        // On a loaded machine a key can meet a window that is just closing
        // (a tip, a menu); the program must then take the keyboard back, so
        // the same key typed again arrives.
        const std::vector<std::string>& args = s.xdotool;
        for (int again = 0;
             !arrived && again < 2 && args.size() >= 2 && args[args.size() - 2] == "type"; ++again)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            Tool("xdotool", {"type", args.back()});
            arrived = demo->WaitForLine(s.expected, 5000);
        }
        EXPECT_TRUE(arrived) << demo->Output().substr(before);
    }
    XCloseDisplay(x);
}

// Another program takes the keyboard: the open menu closes, the frame shows
// itself inactive, and a click brings the keyboard back.
TEST_F(ScreenTest, AnotherProgramTakingTheKeyboardDeactivatesTheFrame)
{
    auto demo = StartDemo({"--hold", "600"});
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    // The shown frame takes the keyboard (no window manager gives it).
    ASSERT_TRUE(WaitForKeyboardAwayFrom(x, 0)) << "the frame did not take the keyboard";
    const auto keyboardWindow = [&]
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x, &focus, &revert);
        return focus;
    };
    const Window frameFocus = keyboardWindow();
    ASSERT_EQ(Tool("xdotool", {"mousemove", "15", "28", "click", "1"}), 0);
    XWindowAttributes menu{};
    ASSERT_TRUE(WaitForSmallestShownWindow(x, &menu)) << "the File menu opens";
    // A point of the maximised frame's caption, away from its text and boxes.
    const int captionX = 600, captionY = 6;
    const unsigned long active = RootRow(x, captionX, captionY, 1).at(0);
    auto captionChanges = [&](unsigned long from)
    { return Until(x, [&] { return RootRow(x, captionX, captionY, 1).at(0) != from; }); };
    const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 1000, 800, 100, 100, 0, 0,
                                             WhitePixel(x, DefaultScreen(x)));
    XSelectInput(x, other, StructureNotifyMask);
    XMapRaised(x, other);
    // Only a window on the screen can take the keyboard.
    XEvent mapped;
    do
        XWindowEvent(x, other, StructureNotifyMask, &mapped);
    while (mapped.type != MapNotify);
    // Without a window manager the screen library gives the keyboard to each
    // window it shows, just after the window appears, and the program hands
    // it back to the frame once it learns of it. Taken in between, the
    // keyboard is taken back; it is taken again once the frame has it.
    bool turned = false;
    for (int attempt = 0; attempt < 3 && !turned; ++attempt)
    {
        if (attempt > 0 && !Until(x, [&] { return keyboardWindow() == frameFocus; }))
            break;
        XSetInputFocus(x, other, RevertToParent, CurrentTime);
        XSync(x, False);
        Until(x,
              [&] {
                  return RootRow(x, captionX, captionY, 1).at(0) != active ||
                         keyboardWindow() != other;
              });
        turned = RootRow(x, captionX, captionY, 1).at(0) != active;
        if (!turned && keyboardWindow() == other)
            break;
    }
    EXPECT_TRUE(turned) << "the frame's caption turns inactive; the keyboard is with "
                        << (keyboardWindow() == other ? "the other program" : "another window")
                        << "\n"
                        << demo->Output();
    const auto menuShown = [&]
    {
        for (const XWindowAttributes& a : ShownWindows(x))
            if (a.x == menu.x && a.y == menu.y && a.width == menu.width)
                return true;
        return false;
    };
    EXPECT_TRUE(Until(x, [&] { return !menuShown(); })) << "the menu closed";
    const unsigned long inactive = RootRow(x, captionX, captionY, 1).at(0);
    // A click takes the keyboard back; a key typed once it is there arrives.
    ASSERT_EQ(Tool("xdotool", {"mousemove", "600", "600", "click", "1"}), 0);
    ASSERT_TRUE(WaitForKeyboardAwayFrom(x, other)) << "the click gave the program the keyboard";
    ASSERT_EQ(Tool("xdotool", {"type", "e"}), 0);
    EXPECT_TRUE(demo->WaitForLine("WM_CHAR 0x65", kStepBoundMs)) << demo->Output();
    EXPECT_TRUE(captionChanges(inactive)) << "the caption is active again";
    EXPECT_EQ(RootRow(x, captionX, captionY, 1).at(0), active);
    XDestroyWindow(x, other);
    XCloseDisplay(x);
}

// Alt with a letter opens a menu, Alt still held as a hand holds it, and
// the pointer where the menu comes up: the menu takes the keyboard from
// nobody (the frame never loses it), stays open and takes the next key.
TEST_F(ScreenTest, AMenuOpenedWithAltTakesNoKeyboardAndTakesTheNextKey)
{
    auto demo = StartDemo({"--hold", "600"}, true);
    gOtherXErrors = XSetErrorHandler(IgnoreGoneWindows);
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(WaitForKeyboardAwayFrom(x, 0)) << "the frame did not take the keyboard";
    Window frame = 0;
    int revert = 0;
    XGetInputFocus(x, &frame, &revert);
    // Where the File menu comes up: opened once with the mouse.
    ASSERT_EQ(Tool("xdotool", {"mousemove", "15", "28", "click", "1"}), 0);
    XWindowAttributes menu{};
    ASSERT_TRUE(WaitForSmallestShownWindow(x, &menu)) << "the File menu opens";
    ASSERT_EQ(Tool("xdotool", {"key", "Escape"}), 0);
    XWindowAttributes left{};
    ASSERT_TRUE(Until(x, [&] { return !SmallestShownWindow(x, &left); })) << "the menu closes";
    ASSERT_EQ(Tool("xdotool", {"mousemove", std::to_string(menu.x + menu.width / 2),
                               std::to_string(menu.y + menu.height / 2)}),
              0);
    // The frame's keyboard changes and the windows mapped, as events of
    // their own: a change undone at once still counts.
    Display* watch = XOpenDisplay(display_.c_str());
    ASSERT_NE(watch, nullptr);
    XSelectInput(watch, frame, FocusChangeMask);
    XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
    XSync(watch, False);
    const auto mapped = [&]
    {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepBoundMs);
        XEvent e;
        while (std::chrono::steady_clock::now() < until)
        {
            if (XCheckTypedWindowEvent(watch, DefaultRootWindow(watch), MapNotify, &e))
                return true;
            pollfd p{ConnectionNumber(watch), POLLIN, 0};
            poll(&p, 1, 50);
        }
        return false;
    };
    struct Case
    {
        const char* name;
        std::vector<std::string> open;  // the keys that open File
        std::vector<std::string> after; // once the menu is up
    };
    const Case cases[] = {
        {"Alt let go once the menu is up", {"keydown", "alt", "key", "f"}, {"keyup", "alt"}},
        {"Alt and F at once", {"key", "alt+f"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = demo->Output().size();
        ASSERT_EQ(Tool("xdotool", c.open), 0);
        ASSERT_TRUE(mapped()) << "the File menu opens";
        // Alt is let go only once the program has seen the menu come up.
        ASSERT_TRUE(HandledAll(x, demo->Pid()));
        if (!c.after.empty())
            ASSERT_EQ(Tool("xdotool", c.after), 0);
        // O is Open's mnemonic in the menu; a frame without its menu would
        // take it as a character.
        ASSERT_EQ(Tool("xdotool", {"key", "o"}), 0);
        EXPECT_TRUE(demo->WaitForLine("WM_COMMAND 57601", 10000)) << demo->Output().substr(before);
        EXPECT_EQ(demo->Output().find("WM_CHAR 0x6f", before), std::string::npos);
        int keyboardLeft = 0;
        XEvent e;
        while (XCheckTypedWindowEvent(watch, frame, FocusOut, &e))
            keyboardLeft += e.xfocus.mode == NotifyNormal ? 1 : 0;
        EXPECT_EQ(keyboardLeft, 0) << "the frame lost the keyboard while the menu was open";
        Window focus = 0;
        XGetInputFocus(x, &focus, &revert);
        EXPECT_EQ(focus, frame);
    }
    XCloseDisplay(watch);
    XCloseDisplay(x);
    XSetErrorHandler(gOtherXErrors);
}

// Wayland without X: a compositor (on the test's X server) shows the demo,
// and the clipboard's text goes both ways through the compositor.
TEST_F(ScreenTest, OnWaylandAloneTheClipboardTextGoesBothWays)
{
    std::vector<std::string> wayland;
    const auto compositor = StartCompositor(&wayland);
    ASSERT_TRUE(compositor);
    // Each wait is for a state the test can see, bounded only to fail.
    const auto eventually = [](auto condition)
    {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepBoundMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };
    Child demo({VELMORA_PLATFORM_DEMO, "--hold", "600"}, wayland);
    ASSERT_TRUE(demo.WaitForLine("ready", kStepBoundMs)) << demo.Output();
    const auto selection = [&]
    {
        std::string pasted;
        RunToEnd({tools_["wl-paste"], "--no-newline"}, wayland, &pasted);
        return pasted;
    };
    // A click in a score window first: the compositor takes a selection only
    // from a program the user has just used. A key the compositor did not
    // pass on (the click not yet handled) is typed again once its effect
    // stays out.
    const auto keys = [&](const std::vector<std::string>& typed, const std::function<bool()>& done)
    {
        std::vector<std::string> args = {"mousemove", "500", "400", "click", "1", "key"};
        args.insert(args.end(), typed.begin(), typed.end());
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (Tool("xdotool", args) != 0)
                return false;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (std::chrono::steady_clock::now() < until)
            {
                if (done())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    };
    EXPECT_TRUE(keys({"ctrl+c"}, [&] { return selection() == "Velmora \xC3\xA9"; }))
        << "other programs paste the copied text\n"
        << demo.Output();

    const PasteCase cases[] = {
        {"a letter of Windows-1252", "Wayland \xC3\xBC", "5761796c616e6420fc"},
        {"a character Windows-1252 lacks", "\xCE\xA9", "3f"},
    };
    for (const PasteCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Child owner({tools_["wl-copy"], "--foreground", c.copied}, wayland);
        ASSERT_TRUE(owner.Started());
        // The other program holds the selection once it is there to paste.
        ASSERT_TRUE(eventually([&] { return selection() == c.copied; }));
        // A busy holder may answer late: the paste waits for it (SDL alone
        // gave up after 14 ms and pasted this program's last copy).
        const size_t before = demo.Output().size();
        EXPECT_TRUE(keys({"ctrl+v"},
                         [&]
                         {
                             demo.ReadAvailable();
                             return demo.Output().find("PASTE " + c.pasted + "\n", before) !=
                                    std::string::npos;
                         }))
            << demo.Output();
    }

    // A menu, twice: the compositor refuses the pop-ups SDL asks for and
    // SDL's decorations crashed as menus came and went; a menu is a window
    // the compositor places, and Edit > Paste pastes.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const size_t before = demo.Output().size();
        EXPECT_TRUE(keys({"alt+e", "p"},
                         [&]
                         {
                             demo.ReadAvailable();
                             return demo.Output().find("WM_COMMAND 57637\nPASTE 3f\n", before) !=
                                    std::string::npos;
                         }))
            << demo.Output();
    }
}

// Files dragged from another program on Wayland alone and let go over the
// window reach it: the compositor gives the drag to one data device of the
// program, its own beside SDL's.
TEST_F(ScreenTest, OnWaylandAloneFilesDroppedFromAnotherProgramReachTheWindow)
{
    std::vector<std::string> wayland;
    const auto compositor = StartCompositor(&wayland);
    ASSERT_TRUE(compositor);
    Child demo({VELMORA_PLATFORM_DEMO, "--hold", "600"}, wayland);
    ASSERT_TRUE(demo.WaitForLine("ready", kStepBoundMs)) << demo.Output();
    // The kiosk shows the source over the demo until its drag starts.
    Child source({VELMORA_WAYLAND_DRAG_SOURCE,
                  "file:///tmp/My%20Song.vel\r\n# a comment\r\nfile:///tmp/b.mid\r\n"},
                 wayland);
    ASSERT_TRUE(source.WaitForLine("ready", kStepBoundMs)) << source.Output();
    ASSERT_EQ(Tool("xdotool", {"mousemove", "300", "300"}), 0);
    ASSERT_TRUE(source.WaitForLine("pointer in", kStepBoundMs)) << source.Output();
    ASSERT_EQ(Tool("xdotool", {"mousedown", "1"}), 0);
    ASSERT_TRUE(source.WaitForLine("dragging", kStepBoundMs)) << source.Output();
    // The drag moves over the demo until the demo takes the files.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepBoundMs);
    bool taken = false;
    for (int step = 0; !taken && std::chrono::steady_clock::now() < until; ++step)
    {
        Tool("xdotool", {"mousemove", std::to_string(400 + step % 40), "400"});
        taken = source.WaitForLineStarting("target text/uri-list", 250);
    }
    Tool("xdotool", {"mouseup", "1"});
    ASSERT_TRUE(taken) << source.Output() << demo.Output();
    EXPECT_TRUE(demo.WaitForLine("WM_DROPFILES /tmp/b.mid", kStepBoundMs)) << demo.Output();
    EXPECT_NE(demo.Output().find("WM_DROPFILES /tmp/My Song.vel\nWM_DROPFILES /tmp/b.mid\n"),
              std::string::npos)
        << demo.Output();
    EXPECT_TRUE(source.WaitForLine("finished", kStepBoundMs)) << source.Output();
}

// A command chosen from a menu may take a while: the menu is off the screen
// and its title plain before the command runs, not after.
// A window dragged by its caption follows the pointer, however far behind
// the screen's own notion of the window's place the pointer's events are.
TEST_F(ScreenTest, ACaptionDragMovesTheWindowAsFarAsThePointer)
{
    auto demo = StartDemo({"--tool", "--hold", "60"}, true);
    const auto where = [&](int* x, int* y)
    {
        std::string ids;
        if (Tool("xdotool", {"search", "--onlyvisible", "--name", "^Demo Tool$"}, &ids) != 0)
            return false;
        std::string geometry;
        Tool("xdotool", {"getwindowgeometry", ids.substr(0, ids.find('\n'))}, &geometry);
        const size_t at = geometry.find("Position: ");
        return at != std::string::npos && std::sscanf(geometry.c_str() + at, "Position: %d,%d", x, y) == 2;
    };
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(where(&x0, &y0)) << demo->Output();
    // A point of the caption, then a drag of (50, 30).
    const int px = x0 + 60, py = y0 + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2;
    // The steps come in a burst, as from a hand: the window is still being
    // moved for one step when the next ones arrive.
    std::vector<std::string> drag{"mousemove", std::to_string(px), std::to_string(py), "mousedown", "1"};
    for (int step = 1; step <= 25; ++step)
        for (const std::string& word :
             {std::string("mousemove"), std::to_string(px + 2 * step), std::to_string(py + (6 * step) / 5)})
            drag.push_back(word);
    drag.push_back("mouseup");
    drag.push_back("1");
    ASSERT_EQ(Tool("xdotool", drag), 0);
    int x1 = 0, y1 = 0;
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(Until(x, [&] { return where(&x1, &y1) && x1 == x0 + 50 && y1 == y0 + 30; }))
        << "from " << x0 << "," << y0 << " to " << x1 << "," << y1;
    XCloseDisplay(x);
}

// The program puts the pointer elsewhere while it handles a press, and the
// release came to the server before that: the release comes where the
// pointer now is, with no move back to where the click was (which would
// drag whatever the press put the pointer on).
TEST_F(ScreenTest, AReleaseMadeBeforeTheProgramPutThePointerElsewhereComesWhereItIsNow)
{
    auto demo = StartDemo({"--warp-on-press", "--hold", "60"}, true);
    // The score window's place comes after "ready".
    ASSERT_TRUE(demo->WaitForLineStarting("score at ", 30000)) << demo->Output();
    int x0 = 0, y0 = 0;
    const size_t at = demo->Output().find("score at ");
    ASSERT_NE(at, std::string::npos) << demo->Output();
    ASSERT_EQ(std::sscanf(demo->Output().c_str() + at, "score at %d %d", &x0, &y0), 2);
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    const auto pointer = [&](int* px, int* py, unsigned* buttons)
    {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        XQueryPointer(x, DefaultRootWindow(x), &root, &child, px, py, &wx, &wy, buttons);
    };
    ASSERT_EQ(Tool("xdotool", {"mousemove", std::to_string(x0), std::to_string(y0)}), 0);
    ASSERT_TRUE(HandledAll(x, demo->Pid()));
    ASSERT_EQ(Tool("xdotool", {"mousedown", "1"}), 0);
    const std::string press = "press " + std::to_string(x0) + " " + std::to_string(y0);
    ASSERT_TRUE(demo->WaitForLine(press, 30000)) << demo->Output();
    // The release, while the program is still busy with the press: the
    // server has made it once it shows the button up.
    ASSERT_EQ(Tool("xdotool", {"mouseup", "1"}), 0);
    int px = 0, py = 0;
    unsigned buttons = Button1Mask;
    ASSERT_TRUE(Until(x, [&] { pointer(&px, &py, &buttons); return (buttons & Button1Mask) == 0; }));
    const int x1 = x0 + 60, y1 = y0 + 40;
    ASSERT_TRUE(demo->Tell("warp " + std::to_string(x1) + " " + std::to_string(y1)));
    ASSERT_TRUE(demo->WaitForLine("warped", 30000)) << demo->Output();
    ASSERT_TRUE(HandledAll(x, demo->Pid()));
    demo->ReadAvailable();
    const std::string after = demo->Output().substr(demo->Output().find("warped"));
    EXPECT_NE(after.find("release " + std::to_string(x1) + " " + std::to_string(y1) + "\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(after.find(" " + std::to_string(x0) + " " + std::to_string(y0) + "\n"), std::string::npos)
        << after;
    pointer(&px, &py, &buttons);
    EXPECT_EQ(px, x1);
    EXPECT_EQ(py, y1);
    XCloseDisplay(x);
}

TEST_F(ScreenTest, AMenuIsOffTheScreenBeforeItsCommandRuns)
{
    auto demo = StartDemo({"--hold", "30"});
    Display* x = XOpenDisplay(display_.c_str());
    ASSERT_NE(x, nullptr);
    const int barY = 28, editX = 45;
    ASSERT_EQ(
        Tool("xdotool", {"mousemove", std::to_string(editX), std::to_string(barY), "click", "1"}),
        0);
    XWindowAttributes popup{};
    ASSERT_TRUE(WaitForSmallestShownWindow(x, &popup)) << "the Edit menu opens";
    // Undo, Copy, Paste, Slow Command: 19 pixels each inside the frame.
    const int frame = (popup.height - 4 * 19) / 2;
    ASSERT_EQ(Tool("xdotool",
                   {"mousemove", std::to_string(popup.x + popup.width / 2),
                    std::to_string(popup.y + frame + 3 * 19 + 9), "sleep", "0.3", "click", "1"}),
              0);
    ASSERT_TRUE(demo->WaitForLine("WM_COMMAND 57700", 5000)) << demo->Output();
    // The command is running now, for a second and a half.
    XWindowAttributes still{};
    EXPECT_FALSE(SmallestShownWindow(x, &still)) << "the menu's window is gone";
    std::vector<std::vector<unsigned long>> during;
    for (int y = popup.y; y < popup.y + popup.height; ++y)
        during.push_back(RootRow(x, popup.x, y, popup.width));
    const unsigned long titleDuring = RootRow(x, editX - 8, barY, 1).at(0);
    // Once it is over, the screen shows what was there all along.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    int differing = 0;
    for (int y = popup.y; y < popup.y + popup.height; ++y)
    {
        const auto after = RootRow(x, popup.x, y, popup.width);
        for (size_t i = 0; i < after.size(); ++i)
            differing += after[i] != during[static_cast<size_t>(y - popup.y)][i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "the place of the menu was drawn before the command";
    EXPECT_EQ(titleDuring, RootRow(x, 600, barY, 1).at(0)) << "the Edit title was plain";
    XCloseDisplay(x);
}

// A modal dialog closed, Escape or OK: the screen shows what it covered
// before the dialog's caller goes on, not once the caller is done.
TEST_F(ScreenTest, WhatAClosedDialogCoveredShowsBeforeItsCallerGoesOn)
{
    for (const char* key : {"Escape", "Return"})
    {
        SCOPED_TRACE(key);
        auto demo = StartDemo({"--dialog", "--busy-after-dialog", "--hold", "600"}, true);
        ASSERT_TRUE(demo->WaitForLine("dialog shown", kStepBoundMs)) << demo->Output();
        Display* x = XOpenDisplay(display_.c_str());
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(HandledAll(x, demo->Pid()));
        XWindowAttributes dialog{};
        ASSERT_TRUE(SmallestShownWindow(x, &dialog)) << "the dialog shows";
        ASSERT_EQ(Tool("xdotool", {"key", key}), 0);
        // The caller works on the dialog's answer now and shows nothing more.
        ASSERT_TRUE(demo->WaitForLine("busy", kStepBoundMs)) << demo->Output();
        XWindowAttributes still{};
        EXPECT_FALSE(SmallestShownWindow(x, &still)) << "the dialog's window is gone";
        std::vector<std::vector<unsigned long>> during;
        for (int y = dialog.y; y < dialog.y + dialog.height; ++y)
            during.push_back(RootRow(x, dialog.x, y, dialog.width));
        ASSERT_TRUE(demo->Tell("go on"));
        ASSERT_TRUE(demo->WaitForLine("free", kStepBoundMs)) << demo->Output();
        ASSERT_TRUE(HandledAll(x, demo->Pid()));
        int differing = 0;
        for (int y = dialog.y; y < dialog.y + dialog.height; ++y)
        {
            const auto after = RootRow(x, dialog.x, y, dialog.width);
            for (size_t i = 0; i < after.size(); ++i)
                differing += after[i] != during[static_cast<size_t>(y - dialog.y)][i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << "the dialog's place was drawn only after its caller went on";
        XCloseDisplay(x);
        demo.reset();
    }
}

} // namespace screen_xvfb_test

#include "tests/XMacrosEnd.h"
