/*
 * Works out how far a clef, key or time signature reaches from a starting point, and deletes clef
 * and key changes that repeat what is in force. FindSignRange notes the signs at the start and
 * walks the staff measure by measure until the requested end. RangeOfButton turns a dialog button
 * into such a walk and clamps the result to the document. Ranges carry an exclusive end, which
 * LastMeasureOfRange converts to the last measure touched.
 */
#include "signs/SignRange.h"

#include "model/MeasureColumn.h"
#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "signs/ClefObject.h"
#include "signs/KeySignatureObject.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>

SignRange gSignRange;

namespace
{
// The signs in force at the start of the range. Later measures are compared with these values, not
// with their neighbours.
struct Reference
{
    int clef = 0;
    int key = 0;
    int beats = 0;
    int beatShift = 0;
};

// Whatever is not a clef is cast to a key signature, so the caller must have checked the type
// first.
int CodeOfChange(ScoreObject* object)
{
    return object->typeId == ObjectType::Clef ? static_cast<ClefObject*>(object)->code
                                              : static_cast<KeySignatureObject*>(object)->code;
}

// The earliest change of the kind in the measure that differs from the
// reference and lies after afterTick; -1 when none. The attached list is
// in attachment order, so every entry is looked at.
int EarliestDifferingChange(StaffMeasure* cell, std::uint32_t type, int reference, int afterTick)
{
    int earliest = -1;
    for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
    {
        // The type test has to stand first: it keeps other attached objects away from the cast in
        // CodeOfChange.
        if (o->typeId != type || CodeOfChange(o) == reference)
            continue;
        const int tick = static_cast<TextBearingObject*>(o)->anchor.tick;
        // A negative earliest means nothing found yet. With afterTick 0 and differing changes at
        // ticks 480 and 240, in that list order, 480 is taken first and then replaced by 240.
        if (tick > afterTick && (earliest < 0 || tick < earliest))
            earliest = tick;
    }
    return earliest;
}

// Whatever heads a voice's list counts, as the type of the entry is not looked at.
bool HasNotes(const StaffMeasure* cell)
{
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        if (cell->FirstInVoice(v))
            return true;
    return false;
}

// The tick at which the measure ends the range, or -1 when it does not.
int RangeEndIn(StaffMeasure* cell, int signKind, const Reference& ref, bool isStart, int startTick)
{
    switch (signKind)
    {
    case SignKind::Clef:
        // The start measure's opening clef is not compared. With a clef change at tick 240 and a
        // start at tick 480, the reference is the new clef; comparing the opening one would end
        // the range in its own first measure.
        if (!isStart && cell->Clef() != ref.clef)
            return 0;
        // In the start measure a change must lie after the start tick. Later measures pass -1, so
        // that a change at tick 0 counts too.
        return EarliestDifferingChange(cell, ObjectType::Clef, ref.clef, isStart ? startTick : -1);
    case SignKind::Key:
        if (!isStart && cell->Key() != ref.key)
            return 0;
        return EarliestDifferingChange(cell, ObjectType::KeySignature, ref.key,
                                       isStart ? startTick : -1);
    default:
        // A time signature holds for the whole measure, so a difference ends the range at tick 0.
        // The start measure equals its own reference and gives -1.
        return cell->beats != ref.beats || cell->beatShift != ref.beatShift ? 0 : -1;
    }
}
} // namespace

SignRange FindSignRange(ScoreDocument* document, int signKind, int rangeKind, int staff,
                        int measure, int tick, int endMeasure)
{
    SignRange range;
    if (!document)
        return range;
    const int count = document->measureCount;
    Staff* theStaff = document->StaffAt(staff);
    StaffMeasure* start = theStaff ? theStaff->MeasureAt(measure) : nullptr;
    // These defaults stand when the start is missing or the walk meets no end: the range then runs
    // past the last measure.
    range.endMeasure = count + 1;
    range.afterLastWithNotes = measure;
    if (measure > count + 2 || !start)
        return range;
    Reference ref;
    ref.clef = start->ClefAt(tick);
    ref.key = start->KeyAt(tick);
    ref.beats = start->beats;
    ref.beatShift = start->beatShift;
    // The walk goes two measures beyond measureCount, so notes and changes there are seen as well.
    // A missing staff measure stops it early.
    for (int m = measure; m <= count + 2; ++m)
    {
        // Tested before the notes are looked at, because the end measure is outside the range. An
        // endMeasure at or before the start returns at once, with no notes found.
        if (rangeKind == SignRangeKind::UpToEndMeasure && m >= endMeasure)
        {
            range.endMeasure = endMeasure;
            return range;
        }
        StaffMeasure* cell = theStaff->MeasureAt(m);
        if (!cell)
            break;
        if (rangeKind == SignRangeKind::UpToNextChange)
        {
            // Tick 0 leaves all of measure m outside the range; a positive tick keeps the part of
            // m before it inside.
            const int endTick = RangeEndIn(cell, signKind, ref, m == measure, tick);
            if (endTick >= 0)
            {
                range.endMeasure = m;
                range.endTick = endTick;
                return range;
            }
        }
        if (HasNotes(cell))
        {
            range.notesFound = 1;
            // Overwritten at each measure with notes, so the last one wins: notes in measures 3
            // and 5 give 6.
            range.afterLastWithNotes = m + 1;
        }
    }
    return range;
}

