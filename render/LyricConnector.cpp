/*
 * Draws the hyphens and extender lines of one page from the sorted records that AddLyricConnector
 * gathers in the view. DrawLyricConnectors drives the work: it adds records for extenders carried
 * over from the previous page, looks ahead to the first chords of the next page, then draws each
 * record up to its neighbour in the list and finally frees the list. The sort key is what makes
 * that neighbour useful, as records of one staff and line stand together in reading order. Chord
 * positions come from the layout's measure records, so the page has to be laid out first.
 */
#include "render/LyricConnector.h"

#include "model/MeasureColumn.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/DrawingContext.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "render/PagePaint.h"
#include "render/Primitives.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kLyricLineShift = 8;
constexpr int kLyricLineMask = 7;
constexpr int kNudgeUnit = 16;
constexpr int kStaffFlagSlots = ScoreDocument::kMaxStaves + 1;
constexpr int kVoices = StaffMeasure::kVoices;

// One flag per staff, voice and lyric line.
struct LineFlags
{
    bool Get(int staff, int voice, int line) const
    {
        return staff >= 0 && staff < kStaffFlagSlots && bits[staff][voice & 3] & (1u << (line & 7));
    }
    void Set(int staff, int voice, int line, bool on)
    {
        if (staff < 0 || staff >= kStaffFlagSlots)
            return;
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << (line & 7));
        bits[staff][voice & 3] = static_cast<std::uint8_t>(on ? bits[staff][voice & 3] | bit
                                                              : bits[staff][voice & 3] & ~bit);
    }
    std::uint8_t bits[kStaffFlagSlots][kVoices] = {};
};

ScoreSystem* NextSystem(const ScoreSystem* system)
{
    return system ? static_cast<ScoreSystem*>(system->next) : nullptr;
}

bool IsNote(const ScoreObject* object)
{
    return object && (object->typeId & 0xff) == ObjectType::Note;
}

int LyricLine(const TextBearingObject* lyric)
{
    return (lyric->flags >> kLyricLineShift) & kLyricLineMask;
}

// Calls visit(lyric) for every lyric attached to the note.
template <typename Visit> void ForEachLyric(ScoreObject* note, Visit&& visit)
{
    // The link is read after the visit, so a visitor must not unlink or free the lyric it is
    // given.
    for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
        if ((a->typeId & 0xff) == ObjectType::Lyric)
            visit(static_cast<TextBearingObject*>(a));
}

ScorePage* PreviousPage(ScoreDocument* document, const ScorePage* page)
{
    ScorePage* previous = nullptr;
    // Pages are linked forward, so the walk trails one page behind. The first page yields null; a
    // page outside the list would yield the document's last page.
    for (ScorePage* p = &document->firstPage; p && p != page; p = NextPage(p))
        previous = p;
    return previous;
}

