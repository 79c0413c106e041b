/*
 * Runs the window procedure of the score's MDI child windows. ScoreViewWndProc ties a window to
 * its view and handles activation. The rest goes through HandleMessage, whose stages may answer a
 * message, rewrite it (a timer tick into a mouse move, a key into a click or command) or pass it
 * on to Dispatch for commands, scrolling and tools. OnPaint draws apart from those stages. The
 * steps share the file's global key, wheel and auto-scroll state, so their order matters: the
 * playback filter must see a message before a key is translated.
 */
#include "view/ScoreViewMessages.h"

#include "view/PaletteWindows.h"
#include "view/PaletteDefinitions.h"
#include "midi/MidiPlayer.h"
#include "midi/PlaybackMarker.h"
#include "midi/Session.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "notes/NotesPalette.h"
#include "render/PagePaint.h"
#include "render/PrintSettings.h"
#include "render/HorizontalLayout.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/CharacterSets.h"
#include "shell/CommandState.h"
#include "shell/DialogRunners.h"
#include "shell/FrameWindow.h"
#include "shell/Options.h"
#include "signs/ToolServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ScoreWindow.h"
#include "view/ViewInvalidation.h"
#include "view/Rulers.h"
#include "view/Scrolling.h"
#include "view/Zoom.h"
#include "view/ScrollView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"
#include "view/EditMouseHandler.h"
#include "view/HoverFeedback.h"
#include "view/KeyCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Counts the Dispatch calls now running across the program; DepthGuard keeps a second count in
// each view.
std::int32_t gMessageDepth = 0;
// Set when an Alt key combination ran a command, so that the WM_SYSCOMMAND it may also raise is
// dropped once. Other messages that get as far as stage 6 clear it.
std::uint8_t gAltSwallow = 0;
// 1 while the arrow keys drive the mouse cursor. Stage 7 then keeps real WM_MOUSEMOVE messages
// from the tools, since MoveCursorByKey has already sent its own move to the editing handler.
std::uint8_t gKeyboardMouse = 0;
// Virtual key of the arrow that is holding a synthetic left button down, or 0 when no such drag is
// under way.
int gHeldArrowKey = 0;
// 1 when the last arrow move put the cursor on a computed staff step rather than a pixel offset.
std::uint8_t gStaffStepSnap = 0;
// One-shot flag: the next mouse move to reach stage 7 clears it and goes to the default handler
// only.
std::uint8_t gSkipMouseMove = 0;
win::DWORD gLastWheelZoom = 0;
// Wheel travel too small for a full notch, with its sign, carried over to the next wheel message.
int gWheelRemainder = 0;
// Modifier keys read for the latest message: Shift is 4, Alt is 2 and Ctrl is 1, so Shift with
// Ctrl gives 5.
std::uint8_t gModifierByte = 0;
std::uint8_t gViewVisible = 0;

