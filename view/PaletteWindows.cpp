/*
 * Runs the floating tool palettes: it creates each window with its owner-drawn buttons, fits the
 * window to a grid of buttons, and turns clicks, key commands and calls from code into button
 * selections. Messages enter at PaletteWndProc, which finds the palette through a pointer stored
 * at WM_NCCREATE and hands over to the handlers in the unnamed namespace. A selection ends in the
 * palette's OnDrawItem or SelectButton, and then the toolbar states are refreshed. The shared flag
 * gProgramSizing is raised around most moves made here, so that the size and move handlers do not
 * take them for the user's. A window must exist and its cells must be numbered before its buttons
 * are created.
 */
#include "notes/EntryCursor.h"
#include "view/PaletteWindows.h"

#include "shell/CommandState.h"
#include "shell/DialogRunners.h"
#include "shell/Help.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "shell/Toolbars.h"
#include "model/UserServices.h"
#include "render/ViewDevice.h"
#include "signs/ToolServices.h"
#include "text/InPlaceEdit.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int kValueLength = 255;
constexpr int kResourceLowString = 435;
constexpr int kLowResourcesHint = 1148;
constexpr std::uint32_t kMainTitle = 1029;
// Left edge given to a palette other than the main one when its stored shape is rejected.
constexpr int kLeftSideX = 16;
constexpr int kTooltipDelay = 300;
// Replaces the system's own minimum width for a captioned window, so that a palette can be dragged
// down to a narrow column.
constexpr int kMinTrackWidth = 16;
constexpr win::WPARAM kFloatMainToolbarCommand = 3062;
constexpr win::WPARAM kCycleAlternatesCommand = 40037;

struct HelpTopicRow
{
    int paletteId;
    int topic;
};
// Palettes 1 and 241 have no row, so PaletteHelpTopic gives them kOtherPaletteTopic.
constexpr HelpTopicRow kPaletteHelpTopics[] = {
    {9, 1015},   {90, 1176},  {126, 1250}, {151, 1250}, {185, 1033}, {198, 1025},
    {214, 1005}, {239, 1100}, {250, 1042}, {265, 1041}, {317, 1036},
};
constexpr int kOtherPaletteTopic = 1049;

// The hit-test code of the last border grab on any palette, and the guard
// while the program sizes a palette itself.
win::LRESULT gSizingEdge = 0;
// While non-zero, OnSize and OnExitSizeMove return at once and WM_MOVE leaves popUp alone. Code
// that may run inside another guarded move saves the old value and puts it back instead of
// clearing it.
std::uint8_t gProgramSizing = 0;
bool gResourceLowReported = false;

// The table ends at the first record whose palette id is 0, so each table needs that terminator. A
// null table counts as 0 buttons.
int CountButtons(const ToolRecord* table)
{
    int n = 0;
    for (; table && table[n].paletteId != 0; ++n)
        ;
    return n;
}

// Null until WM_NCCREATE has stored the pointer. Windows sends WM_GETMINMAXINFO before that, so
// handlers must cope with a null palette.
ToolPalette* PaletteOf(win::HWND window)
{
    return reinterpret_cast<ToolPalette*>(win::GetWindowLongPtr(window, win::GWLP_USERDATA));
}

