#pragma once
// View services the model calls: voices, invalidation, the view's location
// and its grips.
#include "render/ViewHooks.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreObject;
class ScorePage;
class ScoreSystem;
class ScoreView;
class StaffMeasure;
struct ObjectLocator;
struct SelectionGrip;

// The current tool's cursor.
extern win::HCURSOR gToolCursor;
extern std::uint8_t gMarqueeCommandActive;
// The zoom step a new view starts at (at least 5).
extern std::uint8_t gHomeZoom;
// A pending zoom centre; an x of kNoZoomCentre means none.
constexpr int kNoZoomCentre = -32767;
extern win::POINT gPendingZoomCentre;

// The voice 0 to 3 whose list holds the object's chain in the staff
// measure, else the view's current voice.
int VoiceOfObject(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object);
void AddInvalidRect(ScoreView* view, const win::RECT* rect);

// Makes the locator's place (page, system, measure, staff, voice, point)
// the view's location; a staff above the count gives the last staff, a
// measure above the count + 1 the last measure.
void SetViewLocationFromLocator(ScoreView* view, const ObjectLocator* locator);
// Moves the location to the staff and measure, on the page and system
// that show the measure (staff below 1 gives 1, above the count the count;
// measure below 0 gives 1, above the count + 1 the count), then normalises.
void SetViewLocation(ScoreView* view, int staffIndex, int measureIndex);
// Whether the system is still a live system of the live page (edits may have
// freed what a saved location points at).
bool IsLiveSystemOfPage(ScoreView* view, const ScorePage* page, const ScoreSystem* system);
// Saves the location with the insertion point on the view's stack (eight
// deep; a push onto a full stack is lost) and puts it back.
void PushViewLocation(ScoreView* view);
void PopViewLocation(ScoreView* view);


// These set the stale flags of the document's main view and of every other
// view whose layout page overlaps the main view's.
void MarkViewsGripsStale(ScoreDocument* document);
void MarkViewsLayoutStale(ScoreDocument* document);
// Marks the view's grips and systems stale and invalidates it whole, and the
// same for every other view of the document whose page overlaps it.
void RepaintViewsSharingPages(ScoreView* view);
