/*
 * Moves measures across the boundary between two systems, and systems across the boundary between
 * two pages. A measure move first limits the count so that the system keeps at least one measure
 * or stays within the maximum, then either shifts one boundary or carries the shift through every
 * later system and page. A system move relinks the chains, then renumbers and places both pages,
 * and can ripple on from page to page. Systems and pages each store their own first and last
 * measure, so each move updates both before the layout that reads them.
 */
#include "render/SystemPlacementMoves.h"

#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/PaginationPages.h"
#include "render/Reformat.h"
#include "render/SystemPlacement.h"
#include "model/UserServices.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The most measures a system may hold; both giving and taking reduce their count to respect it.
constexpr int kMaxMeasures = 24;
// Report points: push and pull pass different ones, so a warning tells which operation met the
// wrong value.
constexpr int kPushWithoutSystems = 1463;
constexpr int kPushCountWrong = 1474;
constexpr int kPushEndWrong = 1518;
constexpr int kPullCountWrong = 1632;
constexpr int kPullEndWrong = 1638;
// String ids of the two words in the status line.
constexpr int kPageWord = 1016;
constexpr int kSystemCountWord = 1055;

// A plain narrowing cast that does not limit anything: the value must already fit 16 bits.
std::int16_t SystemPlacementMovesClamp16(int v)
{
    return static_cast<std::int16_t>(v);
}

ScoreSystem* NextSystem(const ScoreSystem* s)
{
    return static_cast<ScoreSystem*>(s->next);
}

// Both ends count, so a system from measure 5 to 8 holds 4.
int MeasuresIn(const ScoreSystem* s)
{
    return s->lastMeasure - s->firstMeasure + 1;
}

// Beeps and returns 0, so a caller can refuse and report that nothing was done in one statement.
int Refuse()
{
    win::MessageBeep(0);
    return 0;
}

// Pages with a negative index stand ahead of the numbered ones in the chain and take no part in
// moves. The view is not tested here; callers do that first.
bool Refused(const ScorePage* page, const ScoreSystem* system)
{
    return !page || page->pageIndex < 0 || !page->firstSystem || !system;
}

// Skips pages without systems; null when no later page has one.
ScorePage* NextPageWithSystems(const ScorePage* page)
{
    ScorePage* p = NextPage(page);
    while (p && !p->firstSystem)
        p = NextPage(p);
    return p;
}

// The caller has already set the range; a system reaching past the measure count keeps it but is
// not reformatted.
void ReformatWithin(ScoreSystem* s, ViewDrawingState* view, ScoreDocument* document)
{
    if (s->lastMeasure <= document->measureCount)
        ReformatSystem(s, view, s->page);
}

// Checks the page's stored system count and last measure against its
// systems, correcting them with a warning.
void CheckPage(ScorePage* page, int countPoint, int endPoint)
{
    const int count = CountPageSystems(page);
    if (count != page->systemCount)
    {
        page->systemCount = static_cast<std::int8_t>(count);
        ReportLayoutWarning(countPoint, "Wrong system count corrected.");
    }
    // A page without systems keeps its stored last measure, as there is nothing to compare it
    // with.
    const ScoreSystem* last = LastSystemOf(page);
    if (last && page->lastMeasure != last->lastMeasure)
    {
        page->lastMeasure = last->lastMeasure;
        ReportLayoutWarning(endPoint, "Wrong page-end corrected.");
    }
}

// Reads the stored count, so it must be up to date before the call.
void ShowSystemCount(const ScorePage* page)
{
    char pageWord[32];
    char countWord[32];
    char text[96];
    LayoutText(kPageWord, pageWord, sizeof pageWord);
    LayoutText(kSystemCountWord, countWord, sizeof countWord);
    std::snprintf(text, sizeof text, "%s  %d,  %s: %d", pageWord, page->pageNumber, countWord,
                  page->systemCount);
    User().StatusText(0, text);
}

// The measure ranges of the pages after a move, renumbered from the page.
void RenumberFrom(ScoreDocument* document, ScorePage* page)
{
    // An empty page has no first measure to restart from, so measure 0 is passed and only the
    // numbers run on.
    if (page->firstSystem)
        ShiftPageMeasuresFrom(document, page, page->firstSystem, page->pageNumber,
                              page->firstSystem->firstMeasure);
    else
        RenumberPagesFrom(document, page, page->pageNumber, 0);
}

