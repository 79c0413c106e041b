#pragma once
// A free MIDI event placed in the score.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: the MIDI Event dialog and the envelope editor come with the signs code.
class MidiEventObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::MidiEvent;

    explicit MidiEventObject(ScoreDocument* = nullptr) : MidiSymbolObject(ObjectType::MidiEvent) {}
    static MidiEventObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) MidiEventObject(document) : nullptr;
    }

    int KeepOnRest() override { return 1; }
};
