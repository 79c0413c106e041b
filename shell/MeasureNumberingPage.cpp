/*
 * Runs the property page for measure numbers: which measures carry them, their place, offsets,
 * frame and font. Clicks on the radio buttons write at once into the document's previousSettings,
 * while the interval, the typed offsets, the show-changes box and the chosen font reach it in
 * Apply. Apply then copies the whole numbering block to the live settings and, on request, to the
 * defaults. The global gNumbering, reset by WM_INITDIALOG, carries the font choice and the change
 * flags between messages and keeps the page's own filling from counting as edits.
 */
#include "shell/MeasureNumberingPage.h"

#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/MeasurementFields.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MusicMetricsPages.h"
#include "shell/ProgressDialog.h"
#include "text/FontDialogs.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kMeasureNumberingPage = 629;
constexpr int kHelpKey = 863;
// These three ids must stay consecutive: the stored value 0 to 2 is computed as the distance from
// kNone.
constexpr int kNone = 1110;
constexpr int kEachSystem = 1111;
constexpr int kEvery = 1112;
// Centered and right of barline are stored as 0 and 1 by their distance from kCentered. Left of
// staff has an id far away and is handled apart, as 2.
constexpr int kCentered = 1113;
constexpr int kRightOfBarline = 1114;
constexpr int kLeftOfStaff = 3336;
constexpr int kSelectFont = 1119;
constexpr int kIntervalBar = 1120;
constexpr int kInterval = 1121;
// Consecutive as well: the distance from the first id is the stored numberingCounts.
constexpr int kManuscriptMeasures = 1122;
constexpr int kSystemMeasures = 1123;
constexpr int kShowChanges = 3187;
// The four ids from here to kFrameRoundBox map to 0 to 3, kept in bits 1 and 2 of numberingStyle;
// bit 0 belongs to the show-changes box.
constexpr int kFrameNormal = 3337;
constexpr int kFrameRoundBox = 3340;
constexpr int kHorizontal = 1206;
constexpr int kVertical = 1222;
constexpr int kSaveAsDefault = 3451;
// Results of PropertyPageNotifyAction. They go through the same switch as the control ids in
// MeasureNumberingPageProc, so no control handled there may share their values.
constexpr int kApplyAction = 1;
constexpr int kSetActiveAction = 4;
constexpr int kHelpAction = 998;
// The offset arrows stop at this whole part: offsets may be negative.
constexpr int kOffsetLowerLimit = -99;

struct NumberingPageState
{
    // The font as of the last Apply, or of the opening of the page; Apply writes a font only when
    // current differs from it.
    FontChoice initial;
    FontChoice current;
    // Set while ShowBlock fills the controls, so that the notifications this causes are dropped.
    bool initialising = false;
    // Makes Apply store the new font in the default settings too, even when the save-as-default
    // box is clear.
    bool quickFontsChanged = false;
    bool changed = false;
};
NumberingPageState gNumbering;

bool MeasureNumberingPageChecked(win::HWND page, int id)
{
    return win::IsDlgButtonChecked(page, id) == win::BST_CHECKED;
}

// Limits the value before narrowing it, since a plain cast would wrap: 40000 gives 32767 here, not
// -25536.
std::int16_t ClampOffset(std::int32_t value)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, -32768, 32767));
}

void ShowOffsets(win::HWND page, const DocumentSettings& block)
{
    char text[16];
    win::SetDlgItemText(page, kHorizontal, FormatFixed128(ClampOffset(block.numberOffsetX), text, sizeof text));
    win::SetDlgItemText(page, kVertical, FormatFixed128(ClampOffset(block.numberOffsetY), text, sizeof text));
}

