#pragma once
// The "MIDI Wave Editor": a window of its own class in which the user drags
// the seven control points of an envelope's two cubic curves. It disables
// its owner dialog while open; OK writes words 2 to 15 of the envelope back.
#include "win/gdi.h"
#include "win/types.h"

#include <cstdint>

constexpr const char* kEnvelopeEditorClass = "EditMIDIWave";
constexpr int kEnvelopeEditorTitleString = 1005;
constexpr int kEnvelopeEditorOkString = 1006;
constexpr int kEnvelopeEditorCancelString = 1007;
// A press hits a point closer than this in x and in y (logical units).
constexpr int kEnvelopeHitDistance = 192;
constexpr int kEnvelopeFlattenDepth = 6;

// Opens the editor on the 32-byte envelope and returns at once; nothing
// opens when memory, the class or the window cannot be had.
void OpenEnvelopeEditor(win::HWND owner, std::uint8_t* envelope, int start, int scale);
win::LRESULT EnvelopeWndProc(win::HWND window, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam);

// The editor's mapping on a context of the window: one pixel is
// max(16384 / width, 1) units, logical (-4096, 0) at the left middle.
void ApplyEnvelopeMapping(win::HDC dc, win::HWND window);
void DrawEnvelopeScale(win::HDC dc);
void DrawEnvelopeHandles(win::HDC dc);
void DrawEnvelopeCurve(win::HDC dc);
// Appends to out[count] the end points of the 2^(6 - depth) pieces of a
// cubic curve, halving with arithmetic shifts; pieces with a midpoint
// coordinate above 32767 are left out.
void FlattenEnvelopePiece(const win::POINT piece[4], int depth, win::POINT* out, int& count);

// The open editor's window and its eight working points, or null.
win::HWND EnvelopeEditorWindow();
const win::POINT* EnvelopeEditorPoints();