namespace
{
// The first measure after `after` whose displayed range (its number and
// the measures its multi-measure rest stands for) holds the number; the
// measure past the last when none does.
int MeasureShowingNumber(ScoreDocument* document, int after, int number)
{
    // The search starts behind the given measure and not below index 1. A column numbered 10 with
    // 3 extra measures shows 10 to 13, so a typed 12 finds it.
    for (int i = std::max(after + 1, 1); i <= document->measureCount; ++i)
    {
        const MeasureColumn* column = MasterColumnOf(document, i);
        if (column && number >= column->displayedNumber &&
            number <= column->displayedNumber + column->extraMeasures)
            return i;
    }
    return document->measureCount + 1;
}
} // namespace

SignRange RangeOfButton(ScoreDocument* document, int signKind, int button, int staff, int measure,
                        int tick, int typedThrough, int typedPlus)
{
    SignRange range;
    if (!document)
        return range;
    switch (button)
    {
    case SignRangeButton::ToEndOfPiece:
        range = FindSignRange(document, signKind, SignRangeKind::ToEndOfPiece, staff, measure,
                              tick, 0);
        break;
    case SignRangeButton::ThroughMeasure:
        // The added 1 makes the exclusive end include the measure found. When no column shows the
        // number, the end lies past measureCount and the clamp below moves it.
        range = FindSignRange(document, signKind, SignRangeKind::UpToEndMeasure, staff, measure,
                              tick, MeasureShowingNumber(document, measure, typedThrough) + 1);
        break;
    case SignRangeButton::ThisMeasurePlus:
        // From measure 5 with 2 typed, the end is 5 + 2 + 1 = 8, which covers 5, 6 and 7. A
        // negative count is taken as 0 and leaves the start measure alone.
        range = FindSignRange(document, signKind, SignRangeKind::UpToEndMeasure, staff, measure,
                              tick, measure + (typedPlus > 0 ? typedPlus : 0) + 1);
        break;
    case SignRangeButton::ClefMeasureOnly:
    case SignRangeButton::KeyMeasureOnly:
        range = FindSignRange(document, signKind, SignRangeKind::UpToEndMeasure, staff, measure,
                              tick, measure + 1);
        break;
    default:
        // Both "up to first change" buttons arrive here, as does a button number not listed above.
        range = FindSignRange(document, signKind, SignRangeKind::UpToNextChange, staff, measure,
                              tick, 0);
        break;
    }
    ClampRangeToDocument(document, &range, measure);
    return range;
}

void ClampRangeToDocument(const ScoreDocument* document, SignRange* range, int measure)
{
    if (!document || !range)
        return;
    // With 40 measures and a capacity of 64, an end of 41 becomes 63, while an end of 40 stays.
    // The tick is cleared because it belonged to the old end measure.
    if (range->endMeasure > document->measureCount)
    {
        range->endMeasure = document->measureCapacity - 1;
        range->endTick = 0;
    }
    if (range->afterLastWithNotes < measure)
        range->afterLastWithNotes = measure;
}

int LastMeasureOfRange(const ScoreDocument* document, const SignRange& range, int* lastTick)
{
    int last = range.endMeasure;
    int tick = range.endTick;
    // End measure 8 with tick 0 gives last measure 7 and tick -1; with tick 480 it gives 8 and
    // 480, since the start of measure 8 is still touched.
    if (tick <= 0)
    {
        --last;
        tick = -1;
    }
    // Without a document the cap is 0. A capped measure also loses its tick, which belonged to
    // another measure.
    const int highest = document ? document->measureCapacity - 1 : 0;
    if (last > highest)
    {
        last = highest;
        tick = -1;
    }
    if (lastTick)
        *lastTick = tick;
    return last;
}

int RemoveRedundantSignChanges(ScoreView* view, ScoreObject* object, std::uint32_t type)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* staff = view ? view->location.staff : nullptr;
    if (!document || !staff || document->measureCount < 2)
        return 0;
    const bool clefs = type == ObjectType::Clef;
    int removedGiven = 0;
    // The last measure counts as well: a change there repeats a sign as
    // much as anywhere else.
    for (int m = 1; m <= document->measureCount; ++m)
    {
        StaffMeasure* cell = staff->MeasureAt(m);
        if (!cell)
            break;
        ScoreObject* o = cell->FirstAttached();
        while (o)
        {
            // Prototypes are left in place even when their code repeats the sign in force.
            bool redundant = o->typeId == type && !IsPrototype(o);
            if (redundant && clefs)
            {
                const auto* clef = static_cast<ClefObject*>(o);
                redundant = clef->code == cell->ClefAt(clef->anchor.tick);
            }
            else if (redundant)
            {
                const auto* change = static_cast<KeySignatureObject*>(o);
                redundant = change->code == cell->KeyAt(change->anchor.tick);
            }
            if (!redundant)
            {
                o = o->next;
                continue;
            }
            // Compared before the deletion, while the pointer still refers to a live object.
            if (o == object)
                removedGiven = 1;
            o->Delete(view, nullptr, 0);
            // Deleting changes the list, so the scan starts again at its head and does not follow
            // a link of the deleted object.
            o = cell->FirstAttached();
        }
    }
    SetDocumentModified(document);
    return removedGiven;
}
