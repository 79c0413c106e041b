#pragma once
// The number and bracket of a tuplet.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "signs/BracketLine.h"

#include <cstdint>
#include <new>

// PENDING: tuplet grouping and drawing come with the notes code.
class TupletObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Tuplet;

    TupletObject() : TextBearingObject(ObjectType::Tuplet) {}
    static TupletObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) TupletObject() : nullptr;
    }

    int KeepOnRest() override { return 1; }

    BracketLine bracket{};
};
