#include "view/ScrollView.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/SystemPlacement.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

namespace
{

// Fresh per-staff arrays for one of the view's systems, offsets spaced by
// the document's staff spacing; arrays that cannot be made stay null.
void RebuildArrays(ScoreView* view, ScoreSystem* system, ScorePage* page)
{
    system->ReleaseParts(view, 0);
    const ScoreSystem kept = *system;
    ConstructSystem(system, view->document, page);
    system->x = kept.x;
    system->y = kept.y;
    system->firstMeasure = kept.firstMeasure;
    system->lastMeasure = kept.lastMeasure;
    system->row = kept.row;
    system->page = page;
    system->previous = nullptr;
    system->next = nullptr;
    page->firstSystem = system;
}

void CopyArrays(ScoreSystem* to, const ScoreSystem* from, int staffCount)
{
    for (int i = 1; i <= staffCount; ++i)
    {
        if (to->staffOffsets && from->staffOffsets)
            to->staffOffsets[i] = from->staffOffsets[i];
        if (to->staffFlags && from->staffFlags)
            to->staffFlags[i] = from->staffFlags[i];
    }
}

template <typename T> T* OwnRecord(T* field, T* sourceRecord, T* ownRecord)
{
    return field == sourceRecord ? ownRecord : field;
}

} // namespace

void ScoreView::InitScrollSystems(ScoreView* view, ScoreView* source)
{
    if (!view || !view->document)
        return;
    ScorePage& page = view->scrollPage;
    ScoreSystem& system = view->ownSystem;
    page.firstMeasure = 0;
    page.lastMeasure = 0;
    system.row = 0;
    system.firstMeasure = 1;
    system.lastMeasure = 1;
    system.x = kScrollSystemInitialX;
    system.y = kScrollSystemInitialY;
    RebuildArrays(view, &system, &page);
    page.systemCount = 1;

    ScoreSystem& previous = view->previousScrollSystem;
    RebuildArrays(view, &previous, &view->previousScrollPage);
    view->previousScrollPage.systemCount = 1;

    if (!source || source->document != view->document)
        return;
    const int staffCount = view->document->staffCount;
    system.firstMeasure = source->ownSystem.firstMeasure;
    system.lastMeasure = source->ownSystem.lastMeasure;
    page.firstMeasure = system.firstMeasure;
    page.lastMeasure = system.lastMeasure;
    CopyArrays(&system, &source->ownSystem, staffCount);
    CopyArrays(&previous, &source->previousScrollSystem, staffCount);

    ViewLocation& at = view->location;
    at.page = OwnRecord(at.page, &source->scrollPage, &view->scrollPage);
    at.page = OwnRecord(at.page, &source->previousScrollPage, &view->previousScrollPage);
    at.system = OwnRecord(at.system, &source->ownSystem, &view->ownSystem);
    at.system = OwnRecord(at.system, &source->previousScrollSystem, &view->previousScrollSystem);
    view->layoutPage = OwnRecord(view->layoutPage, &source->scrollPage, &view->scrollPage);
}

void ScoreView::MergeScrollSystemOffsets(ScoreView* view, ScoreSystem* system)
{
    if (!view || !view->document || system != &view->ownSystem || !system->staffOffsets ||
        !system->staffFlags)
        return;
    ScoreDocument* document = view->document;
    const auto holder = [document](int measure)
    {
        ScorePage* page = FindMusicPageOfMeasure(document, nullptr, measure);
        return page ? SystemOfMeasureOnPage(document, page, measure) : nullptr;
    };
    const ScoreSystem* first = holder(system->firstMeasure);
    const ScoreSystem* last = holder(system->lastMeasure);
    if (!first || !last || !first->staffOffsets || !first->staffFlags || !last->staffOffsets ||
        !last->staffFlags)
        return;
    constexpr std::uint8_t kShown = ScoreSystem::kHiddenStaff;
    constexpr std::uint8_t kSystemOnlyBits = 0x1C;
    for (int i = 1; i <= document->staffCount; ++i)
    {
        std::int32_t offset = first->staffOffsets[i];
        std::uint8_t flags = first->staffFlags[i];
        const bool inFirst = !(first->staffFlags[i] & kShown);
        const bool inLast = !(last->staffFlags[i] & kShown);
        if (inFirst && inLast && last->staffOffsets[i] > offset)
            offset = last->staffOffsets[i];
        else if (!inFirst && inLast)
        {
            offset = last->staffOffsets[i];
            flags &= static_cast<std::uint8_t>(~kShown);
        }
        system->staffOffsets[i] = offset;
        system->staffFlags[i] = static_cast<std::uint8_t>(flags & ~kSystemOnlyBits);
    }
}

void ScoreView::SetScrollWindow(ScoreView* view, int first, int extend)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    // PENDING: a drag in progress is finished first, and with extend the
    // score grows by pages (one undo step) when the window reaches its end.
    (void)extend;
    ScorePage& page = view->scrollPage;
    ScoreSystem& system = view->ownSystem;
    system.page = &page;
    page.firstSystem = &system;
    page.pageIndex = 0;
    page.previous = nullptr;
    page.next = nullptr;
    system.row = 0;
    view->location.page = &page;
    view->location.system = &system;
    view->layoutPage = &page;

    const int count = document->measureCount < 1 ? 1 : document->measureCount;
    first = first < 1 ? 1 : first > count ? count : first;
    const int last =
        first + kScrollWindowMeasures - 1 < count ? first + kScrollWindowMeasures - 1 : count;
    system.firstMeasure = static_cast<std::int16_t>(first);
    system.lastMeasure = static_cast<std::int16_t>(last);
    page.firstMeasure = system.firstMeasure;
    page.lastMeasure = system.lastMeasure;
    const int staff = view->location.staffIndex;
    SetViewLocationInSystem(view, &system, staff, first);

    MergeScrollSystemOffsets(view, &system);
    system.x = kScrollSystemX;

    ScorePage& before = view->previousScrollPage;
    ScoreSystem& previous = view->previousScrollSystem;
    if (previous.staffOffsets && previous.staffFlags && first > 1)
    {
        before.next = &page;
        page.previous = &before;
        before.pageIndex = 0;
        page.pageIndex = 1;
        before.firstSystem = &previous;
        previous.page = &before;
        const int from = first - kPreviousScrollMeasures > 1 ? first - kPreviousScrollMeasures : 1;
        previous.firstMeasure = static_cast<std::int16_t>(from);
        previous.lastMeasure = static_cast<std::int16_t>(first - 1);
        before.firstMeasure = previous.firstMeasure;
        before.lastMeasure = previous.lastMeasure;
        for (int i = 1; i <= document->staffCount; ++i)
        {
            if (system.staffOffsets)
                previous.staffOffsets[i] = system.staffOffsets[i];
            if (system.staffFlags)
                previous.staffFlags[i] = system.staffFlags[i];
        }
        previous.x = system.x;
        previous.y = system.y;
    }
    SetViewLocationInSystem(view, &system, staff, first);
    if (first == 1)
    {
        const ScoreSystem* opening = document->firstPage.firstSystem;
        system.x = opening ? opening->x : kScrollSystemStartX;
    }
    if (!gBatchMode)
    {
        // PENDING: the horizontal scroll bar also moves to the window's
        // first measure and the client and visible areas are recomputed.
        view->viewDC.Release();
        RepaintViewsSharingPages(view);
    }
}
