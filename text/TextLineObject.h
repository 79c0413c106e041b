#pragma once
// A one-line text or music symbol.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;

// PENDING: text line drawing and the symbol dialog come with the text code.
class TextLineObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::TextLine;

    explicit TextLineObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::TextLine) {}
    static TextLineObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) TextLineObject(document) : nullptr;
    }
    // A new text line in the view's document holding a copy of the text,
    // on font slot 0; null when the pool is exhausted.
    static TextLineObject* ConstructWithText(ScoreView* view, const char* text);
};
