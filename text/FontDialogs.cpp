/*
 * Runs the modal Select Font and Set Image dialogs, fits a window font for in-place text editing,
 * and applies a chosen font to a text object. Both dialogs share one set of font controls:
 * commands and scrolls change a FontChoice, which holds a table (QuickFont or WinFont), a slot and
 * a LOGFONT, and ShowFontControls paints it back. Each dialog edits a copy of the choice that
 * reaches the caller on OK. Globals carry the edited object, its current and original font and the
 * changed flag, so ApplyChosenFontToObject depends on what was stored there before the call.
 */
#include "text/FontDialogs.h"

#include "model/BcdNumbers.h"
#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "resources/resource.h"
#include "shell/Help.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/FontLabels.h"
#include "shell/MeasurementFields.h"
#include "shell/ProgramSettings.h"
#include "shell/CharacterSets.h"
#include "render/TextDrawingFonts.h"
#include "text/SelectSymbolDialog.h"
#include "view/ScoreView.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Nonzero hides the Save Preferences box of Select Font, so it has to be set before that dialog
// opens.
std::uint8_t gFontDialogForObject = 0;
FontChoice gTextFont{};
// Both dialogs clear this when they open and set it on a change. Cancel does not clear it again,
// so read it together with the dialog's result.
std::uint8_t gFontChoiceChanged = 0;
std::uint8_t gSaveFontPreferences = 1;
// An optional text or symbol, each with its font, that Set Image offers when the user switches
// mode. RunSetImageWindow empties it after each run.
SetImageAlternative gSetImageAlternative{};
// The object ApplyChosenFontToObject writes to and CreateInPlaceEditFont measures. It is borrowed:
// nothing here deletes it.
TextBearingObject* gEditedTextObject = nullptr;
FontChoice gEditedFontChoice{};
// The font to fall back to when the input charset turns out to be this font's own.
FontChoice gTextFontOriginal{};
win::HFONT gInPlaceEditFont = nullptr;

namespace
{
constexpr int kHeightSpinWhole = IDC_SELECT_FONT_HEIGHT_IN_STAFF_LINES_ARROWS; // 1700
constexpr int kHeightSpinFraction = IDC_SELECT_FONT_SCROLL1701;
constexpr int kHeight = IDC_SELECT_FONT_HEIGHT_IN_STAFF_LINES;
constexpr int kBold = IDC_SELECT_FONT_BOLD;
constexpr int kItalic = IDC_SELECT_FONT_ITALIC;
constexpr int kUnderline = IDC_SELECT_FONT_UNDERLINE;
constexpr int kQuickKind = IDC_SELECT_FONT_USE_A_QUICKFONT;
constexpr int kWinKind = IDC_SELECT_FONT_SPECIFY_A_WINFONT;
constexpr int kQuickList = IDC_SELECT_FONT_LIST1708;
constexpr int kFace = IDC_SELECT_FONT_TEXT1709;
constexpr int kSelectFace = IDC_SELECT_FONT_SELECT;
constexpr int kSavePreferences = IDC_SELECT_FONT_SAVE_PREFERENCES;
constexpr int kHeightTextSize = 8;
constexpr long kBoldWeight = 700;
constexpr long kNormalWeight = 400;
// Weights above this count as bold. A weight of 600 shows as bold and toggles to 400, while 500
// shows as plain and toggles to 700.
constexpr long kBoldAbove = 550;
constexpr int kLeastWinFontPoints = 8;
constexpr int kMostWinFontPoints = 72;
constexpr int kOutOfRangeFontHeight = -512;

// Gives null when the controls or their view are missing, so callers test the result before using
// document fonts.
ScoreDocument* DocumentOf(const FontControls* controls)
{
    return controls && controls->view ? controls->view->document : nullptr;
}

void Check(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

// A QuickFont takes its face, height and style from the document's table, so the fields that edit
// them are disabled and only the list is live; a WinFont is the reverse.
void EnableKind(win::HWND dialog, bool quick)
{
    EnableDlgItems(dialog, quick ? win::FALSE : win::TRUE,
                   {kSelectFace, kHeight, kHeightSpinWhole, kHeightSpinFraction, kBold, kItalic,
                    kUnderline});
    win::EnableWindow(win::GetDlgItem(dialog, kQuickList), quick ? win::TRUE : win::FALSE);
}

void ShowHeight(win::HWND dialog, const FontChoice& choice)
{
    // The field shows the magnitude only; ReadFontHeight puts the minus sign back.
    char text[16] = {};
    FormatFixed128(static_cast<std::int16_t>(std::abs(choice.logfont.lfHeight)), text, sizeof text);
    win::SetDlgItemText(dialog, kHeight, text);
}

void Changed()
{
    gFontChoiceChanged = 1;
}
} // namespace

// Finds the QuickFont nearest to a wanted font by penalty. Without any usable slot the result is
// 0, so a caller can't tell that from a match in slot 0.
int BestQuickFont(ScoreDocument* document, const win::LOGFONTA& wanted, int limit)
{
    int best = 0;
    long bestScore = 0;
    bool found = false;
    for (int slot = 0; slot < std::min(limit, kDocumentFontSlots); ++slot)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(document, kQuickFontTable, slot);
        if (!font)
            continue;
        // Weight counts 10 a unit and height 100 a unit. A font 300 off in weight and 5 off in
        // height scores -((300 + 50) * 10) - 1 = -3501.
        long score = -((std::labs(font->lfWeight - wanted.lfWeight) +
                        std::labs(font->lfHeight - wanted.lfHeight) * 10) *
                       10) -
                     1;
        // A wrong charset costs as much as a weight and height penalty of 10000 before the factor
        // of 10, so a font of the right charset wins unless it is very far off in size.
        if (font->lfCharSet != wanted.lfCharSet)
            score -= 100000;
        // Italic and underline cost 1 each, less than a single unit of weight, so they only decide
        // between fonts that are otherwise equal.
        if (font->lfItalic != wanted.lfItalic)
            score -= 1;
        if (font->lfUnderline != wanted.lfUnderline)
            score -= 1;
        // The strict comparison keeps the lowest slot on a tie.
        if (!found || score > bestScore)
        {
            best = slot;
            bestScore = score;
            found = true;
        }
    }
    return best;
}

