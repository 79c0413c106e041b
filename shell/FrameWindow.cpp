/*
 * Runs the program's main MDI frame: CreateFrameWindow builds the window, its bars, the status bar
 * and the MDI client, and FrameWndProc then serves its messages. FrameWndProc wraps FrameMessage,
 * which sends commands first to FrameCommand, then to the active score view, and last to the
 * default MDI handling. Opening a score holds back other commands and closes until the open is
 * done, so they can't touch a half-filled score. Layout goes through LayoutFrame, which places the
 * tool bar, the palettes and the MDI client from shared globals. On WM_DESTROY, ShutDown saves the
 * settings, clears those globals and posts the quit message.
 */
#include "shell/FrameWindow.h"

#include "midi/MixerWindow.h"
#include "render/MusicFonts.h"

#include "render/Fonts.h"
#include "shell/GridControl.h"

#include "resources/resource.h"

#include "interchange/ImportFile.h"
#include "model/AutoSave.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "notes/NoteDrawing.h"
#include "notes/RestPlacement.h"
#include "notes/StepEntry.h"
#include "render/ChordFormat.h"
#include "render/DrawingModesColors.h"
#include "shell/AllSettings.h"
#include "shell/NoteHeadDialogs.h"
#include "shell/CharacterSets.h"
#include "shell/ColorSchemes.h"
#include "shell/CommandLine.h"
#include "shell/CommandState.h"
#include "shell/DialogRunners.h"
#include "shell/Help.h"
#include "shell/KeyLetters.h"
#include "shell/Languages.h"
#include "shell/MidiMapperDialog.h"
#include "shell/NewManuscriptDialog.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "shell/SplashWindow.h"
#include "shell/StatusBar.h"
#include "shell/Toolbars.h"
#include "shell/Translation.h"
#include "shell/UserInterfaceServices.h"
#include "shell/WindowUtilities.h"
#include "render/ViewDevice.h"
#include "view/PaletteDefinitions.h"
#include "view/PaletteWindows.h"
#include "view/ViewServices.h"
#include "view/CopyAsPicture.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ScoreWindow.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/multimedia.h"
#include "win/resource.h"
#include "win/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

win::HWND gReadoutWindow = nullptr;
win::HWND gReadoutText = nullptr;
// Two complete menu bars are kept loaded. The frame shows one of them at a time, and
// ChangeLanguage replaces both together.
win::HMENU gFrameMenu = nullptr;
win::HMENU gChildMenu = nullptr;
// Submenus of the two menu bars, to which the MDI client adds its list of open windows. They must
// be fetched again whenever the menus are reloaded.
win::HMENU gFrameWindowMenu = nullptr;
win::HMENU gChildWindowMenu = nullptr;
win::HACCEL gAccelerators = nullptr;
// 0 places the tool bar above the MDI client, 2 places it at the bottom, just over the status bar.
std::uint8_t gToolbarSide = 0;
// 0 when no formatting prompt shows, 1 for the relative one, 2 for the absolute one.
std::uint8_t gFormattingPromptState = 0;
// The last cascade or tile message and its parameter, sent again after a change of the screen. 0
// means that nothing has been arranged yet.
win::UINT gMdiArrangement = 0;
win::WPARAM gMdiArrangementParam = 0;
// The rectangle is the whole client area, while the size has the status bar's height already taken
// off. PlaceMdiClient and LayoutFrame both refresh the pair.
win::RECT gFrameClientRect{};
win::SIZE gFrameClientSize{};
// Handed to PostQuitMessage by ShutDown. An announced open that fails sets it to 1.
int gExitStatus = 0;

namespace
{

// Command ids of the frame.
enum : unsigned
{
    // Posted by FrameNotify when the tools tool bar is right-clicked.
    kToolsRightClick = 3062,
    kAboutShort = 1121,
    // The recent files are numbered from 1: command 40003 less 40000 reads the setting
    // PreviousFile3. The range holds 16 entries.
    kRecentFirst = 40001,
    kRecentLast = 40016,
    kImport = 40114,
    kFormatRelative = 40180,
    kFormatAbsolute = 40181,
    kAutoSaveActive = 40422,
    // The first and last of three ids in a row. The distance from the first is stored as the stem
    // setting, so the ids must stay together: 40437 gives 0, 40438 gives 1 and 40439 gives 2.
    kStemsFloat = 40437,
    kStemsDown = 40439,
    // The distance from this id is the index of the language, 0 to 7. ChangeLanguage ignores an
    // index at or above gLanguageCount.
    kLanguageFirst = 41000,
    kLanguageLast = 41007,
    kToolTips = 42008,
    kCloseAll = 42017,
    kToolSizeSwitch = 42095,
    kPickListOptions = 42098,
    kMidiRouterSetup = 42274,
    kUserGuide = 42280,
    kFileNew = 57600,
    kFileOpen = 57601,
    kArrangeIcons = 57649,
    kCascade = 57650,
    kTileHorizontally = 57651,
    kTileVertically = 57652,
    kAbout = 57664,
    kExit = 57665,
    kHelpContents = 57666,
    kHelpSearch = 57667,
    kFrameHelpOnHelp = 57668,
    kNextView = 57680,
    kPreviousView = 57681,
    kStatusBarSwitch = 59393,
};

// Commands and closes that reach the frame while a file is opened (the
// loop of a message box or dialog of the open runs the queue) wait, in
// their order, until the open is done: File Exit must not free the score
// the open is still filling.
struct HeldMessage
{
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
};
// Oldest first. An entry for kFileOpen may carry a heap copy of a path in lParam, which the list
// owns while the message waits.
std::vector<HeldMessage> gHeldMessages;
// A count and not a flag, because a command that opens a file can run inside another one. Only
// Opening changes it.
int gOpenDepth = 0;

// Imports keep a depth of their own, so both counts must be back at zero before commands run
// freely.
bool OpenInProgress()
{
    return gOpenDepth > 0 || gImportDepth > 0;
}

// Returns true when the message was stored. The caller must then return at once without acting on
// it, or the message would be carried out twice.
bool HoldWhileOpening(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!OpenInProgress())
        return false;
    gHeldMessages.push_back({message, wParam, lParam});
    return true;
}

