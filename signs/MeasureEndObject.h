/*
 * Declares the measure-end mark, which takes its bracket and label from BracketTextObject and adds
 * its own insertion and dialog.
 */
#pragma once
// A measure-end bracket line with its label (a text, "R.H." when new).
#include "model/ObjectTypes.h"
#include "signs/BracketTextObject.h"

#include <cstdint>
#include <new>

class MeasureEndObject : public BracketTextObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::MeasureEnd;

    MeasureEndObject() : BracketTextObject(ObjectType::MeasureEnd) {}
    // Runs the constructor in memory the caller supplies, and passes a null pointer through
    // without constructing.
    static MeasureEndObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) MeasureEndObject() : nullptr;
    }

    int CanAttachToPage() override { return 1; }
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind,
                        ObjectValue voice) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
};
