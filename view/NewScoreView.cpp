/*
 * Makes, switches and closes the views of score documents together with their MDI child windows.
 * Open views are chained through gViewList; several can share one document, which is destroyed
 * with the last of them. Opening builds document and view, links and titles them, creates the
 * window and then settles layout, menus and frame state. Closing runs the other way: the window is
 * detached from its view, the view is unlinked and freed, and the remaining windows are numbered
 * again. The page bar is a single global, so its state is saved to the view being left and
 * restored from the one being entered.
 */
#include "view/NewScoreView.h"

#include "view/PaletteWindows.h"
#include "view/PaletteDefinitions.h"
#include "midi/MixerWindow.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/Session.h"
#include "model/AutoSave.h"
#include "model/BcdNumbers.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/CommandState.h"
#include "shell/DialogRunners.h"
#include "shell/FileUtilities.h"
#include "shell/FrameWindow.h"
#include "model/UserServices.h"
#include "shell/WindowUtilities.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ScoreWindow.h"
#include "view/ViewInvalidation.h"
#include "view/Rulers.h"
#include "view/Scrolling.h"
#include "view/Zoom.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

// This view is made without a name, so it is not linked into gViewList and the loops over open
// views pass it by.
ScoreView* gClipboardView = nullptr;
ScoreView* gClipboardSourceView = nullptr;

namespace
{
constexpr char kUntitledPrefix[] = "untitled_";
constexpr int kCaptionString = 2;
constexpr int kAutoSaveCaptionString = 1579;
constexpr win::DWORD kScoreWindowStyle =
    win::WS_CLIPCHILDREN | win::WS_VSCROLL | win::WS_HSCROLL;

// The number a title carries after "<name>_", 0 for the bare name, -1 for
// another name.
int UntitledNumber(const char* title, const char* name)
{
    // The comparison ignores case. For the name "untitled_a", the title "Untitled_A" gives 0,
    // "untitled_a_12" gives 12, and "untitled_a_12b" gives -1 because strtol stops before the end.
    // The upper bound keeps highest + 1 in MakeUntitledName to seven digits at most.
    const std::size_t length = std::strlen(name);
    if (!title || strncasecmp(title, name, length) != 0)
        return -1;
    if (title[length] == '\0')
        return 0;
    if (title[length] != '_')
        return -1;
    char* end = nullptr;
    const long number = std::strtol(title + length + 1, &end, 10);
    return end && *end == '\0' && number > 0 && number < 1000000 ? static_cast<int>(number) : -1;
}

void LinkView(ScoreView* view)
{
    // New views go to the head, so walks through gViewList meet the newest view first.
    view->nextView = gViewList;
    gViewList = view;
}

void UnlinkView(ScoreView* view)
{
    // Walks the links rather than the views, so removing the head needs no case of its own. A view
    // that is not in the list changes nothing.
    for (ScoreView** link = &gViewList; *link; link = &(*link)->nextView)
        if (*link == view)
        {
            *link = view->nextView;
            return;
        }
}

bool MdiClientAlive()
{
    return gMdiClient && win::IsWindow(gMdiClient);
}

win::HWND ActiveChild(win::BOOL* maximised = nullptr)
{
    // With no MDI client the maximised flag is left unwritten, so callers that pass one must set
    // it beforehand.
    if (!MdiClientAlive())
        return nullptr;
    return reinterpret_cast<win::HWND>(win::SendMessage(
        gMdiClient, win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(maximised)));
}

ScoreView* ActiveChildView()
{
    return ViewFromWindow(ActiveChild());
}

void SetFrameCaption()
{
    if (!gFrameWindow || !win::IsWindow(gFrameWindow))
        return;
    char text[256];
    User().String(gAutoSaveChanges ? kAutoSaveCaptionString : kCaptionString, text, sizeof text);
    win::SetWindowText(gFrameWindow, text);
}

bool PlayerBusy()
{
    return gPlayer.playing || gPlayer.recording;
}

// What the frame shows of the view that became current: its page bar,
// voices, sizes, mixers, palette and commands.
void ShowViewState(ScoreView* view)
{
    // The saved numbers must be back in gPageBar before UpdatePageBar fits the bar, since fitting
    // starts from the current first icon. In scroll view UpdatePageBar hides the bar, so it must
    // not be shown again afterwards.
    RestorePageBarFromView(view);
    ::UpdatePageBar(view);
    if (!view->scrollView)
        ::ShowPageBar();
    ScoreView::UpdateVoiceButtons(view);
    ScoreView::UpdateClientRect(view);
    ShowMixersIfOpen(view);
    if (gFrameWindow && win::IsWindowVisible(gFrameWindow))
        ShowMainPaletteIfFloating();
    UpdateCommandState(view);
}

void SetChildMenus()
{
    if (!MdiClientAlive() || !gChildMenu)
        return;
    // When the child menu is already in place the switch is skipped, and with it the redraw of the
    // menu bar.
    if (gFrameWindow && win::GetMenu(gFrameWindow) == gChildMenu)
        return;
    win::SendMessage(gMdiClient, win::WM_MDISETMENU, reinterpret_cast<win::WPARAM>(gChildMenu),
                     reinterpret_cast<win::LPARAM>(gChildWindowMenu));
    if (gFrameWindow)
        win::DrawMenuBar(gFrameWindow);
}

win::HWND CreateViewWindow(ScoreView* view, const char* title)
{
    if (!MdiClientAlive() || !RegisterScoreWindowClass())
        return nullptr;
    // The view pointer travels in lParam, through which a window procedure can reach it while the
    // window is still being created. On failure view->window keeps its old value, so callers test
    // it before using the window.
    win::MDICREATESTRUCT mdi;
    mdi.szClass = kScoreWindowClass;
    mdi.szTitle = title ? title : "";
    mdi.x = mdi.y = mdi.cx = mdi.cy = win::CW_USEDEFAULT;
    mdi.style = kScoreWindowStyle;
    mdi.lParam = reinterpret_cast<win::LPARAM>(view);
    const auto window = reinterpret_cast<win::HWND>(
        win::SendMessage(gMdiClient, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&mdi)));
    if (window)
        view->window = window;
    return window;
}