// Once no open runs, the held messages are posted again in turn.
void PostHeldMessages()
{
    // When openings are nested, the inner one ends here with the list untouched, and the outermost
    // one posts it.
    if (OpenInProgress())
        return;
    // The shared list is emptied before the first post, so that a message held later starts a new
    // list and none is posted twice.
    std::vector<HeldMessage> held;
    held.swap(gHeldMessages);
    // A posted path is freed by the kFileOpen handler. If the post fails, that handler never sees
    // it, so it is freed here.
    for (const HeldMessage& m : held)
        if (!win::PostMessage(gFrameWindow, m.message, m.wParam, m.lParam) &&
            m.message == win::WM_COMMAND && win::LOWORD(m.wParam) == kFileOpen && m.lParam)
            std::free(reinterpret_cast<char*>(m.lParam));
}

// Marks a frame command that opens a file for as long as it runs.
struct Opening
{
    // Must live in the handler's own scope: the destructor lowers the count on every way out,
    // early returns included, and then lets the held messages go.
    Opening() { ++gOpenDepth; }
    ~Opening()
    {
        --gOpenDepth;
        PostHeldMessages();
    }
    // A copy would lower the count twice for one increment and release the held messages too
    // early.
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
};

constexpr win::UINT_PTR kToolsToolbarId = 1006;
// The page tool bar's band; with the tools tool bar's (the same id), which
// carries the page icons, a change of its child's size changes the icons
// that fit.
constexpr win::UINT kPageBarBandId = 1008;
// The common controls' right-click notice.
constexpr win::UINT kRightClickNotice = 0u - 5u;
constexpr int kCaptionString = 2;
constexpr int kAutoSaveCaptionString = 1579;
constexpr int kTerminatingString = 1598;
constexpr int kRelativePromptString = 719;
constexpr int kAbsolutePromptString = 718;
constexpr int kReadoutWidth = 74;
// Below this client height in pixels, a move of the frame leaves the status bar and the readout
// where they are.
constexpr int kLeastClientForStatus = 62;
// A COLORREF is laid out as 0x00BBGGRR, so this is full blue and full green without red, which is
// cyan.
constexpr win::COLORREF kReadoutTextColour = 0x00FFFF00;
constexpr int kReadoutBrush = 24;
constexpr int kReadoutFrameBrush = 28;
// The longest caption taken from the menu. The buffer has one more byte for the closing zero.
constexpr int kAboutCaptionChars = 77;

// Set by a handler that may have prepared the active view's DC; the DC is
// released once the message is done.
bool gReleaseViewDC = false;

// Commands that flip a one-byte option and are done.
struct OptionToggle
{
    // Points at the global itself, so a toggle takes effect for whatever reads that option next.
    std::uint16_t command;
    std::uint8_t* option;
};
// Some options have two commands that do the same: 42091 and 42257 both flip gSymmetricSlurs.
// FrameCommand looks here first, so an id listed in this table never reaches its range tests or
// its switch.
const OptionToggle kOptionToggles[] = {
    {40183, &gQuantizeMouse},       {40345, &gAutoScroll},
    {42278, &gToolFocus},           {42091, &gSymmetricSlurs},
    {42092, &gSymmetricHairpins},   {42293, &gBeamToRests},
    {42257, &gSymmetricSlurs},      {42258, &gSymmetricHairpins},
    {42291, &gBeamToRests},         {42260, &gShowOwners},
    {42259, &gHiliteFocus},         {42234, &gSnapGuidelines},
    {42237, &gToggleSecondaryBeams}, {40346, &gAutoRollNotes},
    {40213, &gPromoteShapedHeads},  {40199, &gTrimEmptyPagesOnSave},
};

// Any non-zero option becomes 0 and 0 becomes 1. Returns false when the command is not in the
// table, and the caller goes on looking.
bool ToggleOption(unsigned command)
{
    for (const OptionToggle& toggle : kOptionToggles)
    {
        if (toggle.command == command)
        {
            *toggle.option = *toggle.option == 0 ? 1 : 0;
            return true;
        }
    }
    return false;
}

void SetCaptionString(int id)
{
    char text[256];
    LoadUiString(id, text, sizeof text);
    win::SetWindowText(gFrameWindow, text);
}

// Walks the linked list of views from gViewList. An empty list gives 0.
int CountScoreViews()
{
    int count = 0;
    for (ScoreView* view = gViewList; view; view = view->nextView)
        ++count;
    return count;
}

