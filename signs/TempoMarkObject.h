#pragma once
// A tempo mark with its playback tempo.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: tempo texts and the tempo changes they play come with the signs code.
class TempoMarkObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::TempoMark;

    explicit TempoMarkObject(ScoreDocument* = nullptr) : MidiSymbolObject(ObjectType::TempoMark) {}
    static TempoMarkObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) TempoMarkObject(document) : nullptr;
    }

    int KeepOnRest() override { return 1; }
    int CanAttachToPage() override { return 1; }
};
