/*
 * Opens a score from a path or from the Open dialog, and sends NIFF, MIDI and MusicXML files to
 * the importer. PrepareScoreFile settles the path, reads the whole file into gHeldFile and checks
 * its header; OpenScoreFile then builds the view from those bytes and lets them go, so the two
 * must run in that order. OpenFileByName joins them, taking the file lock in between and handing
 * it to the document. The globals gTemplateChosen and gOnlyReading decide which questions, locks
 * and records are skipped along the way.
 */
#include "model/OpenFile.h"

#include "interchange/ImportFile.h"
#include "model/FileIO.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileLock.h"
#include "model/ScoreLoad.h"
#include "model/ScoreVerify.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "win/commdlg.h"
#include "win/files.h"
#include "win/filetime.h"
#include "win/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

std::uint8_t gOpeningDocument = 0;
std::uint8_t gTemplateChosen = 0;
namespace
{
// Set while a score is opened only to be read.
bool gOnlyReading = false;
} // namespace
char gTemplateFile[kOpenPathSize] = {};
char gOpenPath[kOpenPathSize] = {};
char gScorePath[kScorePathSize] = {};

namespace
{
constexpr std::size_t kMaxScoreFileSize = std::size_t{1} << 30;
constexpr char kOpenCaption[] = "Open VL File";
constexpr win::UINT kYesNo = 0x4;
constexpr int kAnswerYes = 6;
constexpr const char* kImportExtensions[] = {".nif", ".mid", ".rmi", ".xml"};

// The file between PrepareScoreFile and the end of its reading.
UnsetBytes gHeldFile;
// OpenScoreFile goes by this flag, not by whether gHeldFile has bytes.
bool gFileHeld = false;

// User() supplies the message box, so this code needs no window of its own.
void Stop(const char* text)
{
    User().Message(text, kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
}

// "Can't open file" with the system's reason, then "Can't read file.".
void CannotOpen(const char* path, int reason)
{
    std::string text = "Can't open file ";
    text += path;
    text += '\n';
    // Anything that is neither a plain file nor a folder (a pipe, a device).
    text += reason == EINVAL ? "Not a regular file" : std::strerror(reason ? reason : EIO);
    User().Message(text.c_str(), kOpenCaption, win::MB_OK | win::MB_ICONSTOP);
    Stop("Can't read file.");
}

// The file read whole; false after telling the user why it cannot be.
bool HoldFile(const char* path)
{
    gHeldFile.clear();
    gFileHeld = ReadWholeFile(path, kMaxScoreFileSize, &gHeldFile);
    if (gFileHeld)
        return true;
    // errno is passed on at once, before another call can change it; a reason of 0 is shown as
    // EIO.
    CannotOpen(path, errno);
    return false;
}

// The lead-in and header of the held file; false after telling the user
// and letting the file go.
bool CheckHeader()
{
    // A trial reading only: the settings are dropped, and the load later starts again from the
    // first byte. Each failure closes the held file, so OpenScoreFile cannot go on with it.
    ScoreFileReader in(gHeldFile.data(), gHeldFile.size());
    ScoreLeadIn leadIn;
    switch (ReadLeadInStatus(&in, &leadIn))
    {
    case LeadInStatus::NotScoreFile:
        CloseScoreFile();
        Stop("Not a Velmora file.");
        return false;
    case LeadInStatus::Short:
        // A file that ends inside the lead-in is a short read.
        CloseScoreFile();
        Stop("Can't read file.");
        return false;
    case LeadInStatus::Ok:
        break;
    }
    DocumentSettings settings = gDefaultDocumentSettings;
    if (!ReadHeader(&in, leadIn, gDefaultDocumentSettings, &settings))
    {
        CloseScoreFile();
        Stop("Can't read file.");
        return false;
    }
    // Exactly kMaxStaves staves still pass.
    if (settings.staffCount > ScoreDocument::kMaxStaves)
    {
        CloseScoreFile();
        ReportLoadFailure(ScoreVerifyError::StaffCount);
        return false;
    }
    return true;
}

// Fills createdAt in the field order and ranges of the C struct tm: the month counts from 0 and
// the year from 1900, so December 2000 is stored as 11 and 100. If the time cannot be had,
// createdAt stays as it was.
void StampFileTime(ScoreDocument* document, const char* path)
{
    win::SYSTEMTIME time;
    if (!win::GetFileLastWriteTime(path, &time))
        return;
    document->createdAt[0] = time.wSecond;
    document->createdAt[1] = time.wMinute;
    document->createdAt[2] = time.wHour;
    document->createdAt[3] = time.wDay;
    document->createdAt[4] = time.wMonth - 1;
    document->createdAt[5] = time.wYear - 1900;
    document->createdAt[6] = time.wDayOfWeek;
}

bool IsImportPath(const char* path)
{
    for (const char* extension : kImportExtensions)
        if (win::HasExtension(path, extension))
            return true;
    return false;
}
} // namespace

void CloseScoreFile()
{
    gHeldFile.clear();
    // clear alone may keep the storage reserved, which for a large score is worth giving back.
    gHeldFile.shrink_to_fit();
    gFileHeld = false;
}

namespace
{
// The extension of the last name chosen in the open dialog ("*.vl" first).
std::string gLastOpenPattern = "*.vl";
} // namespace

// Turns the resource text into the dialog's list of NUL-separated pairs: "Scores~*.vl" becomes
// Scores, NUL, *.vl, NUL. The string's own terminator then supplies the second NUL that ends the
// list. Callers must keep the string alive while the dialog uses its c_str.
std::string ScoreFileFilter()
{
    char filter[512] = {};
    const int n = User().String(kScoreFileFilterString, filter, sizeof filter - 1);
    std::string pairs(filter, n > 0 ? static_cast<std::size_t>(n) : 0);
    for (char& c : pairs)
        if (c == '~')
            c = '\0';
    pairs.push_back('\0');
    return pairs;
}

bool AskForScoreFile(std::string* chosen)
{
    char title[128] = {};
    User().String(kOpenTitleString, title, sizeof title);
    const std::string filter = ScoreFileFilter();
    std::vector<char> name(kOpenPathSize, '\0');
    // The buffer works both ways: it shows the last pattern and receives the chosen path. After a
    // cancel the pattern stays as it was.
    std::snprintf(name.data(), name.size(), "%s", gLastOpenPattern.c_str());
    win::OPENFILENAMEA record;
    record.hwndOwner = User().Frame();
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = 1;
    record.lpstrFile = name.data();
    record.nMaxFile = static_cast<win::DWORD>(name.size());
    record.lpstrInitialDir = gScorePath;
    record.lpstrTitle = title;
    record.lpstrDefExt = "VL";
    record.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    if (!User().AskOpenFileName(record.hwndOwner, &record))
        return false;
    *chosen = name.data();
    // This view points into *chosen, which must not change until the pattern is built. A name
    // without an extension brings back *.vl.
    const std::string_view extension = win::PathExtension(*chosen);
    gLastOpenPattern = extension.empty() ? std::string("*.vl") : "*" + std::string(extension);
    return true;
}

// Returns 1 only when the file is held and its header has passed. 0 covers a cancelled dialog, a
// refusal and a failure alike, and also a score that is already open.
int PrepareScoreFile(const char* path)
{
    gOpenPath[0] = '\0';
    std::string chosen;
    if (!path || !*path)
    {
        if (!AskForScoreFile(&chosen))
            return 0;
        path = chosen.c_str();
    }
    // One byte is needed for the terminator. Refusing here keeps snprintf from shortening the path
    // into the name of another file.
    if (std::strlen(path) >= sizeof gOpenPath)
    {
        CannotOpen(path, ENAMETOOLONG);
        return 0;
    }
    std::snprintf(gOpenPath, sizeof gOpenPath, "%s", path);
    // A template skips all of this: it leaves gScorePath alone, may be open already, and raises no
    // question about being read-only.
    if (!gTemplateChosen)
    {
        const std::string_view folder = win::PathFolder(gOpenPath);
        // The folder is a view without a terminator, so its length must be given.
        std::snprintf(gScorePath, sizeof gScorePath, "%.*s", static_cast<int>(folder.size()),
                      folder.data());
        if (ScoreView* open = Views().ViewOfPath(gOpenPath))
        {
            // The score is open already: its window comes to the front.
            Views().Activate(open);
            return 0;
        }
        // A missing file is not asked about here; HoldFile reports it.
        if (!gOnlyReading && win::FileExists(gOpenPath) && win::IsReadOnlyFile(gOpenPath))
        {
            const std::string text = std::string("File ") + gOpenPath +
                                     " is a read-only file.\nDo you want to continue?";
            if (User().Message(text.c_str(), kOpenCaption, kYesNo | win::MB_ICONEXCLAMATION) !=
                kAnswerYes)
                return 0;
        }
    }
    return HoldFile(gOpenPath) && CheckHeader() ? 1 : 0;
}

// Needs a successful PrepareScoreFile before each call, since the held bytes are used up whether
// the load succeeds or fails.
ScoreView* OpenScoreFile(const char* title)
{
    if (!gFileHeld)
        return nullptr;
    int error = 0;
    ScoreView* view = LoadScoreBytes(gHeldFile.data(), gHeldFile.size(), gOpenPath, &error);
    CloseScoreFile();
    if (!view)
    {
        // CheckHeader has already turned away files with a foreign lead-in, so this error is
        // reported as a bad header.
        ReportLoadFailure(error == ScoreLoadError::NotAScoreFile ? ScoreLoadError::Header : error);
        return nullptr;
    }
    StampFileTime(Views().Document(view), gOpenPath);
    // A .tpl file leaves before both the renaming and the recent-file list, even when a title is
    // given.
    if (win::HasExtension(gOpenPath, ".tpl"))
        return view;
    if (title)
    {
        char name[kOpenPathSize];
        Views().MakeUntitledName(title, name, sizeof name);
        Views().SetDocumentTitle(Views().Document(view), name);
    }
    else if (!gOnlyReading)
        User().AddRecentFile(gOpenPath);
    return view;
}

ScoreView* OpenFileByName(const char* path)
{
    // A file chosen in the Open dialog opens as the same name given would:
    // MusicXML, NIFF and MIDI files are imported.
    std::string chosen;
    if (!path || !*path)
    {
        if (!AskForScoreFile(&chosen))
        {
            gOpeningDocument = 0;
            return nullptr;
        }
        path = chosen.c_str();
    }
    if (IsImportPath(path))
    {
        ScoreView* view = ImportFileByExtension(path);
        User().CloseProgress();
        if (ScoreDocument* document = Views().Document(view))
        {
            // An import ends with an empty undo history but marked as modified.
            ClearDocumentModified(document);
            ScoreDocument::ClearUndoHistory(document);
            SetDocumentModified(document);
        }
        gOpeningDocument = 0;
        return view;
    }
    if (!PrepareScoreFile(path))
    {
        gOpeningDocument = 0;
        return nullptr;
    }
    // Raised only after the dialogs and checks of PrepareScoreFile; each way out below lowers it
    // again.
    gOpeningDocument = 1;
    win::HANDLE lock = nullptr;
    if (!gTemplateChosen && !gOnlyReading)
    {
        lock = LockScoreFile(gOpenPath);
        // This value means the score must not be opened here, so the held bytes are dropped too.
        // Other results go on to the load.
        if (lock == FileLockTaken())
        {
            CloseScoreFile();
            gOpeningDocument = 0;
            return nullptr;
        }
    }
    ScoreView* view = OpenScoreFile(gTemplateChosen ? "untitled_NEW" : nullptr);
    if (!view)
    {
        // No document exists to take over the lock, so it is released here.
        ReleaseScoreFileLock(lock);
        gOpeningDocument = 0;
        return nullptr;
    }
    ScoreDocument* document = Views().Document(view);
    // From here on the document's pool holds the lock.
    document->pool->fileLock = lock;
    Views().SetCurrentPage(view, &document->firstPage);
    Views().SetLocation(view, 1, 1);
    Views().SetHomeZoom(view);
    // Comes after the page, location and zoom are set, so nothing done while opening counts as an
    // edit or can be undone.
    ClearDocumentModified(document);
    ScoreDocument::ClearUndoHistory(document);
    gOpeningDocument = 0;
    return view;
}

// Skips the read-only question, the file lock and the recent-file list. A score that is already
// open still gives null, and its window comes to the front.
ScoreView* OpenFileForReading(const char* path)
{
    gOnlyReading = true;
    ScoreView* view = OpenFileByName(path);
    gOnlyReading = false;
    return view;
}

// Unlike the import in OpenFileByName, this leaves the modified flag as ImportFile set it.
ScoreView* ImportFileAndResetUndo()
{
    ScoreView* view = ImportFile();
    gOpeningDocument = 0;
    if (ScoreDocument* document = Views().Document(view))
        ScoreDocument::ClearUndoHistory(document);
    return view;
}
