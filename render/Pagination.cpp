/*
 * Redistributes a score's measures over systems and its systems over pages by relinking existing
 * chains, then lays out the result. PaginateScore starts at the view's page and uses uniform
 * sizes; it regroups measures before systems, because whole systems carry their measure ranges
 * from page to page. PaginateAsGiven takes explicit ranges for the whole score and lets
 * FillToMeasureCount cover the rest. Structural changes end in FinishRegrouping before the final
 * layout pass, since that step can free pages and change the measure count. Regrouping also writes
 * into the caller's options, which widens the later passes.
 */
#include "render/Pagination.h"

#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/UserServices.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "render/PaginationPages.h"
#include "render/Reformat.h"
#include "render/SignChanges.h"
#include "render/SystemPlacement.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kPageStatus = 1306;
constexpr int kFailedPage = 2352;

// What stays fixed during one regrouping. Both callers clamp mps to 1 or more first; with 0 a
// system would end before it begins and the running measure would stand still.
struct Grouping
{
    ScoreDocument* document;
    ViewDrawingState* view;
    int mps;
    int sep;
};

// A plain cast to the 16-bit width of the measure fields: -32768 to 32767 pass unchanged, and
// nothing is limited to that range.
std::int16_t PaginationClamp16(int v)
{
    return static_cast<std::int16_t>(v);
}

ScoreSystem* PaginationNextSystem(const ScoreSystem* s)
{
    return static_cast<ScoreSystem*>(s->next);
}

void ShowPageStatus(const ScorePage* page)
{
    char format[32];
    char text[48];
    LayoutText(kPageStatus, format, sizeof format);
    std::snprintf(text, sizeof text, format, page->pageNumber);
    User().StatusText(0, text);
}

ScorePage* FirstPageWithSystemsFrom(ScorePage* page)
{
    while (page && !page->firstSystem)
        page = NextPage(page);
    return page;
}

// Gives the page's systems mps measures each from running on; returns the
// next free measure.
int RefillPage(const Grouping& g, ScorePage* page, int running)
{
    // With mps 4, running 9 and three systems the page becomes 9-12, 13-16 and 17-20, and 21 is
    // returned. The number of systems stays as it is.
    page->firstMeasure = PaginationClamp16(running);
    for (ScoreSystem* s = page->firstSystem; s; s = PaginationNextSystem(s))
    {
        s->x = PageLeftLimit(page, g.view);
        s->firstMeasure = PaginationClamp16(running);
        s->lastMeasure = PaginationClamp16(running + g.mps - 1);
        running += g.mps;
        page->lastMeasure = s->lastMeasure;
    }
    return running;
}

void ShiftPage(const Grouping& g, ScorePage* page, int delta)
{
    page->firstMeasure = PaginationClamp16(page->firstMeasure + delta);
    page->lastMeasure = PaginationClamp16(page->lastMeasure + delta);
    for (ScoreSystem* s = page->firstSystem; s; s = PaginationNextSystem(s))
    {
        s->firstMeasure = PaginationClamp16(s->firstMeasure + delta);
        s->lastMeasure = PaginationClamp16(s->lastMeasure + delta);
        s->x = PageLeftLimit(page, g.view);
    }
}

// A new system of mps measures from `first` after the page's last system,
// its staves sep apart; null when memory runs out.
ScoreSystem* AddSystem(const Grouping& g, ScorePage* page, int first)
{
    ScoreDocument* document = g.document;
    auto* s = ConstructSystem(AllocSystem(document), document, page);
    if (!s || !s->staffOffsets || !s->staffFlags)
        return nullptr;
    // The measures are secured before the page's chain and counts are touched here, so a failure
    // leaves the page's systems as they were.
    if (!SetMeasureCount(document, first + g.mps - 1))
        return nullptr;
    // Staves count from 1 and the first one is the origin: with sep 60, staves 1 to 3 get 0, 60
    // and 120.
    for (int i = 1; i <= document->staffCount; ++i)
        s->staffOffsets[i] = (i - 1) * g.sep;
    s->page = page;
    s->x = PageLeftLimit(page, g.view);
    s->row = static_cast<std::uint8_t>(page->systemCount);
    s->firstMeasure = PaginationClamp16(first);
    s->lastMeasure = PaginationClamp16(first + g.mps - 1);
    if (ScoreSystem* last = LastSystemOf(page))
    {
        last->next = s;
        s->previous = last;
    }
    else
    {
        page->firstSystem = s;
        page->firstMeasure = s->firstMeasure;
    }
    page->systemCount = static_cast<std::int8_t>(page->systemCount + 1);
    page->lastMeasure = s->lastMeasure;
    return s;
}

