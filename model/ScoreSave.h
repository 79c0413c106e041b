#pragma once
// Putting a written score file on disk without ever leaving its name empty:
// the bytes go to a temporary file in the target folder first, the backups
// are rotated with the current file kept in place, and only then does the
// temporary file replace the target in one rename.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScoreDocument;
class ScoreFileWriter;
class ScoreSystem;

constexpr char kTempSaveName[] = "~0tmpw_~.0vl";

namespace ScoreSaveError
{
// The temporary file could not be written.
constexpr int TempFile = 3994;
constexpr int FatalWhileWriting = 4733;
constexpr int Rename = 4788;
constexpr int VerifyOpen = 4804;
constexpr int Verify = 4820;
} // namespace ScoreSaveError

struct ScoreSaveOptions
{
    // Backups kept; 0 counts as 1.
    int backupCopies = 1;
    // False for the automatic save, which keeps no backups.
    bool makeBackups = true;
    // The score came from a file older than version 33: keep a ".VL2" copy
    // of that file before it is first replaced.
    bool keepOldVersionCopy = false;
    // Checks the written temporary file before it replaces the target; 0
    // when it reads back. A failure is 4820. Not run when empty.
    std::function<int(const std::string& tempPath)> verify;
    // Moves the temporary file onto the target in one step; rename(2) when
    // empty. Tests put a failing one here.
    std::function<bool(const std::string& from, const std::string& to)> replace;
};

// The folder of the path (up to and including its last separator or
// colon) followed by the temporary name.
std::string TempSavePath(const std::string& path);
// The path without its extension.
std::string BackupBase(const std::string& path);
// Backup 1 is "%s.BAK", backup n > 1 "%s.BA%d".
std::string BackupPath(const std::string& path, int n);

// Writes the bytes under the path as described above; 0 or an error
// number. On failure the target holds its previous content.
int CommitScoreFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    const ScoreSaveOptions& options);

// Writes the document's file through the writer (0 or its error number)
// and commits it; the change counter is cleared on success and left as it
// was on any failure, so a failed save leaves the document modified.
// Every failure is reported with its number, also those of a writer that
// shows nothing itself.
int SaveDocumentWith(ScoreDocument* document, const std::string& path,
                     const std::function<int(ScoreFileWriter*)>& write,
                     const ScoreSaveOptions& options);


// The document's Write: the whole file, from the lead-in through the
// sections after the pages, with the view's own system record; 0 or the
// error number of the failing step.
int WriteScore(ScoreFileWriter* out, ScoreDocument* document, const ScoreSystem& viewSystem);
