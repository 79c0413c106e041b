/*
 * Inserts and deletes pages while keeping the page chain, the measures, the page numbers and the
 * views in step. DeletePage does the removing for the callers here: it cuts ties and beams at the
 * page's edges, deletes its measures, moves views away and then frees the page. The document's
 * first page is a member and cannot be freed, so content moves between page objects when it is
 * deleted or a page is put before it. InsertPages adds measures before it creates pages. The
 * dialog functions turn page numbers into counts and call the same code.
 */
#include "render/PaginationPages.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "model/PageQueries.h"
#include "model/SavedObjects.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamServices.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "model/UserServices.h"
#include "render/ViewCalls.h"
#include "render/ViewDrawingState.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kFailedInsertMeasures = 905;
constexpr int kFailedPageAfter = 930;
constexpr int kFailedPageBefore = 950;
constexpr int kMemoryLow = 435;
constexpr int kCannotDeleteAll = 1058;
constexpr int kCantDeleteAll = 551;
constexpr int kCaption = 3;
constexpr unsigned kInformationIcon = 0x40;
// The low four bits of barlineByte; the others must survive a change of the code. 0x23 has code 3.
constexpr std::uint8_t kBarlineCodeMask = 0x0F;

std::int16_t PaginationPagesClamp16(int v)
{
    return static_cast<std::int16_t>(v);
}

int BarlineCodeAt(ScoreDocument* document, int measure)
{
    const MeasureColumn* column = ColumnAt(document, measure);
    return column ? column->barlineByte & kBarlineCodeMask : -1;
}

void DeletePageObjects(ViewDrawingState* view, ScorePage* page)
{
    if (page->pageObjects.next)
    {
        page->pageObjects.next->DeleteFollowing(ViewOf(view), 0);
        ScoreObject* first = page->pageObjects.next;
        first->Delete(ViewOf(view), &page->pageObjects.next, 0);
        page->pageObjects.next = nullptr;
    }
}

void DeletePageSystems(ViewDrawingState* view, ScorePage* page)
{
    while (ScoreSystem* s = page->firstSystem)
        DeleteSystem(view, page, s);
    page->systemCount = 0;
}

// Moves the attached chain of `from` to the empty list of `to`.
void MoveAttached(ScorePage* from, ScorePage* to)
{
    // The list head lies inside the page, so the first object's back link must be turned to the
    // new head. Whatever the target list held is overwritten, not freed.
    to->pageObjects.next = from->pageObjects.next;
    if (to->pageObjects.next)
        to->pageObjects.next->previous = &to->pageObjects;
    from->pageObjects.next = nullptr;
}