// False for a null or empty path, for one that can't be examined, and for a folder or other
// special file.
bool IsExistingFile(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Takes the caption from the About item of the frame menu, so that it follows the menu's language.
// An item "&About..." becomes the caption "  About", with two spaces in front.
void ShowAboutWindow()
{
    char item[kAboutCaptionChars + 1] = "";
    // Looks through the first 16 top-level entries by position. Those without a submenu are passed
    // over, and the search stops at the first submenu that holds the About command.
    for (int i = 0; i < 16; ++i)
    {
        win::HMENU sub = win::GetSubMenu(gFrameMenu, i);
        if (sub && win::GetMenuString(sub, kAbout, item, sizeof item, win::MF_BYCOMMAND) > 0)
            break;
        // Clears the buffer after a miss, so that the caption stays empty if no submenu has the
        // item.
        item[0] = '\0';
    }
    std::string caption = item;
    if (const std::size_t amp = caption.find('&'); amp != std::string::npos)
        caption.erase(amp, 1);
    if (const std::size_t dots = caption.find("..."); dots != std::string::npos)
        caption.erase(dots);
    CreateAboutWindow(gFrameWindow, ("  " + caption).c_str());
}

// n runs from 1 to 16. An unused entry reads as an empty path and nothing is opened. A failure
// here leaves the exit status alone, because the open is not announced.
void OpenRecentFile(unsigned n)
{
    char name[32];
    char path[kPathBufferSize];
    std::snprintf(name, sizeof name, "PreviousFile%u", n);
    ReadSettingString(kPickListSection, name, "", path, sizeof path);
    if (path[0])
        OpenScoreWindow(path, false);
}

// Works as a switch with three positions. Asking for state 1 while 0 or 2 is set shows prompt 1,
// and asking for 1 again goes back to 0 and clears the status text.
void SetFormattingPrompt(std::uint8_t state, int promptString)
{
    if (gFormattingPromptState != state)
    {
        gFormattingPromptState = state;
        char text[256];
        LoadUiString(promptString, text, sizeof text);
        SetStatusPrompt(text);
    }
    else
    {
        gFormattingPromptState = 0;
        gStatusPrompt[0] = '\0';
        SetStatusText(0, " ");
    }
}

void ChangeLanguage(unsigned n)
{
    // The current language and numbers beyond the loaded ones change nothing, which spares
    // reloading the menus.
    if (n == gCurrentLanguage || n >= gLanguageCount)
        return;
    // Without a dictionary module the last language in the list is taken, whatever n was: with a
    // count of 8 that is index 7.
    gCurrentLanguage = static_cast<std::uint8_t>(gDictModule ? n : gLanguageCount - 1);
    // Must be read before the globals get their new handles, because it compares the shown menu
    // with the old gChildMenu.
    const bool childShown = win::GetMenu(gFrameWindow) == gChildMenu;
    // The old menus stay alive until the frame shows the new ones. They are destroyed near the end
    // of this method.
    win::HMENU oldFrame = gFrameMenu;
    win::HMENU oldChild = gChildMenu;
    gFrameMenu = LoadTranslatedMenu(gResourceModule, "FRAMEMENU");
    gChildMenu = LoadTranslatedMenu(gResourceModule, "CHILDMENU");
    // The window list belongs to the first submenu of the frame menu and the eighth of the child
    // menu. Both are found by position, so moving a submenu in the resource means changing these
    // numbers, here and in CreateFrameWindow.
    gFrameWindowMenu = win::GetSubMenu(gFrameMenu, 0);
    gChildWindowMenu = win::GetSubMenu(gChildMenu, 7);
    // An MDI client must be told of both the new menu bar and its window submenu, or it would go
    // on using the old handles for its window list. Before the client exists the menu is set
    // directly.
    if (gMdiClient)
        win::SendMessage(gMdiClient, win::WM_MDISETMENU,
                         reinterpret_cast<win::WPARAM>(childShown ? gChildMenu : gFrameMenu),
                         reinterpret_cast<win::LPARAM>(childShown ? gChildWindowMenu
                                                                  : gFrameWindowMenu));
    else
        win::SetMenu(gFrameWindow, childShown ? gChildMenu : gFrameMenu);
    // WM_MDISETMENU doesn't redraw the menu bar by itself.
    win::DrawMenuBar(gFrameWindow);
    if (gToolBarText)
    {
        // The translated button texts change the bars' widths: the frame
        // is laid out again with every band, the page bar included.
        RebuildRebar(gFrameWindow, 0, 0);
        LayoutFrame(ActiveView());
    }
    UpdatePageBarTooltips();
    UpdatePaletteCaptions();
    LoadKeyLetters();
    UpdateCommandState(ActiveView());
    // The old menus are no longer attached to the frame here, so destroying the frame would not
    // free them.
    win::DestroyMenu(oldFrame);
    win::DestroyMenu(oldChild);
    // Repeated after every reload, since the earlier call worked on the menus just destroyed.
    BuildUserGuideMenuItem(gFrameMenu, gChildMenu, gLanguageCount, ProgramFolder().c_str());
}

// Remembers the arrangement before carrying it out, so that DisplayChanged can repeat it on a new
// screen size.
void Arrange(win::UINT message, win::WPARAM wParam)
{
    gMdiArrangement = message;
    gMdiArrangementParam = wParam;
    win::SendMessage(gMdiClient, message, wParam, 0);
}

void OpenUserGuide()
{
    // The guide opens in the user's own viewer, started without a shell.
    char path[kPathBufferSize];
    std::snprintf(path, sizeof path, "%s/User Guide.pdf", ProgramFolder().c_str());
    if (IsExistingFile(path))
        OpenDocumentOrUrl(path);
}

// The commands the frame handles itself; false for the others.
bool FrameCommand(win::HWND hwnd, unsigned command, win::LPARAM lParam)
{
    // Returning true ends the command. False passes it on to the active view and then to the
    // default MDI handling.
    if (ToggleOption(command))
        return true;
    if (command >= kRecentFirst && command <= kRecentLast)
    {
        const Opening opening;
        OpenRecentFile(command - 40000);
        return true;
    }
    if (command >= kLanguageFirst && command <= kLanguageLast)
    {
        ChangeLanguage(command - kLanguageFirst);
        return true;
    }
    if (command >= kStemsFloat && command <= kStemsDown)
    {
        gIsForceStemUD = static_cast<std::uint8_t>(command - kStemsFloat);
        return true;
    }
    switch (command)
    {
    case kToolsRightClick:
        ToggleMainToolsFloating();
        UpdateCommandState(ActiveView());
        return true;
    case kAboutShort:
    case kAbout:
        ShowAboutWindow();
        return true;
    case kImport:
    {
        const Opening opening;
        // Nothing is imported while output goes to gRenderTargetDC.
        if (!gRenderTargetDC)
            if (ScoreView* view = ImportFileAndResetUndo())
            {
                gReleaseViewDC = true;
                if (CreateScoreWindow(gMdiClient, view))
                {
                    // Laid out before its window showed: the window shows
                    // it whole, as a refresh would.
                    RepaintViewsSharingPages(view);
                    FlushViewInvalidation(view);
                    UpdateCommandState(ActiveView());
                }
            }
        return true;
    }
    case kFormatRelative:
        SetFormattingPrompt(1, kRelativePromptString);
        return true;
    case kFormatAbsolute:
        SetFormattingPrompt(2, kAbsolutePromptString);
        return true;
    case kAutoSaveActive:
        gAutoSaveChanges = gAutoSaveChanges == 0 ? 1 : 0;
        SetCaptionString(gAutoSaveChanges ? kAutoSaveCaptionString : kCaptionString);
        return true;
    case kToolTips:
        gUseToolTips = gUseToolTips == 0 ? 1 : 0;
        ActivateToolbarTooltips(gUseToolTips);
        return true;
    case kCloseAll:
        StopPlaybackForView(ActiveView());
        // With 0 the callback stops at the first score window that refuses to close, and the
        // remaining ones stay open.
        if (gMdiClient)
            win::EnumChildWindows(gMdiClient, CloseChildCallback, 0);
        UpdateCommandState(ActiveView());
        return true;
    case kToolSizeSwitch:
        // Switches between 36 and 24. Any value other than 36 becomes 36.
        gToolSize = gToolSize == 36 ? 24 : 36;
        LayoutPageBar();
        RelayoutPalettes();
        UpdateCommandState(ActiveView());
        return true;
    case kPickListOptions:
        RunPickListOptionsDialog();
        return true;
    case kMidiRouterSetup:
        RunMidiRouterSetup();
        UpdateCommandState(ActiveView());
        return true;
    case kUserGuide:
        OpenUserGuide();
        return true;
    case kFileNew:
    {
        // Covers the dialog as well as the new window, so commands and closes that arrive while
        // the dialog runs wait until this block is left.
        const Opening opening;
        if (ScoreView* view = RunNewManuscriptDialog())
            if (win::HWND child = CreateScoreWindow(gMdiClient, view))
            {
                win::SetFocus(child);
                UpdateCommandState(ActiveView());
            }
        return true;
    }
    case kFileOpen:
    {
        const Opening opening;
        // A non-zero lParam is a heap copy of a path, as DropFiles posts it, and this handler owns
        // it. From the menu lParam is 0 and the open starts without a name.
        if (lParam)
        {
            // Posted paths are copies that the frame frees.
            char* path = reinterpret_cast<char*>(lParam);
            // A path without any dot is not used as a name: the open then starts without one, as
            // from the menu, and is not announced.
            if (std::strchr(path, '.'))
                OpenScoreWindow(path, true);
            else
                OpenScoreWindow("", false);
            std::free(path);
        }
        else
            OpenScoreWindow("", false);
        return true;
    }
    case kArrangeIcons:
        win::SendMessage(gMdiClient, win::WM_MDIICONARRANGE, 0, 0);
        return true;
    case kCascade:
        Arrange(win::WM_MDICASCADE, 0);
        return true;
    case kTileHorizontally:
        Arrange(win::WM_MDITILE, win::MDITILE_HORIZONTAL);
        return true;
    case kTileVertically:
        Arrange(win::WM_MDITILE, win::MDITILE_VERTICAL);
        return true;
    case kExit:
        // Posted and not sent, so that this command is finished before the close begins. The close
        // then passes through the same checks as one from the title bar.
        win::PostMessage(hwnd, win::WM_CLOSE, 0, 0);
        return true;
    case kHelpContents:
        ShowHelpContents(hwnd, nullptr);
        return true;
    case kHelpSearch:
        SearchHelp(hwnd, "", nullptr);
        return true;
    case kFrameHelpOnHelp:
        ShowHelp(hwnd, kFrameHelpOnHelp, nullptr, nullptr);
        return true;
    case kNextView:
        // lParam chooses the direction: 0 goes to the next child window, any other value to the
        // previous one.
        win::SendMessage(gMdiClient, win::WM_MDINEXT, 0, 0);
        return true;
    case kPreviousView:
        win::SendMessage(gMdiClient, win::WM_MDINEXT, 0, 1);
        return true;
    case kStatusBarSwitch:
        gStatusBar = gStatusBar == 0 ? 1 : 0;
        // The new state takes effect here, because the layout asks ShowStatusBar for the height to
        // leave free.
        LayoutFrame(ActiveView());
        return true;
    default:
        return false;
    }
}

// Returns true when the frame may close; WM_CLOSE then destroys it.
bool ClosePermitted()
{
    StopPlaybackForView(nullptr);
    if (CountScoreViews() > 0 && gMdiClient)
    {
        // Each score window is asked to close, and the walk stops at the first refusal. Windows
        // closed before that stay closed even though the frame remains open.
        win::EnumChildWindows(gMdiClient, CloseChildCallback, 0);
        // An active child left after the walk means that one refused.
        if (win::SendMessage(gMdiClient, win::WM_MDIGETACTIVE, 0, 0) != 0)
            return false;
    }
    return true;
}

// Runs from WM_DESTROY, while the child windows still exist. The order matters: scores are closed
// first, then settings and positions are saved, and only then are the window handles cleared.
void ShutDown()
{
    StopPlaybackForView(nullptr);
    // With 1 a score window that refuses to close is destroyed anyway, since the frame can no
    // longer be kept.
    if (gMdiClient)
        win::EnumChildWindows(gMdiClient, CloseChildCallback, 1);
    win::SetCursor(win::LoadCursor(nullptr, win::IDC_WAIT));
    SaveAllSettings();
    SavePalettePositions();
    SaveRebarLayout();
    SetCaptionString(kTerminatingString);
    if (gSplashWindow)
        win::DestroyWindow(gSplashWindow);
    // Later messages still arrive during destruction. With these cleared, ActiveView returns null
    // and the layout methods return early instead of using dead windows.
    gFrameWindow = nullptr;
    gMdiClient = nullptr;
    gReadoutWindow = nullptr;
    gReadoutText = nullptr;
    // The bars die with the frame.
    gRebar = nullptr;
    gStatusBarWindow = nullptr;
    // The entry with id 0 ends the table. The descriptors point at global handles, so this clears
    // the globals that other code reads.
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        if (d.id == 0)
            break;
        *d.toolbar = nullptr;
        *d.tooltip = nullptr;
    }
    gTextToolbarDialog = nullptr;
    win::PostQuitMessage(gExitStatus);
}

