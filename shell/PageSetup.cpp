/*
 * Runs page setup for a score in two forms: the system's page setup dialog with a hook, and a page
 * in a property sheet. In both, LoadPageSetupMargins fills gPageSetupFrames from the document, the
 * controls edit those frames and the document's previousSettings, and ApplyPageSetup compares both
 * with the document, stores what differs and lays the score out again. previousSettings is
 * therefore the working copy and must match the live settings when editing starts, or differences
 * the user did not make would be applied. PageSetupHookProc receives the messages of both forms
 * and chooses the handler by SheetSetting().
 */
#include "shell/PageSetup.h"

#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "render/PagePaint.h"
#include "render/PaperTable.h"
#include "render/Print.h"
#include "render/PrintSettings.h"
#include "render/SystemPlacement.h"
#include "render/ViewDeviceServices.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/MusicMetricsPages.h"
#include "shell/Options.h"
#include "shell/ProgressDialog.h"
#include "text/TextServices.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Index 0 is the right-hand side, index 1 the left-hand side. Here rect holds display units
// (thousandths of an inch or hundredths of a millimetre) while margins holds BCD centimetres. In a
// document page rect comes from BcdRectToUnits instead, so a frame is handed over with TakeMargins
// and not by copying the whole object.
PageMarginObject gPageSetupFrames[2];
// State shared by both forms. record is set while the system dialog runs and is null for the
// sheet; layoutChanged gathers changes over many messages until ApplyPageSetup clears it;
// initialised is false while code, not the user, writes to the controls.
PageSetupRun gPageSetup;

namespace
{

constexpr int kPrinterButton = 1026;
constexpr int kPaperList = 1137;
// CheckRadioButton clears the whole id range between its two arguments, so the two ids of a radio
// pair must stay adjacent, with the lower one passed first.
constexpr int kPortrait = 1056;
constexpr int kLandscape = 1057;
constexpr int kSingleSided = 1324;
constexpr int kDoubleSided = 1325;
constexpr int kStartLeft = 1307;
constexpr int kStartRight = 1308;
constexpr int kLeftPages = 3488;
constexpr int kRightPages = 3489;
constexpr int kWidthEdit = 4268;
constexpr int kHeightEdit = 4267;
constexpr int kMarginGroup = 1075;
constexpr int kSampleArea = 1080;
constexpr int kSampleShadowRight = 1081;
constexpr int kSampleShadowBottom = 1082;
constexpr int kPageSetupSaveAsDefault = 3451;
// Left, top, right, bottom.
constexpr int kMarginEdits[4] = {1155, 1156, 1157, 1158};
// Results of PropertyPageNotifyAction. SheetSettingProc puts them in the same variable as control
// ids, so they must not equal the id of a control that it handles.
constexpr int kPsnApplyAction = 1;
constexpr int kPsnResetAction = 2;
constexpr int kPsnSetActiveAction = 4;
constexpr int kPageSetupPage = 633;
constexpr int kSetMarginsTemplate = 868;
constexpr win::COLORREF kSampleStaffColour = 0x808080;
constexpr double kInchesPerCmExact = 0.3937007874;

bool Metric()
{
    return gUserUnits != 0;
}

// The page runs inside a document property sheet (or the defaults sheet).
bool SheetSetting()
{
    return gSheetOpenState != 0;
}

// The view a run works for: the system dialog's record, else the sheet's view.
ScoreView* RunView()
{
    if (gPageSetup.record)
        return reinterpret_cast<ScoreView*>(gPageSetup.record->lCustData);
    return CurrentDialogView();
}

ScorePage* PageSetupCurrentPage(ScoreView* view)
{
    return view ? view->location.page : nullptr;
}

// Puts one side's margins into the four edits. Setting an edit's text sends EN_CHANGE, and
// SheetSettingProc answers that with ReadFrame; after the first edit was filled, the other three
// would still hold the old side's values and be read into the wrong frame. Clearing initialised
// stops this, and the earlier value is restored so that a call made during set-up does not switch
// the flag on too soon.
void ShowFrame(win::HWND dialog, int frame)
{
    const bool was = gPageSetup.initialised;
    gPageSetup.initialised = false;
    const win::RECT& r = gPageSetupFrames[frame].rect;
    const int values[4] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; ++i)
        ShowMarginEdit(dialog, kMarginEdits[i], values[i], Metric() ? 1 : 0);
    gPageSetup.shownFrame = frame;
    gPageSetup.initialised = was;
}

// Reads the edits back into a frame. The frame's present value is the fallback, so an edit that is
// empty or half typed leaves its margin as it was instead of making it zero.
void ReadFrame(win::HWND dialog, int frame)
{
    win::RECT& r = gPageSetupFrames[frame].rect;
    win::LONG* values[4] = {&r.left, &r.top, &r.right, &r.bottom};
    for (int i = 0; i < 4; ++i)
        *values[i] = ReadMarginEdit(dialog, kMarginEdits[i], Metric() ? 1 : 0,
                                    static_cast<int>(*values[i]));
}

// The choice of first page and of the side shown has meaning only with facing pages, so these four
// radios follow the double-sided setting.
void EnableSides(win::HWND dialog, bool doubleSided)
{
    for (int id : {kStartLeft, kStartRight, kLeftPages, kRightPages})
        win::EnableWindow(win::GetDlgItem(dialog, id), doubleSided ? 1 : 0);
}

// Sides radios from the copy and the margins of the first page's side.
void ShowSides(win::HWND dialog, const DocumentSettings& copy)
{
    // A single-sided score's first page counts as right-hand.
    const bool rightFirst = !copy.facingPages || copy.rightPageFirst;
    win::CheckRadioButton(dialog, kSingleSided, kDoubleSided,
                          copy.facingPages ? kDoubleSided : kSingleSided);
    win::CheckRadioButton(dialog, kStartLeft, kStartRight, rightFirst ? kStartRight : kStartLeft);
    win::CheckRadioButton(dialog, kLeftPages, kRightPages, rightFirst ? kRightPages : kLeftPages);
    // This overwrites the margin edits. A caller that wants to keep what was typed has to call
    // ReadFrame first.
    ShowFrame(dialog, rightFirst ? 0 : 1);
    EnableSides(dialog, copy.facingPages != 0);
}

