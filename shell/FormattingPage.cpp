/*
 * Runs the property page for a score's engraving and spacing flags. FormattingPageProc shows the
 * document's previousSettings when the page opens; on apply, ReadChoice gathers the controls into
 * a FormattingChoice, and StoreFormattingChoice merges it into each settings block under masks, so
 * bits the page does not own survive. gEditingDefaults decides the targets: without it the
 * document's settings are written too, with it the hidden "save as default" box stays checked so
 * that every apply reaches the defaults.
 */
#include "shell/FormattingPage.h"

#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MusicMetricsPages.h"
#include "shell/ProgressDialog.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/messages.h"
#include "win/window.h"

namespace
{
constexpr int kFormattingPage = IDD_FORMATTING;
constexpr int kSaveAsDefault = IDC_FORMATTING_SAVE_AS_DEFAULT_FOR_NEW;
constexpr int kProportional = IDC_FORMATTING_PROPORTIONAL;
constexpr int kEngraver = IDC_FORMATTING_ENGRAVER;
constexpr int kCancelNone = IDC_FORMATTING_NONE;
constexpr int kCancelLeft = IDC_FORMATTING_LEFT_OF_BARLINE;
constexpr int kCancelRight = IDC_FORMATTING_RIGHT_OF_BARLINE;
constexpr int kApplyAction = 1;
constexpr int kSetActiveAction = 4;
constexpr int kHelpAction = 998;

// The bits this page owns; bit 0 of the engraving flags is not among them and is kept.
constexpr std::uint8_t kFormattingMask = 0xFE;
constexpr std::uint8_t kLyricsBit = 0x80;
// Bits 0 to 6: the four boxes below, the engraver bit 0 and the two cancel bits.
constexpr std::uint16_t kSpacingMask = 0x7F;
// A two-bit field in bits 4 and 5: 0 is none, 1 (0x10) left of the barline, 2 (0x20) right of it.
constexpr std::uint16_t kCancelMask = 0x30;

// Ties a check box to its bit, so that showing and reading the page walk the same table and cannot
// disagree.
struct FlagBox
{
    int id;
    unsigned bit;
};
// Slash Grace Notes (bit 4) is in the template but hidden: its bit is kept.
constexpr FlagBox kFormattingBoxes[] = {
    {IDC_FORMATTING_EXTEND_MEASURES, 0x02},        {IDC_FORMATTING_BEAMING, 0x04},
    {IDC_FORMATTING_RESTS_IN_EMPTY_MEASURES, 0x08}, {IDC_FORMATTING_FLIP_ACCENTS_WITH_NOTES, 0x20},
    {IDC_FORMATTING_HIDE_TABLATURE_STEMS, 0x40},   {IDC_FORMATTING_LYRICS, 0x80},
};
constexpr FlagBox kSpacingBoxes[] = {
    {IDC_FORMATTING_SPACE_ACCIDENTALS, 0x02},
    {IDC_FORMATTING_SPACE_LYRICS, 0x04},
    {IDC_FORMATTING_SPREAD_SPACE_CHANGES, 0x08},
    {IDC_FORMATTING_SPACE_TIES, 0x40},
};

bool Checked(win::HWND page, int id)
{
    return win::IsDlgButtonChecked(page, id) == win::BST_CHECKED;
}

void Check(win::HWND page, int id, bool on)
{
    win::CheckDlgButton(page, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

void ShowFlags(win::HWND page, const DocumentSettings& block)
{
    for (const FlagBox& box : kFormattingBoxes)
        Check(page, box.id, (block.engravingFlags & box.bit) != 0);
    Check(page, IDC_FORMATTING_SLASH_GRACE_NOTES, (block.engravingFlags & 0x10) != 0);
    for (const FlagBox& box : kSpacingBoxes)
        Check(page, box.id, (block.layoutFlags & box.bit) != 0);
    const bool engraver = (block.layoutFlags & 1) != 0;
    win::CheckRadioButton(page, kProportional, kEngraver, engraver ? kEngraver : kProportional);
    // A field value of 3 is shown as "right" as well, and applying the page then stores it as 2.
    const int cancel = (block.layoutFlags & kCancelMask) >> 4;
    win::CheckRadioButton(page, kCancelNone, kCancelRight,
                          cancel == 0 ? kCancelNone : cancel == 1 ? kCancelLeft : kCancelRight);
}

// The page's controls; the hidden Slash Grace Notes bit is taken from the
// block being edited.
FormattingChoice ReadChoice(win::HWND page, const DocumentSettings& block)
{
    FormattingChoice choice;
    // Starts from the block's own bit 0x10, since no box in the table carries it; without this,
    // applying would clear it.
    choice.formatting = static_cast<std::uint8_t>(block.engravingFlags & 0x10);
    for (const FlagBox& box : kFormattingBoxes)
        if (Checked(page, box.id))
            choice.formatting = static_cast<std::uint8_t>(choice.formatting | box.bit);
    for (const FlagBox& box : kSpacingBoxes)
        if (Checked(page, box.id))
            choice.spacing = static_cast<std::uint16_t>(choice.spacing | box.bit);
    if (Checked(page, kEngraver))
        choice.spacing |= 1;
    if (Checked(page, kCancelLeft))
        choice.spacing |= 0x10;
    else if (!Checked(page, kCancelNone))
        choice.spacing |= 0x20;
    return choice;
}

void ShowWizardButtons(win::HWND page)
{
    if (gNewScoreWizard)
        win::SendMessage(win::GetParent(page), win::PSM_SETWIZBUTTONS, 0,
                         win::PSWIZB_BACK | win::PSWIZB_NEXT);
}

// Needs a view with a document, which FormattingPageProc checks before the call.
void Apply(win::HWND page, ScoreView* view)
{
    ScoreDocument* document = view->document;
    DocumentSettings& block = document->previousSettings;
    const FormattingChoice choice = ReadChoice(page, block);
    StoreFormattingChoice(choice, &block, false);
    if (!gEditingDefaults)
        StoreFormattingChoice(choice, &document->settings, false);
    if (Checked(page, kSaveAsDefault))
    {
        // The last argument keeps the defaults' own lyrics bit, whatever the page shows.
        StoreFormattingChoice(choice, &gDefaultDocumentSettings, true);
        // Both default blocks are made equal before the save is called.
        gEditDocumentSettings = gDefaultDocumentSettings;
        SaveDocumentDefaults();
        // Unchecked again so that a later apply does not overwrite the defaults unasked; while
        // defaults are edited it must stay checked.
        if (!gEditingDefaults)
            Check(page, kSaveAsDefault, false);
    }
    SetPropertyPageChanged(page, false);
}
} // namespace

// Replaces only the masked bits. With engraving flags 0x81 and a choice of 0x06, the mask 0xFE
// gives 0x07; with defaultsOnly the mask is 0x7E, the lyrics bit 0x80 stays, and the result is
// 0x87.
void StoreFormattingChoice(const FormattingChoice& choice, DocumentSettings* block, bool defaultsOnly)
{
    std::uint8_t mask = kFormattingMask;
    if (defaultsOnly)
        mask = static_cast<std::uint8_t>(mask & ~kLyricsBit);
    block->engravingFlags =
        static_cast<std::uint8_t>((block->engravingFlags & ~mask) | (choice.formatting & mask));
    block->layoutFlags =
        static_cast<std::uint16_t>((block->layoutFlags & ~kSpacingMask) | (choice.spacing & kSpacingMask));
}

win::INT_PTR FormattingPageProc(win::HWND page, win::UINT msg, win::WPARAM, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    int command = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        // Without a document there is nothing to show, so the dialog ends with result 2 before any
        // control is filled.
        if (!view || !view->document)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        // The box is hidden but checked, because Apply reads it to decide whether the defaults are
        // saved.
        if (gEditingDefaults)
        {
            Check(page, kSaveAsDefault, true);
            win::ShowWindow(win::GetDlgItem(page, kSaveAsDefault), win::SW_HIDE);
        }
        ShowWizardButtons(page);
        ShowFlags(page, view->document->previousSettings);
        HideHelpButtonIfNoHelp(page, nullptr);
        return 1;
    case win::WM_HELP:
        return HelpForControl(page, kFormattingPage, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    default:
        return 0;
    }
    // Notifications can arrive without a view, and Apply follows both pointers unchecked.
    if (!view || !view->document)
        return 0;
    switch (command)
    {
    case kSetActiveAction:
        // Records this page as the last one used each time it becomes active.
        gLastPrefsPage = kFormattingPage;
        ShowWizardButtons(page);
        if (gEditingDefaults)
            Check(page, kSaveAsDefault, true);
        return 0;
    case kApplyAction:
        Apply(page, view);
        return 1;
    case kHelpAction:
        // The sheet's help request does nothing on this page.
        return 1;
    default:
        return 0;
    }
}

SheetPage gFormattingSheetPage = SheetPage::SheetPageWithIcon(kFormattingPage, FormattingPageProc, IDI_SHEET_FORMATTING);
