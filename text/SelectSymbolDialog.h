#pragma once
// "Select Symbol" (892): one character of a QuickFont or a WinFont chosen
// from a 16 x 16 grid for a text line that shows a single symbol.
#include "render/Fonts.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
class TextBearingObject;

// The object the dialog fills (set by the caller).
extern TextBearingObject* gSymbolTarget;
// The character and the QuickFont last chosen (character 0: none yet).
extern std::uint8_t gLastSymbolChar;
extern std::uint8_t gLastSymbolQuickFont;

// Runs dialog 892 over the choice: on OK gSymbolTarget takes the character
// as its glyph and the font's table and slot, and the choice the font.
// kFontDialogOk, or kFontDialogCancel (also without a view, a target or a
// choice).
int RunSelectSymbolDialog(ScoreView* view, FontChoice* choice);

// Per-character black boxes of a font at the grid's cell height.
struct SymbolMetrics
{
    int baseHeight = 0; // B: the cell height - 2 when measured
    int tallest = 0;    // M: 0 when there are no metrics
    std::int16_t widths[256] = {};
    std::int16_t heights[256] = {};
};
// Measures the face's characters for cells of that height; no metrics for
// a font that is not TrueType or whose characters all measure 0 high. The
// music font's related signs share the largest box of their range.
void MeasureSymbolFont(win::HDC dc, const win::LOGFONTA& font, int cellHeight, SymbolMetrics* metrics);
// Draws one character scaled into the rectangle: each character filling
// the cell (scaleEach, for fonts of character set 2 or more) or at the
// font's common scale; centred on its black box when there are metrics,
// else standing on the middle of the lower edge.
void DrawSymbolCell(win::HDC dc, const win::LOGFONTA& font, const SymbolMetrics& metrics, int character,
                    const win::RECT& rect, bool scaleEach, int padding, win::COLORREF colour);