// Prefers the resolution of the frame's device context. Without a frame the system metrics serve,
// and without a context the frame's client area does.
win::SIZE ScreenSize()
{
    win::SIZE size{win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
    const win::HWND frame = User().Frame();
    if (!frame)
        return size;
    if (win::HDC dc = win::GetDC(frame))
    {
        size = {win::GetDeviceCaps(dc, win::HORZRES), win::GetDeviceCaps(dc, win::VERTRES)};
        win::ReleaseDC(frame, dc);
    }
    else
    {
        win::RECT client{};
        win::GetClientRect(frame, &client);
        size = {client.right, client.bottom};
    }
    return size;
}

// The lowest y a palette's top edge may take. A missing or hidden status bar gives the full screen
// height, which leaves the whole screen usable.
int StatusBarTop(int screenHeight)
{
    const win::HWND bar = User().StatusBarWindow();
    if (!bar || !win::IsWindowVisible(bar))
        return screenHeight;
    win::RECT r{};
    win::GetWindowRect(bar, &r);
    return r.top;
}

void ReportResourceLow()
{
    // The built-in English text stands in when the string resource cannot be loaded, which is
    // likely in the very state being reported.
    char text[160] = {};
    User().String(kResourceLowString, text, sizeof text);
    User().InternalError(text[0] ? text : "Resource memory is low.\nReleasing some resources...");
}

win::RECT WindowRect(win::HWND window)
{
    win::RECT r{};
    win::GetWindowRect(window, &r);
    return r;
}

ScoreView* ActiveScoreView()
{
    return User().ActiveView();
}

void HideEntryGhost(ScoreView* view)
{
    if (view)
        HideNoteEntryGhost(view);
}

// Resizes the window to hold the grid exactly, at its saved position. MoveWindow sends WM_SIZE
// before it returns, and without the guard that message would reshape the grid again. Both callers
// leave early when the guard is up, so clearing it to 0 loses no outer value.
void FitWindowToGrid(ToolPalette* palette, PaletteGrid grid)
{
    const win::SIZE size = PaletteWindowSize(grid.columns, grid.rows);
    gProgramSizing = 1;
    KeepPaletteOnScreen(palette->window, palette->savedX, palette->savedY, size.cx, size.cy);
    gProgramSizing = 0;
}

// Turns a new client size into a new grid: the present grid and the grabbed edge go to
// ReshapePaletteGrid, then the cells are renumbered before LayoutButtons places the buttons by
// them.
void OnSize(ToolPalette* palette, int width, int height)
{
    if (gProgramSizing || !palette->buttonCount)
        return;
    const PaletteGrid current = ComputePaletteGrid(palette);
    const PaletteGrid grid =
        ReshapePaletteGrid(palette->buttonCount, current, gSizingEdge, width, height);
    RenumberPaletteCells(palette, grid.columns, grid.rows);
    palette->LayoutButtons();
    // The border hit-test codes run without a gap from HTLEFT to HTBOTTOMRIGHT. During a border
    // drag the window keeps the size under the pointer and OnExitSizeMove snaps it to the grid at
    // the end; any other resize is snapped here.
    const bool border = gSizingEdge >= win::HTLEFT && gSizingEdge <= win::HTBOTTOMRIGHT;
    if (!border)
        FitWindowToGrid(palette, grid);
    FollowParentPalette(palette);
}

// Ends a drag: the window snaps to whole buttons and the keyboard goes back to the score, which
// would otherwise lose it to the palette.
void OnExitSizeMove(ToolPalette* palette)
{
    if (gProgramSizing)
        return;
    FitWindowToGrid(palette, ComputePaletteGrid(palette));
    if (ScoreView* view = ActiveScoreView(); view && view->window)
        win::SetFocus(view->window);
}

// Common path for the system's draw requests and for clicks repackaged by OnButtonClicked. It
// returns what the palette's OnDrawItem reports, non-zero meaning that a button was picked.
win::LRESULT OnDrawItemMessage(win::HWND window, const win::DRAWITEMSTRUCT* item)
{
    if (win::IsIconic(window) || !item)
        return 0;
    // A pick while a text or lyric is edited in place only hands the
    // keyboard back to the editor.
    if (gInPlaceEditing && item->itemAction == win::ODA_SELECT && item->itemState != 0)
    {
        FocusInPlaceEdit();
        return 0;
    }
    // A select action with state 0 is the button being let go. It picks nothing, so it must not
    // reach the palette.
    if (item->itemAction == win::ODA_SELECT && item->itemState == 0)
        return 0;
    ToolPalette* palette = FindPaletteOfWindow(window);
    ScoreView* view = ActiveScoreView();
    if (!palette || !view)
        return 0;
    // Drawing or picking takes the note-entry ghost off the score first; a button merely gaining
    // the focus leaves it there.
    if (!(item->itemAction == win::ODA_FOCUS && (item->itemState & win::ODS_FOCUS)))
        HideEntryGhost(view);
    const int picked = palette->OnDrawItem(view, item);
    if (picked)
    {
        UpdateToolbarStates(view, nullptr);
        ScoreView::BringToFront(view);
        // A pop-up palette serves for one pick. The PopCursorPos here answers the PushCursorPos in
        // PopUpPaletteAtCursor.
        if (palette->popUp)
        {
            palette->Hide();
            PopCursorPos(0);
        }
    }
    ReleaseViewDC(view);
    return picked;
}

// The platform reports a button's click as BN_CLICKED: it becomes the
// selection the palette's draw-item path handles.
win::LRESULT OnButtonClicked(win::HWND window, win::HWND button)
{
    ToolPalette* palette = FindPaletteOfWindow(window);
    if (!palette || palette->FindButton(button) < 0)
        return 0;
    win::DRAWITEMSTRUCT item{};
    item.CtlType = win::ODT_BUTTON;
    item.CtlID = static_cast<win::UINT>(palette->FindButton(button));
    item.itemAction = win::ODA_SELECT;
    // The state must be non-zero, because OnDrawItemMessage drops a select action whose state is
    // 0.
    item.itemState = win::ODS_SELECTED;
    item.hwndItem = button;
    // No draw request supplied a device context, so one is borrowed for the call and released
    // after it.
    item.hDC = win::GetDC(button);
    win::GetClientRect(button, &item.rcItem);
    const win::LRESULT result = OnDrawItemMessage(window, &item);
    if (item.hDC)
        win::ReleaseDC(button, item.hDC);
    return result;
}

void EndPendingPress(ScoreView* view)
{
    HideEntryGhost(view);
    // A press that note entry or the time-signature tool still holds in the
    // view ends there, at the pointer.
    if (!view || !view->window || !gEntryRollActive)
        return;
    // The pointer is over a palette, so the view would not see the button go up by itself. The
    // message is sent, not posted, so the press is finished before the palette goes on.
    win::POINT at{};
    win::GetCursorPos(&at);
    win::ScreenToClient(view->window, &at);
    win::SendMessage(view->window, win::WM_LBUTTONUP, 0, win::MAKELPARAM(at.x, at.y));
}

// Handles mouse presses on the child buttons, which reach the palette window as notifications with
// the event in the low word. A left press ends a press still held in the score; a right press
// floats the main toolbar or turns another palette into a pop-up.
win::LRESULT OnParentNotify(ToolPalette* palette, win::WPARAM wParam)
{
    ScoreView* view = ActiveScoreView();
    const win::UINT event = win::LOWORD(wParam);
    if (event == win::WM_LBUTTONDOWN)
        EndPendingPress(view);
    if (event != win::WM_RBUTTONDOWN || !palette)
        return 0;
    if (palette == &gMainTool)
    {
        // Posted, so the frame acts on it after this notification has returned.
        if (User().Frame())
            win::PostMessage(User().Frame(), win::WM_COMMAND, kFloatMainToolbarCommand, 0);
        return 0;
    }
    if (CurrentMainTool() == kNotesButton)
        HideEntryGhost(view);
    palette->Hide();
    PopCursorPos(0);
    // PopUpPaletteAtCursor ignores a palette whose popUp is 0, so this is what lets the hidden
    // palette come back at the pointer.
    palette->popUp = 1;
    return 0;
}

// Supplies a tooltip's text when it is about to show. The tools are registered with TTF_IDISHWND,
// so idFrom holds the button's window handle, and the list is searched for the palette owning it.
win::LRESULT OnNeedText(win::NMTTDISPINFO* info)
{
    const auto button = reinterpret_cast<win::HWND>(info->hdr.idFrom);
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
    {
        const int index = p->FindButton(button);
        if (index < 0)
            continue;
        // A button without a string id gets an empty text, which shows no tip.
        info->szText[0] = 0;
        if (p->table[index].stringId)
            User().String(static_cast<int>(p->table[index].stringId), info->szText,
                         sizeof info->szText);
        info->lpszText = info->szText;
        return 0;
    }
    return 0;
}

// With gReleaseButtonWnds set, button windows exist only while their palette is shown: they are
// destroyed as it hides and created just before it appears. If some cannot be created the palette
// still appears, and a hint tells the user.
void OnWindowPosChanging(ToolPalette* palette, const win::WINDOWPOS* pos)
{
    if (!gReleaseButtonWnds || !palette || !pos)
        return;
    if (pos->flags & win::SWP_HIDEWINDOW)
        palette->DestroyButtons();
    else if ((pos->flags & win::SWP_SHOWWINDOW) && !palette->CreateButtons())
    {
        char hint[80] = {};
        User().String(kLowResourcesHint, hint, sizeof hint);
        User().Hint(hint);
    }
}

// The one-pixel frame round a button, in the palette window's client
// coordinates; empty when the button has none.
win::RECT ButtonFrame(ToolPalette* palette, int index)
{
    const ToolRecord& r = palette->table[index];
    // A palette with its own draw routine gets no frames from here, nor does a button that is
    // hidden or marked noFrame.
    if (!r.button || r.noFrame || palette->draw || !win::IsWindowVisible(r.button))
        return {};
    win::RECT box{};
    win::GetWindowRect(r.button, &box);
    win::POINT corner{box.left, box.top};
    win::ScreenToClient(palette->window, &corner);
    // One pixel is added on each side. A 20 by 20 button at client (1,1) gives {0,0,22,22}, whose
    // right line lies at x = 21. The next button starts at x = 22 with its frame's left line at 21
    // too, so neighbours share one line.
    return {corner.x - 1, corner.y - 1, corner.x + (box.right - box.left) + 1,
            corner.y + (box.bottom - box.top) + 1};
}

void OnPaint(win::HWND window)
{
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(window, &ps);
    // fErase is set when the background still has to be erased; the fill comes before the frames,
    // or it would wipe them out.
    if (ps.fErase)
        win::FillRect(dc, &ps.rcPaint, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    // Every button keeps its frame: a frame left on some buttons only
    // would read as a selection.
    ToolPalette* palette = FindPaletteOfWindow(window);
    // The loop tests the palette again on each turn, so a window with no palette or no table still
    // gets its BeginPaint and EndPaint pair.
    for (int i = 0; palette && palette->window == window && palette->table && i < palette->buttonCount;
         ++i)
    {
        const win::RECT frame = ButtonFrame(palette, i);
        if (frame.right > frame.left)
            win::FrameRect(dc, &frame, static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH)));
    }
    win::EndPaint(window, &ps);
}

