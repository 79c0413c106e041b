#pragma once
// A straight line, arrow or simulated barline.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

// PENDING: line drawing, grips and dialogs come with the text code.
class LineObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Line;

    LineObject() : ScoreObject(ObjectType::Line) {}
    static LineObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) LineObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return &anchor; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }

    AnchoredPosition anchor{};
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint8_t reserved = 0;
    std::uint8_t style = 0;
    std::uint8_t width = 0;
};