void MoveSystems(ScorePage* from, ScorePage* to)
{
    to->firstSystem = from->firstSystem;
    from->firstSystem = nullptr;
    for (ScoreSystem* s = to->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        s->page = to;
}

// What makes a page a page of the score (not its place in the chain).
void TakeContent(ScorePage* to, ScorePage* from)
{
    to->margin.Assign(&from->margin);
    MoveAttached(from, to);
    MoveSystems(from, to);
    to->firstMeasure = from->firstMeasure;
    to->lastMeasure = from->lastMeasure;
    to->pageNumber = from->pageNumber;
    to->systemCount = from->systemCount;
}

void SwapContent(ScorePage* a, ScorePage* b, ScoreDocument* document)
{
    // The order keeps each target empty when it is filled: a is emptied into held, b into a, then
    // held into b. held ends up owning none of the score's systems or objects when it goes out of
    // scope.
    ScorePage held(document, 0);
    TakeContent(&held, a);
    TakeContent(a, b);
    TakeContent(b, &held);
}

void Unchain(ScorePage* page)
{
    if (page->previous)
        page->previous->next = page->next;
    if (page->next)
        page->next->previous = page->previous;
    page->previous = page->next = nullptr;
}

// No view keeps naming a page that is about to be freed: those that stand
// on it, or laid it out, go to the survivor.
void MoveViewsOffPage(ScoreDocument* document, ViewDrawingState* view, const ScorePage* page,
                      ScorePage* survivor)
{
    const auto move = [&](ViewDrawingState* v)
    {
        if (v->location.page == page)
        {
            v->location.page = survivor;
            v->location.system = survivor ? survivor->firstSystem : nullptr;
        }
        if (v->layoutPage == page)
            v->layoutPage = survivor;
    };
    // The given view is handled first, as it need not be in the global list; the loop then skips
    // it and views of other documents.
    if (view)
        move(view);
    for (ViewDrawingState* v = StateOf(gViewList); v; v = StateOf(v->nextView))
        if (v != view && v->document == document)
            move(v);
}

void FreePage(ScoreDocument* document, ViewDrawingState* view, ScorePage* page, ScorePage* survivor)
{
    // The page must be out of the chain already, as nothing here joins its neighbours. Views move
    // first, so they do not name the page while its systems and objects are deleted.
    MoveViewsOffPage(document, view, page, survivor);
    DeletePageObjects(view, page);
    DeletePageSystems(view, page);
    ++gPagesFreed;
    ForgetPage(document, page);
    if (document->pool)
        document->pool->Free(page);
}

bool PageHasContent(ScoreDocument* document, ScorePage* page)
{
    if (CountSavedObjects(page->FirstAttached()) > 0)
        return true;
    for (int m = page->firstMeasure; m <= page->lastMeasure && m <= document->measureCount; ++m)
        for (int i = 1; i <= document->staffCount; ++i)
        {
            const Staff* staff = document->StaffAt(i);
            StaffMeasure* cell = staff ? staff->MeasureAt(m) : nullptr;
            if (cell && !cell->IsEmpty())
                return true;
        }
    return false;
}

int RecountPages(ScoreDocument* document)
{
    int count = 0;
    for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
        ++count;
    return count;
}

// The view goes to the page of the index (the last page when that is past
// the end). Every other view of the document that shows a page past it
// follows: a scroll view to the page's first measure, a page view to the
// page; each moved view releases its drawing context. The page bar follows.
void KeepViewInScore(ScoreDocument* document, ViewDrawingState* view, int index)
{
    if (!view)
        return;
    ScorePage* page = PageAt(document, index);
    if (!page || page->pageIndex != index)
        page = LastPage(document);
    ViewCalls::SetCurrentPage(view, page);
    view->location.pageIndex = page->pageIndex;
    view->location.system = page->firstSystem;
    for (ViewDrawingState* other = StateOf(gViewList); other; other = StateOf(other->nextView))
    {
        if (other == view || other->document != document)
            continue;
        if (other->scrollView)
        {
            // A scroll view is judged by its own system's first measure. With a last page ending
            // at 24, a view that starts at 30 moves and one that starts at 20 stays.
            if (other->ownSystem.firstMeasure <= page->lastMeasure)
                continue;
            ViewCalls::SetScrollWindow(other, std::max<int>(page->firstMeasure, 1), 0);
        }
        else
        {
            // Its page may be gone: only its index is read.
            if (other->location.pageIndex <= page->pageIndex)
                continue;
            ViewCalls::SetCurrentPage(other, page);
            other->location.pageIndex = page->pageIndex;
            other->location.system = page->firstSystem;
        }
        ReleaseViewDC(other);
    }
    ViewCalls::UpdatePageBar(view);
}

void ShowPagesAndMeasures(ScoreDocument* document)
{
    char format[64];
    char text[96];
    LayoutText(107, format, sizeof format);
    std::snprintf(text, sizeof text, format, document->settings.pageCount, document->measureCount);
    User().StatusText(0, text);
}

bool InsertPageMeasures(ScoreDocument* document, ViewDrawingState* view, ScorePage* current, int count,
                        int after)
{
    const int spp = std::max<int>(1, document->settings.systemsPerPage);
    const int mps = std::clamp<int>(document->settings.measuresPerSystem, 1,
                                    ScoreDocument::kMaxMeasuresPerSystem);
    // Enough measures to fill the pages: 2 pages of 3 systems of 4 measures need 24.
    const int n = count * spp * mps;
    const int at = after ? current->lastMeasure + 1 : current->firstMeasure;
    // A page can end past the last measure. With 10 measures and a page ending at 12, at is 13 and
    // the score first grows to 12, so that the insertion leaves no gap.
    if (at > document->measureCount + 1 && !SetMeasureCount(document, at - 1))
        return false;
    const MeasureColumn* old = ColumnAt(document, at);
    // Read before the insertion, which shifts the columns; afterwards old serves as a null test
    // and is not read through.
    const int oldNumber = old ? old->displayedNumber : 0;
    // A tie or beam over this barline would otherwise span the new measures. Measure 1 has no
    // barline before it to cut.
    if (at > 1)
        CutTiesAndBeamsAtBarline(ViewOf(view), at - 1);
    if (!InsertMeasures(document, at, n))
        return false;
    // After the page the new measures take the number the measure at the
    // insertion point had.
    if (after && old)
        RenumberMeasuresFrom(document, at, oldNumber);
    return true;
}

void ReportMemoryLow(int point)
{
    char message[96];
    ReportLayoutWarning(point, LayoutText(kMemoryLow, message, sizeof message));
}
} // namespace