void PlaceReadout(win::HWND frame)
{
    if (!gReadoutWindow)
        return;
    win::POINT position;
    win::SIZE size;
    // The position returned already lies one readout width left of the corner. A second width is
    // taken off below: with the client's right edge at screen x 1000, 925 becomes 851.
    PlaceReadoutWindow(&position, &size);
    int x = position.x - kReadoutWidth;
    if (win::IsIconic(frame))
        x += 20;
    // Hidden while it moves, then shown without taking the activation, and only if the frame
    // itself is visible.
    win::ShowWindow(gReadoutWindow, win::SW_HIDE);
    win::MoveWindow(gReadoutWindow, x, position.y, size.cx, size.cy, 1);
    if (win::IsWindowVisible(frame))
        win::ShowWindow(gReadoutWindow, win::SW_SHOWNA);
}

// Shown again in its own state so that it fits the new screen.
void ReshowForDisplay(win::HWND hwnd, int minimised)
{
    if (win::IsZoomed(hwnd))
    {
        win::ShowWindow(hwnd, win::SW_RESTORE);
        win::ShowWindow(hwnd, win::SW_MAXIMIZE);
    }
    else if (win::IsIconic(hwnd))
    {
        win::ShowWindow(hwnd, win::SW_RESTORE);
        win::ShowWindow(hwnd, minimised);
    }
    else
    {
        win::ShowWindow(hwnd, win::SW_MAXIMIZE);
        win::ShowWindow(hwnd, win::SW_RESTORE);
    }
}

