/*
 * Copies one staff's measure into another cell and rejoins beams over the barline.
 * CopyMeasureContents takes over time and cell settings first, then the voices, then the attached
 * objects; the settings must come first because they are taken only while the target is still
 * empty. CopyVoice maps beam links from originals to copies, so a link that leaves the measure
 * becomes null. RelinkTiesBetweenMeasures can then connect such ends between two cells, or clear
 * the beam state where they do not match.
 */
#include "view/MeasureCopy.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordEditing.h"
#include "notes/TimedObject.h"
#include "render/ChordFormat.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <vector>

namespace
{

// Bits of clefKey that TakeCellSettings copies together with the clef and key; the kSymbolTime
// bits go through TakeColumnTime instead.
constexpr std::uint16_t kCellCopiedBits = 0x0100 | 0x0400 | 0x0800;

// Null for anything but a note or rest, so the voice loops that step with it also end at the first
// other object.
TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

// Looks at all staves, numbered from 1; a staff without a cell here counts as empty.
bool ColumnEmpty(ScoreDocument* document, int measure)
{
    for (int s = 1; s <= document->staffCount; ++s)
        if (StaffMeasure* cell = StaffMeasureAt(document, s, measure); cell && !cell->VoicesEmpty())
            return false;
    return true;
}

void TakeColumnTime(StaffMeasure* source, StaffMeasure* target)
{
    MeasureColumn* from = source->column;
    MeasureColumn* to = target->column;
    ScoreDocument* document = target->Document();
    if (!from || !to || !document)
        return;
    // An empty column takes the source's time on every staff, not just the target's, so that the
    // staves of one measure keep the same beats.
    if (ColumnEmpty(document, to->index))
    {
        for (int s = 1; s <= document->staffCount; ++s)
            if (StaffMeasure* cell = StaffMeasureAt(document, s, to->index))
            {
                cell->beats = source->beats;
                cell->beatShift = source->beatShift;
                cell->clefKey = static_cast<std::uint16_t>(
                    (cell->clefKey & ~StaffMeasure::kSymbolTime) |
                    (source->clefKey & StaffMeasure::kSymbolTime));
            }
        to->SetLength(from->length, from->playingLength);
        to->leadingGap = from->leadingGap;
        to->trailingGap = from->trailingGap;
        to->defaultRate = from->defaultRate;
        to->width = from->width;
        return;
    }
    // Other notes already depend on this column's time, so it is only ever lengthened. If the
    // source's notes end at 960 and the column has 768, both its lengths become 960; a column of
    // 1200 stays as it is.
    const int end = from->LatestNoteEnd();
    if (end > to->length)
        to->SetLength(end, end);
}

void TakeCellSettings(StaffMeasure* source, StaffMeasure* target)
{
    if (!target->VoicesEmpty())
        return;
    // The copied fields are masked out before the source's are put in, so the remaining bits of
    // the target, such as kSymbolTime, survive.
    target->clefKey = static_cast<std::uint16_t>(
        (target->clefKey & ~(StaffMeasure::kClefMask | StaffMeasure::kKeyMask | kCellCopiedBits)) |
        (source->clefKey & (StaffMeasure::kClefMask | StaffMeasure::kKeyMask | kCellCopiedBits)));
    target->hideFlags = source->hideFlags;
    target->showFlags = source->showFlags;
}

// Gives -1 for null as well as for an object outside the list; CopyVoice turns both into a null
// link.
int IndexIn(const std::vector<TimedObject*>& objects, const TimedObject* object)
{
    for (std::size_t i = 0; object && i < objects.size(); ++i)
        if (objects[i] == object)
            return static_cast<int>(i);
    return -1;
}

// A copied note crossing to a staff the target has not keeps its own line.
void FitCrossStaff(TimedObject* copy, int staffNumber, int staffCount)
{
    if (!copy->crossStaff)
        return;
    // The top staff has none above and the last none below: a note on staff 3 of 3 that crosses
    // downwards loses its crossing.
    if ((copy->crossToAbove && staffNumber <= 1) || (!copy->crossToAbove && staffNumber >= staffCount))
    {
        copy->crossStaff = 0;
        copy->otherStaffPosition = copy->staffPosition;
    }
}

void CopyVoice(StaffMeasure* source, int voice, ScoreView* sourceView, ScoreView* targetView,
               StaffMeasure* target, int targetVoice)
{
    ScoreDocument* document = target->Document();
    std::vector<TimedObject*> originals;
    std::vector<TimedObject*> copies;
    ObjectList* list = target->VoiceList(targetVoice);
    if (!list)
        return;
    // Starting at the list itself puts the first copy at the front, and each later one follows its
    // predecessor.
    ScoreObject* tail = list;
    for (TimedObject* o = AsTimed(source->FirstInVoice(voice)); o; o = AsTimed(o->next))
    {
        auto* copy = static_cast<TimedObject*>(CopyTimedObject(o, sourceView, document));
        // A failed copy ends the voice early; the copies made so far stay in the target and still
        // get their beam links.
        if (!copy)
            break;
        FitCrossStaff(copy, target->staff ? target->staff->staffNumber : 1, document->staffCount);
        InsertChainAfter(tail, copy);
        tail = copy;
        originals.push_back(o);
        copies.push_back(copy);
    }
    // A second pass is needed because nextInBeam may point to a note that had no copy yet during
    // the first.
    for (std::size_t i = 0; i < copies.size(); ++i)
    {
        const int next = IndexIn(originals, originals[i]->nextInBeam);
        const int previous = IndexIn(originals, originals[i]->previousInBeam);
        copies[i]->nextInBeam = next >= 0 ? copies[next] : nullptr;
        copies[i]->previousInBeam = previous >= 0 ? copies[previous] : nullptr;
    }
    // A chord the source left off the entry grid moves up to it.
    target->AlignVoiceTicks(targetVoice);
    // The stem computation needs the view placed on the target cell, so the caller's location is
    // saved and put back afterwards.
    const ViewLocation kept = targetView->location;
    // Only chords that still cross staves after FitCrossStaff have their stems computed again, and
    // only through the note that owns the stem.
    for (TimedObject* copy : copies)
        if (copy->crossStaff && copy->stemOwner && target->staff && target->column)
        {
            SetViewLocation(targetView, target->staff->staffNumber, target->column->index);
            ComputeChordStem(target, targetView, copy, copy->stemUp);
        }
    targetView->location = kept;
}

// A clone in a WinFont takes its font into the target's font table itself
// (the text-bearing copy), so the slot it gets is the target's.
void CopyAttached(StaffMeasure* source, StaffMeasure* target)
{
    ScoreDocument* from = source->Document();
    ScoreDocument* to = target->Document();
    ObjectList* list = target->AttachedList();
    if (!list)
        return;
    // Clones go behind the objects the target already has. One that cannot be cloned is skipped
    // and the rest continue, unlike in CopyVoice.
    ScoreObject* tail = LastInChain(list);
    for (ScoreObject* o = source->FirstAttached(); o; o = o->next)
        if (ScoreObject* clone = o->Clone(from, to))
        {
            InsertChainAfter(tail, clone);
            tail = clone;
        }
}

TimedObject* FirstChordBeamedOn(StaffMeasure* cell, int voice)
{
    for (TimedObject* o = AsTimed(cell->FirstInVoice(voice)); o; o = AsTimed(o->next))
        if (o->beamToNextMeasure)
        {
            // The flag may sit on any note of the chord, so this steps back to the first object at
            // the same tick, the one the beam links use.
            while (AsTimed(o->previous) && AsTimed(o->previous)->tick == o->tick)
                o = AsTimed(o->previous);
            return o;
        }
    return nullptr;
}

} // namespace