// Ignores the sign of the height. With a staff scale of 1440, a height of -240 gives 240 * 72 /
// 1440 = 12 points. The result is 0 without a document or a positive scale.
int FontHeightToPoints(ScoreDocument* document, int height)
{
    if (!document || !(document->staffScale > 0))
        return 0;
    // The staff scale is layout units per inch; a point is 1/72 of that.
    return static_cast<int>(std::lround(std::abs(height) * 72.0 / document->staffScale));
}

// The result is negative, which in a LOGFONT asks for character height rather than cell height. It
// truncates where FontHeightToPoints rounds: at a scale of 1000, 10 points become -138, and -138
// reads back as 9.94, rounded to 10. Sizes outside 8 to 72 points give the out-of-range height.
int PointsToFontHeight(ScoreDocument* document, int points)
{
    if (!document || !(document->staffScale > 0) || points < kLeastWinFontPoints ||
        points > kMostWinFontPoints)
        return kOutOfRangeFontHeight;
    return -static_cast<int>(std::trunc(document->staffScale * points / 72.0));
}

// Runs the system font dialog on a local LOGFONT, converting document units to screen pixels on
// the way in and points to document units on the way out. On false the choice is untouched.
bool ChooseWinFont(ScoreDocument* document, win::HWND owner, FontChoice* choice)
{
    if (!document || !choice || !(document->staffScale > 0))
        return false;
    const int points = FontHeightToPoints(document, choice->logfont.lfHeight);
    win::LOGFONTA font = choice->logfont;
    // Used when no screen context can be had. At 96 dots per inch, 12 points become a height of
    // -16.
    int dpi = 96;
    if (win::HDC screen = win::GetDC(nullptr))
    {
        dpi = win::GetDeviceCaps(screen, win::LOGPIXELSY);
        win::ReleaseDC(nullptr, screen);
    }
    // The dialog shows the point size the height stands for.
    font.lfHeight = -static_cast<win::LONG>(std::lround(points * dpi / 72.0));
    win::CHOOSEFONTA record;
    record.hwndOwner = owner;
    record.lpLogFont = &font;
    // The dialog record counts in tenths of a point, hence the factor here and the division after
    // the dialog.
    record.iPointSize = points * 10;
    record.Flags = win::CF_SCREENFONTS | win::CF_INITTOLOGFONTSTRUCT;
    if (!ChooseFontModal(owner, &record))
        return false;
    // Both are saved because the whole LOGFONT is replaced next. The height in the dialog's copy
    // is in screen pixels, and underline isn't offered since CF_EFFECTS is not among the flags.
    const win::LONG height = choice->logfont.lfHeight;
    const win::BYTE underline = choice->logfont.lfUnderline;
    choice->logfont = font;
    choice->logfont.lfUnderline = underline;
    // At a scale of 1000 a height of -137 shows as 10 points, but 10 points convert to -138.
    // Without the comparison below, opening the dialog and pressing OK would shift the height.
    const int chosen = record.iPointSize / 10;
    // The size the dialog was handed, confirmed, keeps the height: the
    // point size is only a rounding of it.
    if (chosen == points && chosen >= kLeastWinFontPoints && chosen <= kMostWinFontPoints)
        choice->logfont.lfHeight = height;
    else
        choice->logfont.lfHeight = PointsToFontHeight(document, chosen);
    return true;
}

