/*
 * Joins the model to the score views in both directions. The model reads and moves a view through
 * one shared ViewAccess object, whose methods mostly forward to ScoreView or to the free view
 * functions and otherwise read or set fields, checking for a null view first. RegisterViewServices
 * installs that object together with the object kinds and the render and layout hooks. In the
 * other direction a document's notices arrive at ScoreView::DocumentChanged, where the view works
 * out whether it takes part and then repaints, moves or just sets a stale flag. RelayoutIfStale
 * later acts on the page and system flags.
 */
#include "view/ScoreViewAccess.h"

#include "model/DocumentObserver.h"
#include "model/ModeFlags.h"
#include "model/OpenFile.h"
#include "notes/EntryCursor.h"
#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "model/ViewAccess.h"
#include "render/HorizontalLayout.h"
#include "render/LayoutHookSetup.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "shell/FileUtilities.h"
#include "view/MarqueeObject.h"
#include "view/NewScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/PageBar.h"
#include "view/RenderViewHooks.h"
#include "view/Scrolling.h"
#include "view/ObjectLocator.h"
#include "view/PageBar.h"
#include "view/ScoreClipboard.h"
#include "view/BarlineEditing.h"
#include "view/BarlineGrips.h"
#include "view/ScoreView.h"
#include "view/StaffFocusObject.h"
#include "view/ViewLocation.h"
#include "view/ViewInvalidation.h"
#include "view/ViewServices.h"
#include "view/ZoomMarqueeObject.h"

#include "win/window.h"

#include <vector>

