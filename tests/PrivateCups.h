#pragma once
// A print scheduler of the test's own: cupsd started in a temporary folder,
// listening only on a socket there, with one queue whose jobs a filter
// passes on unchanged to a file. It runs as the test's user (root or not);
// the machine's own scheduler, queues and settings are never used.
#include "win/library.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace private_cups
{

inline constexpr const char* kCupsd = "/usr/sbin/cupsd";
inline constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

// A queue of three papers: Letter and A4 with edges, and a size the
// program's paper table lacks. @FILTER@ becomes the pass-through filter.
inline constexpr const char* kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "VELTEST.PPD"
*Manufacturer: "Velmora"
*Product: "(Velmora Test)"
*ModelName: "Velmora Test"
*ShortNickName: "Velmora Test"
*NickName: "Velmora Test"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 @FILTER@"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Odd/Odd: "<</PageSize[300 400]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Odd/Odd: "<</PageSize[300 400]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea Letter/US Letter: "18 36 594 756"
*ImageableArea A4/A4: "18 36 577 806"
*ImageableArea Odd/Odd: "0 0 300 400"
*DefaultPaperDimension: A4
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
*PaperDimension Odd/Odd: "300 400"
)PPD";

inline bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its arguments (no shell); its exit status, or -1.
inline int RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a command prints on standard output and error.
inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

inline bool OnPath(const char* program)
{
    return !Output(std::string("command -v ") + program).empty();
}

// Why the scheduler cannot run here (a program missing), or empty.
inline std::string MissingPrograms()
{
    if (::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0)
        return "cupsd and lpadmin are not installed (packages cups-daemon and cups-client)";
    if (!OnPath("pdfinfo") || !OnPath("pdftoppm"))
        return "pdfinfo and pdftoppm are not installed (package poppler-utils)";
    return {};
}

inline bool Answers(const std::string& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// libcups keeps the server it first used; point it at ours (or back).
inline void UseServer(const char* server)
{
    if (server)
        ::setenv("CUPS_SERVER", server, 1);
    else
        ::unsetenv("CUPS_SERVER");
    if (win::HMODULE cups = win::LoadLibrary("libcups.so.2"))
        if (auto set =
                reinterpret_cast<void (*)(const char*)>(win::GetProcAddress(cups, "cupsSetServer")))
            set(server);
}

// The user and group the scheduler runs its filters as: its own unless it
// runs as root, where the scheduler's default user is kept.
inline std::string RunAsLines()
{
    if (::geteuid() == 0)
        return "SystemGroup root\n";
    const passwd* user = ::getpwuid(::geteuid());
    const group* grp = ::getgrgid(::getegid());
    const std::string u = user ? user->pw_name : std::to_string(::geteuid());
    const std::string g = grp ? grp->gr_name : std::to_string(::getegid());
    return "User " + u + "\nGroup " + g + "\nSystemGroup " + g + "\n";
}

class Scheduler
{
  public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler() { Stop(); }

    // Starts the scheduler and adds the queue, its jobs written to JobFile();
    // empty when done, else what failed.
    std::string Start(const std::string& queue)
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "velmora-cups-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return "no temporary folder";
        dir_ = pattern;
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* sub : {"spool", "cache", "state", "tmp", "out"})
            fs::create_directory(dir_ + "/" + sub);
        for (const char* open : {"tmp", "out"})
            fs::permissions(dir_ + "/" + open, fs::perms::all | fs::perms::sticky_bit);
        socket_ = dir_ + "/cups.sock";
        if (!WriteText(dir_ + "/cupsd.conf",
                       "Listen " + socket_ +
                           "\nBrowsing No\nLogLevel debug\nDefaultAuthType None\n"
                           "WebInterface No\n<Location />\n  Order allow,deny\n"
                           "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                           "    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n") ||
            !WriteText(dir_ + "/cups-files.conf",
                       "ServerRoot " + dir_ + "\nRequestRoot " + dir_ + "/spool\nCacheDir " + dir_ +
                           "/cache\nStateDir " + dir_ + "/state\nTempDir " + dir_ +
                           "/tmp\nErrorLog " + dir_ + "/error_log\nAccessLog " + dir_ +
                           "/access_log\nPageLog " + dir_ + "/page_log\nPrintcap " + dir_ +
                           "/printcap\nFileDevice Yes\n" + RunAsLines()))
            return "cannot write the scheduler's configuration";
        const std::string filter = dir_ + "/passthru";
        if (!WriteText(filter, "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n"))
            return "cannot write the filter";
        fs::permissions(filter, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        std::string ppd = kPpd;
        ppd.replace(ppd.find("@FILTER@"), 8, filter);
        if (!WriteText(dir_ + "/test.ppd", ppd))
            return "cannot write the queue's description";
        output_ = dir_ + "/out/job.pdf";
        // Watched before any job can write it.
        watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch_ < 0 || ::inotify_add_watch(watch_, (dir_ + "/out").c_str(), IN_CLOSE_WRITE) < 0)
            return "cannot watch the queue's folder";

        pid_ = fork();
        if (pid_ == 0)
        {
            ::setsid();
            const std::string conf = dir_ + "/cupsd.conf";
            const std::string files = dir_ + "/cups-files.conf";
            execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0)
            return "cannot start cupsd";
        // The scheduler says nothing when it is ready: ask until it answers.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Answers(socket_) && std::chrono::steady_clock::now() < until && Running())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Answers(socket_))
            return "the private scheduler did not answer:\n" + LogTail();
        if (RunProgram({kLpadmin, "-h", socket_, "-p", queue, "-E", "-v", "file://" + output_, "-P",
                        dir_ + "/test.ppd"}) != 0)
            return "lpadmin could not add the queue:\n" + LogTail();
        UseServer(socket_.c_str());
        serving_ = true;
        return {};
    }

    void Stop()
    {
        if (serving_)
            UseServer(nullptr);
        serving_ = false;
        if (pid_ > 0)
        {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (watch_ >= 0)
            ::close(watch_);
        watch_ = -1;
        if (!dir_.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

    // Waits until the queue's file is written and closed: the job is on
    // paper. False when that does not happen within the limit (a failure).
    bool WaitForJob(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, "job.pdf") == 0)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd wait{watch_, POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
        }
    }

    bool Running()
    {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }
    std::string ErrorLog() const { return ReadText(dir_ + "/error_log"); }
    // The end of the log, for a failure's message.
    std::string LogTail() const
    {
        const std::string log = ErrorLog();
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }
    const std::string& Folder() const { return dir_; }
    const std::string& JobFile() const { return output_; }

  private:
    std::string dir_;
    std::string socket_;
    std::string output_;
    pid_t pid_ = -1;
    int watch_ = -1;
    bool serving_ = false;
};

} // namespace private_cups