// The view's part of opening a window, shared by the first and further
// views: menus, the message-box flag, running playback, the frame.
void FinishViewWindow(ScoreView* view, ScoreView* previous)
{
    SetChildMenus();
    gMessageBoxActive = 0;
    // Opening a score ends running playback or recording. The arming flag is cleared before the
    // stop message goes to the new window.
    if (PlayerBusy() && view->window)
    {
        gTransport.recordArmed = 0;
        win::SendMessage(view->window, WM_PLAYER_STOP, kStopCode, 0);
    }
    // The frame is laid out here only when no score view was active before this one.
    if (!previous)
        LayoutFrame(view);
}

// Destroys the view, and its document with the last view of it.
void TearDownView(ScoreView* view)
{
    // The document pointer is kept because the view is freed before the document is dealt with.
    // Unlinking comes first, so the search that follows counts only the other views: with two
    // views open on a document, closing one finds the other and the document stays.
    ScoreDocument* document = view->document;
    UnlinkView(view);
    bool lastView = true;
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (v->document == document)
            lastView = false;
    // A clipboard source pointing at the freed view would dangle, so it is dropped here.
    if (gClipboardSourceView == view)
        gClipboardSourceView = nullptr;
    DestroyView(view);
    FreeScoreView(view);
    if (document && lastView)
    {
        // The lock handle is stored in the pool, so it must be released before the pool is freed.
        ReleaseScoreFileLock(static_cast<win::HANDLE>(document->pool->fileLock));
        document->pool->fileLock = nullptr;
        DestroyDocument(document);
        FreeDocumentPool(document);
    }
}

// The number in the parentheses that end a title, 0 when none.
int TitleNumber(const char* title)
{
    const std::size_t length = std::strlen(title);
    if (length < 3 || title[length - 1] != ')')
        return 0;
    // Walks back over the digits before the closing parenthesis. For "Song(12)" open moves from 7
    // to 5, title[4] is the opening parenthesis and the result is 12. "Song()" has no digits and
    // gives 0.
    std::size_t open = length - 1;
    while (open > 0 && std::isdigit(static_cast<unsigned char>(title[open - 1])))
        --open;
    if (open == 0 || open == length - 1 || title[open - 1] != '(')
        return 0;
    return std::atoi(title + open);
}

