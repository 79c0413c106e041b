// Printers against a scheduler of the test's own: cupsd started in a
// temporary folder, listening only on a socket there, with one queue that
// writes its jobs to a file. The system's scheduler is never used.
#include "win/gdi.h"
#include "win/library.h"
#include "win/print.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace win;

namespace
{

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kQueue = "VelmoraTest";

// Three papers: Letter and A4 with edges, and a size the table lacks.
constexpr const char* kPpd = R"PPD(*PPD-Adobe: "4.3"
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

const PaperTableRow kTable[] = {
    {0, 2159, 2794, "User-defined"}, {1, 2159, 2794, "Letter"}, {2, 2159, 2794, "Letter Small"},
    {8, 2970, 4200, "A3"},           {9, 2100, 2970, "A4"},     {0, 0, 0, ""},
};

bool Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Runs a program with its arguments (no shell); its exit status, or -1.
int RunProgram(const std::vector<std::string>& args)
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

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

bool Answers(const std::string& socketPath)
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
void UseServer(const char* server)
{
    if (server)
        ::setenv("CUPS_SERVER", server, 1);
    else
        ::unsetenv("CUPS_SERVER");
    if (HMODULE cups = LoadLibrary("libcups.so.2"))
        if (auto set = reinterpret_cast<void (*)(const char*)>(GetProcAddress(cups, "cupsSetServer")))
            set(server);
}

class PrivateScheduler : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the private scheduler runs as root only";
        if (::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0)
            GTEST_SKIP() << "cupsd and lpadmin are not installed (cups-daemon, cups-client)";
        if (Output("command -v pdfinfo").empty())
            GTEST_SKIP() << "pdfinfo (poppler-utils) is needed to read the job";
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-cups-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        namespace fs = std::filesystem;
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* sub : {"spool", "cache", "state", "tmp", "out"})
            fs::create_directory(dir_ + "/" + sub);
        for (const char* open : {"tmp", "out"})
            fs::permissions(dir_ + "/" + open, fs::perms::all | fs::perms::sticky_bit);
        socket_ = dir_ + "/cups.sock";
        ASSERT_TRUE(Write(dir_ + "/cupsd.conf", "Listen " + socket_ +
                                                    "\nBrowsing No\nLogLevel debug\nDefaultAuthType None\n"
                                                    "WebInterface No\n<Location />\n  Order allow,deny\n"
                                                    "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                                    "    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n"));
        ASSERT_TRUE(Write(dir_ + "/cups-files.conf",
                          "ServerRoot " + dir_ + "\nRequestRoot " + dir_ + "/spool\nCacheDir " + dir_ +
                              "/cache\nStateDir " + dir_ + "/state\nTempDir " + dir_ + "/tmp\nErrorLog " + dir_ +
                              "/error_log\nAccessLog " + dir_ + "/access_log\nPageLog " + dir_ +
                              "/page_log\nFileDevice Yes\nSystemGroup root\n"));
        // The queue hands the PDF on as it is.
        const std::string filter = dir_ + "/passthru";
        ASSERT_TRUE(Write(filter, "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n"));
        fs::permissions(filter, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        std::string ppd = kPpd;
        ppd.replace(ppd.find("@FILTER@"), 8, filter);
        ASSERT_TRUE(Write(dir_ + "/test.ppd", ppd));

        pid_ = fork();
        if (pid_ == 0)
        {
            ::setsid();
            const std::string conf = dir_ + "/cupsd.conf";
            const std::string files = dir_ + "/cups-files.conf";
            execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Answers(socket_) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Answers(socket_))
            GTEST_SKIP() << "the private scheduler did not answer within 10 s";
        output_ = dir_ + "/out/job.pdf";
        ASSERT_EQ(0, RunProgram({kLpadmin, "-h", socket_, "-p", kQueue, "-E", "-v", "file://" + output_, "-P",
                          dir_ + "/test.ppd"}));
        UseServer(socket_.c_str());
    }

    void TearDown() override
    {
        UseServer(nullptr);
        SetPrinterPaperTable(nullptr, 0);
        if (pid_ > 0)
        {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (!dir_.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    std::string ErrorLog() const
    {
        std::ifstream in(dir_ + "/error_log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dir_;
    std::string socket_;
    std::string output_;
    pid_t pid_ = -1;
};

// The queue's papers become the table's rows of their sizes; a size the
// table lacks adds nothing; the edges of A4 make the printable area.
TEST_F(PrivateScheduler, TheQueuesMediaAreTheTablesRows)
{
    bool listed = false;
    for (const PrinterInfo& p : ListPrinters())
        listed = listed || p.name == kQueue;
    EXPECT_TRUE(listed);

    const std::vector<MediaSize> media = DeviceMedia(kQueue);
    ASSERT_EQ(media.size(), 3u);
    const MediaSize* a4 = nullptr;
    for (const MediaSize& m : media)
        if (std::abs(m.width - 2100) <= 2 && std::abs(m.height - 2970) <= 2)
            a4 = &m;
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->left, 64); // 18 pt
    EXPECT_EQ(a4->top, 127); // 36 pt

    SetPrinterPaperTable(kTable, static_cast<int>(std::size(kTable)));
    const int count = DeviceCapabilitiesA(kQueue, nullptr, DC_PAPERS, nullptr, nullptr);
    ASSERT_EQ(count, 3);
    std::vector<WORD> codes(3);
    DeviceCapabilitiesA(kQueue, nullptr, DC_PAPERS, reinterpret_cast<char*>(codes.data()), nullptr);
    EXPECT_EQ(codes, (std::vector<WORD>{1, 2, 9}));

    DEVMODEA mode;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmFields = DM_PAPERSIZE;
    const HDC dc = CreateDCA(nullptr, kQueue, nullptr, &mode);
    ASSERT_NE(dc, nullptr);
    EXPECT_NEAR(GetDeviceCaps(dc, PHYSICALOFFSETX), 150, 2); // 18 pt at 600 dpi
    EXPECT_NEAR(GetDeviceCaps(dc, PHYSICALOFFSETY), 300, 2); // 36 pt
    EXPECT_NEAR(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, PHYSICALWIDTH) - 300, 3);
    EXPECT_NEAR(GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, PHYSICALHEIGHT) - 600, 3);
    DeleteDC(dc);
}

// A job of two A4 pages reaches the queue naming its media by size; the
// queue's file is the PDF.
TEST_F(PrivateScheduler, AJobReachesTheQueueWithItsMedia)
{
    DEVMODEA mode;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmFields = DM_PAPERSIZE;
    const HDC dc = CreateDCA(nullptr, kQueue, nullptr, &mode);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info;
    info.lpszDocName = "Velmora queue test";
    ASSERT_GT(StartDocA(dc, &info), 0);
    for (int page = 0; page < 2; ++page)
    {
        ASSERT_GT(StartPage(dc), 0);
        Rectangle(dc, 100, 100, 1000, 1000);
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    namespace fs = std::filesystem;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uintmax_t size = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        std::error_code ec;
        const std::uintmax_t now = fs::exists(output_, ec) ? fs::file_size(output_, ec) : 0;
        if (now > 0 && now == size && ErrorLog().find("Job completed.") != std::string::npos)
            break;
        size = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(fs::exists(output_)) << ErrorLog();
    const std::string pdf = Output("pdfinfo '" + output_ + "' 2>&1");
    EXPECT_NE(pdf.find("Pages:           2"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("595.276 x 841.89 pts"), std::string::npos) << pdf;
    EXPECT_NE(ErrorLog().find("media=iso_a4_210x297mm"), std::string::npos);
}

} // namespace
