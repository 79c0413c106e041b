/*
 * Shows the picture window used both as start-up splash and as About window. CreateLogo sizes it
 * from the bitmap and paints it at once; the first paint starts the closing timer, and a timeout,
 * click or key leads to CloseLogo, which returns to the frame. Both uses share one window
 * procedure and one set of globals for timer, link and current window, so the code expects one
 * such window at a time. gStartupSplash tells the uses apart when closing. The version line comes
 * from gVersionParts, so SetVersionParts must run before the first paint.
 */
#include "shell/SplashWindow.h"

#include "shell/AllSettings.h"
#include "shell/CommandLine.h"
#include "shell/UserInterfaceServices.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The window created last, splash or About; cleared on closing so that nobody keeps a dead handle.
win::HWND gSplashWindow = nullptr;
std::uint16_t gVersionParts[4] = {};

namespace
{

constexpr int kTextLeft = 20;
constexpr int kVersionBaseLine = 78;
constexpr int kLinkBaseLine = 110;
constexpr int kCreditLeast = 310;
constexpr win::COLORREF kWhite = 0x00FFFFFF;
// COLORREF holds blue, green, red from high to low byte: this one is a light blue (red A6, green
// CA, blue F0) and the hover colour is pure red.
constexpr win::COLORREF kLinkColour = 0x00F0CAA6;
constexpr win::COLORREF kLinkHoverColour = 0x000000FF;
constexpr int kContactStrings[] = {901, 902, 903};
constexpr int kNoticeStrings[] = {904, 905, 906};
constexpr int kVersionString = 900;
constexpr int kCreditString = 907;
constexpr unsigned kHelpContentsCommand = 57666;

// 0 before the first paint, 1 while the timer runs, 2 once it has ended by timeout or by closing.
// It is not set back on closing, so an About window opened after the splash starts no timer and
// stays until the user closes it.
int gTimerState = 0;
win::RECT gLinkRect{};
bool gLinkHover = false;
// Only the start-up splash shows the frame when it closes.
win::HWND gStartupSplash = nullptr;
// Holds the picture during a paint; PaintLogo loads it, draws it and frees it again, so it is null
// between paints.
win::HBITMAP gSplashBitmap = nullptr;

win::HFONT ArialFont(int height, int weight, bool underline)
{
    return win::CreateFontA(height, 0, 0, 0, weight, 0, underline ? 1 : 0, 0, 0, 0, 0, 0,
                            win::FF_SWISS, "Arial");
}

// Draws text line by line from the base line y; returns the y after it.
int DrawLines(win::HDC dc, const char* text, int y, int advance)
{
    const char* line = text;
    while (true)
    {
        const char* end = std::strchr(line, '\n');
        const int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
        // An empty line moves down by half a line. With y 100 and advance 16, "A\n\nB" draws A at
        // 100 and B at 124 and returns 140. A trailing newline also adds such a half line.
        if (length == 0)
            y += advance / 2;
        else
        {
            win::TextOut(dc, kTextLeft, y, line, length);
            y += advance;
        }
        if (!end)
            return y;
        line = end + 1;
    }
}

// Draws the strings one below the other and returns the next free base line. The height serves as
// both font size and line advance. Colour, alignment and background mode are the caller's to set
// beforehand.
int DrawStrings(win::HDC dc, const int* ids, int count, int y, int height)
{
    win::HFONT font = ArialFont(height, 500, false);
    win::HGDIOBJ old = win::SelectObject(dc, font);
    for (int i = 0; i < count; ++i)
    {
        char text[1024];
        LoadUiString(ids[i], text, sizeof text);
        y = DrawLines(dc, text, y, height);
    }
    win::SelectObject(dc, old);
    win::DeleteObject(font);
    return y;
}

void DrawLink(win::HDC dc, win::COLORREF colour)
{
    win::HFONT font = ArialFont(18, 500, true);
    win::HGDIOBJ old = win::SelectObject(dc, font);
    win::SetTextColor(dc, colour);
    DrawLines(dc, kSplashLinkText, kLinkBaseLine, 18);
    win::SelectObject(dc, old);
    win::DeleteObject(font);
}

void PaintLogo(win::HWND hwnd)
{
    // The time starts with the first paint, not with creation, so the picture gets its full time
    // on screen. The state check keeps later repaints from starting the timer again.
    if (gTimerState == 0)
    {
        gTimerState = 1;
        win::SetTimer(hwnd, kSplashTimerId, kSplashMilliseconds, nullptr);
    }
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(hwnd, &ps);
    if (!gSplashBitmap)
        gSplashBitmap = static_cast<win::HBITMAP>(win::LoadImage(
            nullptr, win::MAKEINTRESOURCEA(kSplashBitmapId), win::IMAGE_BITMAP, 0, 0,
            win::LR_CREATEDIBSECTION));
    if (gSplashBitmap)
    {
        win::BITMAP size;
        win::GetObject(gSplashBitmap, sizeof size, &size);
        win::HDC memory = win::CreateCompatibleDC(dc);
        win::HGDIOBJ old = win::SelectObject(memory, gSplashBitmap);
        win::BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, win::SRCCOPY);
        // The bitmap must leave the memory DC before either is deleted; GDI does not delete a
        // bitmap that is still selected.
        win::SelectObject(memory, old);
        win::DeleteDC(memory);
        win::DeleteObject(gSplashBitmap);
        gSplashBitmap = nullptr;
    }
    const win::UINT oldAlign = win::SetTextAlign(dc, win::TA_BASELINE);
    const win::COLORREF oldColour = win::SetTextColor(dc, kWhite);
    const int oldMode = win::SetBkMode(dc, win::TRANSPARENT);