void DisplayChanged(win::HWND hwnd)
{
    ScoreView* view = ActiveView();
    // The view's DC is let go before the screen is measured again, so that it isn't carried over
    // to the new display mode.
    if (view)
        ReleaseViewDC(view);
    if (!MeasureScreenMetrics())
        return;
    // Read beforehand, because the show commands that follow make a hidden frame visible.
    const bool visible = win::IsWindowVisible(hwnd);
    ReshowForDisplay(hwnd, win::SW_SHOWMINIMIZED);
    if (!visible)
        win::ShowWindow(hwnd, win::SW_HIDE);
    if (!view || !view->window)
        return;
    // Read before the window changes state below. A maximised or minimised score window is not
    // part of a cascade or tile, so the arrangement is repeated only for a normal one.
    const bool arranged = !win::IsZoomed(view->window) && !win::IsIconic(view->window);
    ReshowForDisplay(view->window, win::SW_MINIMIZE);
    if (arranged && gMdiArrangement && gMdiClient)
        win::SendMessage(gMdiClient, gMdiArrangement, gMdiArrangementParam, 0);
}

// The bitmap promised with a copied picture, asked for by a program that
// pastes it.
void RenderClipboardFormat(win::UINT format)
{
    // Only the bitmap is delivered on request; other formats are left alone. The program that
    // pastes holds the clipboard open at this point, so it must not be opened again here.
    if (format != win::CF_BITMAP)
        return;
    // Once SetClipboardData succeeds, the system owns the bitmap. It is deleted only when the call
    // fails.
    if (win::HBITMAP bitmap = RenderClipboardBitmap())
        if (!win::SetClipboardData(win::CF_BITMAP, bitmap))
            win::DeleteObject(bitmap);
}

// The frame goes while it owns the clipboard: the promised bitmap is
// rendered so that it stays. What is already there stays too; emptying the
// clipboard first would throw away the copied metafiles.
void RenderAllClipboardFormats()
{
    win::HBITMAP bitmap = RenderClipboardBitmap();
    if (!bitmap)
        return;
    // Unlike for WM_RENDERFORMAT, nobody has opened the clipboard for this message, so it is
    // opened and closed here.
    if (!win::OpenClipboard(nullptr))
    {
        win::DeleteObject(bitmap);
        return;
    }
    if (!win::SetClipboardData(win::CF_BITMAP, bitmap))
        win::DeleteObject(bitmap);
    win::CloseClipboard();
}

// Opens the first of the dropped files and ignores the others. The open is posted as a command, so
// it waits its turn if another open is running.
void DropFiles(win::HDROP drop)
{
    std::string path(kPathBufferSize, '\0');
    const win::UINT length =
        win::DragQueryFile(drop, 0, path.data(), static_cast<win::UINT>(path.size()));
    // Frees the drop handle, so the path has to be read before this.
    win::DragFinish(drop);
    // Cuts the string to the characters received. Without this it would keep its trailing zeros up
    // to the full buffer size.
    path.resize(length);
    // A path that fills the buffer may have been cut short, so it is dropped like an empty one.
    if (length == 0 || length >= kPathBufferSize - 1)
        return;
    if (ClassifyCommandText(path) == kCommandLineFile)
    {
        // The local string is gone before the message is handled, so a heap copy travels with it.
        // The kFileOpen handler frees the copy, and a failed post frees it here.
        char* copy = ::strdup(path.c_str());
        if (copy && !win::PostMessage(gFrameWindow, win::WM_COMMAND, kFileOpen,
                                      reinterpret_cast<win::LPARAM>(copy)))
            std::free(copy);
    }
}

// Passes one message, without parameters, to each window visited. Returning 1 keeps the
// enumeration going.
win::BOOL SendToChildCallback(win::HWND hwnd, win::LPARAM message)
{
    win::SendMessage(hwnd, static_cast<win::UINT>(message), 0, 0);
    return 1;
}

// The rebar's height, else the tools tool bar's, else 0.
int BarHeight()
{
    if (gRebar)
        return static_cast<int>(win::SendMessage(gRebar, win::RB_GETBARHEIGHT, 0, 0));
    if (gToolToolbar)
    {
        win::RECT rect;
        win::GetWindowRect(gToolToolbar, &rect);
        return rect.bottom - rect.top;
    }
    return 0;
}

// The cast holds only for RBN_CHILDSIZE, whose header is the start of a larger structure. The
// caller must test the code first, as FrameNotify does.
bool IsPageBarBand(const win::NMHDR* header)
{
    const win::UINT band = reinterpret_cast<const win::NMREBARCHILDSIZE*>(header)->wID;
    return band == kPageBarBandId || band == kToolsToolbarId;
}

win::LRESULT FrameNotify(win::HWND hwnd, win::NMHDR* header, win::WPARAM wParam)
{
    // Notices that arrive while output goes to gRenderTargetDC are dropped, so that no layout or
    // tool bar update runs in between.
    if (!header || gRenderTargetDC)
        return 0;
    if (header->idFrom == kRebarId)
    {
        if (header->code == win::RBN_HEIGHTCHANGE)
        {
            LayoutFrame(ActiveView());
            gReleaseViewDC = true;
        }
        else if (header->code == win::RBN_ENDDRAG)
        {
            // The end of a drag decides where the bar docks. With the frame from y 100 to 700 the
            // middle is 400: a cursor at 450 gives side 2, the bottom, and one at 400 or above
            // gives the top.
            win::POINT cursor;
            win::GetCursorPos(&cursor);
            win::RECT frame;
            win::GetWindowRect(hwnd, &frame);
            const std::uint8_t side = cursor.y > (frame.top + frame.bottom) / 2 ? 2 : 0;
            if (side != gToolbarSide)
            {
                gToolbarSide = side;
                LayoutFrame(ActiveView());
            }
        }
        else if (header->code == win::RBN_CHILDSIZE && IsPageBarBand(header))
            UpdatePageBar(ActiveView());
        return 0;
    }
    if (header->idFrom == kToolsToolbarId && header->code == kRightClickNotice)
    {
        // Posted so that the tool bar finishes its own notice before the tools are switched
        // between docked and floating.
        win::PostMessage(hwnd, win::WM_COMMAND, kToolsRightClick, 0);
        return 0;
    }
    // Tool tips are answered without a score window too (New, Open).
    gReleaseViewDC = true;
    return OnToolbarNotify(ActiveView(), wParam, header);
}

