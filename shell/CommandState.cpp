/*
 * Works out which commands are usable now and shows it on the toolbars and in the menus.
 * GatherCommandInputs takes a snapshot of the view, its document, the player and the transport
 * buttons, and ComputeCommandFlags turns that into the shared gCommandFlags. UpdateCommandState
 * and UpdateToolbarStates carry the flags to the toolbars, and InitMenuPopup carries them to a
 * menu about to open. The flags are not kept current by themselves: they must be recomputed before
 * they are read. BuildUserGuideMenuItem stands apart and trims the menus to the languages and
 * guide that are present.
 */
#include "shell/CommandState.h"

#include "shell/FrameWindow.h"

#include "interchange/InterchangeState.h"
#include "midi/MidiPlayer.h"
#include "model/AutoSave.h"
#include "model/DocumentPool.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScoreCommands.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDrawing.h"
#include "notes/RestPlacement.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "render/ViewDeviceServices.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/RecentFiles.h"
#include "shell/SettingsStore.h"
#include "shell/TextToolbar.h"
#include "shell/Toolbars.h"
#include "shell/UserInterfaceServices.h"
#include "shell/WindowUtilities.h"
#include "view/PaletteDefinitions.h"
#include "view/PaletteWindows.h"
#include "view/ClipTransfer.h"
#include "view/NewScoreView.h"
#include "view/ScoreClipboard.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/commctrl.h"
#include "win/menu.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// One byte of 0 or 1 per condition, addressed by number. ComputeCommandFlags rewrites the whole
// array, so a renumbered flag must be changed there and in each toolbar row and menu case that
// reads it.
std::uint8_t gCommandFlags[kCommandFlagCount] = {};
// Full path of the guide, or empty when BuildUserGuideMenuItem found none and removed its menu
// items.
std::string gUserGuideCommand;

