/*
 * Builds the frame's rebar and its tool bars from one descriptor table, keeps their band layout in
 * the settings store, and words the undo and redo texts. CreateRebar makes the rebar, then
 * restores the stored bands or inserts the table's own order; both ways go through
 * InsertToolbarBand, which gets its window from CreateToolbarForBand. The descriptors point at
 * shared window handles, and a non-null handle means the bar exists, so the handles must be
 * cleared whenever the windows are destroyed. RebuildRebar does this, carrying styles and widths
 * over unless a reset is asked for. The undo and redo texts are separate from the bars and share
 * one static buffer.
 */
#include "shell/Toolbars.h"
#include "view/PaletteDefinitions.h"

#include "shell/Translation.h"

#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "shell/SystemError.h"
#include "shell/TextToolbar.h"
#include "shell/UserInterfaceServices.h"
#include "view/PageBar.h"
#include "win/library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace win;

// Null both before the first build and after a failed one; in the second case the tools bar (1006)
// may stand directly on the frame.
HWND gRebar = nullptr;
// Nonzero while the main tools float as a palette. FinishBuild and RebuildBands invert it briefly,
// because ToggleMainToolsFloating flips it back while applying it.
std::uint8_t gMainToolsFloating = 0;
std::uint8_t gToolsToolbarShown = 1;
// Follows gMainToolsFloating at the end of each toggle.
std::uint8_t gMainToolPaletteShown = 0;
// Filled and cleared through the pointers in gToolbarDescriptors. A non-null handle makes
// CreateToolbarForBand return that window instead of making a new one.
HWND gFileToolbarWindow, gEditToolbarWindow, gTransportToolbar, gGoToToolbar, gViewToolbarWindow,
    gTextFormatToolbar, gNotesToolbar, gWindowToolbar, gToolToolbar, gVoiceToolbar, gPageToolbarWindow;
HWND gFileTooltip, gEditTooltip, gTransportTooltip, gGoToTooltip, gViewTooltip, gTextFormatTooltip,
    gNotesTooltip, gWindowTooltip, gToolTooltip, gVoiceTooltip, gPageTooltip;
HWND gPaletteTooltip = nullptr;
// Set by PlaceTextToolbar, possibly to null, and cleared together with the bar handles.
HWND gTextToolbarDialog = nullptr;

namespace
{

// 4 + 32 + 128 = 164, the style number seen in the stored layout values; 165 is the same with
// RBBS_BREAK (1), which starts a new row.
constexpr UINT kStandardBandBits = RBBS_CHILDEDGE | RBBS_FIXEDBMP | RBBS_GRIPPERALWAYS; // 164
// Names RBand0 to RBand15 are written and read. This exceeds the eleven bars, so clearing the
// whole range leaves no stale value behind a shorter layout.
constexpr int kLayoutValues = 16;
constexpr int kBarsInTable = 11;

constexpr BYTE kEnabled = TBSTATE_ENABLED;
constexpr BYTE kCheck = TBSTYLE_CHECK;
constexpr BYTE kGroup = TBSTYLE_CHECKGROUP;

// Button records: image, command, state, style, data, text index.
constexpr TBBUTTON B(int image, int command, BYTE style = 0, BYTE state = kEnabled,
                     DWORD_PTR data = 0, INT_PTR text = 0)
{
    // Value-initialised first, so the reserved bytes of the record are zero.
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = state;
    b.fsStyle = style;
    b.dwData = data;
    b.iString = text;
    return b;
}

// The second image of a two-state button: command 0, data = its first entry.
constexpr TBBUTTON Second(int image, DWORD_PTR first, INT_PTR text)
{
    // These entries are image records and not buttons to add: the initial counts and the `extra`
    // pairs of the table step over them.
    return B(image, 0, 0, kEnabled, first, text);
}

} // namespace

