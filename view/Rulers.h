#pragma once
// The rulers along a view's top and left edges: inch or centimetre marks at
// the view's zoom and a cursor line in each that follows the mouse.
#include "win/types.h"

class ScoreView;

constexpr char kTopRulerClass[] = "TopRulerClass";
constexpr char kLeftRulerClass[] = "LeftRulerClass";

// Thickness in pixels of the top ruler (height) and left ruler (width).
extern int gTopRulerThickness;
extern int gLeftRulerThickness;

// Where the marks of a ruler of thickness t stop, in pixels from its outer
// edge (a whole-unit mark runs to 0).
struct RulerTicks
{
    int half;
    int quarter;
    int eighth;
    int sixteenth;
    int thirtySecond;
};
RulerTicks ComputeRulerTicks(int thickness);
// From the screen's pixels per inch: a fifth of an inch each.
void ComputeRulerThickness();

void RefreshRulers(ScoreView* view);
void RefreshTopRuler(ScoreView* view);
void RefreshLeftRuler(ScoreView* view);
// Flips gRulersShown and shows or hides the rulers of every score view.
void ToggleRulersAllViews(ScoreView* view);
// Moves both cursor lines to the mouse.
void UpdateRulerCursors(ScoreView* view);

win::LRESULT TopRulerWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                             win::LPARAM lParam);
win::LRESULT LeftRulerWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam);

void PaintTopRulerInches(ScoreView* view, win::HDC dc);
void PaintLeftRulerInches(ScoreView* view, win::HDC dc);
void PaintTopRulerCentimetres(ScoreView* view, win::HDC dc);
void PaintLeftRulerCentimetres(ScoreView* view, win::HDC dc);
