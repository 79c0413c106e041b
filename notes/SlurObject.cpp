/*
 * Holds a slur's shape and carries it between file, notes and page. A slur on notes is two
 * objects, a start part and an end part, that share a uid and are kept in step by copying the
 * shape; a free slur is one object in a staff measure's list. ComputePoints turns stored offsets
 * into page points, FitSlurShape and StoreSlurPoints turn page points back. Edits leave the marks
 * update, flip and direction, which Refresh works off. partner and otherEnd are a cache filled by
 * FindPartner, which must run before they are used and again after an owner changes.
 */
#include "notes/SlurObject.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileTrailerIds.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/CurveShapes.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteServices.h"
#include "notes/SlurShapes.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/Primitives.h"
#include "view/ObjectLocator.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/window.h"

#include <cmath>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>


namespace
{
// Keeps bit 0 and the high byte of flags read from files older than the ids; bits 1 to 7 are
// cleared.
constexpr std::uint16_t kOldFlagsKept = 0xFF01;
// One less than a signed byte could hold on the negative side, so that negating an inner offset
// cannot overflow.
constexpr int kInnerLimit = 127;
// Notes this far from the mouse or farther are never the nearest.
constexpr int kFarthestNote = 32767;
// Systems a slur is drawn over at most; a score has far fewer per page.
constexpr int kMaxSlurSystems = 256;

// A checked cast: objects other than notes and rests give null, which callers test for.
TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

int Thickness(ScoreDocument* document)
{
    return document ? document->settings.fixedMetrics[DocumentSettings::SlurWid] : 0;
}

// Clamps before narrowing: 200 becomes 127 instead of wrapping round to a negative offset.
std::int8_t Byte(int value)
{
    return static_cast<std::int8_t>(std::clamp(value, -kInnerLimit, kInnerLimit));
}

// The staff, measure and voice whose voice list holds the note.
struct NotePlace
{
    int staff = 0;
    int measure = 0;
    int voice = 0;
    bool found = false;
};

// Works out a note's place from its owner and the list it is linked in, since a note does not
// store it. found stays false for a note outside a staff measure.
NotePlace PlaceOf(ScoreDocument* document, ScoreObject* note)
{
    NotePlace place;
    ScoreObject* owner = note ? OwnerOf(note) : nullptr;
    if (!document || !owner || owner->typeId != ObjectType::StaffMeasure)
        return place;
    auto* cell = static_cast<StaffMeasure*>(owner);
    ObjectList* head = ListHeadOf(note);
    // Staves are compared by pointer and numbered from 1, so 0 is free to mean that no staff
    // matched.
    for (int s = 1; s <= document->staffCount; ++s)
        if (document->StaffAt(s) == cell->staff)
            place.staff = s;
    place.measure = cell->column ? cell->column->index : 0;
    // The voice is the one whose list head the note hangs on. A match is not required for found;
    // without one the voice stays 0.
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        if (cell->VoiceField(v) == head)
            place.voice = v;
    place.found = place.staff > 0 && place.measure > 0;
    return place;
}

// Runs f with the view standing at the note's staff and measure.
template <typename F> bool AtNote(ScoreView* view, ScoreObject* note, F&& f)
{
    // Position conversions depend on where the view stands, and a slur's two notes can be in
    // different measures or systems. f is skipped and false returned when the note or its system
    // has no place; the view's location is restored on the way out.
    const NotePlace place = PlaceOf(view->document, note);
    if (!place.found)
        return false;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    ScoreSystem* system = SystemOfMeasure(view, place.measure);
    if (!system)
    {
        RestoreViewLocation(&saved);
        return false;
    }
    SetViewLocationInSystem(view, system, place.staff, place.measure);
    // Set after SetViewLocationInSystem and before f, so that f sees the note's own voice.
    view->location.currentVoice = static_cast<std::uint8_t>(place.voice);
    f();
    RestoreViewLocation(&saved);
    return true;
}

// Both parts of a slur carry the same id, so the searching part passes itself as not_ to avoid
// finding itself when the two hang close together.
SlurObject* SlurWithId(ScoreObject* note, std::uint16_t id, const SlurObject* not_)
{
    for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
        if (o->typeId == ObjectType::Slur && o != not_ && static_cast<SlurObject*>(o)->uid == id)
            return static_cast<SlurObject*>(o);
    return nullptr;
}

// The slur with the id on any note or rest of the staff measure's voices.
SlurObject* SearchMeasure(StaffMeasure* cell, std::uint16_t id, const SlurObject* self,
                          TimedObject** note)
{
    // A null staff measure ends the loop at once and gives null. note is written on a hit and
    // otherwise left as it was.
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o && IsNoteOrRest(o); o = o->next)
            if (SlurObject* found = SlurWithId(o, id, self))
            {
                *note = static_cast<TimedObject*>(o);
                return found;
            }
    return nullptr;
}

// Points 0 and 1 are offsets from the start note, 2 and 3 from the end note, so each pair is
// converted with the view at its own note. When ok is false, out may be half filled and must not
// be used.
void PointsToPage(ScoreView* view, SlurObject* slur, TimedObject* start, TimedObject* end,
                  win::POINT out[4], bool* ok)
{
    *ok = AtNote(view, start,
                 [&]
                 {
                     NotePositionToPoint(view, &out[0], &slur->points[0], start, 0);
                     NotePositionToPoint(view, &out[1], &slur->points[1], start, 0);
                 }) &&
          AtNote(view, end,
                 [&]
                 {
                     NotePositionToPoint(view, &out[2], &slur->points[2], end, 0);
                     NotePositionToPoint(view, &out[3], &slur->points[3], end, 0);
                 });
}

// The reverse of PointsToPage with the same split between the notes. A note without a place leaves
// its two points as they were, and no error is reported.
void PageToPoints(ScoreView* view, SlurObject* slur, TimedObject* start, TimedObject* end,
                  const win::POINT in[4])
{
    AtNote(view, start,
           [&]
           {
               PointToNotePosition(view, &slur->points[0], &in[0], start, 0);
               PointToNotePosition(view, &slur->points[1], &in[1], start, 0);
           });
    AtNote(view, end,
           [&]
           {
               PointToNotePosition(view, &slur->points[2], &in[2], end, 0);
               PointToNotePosition(view, &slur->points[3], &in[3], end, 0);
           });
}

// Copies the geometry alone. Flags, uid and the part bit remain the target's own, so it can be
// used between the two parts of one slur.
void CopyShape(SlurObject* to, const SlurObject* from)
{
    std::memcpy(to->points, from->points, sizeof to->points);
    std::memcpy(to->inner, from->inner, sizeof to->inner);
}

// Every point of a free slur lies in a measure of the score, at a tick
// inside it (the positions are outside input).
bool FreePositionsFit(ScoreView* view, const AnchoredPosition points[4])
{
    ScoreDocument* document = view->document;
    for (int i = 0; i < 4; ++i)
    {
        // word0 is a signed measure offset from the view's measure: at measure 5, a 2 means
        // measure 7 and 0xFFFF means 4. The range is tested before ColumnAt is called.
        const int measure =
            view->location.measureIndex + static_cast<std::int16_t>(points[i].word0);
        MeasureColumn* column = measure >= 1 && measure <= document->measureCount
                                    ? ColumnAt(document, measure)
                                    : nullptr;
        // A tick equal to the column's length is accepted, so a point may lie right at the
        // measure's end.
        if (!column || points[i].tick > column->length)
            return false;
    }
    return true;
}