// One entry per bar; walks over the table stop at an entry whose id is 0. A bar starts with its
// initial button count, and the pairs then add {count, first index} runs. The view bar (1004)
// starts with entries 0 to 2, then adds 4, 6, 8, 10 and 11, skipping the second images at 3, 5, 7,
// 9 and 12. Inserting or moving an entry therefore means updating the pairs and the data indices
// too. The page bar (1008) has no bitmap and adds its one indeterminate entry six times.
ToolbarDescriptor gToolbarDescriptors[kToolbarSlots] = {
    {0, 1001, IDB_STD_SMALL_COLOR, IDB_STD_LARGE_COLOR, 15, 15, 4, -1, &gFileToolbarWindow, &gFileTooltip,
     &gFileToolbar, 1736, 1737, {},
     {B(STD_FILENEW, 57600, 0, kEnabled, 0, 1), B(STD_FILEOPEN, 57601, 0, kEnabled, 0, 2),
      B(STD_FILESAVE, 57603, 0, kEnabled, 0, 3), B(STD_PRINT, 57607, 0, kEnabled, 0, 4)},
     0},
    {0, 1002, 490, 488, 7, 7, 7, 0, &gEditToolbarWindow, &gEditTooltip, &gEditToolbar, 1738, 1739, {},
     {B(0, 57635, 0, kEnabled, 0, 1), B(1, 57634, 0, kEnabled, 0, 2), B(2, 40216, 0, kEnabled, 0, 3),
      B(3, 57637, 0, kEnabled, 0, 4), B(4, 57643, 0, kEnabled, 0, 5), B(5, 57644, 0, kEnabled, 0, 6),
      B(6, 57632, 0, kEnabled, 0, 7)},
     0},
    {0, 1003, 420, 424, 4, 4, 4, 0, &gTransportToolbar, &gTransportTooltip, &gCDToolbar, 1740, 1741, {},
     {B(0, 42035, kCheck, kEnabled, 0, 1), B(1, 42038, kCheck, kEnabled, 0, 2), B(2, 42037, 0, kEnabled, 0, 3),
      B(3, 42036, kCheck, kEnabled, 0, 4)},
     0},
    {0, 1009, 436, 435, 4, 4, 4, 0, &gGoToToolbar, &gGoToTooltip, &gLRToolbar, 1742, 1743, {},
     {B(0, 42043, 0, kEnabled, 0, 1), B(1, 42030, 0, kEnabled, 0, 2), B(2, 42031, 0, kEnabled, 0, 3),
      B(3, 42044, 0, kEnabled, 0, 4)},
     0},
    {RBBS_BREAK, 1004, 432, 433, 13, 13, 3, 0, &gViewToolbarWindow, &gViewTooltip, &gViewToolbar, 1744, 1745,
     {{1, 4}, {1, 6}, {1, 8}, {1, 10}, {1, 11}},
     {B(0, 40131, 0, kEnabled, 0, 1), B(1, 40145, 0, kEnabled, 0, 2), B(2, 40350, 0, kEnabled, 2, 3),
      Second(3, 2, 3), B(4, 40149, 0, kEnabled, 4, 4), Second(5, 4, 4), B(6, 40151, 0, kEnabled, 6, 5),
      Second(7, 6, 5), B(8, 40405, 0, kEnabled, 8, 6), Second(9, 8, 6), B(10, 42085, 0, kEnabled, 0, 7),
      B(11, 40429, 0, kEnabled, 11, 8), Second(12, 11, 8)},
     0},
    {0, 1011, 438, 437, 6, 6, 0, 0, &gTextFormatToolbar, &gTextFormatTooltip, &gTextToolbar, 1746, 1747, {},
     {B(0, 0, 0, 0, 0, 1), B(1, 40222, kCheck, kEnabled, 0, 2), B(2, 40223, kCheck, kEnabled, 0, 3),
      B(3, 40224, kCheck, kEnabled, 0, 4), B(4, 40226, kCheck, kEnabled, 0, 5)},
     0},
    {0, 1010, 440, 439, 5, 5, 5, 0, &gNotesToolbar, &gNotesTooltip, &gNoteToolbar, 1748, 1749, {},
     {B(0, 40161, 0, kEnabled, 0, 1), B(1, 40162, 0, kEnabled, 0, 2), B(2, 40163, 0, kEnabled, 0, 3),
      B(3, 40352, 0, kEnabled, 0, 4), B(4, 40454, 0, kEnabled, 0, 5)},
     0},
    {0, 1005, 431, 434, 4, 4, 4, 0, &gWindowToolbar, &gWindowTooltip, &gWinToolbar, 1750, 1751, {},
     {B(0, 57648, 0, kEnabled, 0, 1), B(1, 57680, 0, kEnabled, 0, 2), B(2, 57651, 0, kEnabled, 0, 3),
      B(3, 57652, 0, kEnabled, 0, 4)},
     0},
    {RBBS_BREAK, 1006, 422, 423, 8, 8, 8, 0, &gToolToolbar, &gToolTooltip, &gToolsToolbarShown, 1752, 1753, {},
     {B(0, 42022, kGroup, kEnabled, 0, 1), B(1, 42023, kGroup, kEnabled, 0, 2), B(2, 42024, kGroup, kEnabled, 0, 3),
      B(3, 42025, kGroup, kEnabled, 0, 4), B(4, 42026, kGroup, kEnabled, 0, 5), B(5, 42027, kGroup, kEnabled, 0, 6),
      B(6, 42028, kGroup, kEnabled, 0, 7), B(7, 42029, kGroup, kEnabled, 0, 8)},
     0},
    {0, 1007, 427, 428, 8, 8, 1, 0, &gVoiceToolbar, &gVoiceTooltip, &gVoxToolbar, 1754, 1755,
     {{1, 2}, {1, 4}, {1, 6}},
     {B(0, 42039, kCheck, kEnabled, 0, 1), Second(1, 0, 1), B(2, 42041, kCheck, kEnabled, 2, 2),
      Second(3, 2, 2), B(4, 42040, kCheck, kEnabled, 4, 3), Second(5, 4, 3), B(6, 42042, kCheck, kEnabled, 6, 4),
      Second(7, 6, 4)},
     0},
    {0, 1008, 0, 0, 1, 1, 0, 0, &gPageToolbarWindow, &gPageTooltip, &gPageToolbar, 1756, 1757,
     {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
     {B(0, 0, 0, TBSTATE_INDETERMINATE, 0, 0)},
     0},
};

namespace
{

// Once true, CreateRebar ignores the stored bands and uses the table order; ResetRebarForNewRun
// clears it.
bool gRebarBuiltOnce = false;
int gRebarVertical = 0;
// CCS_NORESIZE and CCS_NODIVIDER suit a bar inside a rebar band, which places its child itself.
// CreateToolbarForBand removes both when the bar stands on the frame.
DWORD gToolbarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TOOLTIPS |
                      CCS_NORESIZE | CCS_NODIVIDER;
HWND gFrame = nullptr;
// Result buffer of Describe, overwritten by the next undo or redo text.
char gUndoText[256];

// Tool tips of every created bar, and the palettes'.
void SendTooltipActivate(int on)
{
    // The palettes' tool tip window belongs to no descriptor, so it is handled apart from the
    // loop.
    if (gPaletteTooltip != nullptr)
        SendMessage(gPaletteTooltip, TTM_ACTIVATE, on ? TRUE : FALSE, 0);
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        if (d.id == 0)
            break;
        // Bars that are not built have null handles and are passed over, so this may be called at
        // any stage of a build.
        if (d.toolbar != nullptr && *d.toolbar != nullptr && d.tooltip != nullptr && *d.tooltip != nullptr)
            SendMessage(*d.tooltip, TTM_ACTIVATE, on ? TRUE : FALSE, 0);
    }
}

// Forgets the handles without destroying anything. Callers destroy the windows first; skipping
// this afterwards would make CreateToolbarForBand hand out dead windows.
void ClearDescriptorWindows()
{
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        if (d.id == 0)
            break;
        *d.toolbar = nullptr;
        *d.tooltip = nullptr;
    }
    gTextToolbarDialog = nullptr;
}

