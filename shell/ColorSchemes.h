#pragma once
// The program's two colour schemes: the fixed colours (gCustomColors,
// render/ColorSchemeMaking.h) and one made from the system colours.
// gColors (render/DrawingModesColors.h) is a copy of one of them; only the
// scheme built last holds live pens and brushes. The system scheme is
// gSystemScheme, since gSystemColors is the option choosing it.
#include "render/ColorSchemeMaking.h"

class ScoreView;

extern ColorScheme gSystemScheme;

inline constexpr int kSystemSlots = 10;

// The system colour index of each slot, adjusted so that no two slots share
// a colour; colours holds the count system colours read.
void ChooseSystemSlots(const win::COLORREF* colours, int count, int (&slots)[kSystemSlots]);

void BuildFixedColors();
void BuildSystemColors();
void FreeSystemColors();
void UseFixedColors();
void UseSystemColors();
// Sets "UsePattern" and rebuilds the current scheme's page background.
void SetBackgroundPattern(ScoreView* view, bool on);