// Moves just the boundary between the system and its successor, on this page or the next one with
// systems. With systems 1-4 and 5-8 and n = 1 they become 1-3 and 4-8. Without a successor the
// system simply ends earlier, and the caller provides for the measures left over.
int GiveToNext(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int n)
{
    ScoreDocument* document = view->document;
    ScoreSystem* receiver = NextSystem(system);
    ScorePage* receiverPage = page;
    if (!receiver)
    {
        receiverPage = NextPageWithSystems(page);
        receiver = receiverPage ? receiverPage->firstSystem : nullptr;
    }
    if (receiver)
    {
        // The receiver never grows past the most measures a system holds.
        n = std::min(n, kMaxMeasures - MeasuresIn(receiver));
        // A full receiver leaves n at 0 or less; refusing here comes before any range has changed.
        if (n < 1)
            return Refuse();
    }
    system->lastMeasure = SystemPlacementMovesClamp16(system->lastMeasure - n);
    // The page's end moves only when the system is its last; otherwise the boundary lies inside
    // the page.
    if (!receiver || receiverPage != page)
        page->lastMeasure = system->lastMeasure;
    if (receiver)
    {
        receiver->firstMeasure = SystemPlacementMovesClamp16(receiver->firstMeasure - n);
        if (receiverPage != page)
            receiverPage->firstMeasure = receiver->firstMeasure;
        ReformatWithin(system, view, document);
        ReformatWithin(receiver, view, document);
    }
    else
        ReformatWithin(system, view, document);
    return 1;
}

// Shortens the system and moves every later one down by n with its length unchanged. With n = 1,
// systems 1-4, 5-8, 9-12 become 1-3, 4-7, 8-11, which leaves measure 12 for the caller to house.
int GiveToAll(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int n)
{
    ScoreDocument* document = view->document;
    system->lastMeasure = SystemPlacementMovesClamp16(system->lastMeasure - n);
    for (ScoreSystem* s = NextSystem(system); s; s = NextSystem(s))
    {
        s->firstMeasure = SystemPlacementMovesClamp16(s->firstMeasure - n);
        s->lastMeasure = SystemPlacementMovesClamp16(s->lastMeasure - n);
    }
    page->lastMeasure = SystemPlacementMovesClamp16(page->lastMeasure - n);
    for (ScorePage* p = NextPage(page); p; p = NextPage(p))
    {
        p->firstMeasure = SystemPlacementMovesClamp16(p->firstMeasure - n);
        p->lastMeasure = SystemPlacementMovesClamp16(p->lastMeasure - n);
        for (ScoreSystem* s = p->firstSystem; s; s = NextSystem(s))
        {
            s->firstMeasure = SystemPlacementMovesClamp16(s->firstMeasure - n);
            s->lastMeasure = SystemPlacementMovesClamp16(s->lastMeasure - n);
        }
    }
    // All ranges are final by now. This page is reformatted system by system, the later ones as
    // whole pages.
    for (ScoreSystem* s = page->firstSystem; s; s = NextSystem(s))
        ReformatWithin(s, view, document);
    for (ScorePage* p = NextPage(page); p; p = NextPage(p))
        FormatPage(p, view);
    return 1;
}

// Raises a system's range by n, capped at the measure count and at the
// most measures a system holds; returns the n the next one takes, -1 when
// the walk ends at the score's end.
int RaiseSystem(ScoreSystem* s, ViewDrawingState* view, int n)
{
    ScoreDocument* document = view->document;
    s->firstMeasure = SystemPlacementMovesClamp16(s->firstMeasure + n);
    // The length is taken after the start has moved, so a system within the maximum always has
    // room for the full n. An overlong one absorbs part of it: 11-35 with n = 2 becomes 13-35, has
    // room for 1, ends at 36 and passes on 1.
    n = std::min(n, kMaxMeasures - MeasuresIn(s));
    if (n < 1)
        n = 0;
    s->lastMeasure = SystemPlacementMovesClamp16(s->lastMeasure + n);
    if (s->lastMeasure > document->measureCount)
    {
        s->lastMeasure = SystemPlacementMovesClamp16(document->measureCount);
        ReformatSystem(s, view, s->page);
        return -1;
    }
    ReformatSystem(s, view, s->page);
    return n;
}

