// A frame with menus, a tool bar with tool tips, two MDI children and a
// caret, to see the platform layer on a screen and to drive it from outside
// (keys, clicks, drops, the clipboard). Once shown it prints "tool <id> at
// <x> <y>" for the middle of each tool bar button on the screen and then
// "ready", then the messages that reach the frame: "WM_COMMAND <id>",
// "WM_CHAR 0x<hex>", "WM_DROPFILES <path>", and after Edit, Paste
// "PASTE <hex>" with the bytes of CF_TEXT. Edit, Slow Command takes a second
// and a half after its line.
//   --menu        opens the File menu once shown
//   --copy        puts a text and a picture on the clipboard at the start
//                 (Edit, Copy and Ctrl+C do it again)
//   --png FILE    writes the screen image when ready and ends,
//   --hold SECS   unless it is to stay that long
//   --msgbox      once ready, asks a Yes/No/Cancel question, prints
//                 "MessageBox <answer>" and ends
//   --dialog      once ready, runs a dialog with an edit, a check box, a
//                 radio group, a list, a combo box and a number field;
//                 prints "dialog shown" ("focus check" when the check
//                 box gets the focus), then at its end
//                 "EndDialog <result> edit=<text> check=<0|1>", and ends.
//                 With --png the image is written once the dialog is shown.
//   --busy-after-dialog  with --dialog: after the dialog's end line it
//                 prints "busy", reads a line from the input (busy as a
//                 caller working on the dialog's answer: nothing is shown
//                 meanwhile), prints "free" and stays, instead of ending.
//   --warp-on-press  a press in a score window prints "press <x> <y>" and
//                 waits for a line "warp <x> <y>" on the input, puts the
//                 pointer there and prints "warped"; then a move with the
//                 button held prints "drag <x> <y>" and the release
//                 "release <x> <y>" (screen points). Once ready it prints
//                 "score at <x> <y>", the middle of the active score window.
#include "win/clipboard.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/menu.h"
#include "win/shell.h"
#include "win/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

using namespace win;

namespace
{

// Builds a frame window with a tool bar and MDI children, then runs one message loop and reports
// on standard output what reaches the windows, so that another process can follow along. The
// command line fills gOptions before a window exists; creating the frame sets gClient and gToolbar
// from inside WM_CREATE. A one-shot timer then leads to BecomeReady, which prints the positions
// and posts private messages that start the message box or the dialog from the loop. The dialog
// procedure hands its results back through two globals, since its controls are gone by the time
// the modal call returns. Everything happens on one thread, so a handler that sleeps or reads
// standard input holds up all painting and input.
constexpr UINT kReadyTimer = 1;
constexpr UINT kHoldTimer = 2;
// Private messages are posted rather than sent, so the work they start begins after the current
// handler has returned.
constexpr UINT kShowBox = WM_APP + 1;
constexpr UINT kShowDialog = WM_APP + 2;
constexpr UINT kDialogShown = WM_APP + 3;
// Command ids shared by the menu, the tool bar and the accelerator table. They travel in the low
// word of wParam and in WORD template fields, so they must stay below 65536.
constexpr UINT kFileOpen = 57601;
constexpr UINT kFileExit = 57665;
constexpr UINT kEditPaste = 57637;
constexpr UINT kEditCopy = 57634;
constexpr UINT kEditSlow = 57700;

struct Options
{
    bool menu = false;
    bool copy = false;
    bool msgbox = false;
    bool dialog = false;
    bool tool = false; // a captioned tool window beside the frame
    bool warpOnPress = false;
    bool busyAfterDialog = false;
    // Empty means that no image is written.
    std::string png;
    // Seconds. A positive value starts a timer that ends the program, with or without an image;
    // zero or less ends it right after the image is written.
    int hold = 0;
};

Options gOptions;
HWND gFrame = nullptr;
HWND gClient = nullptr;
HWND gToolbar = nullptr;
// Set on the first ready tick, so that a second tick already in the queue does not print the
// positions again.
bool gReady = false;

// The standard menu template, as the resource compiler writes it.
class MenuTemplate
{
  public:
    // Version and header size, both zero in the standard format; the items follow directly.
    MenuTemplate() { words_ = {0, 0}; }
    // 0x10 marks a popup and 0x80 the last item of its level. The items added next belong to this
    // popup until one of them is marked last, so the order of calls alone makes the tree.
    void Popup(const char* text, bool last) { Item(0x10 | (last ? 0x80 : 0), -1, text); }
    void Command(const char* text, WORD id, bool last, WORD flags = 0)
    {
        Item(flags | (last ? 0x80 : 0), id, text);
    }
    // In a template a separator is an item with zero flags, zero id and empty text, three zero
    // words when it is not the last.
    void Separator(bool last) { Item(last ? 0x80 : 0, 0, ""); }
    // Points into the vector, so it holds until the next item is added or the template goes away.
    const void* data() const { return words_.data(); }

