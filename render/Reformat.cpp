/*
 * Gives measures new widths at four scales: one measure, a system, a page and the whole score.
 * FormatAllPages calls FormatPage, which calls ReformatSystem for each system; that one either
 * fits the system by durations through EngraverSpaceSystem or resets its measures and lays them
 * out again. The document's layoutFlags steer the spacing code, so ReformatMeasureColumn and
 * FormatPage change them for the length of a call and then put them back. Functions that move the
 * view pair PushViewLocation with PopViewLocation.
 */
#include "render/Reformat.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSpacing.h"
#include "render/NoteSpacing.h"
#include "render/PageGeometry.h"
#include "render/ProportionalSpacing.h"
#include "render/SpacingSegments.h"
#include "render/SystemPlacement.h"
#include "model/UserServices.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kFormattingPage = 1476;
constexpr int kSystemNumber = 1347;
constexpr int kPageFormatOk = 1563;
constexpr double kEngraverStartRatio = 0.707;
constexpr int kWidthSlack = 2;

bool IsLocked(const MeasureColumn* column)
{
    return (column->lockByte & MeasureColumn::kLocked) != 0;
}

std::uint16_t& FormatFlags(ScoreDocument* document)
{
    return document->settings.layoutFlags;
}

bool ListHoldsNode(const SpacingSegment* list, const SpacingSegment* node)
{
    for (; list; list = list->next)
        if (list == node)
            return true;
    return false;
}

// Frees the old segment list unless the column kept it.
void FreeOldList(MeasureColumn* column, SpacingSegment* oldList)
{
    if (!oldList || ListHoldsNode(column->spacing, oldList))
        return;
    FreeNodeChain(&oldList, column->document);
}

void ResetForEngraver(MeasureColumn* column, ScoreDocument* document)
{
    FreeNodeChain(&column->spacing, document);
    column->spacing = nullptr;
    column->SetSpacingRate(MeasureColumn::kDefaultRate);
    column->SetLeadingGap(
        static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::Beat0]));
    column->SetTrailingGap(
        static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::BeatX]));
    // Rates have 12 fractional bits, so the width is length * rate / 4096; at a rate of 4096 a
    // tick would take one unit.
    column->SetWidth(static_cast<std::uint16_t>(column->length * MeasureColumn::kDefaultRate >> 12));
}

// The right end a system must reach: the page's music area, or the
// system's own end while it keeps its width.
int SystemRightEnd(ScoreSystem* system, ViewDrawingState* view, ScorePage* page)
{
    if (!system->locked)
        return PageRightLimit(page, view);
    // For measures 5 to 8 this asks for record 8 - 5 + 2 = 5, the one after the last of the four;
    // its startX, relative to system->x, is where the system ends. Without that record the page
    // limit serves.
    const MeasureXRecord* end = MeasureXRecordAt(
        view, system->row, system->lastMeasure - system->firstMeasure + 2);
    return end ? end->startX + system->x : PageRightLimit(page, view);
}

void ShowStatusText(int part, int id, int value)
{
    char format[64];
    char text[96];
    // The text found for id becomes the printf format, so it may hold at most one conversion, and
    // that for an int.
    LayoutText(id, format, sizeof format);
    std::snprintf(text, sizeof text, format, value);
    User().StatusText(part, text);
}
} // namespace

int ReformatMeasureColumn(MeasureColumn* column, ViewDrawingState* view, int spread, int update)
{
    if (!column || !column->document || IsLocked(column))
        return 0;
    ScoreDocument* document = column->document;
    // RespaceMeasureColumn reads the spread bit from the document, so the caller's choice is
    // written there until the saved flags return at the end. A return in between would leave the
    // document's flags changed.
    const std::uint16_t savedFlags = FormatFlags(document);
    if (spread)
        FormatFlags(document) |= kFormatSpreadChanges;
    else
        FormatFlags(document) &= static_cast<std::uint16_t>(~kFormatSpreadChanges);
    const bool spreading = spread != 0;
    SpacingSegment* oldList = column->spacing;
    const int oldWidth = column->width;
    const int oldRate = column->defaultRate;

    // With freeOld at 0 the old list stays alive, and both branches below have to dispose of it.
    int result = RespaceMeasureColumn(column, view, 0);
    if (FormatFlags(document) & kFormatSpaceAccidentals)
    {
        if (view)
            ViewCalls::PushViewLocation(view);
        if (result)
            UpdateMeasureWidth(column);
        if (LayoutMeasureColumn(column, view, 1))
            result |= spreading ? 2 : 1;
        if (view)
            ViewCalls::PopViewLocation(view);
    }
    if (update && result)
    {
        const int width = UpdateMeasureWidth(column);
        // The old width is asked for again when the new one is off by more than kWidthSlack: from
        // 900, 902 stays and 903 is reset.
        if (std::abs(width - oldWidth) > kWidthSlack && oldWidth > 0)
            SetMeasureWidth(column, view, oldWidth, 1);
        FinishMeasureRespace(column, view, oldList, oldRate, 1);
        result = 1;
    }
    else
        FreeOldList(column, oldList);
    // Restored after FinishMeasureRespace, which still needs the spread bit to choose what to
    // invalidate.
    FormatFlags(document) = savedFlags;
    return result;
}

