#pragma once
// One prototype object per type id: it stands for its class where an
// operation needs a class but no object. Prototypes are never freed.
#include "model/ObjectTypes.h"

#include <cstdint>

class ScoreObject;

extern ScoreObject* gPrototypeTable[ObjectType::Count];

// The prototype of a type id (its registered kind's, model/ObjectKinds.h),
// or null for an id without one.
ScoreObject* PrototypeOfType(std::uint32_t typeId);
void BuildPrototypeTable();
// A type without a registered kind joins the table with a prototype.
void JoinPrototypeTable(std::uint32_t typeId, ScoreObject* prototype);
bool IsPrototype(const ScoreObject* object);
