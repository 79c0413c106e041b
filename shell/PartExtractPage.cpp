/*
 * Keeps an extracted part's layout source and the items it copies in one byte of the document
 * settings, extractionFlags. WM_INITDIALOG unpacks the byte into the buttons with Show, and the
 * apply action packs the buttons back with Read. Notifications and button clicks are first reduced
 * to one command number, which a second switch then handles. Apply can also copy the page's bits
 * into the defaults for new documents and save them. The view is looked up again at each message,
 * and commands are ignored while it has no document.
 */
#include "shell/PartExtractPage.h"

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
#include "view/PartExtraction.h"
#include "view/ScoreView.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/messages.h"
#include "win/window.h"

#include <cstdint>

namespace
{
constexpr int kPartExtractPage = 630;
// Action codes from PropertyPageNotifyAction. They go through the same switch as the control ids
// of WM_COMMAND, so a control of this page must not have one of these numbers as its id.
constexpr int kPartExtractPageApplyAction = 1;
constexpr int kPartExtractPageSetActiveAction = 4;
constexpr int kPartExtractPageHelpAction = 998;
// Bits 0 to 5 of the extraction byte are the page's.
constexpr std::uint8_t kPageBits = 0x3F;

// The sources exclude one another: each is a whole value under kSourceMask, not a bit of its own,
// so it has to be compared and replaced through the mask.
struct SourceButton
{
    int id;
    std::uint8_t source;
};
constexpr SourceButton kSources[] = {
    {IDC_PART_EXTRACT_LOAD_FROM_TEMPLATE_FILE, ExtractionBits::kFromTemplate},
    {IDC_PART_EXTRACT_COPY_FROM_MASTER_SCORE, ExtractionBits::kFromMaster},
    {IDC_PART_EXTRACT_USE_NEW_FILE_DEFAULTS, ExtractionBits::kFromDefaults}};

struct OptionBox
{
    int id;
    std::uint8_t bit;
};
// The boxes the template has; a box it lacks keeps its bit.
constexpr OptionBox kOptions[] = {
    {IDC_PART_EXTRACT_COPY_MASTER_PAGE_ITEMS, ExtractionBits::kMasterPageItems},
    {IDC_PART_EXTRACT_COPY_PAGE_ONE_ITEMS, ExtractionBits::kPageOneItems},
    {IDC_EXTRACT_PART_LAYOUT_AUTO_GENERATE_MMRS, ExtractionBits::kAutoRests},
    {IDC_EXTRACT_PART_LAYOUT_AUTO_DETECT_END_OF_PART, ExtractionBits::kAutoEnd}};

bool PartExtractPageChecked(win::HWND page, int id)
{
    return win::IsDlgButtonChecked(page, id) == win::BST_CHECKED;
}

void Show(win::HWND page, std::uint8_t flags)
{
    for (const SourceButton& b : kSources)
        win::CheckDlgButton(page, b.id,
                            (flags & ExtractionBits::kSourceMask) == b.source ? win::BST_CHECKED
                                                                              : win::BST_UNCHECKED);
    for (const OptionBox& o : kOptions)
        if (win::GetDlgItem(page, o.id))
            win::CheckDlgButton(page, o.id, (flags & o.bit) ? win::BST_CHECKED : win::BST_UNCHECKED);
}

// Starts from the stored flags and changes just what the page can show. With no source button
// checked the old source stays, and a missing option box leaves its bit alone.
std::uint8_t Read(win::HWND page, std::uint8_t flags)
{
    for (const SourceButton& b : kSources)
        if (PartExtractPageChecked(page, b.id))
            flags = static_cast<std::uint8_t>((flags & ~ExtractionBits::kSourceMask) | b.source);
    for (const OptionBox& o : kOptions)
        if (win::GetDlgItem(page, o.id))
            flags = static_cast<std::uint8_t>(PartExtractPageChecked(page, o.id) ? flags | o.bit
                                                                                 : flags & ~o.bit);
    return flags;
}

void Apply(win::HWND page, ScoreView* view)
{
    std::uint8_t& flags = view->document->settings.extractionFlags;
    flags = Read(page, flags);
    if (PartExtractPageChecked(page, IDC_PART_EXTRACT_SAVE_AS_DEFAULT_FOR_NEW))
    {
        std::uint8_t& defaults = gDefaultDocumentSettings.extractionFlags;
        // The top two bits of the defaults are not this page's and stay. With defaults 0xC2 and
        // flags 0x15 the result is (0xC2 & 0xC0) | 0x15 = 0xD5.
        defaults = static_cast<std::uint8_t>((defaults & ~kPageBits) | (flags & kPageBits));
        gEditDocumentSettings = gDefaultDocumentSettings;
        SaveDocumentDefaults();
        // Saving defaults is a one-time request, so the box is cleared and the next Apply leaves
        // them alone. While the defaults themselves are edited the hidden box stays checked, and
        // each Apply saves.
        if (!gEditingDefaults)
            win::CheckDlgButton(page, IDC_PART_EXTRACT_SAVE_AS_DEFAULT_FOR_NEW, win::BST_UNCHECKED);
    }
}
} // namespace

win::INT_PTR PartExtractPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    int command = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        if (gEditingDefaults)
        {
            win::CheckDlgButton(page, IDC_PART_EXTRACT_SAVE_AS_DEFAULT_FOR_NEW, win::BST_CHECKED);
            win::ShowWindow(win::GetDlgItem(page, IDC_PART_EXTRACT_SAVE_AS_DEFAULT_FOR_NEW),
                            win::SW_HIDE);
        }
        // In the new-score wizard this page offers Finish besides Back and Next.
        if (gNewScoreWizard)
            win::SendMessage(win::GetParent(page), win::PSM_SETWIZBUTTONS, 0,
                             win::PSWIZB_BACK | win::PSWIZB_NEXT | win::PSWIZB_FINISH);
        Show(page, view->document->settings.extractionFlags);
        HideHelpButtonIfNoHelp(page, nullptr);
        return 1;
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        command = win::LOWORD(wParam);
        break;
    default:
        return 0;
    }
    if (!view || !view->document)
        return 0;
    switch (command)
    {
    case kPartExtractPageSetActiveAction:
        gLastPrefsPage = kPartExtractPage;
        return 0;
    case kPartExtractPageApplyAction:
        Apply(page, view);
        SetPropertyPageChanged(page, false);
        return 1;
    case kPartExtractPageHelpAction:
        return HelpForControl(page, kPartExtractPage, nullptr);
    case IDC_PART_EXTRACT_LOAD_FROM_TEMPLATE_FILE:
    case IDC_PART_EXTRACT_COPY_FROM_MASTER_SCORE:
    case IDC_PART_EXTRACT_USE_NEW_FILE_DEFAULTS:
    case IDC_PART_EXTRACT_COPY_MASTER_PAGE_ITEMS:
    case IDC_PART_EXTRACT_COPY_PAGE_ONE_ITEMS:
        SetPropertyPageChanged(page, true);
        return 1;
    default:
        return 0;
    }
}

SheetPage gPartExtractSheetPage(kPartExtractPage, PartExtractPageProc);
