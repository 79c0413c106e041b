/*
 * Holds the arithmetic, drawing and editing of time signatures. A signature is a beat count and a
 * unit that is a shift, so its length is beats << unit: 4/4 is 4 << 10 = 4096.
 * ChangeBeatsPerMeasure checks that length, asks about notes that stick out, writes the signature
 * on the staves, shows it where a system begins with a change, and refits the columns last, so a
 * refusal comes before signatures or lengths are touched. Measure columns are reached through
 * staff 1. Drawing takes its glyphs and offsets from TimeSignatureGlyphs.
 */
#include "signs/TimeSignature.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/ViewFontContext.h"
#include "model/UserServices.h"
#include "signs/ClefTable.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/messages.h"

#include <cstdio>

namespace
{
// The shortest unit with its own note glyph: shift 7 is 1 << (12 - 7) = 32, a thirty-second.
constexpr int kUnitMin = 7;
constexpr int kUnitMax = 12;
constexpr int kWholeNoteGlyph = 70;
constexpr int kNoteGlyphBase = 170;
constexpr std::uint8_t kHideTimeSignature = 0x10;
constexpr win::UINT kOkCancel = 0x0001;
constexpr int kOkPressed = 1;
// A translated string used in place of this one needs the same two %d, the lower limit first.
constexpr const char* kMustBeBetween = "Must be between %d sixteenth and %d quarter notes.";
constexpr const char* kNotesExtendBeyond =
    "One or more measures contain notes which extend beyond the new beats-per-measure.\n"
    "Press OK to continue, Cancel to abort.";
constexpr const char* kChangeBeatsCaption = "Change Beats per Measure";

// The measure before the first one after the current whose signature on
// staff 1 differs; capacity - 1 when none up to the count does.
int EndOfCurrentSignature(ScoreDocument* document, int measure)
{
    Staff* first = document->StaffAt(1);
    StaffMeasure* current = first ? first->MeasureAt(measure) : nullptr;
    if (!current)
        return document->measureCapacity - 1;
    for (int m = measure + 1; m <= document->measureCount + 1; ++m)
    {
        StaffMeasure* cell = first->MeasureAt(m);
        if (!cell)
            break;
        // The symbol bit is not compared, so 4/4 in figures and 4/4 as a common-time sign count as
        // one stretch, unlike in SameTimeSignature.
        if (m <= document->measureCount &&
            (cell->beats != current->beats || cell->beatShift != current->beatShift))
            return m - 1;
    }
    return document->measureCapacity - 1;
}

// The system after this one, or the first system of the next page.
ScoreSystem* NextSystem(ScoreSystem* system)
{
    ScoreObject* next = system ? system->next : nullptr;
    // The type is tested before each cast, because the links are typed only as the base object.
    if (next && next->typeId == ObjectType::System)
        return static_cast<ScoreSystem*>(next);
    // Looks no further than the next page; if that page has no system the result is null.
    ScoreObject* page = system && system->page ? system->page->next : nullptr;
    return page && page->typeId == ObjectType::Page ? static_cast<ScorePage*>(page)->firstSystem
                                                    : nullptr;
}
} // namespace

void ShowTimeLengthRefused()
{
    char format[128] = {};
    if (User().String(kMustBeBetweenString, format, sizeof format) <= 0)
        std::snprintf(format, sizeof format, "%s", kMustBeBetween);
    char text[160];
    // The 2 and 32 are wording only. The limits applied are the constants in IsValidTimeSignature,
    // so a change to those needs a change here.
    std::snprintf(text, sizeof text, format, 2, 32);
    char title[64] = {};
    User().String(kProgramTitleString, title, sizeof title);
    User().Message(text, title[0] ? title : nullptr, win::MB_ICONINFORMATION);
}

int SameTimeSignature(const StaffMeasure* a, const StaffMeasure* b)
{
    // The symbol bit counts too: 4/4 in figures and as a common-time sign differ, so moving
    // between them is a visible change.
    return a->beats == b->beats && a->beatShift == b->beatShift &&
           (a->clefKey & StaffMeasure::kSymbolTime) == (b->clefKey & StaffMeasure::kSymbolTime);
}

void SetTimeSignature(StaffMeasure* cell, int beats, int unit, int common)
{
    cell->beats = static_cast<std::uint8_t>(beats);
    cell->beatShift = static_cast<std::uint8_t>(unit);
    // The clef and key share this word, so only the symbol bit is replaced.
    cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kSymbolTime) |
                                               (common ? StaffMeasure::kSymbolTime : 0));
}

void ShowTimeSignatureInSystem(ScoreSystem* system, int staff)
{
    // Callers count staves from 0, so the array needs an entry for staff 0 as well.
    if (system && system->staffFlags)
        system->staffFlags[staff] =
            static_cast<std::uint8_t>(system->staffFlags[staff] & ~kHideTimeSignature);
}