void PlaceWithTemplate(ScoreDocument* document, ViewDrawingState* view, ScorePage* page, bool useTemplate,
                       int templateIndex)
{
    // A template index at or past the page count, or one for which no page is found, falls back to
    // computed placement.
    const ScorePage* model = useTemplate && templateIndex < document->settings.pageCount
                                 ? PageAt(document, templateIndex)
                                 : nullptr;
    if (!model)
    {
        PlaceSystemsOnPage(page, view);
        return;
    }
    if (model == page)
        return;
    // Systems are paired by position and the shorter chain ends the copy: with three systems on
    // the template and five here, the fourth and fifth keep the y they had.
    const ScoreSystem* from = model->firstSystem;
    for (ScoreSystem* s = page->firstSystem; s && from;
         s = PaginationNextSystem(s), from = PaginationNextSystem(from))
        s->y = from->y;
}

// A new page without systems chained after the last page.
ScorePage* AppendEmptyPage(ScoreDocument* document, ViewDrawingState* view)
{
    ScorePage* last = LastPage(document);
    ScorePage* page = CreatePage(document, view, last->pageIndex + 1, last->lastMeasure + 1, 1, last);
    if (!page)
        return nullptr;
    ChainPageAfter(document, last, page);
    // The page is handed back with no systems counted, so that callers can hang their own on it.
    // Its index counts from 0, hence the page count is the index plus one.
    page->systemCount = 0;
    document->settings.pageCount = static_cast<std::uint16_t>(page->pageIndex + 1);
    return page;
}

// Fills the score's end with systems and pages until every measure lies
// on one; false when memory ran out.
bool FillToMeasureCount(const Grouping& g, int spp, const PageLayoutRecord* layout)
{
    ScoreDocument* document = g.document;
    // Each turn adds one system or one page, and the end is read afresh from the chain. The bound
    // of 65536 turns ends the loop with false should the last measure stop advancing.
    for (int guard = 0; guard < 1 << 16; ++guard)
    {
        ScorePage* last = LastPage(document);
        const int next = last->lastMeasure + 1;
        if (next > document->measureCount)
            return true;
        // A page without systems takes one whatever its count says, so a page just appended is
        // used before another is made. With mps 4, spp 5 and a last page of three systems ending
        // at 24, a score of 30 measures gets 25-28 and 29-32, and the next turn finds 33 past the
        // end.
        if (last->systemCount < spp || !last->firstSystem)
        {
            ScoreSystem* s = AddSystem(g, last, next);
            if (!s)
                return false;
            LayoutPageSystems(last, g.view);
            LayOutSystem(s, g.view);
            ReformatSystem(s, g.view, last);
            PlaceWithTemplate(document, g.view, last, layout->useTemplatePage == 1,
                              layout->templatePage);
        }
        else if (!AppendEmptyPage(document, g.view))
        {
            ReportLayoutNotice(kFailedPage);
            return false;
        }
    }
    return false;
}

// Brings the document's totals into line with the chain, whose last system may end before or after
// the old last measure. Trimming comes last because it deletes pages and may lower both totals
// again.
void FinishRegrouping(ScoreDocument* document, ViewDrawingState* view)
{
    ScorePage* last = LastPage(document);
    SetMeasureCount(document, last->lastMeasure);
    document->settings.pageCount = static_cast<std::uint16_t>(last->pageIndex + 1);
    DeleteEmptyTrailingPages(document, view);
}