// The first note (or rest) of the chord of the staff measure's voices
// whose tick is nearest to tick; the first found wins a tie. notesOnly
// leaves rests out.
TimedObject* NearestChord(StaffMeasure* cell, int tick, bool notesOnly, ScoreObject* notIn)
{
    TimedObject* best = nullptr;
    int distance = 0;
    // Steps from chord to chord, voice by voice. For tick 360 with chords at 240 and 480 both
    // distances are 120 and the one met first stays, because a later one has to be strictly
    // nearer.
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o && IsNoteOrRest(o); o = NextAfterChord(o))
        {
            auto* chord = static_cast<TimedObject*>(FirstChordNote(o));
            if (notesOnly && chord->typeId != ObjectType::Note)
                continue;
            // Leaves out the whole chord that notIn belongs to, so a slur's end is not put on the
            // chord of its start.
            if (notIn && FirstChordNote(notIn) == chord)
                continue;
            const int d = std::abs(chord->tick - tick);
            if (!best || d < distance)
            {
                best = chord;
                distance = d;
            }
        }
    return best;
}

// Extra distance for marks next to the head: 64 for staccato, 64 for legato, 64 more for both. A
// marked note on one of the inner staff lines adds another 64, so both marks at position -4 give
// 256. Positions 0 and -8, the outer lines, do not count as inner.
int ArticulationOf(const TimedObject* note, int bottom, int top)
{
    int a = 0;
    if (note->staccato)
        a += 64;
    if (note->legato)
        a += 64;
    if (note->staccato && note->legato)
        a += 64;
    if ((note->staffPosition % 2 == 0) && note->staffPosition < bottom &&
        note->staffPosition > top && (note->staccato || note->legato))
        a += 64;
    return a;
}
} // namespace

// Gives the width, the height (zero or negative, as for an upward arch) and the control distance
// for a slur of this length. From the reference width on, the reference shape is used; shorter
// slurs scale the height down.
void SlurShapeForDistance(int distance, int* width, int* height, int* tangent)
{
    int w = kSlurReferenceWidth;
    int h = -kSlurReferenceHeight;
    if (distance < kSlurReferenceWidth)
    {
        w = distance;
        h = -kSlurReferenceHeight * distance / kSlurReferenceWidth;
        // Short slurs are kept flat, no higher than a quarter of their width. A width of 400
        // allows a height of 100, and the tangent is then 100 - 33 = 67. Very short distances
        // round to height 0, which InsertSlurBetween refuses.
        if (std::abs(h) > w / 4)
            h = -(w / 4);
    }
    *width = w;
    *height = h;
    *tangent = std::abs(h) - std::abs(h) / 3;
}

// A zero argument asks for a default: 512 for tangent and height, the document's setting for
// thickness. A negative height arches up; thickness then has to be positive for the inner curve to
// lie on the chord side.
void SlurObject::ConstructShape(ScoreDocument* document, int width, int tangent, int height,
                                int thickness)
{
    if (tangent == 0)
        tangent = 512;
    if (height == 0)
        height = 512;
    if (thickness == 0)
        thickness = Thickness(document);
    // Three tangents of width keep the controls in order with room between them: tangent 512 with
    // width 1000 is widened to 1536, giving controls at 512 and 1024.
    width = std::max(width, 3 * tangent);
    points[0] = {0, 0, 0, 0};
    points[1] = {0, 0, static_cast<std::int16_t>(tangent), static_cast<std::int16_t>(height)};
    points[2] = {0, 0, static_cast<std::int16_t>(width - tangent),
                 static_cast<std::int16_t>(height)};
    points[3] = {0, 0, static_cast<std::int16_t>(width), 0};
    inner[0] = 0;
    inner[1] = Byte(thickness);
    inner[2] = 0;
    inner[3] = Byte(thickness);
}

// Takes over shape, flags and id, including the part bit in flags; callers that need the other
// part call SetEndPart afterwards. Anything but a slur is refused.
int SlurObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != ObjectType::Slur)
        return 0;
    const auto* slur = static_cast<const SlurObject*>(other);
    CopyShape(this, slur);
    flags = slur->flags;
    uid = slur->uid;
    // The remembered place and the partner pointers describe the source's other part, so the copy
    // starts without them.
    partnerStaff = partnerMeasure = 0;
    partner = nullptr;
    otherEnd = nullptr;
    update = flip = 0;
    return 1;
}

// The part field is cleared before it is set, so the call gives the same result whatever was there
// before.
void SlurObject::SetEndPart(bool end)
{
    flags = static_cast<std::uint16_t>((flags & ~kPartMask) | (end ? 1 << kPartShift : 0));
}

// Gives the raw offsets without converting them to the page. The result is the number of points
// written, 0 without a buffer.
int SlurObject::AnchorPoints(win::POINT* out)
{
    if (!out)
        return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = {points[i].dx, points[i].dy};
    return 4;
}

int SlurObject::Read(ScoreView*, ScoreStream* in)
{
    const int version = gReadingFileVersion;
    // Records from before the flags are shorter. The buffer is zeroed to full size, so the part
    // that was not read is defined.
    const std::size_t size = version < kFlagsVersion ? kOldRecordSize : kRecordSize;
    std::uint8_t record[kRecordSize] = {};
    // A short read fails here, before any field of the slur has changed.
    if (!in || in->ReadBytes(record, size) != size)
        return 0;
    // Words are stored low byte first: the bytes 34 12 in hex give 0x1234.
    const auto word = [&](std::size_t at)
    { return static_cast<std::uint16_t>(record[at] | record[at + 1] << 8); };
    for (int i = 0; i < 4; ++i)
    {
        const std::size_t at = 8 * static_cast<std::size_t>(i);
        // Each point takes eight bytes: word0, tick, dx and dy. The inner offsets follow at 32 and
        // the flags at 36, the same layout that Write produces.
        points[i] = {word(at), word(at + 2), static_cast<std::int16_t>(word(at + 4)),
                     static_cast<std::int16_t>(word(at + 6))};
    }
    for (int i = 0; i < 4; ++i)
        inner[i] = static_cast<std::int8_t>(record[32 + i]);
    flags = version < kFlagsVersion ? 0 : word(36);
    // Files older than the ids have no pairing, so the id is set to 0, which SearchPartner takes
    // as having no partner. For newer files the id is not in this record either; Write hands it to
    // AddUidsRecord.
    if (version < kIdVersion)
    {
        flags &= kOldFlagsKept;
        uid = 0;
    }
    update = flip = direction = 0;
    partnerStaff = partnerMeasure = 0;
    partner = nullptr;
    otherEnd = nullptr;
    return 1;
}

