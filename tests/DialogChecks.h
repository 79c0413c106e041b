#pragma once
// Checks shared by the tests of the program's dialogs, in English and
// translated: how the controls of a template lie (inside the dialog, apart)
// and whether each text fits its control as the dialog draws it, measured
// with the drawing calls that paint it in the dialog's own font.
#include "tests/DialogTemplateReader.h"

#include "win/dialog.h"
#include "win/gdi.h"
#include "win/resource.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace test_dialogs
{
using namespace win;
using test_templates::Control;
using test_templates::Dialog;

// ---- the controls of a template ----

inline constexpr std::uint16_t kButton = 0x80, kStatic = 0x82, kComboBox = 0x85;
inline constexpr std::uint32_t kVisible = 0x10000000;

inline bool IsGroupBox(const Control& c)
{
    return c.classOrdinal == kButton && (c.style & 0xF) == 0x7;
}
// Frames, rectangles and etched lines of statics draw around or between others.
inline bool IsDecoration(const Control& c)
{
    const std::uint32_t kind = c.style & 0x1F;
    return c.classOrdinal == kStatic && ((kind >= 0x4 && kind <= 0x9) || kind >= 0x10);
}
inline bool IsUpDown(const Control& c)
{
    return c.className == "msctls_updown32";
}
// The part of a control that the dialog shows when closed: a drop-down
// combo box's height includes its list.
inline int ShownHeight(const Control& c)
{
    if (c.classOrdinal == kComboBox && (c.style & 0x3) != 0x1)
        return std::min(c.cy, 14);
    return c.cy;
}

inline std::vector<std::string> LayoutProblems(const Dialog& d)
{
    std::vector<std::string> out;
    auto name = [](const Control& c) { return std::to_string(static_cast<int>(c.id)) + " \"" + c.text + "\""; };
    for (size_t i = 0; i < d.controls.size(); ++i)
    {
        const Control& a = d.controls[i];
        if (a.x < 0 || a.y < 0 || a.x + a.cx > d.cx || a.y + ShownHeight(a) > d.cy)
            out.push_back(name(a) + " lies outside the dialog");
        if (IsGroupBox(a) || IsDecoration(a) || IsUpDown(a) || !(a.style & kVisible))
            continue;
        for (size_t k = i + 1; k < d.controls.size(); ++k)
        {
            const Control& b = d.controls[k];
            if (IsGroupBox(b) || IsDecoration(b) || IsUpDown(b) || !(b.style & kVisible))
                continue;
            const bool apart = a.x + a.cx <= b.x || b.x + b.cx <= a.x ||
                               a.y + ShownHeight(a) <= b.y || b.y + ShownHeight(b) <= a.y;
            if (!apart)
                out.push_back(name(a) + " overlaps " + name(b));
        }
    }
    return out;
}

// ---- the texts of a dialog made from its template ----

inline INT_PTR NoProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The dialog as a top-level window that leaves out controls of classes the
// program lacks; null when refused.
inline HWND MakeDialog(const BYTE* data, DWORD size)
{
    std::vector<BYTE> bytes(data, data + size);
    DWORD style = bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) | (static_cast<DWORD>(bytes[15]) << 24);
    style = (style & ~(WS_CHILD | DS_CONTROL | WS_VISIBLE)) | WS_POPUP | DS_NOFAILCREATE;
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = static_cast<BYTE>(style >> (8 * i));
    return CreateDialogIndirectParam(GetModuleHandle(nullptr), DialogTemplateBlock(bytes.data(), bytes.size()),
                                     nullptr, NoProc, 0);
}

inline std::string ClassOf(HWND hwnd)
{
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    std::string out(name);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What is wrong with how the control's text fits, or "".
inline std::string TextFitProblem(HWND control)
{
    char buffer[512] = {};
    GetWindowText(control, buffer, sizeof buffer);
    const std::string text(buffer);
    if (text.empty() || !(GetWindowLong(control, GWL_STYLE) & WS_VISIBLE))
        return {};
    const DWORD style = static_cast<DWORD>(GetWindowLong(control, GWL_STYLE));
    const std::string cls = ClassOf(control);
    RECT client{};
    GetClientRect(control, &client);
    const int width = client.right, height = client.bottom;

    const HDC hdc = GetDC(control);
    const HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0)));
    auto measure = [&](UINT format, int wrapWidth) {
        RECT r{0, 0, wrapWidth, 0};
        DrawText(hdc, text.c_str(), -1, &r, format | DT_CALCRECT);
        return r;
    };
    std::string problem;
    const RECT line = measure(DT_SINGLELINE, 0);
    if (cls == "button")
    {
        const DWORD type = style & BS_TYPEMASK;
        int room = width - 6; // push buttons: a frame on each side
        // An image button's text names its picture.
        const bool image = (style & (BS_BITMAP | BS_ICON)) != 0 || type == BS_OWNERDRAW;
        if (type == BS_GROUPBOX)
            room = width - 16;
        else if (!(style & BS_PUSHLIKE) && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                 type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON))
            room = width - 17; // the 13-pixel box and a gap of 4
        if (!image && !(style & BS_MULTILINE) && line.right > room)
            problem = "needs " + std::to_string(line.right) + " px, has " + std::to_string(room);
        else if (!image && type != BS_GROUPBOX && line.bottom > height)
            problem = "needs " + std::to_string(line.bottom) + " px of height, has " + std::to_string(height);
    }
    else if (cls == "static")
    {
        const DWORD type = style & SS_TYPEMASK;
        const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE)
        {
            if (line.right > width && !(style & SS_ENDELLIPSIS))
                problem = "needs " + std::to_string(line.right) + " px, has " + std::to_string(width);
        }
        else if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
        {
            const RECT wrapped = measure(DT_WORDBREAK | prefix, width);
            if (wrapped.right > width || wrapped.bottom > height)
                problem = "needs " + std::to_string(wrapped.right) + "x" + std::to_string(wrapped.bottom) +
                          " px, has " + std::to_string(width) + "x" + std::to_string(height);
        }
    }
    SelectObject(hdc, old);
    ReleaseDC(control, hdc);
    return problem.empty() ? problem : "\"" + text + "\" " + problem;
}

inline std::vector<std::string> ProblemsOf(HWND dialog)
{
    std::vector<std::string> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    {
        const std::string p = TextFitProblem(c);
        if (!p.empty())
            out.push_back(std::to_string(GetDlgCtrlID(c)) + " " + p);
    }
    return out;
}

inline BOOL CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
{
    reinterpret_cast<std::vector<LPCSTR>*>(list)->push_back(name);
    return TRUE;
}

inline std::string Label(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name);
}

} // namespace test_dialogs
