#pragma once
// A clef change inside a staff measure.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: clef drawing and the clef code in the glyph come with the signs code.
class ClefObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Clef;

    explicit ClefObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::Clef) {}
    static ClefObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) ClefObject(document) : nullptr;
    }

    std::uint8_t code = 0;
};
