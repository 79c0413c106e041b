#pragma once
// Tests of the program on a real X server: child processes, the Xvfb
// display they share, and screenshots read as a user sees the screen.
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// After the test framework, whose names the X headers' macros would hit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace xvfb_test
{

// A window the tests ask about may close in between (the splash, a menu):
// a question about a window that is gone is no fault of the test's, and
// must not end the test program as X's own handler would.
inline int (*gDefaultXErrorHandler)(Display*, XErrorEvent*) = nullptr;
inline int IgnoreGoneWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    return gDefaultXErrorHandler ? gDefaultXErrorHandler(display, error) : 0;
}
inline const bool kGoneWindowsIgnored = [] {
    gDefaultXErrorHandler = XSetErrorHandler(IgnoreGoneWindows);
    return true;
}();

inline bool HasTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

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
    long Pid() const { return static_cast<long>(pid_); }
    // Reads output until it holds text; false after the timeout.
    bool WaitFor(const std::string& text, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output_.find(text) == std::string::npos)
        {
            if (closed_)
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            Read(static_cast<int>(left));
        }
        return true;
    }
    // Takes what arrives within the time.
    void Read(int timeoutMs)
    {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_, buffer, sizeof buffer)) > 0)
            output_.append(buffer, static_cast<size_t>(n));
        closed_ = closed_ || n == 0;
    }
    // Reads output until the process closes it, then takes its end: its
    // exit code, or -1 when it is still running after the time or was
    // ended by a signal.
    int Finish(int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!closed_ && pid_ > 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return -1;
            Read(static_cast<int>(left));
        }
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool closed_ = false; // the process closed its output
    std::string output_;
};

inline std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& set)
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