  private:
    // Writes flags, id and text. A popup has no id field, which the id of -1 signals: a last popup
    // starts with 0x90 and its text follows at once, while a last command starts with 0x80 and
    // then its id.
    void Item(WORD flags, int id, const char* text)
    {
        words_.push_back(flags);
        if (id >= 0)
            words_.push_back(static_cast<WORD>(id));
        // Each byte becomes one 16-bit character. Going through unsigned char keeps bytes from
        // 0x80 up from being sign-extended.
        for (const char* p = text; *p != '\0'; ++p)
            words_.push_back(static_cast<unsigned char>(*p));
        words_.push_back(0);
    }
    std::vector<WORD> words_;
};

// Exit is marked last and so closes File, which makes Edit its sibling. The Window popup has to
// stay at position 2, because WM_CREATE fetches it by that index for the list of MDI children.
HMENU BuildMenu()
{
    MenuTemplate t;
    t.Popup("&File", false);
    t.Command("&New\tCtrl+N", 57600, false);
    t.Command("&Open...\tCtrl+O", static_cast<WORD>(kFileOpen), false);
    t.Command("&Save\tCtrl+S", 57603, false, MF_GRAYED);
    t.Separator(false);
    t.Command("E&xit", static_cast<WORD>(kFileExit), true);
    t.Popup("&Edit", false);
    t.Command("&Undo\tCtrl+Z", 57643, false, MF_GRAYED);
    t.Command("&Copy\tCtrl+C", 57634, false);
    t.Command("&Paste\tCtrl+V", 57637, false);
    t.Command("Slo&w Command", static_cast<WORD>(kEditSlow), true);
    t.Popup("&Window", true);
    t.Command("&Cascade", 57650, false);
    t.Command("Tile &Horizontally", 57651, true);
    return LoadMenuIndirect(t.data());
}

// Flushes after each line, because output to a pipe is otherwise held in a buffer and a driver
// waiting for "ready" would not see it.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Offers the same content as text and as a picture. Both formats go in between one open and one
// close, after EmptyClipboard has dropped the old content and made the owner current.
void CopyToClipboard(HWND owner)
{
    if (!OpenClipboard(owner))
        return;
    EmptyClipboard();
    // The last character is a byte above 0x7F, so a reader can tell whether such bytes survive the
    // trip.
    const char text[] = "Velmora \xE9";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(block), text, sizeof text);
    GlobalUnlock(block);
    // From here on the clipboard owns the block, so it is not freed here. sizeof text counted the
    // terminator, which CF_TEXT needs.
    SetClipboardData(CF_TEXT, block);
    // A small picture: a black frame with a red square inside.
    const RECT frame{0, 0, 1000, 1000};
    // The frame is given in hundredths of a millimetre, so 1000 by 1000 is a picture of 10 mm each
    // way.
    if (HDC rec = CreateEnhMetaFile(nullptr, nullptr, &frame, "Velmora"))
    {
        SelectObject(rec, GetStockObject(BLACK_PEN));
        Rectangle(rec, 0, 0, 30, 30);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        const RECT inside{8, 8, 22, 22};
        FillRect(rec, &inside, red);
        DeleteObject(red);
        if (HENHMETAFILE emf = CloseEnhMetaFile(rec))
            SetClipboardData(CF_ENHMETAFILE, reinterpret_cast<HGLOBAL>(emf));
    }
    CloseClipboard();
}