// Updates the LOGFONT and the dialog's fields but not the table or slot, so the caller still has
// to register the face with the document.
bool ChooseWinFontForDialog(ScoreDocument* document, win::HWND dialog, FontChoice* choice)
{
    if (!choice)
        return false;
    // The dialog works on a copy with the width left to the face.
    FontChoice copy = *choice;
    // Zero lets GDI choose the width that suits the height; a width kept from the former face
    // could stretch the new one.
    copy.logfont.lfWidth = 0;
    // Keeps the family in the high four bits and sets the pitch to variable.
    copy.logfont.lfPitchAndFamily = static_cast<win::BYTE>((copy.logfont.lfPitchAndFamily & 0xF0) | 2);
    if (!ChooseWinFont(document, dialog, &copy))
        return false;
    choice->logfont = copy.logfont;
    // The Bold box knows two states, so the chosen weight is snapped to 400 or 700; a semibold 600
    // is stored as 700.
    choice->logfont.lfWeight = copy.logfont.lfWeight > kBoldAbove ? kBoldWeight : kNormalWeight;
    ShowFontFields(dialog, *choice);
    return true;
}

void ReadFontHeight(win::HWND dialog, FontChoice* choice)
{
    char text[kHeightTextSize + 1] = {};
    win::GetDlgItemText(dialog, kHeight, text, kHeightTextSize + 1);
    // A typed sign makes no difference: the stored height is negative or zero.
    choice->logfont.lfHeight = -std::abs(ParseFixed128Field(text));
}

void ShowFontFields(win::HWND dialog, const FontChoice& choice)
{
    SetFontCharsetLabel(dialog, kFace, choice.logfont.lfCharSet, choice.logfont.lfFaceName);
    ShowHeight(dialog, choice);
    Check(dialog, kBold, choice.logfont.lfWeight > kBoldAbove);
    Check(dialog, kItalic, choice.logfont.lfItalic != 0);
    Check(dialog, kUnderline, choice.logfont.lfUnderline != 0);
}

// Refills every font control from the choice. Call it after changing the table, slot or LOGFONT in
// code, or the dialog goes on showing the old font.
void ShowFontControls(win::HWND dialog, FontControls* controls)
{
    FontChoice& choice = *controls->choice;
    ScoreDocument* document = DocumentOf(controls);
    const bool quick = choice.table == kQuickFontTable;
    // Setting the height text sends EN_CHANGE at once; the flag keeps FontControlsCommand from
    // taking that for typing and marking the choice as changed.
    controls->filling = true;
    win::SendDlgItemMessage(dialog, kQuickList, win::LB_RESETCONTENT, 0, 0);
    // One string is added for each slot, in order, because the list index is later used as the
    // slot number. Skipping a slot or sorting the list would break that.
    for (int slot = 0; slot < kDocumentFontSlots && document; ++slot)
    {
        const char* name = QuickFontDisplayName(slot, document->textStyles[slot].name);
        win::SendDlgItemMessage(dialog, kQuickList, win::LB_ADDSTRING, 0,
                                reinterpret_cast<win::LPARAM>(name));
    }
    if (quick)
        win::SendDlgItemMessage(dialog, kQuickList, win::LB_SETCURSEL, choice.slot, 0);
    win::CheckRadioButton(dialog, kQuickKind, kWinKind, quick ? kQuickKind : kWinKind);
    ShowFontFields(dialog, choice);
    EnableKind(dialog, quick);
    controls->filling = false;
}

