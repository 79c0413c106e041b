#pragma once
// A dialog with every kind of button and a text field, built from an
// in-memory template, and a procedure that records what reaches it and
// plays a script of keys once the dialog runs.
#include "dialog_internal.h"
#include "window_test_support.h"

#include "win/dialog.h"
#include "win/input.h"

#include <functional>
#include <string>
#include <vector>

namespace dialogtest
{

using namespace win;

constexpr int kNameLabel = 100;
constexpr int kNameField = 101;
constexpr int kBold = 102;
constexpr int kSizeGroup = 103;
constexpr int kSmall = 104;
constexpr int kMedium = 105;
constexpr int kLarge = 106;
constexpr int kDisabled = 107;
constexpr int kHelp = 108;
constexpr UINT kRunScript = WM_APP + 1;
constexpr const char* kFieldClass = "TestField";

// A text field stand-in: it wants characters and selects its text on focus.
struct FieldLog
{
    std::string typed;
    int selections = 0;
};
inline FieldLog& Field()
{
    static FieldLog log;
    return log;
}

inline LRESULT FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL;
    case WM_CHAR:
        Field().typed.push_back(static_cast<char>(wParam));
        return 0;
    case detail::kEditSetSel:
        ++Field().selections;
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

struct Command
{
    int id;
    int code;
    bool operator==(const Command&) const = default;
};

struct Recorder
{
    std::vector<Command> commands;
    std::vector<HELPINFO> help;
    std::function<void(HWND)> script; // run when kRunScript arrives
    std::vector<int> endOn{IDOK, IDCANCEL, kHelp};
    bool ownerEnabledDuringRun = true;
    HWND owner = nullptr;
};
inline Recorder& Rec()
{
    static Recorder r;
    return r;
}

inline INT_PTR RecordingDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_INITDIALOG:
        PostMessage(dialog, kRunScript, 0, 0);
        return TRUE;
    case kRunScript:
        if (Rec().owner != nullptr)
            Rec().ownerEnabledDuringRun = IsWindowEnabled(Rec().owner) != FALSE;
        if (Rec().script)
            Rec().script(dialog);
        return TRUE;
    case WM_COMMAND:
    {
        const int id = LOWORD(wParam);
        Rec().commands.push_back(Command{id, HIWORD(wParam)});
        for (int end : Rec().endOn)
        {
            if (id == end)
                EndDialog(dialog, 1000 + id);
        }
        return TRUE;
    }
    case WM_HELP:
        Rec().help.push_back(*reinterpret_cast<const HELPINFO*>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// The dialog in either layout; `extended` picks DLGTEMPLATEEX.
std::vector<BYTE> SettingsTemplate(bool extended = true, DWORD dialogStyle = 0);

inline void AltKey(int letter)
{
    test::KeyDown(VK_MENU);
    test::KeyPress(letter);
    test::KeyUp(VK_MENU);
}

// Injected keys change the key state at once: Shift stays down until the
// caller has read the Tab.
inline void ShiftTabHoldingShift()
{
    test::KeyDown(VK_SHIFT);
    test::KeyPress(VK_TAB);
}

// Reads the queue as a modeless dialog's loop does.
inline void PumpDialog(HWND dialog)
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (!IsDialogMessage(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

class DialogTest : public wintest::WindowTest
{
  protected:
    void SetUp() override
    {
        wintest::WindowTest::SetUp();
        WNDCLASSEX wc;
        wc.lpfnWndProc = FieldProc;
        wc.lpszClassName = kFieldClass;
        ASSERT_TRUE(wintest::EnsureClass(wc));
        Field() = FieldLog{};
        Rec() = Recorder{};
        owner = TopLevel();
        ASSERT_NE(owner, nullptr);
        Rec().owner = owner;
    }
    void TearDown() override
    {
        Rec() = Recorder{};
        wintest::WindowTest::TearDown();
    }

    HWND Modeless(const std::vector<BYTE>& bytes)
    {
        return CreateDialogIndirectParam(nullptr, DialogTemplateBlock(bytes.data(), bytes.size()),
                                         owner, RecordingDlgProc, 0);
    }
    INT_PTR Modal(const std::vector<BYTE>& bytes)
    {
        return DialogBoxIndirectParam(nullptr, DialogTemplateBlock(bytes.data(), bytes.size()),
                                      owner, RecordingDlgProc, 0);
    }

    HWND owner = nullptr;
};

} // namespace dialogtest