int CopyMeasureContents(StaffMeasure* source, ScoreView* sourceView, ScoreView* targetView,
                        StaffMeasure* target, std::uint8_t voiceMask)
{
    if (!source || !target || !target->Document())
        return 0;
    TakeColumnTime(source, target);
    TakeCellSettings(source, target);
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        if (!source->FirstInVoice(voice))
            continue;
        // Bit n stands for voice n: a mask of 0x05 takes voices 0 and 2, and 0 takes all.
        if (voiceMask != 0 && !(voiceMask & (1 << voice)))
            continue;
        if (!ScoreView::IsVoiceVisible(targetView, voice))
            continue;
        // With a mask everything aims at voice 0, so the first voice copied fills it and the test
        // below skips the later ones.
        const int targetVoice = voiceMask != 0 ? 0 : voice;
        if (target->FirstInVoice(targetVoice))
            continue;
        CopyVoice(source, voice, sourceView, targetView, target, targetVoice);
    }
    // Attached objects are copied even when every voice was skipped.
    CopyAttached(source, target);
    return 1;
}

void RelinkTiesBetweenMeasures(ScoreView*, StaffMeasure* previous, StaffMeasure* target, int)
{
    if (!target)
        return;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        TimedObject* first = AsTimed(target->FirstInVoice(voice));
        // Without a previous measure there is no chord to join, so a beam state at the start of
        // target is cleared below.
        TimedObject* last = previous ? FirstChordBeamedOn(previous, voice) : nullptr;
        // Both sides must claim the beam; only then are the two chords linked in both directions.
        if (last && first && first->beamFromPreviousMeasure)
        {
            last->nextInBeam = first;
            first->previousInBeam = last;
            continue;
        }
        if (last)
        {
            last->beamToNextMeasure = 0;
            last->nextInBeam = nullptr;
        }
        // Also taken when only the previous measure claimed the beam. A first chord with no claim
        // on either side keeps its links.
        if (first && (first->beamFromPreviousMeasure || last))
        {
            first->beamFromPreviousMeasure = 0;
            first->beamStartOffset = 0;
            first->previousInBeam = nullptr;
        }
    }
}
