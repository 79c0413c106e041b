// One instance per user: a real second Velmorax hands its file to a server
// in this process, raw clients send bad requests, and the program's own
// start-up and "/unregister" run as processes against temporary folders.
#include "SettingsFixture.h"
#include "tests/XvfbScreen.h"

#include "model/ScoreFileLock.h"

#include "shell/SettingsStore.h"
#include "shell/Startup.h"
#include "win/handover.h"
#include "win/messages.h"
#include "win/window.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace hand_over_test
{

namespace
{
struct ProgramRun
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with an argument vector; the store is the one under
// XDG_CONFIG_HOME, not the test runner's. Headless unless an X display is
// given.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& scratch,
                      const std::string& display = "")
{
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VELMORA_TEST=", 13) != 0 &&
            std::strncmp(*e, "VELMORA_REGISTRY_DIR=", 21) != 0 &&
            std::strncmp(*e, "VELMORA_HEADLESS=", 17) != 0 &&
            std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
            env.emplace_back(*e);
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = scratch + "/out.txt";
    const std::string err = scratch + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Contents(out);
    run.err = Contents(err);
    return run;
}

// The raw answer to raw bytes, as any local client would get it.
std::string RawRequest(const std::string& path, const std::string& bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        return "<no connection>";
    }
    // Sent bytes end with the client closing its side; with none it stays
    // silent until the server gives up.
    if (!bytes.empty())
    {
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
    }
    std::string answer;
    char buffer[64];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

win::LRESULT ProbeProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

// The screen name of an X display as the program gives it.
std::string ScreenOf(const std::string& display)
{
    return "x11:" + display;
}
// A screen no test runs on.
const std::string kScreen = "x11:nowhere:4747";

class HandOverTest : public SettingsTest
{
  protected:
    // An X server of the test's own for starts that show a window.
    void StartScreen()
    {
        xvfb_ = std::make_unique<xvfb_test::Process>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24",
                                     "-nolisten", "tcp", "-noreset"},
            xvfb_test::EnvironmentWith({}));
        ASSERT_TRUE(xvfb_->Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
        display_ = xvfb_test::DisplayOf(*xvfb_);
        ASSERT_FALSE(display_.empty()) << xvfb_->Output();
    }

    void SetUp() override
    {
        SettingsTest::SetUp();
        win::WNDCLASSEX probe;
        probe.lpfnWndProc = ProbeProc;
        probe.lpszClassName = "HandOverProbe";
        win::RegisterClassEx(&probe);
        window_ = win::CreateWindowEx(0, "HandOverProbe", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        socket_ = win::HandOverSocketPath(HandOverServerName(kScreen).c_str());
        score_ = root_ / "my score.vl";
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score_);
    }
    void TearDown() override
    {
        win::StopHandOverServer(server_);
        TakeOpened();
        win::DestroyWindow(window_);
        SettingsTest::TearDown();
    }
    void Serve(bool accept)
    {
        win::HWND window = window_;
        server_ = win::StartHandOverServer(socket_, [window, accept](const std::string& request) {
            return accept ? static_cast<win::DWORD>(AnswerHandOver(request.c_str(), window))
                          : win::DWORD{0};
        });
        ASSERT_NE(server_, nullptr);
    }
    // The paths posted to the window as File Open.
    std::vector<std::string> TakeOpened()
    {
        std::vector<std::string> paths;
        win::MSG msg;
        while (win::PeekMessage(&msg, window_, 0, 0, win::PM_REMOVE))
            if (msg.message == win::WM_COMMAND && msg.wParam == kFileOpenCommand)
            {
                char* path = reinterpret_cast<char*>(msg.lParam);
                paths.emplace_back(path);
                std::free(path);
            }
        return paths;
    }

    std::unique_ptr<xvfb_test::Process> xvfb_;
    std::string display_;
    win::HWND window_ = nullptr;
    win::HandOverServer* server_ = nullptr;
    std::string socket_;
    std::string score_;
};