// Reads "id,width,style". The extra %c catches trailing text: "1006,371,165" converts three fields
// and passes, while "1006,371,165x" converts four and fails, as does a value with fewer than three
// numbers.
bool ParseBand(const char* text, long* id, long* width, long* style)
{
    char tail = 0;
    return std::sscanf(text, "%ld,%ld,%ld%c", id, width, style, &tail) == 3;
}

HWND MakeRebarWindow(HWND frame, int vertical)
{
    // The window classes of the bar controls must be registered before CreateWindowEx can find
    // REBARCLASSNAME.
    RegisterBarControlClasses();
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | RBS_VARHEIGHT |
                  RBS_BANDBORDERS | RBS_DBLCLKTOGGLE | CCS_NODIVIDER | CCS_NOPARENTALIGN;
    if (vertical)
        style |= CCS_VERT;
    HWND rebar = CreateWindowEx(WS_EX_TOOLWINDOW, REBARCLASSNAME, "", style, 0, 0, 200, 100, frame,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kRebarId)), nullptr, nullptr);
    if (rebar != nullptr)
    {
        REBARINFO info;
        // No fields are marked valid, so the rebar gets no image list.
        info.fMask = 0;
        SendMessage(rebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
    }
    return rebar;
}

// Builds the table's order with ideal widths (-1) and marks each bar as shown, overriding what the
// options or a half-finished restore left in the flags.
void InsertAllInTableOrder()
{
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        // An id of 0 marks the end of the used entries.
        if (d.id == 0)
            break;
        *d.shown = 1;
        InsertToolbarBand(&d, d.bandStyle | kStandardBandBits, -1);
    }
}

// Restores the stored layout; false when it is invalid.
bool RestoreLayout()
{
    // Works in three passes: insert the stored bands in order, set their visibility, then append
    // the bars the store did not name. A false return can leave bands inserted, and the caller
    // must then call DeleteAllBands before building another way.
    char text[128];
    long firstId = 0, firstWidth = 0, firstStyle = 0;
    // A missing or malformed first value discards the whole stored layout and writes the defaults,
    // which the loop below then reads back.
    if (ReadSettingString(kToolbarSection, "RBand0", "", text, sizeof text) == 0 ||
        !ParseBand(text, &firstId, &firstWidth, &firstStyle))
        WriteDefaultRebarLayout();
    // Bar id and extra band style, used when the store yields nothing even after the defaults were
    // written. The 1 is RBBS_BREAK, so 1004 and 1006 begin new rows with 1 | 164 = 165.
    static const std::uint32_t kFallback[kBarsInTable][2] = {
        {1001, 0}, {1002, 0}, {1004, 1}, {1011, 0}, {1010, 0}, {1009, 0},
        {1005, 0}, {1006, 1}, {1007, 0}, {1003, 0}, {1008, 0}};
    // Visibility is collected here and applied after the insertions, since the bands go in without
    // RBBS_HIDDEN.
    struct Inserted
    {
        std::uint32_t id;
        bool show;
    };
    std::vector<Inserted> inserted;
    bool anyFound = false;
    for (int n = 0; n < kLayoutValues; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "RBand%d", n);
        long id = 0, width = -1, style = 0;
        // Once one value has been read, the first missing or malformed one ends the list. Before
        // that, the fallback entry for the same position stands in, up to the eleventh.
        if (ReadSettingString(kToolbarSection, name, "", text, sizeof text) > 0 && ParseBand(text, &id, &width, &style))
            anyFound = true;
        else if (anyFound)
            break;
        else if (n < kBarsInTable)
        {
            id = static_cast<long>(kFallback[n][0]);
            style = static_cast<long>(kFallback[n][1] | kStandardBandBits);
            // A negative width makes InsertToolbarBand use the bar's ideal width.
            width = -1;
        }
        else
            break;
        const bool hidden = (style & RBBS_HIDDEN) != 0;
        // The hidden bit is kept apart in `hidden`, so the band is inserted visible and hidden
        // later through RB_SHOWBAND.
        style &= ~static_cast<long>(RBBS_HIDDEN);
        ToolbarDescriptor* d = FindToolbarDescriptor(static_cast<std::uint32_t>(id));
        if (d == nullptr)
            continue; // a value naming no bar leaves its place empty
        // This test relies on the handles being null when the restore starts; a handle left from
        // an older rebar would look like a duplicate.
        if (*d->toolbar != nullptr)
            return false; // the same bar stored twice
        if (InsertToolbarBand(d, static_cast<UINT>(style), static_cast<int>(width)))
        {
            // A bar appears only if neither its stored style nor its option flag hides it, and the
            // flag is then set to the outcome.
            const bool show = !hidden && *d->shown != 0;
            *d->shown = show ? 1 : 0;
            inserted.push_back({d->id, show});
        }
    }
    for (const Inserted& i : inserted)
    {
        // Positions are looked up by id, because skipped or failed values make the band index
        // differ from n.
        const LRESULT index = SendMessage(gRebar, RB_IDTOINDEX, i.id, 0);
        if (index < 0 || !SendMessage(gRebar, RB_SHOWBAND, static_cast<WPARAM>(index), i.show ? TRUE : FALSE))
            return false;
    }
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        if (d.id == 0)
            break;
        // Bars the store already placed have a window by now; the others follow at the end with
        // the table's style, shown or hidden by their flag.
        if (*d.toolbar != nullptr)
            continue;
        if (!InsertToolbarBand(&d, d.bandStyle | kStandardBandBits, -1))
            return false;
        const LRESULT index = SendMessage(gRebar, RB_IDTOINDEX, d.id, 0);
        if (index < 0 || !SendMessage(gRebar, RB_SHOWBAND, static_cast<WPARAM>(index), *d.shown ? TRUE : FALSE))
            return false;
    }
    return true;
}