// Handles the controls both dialogs have in common. It returns 1 when the command was dealt with
// and 0 otherwise; controls->choice must not be null.
int FontControlsCommand(win::HWND dialog, FontControls* controls, int id, int code)
{
    FontChoice& choice = *controls->choice;
    win::LOGFONTA& font = choice.logfont;
    ScoreDocument* document = DocumentOf(controls);
    switch (id)
    {
    case kBold:
    case kItalic:
    case kUnderline:
        if (code != win::BN_CLICKED)
            return 0;
        // The flip starts from the stored weight or style, not from the check box, so the boxes
        // must have been set from the same LOGFONT by ShowFontFields.
        if (id == kBold)
            font.lfWeight = font.lfWeight <= kBoldAbove ? kBoldWeight : kNormalWeight;
        else if (id == kItalic)
            font.lfItalic = font.lfItalic ? 0 : 1;
        else
            font.lfUnderline = font.lfUnderline ? 0 : 1;
        Changed();
        return 1;
    case kHeight:
        // Typing only marks the choice as changed here. The number is parsed later by
        // ReadFontHeight, so half-typed text is not rewritten under the user's cursor.
        if (code == win::EN_CHANGE && !controls->filling)
            Changed();
        return 1;
    case kQuickKind:
    {
        if (code != win::BN_CLICKED || !document)
            return 0;
        // Switching to QuickFonts starts from the slot that looks most like the present font, then
        // the fill loads that slot's font into the choice.
        const int slot = BestQuickFont(document, font);
        FillFontChoice(document, kQuickFontTable, slot, choice.styleFlags, &choice);
        choice.table = kQuickFontTable;
        ShowFontControls(dialog, controls);
        Changed();
        return 1;
    }
    case kWinKind:
        if (code != win::BN_CLICKED)
            return 0;
        // The LOGFONT stays as it is, so the fields keep the look of the former QuickFont and
        // merely become editable.
        choice.table = kWinFontTable;
        EnableKind(dialog, false);
        Changed();
        return 1;
    case kQuickList:
    {
        if (code != win::LBN_SELCHANGE || !document)
            return 0;
        const int slot = static_cast<int>(
            win::SendDlgItemMessage(dialog, kQuickList, win::LB_GETCURSEL, 0, 0));
        // With nothing selected the list answers -1. That and a failed fill both end here without
        // marking a change.
        if (slot < 0 || !FillFontChoice(document, kQuickFontTable, slot, choice.styleFlags, &choice))
            return 1;
        choice.table = kQuickFontTable;
        ShowFontControls(dialog, controls);
        Changed();
        return 1;
    }
    case kSelectFace:
    {
        if (code != win::BN_CLICKED || !document)
            return 0;
        if (!ChooseWinFontForDialog(document, dialog, &choice))
            return 1;
        // Objects refer to a font by table and slot, so the face is registered with the document
        // before the choice can point at it. A negative slot skips the fill.
        const int slot = AddDocumentFont(document, &font, 0, 0);
        if (slot >= 0)
        {
            FillFontChoice(document, kWinFontTable, slot, choice.styleFlags, &choice);
            choice.logfont.lfUnderline = font.lfUnderline;
            choice.logfont.lfHeight = font.lfHeight;
        }
        choice.table = kWinFontTable;
        ShowFontControls(dialog, controls);
        Changed();
        return 1;
    }
    default:
        return 0;
    }
}

// Returns 0 for a scroll bar that is not one of the two height spinners, and 1 for theirs even
// when nothing moves.
int FontControlsScroll(win::HWND dialog, FontControls* controls, win::HWND bar, int request)
{
    const int id = win::GetDlgCtrlID(bar);
    if (id != kHeightSpinWhole && id != kHeightSpinFraction)
        return 0;
    // Height is editable for WinFonts only. Other requests, such as the end-of-scroll notice that
    // follows each click, must not step the value again.
    if (controls->choice->table != kWinFontTable ||
        (request != win::SB_LINEUP && request != win::SB_LINEDOWN))
        return 1;
    // The step changes the text of the field, so the height is read back from it to keep the
    // LOGFONT in line with what is shown.
    StepDecimalField(dialog, bar, request == win::SB_LINEDOWN);
    ReadFontHeight(dialog, controls->choice);
    Changed();
    return 1;
}

namespace
{
win::INT_PTR SelectFontDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the pointer. Windows sends some messages earlier, which is
    // why the handlers below test it.
    auto* controls = reinterpret_cast<FontControls*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_SELECT_FONT, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        controls = reinterpret_cast<FontControls*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        if (!controls || !controls->choice)
        {
            // Without a choice there is nothing to edit, and the later handlers would dereference
            // null, so the dialog closes as cancelled.
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        ApplyFlatButtons(dialog);
        win::ShowWindow(win::GetDlgItem(dialog, kSavePreferences),
                        gFontDialogForObject ? win::SW_HIDE : win::SW_SHOW);
        gSaveFontPreferences = 1;
        gFontChoiceChanged = 0;
        ShowFontControls(dialog, controls);
        return 1;
    case win::WM_VSCROLL:
        if (!controls)
            return 0;
        return FontControlsScroll(dialog, controls, reinterpret_cast<win::HWND>(lParam),
                                  win::LOWORD(wParam));
    case win::WM_COMMAND:
    {
        if (!controls)
            return 0;
        const int id = win::LOWORD(wParam);
        if (id == win::IDOK)
        {
            // Typed text may not have been parsed yet, so OK reads the field a last time and
            // compares, marking a change only when the height really differs.
            const int before = controls->choice->logfont.lfHeight;
            ReadFontHeight(dialog, controls->choice);
            if (controls->choice->logfont.lfHeight != before)
                Changed();
            gSaveFontPreferences =
                win::IsDlgButtonChecked(dialog, kSavePreferences) == win::BST_CHECKED ? 1 : 0;
            win::EndDialog(dialog, kFontDialogOk);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        return FontControlsCommand(dialog, controls, id, win::HIWORD(wParam));
    }
    default:
        return 0;
    }
}

} // namespace

