#include "model/ScoreSave.h"

#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreFilePages.h"
#include "model/ScoreFileStyles.h"
#include "model/ScoreFileTrailer.h"
#include "model/ScoreFileTrailerIds.h"
#include "model/UserServices.h"
#include "win/messages.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr std::size_t kMaxBackupBase = 515;
constexpr char kSaveCaption[] = "Save VL File";
constexpr char kVerifyCaption[] = "Verify File";
constexpr char kIoErrorText[] =
    "I/O error occurred while saving file.\nTry saving to another location.";

std::size_t FolderEnd(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? 0 : cut + 1;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A second name for the file's content: a hard link, or a copy where the
// file system has none.
bool DuplicateFile(const std::string& from, const std::string& to)
{
    ::unlink(to.c_str());
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    std::vector<std::uint8_t> bytes;
    return ReadWholeFile(from, SIZE_MAX, &bytes) && WriteWholeFile(to, bytes);
}

void RotateBackups(const std::string& path, int copies)
{
    if (copies < 1)
        copies = 1;
    for (int n = copies; n >= 2; --n)
    {
        ::unlink(BackupPath(path, n).c_str());
        ::rename(BackupPath(path, n - 1).c_str(), BackupPath(path, n).c_str());
    }
    DuplicateFile(path, BackupPath(path, 1));
}
} // namespace

std::string TempSavePath(const std::string& path)
{
    return path.substr(0, FolderEnd(path)) + kTempSaveName;
}

std::string BackupBase(const std::string& path)
{
    const std::size_t folder = FolderEnd(path);
    const std::size_t dot = path.find_last_of('.');
    std::string base = dot != std::string::npos && dot >= folder ? path.substr(0, dot) : path;
    if (base.size() > kMaxBackupBase)
        base.resize(kMaxBackupBase);
    return base;
}

std::string BackupPath(const std::string& path, int n)
{
    char suffix[16];
    if (n <= 1)
        std::snprintf(suffix, sizeof suffix, ".BAK");
    else
        std::snprintf(suffix, sizeof suffix, ".BA%d", n);
    return BackupBase(path) + suffix;
}

namespace
{
// The written temporary file takes the target's place: verified, the
// backups made, renamed.
int ReplaceWithTemp(const std::string& path, const std::string& temp,
                    const ScoreSaveOptions& options)
{
    // Checked before it replaces anything, so a bad write never costs the
    // previous file.
    if (options.verify && options.verify(temp) != 0)
    {
        char text[520 + 80];
        std::snprintf(text, sizeof text,
                      "Unable to verify the saved file (%s).\nContact Customer Support.",
                      path.c_str());
        User().Message(text, kVerifyCaption, win::MB_OK | win::MB_ICONSTOP);
        return ScoreSaveError::Verify;
    }
    if (Exists(path))
    {
        const std::string oldCopy = BackupBase(path) + ".VL2";
        if (options.keepOldVersionCopy && !Exists(oldCopy))
            DuplicateFile(path, oldCopy);
        if (options.makeBackups)
            RotateBackups(path, options.backupCopies);
    }
    const bool replaced = options.replace ? options.replace(temp, path)
                                          : ::rename(temp.c_str(), path.c_str()) == 0;
    if (!replaced)
    {
        char text[2 * 520 + 64];
        std::snprintf(text, sizeof text, "Unable to rename file %s\nto %s.", temp.c_str(),
                      path.c_str());
        User().Message(text, kSaveCaption, win::MB_OK | win::MB_ICONSTOP);
        return ScoreSaveError::Rename;
    }
    return 0;
}

// The streamed temporary file completed, flushed and closed; false, with
// errno set, when any step failed.
bool FinishTempFile(ScoreFileWriter* writer, int fd)
{
    int failure = writer->FinishStream() ? 0 : errno;
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    errno = failure;
    return failure == 0;
}
} // namespace

int CommitScoreFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    const ScoreSaveOptions& options)
{
    const std::string temp = TempSavePath(path);
    ::unlink(temp.c_str());
    if (!WriteWholeFile(temp, bytes))
    {
        User().SystemError(kIoErrorText, true);
        return ScoreSaveError::TempFile;
    }
    return ReplaceWithTemp(path, temp, options);
}

int SaveDocumentWith(ScoreDocument* document, const std::string& path,
                     const std::function<int(ScoreFileWriter*)>& write,
                     const ScoreSaveOptions& options)
{
    if (!document || !document->pool)
        return ScoreSaveError::FatalWhileWriting;
    const auto changes = static_cast<std::uint32_t>(document->pool->changeCount);
    const std::uint32_t savedState = document->pool->savedState;
    ClearDocumentModified(document);
    // The temporary file is written while the bytes are made. Where it
    // cannot be opened, the commit below tries again and tells the user why.
    const std::string temp = TempSavePath(path);
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ScoreFileWriter writer;
    if (fd >= 0)
        writer.StreamTo(fd);
    gSavingDocument = 1;
    gFileIOActive = 1;
    int failure = write ? write(&writer) : ScoreSaveError::FatalWhileWriting;
    gFileIOActive = 0;
    gSavingDocument = 0;
    // A fatal error met while the file was written: nothing replaces the
    // score on disk.
    if (!failure && gEmergencySaveFlag)
        failure = ScoreSaveError::FatalWhileWriting;
    if (fd < 0)
    {
        if (!failure)
            failure = CommitScoreFile(path, writer.bytes, options);
    }
    else if (failure)
    {
        ::close(fd);
        ::unlink(temp.c_str());
    }
    else if (!FinishTempFile(&writer, fd))
    {
        const int reason = errno;
        ::unlink(temp.c_str());
        errno = reason;
        User().SystemError(kIoErrorText, true);
        failure = ScoreSaveError::TempFile;
    }
    else
        failure = ReplaceWithTemp(path, temp, options);
    if (failure)
    {
        // Edits made while the save ran count too.
        const auto now = static_cast<std::uint32_t>(document->pool->changeCount);
        SetDocumentChangeCount(document, changes + now);
        document->pool->savedState = savedState;
        // The temporary file, the rename and the verification have told
        // the user already, with the system's reason where there is one.
        if (failure != ScoreSaveError::Rename && failure != ScoreSaveError::Verify &&
            failure != ScoreSaveError::TempFile)
        {
            char text[520 + 64];
            std::snprintf(text, sizeof text, "%s\n %s\n %s [%d]", "Notice: ", "Cannot write to",
                          path.c_str(), failure);
            User().InternalError(text);
        }
        return failure;
    }
    if (options.keepOldVersionCopy)
        document->readFromOldVersion = 0;
    return 0;
}

namespace
{
// More than the file of a document takes: its records are smaller than the
// objects its pool holds. Room not written to costs no memory.
std::size_t FileSizeBound(const ScoreDocument* document)
{
    constexpr std::size_t kPoolBytesPerFileByte = 3;
    std::size_t pool = 0;
    if (document && document->pool)
        for (const PoolBlock* b = document->pool->firstBlock; b && b->self == b; b = b->next)
            pool += b->size;
    return pool / kPoolBytesPerFileByte + ScoreFileWriter::kFirstReserve;
}
} // namespace

int WriteScore(ScoreFileWriter* out, ScoreDocument* document, const ScoreSystem& viewSystem)
{
    // One buffer for the whole file: it never moves while the file is made.
    out->Reserve(out->bytes.size() + FileSizeBound(document));
    ClearStyleSlotMarks();
    // The slur writers add their id records while the measures are written;
    // none may stay from an earlier save.
    ClearUidsRecords();
    int failure = WriteScoreThroughMeasures(out, document, viewSystem);
    if (!failure)
        failure = WritePageSection(out, document);
    if (!failure)
        failure = WriteTrailingSections(out, document);
    ClearUidsRecords();
    return failure;
}