// Passes keys on to the active score view, so that its shortcuts keep working while a palette has
// the focus. Without a view the key is dropped.
win::LRESULT OnKeyMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (ScoreView* view = ActiveScoreView(); view && view->window)
        win::PostMessage(view->window, message, wParam, lParam);
    return 0;
}

// The palettes in the order they were last shown or activated, the
// latest at the end.
std::vector<ToolPalette*> gRaisedPalettes;

void NoteRaised(ToolPalette* palette, win::HWND window)
{
    if (!palette || palette->window != window)
        return;
    // Removing the old entry first keeps each palette in the list once, with the latest at the
    // end.
    std::erase(gRaisedPalettes, palette);
    gRaisedPalettes.push_back(palette);
}
} // namespace

// Searches from the latest entry back and skips hidden palettes. They stay in the list, so one
// that is shown by other means still has its old rank.
ToolPalette* FrontPalette()
{
    for (auto it = gRaisedPalettes.rbegin(); it != gRaisedPalettes.rend(); ++it)
        if ((*it)->window && win::IsWindowVisible((*it)->window))
            return *it;
    return nullptr;
}

// ---- sizes and places ----

int PaletteButtonSize()
{
    // A size of 0 or less means none has been set, and the small size applies.
    return gToolSize > 0 ? gToolSize : kSmallToolSize;
}

// Draws one button's frame outside WM_PAINT. The frame lies in the palette window, around the
// button and not in it, so the button's own drawing cannot restore it.
void FramePaletteButton(ToolPalette* palette, int index)
{
    if (!palette || !palette->layout || !palette->window || !palette->table)
        return;
    const win::RECT frame = ButtonFrame(palette, index);
    if (frame.right <= frame.left)
        return;
    if (win::HDC dc = win::GetDC(palette->window))
    {
        win::FrameRect(dc, &frame, static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH)));
        win::ReleaseDC(palette->window, dc);
    }
}

// Reads "x,y,columns,rows", the form SavePalettePositions writes, and falls back to the layout's
// defaults.
PalettePlacement ReadPalettePlacement(const PaletteLayout* layout)
{
    PalettePlacement place{layout->defaultX, layout->defaultY, layout->defaultColumns,
                           layout->defaultRows};
    char text[kValueLength + 1] = {};
    ReadSettingString(kToolbarSection, layout->name, "", text, sizeof text);
    // Parsing goes into a separate value, because sscanf fills fields as it goes: "16,40,2" would
    // set three of them. Only four successful numbers replace the defaults.
    PalettePlacement stored{};
    if (std::strchr(text, ',') &&
        std::sscanf(text, "%d,%d,%d,%d", &stored.x, &stored.y, &stored.columns, &stored.rows) == 4)
        place = stored;
    return place;
}

