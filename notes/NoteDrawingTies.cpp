/*
 * Collects the ties that end on a note into a fixed list for chord drawing, and forwards the
 * drawing of a continuation glyph with no extra argument.
 */
#include "notes/NoteDrawingTies.h"

#include "notes/TieObject.h"
#include "notes/TieTargets.h"
#include "notes/TimedObject.h"
#include "view/ScoreView.h"

int FindTieSources(TimedObject* note, ScoreView* view, TieSourceList* out)
{
    if (!out)
        return 0;
    out->count = 0;
    if (!note || !view || !view->document)
        return 0;
    TieLookupOnly lookup;
    TieLink* links = FindTieSources(view->document, note, view->location.staffIndex,
                                    view->location.measureIndex, note->Voice(view), 0);
    // Links beyond the list's capacity of eight are dropped. The needed values are copied out
    // first, because the chain is freed right after, so the caller's list owns nothing and
    // emptying it is enough.
    for (TieLink* link = links; link && out->count < TieSourceList::kCapacity; link = link->next)
        out->links[out->count++] =
            TieSourceLink{link->tie, link->measure, link->tie ? link->tie->startDy : 0};
    FreeTieLinks(links);
    return out->count > 0 ? 1 : 0;
}

void FreeTieLinks(TieSourceList* list)
{
    if (list)
        list->count = 0;
}

void DrawContinuationGlyph(ScoreObject* tie, ScoreView* view, int glyph, int x, int y)
{
    DrawContinuationGlyph(tie, view, glyph, x, y, nullptr);
}
