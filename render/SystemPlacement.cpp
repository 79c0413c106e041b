/*
 * Stacks systems on pages and keeps the page chain, its numbers and its measure ranges in step
 * with the measures of the score. CreatePage builds a page and its systems but leaves it outside
 * the chain; AppendPage, EnsurePageForMeasure and PaginateToEnd link it with ChainPageAfter and
 * raise the page count themselves. PlaceSystemsOnPage spreads the systems between the margins from
 * their staff offsets, so those must be up to date first, which is why RelayoutPage lays out the
 * measures before placing. Placement and relayout pass over pages with a negative index.
 */
#include "render/SystemPlacement.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "render/Pagination.h"
#include "render/SignChanges.h"
#include "model/UserServices.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cstdio>

// While set, RelayoutPage lays out the measures but leaves each system's y as it is.
std::uint8_t gKeepSystemPlacement = 0;
// While set, PlaceSystemsOnPage does not cap the gaps at the system separation, so the last system
// stays at the bottom margin.
std::uint8_t gMarginFrameEditing = 0;

namespace
{
constexpr const char* kSystemPlacementSourceModule = "FmtPage";
constexpr int kFailedFirstSystem = 739;
constexpr int kFailedLaterSystem = 813;
constexpr int kFailedPage = 679;
constexpr int kFailedAppend = 1046;
constexpr int kPagesAndMeasures = 107;

struct TextEntry
{
    int id;
    const char* text;
};

// The English texts, used when the string table lacks an id.
constexpr TextEntry kTexts[] = {
    {3, "Velmora"},
    {107, " Pages: %d    Measures: %d"},
    {278, "%s\n %s"},
    {279, "%s\n %s\n %s"},
    {433, "Warning: "},
    {434, "Notice: "},
    {435, "Resource memory is low.\nReleasing some resources..."},
    {550, "Remove pages and their contents?"},
    {551, "Can't delete all pages."},
    {1016, "Page"},
    {1055, "systemcount"},
    {1058, "Cannot delete all pages."},
    {1306, "  page %d"},
    {1347, "System %d"},
    {1476, "Formatting Page..."},
    {1563, "Page Format OK"},
};

// Narrows with a plain cast and applies no limit, so callers must keep page and measure numbers
// within 16 bits: 40000 would come out as -25536.
std::int16_t SystemPlacementClamp16(int v)
{
    return static_cast<std::int16_t>(v);
}

// At least 1, as is MeasuresPerSystem, so their product can serve as a divisor in
// EnsurePageForMeasure.
int SystemsPerPage(const ScoreDocument* document)
{
    const int spp = document->settings.systemsPerPage;
    return spp < 1 ? 1 : spp > ScoreDocument::kMaxSystemsPerPage ? ScoreDocument::kMaxSystemsPerPage
                                                                 : spp;
}

int MeasuresPerSystem(const ScoreDocument* document)
{
    const int mps = document->settings.measuresPerSystem;
    return mps < 1 ? 1
           : mps > ScoreDocument::kMaxMeasuresPerSystem ? ScoreDocument::kMaxMeasuresPerSystem
                                                          : mps;
}

// Height of the system's first shown staff above its reference line.
int FirstStaffHeight(const ScoreSystem* system, ScoreDocument* document)
{
    const Staff* staff = document->StaffAt(system->FirstVisibleStaff(document));
    int lines = staff ? staff->LineCount() : 5;
    if (lines < 1)
        lines = 1;
    // kStaffHeight is the floor before scaling: a one-line staff, whose lines span 0, still takes
    // that height, and a size of 75 percent then leaves three quarters of it.
    int h = (lines - 1) * kStaffLineStep;
    if (h < kStaffHeight)
        h = kStaffHeight;
    if (staff && staff->sizePercent != 0)
        h = staff->sizePercent * h / 100;
    return h;
}

// The last system on this page or the pages before it, or null.
ScoreSystem* LastSystemUpTo(ScorePage* page)
{
    // Pages without systems are passed over, so the search may go back several pages; a page with
    // a negative index ends it.
    for (ScorePage* p = page; p && p->pageIndex >= 0; p = static_cast<ScorePage*>(p->previous))
        if (ScoreSystem* last = LastSystemOf(p))
            return last;
    return nullptr;
}

void GiveSystemsTemplateY(ScorePage* page, const ScorePage* source)
{
    // Systems are paired in order from the top. If the source has fewer, the surplus systems keep
    // the y they already had.
    const ScoreSystem* from = source->firstSystem;
    for (ScoreSystem* s = page->firstSystem; s && from;
         s = static_cast<ScoreSystem*>(s->next), from = static_cast<const ScoreSystem*>(from->next))
        s->y = from->y;
}

bool UsesTemplatePage(ScoreDocument* document)
{
    return document->settings.templatePageUsed == 1 &&
           document->settings.templatePage < document->settings.pageCount;
}

void ShowPagesAndMeasures(ScoreDocument* document)
{
    char format[64];
    char text[96];
    LayoutText(kPagesAndMeasures, format, sizeof format);
    std::snprintf(text, sizeof text, format, document->settings.pageCount,
                  document->measureCount);
    User().StatusText(0, text);
}
} // namespace

