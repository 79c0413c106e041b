#pragma once
// A bracket line over a run of notes.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "signs/BracketLine.h"

#include <cstdint>
#include <new>

// PENDING: wickette geometry and drawing come with the signs code.
class WicketteObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Wickette;

    WicketteObject() : ScoreObject(ObjectType::Wickette) {}
    static WicketteObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) WicketteObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int IsSpanner() override { return 1; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }
    int KeepOnRest() override { return 1; }

    BracketLine bracket{};
};
