/*
 * Each static call here is a one-line forward: it fetches the hook table with ViewRequests(),
 * turns the drawing state into its view with ViewOf where a view is needed, and hands back the
 * hook's result unchanged. The struct holds no data, so callers use it without an instance, and it
 * adds no null checks or ordering of its own. The nested scope class is the exception: it keeps a
 * handle between the open and close hooks and ties the pair to an object's lifetime.
 */
#pragma once
// Layout's and paint's calls on a view, through the registered view hooks:
// the same calls the view code makes, taking the view's drawing state.
#include "render/ViewDrawingState.h"
#include "render/ViewHooks.h"

// The table is asked for again on every call rather than kept, so a call reaches whatever
// ViewRequests() returns at that moment.
struct ViewCalls
{
    static void SetCurrentPage(ViewDrawingState* view, ScorePage* page)
    {
        ViewRequests().SetCurrentPage(ViewOf(view), page);
    }
    static void GoToPageIndex(ViewDrawingState* view, int index)
    {
        ViewRequests().GoToPageIndex(ViewOf(view), index);
    }
    static void SetScrollWindow(ViewDrawingState* view, int first, int extend)
    {
        ViewRequests().SetScrollWindow(ViewOf(view), first, extend);
    }
    static void ApplyZoomLevel(ViewDrawingState* view)
    {
        ViewRequests().ApplyZoomLevel(ViewOf(view));
    }
    static void BuildPageGrips(ViewDrawingState* view, int flag)
    {
        ViewRequests().BuildPageGrips(ViewOf(view), flag);
    }
    static void RefreshPageGrips(ViewDrawingState* view, int flag)
    {
        ViewRequests().RefreshPageGrips(ViewOf(view), flag);
    }
    static SelectionGrip* FirstGrip(ViewDrawingState* view)
    {
        return ViewRequests().FirstGrip(ViewOf(view));
    }
    static void FreeDeferredDrawList(ViewDrawingState* view)
    {
        ViewRequests().FreeDeferredDrawList(ViewOf(view));
    }
    static void InvalidateSystemViews(ViewDrawingState* view)
    {
        ViewRequests().InvalidateSystemViews(ViewOf(view));
    }
    static void InvalidateCurrentMeasure(ViewDrawingState* view)
    {
        ViewRequests().InvalidateCurrentMeasure(ViewOf(view));
    }
    // The three codes are bytes, so a wider value is cut to its low eight bits on the way in: 300
    // would arrive as 44. Keep them within 0 to 255.
    static UndoRecord* BeginUndoStep(ViewDrawingState* view, std::uint8_t code1, std::uint8_t code2,
                                     std::uint8_t code3)
    {
        return ViewRequests().BeginUndoStep(ViewOf(view), code1, code2, code3);
    }
    // Takes its own three codes; nothing here remembers those given to BeginUndoStep, so the
    // caller supplies them again.
    static int EndUndoStep(ViewDrawingState* view, std::uint8_t code1, std::uint8_t code2,
                           std::uint8_t code3)
    {
        return ViewRequests().EndUndoStep(ViewOf(view), code1, code2, code3);
    }
    static void UpdatePageBar(ViewDrawingState* view)
    {
        ViewRequests().UpdatePageBar(ViewOf(view));
    }

