// Saving: the temporary file, the backups, the ".VL2" copy, and a change
// counter that tells the truth after a failed save.
#include "model/FileIO.h"
#include "model/MemoryPool.h"
#include "model/ScoreSave.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
std::string Content(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, 1 << 20, &bytes))
        return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

void Put(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end())));
}

std::function<int(ScoreFileWriter*)> Writing(const std::string& text)
{
    return [text](ScoreFileWriter* out) { return out->Bytes(text.data(), text.size()) ? 0 : 4151; };
}

class ScoreSave : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/Song.vl";
        document = Make(SettingsWithStaves(1));
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        DocumentFixture::TearDown();
    }
    int Save(const std::string& text, const ScoreSaveOptions& options)
    {
        SetDocumentModified(document);
        return SaveDocumentWith(document, path, Writing(text), options);
    }

    std::string folder;
    std::string path;
    ScoreDocument* document = nullptr;
};
} // namespace

TEST(ScoreSaveNames, TemporaryAndBackupNames)
{
    EXPECT_EQ(TempSavePath("/a/b/Song.vl"), "/a/b/~0tmpw_~.0vl");
    EXPECT_EQ(TempSavePath("Song.vl"), "~0tmpw_~.0vl");
    EXPECT_EQ(BackupPath("/a/b/Song.vl", 1), "/a/b/Song.BAK");
    EXPECT_EQ(BackupPath("/a/b/Song.vl", 3), "/a/b/Song.BA3");
    EXPECT_EQ(BackupPath("/a/b.x/Song", 2), "/a/b.x/Song.BA2");
}

TEST_F(ScoreSave, ThreeBackupsOverFourSaves)
{
    Put(path, "v0");
    ScoreSaveOptions options;
    options.backupCopies = 3;
    for (const char* text : {"v1", "v2", "v3", "v4"})
    {
        SCOPED_TRACE(text);
        ASSERT_EQ(Save(text, options), 0);
        EXPECT_EQ(document->pool->changeCount, 0);
        EXPECT_EQ(Content(path), text);
    }
    EXPECT_EQ(Content(BackupPath(path, 1)), "v3");
    EXPECT_EQ(Content(BackupPath(path, 2)), "v2");
    EXPECT_EQ(Content(BackupPath(path, 3)), "v1");
    EXPECT_FALSE(std::filesystem::exists(BackupPath(path, 4)));
    EXPECT_FALSE(std::filesystem::exists(TempSavePath(path)));
}

TEST_F(ScoreSave, BackupSettingsAndTheOldVersionCopy)
{
    Put(path, "old");
    ScoreSaveOptions options;
    options.backupCopies = 0;
    options.keepOldVersionCopy = true;
    document->readFromOldVersion = 1;
    ASSERT_EQ(Save("new1", options), 0);
    ASSERT_EQ(Save("new2", options), 0);
    EXPECT_EQ(Content(BackupPath(path, 1)), "new1");
    EXPECT_FALSE(std::filesystem::exists(BackupPath(path, 2)));
    EXPECT_EQ(Content(folder + "/Song.VL2"), "old") << "the copy is made once";
    EXPECT_EQ(document->readFromOldVersion, 0);

    ScoreSaveOptions automatic;
    automatic.makeBackups = false;
    ASSERT_EQ(Save("new3", automatic), 0);
    EXPECT_EQ(Content(BackupPath(path, 1)), "new1");
}