int RunSelectFontDialog(ScoreView* view, FontChoice* choice)
{
    if (!view || !view->document || !choice)
        return kFontDialogCancel;
    // The dialog works on a copy: only OK hands it back.
    FontChoice working = *choice;
    // This and the working copy live on the stack. The dialog holds plain pointers to them, which
    // is sound only because the call below is modal.
    FontControls controls;
    controls.view = view;
    controls.choice = &working;
    const win::INT_PTR result =
        RunModalDialogParam(view, nullptr, IDD_SELECT_FONT, SelectFontDlgProc,
                            reinterpret_cast<win::LPARAM>(&controls));
    // Any other result, including a dialog that could not be created, counts as cancel and leaves
    // the caller's choice alone.
    if (result != kFontDialogOk)
        return kFontDialogCancel;
    *choice = working;
    return kFontDialogOk;
}

namespace
{
constexpr int kTextMode = IDC_SET_IMAGE_TEXT_LINE;
constexpr int kSymbolMode = IDC_SET_IMAGE_SINGLE_SYMBOL;
constexpr int kTextEdit = IDC_SET_IMAGE_EDIT1711;
constexpr int kSymbolSample = IDC_SET_IMAGE_TEXT1203;
constexpr int kSelectSymbol = IDC_SET_IMAGE_SELECT_SYMBOL;
// The edit is limited to this many characters and the read buffers hold one more for the
// terminator.
constexpr int kMaxImageText = 512;

// State of one Set Image run. The dialog changes these fields freely, and only the OK branch of
// SetImageCommand writes them to the object.
struct SetImageRun
{
    FontControls controls;
    TextBearingObject* object = nullptr;
    // Decides whether OK stores the text or the glyph. Call ShowMode after changing it, so that
    // the visible controls agree.
    bool textMode = false;
    std::uint16_t glyph = 0;
    // Becomes the object's kMusicFontSubstitution flag on OK.
    bool substitution = false;
};

// The QuickFonts that hold music symbols.
bool IsMusicSymbolQuickFont(int slot)
{
    return slot >= 1 && slot <= 3;
}

// The choice becomes the document's font of that table and slot, shown;
// it is also the font the input-language rule starts from.
void TakeAlternativeFont(win::HWND dialog, SetImageRun* run, int winFont, int slot)
{
    FontChoice* choice = run->controls.choice;
    // The fill works on a copy, so a failure leaves the present choice intact.
    FontChoice filled = *choice;
    if (FillFontChoice(DocumentOf(&run->controls), winFont ? kWinFontTable : kQuickFontTable, slot,
                       choice->styleFlags, &filled))
        *choice = filled;
    // Setting the original font and the input charset to match this choice means
    // ApplyChosenFontToObject sees no difference and keeps the font, unless the input charset
    // changes afterwards.
    gTextFontOriginal = *choice;
    gInputCharset = choice->logfont.lfCharSet;
    ShowFontControls(dialog, &run->controls);
}

// Runs Select Symbol on a stand-in object carrying the glyph and font, so
// that only the Set Image OK changes the real object.
void SelectSymbol(win::HWND dialog, SetImageRun* run)
{
    FontChoice* choice = run->controls.choice;
    run->glyph = static_cast<std::uint16_t>(run->glyph & 0xFF);
    run->substitution = false;
    // Saved before the offered font is taken, so cancelling Select Symbol also brings back the
    // font that was there before the offer.
    const FontChoice saved = *choice;
    if (gSetImageAlternative.symbolGlyph != 0)
        TakeAlternativeFont(dialog, run, gSetImageAlternative.symbolWinFont, gSetImageAlternative.symbolSlot);
    TextBearingObject symbol;
    symbol.glyph = run->glyph;
    symbol.fontSlot = choice->slot;
    // The flag tells which table fontSlot counts in; without it the slot would be read as a
    // QuickFont.
    if (choice->table == kWinFontTable)
        symbol.flags |= TextBearingObject::kWinFont;
    // The target is put back right after the call, since it points to a local object that ceases
    // to exist when this function returns.
    TextBearingObject* const previous = gSymbolTarget;
    gSymbolTarget = &symbol;
    const std::uint8_t oldSlot = choice->slot;
    const int result = RunSelectSymbolDialog(run->controls.view, choice);
    gSymbolTarget = previous;
    if (result != kFontDialogOk)
    {
        *choice = saved;
        ShowFontControls(dialog, &run->controls);
        return;
    }
    ShowFontControls(dialog, &run->controls);
    if (choice->table == kQuickFontTable)
    {
        if (choice->slot != oldSlot)
            win::SendDlgItemMessage(dialog, IDC_SET_IMAGE_LIST1708, win::LB_SETCURSEL, choice->slot, 0);
        // Only QuickFont slots 1 to 3 turn substitution on. A WinFont leaves it off, as cleared at
        // the start.
        run->substitution = IsMusicSymbolQuickFont(choice->slot);
    }
    run->glyph = symbol.glyph;
    gFontChoiceChanged = 1;
}

void ShowGlyph(win::HWND dialog, const SetImageRun& run)
{
    // Only the low byte is shown, and a glyph of 0 gives an empty sample.
    const char sample[2] = {static_cast<char>(run.glyph & 0xFF), '\0'};
    win::SetDlgItemText(dialog, kSymbolSample, sample);
}

// Shows the controls of the current mode and hides the others. The focus moves last, to a control
// that has just been made visible.
void ShowMode(win::HWND dialog, SetImageRun* run)
{
    win::CheckRadioButton(dialog, kTextMode, kSymbolMode, run->textMode ? kTextMode : kSymbolMode);
    win::ShowWindow(win::GetDlgItem(dialog, kTextEdit), run->textMode ? win::SW_SHOW : win::SW_HIDE);
    for (int id : {kSymbolSample, kSelectSymbol})
        win::ShowWindow(win::GetDlgItem(dialog, id), run->textMode ? win::SW_HIDE : win::SW_SHOW);
    ShowGlyph(dialog, *run);
    win::SetFocus(win::GetDlgItem(dialog, run->textMode ? kTextEdit : kSelectSymbol));
}

// The text of the edit without trailing blanks and control characters.
void ReadImageText(win::HWND dialog, char* text, int size)
{
    win::GetDlgItemText(dialog, kTextEdit, text, size);
    std::size_t length = std::strlen(text);
    // The cast matters: where char is signed, accented letters above 127 would be negative and be
    // stripped as blanks. Text made only of blanks ends up empty.
    while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= ' ')
        text[--length] = '\0';
}