void DeleteAllBands()
{
    // Removing band 0 moves the rest down, so index 0 is deleted until the message fails on an
    // empty rebar.
    while (SendMessage(gRebar, RB_DELETEBAND, 0, 0))
    {
    }
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        if (d.id == 0)
            break;
        // Deleting a band leaves its child window alive, so the bars have to be destroyed
        // separately.
        if (*d.toolbar != nullptr && IsWindow(*d.toolbar))
            DestroyWindow(*d.toolbar);
    }
    ClearDescriptorWindows();
}

void FinishBuild()
{
    // Inverts the flag so that the toggle restores it while applying it. With 1 wanted, it becomes
    // 0 here; ToggleMainToolsFloating then flips it to 1 and shows the palette. It needs a live
    // rebar: without one the toggle returns early and the flag would stay inverted.
    gMainToolsFloating = gMainToolsFloating ? 0 : 1;
    ToggleMainToolsFloating();
    gRebarBuiltOnce = true;
    // Comes last, so the tool tip windows of all bars just created receive the setting.
    SendTooltipActivate(gUseToolTips);
}

void MoveChildrenToFrame(HWND from)
{
    if (from == nullptr || gFrame == nullptr)
        return;
    // The handles are gathered before any move, because SetParent takes a window out of the
    // sibling chain that GW_HWNDNEXT follows. Moving the children saves them from being destroyed
    // with their old parent.
    std::vector<HWND> children;
    for (HWND c = GetWindow(from, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    for (HWND c : children)
        SetParent(c, gFrame);
}

// The text band: dialog 569 centred between placeholder buttons.
void PlaceTextToolbar(ToolbarDescriptor* d)
{
    // CreateToolbarForBand must have stored the new window already, as the bar is read back from
    // the descriptor.
    HWND bar = *d->toolbar;
    SetTextToolbarFrame(gFrame);
    HWND dialog = CreateTextToolbarDialog(gFrame);
    gTextToolbarDialog = dialog;
    // Without the dialog the bar stays without buttons, since its initial count in the table is 0.
    if (dialog == nullptr)
        return;
    RECT barRect{}, dialogRect{};
    GetClientRect(bar, &barRect);
    GetClientRect(dialog, &dialogRect);
    const int s = gSmallToolBars ? 24 : 32;
    const int offset = gSmallToolBars ? -3 : 0;
    TBBUTTON placeholder = d->buttons[0];
    // Placeholders carry no text; entry 0 of this bar also has state 0, so they are disabled.
    placeholder.iString = -1;
    int left = 0;
    // Adds placeholders until the last one's left edge passes the dialog's width less two button
    // widths. With small bars and a dialog 300 wide the limit is 300 - 48 + 1 = 253. The last
    // placeholder and the one heading `first` then cover the remaining width, so the format
    // buttons come after the dialog. At most 255 are added.
    for (int command = 1; command < 256; ++command)
    {
        placeholder.idCommand = command;
        SendMessage(bar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&placeholder));
        RECT r{};
        SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(SendMessage(bar, TB_BUTTONCOUNT, 0, 0) - 1),
                    reinterpret_cast<LPARAM>(&r));
        left = r.left;
        if (left > dialogRect.right - 2 * s + 1)
            break;
    }
    // Half the spare width, or 0 where the dialog is wider than the last placeholder's left edge.
    const int x = std::max(0, (left - dialogRect.right) / 2);
    // The placeholder and the four format buttons; the empty entries behind them stay out.
    TBBUTTON first[5];
    for (int i = 0; i < 5; ++i)
    {
        first[i] = d->buttons[i];
        // Same shift as in CreateToolbarForBand: text 1 of the table is string 0 of the bar.
        first[i].iString = gToolBarText ? first[i].iString - 1 : -1;
    }
    SendMessage(bar, TB_ADDBUTTONS, 5, reinterpret_cast<LPARAM>(first));
    SetParent(dialog, bar);
    // The lists fill again now that the format buttons sit beside them.
    SendTextToolbar(dialog, WM_TEXTBAR_SETFONT, 0, 3);
    SetWindowPos(dialog, nullptr, x, (barRect.bottom - dialogRect.bottom) / 2 + offset, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(dialog, SW_SHOW);
}

} // namespace

