/*
 * Keeps lyrics legible by moving the lyric lines clear of the lyric font and by widening measures
 * until neighbouring syllables no longer touch. Line offsets live in the document's settings,
 * widths in the measure columns, which all staves of a measure share. SyllableOf measures one
 * syllable, SpaceMeasureLyrics widens a column from such results, and LyricRoomPercent turns the
 * same need into a percentage without changing anything. MakeRoomForLyrics drives the widening
 * over the pages and, when a system overflows, hands a new division into systems and pages to the
 * paginator.
 */
#include "notes/LyricLines.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/PageQueries.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "model/ViewAccess.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/NoteSpacing.h"
#include "render/PageGeometry.h"
#include "render/Pagination.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "render/TextDrawingOperations.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
constexpr int kLyricStyleSlot = 4;
// Offsets below this mark a line that is not in use.
constexpr int kUnusedLineOffset = -512;
// Added to the font height when a line is moved, but not part of the test that decides whether it
// moves.
constexpr int kLineClearance = 128;
} // namespace

void FitLyricLinesToFont(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    FontChoice lyric;
    if (!document || !FillFontChoice(document, kQuickFontTable, kLyricStyleSlot, 0, &lyric))
        return;
    // A logical font's height is negative when it gives the character height, so only the
    // magnitude counts.
    const int height = std::abs(static_cast<int>(lyric.logfont.lfHeight));
    for (std::int16_t& offset : document->settings.lyricOffsets)
    {
        if (offset < kUnusedLineOffset)
            continue;
        // With a font height of 300, an offset of 0 becomes 428, while 310 already clears the font
        // and stays 310.
        if (offset < height)
            offset = static_cast<std::int16_t>(height + kLineClearance);
        // The loop ends at the first line in use, whether it moved or not.
        return;
    }
}

void SpaceLyricLinesForEntry(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    if (!document)
        return;
    std::int16_t* offsets = document->settings.lyricOffsets;
    // One offset other than 0 is enough to show that the lines have been set, and then nothing is
    // touched.
    for (int line = 0; line < kLyricLines; ++line)
        if (offsets[line] != 0)
            return;
    FitLyricLinesToFont(view);
    const int step = offsets[0];
    // The offset is still 0 when the font choice could not be read, and there is no step to spread
    // the lines by.
    if (step <= 0)
        return;
    for (int line = 1; line < kLyricLines; ++line)
        offsets[line] = static_cast<std::int16_t>((line + 1) * step);
}

namespace
{

// A chord's syllable of a lyric line and how far it reaches left and right
// of its note.
struct SyllableReach
{
    // Null until a syllable has been measured, which tells the loops below that there is no left
    // neighbour yet.
    TimedObject* chord = nullptr;
    // Either reach can be negative when the anchor is shifted past an edge of the text; the two
    // add up to its width.
    int left = 0;
    int right = 0;
};

// Takes the first syllable of positive width on the line, looking through all notes of the chord
// because the lyric may hang on any of them. out is written only on success.
bool SyllableOf(ScoreView* view, ScoreObject* chord, int line, SyllableReach* out)
{
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
        {
            if (o->typeId != ObjectType::Lyric)
                continue;
            auto* lyric = static_cast<TextBearingObject*>(o);
            if (LyricLineOfFlags(lyric->flags) != line)
                continue;
            int centre = 0, width = 0;
            LyricTextExtent(lyric, view, nullptr, nullptr, &centre, &width, nullptr);
            // An empty text needs no room; the search goes on, as another object may carry a
            // visible syllable.
            if (width <= 0)
                continue;
            out->chord = static_cast<TimedObject*>(chord);
            // With centre 200, width 500 and dx 50, the text reaches 150 to the left of the note
            // and 350 to the right.
            out->left = centre - lyric->anchor.dx;
            out->right = width - centre + lyric->anchor.dx;
            return true;
        }
    return false;
}

} // namespace

// Voices and lines are checked one by one, but all of them widen the same column. Distances are
// read anew through TickToX for each pair, so room gained for one line counts for the next and is
// not added twice.
void SpaceMeasureLyrics(ScoreView* view, StaffMeasure* cell, MeasureColumn* column)
{
    const int gap = NoteheadWidth();
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        for (int line = 0; line < kLyricLines; ++line)
        {
            SyllableReach previous;
            for (ScoreObject* chord = cell->FirstInVoice(voice); chord;
                 chord = NextAfterChord(LastChordNote(chord)))
            {
                SyllableReach here;
                if (chord->typeId != ObjectType::Note && chord->typeId != ObjectType::Rest)
                    break;
                // A chord without a syllable on this line does not replace the previous one, so
                // the space over the later notes of a held syllable counts as room for it.
                if (!SyllableOf(view, chord, line, &here))
                    continue;
                // Chords at the same tick have no range between them that could be stretched.
                if (previous.chord && here.chord->tick > previous.chord->tick)
                {
                    const int room =
                        column->TickToX(here.chord->tick) - column->TickToX(previous.chord->tick);
                    // A right reach of 350, a gap of 100 and a left reach of 150 need 600; if the
                    // chords stand 450 apart, their range is stretched from 450 to 600.
                    const int need = previous.right + gap + here.left;
                    if (need > room)
                        StretchTickRange(column, previous.chord->tick, here.chord->tick,
                                         std::max(room, 1), need);
                }
                previous = here;
            }
            // The last syllable has no right neighbour, so it is held against the measure's end. A
            // chord at or past the end tick leaves no range to stretch.
            if (previous.chord && previous.chord->tick < column->length)
            {
                const int room = column->TickToX(column->length) - column->TickToX(previous.chord->tick);
                const int need = previous.right + gap;
                if (need > room)
                    StretchTickRange(column, previous.chord->tick, column->length,
                                     std::max(room, 1), need);
            }
        }
}

