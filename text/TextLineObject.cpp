#include "text/TextLineObject.h"

#include "model/ScoreDocument.h"
#include "view/ScoreView.h"

TextLineObject* TextLineObject::ConstructWithText(ScoreView* view, const char* text)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    auto* line = static_cast<TextLineObject*>(document->CreateObject(ObjectType::TextLine));
    if (!line)
        return nullptr;
    line->fontSlot = 0;
    if (text && *text && line->SetText(document, text) < 0)
    {
        document->pool->Free(line);
        return nullptr;
    }
    return line;
}