    char label[64];
    LoadUiString(kVersionString, label, sizeof label);
    const std::string version = FormatVersionText(label, gVersionParts);
    win::HFONT bold = ArialFont(18, win::FW_BOLD, false);
    win::HGDIOBJ old = win::SelectObject(dc, bold);
    win::TextOut(dc, kTextLeft, kVersionBaseLine, version.c_str(), static_cast<int>(version.size()));
    win::SelectObject(dc, old);
    win::DeleteObject(bold);

    win::HFONT linkFont = ArialFont(18, 500, true);
    old = win::SelectObject(dc, linkFont);
    win::SIZE extent{};
    win::GetTextExtentPoint32(dc, kSplashLinkText, static_cast<int>(std::strlen(kSplashLinkText)),
                              &extent);
    // The clickable area reaches from the base line up by the text height. An extent of 100 by 18
    // gives left 20, top 92, right 120, bottom 110, in client coordinates.
    gLinkRect = {kTextLeft, kLinkBaseLine - extent.cy, kTextLeft + extent.cx, kLinkBaseLine};
    // The link is drawn in its normal colour below, so the hover flag must agree. If the pointer
    // is over it, the next mouse move colours it again.
    gLinkHover = false;
    win::SetTextColor(dc, kLinkColour);
    int y = DrawLines(dc, kSplashLinkText, kLinkBaseLine, 18);
    win::SelectObject(dc, old);
    win::DeleteObject(linkFont);

    win::SetTextColor(dc, kWhite);
    // Each block starts from the y the one before returned: a one-line link ends at 110 + 18 =
    // 128, which puts the contact lines at 144. Longer texts push the rest down.
    y = DrawStrings(dc, kContactStrings, 3, y + 16, 16);
    y = DrawStrings(dc, kNoticeStrings, 3, y + 8, 13);
    y += 8;
    if (y < kCreditLeast)
        y = kCreditLeast;
    // The credit line belongs to the About window: the frame is visible then.
    if (win::IsWindowVisible(win::GetParent(hwnd)))
        DrawStrings(dc, &kCreditString, 1, y, 13);

    win::SetTextAlign(dc, oldAlign);
    win::SetTextColor(dc, oldColour);
    win::SetBkMode(dc, oldMode);
    win::EndPaint(hwnd, &ps);
    // Takes the keyboard focus so that a key press reaches this window and closes it.
    win::SetFocus(hwnd);
}

bool InLink(win::LPARAM lParam)
{
    const int x = win::GET_X_LPARAM(lParam), y = win::GET_Y_LPARAM(lParam);
    return x >= gLinkRect.left && x < gLinkRect.right && y >= gLinkRect.top &&
           y < gLinkRect.bottom;
}

