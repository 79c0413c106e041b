#pragma once
// An accent or articulation mark on a note.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: placement, flipping and playback of accents come with the notes code.
class AccentObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Accent;

    explicit AccentObject(ScoreDocument* = nullptr) : MidiSymbolObject(ObjectType::Accent) {}
    static AccentObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) AccentObject(document) : nullptr;
    }
};