namespace
{

// A view with a place in the open views' list.
bool IsOpenView(const ScoreView* view)
{
    // Addresses are compared without reading through the pointer asked about, so a null or
    // unlisted view simply gives false.
    for (const ScoreView* v = gViewList; v; v = v->nextView)
        if (v == view)
            return true;
    return false;
}

// The walk starts at the left master page and follows next, so a page counts when it can be
// reached from there. The page asked about is compared by address and not read, which matters
// because MoveViewTo asks about a page that an undo may have freed. A null document or page gives
// false.
bool PageInDocument(const ScoreDocument* document, const ScorePage* page)
{
    for (const ScorePage* p = document ? &document->leftMasterPage : nullptr; p;
         p = static_cast<const ScorePage*>(p->next))
        if (p == page)
            return true;
    return false;
}

// Puts a view back where an undo state recorded it. A state recorded for another view is ignored.
// The fields are restored first and the window's controls afterwards, because the page bar,
// mapping and scroll bars are set from those fields.
void MoveViewTo(ScoreView* view, const ViewState& s)
{
    if (!view || s.view != view)
        return;
    if (view->window)
        ActivateScoreWindow(view->window);
    // A state without a page or system leaves the view's present one standing, while the measure,
    // staff, zoom and scroll values below are taken over as they are.
    if (s.page)
        view->location.page = s.page;
    if (s.system)
        view->location.system = s.system;
    view->ownSystem.firstMeasure = s.firstMeasure;
    view->ownSystem.lastMeasure = s.lastMeasure;
    view->location.measureIndex = s.measure;
    view->location.staffIndex = s.staff;
    view->zoom = s.zoom;
    view->scrollView = s.scrollView;
    view->scrollOrigin = {s.scrollX, s.scrollY};
    view->gripsStale = 1;
    // An undone page insertion frees the page the view laid out last: the
    // page view lays out the page it stands on again.
    if (!view->scrollView && view->location.page && !PageInDocument(view->document, view->layoutPage))
        view->layoutPage = view->location.page;
    // Without a window the restored fields are enough; what follows only brings the window in line
    // with them.
    if (!view->window)
        return;
    // Page bar, zoom, scroll bars, drawing context and the whole window.
    if (!view->scrollView)
        UpdatePageBar(view);
    ScoreView::ApplyZoomLevel(view);
    ApplyViewMapping(view);
    // The horizontal bar stands for different things in the two modes. In scroll view its position
    // is the first measure shown, so a system starting at measure 12 sets it to 12; in page view
    // it is the scroll origin's x.
    SetHorzScrollPos(view, view->scrollView ? view->ownSystem.firstMeasure : view->scrollOrigin.x);
    SetVertScrollPos(view, view->scrollOrigin.y);
    view->InvalidateArea(view, nullptr);
    // The last argument asks Windows to erase the background too, since after a move nothing of
    // the old picture is in place. RepaintAfterEdit passes FALSE and paints over what is there.
    win::InvalidateRect(view->window, nullptr, 1);
}

// The safety net under every edit: whatever the objects invalidated, the
// whole window paints again once the edit's messages are handled, as the
// Refresh command paints it. The note-entry ghost is drawn by inversion and
// goes first, or the repaint would leave it to be inverted back in.
void RepaintAfterEdit(ScoreView* view, bool member)
{
    // The repaint is skipped for a view that takes no part in the change, for one without a
    // window, and while gOpeningDocument or gBatchMode is set.
    if (!member || !view->window || gOpeningDocument || gBatchMode)
        return;
    if (gNoteEntryGhostShown)
        HideNoteEntryGhost(view);
    win::InvalidateRect(view->window, nullptr, win::FALSE);
}

// Both stale flags go up before the area is invalidated, so a paint that follows finds them set.
void Repaint(ScoreView* view)
{
    view->gripsStale = 1;
    view->systemsStale = 1;
    view->InvalidateArea(view, nullptr);
}

class ScoreViewAccess final : public ViewAccess
{
  public:
    ScoreDocument* Document(ScoreView* view) override { return view ? view->document : nullptr; }
    // Copies the view's location into the model's own struct. The result is a snapshot: a later
    // move of the view does not change it, though its page, system and staff pointers still lead
    // to the live objects. A null view gives a default place.
    ViewPlace Place(ScoreView* view) override
    {
        ViewPlace place;
        if (!view)
            return place;
        const ViewLocation& at = view->location;
        place.page = at.page;
        place.system = at.system;
        place.staff = at.staff;
        place.column = at.column;
        place.staffMeasure = at.staffMeasure;
        place.staffIndex = at.staffIndex;
        place.measureIndex = at.measureIndex;
        place.currentVoice = at.currentVoice;
        return place;
    }
    int Zoom(ScoreView* view) override { return view ? view->zoom : 0; }
    bool InScrollView(ScoreView* view) override { return view && view->scrollView; }
    win::POINT ScrollOrigin(ScoreView* view) override
    {
        return view ? view->scrollOrigin : win::POINT{};
    }
    // Hands out the address of a member of the view, whether or not scroll view is on, so the
    // pointer is good only as long as the view lives.
    ScoreSystem* ScrollSystem(ScoreView* view) override
    {
        return view ? &view->ownSystem : nullptr;
    }
    win::HWND Window(ScoreView* view) override { return view ? view->window : nullptr; }
    SelectionGrip* FocusGrip(ScoreView* view) override { return view ? view->focusGrip : nullptr; }
    bool Dragging(ScoreView* view) override { return view && view->dragging; }
    win::POINT MousePoint(ScoreView* view) override
    {
        return view ? view->mousePoint : win::POINT{};
    }
    int CurrentVoice(ScoreView* view) override { return ScoreView::CurrentVoice(view); }
    bool IsVoiceVisible(ScoreView* view, int voice) override
    {
        return ScoreView::IsVoiceVisible(view, voice) != 0;
    }
    int VoiceOfObject(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object) override
    {
        // The leading :: picks the free function. Without it the name would resolve to this
        // method, which would call itself without end. The other forwarding calls written with ::
        // need it for the same reason.
        return ::VoiceOfObject(staffMeasure, view, object);
    }

