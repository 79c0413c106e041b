/*
 * Runs the box and ellipse attribute dialogs through one shared procedure, driven by a RectDialog
 * record for each. At the start the edited object is copied into its class's defaults record, the
 * controls change that record, and OK copies it back to the object. The defaults therefore also
 * carry the last choices on to the next dialog. The caller must set gEditedBox before the dialog
 * runs and marks the document changed afterwards.
 */
#include "text/BoxDialogs.h"

#include "model/BcdNumbers.h"
#include "resources/resource.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "text/EllipseObject.h"
#include "win/controls.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

// Not owned. When it is null or of the other type, the dialog edits only the defaults record.
BoxObject* gEditedBox = nullptr;

namespace
{
constexpr int kFirstWidthRadio = IDC_BOX_ATTRIBUTES_1_16TH_SPACE;
constexpr int kLastWidthRadio = IDC_BOX_ATTRIBUTES_1_2_SPACE;
constexpr int kSpecifiedRadio = IDC_BOX_ATTRIBUTES_SPECIFIED;
constexpr int kFirstFrameRadio = IDC_BOX_ATTRIBUTES_BLACK;
constexpr int kLastFrameRadio = IDC_BOX_ATTRIBUTES_WHITEOUT;
constexpr int kFirstInteriorRadio = IDC_BOX_ATTRIBUTES_BLACK_1313;
constexpr int kLastInteriorRadio = IDC_BOX_ATTRIBUTES_TRANSPARENT;
// A lineWidth up to this value is an index into the preset widths; a larger one is the pen width
// itself.
constexpr int kLargestWidthCode = 4;
constexpr int kEditCharacters = 8;

// What differs between the two dialogs. The width, frame and interior radio buttons are not
// listed, because both dialogs use the same control numbers for them.
struct RectDialog
{
    BoxObject* defaults;
    std::uint32_t type;
    int dialogId;
    int edit;
    int spin;
    // Whether the width comes from the edit field.
    bool specified;
};

RectDialog gBoxDialog{&gBoxDefaults, ObjectType::Box, IDD_BOX_ATTRIBUTES,
                      IDC_BOX_ATTRIBUTES_EDIT1324, IDC_BOX_ATTRIBUTES_EDIT1324_SPIN, false};
RectDialog gEllipseDialog{&gEllipseDefaults, ObjectType::Ellipse, IDD_ELLIPSE_ATTRIBUTES,
                          IDC_ELLIPSE_ATTRIBUTES_EDIT1323, IDC_ELLIPSE_ATTRIBUTES_EDIT1323_SPIN,
                          false};

void InitRectDialog(win::HWND dialog, RectDialog& d)
{
    ApplyFlatButtons(dialog);
    BoxObject* defaults = d.defaults;
    // Assign also copies position and size. The defaults thus hold the object's own place, and the
    // copy back in Accept does not move or resize it.
    if (gEditedBox && gEditedBox->typeId == d.type)
        defaults->Assign(gEditedBox);
    // Preset code 2 checks the third width radio; a lineWidth of 40 checks the "specified" one
    // instead.
    d.specified = defaults->lineWidth > kLargestWidthCode;
    win::CheckRadioButton(dialog, kFirstWidthRadio, kSpecifiedRadio,
                          d.specified ? kSpecifiedRadio : kFirstWidthRadio + defaults->lineWidth);
    // The stored bytes can exceed the choices offered, as reading a file does not limit them.
    // Capping the value keeps the checked button inside its group: an interior of 7 checks the
    // third.
    win::CheckRadioButton(dialog, kFirstFrameRadio, kLastFrameRadio,
                          kFirstFrameRadio + std::min<int>(defaults->frame, 1));
    win::CheckRadioButton(dialog, kFirstInteriorRadio, kLastInteriorRadio,
                          kFirstInteriorRadio + std::min<int>(defaults->interior, 2));
    char text[16];
    // The field shows the width in units even for a preset, so switching to a specified width
    // starts from the current one.
    FormatFixed128(static_cast<std::int16_t>(defaults->PenWidth()), text, sizeof text);
    win::SetDlgItemText(dialog, d.edit, text);
    win::SendDlgItemMessage(dialog, d.spin, win::UDM_SETRANGE32, 0, kMaxSpecifiedWidth);
    HideHelpButtonIfNoHelp(dialog, nullptr);
}

// Finishes the dialog on OK. The field is read only in specified mode, since a preset was stored
// when its radio button was clicked.
void Accept(win::HWND dialog, RectDialog& d)
{
    BoxObject* defaults = d.defaults;
    if (d.specified)
    {
        // Room for kEditCharacters and the terminator; longer input is cut off.
        char text[kEditCharacters + 1] = "";
        win::GetDlgItemText(dialog, d.edit, text, sizeof text);
        // Clamping comes before the narrowing to a byte. An entry that parses to 300 is stored as
        // 255, where the cast alone would leave 44.
        defaults->lineWidth =
            static_cast<std::uint8_t>(std::clamp(ParseFixed128(text), 0, kMaxSpecifiedWidth));
    }
    // The caller marks the document changed when the dialog ends with OK.
    if (gEditedBox && gEditedBox->typeId == d.type)
        gEditedBox->Assign(defaults);
    win::EndDialog(dialog, win::IDOK);
}

// Returns nonzero for messages it has handled. Choices go into the defaults at once, but the
// edited object changes only in Accept, so Cancel leaves it as it was.
win::INT_PTR RectDialogProc(RectDialog& d, win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                            win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitRectDialog(dialog, d);
        return 1;
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, d.dialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id >= kFirstWidthRadio && id <= kLastWidthRadio)
        {
            // The radio control numbers run in code order, so the distance from the first is the
            // stored value. Frame and interior are found in the same way.
            d.defaults->lineWidth = static_cast<std::uint8_t>(id - kFirstWidthRadio);
            d.specified = false;
        }
        else if (id == kSpecifiedRadio)
            d.specified = true;
        else if (id >= kFirstFrameRadio && id <= kLastFrameRadio)
            d.defaults->frame = static_cast<std::uint8_t>(id - kFirstFrameRadio);
        else if (id >= kFirstInteriorRadio && id <= kLastInteriorRadio)
            d.defaults->interior = static_cast<std::uint8_t>(id - kFirstInteriorRadio);
        else if (id == win::IDOK)
            Accept(dialog, d);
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
} // namespace

win::INT_PTR BoxAttributesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    return RectDialogProc(gBoxDialog, dialog, msg, wParam, lParam);
}

win::INT_PTR EllipseAttributesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                      win::LPARAM lParam)
{
    return RectDialogProc(gEllipseDialog, dialog, msg, wParam, lParam);
}