// Returns null for an unknown id, and also for 0, which ends the walk before it is compared.
ToolbarDescriptor* FindToolbarDescriptor(std::uint32_t id)
{
    for (ToolbarDescriptor& d : gToolbarDescriptors)
    {
        if (d.id == 0)
            break;
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

// Creates the bar's window, or returns the one it already has. It needs a rebar or a frame as
// parent. On success both handles of the descriptor are set; on failure they stay null and the
// error has been shown.
HWND CreateToolbarForBand(ToolbarDescriptor* d)
{
    if (d == nullptr)
        return nullptr;
    if (*d->toolbar != nullptr)
        return *d->toolbar;
    if (gRebar == nullptr && gFrame == nullptr)
        return nullptr;
    DWORD style = gToolbarStyle;
    // A bar directly on the frame has no band to size it, so it gets back the control's own sizing
    // and its divider.
    if (gRebar == nullptr)
        style &= ~(CCS_NORESIZE | CCS_NODIVIDER);
    // The version has its major number in the high word and its minor in the low one: 0x46 is 70,
    // so flat buttons need 4.70.
    if (kCommonControlsVersion >= 0x00040046)
        style |= TBSTYLE_FLAT;
    // A module of -1 selects the images built into the common controls; these take no explicit
    // size, so 0 is passed for it.
    const bool standard = d->bitmapModule == -1;
    const int image = standard ? 0 : (gSmallToolBars ? 16 : 24);
    // Button texts name words of a "~" list whose word 0 is empty; the bar
    // holds the words from the first on.
    TBBUTTON buttons[kToolbarButtons];
    for (int i = 0; i < kToolbarButtons; ++i)
    {
        buttons[i] = d->buttons[i];
        // Turns the table's numbering from 1 into string indices from 0: text 1 becomes 0. Text 0,
        // or texts switched off, gives -1 for none.
        buttons[i].iString = gToolBarText && buttons[i].iString > 0 ? buttons[i].iString - 1 : -1;
    }
    const HINSTANCE module = standard ? HINST_COMMCTRL : GetModuleHandle(nullptr);
    const UINT_PTR bitmap = gSmallToolBars ? d->smallBitmap : d->largeBitmap;
    // A bar without a bitmap, such as 1008, passes a null module and bitmap 0.
    HWND bar = CreateToolbarEx(gRebar != nullptr ? gRebar : gFrame, style, d->id, static_cast<int>(d->imageCount),
                               bitmap == 0 && !standard ? nullptr : module, bitmap, buttons,
                               static_cast<int>(d->initialButtons), 0, 0, image, image, 20);
    if (bar == nullptr)
    {
        ShowSystemError("Unable to create Toolbar", true);
        return nullptr;
    }
    // Each pair adds a run of pair[0] buttons starting at entry pair[1]; a count of 0 ends the
    // list.
    for (const auto& pair : d->extra)
    {
        if (pair[0] == 0)
            break;
        SendMessage(bar, TB_ADDBUTTONS, pair[0], reinterpret_cast<LPARAM>(&buttons[pair[1]]));
    }
    if (gToolBarText)
    {
        char text[1024] = "~";
        LoadUiString(static_cast<int>(gSmallToolBars ? d->smallTextId : d->largeTextId), text + 1,
                     sizeof text - 2);
        // "~New~Open~" becomes the words after the empty word 0, NUL-separated.
        std::string words;
        // Anything before the first "~" is dropped. "~New~Open~" becomes "New", NUL, "Open", NUL,
        // and one more NUL, the double end TB_ADDSTRING expects of a list. Without a closing "~"
        // the string's own terminator supplies the second NUL.
        const char* p = std::strchr(text + 1, '~');
        if (p != nullptr)
        {
            for (++p; *p != '\0'; ++p)
                words.push_back(*p == '~' ? '\0' : *p);
            words.push_back('\0');
            // A size of 1 means there were no words, just the terminator.
            if (words.size() > 1)
                SendMessage(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(words.data()));
        }
    }
    *d->toolbar = bar;
    *d->tooltip = reinterpret_cast<HWND>(SendMessage(bar, TB_GETTOOLTIPS, 0, 0));
    // Runs after the handles are stored, because PlaceTextToolbar takes the bar from the
    // descriptor. It also runs before InsertToolbarBand measures the buttons, so the band's width
    // includes the dialog's space.
    if (d->id == 1011)
        PlaceTextToolbar(d);
    return bar;
}

// Appends the bar as the last band and returns 1, or 0 without a rebar, a window or a successful
// insertion. A negative width asks for the ideal one.
int InsertToolbarBand(ToolbarDescriptor* d, UINT style, int width)
{
    if (gRebar == nullptr)
        return 0;
    HWND bar = CreateToolbarForBand(d);
    if (bar == nullptr)
        return 0;
    const int count = static_cast<int>(SendMessage(bar, TB_BUTTONCOUNT, 0, 0));
    RECT first{}, last{};
    if (count > 0)
    {
        SendMessage(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
        SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last));
    }
    // The right edge of the last button plus half the first one's as a margin: edges at 24 and 96
    // give 12 + 96 = 108. An empty bar gives 0.
    const int ideal = first.right / 2 + last.right;
    REBARBANDINFO info;
    info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_IDEALSIZE;
    info.fStyle = style | kStandardBandBits;
    info.hwndChild = bar;
    info.cxMinChild = 0;
    // TB_GETBUTTONSIZE packs the height in the high word, so the band is at least one button high.
    info.cyMinChild = HIWORD(SendMessage(bar, TB_GETBUTTONSIZE, 0, 0));
    info.cx = static_cast<UINT>(width >= 0 ? width : ideal);
    info.wID = d->id;
    info.cxIdeal = static_cast<UINT>(ideal);
    return SendMessage(gRebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info)) != 0;
}