// Measures between the positions shownX reports, not the column's ticks. The largest need over all
// voices and lines wins, and the result is never below 100. The distance from the last syllable to
// the measure's end plays no part here.
int LyricRoomPercent(ScoreView* view, StaffMeasure* cell, int (*shownX)(ScoreView*, ScoreObject*))
{
    const int gap = NoteheadWidth();
    int percent = 100;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        for (int line = 0; line < kLyricLines; ++line)
        {
            SyllableReach previous;
            int previousX = 0;
            for (ScoreObject* chord = cell->FirstInVoice(voice); IsNoteOrRest(chord);
                 chord = NextAfterChord(LastChordNote(chord)))
            {
                SyllableReach here;
                if (!SyllableOf(view, chord, line, &here))
                    continue;
                const int x = shownX(view, chord);
                // Keeps the divisor below above zero when two chords are shown at the same x or in
                // reverse order.
                if (previous.chord && x > previousX)
                {
                    const int need = previous.right + gap + here.left;
                    // Rounded up so that the widened distance is not a unit short: a need of 600
                    // over a distance of 450 gives 134, not 133. A pair that fits gives 100 or
                    // less and leaves the maximum alone.
                    percent = std::max(percent, (need * 100 + x - previousX - 1) / (x - previousX));
                }
                previous = here;
                previousX = x;
            }
        }
    return percent;
}

namespace
{
// The pagination sets the view's location from the live page chain, page
// after page: no walk of the chain for each measure it lays out (the trust
// lapses by itself when a page is freed).
int PaginateTrusted(ScoreDocument* document, ScoreView* view, const GivenPages& pages)
{
    TrustedPageScope trusted(view);
    return PaginateAsGiven(document, view, pages);
}

// The staff names stay where they were: as on the first system there, and
// as on the second on every later one.
void RegroupKeepingStaffNames(ScoreDocument* document, ScoreView* view, const GivenPages& pages)
{
    // Staff numbers start at 1, so slot 0 stays unused.
    std::vector<std::uint8_t> firstNames(static_cast<std::size_t>(document->staffCount) + 1);
    std::vector<std::uint8_t> laterNames(firstNames.size());
    // The flags are read before the pagination, because afterwards the second system may be a
    // different one.
    const ScoreSystem* first = document->firstPage.firstSystem;
    const ScoreSystem* second = nullptr;
    // When the first page holds a single system, the second one is the first of the next page.
    if (first && first->next)
        second = static_cast<const ScoreSystem*>(first->next);
    else if (ScorePage* next = NextPage(&document->firstPage))
        second = next->firstSystem;
    for (int st = 1; first && first->staffFlags && st <= document->staffCount; ++st)
    {
        firstNames[static_cast<std::size_t>(st)] = first->staffFlags[st] & kNoStaffNameAtSystem;
        // Without a second system there is no pattern to follow, and the later systems get the
        // no-name flag.
        laterNames[static_cast<std::size_t>(st)] =
            second && second->staffFlags ? second->staffFlags[st] & kNoStaffNameAtSystem
                                         : kNoStaffNameAtSystem;
    }
    if (!PaginateTrusted(document, view, pages))
        return;
    // Turns false after the first system and stays so across the pages, so firstNames serves that
    // one system and laterNames the rest.
    bool isFirst = true;
    // Only the name bit is replaced; the other staff flags stay as the pagination left them.
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreSystem* system = page->firstSystem; system;
             system = static_cast<ScoreSystem*>(system->next), isFirst = false)
            for (int st = 1; system->staffFlags && st <= document->staffCount; ++st)
                system->staffFlags[st] = static_cast<std::uint8_t>(
                    (system->staffFlags[st] & ~kNoStaffNameAtSystem) |
                    (isFirst ? firstNames : laterNames)[static_cast<std::size_t>(st)]);
}
} // namespace

