/*
 * Holds the one hooks object through which layout and paint reach the view code, along with the
 * default bodies. Calls go through ViewRequests, which dereferences gHooks, and SetViewHooks
 * redirects that pointer. The pointer starts at the default object and returns to it for null, so
 * it is not null at any time. An implementation that overrides only some methods inherits the
 * empty bodies below for the others.
 */
#include "render/ViewHooks.h"

namespace
{
ViewHooks gDefaultHooks;
ViewHooks* gHooks = &gDefaultHooks;
} // namespace

// StateOf passes this null on for every view until hooks are registered, so its callers have to
// allow for it.
ViewDrawingState* ViewHooks::DrawingState(ScoreView*)
{
    return nullptr;
}
void ViewHooks::SetCurrentPage(ScoreView*, ScorePage*) {}
void ViewHooks::GoToPageIndex(ScoreView*, int) {}
void ViewHooks::SetScrollWindow(ScoreView*, int, int) {}
void ViewHooks::ApplyZoomLevel(ScoreView*) {}
void ViewHooks::BuildPageGrips(ScoreView*, int) {}
void ViewHooks::RefreshPageGrips(ScoreView*, int) {}
SelectionGrip* ViewHooks::FirstGrip(ScoreView*)
{
    return nullptr;
}
void ViewHooks::FreeDeferredDrawList(ScoreView*) {}
void ViewHooks::InvalidateSystemViews(ScoreView*) {}
void ViewHooks::InvalidateCurrentMeasure(ScoreView*) {}
UndoRecord* ViewHooks::BeginUndoStep(ScoreView*, std::uint8_t, std::uint8_t, std::uint8_t)
{
    return nullptr;
}
int ViewHooks::EndUndoStep(ScoreView*, std::uint8_t, std::uint8_t, std::uint8_t)
{
    return 0;
}
void ViewHooks::UpdatePageBar(ScoreView*) {}
void ViewHooks::SetViewLocation(ScoreView*, int, int) {}
void ViewHooks::SetViewLocationFromLocator(ScoreView*, const ObjectLocator*) {}
void ViewHooks::SetViewLocationInSystem(ScoreView*, ScoreSystem*, int, int) {}
void ViewHooks::SetViewLocationToPage(ScoreView*, ScorePage*) {}
void ViewHooks::SetViewLocationAtMouse(ScoreView*) {}
void ViewHooks::PushViewLocation(ScoreView*) {}
void ViewHooks::PopViewLocation(ScoreView*) {}
void ViewHooks::SaveViewLocation(ViewLocation*, ScoreView*) {}
void ViewHooks::RestoreViewLocation(ViewLocation*) {}
ScoreSystem* ViewHooks::SystemOfMeasure(ScoreView*, int)
{
    return nullptr;
}
ScoreSystem* ViewHooks::FindSystemOfMeasure(ScoreView*, int)
{
    return nullptr;
}
bool ViewHooks::IsLiveSystemOfPage(ScoreView*, const ScorePage*, const ScoreSystem*)
{
    return false;
}
int ViewHooks::VoiceOfObject(StaffMeasure*, ScoreView*, ScoreObject*)
{
    return 0;
}
void ViewHooks::MoveMouseTo(ScoreView*, int, int) {}
void ViewHooks::MoveMouseAndLocate(ScoreView*, int, int) {}
void ViewHooks::RepaintViewsSharingPages(ScoreView*) {}
void ViewHooks::MarkViewsLayoutStale(ScoreDocument*) {}
void ViewHooks::MarkViewsGripsStale(ScoreDocument*) {}
// The null scope may be handed back to the two functions below, whose defaults ignore it.
void* ViewHooks::OpenTrustedScope(ScoreView*)
{
    return nullptr;
}
void ViewHooks::RenewTrustedScope(void*, ScorePage**) {}
void ViewHooks::CloseTrustedScope(void*) {}

ViewHooks& ViewRequests()
{
    return *gHooks;
}

// The object is neither copied nor deleted here; it must outlive its registration.
ViewHooks* SetViewHooks(ViewHooks* hooks)
{
    // The defaults are reported as null, so the returned value can be passed back later to restore
    // the earlier state, whichever it was.
    ViewHooks* former = gHooks == &gDefaultHooks ? nullptr : gHooks;
    gHooks = hooks ? hooks : &gDefaultHooks;
    return former;
}
