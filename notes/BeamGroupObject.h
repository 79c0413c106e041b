#pragma once
// The beam of a chord group, made in a view for editing it.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class ScoreSystem;
class StaffMeasure;

// PENDING: beam layout, grips and dragging come with the notes code.
class BeamGroupObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::BeamGroup;

    BeamGroupObject() : ScoreObject(ObjectType::BeamGroup) {}
    BeamGroupObject(ScoreSystem* ownSystem, StaffMeasure* measure)
        : ScoreObject(ObjectType::BeamGroup), system(ownSystem), staffMeasure(measure)
    {
    }
    static BeamGroupObject* ConstructForFactory(void* memory, ScoreSystem* ownSystem,
                                                StaffMeasure* measure)
    {
        return memory ? new (memory) BeamGroupObject(ownSystem, measure) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int IsSpanner() override { return 1; }

    ScoreSystem* system = nullptr;
    StaffMeasure* staffMeasure = nullptr;
};