// Works in two stages. First the columns in range are widened and each system's measures divided
// into runs that fit; then, if any system was divided, all runs are dealt out to pages. Systems
// outside first..last are carried over whole, because the regrouping covers the entire score.
int MakeRoomForLyrics(ScoreView* view, int first, int last,
                      int (*shownPercent)(ScoreView*, StaffMeasure*))
{
    ScoreDocument* document = Views().Document(view);
    if (!document)
        return 0;
    // The location moves from staff to staff below; the pop after the loops restores it for both
    // ways out.
    PushViewLocation(view);
    // Each system keeps its measures while their widths fit; one that no
    // longer holds them goes on in systems of its own after it.
    std::vector<GivenSystem> systems;
    // An optional, so that the scope can be ended by hand before the location is restored and the
    // pages regrouped.
    std::optional<TrustedPageScope> trusted(std::in_place, view);
    std::size_t perPage = 1;
    bool split = false;
    bool widened = false;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
    {
        SetViewLocationToPage(view, page);
        std::size_t onPage = 0;
        for (ScoreSystem* system = page->firstSystem; system;
             system = static_cast<ScoreSystem*>(system->next), ++onPage)
        {
            // A last measure one below the first marks an empty run: measures 5 to 8 start as 5
            // and 4.
            GivenSystem run{system->firstMeasure, system->firstMeasure - 1};
            if (system->lastMeasure < first || system->firstMeasure > last)
            {
                run.last = system->lastMeasure;
                if (run.last >= run.first)
                    systems.push_back(run);
                continue;
            }
            const MeasureXRecord* head = MeasureXRecordAt(view, system->row, 1);
            // What the right limit leaves after the system's start and the signs at its head. The
            // same figure is used for the systems split off from it.
            const int room = PageRightLimit(page, view) - system->x - (head ? head->signsEndX : 0);
            bool grown = false;
            int used = 0;
            for (int m = system->firstMeasure; m >= 1 && m <= system->lastMeasure; ++m)
            {
                MeasureColumn* column = ColumnAt(document, m);
                if (!column)
                    continue;
                const int before = column->width;
                // The view must stand on each cell before shownPercent judges it as shown. Hidden
                // staves are left out here, though SpaceMeasureLyrics below still counts their
                // syllables.
                int percent = 100;
                for (int st = 1; shownPercent && st <= document->staffCount; ++st)
                    if (StaffMeasure* cell = StaffMeasureAt(document, st, m);
                        cell && !system->IsStaffHidden(st))
                    {
                        SetViewLocationInSystem(view, system, st, m);
                        percent = std::max(percent, shownPercent(view, cell));
                    }
                // The division rounds down and the added 1 makes up for it: a width of 1000 at 134
                // percent becomes 1341.
                if (percent > 100)
                    StretchTickRange(column, 0, column->length, std::max(1, before),
                                     before * percent / 100 + 1);
                // Each staff starts from the width that the staves before it left, so the column
                // ends up wide enough for the most demanding one.
                for (int st = 1; st <= document->staffCount; ++st)
                    if (StaffMeasure* cell = StaffMeasureAt(document, st, m))
                    {
                        SetViewLocationInSystem(view, system, st, m);
                        SpaceMeasureLyrics(view, cell, column);
                    }
                grown = grown || column->width != before;
                // A run's first measure is accepted even when it is wider than the room, so no
                // system comes out empty. With a room of 5000 and widths of 2000, 2000 and 1500,
                // the third would make 5500 and starts a new system.
                if (run.last >= run.first && used + column->width > room)
                {
                    systems.push_back(run);
                    run = {m, m - 1};
                    used = 0;
                    split = true;
                }
                run.last = m;
                used += column->width;
            }
            if (run.last >= run.first)
                systems.push_back(run);
            widened = widened || grown;
            // After a split the pages are regrouped anyway, so laying out single systems would be
            // wasted work.
            if (widened && !split)
                LayOutSystem(system, view);
        }
        perPage = std::max(perPage, onPage);
        // As many more as the page has height for.
        if (const ScoreSystem* top = page->firstSystem)
        {
            // The page's top system stands for the others: its depth down to the last staff, plus
            // a separation of at least one staff height. A page height of 10000 and a pitch of
            // 3000 give three systems.
            const int pitch = LastStaffOffset(top, document) + kStaffHeight +
                              std::max<int>(document->settings.systemSeparation, kStaffHeight);
            const int height = PageBottomLimit(page) - PageTopLimit(page);
            if (pitch > 0 && height > 0)
                perPage = std::max(perPage, static_cast<std::size_t>(height / pitch));
        }
    }
    trusted.reset();
    PopViewLocation(view);
    if (!split)
        return widened ? 1 : 0;
    GivenPages pages;
    for (std::size_t i = 0; i < systems.size(); ++i)
    {
        // perPage starts at 1 and only grows, so the division is defined. Ten systems at four to a
        // page give pages of 4, 4 and 2.
        if (i % perPage == 0)
            pages.emplace_back();
        pages.back().push_back(systems[i]);
    }
    RegroupKeepingStaffNames(document, view, pages);
    return 1;
}