// Has SetMeasureCount make the measures up to `last`, then puts the old count back if it grew.
// CreatePage can thus work with measures past the end while the score still reports its former
// length, which PaginateToEnd relies on as its goal.
int MakeMeasureRoom(ScoreDocument* document, int last)
{
    const int count = document->measureCount;
    const int made = SetMeasureCount(document, last);
    if (document->measureCount > count)
        document->measureCount = count;
    return made;
}

const char* LayoutText(int id, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return "";
    // The user's string table comes first and the English text second; an id found in neither
    // gives an empty string. Long texts are cut to the buffer.
    if (User().String(id, buffer, size) > 0)
        return buffer;
    buffer[0] = '\0';
    for (const TextEntry& e : kTexts)
        if (e.id == id)
            std::snprintf(buffer, size, "%s", e.text);
    return buffer;
}

void ReportLayoutNotice(int point)
{
    char format[32];
    char notice[32];
    char text[160];
    const char* tag = SourceTag(kSystemPlacementSourceModule, point);
    LayoutText(278, format, sizeof format);
    LayoutText(434, notice, sizeof notice);
    std::snprintf(text, sizeof text, format, tag, notice);
    User().InternalError(text);
}

void ReportLayoutWarning(int point, const char* message)
{
    char format[32];
    char warning[32];
    char text[256];
    const char* tag = SourceTag(kSystemPlacementSourceModule, point);
    LayoutText(279, format, sizeof format);
    LayoutText(433, warning, sizeof warning);
    std::snprintf(text, sizeof text, format, tag, warning, message ? message : "");
    User().InternalError(text);
}

// Also writes the result back into the settings. After the default or minimum is applied, the
// value is rounded to the nearest multiple of 128: 1000 becomes 1064 and then 1024, if the minimum
// lets 1000 through.
int NormaliseSystemSeparation(ScoreDocument* document)
{
    int g = document->settings.systemSeparation;
    if (g == 0)
        g = kDefaultSystemSeparation;
    else if (g < DocumentSettings::kMinSystemSeparation)
        g = DocumentSettings::kMinSystemSeparation;
    g = static_cast<std::uint16_t>((g + 64) & ~127);
    document->settings.systemSeparation = static_cast<std::uint16_t>(g);
    return g;
}

void LayOutSystem(ScoreSystem* system, ViewDrawingState* view)
{
    if (!system || !view)
        return;
    // The view must point at the system's page, first measure and first slot before the measures
    // are laid out, and it is left there afterwards; callers that need the old location have to
    // save it.
    view->location.page = system->page;
    view->location.system = system;
    ViewCalls::SetViewLocation(view, 1, system->firstMeasure);
    view->location.slotInSystem = 1;
    LayoutSystemMeasures(system, view, system->page);
}