int SlurObject::Write(ScoreStream* out)
{
    if (ScoreObject* note = OwningNoteOrRest(this))
    {
        const NotePlace place = PlaceOf(gRecordDocument, note);
        // The id is recorded apart from the slur's own bytes, together with the note's staff,
        // measure and voice. A slur without an id or without a place writes just its record.
        if (uid != 0 && place.found)
            AddUidsRecord(this, place.staff, place.measure, place.voice, note, &points[0], uid);
    }
    std::uint8_t record[kRecordSize];
    const auto put = [&](std::size_t at, std::uint16_t value)
    {
        record[at] = static_cast<std::uint8_t>(value);
        record[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    for (int i = 0; i < 4; ++i)
    {
        const std::size_t at = 8 * static_cast<std::size_t>(i);
        put(at, points[i].word0);
        put(at + 2, points[i].tick);
        put(at + 4, static_cast<std::uint16_t>(points[i].dx));
        put(at + 6, static_cast<std::uint16_t>(points[i].dy));
    }
    for (int i = 0; i < 4; ++i)
        record[32 + i] = static_cast<std::uint8_t>(inner[i]);
    put(36, flags);
    // A missing stream or a partial write returns 0.
    return out && out->WriteBytes(record, sizeof record) == sizeof record ? 1 : 0;
}

// Finds the other part without changing the slur, so drawing can use it as well. measure has a
// meaning only when the result is not null.
SlurObject* SlurObject::SearchPartner(ScoreDocument* document, TimedObject** note,
                                      int* measure) const
{
    *note = nullptr;
    ScoreObject* own = OwningNoteOrRest(const_cast<SlurObject*>(this));
    if (!document || !own || uid == 0)
        return nullptr;
    const NotePlace place = PlaceOf(document, own);
    if (!place.found)
        return nullptr;
    SlurObject* found = nullptr;
    // The place it was last found first, then the staff from the own
    // measure on (start part) or back (end part) to the staff's end: a slur
    // that grew longer than a system is still found.
    if (partnerMeasure > 0)
    {
        found =
            SearchMeasure(StaffMeasureAt(document, partnerStaff, partnerMeasure), uid, this, note);
        *measure = partnerMeasure;
    }
    const bool end = IsEndPart();
    // The own measure is searched as well, since both notes may be in it. From measure 5 a start
    // part looks at 5, 6, 7 and on, an end part at 5, 4, 3 and back, on the note's own staff.
    for (int m = place.measure; !found && m >= 1 && m <= document->measureCount; m += end ? -1 : 1)
    {
        found = SearchMeasure(StaffMeasureAt(document, place.staff, m), uid, this, note);
        *measure = m;
    }
    // A hit with the same part bit is no partner: two starts or two ends with one id are treated
    // as unpaired, and note is cleared to match.
    if (!found || found->IsEndPart() == end)
    {
        *note = nullptr;
        return nullptr;
    }
    return found;
}

// Wraps SearchPartner and stores what it finds. Without a partner, partner and otherEnd become
// null, so stale pointers do not survive a failed search.
SlurObject* SlurObject::FindPartner(ScoreView* view, int)
{
    TimedObject* note = nullptr;
    int measure = 0;
    SlurObject* found = view ? SearchPartner(view->document, &note, &measure) : nullptr;
    partner = found;
    otherEnd = found ? note : nullptr;
    if (found)
    {
        // The place is remembered so that the next search tries it first. It is a hint;
        // SearchPartner goes on through the staff when the slur is no longer there.
        const NotePlace place = PlaceOf(view->document, note);
        partnerStaff = place.staff;
        partnerMeasure = measure;
    }
    return found;
}

// Chooses which chord note should own the start and the offsets from that note, depending on side,
// stem, beam and head. The returned note can differ from start, and the caller has to move the
// attachment to it. With apply at 0 the shape is left alone.
TimedObject* SlurObject::PlaceStart(ScoreView* view, TimedObject* start, TimedObject*, int above,
                                    int apply)
{
    if (!view || !start)
        return nullptr;
    auto* top = AsTimed(FirstChordNote(start));
    auto* bottom = AsTimed(LastChordNote(start));
    if (!top || !bottom)
        return nullptr;
    const NoteDrawingMetrics m = NoteMetrics(view, nullptr);
    const int h = m.blackHead / 2;
    const int u = m.blackHead;
    const int w = m.wholeHead;
    const int span = top->chordSpan;
    // e is the offset of the stem's tip. For an upward stem it is moved up by 64 for each unit of
    // chordSpan, since the branches that use it then count from the bottom note.
    int e = top->stemLength;
    if (top->stemUp)
        e -= 64 * span;
    const bool whole = top->durationCode >= 12;
    // A start is beamed when a different note follows it in the beam; PlaceEnd looks at the
    // previous note instead. A link to the note itself does not count.
    const bool beamed = top->nextInBeam && top->nextInBeam != top && top->durationCode < 10;
    TimedObject* note = top;
    int dx = 0;
    int dy = 0;
    const int bottomLine = 0;
    const int topLine = -8;
    if (!above)
    {
        // Below a whole note the start is centred under the head, 128 units away plus room for
        // marks.
        if (whole)
        {
            note = bottom;
            dx = w / 2;
            dy = 128 + ArticulationOf(bottom, bottomLine, topLine);
        }
        else if (top->stemUp)
        {
            note = bottom;
            dx = h;
            dy = bottom->IsGrace() ? h : 128 + ArticulationOf(bottom, bottomLine, topLine);
        }
        else if (beamed)
        {
            // A beamed stem pointing down puts the start 64 units past the tip, clear of the beam.
            // Without a beam it goes beside the middle of the stem.
            dx = 0;
            dy = e + 64;
        }
        else
        {
            dx = h;
            dy = e / 2;
        }
    }
    else if (whole)
    {
        dx = w / 2;
        dy = -128 - ArticulationOf(top, bottomLine, topLine);
    }
    else if (top->stemUp)
    {
        note = bottom;
        if (beamed)
        {
            dx = u;
            dy = e - 64;
        }
        else
        {
            dx = u + 32;
            // Half the stem offset is corrected by the distance between the chord's outer notes,
            // because the point is stored relative to the bottom note.
            dy = e / 2 - (bottom->staffPosition - top->staffPosition) * Staff::kStepUnits;
        }
    }
    else
    {
        dx = h;
        dy = -128 - ArticulationOf(top, bottomLine, topLine);
    }
    if (apply)
    {
        // The control keeps its old distance from the start, turned to the wanted side. With a
        // distance of 67 and 100, a new start at (40, -128) and above set, the control goes to
        // (107, -228).
        const int oldDx = std::abs(points[1].dx - points[0].dx);
        const int oldDy = std::abs(points[1].dy - points[0].dy);
        points[0].dx = static_cast<std::int16_t>(dx);
        points[0].dy = static_cast<std::int16_t>(dy);
        // Copies the other fields of the position along with the offsets; dx and dy are then
        // overwritten.
        points[1] = points[0];
        points[1].dx = static_cast<std::int16_t>(dx + oldDx);
        points[1].dy = static_cast<std::int16_t>(dy + (above ? -oldDy : oldDy));
    }
    return note;
}

// The counterpart of PlaceStart for the second note. start serves only to tell whether the slur
// comes from a grace note, which brings the end closer to the head.
TimedObject* SlurObject::PlaceEnd(ScoreView* view, TimedObject* start, TimedObject* end, int above,
                                  int apply)
{
    if (!view || !end)
        return nullptr;
    auto* top = AsTimed(FirstChordNote(end));
    auto* bottom = AsTimed(LastChordNote(end));
    if (!top || !bottom)
        return nullptr;
    const NoteDrawingMetrics m = NoteMetrics(view, nullptr);
    const int h = m.blackHead / 2;
    const int u = m.blackHead;
    const int w = m.wholeHead;
    int e = top->stemLength;
    if (top->stemUp)
        e -= 64 * top->chordSpan;
    const bool grace = start && start->IsGrace();
    const bool whole = top->durationCode >= 12;
    const bool beamed = top->previousInBeam && top->previousInBeam != top && top->durationCode < 10;
    TimedObject* note = top;
    int dx = 0;
    int dy = 0;
    const int bottomLine = 0;
    const int topLine = -8;
    if (whole)
    {
        dx = w / 2;
        dy = above ? -128 - ArticulationOf(top, bottomLine, topLine)
                   : 128 + ArticulationOf(top, bottomLine, topLine);
    }
    else if (!above)
    {
        if (grace)
        {
            note = bottom;
            dx = -h / 2;
            dy = h;
        }
        else if (!top->stemUp)
        {
            dx = beamed ? 0 : -32;
            dy = beamed ? e + 64 : e / 2;
        }
        else
        {
            note = bottom;
            dx = h;
            dy = 128 + ArticulationOf(bottom, bottomLine, topLine);
        }
    }
    else if (!top->stemUp)
    {
        dx = grace ? 0 : h;
        dy = grace ? -h : -128 - ArticulationOf(top, bottomLine, topLine);
    }
    else if (grace)
    {
        dx = h;
        dy = -h;
    }
    else
    {
        note = bottom;
        dx = beamed ? u : h;
        dy = beamed ? e - 64
                    : e / 2 - (bottom->staffPosition - top->staffPosition) * Staff::kStepUnits;
    }
    if (apply)
    {
        const int oldDx = std::abs(points[3].dx - points[2].dx);
        const int oldDy = std::abs(points[2].dy - points[3].dy);
        points[3].dx = static_cast<std::int16_t>(dx);
        points[3].dy = static_cast<std::int16_t>(dy);
        points[2] = points[3];
        // At the end the control lies to the left, so the old distance is subtracted where
        // PlaceStart adds it.
        points[2].dx = static_cast<std::int16_t>(dx - oldDx);
        points[2].dy = static_cast<std::int16_t>(dy + (above ? -oldDy : oldDy));
    }
    return note;
}

// Fills out with the outer start, two controls and end, then the two inner controls. Returns 0,
// with out not to be used, when the slur cannot be placed.
int SlurObject::ComputePoints(ScoreView* view, win::POINT out[6])
{
    if (!view || !view->document)
        return 0;
    const int percent = DrawingStaffPercent(view);
    // A staff percentage of 0 is read as full size; otherwise the inner heights below would
    // collapse.
    const int scale = percent ? percent : 100;
    TimedObject* start = AsTimed(OwningNoteOrRest(this));
    if (!start)
    {
        // A free slur: its positions count from the view's staff measure.
        if (!view->location.staffMeasure || !FreePositionsFit(view, points))
            return 0;
        MeasurePositionsToPage(view, out, points, 4);
        // Inner offsets are stored for a full-size staff and their heights follow the staff size:
        // 40 at 75 percent becomes 30.
        out[4] = {out[1].x + inner[0], out[1].y + inner[1] * scale / 100};
        out[5] = {out[2].x + inner[2], out[2].y + inner[3] * scale / 100};
        return 1;
    }
    // The start part stands for the whole slur, so the end part yields no points and the curve is
    // not drawn twice.
    if (IsEndPart() || uid == 0)
        return 0;
    TimedObject* end = nullptr;
    int measure = 0;
    if (!SearchPartner(view->document, &end, &measure) || !end)
        return 0;
    win::POINT page[4];
    bool ok = false;
    PointsToPage(view, this, start, end, page, &ok);
    if (!ok)
        return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = page[i];
    out[4] = {page[1].x + inner[0], page[1].y + inner[1] * scale / 100};
    out[5] = {page[2].x + inner[2], page[2].y + inner[3] * scale / 100};
    return 1;
}

// Fits the shape to its length and stores it in both parts (edits and
// insertion only: drawing never changes a slur).
int FitSlurShape(SlurObject* slur, ScoreView* view)
{
    win::POINT out[6];
    // FindPartner comes first because otherEnd is needed below. A free slur has no partner and
    // leaves here with 0, so this works on slurs between notes.
    if (!slur || !slur->FindPartner(view, 0) || !slur->ComputePoints(view, out))
        return 0;
    TimedObject* start = AsTimed(OwningNoteOrRest(slur));
    // NormalizeCurvePoints expects the same eight slots as the slur's handles, so the start is
    // doubled and the last slot just filled.
    win::POINT points[CurveFrame::kPoints] = {out[0], out[0], out[1], out[2],
                                              out[3], out[4], out[5], out[0]};
    // -1 when both controls are above their ends, 1 when neither is, 0 when the curve changes
    // sides.
    const int sign =
        (out[1].y < out[0].y) == (out[2].y < out[3].y) ? (out[1].y < out[0].y ? -1 : 1) : 0;
    NormalizeCurvePoints(points, Thickness(view->document), sign);
    const win::POINT stored[4] = {points[1], points[2], points[3], points[4]};
    PageToPoints(view, slur, start, slur->otherEnd, stored);
    // Taken from the normalised points, after which both parts receive the same shape.
    slur->inner[0] = Byte(points[5].x - points[2].x);
    slur->inner[1] = Byte(points[5].y - points[2].y);
    slur->inner[2] = Byte(points[6].x - points[3].x);
    slur->inner[3] = Byte(points[6].y - points[3].y);
    slur->update = 0;
    if (slur->partner)
        CopyShape(slur->partner, slur);
    return 1;
}

void CopySlurShape(SlurObject* to, const SlurObject* from)
{
    if (to && from)
        CopyShape(to, from);
}

// Stores page points as they are, without fitting. FindPartner must have set otherEnd before;
// without it nothing is stored.
void StoreSlurPoints(SlurObject* slur, ScoreView* view, const win::POINT page[4])
{
    TimedObject* start = slur ? AsTimed(OwningNoteOrRest(slur)) : nullptr;
    if (!start || !view || !slur->otherEnd)
        return;
    PageToPoints(view, slur, start, slur->otherEnd, page);
    if (slur->partner)
        CopyShape(slur->partner, slur);
}

int SlurObject::Refresh(ScoreView* view)
{
    TimedObject* start = AsTimed(OwningNoteOrRest(this));
    if (!view || !view->document || !start || IsEndPart() || !FindPartner(view, 0) || !otherEnd)
        return 0;
    // Either part may have been marked, so the marks are gathered on the start part and cleared on
    // the other. Otherwise the same request would be carried out again on the next call.
    update |= partner->update;
    flip |= partner->flip;
    direction |= partner->direction;
    partner->update = partner->flip = partner->direction = 0;
    TimedObject* end = otherEnd;
    bool above = points[1].dy < points[0].dy;
    if (direction)
    {
        StaffMeasure* cell = OwnerOf(start) && OwnerOf(start)->typeId == ObjectType::StaffMeasure
                                 ? static_cast<StaffMeasure*>(OwnerOf(start))
                                 : nullptr;
        bool others = false;
        for (int v = 1; cell && v < StaffMeasure::kVoices; ++v)
            others = others || cell->FirstInVoice(v) != nullptr;
        // With notes in further voices, the view's current voice decides: 0 and 1 arch above, 2
        // and up below. With a single voice the slur goes below for a grace start or when both
        // stems point up, else above.
        const bool wanted = others ? view->location.currentVoice < 2
                                   : !(start->IsGrace() || (start->stemUp && end->stemUp));
        if (wanted != above)
        {
            // Mirrors the offsets about zero, ends included. That is enough as a start, because
            // flip makes PlaceStart and PlaceEnd set the ends anew for the new side.
            for (AnchoredPosition& p : points)
                p.dy = static_cast<std::int16_t>(-p.dy);
            inner[1] = static_cast<std::int8_t>(-inner[1]);
            inner[3] = static_cast<std::int8_t>(-inner[3]);
            above = wanted;
            flip = 1;
        }
        direction = 0;
    }
    if (flip)
    {
        TimedObject* newStart = PlaceStart(view, start, end, above, 1);
        TimedObject* newEnd = PlaceEnd(view, start, end, above, 1);
        // Kept in a local, so that moving this part first cannot affect which object is moved
        // second.
        SlurObject* other = partner;
        // The preferred note depends on the side, for instance the bottom note of a chord instead
        // of the top one, and the part has to hang on the note its offsets count from.
        if (newStart && newStart != start)
            MoveAttachment(view, this, newStart);
        if (newEnd && newEnd != end)
            MoveAttachment(view, other, newEnd);
        flip = 0;
        update = 1;
    }
    // Comes last, because the shape can be fitted only after the ends and their owners are
    // settled.
    if (update)
        FitSlurShape(this, view);
    return 1;
}

void SlurObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

void SlurObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    // An end part on a note draws nothing; its start part draws the whole curve. A free slur is
    // drawn whatever its part bit says.
    if (!view || !view->document || (IsEndPart() && OwningNoteOrRest(this)))
        return;
    win::POINT out[6];
    if (!ComputePoints(view, out))
        return;
    const int s = view->document->settings.fixedMetrics[DocumentSettings::SlurPoint];
    const int greyed = ShouldDrawGreyed(this, view);
    const auto draw = [&](const win::POINT o[6])
    {
        // The inner curve's ends are shifted toward the chord side by the same amount, which gives
        // the tips a width: up for a downward arch, down for an upward one.
        const int d = o[0].y < o[1].y ? -s : s;
        const win::POINT outer[4] = {o[0], o[1], o[2], o[3]};
        const win::POINT innerCurve[4] = {{o[0].x + s, o[0].y + d},
                                          {o[1].x + inner[0], o[1].y + inner[1]},
                                          {o[2].x + inner[2], o[2].y + inner[3]},
                                          {o[3].x - s, o[3].y + d}};
        DrawCurveShape(view, outer, innerCurve, flags & kDotted, greyed, 0, 0, bounds);
    };
    // A slur whose notes stand in different systems is drawn in pieces: an
    // arc from its first note to the end of that system, one over each
    // system between, and one from the start of the system of its last note.
    TimedObject* start = AsTimed(OwningNoteOrRest(this));
    TimedObject* end = nullptr;
    int endMeasure = 0;
    ScoreSystem* first =
        start ? SystemOfMeasure(view, PlaceOf(view->document, start).measure) : nullptr;
    ScoreSystem* last = start && SearchPartner(view->document, &end, &endMeasure) && end
                            ? SystemOfMeasure(view, PlaceOf(view->document, end).measure)
                            : nullptr;
    // A free slur and one within a single system are drawn in one piece from the computed points.
    if (!first || !last || first == last)
    {
        draw(out);
        return;
    }
    const int systemEnd = first->x + SystemEndX(first, view);
    // Each arc arches to the slur's side, at least as high as a slur of its
    // length would.
    const int sideY = (out[1].y - out[0].y) + (out[2].y - out[3].y);
    const int sign = sideY > 0 ? 1 : -1;
    const int given = std::max(std::abs(out[1].y - out[0].y), std::abs(out[2].y - out[3].y));
    const auto arc = [&](win::POINT a, win::POINT b, win::POINT o[6])
    {
        const int length = std::max(b.x - a.x, 0);
        // The height is at least a sixth of the length, up to 384: a length of 1200 gives 200, one
        // of 3000 gives 384 rather than 500. A slur already higher than that keeps its own height.
        const int height = sign * std::max(given, std::min(length / 6, 384));
        const int tangent = length / 4;
        o[0] = a;
        o[1] = {a.x + tangent, a.y + height};
        o[2] = {b.x - tangent, b.y + height};
        o[3] = b;
        // The inner controls are not used by draw, which takes the inner offsets from the slur
        // itself.
        o[4] = o[5] = {};
    };
    win::POINT head[6], tail[6];
    // The first piece is level, ending at the system's edge at the height of the first note.
    arc(out[0], {systemEnd, out[0].y}, head);
    draw(head);
    // The start of each later system, carried over from the end of the one
    // before at the height of the slur's first note above its staff.
    win::POINT starts[kMaxSlurSystems];
    int ends[kMaxSlurSystems];
    int count = 0;
    win::POINT at{systemEnd, out[0].y};
    // Advances until the last note's system is reached. The count is tested as well, because
    // starts and ends have a fixed size.
    for (ScoreSystem* system = first; system && system != last && count < kMaxSlurSystems;)
    {
        win::POINT delta;
        NextSystemOffset(system, &delta, view);
        system = SystemAfter(system, view);
        at = {at.x + delta.x, at.y + delta.y};
        starts[count] = at;
        ends[count++] = system ? system->x + SystemEndX(system, view) : at.x;
        // The offset to the next system is applied from the end of the present one, so at moves
        // there before the next round.
        at.x = ends[count - 1];
    }
    if (count == 0)
        return;
    // The systems between take the outer of the two ends' heights.
    const int lift = out[3].y - starts[count - 1].y;
    for (int k = 0; k + 1 < count; ++k)
    {
        // With an upward arch and a last note 80 units higher than the carried height, lift is -80
        // and the piece is raised by 80; with the note lower it stays. Downward arches mirror
        // this. The last system is left to the tail.
        const int y = sign < 0 ? starts[k].y + std::min(0, lift) : starts[k].y + std::max(0, lift);
        win::POINT middle[6];
        arc({starts[k].x, y}, {ends[k], y}, middle);
        draw(middle);
    }
    // The tail starts at its system's left edge but at the end note's height, so it is level like
    // the others.
    arc({starts[count - 1].x, out[3].y}, out[3], tail);
    draw(tail);
}

// Creates a slur of the reference shape at the mouse and hangs it on the view's staff measure.
// Without a staff measure it returns null silently; when no object can be made it beeps as well.
SlurObject* InsertFreeSlur(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.staffMeasure)
        return nullptr;
    auto* slur = document->NewObject<SlurObject>(document);
    if (!slur)
    {
        win::MessageBeep(16);
        return nullptr;
    }
    const bool above = gNewCurveVariant == 0;
    const int thickness = Thickness(document);
    // Height and thickness have opposite signs, so the inner curve lies between the outer one and
    // the chord on either side.
    const int height = above ? -kSlurReferenceHeight : kSlurReferenceHeight;
    slur->ConstructShape(document, kSlurReferenceWidth, kSlurStartTangent, height,
                         above ? thickness : -thickness);
    // The shape starts at the mouse.
    const win::POINT mouse = view->mousePoint;
    win::POINT page[4];
    for (int i = 0; i < 4; ++i)
        page[i] = {mouse.x + slur->points[i].dx, mouse.y + slur->points[i].dy};
    // Attached first, then the page points become measure positions relative to the view's place,
    // which replace the offsets from ConstructShape.
    AttachToCurrent(view, slur, OwnerKindOf::StaffMeasure);
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    PagePointsToMeasurePositions(view, &locator, slur->points, page, 4);
    slur->update = 1;
    return slur;
}