int SetImageCommand(win::HWND dialog, SetImageRun* run, int id, int code)
{
    ScoreDocument* document = DocumentOf(&run->controls);
    switch (id)
    {
    case kTextMode:
        // A click on the mode already active changes nothing, so text typed so far is not
        // overwritten.
        if (code != win::BN_CLICKED || run->textMode)
            return 1;
        if (run->substitution)
            run->glyph = static_cast<std::uint16_t>(run->glyph & 0xFF);
        run->substitution = false;
        // An offered text wins and brings its own font. Otherwise the edit starts with the glyph
        // as a single character, so 0x41 becomes "A".
        if (gSetImageAlternative.text != nullptr)
        {
            win::SetDlgItemText(dialog, kTextEdit, gSetImageAlternative.text);
            TakeAlternativeFont(dialog, run, gSetImageAlternative.textWinFont, gSetImageAlternative.textSlot);
        }
        else
        {
            const char single[2] = {static_cast<char>(run->glyph & 0xFF), '\0'};
            win::SetDlgItemText(dialog, kTextEdit, single);
        }
        run->textMode = true;
        ShowMode(dialog, run);
        return 1;
    case kSymbolMode:
        if (code != win::BN_CLICKED || !run->textMode)
            return 1;
        run->substitution = false;
        if (gSetImageAlternative.symbolGlyph != 0)
        {
            run->glyph = gSetImageAlternative.symbolGlyph;
            run->substitution = gSetImageAlternative.symbolSubstitution != 0;
            TakeAlternativeFont(dialog, run, gSetImageAlternative.symbolWinFont, gSetImageAlternative.symbolSlot);
        }
        else if (run->glyph == 0)
        {
            char text[kMaxImageText + 1] = {};
            win::GetDlgItemText(dialog, kTextEdit, text, sizeof text);
            run->glyph = static_cast<unsigned char>(text[0]);
        }
        run->textMode = false;
        ShowMode(dialog, run);
        return 1;
    case kSelectSymbol:
        if (code == win::BN_CLICKED)
        {
            SelectSymbol(dialog, run);
            ShowGlyph(dialog, *run);
        }
        return 1;
    case win::IDOK:
    {
        FontChoice* choice = run->controls.choice;
        // The height has to be read before the choice is copied to gTextFont, or typed digits
        // would miss the font that is applied.
        ReadFontHeight(dialog, choice);
        TextBearingObject* object = run->object;
        // The font follows the language the text was typed in.
        TextBearingObject* const edited = gEditedTextObject;
        // ApplyChosenFontToObject takes its object and font from globals, so they are lent for the
        // call: the font it settled on is copied back and the former edited object restored. When
        // the charsets agree it leaves the object's font slot alone, and the font then reaches the
        // caller only through the choice.
        gEditedTextObject = object;
        gTextFont = *choice;
        ApplyChosenFontToObject(document, dialog);
        *choice = gTextFont;
        gEditedTextObject = edited;
        if (run->textMode)
        {
            char text[kMaxImageText + 1] = {};
            ReadImageText(dialog, text, sizeof text);
            // The text pointer is looked at only when the flag says the object owns text. SetText
            // is skipped for identical text.
            const char* now = (object->flags & TextBearingObject::kOwnsText) ? object->text : nullptr;
            if (!now || std::strcmp(now, text) != 0)
                object->SetText(document, text);
        }
        else
        {
            object->ReleaseText(document);
            object->glyph = run->glyph;
        }
        // The flag is written both ways so that one left from an earlier symbol doesn't survive a
        // change to text or to another font.
        if (run->substitution)
            object->flags |= TextBearingObject::kMusicFontSubstitution;
        else
            object->flags &= static_cast<std::uint16_t>(~TextBearingObject::kMusicFontSubstitution);
        win::EndDialog(dialog, kFontDialogOk);
        return 1;
    }
    case win::IDCANCEL:
        win::EndDialog(dialog, kFontDialogCancel);
        return 1;
    default:
    {
        const int handled = FontControlsCommand(dialog, &run->controls, id, code);
        // Unlike Select Font, this dialog parses the height after each handled command once
        // something has changed, so the choice follows the typing.
        if (handled && gFontChoiceChanged)
            ReadFontHeight(dialog, run->controls.choice);
        return handled;
    }
    }
}