// Outer size for a grid. Each cell takes the button and one pixel of line, plus one closing line:
// with 20-pixel buttons, 2 columns by 8 rows need a client area of 43 by 169, and the frame and
// small caption are added to that.
win::SIZE PaletteWindowSize(int columns, int rows)
{
    const int s = PaletteButtonSize();
    return {(s + 1) * columns + 1 + 2 * win::GetSystemMetrics(win::SM_CXFRAME),
            win::GetSystemMetrics(win::SM_CYSMCAPTION) + (s + 1) * rows + 1 +
                2 * win::GetSystemMetrics(win::SM_CYFRAME)};
}

// Works out the grid for n buttons when a client area has been dragged to a new size. The dragged
// side sets one dimension and the other follows from the button count, so the grid always has room
// for all of them.
PaletteGrid ReshapePaletteGrid(int n, PaletteGrid current, win::LRESULT edge, int width, int height)
{
    if (n < 1)
        return {1, 1};
    const int s = PaletteButtonSize();
    // Rounds to the nearest whole cell. With 20-pixel buttons a width of 52 gives 62 / 21 = 2
    // columns, and 53 gives 63 / 21 = 3.
    const int byWidth = (width + s / 2) / (s + 1);
    const int byHeight = (height + s / 2) / (s + 1);
    // A corner moves both dimensions, but only one can be chosen freely, so the corner is turned
    // into a single side. A width of one cell or less means one column, and otherwise a height of
    // one cell or less means one row.
    if (edge == win::HTTOPLEFT || edge == win::HTTOPRIGHT || edge == win::HTBOTTOMLEFT ||
        edge == win::HTBOTTOMRIGHT)
    {
        if (byWidth <= 1)
            edge = win::HTLEFT;
        else if (byHeight <= 1)
            edge = win::HTTOP;
        else if (std::abs(byWidth - current.columns) <= std::abs(byHeight - current.rows))
            edge = win::HTLEFT;
        else
            edge = win::HTBOTTOM;
    }
    // Divides n by the chosen dimension and rounds up: 8 buttons in 3 columns give 8 / 3 = 2, and
    // as 2 * 3 leaves two over, 3 rows.
    const auto other = [n](int first) {
        int second = n / first;
        while (second * first > n)
            --second;
        if (second * first < n)
            ++second;
        return second;
    };
    if (edge == win::HTLEFT || edge == win::HTRIGHT)
    {
        // At least 1 keeps the division in other() from failing, and at most n avoids empty
        // columns.
        const int columns = std::clamp(byWidth, 1, n);
        return {columns, other(columns)};
    }
    if (edge == win::HTTOP || edge == win::HTBOTTOM)
    {
        const int rows = std::clamp(byHeight, 1, n);
        return {other(rows), rows};
    }
    // Any other hit-test code, such as the caption's, is not a resize by the user and keeps the
    // grid.
    return current;
}

// Moves and sizes a palette, letting it hang partly off the screen but never out of reach. While
// the frame is hidden nothing is moved or resized.
void KeepPaletteOnScreen(win::HWND window, int x, int y, int width, int height)
{
    if (!window || !User().Frame() || !win::IsWindowVisible(User().Frame()))
        return;
    const int s = PaletteButtonSize();
    const win::SIZE screen = ScreenSize();
    // At least one button's width stays visible on either side: with 20-pixel buttons, a 60-pixel
    // palette and a screen 1000 wide, x runs from -40 to 980.
    x = std::max(s - width, std::min(x, screen.cx - s));
    y = std::max(0, std::min(y, StatusBarTop(screen.cy)));
    win::MoveWindow(window, x, y, width, height, 1);
}

