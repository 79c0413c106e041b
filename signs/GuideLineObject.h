#pragma once
// A page guide that objects snap to.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: guide drawing and dragging out of the rulers come with the signs code.
class GuideLineObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::GuideLine;

    explicit GuideLineObject(ScoreDocument* = nullptr) : ScoreObject(ObjectType::GuideLine) {}
    static GuideLineObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) GuideLineObject(document) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int PaintsFirst() override { return 1; }

    std::uint8_t vertical = 0;
    std::int32_t position = 0;
};
