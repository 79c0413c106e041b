/*
 * Answers which object stands for a type id: a registered kind's prototype comes first, then one
 * joined by hand. gPrototypeTable holds the answers as of the last build or join.
 */
#include "model/PrototypeTable.h"

#include "model/ObjectKinds.h"
#include "model/ScoreObject.h"

ScoreObject* gPrototypeTable[ObjectType::Count] = {};

namespace
{
// Prototypes joined for types without a registered kind.
ScoreObject* gJoined[ObjectType::Count] = {};
} // namespace

void JoinPrototypeTable(std::uint32_t typeId, ScoreObject* prototype)
{
    if (typeId >= ObjectType::Count)
        return;
    gJoined[typeId] = prototype;
    // Entered here as well, so a join after BuildPrototypeTable shows without a rebuild.
    gPrototypeTable[typeId] = prototype;
}

ScoreObject* PrototypeOfType(std::uint32_t typeId)
{
    if (typeId >= ObjectType::Count)
        return nullptr;
    const ObjectKind* kind = FindObjectKind(typeId);
    if (kind && kind->prototype)
        return kind->prototype();
    return gJoined[typeId];
}

void BuildPrototypeTable()
{
    for (std::uint32_t id = 0; id < ObjectType::Count; ++id)
        gPrototypeTable[id] = PrototypeOfType(id);
}

bool IsPrototype(const ScoreObject* object)
{
    return object && PrototypeOfType(object->typeId) == object;
}
