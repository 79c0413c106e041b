#pragma once
// The focus on one staff, made in a view for the staff tool.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class ScoreSystem;
class Staff;

// PENDING: staff focus grips, drawing and the staff commands come with the view code.
class StaffFocusObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::StaffFocus;

    StaffFocusObject() : ScoreObject(ObjectType::StaffFocus) {}
    StaffFocusObject(ScoreSystem* ownSystem, Staff* focusStaff)
        : ScoreObject(ObjectType::StaffFocus), system(ownSystem), staff(focusStaff)
    {
    }
    static StaffFocusObject* ConstructForFactory(void* memory, ScoreSystem* ownSystem,
                                                 Staff* focusStaff)
    {
        return memory ? new (memory) StaffFocusObject(ownSystem, focusStaff) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }

    ScoreSystem* system = nullptr;
    Staff* staff = nullptr;
};