// The shown margins go to their frame and the other side's are shown.
void SwitchShownSide(win::HWND dialog, int frame)
{
    // Must come before ShowFrame, which replaces the text of the edits and moves shownFrame to the
    // new side.
    ReadFrame(dialog, gPageSetup.shownFrame);
    ShowFrame(dialog, frame);
}

void RedrawSample(win::HWND dialog)
{
    // Invalidating the dialog brings a WM_PAINT in which the sheet page works out the sample
    // again. The area is invalidated separately, with erasing, because the sample's size may have
    // shrunk.
    win::InvalidateRect(dialog, nullptr, 0);
    win::InvalidateRect(win::GetDlgItem(dialog, kSampleArea), nullptr, 1);
}

// Marks the sheet as changed only for user edits; while the controls are being filled, just the
// sample is redrawn.
void PageChanged(win::HWND dialog)
{
    if (gPageSetup.initialised)
        SetPropertyPageChanged(dialog, true);
    RedrawSample(dialog);
}

// Returns the row in gPaperSizeTable, not the position in the list. The two differ because
// FillPaperList leaves some rows out, so the row travels as item data. The result is -1 when
// nothing is selected.
int SelectedPaperRow(win::HWND dialog)
{
    const win::LRESULT sel = win::SendDlgItemMessage(dialog, kPaperList, win::CB_GETCURSEL, 0, 0);
    if (sel < 0)
        return -1;
    return static_cast<int>(win::SendDlgItemMessage(dialog, kPaperList, win::CB_GETITEMDATA,
                                                    static_cast<win::WPARAM>(sel), 0));
}

// The custom size edit as BCD centimetres; false when it is not a number.
bool ReadSizeEdit(win::HWND dialog, int id, std::uint16_t* bcd)
{
    char text[16] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    while (end && *end == ' ')
        ++end;
    // Rejects empty text, trailing characters as in "12x", and zero or negative sizes. Writing the
    // test as !(value > 0) also rejects the NaN that strtod accepts.
    if (end == text || !end || *end || !(value > 0))
        return false;
    // Metric entries are millimetres: 215.9 becomes 21.59 cm. Sizes of 100 cm and more are
    // refused, and the caller's value then stays untouched.
    const double cm = Metric() ? value * 0.1 : value * kCmPerInch;
    if (cm >= 100.0)
        return false;
    *bcd = DoubleToBcd(cm);
    return true;
}

void ReadPaperChoice(win::HWND dialog, DocumentSettings& copy)
{
    copy.orientation = win::IsDlgButtonChecked(dialog, kLandscape) == win::BST_CHECKED ? 2 : 1;
    // Without a selected row the paper stays as it was, although the orientation has already been
    // taken.
    const int row = SelectedPaperRow(dialog);
    if (row < 0)
        return;
    copy.paperSize = static_cast<std::uint8_t>(row);
    // The size edits count only for the user-defined row. ReadSizeEdit writes nothing when it
    // fails, so a bad entry keeps the earlier custom size.
    if (row == kUserDefinedPaper)
    {
        ReadSizeEdit(dialog, kWidthEdit, &copy.customWidthBcd);
        ReadSizeEdit(dialog, kHeightEdit, &copy.customHeightBcd);
    }
}

void InitControls(win::HWND dialog, ScoreView* view)
{
    DocumentSettings& copy = view->document->previousSettings;
    ShowSides(dialog, copy);
    FillPaperList(view->document, dialog, DocumentPrintSettings(view->document));
    win::CheckRadioButton(dialog, kPortrait, kLandscape, copy.orientation == 2 ? kLandscape : kPortrait);
}

// ---- the system dialog ----

win::UINT_PTR DialogSettingProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                win::LPARAM lParam)
{
    switch (message)
    {
    case win::WM_INITDIALOG:
    {
        auto* record = reinterpret_cast<win::PAGESETUPDLGA*>(lParam);
        // From here RunView finds the view through this record, so it must be set before any
        // WM_COMMAND is handled.
        gPageSetup.record = record;
        auto* view = record ? reinterpret_cast<ScoreView*>(record->lCustData) : nullptr;
        if (!view || !view->document)
        {
            gPageSetup.record = nullptr;
            // Without a view the dialog has to close, but it is still being created here. Posting
            // command 3 delays that until the message loop runs; the handler below then turns it
            // into IDCANCEL.
            win::PostMessage(dialog, win::WM_COMMAND, 3, 0);
            return 0;
        }
        gPageSetup.initialised = false;
        const ScorePage* page = PageSetupCurrentPage(view);
        // For a page with a number of zero or more, the paper and printer controls are disabled
        // first.
        if (page && page->pageNumber >= 0)
            for (int id : {kPrinterButton, kPaperList, kPortrait, kLandscape, kSingleSided, kDoubleSided,
                           kStartLeft, kStartRight, kLeftPages, kRightPages, kWidthEdit, kHeightEdit})
                win::EnableWindow(win::GetDlgItem(dialog, id), 0);
        InitControls(dialog, view);
        if (page && page->pageNumber >= 0 && !view->document->previousSettings.facingPages)
            EnableSides(dialog, false);
        gPageSetup.initialised = true;
        return 0;
    }
    case win::WM_COMMAND:
        break;
    default:
        return 0;
    }
    ScoreView* view = RunView();
    const int id = win::LOWORD(wParam);
    // Tested before the view is checked, because the command is posted precisely when there may be
    // no view. The record must be null, so an ordinary command 3 is not taken for it.
    if (id == 3 && !gPageSetup.record)
    {
        win::SendMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
        return 1;
    }
    if (!view || !view->document)
        return 0;
    DocumentSettings& copy = view->document->previousSettings;
    switch (id)
    {
    case win::IDOK:
        ReadFrame(dialog, gPageSetup.shownFrame);
        // This form edits the one frame of the current page, so the other side receives the same
        // values. ApplyPageSetup relies on it: it counts the margins as changed only if both
        // frames differ from the page.
        gPageSetupFrames[1 - gPageSetup.shownFrame].rect = gPageSetupFrames[gPageSetup.shownFrame].rect;
        ReadPaperChoice(dialog, copy);
        ApplyPageSetup(view, 0);
        // Returning 0 leaves IDOK to the system dialog, which then closes itself.
        return 0;
    case win::IDCANCEL:
        // Nothing needs undoing, since the edits went to the working copy and the frames and not
        // to the live settings.
        gPageSetup.record = nullptr;
        return 0;
    case kLeftPages:
    case kRightPages:
        if (win::HIWORD(wParam) == win::BN_CLICKED)
            SwitchShownSide(dialog, id == kRightPages ? 0 : 1);
        return 0;
    default:
        return 0;
    }
}

