#include "notes/LyricLines.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "model/ViewAccess.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/NoteSpacing.h"
#include "render/StaffMetrics.h"
#include "render/TextDrawingOperations.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kLyricStyleSlot = 4;
// Offsets below this mark a line that is not in use.
constexpr int kUnusedLineOffset = -512;
constexpr int kLineClearance = 128;
} // namespace

void FitLyricLinesToFont(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    FontChoice lyric;
    if (!document || !FillFontChoice(document, kQuickFontTable, kLyricStyleSlot, 0, &lyric))
        return;
    const int height = std::abs(static_cast<int>(lyric.logfont.lfHeight));
    for (std::int16_t& offset : document->settings.lyricOffsets)
    {
        if (offset < kUnusedLineOffset)
            continue;
        if (offset < height)
            offset = static_cast<std::int16_t>(height + kLineClearance);
        return;
    }
}

void SpaceLyricLinesForEntry(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    if (!document)
        return;
    std::int16_t* offsets = document->settings.lyricOffsets;
    for (int line = 0; line < kLyricLines; ++line)
        if (offsets[line] != 0)
            return;
    FitLyricLinesToFont(view);
    const int step = offsets[0];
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
    TimedObject* chord = nullptr;
    int left = 0;
    int right = 0;
};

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
            if (width <= 0)
                continue;
            out->chord = static_cast<TimedObject*>(chord);
            out->left = centre - lyric->anchor.dx;
            out->right = width - centre + lyric->anchor.dx;
            return true;
        }
    return false;
}

} // namespace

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
                if (!SyllableOf(view, chord, line, &here))
                    continue;
                if (previous.chord && here.chord->tick > previous.chord->tick)
                {
                    const int room =
                        column->TickToX(here.chord->tick) - column->TickToX(previous.chord->tick);
                    const int need = previous.right + gap + here.left;
                    if (need > room)
                        StretchTickRange(column, previous.chord->tick, here.chord->tick,
                                         std::max(room, 1), need);
                }
                previous = here;
            }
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
                if (previous.chord && x > previousX)
                {
                    const int need = previous.right + gap + here.left;
                    percent = std::max(percent, (need * 100 + x - previousX - 1) / (x - previousX));
                }
                previous = here;
                previousX = x;
            }
        }
    return percent;
}