    // Staff comes before measure, and both are plain ints, so the compiler accepts a swapped pair
    // without complaint.
    static void SetViewLocation(ViewDrawingState* view, int staffIndex, int measureIndex)
    {
        ViewRequests().SetViewLocation(ViewOf(view), staffIndex, measureIndex);
    }
    static void SetViewLocationFromLocator(ViewDrawingState* view, const ObjectLocator* locator)
    {
        ViewRequests().SetViewLocationFromLocator(ViewOf(view), locator);
    }
    static void SetViewLocationInSystem(ViewDrawingState* view, ScoreSystem* system, int staffIndex,
                                        int measureIndex)
    {
        ViewRequests().SetViewLocationInSystem(ViewOf(view), system, staffIndex, measureIndex);
    }
    static void SetViewLocationToPage(ViewDrawingState* view, ScorePage* page)
    {
        ViewRequests().SetViewLocationToPage(ViewOf(view), page);
    }
    static void SetViewLocationAtMouse(ViewDrawingState* view)
    {
        ViewRequests().SetViewLocationAtMouse(ViewOf(view));
    }
    // Pushing and popping are separate calls that nothing here pairs up. Code that pushes must
    // reach its own pop on each way out, early returns included.
    static void PushViewLocation(ViewDrawingState* view)
    {
        ViewRequests().PushViewLocation(ViewOf(view));
    }
    static void PopViewLocation(ViewDrawingState* view)
    {
        ViewRequests().PopViewLocation(ViewOf(view));
    }
    // The record comes first and the view second, the reverse of the other calls that take a view
    // and a location.
    static void SaveViewLocation(ViewLocation* record, ViewDrawingState* view)
    {
        ViewRequests().SaveViewLocation(record, ViewOf(view));
    }
    // No view is passed, so the record is the only thing that tells the hook what to restore. It
    // must have been filled before this call.
    static void RestoreViewLocation(ViewLocation* record)
    {
        ViewRequests().RestoreViewLocation(record);
    }
    static ScoreSystem* SystemOfMeasure(ViewDrawingState* view, int measure)
    {
        return ViewRequests().SystemOfMeasure(ViewOf(view), measure);
    }
    static ScoreSystem* FindSystemOfMeasure(ViewDrawingState* view, int measure)
    {
        return ViewRequests().FindSystemOfMeasure(ViewOf(view), measure);
    }
    static bool IsLiveSystemOfPage(ViewDrawingState* view, const ScorePage* page,
                                   const ScoreSystem* system)
    {
        return ViewRequests().IsLiveSystemOfPage(ViewOf(view), page, system);
    }
    static int VoiceOfObject(StaffMeasure* staffMeasure, ViewDrawingState* view,
                             ScoreObject* object)
    {
        return ViewRequests().VoiceOfObject(staffMeasure, ViewOf(view), object);
    }
    static void MoveMouseTo(ViewDrawingState* view, int x, int y)
    {
        ViewRequests().MoveMouseTo(ViewOf(view), x, y);
    }
    static void MoveMouseAndLocate(ViewDrawingState* view, int x, int y)
    {
        ViewRequests().MoveMouseAndLocate(ViewOf(view), x, y);
    }
    static void RepaintViewsSharingPages(ViewDrawingState* view)
    {
        ViewRequests().RepaintViewsSharingPages(ViewOf(view));
    }
    // Takes a document instead of a view, so no ViewOf conversion is involved; the grips variant
    // below works the same way.
    static void MarkViewsLayoutStale(ScoreDocument* document)
    {
        ViewRequests().MarkViewsLayoutStale(document);
    }
    static void MarkViewsGripsStale(ScoreDocument* document)
    {
        ViewRequests().MarkViewsGripsStale(document);
    }

    // The view's trusted page scope for as long as this lives.
    class TrustedPageScope
    {
      public:
        // The open hook's result is kept as an opaque handle. Give the object a name: an unnamed
        // temporary would close its scope again at the end of the same statement.
        explicit TrustedPageScope(ViewDrawingState* view)
            : scope_(ViewRequests().OpenTrustedScope(ViewOf(view)))
        {
        }
        // Runs on every way out of the enclosing block, and locals die in reverse order, so nested
        // scopes close innermost first.
        ~TrustedPageScope() { ViewRequests().CloseTrustedScope(scope_); }
        // A copy would hold the same handle and close it a second time. Deleting the copy
        // operations also leaves the class without a move.
        TrustedPageScope(const TrustedPageScope&) = delete;
        TrustedPageScope& operator=(const TrustedPageScope&) = delete;
        // Keeps the same handle, so the destructor still closes what the constructor opened; also
        // is optional and passed on as given.
        void Renew(ScorePage** also = nullptr) { ViewRequests().RenewTrustedScope(scope_, also); }

      private:
        // Owned by this object from the constructor to the destructor; only the hooks interpret
        // it.
        void* scope_;
    };
};
