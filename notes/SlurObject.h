#pragma once
// A slur between notes.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: drawing, curve shape, grips and the file record of slurs come with the notes code.
class SlurObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Slur;

    explicit SlurObject(ScoreDocument* = nullptr) : ScoreObject(ObjectType::Slur) {}
    static SlurObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) SlurObject(document) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int IsSpanner() override { return 1; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToNote() override { return 1; }
    void SetUid(std::uint16_t id) override { uid = id; }

    std::uint16_t uid = 0;
};
