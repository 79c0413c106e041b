#include "notes/TieServices.h"

#include "model/ObjectChains.h"
#include "notes/TimedObject.h"

void RemoveNoteTie(ScoreView*, ScoreObject* note, int)
{
    if (IsNoteOrRest(note))
        static_cast<TimedObject*>(note)->tieStarts = 0;
}

void DetachTieEnd(ScoreView*, ScoreObject* note, int, int)
{
    if (!IsNoteOrRest(note))
        return;
    auto* t = static_cast<TimedObject*>(note);
    t->tieEnds = 0;
    t->tieHiddenAccidental = 0;
}
