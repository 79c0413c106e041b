// A document saved with backups and verification, loaded into a new
// document and saved again; corrupt files stop with their numbers and
// leave the program's defaults alone.
#include "model/FileIO.h"
#include "model/OpenFile.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreSystem.h"
#include "model/ScoreVerify.h"
#include "shell/UserInterfaceServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Two version bytes sit between the magic and the header, so offsets such as kHeaderAt + 191 count
// from the header's own first byte.
constexpr std::size_t kHeaderAt = kScoreFileMagicSize + 2;

// Gives every test a four-staff document with one view system, plus a folder of its own to save
// into. A test writes the front through SaveFront or WriteScoreFront, reads the bytes back, and
// hands them to the verifier or the loader. Documents loaded into the loaded array are released in
// TearDown; a test that loads into a local has to release it itself.
class ScoreLoadFixture : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velmora-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/Quartet.vl";
        document = Make(SettingsWithStaves(4));
        ASSERT_NE(document, nullptr);
        system = ConstructSystem(AllocSystem(document), document, &document->firstPage);
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->staffOffsets, nullptr);
        // Staves and their offsets count from 1. The distinct offsets, 2000 up to 8000, let a test
        // tell after loading that the right staff got its own value.
        for (int s = 1; s <= 4; ++s)
        {
            system->staffOffsets[s] = 2000 * s;
            // With no port set on the first timbre, the load has nothing to report about it; the
            // round trip test relies on this when it expects an empty notice list.
            document->StaffAt(s)->timbres[0][Staff::kTimbrePort] = kNoMidiPort;
        }
    }
    void TearDown() override
    {
        // A slot whose load failed or never ran holds a null document and is skipped. The document
        // is destroyed before its pool is freed, since its objects are allocated from that pool.
        for (LoadedScore& score : loaded)
            if (score.document)
            {
                DestroyDocument(score.document);
                FreeDocumentPool(score.document);
            }
        std::filesystem::remove_all(folder);
        DocumentFixture::TearDown();
    }

    // Builds options whose check expects the given staff count and the document's present measure
    // count. A count other than the document's own makes the save fail on purpose: Verified(5) on
    // this four-staff score ends in ScoreSaveError::Verify.
    ScoreSaveOptions Verified(int staffCount)
    {
        ScoreSaveOptions options;
        options.backupCopies = 2;
        // Copied to a local so that the lambda holds plain numbers; it runs during the save, after
        // this function has returned.
        const int measures = document->measureCount;
        options.verify = [staffCount, measures](const std::string& temp) {
            return VerifyScoreFileFront(temp, staffCount, measures);
        };
        return options;
    }

    // Saves the front to the fixture's path and returns 0 or the error number. The view must
    // belong to the document passed, so a loaded score is saved with its own viewSystem and not
    // with the fixture's system.
    int SaveFront(ScoreDocument* doc, ScoreSystem* view, const ScoreSaveOptions& options)
    {
        // Marks the document changed first, so that the tests can tell a save that clears
        // changeCount from one that leaves it standing.
        SetDocumentModified(doc);
        return SaveDocumentWith(
            doc, path, [doc, view](ScoreFileWriter* out) { return WriteScoreFront(out, doc, *view); },
            options);
    }

    std::vector<std::uint8_t> Bytes()
    {
        std::vector<std::uint8_t> bytes;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The read is limited to 1 MiB.
        EXPECT_TRUE(ReadWholeFile(path, 1 << 20, &bytes));
        return bytes;
    }

    std::string folder;
    std::string path;
    ScoreDocument* document = nullptr;
    ScoreSystem* system = nullptr;
    LoadedScore loaded[2];
};

// Writes the settings in their stored form, so that two states can be compared byte by byte with
// ==.
std::vector<std::uint8_t> Settings(const DocumentSettings& settings)
{
    std::vector<std::uint8_t> block(DocumentSettings::kSize);
    settings.Write(block.data());
    return block;
}
} // namespace

TEST_F(ScoreLoadFixture, SavedVerifiedLoadedAndSavedAgainIsByteIdentical)
{
    ASSERT_EQ(SaveFront(document, system, Verified(4)), 0);
    const std::vector<std::uint8_t> first = Bytes();
    // The same check that ran on the temporary file during the save, here on the bytes at the
    // final path.
    ASSERT_EQ(VerifyScoreFront(first.data(), first.size(), 4, document->measureCount), 0);

    int error = 0;
    // The load functions return 1 for success, while save and verify return 0; the error number
    // comes back through the last argument.
    ASSERT_EQ(LoadScoreFrontFile(path, &loaded[0], &error), 1) << error;
    ASSERT_NE(loaded[0].document, nullptr);
    EXPECT_EQ(loaded[0].version, kScoreFileVersion);
    EXPECT_TRUE(loaded[0].notices.empty()) << "unused timbres stay without a port";
    EXPECT_EQ(loaded[0].document->StaffAt(3)->timbres[0][Staff::kTimbrePort], kNoMidiPort);
    // Staff 4 was given 2000 * 4 in SetUp.
    EXPECT_EQ(loaded[0].viewSystem->staffOffsets[4], 8000);

    // Goes over the same path, so the comparison below needs the copy of the first file taken
    // above.
    ASSERT_EQ(SaveFront(loaded[0].document, loaded[0].viewSystem, Verified(4)), 0);
    EXPECT_EQ(Bytes(), first);
    // SaveFront had just marked the document changed, so a zero here comes from the save that
    // succeeded.
    EXPECT_EQ(loaded[0].document->pool->changeCount, 0);
}

