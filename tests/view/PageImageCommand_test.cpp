#include "render/Fonts.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "view/PageImage.h"
#include "view/PageImageCommand.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

using Args = std::vector<const char*>;

std::string Parse(const Args& args, PageImageRequest* request)
{
    std::string error;
    if (!ParsePageImageOptions(static_cast<int>(args.size()), args.data(), request, &error))
        return error.empty() ? "refused without a reason" : error;
    return "";
}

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
        {{"a.vl", "b.vl"}, "more than one score named: b.vl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        PageImageRequest request;
        EXPECT_EQ(Parse(c.args, &request), c.reason);
    }
}

class PageImageCommandTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
        std::remove(path_.c_str());
        std::remove(sample_.c_str());
    }

    // Runs the command, with what it says on the error stream in errors.
    int Run(const std::vector<const char*>& args, std::string* errors)
    {
        PageImageRequest request;
        std::string error;
        EXPECT_TRUE(
            ParsePageImageOptions(static_cast<int>(args.size()), args.data(), &request, &error))
            << error;
        std::FILE* stream = std::tmpfile();
        EXPECT_NE(stream, nullptr);
        const int result = RunPageImageCommand(request, stream);
        std::rewind(stream);
        char line[512] = {};
        errors->clear();
        while (std::fgets(line, sizeof line, stream))
            *errors += line;
        std::fclose(stream);
        return result;
    }

    // The sample is open in one process at a time (a named lock), and ctest
    // runs the tests side by side: each test opens its own copy.
    static std::string SampleCopy()
    {
        const std::string copy =
            ::testing::TempDir() + "velmora_sample_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vl";
        std::filesystem::copy_file(kSample, copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    const std::string sample_ = SampleCopy();
    // One file per test: ctest runs the tests side by side.
    const std::string path_ =
        ::testing::TempDir() + "velmora_page_" +
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
};

TEST_F(PageImageCommandTest, WritesTheSamplesPageAsAPicture)
{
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
    int dark = 0;
    for (win::COLORREF c : image.pixels)
        dark += (c & 0xFF) < 0x80;
    EXPECT_GT(dark, 1000) << "the page shows its staves";
}

TEST_F(PageImageCommandTest, FailuresAreToldOnTheErrorStream)
{
    std::string errors;
    EXPECT_EQ(Run({sample_.c_str(), "--page", "40", "--png", path_.c_str()}, &errors), 1);
    EXPECT_NE(errors.find("page 40 is out of range: the score has"), std::string::npos) << errors;
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

TEST_F(PageImageCommandTest, TheProgramWritesThePictureFromItsCommandLine)
{
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << program << " is not built";
    std::remove(path_.c_str());
    const std::string command =
        "'" + program + "' '" + sample_ + "' --page 1 --png '" + path_ + "' --zoom 2 > /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    win::test::Image image;
    EXPECT_TRUE(win::test::ReadPng(path_, image));
    const std::string bad = "'" + program + "' --page 1 > /dev/null 2>&1";
    const int refused = std::system(bad.c_str());
    ASSERT_TRUE(WIFEXITED(refused));
    EXPECT_EQ(WEXITSTATUS(refused), 2);
}

} // namespace
