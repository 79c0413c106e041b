#pragma once
// The name label of a staff.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: label drawing and its file record come with the text code.
class StaffLabelObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::StaffLabel;

    explicit StaffLabelObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::StaffLabel)
    {
    }
    static StaffLabelObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) StaffLabelObject(document) : nullptr;
    }
    // The label embedded in every staff; its owner link is the staff's list.
    static StaffLabelObject* ConstructEmbedded(StaffLabelObject* label, ScoreObject* staff);

    int OwnerKind() override { return OwnerKindOf::Staff; }
};