// The pixels of an image read from the server, row by row: straight from
// its memory when it holds 32-bit pixels in this machine's order (Xvfb's
// 24-bit screens do), else one by one.
inline std::vector<std::uint32_t> PixelsOf(XImage* image, int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        std::endian::native == std::endian::little;
    for (int y = 0; y < height; ++y)
    {
        std::uint32_t* out = pixels.data() + static_cast<size_t>(y) * width;
        if (direct)
        {
            std::memcpy(out, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                        static_cast<size_t>(width) * 4);
            for (int x = 0; x < width; ++x)
                out[x] &= 0xFFFFFF;
        }
        else
        {
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    return pixels;
}

// A connection to the display. A busy server may turn a connection away
// for a moment (its queue of waiting connections is full): try again for a
// while before giving up.
inline Display* OpenDisplay(const std::string& display)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;)
    {
        if (Display* x = XOpenDisplay(display.c_str()))
            return x;
        if (std::chrono::steady_clock::now() > until)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

inline Shot TakeScreenshot(const std::string& display)
{
    Shot shot;
    Display* x = OpenDisplay(display);
    if (!x)
        return shot;
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    XGetWindowAttributes(x, root, &attributes);
    XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes,
                              ZPixmap);
    if (image)
    {
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.pixels = PixelsOf(image, shot.width, shot.height);
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return shot;
}

// Xvfb tells the display it chose on a line of its own, among its messages;
// empty when it did not start.
inline std::string DisplayOf(Process& server)
{
    if (!server.Started())
        return "";
    std::string number;
    for (int wait = 0; wait < 400 && number.empty(); ++wait)
    {
        server.Read(50);
        const std::string out = server.Output();
        size_t start = 0;
        for (size_t end = out.find('\n'); end != std::string::npos && number.empty();
             start = end + 1, end = out.find('\n', start))
        {
            const std::string line = out.substr(start, end - start);
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                number = line;
        }
    }
    return number.empty() ? "" : ":" + number;
}

inline bool IsWhite(std::uint32_t c)
{
    return c == 0xFFFFFF;
}
inline bool IsDark(std::uint32_t c)
{
    return ((c >> 16) & 0xFF) < 64 && ((c >> 8) & 0xFF) < 64 && (c & 0xFF) < 64;
}
// The splash picture's navy ground.
inline bool IsSplashGround(std::uint32_t c)
{
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r < 40 && g < 50 && b > 60 && b < 100;
}

// How long one step of the program may take on a busy machine: a bound for
// failing, never a time to wait.
constexpr int kStepBoundMs = 60000;

// Waits until the condition holds, looking again every 50 ms; false once
// the bound passed.
template <typename Condition> bool Eventually(Condition condition, int boundMs = kStepBoundMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The windows shown on the root, and whether one of them has the keyboard.
// Menus are counted apart: windows at least 40 pixels tall (tool tips are
// not) and narrower than the frame.
struct ShownWindows
{
    int count = 0;
    int menus = 0;
    bool keyboard = false;
};

inline ShownWindows WindowsShown(const std::string& display)
{
    ShownWindows shown;
    Display* x = OpenDisplay(display);
    if (!x)
        return shown;
    Window root = 0, parent = 0, *children = nullptr, focus = 0;
    unsigned count = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
    {
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
            {
                ++shown.count;
                shown.menus += a.height >= 40 && a.width < 800 ? 1 : 0;
                shown.keyboard = shown.keyboard || children[i] == focus;
            }
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(x);
    return shown;
}

// The programs this test starts answer whether they have handled the input
// sent to them (the screen's answers: VELMORA_SCREEN_ANSWERS).
inline const bool kProgramsAnswer = [] {
    setenv("VELMORA_SCREEN_ANSWERS", "1", 1);
    return true;
}();

// A program still running (not ended, nor ended and not yet waited for).
inline bool ProcessRuns(long pid)
{
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr)
        return false;
    char state = 'Z';
    const bool read = std::fscanf(stat, "%*d (%*[^)]) %c", &state) == 1;
    std::fclose(stat);
    return read && state != 'Z' && state != 'X';
}

inline long CardinalOf(Display* x, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(x, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            value = *reinterpret_cast<const long*>(data);
        XFree(data);
    }
    return value;
}

// The answers of the programs running on the display, by property;
// `ever` tells whether any program (one that has ended, too) answered there.
inline std::vector<Atom> Answerers(Display* x, Window root, bool* ever = nullptr)
{
    std::vector<Atom> answerers;
    int count = 0;
    Atom* properties = XListProperties(x, root, &count);
    for (int i = 0; i < count; ++i)
    {
        char* name = XGetAtomName(x, properties[i]);
        if (name == nullptr)
            continue;
        const std::string text = name;
        XFree(name);
        const std::string prefix = "_VELMORA_ANSWER_";
        if (text.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (ever)
            *ever = true;
        if (ProcessRuns(std::strtol(text.c_str() + prefix.size(), nullptr, 10)))
            answerers.push_back(properties[i]);
    }
    if (properties)
        XFree(properties);
    return answerers;
}

// Whether any program answered on the display so far.
inline bool ProgramsAnswered(const std::string& display)
{
    Display* x = OpenDisplay(display);
    if (x == nullptr)
        return false;
    bool ever = false;
    Answerers(x, DefaultRootWindow(x), &ever);
    XCloseDisplay(x);
    return ever;
}

// Asks every program on the display whether it has handled the input sent
// so far, and waits for their answers: each answers once it has handled
// all that came before the question and waits for input again.
// `answering` tells whether a program answered on the display before the
// input was sent: when none did (it shows no window yet), the first to
// answer is waited for; when one did, it may have ended since (the input
// closed it, and the server cleared its properties when its last client
// left), and only those still running answer.
inline void WaitUntilHandled(const std::string& display, const std::string& input, bool answering)
{
    Display* x = OpenDisplay(display);
    ASSERT_NE(x, nullptr) << "no display " << display;
    const Window root = DefaultRootWindow(x);
    XSelectInput(x, root, PropertyChangeMask);
    const Atom ask = XInternAtom(x, "_VELMORA_ASK", False);
    const long question = std::max(CardinalOf(x, root, ask), 0L) + 1;
    XChangeProperty(x, root, ask, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&question), 1);
    XSync(x, False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepBoundMs);
    for (;;)
    {
        // A program that ended answers no more.
        const std::vector<Atom> answerers = Answerers(x, root);
        bool all = answering || !answerers.empty();
        for (Atom answer : answerers)
            all = all && CardinalOf(x, root, answer) >= question;
        if (all)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
        {
            std::string late;
            for (Atom answer : answerers)
            {
                char* name = XGetAtomName(x, answer);
                late += std::string(" ") + (name ? name : "?") + "=" + std::to_string(CardinalOf(x, root, answer));
                if (name)
                    XFree(name);
            }
            ADD_FAILURE() << "the program did not handle " << input << " within " << kStepBoundMs
                          << " ms (question " << question << "; answers:" << late << ")";
            break;
        }
        // Answers come as property changes; a program's end comes as none,
        // so its process is looked at again now and then.
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        if (XPending(x) == 0)
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 250)));
        while (XPending(x) > 0)
        {
            XEvent e;
            XNextEvent(x, &e);
        }
    }
    XCloseDisplay(x);
}