// Unlinks the system from its page and neighbours before deleting it. The page's systemCount and
// the rows of the remaining systems are left to the caller, as PaginateToEnd shows.
void DeleteSystem(ViewDrawingState* view, ScorePage* page, ScoreSystem* system)
{
    if (!system)
        return;
    if (page && page->firstSystem == system)
        page->firstSystem = static_cast<ScoreSystem*>(system->next);
    if (system->previous)
        system->previous->next = system->next;
    if (system->next)
        system->next->previous = system->previous;
    system->previous = system->next = nullptr;
    system->Delete(ViewOf(view), nullptr, 0);
}

// Does nothing for a page without systems, one with a negative index, or a view in scroll mode.
// Otherwise the first system goes to the top margin, the last to the bottom one, and those between
// share the remaining space in equal gaps.
void PlaceSystemsOnPage(ScorePage* page, ViewDrawingState* view)
{
    if (!page || page->pageIndex < 0 || !page->firstSystem || !page->document ||
        (view && view->scrollView))
        return;
    ScoreDocument* document = page->document;
    ScoreSystem* first = page->firstSystem;
    ScoreSystem* last = LastSystemOf(page);
    const int top = page->margin.rect.top;
    const int bottom = page->margin.rect.bottom;
    const int h = FirstStaffHeight(first, document);
    if (first == last)
    {
        first->y = top + h + kPageTopOrigin;
        return;
    }
    first->y = RoundTo64(top + h) + kPageTopOrigin;
    const int h1 = LastStaffOffset(first, document);
    int middle = 0;
    int k = 0;
    for (auto* s = static_cast<ScoreSystem*>(first->next); s && s != last;
         s = static_cast<ScoreSystem*>(s->next))
    {
        middle += LastStaffOffset(s, document) + kStaffHeight;
        ++k;
    }
    const int g = NormaliseSystemSeparation(document);
    // The last system is set against the bottom margin by its lowest staff, since its y is the
    // reference line of its first staff and the other staves hang below that.
    last->y = RoundTo64(document->pageTop - bottom - LastStaffOffset(last, document));
    if (k == 0)
    {
        // Two systems: g is measured from the first system's lowest line to
        // the second system's reference line.
        if (!gMarginFrameEditing && last->y - first->y - h1 - kStaffHeight > g)
            last->y = RoundTo64(first->y + h1 + g);
        return;
    }
    // What the systems themselves do not cover is divided among k + 1 gaps: with two systems in
    // the middle and 3000 units free, each gap is 1000. Overcrowded pages give a gap below 1, and
    // kStaffLineStep then stands in, so the systems keep their order even if they crowd the last
    // one.
    const int free = last->y - first->y - middle - h1 - kStaffHeight;
    int gap = free / (k + 1);
    if (gap < 1)
        gap = kStaffLineStep;
    bool clamped = false;
    // A gap wider than the separation is cut to it, which leaves space at the foot of the page:
    // gaps of 1000 under a separation of 768 all become 768, and the last system has to move up
    // too.
    if (!gMarginFrameEditing && gap > g)
    {
        gap = g;
        clamped = true;
    }
    // p runs down the page: past the lowest staff of the system above plus a gap, then by
    // kStaffHeight to the next reference line. Rounding is applied to the stored y only, so its
    // error does not build up in p.
    int p = first->y + h1 + gap;
    for (auto* s = static_cast<ScoreSystem*>(first->next); s && s != last;
         s = static_cast<ScoreSystem*>(s->next))
    {
        p += kStaffHeight;
        s->y = RoundTo64(p);
        p += LastStaffOffset(s, document) + gap;
    }
    // After the loop p already includes the gap below the last middle system, so one more
    // kStaffHeight gives the reference line of the last system.
    if (clamped)
        last->y = RoundTo64(p + kStaffHeight);
    ViewCalls::MarkViewsGripsStale(document);
}

