#pragma once
// The first shape of a new slur from the distance between its notes.
class ScoreView;
class SlurObject;
class TimedObject;

constexpr int kSlurReferenceWidth = 640;
constexpr int kSlurReferenceHeight = 224;

// Width, height (negative: above) and tangent of a slur whose notes lie
// distance units apart.
void SlurShapeForDistance(int distance, int* width, int* height, int* tangent);
// Fits the slur's shape to its length and stores it in both parts; 1.
int FitSlurShape(SlurObject* slur, ScoreView* view);
// A new slur pair from start to end, arching by gNewCurveVariant, its
// shape fitted; null (after a beep when memory ran out) when none is made.
SlurObject* InsertSlurBetween(ScoreView* view, TimedObject* start, TimedObject* end);
