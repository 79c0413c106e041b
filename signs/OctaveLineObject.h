#pragma once
// An octave line over the notes it transposes.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "signs/BracketLine.h"

#include <cstdint>
#include <new>

// PENDING: octave line drawing and the transposition it plays come with the signs code.
class OctaveLineObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::OctaveLine;

    OctaveLineObject() : TextBearingObject(ObjectType::OctaveLine) {}
    static OctaveLineObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) OctaveLineObject() : nullptr;
    }

    int IsSpanner() override { return 1; }
    int CanAttachToPage() override { return 0; }

    BracketLine bracket{};
};