TEST_F(ScoreSave, AFailedSaveKeepsTheFileAndTheChanges)
{
    Put(path, "previous");
    Put(BackupPath(path, 1), "older");
    struct Case
    {
        const char* name;
        std::function<int(ScoreFileWriter*)> write;
        bool verifyFails;
        bool replaceFails;
        int error;
        const char* backup;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"writer stops on the slur id check", [](ScoreFileWriter*) { return 4630; }, false, false,
         4630, "older", "Cannot write to"},
        {"fatal error while writing", [](ScoreFileWriter*) { return 4733; }, false, false, 4733,
         "older", "[4733]"},
        {"verification", Writing("new"), true, false, ScoreSaveError::Verify, "older",
         "Unable to verify the saved file"},
        {"rename", Writing("new"), false, true, ScoreSaveError::Rename, "previous",
         "Unable to rename file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreSaveOptions options;
        if (c.verifyFails)
            options.verify = [](const std::string&) { return 1; };
        if (c.replaceFails)
            options.replace = [](const std::string&, const std::string&) { return false; };
        SetDocumentModified(document);
        SetDocumentModified(document);
        const auto before = document->pool->changeCount;
        ASSERT_NE(before, 0);
        EXPECT_EQ(SaveDocumentWith(document, path, c.write, options), c.error);
        EXPECT_EQ(document->pool->changeCount, before);
        EXPECT_EQ(Content(path), "previous");
        EXPECT_EQ(Content(BackupPath(path, 1)), c.backup);
        EXPECT_NE(std::string(LastMessageBoxText()).find(c.message), std::string::npos)
            << LastMessageBoxText();
        Put(BackupPath(path, 1), "older");
    }
}

namespace
{
// Writes of every width the writer has, in a mixed order, until the buffer
// holds at least size bytes; the values vary so that a piece written twice
// or out of place shows.
void WriteMixed(ScoreFileWriter* out, std::size_t size)
{
    std::vector<std::uint8_t> block(5000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (std::uint32_t n = 0; out->bytes.size() < size; ++n)
    {
        const std::size_t before = out->bytes.size();
        switch (n % 6)
        {
        case 0: out->U8(static_cast<std::uint8_t>(n)); break;
        case 1: out->U16(static_cast<std::uint16_t>(n * 3)); break;
        case 2: out->U32(n * 2654435761u); break;
        case 3: out->Bytes(block.data() + n % 97, 3); break;
        case 4: out->Bytes(block.data() + n % 89, 28); break;
        default: out->Bytes(block.data(), block.size()); break;
        }
        if (out->bytes.size() == before)
            return; // the limit is reached
    }
}

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, std::size_t{1} << 26, &bytes)) << path;
    return bytes;
}
} // namespace

// Bytes streamed to the file while they are made reach it whole and in
// order across several pieces, also when a limit stops the writes.
TEST_F(ScoreSave, AStreamedFileHoldsEveryByteTheBufferHolds)
{
    struct Case
    {
        const char* name;
        std::size_t size;
        std::size_t limit;
    };
    const Case cases[] = {
        {"below one piece", 1000, SIZE_MAX},
        {"three pieces and a part", 13u << 20, SIZE_MAX},
        {"a limit just past a piece", 10u << 20, (4u << 20) + 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = folder + "/streamed";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        {
            ScoreFileWriter writer;
            writer.limit = c.limit;
            writer.StreamTo(fd);
            WriteMixed(&writer, c.size);
            EXPECT_TRUE(writer.FinishStream());
            ::close(fd);
            EXPECT_GE(writer.bytes.size(), std::min(c.size, c.limit - 5000));
            EXPECT_LE(writer.bytes.size(), c.limit);
            EXPECT_TRUE(FileBytes(file) == writer.bytes);
        }
    }
}

// A device that takes no byte: the writes still fill the buffer, and the
// end of the stream tells the system's reason.
TEST(ScoreFileWriterStream, AFailedFileWriteIsToldAtTheEnd)
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    ScoreFileWriter writer;
    writer.StreamTo(fd);
    WriteMixed(&writer, 9u << 20);
    errno = 0;
    EXPECT_FALSE(writer.FinishStream());
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
    EXPECT_GE(writer.bytes.size(), 9u << 20);
}

