#pragma once
// A box.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

// PENDING: box geometry, drawing and dialogs come with the text code.
class BoxObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Box;

    BoxObject() : ScoreObject(ObjectType::Box) {}
    static BoxObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) BoxObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int PaintsFirst() override { return 1; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
};
