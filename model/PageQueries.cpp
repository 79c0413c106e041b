#include "model/PageQueries.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"

#include <algorithm>
#include <cstring>

ScorePage* NextPage(const ScorePage* page)
{
    return page ? static_cast<ScorePage*>(page->next) : nullptr;
}

namespace
{

// The first word of an object names its class. The page last found may
// have been taken away by an undo (its bytes cleared) or its memory given
// to another object: only memory that still holds a page is read as one.
bool HoldsAPage(const ScoreDocument* document, const void* object)
{
    const void* kind = nullptr;
    const void* pageKind = nullptr;
    std::memcpy(&kind, object, sizeof kind);
    std::memcpy(&pageKind, static_cast<const void*>(&document->firstPage), sizeof pageKind);
    return kind == pageKind;
}

} // namespace

ScorePage* LastPage(ScoreDocument* document)
{
    ScorePage* page = document->lastPageSeen;
    // A page still in the chain is the first page or its predecessor's
    // follower; one taken out of the chain has no predecessor.
    const bool chained = page && HoldsAPage(document, page) && page->document == document &&
                         page->pageIndex >= 0 &&
                         (page == &document->firstPage ||
                          (page->previous && HoldsAPage(document, page->previous) &&
                           page->previous->next == page));
    if (!chained)
        page = &document->firstPage;
    while (page->next)
        page = NextPage(page);
    // Written only when it moves: a query leaves the pool's bytes alone.
    if (document->lastPageSeen != page)
        document->lastPageSeen = page;
    return page;
}

void ForgetPage(ScoreDocument* document, const ScorePage* page)
{
    if (document && page && document->lastPageSeen == page)
        document->lastPageSeen = nullptr;
}

ScoreSystem* LastSystemOf(const ScorePage* page)
{
    ScoreSystem* s = page ? page->firstSystem : nullptr;
    while (s && s->next)
        s = static_cast<ScoreSystem*>(s->next);
    return s;
}

int CountPageSystems(const ScorePage* page)
{
    int count = 0;
    for (ScoreObject* s = page ? page->firstSystem : nullptr; s; s = s->next)
        ++count;
    return count;
}

int LastStaffOffset(const ScoreSystem* system, ScoreDocument* document)
{
    if (!system->staffOffsets || document->staffCount < 1)
        return 0;
    return system->staffOffsets[system->LastVisibleStaff(document)];
}

int SystemsThatFitPage(ScoreDocument* document, const ScorePage* page, int height)
{
    if (!document || !page)
        return 1;
    if (height <= 0)
        height = std::max(document->staffCount - 1, 0) * document->settings.staffSpacing +
                 kStaffHeight;
    const int room = document->pageHeight - page->margin.rect.top - page->margin.rect.bottom;
    const int fit = (room + kLeastSystemGap) / (height + kLeastSystemGap);
    return std::clamp(fit, 1, static_cast<int>(ScoreDocument::kMaxSystemsPerPage));
}

void ClampMeasureCountToPages(ScoreDocument* document)
{
    if (!document)
        return;
    int last = -1;
    for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
        if (p->firstSystem)
            last = p->lastMeasure;
    // Measures that hold music stay, with or without a page: pages are
    // made for them later.
    if (last >= 0)
        last = std::max(last, LastUsedMeasure(document));
    if (last >= 0 && last < document->measureCount)
        document->measureCount = last;
}

int LastUsedMeasure(ScoreDocument* document)
{
    if (!document)
        return 0;
    for (int m = document->measureCount; m >= 1; --m)
    {
        // A multi-measure rest is music although its cells are empty.
        const MeasureColumn* column = ColumnAt(document, m);
        if (column && column->extraMeasures)
            return m;
        for (int i = 1; i <= document->staffCount; ++i)
        {
            const Staff* staff = document->StaffAt(i);
            StaffMeasure* cell = staff ? staff->MeasureAt(m) : nullptr;
            if (cell && !cell->IsEmpty())
                return m;
        }
    }
    return 0;
}

int LastNonEmptyMeasure(ScoreDocument* document)
{
    if (!document)
        return 0;
    const int used = LastUsedMeasure(document);
    return used > document->firstPage.lastMeasure ? used : document->firstPage.lastMeasure;
}

PageLayoutRecord DocumentPageLayout(const ScoreDocument* document)
{
    PageLayoutRecord r;
    if (!document)
        return r;
    const DocumentSettings& s = document->settings;
    r.measuresPerSystem = s.measuresPerSystem;
    r.systemsPerPage = s.systemsPerPage;
    r.staffSeparation = s.staffSpacing;
    r.systemSeparation = s.systemSeparation;
    r.useTemplatePage = s.templatePageUsed;
    r.templatePage = s.templatePage;
    return r;
}

void KeepSystemsOnFileGrid(ScoreDocument* document)
{
    if (!document)
        return;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            system->y = RoundTo64(system->y);
        }
}