    void SetLocation(ScoreView* view, int staffIndex, int measureIndex) override
    {
        SetViewLocation(view, staffIndex, measureIndex);
    }
    // Unlike SetLocation this writes the two indexes and nothing else. The page, system, staff and
    // staff measure pointers stay as they were, so Place may then report pointers from the former
    // position beside the new indexes.
    void SetLocationIndexes(ScoreView* view, int staffIndex, int measureIndex) override
    {
        if (!view)
            return;
        view->location.staffIndex = staffIndex;
        view->location.measureIndex = measureIndex;
    }
    void SetLocationVoice(ScoreView* view, int voice) override
    {
        if (view)
            view->location.currentVoice = static_cast<std::uint8_t>(voice);
    }
    void SelectNotesInRect(ScoreView* view, const win::RECT* rect, int voice) override
    {
        if (!view)
            return;
        // The selection call has no voice parameter, so the voice is passed by making it the
        // current one first. This method does not put the earlier voice back afterwards.
        ScoreView::SetCurrentVoice(view, voice);
        ScoreView::SelectNotesInRect(view, rect);
    }
    void SetLocationToPage(ScoreView* view, ScorePage* page) override
    {
        SetViewLocationToPage(view, page);
    }
    void SetLocationToSystem(ScoreView* view, ScoreSystem* system, int measureIndex) override
    {
        SetViewLocationToSystem(view, system, measureIndex);
    }
    void SetLocationFromLocator(ScoreView* view, const ObjectLocator* locator) override
    {
        SetViewLocationFromLocator(view, locator);
    }
    ScoreSystem* FindSystemOfMeasure(ScoreView* view, int measure) override
    {
        return ::FindSystemOfMeasure(view, measure);
    }
    void SetCurrentPage(ScoreView* view, ScorePage* page) override
    {
        ScoreView::SetCurrentPage(view, page);
    }
    void LocateAtPoint(ScoreView* view, const win::POINT* point) override
    {
        ScoreView::LocateAtPoint(view, point);
    }
    void SetMousePoint(ScoreView* view, const win::POINT& point) override
    {
        if (view)
            view->mousePoint = point;
    }
    // Sets the zoom number alone; the window's mapping and scroll bars are not brought up to date
    // here.
    void SetHomeZoom(ScoreView* view) override
    {
        if (view)
            view->zoom = gHomeZoom;
    }
    void SwitchToPageView(ScoreView* view) override { ScoreView::SwitchToPageView(view); }
    void SwitchToScrollView(ScoreView* view) override { ScoreView::SwitchToScrollView(view); }
    void SaveLocation(ScoreView* view) override
    {
        // A null view still pushes an empty location, so that each save has an entry for its
        // matching restore to take off.
        saved_.push_back(view ? view->location : ViewLocation{});
    }
    void RestoreLocation(ScoreView* view) override
    {
        if (saved_.empty())
            return;
        // The newest entry is taken first, and it is dropped even for a null view to keep nested
        // pairs even. Entries do not record their view, so restores must mirror the saves: save A,
        // save B, restore B, restore A. With nothing saved the view stays where it is.
        if (view)
            view->location = saved_.back();
        saved_.pop_back();
    }
    void PushLocation(ScoreView* view) override { PushViewLocation(view); }
    void PopLocation(ScoreView* view) override { PopViewLocation(view); }
    void LocatorAtView(ObjectLocator* locator, ScoreView* view) override
    {
        ObjectLocator::AtViewLocation(locator, view);
    }
    void RelayoutIfStale(ScoreView* view) override
    {
        if (!view)
            return;
        // The page laid out last goes before the page the view stands on. With neither, the stale
        // flags stay set for a later call.
        ScorePage* page = view->layoutPage ? view->layoutPage : view->location.page;
        if (!page)
            return;
        if (view->pagesStale)
        {
            // The flag is cleared before the systems are placed, so a mark set again during
            // placing is kept. Placing comes before the systems' own layout, so a systemsStale
            // raised by it is still seen by the next test.
            view->pagesStale = 0;
            PlaceSystemsOnPage(page, view);
        }
        if (view->systemsStale)
        {
            LayoutPageSystems(page, view);
            view->layoutFlags[0] = view->layoutFlags[1] = 0;
        }
    }
    void MarkGripsStale(ScoreView* view) override
    {
        if (view)
            view->gripsStale = 1;
    }
    void EndDrag(ScoreView* view) override
    {
        if (view)
            view->dragging = 0;
    }
    void EndDragAndFinish(ScoreView* view) override { ScoreView::EndDragAndFinish(view); }
    void ReleaseSurfaces(ScoreView* view) override { ScoreView::ReleaseSurfaces(view, 0); }

