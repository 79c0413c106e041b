/*
 * Works out the spacing a measure's opening barline takes, split into room at the end of the
 * previous measure and room at the start of its own. The measure-based functions find the column
 * through staff 1, give 0 for hidden barlines and those opening a system, then hand the low four
 * bits of the barline byte and the document's metrics to the code-based ones. Those depend on
 * nothing but their arguments.
 */
#include "render/BarlineWidths.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/GlyphMetrics.h"

namespace
{

const MeasureColumn* ColumnAt(const ScoreDocument* document, int measure)
{
    // Staves are counted from 1, so slot 1 is the first staff. A broken link or a measure out of
    // range gives null, which the callers turn into zero room.
    if (!document || document->staffCount < 1 || !document->staves[1] ||
        !document->staves[1]->staffMeasures || measure < 0 || measure >= document->measureCapacity)
        return nullptr;
    const StaffMeasure* sm = document->staves[1]->staffMeasures[measure];
    return sm ? sm->column : nullptr;
}

int BarlineWidthsLowCode(const MeasureColumn* column)
{
    return column->barlineByte & 0x0F;
}

bool Hidden(const MeasureColumn* column)
{
    return (column->flagByte & MeasureColumn::kBarlineHidden) != 0;
}

} // namespace

BarlineMetrics BarlineMetricsFrom(int thin, int thick, int storedGap)
{
    // A stored gap of 7 becomes 32, while 8 stays 8.
    return {thin, thick, storedGap < kBarlineGapMinimum ? kBarlineGapDefault : storedGap};
}

BarlineMetrics BarlineMetricsOf(const ScoreDocument* document)
{
    if (!document)
        return BarlineMetricsFrom(0, 0, 0);
    const auto& m = document->settings.fixedMetrics;
    return BarlineMetricsFrom(static_cast<std::uint16_t>(m[DocumentSettings::BarLineWid]),
                              static_cast<std::uint16_t>(m[DocumentSettings::ThickBarline]),
                              static_cast<std::uint16_t>(m[DocumentSettings::BetweenDouble]));
}

int BarlineWidthForCode(const BarlineMetrics& b, int lowCode)
{
    // With thin 8, gap 32 and thick 32, codes 2 and 5 give 4 + 32 + 32 = 68, code 3 gives 60, and
    // codes 6 and 7 give 156.
    const int halfThin = b.thin >> 1;
    switch (lowCode)
    {
    case 1:
        return b.gap;
    case 2:
    case 5:
        return halfThin + b.gap + b.thick;
    case 3:
        return halfThin + b.gap + b.thick - 8;
    case 4:
        return b.thick;
    case 6:
    case 7:
        return halfThin + b.gap + b.thick + kRepeatDotsRoom;
    default:
        return 0;
    }
}

int BarlineStartSpaceForCode(const BarlineMetrics& b, int lowCode, int dotHalfWidth)
{
    if (lowCode == 7)
        return (b.thin >> 1) + b.gap + kRepeatDotsRoom;
    if (lowCode == 5)
        return kRepeatDotsAfterStart + dotHalfWidth;
    return 0;
}

int BarlineWidthAtEnd(ScoreDocument* document, const ScoreSystem* system, int measure)
{
    return BarlineWidthAtEndOf(document, system, measure, ColumnAt(document, measure));
}

int BarlineSpaceAtStart(ScoreDocument* document, const ScoreSystem* system, int measure)
{
    const MeasureColumn* column = ColumnAt(document, measure);
    if (!column || Hidden(column))
        return 0;
    // Past the last measure the closing barline still has its end width, since BarlineWidthAtEndOf
    // makes no such test.
    if (system && (measure == system->firstMeasure || measure > system->lastMeasure))
        return 0;
    int dotHalf = 0;
    // The dot's half width matters for code 5 alone; without a font it stays 0 and the room is 96.
    if (BarlineWidthsLowCode(column) == 5)
        if (const DocumentMusicFont* font = MusicFontOfDocument(document))
            dotHalf = font->glyphs[kRepeatDotGlyph].halfWidth;
    return BarlineStartSpaceForCode(BarlineMetricsOf(document), BarlineWidthsLowCode(column),
                                    dotHalf);
}

int BarlineWidthAtEndOf(ScoreDocument* document, const ScoreSystem* system, int measure,
                        const MeasureColumn* column)
{
    if (!column || (system && measure == system->firstMeasure) || Hidden(column))
        return 0;
    return BarlineWidthForCode(BarlineMetricsOf(document), BarlineWidthsLowCode(column));
}