// Runs from the ready timer. The positions come out before "ready", so a driver that has read that
// line already knows where to click.
void BecomeReady(HWND hwnd)
{
    // Window timers repeat until they are killed.
    KillTimer(hwnd, kReadyTimer);
    if (gReady)
        return;
    gReady = true;
    const int tools = static_cast<int>(SendMessage(gToolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < tools; ++i)
    {
        TBBUTTON b;
        RECT r{};
        SendMessage(gToolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        SendMessage(gToolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        // Item rectangles are relative to the tool bar. A button from x 23 to 46 has its middle at
        // 69 / 2 = 34, which is then turned into a screen point.
        POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(gToolbar, &middle);
        if (b.idCommand != 0)
            Say("tool " + std::to_string(b.idCommand) + " at " + std::to_string(middle.x) + " " +
                std::to_string(middle.y));
    }
    Say("ready");
    // With a dialog the image has to wait, and DemoDialogProc writes it once the controls are
    // painted.
    if (!gOptions.png.empty() && !gOptions.dialog)
    {
        if (!test::WritePng(test::ComposedScreen(), gOptions.png))
            Say("cannot write " + gOptions.png);
        if (gOptions.hold <= 0)
            PostQuitMessage(0);
    }
    if (gOptions.warpOnPress)
    {
        // Asks the MDI client for the active child, so the point printed belongs to the score
        // window in front.
        const HWND score = reinterpret_cast<HWND>(SendMessage(gClient, WM_MDIGETACTIVE, 0, 0));
        RECT r{};
        GetClientRect(score, &r);
        POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(score, &middle);
        Say("score at " + std::to_string(middle.x) + " " + std::to_string(middle.y));
    }
    if (gOptions.hold > 0)
        SetTimer(hwnd, kHoldTimer, static_cast<UINT>(gOptions.hold) * 1000, nullptr);
    // Posted so that the modal loop starts from the main loop and not from within the timer
    // handler.
    if (gOptions.msgbox)
        PostMessage(hwnd, kShowBox, 0, 0);
    if (gOptions.dialog)
        PostMessage(hwnd, kShowDialog, 0, 0);
}

// A DLGTEMPLATEEX block, as the resource compiler writes it.
class DialogTemplate
{
  public:
    // Writes the header in the fixed field order of the extended template: version and signature,
    // help id, extended style, style, item count, position, size, menu, class, title and font.
    // DS_SETFONT is added because font fields follow the title.
    DialogTemplate(DWORD style, short cx, short cy, const char* title)
    {
        Words({1, 0xFFFF});
        Dword(0); // help id
        Dword(0); // extended style
        Dword(style | DS_SETFONT);
        // Remembers where the item count lies, here word 8, so that Item can raise it as controls
        // are added.
        count_ = words_.size();
        Words({0, 0, 0});
        Words({static_cast<WORD>(cx), static_cast<WORD>(cy), 0, 0});
        Text(title);
        // Point size, weight, and one word that holds the italic and character set bytes.
        Words({8, FW_NORMAL, 0});
        Text("MS Shell Dlg");
    }
    // Appends one control. A nonzero classOrdinal names a predefined class and className is
    // ignored; with zero the class is written by name. The order of calls is also the tab order.
    void Item(WORD classOrdinal, const char* className, const char* text, DWORD style, int id,
              short x, short y, short cx, short cy)
    {
        // Each item must start on a DWORD boundary. With the title and font used below the header
        // is 51 words long, so one padding word moves the first item to word 52, byte 104.
        if (words_.size() % 2 != 0)
            words_.push_back(0);
        Dword(0);
        Dword(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Words({static_cast<WORD>(x), static_cast<WORD>(y), static_cast<WORD>(cx),
               static_cast<WORD>(cy)});
        // The extended format has a 32-bit id, so -1 for labels and the group box is stored as
        // 0xFFFFFFFF.
        Dword(static_cast<DWORD>(id));
        if (classOrdinal != 0)
            Words({0xFFFF, classOrdinal});
        else
            Text(className);
        Text(text);
        // Length of the creation data that follows the item: none.
        Words({0});
        ++words_[count_];
    }
    // Gives the address and size in bytes of the words held here, so the template should outlive
    // the use of the block.
    DialogTemplateBlock Block() const
    {
        return DialogTemplateBlock(words_.data(), words_.size() * sizeof(WORD));
    }

  private:
    void Words(std::initializer_list<WORD> list) { words_.insert(words_.end(), list); }
    // Low word first, as a DWORD lies in memory on a little-endian machine.
    void Dword(DWORD d) { Words({LOWORD(d), HIWORD(d)}); }
    void Text(const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p)
            words_.push_back(static_cast<unsigned char>(*p));
        words_.push_back(0);
    }
    std::vector<WORD> words_;
    std::size_t count_ = 0;
};

// The ids run on from 101. The three radio buttons must stay next to each other, because
// CheckRadioButton takes them as a range from first to last.
enum DemoControl
{
    kDemoEdit = 101,
    kDemoCheck,
    kDemoRadioA,
    kDemoRadioB,
    kDemoRadioC,
    kDemoList,
    kDemoCombo,
    kDemoNumber,
    kDemoSpin,
};

// Filled in WM_DESTROY, while the controls still exist, and read by RunDemoDialog after the modal
// call has returned.
std::string gDialogEdit;
bool gDialogCheck = false;

// Fills the controls, reports when they are on the screen and saves their state at the end. TRUE
// means the message was handled; FALSE leaves it to the dialog manager.
INT_PTR DemoDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg)
    {
    case WM_INITDIALOG:
        for (const char* line : {"Soprano", "Alto", "Tenor", "Bass"})
        {
            SendDlgItemMessage(dialog, kDemoList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
            SendDlgItemMessage(dialog, kDemoCombo, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(line));
        }
        SendDlgItemMessage(dialog, kDemoList, LB_SETCURSEL, 0, 0);
        // Index 1 selects "Alto", while the list starts on "Soprano" at index 0.
        SendDlgItemMessage(dialog, kDemoCombo, CB_SETCURSEL, 1, 0);
        CheckRadioButton(dialog, kDemoRadioA, kDemoRadioC, kDemoRadioA);
        // The low word is the upper limit and the high word the lower one, so the number runs from
        // 1 to 99.
        SendDlgItemMessage(dialog, kDemoSpin, UDM_SETRANGE, 0, MAKELONG(99, 1));
        SetDlgItemInt(dialog, kDemoNumber, 4, FALSE);
        SetFocus(GetDlgItem(dialog, kDemoEdit));
        // The dialog becomes visible after WM_INITDIALOG returns, so the report is posted and
        // arrives from the dialog's own loop.
        PostMessage(dialog, kDialogShown, 0, 0);
        // FALSE keeps the dialog manager from moving the focus away from the edit field, which was
        // just given it.
        return FALSE;
    case kDialogShown:
        // Paints the dialog and then its children at once, because updating a parent does not
        // update its child windows. The image taken below would otherwise miss controls still
        // waiting to be painted.
        UpdateWindow(dialog);
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM) -> BOOL
            {
                UpdateWindow(child);
                return TRUE;
            },
            0);
        Say("dialog shown");
        if (!gOptions.png.empty())
        {
            if (!test::WritePng(test::ComposedScreen(), gOptions.png))
                Say("cannot write " + gOptions.png);
            // Without a hold time the dialog closes itself as if cancelled, and the end line then
            // shows result 2.
            if (gOptions.hold <= 0)
                EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        {
            // The id of the button becomes the result of the modal call: 1 for OK, 2 for Cancel.
            // Escape and the close box arrive here as IDCANCEL too.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        // The check box sends this code because it was created with BS_NOTIFY.
        if (LOWORD(wParam) == kDemoCheck && HIWORD(wParam) == BN_SETFOCUS)
            Say("focus check");
        return FALSE;
    case WM_DESTROY:
    {
        // However the dialog ends, what it held is reported.
        char text[64] = {};
        // Reads at most 63 characters and the terminator; a longer text is cut.
        GetDlgItemText(dialog, kDemoEdit, text, sizeof text);
        gDialogEdit = text;
        gDialogCheck = IsDlgButtonChecked(dialog, kDemoCheck) == BST_CHECKED;
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// Builds the template, runs the dialog modally and prints the result. Positions and sizes are in
// dialog units, which scale with the font, not in pixels.
void RunDemoDialog(HWND owner)
{
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 220, 130,
                     "Velmora dialog demo");
    // A label's mnemonic passes the focus to the next control that can take it, so the edit field
    // has to follow directly.
    t.Item(0x82, nullptr, "&Title:", SS_LEFT, -1, 7, 9, 40, 8);
    t.Item(0x81, nullptr, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kDemoEdit, 50, 7, 100, 12);
    t.Item(0x80, nullptr, "&Bold", BS_AUTOCHECKBOX | BS_NOTIFY | WS_TABSTOP, kDemoCheck, 7, 24, 60,
           10);
    t.Item(0x80, nullptr, "Size", BS_GROUPBOX, -1, 7, 38, 70, 52);
    // WS_GROUP starts the radio group here, and the next control with WS_GROUP, the list, ends it.
    // Between the two the arrow keys move and picking one button clears the others.
    t.Item(0x80, nullptr, "&Small", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, kDemoRadioA, 13,
           49, 55, 10);
    t.Item(0x80, nullptr, "&Medium", BS_AUTORADIOBUTTON, kDemoRadioB, 13, 61, 55, 10);
    t.Item(0x80, nullptr, "&Large", BS_AUTORADIOBUTTON, kDemoRadioC, 13, 73, 55, 10);
    t.Item(0x83, nullptr, "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP | LBS_NOTIFY,
           kDemoList, 85, 24, 65, 50);
    t.Item(0x85, nullptr, "", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, kDemoCombo, 85, 78, 65, 60);
    t.Item(0x81, nullptr, "", WS_BORDER | WS_TABSTOP | ES_NUMBER, kDemoNumber, 7, 96, 40, 12);
    // UDS_AUTOBUDDY attaches the up-down control to the one created just before it, so it must
    // come straight after the number field.
    t.Item(0, UPDOWN_CLASS, "", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
           kDemoSpin, 47, 96, 10, 12);
    t.Item(0x80, nullptr, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 163, 7, 50, 14);
    t.Item(0x80, nullptr, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 163, 25, 50, 14);
    // Returns after EndDialog, by which time WM_DESTROY has stored the text and the check state.
    const INT_PTR result = DialogBoxIndirectParam(nullptr, t.Block(), owner, DemoDialogProc, 0);
    Say("EndDialog " + std::to_string(result) + " edit=" + gDialogEdit +
        " check=" + (gDialogCheck ? "1" : "0"));
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_CREATE:
    {
        CLIENTCREATESTRUCT ccs;
        // The MDI client appends its list of open children to this menu.
        ccs.hWindowMenu = GetSubMenu(GetMenu(hwnd), 2);
        // Children get ids from 40500 upwards, well away from the command ids that start at 57600.
        ccs.idFirstChild = 40500;
        // The size is provisional; WM_SIZE fits the client to the frame.
        gClient = CreateWindowEx(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<LONG_PTR>(1)), nullptr, &ccs);
        DragAcceptFiles(hwnd, TRUE);
        TBBUTTON buttons[2];
        buttons[0].iBitmap = STD_FILENEW;
        buttons[0].idCommand = 57600;
        buttons[1].iBitmap = STD_FILEOPEN;
        buttons[1].idCommand = static_cast<int>(kFileOpen);
        for (TBBUTTON& b : buttons)
        {
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = TBSTYLE_BUTTON;
        }
        gToolbar = CreateToolbarEx(hwnd, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS,
                                   2, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, buttons, 2, 0, 0, 0,
                                   0, sizeof(TBBUTTON));
        // Returning -1 makes the creation of the frame fail, and main then exits with 1.
        return gClient != nullptr && gToolbar != nullptr ? 0 : -1;
    }
    case WM_SIZE:
    {
        // The tool bar across the top, the score windows below it.
        SendMessage(gToolbar, TB_AUTOSIZE, 0, 0);
        RECT bar{};
        GetWindowRect(gToolbar, &bar);
        const int top = bar.bottom - bar.top;
        // With a client area 600 high and a bar of 28, the score windows get 572 from y 28 on. The
        // limit at 0 covers a frame lower than its bar.
        MoveWindow(gClient, 0, top, LOWORD(lParam), std::max(HIWORD(lParam) - top, 0), TRUE);
        // Does not go on to DefFrameProc, which would stretch the MDI client over the whole client
        // area, tool bar included.
        return 0;
    }
    case WM_NOTIFY:
    {
        // Every notification structure starts with the same header, so the code can be read
        // through this type before it is known to be a tool tip request.
        auto* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if (tip->hdr.code == TTN_NEEDTEXT)
        {
            // The sender id of a tool tip request is the command id of the button under the
            // pointer.
            std::snprintf(tip->szText, sizeof tip->szText, "%s",
                          tip->hdr.idFrom == kFileOpen ? "Open" : "New");
            return 0;
        }
        break;
    }
    case kShowBox:
    {
        // Runs its own message loop until answered, and gives 6 for Yes, 7 for No and 2 for
        // Cancel.
        const int answer = MessageBox(hwnd, "Save the changes to Score 1?", "Velmora platform demo",
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
        Say("MessageBox " + std::to_string(answer));
        PostQuitMessage(0);
        return 0;
    }
    case kShowDialog:
        RunDemoDialog(hwnd);
        if (gOptions.busyAfterDialog)
        {
            Say("busy");
            // fgets blocks the thread that handles the windows, which is what keeps them from
            // being updated. If the input ends without a line, "free" is not printed.
            char line[64] = {};
            if (std::fgets(line, sizeof line, stdin))
                Say("free");
            return 0;
        }
        PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        // Menu items, tool bar buttons and accelerators all arrive here. The line comes before the
        // action, so a driver sees the command even while a slow one is still running.
        Say("WM_COMMAND " + std::to_string(LOWORD(wParam)));
        if (LOWORD(wParam) == kEditPaste && OpenClipboard(hwnd))
        {
            // What was pasted, as the bytes of CF_TEXT in hexadecimal.
            std::string hex = "PASTE ";
            // Without text on the clipboard the line is still printed, with no digits after "PASTE
            // ".
            if (HGLOBAL text = GetClipboardData(CF_TEXT))
            {
                for (const char* p = static_cast<const char*>(GlobalLock(text)); *p != '\0'; ++p)
                {
                    char two[3];
                    // Two digits per byte: the bytes 0x41 and 0xE9 give "41e9". The cast keeps
                    // 0xE9 from being widened to ffffffe9, which would not fit the buffer.
                    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*p));
                    hex += two;
                }
                GlobalUnlock(text);
            }
            CloseClipboard();
            Say(hex);
        }
        if (LOWORD(wParam) == kEditCopy)
            CopyToClipboard(hwnd);
        if (LOWORD(wParam) == kEditSlow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // as opening a large score may take
        if (LOWORD(wParam) == kFileExit)
        {
            // Sends WM_DESTROY, which ends the loop. The window is gone afterwards, so the message
            // must not reach DefFrameProc.
            DestroyWindow(hwnd);
            return 0;
        }
        // Goes on to DefFrameProc, which handles the commands of the MDI child list in the Window
        // menu.
        break;
    case WM_CHAR:
    {
        char text[32];
        std::snprintf(text, sizeof text, "WM_CHAR 0x%02x", static_cast<unsigned>(wParam & 0xFF));
        Say(text);
        return 0;
    }
    case WM_DROPFILES:
    {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i)
        {
            // The length comes without the terminator, so one more byte is reserved for the call
            // to write it and is cut off again below. A path of 6 characters uses a buffer of 7.
            std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
            DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size()));
            path.resize(path.size() - 1);
            Say("WM_DROPFILES " + path);
        }
        // Frees the drop data, so the names have to be read before this.
        DragFinish(drop);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kReadyTimer)
            BecomeReady(hwnd);
        else if (wParam == kHoldTimer)
            PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    // An MDI frame needs this default procedure instead of DefWindowProc, because it works
    // together with the client window.
    return DefFrameProc(hwnd, gClient, msg, wParam, lParam);
}

