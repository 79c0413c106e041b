#pragma once
// One prototype object per type id: it stands for its class where an
// operation needs a class but no object. Prototypes are never freed.
#include "model/ObjectTypes.h"

#include <cstdint>

class ScoreObject;

extern ScoreObject* gPrototypeTable[ObjectType::Count];

// The prototype of a type id, or null for an id outside 4 to 62 or without one.
ScoreObject* PrototypeOfType(std::uint32_t typeId);
void BuildPrototypeTable();
// A type whose class lives outside the model (a view's object) joins the
// table with its prototype.
void JoinPrototypeTable(std::uint32_t typeId, ScoreObject* prototype);
bool IsPrototype(const ScoreObject* object);
