#pragma once
// One syllable of a lyric line under a note.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: lyric entry, lines and extenders come with the notes code.
class LyricObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Lyric;

    explicit LyricObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::Lyric) {}
    static LyricObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) LyricObject(document) : nullptr;
    }
};