    void AddInvalidCoords(ScoreView* view, int left, int top, int right, int bottom,
                          int twin) override
    {
        ScoreView::AddInvalidCoords(view, left, top, right, bottom, twin);
    }
    void AddInvalidRect(ScoreView* view, const win::RECT* rect) override
    {
        ::AddInvalidRect(view, rect);
    }
    bool InvalidationSuspended() override { return gInvalidationSuspended != 0; }
    SelectionGrip* FindObjectGrip(ScoreView* view, ScoreObject* object) override
    {
        return ScoreView::FindObjectGrip(view, object);
    }
    void UpdateObjectGrips(ScoreView* view, ScoreObject* object, int mode, int propagate) override
    {
        // A removed object must not stay on any view's paint list.
        if (mode == kGripModeRemove)
            ScoreView::ForgetPaintOnly(nullptr, object);
        ScoreView::UpdateObjectGrips(view, object, mode, propagate);
    }
    void UnlinkGrip(SelectionGrip* grip) override { ::UnlinkGrip(grip); }
    SelectionGrip* MakeBarlineGrips(ScoreView* view, ScoreObject* owner, int measure) override
    {
        return ::MakeBarlineGrips(view, owner, measure);
    }
    void DuplicateMeasureIntoNext(ScoreDocument* document, ScoreView* view, int measure) override
    {
        DuplicateMeasureContents(document, view, measure);
        RepaintViewsSharingPages(view);
    }
    void FreeGripChain(SelectionGrip* grip) override { ::FreeGripChain(grip); }
    win::HCURSOR ToolCursor() override { return gToolCursor; }

    int StaffPinned() override { return gStaffPinned; }
    int SystemPinned() override { return gSystemPinned; }
    bool DrawingOldMetafile() override { return gDrawingOldMetafile != 0; }
    bool DrawingToTarget() override { return gRenderTargetDC || gDrawingPicture; }
    bool MarqueeCommandActive() override { return gMarqueeCommandActive != 0; }

    ScoreView* NewView(const DocumentSettings& settings, const char* name) override
    {
        return NewScoreView(settings, name);
    }
    void CloseView(ScoreView* view) override { CloseViewWindow(view); }
    // The caller owns the new view and must hand it back to FreeScratchView, which deletes it.
    ScoreView* NewScratchView(ScoreDocument* document) override { return new ScoreView(document); }
    void FreeScratchView(ScoreView* view) override { delete view; }
    ScoreView* ViewOfPath(const char* path) override { return FindViewByPath(path); }
    void Activate(ScoreView* view) override { ScoreView::BringToFront(view); }
    void MakeUntitledName(const char* name, char* out, std::size_t size) override
    {
        ::MakeUntitledName(name, out, size);
    }
    void SetDocumentTitle(ScoreDocument* document, const char* title) override
    {
        ::SetDocumentTitle(document, title);
        // The windows' captions and the Window menu show the new name.
        RetitleDocumentViews(document);
    }
    void ClearScoreClipboard() override { ::ClearScoreClipboard(); }
    // The null test is needed: while gClipboardView is null, a null view would otherwise compare
    // equal and pass for the clipboard's view.
    bool IsClipboardView(ScoreView* view) override { return view && view == gClipboardView; }
    void UpdatePageBar(ScoreView* view) override { ::UpdatePageBar(view); }
    void UpdateScrollRanges(ScoreView* view) override
    {
        if (view)
            view->UpdateScrollRanges();
    }

