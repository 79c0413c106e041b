#pragma once
// Services the score window calls whose own code is not in the tree yet:
// key commands, the page bar, zoom and scrolling, rulers,
// drags, the clipboards and a few commands. Each keeps the least
// behaviour the window needs and names what the full version does; the
// real one replaces it under the same name.
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;

namespace pending
{

// The last stand-in that ran ("" before any), for tests that follow a
// command to the operation it reaches.
const char* LastStandIn();
void ClearLastStandIn();

// ---- clipboards and other operations ----
// PENDING: the dialogs with their own procedures that are not built yet
// (insert and delete pages, QuickFonts, measure
// numbering and hiding measure objects); the stand-in only notes
// the template id.
void RunDialog(ScoreView* view, int templateId);
int LastDialog();

} // namespace pending
