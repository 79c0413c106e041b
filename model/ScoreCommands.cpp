/*
 * Saves a document under its own title or under a new path. The public commands check name, change
 * count, read-only state and file lock, and Write does the saving for them all. SaveScoreFile
 * turns to SaveScoreAs when the title is no usable file name, and SaveScoreAs turns back to
 * SaveScoreFile when the path is the present title. The document's pool carries the lock, the
 * change count and the saved undo state that these steps keep in agreement.
 */
#include "model/LayoutHooks.h"
#include "model/ScoreCommands.h"

#include "model/FileIO.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileLock.h"
#include "model/ScoreSave.h"
#include "model/ScoreVerify.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "win/commdlg.h"
#include "win/files.h"
#include "win/messages.h"

#include <cstdio>
#include <string>
#include <vector>
#include <strings.h>

std::uint8_t gBackupCopies = 1;
std::uint8_t gAutoSaving = 0;
std::uint8_t gTrimEmptyPagesOnSave = 1;

namespace
{
constexpr char kSaveFileCaption[] = "Save File";
constexpr char kProgramCaption[] = "Velmora";

bool IsTemplatePath(const char* path)
{
    return path && win::HasExtension(path, ".tpl");
}

void ReportReadOnly(const char* path)
{
    char text[600];
    std::snprintf(text, sizeof text, "File %s is a read-only file.", path);
    User().Message(text, kSaveFileCaption, win::MB_OK | win::MB_ICONSTOP);
}

// The first eight letters decide, in any case, so "Untitled2.VL" still needs a name; so does a
// title without an extension, such as "Sonata".
bool NeedsName(const char* title)
{
    if (!title || !*title || strncasecmp(title, "untitled", 8) == 0)
        return true;
    return win::PathExtension(title).empty();
}

int Write(ScoreDocument* document, ScoreView* view, bool keepOldVersionCopy)
{
    if (!view)
        view = document ? document->mainView : nullptr;
    // WriteScore is handed the view's scroll system, so a view without one cannot be saved from.
    if (!document || !document->pool || !document->title || !*document->title || !view ||
        !Views().ScrollSystem(view))
        return 0;
    if (gTrimEmptyPagesOnSave)
        if (const int trimmed = LayoutCalls().DeleteEmptyTrailingPages(document, view); trimmed > 0)
        {
            char text[64];
            std::snprintf(text, sizeof text, "  %s %d %s", "Trimmed", trimmed, "Pages");
            User().StatusText(2, text);
        }
    // Taken after the trim and put back after the write, whether or not the write succeeded.
    const ViewPlace kept = Views().Place(view);
    const std::string path = document->title;
    // The count and the state are remembered so that an automatic save can restore them.
    const auto changes = static_cast<std::uint32_t>(document->pool->changeCount);
    const std::uint32_t savedState = document->pool->savedState;
    ScoreSaveOptions options;
    options.backupCopies = gBackupCopies;
    options.makeBackups = !gAutoSaving;
    options.keepOldVersionCopy = keepOldVersionCopy && !gAutoSaving;
    if (!gAutoSaving)
    {
        // The counts are copied after the trim; the temporary file is checked against them.
        const int staves = document->staffCount;
        const int measures = document->measureCount;
        options.verify = [staves, measures](const std::string& temp)
        {
            User().StatusText(0, "Verifying file...");
            const int failure = VerifyScoreFilePath(temp, staves, measures);
            if (!failure)
                User().StatusText(0, "File verified.");
            return failure;
        };
    }
    // Fetched only now, because dropping pages above may have changed which system the view
    // scrolls to.
    const ScoreSystem& system = *Views().ScrollSystem(view);
    const int failure = SaveDocumentWith(
        document, path,
        [document, &system](ScoreFileWriter* out) { return WriteScore(out, document, system); },
        options);
    Views().SetLocation(view, kept.staffIndex, kept.measureIndex);
    Views().SetLocationVoice(view, kept.currentVoice);
    if (failure)
        return 0;
    if (gAutoSaving)
    {
        // The automatic copy is not the score's file.
        SetDocumentChangeCount(document, changes);
        // The state goes back together with the count: UpdateModifiedAfterUndo compares against
        // it, and an undo must lead back to the last real save, not to the automatic copy.
        document->pool->savedState = savedState;
        return 1;
    }
    char text[64];
    std::snprintf(text, sizeof text, "  %s: %d", "Pages", document->settings.pageCount);
    User().StatusText(1, text);
    std::snprintf(text, sizeof text, "  %s: %d", "Measures", document->measureCount);
    User().StatusText(2, text);
    // Templates stay out of the list of recent files.
    if (!IsTemplatePath(path.c_str()))
        User().AddRecentFile(path.c_str());
    return 1;
}
} // namespace

int WriteScoreFile(ScoreDocument* document, ScoreView* view)
{
    return Write(document, view, false);
}

int SaveScoreFile(ScoreDocument* document, ScoreView* view)
{
    if (!document || !document->pool)
        return 0;
    // Asked before the change count, so an untitled score gets the dialog even when nothing has
    // changed.
    if (NeedsName(document->title))
        return SaveScoreAs(document, view, nullptr);
    if (document->pool->changeCount == 0)
        return 1;
    if (win::IsReadOnlyFile(document->title))
    {
        ReportReadOnly(document->title);
        return 0;
    }
    return Write(document, view, document->readFromOldVersion != 0);
}

