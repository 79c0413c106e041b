/*
 * Writes a changed score to its ".AUT" file beside the original, or in a data folder when the
 * title has no folder. AutoSave checks the mode flags, derives the path, clears the old file and
 * calls the writer through gAutoSaveWriter, then puts the document's change state and the view's
 * place back. The default writer builds the whole score in memory before it touches the disk.
 * Status texts report the start and the result, and a failure also raises a message.
 */
#include "model/AutoSave.h"

#include "model/ModeFlags.h"
#include "model/FileIO.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSave.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "win/files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::uint8_t gAutoSaveChanges = 0;
std::int16_t gAutoSaveCount = 0;
const char* gAutoSaveFolder = nullptr;

namespace
{
// The whole score through a temporary file, without backups or
// verification; the change counter is not touched.
int WriteAutoSaveFile(ScoreDocument* document, const char* path)
{
    // Scroll system and view come from the document's main view, not from the view handed to
    // AutoSave, so a document without one cannot be written here.
    ScoreView* view = document ? document->mainView : nullptr;
    const ScoreSystem* own = Views().ScrollSystem(view);
    if (!view || !own || !path)
        return ScoreSaveError::FatalWhileWriting;
    ScoreFileWriter out;
    // A score that fails to serialize returns here, before CommitScoreFile is given the path.
    if (const int failure = WriteScore(&out, document, *own))
        return failure;
    ScoreSaveOptions options;
    options.makeBackups = false;
    return CommitScoreFile(path, out.bytes, options);
}

constexpr int kStatusAutoSaving = 1390;
constexpr int kStatusAutoSaveOk = 1389;
constexpr int kStatusAutoSaveFailed = 1388;
constexpr int kAutoSaveFailedMessage = 1689;
constexpr unsigned kIconError = 0x10;

void ShowStatus(int id)
{
    char text[128];
    User().String(id, text, sizeof text);
    User().StatusText(1, text);
}
} // namespace

AutoSaveWriter gAutoSaveWriter = WriteAutoSaveFile;

std::string AutoSaveDataFolder()
{
    // An override is used exactly as given, with no "velmora" folder added.
    if (gAutoSaveFolder)
        return gAutoSaveFolder;
    // An empty variable counts as unset and falls through to HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return win::PathJoin(data, "velmora");
    const char* home = std::getenv("HOME");
    return win::PathJoin(win::PathJoin(home ? home : "", ".local/share"), "velmora");
}

std::string AutoSaveFileName(const char* title)
{
    const std::string_view path = title ? title : "";
    std::string_view name = win::PathFileName(path);
    // The length of the folder part with its separator: "scores/trio.mus" has 15 characters and
    // its name 8, leaving 7 for "scores/". The result is "scores/trio.AUT".
    const std::size_t folderLength = path.size() - name.size();
    // Only the last dot of the name cuts, so "trio.v2.mus" becomes "trio.v2.AUT". Dots in folder
    // names are not seen, because the search runs on the name alone.
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    std::string file(name);
    file += ".AUT";
    if (folderLength == 0)
        return win::PathJoin(AutoSaveDataFolder(), file);
    return std::string(path.substr(0, folderLength)) + file;
}

void AutoSave(ScoreDocument* document, ScoreView* view)
{
    // gAutoSaving also blocks a nested call. Every early return happens before the flag is set, so
    // the single reset at the end is enough; a return added in between would switch auto-saving
    // off for good.
    if (!document || !document->pool || gAutoSaving || gPlayerBusy || gFileIOActive ||
        gSavingDocument || gBatchMode)
        return;
    DocumentPool* pool = document->pool;
    gAutoSaving = 1;
    // Remembered before writing so that the view can be put back on the same staff and measure
    // afterwards.
    const ViewPlace place = Views().Place(view);
    const int staff = view ? place.staffIndex : 1;
    const int measure = view ? place.measureIndex : 1;
    ++pool->autoSaves;
    ShowStatus(kStatusAutoSaving);
    const std::string path = AutoSaveFileName(document->title);
    // A folder that cannot be created raises no error here; the writer's result decides what the
    // user is told.
    std::error_code ignored;
    std::filesystem::create_directories(std::string(win::PathFolder(path)), ignored);
    win::DeleteFile(path.c_str());
    const int failed = gAutoSaveWriter(document, path.c_str());
    if (failed)
    {
        ShowStatus(kStatusAutoSaveFailed);
        char text[128];
        User().String(kAutoSaveFailedMessage, text, sizeof text);
        User().Message(text, nullptr, kIconError);
    }
    else
        ShowStatus(kStatusAutoSaveOk);
    // The step count restarts after a failure as well.
    pool->autoSaveSteps = 0;
    // The auto-save is not a save: the document stays changed, with no
    // change of its own for the undo history to record.
    const std::uint8_t unrecorded = pool->unrecordedChanges;
    SetDocumentModified(document);
    pool->unrecordedChanges = unrecorded;
    if (view)
    {
        // Indexes start at 1, and one outside the document's present counts falls back to 1.
        Views().SetLocationIndexes(view, staff >= 1 && staff <= document->staffCount ? staff : 1,
                                   measure >= 1 && measure <= document->measureCount ? measure : 1);
        if (ScoreDocument* shown = Views().Document(view))
            shown->Notify(DocumentChange::Restored, view);
    }
    gAutoSaving = 0;
}
