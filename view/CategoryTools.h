#pragma once
// The tool handlers that live with the palettes: the category buttons of
// the main palette, the Slur and Tie variants, the Notes palette's
// note/rest switch and its heads, dots and grace buttons, the margin and
// ruler tools, and the tool that joins staves with brackets, braces and
// through-drawn barlines.
#include "view/ToolPalette.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
class Staff;
class TimedObject;

// The arrow cursor (gArrowCursor), loaded on first use.
win::HCURSOR ArrowCursor();

// The palette whose selected button gives the curve variant (MGTool).
extern ToolPalette* gCurvePalette;
// How the A key cycles a tool's variants (ToolKeyToggle; tests put in their own).
using ToolKeyToggleFunction = int (*)(ScoreView* view, win::UINT message, win::WPARAM wParam,
                                      ToolPalette* palette, int a, int b, int c);
extern ToolKeyToggleFunction gToolKeyToggle;

// Category buttons of the main palette: phase 0 shows the record's
// sub-palette and keeps it open after picks; phase 1 makes the arrow the
// tool cursor and passes the event on. Every phase gives 0.
int StaffToolsCategoryHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                              win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int GraphicsCategoryHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int TextCategoryHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                        win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int PerformanceCategoryHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                               win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int BarlineCategoryHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                           win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// gNewCurveVariant from the curve palette's selected button: Slur and Tie
// give 0, their second variants 1, anything else leaves it.
void SyncCurveToolVariant();
// The Slur and Tie alternates: tells the view which variant a curve being
// edited takes. 1.
int CurveVariantToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// Notes button 0: switches the Notes palette between notes and rests. 1.
int NoteRestToggleHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                          win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// Notes button 7: a click sets the head chosen in the Heads palette (its
// default when the note has it already); Ctrl for the whole chord, Alt for
// the second set of heads.
int NoteHeadToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                        win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// The work of a click of the heads and dots buttons on a note or rest.
int SetClickedNoteHead(ScoreView* view, TimedObject* object, const ToolRecord* tool, bool alt,
                       bool wholeChord);
int SetClickedNoteDots(ScoreView* view, TimedObject* object, const ToolRecord* tool);
// Notes button 8 (one, two or three dots by its variant): a click sets the
// chord's dots, or takes them off when it has that many; later notes of
// the voice move by the change of length.
int DotsToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// Notes button 10: the A key switches the grace variants; the rest of the
// events are consumed with the arrow cursor.
int GraceNoteToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// Staff Tools buttons 1 and 0: arm the ruler (kind 12) and the margins
// (kind 13); their work is done by the edit handler and the grips.
int MeasureRulerToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int MoveMarginsToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                           win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// Staff Tools buttons 7 (brackets) and 8 (braces); Ctrl joins barlines.
int SystemBracketToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                             win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The toggles at the view's current staff and the insertion point. Each
// opens its undo step only for a change: a beep or a hint leaves none.
// 1 when something changed.
int ToggleSystemBracket(ScoreView* view);
int ToggleSystemBrace(ScoreView* view);
int ToggleBarJoin(ScoreView* view);
// The same with the staff step of the mouse given (counted from the bottom
// line, negative upwards).
int ToggleSystemBracketAt(ScoreView* view, int staff, int step);
int ToggleSystemBraceAt(ScoreView* view, int staff, int step);
int ToggleBarJoinAt(ScoreView* view, int staff, int step);

// The fields of a staff the bracket tool changes.
int StaffBracketState(const Staff* staff);
int StaffBraceState(const Staff* staff);
int StaffBarJoin(const Staff* staff);