bool RegroupMeasures(const Grouping& g, ScorePage* start, PaginationOptions* options,
                     const PageLayoutRecord* layout)
{
    ScoreDocument* document = g.document;
    if (options->toEnd)
    {
        // The whole tail is refilled from the start page's own first measure. Pages keep their
        // number of systems, so only the ranges change here.
        int running = start->firstMeasure;
        for (ScorePage* page = start; page; page = NextPage(page))
            if (page->firstSystem)
            {
                ShowPageStatus(page);
                running = RefillPage(g, page, running);
            }
    }
    else
    {
        // Only the start page is refilled; those behind it slide by the difference. A page of 1-12
        // in three systems refilled with mps 5 ends at 15, so oldNext is 13, newNext is 16, and
        // the page that began at 13 now begins at 16.
        const int oldNext = start->lastMeasure + 1;
        const int newNext = RefillPage(g, start, start->firstMeasure);
        for (ScorePage* page = NextPage(start); page; page = NextPage(page))
            if (page->firstSystem)
                ShiftPage(g, page, newNext - oldNext);
    }
    const bool filled = FillToMeasureCount(g, document->settings.systemsPerPage < 1
                                                  ? 1
                                                  : document->settings.systemsPerPage,
                                           layout);
    // The ranges of the later pages have changed too, so PaginateScore must refit measures and
    // carry on to the last page, whatever the caller asked.
    options->respaceMeasures = 1;
    options->toEnd = 1;
    FinishRegrouping(document, g.view);
    return filled;
}

bool RegroupSystems(const Grouping& g, ScorePage* start, int spp, PaginationOptions* options)
{
    ScoreDocument* document = g.document;
    const bool toEnd = options->toEnd != 0;
    // Every system from the start page on in one chain; the pages remember
    // how many they held.
    ScoreSystem* head = nullptr;
    ScoreSystem* tail = nullptr;
    std::vector<ScorePage*> pages;
    std::vector<int> limits;
    for (ScorePage* page = start; page; page = NextPage(page))
    {
        if (!page->firstSystem)
            continue;
        pages.push_back(page);
        // Without toEnd only the start page takes the new size and later pages keep what they
        // held, counted before their chain is taken away. Pages of 4, 5 and 5 with spp 6 get
        // limits 6, 5 and 5, so the 14 systems fall as 6, 5 and 3, and two more are added at the
        // end.
        limits.push_back(toEnd || page == start ? spp : CountPageSystems(page));
        ScoreSystem* first = page->firstSystem;
        if (tail)
        {
            tail->next = first;
            first->previous = tail;
        }
        else
            head = first;
        tail = LastSystemOf(page);
        page->firstSystem = nullptr;
        page->systemCount = 0;
    }
    ScoreSystem* s = head;
    ScorePage* page = nullptr;
    int limit = spp;
    const int pageCount = static_cast<int>(pages.size());
    for (int turn = 0; s; ++turn)
    {
        if (turn < pageCount)
        {
            page = pages[turn];
            limit = limits[turn];
        }
        else
        {
            page = AppendEmptyPage(document, g.view);
            if (!page)
            {
                ReportLayoutNotice(kFailedPage);
                ScorePage* last = pageCount > 0 ? pages[pageCount - 1] : start;
                ScoreSystem* lastKept = LastSystemOf(last);
                if (lastKept)
                    lastKept->next = s;
                s->previous = lastKept;
                return false;
            }
            limit = document->settings.systemsPerPage < 1 ? 1 : document->settings.systemsPerPage;
        }
        page->firstSystem = s;
        s->previous = nullptr;
        int held = 0;
        ScoreSystem* last = nullptr;
        while (s && held < limit)
        {
            s->page = page;
            s->row = static_cast<std::uint8_t>(held++);
            s->x = PageLeftLimit(page, g.view);
            last = s;
            s = PaginationNextSystem(s);
        }
        // last is set here: the outer loop runs only with a system in hand, and the limits are at
        // least 1, so the inner loop took one or more. Cutting this link keeps the page's chain
        // from running into the next page's.
        last->next = nullptr;
        if (s)
            s->previous = nullptr;
        page->systemCount = static_cast<std::int8_t>(held);
        page->firstMeasure = page->firstSystem->firstMeasure;
        page->lastMeasure = last->lastMeasure;
    }
    if (page)
    {
        while (page->systemCount < limit)
            if (!AddSystem(g, page, page->lastMeasure + 1))
                return false;
        // The pages after the last one used held systems that moved up.
        while (ScorePage* extra = NextPage(page))
        {
            // DeletePage removes the measures of a page that has systems. With none it removes
            // only the page, and the measures that moved up stay.
            extra->firstSystem = nullptr;
            DeletePage(document, g.view, extra);
        }
    }
    options->respaceSystems = 1;
    options->toEnd = 1;
    FinishRegrouping(document, g.view);
    return true;
}
} // namespace

