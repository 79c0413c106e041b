#pragma once
// The rectangle dragged out by the zoom tool.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

// PENDING: zoom marquee drawing and its zoom come with the view code.
class ZoomMarqueeObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::ZoomMarquee;

    ZoomMarqueeObject() : ScoreObject(ObjectType::ZoomMarquee) {}
    static ZoomMarqueeObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) ZoomMarqueeObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Page; }
};
