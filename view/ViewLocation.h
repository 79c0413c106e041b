#pragma once
// Keeping a view's location (page, system, staff, measure, voice)
// consistent with the layout, and finding pages and systems of measures.
#include "model/DocumentQueries.h"
#include "render/ViewHooks.h"

#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScoreObject;
class ScorePage;
class ScoreSystem;
class ScoreView;
struct ViewLocation;

// While set, the measure-at-point query keeps the view's current column
// (gSystemPinned keeps its system).
extern std::uint8_t gMeasurePinned;
// While above 0, normalising does not select the staff's font metrics.
extern int gStaffMetricsFrozen;
// Set by the main palette while Notes is the main tool; the staff under a
// point then favours the current staff.
extern std::uint8_t gNotesToolIsMain;

// The most measures a scroll view shows at once.
constexpr int kScrollWindowMeasures = 24;

// While one lives and no page is freed, the pages the view's location names
// are taken as live without walking the page chain: painting frees no page,
// and every page it puts into the location comes from the live chain. It
// drops stale pointers once when it starts.
class TrustedPageScope
{
  public:
    explicit TrustedPageScope(ScoreView* view);
    ~TrustedPageScope();
    TrustedPageScope(const TrustedPageScope&) = delete;
    TrustedPageScope& operator=(const TrustedPageScope&) = delete;

    // After pages were freed inside the scope: checks the view's location,
    // its layout page, its saved locations and *also (nulled when stale)
    // once against the page chain, then trusts the view's pages again.
    // Pointers to pages kept anywhere else must not be used after it.
    void Renew(ScorePage** also = nullptr);

  private:
    ScoreView* view_ = nullptr;
    ScoreView* outerView_;
    std::uint32_t outerSerial_;
};

void SaveViewLocation(ViewLocation* record, ScoreView* view);
// Puts a saved location back into its view, once.
void RestoreViewLocation(ViewLocation* record);
// Repairs the location: right types, indices that agree with the objects,
// the measure within the system (up to one past it, or within a window of
// kScrollWindowMeasures when window is 1), voice 0-3.
void NormalizeViewLocation(ScoreView* view, const ViewLocation* previous, int window);

void SetViewLocationInSystem(ScoreView* view, ScoreSystem* system, int staffIndex,
                             int measureIndex);
void SetViewLocationToSystem(ScoreView* view, ScoreSystem* system, int measureIndex);
void SetViewLocationToPage(ScoreView* view, ScorePage* page);
void ResetViewLocation(ScoreView* view, ScorePage* page, int byPosition, int staffIndex,
                       int measureIndex);
// The location from the insertion point.
void SetViewLocationAtMouse(ScoreView* view);

ScoreSystem* SystemOfMeasure(ScoreView* view, int measure);
ScoreSystem* FindSystemOfMeasure(ScoreView* view, int measure);

// The note or rest of the voice in the current staff measure nearest the
// insertion point, searched in growing boxes; null when none is close.
ScoreObject* HitTestVoice(ScoreView* view, int voice);
// The current voice first, then the other visible voices.
ScoreObject* HitTestNoteOrRest(ScoreView* view);
