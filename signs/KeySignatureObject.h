#pragma once
// A key signature change inside a staff measure.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

// PENDING: key signature drawing and its accidentals come with the signs code.
class KeySignatureObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::KeySignature;

    KeySignatureObject() : TextBearingObject(ObjectType::KeySignature) {}
    static KeySignatureObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) KeySignatureObject() : nullptr;
    }

    std::uint8_t code = 0;
};