void TitleWindow(ScoreView* view, const char* path, int number)
{
    // The path is cut before the number is added, so a long path cannot push the number out of the
    // title. The 16 extra bytes below hold the parentheses, the digits of an int and the null.
    char shortened[kWindowTitleLength + 1];
    ShortenPath(path, shortened, sizeof shortened, kWindowTitleLength);
    if (number <= 0)
    {
        win::SetWindowText(view->window, shortened);
        return;
    }
    char title[kWindowTitleLength + 16];
    std::snprintf(title, sizeof title, "%s(%d)", shortened, number);
    win::SetWindowText(view->window, title);
}
} // namespace

void MakeUntitledName(const char* name, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    // The plain name is written first, so every early way out leaves a usable string in the
    // buffer.
    std::snprintf(out, size, "%s", name ? name : "");
    if (!name || strncasecmp(name, kUntitledPrefix, sizeof kUntitledPrefix - 1) != 0)
        return;
    // Here -1 means no open document uses the name, which then stays as it is. A bare title counts
    // as 0, so a second "untitled_a" becomes "untitled_a_1"; with "untitled_a_4" open the next is
    // "untitled_a_5". Documents without a title yet count as -1.
    int highest = -1;
    for (ScoreDocument* d = gDocumentList; d && d->pool;
         d = d->pool->nextDocument ? d->pool->nextDocument->document : nullptr)
    {
        const int number = UntitledNumber(d->title, name);
        if (number > highest)
            highest = number;
    }
    if (highest >= 0)
        std::snprintf(out, size, "%s_%d", name, highest + 1);
}

int ShortenPath(const char* path, char* out, std::size_t size, int maximum)
{
    if (!out || size == 0)
        return 0;
    out[0] = '\0';
    if (!path)
        return 0;
    // The maximum does not include the terminating null, so it is held to one less than the
    // buffer. A negative maximum becomes 0 and yields an empty string.
    if (maximum > static_cast<int>(size) - 1)
        maximum = static_cast<int>(size) - 1;
    if (maximum < 0)
        maximum = 0;
    const int length = static_cast<int>(std::strlen(path));
    if (length <= maximum)
    {
        std::memcpy(out, path, static_cast<std::size_t>(length) + 1);
        return length;
    }
    constexpr char kDots[] = "...";
    constexpr int kPrefix = 6; // "X:\" and "..."
    const bool drive = length >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                       path[1] == ':' && path[2] == '\\';
    if (drive && maximum > kPrefix)
    {
        // Keeps the drive root and drops leading folders until the rest fits.
        // "C:\Music\Scores\Song.mus" with a maximum of 20 leaves keep at 14; "\Scores\Song.mus"
        // has 16 characters, so the loop moves on to "\Song.mus" and the result is
        // "C:\...\Song.mus".
        const int keep = maximum - kPrefix;
        // The search starts behind the root, whose backslash is already part of the three
        // characters copied in front. A file directly in the root has no further backslash and
        // keeps its last characters instead.
        const char* root = std::strchr(path + 3, '\\');
        const char* rest = root ? root : path + length - keep;
        while (static_cast<int>(std::strlen(rest)) > keep)
        {
            const char* next = std::strchr(rest + 1, '\\');
            if (!next)
                break;
            rest = next;
        }
        // A last name longer than the room left is cut from the front too.
        if (static_cast<int>(std::strlen(rest)) > keep)
            rest = path + length - keep;
        return std::snprintf(out, size, "%.3s%s%s", path, kDots, rest);
    }
    // The dots would use up all the room here, so the bare end of the path is copied. The extra
    // byte is the path's own null.
    if (maximum <= 3)
    {
        std::memcpy(out, path + length - maximum, static_cast<std::size_t>(maximum) + 1);
        return maximum;
    }
    // "abcdefghij" with a maximum of 8 becomes "...fghij": three dots and the last five
    // characters.
    return std::snprintf(out, size, "%s%s", kDots, path + length - (maximum - 3));
}

