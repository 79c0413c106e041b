/*
 * Builds pages, releases their systems and tells left pages from right ones. A page keeps only the
 * head of its system chain, so a release starts there, while attached objects sit in a separate
 * list.
 */
#include "model/ScorePage.h"

#include "model/ObjectChains.h"
#include "model/PageSides.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"

#include <new>

ScorePage::ScorePage(ScoreDocument* owner, std::int16_t index)
    : ScoreObject(ObjectType::Page), pageObjects(this), document(owner), pageIndex(index)
{
    PageMarginObject::ConstructEmbedded(&margin, this);
}

void ScorePage::ReleaseParts(ScoreView* view, int keepParts)
{
    if (!firstSystem)
        return;
    // The followers go first, while the head still links to them. Delete then reports through a
    // local pointer, and firstSystem is cleared only if that comes back null.
    firstSystem->DeleteFollowing(view, keepParts);
    ScoreObject* reference = firstSystem;
    firstSystem->Delete(view, &reference, keepParts);
    if (!reference)
        firstSystem = nullptr;
}

void ScorePage::Attach(ScoreObject* object)
{
    if (object)
        InsertChainAfter(&pageObjects, object);
    SetDocumentModified(document);
}

ScorePage* ConstructPage(void* memory, ScoreDocument* document, const ScorePage* source)
{
    if (!memory)
        return nullptr;
    auto* page = new (memory) ScorePage(document, 0);
    if (source)
    {
        page->margin.Assign(const_cast<PageMarginObject*>(&source->margin));
        page->firstMeasure = source->firstMeasure;
        page->lastMeasure = source->lastMeasure;
        page->pageNumber = source->pageNumber;
        page->systemCount = source->systemCount;
    }
    return page;
}

int IsLeftHandPage(ScoreDocument* document, int pageIndex)
{
    if (pageIndex == ScorePage::kLeftMasterIndex)
        return 1;
    if (pageIndex == ScorePage::kRightMasterIndex || !document || !document->settings.facingPages)
        return 0;
    // With rightPageFirst set, index 0 is a right page and index 1 a left one; without it, index 0
    // is left.
    const int odd = pageIndex & 1;
    return document->settings.rightPageFirst ? odd : !odd;
}
