/*
 * Shows message boxes and returns the id of the chosen button. MessageBox and MessageBoxIndirect
 * first look for an entry exported by another copy of this code in the process and hand the
 * request to it; otherwise ShowHere answers. ShowHere prefers the installed handler, then a dialog
 * made by RunBox, and falls back to the default button when no window can be made. The dialog
 * starts from a template with provisional sizes, which LayOut replaces with measured ones while
 * BoxProc initialises it.
 */
#include "win/msgbox.h"

#include "dialog_internal.h"
#include "screen.h"
#include "window_internal.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

namespace win
{

namespace
{

// Guards the handler and its context as a pair. It is held just long enough to copy or set them,
// so a handler may itself show a box or install another handler without locking twice.
std::mutex gHandlerMutex;
MessageBoxHandler gHandler = nullptr;
void* gHandlerContext = nullptr;

struct BoxButton
{
    int id;
    const char* english;
};

// The order is both the order on screen, left to right, and the order DefaultIndex counts in. An
// unknown type gets a lone OK, so the list is never empty and indexing the default button is
// valid.
std::vector<BoxButton> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

size_t DefaultIndex(UINT type, size_t count)
{
    // The default button's number sits in bits 8 to 11: MB_DEFBUTTON2 is 0x100 and gives index 1.
    // A number past the last button, such as MB_DEFBUTTON3 with MB_YESNO, gives the first one.
    const size_t wanted = (type & MB_DEFMASK) >> 8;
    return wanted < count ? wanted : 0;
}

// What one box shows. BoxProc keeps a bare pointer to it, so it has to outlive the modal dialog;
// ShowHere holds it on its stack for that time.
struct Box
{
    std::string text;
    std::string caption;
    UINT type = 0;
    HICON icon = nullptr;
    std::vector<BoxButton> buttons;
    size_t defaultIndex = 0;
};

// The ids of the text and the icon must differ from the button ids, because GetDlgItem looks up
// all of them in the same dialog.
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 20;
constexpr int kMargin = 11;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

// Measures text, labels and caption in the dialog's own font, then sizes the window around them
// and places the controls in pixels.
void LayOut(HWND dialog, const Box& box)
{
    const auto font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
    HDC hdc = GetDC(dialog);
    const HGDIOBJ oldFont = SelectObject(hdc, font);
    const bool hasIcon = box.icon != nullptr;
    const int textLeft = kMargin + (hasIcon ? 32 + kMargin : 0);
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // Text wraps at five eighths of the work area, less what stands to its left. A work area 1920
    // wide with an icon gives 1200 - 54 = 1146.
    const int maxText = std::max(100, static_cast<int>(work.right - work.left) * 5 / 8 - textLeft);
    RECT measure{0, 0, maxText, 0};
    DrawTextA(hdc, box.text.c_str(), -1, &measure,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    const int textWidth = measure.right - measure.left;
    const int textHeight = measure.bottom - measure.top;
    int buttonWidth = 75;
    for (const BoxButton& b : box.buttons)
    {
        // Measured without DT_NOPREFIX, so the & that marks the access key adds no width.
        const std::string shown = LayerText(b.english);
        RECT r{0, 0, 0, 0};
        DrawTextA(hdc, shown.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
        // The buttons share one width, that of the widest label plus 16, and at least 75.
        buttonWidth = std::max(buttonWidth, static_cast<int>(r.right - r.left) + 16);
    }
    RECT captionSize{0, 0, 0, 0};
    DrawTextA(hdc, box.caption.c_str(), -1, &captionSize, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(hdc, oldFont);
    ReleaseDC(dialog, hdc);

    const int count = static_cast<int>(box.buttons.size());
    // Three buttons of 75 need 225 + 2 * 6 = 237.
    const int rowWidth = count * buttonWidth + (count - 1) * kButtonGap;
    const int contentHeight = std::max(textHeight, hasIcon ? 32 : 0);
    const int clientWidth =
        std::max({textLeft + textWidth + kMargin, rowWidth + 2 * kMargin,
                  static_cast<int>(captionSize.right) + 60});
    const int buttonsTop = kMargin + contentHeight + 14;
    const int clientHeight = buttonsTop + kButtonHeight + kMargin;

    if (hasIcon)
        MoveWindow(GetDlgItem(dialog, kIconId), kMargin, kMargin, 32, 32, TRUE);
    // Text lower than the icon is centred beside it: 16 high against 32 gives 11 + 8 = 19.
    const int textTop = kMargin + (contentHeight - textHeight) / 2;
    MoveWindow(GetDlgItem(dialog, kTextId), textLeft, textTop, textWidth + 1, textHeight, TRUE);
    int x = (clientWidth - rowWidth) / 2;
    for (const BoxButton& b : box.buttons)
    {
        MoveWindow(GetDlgItem(dialog, b.id), x, buttonsTop, buttonWidth, kButtonHeight, TRUE);
        x += buttonWidth + kButtonGap;
    }
    // So far the sizes are those of the client area; this adds the border and caption. The left
    // and top become negative, so the differences are what count.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)));
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HasButton(const Box& box, int id)
{
    return std::any_of(box.buttons.begin(), box.buttons.end(),
                       [id](const BoxButton& b) { return b.id == id; });
}

INT_PTR BoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        // Stored for WM_COMMAND, which has no other way to reach the box.
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        const Box& box = *reinterpret_cast<const Box*>(lParam);
        if (box.icon != nullptr)
            SendDlgItemMessage(dialog, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(box.icon), 0);
        LayOut(dialog, box);
        const int defaultId = box.buttons[box.defaultIndex].id;
        SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
        // TRUE says that wParam is a window handle. Returning FALSE below then keeps the dialog
        // manager from moving the focus elsewhere.
        SendMessage(dialog, WM_NEXTDLGCTL,
                    reinterpret_cast<WPARAM>(GetDlgItem(dialog, defaultId)), TRUE);
        detail::SetIdleResult(dialog, defaultId);
        // The sound of a standard icon; the plain one for none or the program's own.
        MessageBeep((box.type & MB_USERICON) ? MB_OK : (box.type & MB_ICONMASK));
        return FALSE;
    }
    case WM_COMMAND:
    {
        const auto* box = reinterpret_cast<const Box*>(GetWindowLongPtr(dialog, DWLP_USER));
        // A command can arrive before WM_INITDIALOG has stored the box.
        if (box == nullptr)
            return FALSE;
        const int id = LOWORD(wParam);
        // Escape arrives as IDCANCEL. In a Yes/No box it matches no button, so the box stays open
        // until one is chosen.
        if (HasButton(*box, id))
        {
            EndDialog(dialog, id);
        }
        else if (id == IDCANCEL && box->buttons.size() == 1 && box->buttons[0].id == IDOK)
        {
            // Escape closes a box whose only button is OK, as OK.
            EndDialog(dialog, IDOK);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

HICON StockIconOf(UINT type)
{
    switch (type & MB_ICONMASK)
    {
    case MB_ICONHAND:
        return LoadIcon(nullptr, IDI_HAND);
    case MB_ICONQUESTION:
        return LoadIcon(nullptr, IDI_QUESTION);
    case MB_ICONEXCLAMATION:
        return LoadIcon(nullptr, IDI_EXCLAMATION);
    case MB_ICONASTERISK:
        return LoadIcon(nullptr, IDI_ASTERISK);
    default:
        return nullptr;
    }
}

// Runs the box as a dialog; 0 when it cannot be made.
int RunBox(HWND owner, const Box& box)
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    detail::DialogTemplateWriter writer(style, WS_EX_DLGMODALFRAME, 0, 0, 180, 60, box.caption);
    if (box.icon != nullptr)
        writer.AddItem(WS_VISIBLE | SS_ICON, 0, 7, 7, 21, 20, kIconId, 0x82, "", "");
    // SS_NOPREFIX goes with the DT_NOPREFIX used for measuring: an & in the message is shown and
    // takes its width.
    writer.AddItem(WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 40, 7, 130, 8, kTextId, 0x82,
                   "", box.text);
    for (size_t i = 0; i < box.buttons.size(); ++i)
    {
        DWORD buttonStyle = WS_VISIBLE | WS_TABSTOP |
                            (i == box.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        // Starts a new group, so the arrow keys move among the buttons and not into the text.
        if (i == 0)
            buttonStyle |= WS_GROUP;
        writer.AddItem(buttonStyle, 0, static_cast<short>(7 + 55 * i), 40, 50, 14,
                       static_cast<DWORD>(box.buttons[i].id), 0x80, "",
                       LayerText(box.buttons[i].english));
    }
    const std::vector<BYTE>& bytes = writer.Bytes();
    // A box whose owner is already gone is shown without one.
    if (owner != nullptr && !IsWindow(owner))
        owner = nullptr;
    const INT_PTR result =
        DialogBoxIndirectParam(nullptr, DialogTemplateBlock(bytes.data(), bytes.size()), owner,
                               BoxProc, reinterpret_cast<LPARAM>(&box));
    // Failure gives 0 or -1, while button ids start at 1, so 0 can stand for no answer.
    return result > 0 ? static_cast<int>(result) : 0;
}

// Whether this thread may make windows for the box: it runs the windows
// already, or a screen is up and no thread has claimed them yet.
bool CanShowWindows()
{
    const DWORD ui = detail::CurrentUiThread();
    if (ui != 0)
        return ui == GetCurrentThreadId();
    return detail::ChosenBackend() != nullptr;
}

// A handler is enough by itself, as it needs no screen. Without one there must be a backend and
// this must be a thread that may make windows.
bool HandlerOrScreen()
{
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        if (gHandler != nullptr)
            return true;
    }
    return detail::ChosenBackend() != nullptr && CanShowWindows();
}

int ShowHere(HWND owner, const char* text, const char* caption, UINT type, HICON userIcon)
{
    MessageBoxHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        handler = gHandler;
        context = gHandlerContext;
    }
    MessageBoxRequest request;
    request.owner = owner;
    request.text = text ? text : "";
    request.caption = caption ? caption : "Error";
    request.type = type;
    // Called on the copies, after the lock is released.
    if (handler)
        return handler(request, context);

    Box box;
    box.text = request.text;
    box.caption = request.caption;
    box.type = type;
    box.buttons = ButtonsOf(type);
    box.defaultIndex = DefaultIndex(type, box.buttons.size());
    box.icon = (type & MB_USERICON) ? userIcon : StockIconOf(type);
    const int defaultId = box.buttons[box.defaultIndex].id;
    const bool headless = detail::ChosenBackend() == nullptr;
    if (headless)
    {
        // Nobody to ask; the text at least reaches whoever runs the program.
        std::fprintf(stderr, "%s: %s\n", request.caption, request.text);
    }
    // A thread other than the one running the windows gets the default answer too.
    if (!CanShowWindows())
        return defaultId;
    const int answer = RunBox(owner, box);
    return answer != 0 ? answer : defaultId;
}

using HostEntry = int (*)(const char*, const char*, unsigned);

// The program's entry when it is not this copy's own.
HostEntry ProgramEntry()
{
    // Searches the process in load order, so a library finds the program's export ahead of its
    // own. Finding this copy's own function yields null, and the callers go straight to ShowHere.
    void* symbol = dlsym(RTLD_DEFAULT, "VelmoraHostMessageBox");
    const auto entry = reinterpret_cast<HostEntry>(symbol);
    return entry == &VelmoraHostMessageBox ? nullptr : entry;
}

} // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    // The entry has no parameter for an owner, so it is not passed on.
    if (const HostEntry entry = ProgramEntry())
        return entry(text, caption, type);
    return ShowHere(owner, text, caption, type, nullptr);
}

int MessageBoxIndirect(const MSGBOXPARAMS* params)
{
    if (params == nullptr)
        return 0;
    HICON icon = nullptr;
    if ((params->dwStyle & MB_USERICON) && params->lpszIcon != nullptr)
    {
        // The caller's module is searched first, then the stock icons.
        icon = LoadIcon(params->hInstance, params->lpszIcon);
        if (icon == nullptr)
            icon = LoadIcon(nullptr, params->lpszIcon);
    }
    // The entry cannot take an icon, so the flag that promises one is removed.
    if (const HostEntry entry = ProgramEntry())
        return entry(params->lpszText, params->lpszCaption, params->dwStyle & ~MB_USERICON);
    return ShowHere(params->hwndOwner, params->lpszText, params->lpszCaption, params->dwStyle, icon);
}

bool MessageBoxCanBeAnswered()
{
    return ProgramEntry() != nullptr || HandlerOrScreen();
}

// A null handler brings the dialog back. A call that has already copied the old pair can still run
// after this returns, so the old context must live until such calls end.
void SetMessageBoxHandler(MessageBoxHandler handler, void* context)
{
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gHandler = handler;
    gHandlerContext = context;
}

} // namespace win

// Exported under its plain C name, which is what ProgramEntry looks up.
extern "C" __attribute__((visibility("default"))) int
VelmoraHostMessageBox(const char* text, const char* caption, unsigned type)
{
    // A library asks through here; with nobody to answer it gets 0, as for a
    // box that could not be shown, rather than a default it may loop on.
    if (!win::HandlerOrScreen())
    {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
        return 0;
    }
    return win::ShowHere(nullptr, text, caption, type, nullptr);
}
