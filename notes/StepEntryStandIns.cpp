// The Notes tool's services as step entry finds them today.
#include "notes/StepEntry.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordEditing.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/Spelling.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ScoreWindowStandIns.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <vector>

namespace
{
// From a measure's start to the first note position.
constexpr int kFirstNoteInset = 128;
// A note ending this close to the measure's end fills it.
constexpr int kFullMeasureSlack = 17;

// The staff's top line and middle line positions by its line count.
int TopLinePosition(const Staff* staff)
{
    const int lines = staff->LineCount() ? staff->LineCount() : 5;
    return lines >= 5 ? 2 - 2 * lines : lines == 1 ? -4 : -2 * lines;
}

int MiddlePosition(const Staff* staff)
{
    const int lines = staff->LineCount() ? staff->LineCount() : 5;
    return lines >= 5 ? 1 - lines : lines == 1 ? -4 : -1 - lines;
}

// A voice without its MIDI record gets port 0, channel 0, program 0.
void EnsureVoiceRecord(Staff* staff, int voice)
{
    std::uint8_t* record = staff->timbres[staff->voiceTimbres[voice & 3] & 3];
    if (record[Staff::kTimbrePort] < 0x80)
        return;
    record[Staff::kTimbrePort] = 0;
    record[Staff::kTimbreChannel] = 0;
    record[Staff::kTimbrePatch] = 0;
}

bool InChordMode()
{
    return gStepEntryActive && gStepEntryPosition.code > 0 &&
           IsNoteOrRest(gStepEntryPosition.object);
}

NoteObject* NewNote(ScoreDocument* document)
{
    return NoteObject::ConstructForFactory(document->pool->Alloc(sizeof(NoteObject)));
}

TimedObject* AddToChord(ScoreView* view, StaffMeasure* cell, int voice)
{
    auto* hit = static_cast<TimedObject*>(gStepEntryPosition.object);
    NoteObject* note = NewNote(view->document);
    if (!note)
        return nullptr;
    note->tick = hit->tick;
    note->durationCode = hit->durationCode;
    note->dots = hit->dots;
    note->stemUp = hit->stemUp;
    note->nudge = hit->nudge;
    SpellMidiKey(cell, cell->ClefAt(hit->tick), gStepEntryPosition.key, note,
                 cell->KeyAt(hit->tick));
    note->otherStaffPosition = note->staffPosition;
    InsertNoteInVoice(cell, view, hit, note, voice);
    SetDocumentModified(view->document);
    return note;
}

TimedObject* NewChord(ScoreView* view, StaffMeasure* cell, int voice)
{
    NoteObject probe;
    probe.durationCode = static_cast<std::uint8_t>(probe.PaletteDurationCode());
    const int duration = NoteDurationOf(&probe);
    // Step entry never lengthens a measure; checked before anything is made.
    if (RoomLeftInVoice(cell, voice) < duration)
        return nullptr;
    int tick = TickAtX(view, view->insertionPoint.x);
    if (tick >= cell->column->length)
        tick = 0;
    tick = cell->NextFreeTick(voice, tick, 0);
    NoteObject* note = NewNote(view->document);
    if (!note)
        return nullptr;
    note->durationCode = probe.durationCode;
    note->tick = static_cast<std::uint16_t>(tick);
    SpellMidiKey(cell, cell->ClefAt(tick), gStepEntryPosition.key, note, cell->KeyAt(tick));
    note->otherStaffPosition = note->staffPosition;
    note->stemUp = note->staffPosition > MiddlePosition(cell->staff);
    cell->ShiftVoiceTicks(voice, tick, duration);
    if (!AddNoteToVoice(cell, view, voice, note))
    {
        cell->ShiftVoiceTicks(voice, tick, -duration);
        view->document->pool->Free(note);
        return nullptr;
    }
    cell->column->RebuildTimeGaps();
    SetDocumentModified(view->document);
    return note;
}

// PENDING: the Notes tool's insertion (NoteObject::Insert) enters the note
// with the palette's states, beams, ties, colliding voices and the measure's
// new spacing; this stand-in links a plain note of the palette's value at
// the entry cursor, or into the open chord.
TimedObject* StandInInsertNote(ScoreView* view, int voice)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!cell || !cell->column || !cell->staff || cell->column->extraMeasures != 0 || !document ||
        !document->pool)
        return nullptr;
    EnsureVoiceRecord(cell->staff, voice);
    return InChordMode() ? AddToChord(view, cell, voice) : NewChord(view, cell, voice);
}

// PENDING: the rest's entry at the cursor (RestObject::InsertAtMouse) gives
// back the rest it entered; the rest's Insert answers null, so the new rest
// is the one the voice did not hold before.
TimedObject* StandInInsertRest(ScoreView* view, int voice)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!cell)
        return nullptr;
    std::vector<ScoreObject*> before;
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        before.push_back(o);
    RestObject rest;
    rest.Insert(view, 0, 0, 0);
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        if (o->typeId == ObjectType::Rest &&
            std::find(before.begin(), before.end(), o) == before.end())
            return static_cast<TimedObject*>(o);
    return nullptr;
}

// PENDING: MoveEntryCursorToNextMeasure shows the next measure (turning
// pages and scrolling), clears the roll and puts the pointer on the
// measure's first note position; the stand-in moves within the system
// that holds the next measure.
void StandInNextMeasure(ScoreView* view)
{
    const int next = view->location.measureIndex + 1;
    if (!view->document || next > view->document->measureCount)
        return;
    ScoreSystem* system = SystemOfMeasure(view, next);
    if (!system)
        return;
    SetViewLocationInSystem(view, system, view->location.staffIndex, next);
    const Staff* staff = view->location.staff;
    const int x =
        ScoreView::MeasureStartX(view, system, view->location.slotInSystem) + kFirstNoteInset;
    const int y = staff ? staff->StepToY(system, TopLinePosition(staff)) : view->insertionPoint.y;
    MoveMouseTo(view, x, y);
}

// PENDING: AdvanceEntryCursor of the Notes tool scrolls, reformats the
// system and carries the cursor across systems; the stand-in moves the
// pointer by the note's length within the measure and hands a full measure
// to the next-measure step.
void StandInAdvance(ScoreView* view, TimedObject* note, int ticks, int)
{
    StaffMeasure* cell = view->location.staffMeasure;
    MeasureColumn* column = cell ? cell->column : nullptr;
    if (!column || !note)
        return;
    const int end = note->tick + ticks;
    if (end >= column->length - kFullMeasureSlack)
    {
        StepEntryServices().nextMeasure(view);
        return;
    }
    const int x = view->insertionPoint.x + column->SpacedX(end) - column->SpacedX(note->tick);
    MoveMouseTo(view, x, view->insertionPoint.y);
}
} // namespace

StepEntryHooks DefaultStepEntryHooks()
{
    StepEntryHooks hooks;
    hooks.insertNote = StandInInsertNote;
    hooks.insertRest = StandInInsertRest;
    hooks.advance = StandInAdvance;
    hooks.nextMeasure = StandInNextMeasure;
    hooks.pressNotesButton = [](int button)
    { pending::PressPaletteButton(pending::kNotesPalette, button); };
    hooks.notesToolActive = [] { return pending::gMainToolButton == pending::kNotesToolButton; };
    return hooks;
}