// Kind 0 turns off all the details, any other kind turns on place, offsets, font and frame, and
// only kind 2 also turns on the interval and what it counts.
void EnableForNumbering(win::HWND page, const DocumentSettings& block)
{
    const win::BOOL shown = block.measureNumbering != 0;
    const win::BOOL every = block.measureNumbering == 2;
    // The four bare ids are the offset arrows that StepOffset serves.
    EnableDlgItems(page, shown,
                   {kShowChanges, kSelectFont, kCentered, kRightOfBarline, kLeftOfStaff, kHorizontal, kVertical,
                    1204, 1205, 1220, 1221});
    for (int id = kFrameNormal; id <= kFrameRoundBox; ++id)
        win::EnableWindow(win::GetDlgItem(page, id), shown);
    EnableDlgItems(page, every, {kManuscriptMeasures, kSystemMeasures, kInterval, kIntervalBar});
}

// Fills the page from the block. Stored values above the last choice are limited to it, so that
// the computed id stays inside its button group.
void ShowBlock(win::HWND page, const DocumentSettings& block)
{
    gNumbering.initialising = true;
    win::CheckRadioButton(page, kNone, kEvery, kNone + std::min<int>(block.measureNumbering, 2));
    const int place = block.numberingPlace == 2 ? kLeftOfStaff : kCentered + std::min<int>(block.numberingPlace, 1);
    // Set one by one, because CheckRadioButton works on an unbroken range of ids and the third
    // button lies outside it.
    for (int id : {kCentered, kRightOfBarline, kLeftOfStaff})
        win::CheckDlgButton(page, id, id == place ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckRadioButton(page, kManuscriptMeasures, kSystemMeasures,
                          kManuscriptMeasures + std::min<int>(block.numberingCounts, 1));
    win::CheckDlgButton(page, kShowChanges, (block.numberingStyle & 1) ? win::BST_CHECKED : win::BST_UNCHECKED);
    // A style of 5 checks the show-changes box through bit 0 and, with (5 >> 1) & 3 = 2, picks the
    // third frame button.
    win::CheckRadioButton(page, kFrameNormal, kFrameRoundBox, kFrameNormal + ((block.numberingStyle >> 1) & 3));
    win::SetDlgItemInt(page, kInterval, block.numberingInterval, 0);
    ShowOffsets(page, block);
    gNumbering.initialising = false;
}

// The font slot record of the choice's table and slot, as the settings keep it.
void CopyFontRecord(ScoreDocument* document, const FontChoice& choice, DocumentSettings* to)
{
    // A slot out of range leaves the record in the settings as it was.
    if (choice.slot >= ScoreDocument::kFontSlots)
        return;
    std::int32_t reference = -1;
    std::uint16_t uses = 0;
    const char* name = "";
    if (choice.table == kWinFontTable)
    {
        const FontSlotRecord& slot = document->fontSlots[choice.slot];
        reference = slot.fontReference;
        uses = slot.uses;
        name = slot.name;
    }
    else
    {
        // A text style supplies no use count here, so uses stays 0.
        const TextStyleRecord& style = document->textStyles[choice.slot];
        reference = style.fontReference;
        name = style.name;
    }
    to->numberFontReference = static_cast<std::uint32_t>(reference);
    to->numberFontUses = uses;
    // Clearing the whole buffer first, then copying at most one byte less than its size, keeps the
    // name terminated even when it is cut.
    std::memset(to->numberFontName, 0, sizeof to->numberFontName);
    std::strncpy(to->numberFontName, name, sizeof to->numberFontName - 1);
}

// Two choices are the same font when table and slot agree; nothing else in them is compared.
bool SameFont(const FontChoice& a, const FontChoice& b)
{
    return a.table == b.table && a.slot == b.slot;
}

// Brings the block up to date from the controls, then copies it onwards. The order matters:
// CopyMeasureNumbering must come after the last field is read, or the live settings would get old
// values.
void Apply(win::HWND page, ScoreView* view)
{
    ScoreDocument* document = view->document;
    DocumentSettings& block = document->previousSettings;
    // A checked save-as-default box is reason enough to go on, even with nothing edited.
    if (!gNumbering.changed && SameFont(gNumbering.current, gNumbering.initial) &&
        !MeasureNumberingPageChecked(page, kSaveAsDefault))
        return;
    if (!SameFont(gNumbering.current, gNumbering.initial))
    {
        block.numberFontIsSlot = gNumbering.current.table;
        block.numberFontSlot = gNumbering.current.slot;
        CopyFontRecord(document, gNumbering.current, &block);
        // Only the font goes to the defaults here; the other numbering settings follow when the
        // save-as-default box is checked.
        if (gNumbering.quickFontsChanged)
        {
            DocumentSettings& d = gDefaultDocumentSettings;
            d.numberFontIsSlot = block.numberFontIsSlot;
            d.numberFontSlot = block.numberFontSlot;
            d.numberFontReference = block.numberFontReference;
            d.numberFontUses = block.numberFontUses;
            std::memcpy(d.numberFontName, block.numberFontName, sizeof d.numberFontName);
            SaveQuickFontDefaults();
        }
    }
    SetDocumentModified(document);
    // Replaces bit 0 and keeps the frame bits, which OnCommand has already written.
    block.numberingStyle = static_cast<std::uint8_t>(
        (block.numberingStyle & ~1) | (MeasureNumberingPageChecked(page, kShowChanges) ? 1 : 0));
    // An entry of 300 is stored as 255, since the field is one byte; text that is no number is
    // stored as 0.
    block.numberingInterval =
        static_cast<std::uint8_t>(std::min<win::UINT>(win::GetDlgItemInt(page, kInterval, nullptr, 0), 255));
    char text[9] = {};
    win::GetDlgItemText(page, kHorizontal, text, sizeof text);
    block.numberOffsetX = ParseFixed128(text);
    win::GetDlgItemText(page, kVertical, text, sizeof text);
    block.numberOffsetY = ParseFixed128(text);
    CopyMeasureNumbering(block, &document->settings);
    if (MeasureNumberingPageChecked(page, kSaveAsDefault))
    {
        // The defaults take the numbering fields alone, and the copy being edited is then made
        // equal to them before saving.
        CopyMeasureNumbering(block, &gDefaultDocumentSettings);
        gEditDocumentSettings = gDefaultDocumentSettings;
        SaveDocumentDefaults();
        // While the defaults themselves are edited the box is hidden and must stay checked, so
        // that the next Apply saves them again.
        if (!gEditingDefaults)
            win::CheckDlgButton(page, kSaveAsDefault, win::BST_UNCHECKED);
    }
    // The applied font becomes the new point of comparison, so a second Apply does not write it
    // again.
    gNumbering.initial = gNumbering.current;
    gNumbering.changed = false;
}

void Changed(win::HWND page)
{
    gNumbering.changed = true;
    SetPropertyPageChanged(page, true);
}

// Finds the edit field from the arrow's id: an odd id steps hundredths and lies one below its
// field, an even id steps whole units and lies two below. So 1204 and 1205 both lead to 1206, and
// 1220 and 1221 to 1222.
void StepOffset(win::HWND page, int bar, int step)
{
    const bool hundredths = (bar & 1) != 0;
    const int edit = bar + (hundredths ? 1 : 2);
    char text[16] = {};
    win::GetDlgItemText(page, edit, text, sizeof text);
    StepFixed2Text(hundredths ? 0 : 1, text, sizeof text, step, kOffsetLowerLimit);
    win::SetDlgItemText(page, edit, text);
    win::InvalidateRect(win::GetDlgItem(page, edit), nullptr, 1);
}

// Handles button clicks by writing the block directly; the live settings wait for Apply. Gives 1
// when the command was one of its own, otherwise 0.
int OnCommand(win::HWND page, ScoreView* view, int command)
{
    ScoreDocument* document = view->document;
    DocumentSettings& block = document->previousSettings;
    if (command >= kNone && command <= kEvery)
    {
        block.measureNumbering = static_cast<std::uint8_t>(command - kNone);
        Changed(page);
        return 1;
    }
    if (command == kManuscriptMeasures || command == kSystemMeasures)
    {
        block.numberingCounts = static_cast<std::uint8_t>(command - kManuscriptMeasures);
        Changed(page);
        return 1;
    }
    if (command >= kFrameNormal && command <= kFrameRoundBox)
    {
        // The mask 6 clears bits 1 and 2. The last frame button gives 3, shifted to 6, and bit 0
        // is untouched.
        block.numberingStyle =
            static_cast<std::uint8_t>((block.numberingStyle & ~6) | ((command - kFrameNormal) << 1));
        Changed(page);
        return 1;
    }
    switch (command)
    {
    case kCentered:
    case kRightOfBarline:
        block.numberingPlace = static_cast<std::uint8_t>(command - kCentered);
        // Choosing one of these places replaces the current offsets with the default ones,
        // including any the user has typed.
        block.numberOffsetX = gDefaultDocumentSettings.numberOffsetX;
        block.numberOffsetY = gDefaultDocumentSettings.numberOffsetY;
        ShowOffsets(page, block);
        Changed(page);
        return 1;
    case kLeftOfStaff:
        block.numberingPlace = 2;
        block.numberOffsetX = 0;
        block.numberOffsetY = 0;
        // This place goes with numbering at each system, so the kind is changed along with it and
        // its radio button is moved to match.
        block.measureNumbering = 1;
        win::CheckRadioButton(page, kNone, kEvery, kEachSystem);
        ShowOffsets(page, block);
        Changed(page);
        return 1;
    case kSelectFont:
    {
        // The dialog works on a copy, so leaving it without OK keeps the current font.
        FontChoice copy = gNumbering.current;
        // Cleared beforehand, so that its value afterwards speaks for this run of the dialog
        // alone.
        gSaveFontPreferences = 0;
        if (RunSelectFontDialog(view, &copy) == kFontDialogOk)
        {
            // Needs both the old and the new choice, so it must run before current is overwritten.
            ReplaceDocumentFont(document, &gNumbering.current, &copy);
            gNumbering.current = copy;
            // Once set, the wish to save is kept through later font choices that do not ask for
            // it.
            gNumbering.quickFontsChanged = gNumbering.quickFontsChanged || gSaveFontPreferences;
            Changed(page);
        }
        return 1;
    }
    default:
        return 0;
    }
}
} // namespace

