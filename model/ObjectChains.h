#pragma once
// Linking, unlinking, finding and classifying objects in their chains.
#include <cstdint>

class ObjectList;
class ScoreDocument;
class ScoreObject;
class ScoreView;

ScoreObject* LastInChain(ScoreObject* object);
ObjectList* ListHeadOf(ScoreObject* object);
ScoreObject* OwnerOf(ScoreObject* object);
ScoreObject* OwningNoteOrRest(ScoreObject* object);
bool IsNoteOrRest(const ScoreObject* object);

void InsertChainBefore(ScoreObject* object, ScoreObject* chain);
void InsertChainAfter(ScoreObject* object, ScoreObject* chain);
void UnlinkObject(ScoreObject* object);

int ShouldDrawGreyed(ScoreObject* object, ScoreView* view);

ScoreObject* FindAttachedObject(ScoreObject* object, std::uint32_t typeId, int wholeChord);
ScoreObject* FindChordAttachmentByGlyph(ScoreObject* note, int glyph);
int InsertUniqueMark(ScoreObject* note, ScoreDocument* document, ScoreObject* mark);