namespace
{
// The save dialog's starting name: the title, with ".VL" for a title
// without an extension or with one beginning with V.
std::string SaveAsStartName(const char* title)
{
    std::string name = title ? title : "";
    // The extension comes with its dot, so its first letter is at index 1: "Sonata.VL2" starts as
    // "Sonata.VL", while "Sonata.mid" stays as it is.
    const std::string_view extension = win::PathExtension(name);
    if (extension.empty())
        name += ".VL";
    else if (extension.size() > 1 && (extension[1] == 'V' || extension[1] == 'v'))
        name = std::string(win::PathWithoutExtension(name)) + ".VL";
    return name;
}

// The save dialog; true with the chosen name. A refused name is told.
bool AskForSaveName(ScoreDocument* document, std::string* chosen)
{
    char title[128] = {};
    User().String(kSaveAsTitleString, title, sizeof title);
    const std::string filter = ScoreFileFilter();
    std::vector<char> name(kOpenPathSize, '\0');
    // The same buffer carries the starting name in and the chosen name out.
    std::snprintf(name.data(), name.size(), "%s", SaveAsStartName(document->title).c_str());
    win::OPENFILENAMEA record;
    record.hwndOwner = User().Frame();
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = 1;
    record.lpstrFile = name.data();
    record.nMaxFile = static_cast<win::DWORD>(name.size());
    record.lpstrInitialDir = gScorePath;
    record.lpstrTitle = title;
    record.lpstrDefExt = "VL";
    record.Flags = win::OFN_HIDEREADONLY | win::OFN_OVERWRITEPROMPT;
    if (User().AskSaveFileName(record.hwndOwner, &record))
    {
        *chosen = name.data();
        return true;
    }
    // An error code of 0 after a refused dialog means that the user cancelled, which needs no
    // message.
    const win::DWORD error = win::CommDlgExtendedError();
    if (error == 0)
        return false;
    const char* format = error == win::FNERR_INVALIDFILENAME  ? "File \"%s\" name is not valid."
                         : error == win::FNERR_BUFFERTOOSMALL ? "File \"%s\" name is longer than 259 characters."
                                                              : "Unable to save file as \"%s\"";
    // The extra 64 bytes hold the words around the name in the longest of the three messages.
    std::vector<char> text(name.size() + 64);
    std::snprintf(text.data(), text.size(), format, name.data());
    User().Message(text.data(), kProgramCaption, win::MB_OK | win::MB_ICONINFORMATION);
    return false;
}
} // namespace

int SaveScoreAs(ScoreDocument* document, ScoreView* view, const char* path)
{
    if (!document || !document->pool)
        return 0;
    std::string chosen;
    if (!path || !*path)
    {
        if (!AskForSaveName(document, &chosen))
            return 0;
        path = chosen.c_str();
    }
    if (!view)
        view = document->mainView;
    if (document->title && strcasecmp(document->title, path) == 0)
        return SaveScoreFile(document, view);
    // Another view of the same document is no obstacle; only a different document under that path
    // is.
    if (ScoreView* other = Views().ViewOfPath(path); other && Views().Document(other) != document)
    {
        char text[600];
        std::snprintf(text, sizeof text, "File \"%s\" %s", path, " is already open in another view.");
        User().Message(text, kProgramCaption, win::MB_OK | win::MB_ICONINFORMATION);
        return 0;
    }
    // From here on the new file's lock is held, and each failing exit has to release it.
    win::HANDLE lock = LockScoreFile(path);
    if (lock == FileLockTaken())
        return 0;
    if (win::FileExists(path) && win::IsReadOnlyFile(path))
    {
        ReportReadOnly(path);
        ReleaseScoreFileLock(lock);
        return 0;
    }
    // The old pointer itself is kept, since it serves both to detect a failed rename and to undo a
    // good one.
    char* oldTitle = document->title;
    Views().SetDocumentTitle(document, path);
    // A null title or an unchanged pointer means that the new name was not taken over; Write must
    // not run then, as it would write to the old path.
    if (!document->title || document->title == oldTitle || !Write(document, view, false))
    {
        document->title = oldTitle;
        ReleaseScoreFileLock(lock);
        return 0;
    }
    // The old lock is given up only after the write has succeeded, so a failed Save As leaves the
    // document still holding it.
    ReleaseScoreFileLock(static_cast<win::HANDLE>(document->pool->fileLock));
    document->pool->fileLock = lock;
    // The file under the new name is in the present format, so a later File Save has no old
    // version to keep a copy of.
    document->readFromOldVersion = 0;
    return 1;
}

int SaveScoreAsTemplate(ScoreDocument* document, ScoreView* view, const char* path)
{
    if (!path || !*path)
        return 0;
    // "Sonata.VL" becomes "Sonata.tpl"; as with any Save As, the document then goes on under that
    // name.
    std::string name(win::PathWithoutExtension(path));
    name += ".tpl";
    return SaveScoreAs(document, view, name.c_str());
}