// Shifts a palette wholly inside the MDI client area, away from toolbars and status bar, without
// changing its size.
void KeepPaletteClearOfBars(ToolPalette* palette)
{
    if (!palette || !palette->window || !User().Frame() || !win::IsWindowVisible(User().Frame()) ||
        !User().MdiClient() || !win::IsWindowVisible(User().MdiClient()))
        return;
    const win::RECT area = WindowRect(User().MdiClient());
    const win::RECT r = WindowRect(palette->window);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // The lower bound is applied last, so a palette too large for the area is aligned with its
    // left and top edges and sticks out at the right or bottom.
    const int x = std::max<int>(area.left, std::min<int>(r.left, area.right - width));
    const int y = std::max<int>(area.top, std::min<int>(r.top, area.bottom - height));
    if (x == r.left && y == r.top)
        return;
    // The old guard is restored afterwards, since the call may come from within another guarded
    // move. WM_MOVE still runs and updates the saved position, but does not clear popUp.
    const std::uint8_t guard = gProgramSizing;
    gProgramSizing = 1;
    win::SetWindowPos(palette->window, nullptr, x, y, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    gProgramSizing = guard;
}

// Records where a palette now stands and, when palettes are kept in step, moves its visible
// sub-palettes by the same distance.
void FollowParentPalette(ToolPalette* palette)
{
    if (!palette || !palette->window)
        return;
    const win::RECT r = WindowRect(palette->window);
    const int oldX = palette->savedX;
    const int oldY = palette->savedY;
    // Stored before the early return below, so that the next distance is measured from here even
    // when syncing is off.
    palette->savedX = r.left;
    palette->savedY = r.top;
    const int dx = r.left - oldX;
    const int dy = r.top - oldY;
    // A saved position of (0,0) counts as not placed yet: there is no earlier place to measure
    // from, so the sub-palettes stay put.
    if ((oldX == 0 && oldY == 0) || !gSyncPalettes || (dx == 0 && dy == 0))
        return;
    const int s = PaletteButtonSize();
    const win::SIZE screen = ScreenSize();
    const int statusTop = StatusBarTop(screen.cy);
    for (int i = 0; i < palette->buttonCount; ++i)
    {
        ToolPalette* sub = palette->table[i].subPalette;
        if (!sub || !sub->window || !win::IsWindowVisible(sub->window))
            continue;
        const win::RECT box = WindowRect(sub->window);
        const int width = box.right - box.left;
        const int height = box.bottom - box.top;
        // Each axis is judged alone; a step that would push the sub-palette off the screen is
        // dropped. With 20-pixel buttons and a screen 1000 wide, a 60-pixel palette at 950 moved
        // by 50 would reach 1000, past 980, so it goes back to 950, and the next clamp makes that
        // 940.
        int x = box.left + dx;
        if (x < s - width || x > screen.cx - s)
            x = box.left;
        x = std::max(0, std::min(x, screen.cx - width));
        int y = box.top + dy;
        if (y < 0 || y > statusTop)
            y = box.top;
        y = std::max(win::GetSystemMetrics(win::SM_CYSMCAPTION), std::min(y, screen.cy - height));
        const std::uint8_t guard = gProgramSizing;
        gProgramSizing = 1;
        // The move sends WM_MOVE to the sub-palette, which calls this function for it in turn, so
        // palettes further down follow as well.
        KeepPaletteOnScreen(sub->window, x, y, width, height);
        gProgramSizing = guard;
    }
}

// Shows a palette centred on the pointer, provided a right press has made it a pop-up.
void PopUpPaletteAtCursor(ToolPalette* palette)
{
    if (!palette || !palette->popUp || !palette->window)
        return;
    const bool visible = win::IsWindowVisible(palette->window) != 0;
    PopCursorPos(0);
    if (visible)
        PopCursorPos(0);
    // Pushed only after the earlier entries are popped, so repeated pop-ups do not pile up; the
    // pick that closes the palette pops it again.
    PushCursorPos();
    palette->Hide();
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    const win::RECT r = WindowRect(palette->window);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // A palette 60 wide with the pointer at x = 300 gets its left edge at 270.
    win::MoveWindow(palette->window, mouse.x - width / 2, mouse.y - height / 2, width, height, 1);
    // The move above sends WM_MOVE with no guard raised, which clears popUp as if the user had
    // dragged the palette. Without setting it again the palette would stay open after a pick.
    palette->popUp = 1;
    palette->Show();
}

// ---- windows ----

bool RegisterPaletteClass()
{
    // A window class name can be registered once per process, so success is remembered. After a
    // failure the flag stays false and the next palette tries again.
    static bool registered = false;
    if (registered)
        return true;
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = PaletteWndProc;
    wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    wc.hbrBackground = static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH));
    wc.lpszClassName = kPaletteClass;
    registered = win::RegisterClassEx(&wc) != 0;
    return registered;
}

// Creates the button windows still missing and goes on after a failure, so one call makes as many
// as it can. The result is false if any failed, and a later call fills just the gaps.
bool ToolPalette::CreateButtons()
{
    bool ok = true;
    for (int i = 0; table && i < buttonCount; ++i)
    {
        ToolRecord& r = table[i];
        if (r.button)
            continue;
        const int s = PaletteButtonSize();
        const int w = r.width > 0 ? r.width : s;
        const int h = r.height > 0 ? r.height : s;
        // Cells are one pixel larger than the button, as PaletteWindowSize assumes: column 2 with
        // 20-pixel buttons starts at 2 * 21 + 1 = 43. The child id is the button's index in the
        // table.
        r.button = win::CreateWindowEx(0, "button", nullptr,
                                       win::WS_CHILD | win::WS_VISIBLE | win::BS_OWNERDRAW,
                                       r.column * (w + 1) + r.xOffset + 1,
                                       r.row * (h + 1) + r.yOffset + 1, w, h, window,
                                       reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(i)),
                                       nullptr, nullptr);
        if (!r.button)
        {
            ok = false;
            continue;
        }
        if (r.stringId)
            AddPaletteButtonTooltip(window, r.button);
    }
    return ok;
}

void ToolPalette::DestroyButtons()
{
    for (int i = 0; table && i < buttonCount; ++i)
        if (table[i].button)
        {
            // The tooltip control knows the tool by this handle, so the tool is removed while the
            // handle is still valid.
            if (gPaletteTooltip)
            {
                win::TOOLINFO info{};
                info.cbSize = sizeof info;
                info.hwnd = window;
                info.uId = reinterpret_cast<win::UINT_PTR>(table[i].button);
                win::SendMessage(gPaletteTooltip, win::TTM_DELTOOL, 0,
                                 reinterpret_cast<win::LPARAM>(&info));
            }
            win::DestroyWindow(table[i].button);
            // Cleared so that CreateButtons sees the button as missing and makes it again.
            table[i].button = nullptr;
        }
}

