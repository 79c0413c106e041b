/*
 * Removes measures at the level of pages and systems and keeps the view's location valid. Deleting
 * up to the end of the score trims it: the current system is made the last on its page, later
 * measures are pushed off it, and the pages behind are deleted. Deleting from the middle takes the
 * measures out of the staves first and then uses the same trim to tidy the end. The closing
 * barline settings are read before any of this and written back last.
 */
#include "model/LayoutHooks.h"
#include "model/MeasureTrim.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "model/PageQueries.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/ViewAccess.h"
#include "notes/BeamServices.h"

#include <algorithm>

namespace
{
constexpr std::uint8_t kEndCodeMask = 0x0F;

struct EndSettings
{
    std::uint8_t barlineByte = 0;
    std::uint8_t flagByte = 0;
    std::uint8_t repeatCount = 0;
};

// Index of the column just behind the last measure in use: with 20 measures of which the last
// non-empty one is 12, this is 13.
int EndMeasure(ScoreDocument* document)
{
    return std::min(document->measureCount, LastNonEmptyMeasure(document)) + 1;
}

// Column m supplies the settings if the low four bits of its barline byte are set; otherwise the
// column behind the music does. Without either column they stay zero.
EndSettings TakeEndSettings(ScoreDocument* document, int m)
{
    const MeasureColumn* column = ColumnAt(document, m);
    if (!column || !(column->barlineByte & kEndCodeMask))
        column = ColumnAt(document, EndMeasure(document));
    EndSettings kept;
    if (column)
    {
        kept.barlineByte = column->barlineByte;
        kept.flagByte = column->flagByte;
        kept.repeatCount = column->repeatCount;
    }
    return kept;
}

ScorePage* PageOfSystem(ScoreDocument* document, const ScoreSystem* system)
{
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (const ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            if (s == system)
                return page;
    return nullptr;
}

// Regroups the score so that the system ends its page, at the document's
// staff separation brought to a multiple of 128.
void RepaginateEndingWith(ScoreDocument* document, ScoreView* view, const ScoreSystem* system)
{
    PageLayoutRecord layout = DocumentPageLayout(document);
    // Rows count from 0, so a system in row 2 makes three systems per page.
    layout.systemsPerPage = static_cast<std::uint8_t>(system->row + 1);
    // Rounds to the nearest multiple, halves upward: 300 becomes 256 and 320 becomes 384.
    layout.staffSeparation = static_cast<std::uint16_t>((layout.staffSeparation + 64) & ~127);
    PaginationOptions options;
    options.systemsPerPageChanged = system->next ? 1 : 0;
    options.staffSeparationChanged = document->staffCount > 0 ? 1 : 0;
    const std::uint8_t templatePage = document->settings.templatePageUsed;
    // A value of 1 is switched off just for the pagination; the line after the call restores
    // whatever was there.
    if (templatePage == 1)
        document->settings.templatePageUsed = 0;
    LayoutCalls().PaginateScore(document, view, &options, &layout);
    document->settings.templatePageUsed = templatePage;
}
} // namespace

void TrimScoreFromMeasure(ScoreView* view, ScoreSystem* system, int m)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    if (!document || !system || m < 1)
        return;
    Views().EndDragAndFinish(view);
    // Must come before the regrouping and the reset of the columns below, which would lose the old
    // end.
    const EndSettings kept = TakeEndSettings(document, m);
    RepaginateEndingWith(document, view, system);
    // The page is looked up again because regrouping may have moved the system. With last measure
    // 12 and m = 10, three measures are handed on and the system ends at 9.
    if (system->lastMeasure >= m)
        if (ScorePage* page = PageOfSystem(document, system))
            LayoutCalls().GiveMeasuresToNextSystem(view, page, system, system->lastMeasure - m + 1, 0);
    for (int i = m + 1; i < document->measureCapacity; ++i)
        if (MeasureColumn* column = ColumnAt(document, i))
        {
            column->ResetAttributes();
            column->extraMeasures = 0;
        }
    // A page is appended so that the current one has a page after it, from which the deletion can
    // start.
    if (!LayoutCalls().AppendPage(document, view))
        return;
    ScorePage* page = Views().Place(view).page;
    ScorePage* following = page ? NextPage(page) : nullptr;
    if (!following)
        return;
    Views().SetLocationToPage(view, following);
    LayoutCalls().DeletePages(document, view, document->settings.pageCount - following->pageIndex);
    LayoutCalls().DeleteEmptyTrailingPages(document, view);
    // The end is worked out anew, since deleting pages can change the measure count.
    if (MeasureColumn* end = ColumnAt(document, EndMeasure(document)))
    {
        end->repeatCount = kept.repeatCount;
        end->flagByte = kept.flagByte;
        end->barlineByte = kept.barlineByte;
    }
    Views().UpdatePageBar(view);
}

void DeleteMeasureRange(ScoreView* view, int first, int last)
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    const ViewPlace before = Views().Place(view);
    if (!document || !before.page || !before.system)
        return;
    if (last >= document->measureCount && last >= before.page->lastMeasure)
    {
        TrimScoreFromMeasure(view, before.system, first);
        return;
    }
    // The work below relies on pages and systems, so scroll view is left first and the place is
    // read only after the switch.
    const bool scroll = Views().InScrollView(view);
    if (scroll)
        Views().SwitchToPageView(view);
    const ViewPlace at = Views().Place(view);
    ScorePage* const page = at.page;
    const int staffIndex = at.staffIndex;
    const int measureIndex = at.measureIndex;
    ScoreSystem* const savedSystem = at.system;
    // Kept as a number, because the deletion and the new layout can change the system's own first
    // measure.
    const int savedFirst = savedSystem->firstMeasure;
    Views().SetLocation(view, 1, first);
    // Ties and beams are cut at both edges while the notes on either side still exist. Measure 1
    // has no barline before it to cut at.
    if (first > 1)
        CutTiesAndBeamsAtBarline(view, first - 1);
    CutTiesAndBeamsAtBarline(view, last);
    DeleteMeasures(document, view, first, last);
    if (Views().IsClipboardView(view))
    {
        // The clipboard score keeps its one page and system.
        page->lastMeasure = static_cast<std::int16_t>(document->measureCount);
        savedSystem->lastMeasure = static_cast<std::int16_t>(document->measureCount);
    }
    else
    {
        // Going to the last remaining measure makes its system the one to end the score. Trimming
        // from the count + 1 then removes no measure that is left.
        Views().SetLocation(view, 1, document->measureCount);
        TrimScoreFromMeasure(view, Views().Place(view).system, document->measureCount + 1);
    }
    Views().SetCurrentPage(view, page);
    // The old measure index may lie beyond the shortened score, so it is limited to the new count.
    Views().SetLocation(view, staffIndex, std::min(measureIndex, document->measureCount));
    if (scroll)
    {
        Views().SetLocation(view, 1, std::min(savedFirst, document->measureCount));
        Views().SwitchToScrollView(view);
        if (ScoreSystem* system = Views().FindSystemOfMeasure(view, savedFirst))
            Views().SetLocationToSystem(view, system,
                                        std::min(measureIndex, document->measureCount));
    }
}