int StaffY(const ScoreSystem* system, int staff)
{
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

// The x of a chord's tick where the layout put its measure in the system.
int ChordX(ScoreView* view, const ScoreSystem* system, int measure, ScoreObject* note)
{
    const auto* timed = static_cast<const TimedObject*>(note);
    const int slot = SystemSlotOfMeasure(system, measure);
    const MeasureXRecord* record = MeasureXRecordAt(view, SystemRecordRow(system, view), slot);
    // The tick's x is asked of staff 1's column whatever staff the note is on. Without that cell
    // or column the tick adds 0.
    Staff* staff = view->document->StaffAt(1);
    StaffMeasure* cell = staff ? staff->MeasureAt(measure) : nullptr;
    const int tickX = cell && cell->column ? cell->column->TickToX(timed->tick) : 0;
    // With the system at 100, its content at 40, the tick at 200 and a nudge of 2, the chord
    // stands at 100 + 40 + 200 + 32 = 372.
    return system->x + (record ? record->contentX : 0) + tickX + kNudgeUnit * timed->nudge;
}

// The system of the page (or the one after `after`) that holds the measure.
ScoreSystem* SystemOfMeasure(ScoreSystem* from, int measure)
{
    // Both end measures belong to the system. The search runs forward, so a measure before `from`
    // gives null.
    for (ScoreSystem* s = from; s; s = NextSystem(s))
        if (measure >= s->firstMeasure && measure <= s->lastMeasure)
            return s;
    return nullptr;
}

void CollectContinuations(ScorePage* page, ScoreView* view, LineFlags* flags)
{
    ScoreDocument* document = view->document;
    ScoreSystem* first = page->firstSystem;
    ScorePage* previous = PreviousPage(document, page);
    ScoreSystem* last = LastSystemOf(previous);
    if (!first || !last)
        return;
    for (int staff = 1; staff <= document->staffCount; ++staff)
    {
        Staff* record = document->StaffAt(staff);
        for (int m = last->firstMeasure; record && m <= last->lastMeasure; ++m)
        {
            StaffMeasure* cell = record->MeasureAt(m);
            for (int voice = 0; cell && voice < kVoices; ++voice)
                for (ScoreObject* note = cell->FirstInVoice(voice); note; note = note->next)
                    ForEachLyric(note,
                                 [&](TextBearingObject* lyric)
                                 {
                                     const char* text = lyric->DisplayText(view);
                                     const std::size_t n = text ? std::strlen(text) : 0;
                                     // Each lyric overwrites the flag, so the last one on a line
                                     // of the system decides: "la_" sets it and a later "la"
                                     // clears it.
                                     flags->Set(staff, voice, LyricLine(lyric),
                                                n >= 2 && text[n - 1] == '_');
                                 });
        }
    }
    const int slot = 1;
    const MeasureXRecord* start = MeasureXRecordAt(view, SystemRecordRow(first, view), slot);
    for (int staff = 1; staff <= document->staffCount; ++staff)
        for (int voice = 0; voice < kVoices; ++voice)
            for (int line = 0; line < kLyricLines; ++line)
            {
                if (!flags->Get(staff, voice, line))
                    continue;
                LyricConnectorRecord r{};
                r.system = first;
                // One unit left of the content start keeps this key below that of a syllable
                // starting exactly there; with equal keys AddLyricConnector would refuse the
                // record.
                r.x = first->x + (start ? start->contentX : 0) - 1;
                r.y = StaffY(first, staff) + document->settings.lyricOffsets[line];
                r.measure = first->firstMeasure;
                r.line = static_cast<std::uint8_t>(line);
                r.staff = static_cast<std::uint8_t>(staff);
                r.voice = static_cast<std::uint8_t>(voice);
                // The note stays null and the width 0, which makes DrawExtender start at r.x and
                // treat the measure's first chord as held.
                r.kind = kLyricContinued;
                AddLyricConnector(view, r);
            }
}

// Extenders that reach the end of this page go on when the next page's
// first notes carry a bare "_" or no syllable on that line.
void CollectRunOns(ScorePage* page, ScoreView* view, LineFlags* flags)
{
    ScoreDocument* document = view->document;
    ScorePage* next = NextPage(page);
    ScoreSystem* system = next ? next->firstSystem : nullptr;
    if (!system)
        return;
    for (int staff = 1; staff <= document->staffCount; ++staff)
    {
        StaffMeasure* cell = StaffMeasureAt(document, staff, system->firstMeasure);
        for (int voice = 0; cell && voice < kVoices; ++voice)
        {
            ScoreObject* first = cell->FirstInVoice(voice);
            if (!first)
                continue;
            bool seen[kLyricLines] = {};
            // A lyric may hang on any note of the chord, so the whole chord is searched before a
            // line counts as empty.
            for (ScoreObject* n = first; n && InOneChord(first, n); n = n->next)
                ForEachLyric(n,
                             [&](TextBearingObject* lyric)
                             {
                                 const int line = LyricLine(lyric);
                                 seen[line] = true;
                                 const char* text = lyric->DisplayText(view);
                                 if (text && std::strcmp(text, "_") == 0)
                                     flags->Set(staff, voice, line, true);
                             });
            // A line with no syllable under the first chord counts as a run-on too. One with other
            // text than "_" was seen above and keeps its flag clear.
            for (int line = 0; line < kLyricLines; ++line)
                if (!seen[line])
                    flags->Set(staff, voice, line, true);
        }
    }
}

win::HFONT SyllableFont(ScoreView* view, const LyricConnectorRecord* r)
{
    ScoreDocument* document = view->document;
    const int slot = r->font;
    if (slot >= ScoreDocument::kFontSlots)
        return nullptr;
    const FontRef reference = r->fontTable ? document->fontSlots[slot].fontReference
                                           : document->textStyles[slot].fontReference;
    return IsBadFontRef(reference) ? nullptr : FontHandle(reference, view);
}

bool IsTimed(const ScoreObject* object)
{
    const std::uint32_t type = object ? object->typeId & 0xff : 0;
    return type == ObjectType::Note || type == ObjectType::Rest;
}

// Where a hyphen with no next syllable in its system may run to: the next
// note or rest of the syllable's voice in the system, else the music
// area's end (the word goes on in the next system). A hyphen whose next
// syllable was deleted thus stays by its syllable.
int HyphenLimit(ScorePage* page, ScoreView* view, const LyricConnectorRecord* r)
{
    ScoreSystem* system = r->system;
    // The search starts behind the syllable's whole chord. A record without a note skips the loop
    // and takes the page's right limit.
    ScoreObject* object = r->note ? NextAfterChord(r->note) : nullptr;
    for (int m = r->measure; r->note && m <= system->lastMeasure;)
    {
        while (object && !IsTimed(object))
            object = object->next;
        if (object)
            return ChordX(view, system, m, object);
        // Nothing timed is left in measure m, so the same voice is followed into the next measure
        // until the system ends.
        if (++m > system->lastMeasure)
            break;
        StaffMeasure* cell = StaffMeasureAt(view->document, r->staff, m);
        object = cell ? cell->FirstInVoice(r->voice) : nullptr;
    }
    return PageRightLimit(page, view);
}

void DrawHyphen(ScorePage* page, ScoreView* view, const LyricConnectorRecord* r,
                const LyricConnectorRecord* next)
{
    DrawingContext& dc = view->viewDC;
    // The font goes in before the extent is taken, so that the hyphen is measured in the font it
    // is drawn with. When there is none, the DC's current font serves for both.
    const win::HFONT font = SyllableFont(view, r);
    const win::HGDIOBJ oldFont = font ? dc.SelectObject(font) : nullptr;
    win::SIZE size{};
    dc.GetTextExtent("-", 1, &size);
    const bool sameSystem = next && next->system == r->system;
    const int nextX = next ? next->x : 0;
    // With a neighbour in the same system the limit matters just when that neighbour starts left
    // of this syllable's end, where HyphenCentre falls back on it.
    const int limit = sameSystem ? PageRightLimit(page, view) : HyphenLimit(page, view, r);
    int centre = 0;
    if (HyphenCentre(r->x + r->width, sameSystem ? &nextX : nullptr, limit, size.cx, &centre))
    {
        const win::UINT oldAlign = dc.SetTextAlign(win::TA_BASELINE | win::TA_CENTER);
        const int oldMode = dc.SetBkMode(win::TRANSPARENT);
        dc.TextOut(centre, r->y, "-", 1);
        dc.SetBkMode(oldMode);
        dc.SetTextAlign(oldAlign);
    }
    if (oldFont)
        dc.SelectObject(oldFont);
}

struct ExtenderWalk
{
    ScoreView* view;
    ScoreSystem* system;
    int staff;
    int voice;
    int endMeasure;
    int stopTick; // in the end measure; -1 none
    int headWidth;
};

// The right edge of the last chord the syllable is held over.
int WalkExtender(const ExtenderWalk& w, ScoreObject* from, int measure, bool includeFrom, int end)
{
    ScoreObject* chord = from;
    bool take = includeFrom;
    int m = measure;
    ScoreSystem* system = w.system;
    while (m <= w.endMeasure)
    {
        if (!chord)
        {
            if (++m > w.endMeasure)
                break;
            StaffMeasure* cell = StaffMeasureAt(w.view->document, w.staff, m);
            chord = cell ? cell->FirstInVoice(w.voice) : nullptr;
            take = true;
            continue;
        }
        if (take)
        {
            // Whatever is not a note, a rest for example, ends the held stretch.
            if (!IsNote(chord))
                break;
            const auto* timed = static_cast<const TimedObject*>(chord);
            // The chord under the next syllable is left out: with a stop tick of 480 a chord at
            // 240 is covered and one at 480 is not.
            if (m == w.endMeasure && w.stopTick >= 0 && timed->tick >= w.stopTick)
                break;
            // The search resumes at the system of the last chord taken, since m does not go back.
            ScoreSystem* holder = SystemOfMeasure(system, m);
            if (!holder)
                break;
            system = holder;
            end = ChordX(w.view, holder, m, chord) + w.headWidth;
        }
        chord = NextAfterChord(chord);
        take = true;
    }
    return end;
}

void DrawExtender(ScorePage* page, ScoreView* view, const LyricConnectorRecord* r,
                  const LyricConnectorRecord* next, const LineFlags& runOn)
{
    const int n = NoteheadWidth();
    // A quarter of a notehead is left free after the syllable: with a notehead 40 wide the line
    // starts 10 units on.
    const int x1 = r->x + r->width + n / 4;
    ScoreSystem* system = r->system;
    const bool lastOfSystem = !next || next->system != system;
    const bool carries = lastOfSystem && runOn.Get(r->staff, r->voice, r->line);
    ExtenderWalk w{view, system, r->staff, r->voice, system->lastMeasure, -1, n};
    if (next)
    {
        w.endMeasure = next->measure;
        // A next record without a note gives stop tick 0, which ends the walk before the first
        // chord of its measure.
        w.stopTick = next->note ? static_cast<const TimedObject*>(next->note)->tick : 0;
    }
    else if (carries && NextSystem(system))
        w.endMeasure = NextSystem(system)->lastMeasure;
    // Starting at x1 means that a walk without a held chord gives no line by itself.
    int end = x1;
    if (r->note)
        end = WalkExtender(w, r->note, r->measure, false, end);
    else
    {
        // A line carried over from the previous page has no syllable chord to skip, so the first
        // chord counts as held.
        StaffMeasure* cell = StaffMeasureAt(view->document, r->staff, r->measure);
        ScoreObject* first = cell ? cell->FirstInVoice(r->voice) : nullptr;
        end = WalkExtender(w, first, r->measure, true, end);
    }
    if (!next && system == LastSystemOf(page) && !carries)
        end = PageRightLimit(page, view) - n / 2;
    if (end <= x1)
        return;
    const win::POINT points[2] = {{x1, r->y}, {end, r->y}};
    DrawPolylineAcrossSystems(system, view, points, 2);
}

// The record after r is the next syllable of the same staff and line,
// at most one system row further on.
const LyricConnectorRecord* NextSyllable(const LyricConnectorRecord* r)
{
    const LyricConnectorRecord* n = r->next;
    if (!n || n->staff != r->staff || n->line != r->line || !n->system || !r->system)
        return nullptr;
    // Rows one apart still connect, so a line can end at a syllable in the next system. A syllable
    // two rows on is ignored, and r is then treated as the last one.
    return n->system->row <= r->system->row + 1 ? n : nullptr;
}
} // namespace