void FinishMeasureRespace(MeasureColumn* column, ViewDrawingState* view, SpacingSegment* oldList,
                          int, int mode)
{
    if (!column)
        return;
    // Any other mode skips the repaint and just disposes of the old list. Without a view, the
    // document's views are marked stale instead.
    if (mode == 1)
    {
        UpdateMeasureWidth(column);
        // Spreading changes other measures: every view showing the system
        // is invalidated and goes stale; otherwise only the measure.
        const bool spreads =
            column->document && (column->document->settings.layoutFlags & kSpreadSpaceChanges);
        if (view && spreads)
            ViewCalls::InvalidateSystemViews(view);
        else if (view)
            ViewCalls::InvalidateCurrentMeasure(view);
        else if (column->document)
            ViewCalls::MarkViewsLayoutStale(column->document);
    }
    FreeOldList(column, oldList);
}

void ReformatSystem(ScoreSystem* system, ViewDrawingState* view, ScorePage* page)
{
    if (!system || !view || !view->document || system->locked)
        return;
    ScoreDocument* document = view->document;
    if (!page)
        page = system->page;
    SetDocumentModified(document);
    const int first = system->firstMeasure;
    const int last = system->lastMeasure;
    ViewCalls::PushViewLocation(view);
    if (FormatFlags(document) & kFormatEngraver)
    {
        // EngraverSpaceSystem takes the sum of the current widths as its least target, so wide
        // measures left by an earlier format would keep the system wide. Unlocked measures
        // therefore go back to the default width first.
        for (int m = first; m <= last; ++m)
            if (MeasureColumn* column = ColumnAt(document, m); column && !IsLocked(column))
                ResetForEngraver(column, document);
        LayOutSystem(system, view);
        EngraverSpaceSystem(system, view, page);
        LayOutSystem(system, view);
        if (FormatFlags(document) & kFormatSpaceAccidentals)
            for (int m = first; m <= last; ++m)
                ReformatMeasureColumn(ColumnAt(document, m), view, 1, 0);
    }
    else
    {
        ResetMeasureSpacing(document, first, last);
        LayOutSystem(system, view);
        bool changed = false;
        // The call stands left of || so that it runs for each column found, even once changed is
        // true.
        for (int m = first; m <= last; ++m)
            if (MeasureColumn* column = ColumnAt(document, m))
                changed = LayoutMeasureColumn(column, view, 1) != 0 || changed;
        if (changed)
            LayOutSystem(system, view);
    }
    ViewCalls::PopViewLocation(view);
}