// Paints a score window, keeps its caret and, with --warp-on-press, reports the mouse. Other
// messages go to DefMDIChildProc, which carries out the activation and sizing of MDI children.
LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        // Validates the area to be painted; without the pair of BeginPaint and EndPaint, WM_PAINT
        // would keep coming.
        HDC hdc = BeginPaint(hwnd, &ps);
        char title[64] = {};
        GetWindowText(hwnd, title, sizeof title);
        SetBkMode(hdc, TRANSPARENT);
        TextOut(hdc, 40, 40, title, static_cast<int>(std::strlen(title)));
        SelectObject(hdc, GetStockObject(BLACK_PEN));
        for (int line = 0; line < 5; ++line)
        {
            MoveToEx(hdc, 40, 90 + line * 8, nullptr);
            LineTo(hdc, 360, 90 + line * 8);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (gOptions.warpOnPress)
        {
            // The coordinates are signed: during capture the pointer may be left of or above the
            // window and give negative values.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &at);
            const std::string where = " " + std::to_string(at.x) + " " + std::to_string(at.y);
            if (msg == WM_LBUTTONDOWN)
            {
                // Keeps the moves and the release coming to this window when the pointer leaves
                // it, as it may after the warp.
                SetCapture(hwnd);
                Say("press" + where);
                // Busy until told: what the server sends meanwhile waits.
                char line[64] = {};
                int x = 0, y = 0;
                // Both numbers must be read. End of input or another line leaves the pointer where
                // it is, and "warped" is not printed.
                if (std::fgets(line, sizeof line, stdin) &&
                    std::sscanf(line, "warp %d %d", &x, &y) == 2)
                {
                    SetCursorPos(x, y);
                    Say("warped");
                }
            }
            else if (msg == WM_LBUTTONUP)
            {
                ReleaseCapture();
                Say("release" + where);
            }
            else if (wParam & MK_LBUTTON)
            {
                Say("drag" + where);
            }
            return 0;
        }
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
        // A thread's message queue has a single caret, so it is made when the window gains the
        // focus and destroyed when it loses it.
        CreateCaret(hwnd, nullptr, 2, 20);
        SetCaretPos(40, 60);
        ShowCaret(hwnd);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        return 0;
    case WM_CHAR:
        // Typed characters go on to the frame, which reports them.
        SendMessage(gFrame, WM_CHAR, wParam, lParam);
        return 0;
    default:
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

// The score windows' cursor: a 16 x 16 red square with its hot spot at (3, 5).
HCURSOR MakeScoreCursor()
{
    // One bit per pixel makes 2 bytes for each of 16 rows. Zero mask bits make the pixels opaque,
    // so the colour bitmap shows everywhere.
    const BYTE clear[2 * 16] = {};
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, clear);
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateCompatibleBitmap(screen, 16, 16);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, color);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 16, 16};
    FillRect(dc, &all, red);
    DeleteObject(red);
    // The bitmap has to be out of the device context before the context is deleted and the cursor
    // is made from it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ICONINFO info;
    // FALSE asks for a cursor rather than an icon, and with it the hot spot is used.
    info.fIcon = FALSE;
    info.xHotspot = 3;
    info.yHotspot = 5;
    info.hbmMask = mask;
    info.hbmColor = color;
    HCURSOR cursor = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies, so both bitmaps are released here; the cursor
    // itself is destroyed by main.
    DeleteObject(mask);
    DeleteObject(color);
    return cursor;
}

