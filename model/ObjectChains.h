#pragma once
// Linking, unlinking, finding and classifying objects in their chains.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>

class ObjectList;
class ScoreDocument;
class ScoreView;

ScoreObject* LastInChain(ScoreObject* object);
ObjectList* ListHeadOf(ScoreObject* object);
ScoreObject* OwnerOf(ScoreObject* object);
ScoreObject* OwningNoteOrRest(ScoreObject* object);
// Inline: the chord walks of playback and layout ask it of every neighbour.
inline bool IsNoteOrRest(const ScoreObject* object)
{
    return object && (object->typeId == ObjectType::Note || object->typeId == ObjectType::Rest);
}

void InsertChainBefore(ScoreObject* object, ScoreObject* chain);
void InsertChainAfter(ScoreObject* object, ScoreObject* chain);
void UnlinkObject(ScoreObject* object);

int ShouldDrawGreyed(ScoreObject* object, ScoreView* view);

ScoreObject* FindAttachedObject(ScoreObject* object, std::uint32_t typeId, int wholeChord);
// Accent glyphs that one chord may carry more than once.
bool IsRepeatableAccent(int glyph);
ScoreObject* FindChordAttachmentByGlyph(ScoreObject* note, int glyph);
int InsertUniqueMark(ScoreObject* note, ScoreDocument* document, ScoreObject* mark);
