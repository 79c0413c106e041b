#pragma once
// A pedal down or up mark.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: pedal drawing and its controller messages come with the signs code.
class PedalMarkObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::PedalMark;

    explicit PedalMarkObject(ScoreDocument* = nullptr) : MidiSymbolObject(ObjectType::PedalMark) {}
    static PedalMarkObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) PedalMarkObject(document) : nullptr;
    }

    int KeepOnRest() override { return 1; }
};