int ConfirmNotesFit(ScoreDocument* document, int firstMeasure, int lastMeasure, int length)
{
    Staff* first = document ? document->StaffAt(1) : nullptr;
    // One question covers the whole range. After an OK the loop still goes on, to make sure that
    // each remaining measure has a column.
    bool asked = false;
    for (int m = firstMeasure; m <= lastMeasure; ++m)
    {
        StaffMeasure* cell = first ? first->MeasureAt(m) : nullptr;
        // A missing measure or column gives the same 0 as a Cancel, but without a message.
        if (!cell || !cell->column)
            return 0;
        // A voice ending exactly at the new length fits: for 3/4 an end at 3072 passes and one at
        // 3073 asks.
        if (!asked && cell->column->LongestVoiceEnd() > length)
        {
            asked = true;
            if (User().Message(kNotesExtendBeyond, kChangeBeatsCaption,
                              kOkCancel | win::MB_ICONEXCLAMATION) != kOkPressed)
                return 0;
        }
    }
    return 1;
}

int IsValidTimeSignature(int beats, int unit)
{
    // Bounds the shift count before it is used below.
    if (beats <= 0 || unit < 0 || unit > 15)
        return 0;
    const long length = static_cast<long>(beats) << unit;
    return length >= kShortestMeasure && length <= kLongestMeasure;
}

int KeepsCommonFlag(int beats, int unit)
{
    // Only 4/4 and 2/2 have a sign of their own, the common and the cut one; 2/4 or 4/2 must be
    // written in figures.
    return (beats == 4 && unit == kQuarterUnit) || (beats == 2 && unit == kHalfUnit);
}

int TimeDenominator(int unit)
{
    // Shift 10 gives 1 << 2 = 4 and shift 9 gives 8. A unit outside 0 to 12 gives 0, for which no
    // lower figure is drawn.
    return unit >= 0 && unit <= 12 ? 1 << (12 - unit) : 0;
}

int BeatUnitGlyph(int unit)
{
    // Units below 7 share the glyph of 7, and 12 or more shows the whole note; between them a
    // quarter, unit 10, gives 170 + 10 = 180.
    if (unit < kUnitMin)
        unit = kUnitMin;
    if (unit >= kUnitMax)
        return kWholeNoteGlyph;
    return kNoteGlyphBase + unit;
}

int TimeSignatureGlyphs(int beats, int unit, int common, int p, int percent, int halfWidth,
                        TimeGlyph out[4])
{
    const int denominator = TimeDenominator(unit);
    if (common && denominator == 4 && beats == 4)
    {
        // Negative offsets go up. At 256 the sign stands midway between the figures, which are
        // based on 384 and 128.
        out[0] = {kCommonTimeGlyph, 0, -ScaleByStaffPercent(256, percent)};
        return 1;
    }
    if (common && denominator == 2 && beats == 2)
    {
        out[0] = {kCutTimeGlyph, 0, -ScaleByStaffPercent(256, percent)};
        return 1;
    }
    // Each digit of a pair is centred this far to either side of the middle: a halfWidth of 200
    // gives 200 / 2 + 48 = 148.
    const int w = halfWidth / 2 + 48;
    int n = 0;
    // Before scaling, p lowers the numerator by p and the denominator by half of it: p = 2 gives
    // -382 here and 1 - 128 = -127 below.
    const int top = -ScaleByStaffPercent(384 - p, percent);
    if (beats < 10)
        out[n++] = {'0' + beats, 0, top};
    else
    {
        // For 32 beats this is 3, and the second digit is 32 - 30 = 2.
        const int tens = beats >= 30 ? 3 : beats / 10;
        out[n++] = {'0' + tens, -w, top};
        out[n++] = {'0' + (beats - tens * 10), w, top};
    }
    const int bottom = ScaleByStaffPercent(p / 2, percent) - ScaleByStaffPercent(128, percent);
    // At most two digits here and two above, which fills the four entries of out. Denominators not
    // listed add none.
    switch (denominator)
    {
    case 1:
    case 2:
    case 4:
    case 8:
        out[n++] = {'0' + denominator, 0, bottom};
        break;
    case 16:
    case 32:
    case 64:
        out[n++] = {'0' + denominator / 10, -w, bottom};
        out[n++] = {'0' + denominator % 10, w, bottom};
        break;
    default:
        break;
    }
    return n;
}

