#include "text/StaffLabelObject.h"

#include "model/Staff.h"

StaffLabelObject* StaffLabelObject::ConstructEmbedded(StaffLabelObject* label, ScoreObject* staff)
{
    if (!label)
        return nullptr;
    label->previous = staff && staff->typeId == ObjectType::Staff
                          ? &static_cast<Staff*>(staff)->staffObjects
                          : nullptr;
    label->next = nullptr;
    return label;
}
