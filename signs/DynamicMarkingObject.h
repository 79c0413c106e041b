#pragma once
// A dynamic marking with its playback level.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: dynamic placement and the velocity it sets come with the signs code.
class DynamicMarkingObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::DynamicMarking;

    explicit DynamicMarkingObject(ScoreDocument* = nullptr)
        : MidiSymbolObject(ObjectType::DynamicMarking)
    {
    }
    static DynamicMarkingObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) DynamicMarkingObject(document) : nullptr;
    }

    int KeepOnRest() override { return 1; }
};
