/*
 * Writes the frame's three-part status bar and runs a modeless hint window that sizes itself to
 * its text. Status texts pass through ShowFormatted, which translates and cuts them; the prompt in
 * gStatusPrompt is kept untranslated and stands in for an empty text in part 0. ShowHint replaces
 * an open hint: it creates the dialog, whose WM_INITDIALOG measures the text, grows the window and
 * places it near the pointer. CloseHintWindow resets the window handle and brush that the dialog
 * procedure and main loop share. Without a status bar window the display functions here return
 * without drawing.
 */
#include "shell/StatusBar.h"

#include "shell/Translation.h"

#include "shell/DialogResource.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

win::HWND gStatusBarWindow = nullptr;
char gStatusPrompt[kStatusTextMax + 1] = {};
win::HWND gHintWindow = nullptr;
win::HBRUSH gHintBrush = nullptr;

namespace
{
constexpr int kHintTemplate = 536;
constexpr int kKeyCommandsTemplate = 691;
constexpr int kHintIcon = 3413;
constexpr int kHintText = 3188;
constexpr int kHintTitle = 3516;
constexpr char kFormFeed = '\f';


// " %s" of the text, translated, cut to the limit.
void ShowFormatted(int part, const char* text, int limit)
{
    if (!gStatusBarWindow)
        return;
    // A null text becomes two blanks, which clears the part without asking for a translation.
    std::string shown = std::string(" ") + (text ? ::TranslateText(text) : " ");
    // The limit applies after translation and counts the leading blank, so a limit of 10 leaves
    // nine characters of text.
    if (static_cast<int>(shown.size()) > limit)
        shown.resize(static_cast<std::size_t>(limit));
    win::SendMessage(gStatusBarWindow, win::SB_SETTEXT, static_cast<win::WPARAM>(part),
                     reinterpret_cast<win::LPARAM>(shown.c_str()));
}

void CopyPrompt(const char* text)
{
    std::snprintf(gStatusPrompt, sizeof gStatusPrompt, "%s", text);
}

// The title is filled only for key lists; width and height are pixels for the text control, not
// for the whole window.
struct HintLayout
{
    std::string title;
    std::string body;
    int width = 0;
    int height = 0;
};

// Measures the text in the control's font: key lists line by line, other
// texts word-wrapped below half the screen's width.
HintLayout MeasureHint(win::HWND control, const char* text)
{
    HintLayout layout;
    std::string body = text;
    const bool keyList = !body.empty() && body[0] == kFormFeed;
    if (keyList)
    {
        // A key list reads "\fTitle\fline\nline". For "\fKeys\fA\nB" the second form feed is at 5,
        // so the title is the 4 characters "Keys" and the body "A\nB". Without a second form feed
        // everything is title and the body stays empty.
        const std::size_t end = body.find(kFormFeed, 1);
        layout.title = body.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        body = end == std::string::npos ? std::string() : body.substr(end + 1);
    }
    layout.body = body;
    win::HDC dc = win::GetDC(control);
    // The control may report no font; the measuring then uses the one already in the device
    // context, and nothing has to be selected back.
    auto font = reinterpret_cast<win::HFONT>(win::SendMessage(control, win::WM_GETFONT, 0, 0));
    const win::HGDIOBJ old = font ? win::SelectObject(dc, font) : nullptr;
    win::TEXTMETRICA tm{};
    win::GetTextMetrics(dc, &tm);
    const auto width = [&](const std::string& s) {
        win::SIZE size{};
        win::GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    const int widest = win::GetSystemMetrics(win::SM_CXFULLSCREEN) / 2;
    // Starting at 1 while every finished line adds one leaves a spare line of height: two key
    // lines give 3.
    int lines = 1;
    int longest = 0;
    if (keyList)
    {
        std::size_t start = 0;
        for (;;)
        {
            const std::size_t end = body.find('\n', start);
            // On the last line end is npos; the subtraction still gives a count past the end,
            // which substr cuts to what remains.
            longest = std::max(longest, width(body.substr(start, end - start)));
            ++lines;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    else
    {
        int lineWidth = 0;
        std::size_t start = 0;
        // The <= lets an empty body, or one ending in a separator, make a last pass with an empty
        // word; start then moves past the size and ends the loop.
        while (start <= body.size())
        {
            std::size_t end = body.find_first_of(" \n", start);
            const bool last = end == std::string::npos;
            if (last)
                end = body.size();
            // The separator is measured with its word, so the blanks count towards the line's
            // width.
            const int word = width(body.substr(start, end - start + (last ? 0 : 1)));
            // With a limit of 500, words of 300 and 250 make 550 and the second starts a new line.
            // A single word wider than the limit stays whole, since an empty line never breaks,
            // and longest may then exceed the limit.
            if (lineWidth > 0 && lineWidth + word >= widest)
            {
                ++lines;
                lineWidth = 0;
            }
            lineWidth += word;
            longest = std::max(longest, lineWidth);
            if (last || body[end] == '\n')
            {
                ++lines;
                lineWidth = 0;
            }
            start = end + 1;
        }
    }
    // One average character of margin on either side.
    layout.width = longest + 2 * tm.tmAveCharWidth;
    layout.height = (tm.tmHeight + tm.tmExternalLeading) * lines;
    if (old)
        win::SelectObject(dc, old);
    win::ReleaseDC(control, dc);
    return layout;
}

void PlaceHint(win::HWND dialog, const char* text)
{
    const win::HWND control = win::GetDlgItem(dialog, kHintText);
    const HintLayout layout = MeasureHint(control, text);
    win::RECT textRect;
    win::GetWindowRect(control, &textRect);
    const int oldWidth = textRect.right - textRect.left;
    const int oldHeight = textRect.bottom - textRect.top;
    // The hint only grows: a control 200 wide with text of 260 gives 60, with text of 150 gives 0.
    // The window is enlarged by the same amounts, so the space around the text is kept.
    const int dw = std::max(layout.width, oldWidth) - oldWidth;
    const int dh = std::max(layout.height, oldHeight) - oldHeight;
    win::RECT window;
    win::GetWindowRect(dialog, &window);
    const int windowWidth = window.right - window.left + dw;
    const int windowHeight = window.bottom - window.top + dh;
    win::SetWindowPos(dialog, nullptr, 0, 0, windowWidth, windowHeight,
                      win::SWP_NOMOVE | win::SWP_NOZORDER);
    win::RECT client;
    // Read after the resize, because the text control is anchored to the new bottom right corner.
    win::GetClientRect(dialog, &client);
    const int textWidth = oldWidth + dw;
    const int textHeight = oldHeight + dh;
    win::MoveWindow(control, client.right - textWidth, client.bottom - textHeight, textWidth,
                    textHeight, win::TRUE);
    win::RECT icon{};
    win::GetWindowRect(win::GetDlgItem(dialog, kHintIcon), &icon);
    const int iconWidth = icon.right - icon.left;
    win::MoveWindow(win::GetDlgItem(dialog, kHintTitle), iconWidth, 0, textWidth - iconWidth,
                    icon.bottom - icon.top, win::TRUE);

    // Near the pointer, away from the screen's edges.
    const int screenWidth = win::GetSystemMetrics(win::SM_CXFULLSCREEN);
    const int screenHeight = win::GetSystemMetrics(win::SM_CYFULLSCREEN);
    win::POINT pointer{};
    win::GetCursorPos(&pointer);
    // The hint opens towards the roomier side, 16 pixels off the pointer. On a screen 1000 wide
    // with the pointer at 900 and a client width of 200, x is 900 - 16 - 200 = 684.
    int x = pointer.x > screenWidth / 2 ? pointer.x - 16 - client.right : pointer.x + 16;
    int y = pointer.y > screenHeight / 2 ? pointer.y - 16 - client.bottom : pointer.y + 16;
    win::RECT frame{};
    if (FrameWindow())
        win::GetWindowRect(FrameWindow(), &frame);
    x = std::max(std::min(x, std::max(screenWidth - windowWidth - dw, 4) - frame.left), 4);
    y = std::max(std::min(y, std::max(screenHeight - windowHeight - dh - 32, 4) - frame.top), 4);
    win::SetWindowPos(dialog, nullptr, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);

    if (!layout.title.empty())
        win::SetDlgItemText(dialog, kHintTitle, TranslateText(layout.title.c_str()));
    win::SetDlgItemText(dialog, kHintText, TranslateText(layout.body.c_str()));
}

win::INT_PTR HintDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam)
{
    switch (message)
    {
    case win::WM_INITDIALOG:
        if (!lParam)
        {
            // gHintWindow is not assigned until creation returns, so the dialog is destroyed
            // through its own handle.
            win::DestroyWindow(dialog);
            return 1;
        }
        PlaceHint(dialog, reinterpret_cast<const char*>(lParam));
        // Returning 0 keeps the dialog manager from setting the default focus.
        return 0;
    case win::WM_COMMAND:
    {
        const int id = static_cast<int>(wParam & 0xFFFF);
        // A click on the icon, text or title closes the hint, as Esc does; OK is taken as handled
        // but leaves it open.
        if (id == kHintIcon || id == kHintText || id == kHintTitle || id == win::IDCANCEL)
        {
            CloseHintWindow();
            return 1;
        }
        return id == win::IDOK ? 1 : 0;
    }
    case win::WM_CTLCOLOREDIT:
    case win::WM_CTLCOLORBTN:
    case win::WM_CTLCOLORSTATIC:
    case win::WM_CTLCOLORDLG:
        // Made on first use and kept for later paints; CloseHintWindow frees it, so each new hint
        // picks up the current system colour.
        if (!gHintBrush)
            gHintBrush = win::CreateSolidBrush(win::GetSysColor(win::COLOR_INFOBK));
        if (message != win::WM_CTLCOLORDLG)
            win::SetBkColor(reinterpret_cast<win::HDC>(wParam), win::GetSysColor(win::COLOR_INFOBK));
        return reinterpret_cast<win::INT_PTR>(gHintBrush);
    default:
        return 0;
    }
}
} // namespace

win::HWND CreateStatusBar(win::HWND frame)
{
    gStatusBarWindow = win::CreateWindowEx(
        0, win::STATUSCLASSNAME, "",
        win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::CCS_BOTTOM | win::SBARS_SIZEGRIP,
        0, 0, 0, 0, frame, nullptr, nullptr, nullptr);
    // Created with no size; LayoutStatusBar sets position and width, keeping the height the
    // control reports.
    return gStatusBarWindow;
}

// Applies the user's setting and returns the height the bar takes up, 0 when it is hidden or
// missing.
int ShowStatusBar()
{
    if (!gStatusBarWindow)
        return 0;
    if (!gStatusBar)
    {
        win::ShowWindow(gStatusBarWindow, win::SW_HIDE);
        return 0;
    }
    win::ShowWindow(gStatusBarWindow, win::SW_SHOW);
    win::RECT rect;
    win::GetWindowRect(gStatusBarWindow, &rect);
    return rect.bottom - rect.top;
}

void LayoutStatusBar(win::HWND frame)
{
    if (!gStatusBarWindow)
        return;
    win::RECT client;
    win::GetClientRect(frame, &client);
    const int width = client.right;
    const int q = (width - 40) >> 2;
    // These are right edges, not widths. A client width of 840 gives q = 200 and edges at 408 and
    // 616; the last part stops a scroll bar's width and two borders short of the right side.
    const int parts[3] = {2 * q + 8, 3 * q + 16,
                          width - 2 * win::GetSystemMetrics(win::SM_CXBORDER) -
                              win::GetSystemMetrics(win::SM_CXVSCROLL)};
    win::SendMessage(gStatusBarWindow, win::SB_SETPARTS, 3, reinterpret_cast<win::LPARAM>(parts));
    win::RECT bar;
    win::GetWindowRect(gStatusBarWindow, &bar);
    const int height = bar.bottom - bar.top;
    win::MoveWindow(gStatusBarWindow, 0, client.bottom - height, width, height, win::TRUE);
}

void ShowStatusPart(int part, const char* text)
{
    if (!gStatusBarWindow)
        return;
    // Only an empty text brings back the prompt; a null one blanks the part.
    if (part == 0 && gStatusPrompt[0] && text && !*text)
        text = gStatusPrompt;
    else if (part < 0 || part > 2)
        return;
    ShowFormatted(part, text, kStatusTextMax);
}

void SetStatusTextNumber(int part, const char* text, int number)
{
    if (part < 0 || part > 2)
        return;
    char formatted[kStatusTextMax + 1];
    std::snprintf(formatted, sizeof formatted, " %s %d", text ? text : " ", number);
    SetStatusText(part, formatted);
}

void SetStatusMessage(const char* text)
{
    if (!gStatusBarWindow)
        return;
    // Same prompt rule as ShowStatusPart, but always part 0 and with its own length limit.
    ShowFormatted(0, text && !*text && gStatusPrompt[0] ? gStatusPrompt : text, kStatusMessageMax);
}

void SetStatusPrompt(const char* text)
{
    // Null keeps the old prompt, while an empty text erases it.
    if (!text)
        return;
    CopyPrompt(text);
    SetStatusMessage(gStatusPrompt);
}

void SetStatusPromptBeep(const char* text)
{
    SetStatusPrompt(text);
    win::MessageBeep(win::MB_ICONEXCLAMATION);
}

void BlankStatusPart(int index)
{
    // The index counts from the part after the prompt: 0 blanks part 1.
    SetStatusText(index + 1, " ");
}

void ClearStatusParts()
{
    SetStatusText(1, "");
    SetStatusText(2, "");
}

void RestoreStatusBar()
{
    SetStatusText(0, " ");
    SetStatusText(1, " ");
    // Comes last, since part 0 was just blanked; part 2 keeps its text.
    SetStatusMessage(gStatusPrompt);
}

void CloseHintWindow()
{
    // The window goes before the brush it paints with. The handle must be null afterwards, as the
    // main loop offers messages to any hint window still set. Calling this with no hint open does
    // nothing.
    if (gHintWindow)
        win::DestroyWindow(gHintWindow);
    gHintWindow = nullptr;
    if (gHintBrush)
        win::DeleteObject(gHintBrush);
    gHintBrush = nullptr;
}

void ShowHint(const char* text)
{
    // Runs before the null test, so ShowHint(nullptr) simply closes the current hint.
    CloseHintWindow();
    if (!text)
        return;
    const void* bytes = nullptr;
    std::size_t size = 0;
    const int id = text[0] == kFormFeed ? kKeyCommandsTemplate : kHintTemplate;
    if (!FindDialogResource(id, &bytes, &size))
        return;
    // The text is read during this call, in WM_INITDIALOG, so the pointer need not outlive it.
    gHintWindow = win::CreateDialogIndirectParam(nullptr, win::DialogTemplateBlock(bytes, size),
                                                 FrameWindow(), HintDlgProc,
                                                 reinterpret_cast<win::LPARAM>(text));
    if (gHintWindow)
        win::ShowWindow(gHintWindow, win::SW_SHOW);
}

void ShowHintNote(const char* text)
{
    if (!text)
        return;
    ShowHint(TranslateText(text));
    win::MessageBeep(win::MB_ICONASTERISK);
}