// ---- the property-sheet page ----

// The sample area paints the sample itself, so that the page survives the
// area's own repaints.
win::WNDPROC gSampleAreaProc = nullptr;

// Window procedure put in place of the sample area's own. Everything but WM_PAINT goes on to the
// earlier procedure, or to DefWindowProc when none is stored.
win::LRESULT SampleAreaProc(win::HWND area, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message != win::WM_PAINT || !gSampleAreaProc)
        return gSampleAreaProc ? win::CallWindowProc(gSampleAreaProc, area, message, wParam, lParam)
                               : win::DefWindowProc(area, message, wParam, lParam);
    win::PAINTSTRUCT ps;
    // BeginPaint and EndPaint validate the area before anything is drawn. Without them the
    // UpdateWindow call in DrawPageSample would find the area still invalid and send WM_PAINT
    // again, without end.
    win::BeginPaint(area, &ps);
    win::EndPaint(area, &ps);
    if (ScoreView* view = CurrentDialogView())
        DrawPageSample(view->document, win::GetParent(area));
    return 0;
}

// Installs or removes SampleAreaProc. gSampleAreaProc doubles as the "installed" mark, so a second
// call with the same `on` does nothing; storing SampleAreaProc as its own predecessor would make
// it call itself. There is one such variable, so one page at a time can be hooked.
void SubclassSampleArea(win::HWND dialog, bool on)
{
    const win::HWND area = win::GetDlgItem(dialog, kSampleArea);
    if (!area)
        return;
    if (on && !gSampleAreaProc)
        gSampleAreaProc = reinterpret_cast<win::WNDPROC>(
            win::SetWindowLongPtr(area, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(SampleAreaProc)));
    else if (!on && gSampleAreaProc)
    {
        win::SetWindowLongPtr(area, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(gSampleAreaProc));
        gSampleAreaProc = nullptr;
    }
}

void InitSheetPage(win::HWND dialog)
{
    ScoreView* view = CurrentDialogView();
    if (!view || !view->document)
    {
        win::EndDialog(dialog, win::IDCANCEL);
        return;
    }
    // A null record makes RunView fall back to CurrentDialogView.
    gPageSetup.record = nullptr;
    gPageSetup.initialised = false;
    InitPropertyPage(dialog);
    if (gEditingDefaults)
    {
        // When the defaults themselves are edited the box is ticked and hidden, so that Apply
        // stores the values as defaults without asking.
        win::CheckDlgButton(dialog, kPageSetupSaveAsDefault, win::BST_CHECKED);
        win::ShowWindow(win::GetDlgItem(dialog, kPageSetupSaveAsDefault), win::SW_HIDE);
    }
    if (gNewScoreWizard)
        win::SendMessage(win::GetParent(dialog), win::PSM_SETWIZBUTTONS, 0, win::PSWIZB_BACK | win::PSWIZB_NEXT);
    win::SetDlgItemText(dialog, kMarginGroup, Metric() ? "Margins (millimeters)" : "Margins (inches)");
    ScoreDocument* document = view->document;
    if (!FillPaperList(document, dialog, DocumentPrintSettings(document)))
    {
        win::EndDialog(dialog, win::IDCANCEL);
        return;
    }
    DocumentSettings& copy = document->previousSettings;
    win::CheckRadioButton(dialog, kPortrait, kLandscape, copy.orientation == 2 ? kLandscape : kPortrait);
    // The frames have to be loaded before ShowSides, which copies one of them into the edits. The
    // flag initialised goes on last, when all controls agree with the working copy.
    LoadPageSetupMargins(view);
    ShowSides(dialog, copy);
    SubclassSampleArea(dialog, true);
    gPageSetup.initialised = true;
}

// Printer...: the paper list of another printer; the document keeps its own.
void ChooseOtherPrinter(win::HWND dialog, ScoreDocument* document)
{
    win::PRINTDLGA pd;
    pd.lStructSize = 66;
    pd.hwndOwner = gFrameWindow;
    pd.hInstance = gResourceModule;
    pd.Flags = win::PD_PRINTSETUP | win::PD_NOSELECTION | win::PD_NOPAGENUMS | win::PD_ENABLESETUPTEMPLATE |
               win::PD_DISABLEPRINTTOFILE | win::PD_HIDEPRINTTOFILE;
    pd.lpSetupTemplateName = "PAGESETUPPRINTDLG";
    if (!win::PrintDlg(&pd))
        return;
    // Holds the chosen printer just long enough to ask for its paper sizes; it is cleared again
    // below.
    PrintSettings chosen;
    PrintSettingsFromDevNames(&chosen, &pd);
    const PrintSettings* own = DocumentPrintSettings(document);
    if (own && (std::strcmp(chosen.deviceName, own->deviceName) != 0 ||
                std::strcmp(chosen.portName, own->portName) != 0))
    {
        // Refilling selects the row of the working copy again. A row picked in the list but not
        // yet applied is dropped, because copy.paperSize is first written by ReadPaperChoice.
        if (!FillPaperList(document, dialog, &chosen))
            win::EndDialog(dialog, win::IDCANCEL);
    }
    ClearPrintSettings(&chosen);
    // The handles and the device context that the print dialog returns belong to the caller, so
    // they are released here.
    if (pd.hDevMode)
        win::GlobalFree(pd.hDevMode);
    if (pd.hDevNames)
        win::GlobalFree(pd.hDevNames);
    if (pd.hDC)
        win::DeleteDC(pd.hDC);
    RedrawSample(dialog);
}