void SetDocumentTitle(ScoreDocument* document, const char* title)
{
    if (!document || !document->pool || !title)
        return;
    const std::size_t length = std::strlen(title);
    // The copy lives in the document's pool, so the caller's buffer may go away afterwards. When
    // the allocation fails the old title stays.
    auto* text = static_cast<char*>(document->pool->Alloc(static_cast<std::ptrdiff_t>(length + 1)));
    if (!text)
        return;
    std::memcpy(text, title, length + 1);
    document->title = text;
    // A new name is no edit: the next undo step must not take it back.
    if (document->pool->keepShadows && !document->pool->stepOpen && document->pool->snapshotValid)
        ScoreDocument::TakeUndoSnapshot(document);
}

ScoreView* NewScoreView(const DocumentSettings& settings, const char* name)
{
    // The pool must be deleted here as long as no document has been made in it. Once NewDocument
    // succeeds, the failure paths use DestroyDocument and FreeDocumentPool instead.
    auto* pool = new DocumentPool();
    pool->keepShadows = name ? 1 : 0;
    ScoreDocument* document = NewDocument(pool, settings);
    if (!document)
    {
        delete pool;
        return nullptr;
    }
    ScoreView* view = ConstructView(AllocScoreView(), document);
    if (!view)
    {
        DestroyDocument(document);
        FreeDocumentPool(document);
        return nullptr;
    }
    // The active child is read before the new window exists, as creating that window changes the
    // answer. The new window is maximised when no score view was active or the active child was
    // maximised.
    win::BOOL activeMaximised = 0;
    const win::HWND active = ActiveChild(&activeMaximised);
    ScoreView* previous = ViewFromWindow(active);
    const bool maximise = !previous || activeMaximised;
    if (name)
    {
        SetFrameCaption();
        if (previous)
        {
            // The view being left gets the pointer tool back and its mixers hidden while it is
            // still the active one.
            SelectTool(previous, gMainTool.window, &gMainTool, kPointerButton);
            HideMixers(previous);
        }
        HideAllPalettes();
    }
    // The code below reads the first measure of the first system, so a document without one is
    // given up here. The view is not linked yet, so it is destroyed directly and not through
    // TearDownView.
    if (!document->StaffAt(document->staffCount) || !document->firstPage.firstSystem)
    {
        DestroyView(view);
        FreeScoreView(view);
        DestroyDocument(document);
        FreeDocumentPool(document);
        return nullptr;
    }
    // The clipboard score ends here: it has neither a title nor a window and stays out of
    // gViewList.
    if (!name)
        return view;
    LinkView(view);
    // Room for the name whole (a path may be long) and a number after it.
    std::vector<char> path(std::strlen(name) + 16);
    MakeUntitledName(name, path.data(), path.size());
    SetDocumentTitle(document, path.data());
    ScoreView::SetCurrentPage(view, &document->firstPage);
    SetViewLocationToPage(view, &document->firstPage);
    // Without an MDI client the caller still gets a linked and titled view, but its window stays
    // unset.
    if (!MdiClientAlive())
        return view;
    char title[kWindowTitleLength + 1];
    ShortenPath(document->title, title, sizeof title, kWindowTitleLength);
    // The window title is the shortened form, while document->title keeps the whole path.
    CreateViewWindow(view, title);
    SetupDocumentMusicFont(view);
    SelectStaffMetrics(document->StaffAt(1), view, 0);
    ::HidePageBar();
    gKeepSystemPlacement = 0;
    SetViewLocation(view, 1, document->firstPage.firstSystem->firstMeasure);
    ScoreView::ApplyZoomLevel(view);
    FinishViewWindow(view, previous);
    MarkViewsLayoutStale(document);
    if (maximise && view->window)
    {
        ScoreDocument::ClearUndoHistory(document);
        // Asked again because an MDI client with a maximised child may already have maximised the
        // new one. The message is sent only if that has not happened.
        win::BOOL nowMaximised = 0;
        const win::HWND nowActive = ActiveChild(&nowMaximised);
        if (!(nowMaximised && nowActive == view->window))
            win::SendMessage(gMdiClient, win::WM_MDIMAXIMIZE,
                             reinterpret_cast<win::WPARAM>(view->window), 0);
    }
    UpdateCommandState(view);
    // The rulers belong to the window; they show when they are on.
    view->CreateRulers();
    if (gRulersShown)
        view->ShowRulers();
    return view;
}