// A save large enough to be streamed: the file checked before the rename
// and the file after it are the bytes written; a writer that fails after
// pieces went out leaves neither a changed file nor a temporary one.
TEST_F(ScoreSave, ALargeSaveIsCheckedWholeAndAFailedOneLeavesNoTemporaryFile)
{
    Put(path, "previous");
    std::vector<std::uint8_t> made;
    std::vector<std::uint8_t> checked;
    ScoreSaveOptions options;
    options.verify = [&checked](const std::string& temp)
    {
        checked = FileBytes(temp);
        return 0;
    };
    const auto write = [&made](ScoreFileWriter* out)
    {
        WriteMixed(out, 9u << 20);
        made = out->bytes;
        return 0;
    };
    SetDocumentModified(document);
    ASSERT_EQ(SaveDocumentWith(document, path, write, options), 0);
    ASSERT_GE(made.size(), 9u << 20);
    EXPECT_TRUE(checked == made);
    EXPECT_TRUE(FileBytes(path) == made);
    EXPECT_FALSE(std::filesystem::exists(TempSavePath(path)));

    Put(path, "previous");
    const auto failing = [](ScoreFileWriter* out)
    {
        WriteMixed(out, 9u << 20);
        return 4630;
    };
    SetDocumentModified(document);
    EXPECT_EQ(SaveDocumentWith(document, path, failing, options), 4630);
    EXPECT_EQ(Content(path), "previous");
    EXPECT_FALSE(std::filesystem::exists(TempSavePath(path)));
    EXPECT_NE(document->pool->changeCount, 0);
}

// A load's buffer is not cleared before the read: it holds the file's bytes
// exactly, whatever it held before, and a file that cannot be read says why,
// as the cleared buffer does.
TEST_F(ScoreSave, AFileReadsTheSameIntoEitherBuffer)
{
    using namespace std::string_literals;
    const std::string text = "VL bytes\0 and more"s;
    Put(path, text);
    const std::string big = folder + "/Big.vl";
    Put(big, std::string(5000, 'x'));
    struct Case
    {
        const char* name;
        std::string path;
        std::size_t maxSize;
        bool ok;
        int reason;
    };
    const Case cases[] = {
        {"a plain file", path, 1 << 20, true, 0},
        {"a file just at the limit", path, text.size(), true, 0},
        {"a file past the limit", path, text.size() - 1, false, EFBIG},
        {"a folder", folder, 1 << 20, false, EISDIR},
        {"no file", folder + "/None.vl", 1 << 20, false, ENOENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnsetBytes unset;
        ASSERT_TRUE(ReadWholeFile(big, 1 << 20, &unset));
        errno = 0;
        EXPECT_EQ(ReadWholeFile(c.path, c.maxSize, &unset), c.ok);
        EXPECT_EQ(errno, c.reason);
        std::vector<std::uint8_t> cleared(7, 0xAA);
        errno = 0;
        EXPECT_EQ(ReadWholeFile(c.path, c.maxSize, &cleared), c.ok);
        EXPECT_EQ(errno, c.reason);
        if (c.ok)
        {
            EXPECT_EQ(std::string(unset.begin(), unset.end()), text);
            EXPECT_EQ(std::string(cleared.begin(), cleared.end()), text);
        }
    }
}

// A large file's buffer takes the memory a closed large buffer left (no
// fresh pages for the system to clear), and holds the file's bytes exactly
// all the same, the ones a smaller file read into it before included.
TEST_F(ScoreSave, ALargeFileIsReadIntoMemoryALargeBufferLeft)
{
    MemoryPool::ReleaseKeptMemory();
    const std::string big = folder + "/Big.vl";
    const std::string bigger = folder + "/Bigger.vl";
    std::string first(3 << 20, 'a');
    first[12345] = 'b';
    std::string second((3 << 20) + 777, 'c');
    second.back() = 'd';
    Put(big, first);
    Put(bigger, second);
    const void* memory = nullptr;
    {
        UnsetBytes bytes;
        ASSERT_TRUE(ReadWholeFile(big, std::size_t{1} << 26, &bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first);
        memory = bytes.data();
    }
    EXPECT_GE(MemoryPool::KeptMemoryBytes(), first.size()) << "kept when the buffer went";
    {
        UnsetBytes bytes;
        ASSERT_TRUE(ReadWholeFile(bigger, std::size_t{1} << 26, &bytes));
        EXPECT_EQ(bytes.data(), memory) << "the kept memory is taken";
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), second);
        // A vector of them copies and grows like any other.
        UnsetBytes copy = bytes;
        copy.insert(copy.end(), first.begin(), first.end());
        EXPECT_EQ(std::string(copy.begin(), copy.end()), second + first);
    }
    MemoryPool::ReleaseKeptMemory();
    EXPECT_EQ(MemoryPool::KeptMemoryBytes(), 0u);
}