int SystemHeight(const ScoreSystem* system, ScoreDocument* document)
{
    return system && document ? FirstStaffHeight(system, document) + LastStaffOffset(system, document)
                              : 0;
}

int SystemsPerPage(ViewDrawingState* view, int staves)
{
    ScorePage* page = view ? view->location.page : nullptr;
    if (!page || !page->document)
        return 1;
    // Estimates from the staff count alone, not from real systems. Two staves give h = 1664; with
    // 11000 units from the top margin to the page height, (11001 - 1664) / 3200 + 1 makes 3. The
    // answer is at least 1.
    const int h = std::max(staves * 1152 - 640, 512);
    const int height = page->document->pageHeight;
    const int top = page->margin.rect.top;
    return std::max(1, (height - top + 1 - h) / (h + 1536) + 1);
}

bool PageSystemsFit(ScoreDocument* document, const ScorePage* page, int gap)
{
    if (!document || !page || !page->firstSystem)
        return true;
    const int room = document->pageHeight - page->margin.rect.top - page->margin.rect.bottom;
    // Starting at minus one gap makes n systems count n - 1 gaps: three systems of 2000 with gap
    // 100 use 6200.
    int used = -gap;
    for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        used += SystemHeight(s, document) + gap;
    // One system always stays, however tall.
    return used <= room || !page->firstSystem->next;
}