win::UINT_PTR SheetSettingProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                               win::LPARAM lParam)
{
    // Sheet notifications and control commands are brought down to one number and handled by a
    // single switch. For a notification code stays 0.
    int command = 0;
    int code = 0;
    switch (message)
    {
    case win::WM_INITDIALOG:
        InitSheetPage(dialog);
        return 1;
    case win::WM_PAINT:
    {
        win::PAINTSTRUCT ps;
        // Validates the dialog first; DrawPageSample then draws through its own device context and
        // not the one from BeginPaint.
        win::BeginPaint(dialog, &ps);
        win::EndPaint(dialog, &ps);
        if (ScoreView* view = CurrentDialogView())
            DrawPageSample(view->document, dialog);
        return 1;
    }
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(dialog, message, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        command = win::LOWORD(wParam);
        code = win::HIWORD(wParam);
        break;
    default:
        return 0;
    }
    ScoreView* view = CurrentDialogView();
    if (!view || !view->document)
        return 0;
    ScoreDocument* document = view->document;
    DocumentSettings& copy = document->previousSettings;
    switch (command)
    {
    case kPsnSetActiveAction:
        gLastPrefsPage = kPageSetupPage;
        if (gEditingDefaults)
            win::CheckDlgButton(dialog, kPageSetupSaveAsDefault, win::BST_CHECKED);
        return 0;
    case kPsnResetAction:
        return 0;
    case kPsnApplyAction:
        ReadFrame(dialog, gPageSetup.shownFrame);
        ReadPaperChoice(dialog, copy);
        // The flag is raised just for this one ApplyPageSetup call and lowered right after it, so
        // a later run does not save defaults by accident. Unless the defaults are being edited,
        // the tick is removed as well and must be set anew for another Apply.
        gPageSetup.saveAsDefault =
            win::IsDlgButtonChecked(dialog, kPageSetupSaveAsDefault) == win::BST_CHECKED;
        ApplyPageSetup(view, 0);
        gPageSetup.saveAsDefault = false;
        if (!gEditingDefaults)
            win::CheckDlgButton(dialog, kPageSetupSaveAsDefault, win::BST_UNCHECKED);
        SetPropertyPageChanged(dialog, false);
        return 1;
    case kLeftPages:
    case kRightPages:
        // Looking at the other side changes no setting, so the sample is redrawn but the sheet is
        // not marked as changed.
        if (code == win::BN_CLICKED && gPageSetup.initialised)
        {
            SwitchShownSide(dialog, command == kRightPages ? 0 : 1);
            RedrawSample(dialog);
        }
        return 1;
    case kStartLeft:
    case kStartRight:
        // True when the radio clicked already matches the working copy. Leaving here keeps a
        // repeated click from flipping the value back, since the code below toggles it.
        if (!gPageSetup.initialised || (copy.rightPageFirst != 0) == (command == kStartRight))
            return 1;
        copy.rightPageFirst = copy.rightPageFirst ? 0 : 1;
        gPageSetup.layoutChanged = true;
        win::CheckRadioButton(dialog, kLeftPages, kRightPages, copy.rightPageFirst ? kRightPages : kLeftPages);
        SwitchShownSide(dialog, copy.rightPageFirst ? 0 : 1);
        PageChanged(dialog);
        return 1;
    case kSingleSided:
    case kDoubleSided:
        if (!gPageSetup.initialised || (copy.facingPages != 0) == (command == kDoubleSided))
            return 1;
        // Going back to single-sided also resets rightPageFirst to 1, in line with ShowSides,
        // which treats the first page of a single-sided score as right-hand.
        copy.facingPages = copy.facingPages ? 0 : 1;
        if (!copy.facingPages)
            copy.rightPageFirst = 1;
        // Saves the typed margins before ShowSides may put the other side's into the edits.
        ReadFrame(dialog, gPageSetup.shownFrame);
        ShowSides(dialog, copy);
        gPageSetup.layoutChanged = true;
        PageChanged(dialog);
        return 1;
    case kWidthEdit:
    case kHeightEdit:
        // The size goes into the working copy at each keystroke, because DrawPageSample takes the
        // custom size from there. Text that is not yet a valid number is passed over, and an equal
        // value does not mark the sheet as changed.
        if (code == win::EN_CHANGE && gPageSetup.initialised)
        {
            std::uint16_t bcd = 0;
            std::uint16_t& field = command == kWidthEdit ? copy.customWidthBcd : copy.customHeightBcd;
            if (ReadSizeEdit(dialog, command, &bcd) && bcd != field)
            {
                field = bcd;
                PageChanged(dialog);
            }
        }
        return 1;
    case kPortrait:
    case kLandscape:
    case kPaperList:
        if (gPageSetup.initialised)
            PageChanged(dialog);
        return 1;
    case kPrinterButton:
        ChooseOtherPrinter(dialog, document);
        return 1;
    default:
        break;
    }
    for (int i = 0; i < 4; ++i)
        if (command == kMarginEdits[i] && code == win::EN_CHANGE && gPageSetup.initialised)
        {
            // Reads all four edits, not just the one that changed, so the frame used by the sample
            // matches what is on display.
            ReadFrame(dialog, gPageSetup.shownFrame);
            PageChanged(dialog);
            return 1;
        }
    return 0;
}

// Thousandths of an inch or hundredths of a millimetre as BCD centimetres.
std::uint16_t UnitsToCm(win::LONG value)
{
    // 2540 hundredths of a millimetre give 2.54 cm; 1000 thousandths of an inch give 2.540005 cm
    // before the conversion to BCD.
    return DoubleToBcd(Metric() ? value * 0.001 : value * 2.540005 * 0.001);
}

// Compares the BCD centimetres alone. The rects cannot be compared, since those of the dialog and
// those of a page are in different units.
bool SameMargins(const PageMarginObject& a, const PageMarginObject& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.margins[i] != b.margins[i])
            return false;
    return true;
}

// Copies the centimetre values and derives the target's rect from them with the document's
// conversion. Passing the same object as `to` and `from` is allowed; it just refreshes the rect.
void TakeMargins(ScoreDocument* document, PageMarginObject& to, const PageMarginObject& from)
{
    std::uint16_t bcd[4];
    for (int i = 0; i < 4; ++i)
    {
        to.margins[i] = from.margins[i];
        bcd[i] = static_cast<std::uint16_t>(from.margins[i]);
    }
    document->BcdRectToUnits(&to.rect, bcd);
}