// Registers the classes once per run; later calls return true at once. The chain stops at the
// first failure, and CreateFrameWindow then gives up with 1.
bool RegisterFrameClasses()
{
    static bool registered = false;
    if (registered)
        return true;
    win::WNDCLASSEX frame;
    frame.style = win::CS_HREDRAW | win::CS_VREDRAW;
    frame.lpfnWndProc = FrameWndProc;
    frame.hIcon = win::LoadIcon(nullptr, win::MAKEINTRESOURCEA(IDI_PROGRAM));
    frame.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    frame.lpszClassName = kFrameClass;
    win::WNDCLASSEX readout;
    readout.lpfnWndProc = ReadoutWndProc;
    readout.hIcon = win::LoadIcon(nullptr, win::IDI_APPLICATION);
    readout.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    readout.hbrBackground = static_cast<win::HBRUSH>(win::GetStockObject(win::LTGRAY_BRUSH));
    readout.lpszClassName = kReadoutClass;
    registered = win::RegisterClassEx(&frame) && RegisterLogoClass() &&
                 RegisterScoreWindowClass() && win::RegisterClassEx(&readout) &&
                 RegisterGridClass() && RegisterPaletteClass() && RegisterMixerClass();
    return registered;
}

} // namespace

// The result tells whether the file was read, not whether its window could be made. With announce
// set, a summary line goes to the standard output, and a failed read makes the program's exit
// status 1.
bool OpenScoreWindow(const char* path, bool announce)
{
    ScoreView* view = OpenFileByName(path);
    if (!view || !view->document)
    {
        if (announce)
            gExitStatus = 1;
        return false;
    }
    if (announce)
    {
        const ScoreDocument* document = view->document;
        std::printf("%s: %d staves, %d measures, %d page(s)\n", path,
                    document->staffCount, document->measureCount,
                    document->settings.pageCount);
        // Brings the line out at once, even when the output is a pipe or file and would be
        // buffered.
        std::fflush(stdout);
    }
    // Without a window nothing on screen would hold the view, so it is closed here.
    if (!CreateScoreWindow(gMdiClient, view))
        CloseViewWindow(view);
    else
    {
        // A score read (or imported) before its window came: the window
        // shows it whole, as a refresh would.
        RepaintViewsSharingPages(view);
        FlushViewInvalidation(view);
        UpdateCommandState(ActiveView());
    }
    return true;
}

// Null before the MDI client exists and after ShutDown has cleared it, as well as when no score
// window is active. Callers must allow for that.
ScoreView* ActiveView()
{
    if (!gMdiClient)
        return nullptr;
    return ViewFromWindow(
        reinterpret_cast<win::HWND>(win::SendMessage(gMdiClient, win::WM_MDIGETACTIVE, 0, 0)));
}

// Gives the MDI client what the tool bar and the status bar leave. With a client height of 600, a
// status bar of 20, a bar of 30 and a border of 1, a bar on top gives y 33 and height 547; a bar
// at the bottom gives y 0 and height 550.
void PlaceMdiClient()
{
    if (!gMdiClient || !gFrameWindow)
        return;
    const int barHeight = BarHeight();
    const int statusHeight = ShowStatusBar();
    win::RECT client;
    win::GetClientRect(gFrameWindow, &client);
    gFrameClientRect = client;
    gFrameClientSize = {client.right - client.left, client.bottom - client.top - statusHeight};
    int y = 0;
    int height = gFrameClientSize.cy;
    if (gToolbarSide == 0 && barHeight > 0)
    {
        y = barHeight + 2 * win::GetSystemMetrics(win::SM_CYBORDER) + 1;
        height -= y;
    }
    else
        height -= barHeight;
    // A very small frame could make the height negative, so it is held at 0.
    win::MoveWindow(gMdiClient, 0, y, gFrameClientSize.cx, height < 0 ? 0 : height, 1);
}

// Hides the bars and the MDI client, moves everything, and then shows it again, so the steps in
// between aren't seen. Returns without doing anything when there is neither a rebar nor a tools
// tool bar.
void LayoutFrame(ScoreView* view)
{
    const win::HWND bar = gRebar ? gRebar : gToolToolbar;
    if (!bar || !gFrameWindow)
        return;
    // Tool tips are off while the bars move; the last line restores the user's choice.
    ActivateToolbarTooltips(0);
    const int barHeight = BarHeight();
    win::GetClientRect(gFrameWindow, &gFrameClientRect);
    gFrameClientSize = {gFrameClientRect.right - gFrameClientRect.left,
                        gFrameClientRect.bottom - gFrameClientRect.top - ShowStatusBar()};
    if (gMdiClient)
        win::ShowWindow(gMdiClient, win::SW_HIDE);
    gMainTool.Hide();
    win::ShowWindow(bar, win::SW_HIDE);
    // The height already leaves out the status bar, so a bar at the bottom rests on top of it: 580
    // less a bar of 30 gives y 550.
    const int y = gToolbarSide == 0 ? 0 : gFrameClientSize.cy - barHeight;
    win::MoveWindow(bar, 0, y, gFrameClientSize.cx, barHeight, 1);
    LayoutPageBar();
    UpdatePageBar(view);
    if (view)
        RelayoutPalettes();
    PlaceMdiClient();
    if (view && view->window)
    {
        // Has to follow PlaceMdiClient, which may resize the score window. The page extent and
        // scroll range are then worked out from the new rectangle.
        win::GetClientRect(view->window, &view->clientRect);
        ScoreView::UpdatePageExtentAndScroll(view);
    }
    win::ShowWindow(bar, win::SW_SHOWNA);
    if (gMdiClient)
        win::ShowWindow(gMdiClient, win::SW_SHOWNA);
    ShowMainPaletteIfFloating();
    ActivateToolbarTooltips(gUseToolTips);
}

// Places the readout over the right end of the menu bar, in screen coordinates. With the client's
// top right corner at (1000, 50), a menu height of 20 and a border of 1, the size is 74 by 22 and
// the position (925, 29).
void PlaceReadoutWindow(win::POINT* position, win::SIZE* size)
{
    const int height =
        win::GetSystemMetrics(win::SM_CYMENU) + 2 * win::GetSystemMetrics(win::SM_CYBORDER);
    win::RECT client{};
    if (gFrameWindow)
        win::GetClientRect(gFrameWindow, &client);
    win::POINT corner{client.right, client.top};
    if (gFrameWindow)
        win::ClientToScreen(gFrameWindow, &corner);
    *size = {kReadoutWidth, height};
    *position = {corner.x - 1 - kReadoutWidth,
                 corner.y - height + win::GetSystemMetrics(win::SM_CYBORDER)};
}

