// The "Line Attributes" dialog: kind, arrow and width of the edited line,
// through the line defaults.
#include "model/BcdNumbers.h"
#include "resources/resource.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "text/BoxDialogs.h"
#include "text/BoxObject.h"
#include "text/LineObject.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/library.h"
#include "win/resource.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

LineObject* gEditedLine = nullptr;

namespace
{
constexpr int kFirstWidthRadio = IDC_LINE_ATTRIBUTES_1_16TH_SPACE;
constexpr int kLastWidthRadio = IDC_LINE_ATTRIBUTES_1_2_SPACE;
constexpr int kFirstKindRadio = IDC_LINE_ATTRIBUTES_SOLID;
constexpr int kLastKindRadio = IDC_LINE_ATTRIBUTES_WAVY;
constexpr int kLargestWidthCode = 4;
constexpr int kEditCharacters = 8;

// Whether the width comes from the edit field.
bool gWidthSpecified = false;

// The pictured samples beside the kind and width buttons.
struct LineSample
{
    int control;
    int bitmap;
};
constexpr LineSample kLineSamples[] = {
    {IDC_LINE_ATTRIBUTES_SAMPLE_SOLID, IDB_LINE_SOLID},
    {IDC_LINE_ATTRIBUTES_SAMPLE_DOTTED, IDB_LINE_DOTTED},
    {IDC_LINE_ATTRIBUTES_SAMPLE_DASHED, IDB_LINE_DASHED},
    {IDC_LINE_ATTRIBUTES_SAMPLE_WAVY, IDB_LINE_WAVY},
    {IDC_LINE_ATTRIBUTES_SAMPLE_WIDTH0, IDB_LINE_SOLID},
    {IDC_LINE_ATTRIBUTES_SAMPLE_WIDTH1, IDB_LINE_WIDTH2},
    {IDC_LINE_ATTRIBUTES_SAMPLE_WIDTH2, IDB_LINE_WIDTH3},
    {IDC_LINE_ATTRIBUTES_SAMPLE_WIDTH3, IDB_LINE_WIDTH4},
};

void ShowSamples(win::HWND dialog)
{
    const win::HMODULE module = win::GetModuleHandle(nullptr);
    for (const LineSample& sample : kLineSamples)
        if (win::HBITMAP bitmap = win::LoadBitmap(module, win::MAKEINTRESOURCEA(sample.bitmap)))
            win::SendDlgItemMessage(dialog, sample.control, win::STM_SETIMAGE, win::IMAGE_BITMAP,
                                    reinterpret_cast<win::LPARAM>(bitmap));
}

// The samples' bitmaps go with the dialog.
void ReleaseSamples(win::HWND dialog)
{
    for (const LineSample& sample : kLineSamples)
    {
        const win::LRESULT old = win::SendDlgItemMessage(dialog, sample.control, win::STM_SETIMAGE,
                                                         win::IMAGE_BITMAP, 0);
        if (old)
            win::DeleteObject(reinterpret_cast<win::HGDIOBJ>(old));
    }
}

void InitLineDialog(win::HWND dialog)
{
    ShowSamples(dialog);
    ApplyFlatButtons(dialog);
    if (!gEditedLine)
    {
        win::EndDialog(dialog, win::IDCANCEL);
        return;
    }
    gLineDefaults.Assign(gEditedLine);
    gWidthSpecified = gLineDefaults.width > kLargestWidthCode;
    win::CheckRadioButton(dialog, kFirstWidthRadio, IDC_LINE_ATTRIBUTES_SPECIFIED,
                          gWidthSpecified ? IDC_LINE_ATTRIBUTES_SPECIFIED
                                          : kFirstWidthRadio + gLineDefaults.width);
    win::EnableWindow(win::GetDlgItem(dialog, IDC_LINE_ATTRIBUTES_EDIT1324), gWidthSpecified);
    const int kind = gLineDefaults.style & LineObject::kKindMask;
    // Bar lines and kinds past the table show as solid.
    win::CheckRadioButton(dialog, kFirstKindRadio, kLastKindRadio,
                          kind <= LineObject::kWavy ? kFirstKindRadio + kind : kFirstKindRadio);
    win::CheckDlgButton(dialog, IDC_LINE_ATTRIBUTES_ARROW,
                        (gLineDefaults.style & LineObject::kArrowBit) ? win::BST_CHECKED
                                                                      : win::BST_UNCHECKED);
    char text[16];
    FormatFixed128(static_cast<std::int16_t>(LineWidthUnits(gLineDefaults.width)), text,
                   sizeof text);
    win::SetDlgItemText(dialog, IDC_LINE_ATTRIBUTES_EDIT1324, text);
    win::SendDlgItemMessage(dialog, IDC_LINE_ATTRIBUTES_EDIT1324_SPIN, win::UDM_SETRANGE32, 0,
                            kMaxSpecifiedWidth);
    HideHelpButtonIfNoHelp(dialog, nullptr);
}

void Accept(win::HWND dialog)
{
    if (gWidthSpecified)
    {
        char text[kEditCharacters + 1] = "";
        win::GetDlgItemText(dialog, IDC_LINE_ATTRIBUTES_EDIT1324, text, sizeof text);
        // Kept within the record's byte, never wrapped.
        gLineDefaults.width =
            static_cast<std::uint8_t>(std::clamp(ParseFixed128(text), 0, kMaxSpecifiedWidth));
    }
    int kind = LineObject::kSolid;
    for (int id = kFirstKindRadio; id <= kLastKindRadio; ++id)
        if (win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED)
            kind = id - kFirstKindRadio;
    std::uint8_t style = gLineDefaults.style & ~(LineObject::kKindMask | LineObject::kArrowBit);
    style |= static_cast<std::uint8_t>(kind);
    if (win::IsDlgButtonChecked(dialog, IDC_LINE_ATTRIBUTES_ARROW) == win::BST_CHECKED)
        style |= LineObject::kArrowBit;
    gLineDefaults.style = style;
    // The caller marks the document changed when the dialog ends with OK.
    if (gEditedLine)
        gEditedLine->Assign(&gLineDefaults);
    win::EndDialog(dialog, win::IDOK);
}
} // namespace

win::INT_PTR LineAttributesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitLineDialog(dialog);
        return 1;
    case win::WM_DESTROY:
        ReleaseSamples(dialog);
        return 0;
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_LINE_ATTRIBUTES,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id >= kFirstWidthRadio && id <= kLastWidthRadio)
        {
            gLineDefaults.width = static_cast<std::uint8_t>(id - kFirstWidthRadio);
            gWidthSpecified = false;
            win::EnableWindow(win::GetDlgItem(dialog, IDC_LINE_ATTRIBUTES_EDIT1324), 0);
        }
        else if (id == IDC_LINE_ATTRIBUTES_SPECIFIED)
        {
            gWidthSpecified = true;
            win::EnableWindow(win::GetDlgItem(dialog, IDC_LINE_ATTRIBUTES_EDIT1324), 1);
        }
        else if (id == win::IDOK)
            Accept(dialog);
        else if (id == win::IDCANCEL)
            win::EndDialog(dialog, win::IDCANCEL);
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}