  private:
    // The stack behind SaveLocation and RestoreLocation, newest at the back and common to the
    // views. Entries are copies that include page and system pointers, so a restore has to come
    // before those objects go.
    std::vector<ViewLocation> saved_;
};

ScoreViewAccess& TheAccess()
{
    // A local static is built at the first call, so it is ready even for start-up code in another
    // source file. RegisterViewServices relies on there being one object when it compares
    // addresses.
    static ScoreViewAccess access;
    return access;
}

} // namespace

void RegisterViewServices()
{
    // A program that made a view before its start-up registration still
    // finds every kind.
    RegisterObjectKinds();
    // The kinds and both sets of hooks are registered again on each call. The test below ends a
    // repeated call before the access and the barline editing are installed a second time.
    RegisterRenderViewHooks();
    RegisterLayoutHooks();
    if (&Views() == &TheAccess())
        return;
    SetViewAccess(&TheAccess());
    RegisterBarlineEditing();
}

// Runs on one view for one notice. The changed document must not be null; the origin and the main
// view may be.
void ScoreView::DocumentChanged(ScoreDocument* changed, const DocumentNotice& notice)
{
    ScoreView* origin = notice.origin;
    // Only the document's main view and its open views take part, except
    // that the view a change was made through always follows it.
    const bool member = this == changed->mainView || IsOpenView(this);
    // When the main view is missing, belongs to another document or has no laid-out page yet,
    // sharesMain is false and the stale notices change nothing, even for the main view itself.
    ScoreView* main = changed->mainView;
    // The main view and the views whose laid-out pages overlap its own.
    const bool sharesMain = member && main && main->document == changed && main->layoutPage &&
                            (this == main || PageRangesOverlap(layoutPage, main->layoutPage));
    switch (notice.change)
    {
    // Only marks the layout as stale; the work is left for later, so several notices in a row cost
    // one layout.
    case DocumentChange::LayoutStale:
        if (sharesMain)
            systemsStale = 1;
        break;
    case DocumentChange::GripsStale:
        if (sharesMain)
            gripsStale = 1;
        break;
    case DocumentChange::Restored:
        if (member)
        {
            // The focused object may be gone with the restored state: the
            // focus goes back to the view's own marquee without touching it.
            gripsStale = 1;
            dragging = 0;
            outlineShown = 0;
            hoverShown = 0;
            hoverOutline = 0;
            focusGrip = activeGrip = hoverGrip = hoverHandle = ownMarqueeGrip;
        }
        break;
    case DocumentChange::Repaint:
        // The view the change came through repaints whether or not it is in the list. Another view
        // repaints only if it takes part and its pages overlap that view's, so a notice without an
        // origin repaints none here.
        if (this == origin)
            Repaint(this);
        else if (member && origin && PageRangesOverlap(layoutPage, origin->layoutPage))
        {
            // The push and pop around the repaint bring this view back to its own place, since the
            // change was made through another one.
            PushViewLocation(this);
            Repaint(this);
            PopViewLocation(this);
        }
        break;
    case DocumentChange::Undone:
        // Only the view the undo went through returns to the recorded place; others on the same
        // document keep theirs.
        if (this == origin && notice.state)
            MoveViewTo(this, *notice.state);
        break;
    case DocumentChange::StavesResized:
        // Each view has its own system with its own staff arrays, so the new counts have to reach
        // every other view taking part. The origin's arrays are not touched here.
        if (member && this != origin)
            ownSystem.ResizeStaffArrays(changed, notice.counts[0], notice.counts[1]);
        break;
    case DocumentChange::Edited:
        RepaintAfterEdit(this, member || this == origin);
        break;
    }
}