ScoreView* OpenSecondView(ScoreView* source, const char* title)
{
    if (!source || !source->document)
        return nullptr;
    // The new view shares the source's document, so nothing of the score is copied and a failure
    // needs no document cleanup.
    ScoreView* view = ConstructViewCopy(AllocScoreView(), source);
    if (!view)
        return nullptr;
    SetFrameCaption();
    // Read before CreateViewWindow, after which the new child may be the active one.
    ScoreView* previous = ActiveChildView();
    if (previous)
    {
        SelectTool(previous, gMainTool.window, &gMainTool, kPointerButton);
        HideMixers(previous);
    }
    HideAllPalettes();
    LinkView(view);
    char shortened[kWindowTitleLength + 1];
    ShortenPath(title, shortened, sizeof shortened, kWindowTitleLength);
    CreateViewWindow(view, shortened);
    ScoreDocument* document = view->document;
    SelectStaffMetrics(document->StaffAt(1), view, 0);
    // The scale belongs to the document, so the value set here holds for its other views too.
    document->staffScale = StaffScale128(document->settings);
    ::HidePageBar();
    gKeepSystemPlacement = 0;
    if (view->location.page)
        LayoutPageSystems(view->location.page, view);
    ScoreView::ApplyZoomLevel(view);
    FinishViewWindow(view, previous);
    UpdateCommandState(view);
    // The rulers belong to the window; they show when they are on.
    view->CreateRulers();
    if (gRulersShown)
        view->ShowRulers();
    // Taken last, when the document changes made while opening, such as staffScale, are already in
    // place.
    ScoreDocument::TakeUndoSnapshot(document);
    return view;
}

ScoreView* OpenAnotherView(ScoreView* view, int keepHidden)
{
    if (!view || !view->document)
        return nullptr;
    // The bar is about to be used for the new view, so the numbers of this one are stored first.
    SavePageBarToView(view);
    const char* path = view->document->title ? view->document->title : "";
    // Counts the open views with this title, the given one included, so the second window of a
    // score gets "(1)". An untitled document matches nothing and its window gets an empty title.
    int count = 0;
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (v->document && v->document->title && strcasecmp(v->document->title, path) == 0)
            ++count;
    std::vector<char> title(std::strlen(path) + 16);
    if (count > 0)
    {
        char shortened[kWindowTitleLength + 1];
        ShortenPath(path, shortened, sizeof shortened, kWindowTitleLength);
        std::snprintf(title.data(), title.size(), "%s(%d)", shortened, count);
    }
    else
        std::snprintf(title.data(), title.size(), "%s", path);
    // Creating the window can activate it; while this flag is set ActivateView returns at once and
    // leaves the page bar and mixers alone. It must be cleared again whether or not a view was
    // made.
    gOpeningDocument = 1;
    ScoreView* made = OpenSecondView(view, title.data());
    gOpeningDocument = 0;
    if (made && made->window && !keepHidden)
        win::ShowWindow(made->window, win::SW_SHOW);
    return made;
}

ScoreView* CreateClipboardScore(int staffCount, int measureCount)
{
    DestroyClipboardScore();
    // The default settings are copied and then changed, so new scores are not affected. One system
    // per page, as long as the measure count, keeps the clipboard music in a single system for
    // counts up to 255, the range of the 8-bit value.
    DocumentSettings settings = gDefaultDocumentSettings;
    settings.staffCount = static_cast<std::uint8_t>(staffCount);
    settings.measureCount = static_cast<std::uint16_t>(measureCount);
    settings.measuresPerSystem = static_cast<std::uint8_t>(measureCount);
    settings.systemsPerPage = 1;
    settings.newStaffCount = static_cast<std::uint8_t>(staffCount);
    ScoreView* view = NewScoreView(settings, nullptr);
    if (view && view->document && view->document->pool)
        view->document->pool->keepShadows = 0;
    // Stored even when null, so a failed creation leaves no pointer to the clipboard score
    // destroyed above.
    gClipboardView = view;
    return view;
}