TEST_F(HandOverTest, ASecondStartOnTheSameScreenHandsItsFileToTheRunningInstance)
{
    ASSERT_NO_FATAL_FAILURE(StartScreen());
    // The instance that serves stands for the program on that screen.
    socket_ = win::HandOverSocketPath(HandOverServerName(ScreenOf(display_)).c_str());
    Serve(true);
    struct stat st;
    ASSERT_EQ(::stat((root_ / "runtime/velmora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The same screen however the display is spelt.
    for (const std::string& display : {display_, display_ + ".0", "unix" + display_})
    {
        SCOPED_TRACE(display);
        const ProgramRun run = RunProgram({score_}, root_.path(), display);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("opened by the running Velmora"), std::string::npos) << run.out;
        const std::vector<std::string> opened = TakeOpened();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], std::filesystem::canonical(score_).string());
    }

    // A file that is not there: the user hears why, and no second window
    // opens (the run ends).
    const std::string gone = root_ / "gone.vl";
    const ProgramRun missing = RunProgram({gone}, root_.path(), display_);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(gone + ": not opened: there is no such score file."),
              std::string::npos)
        << missing.err;
    EXPECT_TRUE(TakeOpened().empty());

    // Page pictures never hand over, and a window holding the score does
    // not keep them from reading it.
    const win::HANDLE held = LockScoreFile(score_.c_str());
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held, FileLockTaken());
    const std::string png = root_ / "page.png";
    for (const std::string& display : {display_, std::string()})
    {
        SCOPED_TRACE(display.empty() ? "headless" : display);
        std::filesystem::remove(png);
        const ProgramRun picture =
            RunProgram({score_, "--page", "1", "--png", png}, root_.path(), display);
        EXPECT_EQ(picture.status, 0) << picture.err;
        EXPECT_TRUE(std::filesystem::exists(png));
        EXPECT_TRUE(TakeOpened().empty());
    }
    ReleaseScoreFileLock(held);
    // Nor does it join the recent-file list.
    char text[520];
    ReadSettingString("PickList", "PreviousFile1", "<none>", text, sizeof text);
    EXPECT_STREQ(text, "<none>");
}

// Starts without a window of their own never hand over: a headless run
// opens the file itself, whatever runs on a screen.
TEST_F(HandOverTest, AHeadlessStartNeverHandsOver)
{
    for (const std::string& screen : {kScreen, ScreenOf(":0"), std::string("wayland:wayland-0")})
    {
        SCOPED_TRACE(screen);
        socket_ = win::HandOverSocketPath(HandOverServerName(screen).c_str());
        Serve(true);
        const ProgramRun run = RunProgram({score_}, root_.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, score_ + ": 3 staves, 17 measures, 2 page(s)\n");
        EXPECT_TRUE(TakeOpened().empty());
        win::StopHandOverServer(server_);
        server_ = nullptr;
    }
    // A window of another run holding the score: the headless run reads it
    // all the same, and leaves the window's recent-file list alone.
    const std::string other = root_ / "other.vl";
    std::filesystem::copy_file(score_, other);
    char before[520];
    ReadSettingString("PickList", "PreviousFile1", "<none>", before, sizeof before);
    const win::HANDLE held = LockScoreFile(other.c_str());
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held, FileLockTaken());
    const ProgramRun locked = RunProgram({other}, root_.path());
    ReleaseScoreFileLock(held);
    EXPECT_EQ(locked.status, 0) << locked.out << locked.err;
    EXPECT_EQ(locked.out, other + ": 3 staves, 17 measures, 2 page(s)\n") << locked.err;
    char after[520];
    ReadSettingString("PickList", "PreviousFile1", "<none>", after, sizeof after);
    EXPECT_STREQ(after, before);
}

// A headless run of an imported file describes the new score and ends: the
// score is changed (nobody saved it), and with nobody to ask it is closed
// unsaved, leaving the file as it was.
TEST_F(HandOverTest, AHeadlessImportIsDescribedAndClosedUnsaved)
{
    const std::string niff = root_.path() + "/two-parts.nif";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/niff/two-parts.nif", niff);
    const std::string before = Contents(niff);
    const ProgramRun run = RunProgram({niff}, root_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, niff + ": 2 staves, 4 measures, 2 page(s)\n") << run.err;
    EXPECT_EQ(Contents(niff), before);
}

