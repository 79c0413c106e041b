#pragma once
// The rectangle of a marquee selection.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

// PENDING: marquee selection, its commands and part extraction come with the view code.
struct SelectionGrip;
class ScoreView;

class MarqueeObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Marquee;

    MarqueeObject() : ScoreObject(ObjectType::Marquee) {}
    static MarqueeObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) MarqueeObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Page; }
    // PENDING: the marquee's six grips (corners and edges of its shown
    // rectangle); until then one invisible grip stands for it in the ring.
    SelectionGrip* MakeGrips(ScoreView* view) override;
};