// Common end for all ways of closing. The order matters: the frame handle is fetched while the
// window still exists, and the globals are cleared before DestroyWindow sends WM_DESTROY.
void CloseLogo(win::HWND hwnd)
{
    // After a timeout the state is already 2 and the timer stopped, so this is skipped; a click
    // during the countdown stops the timer here and moves 1 to 2.
    if (gTimerState < 2)
    {
        win::KillTimer(hwnd, kSplashTimerId);
        ++gTimerState;
    }
    win::HWND frame = win::GetParent(hwnd);
    win::ShowWindow(hwnd, win::SW_HIDE);
    if (hwnd == gStartupSplash)
    {
        win::ShowWindow(frame, FrameShowCommand());
        gStartupSplash = nullptr;
    }
    win::SetFocus(frame);
    if (gSplashWindow == hwnd)
        gSplashWindow = nullptr;
    win::DestroyWindow(hwnd);
}

win::HWND CreateLogo(win::HWND frame, const char* caption, win::DWORD style, int extraWidth,
                     int extraHeight)
{
    if (!RegisterLogoClass())
        return nullptr;
    int w = 0, h = 0;
    // Loads the bitmap just to measure it; painting loads its own copy. If loading fails, the
    // window has no more than the extra size.
    if (win::HBITMAP bitmap = static_cast<win::HBITMAP>(
            win::LoadImage(nullptr, win::MAKEINTRESOURCEA(kSplashBitmapId), win::IMAGE_BITMAP, 0,
                           0, win::LR_CREATEDIBSECTION)))
    {
        win::BITMAP size;
        win::GetObject(bitmap, sizeof size, &size);
        w = size.bmWidth;
        h = size.bmHeight;
        win::DeleteObject(bitmap);
    }
    w += extraWidth;
    h += extraHeight;
    // Centres on the primary screen: 1024 wide with a window of 402 gives x = 311.
    const int x = (win::GetSystemMetrics(win::SM_CXSCREEN) - w) >> 1;
    const int y = (win::GetSystemMetrics(win::SM_CYSCREEN) - h) >> 1;
    // For a popup window the frame becomes the owner, and GetParent returns that owner, which
    // painting, closing and the link click rely on.
    win::HWND hwnd = win::CreateWindowEx(0, kLogoWindowClass, caption, style, x, y, w, h, frame,
                                         nullptr, nullptr, nullptr);
    if (hwnd)
    {
        gSplashWindow = hwnd;
        win::ShowWindow(hwnd, win::SW_SHOW);
        // Sends the first WM_PAINT right away instead of waiting for the message loop, which may
        // not be running yet during start-up.
        win::UpdateWindow(hwnd);
    }
    return hwnd;
}

} // namespace

// Reads up to four numbers separated by dots and stops at the first part that is no number.
// Missing parts stay 0 and large ones are capped: "7.5.70000" gives 7, 5, 65535, 0. A null text
// gives four zeros.
void SetVersionParts(const char* version)
{
    for (std::uint16_t& part : gVersionParts)
        part = 0;
    const char* p = version ? version : "";
    for (int i = 0; i < 4 && *p; ++i)
    {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        if (end == p)
            break;
        gVersionParts[i] = static_cast<std::uint16_t>(value > 0xFFFF ? 0xFFFF : value);
        p = *end == '.' ? end + 1 : end;
    }
}

std::string FormatVersionText(const char* label, const std::uint16_t parts[4])
{
    char text[128];
    if (parts[3] != 0)
        std::snprintf(text, sizeof text, "%s %d.%d.%d.%d", label, parts[0], parts[1], parts[2],
                      parts[3]);
    else if (parts[2] != 0)
        std::snprintf(text, sizeof text, "%s %d.%d.%d", label, parts[0], parts[1], parts[2]);
    else
        std::snprintf(text, sizeof text, "%s %d.%d", label, parts[0], parts[1]);
    return text;
}