std::uint64_t LyricConnectorKey(int xFromPageLeft, int row, int line, int staff)
{
    const std::uint64_t x = static_cast<std::uint32_t>(xFromPageLeft < 0 ? 0 : xFromPageLeft);
    return (static_cast<std::uint64_t>(staff & 0xff) << 43) |
           (static_cast<std::uint64_t>(line & kLyricLineMask) << 40) |
           (static_cast<std::uint64_t>(row & 0xff) << 32) | x;
}

int AddLyricConnector(ScoreView* view, const LyricConnectorRecord& fields)
{
    if (!view || !view->lyricConnectors)
        return 0;
    const int row = fields.system ? fields.system->row : 0;
    const std::uint64_t key =
        LyricConnectorKey(fields.x - kPageLeftOrigin, row, fields.line, fields.staff);
    auto** link = reinterpret_cast<LyricConnectorRecord**>(&view->deferredDrawList);
    // `link` points at the pointer to change, so inserting at the head, in the middle and at the
    // end is the same assignment.
    while (*link && (*link)->key < key)
        link = &(*link)->next;
    // The voice is not part of the key: of two records with equal staff, line, row and x the first
    // one added stays.
    if (*link && (*link)->key == key)
        return 0;
    auto* record = static_cast<LyricConnectorRecord*>(std::calloc(1, sizeof(LyricConnectorRecord)));
    if (!record)
        return 0;
    *record = fields;
    record->key = key;
    record->next = *link;
    *link = record;
    return 1;
}