// Makes the rebar and fills it. The first build tries the stored layout; later ones, and a failed
// restore, use the table order. Returns null when the rebar cannot be made, after putting the
// tools bar (1006) straight on the frame. An existing rebar must be destroyed and the handles
// cleared beforehand, which RebuildRebar takes care of.
HWND CreateRebar(HWND frame, int vertical)
{
    gFrame = frame;
    gRebarVertical = vertical;
    gRebar = MakeRebarWindow(frame, vertical);
    if (gRebar == nullptr)
    {
        ShowSystemError("Unable to create Rebar.", true);
        if (kCommonControlsVersion < 0x00050000)
            AppMessageBox("This program requires Microsoft Common Controls version 5.0 or later.", "Velmora",
                          MB_ICONSTOP);
        CreateToolbarForBand(FindToolbarDescriptor(1006));
        SendTooltipActivate(gUseToolTips);
        return nullptr;
    }
    bool restored = false;
    if (gRebarBuiltOnce)
        gMainToolsFloating = static_cast<std::uint8_t>(ReadSettingDword(kToolbarSection, "FloatMainToolBar", 0));
    else
    {
        gMainToolsFloating = static_cast<std::uint8_t>(ReadSettingDword(kToolbarSection, "FloatMainToolBar", 0));
        ReadSettingDword(kToolbarSection, "KeepMainToolBar", 1);
        restored = RestoreLayout();
        if (!restored)
        {
            // A layout that failed is undone completely: the floating settings return to their
            // defaults and the half-built bands go, so that InsertAllInTableOrder starts with null
            // handles.
            WriteSettingDword(kToolbarSection, "FloatMainToolBar", 0);
            WriteSettingDword(kToolbarSection, "KeepMainToolBar", 1);
            gMainToolsFloating = 0;
            DeleteAllBands();
        }
    }
    if (!restored)
        InsertAllInTableOrder();
    FinishBuild();
    return gRebar;
}

// Clears all sixteen values before writing the eleven defaults, as a leftover RBand11 would
// otherwise be read as part of the new layout. In "1006,371,165" the 165 puts the tools bar on a
// new row.
void WriteDefaultRebarLayout()
{
    static const char* const kDefaults[kBarsInTable] = {
        "1001,182,164", "1002,314,164", "1007,108,164", "1005,163,164", "1003,245,164", "1009,162,164",
        "1011,209,164", "1010,225,164", "1006,371,165", "1004,324,164", "1008,321,164"};
    char name[16];
    for (int n = 0; n < kLayoutValues; ++n)
    {
        std::snprintf(name, sizeof name, "RBand%d", n);
        WriteSettingString(kToolbarSection, name, nullptr);
    }
    for (int n = 0; n < kBarsInTable; ++n)
    {
        std::snprintf(name, sizeof name, "RBand%d", n);
        WriteSettingString(kToolbarSection, name, kDefaults[n]);
    }
}

// Stores each band under its current position, so the order of the RBand values is the order on
// screen. Without a rebar the floating settings are still written and the stored bands stay
// untouched.
void SaveRebarLayout()
{
    WriteSettingDword(kToolbarSection, "FloatMainToolBar", gMainToolsFloating);
    // Writes back what was read, so the setting exists in the store even if it had been at its
    // default of 1.
    WriteSettingDword(kToolbarSection, "KeepMainToolBar", ReadSettingDword(kToolbarSection, "KeepMainToolBar", 1));
    if (gRebar == nullptr)
        return;
    // Each value is written once and an unchanged one not at all: removing
    // them all first rewrote the store twice per band at every exit.
    char values[kLayoutValues][48] = {};
    const int count = static_cast<int>(SendMessage(gRebar, RB_GETBANDCOUNT, 0, 0));
    for (int i = 0; i < count && i < kLayoutValues; ++i)
    {
        // Bands are shown before their style is read, so a hidden band is not stored as hidden;
        // the option flags carry that into RestoreLayout. As a side effect the bands are visible
        // afterwards.
        SendMessage(gRebar, RB_SHOWBAND, static_cast<WPARAM>(i), TRUE);
        REBARBANDINFO info;
        info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_IDEALSIZE;
        if (!SendMessage(gRebar, RB_GETBANDINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info)))
            continue;
        std::snprintf(values[i], sizeof values[i], "%ld,%ld,%ld", static_cast<long>(info.wID),
                      static_cast<long>(info.cx), static_cast<long>(info.fStyle));
    }
    char name[16];
    for (int n = 0; n < kLayoutValues; ++n)
    {
        std::snprintf(name, sizeof name, "RBand%d", n);
        // Positions without a band pass null, which clears values left from a longer layout.
        WriteSettingString(kToolbarSection, name, values[n][0] ? values[n] : nullptr);
    }
}

