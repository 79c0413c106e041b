#pragma once
// Conversions between anchored positions and page points.
#include "model/AnchoredPosition.h"
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>

class ScoreObject;
class ScoreView;
struct ObjectLocator;

// The page's y origin and the coarse step of the page form, in layout units;
// the old-style metafile picture of a page area is drawn raised.
constexpr int kPageOriginY = -30720;
constexpr int kCoarseUnit = 128;
constexpr int kOldMetafileRaise = 28672;

void PagePositionsToPoints(ScoreView* view, win::POINT* points, const AnchoredPosition* positions,
                           int count);
void PointsToPagePositions(ScoreView* view, AnchoredPosition* positions, const win::POINT* points,
                           int count);

// The note form; each returns the note, or null (nothing converted).
ScoreObject* NotePositionToPoint(ScoreView* view, win::POINT* point,
                                 const AnchoredPosition* position, ScoreObject* note,
                                 int fromStaffLine);
ScoreObject* PointToNotePosition(ScoreView* view, AnchoredPosition* position,
                                 const win::POINT* point, ScoreObject* note, int fromStaffLine);
ScoreObject* PointsToNotePositions(ScoreView* view, ScoreObject* object,
                                   AnchoredPosition* positions, const win::POINT* points,
                                   int count);

// The staff-measure form (60): a tick and an offset from the tick's x.
// Both move the view while they work and put it back.
void MeasurePositionsToPage(ScoreView* view, win::POINT* points, const AnchoredPosition* positions,
                            int count);
void PagePointsToMeasurePositions(ScoreView* view, ObjectLocator* locator,
                                  AnchoredPosition* positions, const win::POINT* points, int count);
// The staff and column form (61, 62): an offset from the measure's start.
void StaffPositionsToPoints(ScoreView* view, win::POINT* points, const AnchoredPosition* positions,
                            int count);
void PointsToStaffPositions(ScoreView* view, ObjectLocator* locator, AnchoredPosition* positions,
                            const win::POINT* points, int count);

// The tick on the 16-tick grid of the view's current measure nearest to a
// page x, and the same for an x relative to the measure's tick origin.
std::uint16_t TickAtX(ScoreView* view, int x);
std::uint16_t TickAtMeasureX(ScoreView* view, int dx);

// Points relative to the view's current measure's tick origin and staff
// (dy at 100 %) to page points, and back.
void MeasurePointsToPage(ScoreView* view, win::POINT* points, int count);
void PointsToMeasureRelative(ScoreView* view, win::POINT* points, int count);
// Adds the tick origin of the locator's measure, the system's x and the
// locator's staff y to every point.
void LocatorPointsToPage(ScoreView* view, const ObjectLocator* locator, win::POINT* points,
                         int count);
// A position callback that does nothing.
void IgnorePositionHook(ObjectValue, ObjectValue, ObjectValue, ObjectValue, ObjectValue,
                        ObjectValue);

// By owner kind; other kinds leave points and positions as they are.
void AnchoredPositionsToPoints(ScoreView* view, int ownerKind, win::POINT* points,
                               const AnchoredPosition* positions, int count);
void PointsToAnchoredPositions(ScoreView* view, ObjectLocator* locator, int ownerKind,
                               AnchoredPosition* positions, const win::POINT* points, int count);
