// Every text of every dialog fits its control as the dialog draws it: made
// from its template with the dialog's own font, each button, check box,
// radio button, group box and static text is measured (tests/DialogChecks.h).
// The measure is shown to catch a cut text on a small dialog of the test's
// own first.
#include "resources/ResourceText.h"
#include "tests/DialogChecks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace win;

namespace
{

using test_dialogs::CollectName;
using test_dialogs::Label;
using test_dialogs::MakeDialog;
using test_dialogs::NoProc;
using test_dialogs::ProblemsOf;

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