namespace
{

// The page bar sits on the tools bar and goes with it: a rebuilt rebar
// gets a new one when the old rebar had one.
HWND WithPageBar(HWND rebar, bool pageBar)
{
    // A failed rebuild returns null and gets no page bar, since there is no bar to hold it.
    if (rebar != nullptr && pageBar)
        CreatePageBar();
    return rebar;
}

HWND RebuildBands(HWND frame, int vertical, int reset);

} // namespace

HWND RebuildRebar(HWND frame, int vertical, int reset)
{
    // Must be read before the rebuild, which destroys the bars the page bar sits on.
    const bool pageBar = gPageBar.palette.table != nullptr;
    return WithPageBar(RebuildBands(frame, vertical, reset), pageBar);
}

namespace
{

// Takes one of three ways: with no rebar it removes a tools bar left on the frame and builds
// afresh; on a reset, or with no bands, it discards everything for the table order; otherwise it
// recreates the bars and keeps order, styles and widths.
HWND RebuildBands(HWND frame, int vertical, int reset)
{
    gFrame = frame;
    SendTooltipActivate(0);
    if (gRebar == nullptr)
    {
        if (gToolToolbar != nullptr)
        {
            MoveChildrenToFrame(gToolToolbar);
            DestroyWindow(gToolToolbar);
            ClearDescriptorWindows();
        }
        return CreateRebar(frame, vertical);
    }
    const int count = static_cast<int>(SendMessage(gRebar, RB_GETBANDCOUNT, 0, 0));
    if (reset || count == 0)
    {
        if (gTextToolbarDialog != nullptr && IsWindow(gTextToolbarDialog))
            DestroyWindow(gTextToolbarDialog);
        MoveChildrenToFrame(gPageToolbarWindow);
        DestroyWindow(gRebar);
        gRebar = nullptr;
        ClearDescriptorWindows();
        // Makes CreateRebar pass over the stored layout, so a reset really gives the table order.
        gRebarBuiltOnce = true;
        return CreateRebar(frame, vertical);
    }
    struct Recorded
    {
        UINT id;
        UINT style;
        UINT width;
    };
    // The bands are copied out in display order while the old rebar still exists; inserting them
    // in the same order reproduces the arrangement.
    std::vector<Recorded> bands;
    for (int i = 0; i < count; ++i)
    {
        REBARBANDINFO info;
        info.fMask = RBBIM_ID | RBBIM_STYLE | RBBIM_SIZE;
        if (SendMessage(gRebar, RB_GETBANDINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info)))
            bands.push_back({info.wID, info.fStyle, info.cx});
    }
    MoveChildrenToFrame(gPageToolbarWindow);
    DestroyWindow(gRebar);
    ClearDescriptorWindows();
    gRebar = MakeRebarWindow(frame, vertical);
    // gRebar is null from here on, so a later rebuild takes the first way and tries CreateRebar
    // again.
    if (gRebar == nullptr)
    {
        ShowSystemError("Unable to rebuild Rebar.", true);
        return nullptr;
    }
    for (const Recorded& b : bands)
    {
        ToolbarDescriptor* d = FindToolbarDescriptor(b.id);
        // Inserted visible and at ideal width; the recorded width and the hidden state are applied
        // below.
        if (d == nullptr || !InsertToolbarBand(d, b.style & ~RBBS_HIDDEN, -1))
            continue;
        // A band keeps its width unless its new buttons need more: the
        // tools band's width holds the page bar beside its buttons.
        REBARBANDINFO info;
        info.fMask = RBBIM_SIZE;
        const LRESULT index = SendMessage(gRebar, RB_IDTOINDEX, b.id, 0);
        // The larger width wins: recorded 371 against a new 208 gives 371, while recorded 100
        // against 208 stays at 208.
        if (index >= 0 &&
            SendMessage(gRebar, RB_GETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info)) &&
            info.cx < b.width)
        {
            info.cx = b.width;
            SendMessage(gRebar, RB_SETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
        }
        if (b.style & RBBS_HIDDEN)
            HideToolbarBand(b.id);
    }
    // Same inversion as in FinishBuild: the toggle restores the flag and applies it to the new
    // rebar.
    gMainToolsFloating = gMainToolsFloating ? 0 : 1;
    ToggleMainToolsFloating();
    SendTooltipActivate(0);
    SendTooltipActivate(gUseToolTips);
    return gRebar;
}

} // namespace

// Bands are addressed by id because their index changes as bands are moved. An id without a band
// is ignored, and the bar's option flag is left alone.
void ShowToolbarBand(UINT id)
{
    if (gRebar == nullptr)
        return;
    const LRESULT index = SendMessage(gRebar, RB_IDTOINDEX, id, 0);
    if (index >= 0)
        SendMessage(gRebar, RB_SHOWBAND, static_cast<WPARAM>(index), TRUE);
}

void HideToolbarBand(UINT id)
{
    if (gRebar == nullptr)
        return;
    const LRESULT index = SendMessage(gRebar, RB_IDTOINDEX, id, 0);
    if (index >= 0)
        SendMessage(gRebar, RB_SHOWBAND, static_cast<WPARAM>(index), FALSE);
}