void RespaceSystemsVertically(ScoreDocument* document, ViewDrawingState* view, ScorePage* page,
                              const PaginationOptions* options, const PageLayoutRecord* layout)
{
    if (!document || !page || !options || !layout)
        return;
    for (ScorePage* p = page; p; p = options->toEnd ? NextPage(p) : nullptr)
    {
        ShowPageStatus(p);
        for (ScoreSystem* s = p->firstSystem; s; s = PaginationNextSystem(s))
        {
            if (!s->staffOffsets)
                continue;
            // previous is the offset of the last visible staff. With a separation of 60 and staff
            // 2 of three hidden, staff 1 gets 0, staff 2 repeats 0 and staff 3 gets 60. The first
            // visible staff is at 0 even when staves above it are hidden.
            int previous = 0;
            bool first = true;
            for (int i = 1; i <= document->staffCount; ++i)
            {
                if (s->IsStaffHidden(i))
                    s->staffOffsets[i] = i > 1 ? s->staffOffsets[i - 1] : 0;
                else
                {
                    s->staffOffsets[i] = first ? 0 : previous + layout->staffSeparation;
                    first = false;
                    previous = s->staffOffsets[i];
                }
            }
        }
        PlaceSystemsOnPage(p, view);
    }
}

int PaginateScore(ScoreDocument* document, ViewDrawingState* view, PaginationOptions* options,
                  const PageLayoutRecord* layout)
{
    if (!document || !view || !options || !layout)
        return 0;
    // Pages come and go only through the chain here; a freed one ends the trust.
    ViewCalls::TrustedPageScope trusted(view);
    ScorePage* start = view->location.page ? view->location.page : &document->firstPage;
    // A view on a page with a negative index, as the master pages have, starts at the first score
    // page instead.
    start = FirstPageWithSystemsFrom(start->pageIndex < 0 ? &document->firstPage : start);
    if (!start)
        return 0;
    int mps = layout->measuresPerSystem;
    if (mps < 1)
        mps = 1;
    if (mps > ScoreDocument::kMaxMeasuresPerSystem)
        mps = ScoreDocument::kMaxMeasuresPerSystem;
    int spp = layout->systemsPerPage < 1 ? 1 : layout->systemsPerPage;
    if (spp > ScoreDocument::kMaxSystemsPerPage)
        spp = ScoreDocument::kMaxSystemsPerPage;
    const Grouping g{document, view, mps, layout->staffSeparation};
    bool ok = true;

    if (options->measuresPerSystemChanged)
        ok = RegroupMeasures(g, start, options, layout);
    if (ok && options->systemsPerPageChanged)
    {
        ViewCalls::SetCurrentPage(view, start);
        ok = RegroupSystems(g, start, spp, options);
    }
    if (!ok)
        return 0;
    // Regrouping may have freed pages: what names pages is checked once
    // more, and the rest of the layout trusts them again.
    trusted.Renew(&start);
    // start can come back null here, and the score's first page with systems then takes its place.
    if (!start)
        start = FirstPageWithSystemsFrom(&document->firstPage);
    if (!start)
        return 0;
    ViewCalls::SetCurrentPage(view, start);
    if (options->staffSeparationChanged)
        RespaceSystemsVertically(document, view, start, options, layout);
    // Runs after the staff offsets are rebuilt, so its positions are the ones that stay.
    // respaceSystems may have been set by RegroupSystems above rather than by the caller.
    if (options->respaceSystems)
        for (ScorePage* p = start; p; p = options->toEnd ? NextPage(p) : nullptr)
            if (p->firstSystem)
                PlaceWithTemplate(document, view, p, options->useTemplatePage != 0,
                                  options->templatePage);

    const int count = document->measureCount;
    for (ScorePage* p = start; p; p = options->toEnd ? NextPage(p) : nullptr)
    {
        // A page that starts at the last measure still holds it.
        if (p->firstMeasure > count)
            continue;
        ShowPageStatus(p);
        // The open progress dialog follows page by page; its Cancel ends the
        // pass with the pages laid out so far.
        if (User().ProgressStep(ViewOf(view), p->pageNumber))
            break;
        for (ScoreSystem* s = p->firstSystem; s; s = PaginationNextSystem(s))
        {
            if (s->firstMeasure > count)
                continue;
            LayOutSystem(s, view);
            // Set between layout and fitting, so ReformatSystem works with the flags in place. The
            // first system of a page is left alone, and the bit is set but not cleared in this
            // pass.
            if (s->row > 0 && !MeasureStartsTimeChange(document, s->firstMeasure))
                for (int i = 1; i <= document->staffCount && s->staffFlags; ++i)
                    s->staffFlags[i] |= kNoTimeAtSystemStart;
            if (options->respaceMeasures)
                ReformatSystem(s, view, p);
        }
    }
    ViewCalls::SetCurrentPage(view, start);
    view->location.system = start->firstSystem;
    User().StatusText(0, "OK");
    return 1;
}