void StepFixed2Text(int mode, char* text, std::size_t size, int step, int limit)
{
    StepDecimalText(mode, text, size, step, limit, 2, true, false);
}

// Copies field by field, because DocumentSettings also holds settings that must stay as they are
// in the target. A new numbering field has to be added here, or Apply would bring it neither to
// the live settings nor to the defaults.
void CopyMeasureNumbering(const DocumentSettings& from, DocumentSettings* to)
{
    to->measureNumbering = from.measureNumbering;
    to->numberingInterval = from.numberingInterval;
    to->numberingPlace = from.numberingPlace;
    to->numberingCounts = from.numberingCounts;
    to->numberingStyle = from.numberingStyle;
    std::copy(std::begin(from.unsettled91), std::end(from.unsettled91), to->unsettled91);
    to->numberFontSlot = from.numberFontSlot;
    to->byte95 = from.byte95;
    to->numberFontIsSlot = from.numberFontIsSlot;
    to->unsettled97 = from.unsettled97;
    to->numberOffsetX = from.numberOffsetX;
    to->numberOffsetY = from.numberOffsetY;
    to->numberFontReference = from.numberFontReference;
    to->numberFontUses = from.numberFontUses;
    std::memcpy(to->numberFontName, from.numberFontName, sizeof to->numberFontName);
}

