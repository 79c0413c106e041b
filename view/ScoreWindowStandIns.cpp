#include "view/ScoreWindowStandIns.h"

#include "model/ScoreDocument.h"
#include "signs/ToolServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

namespace pending
{
namespace
{
const char* gLastStandIn = "";
ToolEventHook gToolHook = nullptr;
int gLastDialog = 0;

void Ran(const char* name)
{
    gLastStandIn = name;
}

void RepaintWhole(ScoreView* view)
{
    if (view && view->window)
        win::InvalidateRect(view->window, nullptr, win::FALSE);
}

int ClampOrigin(int value)
{
    return value < ScoreView::kScrollOriginLimit ? ScoreView::kScrollOriginLimit : value;
}
} // namespace

const char* LastStandIn()
{
    return gLastStandIn;
}

void ClearLastStandIn()
{
    gLastStandIn = "";
    gLastDialog = 0;
}

int gMainToolButton = kPointerToolButton;
int gNotesPaletteButton = -1;

void SelectTool(ScoreView*, int button)
{
    Ran("SelectTool");
    if (button >= 0 && button <= 7)
        gMainToolButton = button;
}

void PressPaletteButton(int palette, int button)
{
    Ran("PressPaletteButton");
    if (palette == kNotesPalette)
        gNotesPaletteButton = button;
}

void PaletteKeyCommand(ScoreView*, int)
{
    Ran("PaletteKeyCommand");
}

int NotesToolEntryMode()
{
    return 0;
}

void HidePaletteWindows()
{
    Ran("HidePaletteWindows");
}

void ShowMainPalette()
{
    Ran("ShowMainPalette");
}

int DispatchToolEvent(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                      win::LPARAM lParam)
{
    if (gToolHook)
        return gToolHook(view, window, message, wParam, lParam);
    return EditMouseHandler(view, window, message, wParam, lParam);
}

void SetToolEventHook(ToolEventHook hook)
{
    gToolHook = hook;
}

int LookupKeyCommand(ScoreView*, int key, std::uint8_t modifiers)
{
    constexpr int kTogglePlayRecord = 42212;
    return key == win::VK_SPACE && modifiers == 0 ? kTogglePlayRecord : 0;
}

void ShowKeyCommandsHint(ScoreView*)
{
    Ran("ShowKeyCommandsHint");
}

PageBarState gPageBar;

void ParkPageBar(ScoreView* view)
{
    if (!view)
        return;
    view->firstPageShown = gPageBar.firstShown;
    view->pageBarWord = gPageBar.selected;
}

void LoadPageBar(ScoreView* view)
{
    if (!view)
        return;
    gPageBar.firstShown = view->firstPageShown;
    gPageBar.selected = view->pageBarWord;
}

bool PageBarMatches(const ScoreView* view)
{
    return view && view->firstPageShown == gPageBar.firstShown &&
           view->pageBarWord == gPageBar.selected;
}

void ClearPageBarCounters()
{
    gPageBar = PageBarState{};
}

void UpdatePageBar(ScoreView* view)
{
    Ran("UpdatePageBar");
    if (view && view->location.page)
        gPageBar.selected = view->location.page->pageIndex;
}

void ShowPageBar(ScoreView* view)
{
    if (view && !view->scrollView)
        gPageBar.shown = 1;
}

void HidePageBar()
{
    gPageBar.shown = 0;
}

void ScrollPageBar(ScoreView*, int)
{
    Ran("ScrollPageBar");
}

void GrowPageBar(ScoreView*)
{
    Ran("GrowPageBar");
}

void OnPageIconCommand(ScoreView*, int, int)
{
    Ran("OnPageIconCommand");
}

void ApplyZoomLevel(ScoreView* view)
{
    if (view)
        view->viewDC.Release();
}

void UpdatePageExtentAndScroll(ScoreView*) {}

void ScrollVertical(ScoreView* view, int amount)
{
    Ran("ScrollVertical");
    if (!view || amount == 0)
        return;
    constexpr int kLine = 512;
    int step = kLine;
    if (amount > 1 || amount < -1)
    {
        const int half = (view->clientRect.bottom - view->clientRect.top) / 2;
        step = half > 0 && ScoreView::EnsureViewDC(view) ? view->viewDC.DeviceToLogicalY(half)
                                                         : 4 * kLine;
        if (step < 0)
            step = -step;
    }
    view->scrollOrigin.y = ClampOrigin(view->scrollOrigin.y + (amount < 0 ? -step : step));
    view->viewDC.Release();
    RepaintWhole(view);
}

void ScrollHorizontalStep(ScoreView* view, int direction)
{
    Ran("ScrollHorizontalStep");
    if (!view || direction == 0)
        return;
    constexpr int kStep = 512;
    view->scrollOrigin.x = ClampOrigin(view->scrollOrigin.x + (direction < 0 ? -kStep : kStep));
    view->viewDC.Release();
    RepaintWhole(view);
}

void OnHScroll(ScoreView* view, int code, int)
{
    Ran("OnHScroll");
    if (code == win::SB_LINELEFT || code == win::SB_PAGELEFT)
        ScrollHorizontalStep(view, -1);
    else if (code == win::SB_LINERIGHT || code == win::SB_PAGERIGHT)
        ScrollHorizontalStep(view, 1);
    gLastStandIn = "OnHScroll";
}

void OnVScroll(ScoreView* view, int code, int)
{
    Ran("OnVScroll");
    if (code == win::SB_LINEUP)
        ScrollVertical(view, -1);
    else if (code == win::SB_LINEDOWN)
        ScrollVertical(view, 1);
    else if (code == win::SB_PAGEUP)
        ScrollVertical(view, -4);
    else if (code == win::SB_PAGEDOWN)
        ScrollVertical(view, 4);
    gLastStandIn = "OnVScroll";
}

void StartAutoScrollTimer(ScoreView*)
{
    Ran("StartAutoScrollTimer");
}

void AutoScrollStep(ScoreView*)
{
    Ran("AutoScrollStep");
}

void RecallQuickZoom(ScoreView*, int)
{
    Ran("RecallQuickZoom");
}

void StoreQuickZoom(ScoreView*, int)
{
    Ran("StoreQuickZoom");
}

void PreviousZoom(ScoreView* view)
{
    Ran("PreviousZoom");
    if (view)
        SetZoomAndOrigin(view, view->previousScrollOrigin.x, view->previousScrollOrigin.y,
                         view->previousZoom);
}

void UpdateZoomCursor(ScoreView*)
{
    Ran("UpdateZoomCursor");
}

void InvalidateSharingViews(ScoreView* view)
{
    if (!view || !view->document)
        return;
    for (ScoreView* other = gViewList; other; other = other->nextView)
        if (other != view && other->document == view->document &&
            other->location.page == view->location.page)
            RepaintWhole(other);
}

void ToggleRulersAllViews()
{
    Ran("ToggleRulersAllViews");
}

void ShowRulers(ScoreView*) {}

void HideRulers(ScoreView*) {}

void UpdateRulerCursors(ScoreView*) {}

void GoToPageIndex(ScoreView* view, int index)
{
    Ran("GoToPageIndex");
    if (!view || !view->document)
        return;
    ScorePage* page = PageAt(view->document, index);
    if (!page)
        return;
    ScoreView::SetCurrentPage(view, page);
    SetViewLocationToPage(view, page);
    view->layoutPage = page;
    view->scrollOrigin = {ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit};
    view->viewDC.Release();
    RepaintViewsSharingPages(view);
    RepaintWhole(view);
}

void GoToPageCommand(ScoreView*)
{
    Ran("GoToPageCommand");
}

void GoToMeasureCommand(ScoreView*)
{
    Ran("GoToMeasureCommand");
}

void FindMeasureAndPageCommand(ScoreView*)
{
    Ran("FindMeasureAndPageCommand");
}

void RepeatFind(ScoreView*)
{
    Ran("RepeatFind");
}

void HideMixers(ScoreView*) {}

void ShowMixersIfOpen(ScoreView*) {}

void ShowMixers(ScoreView*)
{
    Ran("ShowMixers");
}

void CreateMixerWindow(ScoreView* view)
{
    if (view && view->mixerList)
        Ran("CreateMixerWindow");
}

void NotifyMixerTempo(ScoreView*, int) {}

void FinishDrag(ScoreView* view)
{
    if (view)
        view->dragging = 0;
}

void EndDragAndFinish(ScoreView* view)
{
    FinishDrag(view);
}

void DrawDragOutline(ScoreView*) {}

void RefreshPageGrips(ScoreView*, int) {}

void NotePageGripsBuilt(ScoreView* view)
{
    if (view)
        view->gripsBuilt = 1;
}

bool MarqueeShown(ScoreView*)
{
    return false;
}

bool ScoreClipboardHasSelection()
{
    return false;
}

bool NoteClipboardHasNotes()
{
    return false;
}

int PasteSelection(ScoreView*)
{
    Ran("PasteSelection");
    return 0;
}

int CopyNotesBetweenStaves(ScoreView*)
{
    Ran("CopyNotesBetweenStaves");
    return 0;
}

void PasteClipboardText(ScoreView*)
{
    Ran("PasteClipboardText");
}

void PastePicture(ScoreView*)
{
    Ran("PastePicture");
}

void MakeMultiMeasureRest(ScoreView*)
{
    Ran("MakeMultiMeasureRest");
}

void SelectMusicFontCommand(ScoreView*)
{
    Ran("SelectMusicFontCommand");
}

void RunCreateWavMp3Dialog(ScoreView*)
{
    Ran("RunCreateWavMp3Dialog");
}

void SelectSlotFont(ScoreView*, int)
{
    Ran("SelectSlotFont");
}

void RunDialog(ScoreView*, int templateId)
{
    Ran("RunDialog");
    gLastDialog = templateId;
}

int LastDialog()
{
    return gLastDialog;
}

int ObjectHelpCommand(ScoreView*, int)
{
    return 0;
}

} // namespace pending
