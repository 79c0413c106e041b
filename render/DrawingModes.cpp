/*
 * Puts a view's DC into one of five scheme-based drawing modes and back again. A mode is a row of
 * colour-scheme entry numbers with a mix mode; SetSchemeMode looks the entries up in the current
 * scheme, and SetDrawMode selects them and keeps the previous values in the caller's record.
 * RestoreDrawMode replays that record, so nested modes must be undone last set first.
 * GreyedDrawScope ties such a pair of calls to a scope.
 */
#include "render/DrawingModes.h"

#include "render/DrawingModesColors.h"
#include "render/ViewDrawingState.h"

namespace
{

// The numbers count through the whole scheme, not one array: greyed pen 15 is pens[15 - 10] =
// pens[5], and brush 28 is brushes[28 - 23] = brushes[5].
struct ModeEntries
{
    int colour;
    int pen;
    int brush;
    int mixMode;
};

constexpr ModeEntries kErase{0, 10, 23, win::R2_COPYPEN};
constexpr ModeEntries kNormal{1, 11, 24, win::R2_COPYPEN};
constexpr ModeEntries kGreyed{2, 15, 28, win::R2_COPYPEN};
constexpr ModeEntries kPlayback{3, 13, 26, win::R2_COPYPEN};
// With XOR mixing, drawing the same shape a second time puts the pixels back.
constexpr ModeEntries kXor{4, 19, 32, win::R2_XORPEN};

SavedDrawMode* SetSchemeMode(ViewDrawingState* view, SavedDrawMode* saved, const ModeEntries& mode)
{
    const ColorScheme& scheme = CurrentColors();
    return SetDrawMode(view, saved, mode.mixMode, scheme.Brush(mode.brush), scheme.Pen(mode.pen),
                       scheme.Colour(mode.colour));
}

} // namespace

SavedDrawMode* SetDrawMode(ViewDrawingState* view, SavedDrawMode* saved, int mixMode, win::HBRUSH brush,
                           win::HPEN pen, win::COLORREF textColour)
{
    // With either pointer null nothing is set and the record stays unfilled.
    if (!view || !saved)
        return saved;
    ViewDrawingState::EnsureViewDC(view);
    DrawingContext& dc = view->viewDC;
    saved->mixMode = dc.SetROP2(mixMode);
    saved->brush = dc.SelectObject(brush);
    saved->pen = dc.SelectObject(pen);
    saved->textColour = dc.SetTextColor(textColour);
    return saved;
}

void RestoreDrawMode(ViewDrawingState* view, const SavedDrawMode* saved)
{
    if (!view || !saved)
        return;
    DrawingContext& dc = view->viewDC;
    dc.SetROP2(saved->mixMode);
    // A null handle is skipped, which leaves the present brush selected.
    if (saved->brush)
        dc.SelectObject(saved->brush);
    if (saved->pen)
        dc.SelectObject(saved->pen);
    dc.SetTextColor(saved->textColour);
}

SavedDrawMode* SetEraseDrawMode(ViewDrawingState* view, SavedDrawMode* saved)
{
    return SetSchemeMode(view, saved, kErase);
}

SavedDrawMode* SetNormalDrawMode(ViewDrawingState* view, SavedDrawMode* saved)
{
    return SetSchemeMode(view, saved, kNormal);
}

SavedDrawMode* SetGreyedDrawMode(ViewDrawingState* view, SavedDrawMode* saved)
{
    return SetSchemeMode(view, saved, kGreyed);
}

SavedDrawMode* SetPlaybackDrawMode(ViewDrawingState* view, SavedDrawMode* saved)
{
    return SetSchemeMode(view, saved, kPlayback);
}

SavedDrawMode* SetXorDrawMode(ViewDrawingState* view, SavedDrawMode* saved)
{
    return SetSchemeMode(view, saved, kXor);
}

GreyedDrawScope::GreyedDrawScope(ViewDrawingState* view, win::HDC output, bool greyed)
    : view_(greyed ? view : nullptr)
{
    // Not greyed: view_ and output_ stay null, so the destructor has nothing to restore.
    if (!view_)
        return;
    SetGreyedDrawMode(view_, &saved_);
    const DrawingContext& dc = view_->viewDC;
    // Only a third DC needs its own colour; the view's pair has just received it from
    // SetGreyedDrawMode.
    if (output && output != dc.outputDC() && output != dc.attributeDC())
    {
        output_ = output;
        outputInk_ = win::SetTextColor(output_, CurrentColors().Colour(kGreyed.colour));
    }
}

GreyedDrawScope::~GreyedDrawScope()
{
    if (output_)
        win::SetTextColor(output_, outputInk_);
    if (view_)
        RestoreDrawMode(view_, &saved_);
}
