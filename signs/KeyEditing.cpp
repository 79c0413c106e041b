/*
 * Puts a key into a range of measures and inserts, steps or removes key changes. InsertKeyChange,
 * ToggleKey and RemoveKeyChange each hold an undo step open while ApplyKeyToRange writes the whole
 * measures first and then the partly covered ones at either end. A measure's start key and the
 * code of a key change object are stored separately, so both have to be written. Inserting and
 * removing also mark key change barlines afresh and then drop changes that repeat the key in
 * force. The view's location picks the staff and measure, and gKeyChoices carries the dialog's
 * answers to its next use.
 */
#include "signs/KeyEditing.h"

#include "model/MeasureColumn.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/SpellingPasses.h"
#include "notes/Transposition.h"
#include "render/Reformat.h"
#include "render/SpacingSegments.h"
#include "signs/ClefCommands.h"
#include "signs/ClefDrawing.h"
#include "signs/ClefEditing.h"
#include "signs/ClefTable.h"
#include "signs/KeyCommands.h"
#include "signs/KeySignatureObject.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/window.h"

// Points at the new change only while InsertKeyChange applies the selection, and is null again
// before that object can be freed.
KeySignatureObject* gEditedKey = nullptr;

namespace
{
// The choices that persist from one use of the dialog to the next.
KeySelection gKeyChoices;
} // namespace

const char kPercussionKeyRefused[] = "Percussion staff cannot have a key signature.";
const char kPercussionKeyRemoved[] =
    "Percussion staff cannot have a key signature.\nAny key signature will be removed.";

namespace
{
constexpr std::uint8_t kKeyEditingUndoEdit = 1;
constexpr std::uint8_t kKeyEditingUndoSigns = 5;
constexpr int kKeyEditingNoKey = 7;
// Keys run from 0, seven flats, through 7, no signature, to 14, seven sharps, so one step is one
// accidental.
constexpr int kHighestKey = 14;
constexpr int kAllVoicesMask = 0x0F;
constexpr int kDrumChannel = 9;
constexpr std::uint16_t kMinorBit = 0x1000;

void SetCellKey(StaffMeasure* cell, int key)
{
    cell->clefKey =
        static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                   ((key << StaffMeasure::kKeyShift) & StaffMeasure::kKeyMask));
}

// Key changes of the measure from fromTick up to (not at) toTick (-1: the
// measure's end) take the key.
void SetKeyChanges(StaffMeasure* cell, int fromTick, int toTick, int key)
{
    // The upper bound is exclusive: with fromTick 240 and toTick 480 a change at 240 is rewritten
    // and one at 480 keeps its key.
    for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
    {
        if (o->typeId != ObjectType::KeySignature)
            continue;
        auto* change = static_cast<KeySignatureObject*>(o);
        const int tick = change->anchor.tick;
        if (tick >= fromTick && (toTick < 0 || tick < toTick))
            change->code = static_cast<std::uint8_t>(key);
    }
}

// A measure the range covers only in part: its key (from fromTick, or its
// start key when fromTick is 0) changes with the notes re-spelled from the
// pitches they had.
void SetKeyInPart(StaffMeasure* cell, int fromTick, int toTick, int key, bool keepPitches)
{
    if (!cell)
        return;
    // Pitches are stored before either the start key or a key change is touched, since the
    // re-spelling below depends on what the notes meant in the old key.
    if (keepPitches)
        StorePitchesInMeasure(cell);
    if (fromTick == 0)
        SetCellKey(cell, key);
    SetKeyChanges(cell, fromTick, toTick, key);
    if (keepPitches)
        RespellMeasureFromPitches(cell);
}

bool UnpitchedStaff(Staff* staff, StaffMeasure* cell)
{
    const int clef = cell->Clef();
    // The low two bits of the first voice's entry select one of the staff's timbres. Channel 9
    // counted from zero is MIDI channel 10, the usual drum channel.
    const int timbre = staff->voiceTimbres[0] & 3;
    return IsPercussionClef(clef) || IsTabClef(clef) ||
           staff->timbres[timbre][Staff::kTimbreChannel] == kDrumChannel;
}

void UpdateWidths(ScoreView* view)
{
    if (view->location.system)
        UpdateSystemMeasureWidths(view->location.system, view->document);
}

