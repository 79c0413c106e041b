// The open and save dialogs on a small folder tree, driven through their
// hook and the keyboard as a user would drive them.
#include "dialog_internal.h"
#include "window_test_support.h"

#include "TestPaths.h"
#include "win/commdlg.h"
#include "win/gdi_test.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace wintest
{
namespace commdlg_file_test
{

namespace fs = std::filesystem;

// Runs the real open and save dialogs modally, feeds them scripted input and checks what they
// return. A test stores its script in the shared state behind S(), fills a record and makes the
// dialog call, which blocks until the dialog closes. While it blocks, the hook runs the script at
// CDN_INITDONE and notes what it hears, and message boxes are answered by a handler instead of a
// user. The checks come after the call returns and read S(), the name buffer and the record. The
// fixture resets S() and builds a fresh folder tree around each test, so the script must be set
// after SetUp and before the call.
constexpr char kFilters[] = "MIDI (*.mid)\0*.mid\0NIFF (*.nif)\0*.nif\0All files\0*.*\0";
// Id of the edit field in the test's own child template; finding it in the open dialog proves that
// the template was used.
constexpr int kTitleEdit = 3084;

// Holds a test's orders to the hook and what the hook saw. The hook and the box handler are plain
// functions that cannot capture a test's locals, so both sides meet here.
struct Script
{
    // Runs inside the dialog call, at CDN_INITDONE, and gets the dialog itself rather than the
    // hook's child window. When empty, the hook sends no input.
    std::function<void(HWND dialog)> onInit;
    // Codes of the WM_NOTIFY messages in order of arrival, so a test can compare the whole
    // sequence.
    std::vector<UINT> notes;
    std::vector<std::string> boxes;
    int boxAnswer = IDOK;
    // Result handed back for CDN_FILEOK: 0 lets the dialog close, any other value keeps it open.
    LRESULT fileOkAnswer = 0;
    std::string typeChangeExt; // set through CDM_SETDEFEXT on a type change
    // The lParam of WM_INITDIALOG, kept to check that the hook is given the address of the
    // caller's record.
    LPARAM initParam = 0;
    std::string pathAtFileOk;
    std::string folderSeen; // at the last CDN_FOLDERCHANGE
};
Script& S()
{
    static Script s;
    return s;
}

// With OFN_EXPLORER the hook belongs to a child window inside the dialog, so the CDM_ messages and
// the script must go to its parent.
UINT_PTR Hook(HWND child, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        S().initParam = lParam;
        return TRUE;
    }
    if (msg != WM_NOTIFY)
        return FALSE;
    const auto* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
    S().notes.push_back(n->hdr.code);
    HWND dialog = GetParent(child);
    if (n->hdr.code == CDN_FOLDERCHANGE)
    {
        char folder[512] = {};
        SendMessage(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        S().folderSeen = folder;
    }
    // The script runs nested in this call. When it presses OK, CDN_FILEOK enters the hook again
    // before onInit has returned, so the state in S() must be ready beforehand.
    if (n->hdr.code == CDN_INITDONE && S().onInit)
        S().onInit(dialog);
    // The new default extension is set while the type change is being handled, so a name accepted
    // later gets it.
    if (n->hdr.code == CDN_TYPECHANGE && !S().typeChangeExt.empty())
        SendMessage(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(S().typeChangeExt.c_str()));
    if (n->hdr.code == CDN_FILEOK)
    {
        char path[512] = {};
        SendMessage(dialog, CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
        S().pathAtFileOk = path;
        // A dialog procedure answers WM_NOTIFY through DWLP_MSGRESULT; the TRUE below only says
        // that the message was handled.
        SetWindowLongPtr(child, DWLP_MSGRESULT, S().fileOkAnswer);
        return TRUE;
    }
    return FALSE;
}

// Stands in for the user at a message box: it keeps the text for the checks and returns the
// scripted button at once, so no box waits for input.
int AnswerBox(const MessageBoxRequest& request, void*)
{
    S().boxes.push_back(request.text);
    return S().boxAnswer;
}

std::vector<std::string> ListLines(HWND dialog)
{
    std::vector<std::string> lines;
    const LRESULT n = SendDlgItemMessage(dialog, lst1, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
    {
        // LB_GETTEXT takes no buffer size, so a list line must fit in these 256 bytes with its
        // closing zero.
        char text[256] = {};
        SendDlgItemMessage(dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

// Sends the WM_COMMAND a control would send to its parent. It is sent, not posted, so the dialog
// has handled it when Press returns and the script can look at the outcome.
void Press(HWND dialog, int id, WORD code = BN_CLICKED)
{
    SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(MAKELONG(id, code)),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Types a name and presses OK, then Cancel for a dialog that stayed open.
std::function<void(HWND)> TypeAndOk(const std::string& name)
{
    // The name is captured by value because the function runs later, inside the dialog call, when
    // the caller's string may be gone.
    return [name](HWND dialog)
    {
        SetDlgItemText(dialog, edt1, name.c_str());
        Press(dialog, IDOK);
        // Posted so that it waits until OK has been dealt with. If OK was refused, this ends the
        // modal loop, and the dialog call returns FALSE instead of waiting.
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    };
}

class FileDialogTest : public WindowTest
{
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        S() = Script{};
        SetMessageBoxHandler(AnswerBox, nullptr);
        // An array and not a pointer to a literal, because mkdtemp writes the unique name over the
        // X characters.
        char pattern[] = "/tmp/velmora_filedlg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        MakeTree(root_);
        owner_ = TopLevel();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr, nullptr);
        std::error_code ec;
        // A folder without permissions cannot be listed, which would stop remove_all for an
        // ordinary user. The error code overloads keep this quiet in the tests that make neither
        // entry.
        fs::permissions(root_ + "/locked.mid", fs::perms::owner_all, ec);
        fs::permissions(root_ + "/shut", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
        // The script may hold references to locals of the finished test, so it is dropped here.
        S() = Script{};
        WindowTest::TearDown();
    }

    // Static and given its root, so that the picture test can build the same tree at another
    // place.
    static void MakeTree(const std::string& root)
    {
        fs::create_directories(root + "/sub");
        // The names are chosen for the lists expected below: Beta.MID tests matching and sorting
        // without case, and .hidden.mid fits *.mid but must not appear. The sub folder has to
        // exist before its file is written.
        for (const char* name : {"alpha.mid", "Beta.MID", "gamma.nif", "notes.txt", ".hidden.mid",
                                 "sub/inner.mid"})
            std::ofstream(root + "/" + name) << "x";
    }

    // Builds a record that points into the fixture, which outlives the dialog call. It also
    // empties buffer_, so a result of an earlier call does not become the starting name; a test
    // that wants a starting name must copy it in after calling Record.
    OPENFILENAMEA Record(DWORD flags, const char* defExt = "mid")
    {
        OPENFILENAMEA ofn;
        ofn.hwndOwner = owner_;
        ofn.lpstrFilter = kFilters;
        ofn.nFilterIndex = 1;
        buffer_[0] = '\0';
        ofn.lpstrFile = buffer_;
        ofn.nMaxFile = sizeof buffer_;
        ofn.lpstrInitialDir = root_.c_str();
        ofn.lpstrDefExt = defExt;
        ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK;
        ofn.lpfnHook = Hook;
        return ofn;
    }

    std::string root_;
    HWND owner_ = nullptr;
    char buffer_[520] = {};
};

TEST_F(FileDialogTest, TheListShowsFoldersThenFilesOfTheTypeSortedWithoutCase)
{
    struct Case
    {
        DWORD filterIndex;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, {"../", "sub/", "alpha.mid", "Beta.MID"}},
        {2, {"../", "sub/", "gamma.nif"}},
        {3, {"../", "sub/", "alpha.mid", "Beta.MID", "gamma.nif", "notes.txt"}},
        {0, {"../", "sub/", "alpha.mid", "Beta.MID"}}, // 0 picks the first type
    };
    struct Start
    {
        const char* filter; // with its two closing zeros
        std::size_t size;
        const char* file;
        std::vector<std::string> lines;
    };
    // The label names a pattern in its brackets, but the pattern string that follows is empty.
    // Together with the literal's own closing zero this gives the two zeros that end the list.
    static const char kNoPattern[] = " Print (*.prn)\0";
    const Start starts[] = {
        // A type without patterns shows every file.
        {kNoPattern, sizeof kNoPattern, "", {"../", "sub/", "alpha.mid", "Beta.MID", "gamma.nif", "notes.txt"}},
        // A pattern in the starting name filters the list.
        {kFilters, sizeof kFilters, "*.NIF;*.txt", {"../", "sub/", "gamma.nif", "notes.txt"}},
    };
    for (const Start& c : starts)
    {
        SCOPED_TRACE(c.file);
        // The filter ends exactly at its closing zeros, as the program builds it.
        std::vector<char> filter(c.filter, c.filter + c.size);
        std::vector<std::string> seen;
        S().onInit = [&](HWND dialog)
        {
            seen = ListLines(dialog);
            Press(dialog, IDCANCEL);
        };
        OPENFILENAMEA ofn = Record(OFN_FILEMUSTEXIST);
        ofn.lpstrFilter = filter.data();
        // Has to follow Record, which empties the buffer.
        std::strcpy(buffer_, c.file);
        EXPECT_FALSE(GetOpenFileName(&ofn));
        EXPECT_EQ(seen, c.lines);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filterIndex);
        std::vector<std::string> seen;
        // The list is already filled at CDN_INITDONE, so it can be read here before the dialog is
        // cancelled.
        S().onInit = [&](HWND dialog)
        {
            seen = ListLines(dialog);
            Press(dialog, IDCANCEL);
        };
        OPENFILENAMEA ofn = Record(OFN_FILEMUSTEXIST);
        // The index counts from 1: 2 picks the NIFF type, whose list holds gamma.nif and no other
        // file.
        ofn.nFilterIndex = c.filterIndex;
        EXPECT_FALSE(GetOpenFileName(&ofn));
        // FALSE with error 0 means cancelled; a real failure would leave a code here.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(seen, c.lines);
    }
}

// Runs the typed names through one table. An accepted name is checked as a full path in the
// buffer, and a refused one by the message shown; the Cancel posted by TypeAndOk then ends the
// dialog.
TEST_F(FileDialogTest, TypedNamesAreCheckedAndAccepted)
{
    // Permission bits do not stop root, so the two entries without permissions have other expected
    // results there: locked.mid is accepted, and shut gives no message.
    const bool root = geteuid() == 0; // reads every file
    std::ofstream(root_ + "/locked.mid") << "x";
    fs::permissions(root_ + "/locked.mid", fs::perms::none);
    fs::create_directory(root_ + "/shut");
    fs::permissions(root_ + "/shut", fs::perms::none);
    struct Case
    {
        const char* typed;
        bool save;
        DWORD flags;
        int boxAnswer;
        BOOL accepted;
        std::string path;    // relative to the tree, when accepted
        const char* message; // a part of the message shown, or ""
    };
    // For example, "alpha" has no extension, so the default one makes it alpha.mid, while
    // "song.nif" keeps its own. "BETA.mid" finds a file whatever the case and comes back as
    // Beta.MID, the spelling on disk. The alpha.mid saves show that the overwrite question depends
    // on OFN_OVERWRITEPROMPT and that its answer decides the result.
    const Case cases[] = {
        {"BETA.mid", false, OFN_FILEMUSTEXIST, IDOK, TRUE, "Beta.MID", ""},
        {"alpha", false, OFN_FILEMUSTEXIST, IDOK, TRUE, "alpha.mid", ""},
        {"SUB/Inner", false, OFN_FILEMUSTEXIST, IDOK, TRUE, "sub/inner.mid", ""},
        {"missing.mid", false, OFN_FILEMUSTEXIST, IDOK, FALSE, "", "File not found"},
        {"nofolder/x.mid", false, 0, IDOK, FALSE, "", "folder does not exist"},
        {"nofolder/x.mid", true, 0, IDOK, FALSE, "", "folder does not exist"},
        {"new", true, OFN_OVERWRITEPROMPT, IDOK, TRUE, "new.mid", ""},
        {"song.nif", true, OFN_OVERWRITEPROMPT, IDOK, TRUE, "song.nif", ""},
        {"alpha.mid", true, OFN_OVERWRITEPROMPT, IDNO, FALSE, "", "already exists"},
        {"alpha.mid", true, OFN_OVERWRITEPROMPT, IDYES, TRUE, "alpha.mid", "already exists"},
        {"alpha.mid", true, 0, IDOK, TRUE, "alpha.mid", ""},
        // Shell syntax in a name is only a name.
        {"odd $(touch x);|.mid", true, 0, IDOK, TRUE, "odd $(touch x);|.mid", ""},
        {"locked.mid", false, OFN_FILEMUSTEXIST, IDOK, root ? TRUE : FALSE,
         root ? "locked.mid" : "", root ? "" : "cannot be read"},
        // A folder that cannot be listed is not entered.
        {"shut", false, OFN_FILEMUSTEXIST, IDOK, FALSE, "", root ? "" : "folder cannot be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + (c.save ? " save" : " open"));
        // The state lasts for the whole test, so boxes of an earlier case would be counted in this
        // one.
        S().boxes.clear();
        S().boxAnswer = c.boxAnswer;
        S().onInit = TypeAndOk(c.typed);
        OPENFILENAMEA ofn = Record(c.flags);
        const BOOL ok = c.save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        if (c.accepted)
        {
            const std::string want = root_ + "/" + c.path;
            EXPECT_EQ(std::string(buffer_), want);
            // nFileOffset is the index of the bare name in the buffer; for a path ending in
            // /sub/inner.mid the text from there on is inner.mid.
            EXPECT_EQ(std::string(buffer_ + ofn.nFileOffset), fs::path(want).filename().string());
        }
        // The streamed front() is evaluated only when the expectation fails, so it is not called
        // on an empty list.
        if (*c.message == '\0')
            EXPECT_TRUE(S().boxes.empty()) << S().boxes.front();
        else
        {
            // Stops the test on a wrong count, because the next line reads the first box.
            ASSERT_EQ(S().boxes.size(), 1u);
            EXPECT_NE(S().boxes[0].find(c.message), std::string::npos) << S().boxes[0];
        }
    }
    // A shell given the odd name would have run touch x, so no such file may turn up in the tree.
    EXPECT_FALSE(fs::exists(root_ + "/x"));
}

TEST_F(FileDialogTest, AFolderTypedIsEnteredAndTheNameIsTypedWithTheKeyboard)
{
    std::vector<std::string> inSub;
    S().onInit = [&](HWND dialog)
    {
        SetDlgItemText(dialog, edt1, "sub");
        Press(dialog, IDOK);
        // OK on a folder's name enters it and leaves the dialog open, so the list now shows the
        // contents of sub.
        inSub = ListLines(dialog);
        // The keys go to the name field, which has the focus.
        for (char ch : std::string("inner"))
            test::TypeChar(ch);
        // Return acts as OK: "inner" becomes inner.mid in the folder entered above, and the dialog
        // closes without a Cancel.
        test::KeyPress(VK_RETURN);
    };
    OPENFILENAMEA ofn = Record(OFN_FILEMUSTEXIST);
    EXPECT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(inSub, (std::vector<std::string>{"../", "inner.mid"}));
    EXPECT_EQ(std::string(buffer_), root_ + "/sub/inner.mid");
    EXPECT_EQ(std::string(buffer_ + ofn.nFileExtension), "mid");

    // Return on a folder chosen in the list enters it, whatever the name field holds.
    S().folderSeen.clear();
    S().onInit = [&](HWND dialog)
    {
        // A name that would be accepted. If Return took it instead of entering the folder, the
        // call below would return TRUE.
        SetDlgItemText(dialog, edt1, "alpha.mid");
        HWND list = GetDlgItem(dialog, lst1);
        SetFocus(list);
        SendMessage(list, LB_SETCURSEL, 1, 0); // "sub/"
        test::KeyPress(VK_RETURN);
    };
    ofn = Record(OFN_FILEMUSTEXIST);
    EXPECT_FALSE(GetOpenFileName(&ofn)); // then nobody answers
    EXPECT_EQ(S().folderSeen, root_ + "/sub");
}

TEST_F(FileDialogTest, TheHookHearsTheDialogAndCanKeepItOpen)
{
    // A child template with the program's own field, as an export dialog adds.
    detail::DialogTemplateWriter child(DS_CONTROL | WS_CHILD | WS_VISIBLE, 0, 0, 0, 200, 30, "");
    child.AddItem(WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 10, 10, 100, 12, kTitleEdit, 0x81, "", "");
    std::vector<BYTE> bytes = child.Bytes();
    // With OFN_ENABLETEMPLATEHANDLE the record's hInstance carries a memory block holding the
    // template. The test owns the block and frees it only after the dialog call has returned.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);

    bool childField = false;
    S().typeChangeExt = "nif";
    S().fileOkAnswer = 1; // the first OK is refused
    S().onInit = [&](HWND dialog)
    {
        // Looks for the first dialog-class child of the dialog, the window made from the template,
        // and asks it for the test's field.
        childField = GetDlgItem(FindWindowEx(dialog, nullptr, WC_DIALOG, nullptr), kTitleEdit) !=
                     nullptr;
        SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no notification by itself, so the change is announced as if the user
        // had made it.
        Press(dialog, cmb1, CBN_SELCHANGE);
        SetDlgItemText(dialog, edt1, "tune");
        Press(dialog, IDOK);
        // The first OK has been refused by now and the dialog is still open; from here the hook
        // lets the next one through.
        S().fileOkAnswer = 0;
        Press(dialog, IDOK);
    };
    OPENFILENAMEA ofn = Record(OFN_OVERWRITEPROMPT | OFN_ENABLETEMPLATEHANDLE);
    ofn.hInstance = reinterpret_cast<HINSTANCE>(block);
    ofn.lCustData = 77;
    EXPECT_TRUE(GetSaveFileName(&ofn));
    GlobalFree(block);
    EXPECT_TRUE(childField);
    // The hook receives the record itself, through which it can also reach lCustData.
    EXPECT_EQ(S().initParam, reinterpret_cast<LPARAM>(&ofn));
    // The type change is heard once and CDN_FILEOK twice, for the refused and the accepted OK.
    EXPECT_EQ(S().notes, (std::vector<UINT>{CDN_INITDONE, CDN_TYPECHANGE, CDN_FILEOK, CDN_FILEOK}));
    // List index 1 was chosen; the record counts types from 1, so it reports 2.
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    EXPECT_EQ(std::string(buffer_), root_ + "/tune.nif");
    EXPECT_EQ(S().pathAtFileOk, root_ + "/tune.nif");
    // The result ends in nif while the record's lpstrDefExt is still "mid", which is what this
    // flag reports.
    EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
}

// Choosing another type puts its pattern in the name field when the field
// holds a pattern; a file name the user typed stays.
TEST_F(FileDialogTest, APatternInTheNameFieldFollowsTheChosenType)
{
    // The list follows the new type in each case, but the name changes only when it was a pattern:
    // "*.mid" with type 1 becomes "*.nif", while "tune" and an empty field stay as they were.
    const struct
    {
        const char* start;
        int type; // the list index chosen
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"*.mid", 1, "*.nif", {"../", "sub/", "gamma.nif"}},
        {"*.mid", 2, "*.*", {"../", "sub/", "alpha.mid", "Beta.MID", "gamma.nif", "notes.txt"}},
        {"*.NIF;*.txt", 0, "*.mid", {"../", "sub/", "alpha.mid", "Beta.MID"}},
        {"tune", 1, "tune", {"../", "sub/", "gamma.nif"}},
        {"", 1, "", {"../", "sub/", "gamma.nif"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.start) + " -> " + std::to_string(c.type));
        std::string name;
        std::vector<std::string> seen;
        S().onInit = [&](HWND dialog)
        {
            SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, static_cast<WPARAM>(c.type), 0);
            Press(dialog, cmb1, CBN_SELCHANGE);
            char text[256] = {};
            GetDlgItemText(dialog, edt1, text, sizeof text);
            name = text;
            seen = ListLines(dialog);
            Press(dialog, IDCANCEL);
        };
        OPENFILENAMEA ofn = Record(OFN_FILEMUSTEXIST);
        std::strcpy(buffer_, c.start);
        EXPECT_FALSE(GetOpenFileName(&ofn));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(seen, c.lines);
    }
}

TEST_F(FileDialogTest, FailuresAndCancellingAreToldApart)
{
    // Nobody answers a headless dialog: it is cancelled.
    OPENFILENAMEA plain = Record(0);
    // The hook flag must go together with the hook; with the flag alone the call fails, as the
    // noHook case shows.
    plain.Flags = OFN_EXPLORER;
    plain.lpfnHook = nullptr;
    EXPECT_FALSE(GetOpenFileName(&plain));
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    OPENFILENAMEA small = Record(0);
    // The real buffer is larger, but the dialog is told 8 bytes, far too few for a full path to
    // alpha.mid.
    small.nMaxFile = 8;
    S().onInit = TypeAndOk("alpha.mid");
    EXPECT_FALSE(GetOpenFileName(&small));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);

    OPENFILENAMEA noHook = Record(0);
    noHook.lpfnHook = nullptr;
    EXPECT_FALSE(GetOpenFileName(&noHook));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);

    OPENFILENAMEA noTemplate = Record(OFN_ENABLETEMPLATE);
    noTemplate.lpTemplateName = MAKEINTRESOURCEA(999);
    EXPECT_FALSE(GetOpenFileName(&noTemplate));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
}

TEST_F(FileDialogTest, TheOpenDialogLooksRight)
{
    // A tree at a fixed place, so that the folder shown is the same everywhere.
    const std::string fixed = "/tmp/velmora_open_dialog_picture";
    std::error_code ec;
    // Clears what an interrupted run may have left, which would add lines to the list in the
    // picture.
    fs::remove_all(fixed, ec);
    MakeTree(fixed);
    test::Image img;
    S().onInit = [&](HWND dialog)
    {
        SendDlgItemMessage(dialog, lst1, LB_SETCURSEL, 2, 0);
        SetDlgItemText(dialog, edt1, "alpha.mid");
        // Painting normally waits for the message loop, which does not run during the script. The
        // dialog and then its child windows are painted now, so the picture is complete.
        UpdateWindow(dialog);
        EnumChildWindows(
            dialog,
            [](HWND c, LPARAM) -> BOOL
            {
                UpdateWindow(c);
                return TRUE;
            },
            0);
        // A blinking caret would make the picture depend on the moment it is taken.
        HideCaret(GetDlgItem(dialog, edt1));
        const test::Image screen = test::ComposedScreen();
        RECT wr{};
        GetWindowRect(dialog, &wr);
        img.width = wr.right - wr.left;
        img.height = wr.bottom - wr.top;
        // Cuts the dialog's rectangle out of the screen row by row, giving width times height
        // pixels.
        for (int y = wr.top; y < wr.bottom; ++y)
            for (int x = wr.left; x < wr.right; ++x)
                img.pixels.push_back(screen.At(x, y));
        Press(dialog, IDCANCEL);
    };
    OPENFILENAMEA ofn = Record(OFN_FILEMUSTEXIST);
    ofn.lpstrInitialDir = fixed.c_str();
    EXPECT_FALSE(GetOpenFileName(&ofn));
    fs::remove_all(fixed, ec);
    // The picture is empty if the script did not run; there is then nothing to compare.
    ASSERT_GT(img.width, 0);
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/platform/open_dialog.png";
    std::string detail;
    const test::GoldenOutcome outcome = test::CompareWithGolden(img, path, &detail);
    // A golden picture that has just been written proves nothing about this run, so the test is
    // skipped, not passed.
    if (outcome == test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, test::GoldenOutcome::Matches) << detail;
}

} // namespace commdlg_file_test
} // namespace wintest

