#pragma once
// An ellipse.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

// PENDING: ellipse geometry, drawing and dialogs come with the text code.
class EllipseObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Ellipse;

    EllipseObject() : ScoreObject(ObjectType::Ellipse) {}
    static EllipseObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) EllipseObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int PaintsFirst() override { return 1; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
};
