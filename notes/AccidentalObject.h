#pragma once
// The accidental shown before a note head.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: accidental placement and drawing come with the notes code.
class AccidentalObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Accidental;
    static constexpr int kFirstAccidentalGlyph = 218;

    explicit AccidentalObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::Accidental)
    {
    }
    static AccidentalObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) AccidentalObject(document) : nullptr;
    }
    // Sets the glyph of an accidental code 1 to 5 (sharp, double sharp, flat,
    // double flat, natural); other codes leave it.
    void SetCode(int code)
    {
        if (code >= 1 && code <= 5)
            glyph = static_cast<std::uint16_t>(kFirstAccidentalGlyph + code - 1);
    }
};
