#pragma once
// Program-wide values and printer services that preparing a view DC reads.
#include "win/types.h"

#include <cstdint>

struct ViewDrawingState;

// Options "TextSpacingReference" and "SmoothScreen" (default 1), switched by
// the view commands.
extern std::uint8_t gTextSpacingReference;
extern std::uint8_t gSmoothScreen;
// The spacing option as it was when printing began, kept while the Print
// dialog is open: the page painter then shows the printable area.
extern std::uint8_t gPrintDialogSpacingReference;
// The rulers are shown in every view (view/Rulers.h).
extern std::uint8_t gRulersShown;
// The current device's resolution (the printer's while printing), kept by
// the zoom code; it starts at the screen's.
extern int gDeviceDpiX;
extern int gDeviceDpiY;
// The DirectDraw library and its entry point. There is no DirectDraw here:
// both stay null and views always paint through their plain drawing
// context (the off-screen bitmap path).
extern void* gDirectDrawLibrary;
extern void* gDirectDrawCreate;

// The information DC of the document's own printer (its DEVMODE), kept in
// the view only when it measures "123" with a positive size; null otherwise.
win::HDC OpenViewInfoDC(ViewDrawingState* view);
// As OpenViewInfoDC, also setting gTextSpacingReference to whether one was
// made; does nothing when enable is false.
win::HDC CreateViewInfoDC(ViewDrawingState* view, bool enable);
// Deletes the view's information DC, releasing the view DC first when it
// measures on it.
void DeleteViewInfoDC(ViewDrawingState* view);