// Opens the undo step on construction and closes it on destruction, so that early returns still
// end the step. It must be declared before the first change to the document.
struct UndoStep
{
    explicit UndoStep(ScoreView* view) : view(view)
    {
        ScoreDocument::BeginUndoStep(view->document, view, kKeyEditingUndoEdit,
                                     ObjectType::KeySignature, kKeyEditingUndoSigns);
    }
    ~UndoStep()
    {
        ScoreDocument::EndUndoStep(view->document, view, kKeyEditingUndoEdit,
                                   ObjectType::KeySignature, kKeyEditingUndoSigns);
    }
    ScoreView* view;
};

// The key before the change comes back up to the next change.
void TakeOutKeyChange(ScoreView* view, KeySignatureObject* change)
{
    ViewLocation& at = view->location;
    const int tick = change->anchor.tick;
    const int prior = at.staffMeasure->KeyAt(tick);
    // The search starts one tick past the change, so that the change being taken out does not
    // itself end the range.
    const SignRange range =
        RangeOfButton(view->document, SignKind::Key, SignRangeButton::UpToFirstKeyChange,
                      at.staffIndex, at.measureIndex, tick + 1, 0, 0);
    ClearKeyChangeBarlines(at.staff, at.measureIndex, range.endMeasure + 1);
    // This also writes the prior key into a change at a tick above 0, which makes it redundant for
    // the removal that follows.
    ApplyKeyToRange(at.staff, view, at.measureIndex, tick, range.endMeasure, range.endTick,
                    range.afterLastWithNotes, prior, 0, 0, 1);
    SetKeyChangeBarlines(at.staff, at.measureIndex, range.endMeasure);
    // When the redundancy pass has already deleted the change, the short circuit keeps it from
    // being deleted twice. Otherwise it is deleted here, provided it is still attached.
    if (!RemoveRedundantKeyChanges(view, change) && SignChangeIsAttached(at.staffMeasure, change))
        change->Delete(view, nullptr, 0);
}
} // namespace

// Starts from the saved choices and then overrides what depends on the current place. The range
// button and chord symbols are reset on each opening, and a change within the measure turns All
// staves off.
KeySelection OpenKeySelection(ScoreView* view, const KeySignatureObject* edited, int within)
{
    KeySelection choice = gKeyChoices;
    choice.within = within;
    choice.rangeButton = SignRangeButton::UpToFirstKeyChange;
    choice.chordSymbols = 1;
    if (within)
        choice.allStaves = 0;
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    // An existing change shows its own key.
    if (edited)
        choice.key = edited->code;
    else if (cell)
        choice.key = cell->Key();
    if (Staff* first = view && view->document ? view->document->StaffAt(1) : nullptr)
        choice.minor = (first->settingsA & kMinorBit) ? 1 : 0;
    return choice;
}

int RefusePercussionKey(ScoreView* view, int tick, const char** message)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    Staff* staff = view ? view->location.staff : nullptr;
    if (!cell || !staff || !IsPercussionClef(cell->ClefAt(tick)))
        return 0;
    // The capacity is only an upper bound, because the walk stops at the first missing measure.
    // Every measure reached takes key 7, also those under another clef, and their notes are
    // re-spelled to keep their pitches.
    const int changed =
        SetKeyInMeasures(staff, 1, 0, view->document->measureCapacity, kKeyEditingNoKey, 1);
    if (changed)
        SetDocumentModified(view->document);
    if (message)
        *message = changed ? kPercussionKeyRemoved : kPercussionKeyRefused;
    return 2;
}

// Full measures go through SetKeyInMeasures or TransposeRange, partial ones through SetKeyInPart.
// With firstMeasure 3, tick 240, endMeasure 6 and no transposing, SetKeyInMeasures skips measure 3
// and sets 4 and 5; measure 3 then keeps its start key while its changes from tick 240 on take the
// new one. A key outside 0 to 14 or an empty range changes nothing.
void ApplyKeyToRange(Staff* staff, ScoreView* view, int firstMeasure, int tick, int endMeasure,
                     int endTick, int afterLastWithNotes, int key, int transpose, int direction,
                     int keepPitches)
{
    ScoreDocument* document = staff ? staff->document : nullptr;
    StaffMeasure* first = staff ? staff->MeasureAt(firstMeasure) : nullptr;
    if (!document || !first || key < 0 || key > kHighestKey)
        return;
    const SignRange range{0, endMeasure, endTick, afterLastWithNotes};
    int lastTick = -1;
    const int last = LastMeasureOfRange(document, range, &lastTick);
    if (last < firstMeasure)
        return;
    // Measure 0 serves as the staff's template, so a key set from the very start of the piece is
    // written there too.
    if (firstMeasure == 1 && tick == 0)
        if (StaffMeasure* templateCell = staff->MeasureAt(0))
            SetCellKey(templateCell, key);
    // Transposing needs a valid direction as well; without one the key is only written, and
    // keepPitches decides what happens to the notes.
    const bool moves = transpose && (direction == kTransposeUp || direction == kTransposeDown);
    if (moves)
        TransposeRange(staff, view, kAllVoicesMask, firstMeasure, tick, last, lastTick, -1, key,
                       transpose, direction, 0, 1);
    else
        SetKeyInMeasures(staff, firstMeasure, tick, endMeasure, key, keepPitches);
    // The measures at either end that the range covers only in part.
    const bool respell = moves || keepPitches;
    // The second condition covers a range that starts at tick 0 and ends inside the same measure:
    // the start key and the changes before lastTick are rewritten.
    if (tick > 0 || (last == firstMeasure && lastTick > 0))
        SetKeyInPart(first, tick, last == firstMeasure ? lastTick : -1, key, respell);
    if (last != firstMeasure && lastTick > 0)
        SetKeyInPart(staff->MeasureAt(last), 0, lastTick, key, respell);
    ScoreDocument::SetUndoOperation(document, kKeyEditingUndoSigns);
}

