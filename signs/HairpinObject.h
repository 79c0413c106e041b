#pragma once
// A crescendo or diminuendo wedge.
#include "model/MidiMessage.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: wedge geometry, drawing and its gradual playback come with the signs code.
class HairpinObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Hairpin;

    explicit HairpinObject(ScoreDocument* = nullptr) : ScoreObject(ObjectType::Hairpin) {}
    static HairpinObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) HairpinObject(document) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int IsSpanner() override { return 1; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToNote() override { return 1; }
    int KeepOnRest() override { return 1; }

    MidiMessage message{};
};