void DestroyClipboardScore()
{
    ScoreView* view = gClipboardView;
    if (!view)
        return;
    // Cleared before the teardown, so code that runs during it finds no clipboard view. The
    // document has just this one view, so it can go without a search for others.
    gClipboardView = nullptr;
    ScoreDocument* document = view->document;
    DestroyView(view);
    FreeScoreView(view);
    if (document)
    {
        DestroyDocument(document);
        FreeDocumentPool(document);
    }
}

void ActivateScoreWindow(win::HWND window)
{
    // An active child that has no view behind it does not count as current and is activated again.
    const win::HWND active = ActiveChild();
    if (active && active == window && ViewFromWindow(active))
        return;
    if (MdiClientAlive() && window)
        win::SendMessage(gMdiClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(window), 0);
}

void ScoreView::BringToFront(ScoreView* view)
{
    if (!view || !view->window)
        return;
    // Activation is skipped when the window is already the active child, but the keyboard focus is
    // taken in either case.
    if (ActiveChild() != view->window && MdiClientAlive())
        win::SendMessage(gMdiClient, win::WM_MDIACTIVATE,
                         reinterpret_cast<win::WPARAM>(view->window), 0);
    win::SetFocus(view->window);
}

void ScoreView::UpdateClientRect(ScoreView* view)
{
    if (!view || !view->window)
        return;
    // The page extent and scroll ranges are worked out after the new client size has been stored
    // in the view.
    win::GetClientRect(view->window, &view->clientRect);
    ScoreView::UpdatePageExtentAndScroll(view);
}

ScoreView* ActivateView(ScoreView* view, ScoreView* previous)
{
    // While OpenAnotherView builds a window, activation must not disturb the state it is setting
    // up.
    if (gOpeningDocument)
        return view;
    // Keeps the current view when a message box is up, or when the window no longer answers for
    // this view, as happens during closing.
    if (!view || gMessageBoxActive || !view->window || ViewFromWindow(view->window) != view)
        return previous;
    // During playback the view being played stays current, whichever window was activated. If the
    // player's window has no view, the activated one is taken.
    if (gPlayer.playing)
    {
        const win::HWND playerWindow = gPlayer.messageWindow;
        if (ScoreView* playing = ViewFromWindow(playerWindow))
            return playing;
        return view;
    }
    if (view == gClipboardView)
        return previous;
    if (view != previous)
    {
        // The leaving view's bar numbers must be saved before ShowViewState loads those of the new
        // view into the same global.
        if (previous)
        {
            HideMixers(previous);
            SavePageBarToView(previous);
        }
        ::HidePageBar();
        // The mouse and keys of the view read the column records.
        MirrorCurrentSystemRecords(view);
        ShowViewState(view);
        return view;
    }
    // The same view is active again, so the bar is rebuilt only if its numbers have drifted from
    // the ones the view stored.
    if (!PageBarMatchesView(view))
    {
        ::UpdatePageBar(view);
        if (!view->scrollView)
            ::ShowPageBar();
    }
    return view;
}

int DestroyViewWindow(win::HWND window)
{
    ScoreView* view = nullptr;
    // Looks the window up in the list rather than asking the window, so a second call for a window
    // already torn down finds no view and returns 0.
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (window && v->window == window)
            view = v;
    if (!view)
        return 0;
    // This and the steps down to ReleaseViewDC use the view or its window, so they come before
    // both are taken apart.
    SelectTool(view, gMainTool.window, &gMainTool, kPointerButton);
    HideAllPalettes();
    // The window outlives the view: callers send WM_MDIDESTROY only afterwards. Its extra data at
    // offset 0 is therefore cleared before the view is freed.
    win::SetWindowLongPtr(window, 0, 0);
    ScoreDocument* document = view->document;
    if (document)
    {
        ResetStaffMetrics(view->location.staff, view);
        ScoreDocument::ClearUndoHistory(document);
    }
    ::HidePageBar();
    ReleaseViewDC(view);
    view->window = nullptr;
    TearDownView(view);
    // TearDownView may have freed the document, so the pointer is only compared here. If another
    // view still holds it, the document is alive and can be used below.
    bool othersOfDocument = false;
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (v->document == document)
            othersOfDocument = true;
    if (othersOfDocument)
    {
        RetitleDocumentViews(document);
        ScoreDocument::TakeUndoSnapshot(document);
    }
    // With views left, the frame keeps its child menu and readouts; the rest of the function puts
    // the empty frame back in order.
    if (gViewList)
    {
        UpdateCommandState(nullptr);
        return 1;
    }
    ResetPageBarCounters();
    if (gReadoutText && win::IsWindow(gReadoutText))
        win::SetWindowText(gReadoutText, "");
    if (MdiClientAlive() && gFrameMenu && gFrameWindow && win::GetMenu(gFrameWindow) != gFrameMenu)
    {
        win::SendMessage(gMdiClient, win::WM_MDISETMENU, reinterpret_cast<win::WPARAM>(gFrameMenu),
                         reinterpret_cast<win::LPARAM>(gFrameWindowMenu));
        win::DrawMenuBar(gFrameWindow);
    }
    User().ClearStatus();
    UpdateCommandState(nullptr);
    return 1;
}

