#pragma once
// The status-bar description of the object under the mouse: what it is,
// where it is anchored, and its main values.

class ScoreView;
struct SelectionGrip;

// The grip described last; compared only, never followed.
extern const SelectionGrip* gLastDescribedGrip;

void DescribeSelection(ScoreView* view, SelectionGrip* grip);