// With a note given, slurs it to the next one; with anything else, including a rest, inserts a
// free slur.
ScoreObject* SlurObject::Insert(ScoreView* view, ObjectValue value, ObjectValue, ObjectValue)
{
    auto* object = reinterpret_cast<ScoreObject*>(value);
    if (!view || !view->document)
        return nullptr;
    if (!object || object->typeId != ObjectType::Note)
        return InsertFreeSlur(view);
    ScoreDocument* document = view->document;
    auto* start = static_cast<TimedObject*>(object);
    // A grace note that already carries a slur does not get a second one.
    if (start->IsGrace() && FindAttachedObject(start, ObjectType::Slur, 1))
        return nullptr;
    // The end: the first note after the chord in the voice, grace notes
    // skipped, else the first of the voice in the next measure.
    TimedObject* end = nullptr;
    for (ScoreObject* o = NextAfterChord(start); o && IsNoteOrRest(o); o = NextAfterChord(o))
        if (!static_cast<TimedObject*>(o)->IsGrace())
        {
            end = static_cast<TimedObject*>(o);
            break;
        }
    if (!end)
    {
        // A grace note's slur is not carried over the barline, so without a following note in the
        // measure nothing is inserted.
        if (start->IsGrace())
            return nullptr;
        const NotePlace place = PlaceOf(document, start);
        StaffMeasure* next =
            place.found ? StaffMeasureAt(document, place.staff, place.measure + 1) : nullptr;
        // Past the last measure, or with an empty voice in the next one, end stays null and
        // InsertSlurBetween then returns null.
        end = next && place.measure < document->measureCount
                  ? AsTimed(next->FirstInVoice(place.voice))
                  : nullptr;
    }
    return InsertSlurBetween(view, start, end);
}