// Flips between docked and floating main tools. Without a rebar it does nothing, not even to the
// flag.
void ToggleMainToolsFloating()
{
    if (gRebar == nullptr)
        return;
    // With KeepMainToolBar nonzero the docked band stays as it is while the palette comes and
    // goes.
    if (!ReadSettingDword(kToolbarSection, "KeepMainToolBar", 1))
    {
        const LRESULT index = SendMessage(gRebar, RB_IDTOINDEX, 1006, 0);
        if (index >= 0)
        {
            REBARBANDINFO info;
            info.fMask = RBBIM_STYLE;
            SendMessage(gRebar, RB_GETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
            // Still tests the old state: tools that were floating are about to dock, so their band
            // is revealed; otherwise it is hidden.
            info.fStyle = gMainToolsFloating ? (info.fStyle & ~RBBS_HIDDEN) : (info.fStyle | RBBS_HIDDEN);
            SendMessage(gRebar, RB_SETBANDINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
        }
    }
    gMainToolsFloating = gMainToolsFloating ? 0 : 1;
    gMainToolPaletteShown = gMainToolsFloating;
    if (gMainToolsFloating)
        gMainTool.Show();
    else
        gMainTool.Hide();
}

void ActivateToolbarTooltips(int on)
{
    SendTooltipActivate(on);
}

// ---- undo and redo texts ----

namespace
{

// Indexed by an undo record's code3; null entries have no word.
constexpr const char* kOperationWords[21] = {
    nullptr, "Add",    "Place",  "Insert", "Paste",  "Change", "Modify", "Move",   "Hide",   "Unhide", "Renum",
    "Format", "Delete", "Flip",   "Expand", "Create", "Fan",    "Copy",   "Lock",   "Unlock", nullptr};
// Indexed by code1. Entry 1, "Item", is general, and Describe replaces it with a word from the
// next table where there is one.
constexpr const char* kObjectWords[27] = {
    nullptr,  "Item",   "Page",    "System",   "Staff",      "Measure", "Barline",  "Note",   "Stem",
    "Sound",  "NoteHead", "Beam",  "Brace",    "Bracket",    "Block",   "Second",   "MMR",    "Dots",
    "Font",   "Enharmonic", "Pitch", "Velocity", "Attack",   "Release", "Timbre",   "Margin", "Setting"};
// Indexed by code2, consulted only for records whose code1 is 1.
constexpr const char* kObjectTypeWords[65] = {
    nullptr,      "Item",     "Image",      "Image",      "Slur",     "Tie",        "Text Block", "Hairpin",
    "Line",       "Circle",   "Box",        "Curve",      "Stretcher", "Staff",     "Clef",       "Key",
    "Timesig",    "Symbol",   "Text",       "Area",       "MIDI-Image", "Dynamic",  "Pedal",      "EG",
    "Tempo",      "MIDI-Event", "Note Art.", "Measure",   "Label",    "Note",       nullptr,      nullptr,
    "Mixer",      "Margin",   "MIDI-Msg",   nullptr,      nullptr,    "Arc",        "Accidental", "Chord",
    nullptr,      "Finger",   nullptr,      "Rest",       "Image",    "Rest",       "Pedal Bracket", "Widget",
    "Rpt Ending", "8oct",     "Lyric",      "Tuplet",     "Guide",    "Picture",    nullptr,      nullptr,
    "Note",       "Stem",     "Page",       "System",     "Measure",  "Staff",      nullptr,      nullptr,
    nullptr};

// Takes the bound from the table itself; negative codes and codes past the end give null, just
// like an empty entry.
template <std::size_t N> const char* Word(const char* const (&table)[N], int code)
{
    return code >= 0 && static_cast<std::size_t>(code) < N ? table[code] : nullptr;
}

// Each word in the current language.
const char* Translated(const char* word)
{
    // An empty text replaces null, which must not reach the %s of Describe.
    return word != nullptr ? TranslateText(word) : "";
}

// Words the step at the head of the undo or redo chain, for example the loaded word followed by "
// - Delete Slur" for code3 12, code1 1 and code2 4. Without a document, pool or step, the loaded
// word stands alone. Both directions share gUndoText, so a caller needing both must copy the first
// result.
const char* Describe(const ScoreDocument* document, bool redo)
{
    char word[64] = {};
    LoadUiString(redo ? 1607 : 1697, word, sizeof word);
    const UndoRecord* step = nullptr;
    if (document != nullptr && document->pool != nullptr)
        step = redo ? document->pool->redoChain : document->pool->undoChain;
    if (step == nullptr)
    {
        std::snprintf(gUndoText, sizeof gUndoText, "%s", word);
        return gUndoText;
    }
    const char* object = UndoObjectWord(step->code1);
    // Type words apply to items only; an item whose type has no word, such as code2 0, remains
    // "Item".
    if (step->code1 == 1 && UndoObjectTypeWord(step->code2) != nullptr)
        object = UndoObjectTypeWord(step->code2);
    std::snprintf(gUndoText, sizeof gUndoText, "%s - %s %s", word, Translated(UndoOperationWord(step->code3)),
                  Translated(object));
    return gUndoText;
}

} // namespace

const char* UndoOperationWord(int code)
{
    return Word(kOperationWords, code);
}

const char* UndoObjectWord(int code)
{
    return Word(kObjectWords, code);
}

const char* UndoObjectTypeWord(int code)
{
    return Word(kObjectTypeWords, code);
}

const char* UndoDescription(const ScoreDocument* document)
{
    return Describe(document, false);
}

const char* RedoDescription(const ScoreDocument* document)
{
    return Describe(document, true);
}

// Lets the next CreateRebar read the stored layout again. Existing windows and handles are not
// touched.
void ResetRebarForNewRun()
{
    gRebarBuiltOnce = false;
}
