/*
 * Checks the command that turns one page of a score into a PNG file, from three sides. The option
 * tests feed argument lists to the parser and compare the filled request or the refusal's wording.
 * The fixture tests hand parsed requests to the command in this process, with a temporary file as
 * its error stream, then look at the result code, the text and the files left on disk. The last
 * test starts the built program through the shell and reads its output and exit status. The
 * fixture gives each test its own score and picture paths and clears the process-wide font state
 * afterwards.
 */
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "render/Fonts.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "shell/Version.h"
#include "tests/model/FileAccessGuard.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/PageImageCommand.h"
#include "view/ScoreView.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// Serves as the source of copies: the tests open those copies as scores, not this file in the
// source tree.
const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

using Args = std::vector<const char*>;

// Gives the refusal's text, or an empty string when the options are accepted. A refusal that left
// its text empty would look like success to the callers, so it gets a text of its own, which then
// fails their comparison. The list holds no program name: its first entry is the first real
// argument.
std::string Parse(const Args& args, PageImageRequest* request)
{
    std::string error;
    if (!ParsePageImageOptions(static_cast<int>(args.size()), args.data(), request, &error))
        return error.empty() ? "refused without a reason" : error;
    return "";
}

// An option left out shows up as its default in the request: page 0, kDefaultPageImageZoom and an
// empty picture path. The request counts as wanted when page and picture are both named, and the
// score may stand before or after the options. After -- the text -h is a score name, so that line
// passes as a score without a picture.
TEST(PageImageOptions, PictureRequestsAreRead)
{
    const struct
    {
        const char* name;
        Args args;
        bool wanted;
        int page, zoom;
        const char* png;
    } cases[] = {
        {"a score alone", {"a.vl"}, false, 0, kDefaultPageImageZoom, ""},
        {"nothing", {}, false, 0, kDefaultPageImageZoom, ""},
        {"page and picture",
         {"a.vl", "--page", "2", "--png", "o.png"},
         true,
         2,
         kDefaultPageImageZoom,
         "o.png"},
        {"options first",
         {"--zoom", "9", "--png", "p.png", "--page", "1", "a.vl"},
         true,
         1,
         9,
         "p.png"},
        {"a name that looks like an option, after --",
         {"--", "-h"},
         false,
         0,
         kDefaultPageImageZoom,
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PageImageRequest request;
        ASSERT_EQ(Parse(c.args, &request), "");
        EXPECT_EQ(request.wanted, c.wanted);
        EXPECT_EQ(request.page, c.page);
        EXPECT_EQ(request.zoom, c.zoom);
        EXPECT_EQ(request.pngPath, c.png);
    }
}

// The whole message is compared, so new wording in the parser has to be matched here. The cases
// cover options without their partner, missing or empty values, numbers with trailing letters or
// too large for a 32-bit int (99999999999 is above 2147483647), unknown options and a second
// score. In the last case -- turns --page into a name, which makes it the second score instead of
// an option lacking its value.
TEST(PageImageOptions, BadCommandLinesAreRefusedWithAReason)
{
    const struct
    {
        Args args;
        const char* reason;
    } cases[] = {
        {{"a.vl", "--page", "1"}, "--page needs --png FILE"},
        {{"a.vl", "--png", "o.png"}, "--png needs --page N"},
        {{"a.vl", "--zoom", "4"}, "--zoom goes with --page and --png"},
        {{"--page", "1", "--png", "o.png"}, "--page needs a score to open"},
        {{"a.vl", "--png", "o.png", "--page"}, "--page needs a value"},
        {{"a.vl", "--page", "2x", "--png", "o.png"}, "--page takes a whole number, not \"2x\""},
        {{"a.vl", "--page", "99999999999", "--png", "o.png"},
         "--page takes a whole number, not \"99999999999\""},
        {{"a.vl", "--page", "1", "--png", ""}, "--png needs a file name"},
        {{"a.vl", "--pages", "1"}, "unknown option --pages"},
        {{"-x"}, "unknown option -x"},
        {{"a.vl", "b.vl"}, "more than one score named: b.vl"},
        {{"a.vl", "--", "--page"}, "more than one score named: --page"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        PageImageRequest request;
        EXPECT_EQ(Parse(c.args, &request), c.reason);
    }
}

// --help, -h and --version answer alone: what follows them is not read.
TEST(PageImageOptions, HelpAndVersionAreOptions)
{
    // The tails would be refused if they were read: --bogus is an unknown option, and b.vl after
    // a.vl is a second score. An empty error from Parse thus shows that reading stopped at the
    // option that answers.
    const struct
    {
        Args args;
        bool help, version;
    } cases[] = {
        {{"-h"}, true, false},
        {{"--help"}, true, false},
        {{"a.vl", "--help", "--bogus"}, true, false},
        {{"--version"}, false, true},
        {{"--version", "a.vl", "b.vl"}, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.front());
        PageImageRequest request;
        ASSERT_EQ(Parse(c.args, &request), "");
        EXPECT_EQ(request.help, c.help);
        EXPECT_EQ(request.version, c.version);
        EXPECT_FALSE(request.wanted);
    }
    const std::string help = PageImageHelp();
    for (const char* option : {"--page N", "--png FILE", "--zoom Z", "-h, --help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Holds what a run of the command needs: a private copy of the sample, made while the fixture is
// constructed, and a path for the picture. Both names contain the test's name, so a new test in
// this fixture gets paths of its own without further work.
class PageImageCommandTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // Fonts, the music font table and the face table belong to the process, not to a request.
        // They are dropped here so that another test in the same process does not inherit what
        // this one loaded.
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
        // A test that wrote no picture needs no case of its own: removing a missing file merely
        // fails, and the result is ignored.
        std::remove(path_.c_str());
        std::remove(sample_.c_str());
    }

    // Runs the command, with what it says on the error stream in errors.
    int Run(const std::vector<const char*>& args, std::string* errors)
    {
        PageImageRequest request;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does
        // not compile in a function that returns int.
        EXPECT_TRUE(
            ParsePageImageOptions(static_cast<int>(args.size()), args.data(), &request, &error))
            << error;
        // The command writes to a plain C stream, so an unnamed temporary file, gone once it is
        // closed, can take the place of the error stream. After the run the position is behind the
        // written text, and without the rewind the loop below would read nothing.
        std::FILE* stream = std::tmpfile();
        EXPECT_NE(stream, nullptr);
        const int result = RunPageImageCommand(request, stream);
        std::rewind(stream);
        char line[512] = {};
        errors->clear();
        // A line of more than 511 characters arrives in pieces, which the appending joins again.
        while (std::fgets(line, sizeof line, stream))
            *errors += line;
        std::fclose(stream);
        return result;
    }

    // The sample is open in one process at a time (a named lock), and ctest
    // runs the tests side by side: each test opens its own copy.
    static std::string SampleCopy()
    {
        // The test's name is known even in this member initializer, because GoogleTest sets the
        // current test before it constructs the fixture.
        const std::string copy = ::testing::TempDir() + "velmora_sample_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".vl";
        // An interrupted run can leave its copy behind; without overwrite_existing the copying
        // would throw on it.
        std::filesystem::copy_file(kSample, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    const std::string sample_ = SampleCopy();
    // One file per test: ctest runs the tests side by side.
    const std::string path_ = ::testing::TempDir() + "velmora_page_" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                              ".png";
};

TEST_F(PageImageCommandTest, WritesTheSamplesPageAsAPicture)
{
    // A picture left by an earlier run must not be what ReadPng finds below.
    std::remove(path_.c_str());
    std::string errors;
    ASSERT_EQ(Run({sample_.c_str(), "--page", "1", "--png", path_.c_str(), "--zoom", "3"}, &errors),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    win::test::Image image;
    ASSERT_TRUE(win::test::ReadPng(path_, image));
    EXPECT_GT(image.width, 200);
    EXPECT_GT(image.height, image.width) << "a portrait page";
    // The low byte of a COLORREF is its red part, so a pixel counts as dark when red is below 128.
    // The threshold of 1000 tells a page with staves from a blank one without fixing the exact
    // drawing.
    int dark = 0;
    for (win::COLORREF c : image.pixels)
        dark += (c & 0xFF) < 0x80;
    EXPECT_GT(dark, 1000) << "the page shows its staves";
}

TEST_F(PageImageCommandTest, FailuresAreToldOnTheErrorStream)
{
    std::string errors;
    // The message is matched up to the page count, so the test does not depend on how many pages
    // the sample has, as long as it is fewer than 40.
    EXPECT_EQ(Run({sample_.c_str(), "--page", "40", "--png", path_.c_str()}, &errors), 1);
    EXPECT_NE(errors.find("page 40 is out of range: the score has"), std::string::npos) << errors;
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

namespace
{

// A file that cannot be opened gives an empty vector, not an error, so a caller that compares
// contents has to make sure first that there are some.
std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The pixels per metre of a PNG file's pHYs chunk on x and y, 0 without one.
std::pair<std::uint32_t, std::uint32_t> Resolution(const std::vector<std::uint8_t>& png)
{
    // PNG stores its numbers with the high byte first; the caller makes sure that four bytes are
    // there.
    auto word = [&](std::size_t at)
    {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    // The chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data
    // and a 4-byte checksum, hence 12 bytes besides the data. An IHDR chunk at 8 with 13 bytes of
    // data puts the next chunk at 8 + 12 + 13 = 33.
    for (std::size_t at = 8; at + 12 <= png.size();)
    {
        const std::uint32_t length = word(at);
        // A pHYs chunk has 9 bytes of data: x at offset 8 of the chunk, y at 12 and one unit byte
        // at 16. The check against at + 17 keeps these reads inside the file.
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "pHYs" && length == 9 &&
            at + 17 <= png.size())
            return {word(at + 8), word(at + 12)};
        at += 12 + length;
    }
    return {0, 0};
}

} // namespace

// The picture goes to a new file beside its target and is renamed onto
// it: never over the opened score (by any path), never half written, and
// a failure says why.
TEST_F(PageImageCommandTest, ThePictureNeverTakesTheScoresPlaceNorHalfAFile)
{
    char pattern[] = "/tmp/velmora-picture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string score = folder + "/Score.vl";
    std::filesystem::copy_file(kSample, score);
    const std::vector<std::uint8_t> scoreBytes = FileBytes(score);
    // If the copy could not be read, the comparisons below would match empty with empty and prove
    // nothing.
    ASSERT_FALSE(scoreBytes.empty());
    ASSERT_EQ(::symlink(score.c_str(), (folder + "/Link.vl").c_str()), 0);
    ASSERT_EQ(::link(score.c_str(), (folder + "/Hard.vl").c_str()), 0);
    const std::vector<std::uint8_t> junk{'o', 'l', 'd'};
    const auto put = [](const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    put(folder + "/Old.png", junk);
    std::filesystem::create_directory(folder + "/Folder.png");
    const std::string locked = folder + "/Locked";
    std::filesystem::create_directory(locked);
    put(locked + "/Kept.png", junk);
    // Mode 0555 lets the folder be listed and entered but takes no new entries, while Kept.png
    // inside keeps its own write permission.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    const std::string overScore = "the picture would be written over the score itself";
    const struct
    {
        const char* name;
        std::string png;
        std::string told; // empty: written
        bool asUser;
    } cases[] = {
        {"the score", score, overScore, false},
        {"the score by another spelling", folder + "/./Score.vl", overScore, false},
        {"a link to the score", folder + "/Link.vl", overScore, false},
        {"a second name of the score", folder + "/Hard.vl", overScore, false},
        {"an older picture", folder + "/Old.png", "", false},
        {"a missing folder", folder + "/No/Page.png", "No such file or directory", false},
        {"a folder", folder + "/Folder.png", "Is a directory", false},
        // The file itself could be written over in place; the folder takes
        // no new file, so nothing is written at all.
        {"a folder that takes no new file", locked + "/Kept.png", "Permission denied", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string errors;
        int result = 0;
        {
            // Root's capabilities would override the folder's mode, so this case runs with them
            // lowered. The inner block ends the guard's life before the results are read back.
            std::unique_ptr<FileAccessGuard> guard;
            if (c.asUser)
            {
                guard = std::make_unique<FileAccessGuard>();
                ASSERT_TRUE(guard->Active()) << "cannot lower this thread's capabilities";
            }
            result =
                Run({score.c_str(), "--page", "1", "--png", c.png.c_str(), "--zoom", "3"}, &errors);
        }
        EXPECT_EQ(FileBytes(score), scoreBytes) << "the score is untouched";
        if (c.told.empty())
        {
            EXPECT_EQ(result, 0) << errors;
            win::test::Image image;
            EXPECT_TRUE(win::test::ReadPng(c.png, image)) << "the older file is replaced whole";
        }
        else
        {
            EXPECT_EQ(result, 1);
            EXPECT_NE(errors.find(c.told), std::string::npos) << errors;
        }
        // The search covers the whole path. The folder's own name does not trip it, as /tmp has a
        // slash before it and not a dot.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos)
                << "left behind: " << entry.path();
    }
    // The loop checks the score after each case; these targets are checked once, after all
    // attempts. The missing folder must not have been created on the way either.
    EXPECT_EQ(FileBytes(locked + "/Kept.png"), junk);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/Folder.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/No"));

    // The picture carries its resolution: zoom 3 is three pixels to a staff
    // space, and the score's scale tells how many layout units make an inch.
    ScoreView* view = OpenFileByName(score.c_str());
    ASSERT_NE(view, nullptr);
    // The scale is copied out before the view is closed, so nothing reads the document afterwards.
    const double unitsPerInch = view->document->staffScale;
    CloseViewWindow(view);
    // One layout unit is zoom / 128 pixels, so pixels per inch are 3 / 128 times the units per
    // inch, and 0.0254 metres make an inch. A scale of 1024 would give 24 pixels per inch, and 24
    // / 0.0254 = 944.9 rounds to 945.
    const auto wanted = static_cast<std::uint32_t>(std::lround(3 / 128.0 * unitsPerInch / 0.0254));
    EXPECT_EQ(Resolution(FileBytes(folder + "/Old.png")), std::make_pair(wanted, wanted));

    ::chmod(locked.c_str(), 0755);
    // An ordinary user can remove Kept.png only from a folder that is writable, which is why the
    // mode goes back to 0755 first.
    std::filesystem::remove_all(folder);
}

TEST_F(PageImageCommandTest, TheProgramWritesThePictureFromItsCommandLine)
{
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    // The tests can be built without the program, so a missing binary skips the test instead of
    // failing it.
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << program << " is not built";
    std::remove(path_.c_str());
    // The single quotes keep paths with spaces together as one shell argument.
    const std::string command =
        "'" + program + "' '" + sample_ + "' --page 1 --png '" + path_ + "' --zoom 2 > /dev/null";
    // system returns a wait status, not the exit code. It has to be taken apart with WIFEXITED and
    // WEXITSTATUS, here and after pclose.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    win::test::Image image;
    EXPECT_TRUE(win::test::ReadPng(path_, image));
    // What the program says, and its exit status, for lines that write nothing.
    const struct
    {
        const char* arguments;
        int status;
        std::string begins; // of what it prints on its output
    } lines[] = {
        {"--page 1", 2, ""},
        {"--version", 0, std::string(ProductName()) + " " + ProductVersion() + "\n"},
        {"--help", 0, "usage: Velmorax"},
        {"-h", 0, "usage: Velmorax"},
        {"-h --bogus", 0, "usage: Velmorax"},
        {"--bogus", 2, ""},
    };
    for (const auto& line : lines)
    {
        SCOPED_TRACE(line.arguments);
        const std::string run = "'" + program + "' " + line.arguments + " 2>/dev/null";
        std::FILE* pipe = ::popen(run.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[256];
        // The output is read to its end before pclose, so the program is not cut off while it
        // still writes.
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        const int status = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), line.status);
        EXPECT_EQ(out.substr(0, line.begins.size()), line.begins) << out;
    }
}

} // namespace