win::LRESULT LogoWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam)
{
    switch (message)
    {
    case win::WM_PAINT:
        PaintLogo(hwnd);
        return 0;
    case win::WM_TIMER:
        if (wParam != kSplashTimerId)
            break;
        win::KillTimer(hwnd, kSplashTimerId);
        // Moves the state from 1 to 2, so CloseLogo does not stop the timer a second time.
        ++gTimerState;
        CloseLogo(hwnd);
        return 0;
    case win::WM_MOUSEMOVE:
    {
        const bool inside = InLink(lParam);
        // Redraws just when the pointer crosses the link's edge, not on each move. The transparent
        // mode set below lets the new colour go over the old letters without wiping the picture
        // behind them.
        if (inside != gLinkHover)
        {
            gLinkHover = inside;
            win::HDC dc = win::GetDC(hwnd);
            const win::UINT oldAlign = win::SetTextAlign(dc, win::TA_BASELINE);
            const int oldMode = win::SetBkMode(dc, win::TRANSPARENT);
            DrawLink(dc, inside ? kLinkHoverColour : kLinkColour);
            win::SetTextAlign(dc, oldAlign);
            win::SetBkMode(dc, oldMode);
            win::ReleaseDC(hwnd, dc);
        }
        return 0;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
        // Posted, not sent, so the frame handles the command after this window has closed. It has
        // to come before CloseLogo, since GetParent needs the living window.
        if (InLink(lParam))
            win::PostMessage(win::GetParent(hwnd), win::WM_COMMAND, kHelpContentsCommand, 0);
        CloseLogo(hwnd);
        return 0;
    case win::WM_RBUTTONDOWN:
    case win::WM_KEYDOWN:
    case win::WM_COMMAND:
    case win::WM_CLOSE:
        CloseLogo(hwnd);
        return 0;
    case win::WM_QUERYENDSESSION:
        return 1;
    case win::WM_DESTROY:
        // Also covers a window destroyed without CloseLogo, for instance together with its owner
        // frame.
        win::KillTimer(hwnd, kSplashTimerId);
        if (gSplashWindow == hwnd)
            gSplashWindow = nullptr;
        if (gStartupSplash == hwnd)
            gStartupSplash = nullptr;
        break;
    default:
        break;
    }
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

bool RegisterLogoClass()
{
    // A window class can be registered once per process, so success is remembered. A failure is
    // not, and the next call tries again.
    static bool registered = false;
    if (registered)
        return true;
    win::WNDCLASSEX logo;
    logo.lpfnWndProc = LogoWndProc;
    logo.hIcon = win::LoadIcon(nullptr, win::MAKEINTRESOURCEA(IDI_PROGRAM));
    logo.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    logo.lpszClassName = kLogoWindowClass;
    registered = win::RegisterClassEx(&logo) != 0;
    return registered;
}

win::HWND CreateSplashWindow(win::HWND frame)
{
    // The extra size is the border on both sides, which leaves the client area as large as the
    // bitmap. The About window below adds its dialog frame and caption for the same reason.
    win::HWND hwnd = CreateLogo(frame, "",
                                win::WS_POPUP | win::WS_VISIBLE | win::WS_CLIPSIBLINGS |
                                    win::WS_BORDER,
                                2 * win::GetSystemMetrics(win::SM_CXBORDER),
                                2 * win::GetSystemMetrics(win::SM_CYBORDER));
    // Set after CreateLogo has returned, so the first paint runs before the window is marked as
    // the start-up splash.
    gStartupSplash = hwnd;
    return hwnd;
}

win::HWND CreateAboutWindow(win::HWND frame, const char* caption)
{
    return CreateLogo(frame, caption, win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU,
                      2 * win::GetSystemMetrics(win::SM_CXDLGFRAME),
                      win::GetSystemMetrics(win::SM_CYCAPTION) +
                          2 * win::GetSystemMetrics(win::SM_CYDLGFRAME));
}

int SplashTimerState()
{
    return gTimerState;
}

win::RECT SplashLinkRect()
{
    return gLinkRect;
}

// Clears the variables alone: an open window is not destroyed and its timer is not stopped. With
// the state back at 0, the next window painted starts a countdown again.
void ResetSplashState()
{
    gTimerState = 0;
    gLinkRect = {};
    gLinkHover = false;
    gStartupSplash = nullptr;
    gSplashWindow = nullptr;
}