// Creates the window at its stored place, then the buttons, and records the resulting position. It
// returns false without a layout, window class or window; missing buttons alone do not make it
// fail.
bool ToolPalette::CreatePaletteWindow()
{
    if (!layout || !RegisterPaletteClass())
        return false;
    PalettePlacement place = ReadPalettePlacement(layout);
    const win::SIZE screen = ScreenSize();
    // A shape the user can give the palette (up to one row of all its
    // buttons) is kept, even where that exceeds the fallback grid.
    const int cells = std::max(layout->gridColumns * layout->gridRows, CountButtons(table));
    const bool fits = place.columns >= 1 && place.columns <= cells && place.rows >= 1 &&
                      place.rows <= cells;
    win::SIZE size = PaletteWindowSize(place.columns, place.rows);
    if (!fits)
    {
        place.columns = layout->gridColumns;
        place.rows = layout->gridRows;
        size = PaletteWindowSize(place.columns, place.rows);
        // A rejected shape discards the stored position too: the main palette is centred, and the
        // others go to the left side at mid-height.
        place.x = layout->title == kMainTitle ? (screen.cx - size.cx) / 2 : kLeftSideX;
        place.y = (screen.cy - size.cy) / 2;
    }
    const int caption = win::GetSystemMetrics(win::SM_CYSMCAPTION);
    // The lower bound wins, so a palette larger than the screen keeps its left edge and caption in
    // view.
    place.x = std::max(0, std::min(place.x, static_cast<int>(screen.cx - size.cx)));
    place.y = std::max(caption, std::min(place.y, static_cast<int>(screen.cy - size.cy) - caption));
    char title[128] = {};
    User().String(static_cast<int>(layout->title), title, sizeof title);
    gProgramSizing = 1;
    // The last argument hands this object to WM_NCCREATE, which stores it in the window; without
    // it the window procedure could not find its palette.
    window = win::CreateWindowEx(win::WS_EX_TOOLWINDOW, kPaletteClass, title,
                                 win::WS_POPUP | win::WS_CLIPSIBLINGS | win::WS_CAPTION |
                                     win::WS_THICKFRAME,
                                 place.x, place.y, size.cx, size.cy, User().Frame(), nullptr, nullptr,
                                 this);
    gProgramSizing = 0;
    if (!window)
    {
        ReportResourceLow();
        return false;
    }
    // The count is held in one byte, so a table may have at most 255 buttons. It is set before the
    // cells are numbered and the buttons created, as CreateButtons loops up to it.
    buttonCount = static_cast<std::uint8_t>(CountButtons(table));
    RenumberPaletteCells(this, place.columns, place.rows);
    if (!gReleaseButtonWnds && !CreateButtons())
    {
        // Falls back to keeping button windows only while a palette is visible. This affects all
        // palettes, and those created later skip their buttons here until shown.
        gReleaseButtonWnds = 1;
        if (!gResourceLowReported)
            ReportResourceLow();
        gResourceLowReported = true;
    }
    // A toggle button that starts as the selected one must also start switched on.
    if (selected < buttonCount && table[selected].style == kToolStyleToggle)
        table[selected].on = 1;
    // What the first size message does: the buttons take the grid in use.
    const PaletteGrid grid = ComputePaletteGrid(this);
    RenumberPaletteCells(this, grid.columns, grid.rows);
    LayoutButtons();
    const win::RECT r = WindowRect(window);
    // Gives FollowParentPalette its starting point, so the first drag moves sub-palettes by the
    // true distance.
    savedX = r.left;
    savedY = r.top;
    return true;
}

// Goes on past a failure, so one bad palette does not stop the others. Palettes that have a window
// are skipped, which makes a repeated call harmless to them.
bool CreateAllPalettes()
{
    bool ok = true;
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
        if (!p->window && p->layout && !p->CreatePaletteWindow())
            ok = false;
    return ok;
}

// Writes each palette's position and grid under its layout's name, so each palette in
// gSavedPaletteOrder needs a layout. The field order must match ReadPalettePlacement.
void SavePalettePositions()
{
    for (ToolPalette* palette : gSavedPaletteOrder)
    {
        const PaletteGrid grid = ComputePaletteGrid(palette);
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d,%d,%d", palette->savedX, palette->savedY,
                      grid.columns, grid.rows);
        WriteSettingString(kToolbarSection, palette->layout->name, text);
    }
}