namespace
{
// Whether the note lies after the other one: by measure, then by tick.
bool NoteAfter(ScoreDocument* document, TimedObject* note, TimedObject* other)
{
    const NotePlace a = PlaceOf(document, note);
    const NotePlace b = PlaceOf(document, other);
    // Ticks count within a measure, so they decide only between notes of the same measure: tick 0
    // of measure 5 lies after tick 960 of measure 4. Notes at the same tick are not after each
    // other.
    return a.measure != b.measure ? a.measure > b.measure : note->tick > other->tick;
}

// Straight distances exactly, others as the truncated hypotenuse.
int MouseDistance(const win::POINT& a, const win::POINT& b)
{
    // Widened to 64 bits before subtracting, so that distant coordinates cannot overflow. A
    // distance of 3 and 4 gives 5; larger results are capped at 32767.
    const std::int64_t dx = std::abs(static_cast<std::int64_t>(a.x) - b.x);
    const std::int64_t dy = std::abs(static_cast<std::int64_t>(a.y) - b.y);
    if (dx == 0 || dy == 0)
        return static_cast<int>(std::min<std::int64_t>(dx + dy, kFarthestNote));
    const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    return d < kFarthestNote ? static_cast<int>(d) : kFarthestNote;
}

// The note under the view's mouse in the current voice, else, when the
// mouse's measure lies between the slur's notes, the nearest note of the
// slur's voice there.
TimedObject* NoteAtDroppedEnd(ScoreView* view, TimedObject* start, TimedObject* end)
{
    // A direct hit may lie outside the slur's present span. The search for the nearest note is
    // limited to the measures between the two ends, so a drop far away leaves the slur alone.
    if (TimedObject* hit = AsTimed(HitTestVoice(view, view->location.currentVoice)))
        return hit;
    const NotePlace from = PlaceOf(view->document, start);
    const NotePlace to = PlaceOf(view->document, end);
    const int measure = view->location.measureIndex;
    if (!from.found || !to.found || measure < from.measure || measure > to.measure)
        return nullptr;
    return NearestNoteToMouse(view->location.staffMeasure, view, from.voice, from.voice);
}
} // namespace