int DeletePage(ScoreDocument* document, ViewDrawingState* view, ScorePage* page)
{
    // The master pages stay whatever the caller asks: they hold the
    // margins and objects of every page of their side.
    if (!document || !page || page->pageIndex < 0 || !page->previous)
        return 0;
    auto* previous = static_cast<ScorePage*>(page->previous);
    // The opening barline code must be read before the measures go; f will then name the measure
    // that followed the page. When f has no column, the measure behind the page supplies the code.
    const int f = page->firstMeasure;
    int code = BarlineCodeAt(document, f);
    if (code < 0)
        code = BarlineCodeAt(document, page->lastMeasure + 1);
    // A page without systems loses no measures, which lets callers free a page whose systems have
    // moved elsewhere. The two cuts come before the deletion, so no tie or beam reaches into
    // measures that are gone.
    if (page->firstSystem && f >= 1 && f <= document->measureCount)
    {
        if (f > 1)
            CutTiesAndBeamsAtBarline(ViewOf(view), f - 1);
        CutTiesAndBeamsAtBarline(ViewOf(view), page->lastMeasure);
        DeleteMeasures(document, ViewOf(view), f, std::min<int>(page->lastMeasure, document->measureCount));
    }
    if (page == &document->firstPage)
    {
        // Its own lists are emptied first because TakeContent overwrites them. If no page follows,
        // the first page stays in the chain, empty.
        DeletePageObjects(view, page);
        DeletePageSystems(view, page);
        if (ScorePage* next = NextPage(page))
        {
            TakeContent(page, next);
            Unchain(next);
            FreePage(document, view, next, page);
        }
    }
    else
    {
        Unchain(page);
        // Unchain cleared the page's links, so the follower is found through previous. It becomes
        // the survivor for the views, or previous does when there is none.
        ScorePage* after = NextPage(previous);
        FreePage(document, view, page, after ? after : previous);
    }
    if (document->settings.pageCount > 1)
        --document->settings.pageCount;
    // Measure f is now the one that followed the page, and it keeps the higher of the two codes:
    // byte 0x21 with a saved code 3 becomes 0x23, the high bits unchanged.
    if (previous->firstSystem && code > 0)
        if (MeasureColumn* column = ColumnAt(document, f))
            if ((column->barlineByte & kBarlineCodeMask) < code)
                column->barlineByte =
                    static_cast<std::uint8_t>((column->barlineByte & ~kBarlineCodeMask) | code);
    // The first page's previous link is the right master page, so the page that now stands in the
    // gap is the first page itself.
    ScorePage* following = previous == &document->rightMasterPage ? &document->firstPage
                                                                   : NextPage(previous);
    // The follower takes the number one lower and starts at f: deleting page 3 at measure 17 turns
    // page 4 into page 3 from 17. With no follower only the indices are refreshed.
    if (following && (following != &document->firstPage || previous == &document->rightMasterPage))
        RenumberPagesFrom(document, following, following->pageNumber - 1, f);
    else
        ReindexPages(document);
    return 1;
}

