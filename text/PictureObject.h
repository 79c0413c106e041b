#pragma once
// A picture placed on a page.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

// PENDING: image loading, drawing and the opaque flag come with the text code.
class PictureObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Picture;

    PictureObject() : ScoreObject(ObjectType::Picture) {}
    static PictureObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) PictureObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
};