// Measures from the view's insertion point, so a caller can look around another spot by setting
// that first, as MoveDraggedEnd does. Rests and notes without an anchor are passed over.
TimedObject* NearestNoteToMouse(StaffMeasure* cell, ScoreView* view, int firstVoice, int lastVoice)
{
    if (!cell || !view)
        return nullptr;
    TimedObject* nearest = nullptr;
    int best = kFarthestNote;
    for (int voice = std::max(firstVoice, 0); voice <= lastVoice && voice < StaffMeasure::kVoices;
         ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        {
            win::POINT anchor{};
            if (o->typeId != ObjectType::Note ||
                !static_cast<TimedObject*>(o)->AnchorPoint(view, &anchor))
                continue;
            // The test is strict and starts at 32767, so a note at the capped distance is not
            // taken, and the earlier of two equally near notes wins.
            const int d = MouseDistance(view->insertionPoint, anchor);
            if (d < best)
            {
                best = d;
                // Gives the chord's first note; PlaceStart and PlaceEnd pick the proper one later.
                nearest = AsTimed(FirstChordNote(o));
            }
        }
    return nearest;
}

// Returns 1 after hanging the dragged end on another chord and leaves the fitting to the caller,
// for which it sets update. Handles other than the two ends, free slurs and end parts return 0.
int SlurObject::MoveEndToNoteAtMouse(ScoreView* view, int handle)
{
    constexpr int kStartHandle = 1;
    constexpr int kEndHandle = 4;
    TimedObject* start = AsTimed(OwningNoteOrRest(this));
    if ((handle != kStartHandle && handle != kEndHandle) || !view || !view->document || !start ||
        IsEndPart() || !FindPartner(view, view->location.currentVoice) || !otherEnd)
        return 0;
    TimedObject* end = otherEnd;
    TimedObject* found = NoteAtDroppedEnd(view, start, end);
    // By chord, not by tick: the other note may stand at the same tick of
    // another measure.
    if (!found || FirstChordNote(found) == FirstChordNote(start) ||
        FirstChordNote(found) == FirstChordNote(end))
        return 0;
    TimedObject* newStart = handle == kStartHandle ? found : start;
    TimedObject* newEnd = handle == kEndHandle ? found : end;
    // An end dragged past the other one exchanges the roles: with notes in measures 4 and 6, a
    // start dropped in measure 7 gives a slur from 6 to 7.
    if (NoteAfter(view->document, newStart, newEnd))
        std::swap(newStart, newEnd);
    const bool above = points[1].dy < points[0].dy;
    SlurObject* other = partner;
    TimedObject* placedStart = PlaceStart(view, newStart, newEnd, above, 1);
    TimedObject* placedEnd = PlaceEnd(view, newStart, newEnd, above, 1);
    if (!placedStart || !placedEnd)
        return 0;
    // Compared with the present owners, so a part that already hangs on the right note is not
    // moved. After an exchange both parts may move.
    if (placedStart != start)
        MoveAttachment(view, this, placedStart);
    if (placedEnd != end)
        MoveAttachment(view, other, placedEnd);
    // The cached note is no longer the owner, so the next user has to search again.
    partner = nullptr;
    otherEnd = nullptr;
    update = 1;
    return 1;
}

// Creates both parts of a slur and returns the start part. Null means nothing was inserted; the
// notes must differ and have different places on the page.
SlurObject* InsertSlurBetween(ScoreView* view, TimedObject* start, TimedObject* end)
{
    if (!view || !view->document || !start || !end || start == end)
        return nullptr;
    ScoreDocument* document = view->document;
    win::POINT a{};
    win::POINT b{};
    // Each position is taken with the view at that note. If either fails, the distance counts as 0
    // and the function returns before an object is made.
    bool placed = AtNote(view, start, [&] { NotePosition(start, view, &a); }) &&
                  AtNote(view, end, [&] { NotePosition(end, view, &b); });
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const int r = placed ? static_cast<int>(std::sqrt(dx * dx + dy * dy)) : 0;
    if (r == 0)
        return nullptr;
    int width = 0;
    int height = 0;
    int tangent = 0;
    SlurShapeForDistance(r, &width, &height, &tangent);
    if (height == 0)
        return nullptr;
    const bool above = gNewCurveVariant == 0;
    auto* slur = document->NewObject<SlurObject>(document);
    auto* endPart = document->NewObject<SlurObject>(document);
    if (!slur || !endPart)
    {
        win::MessageBeep(16);
        return nullptr;
    }
    const int thickness = Thickness(document);
    // The height from SlurShapeForDistance is negative, which suits a slur above; for one below
    // both signs are turned.
    slur->ConstructShape(document, width, tangent, above ? height : -height,
                         above ? thickness : -thickness);
    // Runs after ConstructShape, because the controls take their distances from the shape set
    // there.
    TimedObject* startNote = slur->PlaceStart(view, start, end, above, 1);
    TimedObject* endNote = slur->PlaceEnd(view, start, end, above, 1);
    if (!startNote || !endNote || !InsertUniqueMark(startNote, document, slur))
    {
        win::MessageBeep(16);
        return nullptr;
    }
    // Copied after the start part is placed and before the id is given. Assign also copies flags,
    // so the part bit has to be set after it.
    endPart->Assign(slur);
    slur->uid = static_cast<std::uint16_t>(NextObjectId(document));
    endPart->uid = slur->uid;
    endPart->SetEndPart(true);
    if (!InsertUniqueMark(endNote, document, endPart))
    {
        // Without its end part the start would remain as half a slur, so it is taken off its note
        // again.
        UnlinkObject(slur);
        win::MessageBeep(16);
        return nullptr;
    }
    // FitSlurShape clears the mark when it succeeds; if it cannot fit the slur now, Refresh still
    // finds the mark later.
    slur->update = 1;
    FitSlurShape(slur, view);
    SetDocumentModified(document);
    return slur;
}

ScoreObject* SlurObject::Clone(ScoreDocument*, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<SlurObject>(target) : nullptr;
    if (!copy)
        return nullptr;
    copy->Assign(this);
    // A free slur or one without an id needs no pairing, so the plain copy will do.
    if (!OwningNoteOrRest(this) || uid == 0)
        return copy;
    // The table has to reach both the old id and the next new one: with uid 12 and a next id of 40
    // it grows to 41 entries.
    const std::uint32_t need = std::max<std::uint32_t>(uid + 1u, target->nextObjectId + 1u);
    std::uint16_t* entry = GrowIdRemapTable(need) ? IdRemapEntry(uid) : nullptr;
    if (!entry)
    {
        // Without a table entry the pairing cannot be kept. An end part with id 0 finds no partner
        // and is not drawn on a note.
        copy->uid = 0;
        copy->SetEndPart(true);
        return copy;
    }
    // Takes the new id that the start part left in the table, so the start part has to be cloned
    // before its end part.
    if (IsEndPart())
    {
        copy->uid = *entry;
        return copy;
    }
    // A fresh id in the target keeps the copy from pairing with the original or with another copy.
    // An id of 0 marks the copy as unpaired, as above.
    copy->uid = static_cast<std::uint16_t>(NextObjectId(target));
    *entry = copy->uid;
    if (copy->uid == 0)
        copy->SetEndPart(true);
    return copy;
}

int SlurObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue)
{
    // The other part goes too, so that no half slur remains. The base class method is called on it
    // directly; the overriding one would look for its partner and come back here.
    if (object == this && OwningNoteOrRest(this))
        if (SlurObject* other = FindPartner(view, view ? view->location.currentVoice : 0))
            other->ScoreObject::DeleteSelected(view, other, 0, 0);
    return ScoreObject::DeleteSelected(view, object, 0, 0);
}