// The screen once every program on the display has handled all the input
// sent so far and painted what it did (the programs' answer), taken after
// that answer: never after a wait or a look at the pixels. `before` is the
// screen the step started from; a step that must change the screen checks
// that itself.
inline Shot SettledShot(const std::string& display, const Shot& before)
{
    (void)before;
    WaitUntilHandled(display, "the input so far", ProgramsAnswered(display));
    return TakeScreenshot(display);
}

// Where the pointer is on the screen; false when the display cannot say.
inline bool PointerAt(const std::string& display, int* x, int* y)
{
    Display* d = OpenDisplay(display);
    if (!d)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    const bool ok = XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY,
                                  &windowX, &windowY, &mask);
    XCloseDisplay(d);
    if (ok)
    {
        *x = rootX;
        *y = rootY;
    }
    return ok;
}

namespace detail
{
inline bool IsCoordinate(const std::string& a)
{
    std::size_t i = a.size() > 1 && a[0] == '-' ? 1 : 0;
    if (i == a.size())
        return false;
    for (; i < a.size(); ++i)
        if (a[i] < '0' || a[i] > '9')
            return false;
    return true;
}

// The screen points where a command's buttons are pressed ("click",
// "mousedown"), in order, as far as its arguments tell: after an absolute
// "mousemove X Y", or where the pointer was before the command; unknown
// (false) after any other kind of move.
struct Presses
{
    bool any = false;
    bool known = true;
    int firstX = 0, firstY = 0;
    int lastX = 0, lastY = 0;
};
inline Presses PressesOf(const std::vector<std::string>& args, int pointerX, int pointerY,
                         bool pointerKnown)
{
    Presses p;
    int x = pointerX, y = pointerY;
    bool at = pointerKnown;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (a == "mousemove")
        {
            if (i + 2 < args.size() && IsCoordinate(args[i + 1]) && IsCoordinate(args[i + 2]))
            {
                x = std::stoi(args[i + 1]);
                y = std::stoi(args[i + 2]);
                i += 2;
            }
            else
                at = false;
        }
        else if (a.rfind("mousemove", 0) == 0)
            at = false;
        else if (a == "click" || a == "mousedown")
        {
            if (!p.any)
            {
                p.firstX = x;
                p.firstY = y;
            }
            p.any = true;
            p.known = p.known && at;
            p.lastX = x;
            p.lastY = y;
        }
    }
    return p;
}
} // namespace detail

