#include "midi/ChordTieServices.h"

// PENDING: the tie code makes a tie object from every note of the chord
// whose tie-starts flag is set to the notes it continues into; until it is
// wired in, the notes keep their tie flags and no tie object is made.
void RebuildChordTies(ScoreView*, ScoreObject*, int)
{
}