// The first switch answers most messages itself; WM_NOTIFY and WM_COMMAND only set command and go
// on to the second switch, where page actions and control ids are treated alike.
win::INT_PTR MeasureNumberingPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    int command = 0;
    int code = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        if (!view || !view->document)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        if (gEditingDefaults)
        {
            // Checked but hidden: when the defaults are being edited, an Apply has to save them
            // without asking.
            win::CheckDlgButton(page, kSaveAsDefault, win::BST_CHECKED);
            win::ShowWindow(win::GetDlgItem(page, kSaveAsDefault), win::SW_HIDE);
        }
        if (gNewScoreWizard)
            win::SendMessage(win::GetParent(page), win::PSM_SETWIZBUTTONS, 0,
                             win::PSWIZB_BACK | win::PSWIZB_NEXT | win::PSWIZB_FINISH);
        const DocumentSettings& block = view->document->previousSettings;
        // Drops what an earlier opening of the page left behind; this must come before the font
        // choice is filled in.
        gNumbering = NumberingPageState();
        FillFontChoice(view->document, block.numberFontIsSlot, block.numberFontSlot, 0, &gNumbering.initial);
        gNumbering.current = gNumbering.initial;
        ShowBlock(page, block);
        EnableForNumbering(page, block);
        HideHelpButtonIfNoHelp(page, nullptr);
        return 1;
    }
    case win::WM_HELP:
        return HelpForControl(page, kHelpKey, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        const int scroll = win::LOWORD(wParam);
        // Only single arrow steps count; other scroll codes, such as the one that ends a scroll,
        // are ignored.
        if (!view || (scroll != win::SB_LINEUP && scroll != win::SB_LINEDOWN))
            return 0;
        const int step = scroll == win::SB_LINEUP ? 1 : -1;
        const int bar = win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam));
        if (bar == kIntervalBar)
        {
            // Read as signed, so that stepping down from 0 gives -1, which beeps and returns to 0.
            // At the top the value stops at 255 without a sound.
            int n = static_cast<int>(win::GetDlgItemInt(page, kInterval, nullptr, 1)) + step;
            if (n < 0)
            {
                win::MessageBeep(win::MB_ICONHAND);
                n = 0;
            }
            win::SetDlgItemInt(page, kInterval, static_cast<win::UINT>(std::min(n, 255)), 0);
        }
        else if (bar == 1204 || bar == 1205 || bar == 1220 || bar == 1221)
            StepOffset(page, bar, step);
        else
            return 0;
        Changed(page);
        return 1;
    }
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        command = win::LOWORD(wParam);
        code = win::HIWORD(wParam);
        break;
    default:
        return 0;
    }
    // Drops commands that arrive while ShowBlock is filling the controls; otherwise opening the
    // page would already mark it changed.
    if (!view || !view->document || gNumbering.initialising)
        return 0;
    int handled = 0;
    switch (command)
    {
    case kSetActiveAction:
        gLastPrefsPage = kMeasureNumberingPage;
        if (gNewScoreWizard)
            win::SendMessage(win::GetParent(page), win::PSM_SETWIZBUTTONS, 0,
                             win::PSWIZB_BACK | win::PSWIZB_NEXT | win::PSWIZB_FINISH);
        // Checked again each time the page becomes active, in step with WM_INITDIALOG.
        if (gEditingDefaults)
            win::CheckDlgButton(page, kSaveAsDefault, win::BST_CHECKED);
        return 0;
    case kApplyAction:
        Apply(page, view);
        SetPropertyPageChanged(page, false);
        return 1;
    case kHelpAction:
        return HelpForControl(page, kHelpKey, nullptr);
    case kInterval:
    case kHorizontal:
    case kVertical:
    case kShowChanges:
        // Other notifications of these controls, such as a change of focus, do not count as edits.
        if (msg == win::WM_COMMAND && (code == win::EN_CHANGE || code == win::BN_CLICKED))
            Changed(page);
        handled = 1;
        break;
    default:
        if (msg == win::WM_COMMAND && code == win::BN_CLICKED)
            handled = OnCommand(page, view, command);
        break;
    }
    // A click may have changed the kind of numbering in the block, so the controls are enabled
    // afresh from it before the views are repainted.
    EnableForNumbering(page, view->document->previousSettings);
    RepaintViewsSharingPages(view);
    return handled;
}

SheetPage gMeasureNumberingSheetPage =
    SheetPage::SheetPageWithIcon(kMeasureNumberingPage, MeasureNumberingPageProc, 651);