namespace
{
constexpr int kCaretHeight = 30;
constexpr int kCaretSlack = 16;
// Logical units the insertion point moves for one arrow key while the caret is shown.
constexpr int kArrowStep = 64;
// Logical distance of one vertical arrow step on a staff at 100 percent size.
constexpr int kStaffStep = 64;
constexpr int kNotesPaletteRests = 20;
constexpr int kAutoScrollInset = 4;

// Screen-sized bitmap shared by the paints of all views and kept between them; gOffscreenSize
// tells when it no longer fits the screen.
win::HBITMAP gOffscreenBitmap = nullptr;
win::SIZE gOffscreenSize{};

bool IsArrow(win::WPARAM key)
{
    return key == win::VK_LEFT || key == win::VK_RIGHT || key == win::VK_UP || key == win::VK_DOWN;
}

bool KeyMessage(win::UINT message)
{
    return message == win::WM_KEYDOWN || message == win::WM_KEYUP ||
           message == win::WM_SYSKEYDOWN || message == win::WM_SYSKEYUP;
}

bool Down(int key)
{
    // GetKeyState sets the high bit of its short result for a pressed key, which makes the value
    // negative. The state belongs to the message being handled, not to the moment of the call.
    return win::GetKeyState(key) < 0;
}

win::HWND ActiveChild()
{
    if (!gMdiClient || !win::IsWindow(gMdiClient))
        return nullptr;
    return reinterpret_cast<win::HWND>(win::SendMessage(gMdiClient, win::WM_MDIGETACTIVE, 0, 0));
}

// Releases the capture only if this window owns it, so a capture taken by another window is left
// alone.
void ReleaseCaptureOf(win::HWND window)
{
    if (window && win::GetCapture() == window)
        win::ReleaseCapture();
}

// The mouse in the window's client coordinates.
win::POINT MouseClientPoint(win::HWND window)
{
    win::POINT at{};
    win::GetCursorPos(&at);
    if (window)
        win::ScreenToClient(window, &at);
    return at;
}

// Packs the point as a mouse message's lParam. Each coordinate keeps 16 bits, and a negative one
// comes back intact through GET_X_LPARAM and GET_Y_LPARAM, which extend the sign.
win::LPARAM PackPoint(win::POINT p)
{
    return win::MAKELPARAM(static_cast<win::WORD>(p.x), static_cast<win::WORD>(p.y));
}

bool Inside(const win::RECT& r, win::POINT p)
{
    // The right and bottom edges are outside, as usual for client rectangles: in a client area 800
    // wide, x = 799 is inside and x = 800 is not.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void StoreScreenClientRect(ScoreView* view, win::HWND window)
{
    win::RECT client{};
    win::GetClientRect(window, &client);
    win::POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    win::ClientToScreen(window, &corners[0]);
    win::ClientToScreen(window, &corners[1]);
    view->screenClientRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Zeroing the interval records that no timer runs. If gAutoScrollMode is still set, Dispatch sees
// the zero and starts the timer again.
void StopAutoScroll(win::HWND window)
{
    win::KillTimer(window, kAutoScrollTimer);
    gAutoScrollInterval = 0;
    ReleaseCaptureOf(window);
}

// Which messages playback lets through.
enum class Kind
{
    // Allowed messages are processed even during playback or recording. Handled ones are processed
    // only when neither is on, and Never goes straight to the default procedure.
    Allowed,
    Handled,
    Never
};

bool AllowedCommand(unsigned id)
{
    // Among these are the scroll view, page view and page scroll toggle commands (40146, 40147 and
    // 40350). Other commands sent during playback or recording end in the default procedure.
    switch (id)
    {
    case 42027:
    case 42028:
    case 42037:
    case 42038:
    case 40350:
    case 40146:
    case 40147:
        return true;
    default:
        return false;
    }
}

bool AllowedPrivate(win::UINT message)
{
    return (message >= 0x8007 && message <= 0x800A) || (message >= 0x800D && message <= 0x800F) ||
           message == 0x8011 || message == 0x8012 || message == 0x801A || message == 0x8021 ||
           message == 0x802A;
}

Kind Classify(win::UINT message, win::WPARAM wParam)
{
    switch (message)
    {
    case win::WM_SIZE:
    case win::WM_KILLFOCUS:
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
    case win::WM_MOUSEWHEEL:
        return Kind::Allowed;
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_SYSKEYDOWN:
    case win::WM_SYSKEYUP:
        // Space alone among the keys stays live, so that HandlePlayerMessage can still receive it
        // during playback.
        return wParam == win::VK_SPACE ? Kind::Allowed : Kind::Handled;
    case win::WM_COMMAND:
        return AllowedCommand(win::LOWORD(wParam)) ? Kind::Allowed : Kind::Handled;
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
        // A press that leaves both buttons down is kept from the tools, so a second button cannot
        // start another action in the middle of the first.
        if ((wParam & win::MK_LBUTTON) && (wParam & win::MK_RBUTTON))
            return Kind::Never;
        // Clicks get through during playback only with the zoom tool selected.
        return CurrentMainTool() == kZoomButton ? Kind::Allowed : Kind::Handled;
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONUP:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONUP:
        return Kind::Handled;
    default:
        // Messages from 0x8000 up are the application's own. System messages not named above end
        // in the default procedure, once stage 2 has had its turn with them.
        if (message >= 0x8000)
            return AllowedPrivate(message) ? Kind::Allowed : Kind::Handled;
        return Kind::Never;
    }
}

// Synthetic mouse messages of the arrow-key mouse go straight to the
// editing handler at the mouse's client point.
void SyntheticMouse(ScoreView* view, win::UINT message, win::WPARAM buttons)
{
    const win::POINT at = MouseClientPoint(view->window);
    EditMouseHandler(view, view->window, message, buttons, PackPoint(at));
}

int RoundHalfAway(double value)
{
    // Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. Staff steps above and below the
    // reference line are therefore rounded alike.
    return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

// The auto-scroll tick: 1 when it became a mouse move at the clamped point.
bool AutoScrollTick(ScoreView* view, win::HWND window, win::LPARAM* lParam)
{
    // Scrolling under a running player, a loading document or a frozen paint is not wanted, so the
    // timer is killed rather than left to tick idly.
    if (TransportBusy() || gOpeningDocument || gViewPaintFrozen)
    {
        StopAutoScroll(window);
        return false;
    }
    const win::POINT at = MouseClientPoint(window);
    win::RECT client{};
    win::GetClientRect(window, &client);
    const bool outside = !Inside(client, at);
    const bool band = MarqueeObject::IsShown(view);
    // Bit 2 of the mode marks a marquee drag. Only with the pointer outside the client area does
    // the tick ask for scrolling.
    if ((gAutoScrollMode & 2) && outside)
    {
        if (!band)
            return false;
        ScoreDocument* document = view->document;
        const bool below = at.y >= client.bottom;
        const bool left = at.x < client.left;
        const bool right = at.x >= client.right;
        // Ends the downward scroll near the page's foot: with a page height of 20000, ticks stop
        // scrolling once the origin reaches 19488. The sideways tests below work alike, and a
        // scroll view refuses both sideways directions outright.
        if (below && view->scrollOrigin.y >= document->pageHeight - 512)
            return false;
        if (left && view->scrollView)
            return false;
        if (right && (view->scrollView || view->scrollOrigin.x >= document->pageWidth - 31232))
            return false;
        // Posted rather than carried out here, so the step runs from Dispatch as a message of its
        // own, after this tick's mouse move has been handled.
        win::PostMessage(window, WM_VIEW_AUTOSCROLL, 0, 0);
    }
    // With the pointer inside, real mouse moves already stretch the marquee, so the tick adds
    // none.
    if (!(gAutoScrollMode & 2) || !outside || !band)
        return false;
    // The move is reported just inside the window, so the marquee follows the visible edge. In a
    // client area 800 wide, a pointer at x = 950 is reported at 796, and one at x = -30 at 4.
    win::POINT clamped = at;
    clamped.x = clamped.x < client.left + kAutoScrollInset ? client.left + kAutoScrollInset
                : clamped.x > client.right - kAutoScrollInset ? client.right - kAutoScrollInset
                                                                : clamped.x;
    clamped.y = clamped.y < client.top + kAutoScrollInset ? client.top + kAutoScrollInset
                : clamped.y > client.bottom - kAutoScrollInset ? client.bottom - kAutoScrollInset
                                                                 : clamped.y;
    *lParam = PackPoint(clamped);
    return true;
}

// Raises both depth counts for the length of a Dispatch call and lowers them on every way out,
// never below zero. Copying is barred because a copy would lower them twice. The view must outlive
// the guard.
struct DepthGuard
{
    explicit DepthGuard(ScoreView* v) : view(v)
    {
        ++gMessageDepth;
        ++view->messageDepth;
    }
    ~DepthGuard()
    {
        if (gMessageDepth > 0)
            --gMessageDepth;
        if (view->messageDepth > 0)
            --view->messageDepth;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ScoreView* view;
};

// Common way out to the default MDI child procedure. The view's pending invalidation is flushed
// first, so changes made while handling the message are not held back.
win::LRESULT Pass(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                  win::LPARAM lParam)
{
    FlushViewInvalidation(view);
    return win::DefMDIChildProc(window, message, wParam, lParam);
}

// Stage 8: the view's own handling and the tools.
win::LRESULT Dispatch(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                      win::LPARAM lParam)
{
    DepthGuard depth(view);
    if (message == win::WM_COMMAND)
    {
        const int handled = ScoreView::OnCommand(view, wParam, lParam);
        FlushViewInvalidation(view);
        // 0 tells the sender that the command was carried out, 1 that the view did not take it.
        return handled ? 0 : 1;
    }
    // A set mode with a zero interval means the timer was stopped while scrolling was still
    // wanted.
    if (gAutoScrollMode && gAutoScrollInterval == 0)
        ::StartAutoScrollTimer(view);
    if (message == win::WM_VSCROLL || message == win::WM_HSCROLL)
    {
        const int code = win::LOWORD(wParam);
        // The thumb position is taken as a signed 16-bit number, so 0xFFFF reads as -1.
        const int position = static_cast<short>(win::HIWORD(wParam));
        if (message == win::WM_VSCROLL)
            view->OnVScroll(code, position);
        else
            view->OnHScroll(code, position);
        FlushViewInvalidation(view);
        return 0;
    }
    if (message == win::WM_SIZE && wParam != win::SIZE_MINIMIZED)
    {
        // Skips only a message forwarded from another window to the active view, whose own size
        // has not changed. WM_SIZE still goes on to the default procedure below, which MDI needs
        // for maximized children.
        if (ViewFromWindow(ActiveChild()) != view || window == view->window)
        {
            ScoreView::UpdateClientRect(view);
            if (gRulersShown)
            {
                // Hiding and showing the rulers again lays them out for the new client area.
                view->HideRulers();
                view->ShowRulers();
            }
        }
    }
    // Second half of using Return as a mouse button: letting go becomes a button release at the
    // stored mouse point, the right button with Ctrl and the left one without. During a drag the
    // key is left as it is.
    if (message == win::WM_KEYUP && wParam == win::VK_RETURN && !view->dragging)
    {
        const std::uint32_t packed = view->StoreMousePoint();
        message = Down(win::VK_CONTROL) ? win::WM_RBUTTONUP : win::WM_LBUTTONUP;
        wParam = 0;
        lParam = static_cast<win::LPARAM>(packed);
    }
    if (message == win::WM_MOUSEWHEEL)
    {
        const int delta = win::GET_WHEEL_DELTA_WPARAM(wParam);
        // A turn the other way drops what was left of the last one.
        if ((delta < 0) != (gWheelRemainder < 0))
            gWheelRemainder = 0;
        const int travel = gWheelRemainder + delta;
        // Turning the wheel away from the user gives a positive delta and so negative steps, which
        // scroll up. If kWheelDelta is 120, a travel of 180 gives -1 step and leaves 60 for the
        // next message.
        const int steps = -(travel / kWheelDelta);
        gWheelRemainder = travel % kWheelDelta;
        if (steps == 0)
            return 0;
        if (Down(win::VK_CONTROL))
        {
            gWheelRemainder = 0;
            // The wheel's own time: what the user did, not when it was read.
            const auto now = static_cast<win::DWORD>(win::GetMessageTime());
            // The subtraction is unsigned, so the second test lets a zoom through when the message
            // clock has wrapped round to a smaller value. Turns inside the interval are used up
            // without zooming.
            if (now - gLastWheelZoom >= kWheelZoomInterval || now < gLastWheelZoom)
            {
                win::MSG queued;
                // Drops the wheel messages already queued for this window. A zoom can take longer
                // than a fast spin, and the view would otherwise go on zooming after the wheel
                // stops.
                while (win::PeekMessage(&queued, window, win::WM_MOUSEWHEEL, win::WM_MOUSEWHEEL,
                                        win::PM_REMOVE))
                {
                }
                gLastWheelZoom = now;
                // One step however many notches were turned, since only the sign of the count is
                // used.
                ZoomStep(view, steps < 0 ? 1 : -1);
                FlushViewInvalidation(view);
            }
            return 0;
        }
        for (int i = 0; i < std::abs(steps); ++i)
            view->ScrollVertical(steps < 0 ? -1 : 1);
        FlushViewInvalidation(view);
        return 0;
    }
    if (message == WM_VIEW_AUTOSCROLL)
    {
        ::AutoScrollStep(view);
        return 0;
    }
    // Tools get events only from the view's own window, not those forwarded during playback, and
    // only once its grips exist and no frame is closing or document opening.
    if (window == view->window && view->gripsBuilt && !gFrameClosing && !gOpeningDocument)
        gMainTool.DispatchToolEvent(view, window, message, wParam, lParam);
    return Pass(view, window, message, wParam, lParam);
}
} // namespace

bool TransportBusy()
{
    // A paused player counts as busy too, so callers treat a pause like playback.
    return gPlayer.playing || gPlayer.recording || gPlayer.paused || IsPausePressed();
}

// Can be called when there is no bitmap. The cleared size and handle make the next buffered paint
// create a new one.
void DeleteOffscreenPaintBitmap()
{
    if (gOffscreenBitmap)
        win::DeleteObject(gOffscreenBitmap);
    gOffscreenBitmap = nullptr;
    gOffscreenSize = {};
}

win::LRESULT ScoreViewWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam)
{
    ScoreView* view = ViewFromWindow(hwnd);
    switch (message)
    {
    case win::WM_CREATE:
    {
        const auto* cs = reinterpret_cast<const win::CREATESTRUCT*>(lParam);
        const auto* mdi = cs ? static_cast<const win::MDICREATESTRUCT*>(cs->lpCreateParams) : nullptr;
        // The view travels in the lParam of the MDI create structure. Storing it in the window's
        // extra bytes at offset 0 requires a window class that reserves room for a pointer there.
        if (auto* made = mdi ? reinterpret_cast<ScoreView*>(mdi->lParam) : nullptr)
        {
            made->window = hwnd;
            win::SetWindowLongPtr(hwnd, 0, reinterpret_cast<win::LONG_PTR>(made));
        }
        return 0;
    }
    case win::WM_INPUTLANGCHANGEREQUEST:
        // DefWindowProc accepts the requested input language; the WM_INPUTLANGCHANGE that follows
        // is handled in HandleMessage.
        return win::DefWindowProc(hwnd, message, wParam, lParam);
    case win::WM_MOUSEMOVE:
        // Without the focus the tool cursor is still shown over the score, but with the player
        // busy the move goes no further.
        if (win::GetFocus() != hwnd)
        {
            if (gToolCursor)
                win::SetCursor(gToolCursor);
            if (TransportBusy())
                return win::DefMDIChildProc(hwnd, message, wParam, lParam);
        }
        break;
    // Both the window losing activation and the one gaining it receive this message, so each
    // branch compares its handle with hwnd.
    case win::WM_MDIACTIVATE:
    {
        const auto deactivated = reinterpret_cast<win::HWND>(wParam);
        const auto activated = reinterpret_cast<win::HWND>(lParam);
        if (deactivated == hwnd && view)
        {
            ReleaseCaptureOf(hwnd);
            ScoreView::RefreshPageGrips(view, 1);
            ReleaseViewDC(view);
        }
        if (activated == hwnd && view)
        {
            // Another view may end up active instead, in which case this window must not keep the
            // mouse capture.
            if (ActivateView(view, ViewFromWindow(deactivated)) == view)
            {
                // The menu is set only if the frame does not show it already, which spares a
                // redraw on each switch between scores. WM_MDISETMENU leaves drawing the bar to
                // the caller.
                if (gMdiClient && gChildMenu &&
                    !(gFrameWindow && win::GetMenu(gFrameWindow) == gChildMenu))
                {
                    win::SendMessage(gMdiClient, win::WM_MDISETMENU,
                                     reinterpret_cast<win::WPARAM>(gChildMenu),
                                     reinterpret_cast<win::LPARAM>(gChildWindowMenu));
                    if (gFrameWindow)
                        win::DrawMenuBar(gFrameWindow);
                }
                if (gAutoScrollMode)
                    ::StartAutoScrollTimer(view);
            }
            else
                ReleaseCaptureOf(hwnd);
        }
        return 0;
    }
    default:
        break;
    }
    if (view)
        return ScoreView::HandleMessage(view, hwnd, message, wParam, lParam);
    return win::DefMDIChildProc(hwnd, message, wParam, lParam);
}

// The window may differ from view->window: during playback a message is forwarded here with the
// playing view but the window it first arrived at.
win::LRESULT ScoreView::HandleMessage(ScoreView* view, win::HWND window, win::UINT message,
                                      win::WPARAM wParam, win::LPARAM lParam)
{
    // Stage 1.
    if (!view || !view->document)
        return 0;
    // The document's main view follows whichever view is handling a message.
    view->document->mainView = view;
    if (view->layoutPage)
        view->location.page = view->layoutPage;

    // Stage 2.
    switch (message)
    {
    // Timers and capture go while the window handle is still valid, and surfaces before
    // DestroyViewWindow. After that call only the handle is used, not the view.
    case win::WM_DESTROY:
        win::KillTimer(window, kAutoScrollTimer);
        win::KillTimer(window, kElapsedTimeTimer);
        gAutoScrollInterval = 0;
        ReleaseCaptureOf(window);
        ScoreView::ReleaseSurfaces(view, 1);
        DestroyViewWindow(window);
        return win::DefMDIChildProc(window, message, wParam, lParam);
    case win::WM_MOVE:
        StoreScreenClientRect(view, window);
        return win::DefMDIChildProc(window, message, wParam, lParam);
    case win::WM_SIZE:
        if (wParam != win::SIZE_MINIMIZED)
        {
            StoreScreenClientRect(view, window);
            gViewVisible = 1;
        }
        else
            gViewVisible = 0;
        break;
    case win::WM_SETFOCUS:
        // While the player is busy the focus goes to its own message window and no caret is made.
        // If that window is gone, this view takes the focus as usual.
        if (TransportBusy())
        {
            const win::HWND playerWindow = gPlayer.messageWindow;
            if (playerWindow && win::IsWindow(playerWindow))
            {
                win::SetFocus(playerWindow);
                return 0;
            }
        }
        if (MarqueeObject::IsShown(view))
            ScoreView::InvalidateSharingViews(view);
        // Windows has one caret per message queue, so it is created on gaining the focus and
        // destroyed on losing it. Its place and visibility are kept in the view and restored here.
        win::CreateCaret(window, nullptr, 1, kCaretHeight);
        if (view->caretShown)
        {
            win::SetCaretPos(view->caretPosition.x, view->caretPosition.y);
            win::ShowCaret(window);
        }
        break;
    case win::WM_KILLFOCUS:
        StopAutoScroll(window);
        win::HideCaret(window);
        win::DestroyCaret();
        break;
    case win::WM_PAINT:
        return OnPaint(view, window);
    case win::WM_CLOSE:
    case win::WM_QUERYENDSESSION:
        // Returning 0 leaves the window open, and for WM_QUERYENDSESSION it objects to the session
        // ending. A cancelled save prompt below has the same effect.
        if (gPlayer.playing || gPlayer.recording || gPlayer.capturing)
            return 0;
        if (!QuerySaveChanges(view))
        {
            gOpeningDocument = 0;
            return 0;
        }
        ScoreView::FinishDrag(view);
        ScoreView::ReleaseSurfaces(view, 0);
        return win::DefMDIChildProc(window, message, wParam, lParam);
    case win::WM_SETTINGCHANGE:
        if (PrintSettings* printing = DocumentPrintSettings(view->document))
            ResetPrintSettings(printing);
        if (gTextSpacingReference)
            RepaintViewsSharingPages(view);
        return 0;
    case win::WM_KEYDOWN:
        if (!TransportBusy())
        {
            win::POINT at{};
            win::GetCursorPos(&at);
            const win::HWND under = win::WindowFromPoint(at);
            // A key pressed with the mouse over another view that is in a drag belongs to that
            // drag. The view is brought forward and sent the key; there the window under the mouse
            // is its own, so the key is not sent on again.
            if (under != window)
                for (ScoreView* other = gViewList; other; other = other->nextView)
                    if (other != view && other->window && other->window == under &&
                        other->dragging)
                    {
                        ScoreView::BringToFront(other);
                        return win::SendMessage(other->window, message, wParam, lParam);
                    }
        }
        break;
    case win::WM_INPUTLANGCHANGE:
        SetInputCharset(static_cast<std::uint8_t>(wParam), static_cast<std::uint32_t>(lParam));
        return win::DefMDIChildProc(window, message, wParam, lParam);
    case win::WM_TIMER:
        if (wParam == kElapsedTimeTimer)
        {
            gPlayer.UpdateElapsedTime();
            return 0;
        }
        if (wParam == kAutoScrollTimer)
        {
            if (!AutoScrollTick(view, window, &lParam))
                return 0;
            // From here the tick is an ordinary mouse move with the left button down, at the
            // clamped point AutoScrollTick stored in lParam.
            message = win::WM_MOUSEMOVE;
            wParam = win::MK_LBUTTON;
        }
        break;
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    {
        const win::POINT at{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
        // A click more than 16 pixels from the caret in either direction dismisses it; a nearer
        // one leaves it showing.
        if (view->caretShown && (std::abs(at.x - view->caretPosition.x) > kCaretSlack ||
                                 std::abs(at.y - view->caretPosition.y) > kCaretSlack))
        {
            view->caretShown = 0;
            win::HideCaret(window);
        }
        if (!TransportBusy() && ActiveChild() != window)
            ScoreView::BringToFront(view);
        break;
    }
    case win::WM_LBUTTONUP:
    case win::WM_NCLBUTTONUP:
        // Ends only the marquee's share of auto-scrolling. Other bits of the mode stay set and
        // keep the timer going.
        gAutoScrollMode &= static_cast<std::uint8_t>(~2u);
        ReleaseCaptureOf(window);
        if (gAutoScrollMode)
            ::StartAutoScrollTimer(view);
        break;
    case win::WM_QUERYNEWPALETTE:
    case win::WM_PALETTECHANGED:
        // No DirectDraw palette here: the default answer.
        if (message == win::WM_QUERYNEWPALETTE || reinterpret_cast<win::HWND>(wParam) != window)
            return win::DefMDIChildProc(window, message, wParam, lParam);
        break;
    default:
        break;
    }
    if (message == win::WM_MOUSEMOVE)
    {
        const bool band = MarqueeObject::IsShown(view);
        // A marquee drag captures the mouse, so moves keep arriving when the pointer leaves the
        // window. The timer is started only when the drag bit is first set, not on each move.
        if ((wParam & win::MK_LBUTTON) && band)
        {
            if (!(gAutoScrollMode & 2))
                ::StartAutoScrollTimer(view);
            gAutoScrollMode |= 2;
            win::SetCapture(window);
        }
        else if (!(wParam & win::MK_LBUTTON))
        {
            if (gAutoScrollMode & 2)
                ::StartAutoScrollTimer(view);
            gAutoScrollMode &= static_cast<std::uint8_t>(~2u);
            ReleaseCaptureOf(window);
        }
    }

    // Stage 3.
    const bool shift = Down(win::VK_SHIFT);
    const bool ctrl = Down(win::VK_CONTROL);
    const bool alt = Down(win::VK_MENU);
    gModifierByte = static_cast<std::uint8_t>((shift ? 4 : 0) | (alt ? 2 : 0) | (ctrl ? 1 : 0));
    if (message == win::WM_SYSCOMMAND)
    {
        if (gAltSwallow)
        {
            gAltSwallow = 0;
            return 0;
        }
        // Windows uses the low four bits of a system command itself, so they must be masked off
        // before comparing.
        const win::WPARAM command = wParam & 0xFFF0;
        if (command == win::SC_CLOSE)
        {
            CloseViewWindow(window);
            return 0;
        }
        if (command != win::SC_NEXTWINDOW && command != win::SC_PREVWINDOW)
            return win::DefMDIChildProc(window, message, wParam, lParam);
        // The system commands for the next and previous window are turned into a Tab key press, so
        // they take the same path as the key itself.
        message = win::WM_KEYDOWN;
        wParam = win::VK_TAB;
        lParam = 0;
    }

    // Stage 4.
    if (message == win::WM_KEYUP || message == win::WM_SYSKEYUP)
        UpdateCommandState(view);
    const Kind kind = Classify(message, wParam);
    if (kind == Kind::Never)
        return win::DefMDIChildProc(window, message, wParam, lParam);
    // Recording is left out here on purpose of the forwarding below: while only recording, an
    // allowed message stays with the view that received it.
    const bool running = gPlayer.playing || gPlayer.paused || IsPausePressed();
    if (running || gPlayer.recording)
    {
        if (kind != Kind::Allowed)
            return win::DefMDIChildProc(window, message, wParam, lParam);
        if (running)
        {
            const win::HWND playerWindow = gPlayer.messageWindow;
            if (playerWindow && win::IsWindow(playerWindow) && playerWindow != window)
            {
                ScoreView* playing = ViewFromWindow(playerWindow);
                if (!playing)
                    return win::DefMDIChildProc(window, message, wParam, lParam);
                // The playing view takes over the message. The call cannot repeat itself, because
                // in the second pass the playing view and the view are the same.
                if (playing != view)
                    return HandleMessage(playing, window, message, wParam, lParam);
            }
        }
    }

    // Stage 5.
    if (HandlePlayerMessage(view, message, wParam, lParam) == 0)
    {
        FlushViewInvalidation(view);
        return 0;
    }

    // Stage 6.
    gAltSwallow = 0;
    // Alt turns arrow presses into system key messages; they are changed back so that
    // MoveCursorByKey sees one kind of message for all arrows.
    if ((message == win::WM_SYSKEYDOWN || message == win::WM_SYSKEYUP) && IsArrow(wParam))
        message = message == win::WM_SYSKEYDOWN ? win::WM_KEYDOWN : win::WM_KEYUP;
    if ((message == win::WM_KEYDOWN || message == win::WM_KEYUP) && IsArrow(wParam) &&
        MoveCursorByKey(view, &message, &wParam, &lParam))
    {
        FlushViewInvalidation(view);
        return 0;
    }
    if (wParam == win::VK_SHIFT && KeyMessage(message) &&
        CurrentMainTool() == kNotesButton && !ctrl)
    {
        // Bit 30 of lParam is set when the key was already down, so automatic repeats of a held
        // Shift do not press the palette button again.
        const bool first = message == win::WM_KEYDOWN && !(lParam & (1 << 30));
        if (first || message == win::WM_KEYUP)
        {
            const bool restsEntry = gNTool.table[0].index == kNotesPaletteRests &&
                                    NotesToolEntryMode();
            // When rests are being entered already, Shift leaves the button alone, both going down
            // and coming up.
            if (!restsEntry)
            {
                PressPaletteButton(view, &gNTool, 0);
                // Rests switched on by Shift last until it is let go.
                SetRestsHeldByShift(first && gNTool.table[0].index == kNotesPaletteRests);
            }
        }
        FlushViewInvalidation(view);
        return 0;
    }
    if (message == win::WM_KEYDOWN || message == win::WM_SYSKEYDOWN)
    {
        const bool sysKey = message == win::WM_SYSKEYDOWN;
        // Return presses the left button at the stored mouse point. Dispatch turns its release
        // into the matching button-up.
        if (wParam == win::VK_RETURN && !ctrl)
        {
            message = win::WM_LBUTTONDOWN;
            lParam = static_cast<win::LPARAM>(view->StoreMousePoint());
            wParam = win::MK_LBUTTON;
        }
        else if (IsArrow(wParam) && message == win::WM_KEYDOWN && !ctrl)
        {
            // Arrows get here only if MoveCursorByKey declined them, as with the caret shown or
            // Shift held. Plain arrows move the insertion point and the caret with it, and Shift
            // scrolls the view.
            if (!shift && !alt)
            {
                const int dx = wParam == win::VK_LEFT ? -kArrowStep : wParam == win::VK_RIGHT ? kArrowStep : 0;
                const int dy = wParam == win::VK_UP ? -kArrowStep : wParam == win::VK_DOWN ? kArrowStep : 0;
                view->insertionPoint.x += dx;
                view->insertionPoint.y += dy;
                if (view->caretShown && EnsureViewDC(view))
                {
                    win::POINT caret = view->insertionPoint;
                    view->viewDC.LPtoDP(&caret, 1);
                    view->caretPosition = caret;
                    win::SetCaretPos(caret.x, caret.y);
                }
            }
            else if (shift)
            {
                if (wParam == win::VK_LEFT)
                {
                    // Scrolling left stops at the first measure in a scroll view, and at the
                    // origin limit in page view.
                    const bool atStart = view->scrollView
                                             ? view->location.measureIndex <= 1
                                             : view->scrollOrigin.x <= kScrollOriginLimit;
                    if (!atStart)
                        view->ScrollHorizontalStep(-1);
                }
                else if (wParam == win::VK_RIGHT)
                    view->ScrollHorizontalStep(1);
                else if (wParam == win::VK_UP)
                {
                    if (view->scrollOrigin.y > kScrollOriginLimit)
                        view->ScrollVertical(-1);
                }
                else
                    view->ScrollVertical(1);
            }
            FlushViewInvalidation(view);
            return 0;
        }
        else
        {
            if (wParam == win::VK_F10 && shift && !ctrl && !alt && gUsePopupMenus)
            {
                const win::POINT at = MouseClientPoint(window);
                // Shift+F10 is the usual keyboard call for a context menu, so it acts as a right
                // click at the mouse. It skips the remaining stages, which have nothing to add to
                // it.
                return Dispatch(view, window, win::WM_RBUTTONDOWN, win::MK_RBUTTON | win::MK_SHIFT,
                                PackPoint(at));
            }
            if (wParam == win::VK_F10)
            {
                ShowKeyCommandsHint(view);
                wParam = 0;
            }
            KeyBinding binding{};
            if (ScoreView::LookupKeyCommand(view, lParam, static_cast<int>(wParam), &binding))
            {
                message = win::WM_COMMAND;
                // Built like an accelerator's WM_COMMAND, with 1 in the high word. Undo, 57643 or
                // 0xE12B, becomes 0x1E12B, and Dispatch then carries it out.
                wParam = static_cast<win::WPARAM>(binding.command) |
                         (static_cast<win::WPARAM>(1) << 16);
                if (sysKey && alt)
                    gAltSwallow = 1;
            }
        }
    }

    // Stage 7.
    if (message == win::WM_MOUSEMOVE)
    {
        if (gSkipMouseMove)
        {
            gSkipMouseMove = 0;
            return Pass(view, window, message, wParam, lParam);
        }
        // Moves the arrow keys caused, or that came from another window, must not reach the tools.
        if (gKeyboardMouse || window != view->window)
            return Pass(view, window, message, wParam, lParam);
        if (gRulersShown)
            ::UpdateRulerCursors(view);
    }

    // Stage 8.
    return Dispatch(view, window, message, wParam, lParam);
}

// Moves the real cursor by an arrow key and reports the move to the editing handler. Returns 1
// when the key is used up; 0 leaves it to the caller's caret, scroll and command handling.
int MoveCursorByKey(ScoreView* view, win::UINT* message, win::WPARAM* key, win::LPARAM*)
{
    const bool shift = Down(win::VK_SHIFT);
    if (!view || !view->window || view->caretShown || shift)
    {
        gKeyboardMouse = 0;
        return 0;
    }
    gStaffStepSnap = 0;
    const bool ctrl = Down(win::VK_CONTROL);
    const bool alt = Down(win::VK_MENU);
    if (ctrl && alt)
    {
        gKeyboardMouse = 0;
        return 0;
    }
    const bool fine = ctrl || alt;
    const int zoom = view->zoom > 0 ? view->zoom : 1;
    // Steps in pixels grow with the zoom and are at least 1. At zoom 100 a plain arrow moves 50
    // and one with Ctrl or Alt 13.
    const int coarseStep = std::max(1, (zoom + 1) / 2);
    const int fineStep = std::max(1, (zoom + 7) / 8);
    const int step = fine ? fineStep : coarseStep;
    const int pressed = static_cast<int>(*key);
    if (*message == win::WM_KEYUP)
    {
        // Only a fine move holds a button, so only then does letting go of the key have a drag to
        // finish.
        if (!gHeldArrowKey)
            return 0;
        SyntheticMouse(view, win::WM_LBUTTONUP, 0);
        gHeldArrowKey = 0;
        gKeyboardMouse = 0;
        return 1;
    }
    if (*message != win::WM_KEYDOWN)
        return 0;
    gKeyboardMouse = 1;
    if (pressed != gHeldArrowKey)
    {
        // A different arrow ends the previous drag before a new one begins, which keeps button
        // presses and releases in pairs. Repeats of the same key carry on the drag.
        if (gHeldArrowKey)
        {
            SyntheticMouse(view, win::WM_LBUTTONUP, 0);
            gHeldArrowKey = 0;
        }
        if (fine)
        {
            SyntheticMouse(view, win::WM_LBUTTONDOWN, win::MK_LBUTTON);
            gHeldArrowKey = pressed;
        }
    }
    win::POINT at = MouseClientPoint(view->window);
    const ScoreSystem* system = view->location.system;
    const bool vertical = pressed == win::VK_UP || pressed == win::VK_DOWN;
    // On a staff, up and down move by whole staff steps instead of pixels, whether fine or coarse.
    if (vertical && system && view->location.staff && ScoreView::EnsureViewDC(view))
    {
        const int top = StaffBottomY(system, view->location.staffIndex);
        const int percent = view->location.staff->sizePercent;
        // A size of 0 counts as 100 percent; 75 percent gives steps of 48 units.
        const double staffStep = kStaffStep * (percent ? percent / 100.0 : 1.0);
        // Finds the nearest step and goes one further. With 64-unit steps, a point 130 below the
        // reference rounds to step 2, so Up aims at 64 and Down at 192.
        const int current = RoundHalfAway((view->insertionPoint.y - top) / staffStep) +
                            (pressed == win::VK_UP ? -1 : 1);
        win::POINT target{view->insertionPoint.x, top + RoundHalfAway(current * staffStep)};
        view->viewDC.LPtoDP(&target, 1);
        at = target;
        gStaffStepSnap = 1;
    }
    else if (vertical)
        at.y += pressed == win::VK_UP ? -step : step;
    else
        at.x += pressed == win::VK_LEFT ? -step : step;
    win::RECT client{};
    win::GetClientRect(view->window, &client);
    // Keeps the cursor within the client area, where the last valid pixel is one short of the
    // right and bottom edges.
    at.x = std::clamp<int>(at.x, client.left, client.right - 1);
    at.y = std::clamp<int>(at.y, client.top, client.bottom - 1);
    win::POINT screen = at;
    win::ClientToScreen(view->window, &screen);
    // The cursor has to move first, because SyntheticMouse reads its position back instead of
    // being given one.
    win::SetCursorPos(screen.x, screen.y);
    SyntheticMouse(view, win::WM_MOUSEMOVE, gHeldArrowKey ? win::MK_LBUTTON : 0);
    return 1;
}

win::LRESULT ScoreView::OnPaint(ScoreView* view, win::HWND window)
{
    // Draw works from updateRect in logical units, so the view's own value is kept aside and put
    // back at the end.
    const win::RECT keptUpdate = view->updateRect;
    win::PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even if nothing is drawn. Without them the update region would
    // stay invalid and WM_PAINT would keep coming.
    const win::HDC windowDC = win::BeginPaint(window, &ps);
    const win::RECT paint = ps.rcPaint;
    const bool empty = paint.left >= paint.right || paint.top >= paint.bottom;
    if (gViewPaintFrozen)
    {
        // While a print job holds the view nothing is drawn: each window
        // keeps its own pixels here, so the picture on screen stays as it
        // was without a snapshot of the screen.
    }
    else if (!gOpeningDocument && !empty && windowDC && win::IsWindowVisible(window) &&
             view->location.page)
    {
        win::HDC memory = nullptr;
        win::HGDIOBJ oldBitmap = nullptr;
        // With font smoothing on, the view draws straight to the window; otherwise it draws to the
        // shared bitmap first, which avoids flicker.
        if (!gFontSmoothing)
        {
            const int width = win::GetSystemMetrics(win::SM_CXSCREEN);
            const int height = win::GetSystemMetrics(win::SM_CYSCREEN);
            // Made again when the screen size changes. A bitmap as large as the screen covers the
            // windows shown on it without one per view.
            if (!gOffscreenBitmap || gOffscreenSize.cx != width || gOffscreenSize.cy != height)
            {
                DeleteOffscreenPaintBitmap();
                gOffscreenBitmap = win::CreateCompatibleBitmap(windowDC, width, height);
                gOffscreenSize = {width, height};
            }
            // If no bitmap or memory DC can be had, memory stays null and the paint goes directly
            // to the window.
            memory = gOffscreenBitmap ? win::CreateCompatibleDC(windowDC) : nullptr;
            if (memory)
                oldBitmap = win::SelectObject(memory, gOffscreenBitmap);
        }
        // A DC the view still holds is given up before paintDC changes, and again after drawing,
        // before the memory DC is deleted.
        ReleaseViewDC(view);
        view->paintDC = memory ? memory : windowDC;
        // The column records are program-wide: another view's layout may
        // have replaced them since this one was laid out.
        MirrorCurrentSystemRecords(view);
        if (PrepareViewDC(view))
        {
            win::POINT corners[2] = {{paint.left, paint.top}, {paint.right, paint.bottom}};
            win::DPtoLP(view->viewDC.outputDC(), corners, 2);
            win::RECT client{};
            win::GetClientRect(window, &client);
            win::POINT area[2] = {{client.left, client.top}, {client.right, client.bottom}};
            win::DPtoLP(view->viewDC.outputDC(), area, 2);
            // The x values are put in order after conversion, so left never exceeds right even
            // under a mapping that runs the other way.
            view->visibleArea = {std::min(area[0].x, area[1].x), area[0].y,
                                 std::max(area[0].x, area[1].x), area[1].y};
            view->updateRect = {std::min(corners[0].x, corners[1].x), corners[0].y,
                                std::max(corners[0].x, corners[1].x), corners[1].y};
            gPaintingView = view;
            view->Draw(view, 0);
            gPaintingView = nullptr;
            // The marker, drag outline and hover feedback lie on top of the score, so they are
            // drawn after it and before the copy to the window.
            RedrawPlaybackMarker(view);
            if (view->dragging)
                ScoreView::DrawDragOutline(view);
            RedrawHoverFeedback(view);
        }
        ReleaseViewDC(view);
        view->paintDC = nullptr;
        if (memory)
        {
            // Drawing leaves a logical mapping on the memory DC. It is reset to pixels with zero
            // origins so that BitBlt copies exactly the painted rectangle.
            win::SetMapMode(memory, win::MM_TEXT);
            win::SetWindowOrgEx(memory, 0, 0, nullptr);
            win::SetViewportOrgEx(memory, 0, 0, nullptr);
            win::BitBlt(windowDC, paint.left, paint.top, paint.right - paint.left,
                        paint.bottom - paint.top, memory, paint.left, paint.top, win::SRCCOPY);
            // The bitmap must be out of the DC before the DC goes, since it is kept for later
            // paints and cannot be deleted while selected.
            win::SelectObject(memory, oldBitmap);
            win::DeleteDC(memory);
        }
    }
    ReleaseViewDC(view);
    view->systemsStale = 0;
    view->paintDC = nullptr;
    // The records serve the active view's mouse and keys between paints.
    if (ScoreView* active = ActiveView(); active && active != view)
        MirrorCurrentSystemRecords(active);
    win::EndPaint(window, &ps);
    view->updateRect = keptUpdate;
    return 0;
}
