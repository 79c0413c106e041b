#pragma once
// A tie from a note to the notes it continues into.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

// PENDING: tie shapes, drawing and the tie flags of the notes come with the notes code.
class TieObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Tie;

    TieObject() : ScoreObject(ObjectType::Tie) {}
    static TieObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) TieObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int CanAttachToNote() override { return 1; }
};