namespace
{
bool GivenPagesFit(const ScoreDocument* document, const GivenPages& pages)
{
    // next is the only measure the following system may begin with. After 1-4 a system of 5-8
    // passes, while 6-9 or 4-8 fails; measures left after the last system are allowed.
    int next = 1;
    for (const std::vector<GivenSystem>& page : pages)
    {
        if (page.empty() || page.size() > static_cast<std::size_t>(kMostGivenSystems))
            return false;
        for (const GivenSystem& s : page)
        {
            if (s.first != next || s.last < s.first || s.last > document->measureCount)
                return false;
            next = s.last + 1;
        }
    }
    return !pages.empty();
}

// Takes every system off its page into one chain, first page first.
ScoreSystem* UnhookSystems(ScoreDocument* document)
{
    ScoreSystem* head = nullptr;
    ScoreSystem* tail = nullptr;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
    {
        ScoreSystem* first = page->firstSystem;
        if (!first)
            continue;
        ScoreSystem* last = LastSystemOf(page);
        if (tail)
        {
            tail->next = first;
            first->previous = tail;
        }
        else
            head = first;
        tail = last;
        page->firstSystem = nullptr;
        page->systemCount = 0;
    }
    return head;
}
} // namespace

int PaginateAsGiven(ScoreDocument* document, ViewDrawingState* view, const GivenPages& pages)
{
    if (!document || !view || !GivenPagesFit(document, pages))
        return 0;
    ViewCalls::TrustedPageScope trusted(view);
    // The systems there are go out again in order; more are made like the
    // first one.
    ScoreSystem* spare = UnhookSystems(document);
    // When the score has a system, the first given range takes this one before a new system can be
    // needed, so the model is in use while copies are made from it.
    const ScoreSystem* model = spare;
    ScorePage* page = nullptr;
    bool ok = true;
    for (std::size_t p = 0; p < pages.size() && ok; ++p)
    {
        ScorePage* target = p == 0 ? &document->firstPage : NextPage(page);
        if (!target)
            target = AppendEmptyPage(document, view);
        if (!target)
        {
            ReportLayoutNotice(kFailedPage);
            ok = false;
            break;
        }
        page = target;
        ScoreSystem* last = nullptr;
        int row = 0;
        for (const GivenSystem& given : pages[p])
        {
            ScoreSystem* s = spare;
            if (s)
            {
                spare = PaginationNextSystem(s);
                if (spare)
                    spare->previous = nullptr;
            }
            else
            {
                s = ConstructSystemFrom(AllocSystem(document), document, page, model, 0);
                if (!s || !s->staffOffsets || !s->staffFlags)
                {
                    if (s)
                        s->Delete(ViewOf(view), nullptr, 0);
                    ok = false;
                    break;
                }
            }
            s->next = s->previous = nullptr;
            s->page = page;
            s->row = static_cast<std::uint8_t>(row++);
            s->x = PageLeftLimit(page, view);
            s->firstMeasure = PaginationClamp16(given.first);
            s->lastMeasure = PaginationClamp16(given.last);
            if (last)
            {
                last->next = s;
                s->previous = last;
            }
            else
                page->firstSystem = s;
            last = s;
            // Kept up to date with each system, so a page cut short by a failed allocation still
            // agrees with its chain.
            page->systemCount = static_cast<std::int8_t>(row);
            page->firstMeasure = page->firstSystem->firstMeasure;
            page->lastMeasure = s->lastMeasure;
        }
    }
    // Systems left over when fewer were given than the score had are on no page, hence the null
    // page.
    while (ScoreSystem* s = spare)
    {
        spare = PaginationNextSystem(s);
        DeleteSystem(view, nullptr, s);
    }
    if (!page || !page->firstSystem)
        page = &document->firstPage;
    // The pages after the last one given held systems that moved up.
    while (ScorePage* extra = NextPage(page))
    {
        extra->firstSystem = nullptr;
        DeletePage(document, view, extra);
    }
    const PageLayoutRecord layout = DocumentPageLayout(document);
    const int mps =
        std::clamp<int>(layout.measuresPerSystem, 1, ScoreDocument::kMaxMeasuresPerSystem);
    const int spp = std::clamp<int>(layout.systemsPerPage, 1, ScoreDocument::kMaxSystemsPerPage);
    const Grouping g{document, view, mps, layout.staffSeparation};
    if (ok && page->firstSystem)
        ok = FillToMeasureCount(g, spp, &layout);
    FinishRegrouping(document, view);
    trusted.Renew();
    const int count = document->measureCount;
    for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
    {
        if (!p->firstSystem)
            continue;
        ShowPageStatus(p);
        PlaceSystemsOnPage(p, view);
        for (ScoreSystem* s = p->firstSystem; s; s = PaginationNextSystem(s))
        {
            if (s->firstMeasure > count)
                continue;
            LayOutSystem(s, view);
            // A system shows the time signature only where it changes.
            const bool noTime =
                s->firstMeasure > 1 && !MeasureStartsTimeChange(document, s->firstMeasure);
            // A reused system can still carry the bit from its former place, so it is cleared as
            // well as set. Starting at measure 9 without a change sets it; starting at a change,
            // or at measure 1, clears it.
            for (int i = 1; i <= document->staffCount && s->staffFlags; ++i)
                s->staffFlags[i] =
                    static_cast<std::uint8_t>(noTime ? s->staffFlags[i] | kNoTimeAtSystemStart
                                                     : s->staffFlags[i] & ~kNoTimeAtSystemStart);
            ReformatSystem(s, view, p);
        }
    }
    ViewCalls::SetCurrentPage(view, &document->firstPage);
    view->location.system = document->firstPage.firstSystem;
    User().StatusText(0, "OK");
    // After a failed allocation the pages made so far are still laid out, and 0 reports the
    // failure.
    return ok ? 1 : 0;
}