int CloseViewWindow(win::HWND window)
{
    ScoreView* view = nullptr;
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (window && v->window == window)
            view = v;
    if (!view)
        return 1;
    const win::HWND client = win::GetParent(window);
    if (client)
    {
        // The window is activated, and restored if it is an icon, before WM_QUERYENDSESSION, so a
        // question to the user comes up with its score in view.
        win::SendMessage(client, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(window), 0);
        if (win::IsIconic(window))
            win::SendMessage(client, win::WM_MDIRESTORE, reinterpret_cast<win::WPARAM>(window), 0);
    }
    gMessageBoxActive = 0;
    StopPlaybackForView(view);
    // A zero answer keeps the window open. Playback has been told to stop by then, but nothing of
    // the view has been destroyed.
    if (win::SendMessage(window, win::WM_QUERYENDSESSION, 0, 0) == 0)
        return 0;
    HandlePlayerMessage(view, WM_PLAYER_END, 0, 0);
    // Asked while the window still exists. The page bar belongs to the active view, so its numbers
    // are stored and the bar hidden only when that view is the one closing.
    const bool wasActive = ActiveChild() == window;
    if (wasActive)
    {
        HideMixers(view);
        SavePageBarToView(view);
        ::HidePageBar();
    }
    DestroyViewWindow(window);
    // DestroyViewWindow takes apart the view but not the window, which the MDI client must destroy
    // itself to keep its list of children right.
    if (client && win::IsWindow(window))
        win::SendMessage(client, win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(window), 0);
    // The MDI client may have activated another child by now, and the frame is brought in line
    // with that one.
    if (ScoreView* now = ActiveChildView())
        ShowViewState(now);
    return 1;
}

void CloseViewWindow(ScoreView* view)
{
    if (!view)
        return;
    if (view->window && win::IsWindow(view->window) && ViewFromWindow(view->window) == view)
    {
        // The handle is copied because the view is freed by DestroyViewWindow and must not be read
        // after it.
        const win::HWND window = view->window;
        DestroyViewWindow(window);
        if (const win::HWND client = win::GetParent(window))
            win::SendMessage(client, win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(window), 0);
        return;
    }
    // No working window belongs to this view, so the handle is dropped and the view freed
    // directly.
    view->window = nullptr;
    TearDownView(view);
}

void RetitleDocumentViews(ScoreDocument* document)
{
    if (!document)
        return;
    struct Entry
    {
        ScoreView* view;
        int number;
    };
    std::vector<Entry> entries;
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (v->document == document && v->window)
        {
            // The old numbers are not stored in the views; they are read back from the window
            // titles.
            char title[kWindowTitleLength + 32] = {};
            win::GetWindowText(v->window, title, sizeof title);
            entries.push_back({v, TitleNumber(title)});
        }
    // Windows showing no number, "(2)" and "(3)" after "(1)" was closed become the bare title,
    // "(1)" and "(2)". The stable sort keeps the list order of windows with equal numbers.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.number < b.number; });
    const char* path = document->title ? document->title : "";
    for (std::size_t i = 0; i < entries.size(); ++i)
        TitleWindow(entries[i].view, path, static_cast<int>(i));
}