TEST_F(ScoreLoadFixture, VerificationFailsOnAFileThatDoesNotMatch)
{
    ScoreFileWriter out;
    ASSERT_EQ(WriteScoreFront(&out, document, *system), 0);
    // A reference into the writer, not a copy: out must stay alive and unwritten for as long as
    // good is used.
    const std::vector<std::uint8_t>& good = out.bytes;
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int staffCount;
        int error;
    };
    std::vector<std::uint8_t> oldVersion = good;
    // Changes the second of the two version bytes and leaves the rest as written, so the version
    // is the one thing that can be refused.
    oldVersion[kScoreFileMagicSize + 1] = 40;
    // Each row differs from the good file, or from the expected staff count, in one respect. The
    // 100-byte cut ends before the staff count at header offset 191, so it must stop in the
    // header; dropping the very last byte leaves everything readable up to the final column
    // record.
    const Case cases[] = {
        {"as written", good, 4, 0},
        {"other staff count", good, 3, ScoreVerifyError::StaffCount},
        {"older version", oldVersion, 4, ScoreVerifyError::Version},
        {"cut in the header", {good.begin(), good.begin() + 100}, 4, ScoreVerifyError::Header},
        {"cut in the last column", {good.begin(), good.end() - 1}, 4, ScoreColumnError::ReadRecord},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerifyScoreFront(c.bytes.data(), c.bytes.size(), c.staffCount,
                                   document->measureCount),
                  c.error);
    }
    // A file that can't be opened has a number of its own, apart from those for wrong content.
    EXPECT_EQ(VerifyScoreFileFront(folder + "/absent.vl", 4, 1), ScoreSaveError::VerifyOpen);

    // A save whose file does not verify leaves the previous file in place.
    ASSERT_EQ(SaveFront(document, system, Verified(4)), 0);
    const std::vector<std::uint8_t> before = Bytes();
    // Four staves are written but five expected, so the check refuses the temporary file and the
    // good one from the save above must survive.
    EXPECT_EQ(SaveFront(document, system, Verified(5)), ScoreSaveError::Verify);
    EXPECT_EQ(Bytes(), before);
    // A refused save must leave the document counted as changed, or the user's work would pass for
    // saved.
    EXPECT_NE(document->pool->changeCount, 0);
}

TEST_F(ScoreLoadFixture, CorruptFilesStopWithTheirNumbersAndKeepTheDefaults)
{
    ScoreFileWriter out;
    ASSERT_EQ(WriteScoreFront(&out, document, *system), 0);
    const std::vector<std::uint8_t> good = out.bytes;
    // Returns a fresh copy with one byte replaced, so the cases don't build on one another.
    auto with = [&](std::size_t offset, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // Version 15 has one version byte where the current form has two. Removing the first moves the
    // whole header down by one, and 0x1F then goes into the byte that remains. The last 10 bytes
    // are dropped, so the load has to get through the header in the old layout before it fails in
    // a column.
    std::vector<std::uint8_t> version15 = good;
    version15.erase(version15.begin() + kScoreFileMagicSize);
    version15[kScoreFileMagicSize] = 0x1F;
    version15.resize(version15.size() - 10);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int error;
    };
    // Counts are tried on both sides of their limits. 200 staves are refused as a number, while
    // 100 are accepted and fail when the staff records run out; likewise 65 faces fail at the
    // count and 60 at a record. A short file that agrees with the magic as far as it goes can't be
    // read, but one with a wrong byte, such as V then x, is not a score file.
    const Case cases[] = {
        {"not a score file", {'M', 'T', 'h', 'd', 0, 0}, ScoreLoadError::NotAScoreFile},
        {"header cut", {good.begin(), good.begin() + 200}, ScoreLoadError::Header},
        {"staff count 200", with(kHeaderAt + 191, 200), ScoreVerifyError::StaffCount},
        {"staff count beyond the file", with(kHeaderAt + 191, 100), ScoreFileError::ReadStaffRecord},
        {"measure count beyond the file", with(kHeaderAt + 193, 0x40), ScoreColumnError::ReadRecord},
        {"face count beyond the file", with(kHeaderAt + kScoreHeaderSize, 60),
         ScoreFileError::ReadFaceRecord},
        {"the magic alone", {good.begin(), good.begin() + kScoreFileMagicSize},
         ScoreLoadError::CannotRead},
        {"the magic cut", {good.begin(), good.begin() + 9}, ScoreLoadError::CannotRead},
        {"one byte", {'V'}, ScoreLoadError::CannotRead},
        {"no version byte", {good.begin(), good.begin() + kScoreFileMagicSize + 1},
         ScoreLoadError::CannotRead},
        {"a wrong second byte in a short file", {'V', 'x', 'l', 'm'},
         ScoreLoadError::NotAScoreFile},
        {"face count 65", with(kHeaderAt + kScoreHeaderSize, 65), ScoreFileError::ReadFaceCount},
        {"shift 200", with(kHeaderAt + 188, 200), ScoreFileError::ReadViewSystem},
        {"version 15 cut in a column", version15, ScoreColumnError::ReadRecord},
    };
    // Taken before the first case and compared after each one, so a load that changed the defaults
    // and then failed is caught at the case that did it.
    const std::vector<std::uint8_t> defaults = Settings(gDefaultDocumentSettings);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadedScore score;
        // A value that no case expects, so the comparison passes only if the loader stored its
        // number.
        int error = 12345;
        EXPECT_EQ(LoadScoreFront(c.bytes.data(), c.bytes.size(), &score, &error), 0);
        EXPECT_EQ(error, c.error);
        // Nothing is handed over on failure, so this local score needs no release.
        EXPECT_EQ(score.document, nullptr);
        EXPECT_EQ(Settings(gDefaultDocumentSettings), defaults);
    }
}