void ReformatForKeyChange(ScoreView* view, MeasureColumn* column)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !column)
        return;
    // A reference into the document's settings, so the bit set below is seen by the layout code
    // and has to be put back afterwards.
    std::uint16_t& flags = document->settings.layoutFlags;
    const std::uint16_t saved = flags;
    // Bit 1 is automatic formatting: only it lays the events out again.
    flags |= kFormatSpaceAccidentals;
    ReformatMeasureColumn(column, view, (saved & kFormatSpreadChanges) ? 1 : 0, 1);
    flags = saved;
}

// Only the sign of step matters: from key 7, a step of 1 or of 5 both give key 8. At 14 a further
// step up returns 0 before an undo step is opened.
int ToggleKey(ScoreView* view, int step)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const ViewLocation* at = view ? &view->location : nullptr;
    if (!document || !at->staff || !at->staffMeasure || step == 0)
        return 0;
    // An endMeasure of 0 means that no range is held yet. A range already held is used again, so
    // repeated steps work on the same measures.
    if (gSignRange.endMeasure == 0)
        gSignRange = FindSignRange(document, SignKind::Key, SignRangeKind::UpToNextChange,
                                   at->staffIndex, at->measureIndex, 0, 0);
    if (gSignRange.notesFound)
    {
        if (view->window)
            win::PostMessage(view->window, kViewClickMessage, 0, 0);
        return 0;
    }
    int key = at->staffMeasure->Key();
    if ((key <= 0 && step < 0) || (key >= kHighestKey && step > 0))
        return 0;
    key += step > 0 ? 1 : -1;
    UndoStep undo(view);
    ApplyKeyToRange(at->staff, view, at->measureIndex, 0, gSignRange.endMeasure, gSignRange.endTick,
                    gSignRange.afterLastWithNotes, key, 1, kTransposeUp, 1);
    SetDocumentModified(document);
    UpdateWidths(view);
    return 1;
}