LyricConnectorRecord* FirstLyricConnector(const ScoreView* view)
{
    return view ? static_cast<LyricConnectorRecord*>(view->deferredDrawList) : nullptr;
}

void FreeLyricConnectors(ScoreView* view)
{
    if (!view)
        return;
    auto* record = static_cast<LyricConnectorRecord*>(view->deferredDrawList);
    while (record)
    {
        LyricConnectorRecord* next = record->next;
        std::free(record);
        record = next;
    }
    // The view must not keep a pointer to freed records, and a second call then finds an empty
    // list.
    view->deferredDrawList = nullptr;
}

int HyphenCentre(int syllableEnd, const int* nextX, int rightLimit, int hyphenWidth, int* centre)
{
    // A syllable ending at 100 with the next at 160 leaves a gap of 60 and a centre at 130. If the
    // next starts at 90, the gap runs to the right limit instead.
    const int to = nextX && *nextX >= syllableEnd ? *nextX : rightLimit;
    // 64-bit: the two ends of a wide page would overflow their sum.
    const long long gap = static_cast<long long>(to) - syllableEnd;
    if (gap < hyphenWidth || gap < 0)
        return 0;
    if (centre)
        *centre = static_cast<int>(syllableEnd + gap / 2);
    return 1;
}

void DrawLyricConnectors(ScorePage* page, ScoreView* view)
{
    if (!view)
        return;
    // The list is freed even when nothing can be drawn, or its records would turn up when the next
    // page is drawn.
    if (!view->lyricConnectors || !page || !view->document)
    {
        FreeLyricConnectors(view);
        return;
    }
    // The loop below moves the view's location for each record; the matching pop restores the
    // caller's location.
    PushViewLocation(view);
    LineFlags flags;
    if (page->pageIndex >= 1)
        CollectContinuations(page, view, &flags);
    // CollectContinuations has already turned its flags into records. They are cleared because the
    // same table now holds the run-ons into the next page, and leftovers would pass for run-ons.
    flags = LineFlags{};
    CollectRunOns(page, view, &flags);
    for (const LyricConnectorRecord* r = FirstLyricConnector(view); r; r = r->next)
    {
        if (!r->system)
            continue;
        // The drawing primitives split lines by the system the view stands in.
        SetViewLocationInSystem(view, r->system, r->staff, r->measure);
        const LyricConnectorRecord* next = NextSyllable(r);
        if (r->kind == kLyricHyphen)
            DrawHyphen(page, view, r, next);
        else if (r->kind == kLyricExtender || r->kind == kLyricContinued)
            DrawExtender(page, view, r, next, flags);
    }
    PopViewLocation(view);
    FreeLyricConnectors(view);
}