// A master frame with a margin of zero or less takes the program's frame of its side.
void ResetEmptyMasterFrame(ScoreDocument* document, ScorePage& master, const PageMarginObject& program)
{
    bool empty = false;
    for (int i = 0; i < 4; ++i)
        empty = empty || master.margin.margins[i] <= 0;
    // One margin of zero or less is enough to replace all four, so the frame is not a mixture of
    // two sources.
    if (empty)
        TakeMargins(document, master.margin, program);
}

void RecomputeMasterUnits(ScoreDocument* document, ScorePage& master)
{
    TakeMargins(document, master.margin, master.margin);
}

} // namespace

int ReadMarginEdit(win::HWND dialog, int control, int metric, int fallback)
{
    char text[9] = {};
    win::GetDlgItemText(dialog, control, text, sizeof text);
    const char* begin = text;
    while (*begin == ' ')
        ++begin;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    while (end && *end == ' ')
        ++end;
    // A margin is kept as centimetres below 100.
    const double limit = metric ? 999.0 : 39.0;
    // The whole text must be a number from 0 to the limit; otherwise the fallback is returned.
    // Zero is accepted here, unlike in the paper size. The limits of 999 mm and 39 inches are 99.9
    // cm and 99.06 cm.
    if (end == begin || !end || *end || !(value >= 0) || value > limit)
        return fallback;
    // Rounds instead of truncating, as a product such as 25.4 * 100 may fall just below 2540.
    return static_cast<int>(std::lround(value * (metric ? 100.0 : 1000.0)));
}

// Formats with up to four significant digits and drops the leading zeros and a bare point: 2540 in
// metric gives "25.4", 500 in inches gives ".5" and 1000 gives "1".
void FormatMarginValue(int value, int metric, char* text, std::size_t size)
{
    char work[32];
    std::snprintf(work, sizeof work, "%.4g", value * (metric ? 0.01 : 0.001));
    if (!std::strchr(work, '.') && !std::strchr(work, 'e'))
        std::strcat(work, ".");
    const char* start = work;
    while (*start == '0')
        ++start;
    std::size_t length = std::strlen(start);
    if (std::strchr(start, '.') && !std::strchr(start, 'e'))
    {
        while (length > 0 && start[length - 1] == '0')
            --length;
        if (length > 0 && start[length - 1] == '.')
            --length;
    }
    // Zero loses all its characters above: "0." becomes "." and then nothing. It is written as "0"
    // again so that the edit is not empty, which ReadMarginEdit would take as no number.
    if (length == 0)
        start = "0", length = 1;
    std::snprintf(text, size, "%.*s", static_cast<int>(length), start);
}

void ShowMarginEdit(win::HWND dialog, int control, int value, int metric)
{
    char text[32];
    FormatMarginValue(value, metric, text, sizeof text);
    win::SetDlgItemText(dialog, control, text);
}

// Fills both dialog frames and remembers the starting values for ApplyPageSetup. Empty master
// frames are first filled in the document itself, not just in the dialog's copies.
void LoadPageSetupMargins(ScoreView* view)
{
    if (!view || !view->document)
        return;
    ScoreDocument* document = view->document;
    ResetEmptyMasterFrame(document, document->rightMasterPage, gRightPageMargins);
    ResetEmptyMasterFrame(document, document->leftMasterPage, gLeftPageMargins);
    const PageMarginObject* sources[2] = {&document->rightMasterPage.margin, &document->leftMasterPage.margin};
    if (!SheetSetting())
    {
        const ScorePage* page = PageSetupCurrentPage(view);
        const PageMarginObject* own = page ? &page->margin : sources[0];
        // Outside a sheet the current page's own frame is edited, so both sides start from it.
        // Without a page the right master stands in.
        sources[0] = sources[1] = own;
    }
    for (int f = 0; f < 2; ++f)
    {
        PageMarginObject& frame = gPageSetupFrames[f];
        win::LONG* units[4] = {&frame.rect.left, &frame.rect.top, &frame.rect.right, &frame.rect.bottom};
        for (int i = 0; i < 4; ++i)
        {
            frame.margins[i] = sources[f]->margins[i];
            const double cm = BcdToDouble(static_cast<std::uint16_t>(sources[f]->margins[i]));
            if (Metric())
                *units[i] = static_cast<win::LONG>(std::lround(cm * 1000.0));
            else
            {
                // Adding 5 and cutting off the last digit rounds to the nearest hundredth of an
                // inch: 2.54 cm gives 999.998 + 5, cut to 1004, then 1000.
                const auto thousandths = static_cast<win::LONG>(cm * 393.7 + 5);
                *units[i] = thousandths - thousandths % 10;
            }
            // Display rounding loses precision, so the exact centimetres are kept beside the shown
            // units. ApplyPageSetup uses them again for a margin that the user did not change.
            gPageSetup.loadedUnits[f][i] = *units[i];
            gPageSetup.loadedCm[f][i] = frame.margins[i];
        }
    }
}

