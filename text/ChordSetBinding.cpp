#include "text/ChordSetBinding.h"

#include "model/ScoreDocument.h"

#include <cstdio>
#include <strings.h>

namespace
{
// The chord font's own file: older scores name it for the built-in set.
constexpr char kChordFontFile[] = "FRETWICK.CHD";
} // namespace

void LoadDocumentChordFile(ScoreDocument* document)
{
    if (!document)
        return;
    char* name = document->chordFileName;
    if (name[0] == '\0' || strcasecmp(name, kChordFontFile) == 0 ||
        strcasecmp(name, kBuiltInChordSet) == 0)
    {
        std::snprintf(name, ScoreDocument::kChordFileNameSize, "%s", kBuiltInChordSet);
        return;
    }
    // PENDING: a named set is searched for in the chord, program, score and
    // document folders; when it is missing the user is asked to find it or
    // is told the built-in set is used, the "ChordSymFilename" setting is
    // checked the same way, and the set's tables are loaded.
}