int DeletePages(ScoreDocument* document, ViewDrawingState* view, int count)
{
    if (!document || !view || view->scrollView || count < 1)
        return 0;
    ScorePage* current = view->location.page;
    if (!current || current->pageIndex < 0)
        return 0;
    const int pages = RecountPages(document);
    const int index = current->pageIndex;
    // A score keeps at least one page.
    if (pages <= 1 || index + count > pages || count >= pages)
        return 0;
    ViewCalls::PushViewLocation(view);
    ScoreDocument::BeginUndoStep(document, ViewOf(view), 2, 0, 12);
    int deleted = 0;
    for (int i = 0; i < count; ++i)
    {
        // Pages behind move up after a deletion, so the same index names the next one to delete.
        // With index 2 and count 3 it is asked for three times.
        ScorePage* page = PageAt(document, index);
        if (!page)
            break;
        ViewCalls::SetCurrentPage(view, page);
        if (!DeletePage(document, view, page))
            break;
        ++deleted;
        // The view moves on to the page that followed, or the one before
        // when none did: its location never names the freed page.
        ScorePage* next = PageAt(document, index);
        ViewCalls::SetCurrentPage(view, next ? next : LastPage(document));
    }
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, ViewOf(view), 2, 0, 12);
    ViewCalls::PopViewLocation(view);
    // The restored location may name a page that was deleted, so the view is set again by index.
    KeepViewInScore(document, view, index);
    return deleted;
}

int DeleteEmptyTrailingPages(ScoreDocument* document, ViewDrawingState* view)
{
    if (!document || (view && view->scrollView))
        return 0;
    const int pages = RecountPages(document);
    if (pages != document->settings.pageCount)
        document->settings.pageCount = static_cast<std::uint16_t>(pages);
    if (pages <= 1)
        return 0;
    int lastUsed = LastNonEmptyMeasure(document);
    // A column's code counts as use of the measure before it: a code at 13 makes 12 the last used
    // measure, unless a later one has content. The search begins one past the end, where a column
    // can also hold a code.
    for (int m = document->measureCount + 1; m >= 1; --m)
        if (BarlineCodeAt(document, m) > 0)
        {
            lastUsed = std::max(lastUsed, m - 1);
            break;
        }
    ScorePage* shown = view ? view->location.page : nullptr;
    int deleted = 0;
    for (ScorePage* last = LastPage(document); last->firstMeasure > lastUsed;
         last = LastPage(document))
    {
        // The page the view shows stays even when empty, and a refused deletion ends the loop,
        // which would otherwise meet the same last page again.
        if (last == shown || last == &document->firstPage || PageHasContent(document, last) ||
            !DeletePage(document, view, last))
            break;
        ++deleted;
    }
    if (deleted == 0)
        return 0;
    ScorePage* last = LastPage(document);
    document->settings.pageCount = static_cast<std::uint16_t>(last->pageIndex + 1);
    // A deleted page without systems leaves its measures behind; those past the last page are
    // dropped from the count.
    if (last->lastMeasure < document->measureCount && last->lastMeasure >= 1)
        document->measureCount = last->lastMeasure;
    SetDocumentModified(document);
    if (view && view->location.page && view->location.page->pageIndex > last->pageIndex)
        KeepViewInScore(document, view, last->pageIndex);
    return deleted;
}

int InsertPages(ScoreDocument* document, ViewDrawingState* view, ScorePage* current, int count, int after,
                int blank)
{
    if (!document || !current || current->pageIndex < 0 || count < 1 || (view && view->scrollView))
        return 0;
    ScoreDocument::BeginUndoStep(document, ViewOf(view), 2, 0, 3);
    // Measures go in first, so the pages made below can be given ranges that exist. Blank pages
    // bring none.
    if (!blank && !InsertPageMeasures(document, view, current, count, after))
    {
        ReportMemoryLow(kFailedInsertMeasures);
        ScoreDocument::EndUndoStep(document, ViewOf(view), 2, 0, 3);
        return 0;
    }
    SetDocumentModified(document);
    ScorePage* firstNew = nullptr;
    int inserted = 0;
    for (int i = 0; i < count; ++i)
    {
        if (after)
        {
            ScorePage* page = CreatePage(document, view, current->pageIndex + 1,
                                         current->lastMeasure + 1, blank);
            if (!page)
            {
                ReportLayoutNotice(kFailedPageAfter);
                break;
            }
            ChainPageAfter(document, current, page);
            RenumberPagesFrom(document, page, page->pageNumber, page->firstMeasure);
            current = page;
            if (!firstNew)
                firstNew = page;
        }
        else
        {
            ScorePage* page =
                CreatePage(document, view, current->pageIndex, current->firstMeasure, blank);
            if (!page)
            {
                ReportLayoutNotice(kFailedPageBefore);
                break;
            }
            const int number = std::max<int>(1, current->pageNumber);
            if (current == &document->firstPage)
            {
                // The first page object stays first: the new page's content
                // moves into it and the old first page's into the new object.
                SwapContent(current, page, document);
                ChainPageAfter(document, current, page);
                current->pageNumber = PaginationPagesClamp16(number);
                page->pageNumber = PaginationPagesClamp16(number);
                RenumberPagesFrom(document, &document->firstPage, number,
                                  document->firstPage.firstMeasure);
                if (!firstNew)
                    firstNew = &document->firstPage;
                // page now holds the old first page's content. Further new pages go in front of it
                // and thus behind those already added, through the other branch.
                current = page;
            }
            else
            {
                auto* before = static_cast<ScorePage*>(current->previous);
                ChainPageAfter(document, before, page);
                page->pageNumber = PaginationPagesClamp16(number);
                RenumberPagesFrom(document, page, number, page->firstMeasure);
                if (!firstNew)
                    firstNew = page;
            }
        }
        ++document->settings.pageCount;
        ++inserted;
    }
    if (firstNew && view)
    {
        RelayoutPagesFrom(document, view, firstNew);
        ViewCalls::SetCurrentPage(view, firstNew);
        ViewCalls::RepaintViewsSharingPages(view);
    }
    ShowPagesAndMeasures(document);
    ScoreDocument::EndUndoStep(document, ViewOf(view), 2, 0, 3);
    return inserted;
}

