#pragma once
// A text block.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: text block editing, rich text and drawing come with the text code.
class TextObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Text;

    explicit TextObject(ScoreDocument* = nullptr, std::uint32_t type = ObjectType::Text)
        : TextBearingObject(type)
    {
    }
    static TextObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) TextObject(document, ObjectType::Text) : nullptr;
    }
};