// Turns the arch over its ends. A positive direction asks for up, a negative one for down, and 0
// turns it in either case; returns 0 when it already arches that way.
int SlurObject::Flip(int direction)
{
    const bool arch_up = points[1].dy < points[0].dy;
    if ((direction > 0 && arch_up) || (direction < 0 && !arch_up))
        return 0;
    // Each control is mirrored about its own end, which stays put: with the end at -128 and the
    // control at -228, the control goes to -28.
    for (int i = 1; i <= 2; ++i)
        points[i].dy = static_cast<std::int16_t>(2 * points[i == 1 ? 0 : 3].dy - points[i].dy);
    // The inner offsets change sign as well, so the inner curve stays on the chord side.
    inner[1] = static_cast<std::int8_t>(-inner[1]);
    inner[3] = static_cast<std::int8_t>(-inner[3]);
    return 1;
}

int SlurObject::AdjustThickness(int step)
{
    int d = 2 * step;
    // A downward arch has negative inner offsets, so thickening lowers them: a step of 1 takes -20
    // to -22 there and 20 to 22 on an upward arch.
    if (points[0].dy < points[1].dy)
        d = -d;
    const int a = inner[1] + d;
    const int b = inner[3] + d;
    // Both sides are checked before either is stored, so a refused step leaves the slur even.
    if (a < -kInnerLimit || a > kInnerLimit || b < -kInnerLimit || b > kInnerLimit)
        return 0;
    inner[1] = static_cast<std::int8_t>(a);
    inner[3] = static_cast<std::int8_t>(b);
    return 1;
}

