#pragma once
// A marker on the measure ruler.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class MeasureColumn;

// PENDING: marker drawing and dragging come with the text code.
class ArrowMarkerObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::ArrowMarker;

    explicit ArrowMarkerObject(MeasureColumn* owner = nullptr)
        : ScoreObject(ObjectType::ArrowMarker), column(owner)
    {
    }
    static ArrowMarkerObject* ConstructForFactory(void* memory, MeasureColumn* owner)
    {
        return memory ? new (memory) ArrowMarkerObject(owner) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int PaintsFirst() override { return 1; }

    MeasureColumn* column = nullptr;
};