namespace wintest
{
namespace commdlg_file_test
{

UINT_PTR CountingHook(HWND, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_DESTROY)
        S().notes.push_back(WM_DESTROY);
    return FALSE;
}

TEST_F(FileDialogTest, TheHookHearsItsChildGo)
{
    OPENFILENAMEA ofn = Record(0);
    ofn.lpfnHook = CountingHook;
    EXPECT_FALSE(GetOpenFileName(&ofn)); // nobody answers
    // Comparing the whole list also proves that the message came exactly once.
    EXPECT_EQ(S().notes, std::vector<UINT>{WM_DESTROY});
}

} // namespace commdlg_file_test
} // namespace wintest

namespace wintest
{
namespace commdlg_file_test
{

struct OldStyle
{
    LPARAM initParam = 0;
    int refusals = 0;
};
// Not part of S(), so the fixture does not reset it; the test does so itself.
OldStyle gOld;

// Without OFN_EXPLORER the hook is given the dialog itself, so no parent lookup is needed. It sees
// messages before the dialog does, and returning TRUE keeps them from it.
UINT_PTR OldStyleHookProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        gOld.initParam = lParam;
        // Posted, so the script runs from the message loop after the dialog has finished setting
        // itself up.
        PostMessage(dialog, WM_APP + 0x55, 0, 0);
        return TRUE;
    }
    if (msg == WM_APP + 0x55)
    {
        SetDlgItemText(dialog, edt1, "gamma.nif");
        SendMessage(dialog, WM_COMMAND, IDOK, 0); // refused below
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    // Swallows the first OK; the count then lets the second one reach the dialog.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK && gOld.refusals == 0)
    {
        ++gOld.refusals;
        return TRUE;
    }
    return FALSE;
}

TEST_F(FileDialogTest, AnOldStyleHookSeesTheDialogsOwnMessagesFirst)
{
    gOld = OldStyle{};
    OPENFILENAMEA ofn = Record(OFN_FILEMUSTEXIST);
    ofn.Flags &= ~OFN_EXPLORER;
    ofn.lpfnHook = OldStyleHookProc;
    EXPECT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(gOld.initParam, reinterpret_cast<LPARAM>(&ofn));
    EXPECT_EQ(gOld.refusals, 1);
    // The chosen type is *.mid, yet the typed gamma.nif is accepted: the type filters the list,
    // not the typed name.
    EXPECT_EQ(std::string(buffer_), root_ + "/gamma.nif");
    EXPECT_TRUE(S().notes.empty()); // no explorer notifications
}

} // namespace commdlg_file_test
} // namespace wintest