inline void RunXdotool(const std::string& display, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Two presses of a button closer together in time than the double-click
    // time, and in place, are one double click: a button is pressed or let
    // go no sooner than this after the last button was, as a hand clicks
    // twice, unless the press is well away from the last one (which can
    // then be no double click). The time counts from when the program had
    // handled the last button, not from when it was sent.
    using Clock = std::chrono::steady_clock;
    static Clock::time_point lastButton;
    static bool lastPressKnown = false;
    static int lastPressX = 0, lastPressY = 0;
    bool button = false;
    for (const std::string& a : args)
        button = button || a == "click" || a == "mousedown" || a == "mouseup";
    constexpr auto kBetweenClicks = std::chrono::milliseconds(700);
    // Well beyond the double-click rectangle.
    constexpr int kAway = 16;
    detail::Presses presses;
    if (button)
    {
        int x = 0, y = 0;
        const bool pointerKnown = PointerAt(display, &x, &y);
        presses = detail::PressesOf(args, x, y, pointerKnown);
        const bool away = presses.any && presses.known && lastPressKnown &&
                          (std::abs(presses.firstX - lastPressX) > kAway ||
                           std::abs(presses.firstY - lastPressY) > kAway);
        if (!away)
            std::this_thread::sleep_until(lastButton + kBetweenClicks);
    }
    if (presses.any)
    {
        lastPressKnown = presses.known;
        lastPressX = presses.lastX;
        lastPressY = presses.lastY;
    }
    const bool answering = ProgramsAnswered(display);
    Process tool(argv, EnvironmentWith({{"DISPLAY", display}}));
    ASSERT_TRUE(tool.Started()) << "xdotool is missing (install the packages of deps/apt.txt)";
    // xdotool has sent its input to the server when it ends.
    std::string command = "xdotool";
    for (const std::string& a : args)
        command += " " + a;
    ASSERT_EQ(tool.Finish(kStepBoundMs), 0) << command << ": " << tool.Output();
    // After a click, a key, typing or a move with the button held (a drag)
    // the tests look at the screen: the programs have handled the input and
    // shown its effect first. Other pointer moves and window sizes need no
    // answer: what follows them waits for their events.
    static bool buttonHeld = false;
    bool answer = false;
    for (const std::string& a : args)
    {
        answer = answer || a == "click" || a == "mousedown" || a == "mouseup" || a == "key" ||
                 a == "type" || (a == "mousemove" && buttonHeld);
        if (a == "mousedown")
            buttonHeld = true;
        else if (a == "mouseup")
            buttonHeld = false;
    }
    if (answer)
        WaitUntilHandled(display, command, answering);
    if (button)
        lastButton = Clock::now();
}

// The screen rectangle of the first shown top-level window whose title
// matches the pattern (xdotool's regular expression). With wait, xdotool
// waits for such a window to appear; without, the question is asked once.
inline bool ShownWindowRect(const std::string& display, const std::string& pattern, win::RECT* rect,
                            bool wait = true)
{
    std::vector<std::string> search{"xdotool", "search"};
    if (wait)
        search.push_back("--sync");
    search.insert(search.end(), {"--onlyvisible", "--name", pattern});
    Process searching(search, EnvironmentWith({{"DISPLAY", display}}));
    if (!searching.Started() || !searching.WaitFor("\n", wait ? 15000 : 5000))
        return false;
    const std::string found = searching.Output();
    const std::string id = found.substr(0, found.find('\n'));
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return false;
    Process geometry({"xdotool", "getwindowgeometry", id}, EnvironmentWith({{"DISPLAY", display}}));
    if (!geometry.Started() || !geometry.WaitFor("Geometry:", 15000) || !geometry.WaitFor("\n", 15000))
        return false;
    const std::string text = geometry.Output();
    int x = 0, y = 0, w = 0, h = 0;
    const std::size_t position = text.find("Position: ");
    const std::size_t size = text.find("Geometry: ");
    if (position == std::string::npos || size == std::string::npos ||
        std::sscanf(text.c_str() + position, "Position: %d,%d", &x, &y) != 2 ||
        std::sscanf(text.c_str() + size, "Geometry: %dx%d", &w, &h) != 2)
        return false;
    *rect = {x, y, x + w, y + h};
    return true;
}