int DeletePagesThroughLimit(ViewDrawingState* view)
{
    ScorePage* current = view ? view->location.page : nullptr;
    return current ? LastPageNumberOfRun(current) : 0;
}

int StepDeletePagesThrough(ViewDrawingState* view, int value, int delta)
{
    ScorePage* current = view ? view->location.page : nullptr;
    if (!current)
        return value;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    // On page 4 with a limit of 9, stepping up from 9 stays at 9 and stepping down from 4 stays at
    // 4.
    return std::clamp(value + delta, static_cast<int>(current->pageNumber),
                      std::max<int>(current->pageNumber, DeletePagesThroughLimit(view)));
}

int DeletePagesCount(ViewDrawingState* view, int through)
{
    ScorePage* current = view ? view->location.page : nullptr;
    if (!current || !view->document)
        return 0;
    // A number that no page has leaves the index at the current page, giving 1. From index 3 to
    // index 5 the count is 3; a page found before the current one gives 0 or less, which the
    // dialog treats as cancelled.
    int index = current->pageIndex;
    if (ScorePage* last = FindPageByNumber(view->document, through, current))
        index = last->pageIndex;
    return index - current->pageIndex + 1;
}

DeletePagesOutcome DeletePagesDialogOk(ViewDrawingState* view, int through, bool (*confirm)())
{
    const int count = DeletePagesCount(view, through);
    if (count < 1)
        return DeletePagesOutcome::Cancelled;
    if (count >= RecountPages(view->document))
    {
        char hint[64];
        char text[64];
        char caption[64];
        User().HintBeep(LayoutText(kCannotDeleteAll, hint, sizeof hint));
        User().Message(LayoutText(kCantDeleteAll, text, sizeof text),
                      LayoutText(kCaption, caption, sizeof caption), kInformationIcon);
        return DeletePagesOutcome::RefusedAll;
    }
    if (!confirm || !confirm())
        return DeletePagesOutcome::Declined;
    SetDocumentModified(view->document);
    DeletePages(view->document, view, count);
    return DeletePagesOutcome::Deleted;
}

int InsertPagesDialogOk(ViewDrawingState* view, int count, int after, int blank)
{
    if (!view || !view->document || !view->location.page)
        return 1;
    ScoreDocument* document = view->document;
    count = std::clamp(count, 1, kMaxInsertedPages);
    ScoreDocument::BeginUndoStep(document, ViewOf(view), 2, 0, 3);
    // The former value is kept and put back, rather than cleared, so a suspension already in force
    // outlasts this call. It covers the step InsertPages opens inside this one.
    const std::uint8_t suspended = document->pool->undoSuspended;
    document->pool->undoSuspended = 1;
    InsertPages(document, view, view->location.page, count, after, blank);
    SetDocumentModified(document);
    document->pool->undoSuspended = suspended;
    ScoreDocument::EndUndoStep(document, ViewOf(view), 2, 0, 3);
    return 1;
}
