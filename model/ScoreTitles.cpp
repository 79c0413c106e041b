/*
 * Fills the four title buffers by walking the object lists of three pages and then the lists
 * attached to measure 1 of each staff. The first text found for a style keeps its buffer, so page
 * texts win over staff texts, and a lower staff index wins over a higher one.
 */
#include "model/ScoreTitles.h"

#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "model/ViewAccess.h"

#include <cstdio>
#include <initializer_list>

namespace
{
// The text styles of title, subtitle, author and copyright lines.
constexpr int kTitleStyles[4] = {12, 13, 16, 17};

char* Slot(ScoreTitles* out, int style)
{
    char* slots[4] = {out->title, out->subtitle, out->author, out->copyright};
    for (int i = 0; i < 4; ++i)
        if (kTitleStyles[i] == style)
            return slots[i];
    return nullptr;
}

void TakeFrom(const ScoreObject* first, ScoreTitles* out)
{
    for (const ScoreObject* o = first; o; o = o->next)
    {
        if (o->typeId != ObjectType::TextLine)
            continue;
        const auto* line = static_cast<const TextBearingObject*>(o);
        if ((line->flags & TextBearingObject::kWinFont) || !line->text || !line->text[0])
            continue;
        char* slot = Slot(out, line->fontSlot);
        // The destination test is what makes the earliest match stick; snprintf cuts longer text
        // to 99 characters and a terminator.
        if (slot && !slot[0])
            std::snprintf(slot, ScoreTitles::kTextSize, "%s", line->text);
    }
}
} // namespace

void CollectScoreTitles(ScoreView* view, ScoreTitles* out)
{
    if (!out)
        return;
    *out = ScoreTitles{};
    ScoreDocument* document = Views().Document(view);
    if (!document)
        return;
    for (ScorePage* page : {&document->leftMasterPage, &document->rightMasterPage, &document->firstPage})
        TakeFrom(page->pageObjects.First(), out);
    // The bound is inclusive because slot 0 is the master staff: with staffCount 2, indices 0, 1
    // and 2 are searched.
    for (int s = 0; s <= document->staffCount; ++s)
        if (StaffMeasure* cell = StaffMeasureAt(document, s, 1))
            if (ObjectList* list = cell->AttachedField())
                TakeFrom(list->First(), out);
}