// Returns 2 both when it refuses and when the key was set from the measure's start; 1 tells the
// caller to keep the edited object attached.
int ApplyKeySelection(ScoreView* view, KeySignatureObject* edited, const KeySelection& choice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !edited || !view->location.staff || !view->location.staffMeasure ||
        choice.key < 0 || choice.key > kHighestKey)
        return 2;
    ViewLocation& at = view->location;
    const int measure = at.measureIndex;
    int startTick = 0;
    bool attach = false;
    if (choice.within && edited->anchor.tick != 0)
    {
        // Just before the next chord, so that no note stands between the
        // change and the place it takes effect.
        const SignDragLimits limits = ComputeSignDragLimits(view, edited->anchor.tick);
        // With the next tick at 480 the change moves to 479, the key applies from 479, and the
        // result is 1.
        if (limits.nextTick > 0)
        {
            edited->anchor.tick = static_cast<std::uint16_t>(limits.nextTick - 1);
            startTick = edited->anchor.tick;
            attach = true;
        }
    }
    // The mode goes to every staff, whatever All staves says, and OpenKeySelection reads it back
    // from staff 1.
    for (int s = 1; s <= document->staffCount; ++s)
        if (Staff* staff = document->StaffAt(s))
            staff->settingsA = static_cast<std::uint16_t>(
                choice.minor ? staff->settingsA | kMinorBit : staff->settingsA & ~kMinorBit);
    const int direction = choice.down ? kTransposeDown : kTransposeUp;
    const int keepPitches = choice.transpose ? 0 : 1;
    const bool allStaves = choice.allStaves && !choice.within;
    const int firstStaff = allStaves ? 1 : at.staffIndex;
    const int lastStaff = allStaves ? document->staffCount : at.staffIndex;
    for (int s = firstStaff; s <= lastStaff; ++s)
    {
        Staff* staff = document->StaffAt(s);
        StaffMeasure* cell = staff ? staff->MeasureAt(measure) : nullptr;
        if (!cell)
            continue;
        // A change within the measure lives on the edited staff only.
        const int tick = s == at.staffIndex ? startTick : 0;
        // Worked out for each staff separately, because the next key change can lie in a different
        // measure on each of them.
        const SignRange range =
            RangeOfButton(document, SignKind::Key, choice.rangeButton, s, measure, tick,
                          choice.throughMeasure, choice.plusMeasures);
        // A staff passed over here keeps its key as well as its notes.
        if (UnpitchedStaff(staff, cell) && !choice.transposeUnpitched)
            continue;
        // Has to run before the key is written, because it finds key changes by comparing the old
        // keys. The extra measure takes in the barline just past the range, where the old key may
        // no longer differ.
        if (choice.transpose)
            ClearKeyChangeBarlines(staff, measure, range.endMeasure + 1);
        ApplyKeyToRange(staff, view, measure, tick, range.endMeasure, range.endTick,
                        range.afterLastWithNotes, choice.key, choice.transpose, direction,
                        keepPitches);
        // endMeasure is the first measure not fully covered, and its barline is included because
        // the earlier key may resume there.
        SetKeyChangeBarlines(staff, measure, range.endMeasure);
    }
    edited->code = static_cast<std::uint8_t>(choice.key);
    gKeyChoices = choice;
    // Runs once after the staves are done. With no object of interest the result is not needed,
    // but the edited change may be deleted here if it repeats the key before it.
    RemoveRedundantKeyChanges(view, nullptr);
    UpdateWidths(view);
    SetDocumentModified(document);
    return attach ? 1 : 2;
}

// The new object ends up either attached to the measure and returned, or deleted or freed with
// null returned, so the caller has nothing to release.
KeySignatureObject* InsertKeyChange(ScoreView* view, int tick, const KeySelection* choice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!document || !cell || !view->location.page || !choice)
        return nullptr;
    const char* refused = nullptr;
    if (RefusePercussionKey(view, tick, &refused))
        return nullptr;
    UndoStep undo(view);
    auto* change =
        static_cast<KeySignatureObject*>(document->CreateObject(ObjectType::KeySignature));
    if (!change)
        return nullptr;
    gEditedKey = change;
    change->fontSlot = 2;
    change->anchor.tick = static_cast<std::uint16_t>(tick);
    change->code = static_cast<std::uint8_t>(cell->KeyAt(tick));
    // Attached with the key in force so that the notes after it are read
    // in that key before they are spelled in the new one.
    const bool within = choice->within && tick > 0;
    if (within)
        cell->Attach(change);
    const int result = ApplyKeySelection(view, change, *choice);
    gEditedKey = nullptr;
    // An attached change that repeated the key in force is gone already.
    if (within && !SignChangeIsAttached(cell, change))
        return nullptr;
    if (!within || result != 1)
    {
        // An attached change is taken out through Delete, while one that never joined the measure
        // goes straight back to the document's pool.
        if (within)
            change->Delete(view, nullptr, 0);
        else
            document->pool->Free(change);
        // A key set from the measure's start has no object of its own to
        // repaint: the measure is laid out again and the views redrawn.
        if (!within && result == 2)
        {
            ReformatForKeyChange(view, cell->column);
            RepaintViewsSharingPages(view);
        }
        return nullptr;
    }
    change->Extent(nullptr, view);
    ReformatForKeyChange(view, cell->column);
    return change;
}

// Refuses, before opening an undo step, a change that is not attached to the view's staff measure.
// The column for the new layout comes from the view, because the change no longer exists by then.
int RemoveKeyChange(ScoreView* view, KeySignatureObject* change)
{
    if (!view || !view->document || !change || !view->location.staffMeasure ||
        !SignChangeIsAttached(view->location.staffMeasure, change))
        return 0;
    UndoStep undo(view);
    TakeOutKeyChange(view, change);
    ReformatForKeyChange(view, view->location.column);
    UpdateWidths(view);
    SetDocumentModified(view->document);
    return 1;
}