// Window procedure of all palettes. Cases that break go on to DefWindowProc, which still has to do
// the system's part; those that return have dealt with the message fully.
win::LRESULT PaletteWndProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                            win::LPARAM lParam)
{
    ToolPalette* palette = PaletteOf(window);
    switch (message)
    {
    case win::WM_NCCREATE:
    {
        const auto* create = reinterpret_cast<const win::CREATESTRUCT*>(lParam);
        palette = static_cast<ToolPalette*>(create->lpCreateParams);
        win::SetWindowLongPtr(window, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(palette));
        // Set here, before CreateWindowEx returns, because messages sent during creation already
        // compare palette->window with their window.
        if (palette)
            palette->window = window;
        break;
    }
    case win::WM_NCDESTROY:
        if (palette && palette->window == window)
        {
            // The child buttons are gone by now. Clearing the handles keeps later code from using
            // dead windows and lets the palette be created afresh.
            palette->window = nullptr;
            for (int i = 0; palette->table && i < palette->buttonCount; ++i)
                palette->table[i].button = nullptr;
        }
        break;
    case win::WM_SHOWWINDOW:
        if (wParam)
        {
            NoteRaised(palette, window);
            // Shown while a dialog runs (a window opened from it): as the
            // palettes the dialog disabled, until the last dialog ends.
            if (PalettesHeld())
            {
                win::EnableWindow(window, win::FALSE);
                for (int i = 0; palette && palette->table && i < palette->buttonCount; ++i)
                    if (palette->table[i].button)
                        win::EnableWindow(palette->table[i].button, win::FALSE);
            }
        }
        break;
    case win::WM_ACTIVATE:
        if (win::LOWORD(wParam) != win::WA_INACTIVE)
            NoteRaised(palette, window);
        break;
    case win::WM_DRAWITEM:
        return OnDrawItemMessage(window, reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
        if (win::HIWORD(wParam) == win::BN_CLICKED && lParam)
            return OnButtonClicked(window, reinterpret_cast<win::HWND>(lParam));
        return 0;
    case win::WM_NOTIFY:
        if (reinterpret_cast<const win::NMHDR*>(lParam)->code == win::TTN_NEEDTEXT)
            return OnNeedText(reinterpret_cast<win::NMTTDISPINFO*>(lParam));
        break;
    case win::WM_HELP:
        // The first record's id stands for the whole palette; without a table, id 0 leads to the
        // general topic.
        ShowHelpTopic(window, PaletteHelpTopic(palette && palette->table ? palette->table[0].paletteId : 0));
        return 1;
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_CHAR:
        return OnKeyMessage(message, wParam, lParam);
    case win::WM_MOUSEMOVE:
        EndPendingPress(ActiveScoreView());
        return 0;
    case win::WM_NCMOUSEMOVE:
    case win::WM_SETFOCUS:
        HideEntryGhost(ActiveScoreView());
        break;
    case win::WM_PARENTNOTIFY:
        return OnParentNotify(palette, wParam);
    case win::WM_PAINT:
        OnPaint(window);
        return 0;
    case win::WM_GETMINMAXINFO:
        reinterpret_cast<win::MINMAXINFO*>(lParam)->ptMinTrackSize.x = kMinTrackWidth;
        return 0;
    case win::WM_QUERYENDSESSION:
        return 1;
    case win::WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(palette, reinterpret_cast<const win::WINDOWPOS*>(lParam));
        break;
    case win::WM_NCLBUTTONDOWN:
        // Kept for OnSize, which needs to know which edge is dragged. A press on the caption is
        // stored as well, so a later resize is not taken for a border drag.
        gSizingEdge = static_cast<win::LRESULT>(wParam);
        break;
    case win::WM_MOVE:
        if (palette && palette->window == window)
        {
            FollowParentPalette(palette);
            // Only a move by the user keeps a pop-up palette open.
            if (!gProgramSizing)
                palette->popUp = 0;
        }
        break;
    case win::WM_SIZE:
        if (palette && palette->window == window)
            OnSize(palette, win::LOWORD(lParam), win::HIWORD(lParam));
        break;
    case win::WM_EXITSIZEMOVE:
        if (palette)
            OnExitSizeMove(palette);
        break;
    // The message may name any palette: lParam is the palette and wParam the index to select. Both
    // the old and the new button are redrawn after the change, so the old one loses its mark.
    case WM_PALETTE_SELECT:
        if (auto* target = reinterpret_cast<ToolPalette*>(lParam))
        {
            const int old = target->selected;
            target->selected = static_cast<std::uint8_t>(wParam);
            target->RedrawButton(ActiveScoreView(), old);
            target->RedrawButton(ActiveScoreView(), target->selected);
        }
        return 0;
    case WM_PALETTE_REDRAW_BUTTON:
        if (auto* target = reinterpret_cast<ToolPalette*>(lParam))
            target->RedrawButton(ActiveScoreView(), static_cast<int>(wParam));
        return 0;
    default:
        break;
    }
    return win::DefWindowProc(window, message, wParam, lParam);
}

// ---- pressing buttons from code ----

void PressPaletteButton(ScoreView* view, ToolPalette* palette, int index)
{
    // Indexes out of range are ignored, so callers may pass a button that a palette does not have.
    if (!palette || !palette->table || index < 0 || index >= palette->buttonCount)
        return;
    win::HWND button = palette->table[index].button;
    win::DRAWITEMSTRUCT item{};
    item.CtlType = win::ODT_BUTTON;
    item.CtlID = static_cast<win::UINT>(index);
    item.itemAction = win::ODA_SELECT;
    item.itemState = win::ODS_SELECTED | win::ODS_FOCUS;
    item.hwndItem = button;
    // Without a button window the context is null and the selection still goes through; only the
    // repaint is left out.
    item.hDC = button ? win::GetDC(button) : nullptr;
    if (button)
        win::GetClientRect(button, &item.rcItem);
    // Calls SelectButton directly, unlike SelectTool, which takes the draw-item path when the
    // button has a window.
    palette->SelectButton(view, item.hDC, index);
    if (button)
    {
        win::InvalidateRect(button, nullptr, 0);
        if (item.hDC)
            win::ReleaseDC(button, item.hDC);
    }
    UpdateToolbarStates(view, nullptr);
}

void SelectTool(ScoreView* view, win::HWND paletteWindow, ToolPalette* palette, int index)
{
    if (!palette || !palette->table || index < 0 || index >= palette->buttonCount)
        return;
    win::DRAWITEMSTRUCT item{};
    item.CtlType = win::ODT_BUTTON;
    item.CtlID = static_cast<win::UINT>(index);
    item.itemAction = win::ODA_SELECT;
    item.itemState = win::ODS_SELECTED;
    item.hwndItem = palette->table[index].button;
    if (item.hwndItem)
    {
        // The item carries no device context; OnPaletteDrawItem borrows one from the button.
        OnPaletteDrawItem(paletteWindow, &item);
        return;
    }
    // A palette without button windows selects directly.
    palette->SelectButton(view, nullptr, index);
    UpdateToolbarStates(view, nullptr);
}

// Finds the palette by searching the list for the button, so the window argument is not used. The
// result is non-zero when a button was picked.
int OnPaletteDrawItem(win::HWND, const win::DRAWITEMSTRUCT* item)
{
    if (!item)
        return 0;
    ToolPalette* palette = nullptr;
    for (ToolPalette* p = gPaletteList; p && !palette; p = p->nextPalette)
        if (p->FindButton(item->hwndItem) >= 0)
            palette = p;
    ScoreView* view = ActiveScoreView();
    if (!palette)
    {
        ReportToolIconNotice();
        return 0;
    }
    // A full redraw is not a pick, so it leaves the ghost alone and reports 0.
    if (item->itemAction == win::ODA_DRAWENTIRE)
    {
        palette->OnDrawItem(view, item);
        UpdateToolbarStates(view, nullptr);
        return 0;
    }
    if (!(item->itemAction == win::ODA_FOCUS && (item->itemState & win::ODS_FOCUS)))
        HideEntryGhost(view);
    // The request is read-only, so a copy takes the borrowed context. It is released below only if
    // the caller had supplied none.
    win::DRAWITEMSTRUCT own = *item;
    if (!own.hDC && own.hwndItem)
        own.hDC = win::GetDC(own.hwndItem);
    const int picked = palette->OnDrawItem(view, &own);
    if (own.hDC && !item->hDC)
        win::ReleaseDC(own.hwndItem, own.hDC);
    if (picked)
    {
        UpdateToolbarStates(view, nullptr);
        if (view)
            ScoreView::BringToFront(view);
    }
    return picked;
}

// Handles one command, which presses the current button again in the innermost visible palette. It
// returns 1 in every case, so the result does not tell whether anything was pressed.
int PaletteKeyCommand(int command)
{
    if (command != static_cast<int>(kCycleAlternatesCommand) || !gMainTool.window)
        return 1;
    ToolPalette* deepest = nullptr;
    // Follows each selected button to its sub-palette, starting at the main one. A hidden palette
    // does not end the walk, so a visible one further down still counts.
    for (ToolPalette* p = &gMainTool; p;)
    {
        if (p->window && win::IsWindowVisible(p->window))
            deepest = p;
        const ToolRecord* r = p->Selected();
        p = r ? r->subPalette : nullptr;
    }
    const ToolRecord* r = deepest ? deepest->Selected() : nullptr;
    // Other styles are left alone, as is a button whose window does not exist at the moment.
    if (r && r->button && (r->style == kToolStyleAlternates || r->style == 5 ||
                           r->style == kToolStyleMarked))
        PressPaletteButton(ActiveScoreView(), deepest, deepest->selected);
    return 1;
}

void HideAllPalettes()
{
    // The frame is excluded in case a palette entry uses it as its window, since hiding that would
    // hide the program.
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
        if (p->window && p->window != User().Frame() && p->layout)
            p->Hide();
}

void ShowMainPaletteIfFloating()
{
    if (gMainToolsFloating && User().Frame() && win::IsWindowVisible(User().Frame()))
        gMainTool.Show();
}

// Palette 90 gives topic 1176; an id not in the table, such as 1, gives 1049.
int PaletteHelpTopic(int paletteId)
{
    for (const HelpTopicRow& row : kPaletteHelpTopics)
        if (row.paletteId == paletteId)
            return row.topic;
    return kOtherPaletteTopic;
}

// Fits all palettes to the current button size while keeping their grids. Visible ones are hidden
// during the change and shown again afterwards.
void RelayoutPalettes()
{
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
    {
        if (!p->window || !p->layout)
            continue;
        // Read before the resize, so the number of columns and rows carries over to the new size.
        const PaletteGrid grid = ComputePaletteGrid(p);
        const bool visible = win::IsWindowVisible(p->window) != 0;
        if (visible)
            p->Hide();
        const win::SIZE size = PaletteWindowSize(grid.columns, grid.rows);
        // Without the guard, WM_SIZE would work out another grid from the new client size.
        gProgramSizing = 1;
        KeepPaletteOnScreen(p->window, p->savedX, p->savedY, size.cx, size.cy);
        gProgramSizing = 0;
        const int s = PaletteButtonSize();
        for (int i = 0; i < p->buttonCount; ++i)
            if (p->table[i].button)
                win::SetWindowPos(p->table[i].button, nullptr, 0, 0, s, s,
                                  win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOMOVE);
        p->LayoutButtons();
        if (visible)
            p->Show();
    }
}

// Loads the titles again for palettes that already have windows; the others get theirs in
// CreatePaletteWindow.
void UpdatePaletteCaptions()
{
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
    {
        if (!p->window || !p->layout)
            continue;
        char title[128] = {};
        User().String(static_cast<int>(p->layout->title), title, sizeof title);
        win::SetWindowText(p->window, title);
    }
}

// ---- tooltips ----

win::HWND CreateTooltipWindow(win::HWND owner)
{
    // TTS_ALWAYSTIP shows tips even when the owning window is inactive, as palettes often are
    // while the score is being edited. The control sizes itself, so the zero size does no harm.
    win::HWND tip = win::CreateWindowEx(0, win::TOOLTIPS_CLASS, nullptr,
                                        win::WS_POPUP | win::TTS_ALWAYSTIP | win::TTS_NOPREFIX, 0, 0,
                                        0, 0, owner, nullptr, nullptr, nullptr);
    if (tip)
        win::SendMessage(tip, win::TTM_SETDELAYTIME, win::TTDT_INITIAL, kTooltipDelay);
    return tip;
}

void AddPaletteButtonTooltip(win::HWND paletteWindow, win::HWND button)
{
    if (!gPaletteTooltip || !button)
        return;
    win::TOOLINFO info{};
    info.cbSize = sizeof info;
    // The id is the button's handle, and the control subclasses the button to watch the mouse, so
    // no mouse messages need to be relayed.
    info.uFlags = win::TTF_IDISHWND | win::TTF_SUBCLASS;
    info.hwnd = paletteWindow;
    info.uId = reinterpret_cast<win::UINT_PTR>(button);
    // The text is asked for when needed: the control sends TTN_NEEDTEXT to the palette window, and
    // OnNeedText answers.
    info.lpszText = win::LPSTR_TEXTCALLBACK;
    win::SendMessage(gPaletteTooltip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&info));
}

// Raises the window to the top of its Z-order group with HWND_TOP, without activating it. It does
// not give the window the topmost style, so another window can cover it later.
void KeepWindowTopmost(win::HWND window)
{
    if (window)
        win::SetWindowPos(window, win::HWND_TOP, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
}