// Stores the switches in gOptions and returns false on the first argument it does not know. --png
// and --hold take the next argument as it stands, so either one at the end of the line is refused
// as well.
bool ParseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--menu")
            gOptions.menu = true;
        else if (a == "--copy")
            gOptions.copy = true;
        else if (a == "--msgbox")
            gOptions.msgbox = true;
        else if (a == "--dialog")
            gOptions.dialog = true;
        else if (a == "--tool")
            gOptions.tool = true;
        else if (a == "--warp-on-press")
            gOptions.warpOnPress = true;
        else if (a == "--busy-after-dialog")
            gOptions.busyAfterDialog = true;
        else if (a == "--png" && i + 1 < argc)
            gOptions.png = argv[++i];
        else if (a == "--hold" && i + 1 < argc)
            gOptions.hold = std::atoi(argv[++i]);
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ParseOptions(argc, argv))
    {
        std::fprintf(
            stderr,
            "usage: platform_demo [--menu] [--copy] [--msgbox] [--dialog [--busy-after-dialog]] "
            "[--tool] [--warp-on-press] [--png FILE [--hold SECONDS]]\n");
        return 2;
    }
    // Must come before the frame is created, since its WM_CREATE makes a tool bar.
    InitCommonControls();
    WNDCLASSEX wc;
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "DemoFrame";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour stands in for a brush when one is added to its index.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(COLOR_APPWORKSPACE + 1));
    RegisterClassEx(&wc);
    // Registration copies the structure, so the same one is changed and used again for the score
    // windows.
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = "DemoChild";
    HCURSOR scoreCursor = MakeScoreCursor();
    wc.hCursor = scoreCursor;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassEx(&wc);

    // WM_CREATE and the making of the tool bar and MDI client happen inside this call, while
    // gFrame is still null.
    gFrame = CreateWindowEx(WS_EX_ACCEPTFILES, "DemoFrame", "Velmora platform demo",
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, BuildMenu(), nullptr, nullptr);
    if (gFrame == nullptr)
        return 1;
    ShowWindow(gFrame, SW_SHOWMAXIMIZED);
    for (const char* title : {"Score 1", "Score 2"})
    {
        MDICREATESTRUCT mcs;
        mcs.szClass = "DemoChild";
        mcs.szTitle = title;
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        // Sent to the MDI client, which creates the child and activates it, so the last title in
        // the list ends up in front.
        SendMessage(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
    }
    if (gOptions.tool)
    {
        // A palette's kind of window: captioned, owned by the frame.
        WNDCLASSEX toolClass;
        toolClass.lpfnWndProc = DefWindowProc;
        toolClass.lpszClassName = "DemoTool";
        toolClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassEx(&toolClass);
        HWND tool = CreateWindowEx(WS_EX_TOOLWINDOW, "DemoTool", "Demo Tool",
                                   WS_POPUP | WS_CAPTION | WS_THICKFRAME, 300, 300, 200, 120, gFrame,
                                   nullptr, nullptr, nullptr);
        ShowWindow(tool, SW_SHOWNOACTIVATE);
    }
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(kFileOpen)},
                    {FVIRTKEY | FCONTROL, 'N', 57600},
                    {FVIRTKEY | FCONTROL, 'V', static_cast<WORD>(kEditPaste)},
                    {FVIRTKEY | FCONTROL, 'C', static_cast<WORD>(kEditCopy)}};
    // The count has to match the entries in keys. Each shortcut arrives as WM_COMMAND with the
    // same id as its menu item.
    HACCEL accelerators = CreateAcceleratorTable(keys, 4);
    // The frame must exist by now, because it becomes the clipboard owner.
    if (gOptions.copy)
        CopyToClipboard(gFrame);
    UpdateWindow(gFrame);
    // Windows newly shown on a screen settle (mapping, stacking) within this.
    SetTimer(gFrame, kReadyTimer, 1000, nullptr);
    if (gOptions.menu)
        PostMessage(gFrame, WM_SYSCOMMAND, SC_KEYMENU, 'f');

    MSG msg;
    // Stops on WM_QUIT, which gives 0, and also on an error, which gives -1.
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
    {
        // A key that either call translates must not go further: Ctrl+C would otherwise also
        // become a WM_CHAR with the value 0x03.
        if (TranslateMDISysAccel(gClient, &msg))
            continue;
        if (TranslateAccelerator(gFrame, accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    DestroyAcceleratorTable(accelerators);
    if (scoreCursor)
        DestroyCursor(scoreCursor);
    // The wParam of WM_QUIT is the value given to PostQuitMessage, which is 0 in all the calls
    // here.
    return static_cast<int>(msg.wParam);
}
