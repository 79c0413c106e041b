/*
 * Implements three preference pages, for the screen display, the toolbars and the tool palettes,
 * and the property sheet that shows them together. A page copies options into its check boxes when
 * it opens and acts on the boxes when the Apply action arrives. PageCommand reduces the differing
 * window messages to one command number, which the page procedure switches on before AfterCommand
 * marks the page changed. Some options change by posting a toggle command to the frame window when
 * box and option differ; others are written directly.
 */
#include "shell/ScreenToolbarPages.h"

#include "render/DrawingContextServices.h"
#include "render/PagePaint.h"
#include "render/ViewDeviceServices.h"
#include "shell/AllSettings.h"
#include "shell/ColorSchemes.h"
#include "shell/CommandState.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/FrameWindow.h"
#include "shell/Help.h"
#include "shell/MusicMetricsPages.h"
#include "shell/Options.h"
#include "shell/ProgressDialog.h"
#include "shell/SettingsStore.h"
#include "shell/Toolbars.h"
#include "shell/Translation.h"
#include "text/BitmapFile.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>

std::uint8_t gCanSwitchFontSmoothing = 1;
std::uint8_t gDirectDrawLoaded = 0;

namespace
{
constexpr int kScreenDisplayPage = 635;
constexpr int kToolbarsPage = 634;
constexpr int kToolPalettesPage = 636;
constexpr int kHelpKey = 888;
constexpr int kApplyAction = 1;
constexpr int kHelpAction = 998;

// Toolbars (634).
constexpr int kFloatMain = 3062;
constexpr int kKeepMain = 2258;
constexpr int kButtonText = 3058;
constexpr int kSmallToolbars = 3009;
constexpr int kSelectAll = 3064;
constexpr int kResetDefaults = 4295;

// Ties a check box to the option byte it shows and to the rebar band it hides or shows.
// onByDefault is what Reset Defaults ticks; option must point to storage that outlives the table.
struct BandBox
{
    int box;
    std::uint8_t* option;
    win::UINT band;
    bool onByDefault;
};
const BandBox kBands[] = {
    {3069, &gFileToolbar, 1001, true},  {3072, &gEditToolbar, 1002, true}, {3071, &gViewToolbar, 1004, true},
    {3075, &gPageToolbar, 1008, true},  {3074, &gLRToolbar, 1009, false},  {3077, &gTextToolbar, 1011, false},
    {2219, &gVoxToolbar, 1007, true},   {3076, &gNoteToolbar, 1010, false}, {3070, &gCDToolbar, 1003, true},
    {3073, &gWinToolbar, 1005, true},
};

// Screen Display (635).
constexpr int kFontSmoothingBox = 3440;
constexpr int kDirectXBox = 3439;
constexpr int kSystemColorsBox = 3441;
constexpr int kPopupMenusBox = 3442;
constexpr int kStatusBarBox = 3443;
constexpr int kToolTipsBox = 3444;
constexpr int kFlatButtonsBox = 3447;
constexpr int kLoadPattern = 4249;
constexpr int kUsePatternBox = 4255;
constexpr win::UINT kFontSmoothingToggle = 42235;
constexpr win::UINT kDirectXToggle = 42084;
constexpr win::UINT kSystemColorsToggle = 42238;
constexpr win::UINT kStatusBarToggle = 59393;
constexpr win::UINT kToolTipsToggle = 42008;
constexpr std::uint16_t kPatternLoaderVersion = 0x40A;
constexpr char kLoadPatternTitle[] = "Load Background Pattern File";
constexpr char kUnableToLoad[] = "Unable to load bitmap from file.";

// Tool Palettes (636).
constexpr int kSyncPalettesBox = 3445;
constexpr int kSmallPalettesBox = 3446;
constexpr win::UINT kToolSizeToggle = 42095;
constexpr int kSmallToolSize = 24;
constexpr int kLargeToolSize = 36;

bool Checked(win::HWND page, int id)
{
    return win::IsDlgButtonChecked(page, id) == win::BST_CHECKED;
}

void Check(win::HWND page, int id, bool on)
{
    win::CheckDlgButton(page, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

// Posts rather than sends, so the command runs after the present handler has returned, and options
// it changes still hold their old values here. Without a frame window the command is dropped.
void PostToFrame(win::UINT command)
{
    if (gFrameWindow)
        win::PostMessage(gFrameWindow, win::WM_COMMAND, command, 0);
}

// The common start of the three pages: 0 when the message is not one the
// page acts on, else the command (or -1 for a handled message).
int PageCommand(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, int* code)
{
    *code = 0;
    // Two kinds of message end up as commands. A sheet notification yields an action number with
    // code 0; WM_COMMAND yields the control id from the low word and the notification code from
    // the high word.
    switch (msg)
    {
    case win::WM_HELP:
        HelpForControl(page, kHelpKey, reinterpret_cast<const win::HELPINFO*>(lParam));
        return -1;
    case win::WM_DRAWITEM:
        DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return -1;
    case win::WM_NOTIFY:
        return PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
    case win::WM_COMMAND:
        *code = win::HIWORD(wParam);
        return win::LOWORD(wParam);
    default:
        return 0;
    }
}

// A click, or a sheet notification turned into a command, marks the page
// changed; so does Apply after it marked the page unchanged.
void AfterCommand(win::HWND page, int code)
{
    // BN_CLICKED is 0, the same code that sheet notifications carry, so a control's other
    // notifications, such as focus changes, do not mark the page.
    if (code == 0)
        SetPropertyPageChanged(page, true);
}

// ---- Toolbars ----

bool gRebuildRebar = false;

void ApplyToolbarsPage(win::HWND page, ScoreView* view)
{
    // At this point the flag can be set only by Reset Defaults, because opening clears it and an
    // earlier Apply clears it too. A changed text or size option sets it further down and so
    // rebuilds the bar without resetting its layout; this test must therefore stay first.
    if (gRebuildRebar)
        WriteDefaultRebarLayout();
    WriteSettingDword(kToolbarSection, "KeepMainToolBar", Checked(page, kKeepMain) ? 1 : 0);
    const std::uint32_t floatMain = Checked(page, kFloatMain) ? 1 : 0;
    const std::uint32_t storedFloat = ReadSettingDword(kToolbarSection, "FloatMainToolBar", 0);
    WriteSettingDword(kToolbarSection, "FloatMainToolBar", floatMain);
    // Posted only when the setting changed and the tools are not already in the wanted state: with
    // the box newly ticked while they already float, only the setting is written.
    if (floatMain != storedFloat && floatMain != gMainToolsFloating)
        PostToFrame(kFloatMain);
    const std::uint8_t text = Checked(page, kButtonText) ? 1 : 0;
    if (text != gToolBarText)
        gRebuildRebar = true;
    gToolBarText = text;
    const std::uint8_t small = Checked(page, kSmallToolbars) ? 1 : 0;
    if (small != gSmallToolBars)
        gRebuildRebar = true;
    gSmallToolBars = small;
    if (gRebuildRebar)
    {
        if (gFrameWindow)
        {
            RebuildRebar(gFrameWindow, 0, 0);
            LayoutFrame(view);
        }
        gRebuildRebar = false;
    }
    // Follows the rebuild so that the ticked boxes have the last word on which bands are visible.
    for (const BandBox& b : kBands)
    {
        *b.option = Checked(page, b.box) ? 1 : 0;
        if (*b.option)
            ShowToolbarBand(b.band);
        else
            HideToolbarBand(b.band);
    }
    UpdateCommandState(view);
    SetPropertyPageChanged(page, false);
}

// ---- Screen Display ----

struct ScreenPageState
{
    std::uint8_t usePattern = 0;
    char patternPath[sizeof gPatternPath] = {};
};
// The pattern settings as the page opened; ApplyScreenPage compares with them to decide whether
// the background must be set and repainted.
ScreenPageState gScreenOpened;

// Asks for a pattern file, tries it, and on success puts it in the globals at once. Cancelling, or
// a file that will not load, leaves the present pattern as it was. The background itself is set
// later, in ApplyScreenPage.
void LoadPattern(win::HWND page)
{
    const bool imageLibrary = LoadCxImageLibrary() != 0;
    char file[520] = {};
    std::snprintf(file, sizeof file, "%s", imageLibrary ? "*.bmp;*.gif;*.jpg" : "*.bmp");
    std::string folder;
    if (gPatternPath[0])
    {
        folder = gPatternPath;
        // Keeps the part before the last slash of either kind, so that the dialog starts from the
        // current pattern's folder. A bare file name has no folder and falls back to the
        // program's.
        const std::size_t slash = folder.find_last_of("/\\");
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
        for (char& c : folder)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (folder.empty())
        folder = ProgramFolder();
    // Filter lists are pairs of strings closed by an empty one; the written zero ends the last
    // string and the literal's own terminator closes the list.
    static const char kAllFilter[] = " Graphics files (*.bmp,*.gif,*.jpg)\0*.bmp;*.gif;*.jpg\0";
    static const char kBmpFilter[] = " BMP files (*.bmp)\0*.bmp\0";
    const char* defaultExtension = "bmp";
    if (imageLibrary && std::strstr(gPatternPath, ".gif"))
        defaultExtension = "gif";
    else if (imageLibrary && std::strstr(gPatternPath, ".jpg"))
        defaultExtension = "jpg";
    const char* title = TranslateText(kLoadPatternTitle);
    win::OPENFILENAMEA record;
    record.hwndOwner = page;
    record.lpstrFilter = imageLibrary ? kAllFilter : kBmpFilter;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrInitialDir = folder.c_str();
    record.lpstrTitle = title;
    record.lpstrDefExt = defaultExtension;
    record.Flags = win::OFN_HIDEREADONLY | win::OFN_FILEMUSTEXIST | win::OFN_ENABLESIZING;
    if (!GetOpenFileNameModal(page, &record))
        return;
    // Loaded only to prove that the file can be read as a bitmap; the handle is deleted at once
    // and just the path is kept.
    const win::HBITMAP bitmap = LoadBitmapFile(file);
    if (!bitmap)
    {
        win::MessageBox(page, TranslateText(kUnableToLoad), title, win::MB_OK | win::MB_ICONEXCLAMATION);
        return;
    }
    win::DeleteObject(bitmap);
    gUsePattern = 1;
    std::snprintf(gPatternPath, sizeof gPatternPath, "%s", file);
    Check(page, kUsePatternBox, true);
    // InitScreenPage disables this box while there is no pattern path, so it is enabled now that
    // there is one.
    win::EnableWindow(win::GetDlgItem(page, kUsePatternBox), 1);
    SetPropertyPageChanged(page, true);
}

void InitScreenPage(win::HWND page)
{
    // A box the system cannot honour is shown off and disabled; Apply leaves
    // its option alone.
    Check(page, kFontSmoothingBox, gCanSwitchFontSmoothing && gFontSmoothing);
    win::EnableWindow(win::GetDlgItem(page, kFontSmoothingBox), gCanSwitchFontSmoothing ? 1 : 0);
    Check(page, kDirectXBox, gDirectDrawLoaded && gSmoothScreen);
    win::EnableWindow(win::GetDlgItem(page, kDirectXBox), gDirectDrawLoaded ? 1 : 0);
    Check(page, kFlatButtonsBox, gFlatButtons != 0);
    // A pattern cannot be in use without a path. This comes before the snapshot, so the corrected
    // value is the one later changes are compared with.
    if (!gPatternPath[0])
        gUsePattern = 0;
    gScreenOpened.usePattern = gUsePattern;
    std::snprintf(gScreenOpened.patternPath, sizeof gScreenOpened.patternPath, "%s", gPatternPath);
    win::EnableWindow(win::GetDlgItem(page, kLoadPattern), gWindowsVersion >= kPatternLoaderVersion ? 1 : 0);
    win::EnableWindow(win::GetDlgItem(page, kUsePatternBox), gPatternPath[0] ? 1 : 0);
    Check(page, kSystemColorsBox, gSystemColors != 0);
    Check(page, kPopupMenusBox, gUsePopupMenus != 0);
    Check(page, kStatusBarBox, gStatusBar != 0);
    Check(page, kToolTipsBox, gUseToolTips != 0);
    Check(page, kUsePatternBox, gUsePattern != 0);
    HideHelpButtonIfNoHelp(page, nullptr);
}

void ApplyScreenPage(win::HWND page, ScoreView* view)
{
    struct Toggle
    {
        int box;
        std::uint8_t option;
        win::UINT command;
    };
    const Toggle toggles[] = {{kFontSmoothingBox, gFontSmoothing, kFontSmoothingToggle},
                              {kDirectXBox, gSmoothScreen, kDirectXToggle},
                              {kSystemColorsBox, gSystemColors, kSystemColorsToggle},
                              {kStatusBarBox, gStatusBar, kStatusBarToggle},
                              {kToolTipsBox, gUseToolTips, kToolTipsToggle}};
    // The commands toggle, so one is posted just when the box differs from the option: a needless
    // one would switch the option the wrong way. A disabled box may show off while its option is
    // on, so it must be skipped.
    for (const Toggle& t : toggles)
        if (win::IsWindowEnabled(win::GetDlgItem(page, t.box)) && Checked(page, t.box) != (t.option != 0))
            PostToFrame(t.command);
    gUsePopupMenus = Checked(page, kPopupMenusBox) ? 1 : 0;
    gUsePattern = Checked(page, kUsePatternBox) ? 1 : 0;
    // LoadPattern may already have changed gPatternPath, so the comparison is with the state at
    // opening. Paths that differ only in case count as the same.
    if (gUsePattern != gScreenOpened.usePattern || strcasecmp(gPatternPath, gScreenOpened.patternPath) != 0)
    {
        SetBackgroundPattern(view, gUsePattern != 0);
        RepaintViewsSharingPages(view);
    }
    SetPropertyPageChanged(page, false);
    gFlatButtons = Checked(page, kFlatButtonsBox) ? 1 : 0;
    ApplyFlatButtons(page);
}
} // namespace

win::INT_PTR ToolbarsPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    if (msg == win::WM_INITDIALOG)
    {
        if (!view)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        // Drops a reset that was asked for in an earlier opening but not applied.
        gRebuildRebar = false;
        Check(page, kFloatMain, ReadSettingDword(kToolbarSection, "FloatMainToolBar", 0) != 0);
        // Absent settings read as not floating and keep, the same states that Reset Defaults gives
        // the two boxes.
        Check(page, kKeepMain, ReadSettingDword(kToolbarSection, "KeepMainToolBar", 1) != 0);
        Check(page, kButtonText, gToolBarText != 0);
        Check(page, kSmallToolbars, gSmallToolBars != 0);
        for (const BandBox& b : kBands)
            Check(page, b.box, *b.option != 0);
        HideHelpButtonIfNoHelp(page, nullptr);
        return 1;
    }
    int code = 0;
    const int command = PageCommand(page, msg, wParam, lParam, &code);
    if (command == -1)
        return 1;
    if (command == 0 || !view)
        return 0;
    win::INT_PTR result = 0;
    switch (command)
    {
    case 4:
        gLastPrefsPage = kToolbarsPage;
        break;
    case kApplyAction:
        ApplyToolbarsPage(page, view);
        result = 1;
        break;
    case kHelpAction:
        // Returns without reaching AfterCommand, so asking for help does not mark the page
        // changed.
        HelpForControl(page, kHelpKey, nullptr);
        return 1;
    case kSelectAll:
        for (const BandBox& b : kBands)
            Check(page, b.box, true);
        result = 1;
        break;
    case kResetDefaults:
        for (const BandBox& b : kBands)
            Check(page, b.box, b.onByDefault);
        Check(page, kSmallToolbars, true);
        Check(page, kFloatMain, false);
        Check(page, kKeepMain, true);
        Check(page, kButtonText, false);
        // Makes the next Apply write the default layout before it rebuilds the bar.
        gRebuildRebar = true;
        result = 1;
        break;
    default:
        break;
    }
    AfterCommand(page, code);
    return result;
}

win::INT_PTR ScreenDisplayPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    if (msg == win::WM_INITDIALOG)
    {
        if (!view)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        InitScreenPage(page);
        return 1;
    }
    int code = 0;
    const int command = PageCommand(page, msg, wParam, lParam, &code);
    if (command == -1)
        return 1;
    if (command == 0 || !view)
        return 0;
    win::INT_PTR result = 0;
    switch (command)
    {
    case 4:
        gLastPrefsPage = kScreenDisplayPage;
        break;
    case kApplyAction:
        ApplyScreenPage(page, view);
        result = 1;
        break;
    case kHelpAction:
        HelpForControl(page, kHelpKey, nullptr);
        return 1;
    case kLoadPattern:
        // Other notifications of the button are ignored. LoadPattern marks the page changed
        // itself, so a cancelled choice leaves the mark alone.
        if (code == win::BN_CLICKED)
            LoadPattern(page);
        return 1;
    case kUsePatternBox:
        // Shows the choice at once; Apply keeps it.
        RepaintViewsSharingPages(view);
        return 1;
    default:
        break;
    }
    AfterCommand(page, code);
    return result;
}

win::INT_PTR ToolPalettesPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    if (msg == win::WM_INITDIALOG)
    {
        if (!view)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        Check(page, kSyncPalettesBox, gSyncPalettes != 0);
        // Any size other than 36 shows as small.
        Check(page, kSmallPalettesBox, gToolSize != kLargeToolSize);
        HideHelpButtonIfNoHelp(page, nullptr);
        return 1;
    }
    int code = 0;
    const int command = PageCommand(page, msg, wParam, lParam, &code);
    if (command == -1)
        return 1;
    if (command == 0 || !view)
        return 0;
    win::INT_PTR result = 0;
    switch (command)
    {
    case 4:
        gLastPrefsPage = kToolPalettesPage;
        break;
    case kApplyAction:
    {
        gSyncPalettes = Checked(page, kSyncPalettesBox) ? 1 : 0;
        const bool small = Checked(page, kSmallPalettesBox);
        // With size 24 and the box still ticked, nothing is posted; clearing it makes the two
        // sides differ and posts the toggle. gToolSize itself is not written here.
        if (small != (gToolSize == kSmallToolSize))
            PostToFrame(kToolSizeToggle);
        SetPropertyPageChanged(page, false);
        result = 1;
        break;
    }
    case kHelpAction:
        HelpForControl(page, kHelpKey, nullptr);
        return 1;
    default:
        break;
    }
    AfterCommand(page, code);
    return result;
}

SheetPage gScreenDisplaySheetPage(kScreenDisplayPage, ScreenDisplayPageProc);
SheetPage gToolbarsSheetPage(kToolbarsPage, ToolbarsPageProc);
SheetPage gToolPalettesSheetPage(kToolPalettesPage, ToolPalettesPageProc);

int ScreenToolbarPalettesSheet(ScoreView* view)
{
    // Allows one sheet at a time. The flag is set before the sheet runs and cleared after it
    // returns, so an early return added between them would block later sheets.
    if (gSheetOpenState)
        return 0;
    gSheetOpenState = 1;
    SheetHeader header;
    BuildPropertySheet(&header, 0, "Screen, Toolbar, and Palettes", &gScreenDisplaySheetPage,
                       {&gScreenDisplaySheetPage, &gToolbarsSheetPage, &gToolPalettesSheetPage});
    const int ok = RunPropertySheet(view, &header);
    // The pages must last until the sheet has closed, so they are freed after the run.
    header.FreeTranslatedPages();
    gSheetOpenState = 0;
    return ok ? 1 : 0;
}
