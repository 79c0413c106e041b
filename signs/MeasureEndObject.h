#pragma once
// A measure-end bracket line with its label.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "signs/BracketLine.h"

#include <cstdint>
#include <new>

// PENDING: measure-end geometry and drawing come with the signs code.
class MeasureEndObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::MeasureEnd;

    MeasureEndObject() : TextBearingObject(ObjectType::MeasureEnd) {}
    static MeasureEndObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) MeasureEndObject() : nullptr;
    }

    int IsSpanner() override { return 1; }
    int CanAttachToPage() override { return 0; }

    BracketLine bracket{};
};