// Fills the list from gPaperSizeTable in the light of what the printer reports, and sets the
// custom size edits. Returns false when there are no settings or no paper codes; the list has by
// then been emptied in the second case.
bool FillPaperList(ScoreDocument* document, win::HWND dialog, const PrintSettings* settings)
{
    if (!document || !settings)
        return false;
    win::SendDlgItemMessage(dialog, kPaperList, win::CB_RESETCONTENT, 0, 0);
    std::uint16_t* codes = nullptr;
    const int count = GetPaperCodes(settings, &codes);
    if (count <= 0 || !codes)
    {
        // GetPaperCodes hands over an array that must be freed here, on this path as well as after
        // the loop.
        delete[] codes;
        return false;
    }
    const DocumentSettings& copy = document->previousSettings;
    for (int row = 0; row < kPaperSizeRows && gPaperSizeTable[row].name[0]; ++row)
    {
        const PaperSizeEntry& entry = gPaperSizeTable[row];
        // The user-defined row is treated as not reported whatever the printer says. Such rows are
        // listed with a star, but envelopes the printer does not report are left out, found by
        // "ENV" in the name in either case.
        const bool reported = row != kUserDefinedPaper && std::find(codes, codes + count, entry.code) != codes + count;
        char text[96];
        if (reported)
            std::snprintf(text, sizeof text, "%s", entry.name);
        else
        {
            char upper[64] = {};
            for (std::size_t i = 0; entry.name[i] && i + 1 < sizeof upper; ++i)
                upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(entry.name[i])));
            if (std::strstr(upper, "ENV"))
                continue;
            std::snprintf(text, sizeof text, "    * %s", entry.name);
        }
        const win::LRESULT at =
            win::SendDlgItemMessage(dialog, kPaperList, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text));
        if (at < 0)
            continue;
        win::SendDlgItemMessage(dialog, kPaperList, win::CB_SETITEMDATA, static_cast<win::WPARAM>(at), row);
        // If the document's paper was left out above, no row gets selected, SelectedPaperRow gives
        // -1 and ReadPaperChoice keeps the stored paper.
        if (row == copy.paperSize)
            win::SendDlgItemMessage(dialog, kPaperList, win::CB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
    }
    delete[] codes;
    const bool was = gPageSetup.initialised;
    // Writing the size edits sends EN_CHANGE too. With the flag off, the rounded text is not read
    // back into the working copy.
    gPageSetup.initialised = false;
    char text[32];
    const double width = BcdToDouble(copy.customWidthBcd);
    const double height = BcdToDouble(copy.customHeightBcd);
    if (Metric())
    {
        std::snprintf(text, sizeof text, "%.1f", width * 10.0);
        win::SetDlgItemText(dialog, kWidthEdit, text);
        std::snprintf(text, sizeof text, "%.1f", height * 10.0);
        win::SetDlgItemText(dialog, kHeightEdit, text);
    }
    else
    {
        std::snprintf(text, sizeof text, "%.2f", width * kInchesPerCmExact);
        win::SetDlgItemText(dialog, kWidthEdit, text);
        std::snprintf(text, sizeof text, "%.2f", height * kInchesPerCmExact);
        win::SetDlgItemText(dialog, kHeightEdit, text);
    }
    gPageSetup.initialised = was;
    return true;
}

// Draws the sheet's sample: the page scaled into the area, a shadow, the margin frame and staves.
// It also enables the size edits for the user-defined row, so a repaint after a new paper choice
// brings them up to date.
void DrawPageSample(ScoreDocument* document, win::HWND dialog)
{
    const win::HWND area = win::GetDlgItem(dialog, kSampleArea);
    if (!document || !area)
        return;
    const DocumentSettings& copy = document->previousSettings;
    const int row = SelectedPaperRow(dialog);
    int width = 0;
    int height = 0;
    if (row == kUserDefinedPaper)
    {
        // Paper is measured in tenths of a millimetre here, so 21.59 cm becomes 2159. The fallback
        // of 2159 by 2794 is 8.5 by 11 inches.
        width = static_cast<int>(BcdToDouble(copy.customWidthBcd) * 100.0);
        height = static_cast<int>(BcdToDouble(copy.customHeightBcd) * 100.0);
        if (width <= 0 || height <= 0)
            width = 2159, height = 2794;
    }
    else if (!LookUpPaperSize(row, &width, &height))
        width = 2159, height = 2794;
    win::EnableWindow(win::GetDlgItem(dialog, kWidthEdit), row == kUserDefinedPaper ? 1 : 0);
    win::EnableWindow(win::GetDlgItem(dialog, kHeightEdit), row == kUserDefinedPaper ? 1 : 0);
    if (win::IsDlgButtonChecked(dialog, kLandscape) == win::BST_CHECKED)
        std::swap(width, height);

    // The area in the dialog's coordinates; the page keeps its proportions in it.
    win::RECT box{};
    win::GetWindowRect(area, &box);
    win::POINT corner{box.left, box.top};
    win::ScreenToClient(dialog, &corner);
    const int areaW = box.right - box.left;
    const int areaH = box.bottom - box.top;
    int pageW = areaW;
    int pageH = areaH;
    // Cross-multiplying compares the proportions without division. A page wider in shape than the
    // area takes the full width, otherwise the full height: 2159 by 2794 in an area of 100 by 100
    // pixels gives a page 77 wide and 100 high.
    if (static_cast<long>(width) * areaH > static_cast<long>(height) * areaW)
        pageH = static_cast<int>(static_cast<long>(areaW) * height / width);
    else
        pageW = static_cast<int>(static_cast<long>(areaH) * width / height);
    constexpr int kShadow = 4;
    win::MoveWindow(win::GetDlgItem(dialog, kSampleShadowRight), corner.x + pageW, corner.y + kShadow, kShadow,
                    pageH, 1);
    win::MoveWindow(win::GetDlgItem(dialog, kSampleShadowBottom), corner.x + kShadow, corner.y + pageH, pageW,
                    kShadow, 1);
    // Lets a pending paint of the area happen now, so that it does not wipe out what is drawn
    // next.
    win::UpdateWindow(area);

    const win::HDC dc = win::GetDC(area);
    if (!dc)
        return;
    const win::RECT all{0, 0, areaW, areaH};
    win::FillRect(dc, &all, win::GetSysColorBrush(win::COLOR_3DFACE));
    const win::RECT page{0, 0, pageW, pageH};
    win::FillRect(dc, &page, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    win::FrameRect(dc, &page, static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH)));
    const win::RECT& m = gPageSetupFrames[gPageSetup.shownFrame].rect;
    const double unit = Metric() ? 0.1 : 0.254; // to tenths of a millimetre
    // Turns a margin into pixels. One inch is 1000 * 0.254 = 254 tenths of a millimetre; on paper
    // 2159 wide shown 77 pixels wide that is 9 pixels. The lower bound of 1 prevents a division by
    // zero.
    auto scale = [&](win::LONG v, int paper, int pixels) {
        return static_cast<int>(v * unit * pixels / std::max(paper, 1));
    };
    const win::RECT margins{scale(m.left, width, pageW), scale(m.top, height, pageH),
                            pageW - scale(m.right, width, pageW), pageH - scale(m.bottom, height, pageH)};
    // Margins that meet or overlap leave no text area, so neither the frame nor the staves are
    // drawn.
    if (margins.right > margins.left && margins.bottom > margins.top)
    {
        win::FrameRect(dc, &margins, static_cast<win::HBRUSH>(win::GetStockObject(win::GRAY_BRUSH)));
        const win::RECT text{margins.left + 1, margins.top + 1, margins.right - 1, margins.bottom - 1};
        PageSetupPaintHook(dialog, win::WM_PSD_GREEKTEXTRECT, reinterpret_cast<win::WPARAM>(dc),
                           reinterpret_cast<win::LPARAM>(&text));
    }
    win::ReleaseDC(area, dc);
}