// The shown windows on the root, with their ids and screen rectangles.
struct TopWindow
{
    unsigned long id;
    win::RECT rect;
};

inline std::vector<TopWindow> ShownTopWindows(const std::string& display)
{
    std::vector<TopWindow> out;
    Display* x = OpenDisplay(display);
    if (!x)
        return out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
    {
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
                out.push_back({children[i], {a.x, a.y, a.x + a.width, a.y + a.height}});
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(x);
    return out;
}

// The window shown now that was not among before.
inline bool NewWindow(const std::vector<TopWindow>& before, const std::vector<TopWindow>& now,
                      win::RECT* rect)
{
    for (const TopWindow& w : now)
        if (std::none_of(before.begin(), before.end(), [&](const TopWindow& b) { return b.id == w.id; }))
        {
            *rect = w.rect;
            return true;
        }
    return false;
}

// A click of the first button at the screen point.
inline void ClickOnScreen(const std::string& display, int x, int y)
{
    RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(y)});
    RunXdotool(display, {"click", "1"});
}

// With VELMORA_KEEP_PICTURES=DIR, the whole screen of a step as DIR/name.png.
inline void KeepScreen(const Shot& shot, const char* name)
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

// The view's client area on the screen, found in a screenshot of the
// maximised score window: the white area between the tool bars and the
// scroll bars.
struct ClientArea
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

inline ClientArea FindClientArea(const Shot& shot)
{
    ClientArea area;
    const int x = 8;
    int y = 100;
    while (y < shot.height && !IsWhite(shot.At(x, y)))
        ++y;
    area.top = y;
    // The page's margin runs white down to the horizontal scroll bar.
    while (y < shot.height && IsWhite(shot.At(x, y)))
        ++y;
    area.bottom = y;
    // A screen not painted yet has no white ground to measure.
    if (area.top + 4 >= shot.height)
        return ClientArea{};
    // From the right: past the vertical scroll bar to a long white run.
    const int row = area.top + 4;
    int right = shot.width - 1;
    for (int run = 0; right > 0 && run < 16; --right)
        run = IsWhite(shot.At(right, row)) ? run + 1 : 0;
    area.right = right + 17;
    area.left = 0;
    return area;
}

// Xvfb, and the program on a score shown on it.
struct ProgramSession
{
    std::unique_ptr<Process> server;
    std::unique_ptr<Process> app;
    std::string display;
    // The screen once the splash went and the score window settled.
    Shot shot;
};

// Starts Xvfb and the program on the score, and returns once the program
// told what it opened, the splash went and the maximised score window
// settled.
inline void StartProgramSession(ProgramSession* session, const std::string& program,
                                const std::string& score,
                                const std::string& opened = "3 staves, 17 measures, 2 page(s)")
{
    session->server = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(session->server->Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    session->display = DisplayOf(*session->server);
    ASSERT_FALSE(session->display.empty()) << session->server->Output();
    session->app = std::make_unique<Process>(
        std::vector<std::string>{program, score},
        EnvironmentWith({{"DISPLAY", session->display},
                         {"WAYLAND_DISPLAY", ""},
                         {"VELMORA_TEST", ""},
                         {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(session->app->Started());
    ASSERT_TRUE(session->app->WaitFor(opened, 30000)) << session->app->Output();
    ASSERT_TRUE(Eventually([&] {
        const Shot shot = TakeScreenshot(session->display);
        if (shot.Count(0, 0, shot.width, shot.height, IsSplashGround) != 0 ||
            shot.Count(0, 120, 640, 700, IsDark) <= 3000)
            return false;
        const ClientArea area = FindClientArea(shot);
        return area.right - area.left > 600 && area.bottom - area.top > 600;
    })) << "the score window did not show";
    session->shot = SettledShot(session->display, Shot{});
}

} // namespace xvfb_test