// Repaginates the whole score when at least one page is too full, using the tallest system of the
// document as the measure for every page. Returns 0 with nothing changed if all pages fit, and 1
// after repaginating. The crowding test uses kStaffLineStep as its gap, the same minimum
// PlaceSystemsOnPage falls back on.
int FitSystemsToPages(ScoreDocument* document, ViewDrawingState* view)
{
    if (!document || !view || view->scrollView)
        return 0;
    int tallest = 0;
    bool overfull = false;
    for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
    {
        for (auto* s = p->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            tallest = std::max(tallest, SystemHeight(s, document));
        overfull = overfull || !PageSystemsFit(document, p, kStaffLineStep);
    }
    // A page whose systems stand apart keeps them as the file has them.
    if (!overfull)
        return 0;
    const int fit = SystemsThatFitPage(document, &document->firstPage, tallest);
    // The setting is only lowered, or repaired when below 1; a smaller number chosen for the
    // document stays.
    if (document->settings.systemsPerPage > fit || document->settings.systemsPerPage < 1)
        document->settings.systemsPerPage = static_cast<std::uint8_t>(fit);
    PaginationOptions options;
    options.toEnd = 1;
    options.systemsPerPageChanged = 1;
    PageLayoutRecord layout = DocumentPageLayout(document);
    layout.systemsPerPage = static_cast<std::uint8_t>(fit);
    ScorePage* shown = view->location.page;
    ViewCalls::SetCurrentPage(view, &document->firstPage);
    PaginateScore(document, view, &options, &layout);
    if (shown && shown->document == document)
        for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
            if (p == shown)
                ViewCalls::SetCurrentPage(view, shown);
    return 1;
}

// True only when the whole system lies outside the paper; one that merely crosses an edge counts
// as on it. The sums are made in 64 bits so that an extreme y cannot overflow them.
bool SystemOffThePaper(const ScoreSystem* system, ScoreDocument* document)
{
    if (!system || !document)
        return false;
    const std::int64_t top = std::int64_t{system->y} - FirstStaffHeight(system, document);
    const std::int64_t bottom = std::int64_t{system->y} + LastStaffOffset(system, document);
    return bottom < kPageTopOrigin || top > std::int64_t{kPageTopOrigin} + document->pageHeight;
}

int PlaceSystemsOffThePaper(ScoreDocument* document, ViewDrawingState* view)
{
    if (!document)
        return 0;
    int placed = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            if (SystemOffThePaper(s, document))
            {
                PlaceSystemsOnPage(page, view);
                ++placed;
                // Placing works on the whole page, so one stray system is enough and the rest need
                // no test. The result therefore counts pages, not systems.
                break;
            }
    return placed;
}

void RelayoutPage(ScorePage* page, ViewDrawingState* view)
{
    if (!page || !view || !page->firstSystem || page->pageNumber < 0 || page->pageIndex < 0)
        return;
    // The view's location is borrowed for the layout and popped afterwards, so relaying out
    // another page does not move the user's view.
    ViewCalls::PushViewLocation(view);
    view->location.page = page;
    view->location.system = page->firstSystem;
    ViewCalls::SetViewLocation(view, 1, page->firstMeasure);
    LayoutPageSystems(page, view);
    if (!gKeepSystemPlacement)
        PlaceSystemsOnPage(page, view);
    ViewCalls::PopViewLocation(view);
    if (view->location.page && view->location.page != page)
        LayoutPageSystems(page, view);
}

void RelayoutPagesFrom(ScoreDocument* document, ViewDrawingState* view, ScorePage* first)
{
    if (!document || !view || !first)
        return;
    ViewCalls::PushViewLocation(view);
    // The flag is up for the whole run and is set to 0 at the end, not to its earlier value. The
    // outer push and pop wrap those RelayoutPage does for each page.
    view->layoutFlags[0] = 1;
    for (ScorePage* page = first; page; page = NextPage(page))
        if (page->firstSystem)
            RelayoutPage(page, view);
    view->layoutFlags[0] = 0;
    ViewCalls::PopViewLocation(view);
    SetDocumentModified(document);
}

// Rows count from 0 in chain order. PaginateToEnd derives systemCount from them, so they must be
// right before systems are trimmed. A null page is accepted.
void NumberPageSystems(ScorePage* page)
{
    int row = 0;
    for (auto* s = page ? page->firstSystem : nullptr; s; s = static_cast<ScoreSystem*>(s->next))
    {
        s->row = static_cast<std::uint8_t>(row++);
        s->page = page;
    }
}

// Indexes follow chain order from the left master page on, so they must be redone after pages are
// inserted or removed. Returns one more than the last index given.
int ReindexPages(ScoreDocument* document)
{
    int index = ScorePage::kLeftMasterIndex;
    for (ScorePage* page = &document->leftMasterPage; page; page = NextPage(page))
        page->pageIndex = SystemPlacementClamp16(index++);
    return index;
}

// A positive `measure` also rewrites the measure ranges from there on, each system keeping its
// length; 0 leaves the ranges alone. Page numbers change only while the old ones run on without a
// break: old numbers 3, 4, 5, 10, 11 with `number` 4 become 4, 5, 6, 10, 11. Indexes are redone in
// either case.
void RenumberPagesFrom(ScoreDocument* document, ScorePage* first, int number, int measure)
{
    if (!document || !first)
        return;
    bool numbering = true;
    int running = measure;
    int previousOld = 0;
    for (ScorePage* page = first; page; page = NextPage(page))
    {
        if (measure > 0)
        {
            page->firstMeasure = SystemPlacementClamp16(running);
            for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            {
                const int span = s->lastMeasure - s->firstMeasure;
                s->firstMeasure = SystemPlacementClamp16(running);
                s->lastMeasure = SystemPlacementClamp16(running + span);
                running += span + 1;
            }
            // A page without systems ends up with its last measure one below its first, which
            // marks an empty range.
            page->lastMeasure = SystemPlacementClamp16(running - 1);
        }
        const int old = page->pageNumber;
        // A page just made carries the number its follower had, so the page
        // after the first one may repeat the first one's old number.
        if (numbering && page != first && old != previousOld + 1 &&
            !(page->previous == first && old == previousOld))
            numbering = false;
        if (numbering)
            page->pageNumber = SystemPlacementClamp16(number++);
        previousOld = old;
    }
    ReindexPages(document);
}

void ShiftPageMeasuresFrom(ScoreDocument* document, ScorePage* first, ScoreSystem* system,
                           int number, int measure)
{
    if (!document || !first || !system)
        return;
    // Taken before the loop, because the loop may change this very system. If it starts at measure
    // 9 and should start at 13, everything from the first page on moves by 4.
    const int delta = measure - system->firstMeasure;
    for (ScorePage* page = first; page; page = NextPage(page))
    {
        page->firstMeasure = SystemPlacementClamp16(page->firstMeasure + delta);
        page->lastMeasure = SystemPlacementClamp16(page->lastMeasure + delta);
        for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        {
            s->firstMeasure = SystemPlacementClamp16(s->firstMeasure + delta);
            s->lastMeasure = SystemPlacementClamp16(s->lastMeasure + delta);
        }
    }
    RenumberPagesFrom(document, first, number, 0);
}

// Returns a page outside the chain, or null on failure; the caller links it and raises pageCount.
// `prior` is the page it will follow and supplies the page number and the staff name choice;
// without it the page at index - 1 is looked up, and for index 0 it is ignored.
ScorePage* CreatePage(ScoreDocument* document, ViewDrawingState* view, int index, int firstMeasure,
                      int marginsOnly, ScorePage* prior)
{
    if (!document || index < 0)
        return nullptr;
    auto* page = document->NewObject<ScorePage>(document, SystemPlacementClamp16(index));
    if (!page)
    {
        ReportLayoutNotice(kFailedPage);
        return nullptr;
    }
    if (index == 0)
        prior = nullptr;
    page->pageNumber = SystemPlacementClamp16(
        index == 0 ? 1 : (prior ? prior->pageNumber : PageNumberAtIndex(document, index - 1)) + 1);
    const ScorePage& master =
        IsLeftHandPage(document, index) ? document->leftMasterPage : document->rightMasterPage;
    page->margin.Assign(const_cast<PageMarginObject*>(&master.margin));
    page->firstMeasure = SystemPlacementClamp16(firstMeasure);
    // The range starts out empty, and with marginsOnly the page is returned that way, without
    // systems.
    page->lastMeasure = SystemPlacementClamp16(firstMeasure - 1);
    if (marginsOnly)
        return page;

    const int spp = SystemsPerPage(document);
    const int mps = MeasuresPerSystem(document);
    // Room is made for a full page before any system is built: from measure 17 with 4 systems of 4
    // measures, up to measure 32.
    if (!MakeMeasureRoom(document, firstMeasure + spp * mps - 1))
        return nullptr;
    ScorePage* savedPage = view ? view->location.page : nullptr;
    const ScoreSystem* before =
        index > 0 ? LastSystemUpTo(prior ? prior : PageAt(document, index - 1)) : nullptr;
    int running = firstMeasure;
    ScoreSystem* previous = nullptr;
    for (int row = 0; row < spp; ++row)
    {
        auto* s = ConstructSystem(AllocSystem(document), document, page);
        if (!s || !s->staffOffsets || !s->staffFlags)
        {
            ReportLayoutNotice(row == 0 ? kFailedFirstSystem : kFailedLaterSystem);
            return nullptr;
        }
        s->page = page;
        s->row = static_cast<std::uint8_t>(row);
        int count = mps;
        // In batch mode the first system of the score gets one measure less, and the next one
        // follows on directly: at 4 per system the ranges are 1 to 3, then 4 to 7.
        if (gBatchMode && index == 0 && row == 0 && mps >= 3)
            --count;
        s->firstMeasure = SystemPlacementClamp16(running);
        s->lastMeasure = SystemPlacementClamp16(running + count - 1);
        running += count;
        s->x = PageLeftLimit(page, view);
        // A first estimate. Placement or the template page normally replaces it, but it stands for
        // rows the template lacks and in scroll view.
        s->y = previous ? previous->y + LastStaffOffset(previous, document) +
                              document->settings.systemSeparation
                        : page->margin.rect.top + kStaffHeight + kPageTopOrigin;
        const bool firstOfScore = index == 0 && row == 0;
        for (int i = 1; i <= document->staffCount; ++i)
        {
            if (!MeasureStartsTimeChange(document, s->firstMeasure))
                s->staffFlags[i] |= kNoTimeAtSystemStart;
            // Outside batch mode a staff name stays off if it was off in the last system before
            // this page, so a choice made there carries over. The first system of the score does
            // not get this flag here.
            if (!firstOfScore &&
                (gBatchMode || (before && before->staffFlags &&
                                (before->staffFlags[i] & kNoStaffNameAtSystem))))
                s->staffFlags[i] |= kNoStaffNameAtSystem;
        }
        if (previous)
        {
            previous->next = s;
            s->previous = previous;
        }
        else
            page->firstSystem = s;
        previous = s;
        page->systemCount = static_cast<std::int8_t>(row + 1);
        page->lastMeasure = s->lastMeasure;
    }
    NumberPageSystems(page);
    const ScorePage* model =
        UsesTemplatePage(document) ? PageAt(document, document->settings.templatePage) : nullptr;
    if (model && model != page)
        GiveSystemsTemplateY(page, model);
    else
        PlaceSystemsOnPage(page, view);
    if (view)
        view->location.page = savedPage;
    return page;
}

// Links the page in and numbers it alone. The pages behind it keep their numbers and indexes, so
// an insertion in mid-chain needs RenumberPagesFrom afterwards.
void ChainPageAfter(ScoreDocument* document, ScorePage* after, ScorePage* page)
{
    page->next = after->next;
    if (after->next)
        after->next->previous = page;
    after->next = page;
    page->previous = after;
    page->pageNumber = SystemPlacementClamp16(after->pageNumber + 1);
    page->pageIndex = SystemPlacementClamp16(after->pageIndex + 1);
    page->document = document;
}

int AppendPage(ScoreDocument* document, ViewDrawingState* view)
{
    if (!document)
        return 0;
    // Begin and end take the same arguments, and the failure path closes the step as well; an
    // early return added here must do likewise.
    ScoreDocument::BeginUndoStep(document, ViewOf(view), 2, 0, 3);
    ScorePage* last = LastPage(document);
    const int room = SystemsPerPage(document) * MeasuresPerSystem(document);
    ScorePage* page = nullptr;
    if (SetMeasureCount(document, last->lastMeasure + room))
        page = CreatePage(document, view, last->pageIndex + 1, last->lastMeasure + 1, 0, last);
    if (!page)
    {
        ReportLayoutNotice(kFailedAppend);
        ScoreDocument::EndUndoStep(document, ViewOf(view), 2, 0, 3);
        return 0;
    }
    // The earlier state is saved and put back instead of cleared, because undo may already be
    // suspended when this is called.
    const std::uint8_t suspended = document->pool->undoSuspended;
    document->pool->undoSuspended = 1;
    ChainPageAfter(document, last, page);
    document->pool->undoSuspended = suspended;
    ++document->settings.pageCount;
    SetMeasureCount(document, page->lastMeasure);
    ShowPagesAndMeasures(document);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, ViewOf(view), 2, 0, 3);
    return 1;
}