// Called for each window under the MDI client. A destroy value of 0 respects a refusal and ends
// the walk; any other value removes the window regardless.
win::BOOL CloseChildCallback(win::HWND hwnd, win::LPARAM destroy)
{
    // The enumeration also reaches windows inside the score windows and the owned title windows of
    // minimised ones. Those are passed over.
    if (win::GetWindow(hwnd, win::GW_OWNER) || !ViewFromWindow(hwnd))
        return 1;
    // A score window that stays after WM_CLOSE refused to close.
    win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
    if (win::IsWindow(hwnd) && ViewFromWindow(hwnd))
    {
        if (!destroy)
            return 0;
        // An MDI child has to be removed through its client, which keeps the window list and the
        // active child in order.
        win::SendMessage(win::GetParent(hwnd), win::WM_MDIDESTROY,
                         reinterpret_cast<win::WPARAM>(hwnd), 0);
    }
    return 1;
}

namespace
{
// A case that returns has dealt with the message; one that breaks goes on to the default handling
// at the end. Handlers that may have used the view's DC set gReleaseViewDC and leave the release
// to FrameWndProc.
win::LRESULT FrameMessage(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                          win::LPARAM lParam)
{
    switch (message)
    {
    case win::WM_CREATE:
        win::DragAcceptFiles(hwnd, 1);
        return 0;
    case win::WM_DESTROY:
        ShutDown();
        return 0;
    case win::WM_MOVE:
    {
        // The readout is placed in screen coordinates, so it has to follow each move of the frame.
        win::RECT client;
        win::GetClientRect(hwnd, &client);
        if (client.bottom - client.top >= kLeastClientForStatus)
        {
            LayoutStatusBar(hwnd);
            PlaceReadout(hwnd);
        }
        return 0;
    }
    case win::WM_SIZE:
        // Returning here and below keeps the message from DefFrameProc, which would stretch the
        // MDI client over the whole client area and under the bars.
        if (gRenderTargetDC || wParam == win::SIZE_MINIMIZED)
            return 0;
        ShowStatusBar();
        LayoutStatusBar(hwnd);
        PlaceReadout(hwnd);
        LayoutFrame(ActiveView());
        gReleaseViewDC = true;
        return 0;
    case win::WM_PAINT:
    {
        win::PAINTSTRUCT ps;
        win::HDC dc = win::BeginPaint(hwnd, &ps);
        // The frame's class has no background brush, so fErase asks for the background to be
        // filled here.
        if (ps.fErase && ps.rcPaint.right > ps.rcPaint.left && ps.rcPaint.bottom > ps.rcPaint.top)
            win::FillRect(dc, &ps.rcPaint, win::GetSysColorBrush(win::COLOR_APPWORKSPACE));
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    case win::WM_CLOSE:
        // This check comes before any score is asked to close. The held message is posted again
        // once the open is done.
        if (HoldWhileOpening(message, wParam, lParam))
            return 0;
        if (!ClosePermitted())
            return 0;
        // Help is closed while the frame still exists, and the closing flag is set before
        // DestroyWindow, which runs ShutDown before it returns.
        CloseHelp(hwnd, nullptr);
        gFrameClosing = 1;
        win::DestroyWindow(hwnd);
        return 0;
    case win::WM_QUERYENDSESSION:
        // 0 refuses the end of the Windows session when a score window stays open.
        return ClosePermitted() ? 1 : 0;
    case win::WM_ACTIVATE:
        // The palettes' tips stay above the frame.
        if (gPaletteTooltip)
            win::SetWindowPos(gPaletteTooltip, win::HWND_TOPMOST, 0, 0, 0, 0,
                              win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
        // Another program may have filled the clipboard meanwhile: Paste
        // on the edit bar follows when the user comes back.
        if (win::LOWORD(wParam) != win::WA_INACTIVE)
            UpdateCommandState(ActiveView());
        break;
    case win::WM_SYSCOLORCHANGE:
        if (gSystemColors)
            UseSystemColors();
        else
            BuildSystemColors();
        // Windows sends this message to top-level windows only, so the frame passes it on to the
        // rebar and to the windows inside it.
        if (gRebar)
        {
            win::SendMessage(gRebar, win::WM_SYSCOLORCHANGE, 0, 0);
            win::EnumChildWindows(gRebar, SendToChildCallback, win::WM_SYSCOLORCHANGE);
        }
        return 0;
    case win::WM_INPUTLANGCHANGE:
        SetInputCharset(static_cast<std::uint8_t>(wParam), static_cast<std::uint32_t>(lParam));
        break;
    case win::WM_DISPLAYCHANGE:
        DisplayChanged(hwnd);
        return 0;
    case win::WM_RENDERFORMAT:
        RenderClipboardFormat(static_cast<win::UINT>(wParam));
        return 0;
    case win::WM_RENDERALLFORMATS:
        RenderAllClipboardFormats();
        return 0;
    case win::WM_COMMAND:
        // Tested before lParam is looked at, so a held file open keeps its path untouched until it
        // is posted again.
        if (HoldWhileOpening(message, wParam, lParam))
            return 0;
        // BN_CLICKED is 0, the same high word that a menu command has, so lParam must be set as
        // well. A posted file open also gets this far with its path in lParam, so
        // PageBarButtonClicked has to return false for a value that is not one of its buttons.
        if (win::HIWORD(wParam) == win::BN_CLICKED && lParam &&
            PageBarButtonClicked(ActiveView(), reinterpret_cast<win::HWND>(lParam)))
            return 0;
        if (FrameCommand(hwnd, win::LOWORD(wParam), lParam))
            return 0;
        // Any other command goes to the active view first; what it leaves
        // (non-zero) goes on to the MDI frame handling.
        if (ScoreView* view = ActiveView())
        {
            const win::LRESULT rest = ScoreView::HandleMessage(view, view->window, message, wParam, lParam);
            // A command may change the selection, the clipboard or the
            // document: the tool bars follow at once.
            UpdateCommandState(ActiveView());
            if (rest == 0)
                return 0;
        }
        break;
    case win::WM_MOUSEMOVE:
        win::SetCursor(win::LoadCursor(nullptr, win::IDC_ARROW));
        return 0;
    case win::WM_DROPFILES:
        DropFiles(reinterpret_cast<win::HDROP>(wParam));
        return 0;
    case win::MM_MIM_DATA:
        // Without a view while output goes to gRenderTargetDC, so that a played note isn't entered
        // into the score at that moment.
        StepEntryInputMessage(gRenderTargetDC ? nullptr : ActiveView(), wParam, lParam);
        if (!gRenderTargetDC)
            gReleaseViewDC = true;
        return 0;
    case win::MM_MIM_OPEN:
    case win::MM_MIM_CLOSE:
    case win::MM_MIM_LONGDATA:
    case win::MM_MIM_ERROR:
    case win::MM_MIM_LONGERROR:
    case win::MM_MIM_MOREDATA:
        return 0;
    case win::WM_WININICHANGE:
        gSystemUnits = SystemMeasurementUnits();
        // Each view resets its document's print settings.
        for (ScoreView* view = gViewList; view; view = view->nextView)
            if (view->window)
                win::SendMessage(view->window, win::WM_WININICHANGE, wParam, lParam);
        return 0;
    case win::WM_INITMENUPOPUP:
        // A system menu goes on to the default handling.
        if (win::HIWORD(lParam) != 0)
            break;
        return InitMenuPopup(hwnd, message, wParam, lParam);
    case win::WM_NOTIFY:
        return FrameNotify(hwnd, reinterpret_cast<win::NMHDR*>(lParam), wParam);
    case win::WM_DRAWITEM:
        if (gRenderTargetDC)
            break;
        if (PageBarDrawItem(ActiveView(), reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam)))
        {
            gReleaseViewDC = true;
            return 1;
        }
        if (ActiveView())
            OnPaletteDrawItem(hwnd, reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return 1;
    // CreateFrameWindow posts this, so that the first full layout runs once the message loop does.
    case WM_FRAME_LAYOUT:
        if (!gRenderTargetDC)
        {
            LayoutFrame(ActiveView());
            gReleaseViewDC = true;
        }
        return 0;
    default:
        break;
    }
    // ActiveView is null as soon as ShutDown has cleared gMdiClient, so the last messages of a
    // dying frame take the plain default.
    if (ActiveView())
        return win::DefFrameProc(hwnd, gMdiClient, message, wParam, lParam);
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}
} // namespace

// Handling one message often sends others to this same window. Each call starts with a cleared
// flag and puts the outer value back, so an inner message neither loses nor triggers the outer
// one's release.
win::LRESULT FrameWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                          win::LPARAM lParam)
{
    // Messages sent while one is handled keep their own flag.
    const bool outer = gReleaseViewDC;
    gReleaseViewDC = false;
    const win::LRESULT result = FrameMessage(hwnd, message, wParam, lParam);
    // The active view is asked for again here, because the message may have closed it or made
    // another one active.
    if (gReleaseViewDC)
        if (ScoreView* view = ActiveView())
            ReleaseViewDC(view);
    gReleaseViewDC = outer;
    return result;
}

// Colours the readout by answering WM_CTLCOLORSTATIC: text and background colour are set on the
// DC, and the returned brush fills the control's background. Static controls other than
// gReadoutText get just the frame brush.
win::LRESULT ReadoutWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                            win::LPARAM lParam)
{
    if (message == win::WM_CTLCOLORSTATIC)
    {
        const ColorScheme& colours = CurrentColors();
        win::HDC dc = reinterpret_cast<win::HDC>(wParam);
        if (reinterpret_cast<win::HWND>(lParam) == gReadoutText)
        {
            if (const win::HFONT font =
                    FontHandleOnDC(gInterfaceFonts[kReadoutInterfaceFont], dc))
                win::SelectObject(dc, font);
            win::SetTextColor(dc, kReadoutTextColour);
            win::SetBkColor(dc, 0);
            return reinterpret_cast<win::LRESULT>(colours.Brush(kReadoutBrush));
        }
        return reinterpret_cast<win::LRESULT>(colours.Brush(kReadoutFrameBrush));
    }
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

// Returns 0 on success, 1 when a window class can't be registered and 7 when the frame itself
// can't be created. The bars come before the MDI client, because placing the client needs their
// heights.
int CreateFrameWindow()
{
    if (!RegisterFrameClasses())
        return 1;
    gAccelerators = win::LoadAccelerators(nullptr, "Zentacc");
    gFrameMenu = LoadTranslatedMenu(gResourceModule, "FRAMEMENU");
    gChildMenu = LoadTranslatedMenu(gResourceModule, "CHILDMENU");
    gFrameWindowMenu = win::GetSubMenu(gFrameMenu, 0);
    gChildWindowMenu = win::GetSubMenu(gChildMenu, 7);
    gFrameClosing = 0;
    // FrameWndProc already receives messages during this call, while gFrameWindow isn't set yet,
    // so its handlers have to cope with null handles.
    gFrameWindow = win::CreateWindowEx(
        win::WS_EX_ACCEPTFILES, kFrameClass, "MainFrame",
        win::WS_OVERLAPPEDWINDOW | win::WS_CLIPCHILDREN, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
        win::CW_USEDEFAULT, win::CW_USEDEFAULT, nullptr, gFrameMenu, nullptr, nullptr);
    if (!gFrameWindow)
        return 7;
    SetCaptionString(kCaptionString);
    // The bars belong to this frame; none of an earlier one is kept.
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        if (d.id == 0)
            break;
        *d.toolbar = nullptr;
        *d.tooltip = nullptr;
    }
    gTextToolbarDialog = nullptr;
    gRebar = nullptr;
    gStatusBarWindow = nullptr;
    CreateRebar(gFrameWindow, 0);
    ActivateToolbarTooltips(gUseToolTips);
    CreateReadout(gFrameWindow);
    CreateStatusBar(gFrameWindow);
    LayoutStatusBar(gFrameWindow);
    BuildUserGuideMenuItem(gFrameMenu, gChildMenu, gLanguageCount, ProgramFolder().c_str());
    // Tells the MDI client which submenu lists the open windows and the first id for those
    // entries. Ids counted up from there must not meet the frame's own commands.
    win::CLIENTCREATESTRUCT client;
    client.hWindowMenu = gFrameWindowMenu;
    client.idFirstChild = kMdiFirstChild;
    win::RECT rect;
    win::GetClientRect(gFrameWindow, &rect);
    // Starts by filling the area above the status bar; PlaceMdiClient then makes room for the tool
    // bar.
    gMdiClient = win::CreateWindowEx(
        0, "MDICLIENT", nullptr, win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN, 0, 0,
        rect.right, rect.bottom - ShowStatusBar(), gFrameWindow,
        reinterpret_cast<win::HMENU>(static_cast<win::LONG_PTR>(1)), nullptr, &client);
    PlaceMdiClient();
    win::PostMessage(gFrameWindow, WM_FRAME_LAYOUT, 0, 0);
    return 0;
}