// Draws staves where the system would draw sample text. It serves as the system dialog's paint
// hook and is called directly by DrawPageSample. Returning 0 leaves the drawing of that part to
// the system, 1 says it has been done.
win::UINT_PTR PageSetupPaintHook(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message != win::WM_PSD_GREEKTEXTRECT)
        return 0;
    const auto dc = reinterpret_cast<win::HDC>(wParam);
    const auto* rect = reinterpret_cast<const win::RECT*>(lParam);
    if (!dc || !rect)
        return 1;
    const int height = rect->bottom - rect->top;
    // A staff takes 9 pixels (five lines, 2 apart) and the next one starts 15 below. The last
    // needs no gap after it, hence the + 5: a height of 80 gives 85 / 15 = 5 staves, starting (80
    // - 75 + 5) / 2 = 5 pixels down.
    const int groups = (height + 5) / 15;
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, kSampleStaffColour);
    const win::HGDIOBJ old = win::SelectObject(dc, pen);
    int y = rect->top + std::max(1, (height - 15 * groups + 5) / 2);
    for (int g = 0; g < groups; ++g, y += 15)
        for (int line = 0; line < 5; ++line)
        {
            const int ly = y + 2 * line;
            if (ly >= rect->bottom)
                break;
            win::MoveToEx(dc, rect->left + 1, ly, nullptr);
            win::LineTo(dc, rect->right - 1, ly);
        }
    // The pen must be out of the device context before it is deleted.
    win::SelectObject(dc, old);
    win::DeleteObject(pen);
    return 1;
}

win::UINT_PTR PageSetupHookProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message == win::WM_DESTROY)
    {
        if (!SheetSetting())
            gPageSetup.record = nullptr;
        else
            SubclassSampleArea(dialog, false);
        gPageSetup.initialised = false;
        return 0;
    }
    return SheetSetting() ? SheetSettingProc(dialog, message, wParam, lParam)
                          : DialogSettingProc(dialog, message, wParam, lParam);
}

win::INT_PTR PageSetupPageProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return static_cast<win::INT_PTR>(PageSetupHookProc(dialog, message, wParam, lParam));
}

// Takes the frames and the working copy into the document as one undo step. Returns 1 when
// something changed, 0 when nothing did or there is no document. Each path after BeginUndoStep has
// to remake the info DC and end the step with the same arguments.
int ApplyPageSetup(ScoreView* view, int keepInfoDC)
{
    if (!view || !view->document)
        return 0;
    ScoreDocument* document = view->document;
    ScoreView::BeginUndoStep(view, 2, 0, 11);
    const bool infoDC = gTextSpacingReference != 0;
    // The text reference and the view's info DC are dropped before the layout changes and created
    // again at the end, but only if they existed and the caller did not ask to keep them.
    if (infoDC && !keepInfoDC)
    {
        gTextSpacingReference = 0;
        DeleteViewInfoDC(view);
    }
    const auto remakeInfoDC = [&] {
        if (infoDC && !keepInfoDC)
            CreateViewInfoDC(view, true);
    };
    const bool sheet = SheetSetting();
    for (int f = 0; f < 2; ++f)
    {
        PageMarginObject& frame = gPageSetupFrames[f];
        const win::LONG units[4] = {frame.rect.left, frame.rect.top, frame.rect.right, frame.rect.bottom};
        for (int i = 0; i < 4; ++i)
            frame.margins[i] =
                units[i] == gPageSetup.loadedUnits[f][i] ? gPageSetup.loadedCm[f][i] : UnitsToCm(units[i]);
    }
    ScorePage* current = PageSetupCurrentPage(view);
    bool marginsChanged = false;
    if (sheet)
        marginsChanged = !SameMargins(document->rightMasterPage.margin, gPageSetupFrames[0]) ||
                         !SameMargins(document->leftMasterPage.margin, gPageSetupFrames[1]);
    else if (current)
        marginsChanged = !SameMargins(current->margin, gPageSetupFrames[0]) &&
                         !SameMargins(current->margin, gPageSetupFrames[1]);

    DocumentSettings& live = document->settings;
    const DocumentSettings& copy = document->previousSettings;
    // These changes also require a new staff scale and new master units below. The paper row and
    // the sides, tested next, lead to a new layout without that step.
    const bool paperChanged =
        copy.staffSizeCode != live.staffSizeCode || copy.orientation != live.orientation ||
        copy.customWidthBcd != live.customWidthBcd || copy.customHeightBcd != live.customHeightBcd ||
        (copy.staffSizeCode == 10 && copy.userStaffSizeFixed != live.userStaffSizeFixed);
    if (marginsChanged || paperChanged || copy.paperSize != live.paperSize ||
        copy.facingPages != live.facingPages || copy.rightPageFirst != live.rightPageFirst)
        gPageSetup.layoutChanged = true;
    const bool settingsChanged = gPageSetup.layoutChanged || copy.userStaffSizeBcd != live.userStaffSizeBcd ||
                                 copy.lengthsInCm != live.lengthsInCm ||
                                 copy.customWidthUnits != live.customWidthUnits ||
                                 copy.customHeightUnits != live.customHeightUnits;

    // The comparisons above need the old live values, so the copying must not be moved before
    // them.
    live.staffSizeCode = copy.staffSizeCode;
    live.lengthsInCm = copy.lengthsInCm;
    live.paperSize = copy.paperSize;
    live.orientation = copy.orientation;
    live.facingPages = copy.facingPages;
    live.rightPageFirst = copy.rightPageFirst;
    live.customWidthBcd = copy.customWidthBcd;
    live.customHeightBcd = copy.customHeightBcd;
    live.userStaffSizeFixed = copy.userStaffSizeFixed;
    live.customWidthUnits = copy.customWidthUnits;
    live.customHeightUnits = copy.customHeightUnits;
    live.userStaffSizeBcd = copy.userStaffSizeBcd;
    if (gPageSetup.saveAsDefault)
    {
        DocumentSettings& d = gDefaultDocumentSettings;
        d.paperSize = live.paperSize;
        d.orientation = live.orientation;
        d.facingPages = live.facingPages;
        d.rightPageFirst = live.rightPageFirst;
        d.customWidthBcd = live.customWidthBcd;
        d.customHeightBcd = live.customHeightBcd;
        d.customWidthUnits = live.customWidthUnits;
        d.customHeightUnits = live.customHeightUnits;
        SaveDocumentDefaults();
        // Keeps the settings being edited in the defaults sheet equal to the defaults just saved.
        gEditDocumentSettings = gDefaultDocumentSettings;
    }
    // Settings that do not touch the layout are already stored; they mark the document as modified
    // and skip the costly relayout.
    if (!gPageSetup.layoutChanged)
    {
        if (settingsChanged)
            SetDocumentModified(document);
        remakeInfoDC();
        ScoreView::EndUndoStep(view, 2, 0, 11);
        return settingsChanged ? 1 : 0;
    }
    SetDocumentModified(document);
    UpdatePageBar(view);
    if (paperChanged)
    {
        // The scale is set before the master frames are converted again, so that the conversion
        // works on the document's new state.
        document->staffScale = StaffScale128(live);
        ResetEmptyMasterFrame(document, document->rightMasterPage, gRightPageMargins);
        ResetEmptyMasterFrame(document, document->leftMasterPage, gLeftPageMargins);
        RecomputeMasterUnits(document, document->rightMasterPage);
        RecomputeMasterUnits(document, document->leftMasterPage);
    }
    if (sheet)
    {
        TakeMargins(document, document->leftMasterPage.margin, gPageSetupFrames[1]);
        TakeMargins(document, document->rightMasterPage.margin, gPageSetupFrames[0]);
        if (gPageSetup.saveAsDefault)
        {
            for (int i = 0; i < 4; ++i)
            {
                gLeftPageMargins.margins[i] = gPageSetupFrames[1].margins[i];
                gRightPageMargins.margins[i] = gPageSetupFrames[0].margins[i];
            }
            SaveMasterPageMargins();
        }
    }
    else if (current)
    {
        // Takes the frame that differs from the page. If neither does, the page gets its own
        // values again and just its rect is refreshed.
        const PageMarginObject& chosen =
            !SameMargins(current->margin, gPageSetupFrames[0]) ? gPageSetupFrames[0] : gPageSetupFrames[1];
        TakeMargins(document, current->margin, chosen);
    }
    // The page extent, the scroll ranges and the zoom follow the paper.
    ScoreView::UpdatePageExtentAndScroll(view);
    ScoreView::ApplyZoomLevel(view);
    if (!sheet && current && current->pageIndex >= 0)
    {
        // The flag is raised for this RelayoutPage call alone. The change belongs to one page, so
        // the other pages and the masters keep their frames.
        view->layoutFlags[0] = 1;
        RelayoutPage(current, view);
        view->layoutFlags[0] = 0;
    }
    else
    {
        // A master page's frame (in a sheet, or opened on a master page)
        // reaches every page of its side.
        ScoreDocument::ApplyMasterPageMargins(document, view);
    }
    remakeInfoDC();
    RepaintViewsSharingPages(view);
    ScoreView::EndUndoStep(view, 2, 0, 11);
    // Cleared after success so that the next Apply in a sheet that stays open starts from no
    // changes.
    gPageSetup.layoutChanged = false;
    return 1;
}