win::INT_PTR SetImageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam)
{
    auto* run = reinterpret_cast<SetImageRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_SET_IMAGE, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
    {
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<SetImageRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        if (!run || !run->object || !run->controls.choice)
        {
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        ApplyFlatButtons(dialog);
        gFontChoiceChanged = 0;
        gTextFontOriginal = *run->controls.choice;
        ShowFontControls(dialog, &run->controls);
        TextBearingObject* object = run->object;
        // Owning text selects text mode, anything else symbol mode. ShowMode comes last in this
        // branch because it reads these fields.
        run->textMode = (object->flags & TextBearingObject::kOwnsText) != 0;
        run->glyph = object->glyph;
        run->substitution = (object->flags & TextBearingObject::kMusicFontSubstitution) != 0;
        win::SendDlgItemMessage(dialog, kTextEdit, win::EM_LIMITTEXT, kMaxImageText, 0);
        if (run->textMode && object->text)
            win::SetDlgItemText(dialog, kTextEdit, object->text);
        ShowMode(dialog, run);
        // The focus is placed.
        return 0;
    }
    case win::WM_VSCROLL:
        if (!run)
            return 0;
        return FontControlsScroll(dialog, &run->controls, reinterpret_cast<win::HWND>(lParam),
                                  win::LOWORD(wParam));
    case win::WM_COMMAND:
        if (!run)
            return 0;
        return SetImageCommand(dialog, run, win::LOWORD(wParam), win::HIWORD(wParam));
    default:
        return 0;
    }
}
} // namespace

// On OK the object has already been changed by the dialog when this returns, and the caller's
// choice receives the final font. Any missing argument counts as cancel.
int RunSetImageWindow(ScoreView* view, TextBearingObject* object, FontChoice* choice)
{
    if (!view || !view->document || !object || !choice)
        return kFontDialogCancel;
    FontChoice working = *choice;
    SetImageRun run;
    run.controls.view = view;
    run.controls.choice = &working;
    run.object = object;
    // The input locale's record is the dialog's while it runs.
    const std::uint8_t inputCharset = gInputCharset;
    const win::INT_PTR result = RunModalDialogParam(view, nullptr, IDD_SET_IMAGE, SetImageDlgProc,
                                                    reinterpret_cast<win::LPARAM>(&run));
    gInputCharset = inputCharset;
    // The offer holds for one run only.
    gSetImageAlternative = SetImageAlternative{};
    if (result != kFontDialogOk)
        return kFontDialogCancel;
    *choice = working;
    return kFontDialogOk;
}

namespace
{
// Layout units of a height in the view's device pixels: through the view's
// drawing context when it is open, else by the zoom (zoom / 128 pixels a
// unit).
int DeviceHeight(ScoreView* view, int units)
{
    int pixels = std::abs(view->viewDC.LogicalToDeviceY(units));
    // The zoom path also covers a height that the drawing context rounds to 0. At zoom 64, 200
    // units give 200 * 64 / 128 = 100 pixels; the wide product avoids overflow.
    if (pixels <= 0)
        pixels = static_cast<int>(static_cast<long long>(std::abs(units)) * view->zoom / 128);
    return pixels;
}

// The height of "W" in the font selected into the DC, or 0.
int MeasureW(win::HDC dc)
{
    win::SIZE size{};
    // The extent's cy is the height of the font's cell, not of the letter, so it can be compared
    // between two fonts.
    return dc && win::GetTextExtentPoint32(dc, "W", 1, &size) ? size.cy : 0;
}
} // namespace