int EnsurePageForMeasure(ScoreDocument* document, ViewDrawingState* view, int measure)
{
    if (!document)
        return 0;
    ScorePage* last = LastPage(document);
    if (last->lastMeasure >= measure)
        return 1;
    // The last page need not hold the highest measure, for instance when it is empty, so the
    // earlier pages are searched before any is added.
    for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
        if (p->lastMeasure >= measure)
            return 1;
    const int room = SystemsPerPage(document) * MeasuresPerSystem(document);
    // An upper bound; the loop also stops once the measure is reached. With the last page ending
    // at 16 and room for 16, measure 40 gives 2 pages, ending at 48. Measure 32 also gives 2, but
    // one is enough. Pages added before a failure stay.
    const int pages = (measure - last->lastMeasure) / room + 1;
    for (int i = 0; i < pages && last->lastMeasure < measure; ++i)
    {
        ScorePage* page = CreatePage(document, view, last->pageIndex + 1, last->lastMeasure + 1, 0, last);
        if (!page)
            return 0;
        ChainPageAfter(document, last, page);
        ++document->settings.pageCount;
        if (!SetMeasureCount(document, page->lastMeasure))
            return 0;
        last = page;
    }
    return last->lastMeasure >= measure ? 1 : 0;
}

// First adds pages until every measure has a place, then trims each page that runs past the end of
// the score. Pages left without systems stay in the chain with a systemCount of 0.
void PaginateToEnd(ScoreDocument* document, ViewDrawingState* view)
{
    if (!document)
        return;
    for (ScorePage* last = LastPage(document); last->lastMeasure < document->measureCount;
         last = LastPage(document))
    {
        ScorePage* page = CreatePage(document, view, last->pageIndex + 1, last->lastMeasure + 1, 0, last);
        if (!page)
            break;
        ChainPageAfter(document, last, page);
        ++document->settings.pageCount;
        // A page that brings no measures forward would keep the loop running for good.
        if (page->lastMeasure <= last->lastMeasure)
            break;
    }
    const int count = document->measureCount;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
    {
        if (page->lastMeasure > count)
            page->lastMeasure = SystemPlacementClamp16(count);
        ScoreSystem* s = page->firstSystem;
        while (s && s->lastMeasure <= count)
            s = static_cast<ScoreSystem*>(s->next);
        if (!s)
            continue;
        // The system that passes the end keeps the measures up to it; one
        // that starts past the end goes with those after it.
        ScoreSystem* keep = s->firstMeasure <= count ? s : static_cast<ScoreSystem*>(s->previous);
        // With 28 measures and systems 25 to 28 and 29 to 32, the first is kept and the second
        // deleted. With 30 measures the second is kept and shortened to 29 to 30.
        if (keep)
            keep->lastMeasure = SystemPlacementClamp16(count);
        // DeleteSystem unlinks what it deletes, so the same expression yields the next surplus
        // system each time. With nothing to keep, the head of the page is taken until the page is
        // empty.
        while (ScoreSystem* extra = keep ? static_cast<ScoreSystem*>(keep->next) : page->firstSystem)
            DeleteSystem(view, page, extra);
        page->systemCount = static_cast<std::int8_t>(keep ? keep->row + 1 : 0);
    }
}