// Runs the system dialog for the view. The working copy and the frames are prepared before the
// dialog opens, because its hook reads them in WM_INITDIALOG.
int RunPageSetup(ScoreView* view)
{
    if (!view || !view->document)
        return 0;
    ScoreDocument* document = view->document;
    // The dialog needs a device mode to start from; without one it is not opened.
    if (!BuildPrintDevMode(document))
        return 0;
    gPageSetup.layoutChanged = false;
    gPageSetup.saveAsDefault = false;
    document->previousSettings = document->settings;
    LoadPageSetupMargins(view);
    win::PAGESETUPDLGA psd;
    psd.lStructSize = 84;
    psd.hwndOwner = gFrameWindow;
    psd.hDevMode = PrintDialogDevMode();
    psd.hDevNames = nullptr;
    psd.Flags = win::PSD_MARGINS | win::PSD_ENABLEPAGESETUPHOOK | win::PSD_ENABLEPAGESETUPTEMPLATE |
                win::PSD_ENABLEPAGEPAINTHOOK |
                (Metric() ? win::PSD_INHUNDREDTHSOFMILLIMETERS : win::PSD_INTHOUSANDTHSOFINCHES);
    psd.rtMargin = gPageSetupFrames[0].rect;
    psd.hInstance = gResourceModule;
    // The hook gets the view through this field, as RunView and WM_INITDIALOG read it from the
    // record.
    psd.lCustData = reinterpret_cast<win::LPARAM>(view);
    psd.lpfnPageSetupHook = PageSetupHookProc;
    psd.lpfnPagePaintHook = PageSetupPaintHook;
    psd.lpPageSetupTemplateName = win::MAKEINTRESOURCEA(kSetMarginsTemplate);
    if (gFrameWindow)
        win::EnableWindow(gFrameWindow, 0);
    const win::BOOL ok = win::PageSetupDlg(&psd);
    if (gFrameWindow)
        win::EnableWindow(gFrameWindow, 1);
    gPageSetup.record = nullptr;
    int result = 0;
    // Locking shows that the device mode handle is usable; its contents are not read.
    if (ok && psd.hDevMode && win::GlobalLock(psd.hDevMode))
    {
        win::GlobalUnlock(psd.hDevMode);
        result = ApplyPageSetup(view, 0);
    }
    // The dialog may have put another handle in place of the one passed in. That one is freed
    // here, while the original is left to FreePrintDialogDevMode, so neither is freed twice.
    if (psd.hDevMode && psd.hDevMode != PrintDialogDevMode())
        win::GlobalFree(psd.hDevMode);
    if (psd.hDevNames)
        win::GlobalFree(psd.hDevNames);
    FreePrintDialogDevMode();
    return result;
}

SheetPage gPageSetupSheetPage = SheetPage::SheetPageWithIcon(kPageSetupPage, PageSetupPageProc, IDI_SHEET_PAGE_SETUP);
