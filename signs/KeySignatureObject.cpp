#include "signs/KeySignatureObject.h"

#include "model/ScoreDocument.h"
#include "signs/KeySignatureDrawing.h"

#include <climits>

namespace
{
constexpr int kKeyIndexCount = 15;
constexpr int kEmptyExtent = 256;
constexpr int kExtentHeight = 1024;
} // namespace

int KeySignatureObject::Write(ScoreStream* out)
{
    // Byte 13 is the base's character set byte; the key travels in it.
    charset = code;
    return TextBearingObject::Write(out);
}

int KeySignatureObject::Read(ScoreView* view, ScoreStream* in)
{
    if (!TextBearingObject::Read(view, in))
        return 0;
    if (charset >= kKeyIndexCount)
        return 0;
    code = charset;
    return 1;
}

ScoreObject* KeySignatureObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<KeySignatureObject>() : nullptr;
    if (!copy || !copy->CopyFrom(target, source, this))
        return nullptr;
    copy->code = code;
    return copy;
}

const char* KeySignatureObject::DisplayText(ScoreView*)
{
    return " ";
}

win::SIZE* KeySignatureObject::Extent(win::SIZE* size, ScoreView* view)
{
    win::RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    const int width = DrawKeyChange(this, view, 0, 0, &box);
    imageWidth = width ? width : kEmptyExtent;
    imageHeight = width ? kExtentHeight : kEmptyExtent;
    if (size)
    {
        size->cx = imageWidth;
        size->cy = imageHeight;
    }
    return size;
}
