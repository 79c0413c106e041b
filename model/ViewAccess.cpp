/*
 * Lets model code question and move a view without knowing how views are built. Views() returns
 * the registered access, or a shared default object whose methods ignore the view they are given.
 * Its queries return null, zero, false or empty places, with voice visibility the exception, and
 * its commands do nothing apart from MakeUntitledName. Callers therefore need no check for a
 * registered access, but must be ready for null results.
 */
#include "model/ViewAccess.h"

#include <cstdio>

namespace
{
ViewAccess* gAccess = nullptr;
} // namespace

ViewAccess& Views()
{
    static ViewAccess none;
    return gAccess ? *gAccess : none;
}

// Ownership stays with the caller: the former access is handed back, not deleted, and must outlive
// any reference still in use.
ViewAccess* SetViewAccess(ViewAccess* access)
{
    ViewAccess* former = gAccess;
    gAccess = access;
    return former;
}

ScoreDocument* ViewAccess::Document(ScoreView*)
{
    return nullptr;
}
// The indexes are 0 here, which is also a valid first staff or measure, so test the pointers to
// tell whether there is a place.
ViewPlace ViewAccess::Place(ScoreView*)
{
    return {};
}
// Zero is no usable scale; check it before dividing by it.
int ViewAccess::Zoom(ScoreView*)
{
    return 0;
}
bool ViewAccess::InScrollView(ScoreView*)
{
    return false;
}
win::POINT ViewAccess::ScrollOrigin(ScoreView*)
{
    return {};
}
ScoreSystem* ViewAccess::ScrollSystem(ScoreView*)
{
    return nullptr;
}
win::HWND ViewAccess::Window(ScoreView*)
{
    return nullptr;
}
SelectionGrip* ViewAccess::FocusGrip(ScoreView*)
{
    return nullptr;
}
bool ViewAccess::Dragging(ScoreView*)
{
    return false;
}
win::POINT ViewAccess::MousePoint(ScoreView*)
{
    return {};
}
int ViewAccess::CurrentVoice(ScoreView*)
{
    return 0;
}
// True, unlike the other yes-or-no defaults: without a view nothing hides a voice, so code that
// skips hidden voices still handles all of them.
bool ViewAccess::IsVoiceVisible(ScoreView*, int)
{
    return true;
}
// The object is not searched for; the answer matches the default CurrentVoice.
int ViewAccess::VoiceOfObject(StaffMeasure*, ScoreView*, ScoreObject*)
{
    return 0;
}
void ViewAccess::SetLocation(ScoreView*, int, int) {}
void ViewAccess::SetLocationIndexes(ScoreView*, int, int) {}
void ViewAccess::SetLocationVoice(ScoreView*, int) {}
void ViewAccess::SelectNotesInRect(ScoreView*, const win::RECT*, int) {}
void ViewAccess::SetLocationToPage(ScoreView*, ScorePage*) {}
void ViewAccess::SetLocationToSystem(ScoreView*, ScoreSystem*, int) {}
void ViewAccess::SetLocationFromLocator(ScoreView*, const ObjectLocator*) {}
ScoreSystem* ViewAccess::FindSystemOfMeasure(ScoreView*, int)
{
    return nullptr;
}
void ViewAccess::SetCurrentPage(ScoreView*, ScorePage*) {}
void ViewAccess::LocateAtPoint(ScoreView*, const win::POINT*) {}
void ViewAccess::SetMousePoint(ScoreView*, const win::POINT&) {}
void ViewAccess::SetHomeZoom(ScoreView*) {}
void ViewAccess::SwitchToPageView(ScoreView*) {}
void ViewAccess::SwitchToScrollView(ScoreView*) {}
void ViewAccess::SaveLocation(ScoreView*) {}
void ViewAccess::RestoreLocation(ScoreView*) {}
void ViewAccess::PushLocation(ScoreView*) {}
void ViewAccess::PopLocation(ScoreView*) {}
// The locator is not written, so a caller that reads it afterwards must have initialized it.
void ViewAccess::LocatorAtView(ObjectLocator*, ScoreView*) {}
// EndUndoStep calls this before it compares the pool, so layout changes made by an override belong
// to the step.
void ViewAccess::RelayoutIfStale(ScoreView*) {}
void ViewAccess::MarkGripsStale(ScoreView*) {}
void ViewAccess::EndDrag(ScoreView*) {}
void ViewAccess::EndDragAndFinish(ScoreView*) {}
void ViewAccess::ReleaseSurfaces(ScoreView*) {}
void ViewAccess::AddInvalidCoords(ScoreView*, int, int, int, int, int) {}
void ViewAccess::AddInvalidRect(ScoreView*, const win::RECT*) {}
bool ViewAccess::InvalidationSuspended()
{
    return false;
}
SelectionGrip* ViewAccess::FindObjectGrip(ScoreView*, ScoreObject*)
{
    return nullptr;
}
void ViewAccess::UpdateObjectGrips(ScoreView*, ScoreObject*, int, int) {}
void ViewAccess::UnlinkGrip(SelectionGrip*) {}
void ViewAccess::FreeGripChain(SelectionGrip*) {}
win::HCURSOR ViewAccess::ToolCursor()
{
    return nullptr;
}
int ViewAccess::StaffPinned()
{
    return 0;
}
int ViewAccess::SystemPinned()
{
    return 0;
}
bool ViewAccess::DrawingOldMetafile()
{
    return false;
}
bool ViewAccess::DrawingToTarget()
{
    return false;
}
bool ViewAccess::MarqueeCommandActive()
{
    return false;
}
// Null here means that no view was made, and callers must handle it before using the result.
ScoreView* ViewAccess::NewView(const DocumentSettings&, const char*)
{
    return nullptr;
}
void ViewAccess::CloseView(ScoreView*) {}
ScoreView* ViewAccess::NewScratchView(ScoreDocument*)
{
    return nullptr;
}
void ViewAccess::FreeScratchView(ScoreView*) {}
ScoreView* ViewAccess::ViewOfPath(const char*)
{
    return nullptr;
}
void ViewAccess::Activate(ScoreView*) {}
// Copies the name without adding a number. The result is cut to fit and terminated: "untitled" in
// 8 bytes becomes "untitle". A null name gives an empty text, and a null or zero-sized buffer is
// left alone.
void ViewAccess::MakeUntitledName(const char* name, char* out, std::size_t size)
{
    if (out && size)
        std::snprintf(out, size, "%s", name ? name : "");
}
void ViewAccess::SetDocumentTitle(ScoreDocument*, const char*) {}
void ViewAccess::ClearScoreClipboard() {}
bool ViewAccess::IsClipboardView(ScoreView*)
{
    return false;
}
void ViewAccess::UpdatePageBar(ScoreView*) {}
void ViewAccess::UpdateScrollRanges(ScoreView*) {}

// No handles are built, so there is no chain for the caller to free.
SelectionGrip* ViewAccess::MakeBarlineGrips(ScoreView*, ScoreObject*, int)
{
    return nullptr;
}
void ViewAccess::DuplicateMeasureIntoNext(ScoreDocument*, ScoreView*, int) {}