TEST(ScoreLoadReport, EachFailureShowsItsText)
{
    struct Case
    {
        int error;
        const char* text;
    };
    // With gFileErrorLine at 2412, the FatalWhileReading text carries that number in its brackets,
    // while the Header text shows 0. Numbers without a text of their own, such as 2577, fall back
    // to the general wording followed by the number.
    const Case cases[] = {
        {ScoreLoadError::NotAScoreFile, "Not a Velmora file."},
        {ScoreLoadError::CannotRead, "Can't read file."},
        {ScoreLoadError::Header, "[VLFile.735] \n Notice: \n An error occurred while reading file. [0]"},
        {2577, "File data is invalid or corrupted.[2577]"},
        {ScoreVerifyError::StaffCount, "File data is invalid or corrupted.[3]"},
        {ScoreLoadError::FatalWhileReading,
         "[VLFile.892] \n Notice: \n An error occurred while reading file. [2412]"},
    };
    // The line number is global; it is put back at the end so that later tests don't see 2412. The
    // checks between are EXPECTs, so a failure still reaches the restore.
    const int savedLine = gFileErrorLine;
    gFileErrorLine = 2412;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ReportLoadFailure(c.error);
        EXPECT_NE(std::strstr(LastMessageBoxText(), c.text), nullptr) << LastMessageBoxText();
    }
    gFileErrorLine = savedLine;
}

// Opening a file whose header asks for more staves than a score holds
// says so with the verifier's number, the rest refused.
TEST(ScoreLoadReport, TooManyStavesAreReportedWhenAFileIsOpened)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // Guards the write to offset kHeaderAt + 191. A sample that is missing or can't be read gives
    // an empty vector and stops here.
    ASSERT_GT(bytes.size(), kHeaderAt + 192);
    bytes[kHeaderAt + 191] = 200;
    // The process number keeps test runs side by side from writing over each other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("velmora-staves-" + std::to_string(::getpid()) + ".vl");
    {
        // The inner block closes the stream, so the bytes are on disk before the file is opened by
        // name.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(OpenFileByName(path.string().c_str()), nullptr);
    // The 3 in brackets is the text ReportLoadFailure gives for ScoreVerifyError::StaffCount.
    EXPECT_NE(std::strstr(LastMessageBoxText(), "File data is invalid or corrupted.[3]"), nullptr)
        << LastMessageBoxText();
    std::filesystem::remove(path);
}

// Every seed of the loader's fuzz corpus, found faults included, ends in a
// document or an error number; the sanitizer run replays them each time.
TEST(ScoreLoadCorpus, EverySeedLoadsOrGivesItsError)
{
    const std::filesystem::path corpus =
        std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/fuzz/corpus/score_file_load";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        SCOPED_TRACE(entry.path().filename().string());
        ++seeds;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        int error = 0;
        ScoreView* view = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
        // Either outcome will do, but not a null view with error still 0, which would leave the
        // user without a reason.
        EXPECT_TRUE(view != nullptr || error != 0);
        if (view)
            CloseViewWindow(view);
    }
    // An empty corpus folder would otherwise pass without testing anything.
    EXPECT_GT(seeds, 0) << "no seeds in " << corpus;
}
