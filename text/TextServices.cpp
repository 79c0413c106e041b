#include "text/TextServices.h"

#include "text/PageMarginObject.h"

PageMarginObject gLeftPageMargins;
PageMarginObject gRightPageMargins;

void FreeChordDefinitionTables() {}

// PENDING: the chord symbols give the keys of the chord symbol in force at
// the note (its root, type and bass as MIDI keys, at most max); until they
// exist no chord is in force.
int ChordKeysAtNote(TimedObject*, ScoreView*, int, int, int*, int)
{
    return 0;
}