// Rewrites offsets in place as distances from the shown staff above: 0, 1000, 2500 become 0, 1000,
// 1500. Hidden staves are skipped and keep their value. Until StaffGapsToOffsets is called, the
// array must not be read as positions.
void StaffOffsetsToGaps(ScoreSystem* system, ScoreDocument* document)
{
    if (!system || !document || !system->staffOffsets)
        return;
    int previous = 0;
    for (int i = 1; i <= document->staffCount; ++i)
    {
        if (system->IsStaffHidden(i))
            continue;
        const int offset = system->staffOffsets[i];
        system->staffOffsets[i] = offset - previous;
        previous = offset;
    }
}

// Adds the gaps up again for the staves shown now, so staves can be hidden in between: gaps 0,
// 1000, 1500 with the second staff hidden put the third at 1500.
void StaffGapsToOffsets(ScoreSystem* system, ScoreDocument* document)
{
    if (!system || !document || !system->staffOffsets)
        return;
    int sum = 0;
    bool first = true;
    for (int i = 1; i <= document->staffCount; ++i)
    {
        if (system->IsStaffHidden(i))
            continue;
        int gap = system->staffOffsets[i];
        // The first shown staff is the system's reference and lands at 0 whatever its gap. A later
        // gap below 1 is replaced by the document's staff spacing, so no two shown staves coincide
        // as long as that is positive.
        if (first)
            gap = 0;
        else if (gap < 1)
            gap = document->settings.staffSpacing;
        first = false;
        sum += gap;
        system->staffOffsets[i] = sum;
    }
}