// Clearing the handle makes a second call harmless. The font must no longer be in use by an edit
// window when it is deleted.
void DeleteInPlaceEditFont()
{
    if (gInPlaceEditFont)
        win::DeleteObject(gInPlaceEditFont);
    gInPlaceEditFont = nullptr;
}

// Makes the font for editing text on top of the score. The global owns the returned handle: it
// lasts until the next call or DeleteInPlaceEditFont, and callers must not delete it. The old font
// goes even when null is returned; a maximum of 0 or less means no limit.
win::HFONT CreateInPlaceEditFont(ScoreView* view, FontChoice* choice, int maximum)
{
    DeleteInPlaceEditFont();
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !choice)
        return nullptr;
    FontChoice filled = *choice;
    if (FillFontChoice(document, choice->table, choice->slot, choice->styleFlags, &filled))
    {
        filled.styleFlags = choice->styleFlags;
        *choice = filled;
    }
    win::LOGFONTA font = choice->logfont;
    // At least 1, because GDI takes a height of 0 as a request for its default size.
    const int h = std::max(1, DeviceHeight(view, std::abs(font.lfHeight)));

    // The view's own font for the object measures w, a window font of
    // height h measures d: their ratio corrects h for how the view scales.
    int w = 0;
    if (gEditedTextObject && view->viewDC.attributeDC())
        if (win::HFONT viewFont = FontForStyle(view, gEditedTextObject))
        {
            const win::HDC attribute = view->viewDC.attributeDC();
            // The former font is selected back before anything else happens, as the view goes on
            // using this context.
            const win::HGDIOBJ old = win::SelectObject(attribute, viewFont);
            const int measured = MeasureW(attribute);
            win::SelectObject(attribute, old);
            w = measured > 0 ? DeviceHeight(view, measured) : 0;
        }
    int d = 0;
    // The probe is made at height h and measured in the edit window's own context, so that d tells
    // how tall that request really comes out there.
    font.lfHeight = -h;
    if (win::HDC own = win::GetDC(view->window))
    {
        if (win::HFONT probe = win::CreateFontIndirect(&font))
        {
            const win::HGDIOBJ old = win::SelectObject(own, probe);
            d = MeasureW(own);
            win::SelectObject(own, old);
            win::DeleteObject(probe);
        }
        win::ReleaseDC(view->window, own);
    }
    // For h = 20, w = 30 and d = 24 the height becomes 30 * 20 / 24 = 25. If either measurement is
    // missing, h is used uncorrected.
    int height = w > 0 && d > 0 ? static_cast<int>(static_cast<long long>(w) * h / d) : h;
    if (maximum > 0 && height > maximum)
        height = maximum;
    font.lfHeight = -std::max(1, height);
    gInPlaceEditFont = win::CreateFontIndirect(&font);
    return gInPlaceEditFont;
}

// Reconciles gTextFont with the charset the user typed in, then writes the result to
// gEditedTextObject. With equal charsets only the language is recorded. The window serves just
// ChooseInputFont.
void ApplyChosenFontToObject(ScoreDocument* document, win::HWND editWindow)
{
    TextBearingObject* object = gEditedTextObject;
    if (!object || !document)
        return;
    if (gInputCharset != gTextFont.logfont.lfCharSet)
    {
        // Example: with chosen charset 0 and input 204, an original font of charset 204 is simply
        // taken back; if the original is 0 as well, a new face is looked up for 204.
        if (gInputCharset != gTextFontOriginal.logfont.lfCharSet)
        {
            // A face for what was typed, registered as a WinFont.
            const int objectCharset = gTextFont.logfont.lfCharSet;
            // The face name is copied out because ChooseInputFont also receives the LOGFONT it
            // came from by pointer. Copying one byte less than the size keeps the terminator.
            char entryFace[win::LF_FACESIZE] = {};
            std::memcpy(entryFace, gTextFont.logfont.lfFaceName, sizeof entryFace - 1);
            ChooseInputFont(editWindow, &gTextFont.logfont, objectCharset, entryFace);
            const int slot = AddDocumentFont(document, &gTextFont.logfont, 0, 0);
            // If the font could not be registered, the table and slot keep their former values.
            if (slot >= 0)
            {
                gTextFont.table = kWinFontTable;
                gTextFont.slot = static_cast<std::uint8_t>(slot);
            }
        }
        else
        {
            gTextFont = gTextFontOriginal;
        }
        if (gTextFont.table == kWinFontTable)
            object->flags |= TextBearingObject::kWinFont;
        else
            object->flags &= static_cast<std::uint16_t>(~TextBearingObject::kWinFont);
        // Slot and table flag are stored as a pair, since the slot means nothing without its
        // table.
        object->fontSlot = gTextFont.slot;
        object->charset = gInputCharset;
    }
    // Recorded even when the font stayed the same; only the low 16 bits are kept.
    object->language = static_cast<std::uint16_t>(gInputLanguage);
}
