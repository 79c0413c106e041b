// Every test program starts here. It runs with the build tree's own font set
// (the program's fonts and those of the project's font packages), so a font
// that happens to be installed on the machine changes no result.
#include "tests/TestPaths.h"

#include "win/font_test.h"
#include "win/resource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

struct Paths
{
    std::string binary;
    std::string source;
    std::string fixtures;
    std::string probe;
    std::string boxProbe;
};

// The build tree is the folder of the test program's CMake cache; the source
// tree is the one that cache names.
Paths FindPaths()
{
    Paths p;
    std::error_code ec;
    // Test programs sit in the build tree's top folder or in its bin/.
    const std::filesystem::path exeDir =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    p.binary = exeDir.string();
    if (!std::filesystem::exists(exeDir / "CMakeCache.txt", ec) &&
        std::filesystem::exists(exeDir.parent_path() / "CMakeCache.txt", ec))
        p.binary = exeDir.parent_path().string();
    std::ifstream cache(p.binary + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.compare(0, key.size(), key) == 0)
            p.source = line.substr(key.size());
    if (p.source.empty())
        p.source = std::filesystem::path(p.binary).parent_path().parent_path().string();
    p.fixtures = p.source + "/tests/fixtures";
    p.probe = p.binary + "/libVelmoraProbe.so";
    p.boxProbe = p.binary + "/libVelmoraBoxProbe.so";
    return p;
}

const Paths& ThePaths()
{
    static const Paths paths = FindPaths();
    return paths;
}

void UseTheBuildTreeFonts()
{
    const std::string conf = ThePaths().binary + "/fontconfig/fonts.conf";
    std::error_code ec;
    if (std::filesystem::exists(conf, ec))
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

// A test whose code asked for a resource the program does not have fails,
// though the code itself carries on with the documented empty result.
class MissingResourceCheck : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override { win::test::TakeMissingResources(); }
    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const std::string& missing : win::test::TakeMissingResources())
            ADD_FAILURE() << "the program has no resource (type, name) " << missing;
    }
};

// The test programs of folders whose tests draw and measure no text run
// without the font check's extra font (scripts/check_fonts.sh reruns only
// the tests labelled "fonts"): a test there that starts the font engine
// fails, so that it moves or its folder gets the label.
class FontFreeCheck : public testing::EmptyTestEventListener
{
    bool startedBefore_ = false;
    void OnTestStart(const testing::TestInfo&) override { startedBefore_ = win::test::FontEngineStarted(); }
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (!startedBefore_ && win::test::FontEngineStarted())
            ADD_FAILURE() << "this test started the font engine, but its folder is one whose tests "
                             "use no fonts (velmora_font_free_tests in CMakeLists.txt): the font "
                             "check would not run it";
    }
};

// With VELMORA_FONT_USE_RECORD=FILE, each test adds a line to FILE: its ctest
// name, a tab, and "fonts" when it may have reached an installed font (it
// started the font engine, found it started, or ran another program) or
// "none" when it cannot have. The font check reruns only the tests that
// may have (scripts/check_fonts.sh).
class FontUseRecord : public testing::EmptyTestEventListener
{
  public:
    FontUseRecord(std::string file, std::string prefix) : file_(std::move(file)), prefix_(std::move(prefix)) {}

  private:
    static long ChildrenRan()
    {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return usage.ru_minflt + usage.ru_majflt + usage.ru_nvcsw + usage.ru_nivcsw;
    }
    // A child still running, or ended and not yet waited for.
    static bool HasChildren()
    {
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr)
            return true;
        bool any = false;
        while (dirent* task = readdir(tasks))
        {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
            std::string pid;
            any = any || !children || static_cast<bool>(children >> pid);
        }
        closedir(tasks);
        return any;
    }
    void OnTestStart(const testing::TestInfo&) override
    {
        startedBefore_ = win::test::FontEngineStarted();
        childrenBefore_ = ChildrenRan();
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        const bool fonts = startedBefore_ || win::test::FontEngineStarted() ||
                           ChildrenRan() != childrenBefore_ || HasChildren();
        const std::string line = prefix_ + info.test_suite_name() + "." + info.name() + "\t" +
                                 (fonts ? "fonts" : "none") + "\n";
        // One write of a short line: records of tests run side by side do not mix.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                std::fprintf(stderr, "the font use of this test was not recorded in %s\n", file_.c_str());
            ::close(fd);
        }
    }

    std::string file_;
    std::string prefix_;
    bool startedBefore_ = true;
    long childrenBefore_ = 0;
};

// The ctest names of a program's tests start with its folder: test_<folder>.
std::string TestNamePrefix()
{
    std::error_code ec;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    return program.compare(0, 5, "test_") == 0 ? program.substr(5) + "." : std::string();
}

} // namespace

// Defined (true) by the test programs of the folders whose tests use no fonts.
__attribute__((weak)) bool VelmoraTestsUseNoFonts()
{
    return false;
}

namespace velmora::test
{
const char* SourceDir()
{
    return ThePaths().source.c_str();
}
const char* BinaryDir()
{
    return ThePaths().binary.c_str();
}
const char* FixturesDir()
{
    return ThePaths().fixtures.c_str();
}
const char* ProbeLibrary()
{
    return ThePaths().probe.c_str();
}
const char* BoxProbeLibrary()
{
    return ThePaths().boxProbe.c_str();
}
const char* SampleCopy()
{
    static const std::string path = []
    {
        std::string folder = (std::filesystem::temp_directory_path() / "velmora-sample-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            return std::string();
        static std::string made;
        made = folder;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        const std::string copy = folder + "/Prelude.vl";
        std::error_code ec;
        std::filesystem::copy_file(ThePaths().source + "/samples/Prelude.vl", copy, ec);
        return ec ? std::string() : copy;
    }();
    return path.c_str();
}
} // namespace velmora::test

namespace
{

// Each test program works in a folder of its own: ctest runs the tests of one
// program side by side, and fixed file names under a shared temporary folder
// would let one test remove or overwrite another's files.
void UseAFolderOfItsOwn()
{
    const char* base = std::getenv("TEST_TMPDIR");
    std::string folder = (base && *base ? std::filesystem::path(base)
                                        : std::filesystem::temp_directory_path()) /
                         "velmora-test-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return;
    static std::string made;
    made = folder;
    setenv("TEST_TMPDIR", made.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
}

} // namespace

int main(int argc, char** argv)
{
    UseTheBuildTreeFonts();
    UseAFolderOfItsOwn();
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new MissingResourceCheck);
    if (VelmoraTestsUseNoFonts())
        testing::UnitTest::GetInstance()->listeners().Append(new FontFreeCheck);
    if (const char* record = std::getenv("VELMORA_FONT_USE_RECORD"); record && *record)
        testing::UnitTest::GetInstance()->listeners().Append(new FontUseRecord(record, TestNamePrefix()));
    return RUN_ALL_TESTS();
}