void DrawTimeSignature(StaffMeasure* cell, ScoreView* view, ScoreSystem* system)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const DocumentMusicFont* font = MusicFontOfDocument(document);
    if (!cell || !system || !font || !cell->column)
        return;
    // A measure with no horizontal record in this system has no position, so nothing is drawn.
    MeasureXRecord* place = MeasureXRecordOfMeasure(view, system, cell->column->index);
    if (!place || !cell->staff)
        return;
    const int staff = cell->staff->staffNumber;
    const int x = system->x + place->startX + place->timeX;
    const int bottom = system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
    // The zoom is device pixels per 128 layout units.
    const int perPixel = view->zoom > 0 ? 128 / view->zoom : 2;
    // Never below 2: zoom 32 gives 4, while zoom 128 gives 1 and zoom 256 gives 0, both raised to
    // 2.
    const int p = perPixel < 2 ? 2 : perPixel;
    TimeGlyph glyphs[4];
    const int count = TimeSignatureGlyphs(
        cell->beats, cell->beatShift, (cell->clefKey & StaffMeasure::kSymbolTime) != 0, p,
        cell->staff->sizePercent, font->glyphs[kCommonTimeGlyph].width / 2, glyphs);
    const ViewFontContext context = ViewFontContextOf(view);
    // Uses the output context when there is one and the attribute context otherwise.
    const win::HDC dc = context.outputDC ? context.outputDC : context.attributeDC;
    if (!dc)
        return;
    for (int i = 0; i < count; ++i)
    {
        const std::uint8_t character = static_cast<std::uint8_t>(glyphs[i].glyph);
        // Centred on the baseline, which is what the dx and dy offsets count on. The old alignment
        // is put back after each glyph.
        const win::UINT old = win::SetTextAlign(dc, win::TA_BASELINE | win::TA_CENTER);
        DrawMusicGlyphs(view, cell, &character, 1, x + glyphs[i].dx, bottom + glyphs[i].dy, -1);
        win::SetTextAlign(dc, old);
    }
}

void RefitMeasureLengths(ScoreView* view, int firstMeasure, int lastMeasure, int length,
                         int playingLength)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* first = document ? document->StaffAt(1) : nullptr;
    for (int m = firstMeasure; first && m <= lastMeasure; ++m)
    {
        StaffMeasure* cell = first->MeasureAt(m);
        MeasureColumn* column = cell ? cell->column : nullptr;
        // A gap in the range is skipped, not taken as its end.
        if (!column)
            continue;
        // A column that already has both lengths keeps its gaps and spacing as they are.
        if (column->length == length && column->playingLength == playingLength)
            continue;
        if (column->defaultRate == 0)
            column->SetSpacingRate(MeasureColumn::kDefaultRate);
        column->SetLength(length, playingLength);
        column->SetLeadingGap(
            static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::Beat0]));
        column->SetTrailingGap(
            static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::BeatX]));
        // Comes last, once the new lengths and both outer gaps are in place.
        column->RebuildTimeGaps();
    }
    if (document)
        MarkViewsLayoutStale(document);
}

int ChangeBeatsPerMeasure(ScoreView* view, int beats, int unit, int common, int endMeasure)
{
    ScoreDocument* document = view ? view->document : nullptr;
    // One arm of the choice is a temporary, so at refers to a copy of the location, not to the
    // view's own as in StepTimeSignature.
    const ViewLocation& at = view ? view->location : ViewLocation{};
    if (!document || !at.column)
        return 0;
    SetDocumentModified(document);
    const int gaps = at.column->TotalGapLength();
    if (!IsValidTimeSignature(beats, unit))
    {
        ShowTimeLengthRefused();
        return 0;
    }
    const int length = beats << unit;
    const int current = at.measureIndex;
    const int end = endMeasure == -1 ? EndOfCurrentSignature(document, current) : endMeasure;
    if (end < current)
        return 0;
    if (!ConfirmNotesFit(document, current, end, length))
        return 0;
    Staff* first = document->StaffAt(1);
    // A flag asked for with any meter but 4/4 or 2/2 is dropped here, so callers may pass it
    // unchecked.
    common = common && KeepsCommonFlag(beats, unit);
    ScoreSystem* system = at.system;
    for (int s = 0; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        StaffMeasure* before = current > 1 ? staff->MeasureAt(current - 1) : nullptr;
        // Looked up only while counted measures follow the range; past the count there is no later
        // signature to show.
        StaffMeasure* after = end < document->measureCount ? staff->MeasureAt(end + 1) : nullptr;
        for (int m = current == 1 ? 0 : current; m <= end; ++m)
            if (StaffMeasure* cell = staff->MeasureAt(m))
                SetTimeSignature(cell, beats, unit, common);
        StaffMeasure* now = staff->MeasureAt(current);
        if (before && now && !SameTimeSignature(before, now) && system &&
            system->firstMeasure == current)
            ShowTimeSignatureInSystem(system, s);
        // The measure behind the range may now start a change. If measures 5 to 8 were rewritten
        // and the next system begins at 9, its signature is shown there.
        if (after && now && !SameTimeSignature(after, now) && system && NextSystem(system) &&
            NextSystem(system)->firstMeasure == end + 1)
            ShowTimeSignatureInSystem(NextSystem(system), s);
    }
    // Measure 0 is the template; its column takes the bare length for both values, without the
    // gaps added for the others.
    if (current == 1)
        if (StaffMeasure* templateCell = first ? first->MeasureAt(0) : nullptr)
            if (templateCell->column)
                templateCell->column->SetLength(length, length);
    RefitMeasureLengths(view, current, end, gaps + length, length);
    // System widths are left to the caller: DeleteTimeSignatureChange and SetupKeyTimeDlgOk update
    // them after this returns.
    RepaintViewsSharingPages(view);
    return 1;
}