// Moves only the boundary with the next system. Unlike giving, it looks no further than the
// directly following page and does not reduce n to suit the other system.
int TakeFromNext(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int n)
{
    ScoreDocument* document = view->document;
    ScoreSystem* giver = NextSystem(system);
    ScorePage* giverPage = page;
    if (!giver)
    {
        giverPage = NextPage(page);
        giver = giverPage ? giverPage->firstSystem : nullptr;
        if (!giver)
            return Refuse();
    }
    // The giver must keep at least one measure, and this is tested before anything changes.
    if (MeasuresIn(giver) - n < 1)
        return Refuse();
    system->lastMeasure =
        SystemPlacementMovesClamp16(std::min<int>(system->lastMeasure + n, document->measureCount));
    if (giverPage != page)
        page->lastMeasure = system->lastMeasure;
    ReformatSystem(system, view, page);
    giver->firstMeasure = SystemPlacementMovesClamp16(giver->firstMeasure + n);
    if (giverPage != page)
        giverPage->firstMeasure = giver->firstMeasure;
    ReformatWithin(giver, view, document);
    return 1;
}

// Lengthens the system and pushes the later ones up through RaiseSystem, until the pages or the
// score's measures run out.
int TakeFromAll(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int n)
{
    ScoreDocument* document = view->document;
    SetMeasureCount(document, document->measureCount + 1);
    // Read back after the change, so the caps below use the new length of the score.
    const int count = document->measureCount;
    page->lastMeasure = SystemPlacementMovesClamp16(std::min(page->lastMeasure + n, count));
    // The system reaches the end of the score: it is capped there and the walk does not go on.
    if (system->lastMeasure + n > count)
    {
        system->lastMeasure = SystemPlacementMovesClamp16(count);
        ReformatSystem(system, view, page);
        return 1;
    }
    system->lastMeasure = SystemPlacementMovesClamp16(system->lastMeasure + n);
    ReformatSystem(system, view, page);
    // Each system hands its own n to the next. An n of 0 still goes on, reformatting without a
    // shift; only -1 stops the walk.
    for (ScoreSystem* s = NextSystem(system); s; s = NextSystem(s))
        if ((n = RaiseSystem(s, view, n)) < 0)
            return 1;
    for (ScorePage* p = NextPage(page); p; p = NextPage(p))
    {
        // Set before the inner loop, while n is still the shift that the page's first system will
        // get.
        p->firstMeasure = SystemPlacementMovesClamp16(p->firstMeasure + n);
        p->lastMeasure = SystemPlacementMovesClamp16(std::min(p->lastMeasure + n, count));
        for (ScoreSystem* s = p->firstSystem; s; s = NextSystem(s))
            if ((n = RaiseSystem(s, view, n)) < 0)
                return 1;
        FormatPage(p, view);
    }
    return 1;
}
} // namespace

int GiveMeasuresToNextSystem(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int count,
                             int ctrl)
{
    if (!view || !view->document || Refused(page, system))
        return Refuse();
    // One measure always stays: with 4 measures and a count of 6, n is 3.
    const int n = std::min(count, MeasuresIn(system) - 1);
    if (n < 1)
        return Refuse();
    const int done = ctrl ? GiveToNext(view, page, system, n) : GiveToAll(view, page, system, n);
    // Giving can leave measures at the end that no system holds any more, so pages are made to
    // reach the last non-empty one.
    if (done)
        EnsurePageForMeasure(view->document, view, LastNonEmptyMeasure(view->document));
    return done;
}

int TakeMeasuresFromNextSystem(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int count,
                               int ctrl)
{
    if (!view || !view->document || Refused(page, system))
        return Refuse();
    // A system of 22 measures asked to take 5 takes 2; a full one refuses.
    const int n = std::min(count, kMaxMeasures - MeasuresIn(system));
    if (n < 1)
        return Refuse();
    return ctrl ? TakeFromNext(view, page, system, n) : TakeFromAll(view, page, system, n);
}

