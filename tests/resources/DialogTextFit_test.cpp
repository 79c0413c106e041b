// Every text of every dialog fits its control as the dialog draws it: made
// from its template with the dialog's own font, each button, check box,
// radio button, group box and static text is measured with the drawing calls
// that paint it. The measure is shown to catch a cut text on a small dialog
// of the test's own first.
#include "resources/ResourceText.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/resource.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace win;

namespace
{

INT_PTR NoProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The dialog as a top-level window that leaves out controls of classes the
// program lacks; null when refused.
HWND MakeDialog(const BYTE* data, DWORD size)
{
    std::vector<BYTE> bytes(data, data + size);
    DWORD style = bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) | (static_cast<DWORD>(bytes[15]) << 24);
    style = (style & ~(WS_CHILD | DS_CONTROL | WS_VISIBLE)) | WS_POPUP | DS_NOFAILCREATE;
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = static_cast<BYTE>(style >> (8 * i));
    return CreateDialogIndirectParam(GetModuleHandle(nullptr), DialogTemplateBlock(bytes.data(), bytes.size()),
                                     nullptr, NoProc, 0);
}

std::string ClassOf(HWND hwnd)
{
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    std::string out(name);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What is wrong with how the control's text fits, or "".
std::string TextFitProblem(HWND control)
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

std::vector<std::string> ProblemsOf(HWND dialog)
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

BOOL CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
{
    reinterpret_cast<std::vector<LPCSTR>*>(list)->push_back(name);
    return TRUE;
}

std::string Label(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name);
}

// The dialog manager's own writer is internal; a small template in words.
struct TemplateWords
{
    std::vector<WORD> w;
    void Add(WORD v) { w.push_back(v); }
    void Add32(DWORD v)
    {
        Add(static_cast<WORD>(v & 0xFFFF));
        Add(static_cast<WORD>(v >> 16));
    }
    void Text(const std::string& s)
    {
        for (char c : s)
            Add(static_cast<unsigned char>(c));
        Add(0);
    }
    void Align()
    {
        if (w.size() % 2)
            Add(0);
    }
};

// One control of the given button or static style, text and width in
// dialog units.
std::vector<WORD> OneControl(WORD classOrdinal, DWORD style, const std::string& text, short cx, short cy)
{
    TemplateWords t;
    t.Add(1);
    t.Add(0xFFFF);
    t.Add32(0);
    t.Add32(0);
    t.Add32(DS_SETFONT | WS_POPUP | WS_CAPTION);
    t.Add(1);
    for (short v : {0, 0, 200, 60})
        t.Add(static_cast<WORD>(v));
    t.Add(0); // menu
    t.Add(0); // class
    t.Text("Fit");
    t.Add(8);
    t.Add(400);
    t.Add(0);
    t.Text("MS Shell Dlg");
    t.Align();
    t.Add32(0);
    t.Add32(0);
    t.Add32(style | WS_CHILD | WS_VISIBLE);
    for (short v : {short(7), short(7), cx, cy})
        t.Add(static_cast<WORD>(v));
    t.Add32(100);
    t.Add(0xFFFF);
    t.Add(classOrdinal);
    t.Text(text);
    t.Add(0);
    return t.w;
}

TEST(DialogTexts, TheMeasureCatchesACutText)
{
    struct Case
    {
        WORD classOrdinal;
        DWORD style;
        short cx, cy;
        bool fits;
    };
    const std::string text = "Save as Default for New Manuscripts";
    const Case cases[] = {
        {0x80, BS_AUTOCHECKBOX, 180, 10, true},  {0x80, BS_AUTOCHECKBOX, 90, 10, false},
        {0x80, BS_PUSHBUTTON, 170, 14, true},    {0x80, BS_PUSHBUTTON, 80, 14, false},
        {0x80, BS_GROUPBOX, 190, 40, true},      {0x80, BS_GROUPBOX, 90, 40, false},
        {0x82, SS_LEFT, 180, 8, true},           {0x82, SS_LEFT, 90, 8, false}, // wraps onto a second line
        {0x82, SS_LEFT, 90, 20, true},           {0x82, SS_LEFTNOWORDWRAP, 90, 20, false},
    };
    for (const Case& c : cases)
    {
        const std::vector<WORD> words = OneControl(c.classOrdinal, c.style, text, c.cx, c.cy);
        const HWND dialog = CreateDialogIndirectParam(
            nullptr, DialogTemplateBlock(words.data(), words.size() * 2), nullptr, NoProc, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ProblemsOf(dialog).empty(), c.fits)
            << "class " << c.classOrdinal << " style " << c.style << " " << c.cx << "x" << c.cy;
        DestroyWindow(dialog);
    }
}

TEST(DialogTexts, EveryTextFitsItsControl)
{
    std::vector<LPCSTR> names;
    EnumResourceNames(GetModuleHandle(nullptr), MAKEINTRESOURCE(5), CollectName, reinterpret_cast<LONG_PTR>(&names));
    ASSERT_GE(names.size(), 100u);
    std::string report;
    for (LPCSTR name : names)
    {
        const HRSRC r = FindResource(GetModuleHandle(nullptr), name, MAKEINTRESOURCE(5));
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(GetModuleHandle(nullptr), r)));
        const HWND dialog = MakeDialog(data, SizeofResource(GetModuleHandle(nullptr), r));
        ASSERT_NE(dialog, nullptr) << Label(name);
        for (const std::string& p : ProblemsOf(dialog))
            report += "dialog " + Label(name) + ": control " + p + "\n";
        DestroyWindow(dialog);
    }
    EXPECT_EQ(report, "");
}

} // namespace