// One histogram and one fit serve all unlocked measures, so equal durations get equal rates
// throughout the system. Locked measures keep their width and the others share what remains.
int EngraverSpaceSystem(ScoreSystem* system, ViewDrawingState* view, ScorePage* page)
{
    if (!system || !view || !view->document)
        return 1;
    ScoreDocument* document = view->document;
    if (!page)
        page = system->page;
    DurationHistogram histogram;
    int total = 0;
    int locked = 0;
    int unlockedLength = 0;
    for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
    {
        MeasureColumn* column = ColumnAt(document, m);
        if (!column)
            continue;
        total += column->width;
        if (IsLocked(column))
        {
            locked += column->width;
            continue;
        }
        unlockedLength += column->length;
        FreeNodeChain(&column->spacing, document);
        column->spacing = nullptr;
        ProportionalSpacing(column, &histogram);
    }
    const int available = SystemRightEnd(system, view, page) - PageLeftLimit(page, view);
    // If the measures take 9000 units, 2000 of them locked, and the page offers 10000, the target
    // is 10000 - 2000 = 8000. A system already wider than the page keeps its total.
    const int target = (total > available ? total : available) - locked;

    for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
    {
        const MeasureColumn* column = ColumnAt(document, m);
        if (!column || IsLocked(column))
            continue;
        // Ticks come from the finished lists, where overlapping voices are already merged, and not
        // from the chords.
        for (const SpacingSegment* s = column->spacing; s; s = s->next)
        {
            const int code = CodeOfRate(s->rate);
            if (code >= 0 && code < DurationHistogram::kCodes)
                histogram.entries[code].ticks += s->length;
        }
    }
    const DurationFit fit = FitDurationRates(&histogram, target, kEngraverStartRatio);
    int frequent = -1;
    std::uint32_t most = 0;
    // With >= a tie goes to the higher code: 5 notes each at codes 8 and 9 choose 9.
    for (int code = 0; code < DurationHistogram::kCodes; ++code)
        if (histogram.entries[code].notes > 0 && histogram.entries[code].notes >= most)
        {
            most = histogram.entries[code].notes;
            frequent = code;
        }

    for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
    {
        MeasureColumn* column = ColumnAt(document, m);
        if (!column || IsLocked(column))
            continue;
        // A negative shortestCode means there was nothing to fit. In that case lengths of 1024 and
        // 512 share a target of 3000 as about 2000 and 1000.
        if (fit.shortestCode >= 0 && frequent >= 0)
        {
            column->SetSpacingRate(static_cast<std::uint16_t>(FittedRate(fit, histogram, frequent)));
            for (SpacingSegment* s = column->spacing; s; s = s->next)
                if (const int code = CodeOfRate(s->rate); code >= 0 && code < DurationHistogram::kCodes)
                    s->rate = static_cast<std::uint16_t>(FittedRate(fit, histogram, code));
        }
        else if (unlockedLength > 0 && target > 0)
            // Nothing to fit: the measures share the target in proportion
            // to their lengths.
            column->SetSpacingRate(UniformRate(target, unlockedLength, column->defaultRate));
        UpdateMeasureWidth(column);
    }
    SetDocumentModified(document);
    return 1;
}

void FormatPage(ScorePage* page, ViewDrawingState* view)
{
    if (!page || !view || !view->document || view->scrollView || !page->firstSystem)
        return;
    ScoreDocument* document = view->document;
    const std::uint16_t saved = FormatFlags(document);
    FormatFlags(document) |= kFormatSpaceAccidentals | kFormatSpreadChanges;
    char text[64];
    User().StatusText(1, LayoutText(kFormattingPage, text, sizeof text));
    ViewCalls::PushViewLocation(view);
    for (auto* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
    {
        ShowStatusText(0, kSystemNumber, s->row + 1);
        // SetViewLocation gets just a staff and a measure, so page and system are set beforehand.
        view->location.page = page;
        view->location.system = s;
        ViewCalls::SetViewLocation(view, view->location.staffIndex, s->firstMeasure);
        ReformatSystem(s, view, page);
    }
    User().StatusText(1, " ");
    User().StatusText(0, LayoutText(kPageFormatOk, text, sizeof text));
    // Only the two forced bits return to their saved state, so a change to another bit in the
    // meantime survives. Saved flags of 0x01 became 0x0B above and are 0x01 again here.
    FormatFlags(document) = static_cast<std::uint16_t>(
        (FormatFlags(document) & ~(kFormatSpaceAccidentals | kFormatSpreadChanges)) |
        (saved & (kFormatSpaceAccidentals | kFormatSpreadChanges)));
    ViewCalls::RepaintViewsSharingPages(view);
    ViewCalls::PopViewLocation(view);
}

void FormatAllPages(ScoreDocument* document, ViewDrawingState* view)
{
    if (!document || !view || view->scrollView)
        return;
    ViewCalls::PushViewLocation(view);
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
    {
        // The page is made current before FormatPage, whose own push and pop nest inside this
        // pair.
        ViewCalls::SetCurrentPage(view, page);
        FormatPage(page, view);
    }
    ViewCalls::PopViewLocation(view);
}