// Each screen has its own instance: a start on another display opens its
// own window instead of handing its file to this one.
TEST_F(HandOverTest, AStartOnAnotherScreenOpensItsOwnWindow)
{
    ASSERT_NO_FATAL_FAILURE(StartScreen());
    socket_ = win::HandOverSocketPath(HandOverServerName(ScreenOf(display_ + "7")).c_str());
    Serve(true);
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    xvfb_test::Process app({program, score_},
                           xvfb_test::EnvironmentWith({{"DISPLAY", display_},
                                                       {"WAYLAND_DISPLAY", ""},
                                                       {"VELMORA_TEST", ""},
                                                       {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(app.Started());
    EXPECT_TRUE(app.WaitFor("3 staves, 17 measures, 2 page(s)", 60000)) << app.Output();
    EXPECT_EQ(app.Output().find("opened by the running Velmora"), std::string::npos);
    EXPECT_TRUE(TakeOpened().empty());
    // The window serves its own screen: a start there hands over to it.
    const std::string second = root_ / "second.vl";
    std::filesystem::copy_file(score_, second);
    const ProgramRun run = RunProgram({second}, root_.path(), display_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("opened by the running Velmora"), std::string::npos) << run.out;
    EXPECT_TRUE(app.WaitFor("second.vl: 3 staves", 60000)) << app.Output();
}

TEST_F(HandOverTest, ARefusedHandOverEndsWithItsReason)
{
    ASSERT_NO_FATAL_FAILURE(StartScreen());
    socket_ = win::HandOverSocketPath(HandOverServerName(ScreenOf(display_)).c_str());
    Serve(false);
    const ProgramRun run = RunProgram({score_}, root_.path(), display_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
}

TEST_F(HandOverTest, BadRequestsAreAnsweredZero)
{
    Serve(true);
    std::filesystem::create_directories(root_ / "folder.vl");
    std::ofstream(root_ / "notes.txt") << "not a score\n";
    const std::string score = std::filesystem::canonical(score_).string();
    const struct
    {
        const char* what;
        std::string bytes;
        std::string answer;
    } cases[] = {
        {"good", "[open(\"" + score + "\")]\n", "32768\n"},
        {"good without a line feed", "[open(\"" + score + "\")]", "32768\n"},
        {"not a command", "hello\n", "0\n"},
        {"relative path", "[open(\"my score.vl\")]\n", "0\n"},
        {"missing file", "[open(\"" + (root_ / "gone.vl") + "\")]\n", "32769\n"},
        {"missing folder", "[open(\"" + (root_ / "gone/x.vl") + "\")]\n", "32769\n"},
        {"a folder", "[open(\"" + (root_ / "folder.vl") + "\")]\n", "0\n"},
        {"a folder taken for a score without its extension",
         "[open(\"" + (root_ / "runtime") + "\")]\n", "32769\n"},
        {"another kind", "[open(\"" + (root_ / "notes.txt") + "\")]\n", "0\n"},
        {"unregister", "/unregister\n", "0\n"},
        {"zero byte", std::string("[open(\"") + score + std::string(1, '\0') + "x\")]\n", "0\n"},
        {"over-long", "[open(\"/" + std::string(6000, 'a') + ".vl\")]\n", "0\n"},
        {"nothing sent in time", "", "0\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RawRequest(socket_, c.bytes), c.answer);
    }
    EXPECT_EQ(TakeOpened().size(), 2u);
}

TEST_F(HandOverTest, OneServerPerSocketAndStaleSocketsAreReplaced)
{
    Serve(true);
    EXPECT_EQ(win::StartHandOverServer(socket_, nullptr), nullptr);
    win::StopHandOverServer(server_);
    server_ = nullptr;
    EXPECT_FALSE(std::filesystem::exists(socket_));

    // A socket left behind by a program that died.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(socket_));

    // Nobody answers there: the program starts by itself.
    const ProgramRun run = RunProgram({score_}, root_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, score_ + ": 3 staves, 17 measures, 2 page(s)\n");
    Serve(true);
}

TEST_F(HandOverTest, HeadlessStartAndUnregisterAsProcesses)
{
    const ProgramRun run = RunProgram({score_}, root_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, score_ + ": 3 staves, 17 measures, 2 page(s)\n");
    const std::string store = Contents(root_ / "config/velmora/HKEY_CURRENT_USER.reg");
    for (const char* value : {"\"CDocument\"", "\"QuickFont63\"", "\"ChordType_15\"",
                              "\"PickListEntries\"", "\"ToolSize\""})
        EXPECT_NE(store.find(value), std::string::npos) << value;
    // The first start and exit leave the default band layout behind.
    const int bands[] = {1001, 1002, 1007, 1005, 1003, 1009, 1011, 1010, 1006, 1004, 1008};
    for (int n = 0; n < 11; ++n)
    {
        const std::string value = "\"RBand" + std::to_string(n) + "\"=\"" +
                                  std::to_string(bands[n]) + ",";
        EXPECT_NE(store.find(value), std::string::npos) << value;
    }
    EXPECT_NE(store.find("\"FloatMainToolBar\"=dword:00000000"), std::string::npos);
    EXPECT_NE(store.find("\"KeepMainToolBar\"=dword:00000001"), std::string::npos);
    const std::string entry = root_ / "data/applications/velmorax.desktop";
    const std::string package = root_ / "data/mime/packages/velmorax.xml";
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(std::filesystem::exists(package));

    const ProgramRun missing = RunProgram({root_ / "absent.vl"}, root_.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");

    // A path longer than any the system takes is refused with a message.
    const ProgramRun tooLong = RunProgram({"/" + std::string(5000, 'p') + ".vl"}, root_.path());
    EXPECT_EQ(tooLong.status, 1);
    EXPECT_EQ(tooLong.out, "");
    EXPECT_NE(tooLong.err.find("The path given is too long."), std::string::npos);

    const ProgramRun unregister = RunProgram({"/unregister"}, root_.path());
    EXPECT_EQ(unregister.status, 0) << unregister.err;
    EXPECT_NE(unregister.err.find("Velmora Version 3 has been unregistered."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(package));
    const std::string classes = Contents(root_ / "config/velmora/HKEY_CLASSES_ROOT.reg");
    EXPECT_EQ(classes.find("VelmoraNotewerks.Manuscript"), std::string::npos);
}
} // namespace

namespace
{
TEST_F(HandOverTest, WithoutAFileTheFirstRecentFileThatExistsOpens)
{
    WriteSettingString("PickList", "PreviousFile1", (root_ / "gone.vl").c_str());
    WriteSettingString("PickList", "PreviousFile2", score_.c_str());
    WriteSettingString("PickList", "PreviousFile3", (root_ / "also gone.vl").c_str());

    // A named file that cannot be opened does not fall back to the list.
    const ProgramRun missing = RunProgram({root_ / "absent.vl"}, root_.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");

    const ProgramRun run = RunProgram({}, root_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, score_ + ": 3 staves, 17 measures, 2 page(s)\n");
    char text[512];
    ReadSettingString("PickList", "PreviousFile1", "", text, sizeof text);
    EXPECT_EQ(std::string(text), score_);
    ReadSettingString("PickList", "PreviousFile2", "<none>", text, sizeof text);
    EXPECT_STREQ(text, "<none>");

    // With "LoadLastFile" off nothing opens.
    WriteSettingDword("Options", "LoadLastFile", 0);
    const ProgramRun off = RunProgram({}, root_.path());
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.out.find(score_), std::string::npos) << off.out;
}
} // namespace

namespace
{
TEST_F(HandOverTest, AScoreADescribingRunReadsStaysOffTheRecentList)
{
    const std::string a = root_ / "a.vl";
    const std::string b = root_ / "b.vl";
    std::filesystem::copy_file(score_, a);
    std::filesystem::copy_file(score_, b);

    // The first start sets the program up as with windows and opens a; the
    // run that then only describes b leaves the list as the window had it.
    ASSERT_EQ(RunProgram({a}, root_.path()).status, 0);
    const ProgramRun second = RunProgram({b}, root_.path());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, b + ": 3 staves, 17 measures, 2 page(s)\n");
    char text[520];
    ReadSettingString("PickList", "PreviousFile1", "", text, sizeof text);
    EXPECT_EQ(std::string(text), a);
    ReadSettingString("PickList", "PreviousFile2", "<none>", text, sizeof text);
    EXPECT_STREQ(text, "<none>");

    const ProgramRun third = RunProgram({}, root_.path());
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(third.out, a + ": 3 staves, 17 measures, 2 page(s)\n");
}
} // namespace

namespace
{
TEST_F(HandOverTest, TheSocketsFolderIsTheUsersAlone)
{
    const std::string folder = root_ / "runtime/velmora";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    Serve(true);
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A client does not talk to a socket in a folder others may enter.
    ::chmod(folder.c_str(), 0777);
    win::DWORD status = 1;
    std::string reason;
    EXPECT_EQ(win::SendHandOver(socket_, "[open(\"" + score_ + "\")]", &status, &reason),
              win::HandOverResult::NoInstance);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(win::SendHandOver(socket_, "[open(\"" + score_ + "\")]", &status, &reason),
              win::HandOverResult::Answered);
    EXPECT_EQ(status, kHandOverAccepted);
    EXPECT_EQ(TakeOpened().size(), 1u);
}
} // namespace

namespace
{
// A score named on the command line that cannot be opened ends the run
// with a failure and the reason the open command gives, before a window
// is made (a folder, a missing file, another kind) or after the reader
// refused it (not a score, cut short).
TEST_F(HandOverTest, AScoreThatCannotBeOpenedEndsTheRunWithItsReason)
{
    std::filesystem::create_directories(root_ / "folder.vl");
    std::filesystem::create_directories(root_ / "bare");
    {
        std::ofstream(root_ / "not a score.vl") << "This is no score at all, only some text.";
        std::ofstream(root_ / "cut short.vl") << "V";
        std::ofstream(root_ / "notes.txt") << "text";
    }
    const struct
    {
        const char* what;
        std::string argument;
        std::string reason;
    } cases[] = {
        {"a folder", root_ / "folder.vl", root_ / "folder.vl" + ": cannot be opened: Is a directory"},
        {"a folder named without extension", root_ / "bare",
         root_ / "bare.vl" + ": cannot be opened: No such file or directory"},
        {"a missing file", root_ / "absent.vl",
         root_ / "absent.vl" + ": cannot be opened: No such file or directory"},
        {"another kind of file", root_ / "notes.txt",
         root_ / "notes.txt" + ": cannot be opened: not a score (.vl) nor a file the program imports"},
        {"not a score", root_ / "not a score.vl", "Not a Velmora file."},
        {"cut short", root_ / "cut short.vl", "Can't read file."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ProgramRun run = RunProgram({c.argument}, root_.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}
} // namespace

namespace
{
// The recent list's paths are read at the length the store gives: one
// longer than the old 520-byte buffer still opens and stays in the list.
TEST_F(HandOverTest, ARecentPathOfAnyLengthOpensAndStays)
{
    const std::string folder = root_ / (std::string(200, 'd') + "/" + std::string(200, 'e'));
    std::filesystem::create_directories(folder);
    const std::string score = folder + "/" + std::string(150, 'f') + ".vl";
    ASSERT_GT(score.size(), 520u);
    std::filesystem::copy_file(score_, score);
    WriteSettingString("PickList", "PreviousFile1", score.c_str());
    WriteSettingString("PickList", "PreviousFile2", score_.c_str());

    const ProgramRun run = RunProgram({}, root_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, score + ": 3 staves, 17 measures, 2 page(s)\n");
    std::string first;
    ASSERT_TRUE(ReadSettingText("PickList", "PreviousFile1", &first));
    EXPECT_EQ(first, score);
}

// A peer of another user is answered 0 and never reaches the window, even
// where the socket's folder was opened to everybody; the server goes on.
TEST_F(HandOverTest, ARequestOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can send as another user";
    Serve(true);
    const std::string folder = root_ / "runtime/velmora";
    ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((root_ / "runtime").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
    const std::string request = "[open(\"" + std::filesystem::canonical(score_).string() + "\")]\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const std::string answer = RawRequest(socket_, request);
        ::_exit(answer == "0\n" ? 0 : answer == "<no connection>" ? 4 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no other user, 4: no connection, 5: not refused";
    EXPECT_TRUE(TakeOpened().empty());
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(RawRequest(socket_, request), "32768\n");
    EXPECT_EQ(TakeOpened().size(), 1u);
}
} // namespace

} // namespace hand_over_test

#include "tests/XMacrosEnd.h"
