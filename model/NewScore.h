#pragma once
// File New: an empty score from prepared settings, or a new score from a
// template file.
#include "model/DocumentSettings.h"
#include "win/types.h"

#include <cstdint>

// The settings of the next new score.
extern DocumentSettings gEditDocumentSettings;
// Set while the property pages edit the program's defaults: a new score
// then skips its set-up.
extern std::uint8_t gEditingDefaults;

class ScoreView;

// A margin of the program's frames: a BCD centimetre value above 0.
bool IsCentimetreMargin(std::int32_t value);

// gEditDocumentSettings back to the program's defaults (the New Manuscript
// dialog starts from them too).
void PrepareNewScoreSettings();
// The new score "untitled_NEW" (numbered when taken) from
// gEditDocumentSettings, or from gTemplateFile when gTemplateChosen is set.
// The pages take the program's margin frames and the first page's systems
// are placed and laid out between them. The parent window is disabled
// meanwhile. Null when it cannot be made.
ScoreView* NewScore(win::HWND parent);
ScoreView* NewScoreFromTemplate(win::HWND parent);
// The pages take the program's margin frames, and the first page's systems
// are placed and laid out between them.
void LayOutNewScorePages(ScoreView* view);
