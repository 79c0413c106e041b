#pragma once
// The first shape of a new slur from the distance between its notes.
class ScoreView;
class SlurObject;
class StaffMeasure;
class TimedObject;
namespace win
{
struct POINT;
}

constexpr int kSlurReferenceWidth = 640;
constexpr int kSlurReferenceHeight = 224;
constexpr int kSlurStartTangent = 150;

// Width, height (negative: above) and tangent of a slur whose notes lie
// distance units apart.
void SlurShapeForDistance(int distance, int* width, int* height, int* tangent);
// Fits the slur's shape to its length and stores it in both parts; 1.
int FitSlurShape(SlurObject* slur, ScoreView* view);
// A new slur pair from start to end, arching by gNewCurveVariant, its
// shape fitted; null (after a beep when memory ran out) when none is made.
SlurObject* InsertSlurBetween(ScoreView* view, TimedObject* start, TimedObject* end);
// The outer points and inner offsets of one part copied into the other.
void CopySlurShape(SlurObject* to, const SlurObject* from);
// Page points P0..P3 stored into a note-bound slur (P0, P1 from its note,
// P2, P3 from its partner's) and copied to the partner; the partner must
// have been found.
void StoreSlurPoints(SlurObject* slur, ScoreView* view, const win::POINT page[4]);
// A free slur of the view's staff measure starting at the mouse, arching
// by gNewCurveVariant; null when none is made.
SlurObject* InsertFreeSlur(ScoreView* view);
// The first note of the chord, in the voices first to last of the staff
// measure, whose anchor lies nearest the view's mouse point (the first of
// equally near ones); null when none lies nearer than 32,767 units.
TimedObject* NearestNoteToMouse(StaffMeasure* cell, ScoreView* view, int firstVoice, int lastVoice);
