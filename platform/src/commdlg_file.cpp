// The open and save dialogs: a folder list, a file list filtered by the
// chosen type, a name field, and an explorer-style child dialog with its
// hook. Names are matched without regard to case; what the user types is
// only handed to file-system calls.
#include "commdlg_internal.h"

#include "win/files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace win
{
namespace
{

namespace fs = std::filesystem;

// Runs a modal file dialog and writes the accepted path into the caller's record. RunFileDialog
// checks the record, keeps the state in a FileDialog on its stack and starts the dialog;
// FileDialogProc finds that state again through tDialogs. Folder moves go through ChangeFolder,
// which refills both lists and tells the hook. OK and a double click on a file end in Accept,
// which checks the name, stores it with StoreResult and then lets the hook refuse it. The state
// must be registered before the child dialog is made, because the child's procedure looks it up
// through its parent.
constexpr UINT kInitDone = WM_APP + 0x3F0;
constexpr int kChildId = 0x0FFF;
// Callers may give the record size of the older, 32-bit layout.
constexpr DWORD kOldOpenFileNameSize = 76;

// One row of the type list. The patterns may be empty, and CurrentPatterns then falls back to
// "*.*".
struct Filter
{
    std::string name;
    std::vector<std::string> patterns; // "*.mid", "*.*" ...
};

// One row of the file list. FillList adds the rows in the order of the entries, so a list box
// index is also an index into FileDialog::entries.
struct FileDlgEntry
{
    std::string name;
    bool folder = false;
};

// The state of one running dialog. It lives on the stack of RunFileDialog for the length of the
// modal call, and the caller's record is borrowed, not copied.
struct FileDialog
{
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    std::vector<Filter> filters;
    std::string typedPattern; // a pattern typed into the name field
    std::string folder;
    std::vector<FileDlgEntry> entries;
    // Held without a dot, since Accept adds one. Empty means that no extension is appended; a hook
    // can replace it with CDM_SETDEFEXT.
    std::string defExt;
    std::string chosen; // the path while CDN_FILEOK runs and after
    HWND dialog = nullptr;
    // Null without a template and a hook, and also without OFN_EXPLORER; Notify then does nothing.
    HWND child = nullptr;
    DialogTemplateBlock childTemplate;
};

// A window's messages are handled on the thread that created it, so a map per thread needs no
// lock. WM_INITDIALOG adds an entry and WM_NCDESTROY removes it.
thread_local std::map<HWND, FileDialog*> tDialogs;

// Null for messages that arrive before WM_INITDIALOG or after WM_NCDESTROY, so callers have to
// test the result.
FileDialog* DialogOf(HWND hwnd)
{
    const auto it = tDialogs.find(hwnd);
    return it == tDialogs.end() ? nullptr : it->second;
}

// "*.bmp; *.gif" -> {"*.bmp", "*.gif"}
std::vector<std::string> SplitPatterns(const std::string& patterns)
{
    std::vector<std::string> list;
    std::size_t start = 0;
    // With "*.bmp; *.gif" (12 characters) the first piece ends at 5 and the second starts at 6. No
    // further ';' is found, so end becomes 12 and start 13, which ends the loop.
    while (start <= patterns.size())
    {
        std::size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        std::string one = patterns.substr(start, end - start);
        // For a piece of blanks only, the search gives npos and the whole piece is erased; the
        // next line then erases from npos + 1, which is 0. Such pieces are dropped.
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        if (!one.empty())
            list.push_back(one);
        start = end + 1;
    }
    return list;
}

// The text is a run of name and pattern strings, each with its own terminator, closed by one more
// null. "Songs\0*.mid\0All\0*.*\0\0" gives two filters. A null pointer gives none.
std::vector<Filter> ParseFilters(LPCSTR text)
{
    std::vector<Filter> filters;
    if (text == nullptr)
        return filters;
    const char* p = text;
    while (*p != '\0')
    {
        Filter f;
        f.name = p;
        // Steps over the name and its terminator to the pattern string.
        p += f.name.size() + 1;
        if (*p == '\0')
        {
            // A name without patterns ends the list.
            filters.push_back(std::move(f));
            break;
        }
        const std::string patterns = p;
        p += patterns.size() + 1;
        f.patterns = SplitPatterns(patterns);
        filters.push_back(std::move(f));
    }
    return filters;
}

// The cast matters: tolower is undefined for negative values other than EOF, which a plain char
// can hold for bytes above 127.
char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// '*' and '?' patterns without regard to case; "*.*" matches every name.
bool FileDlgMatches(const char* pattern, const char* name)
{
    // Taken literally the pattern would need a dot, and a name such as "README" would be hidden.
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    while (*pattern != '\0')
    {
        if (*pattern == '*')
        {
            ++pattern;
            // Tries the rest of the pattern against each tail of the name, the empty one included.
            // For "*.mid" and "a.b.mid" the tails fail until ".mid" is reached.
            for (const char* rest = name;; ++rest)
            {
                if (FileDlgMatches(pattern, rest))
                    return true;
                if (*rest == '\0')
                    return false;
            }
        }
        // A '?' stands for exactly one character, so it fails at the end of the name.
        if (*name == '\0' || (*pattern != '?' && Lower(*pattern) != Lower(*name)))
            return false;
        ++pattern;
        ++name;
    }
    // The pattern must use up the whole name: "*.mi" does not match "a.mid".
    return *name == '\0';
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y)
            return x < y;
    }
    // A name that is the beginning of the other comes first. Names that differ only in case are
    // ordered by their bytes, so the sort gives the same order each time.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// A typed pattern wins over the chosen type. nFilterIndex counts from one, so 0 becomes -1 here
// and falls through to "*.*", as does an index past the end.
std::vector<std::string> CurrentPatterns(const FileDialog& d)
{
    if (!d.typedPattern.empty())
        return SplitPatterns(d.typedPattern);
    const int index = static_cast<int>(d.ofn->nFilterIndex) - 1;
    if (index >= 0 && index < static_cast<int>(d.filters.size()) &&
        !d.filters[static_cast<std::size_t>(index)].patterns.empty())
        return d.filters[static_cast<std::size_t>(index)].patterns;
    return {"*.*"};
}

// {"*.bmp", "*.gif"} -> "*.bmp;*.gif"
std::string JoinPatterns(const std::vector<std::string>& patterns)
{
    std::string joined;
    for (const std::string& p : patterns)
        joined += (joined.empty() ? "" : ";") + p;
    return joined;
}

void FillFolders(FileDialog& d)
{
    HWND combo = GetDlgItem(d.dialog, cmb2);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    fs::path p(d.folder);
    std::vector<std::string> chain;
    // Climbs from the shown folder to the root: "/home/u" gives "/home/u", "/home" and "/". The
    // root has no relative part, which ends the loop.
    for (;;)
    {
        chain.push_back(p.string());
        if (!p.has_relative_path())
            break;
        p = p.parent_path();
    }
    for (const std::string& f : chain)
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    // Row 0 is the shown folder itself, which is why the handler of cmb2 acts only on rows above
    // 0.
    SendMessage(combo, CB_SETCURSEL, 0, 0);
}

void FillList(FileDialog& d)
{
    d.entries.clear();
    std::error_code ec;
    const std::vector<std::string> patterns = CurrentPatterns(d);
    // The error_code forms do not throw. When reading fails part way, the loop ends and the
    // entries read so far are still shown.
    for (fs::directory_iterator it(d.folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A separate code, because the loop stops on ec. An entry whose type cannot be read counts
        // as a file and does not cut the list short.
        std::error_code typeError;
        const bool folder = it->is_directory(typeError);
        // Folders skip the pattern test, so that the user can still move about while a filter is
        // on.
        if (!folder)
        {
            const bool shown = std::any_of(patterns.begin(), patterns.end(),
                                           [&](const std::string& p)
                                           { return FileDlgMatches(p.c_str(), name.c_str()); });
            if (!shown)
                continue;
        }
        d.entries.push_back(FileDlgEntry{name, folder});
    }
    std::sort(d.entries.begin(), d.entries.end(),
              [](const FileDlgEntry& a, const FileDlgEntry& b)
              { return a.folder != b.folder ? a.folder : LessNoCase(a.name, b.name); });
    // Inserted after the sort so that it stays on top. The root gets no such entry.
    if (fs::path(d.folder).has_relative_path())
        d.entries.insert(d.entries.begin(), FileDlgEntry{"..", true});
    HWND list = GetDlgItem(d.dialog, lst1);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const FileDlgEntry& e : d.entries)
    {
        // The slash is for display only. The entry keeps the bare name, which the handlers join to
        // the folder.
        const std::string shown = e.folder ? e.name + "/" : e.name;
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
}

// Sends a WM_NOTIFY to the child and gives back the hook's answer, or 0 when there is nobody to
// ask. Accept treats a non-zero answer to CDN_FILEOK as a refusal.
LRESULT Notify(FileDialog& d, UINT code)
{
    if (d.child == nullptr || d.ofn->lpfnHook == nullptr)
        return 0;
    OFNOTIFYA n;
    n.hdr.hwndFrom = d.dialog;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = d.ofn;
    // Null until Accept has set a path. The pointer goes into d.chosen itself, so it holds only
    // while that string is unchanged.
    n.pszFile = d.chosen.empty() ? nullptr : d.chosen.data();
    return SendMessage(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Both checks come before anything is changed, so a false result leaves the folder and the lists
// as they were. The hook is told last and finds the new state in place.
bool ChangeFolder(FileDialog& d, const std::string& folder)
{
    std::error_code ec;
    const fs::path p = fs::path(folder).lexically_normal();
    if (!fs::is_directory(p, ec))
        return false;
    fs::directory_iterator probe(p, ec);
    if (ec)
        return false; // a folder that cannot be listed is not entered
    std::string text = p.string();
    // Normalizing "/home/u/.." gives "/home/". Without the cut, FillFolders would list "/home/"
    // and then "/home" as its parent. The root keeps its slash.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    d.folder = text;
    FillFolders(d);
    FillList(d);
    Notify(d, CDN_FOLDERCHANGE);
    return true;
}

int Tell(FileDialog& d, const std::string& text, UINT type = MB_OK | MB_ICONEXCLAMATION)
{
    char title[256] = {};
    GetWindowText(d.dialog, title, sizeof title);
    return MessageBox(d.dialog, text.c_str(), title, type);
}

// The name typed, made a full path in the shown folder ("~/" is the home folder).
std::string FullPath(const FileDialog& d, std::string typed)
{
    // With HOME set to "/home/u", "~/a.mid" becomes "/home/u/a.mid": only the '~' is replaced and
    // the slash stays.
    if (typed.size() >= 2 && typed[0] == '~' && typed[1] == '/')
    {
        const char* home = std::getenv("HOME");
        typed = std::string(home != nullptr ? home : "") + typed.substr(1);
    }
    fs::path p(typed);
    // An absolute name ignores the shown folder. In "/home/u" the name "../a.mid" ends up as
    // "/home/a.mid".
    if (p.is_relative())
        p = fs::path(d.folder) / p;
    return p.lexically_normal().string();
}

bool HasExtension(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    // A leading dot does not count, so ".profile" has no extension. A trailing one does, so
    // "song." gets no default extension.
    return dot != std::string::npos && dot != 0;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// Writes the chosen path into the caller's record; false when it does not fit.
bool StoreResult(FileDialog& d, const std::string& path)
{
    OPENFILENAMEA& ofn = *d.ofn;
    // nMaxFile includes the terminator: "/home/u/a.mid" has 13 characters and needs 14.
    if (ofn.lpstrFile == nullptr || path.size() + 1 > ofn.nMaxFile)
    {
        detail::SetCommDlgError(FNERR_BUFFERTOOSMALL);
        if (ofn.lpstrFile != nullptr && ofn.nMaxFile >= 2)
        {
            // The needed size goes into the first two bytes of the buffer as a WORD, hence the
            // test for at least 2 bytes and the cap at 0xFFFF.
            const WORD need = static_cast<WORD>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(ofn.lpstrFile, &need, sizeof need);
        }
        return false;
    }
    std::memcpy(ofn.lpstrFile, path.c_str(), path.size() + 1);
    const std::size_t slash = path.rfind('/');
    // Both offsets count from the start of the path. In "/home/u/a.mid" the last slash is at 7, so
    // the name is at 8; the dot is at 9, so the extension is at 10.
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    ofn.nFileOffset = static_cast<WORD>(nameAt);
    const std::size_t dot = path.rfind('.');
    // A dot in a folder's name or at the start of the file name is no extension. A path ending in
    // a dot stores 0, and one without an extension stores the index of the terminator.
    if (dot != std::string::npos && dot > nameAt)
        ofn.nFileExtension = static_cast<WORD>(dot + 1 == path.size() ? 0 : dot + 1);
    else
        ofn.nFileExtension = static_cast<WORD>(path.size());
    if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0)
    {
        const std::string title = path.substr(nameAt);
        // A title that is too long is cut, not refused; one place is kept for the terminator.
        const std::size_t n = std::min<std::size_t>(title.size(), ofn.nMaxFileTitle - 1);
        std::memcpy(ofn.lpstrFileTitle, title.data(), n);
        ofn.lpstrFileTitle[n] = '\0';
    }
    // Both bits are results here. They are cleared first so that the values the caller passed in
    // do not survive.
    ofn.Flags &= ~(OFN_EXTENSIONDIFFERENT | OFN_READONLY);
    if (IsDlgButtonChecked(d.dialog, chx1) == BST_CHECKED)
        ofn.Flags |= OFN_READONLY;
    // Empty for both special offsets, 0 and the path's length, so a file without an extension
    // counts as different from a non-empty default.
    const std::string ext = ofn.nFileExtension != 0 && ofn.nFileExtension < path.size()
                                ? path.substr(ofn.nFileExtension)
                                : std::string();
    if (ofn.lpstrDefExt != nullptr && !EqualNoCase(ext, ofn.lpstrDefExt))
        ofn.Flags |= OFN_EXTENSIONDIFFERENT;
    return true;
}

// The OK button: a folder is entered, a pattern filters, a file name is
// checked and, when all is well, accepted.
void Accept(FileDialog& d)
{
    std::string typed = detail::ControlText(d.dialog, edt1);
    typed.erase(0, typed.find_first_not_of(" \t"));
    typed.erase(typed.find_last_not_of(" \t") + 1);
    const LRESULT listed = SendDlgItemMessage(d.dialog, lst1, LB_GETCURSEL, 0, 0);
    // Enter pressed while the list has the focus opens the selected folder, even if the name field
    // still holds text.
    const bool onFolder = GetFocus() == GetDlgItem(d.dialog, lst1) && listed >= 0 &&
                          static_cast<std::size_t>(listed) < d.entries.size() &&
                          d.entries[static_cast<std::size_t>(listed)].folder;
    if (typed.empty() || onFolder)
    {
        const LRESULT sel = SendDlgItemMessage(d.dialog, lst1, LB_GETCURSEL, 0, 0);
        if (sel >= 0 && static_cast<std::size_t>(sel) < d.entries.size())
        {
            // A copy, because ChangeFolder clears and refills d.entries and a reference would
            // dangle.
            const FileDlgEntry e = d.entries[static_cast<std::size_t>(sel)];
            if (e.folder)
            {
                const std::string folder = (fs::path(d.folder) / e.name).string();
                if (!ChangeFolder(d, folder))
                    Tell(d, detail::LayerTextWith("%s\nThe folder cannot be read.", folder));
            }
            else
            {
                // The name goes into the field and Accept runs again, so a file picked from the
                // list passes the same checks as a typed one.
                SetDlgItemText(d.dialog, edt1, e.name.c_str());
                Accept(d);
            }
        }
        return;
    }
    // A pattern only narrows the list and the dialog stays open. It remains in force until another
    // type is chosen.
    if (typed.find_first_of("*?") != std::string::npos)
    {
        d.typedPattern = typed;
        FillList(d);
        return;
    }
    std::string path = FullPath(d, typed);
    std::error_code ec;
    if (fs::is_directory(path, ec))
    {
        if (!ChangeFolder(d, path))
            Tell(d, detail::LayerTextWith("%s\nThe folder cannot be read.", path));
        else
            SetDlgItemText(d.dialog, edt1, "");
        return;
    }
    // The exact spelling wins; FindExistingPath is asked only when nothing exists under the name
    // as typed.
    if (!Exists(path))
        path = FindExistingPath(path);
    if (!HasExtension(path) && !d.defExt.empty())
    {
        const std::string withExt = path + "." + d.defExt;
        const std::string found = FindExistingPath(withExt);
        // For "song" with the default "mid", saving takes "song.mid". Opening takes "song.mid" if
        // it exists, else an existing "song", else "song.mid" again, so that the messages below
        // name the full file.
        if (d.save || Exists(found) || !Exists(path))
            path = Exists(found) ? found : withExt;
    }
    const OPENFILENAMEA& ofn = *d.ofn;
    const std::string folder = fs::path(path).parent_path().string();
    // OFN_NOVALIDATE turns off the folder and access tests and, when saving, the overwrite
    // question too. OFN_FILEMUSTEXIST and OFN_CREATEPROMPT still apply.
    const bool checkPath = !(ofn.Flags & OFN_NOVALIDATE);
    if (checkPath && !fs::is_directory(folder.empty() ? "/" : folder, ec))
    {
        Tell(d, detail::LayerTextWith("%s\nThe folder does not exist.\nCheck the path and try again.", path));
        return;
    }
    if (!d.save)
    {
        if (!Exists(path))
        {
            // Tested before OFN_CREATEPROMPT, so with both flags set the user is not offered to
            // create the file. With neither flag a missing file is accepted.
            if (ofn.Flags & OFN_FILEMUSTEXIST)
            {
                Tell(d, detail::LayerTextWith("%s\nFile not found.\nCheck the file name and try again.", path));
                return;
            }
            if ((ofn.Flags & OFN_CREATEPROMPT) &&
                Tell(d, detail::LayerTextWith("%s\nThis file does not exist.\nDo you want to create it?", path),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
        }
        else if (checkPath && ::access(path.c_str(), R_OK) != 0)
        {
            Tell(d, detail::LayerTextWith("%s\nThe file cannot be read.", path));
            return;
        }
    }
    else if (checkPath)
    {
        // A file that cannot be written is refused only when the caller asked for that with
        // OFN_NOREADONLYRETURN.
        if (Exists(path) && ::access(path.c_str(), W_OK) != 0 &&
            (ofn.Flags & OFN_NOREADONLYRETURN))
        {
            Tell(d, detail::LayerTextWith("%s\nThis file is read-only.\nUse a different name.", path));
            return;
        }
        // A new file needs a folder that can be written to; OFN_NOTESTFILECREATE skips this test.
        if (!Exists(path) && !(ofn.Flags & OFN_NOTESTFILECREATE) &&
            ::access(folder.c_str(), W_OK) != 0)
        {
            Tell(d, detail::LayerTextWith("%s\nThe folder cannot be written to.", path));
            return;
        }
        // Asked after the access tests, so the user does not confirm a replacement that is then
        // refused.
        if (Exists(path) && (ofn.Flags & OFN_OVERWRITEPROMPT))
        {
            char title[256] = {};
            GetWindowText(d.dialog, title, sizeof title);
            const std::string question =
                detail::LayerTextWith("%s already exists.\nDo you want to replace it?", path);
            if (MessageBox(d.dialog, question.c_str(), title, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return;
        }
    }
    // Set, like the caller's record just below, before the hook is called, so that CDN_FILEOK
    // finds the path in both places.
    d.chosen = path;
    const DWORD filterIndex = d.ofn->nFilterIndex;
    if (!StoreResult(d, path))
    {
        // IDABORT makes RunFileDialog return FALSE while the error set by StoreResult stays in
        // place.
        EndDialog(d.dialog, IDABORT);
        return;
    }
    if (Notify(d, CDN_FILEOK) != 0)
    {
        // The hook may have changed the index while it decided. The dialog stays open after a
        // refusal, so the index must again fit the row shown in the type list.
        d.ofn->nFilterIndex = filterIndex;
        return;
    }
    EndDialog(d.dialog, IDOK);
}

// The child dialog's procedure: the caller's hook.
INT_PTR ChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The child is not in tDialogs itself; its parent's entry leads to the record. That entry
    // exists before MakeChild runs, so the hook also gets the child's WM_INITDIALOG.
    FileDialog* d = DialogOf(GetParent(child));
    if (d == nullptr || d->ofn->lpfnHook == nullptr || !(d->ofn->Flags & OFN_ENABLEHOOK))
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    return static_cast<INT_PTR>(d->ofn->lpfnHook(child, msg, wParam, lParam));
}

// Copies `text` into the hook's buffer; the size the whole text needs.
LRESULT CopyOut(const std::string& text, WPARAM size, LPARAM buffer)
{
    // The size includes the terminator. "a.mid" into 4 bytes stores "a.m" and returns 6, and a
    // call without a buffer just asks for the size.
    if (buffer != 0 && size > 0)
    {
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
        reinterpret_cast<char*>(buffer)[n] = '\0';
    }
    return static_cast<LRESULT>(text.size() + 1);
}

void MakeChild(FileDialog& d)
{
    const OPENFILENAMEA& ofn = *d.ofn;
    const bool hooked = (ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != nullptr;
    // Declared out here so that the bytes outlive the block built from them, up to the call that
    // creates the child.
    std::vector<BYTE> empty;
    DialogTemplateBlock block = d.childTemplate;
    if (block.data == nullptr)
    {
        // A hook without a template still needs a window to receive its messages, so it gets an
        // empty child. With neither there is nothing to make.
        if (!hooked)
            return;
        detail::DialogTemplateWriter writer(DS_CONTROL | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0, "");
        empty = writer.Bytes();
        block = DialogTemplateBlock(empty.data(), empty.size());
    }
    d.child = CreateDialogIndirectParam(ofn.hInstance, block, d.dialog, ChildProc,
                                        reinterpret_cast<LPARAM>(d.ofn));
    if (d.child == nullptr)
        return;
    SetWindowLongPtr(d.child, GWLP_ID, kChildId);
    // The child goes below the standard controls and the dialog grows to hold it.
    RECT own, client, childRect;
    GetWindowRect(d.dialog, &own);
    GetClientRect(d.dialog, &client);
    GetWindowRect(d.child, &childRect);
    const int childHeight = childRect.bottom - childRect.top;
    const int childWidth = childRect.right - childRect.left;
    SetWindowPos(d.child, nullptr, 0, client.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The child's width plus the frame, or the present width if that is larger. With a window 500
    // wide, a client area of 490 and a child of 520, the result is max(500, 520 + 10) = 530.
    const int width = std::max<int>(own.right - own.left, childWidth + (own.right - own.left) -
                                                              client.right);
    SetWindowPos(d.dialog, nullptr, 0, 0, width, own.bottom - own.top + childHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(d.child, SW_SHOW);
}

// An old-style hook (no OFN_EXPLORER) sees the dialog's own messages first.
LPOFNHOOKPROC OldStyleHook(const OPENFILENAMEA& ofn)
{
    const bool old = (ofn.Flags & OFN_ENABLEHOOK) && !(ofn.Flags & OFN_EXPLORER);
    return old ? ofn.lpfnHook : nullptr;
}

INT_PTR FileDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    FileDialog* d = DialogOf(dialog);
    // WM_INITDIALOG is left out because the hook gets it at the end of the set-up, with the
    // caller's record as lParam. WM_NCDESTROY is left out so that a hook cannot keep the entry
    // from being erased.
    if (d != nullptr && msg != WM_INITDIALOG && msg != WM_NCDESTROY)
    {
        if (LPOFNHOOKPROC hook = OldStyleHook(*d->ofn); hook != nullptr && hook(dialog, msg, wParam, lParam) != 0)
            return TRUE;
    }
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        d = reinterpret_cast<FileDialog*>(lParam);
        d->dialog = dialog;
        // Registered first: messages sent during the set-up, and the child's procedure, find the
        // state through this map.
        tDialogs[dialog] = d;
        OPENFILENAMEA& ofn = *d->ofn;
        if (ofn.lpstrTitle != nullptr)
            SetWindowText(dialog, ofn.lpstrTitle);
        HWND types = GetDlgItem(dialog, cmb1);
        for (const Filter& f : d->filters)
            SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
        // An index out of range becomes the first type, or 0 without filters. The corrected value
        // is written to the caller's record.
        if (ofn.nFilterIndex == 0 || ofn.nFilterIndex > d->filters.size())
            ofn.nFilterIndex = d->filters.empty() ? 0 : 1;
        SendMessage(types, CB_SETCURSEL, ofn.nFilterIndex == 0 ? 0 : ofn.nFilterIndex - 1, 0);
        // The starting folder: the one in the given name, the initial one, or the current one.
        std::string start;
        std::string name = ofn.lpstrFile != nullptr ? std::string(ofn.lpstrFile) : std::string();
        std::error_code ec;
        if (!name.empty())
        {
            // The shown folder is still empty at this point, so a relative name is tested against
            // the current directory.
            const fs::path given(FullPath(*d, name));
            if (fs::is_directory(given, ec))
            {
                start = given.string();
                name.clear();
            }
            else if (name.find('/') != std::string::npos &&
                     fs::is_directory(given.parent_path(), ec))
            {
                // "/home/u/a.mid" opens "/home/u" with "a.mid" in the name field. If the folder
                // does not exist, the name is left whole.
                start = given.parent_path().string();
                name = given.filename().string();
            }
        }
        if (start.empty() && ofn.lpstrInitialDir != nullptr && fs::is_directory(ofn.lpstrInitialDir, ec))
            start = ofn.lpstrInitialDir;
        if (start.empty())
            start = fs::current_path(ec).string();
        // The path must be absolute: FillFolders climbs it to the root and FullPath builds on it.
        // The root is the last resort when the folder cannot be listed.
        if (!ChangeFolder(*d, fs::absolute(start, ec).string()))
            ChangeFolder(*d, "/");
        SetDlgItemText(dialog, edt1, name.c_str());
        if (name.find_first_of("*?") != std::string::npos)
        {
            // A pattern given as the name filters the list from the start.
            d->typedPattern = name;
            FillList(*d);
        }
        if (ofn.Flags & OFN_HIDEREADONLY)
            ShowWindow(GetDlgItem(dialog, chx1), SW_HIDE);
        else if (ofn.Flags & OFN_READONLY)
            CheckDlgButton(dialog, chx1, BST_CHECKED);
        if (!(ofn.Flags & OFN_SHOWHELP))
            ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);
        // Made after the first ChangeFolder, so that call sends no CDN_FOLDERCHANGE and the hook's
        // first notification from the set-up is CDN_INITDONE.
        if (ofn.Flags & OFN_EXPLORER)
            MakeChild(*d);
        SetFocus(GetDlgItem(dialog, edt1));
        SendDlgItemMessage(dialog, edt1, EM_SETSEL, 0, -1);
        // Posted rather than sent, so CDN_INITDONE goes out after this handler has returned.
        PostMessage(dialog, kInitDone, 0, 0);
        if (LPOFNHOOKPROC hook = OldStyleHook(ofn))
            return static_cast<INT_PTR>(hook(dialog, msg, wParam, reinterpret_cast<LPARAM>(d->ofn)));
        // FALSE tells the dialog manager to leave the focus where it was just set.
        return FALSE;
    }
    case kInitDone:
        if (d != nullptr)
            Notify(*d, CDN_INITDONE);
        return TRUE;
    case WM_COMMAND:
    {
        if (d == nullptr)
            return FALSE;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDOK)
        {
            Accept(*d);
            return TRUE;
        }
        if (id == IDCANCEL)
        {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        if (id == pshHelp)
        {
            Notify(*d, CDN_HELP);
            return TRUE;
        }
        if (id == cmb1 && code == CBN_SELCHANGE)
        {
            const LRESULT sel = SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0);
            if (sel >= 0)
            {
                // Rows count from zero, nFilterIndex from one. The typed pattern has to go as
                // well, since CurrentPatterns would prefer it to the new type.
                d->ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
                d->typedPattern.clear();
                // A pattern in the name field (not a file's name) follows the type.
                const std::string name = detail::ControlText(dialog, edt1);
                if (name.find_first_of("*?") != std::string::npos)
                    SetDlgItemText(dialog, edt1, JoinPatterns(CurrentPatterns(*d)).c_str());
                FillList(*d);
                Notify(*d, CDN_TYPECHANGE);
            }
            return TRUE;
        }
        if (id == cmb2 && code == CBN_SELCHANGE)
        {
            const LRESULT sel = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
            if (sel > 0)
                ChangeFolder(*d, detail::ControlText(dialog, cmb2));
            return TRUE;
        }
        if (id == lst1 && (code == LBN_SELCHANGE || code == LBN_DBLCLK))
        {
            const LRESULT sel = SendDlgItemMessage(dialog, lst1, LB_GETCURSEL, 0, 0);
            if (sel < 0 || static_cast<std::size_t>(sel) >= d->entries.size())
                return TRUE;
            const FileDlgEntry e = d->entries[static_cast<std::size_t>(sel)];
            // A single click on a folder changes nothing. For ".." the joined path "/home/u/.." is
            // normalized by ChangeFolder to "/home".
            if (code == LBN_DBLCLK && e.folder)
            {
                ChangeFolder(*d, (fs::path(d->folder) / e.name).string());
                SetDlgItemText(dialog, edt1, "");
            }
            else if (!e.folder)
            {
                SetDlgItemText(dialog, edt1, e.name.c_str());
                Notify(*d, CDN_SELCHANGE);
                // A double click is the same as selecting the file and pressing OK; Accept reads
                // the name just put into the field.
                if (code == LBN_DBLCLK)
                    Accept(*d);
            }
            return TRUE;
        }
        return FALSE;
    }
    case CDM_GETSPEC:
    case CDM_GETFILEPATH:
    case CDM_GETFOLDERPATH:
    case CDM_SETCONTROLTEXT:
    case CDM_HIDECONTROL:
    case CDM_SETDEFEXT:
    {
        if (d == nullptr)
            return FALSE;
        // A dialog procedure's return value only says that the message was handled. The answer
        // itself goes into DWLP_MSGRESULT.
        LRESULT result = 0;
        if (msg == CDM_GETSPEC)
            result = CopyOut(detail::ControlText(dialog, edt1), wParam, lParam);
        else if (msg == CDM_GETFILEPATH)
            result = CopyOut(!d->chosen.empty() ? d->chosen
                                                : FullPath(*d, detail::ControlText(dialog, edt1)),
                             wParam, lParam);
        else if (msg == CDM_GETFOLDERPATH)
            result = CopyOut(d->folder, wParam, lParam);
        else if (msg == CDM_SETCONTROLTEXT)
            result = SetDlgItemText(dialog, static_cast<int>(wParam),
                                    reinterpret_cast<LPCSTR>(lParam));
        else if (msg == CDM_HIDECONTROL)
        {
            ShowWindow(GetDlgItem(dialog, static_cast<int>(wParam)), SW_HIDE);
            result = 1;
        }
        else
        {
            // A null pointer clears the extension, and Accept then appends nothing.
            d->defExt = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
            result = 1;
        }
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_NCDESTROY:
        // After the child (and its hook) has seen its own WM_DESTROY.
        tDialogs.erase(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

std::vector<BYTE> StandardTemplate(bool save)
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_3DLOOK;
    detail::DialogTemplateWriter w(style, 0, 0, 0, 280, 164,
                                   LayerText(save ? "Save As" : "Open"));
    auto label = [&](int id, const char* text, short x, short y, short cx)
    { w.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT, 0, x, y, cx, 8, static_cast<DWORD>(id), 0x82, "", LayerText(text)); };
    // Each label stands directly before its control, because the mnemonic of a static text moves
    // the focus to the next control that can take it.
    label(stc4, "Look &in:", 7, 9, 45);
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 55, 7, 218,
              100, cmb2, 0x85, "", "");
    // Without LBS_SORT, because the rows must keep the order of FileDialog::entries.
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                  LBS_NOINTEGRALHEIGHT,
              0, 7, 24, 266, 84, lst1, 0x83, "", "");
    label(stc3, "File &name:", 7, 116, 48);
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 60, 114, 150,
              12, edt1, 0x81, "", "");
    label(stc2, "Files of &type:", 7, 132, 52);
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 60, 130, 150,
              80, cmb1, 0x85, "", "");
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 60, 147, 150, 10, chx1,
              0x80, "", LayerText("Open as &read-only"));
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 223, 113, 50,
              14, IDOK, 0x80, "", LayerText(save ? "&Save" : "&Open"));
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 223, 130, 50, 14, IDCANCEL,
              0x80, "", LayerText("Cancel"));
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 223, 146, 50, 14, pshHelp,
              0x80, "", LayerText("&Help"));
    return w.Bytes();
}

BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save)
{
    // Cleared first, so after a FALSE the caller can tell a cancelled dialog (0) from a failure.
    detail::SetCommDlgError(0);
    if (ofn == nullptr || ofn->lStructSize < kOldOpenFileNameSize)
    {
        detail::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr)
    {
        detail::SetCommDlgError(CDERR_NOHOOK);
        return FALSE;
    }
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    d.filters = ParseFilters(ofn->lpstrFilter);
    d.defExt = ofn->lpstrDefExt != nullptr ? ofn->lpstrDefExt : "";
    // A custom template is used only for the explorer-style child; without OFN_EXPLORER these
    // flags have no effect.
    if ((ofn->Flags & OFN_EXPLORER) && (ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)))
    {
        // With the handle flag, hInstance carries the template's memory handle instead of a
        // module.
        const bool byHandle = (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) != 0;
        if (!detail::CommDlgTemplate(ofn->hInstance, ofn->lpTemplateName,
                                     byHandle ? reinterpret_cast<HGLOBAL>(ofn->hInstance) : nullptr,
                                     byHandle, &d.childTemplate))
            return FALSE;
    }
    // A named local, so that the bytes stay alive for the whole modal call.
    const std::vector<BYTE> bytes = StandardTemplate(save);
    const INT_PTR result = DialogBoxIndirectParam(
        nullptr, DialogTemplateBlock(bytes.data(), bytes.size()), ofn->hwndOwner, FileDialogProc,
        reinterpret_cast<LPARAM>(&d));
    if (result == -1)
    {
        detail::SetCommDlgError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return result == IDOK ? TRUE : FALSE;
}

} // namespace

BOOL GetOpenFileName(OPENFILENAMEA* ofn)
{
    return RunFileDialog(ofn, false);
}

BOOL GetSaveFileName(OPENFILENAMEA* ofn)
{
    return RunFileDialog(ofn, true);
}

} // namespace win