// Moves the page's last system to the head of the next page with systems, then repeats from there
// unless only one page is wanted. Pages of 4, 4 and 2 systems become 3, 4 and 3: the last page
// keeps what it receives. Returns 1 when a system moved.
int PushSystemsToNextPage(ScoreDocument* document, ViewDrawingState* view, ScorePage* page,
                          int onePageOnly)
{
    if (!document || !page || page->pageIndex < 0)
        return 0;
    if (view)
        ViewCalls::SetCurrentPage(view, page);
    if (!page->firstSystem)
    {
        ReportLayoutNotice(kPushWithoutSystems);
        return 0;
    }
    bool moved = false;
    for (ScorePage* p = page; p;)
    {
        CheckPage(p, kPushCountWrong, kPushEndWrong);
        // A page never gives away its only system; this also guarantees that the moving system has
        // a predecessor to unlink.
        if (CountPageSystems(p) < 2)
            break;
        ScorePage* next = NextPageWithSystems(p);
        bool appended = false;
        if (!next)
        {
            // A new page is made only for the starting page; once the ripple is under way, the
            // last page absorbs the extra system.
            if (moved)
                break;
            // The earlier value is put back rather than 0, so a suspension already in force
            // outlasts this one.
            const std::uint8_t suspended = document->pool->undoSuspended;
            document->pool->undoSuspended = 1;
            const int made = AppendPage(document, view);
            document->pool->undoSuspended = suspended;
            if (!made)
                break;
            next = LastPage(document);
            appended = true;
        }
        ScoreSystem* moving = LastSystemOf(p);
        moving->previous->next = nullptr;
        moving->previous = nullptr;
        moving->next = next->firstSystem;
        if (next->firstSystem)
            next->firstSystem->previous = moving;
        next->firstSystem = moving;
        next->systemCount = static_cast<std::int8_t>(next->systemCount + 1);
        NumberPageSystems(next);
        // The two pages meet at the moved system: if it starts at measure 21, the next page starts
        // at 21 and this one ends at 20.
        next->firstMeasure = moving->firstMeasure;
        p->lastMeasure = SystemPlacementMovesClamp16(moving->firstMeasure - 1);
        ShiftPageMeasuresFrom(document, next, moving, next->pageNumber, moving->firstMeasure);
        PlaceSystemsOnPage(next, view);
        LayOutSystem(moving, view);
        // Lowered before the status line shows it.
        p->systemCount = static_cast<std::int8_t>(p->systemCount - 1);
        ShowSystemCount(p);
        NumberPageSystems(p);
        PlaceSystemsOnPage(p, view);
        moved = true;
        if (onePageOnly || appended)
            break;
        p = next;
    }
    return moved ? 1 : 0;
}

// The reverse of the push: each page takes the first system of the next page with systems, so 3, 4
// and 3 become 4, 4 and 2. Returns 1 when a system moved.
int PullSystemsFromNextPage(ScoreDocument* document, ViewDrawingState* view, ScorePage* page,
                            int onePageOnly)
{
    if (!document || !page || page->pageIndex < 0 || !page->firstSystem)
        return 0;
    ScorePage* receiver = page;
    ScorePage* lastGiver = nullptr;
    ScoreSystem* firstMoved = nullptr;
    while (ScorePage* giver = NextPageWithSystems(receiver))
    {
        CheckPage(receiver, kPullCountWrong, kPullEndWrong);
        ScoreSystem* moving = giver->firstSystem;
        giver->firstSystem = NextSystem(moving);
        if (giver->firstSystem)
            giver->firstSystem->previous = nullptr;
        giver->firstMeasure = SystemPlacementMovesClamp16(moving->lastMeasure + 1);
        giver->systemCount = static_cast<std::int8_t>(giver->systemCount - 1);
        ScoreSystem* last = LastSystemOf(receiver);
        moving->next = nullptr;
        moving->previous = last;
        // The receiver can be empty here when it gave away its only system in the previous round;
        // the moved system then becomes its first and sets its start.
        if (last)
            last->next = moving;
        else
        {
            receiver->firstSystem = moving;
            receiver->firstMeasure = moving->firstMeasure;
        }
        moving->page = receiver;
        receiver->systemCount = static_cast<std::int8_t>(receiver->systemCount + 1);
        receiver->lastMeasure = moving->lastMeasure;
        RenumberFrom(document, giver);
        NumberPageSystems(receiver);
        NumberPageSystems(giver);
        PlaceSystemsOnPage(receiver, view);
        PlaceSystemsOnPage(giver, view);
        LayOutSystem(receiver->firstSystem, view);
        // Kept from the first round, as this is the system that arrived on the page the caller
        // named.
        if (!firstMoved)
            firstMoved = moving;
        lastGiver = giver;
        if (onePageOnly)
            break;
        receiver = giver;
    }
    // A giver emptied along the way is refilled in the next round, so only the last one can remain
    // empty. It is deleted after the loop, when no round needs it as a receiver.
    if (lastGiver && !lastGiver->firstSystem)
        DeletePage(document, view, lastGiver);
    if (view && firstMoved)
        ViewCalls::SetViewLocation(view, 1, firstMoved->firstMeasure);
    return firstMoved ? 1 : 0;
}