void SlurObject::StepUp(ObjectValue grip)
{
    FlipTo(1, grip);
}

void SlurObject::StepDown(ObjectValue grip)
{
    FlipTo(-1, grip);
}

void SlurObject::FlipTo(int side, ObjectValue gripValue)
{
    if (!Flip(side))
        return;
    // On notes the ends belong at another spot on the new side, so flip asks Refresh to place
    // them. direction is cleared, or Refresh would choose the side itself and could undo the flip.
    if (OwningNoteOrRest(this))
    {
        flip = 1;
        direction = 0;
        return;
    }
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    if (grip && grip->View())
        OnChanged(reinterpret_cast<ObjectValue>(grip->View()));
}

// Uses the cached partner without searching, so the other part follows only if FindPartner has
// filled it. Returns 1 even when the thickness is at its limit and nothing changed.
int SlurObject::Nudge(ScoreView* view, int, int step)
{
    if (AdjustThickness(step) && view && view->document)
    {
        if (partner)
            CopyShape(partner, this);
        SetDocumentModified(view->document);
    }
    return 1;
}

void SlurObject::OnChanged(ObjectValue value)
{
    flags &= static_cast<std::uint16_t>(~kMidiOff);
    auto* view = reinterpret_cast<ScoreView*>(value);
    if (ScoreObject* note = OwningNoteOrRest(this))
        FlagNoteSlurs(note, view, 1, 0, 0);
}

// Turns a slur on notes into a free one at the same spot. It has to be called on the start part,
// and the partner must be found.
int SlurObject::DetachToMeasure(ScoreView* view)
{
    TimedObject* start = AsTimed(OwningNoteOrRest(this));
    if (!view || !view->document || !start || IsEndPart())
        return 0;
    if (!FindPartner(view, 0))
        return 0;
    // The page points are taken while both notes still define them; once the end part is deleted
    // they could not be computed.
    win::POINT out[6];
    if (!ComputePoints(view, out))
        return 0;
    SlurObject* other = partner;
    const bool moved = AtNote(view, start,
                              [&]
                              {
                                  other->ScoreObject::DeleteSelected(view, other, 0, 0);
                                  UnlinkObject(this);
                                  // Runs with the view at the start note, so the slur joins that
                                  // note's staff measure and its positions count from there.
                                  AttachToCurrent(view, this, OwnerKindOf::StaffMeasure);
                                  ObjectLocator locator;
                                  ObjectLocator::AtViewLocation(&locator, view);
                                  PagePointsToMeasurePositions(view, &locator, points, out, 4);
                              });
    partner = nullptr;
    otherEnd = nullptr;
    partnerStaff = partnerMeasure = 0;
    // With id 0 and the part bit cleared, the free slur cannot be taken for half of a pair.
    uid = 0;
    SetEndPart(false);
    SetDocumentModified(view->document);
    return moved ? 1 : 0;
}

// The reverse of DetachToMeasure: hangs a free slur on the chords nearest its ends and returns its
// start note. A slur already on a note returns that note unchanged.
ScoreObject* SlurObject::AttachToNearestNotes(ScoreView* view)
{
    if (ScoreObject* note = OwningNoteOrRest(this))
        return note;
    ScoreObject* owner = OwnerOf(this);
    if (!view || !view->document || !owner || owner->typeId != ObjectType::StaffMeasure)
        return nullptr;
    ScoreDocument* document = view->document;
    auto* cell = static_cast<StaffMeasure*>(owner);
    int staff = 0;
    for (int s = 1; s <= document->staffCount; ++s)
        if (document->StaffAt(s) == cell->staff)
            staff = s;
    const int measure = cell->column ? cell->column->index : 0;
    // The last point's word0 is a signed measure offset, so the end may be sought in another
    // measure than the start; a result outside the score is refused.
    const int endMeasure = measure + static_cast<std::int16_t>(points[3].word0);
    if (staff == 0 || measure < 1 || endMeasure < 1 || endMeasure > document->measureCount)
        return nullptr;
    // Rests are accepted at both ends. The start's chord is left out for the end, so a measure
    // with a single chord gives no end and null is returned.
    TimedObject* start = NearestChord(cell, points[0].tick, false, nullptr);
    TimedObject* end = start ? NearestChord(StaffMeasureAt(document, staff, endMeasure),
                                            points[3].tick, false, start)
                             : nullptr;
    if (!start || !end)
        return nullptr;
    // The page points while the slur still counts from its measure.
    win::POINT page[4];
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    // Free positions count from the view's measure, so the view has to stand at the slur's own
    // measure for the check and the conversion.
    SetViewLocationInSystem(view, SystemOfMeasure(view, measure), staff, measure);
    const bool placed = FreePositionsFit(view, points);
    if (placed)
        MeasurePositionsToPage(view, page, points, 4);
    RestoreViewLocation(&saved);
    // The end part is made before the slur leaves its list, so a failure up to here changes
    // nothing.
    auto* endPart = placed ? document->NewObject<SlurObject>(document) : nullptr;
    if (!endPart)
        return nullptr;
    UnlinkObject(this);
    if (!InsertUniqueMark(start, document, this))
    {
        // Puts the slur back in the measure's list; otherwise it would belong to no list. The
        // second failure below does the same after taking it off the note.
        InsertChainAfter(cell->AttachedList(), this);
        return nullptr;
    }
    endPart->Assign(this);
    endPart->SetEndPart(true);
    if (!InsertUniqueMark(end, document, endPart))
    {
        UnlinkObject(this);
        InsertChainAfter(cell->AttachedList(), this);
        return nullptr;
    }
    SetEndPart(false);
    PageToPoints(view, this, start, end, page);
    uid = static_cast<std::uint16_t>(NextObjectId(document));
    // endPart was copied when the points were still measure positions, so it needs the new offsets
    // from the notes, and after that the common id.
    CopyShape(endPart, this);
    endPart->uid = uid;
    // Lets the next Refresh choose the side from voices and stems and then fit the shape.
    direction = 1;
    update = 1;
    SetDocumentModified(document);
    return start;
}

// Switches between the two kinds: a slur on notes becomes free, a free one is hung on the nearest
// notes.
int SlurObject::ChangeOwner(ObjectLocator* locator)
{
    ScoreView* view = locator ? locator->view : nullptr;
    if (!view)
        return 0;
    if (OwningNoteOrRest(this))
        return DetachToMeasure(view);
    return AttachToNearestNotes(view) ? 1 : 0;
}