namespace
{
// Recent file n has command 40000 + n, so the first one is 40001.
constexpr int kRecentFirstCommand = 40000;
constexpr int kRecentPathShown = 40;

// Menus, by their first item.
constexpr win::UINT kFileMenu = 57600;
constexpr win::UINT kEditMenu = 57643;
constexpr win::UINT kViewMenu = 40131;
constexpr win::UINT kMidiMenu = 40170;
constexpr win::UINT kWindowMenu = 57648;
constexpr win::UINT kOptionsMenu = 40199;
constexpr win::UINT kTextMenu = 40220;
constexpr win::UINT kNotesMenu = 40158;
// Language i has command 41000 + i; language 0 must stay on top for the menu to be recognised by
// its first item.
constexpr win::UINT kLanguageMenu = 41000;
constexpr win::UINT kHowToUseHelp = 57668;
constexpr win::UINT kUserGuide = 42280;
// The same number as kMidiMenu, as this item heads that menu. Renaming it must keep the id, or
// InitMenuPopup would no longer recognise the menu.
constexpr win::UINT kShowMixer = 40170;

bool Exists(const char* path)
{
    // A folder or a device counts as absent; a link counts as what it points to.
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void SetEnabled(win::HMENU menu, win::UINT command, bool on)
{
    win::EnableMenuItem(menu, command, win::MF_BYCOMMAND | (on ? win::MF_ENABLED : win::MF_GRAYED));
}

void SetChecked(win::HMENU menu, win::UINT command, bool on)
{
    win::CheckMenuItem(menu, command, win::MF_BYCOMMAND | (on ? win::MF_CHECKED : win::MF_UNCHECKED));
}

// The position of the File menu among the first submenus, or -1.
int FileMenuPosition(win::HMENU bar, int last)
{
    // Searches positions 0 to last, both included, and stops earlier if the bar is shorter. Items
    // without a submenu are passed over.
    for (int i = 0; i <= last && i < win::GetMenuItemCount(bar); ++i)
        if (win::HMENU sub = win::GetSubMenu(bar, i); sub && win::GetMenuItemID(sub, 0) == kFileMenu)
            return i;
    return -1;
}

// Deletes an item wherever it sits in the menu's submenus.
void DeleteEverywhere(win::HMENU menu, win::UINT command)
{
    if (!menu)
        return;
    // Runs from the end so that a deletion does not shift the items still to be looked at.
    for (int i = win::GetMenuItemCount(menu) - 1; i >= 0; --i)
    {
        if (win::HMENU sub = win::GetSubMenu(menu, i))
            DeleteEverywhere(sub, command);
        else if (win::GetMenuItemID(menu, i) == command)
            win::DeleteMenu(menu, static_cast<win::UINT>(i), win::MF_BYPOSITION);
    }
}
// Text or a picture on the system clipboard.
bool SystemClipboardOffersPicture()
{
    for (win::UINT format : {win::CF_ENHMETAFILE, win::CF_DIB, win::CF_BITMAP})
        if (win::IsClipboardFormatAvailable(format))
            return true;
    return false;
}

// Music on the score clipboard (another instance's copy taken in first),
// or text or a picture on the system clipboard.
bool SystemClipboardOffersPaste()
{
    // Taken in first, because the two score clipboard tests after it look at this program's own
    // clipboards.
    TakeForeignClipData();
    return ScoreClipboardHasSelection() || NoteClipboardHasNotes() ||
           win::IsClipboardFormatAvailable(win::CF_TEXT) || SystemClipboardOffersPicture();
}

// The position of the Edit menu's Paste Special submenu (the one whose
// first item is Paste Notes), or -1.
int PasteSpecialPosition(win::HMENU editMenu)
{
    const int count = win::GetMenuItemCount(editMenu);
    for (int i = 0; i < count; ++i)
        if (win::HMENU sub = win::GetSubMenu(editMenu, i); sub && win::GetMenuItemID(sub, 0) == 40117)
            return i;
    return -1;
}

// The Edit menu's Paste Special submenu and its four items, by what the
// clipboards hold.
void SetPasteSpecial(win::HMENU editMenu, bool canPaste)
{
    // canPaste gates the four kinds alike: without it the whole submenu is grayed, whatever the
    // clipboards hold.
    const bool notes = canPaste && NoteClipboardHasNotes();
    const bool measures = canPaste && ScoreClipboardHasSelection();
    const bool text = canPaste && win::IsClipboardFormatAvailable(win::CF_TEXT);
    const bool picture = canPaste && SystemClipboardOffersPicture();
    SetEnabled(editMenu, 40117, notes);
    SetEnabled(editMenu, 40118, measures);
    SetEnabled(editMenu, 40119, text);
    SetEnabled(editMenu, 40120, picture);
    // The entry that opens the submenu is reached by its position, not by a command. It is usable
    // as soon as one of the four items is.
    if (const int position = PasteSpecialPosition(editMenu); position >= 0)
        win::EnableMenuItem(editMenu, static_cast<win::UINT>(position),
                            win::MF_BYPOSITION |
                                (notes || measures || text || picture ? win::MF_ENABLED : win::MF_GRAYED));
}
} // namespace

// Later flags build on earlier ones, for example f[12] on f[11], f[11] on f[3], and f[2] on f[1]
// and f[0], so the order of the assignments matters.
void ComputeCommandFlags(const CommandInputs& in)
{
    std::uint8_t* f = gCommandFlags;
    // Clearing first is what makes the early return below mean "off" for the flags it skips.
    std::memset(f, 0, kCommandFlagCount);
    const bool transport = in.view && in.transportBar && in.outputEntries > 2;
    // A running player blocks this unless a session was started from the buttons: running with
    // play checked leaves it on, running with neither play nor record checked turns it off.
    f[4] = transport && !in.pauseChecked && !(in.running && !in.sessionStarted);
    f[5] = f[4] && !in.playing && !in.capturing;
    // Needs an input device and an idle player, on top of the conditions shared by the transport
    // flags.
    f[7] = transport && in.inputDevices > 0 && !in.running && !in.pauseChecked;
    f[8] = in.view && in.transportBar && (in.playChecked || in.recordChecked);
    f[9] = in.view && in.transportBar && in.playChecked;
    f[10] = in.view;
    f[21] = in.inputDevices > 0;
    f[22] = in.outputEntries > 2;
    f[25] = f[8];
    f[32] = in.view;
    // While playing or paused only the transport's own flags count.
    if (in.playing || in.pauseChecked)
        return;
    f[0] = in.view && in.focusState >= 1;
    f[1] = f[0] && in.focusType == kMarqueeType;
    // Only the low four bits of the clef key are compared: 0x1B gives 11 and turns the flag off,
    // 0x2A gives 10 and leaves it on.
    f[2] = f[1] && (in.marqueeClef & 0x0F) != 11;
    f[3] = in.view && !in.scrollView;
    // Off in scroll view; the page flags 11 and 12 follow from it, so they are off there too.
    f[11] = f[3] && in.pageCount > 0 && in.currentPage >= 0;
    f[12] = f[11] && in.pageCount >= 2;
    f[13] = in.view && in.showMargins;
    // Set before f[14], which adds the view's own lyric setting to it.
    f[15] = in.view && (in.engravingFlags & 0x80) != 0;
    f[14] = f[15] && in.lyricsFormatting;
    f[16] = in.view && in.unsaved;
    f[17] = in.view && in.canUndo;
    f[18] = in.view && in.canRedo;
    f[19] = f[0] && in.focusType == kPictureType;
    f[23] = in.view && in.caretShown;
    // A clipboard with something to offer is not enough; the view must also show its caret.
    f[20] = f[23] && in.canPaste;
    f[24] = in.view && in.viewCount >= 2;
    f[26] = in.view && in.checkpoint;
    f[27] = in.view && in.staffMeasureOwns;
    f[28] = in.view && in.autoScroll;
    f[29] = in.view && !in.running && !in.playing && !in.paused && !in.recording;
    f[30] = f[22] && transport && !in.pauseChecked && !in.playChecked && !in.sessionStarted;
    f[6] = f[30];
    // The early return leaves this 0 as well while the pause button is down, so readers see it off
    // in both cases.
    f[31] = !in.playing;
    // Off at the document limit, and also during playback through the early return. Opening files
    // and the recent-file items depend on it.
    f[33] = in.documentCount < kMaxDocuments;
    f[34] = in.otherMusicFont;
    for (int i : {35, 36, 37, 39, 40, 41})
        f[i] = in.view;
    f[38] = f[0] && (in.focusType == kTextType || in.focusType == kTextLineType);
}

// Without a view passed in, the active one is used; without that either, the view and document
// inputs keep their defaults while the player, count and clipboard inputs are still read.
CommandInputs GatherCommandInputs(ScoreView* view)
{
    CommandInputs in;
    if (!view)
        view = ActiveView();
    in.view = view != nullptr;
    in.canPaste = SystemClipboardOffersPaste();
    if (view)
    {
        in.focusState = view->dragging;
        if (const SelectionGrip* focus = view->focusGrip; focus && focus->object)
        {
            in.focusType = static_cast<int>(focus->object->typeId);
            // The clef is looked up for a marquee only, at the staff and measure of its grip. If
            // no cell is found there, marqueeClef keeps its default.
            if (in.focusType == kMarqueeType)
                if (const StaffMeasure* cell = StaffMeasureAt(view->document, focus->locator.staffIndex,
                                                              focus->locator.measureIndex))
                    in.marqueeClef = cell->clefKey;
        }
        in.lyricsFormatting = view->lyricConnectors != 0;
        in.scrollView = view->scrollView != 0;
        in.showMargins = view->showMargins != 0;
        in.caretShown = view->caretShown != 0;
        in.staffMeasureOwns = view->ownership == 60;
        // The -1 for a missing page makes f[11], and with it f[12], come out off.
        in.currentPage = view->location.page ? view->location.page->pageNumber : -1;
        if (ScoreDocument* document = view->document)
        {
            in.pageCount = document->settings.pageCount;
            in.engravingFlags = document->settings.engravingFlags;
            if (DocumentPool* pool = document->pool)
            {
                in.unsaved = pool->changeCount != 0;
                in.canUndo = pool->canUndo != 0;
                in.canRedo = pool->canRedo != 0;
                in.checkpoint = pool->checkpointActive != 0;
            }
        }
    }
    in.viewCount = CountViews();
    in.documentCount = CountDocuments();
    in.autoScroll = gAutoScroll != 0;
    in.otherMusicFont = AnyMusicFontPresent() != 0;
    in.outputEntries = gPlayer.outDeviceCount;
    in.inputDevices = gPlayer.inDeviceCount;
    in.running = gPlayer.running != 0;
    in.playing = gPlayer.playing != 0;
    in.capturing = gPlayer.capturing != 0;
    in.paused = gPlayer.paused != 0;
    in.recording = gPlayer.recording != 0;
    // With no transport toolbar these inputs stay at their defaults, which also keeps the flags
    // that need the bar from being set.
    if (gTransportToolbar)
    {
        in.transportBar = true;
        auto checked = [](int command) {
            return win::SendMessage(gTransportToolbar, win::TB_ISBUTTONCHECKED,
                                    static_cast<win::WPARAM>(command), 0) != 0;
        };
        in.playChecked = checked(42035);
        in.recordChecked = checked(42036);
        in.pauseChecked = checked(42038);
        // Taken from the buttons and not from the player, so a player running without either
        // button down does not count as a session.
        in.sessionStarted = in.playChecked || in.recordChecked;
    }
    return in;
}

void ComputeCommandFlags(ScoreView* view)
{
    ComputeCommandFlags(GatherCommandInputs(view));
}

void SetToolbarButtonChecked(win::HWND toolbar, int command, bool on)
{
    if (!toolbar)
        return;
    // TB_GETSTATE answers -1 for a command the bar does not have. That and a state already as
    // wanted end here, so repeated updates send no needless change.
    const win::LRESULT state = win::SendMessage(toolbar, win::TB_GETSTATE, static_cast<win::WPARAM>(command), 0);
    if (state < 0 || ((state & win::TBSTATE_CHECKED) != 0) == on)
        return;
    // Just the checked bit changes, so an enabled button stays enabled: state 4 becomes 5, and 5
    // goes back to 4.
    const win::LRESULT next = on ? (state | win::TBSTATE_CHECKED) : (state & ~win::LRESULT{win::TBSTATE_CHECKED});
    win::SendMessage(toolbar, win::TB_SETSTATE, static_cast<win::WPARAM>(command), win::MAKELPARAM(static_cast<int>(next), 0));
}

void SetToolbarButtonEnabled(win::HWND toolbar, int command, bool on)
{
    if (!toolbar)
        return;
    const win::LRESULT state = win::SendMessage(toolbar, win::TB_GETSTATE, static_cast<win::WPARAM>(command), 0);
    if (state < 0)
        return;
    const bool enabled = (state & win::TBSTATE_ENABLED) != 0;
    if (enabled == on)
        return;
    // The mirror of SetToolbarButtonChecked: a checked button that is disabled goes from state 5
    // to 1 and is still checked when enabled again.
    const win::LRESULT next = on ? (state | win::TBSTATE_ENABLED) : (state & ~win::LRESULT{win::TBSTATE_ENABLED});
    win::SendMessage(toolbar, win::TB_SETSTATE, static_cast<win::WPARAM>(command), win::MAKELPARAM(static_cast<int>(next), 0));
}

void SetToggleButtonImage(win::HWND toolbar, int command, int offset)
{
    if (!toolbar)
        return;
    // TB_GETBUTTON takes an index and not a command, so the command is translated first; a
    // negative index means the bar lacks the button.
    const win::LRESULT index = win::SendMessage(toolbar, win::TB_COMMANDTOINDEX, static_cast<win::WPARAM>(command), 0);
    if (index < 0)
        return;
    win::TBBUTTON button;
    if (!win::SendMessage(toolbar, win::TB_GETBUTTON, static_cast<win::WPARAM>(index),
                          reinterpret_cast<win::LPARAM>(&button)))
        return;
    // The button's data holds its first image.
    const int image = static_cast<int>(button.dwData) + offset;
    if (button.iBitmap == image)
        return;
    win::SendMessage(toolbar, win::TB_CHANGEBITMAP, static_cast<win::WPARAM>(command), image);
    // Pressed and released straight after the image change, so the button ends up unpressed.
    win::SendMessage(toolbar, win::TB_PRESSBUTTON, static_cast<win::WPARAM>(command), 1);
    win::SendMessage(toolbar, win::TB_PRESSBUTTON, static_cast<win::WPARAM>(command), 0);
}

bool IsPausePressed()
{
    return IsTransportButtonChecked(42038);
}

bool IsTransportButtonChecked(int command)
{
    // Without the toolbar no button counts as checked.
    return gTransportToolbar && win::SendMessage(gTransportToolbar, win::TB_ISBUTTONCHECKED,
                                                 static_cast<win::WPARAM>(command), 0) != 0;
}

void SetTransportButton(int command, bool down)
{
    if (!gTransportToolbar)
        return;
    const auto id = static_cast<win::WPARAM>(command);
    // Check and press are set together. The checked state is the part GatherCommandInputs and
    // IsTransportButtonChecked read back.
    win::SendMessage(gTransportToolbar, win::TB_CHECKBUTTON, id, down ? 1 : 0);
    win::SendMessage(gTransportToolbar, win::TB_PRESSBUTTON, id, down ? 1 : 0);
}

void ResetTransportButtons(ScoreView* view)
{
    for (int command : {42038, 42035, 42036})
        SetTransportButton(command, false);
    // Must come after the buttons are released, since the flags are computed from their checked
    // states.
    UpdateCommandState(view);
}

// With a null bar the view, tool and voice toolbars are all brought up to date, otherwise just the
// one given. The flags are recomputed here, so a caller need not do it first.
void UpdateToolbarStates(ScoreView* view, win::HWND bar)
{
    if (!view)
        view = ActiveView();
    ComputeCommandFlags(view);
    const std::uint8_t* f = gCommandFlags;
    if (gViewToolbarWindow && (!bar || bar == gViewToolbarWindow))
    {
        win::HWND t = gViewToolbarWindow;
        // The first image shows the on state.
        SetToggleButtonImage(t, 40350, f[3] ? 0 : 1);
        SetToolbarButtonEnabled(t, 40350, f[32]);
        SetToggleButtonImage(t, 40149, gRulerOn ? 0 : 1);
        SetToggleButtonImage(t, 40151, f[13] ? 0 : 1);
        SetToggleButtonImage(t, 40405, gShowHidden ? 0 : 1);
        SetToggleButtonImage(t, 40429, f[14] ? 0 : 1);
        SetToolbarButtonEnabled(t, 40429, f[15]);
        SetToolbarButtonEnabled(t, 42085, f[3]);
    }
    if (gToolToolbar && (!bar || bar == gToolToolbar))
    {
        // Off a page with systems only Staff Tools, Text & Symbols, Pointer
        // and Zoom make sense.
        const ScorePage* page = view ? view->location.page : nullptr;
        const bool onSystems = page && page->pageNumber >= 0 && page->firstSystem;
        for (int tool = 0; tool < 8; ++tool)
        {
            // Tools 0, 3, 5 and 6, which are commands 42022, 42025, 42027 and 42028, stay usable
            // on a page without systems; no tool is usable without a view.
            const bool always = tool == 0 || tool == 3 || tool == 5 || tool == 6;
            SetToolbarButtonEnabled(gToolToolbar, 42022 + tool, view && (onSystems || always));
        }
        const int current = CurrentMainTool();
        const bool fits = current == 0 || current == 3 || current == 5 || current == 6;
        // A tool that has just been disabled must not stay current, so the pointer takes over.
        // This precedes the check marks below, which ask for the current tool again.
        if (view && !onSystems && !fits)
            SelectTool(view, gMainTool.window, &gMainTool, kPointerButton);
        for (int tool = 0; tool < 8; ++tool)
            SetToolbarButtonChecked(gToolToolbar, 42022 + tool, tool == CurrentMainTool());
    }
    if (view && gVoiceToolbar && (!bar || bar == gVoiceToolbar))
        ScoreView::UpdateVoiceButtons(view);
}

void UpdateCommandState(ScoreView* view)
{
    if (!view)
        view = ActiveView();
    ComputeCommandFlags(view);
    const std::uint8_t* f = gCommandFlags;
    // One button and whether it may be used. Rows of a toolbar that does not exist do no harm,
    // because SetToolbarButtonEnabled ignores a null bar.
    struct Row
    {
        win::HWND bar;
        int command;
        bool on;
    };
    const bool textBand = gTextFormatToolbar && gTextToolbarDialog && view;
    // The go-to buttons add !f[25], so they are off while play or record is checked, even though
    // the view flag f[37] is on.
    const Row rows[] = {
        {gFileToolbarWindow, 57601, f[33] != 0}, {gFileToolbarWindow, 57600, f[33] != 0},
        {gFileToolbarWindow, 40114, f[33] != 0}, {gFileToolbarWindow, 57603, f[16] != 0},
        {gFileToolbarWindow, 57607, f[35] != 0},
        {gEditToolbarWindow, 57643, f[17] != 0}, {gEditToolbarWindow, 57644, f[18] != 0},
        {gEditToolbarWindow, 57635, f[1] || f[19]}, {gEditToolbarWindow, 57634, f[0] || f[1]},
        {gEditToolbarWindow, 40216, f[0] || f[1]}, {gEditToolbarWindow, 57637, f[20] != 0},
        {gEditToolbarWindow, 57632, f[0] != 0},
        {gViewToolbarWindow, 40146, f[10] != 0}, {gViewToolbarWindow, 40147, f[10] != 0},
        {gViewToolbarWindow, 40131, f[37] != 0}, {gViewToolbarWindow, 40149, f[37] != 0},
        {gViewToolbarWindow, 40151, f[37] != 0}, {gViewToolbarWindow, 40405, f[37] != 0},
        {gViewToolbarWindow, 40145, f[37] != 0}, {gViewToolbarWindow, 40350, f[32] != 0},
        {gViewToolbarWindow, 42085, f[3] != 0}, {gViewToolbarWindow, 40429, f[15] != 0},
        {gNotesToolbar, 40161, f[1] != 0}, {gNotesToolbar, 40352, f[1] != 0},
        {gNotesToolbar, 40162, f[2] != 0}, {gNotesToolbar, 40163, f[2] != 0},
        {gNotesToolbar, 40454, f[23] != 0},
        {gWindowToolbar, 57648, f[29] != 0}, {gWindowToolbar, 57680, f[24] != 0},
        {gWindowToolbar, 57652, f[24] != 0}, {gWindowToolbar, 57651, f[24] != 0},
        {gVoiceToolbar, 42039, f[37] != 0}, {gVoiceToolbar, 42040, f[37] != 0},
        {gVoiceToolbar, 42041, f[37] != 0}, {gVoiceToolbar, 42042, f[37] != 0},
        {gGoToToolbar, 42043, f[37] && !f[25]}, {gGoToToolbar, 42030, f[37] && !f[25]},
        {gGoToToolbar, 42031, f[37] && !f[25]}, {gGoToToolbar, 42044, f[37] && !f[25]},
        {gTransportToolbar, 42035, f[4] != 0}, {gTransportToolbar, 42036, f[7] != 0},
        {gTransportToolbar, 42037, f[8] != 0}, {gTransportToolbar, 42038, f[9] != 0},
    };
    for (const Row& row : rows)
        SetToolbarButtonEnabled(row.bar, row.command, row.on);
    if (textBand)
    {
        // The style buttons and the size and script lists serve WinFonts
        // only; the name list and the "W" button any view.
        const bool winFont = f[10] != 0 && TextToolbarInWinFontMode();
        for (int command : {40222, 40223, 40224, 40226})
            SetToolbarButtonEnabled(gTextFormatToolbar, command, winFont);
        EnableTextToolbarControls(f[10] != 0, winFont);
    }
    // Done last: it settles images, check marks and the tool and voice buttons, which the table
    // above does not cover, and computes the flags again for the same view.
    UpdateToolbarStates(view, nullptr);
}

namespace
{
// Some output port A to H has a device (index 0 is "none").
bool AnyPortAssigned()
{
    for (int port = 0; port < kPlayerPorts; ++port)
        if (gPlayer.portMap[port] != 0)
            return true;
    return false;
}
} // namespace

// Expects current flags, as f[33] decides whether the items may be chosen. InitMenuPopup computes
// them before calling this for the File menu.
void AddRecentFilesToMenu(win::HMENU fileMenu)
{
    // Removes what an earlier opening of the menu added, over the full range of slots, so that
    // entries do not pile up when the list is shorter now.
    for (int n = 1; n <= kRecentFileSlots; ++n)
        win::DeleteMenu(fileMenu, static_cast<win::UINT>(kRecentFirstCommand + n), win::MF_BYCOMMAND);
    char notFound[64];
    LoadUiString(1362, notFound, sizeof notFound);
    const int shown = gPickListEntries < kRecentFileSlots ? gPickListEntries : kRecentFileSlots;
    for (int n = 1; n <= shown; ++n)
    {
        // Read wide, so a value too long for a path still shows (grayed).
        char name[32];
        std::snprintf(name, sizeof name, "PreviousFile%d", n);
        char value[4096];
        // The first empty value ends the list, so entries after a gap are not shown.
        ReadSettingString(kPickListSection, name, "", value, sizeof value);
        if (!value[0])
            break;
        const std::string path = value;
        // The length is tested before the disk is asked. A missing or overlong entry still
        // appears, grayed and with the "not found" text behind it.
        const bool present = path.size() <= kRecentFilePathMax && Exists(path.c_str());
        char shown[kRecentPathShown + 1];
        ShortenPath(path.c_str(), shown, sizeof shown, kRecentPathShown);
        char text[128];
        // At most 40 characters of path and 63 of the suffix, with the number and its punctuation,
        // fit in the 128 bytes.
        std::snprintf(text, sizeof text, "%d. %s%s", n, shown, present ? "" : notFound);
        const bool enabled = present && gCommandFlags[33];
        win::AppendMenu(fileMenu, win::MF_STRING | (enabled ? win::MF_ENABLED : win::MF_GRAYED),
                        static_cast<win::UINT_PTR>(kRecentFirstCommand + n), text);
    }
}

win::LRESULT InitMenuPopup(win::HWND, win::UINT, win::WPARAM popupParam, win::LPARAM position)
{
    // The high word is nonzero for a window menu, which has none of the program's commands and is
    // left alone.
    if ((position >> 16) & 0xFFFF)
        return 0;
    auto popup = reinterpret_cast<win::HMENU>(popupParam);
    UpdateCommandState(nullptr);
    // The menu is recognised by the id of its top item. Putting another item first in a menu would
    // stop its case below from running.
    const win::UINT first = win::GetMenuItemID(popup, 0);
    // Wider than the test in ComputeCommandFlags: recording and opening a document also gray the
    // menu.
    const bool busy =
        gPlayer.playing || gPlayer.paused || IsPausePressed() || gPlayer.recording || gOpeningDocument;
    const int count = win::GetMenuItemCount(popup);
    // Gives every item a starting state, and the code below sets just the exceptions. A new item
    // that no case mentions is therefore enabled whenever the program is not busy.
    for (int i = 0; i < count; ++i)
        win::EnableMenuItem(popup, static_cast<win::UINT>(i),
                            win::MF_BYPOSITION | (busy ? win::MF_GRAYED : win::MF_ENABLED));
    // Stop, Pause and the view modes stay usable during playback.
    const bool keepTransport = !gBatchMode && !gOpeningDocument;
    // The exceptions come after the blanket graying, which would undo them. In batch mode or while
    // a document opens there are none, and the whole menu stays gray.
    if (first == kMidiMenu && busy && keepTransport)
    {
        SetEnabled(popup, 42037, true);
        SetEnabled(popup, 42038, gPlayer.playing || gPlayer.paused);
    }
    if (first == kViewMenu && keepTransport)
    {
        SetEnabled(popup, 40146, true);
        SetEnabled(popup, 40147, true);
    }
    // When busy, the check marks, names and recent files stay as the last idle opening left them.
    if (busy)
        return 0;
    const std::uint8_t* f = gCommandFlags;
    switch (first)
    {
    case kFileMenu:
        AddRecentFilesToMenu(popup);
        // The document commands are adjusted only while the frame shows the child menu; under any
        // other menu they keep the enabled state given above.
        if (gFrameWindow && win::GetMenu(gFrameWindow) == gChildMenu)
        {
            for (win::UINT command : {57600u, 57601u, 40114u})
                SetEnabled(popup, command, f[33]);
            SetEnabled(popup, 57603, f[16]);
            for (win::UINT command : {57602u, 57604u, 40115u, 57607u})
                SetEnabled(popup, command, f[35]);
            SetEnabled(popup, 40343, f[1] && f[33]);
        }
        break;
    case kEditMenu:
    {
        // The Undo and Redo items name their step.
        ScoreView* view = ActiveView();
        const ScoreDocument* document = view ? view->document : nullptr;
        // The descriptions share one buffer: each is used before the next.
        for (const bool redo : {false, true})
        {
            const char* step = redo ? RedoDescription(document) : UndoDescription(document);
            const win::UINT command = redo ? 57644 : 57643;
            char text[80];
            // Menu text after the tab is set apart as the shortcut. With no description just the
            // shortcut is left, so the item does not keep the name of an old step.
            std::snprintf(text, sizeof text, "%s%s", step ? step : "", redo ? "\tCtrl-Y" : "\tCtrl-Z");
            // ModifyMenu replaces the item's state along with its text, so the enabling of undo
            // and redo has to follow it.
            win::ModifyMenu(popup, command, win::MF_BYCOMMAND | win::MF_STRING, command, text);
        }
    }
        SetEnabled(popup, 57643, f[17]);
        SetEnabled(popup, 57644, f[18]);
        SetEnabled(popup, 57632, f[0]);
        SetEnabled(popup, 57637, f[20]);
        SetEnabled(popup, 57635, f[0] || f[1]);
        SetEnabled(popup, 57634, f[0] || f[1]);
        SetEnabled(popup, 40178, f[3]);
        // The same flag checks 40208 and enables 40209, so the second can be chosen only while a
        // checkpoint is active.
        SetChecked(popup, 40208, f[26]);
        SetEnabled(popup, 40209, f[26]);
        SetChecked(popup, 40422, gAutoSaveChanges);
        if (gFrameWindow)
        {
            char caption[256];
            // The frame's title follows the auto-save setting and is refreshed each time this menu
            // opens, with string 1579 when the setting is on and string 2 when it is off.
            LoadUiString(gAutoSaveChanges ? 1579 : 2, caption, sizeof caption);
            win::SetWindowText(gFrameWindow, caption);
        }
        SetEnabled(popup, 57642, f[10] && !f[1]);
        SetEnabled(popup, 42051, f[1]);
        SetEnabled(popup, 40216, f[1]);
        // f[20] already contains the caret condition, so the submenu is grayed along with plain
        // paste when no caret is shown.
        SetPasteSpecial(popup, f[20] != 0);
        SetEnabled(popup, 40406, f[11]);
        SetEnabled(popup, 40407, f[12]);
        SetEnabled(popup, 40417, f[3] && f[1]);
        SetEnabled(popup, 40418, f[3] && f[1]);
        // State 1 marks the first item and state 2 the second; any other state marks neither.
        SetChecked(popup, 40180, gFormattingPromptState == 1);
        SetChecked(popup, 40181, gFormattingPromptState == 2);
        for (win::UINT command : {40133u, 40134u, 42108u})
            SetEnabled(popup, command, f[0]);
        // With a view exactly one of these two is checked; without a view neither is.
        SetChecked(popup, 40138, f[10] && !f[27]);
        SetChecked(popup, 40139, f[10] && f[27]);
        SetChecked(popup, 42234, gSnapGuidelines);
        SetChecked(popup, 42091, gSymmetricSlurs);
        SetChecked(popup, 42092, gSymmetricHairpins);
        SetChecked(popup, 42293, gBeamToRests);
        break;
    case kNotesMenu:
    {
        for (win::UINT command : {40158u, 40159u, 40160u, 40161u, 40352u, 40355u, 40357u, 40356u,
                                  42054u, 42055u, 42056u})
            SetEnabled(popup, command, f[1]);
        // These need more than the marquee that serves the list above: its clef must also pass the
        // low-bits test behind f[2].
        for (win::UINT command : {40162u, 40163u, 40353u, 40354u, 40415u, 40370u, 40371u, 40426u,
                                  40452u, 40348u, 40349u})
            SetEnabled(popup, command, f[2]);
        SetChecked(popup, 40213, gPromoteShapedHeads);
        SetChecked(popup, 42237, gToggleSecondaryBeams);
        SetChecked(popup, 40346, gAutoRollNotes);
        SetEnabled(popup, 40454, f[23]);
        ScoreView* view = ActiveView();
        const ScoreDocument* document = view ? view->document : nullptr;
        // Without a document both words are 0, and the marks below test the document too, so each
        // of them is cleared.
        const unsigned engraving = document ? document->settings.engravingFlags : 0;
        const unsigned layout = document ? document->settings.layoutFlags : 0;
        // Ties a menu item to one bit of a settings word. A new mark needs a row here and nothing
        // else.
        const struct
        {
            win::UINT command;
            unsigned bits;
            unsigned bit;
        } marks[] = {
            {40425, engraving, 1}, {40419, engraving, 2}, {40420, engraving, 3},
            {42090, engraving, 5}, {42226, engraving, 6}, {40457, layout, 1},
            {40427, layout, 2},    {42277, layout, 6},    {40450, layout, 3},
        };
        // Shifts the wanted bit down to the lowest place: an engraving word of 0x22 has bits 1 and
        // 5 set and so checks 40425 and 42090.
        for (const auto& m : marks)
            SetChecked(popup, m.command, document && ((m.bits >> m.bit) & 1u));
        // Bit 0 of the layout word chooses engraver spacing.
        SetChecked(popup, 40435, document && !(layout & 1u));
        SetChecked(popup, 40436, document && (layout & 1u));
        break;
    }
    case kMidiMenu:
        SetEnabled(popup, 40170, f[30]);
        SetEnabled(popup, 40173, f[31]);
        SetEnabled(popup, 42035, f[4]);
        SetEnabled(popup, 40182, f[6]);
        SetEnabled(popup, 40412, f[22] && f[31]);
        SetEnabled(popup, 40175, f[31] && gPlayer.inDeviceCount > 0);
        SetEnabled(popup, 40189, f[31] && gPlayer.inDeviceCount > 0);
        SetChecked(popup, 40189, gPlayer.allowStepEntry);
        SetEnabled(popup, 40165, f[22]);
        SetEnabled(popup, 42274, f[22]);
        // Having output devices is not enough here: at least one port must also be mapped to
        // something other than entry 0.
        SetEnabled(popup, 40200, f[22] && f[31] && AnyPortAssigned());
        SetEnabled(popup, 40372, f[22] && f[31] && AnyPortAssigned());
        SetEnabled(popup, 40368, gKeepMIDI);
        SetEnabled(popup, 42036, f[7]);
        SetEnabled(popup, 42261, f[5]);
        SetEnabled(popup, 42037, f[8]);
        SetEnabled(popup, 42038, f[9]);
        break;
    case kViewMenu:
        // The two view modes exclude each other, so one flag serves both marks. Without a view
        // f[3] is 0 and the first is checked.
        SetChecked(popup, 40146, !f[3]);
        SetChecked(popup, 40147, f[3]);
        SetEnabled(popup, 40455, f[3]);
        SetChecked(popup, 40149, gRulerOn);
        SetChecked(popup, 40151, f[13]);
        SetChecked(popup, 40405, gShowHidden);
        SetChecked(popup, 42016, gOssiaStaves);
        break;
    case kOptionsMenu:
    {
        // The slur, hairpin and beam rows read the same settings as items 42091, 42092 and 42293
        // of the Edit menu, so the marks in both menus agree.
        const struct
        {
            win::UINT command;
            bool on;
        } checks[] = {
            {40199, gTrimEmptyPagesOnSave != 0}, {40183, gQuantizeMouse != 0},
            {40440, gUseBoxCursor != 0},         {40345, f[28] != 0},
            {42278, gToolFocus != 0},            {42257, gSymmetricSlurs != 0},
            {42258, gSymmetricHairpins != 0},    {42291, gBeamToRests != 0},
            {42260, gShowOwners != 0},           {42259, gHiliteFocus != 0},
        };
        for (const auto& c : checks)
            SetChecked(popup, c.command, c.on);
        SetEnabled(popup, 42252, f[3]);
        SetEnabled(popup, 42254, f[3]);
        break;
    }
    case kTextMenu:
        SetEnabled(popup, 40220, f[1]);
        SetEnabled(popup, 40221, f[1]);
        // The four style items accept a focused text object as well as a marquee; the two items
        // above need the marquee.
        for (win::UINT command : {40222u, 40223u, 40224u, 40225u})
            SetEnabled(popup, command, f[1] || f[38]);
        SetEnabled(popup, 40226, f[0] || f[1]);
        SetEnabled(popup, 42232, f[37]);
        SetEnabled(popup, 42275, f[37]);
        SetEnabled(popup, 42099, f[34]);
        SetChecked(popup, 42230, gTextSpacingReference);
        break;
    case kLanguageMenu:
        // Filled once: when the menu has fewer items than there are languages it is emptied and
        // rebuilt, and later openings find it complete and change just the marks.
        if (win::GetMenuItemCount(popup) < gLanguageCount)
        {
            // Item 0 is deleted until none is left, since the remaining items move up after each
            // deletion.
            while (win::GetMenuItemCount(popup) > 0)
                win::DeleteMenu(popup, 0, win::MF_BYPOSITION);
            for (int i = 0; i < gLanguageCount; ++i)
                win::AppendMenu(popup, win::MF_STRING, static_cast<win::UINT_PTR>(kLanguageMenu + i),
                                gLanguageNames[i]);
        }
        // Setting each mark again clears the one of the language used before.
        for (int i = 0; i < gLanguageCount; ++i)
            SetChecked(popup, static_cast<win::UINT>(kLanguageMenu + i), i == gCurrentLanguage);
        break;
    case kWindowMenu:
        // The limit on documents is applied to the number of views here, and the player must be
        // idle as f[29] requires.
        SetEnabled(popup, kWindowMenu, f[29] && CountViews() < kMaxDocuments);
        break;
    default:
        break;
    }
    return 0;
}

void BuildUserGuideMenuItem(win::HMENU frameMenu, win::HMENU childMenu, int languageCount,
                            const char* programFolder)
{
    // Searches the first ten positions but accepts just 0 or 1. A File menu missing or further
    // along means an unexpected layout, and nothing is changed.
    const int childFile = FileMenuPosition(childMenu, 9);
    if (childFile < 0 || childFile > 1)
        return;
    char mixer[64];
    // The item's old text stays when the string cannot be loaded.
    if (LoadUiString(1075, mixer, sizeof mixer) > 0)
        win::ModifyMenu(childMenu, kShowMixer, win::MF_BYCOMMAND | win::MF_STRING, kShowMixer, mixer);
    // A failure here returns after the mixer item was renamed but before anything is deleted.
    const int frameFile = FileMenuPosition(frameMenu, 2);
    if (frameFile < 0 || frameFile > 1)
        return;
    // With fewer than two languages there is nothing to choose, so one menu goes from each bar.
    // Its place is counted from the File menu: with File at 1, position 3 is deleted in the frame
    // menu and position 10 in the child menu.
    if (languageCount < 2)
    {
        win::DeleteMenu(frameMenu, static_cast<win::UINT>(frameFile + 2), win::MF_BYPOSITION);
        win::DeleteMenu(childMenu, static_cast<win::UINT>(childFile + 9), win::MF_BYPOSITION);
    }
    // The help pages are HTML: the old help's own guide has no place.
    DeleteEverywhere(frameMenu, kHowToUseHelp);
    DeleteEverywhere(childMenu, kHowToUseHelp);
    // Cleared before the search so that a guide found by an earlier call does not outlive its
    // file.
    gUserGuideCommand.clear();
    const std::string guide = std::string(programFolder ? programFolder : "") + "/User Guide.pdf";
    // The folder is tested again because a null one would leave "/User Guide.pdf", a path in the
    // root folder.
    if (programFolder && Exists(guide.c_str()))
        gUserGuideCommand = guide; // opened through xdg-open with the path as its argument
    else
    {
        DeleteEverywhere(frameMenu, kUserGuide);
        DeleteEverywhere(childMenu, kUserGuide);
    }
}
