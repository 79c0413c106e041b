#pragma once
// The first shape of a new slur from the distance between its notes.
class ScoreView;
class SlurObject;

constexpr int kSlurReferenceWidth = 640;
constexpr int kSlurReferenceHeight = 224;

// Width, height (negative: above) and tangent of a slur whose notes lie
// distance units apart.
void SlurShapeForDistance(int distance, int* width, int* height, int* tangent);
// Fits the slur's shape to its length and stores it in both parts; 1.
int FitSlurShape(SlurObject* slur, ScoreView* view);
