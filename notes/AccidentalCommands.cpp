/*
 * Turns a press of an accidental button into a changed note. The handler or the chord command
 * opens an undo step and lets ApplyAccidentalButton choose between toggling parentheses, setting
 * another code and stepping the current accidental down. All changes to a note end in
 * PropagateNoteAccidental, which needs the new code already stored and the old one passed in,
 * because the comparison of the two decides whether ties are looked at. The file keeps no state of
 * its own, but it borrows the view's location, the new-curve variant and the document's layout
 * flags and puts each back after use.
 */
#include "notes/AccidentalCommands.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/AccidentalObject.h"
#include "notes/BeamGroups.h"
#include "notes/ChordNavigation.h"
#include "notes/NotesPalette.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchModel.h"
#include "notes/PitchOfNote.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/Reformat.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/messages.h"

int SelectedAccidentalButton()
{
    return NotesPalette().selectedIndex;
}

namespace
{
// The format flag of automatic formatting.
constexpr std::uint16_t kAutomaticFormat = 0x02;
constexpr std::uint8_t kAccidentalCommandsUndoKind = 1;
constexpr std::uint8_t kUndoEdit = 2;

// An unchecked cast: callers first test the object with IsNote or IsNoteOrRest.
TimedObject* AccidentalCommandsTimed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

bool IsNote(ScoreObject* object)
{
    return object && object->typeId == ObjectType::Note;
}

// Null when the note's owner is not a staff measure; the callers carry on without measure, key and
// ties in that case.
StaffMeasure* StaffMeasureOf(ScoreObject* note)
{
    ScoreObject* owner = OwnerOf(note);
    return owner && owner->typeId == ObjectType::StaffMeasure ? static_cast<StaffMeasure*>(owner)
                                                              : nullptr;
}

// The voice is found by comparing the address of the list the note hangs in with each voice field
// of the measure. A note found in no voice gives 0, which cannot be told from the first voice.
int VoiceOf(StaffMeasure* staffMeasure, ScoreObject* note)
{
    ObjectList* head = ListHeadOf(note);
    for (int v = 0; staffMeasure && head && v < StaffMeasure::kVoices; ++v)
        if (staffMeasure->VoiceField(v) == head)
            return v;
    return 0;
}

// 0 stands for "no column"; ChordBefore reads it, like index 1, as having no measure before.
int MeasureIndexOf(StaffMeasure* staffMeasure)
{
    return staffMeasure && staffMeasure->column ? staffMeasure->column->index : 0;
}

// The note of a chord at a staff position whose tie flag is set.
TimedObject* TiedNoteAt(ScoreObject* chord, int position, bool startsTie)
{
    for (ScoreObject* n = chord ? FirstChordNote(chord) : nullptr; n; n = NextChordNote(n))
    {
        if (!IsNote(n) || AccidentalCommandsTimed(n)->staffPosition != position)
            continue;
        if (startsTie ? AccidentalCommandsTimed(n)->StartsTie()
                      : AccidentalCommandsTimed(n)->EndsTie())
            return AccidentalCommandsTimed(n);
    }
    return nullptr;
}

// The chord before the note's, in its measure or at the end of the voice
// in the measure before.
ScoreObject* ChordBefore(ScoreObject* note, StaffMeasure* staffMeasure, int voice,
                         StaffMeasure** outMeasure)
{
    *outMeasure = staffMeasure;
    // The search starts from the chord's first note, so the result is the same whichever head of
    // the chord was changed.
    if (ScoreObject* before = PreviousChord(FirstChordNote(note)))
        return before;
    const int index = MeasureIndexOf(staffMeasure);
    StaffMeasure* previous = staffMeasure && staffMeasure->staff && index > 1
                                 ? staffMeasure->staff->MeasureAt(index - 1)
                                 : nullptr;
    ScoreObject* first = previous ? previous->FirstInVoice(voice) : nullptr;
    if (!first)
        return nullptr;
    *outMeasure = previous;
    return LastInChain(first);
}

// The hidden-accidental mark goes with the tie end, since it has no meaning on a note that no tie
// reaches.
void ClearTieEnd(TimedObject* note)
{
    note->tieEnds = 0;
    note->tieHiddenAccidental = 0;
}

// The ties into and out of the note whose two ends no longer sound the
// same key are removed; tie flags with no partner are cleared. The partner
// is found by place (the head at the note's position in the chord before
// or after), since the note's key has just changed; a source that loses
// its tie is tied again when a note of its own key follows it.
void FollowTies(TimedObject* note, ScoreView* view, StaffMeasure* staffMeasure, int voice, int key)
{
    if (note->EndsTie())
    {
        StaffMeasure* sourceMeasure = nullptr;
        ScoreObject* chord = ChordBefore(note, staffMeasure, voice, &sourceMeasure);
        TimedObject* source = TiedNoteAt(chord, note->staffPosition, true);
        if (!source)
            ClearTieEnd(note);
        else if (NoteMidiKey(sourceMeasure, source, voice, true) != key)
        {
            // Removing and inserting a tie work at the view's location, so the view is moved to
            // the source's measure, which may be the one before the note's, and moved back
            // afterwards. Without a view or column only the source's flag can be cleared.
            if (view && sourceMeasure && sourceMeasure->column)
            {
                ViewLocation saved;
                SaveViewLocation(&saved, view);
                const int measure = sourceMeasure->column->index;
                SetViewLocationInSystem(view, SystemOfMeasure(view, measure),
                                        view->location.staffIndex, measure);
                // The old tie's direction has to be read before RemoveNoteTie takes the tie away.
                // It is lent to the global variant so that the new tie curves the same way: a
                // startDy of 0 or more gives 1, a negative one 0. The user's own variant is put
                // back after the insertion.
                const std::uint8_t variant = gNewCurveVariant;
                if (auto* tie = static_cast<TieObject*>(NoteTie(source)))
                    gNewCurveVariant = tie->startDy >= 0 ? 1 : 0;
                RemoveNoteTie(view, source, 1);
                // The local object only serves to call Insert; the source note is handed over as
                // the value to tie from.
                TieObject prototype;
                prototype.Insert(view, reinterpret_cast<ObjectValue>(source), 0, 0);
                gNewCurveVariant = variant;
                RestoreViewLocation(&saved);
            }
            else
                source->tieStarts = 0;
            ClearTieEnd(note);
        }
    }
    if (note->StartsTie())
    {
        StaffMeasure* targetMeasure = staffMeasure;
        ScoreObject* chord =
            NextChordAcrossMeasures(note, staffMeasure ? staffMeasure->staff : nullptr,
                                    MeasureIndexOf(staffMeasure), voice, &targetMeasure);
        TimedObject* target = TiedNoteAt(chord, note->staffPosition, false);
        // No head at this position ends a tie, so the outgoing tie has no partner. RemoveNoteTie
        // needs a view, but the flag is cleared with or without one.
        if (!target)
        {
            if (view)
                RemoveNoteTie(view, note, 1);
            note->tieStarts = 0;
        }
        else if (target->accidentalCode != 0 &&
                 NoteMidiKey(targetMeasure, target, voice, true) != key)
        {
            if (view)
                RemoveNoteTie(view, note, 1);
            note->tieStarts = 0;
            ClearTieEnd(target);
        }
    }
}

AccidentalObject* AccidentalOfNote(ScoreObject* note)
{
    return static_cast<AccidentalObject*>(FindAttachedObject(note, ObjectType::Accidental, 0));
}

// The note's code stays as it is, so the current code is passed on as the previous one too: the
// ties are left alone and only spacing, beams and grips are redone. A note without an accidental
// has nothing to enclose and reports no change.
int ToggleParentheses(TimedObject* note, ScoreView* view)
{
    if (!note->accidentalCode)
        return 0;
    // A code read without its object (older files) gets one here.
    auto* accidental =
        static_cast<AccidentalObject*>(GetNoteAccidental(note, view ? view->document : nullptr));
    if (!accidental)
        return 0;
    accidental->SetParenthesised(!accidental->Parenthesised());
    accidental->OnChanged(reinterpret_cast<ObjectValue>(view));
    PropagateNoteAccidental(note, view, note->accidentalCode);
    return 1;
}

// A view without a current column counts as not locked.
bool ColumnLocked(ScoreView* view)
{
    const MeasureColumn* column = view ? view->location.column : nullptr;
    return column && (column->lockByte & MeasureColumn::kLocked);
}
} // namespace

// Callers depend on the difference between 0 and -1: 0 is a real button that leads to the
// parentheses toggle, while a negative result makes them return before anything is touched.
int AccidentalCodeOfButton(int button)
{
    switch (button)
    {
    case AccidentalButton::Parentheses:
        return 0;
    case AccidentalButton::Natural:
        return AccidentalCode::Natural;
    case AccidentalButton::Sharp:
        return AccidentalCode::Sharp;
    case AccidentalButton::Flat:
        return AccidentalCode::Flat;
    case AccidentalButton::DoubleSharp:
        return AccidentalCode::DoubleSharp;
    case AccidentalButton::DoubleFlat:
        return AccidentalCode::DoubleFlat;
    default:
        return -1;
    }
}

int SetNoteAccidentalCode(ScoreObject* note, ScoreView* view, int code)
{
    if (!IsNoteOrRest(note))
        return 0;
    TimedObject* timed = AccidentalCommandsTimed(note);
    if (!IsNote(note))
    {
        timed->accidentalCode = 0;
        return 1;
    }
    // Kept for two uses: to restore the code when no object can be had, and to tell
    // PropagateNoteAccidental what the note had before.
    const int previous = timed->accidentalCode;
    ScoreDocument* document = view ? view->document : nullptr;
    if (code < AccidentalCode::Sharp || code > AccidentalCode::Natural)
    {
        // No code: nothing to make, the object (if any) stays and draws nothing.
        timed->accidentalCode = 0;
        if (AccidentalObject* accidental = AccidentalOfNote(note))
            accidental->OnChanged(reinterpret_cast<ObjectValue>(view));
        PropagateNoteAccidental(note, view, previous);
        return 1;
    }
    // The code is stored before the object is asked for and put back when there is none, so a
    // failed call leaves the note's code unchanged and skips the propagation.
    timed->accidentalCode = static_cast<std::uint8_t>(code);
    auto* accidental = static_cast<AccidentalObject*>(GetNoteAccidental(note, document));
    if (!accidental)
    {
        timed->accidentalCode = static_cast<std::uint8_t>(previous);
        return 0;
    }
    accidental->RegisterMusicFont(document);
    // The palette's latch decides here, not the former state: a parenthesised sharp changed to a
    // flat loses its parentheses unless the latch is on.
    accidental->SetParenthesised(NotesPalette().parenthesesLatched != 0);
    accidental->FollowNoteCode(document, timed->accidentalCode);
    accidental->OnChanged(reinterpret_cast<ObjectValue>(view));
    PropagateNoteAccidental(note, view, previous);
    return 1;
}

// The order matters: the attached object takes the code first, then the key is worked out, then
// the ties are compared with that key, and only then is the column respaced, so that the spacing
// and beams see the final ties and extents.
void PropagateNoteAccidental(ScoreObject* note, ScoreView* view, int previousCode)
{
    if (!IsNote(note))
        return;
    TimedObject* timed = AccidentalCommandsTimed(note);
    const int code = timed->accidentalCode;
    StaffMeasure* staffMeasure = StaffMeasureOf(note);
    const int voice = VoiceOf(staffMeasure, note);
    ScoreDocument* document =
        view ? view->document : (staffMeasure ? staffMeasure->Document() : nullptr);
    if (AccidentalObject* accidental = AccidentalOfNote(note))
    {
        accidental->SetCode(code);
        accidental->TakeGlyphExtents(document);
    }
    // What was gathered about accidentals before the change must not enter the key computed next,
    // hence a reset here and another once the ties are done.
    ResetAccidentalsInForce();
    // The -1 given without a staff measure is never compared, as FollowTies runs only when there
    // is one.
    const int key = staffMeasure ? NoteMidiKey(staffMeasure, timed, voice, true) : -1;
    if (code != previousCode && staffMeasure)
        FollowTies(timed, view, staffMeasure, voice, key);
    timed->accidentalCode = static_cast<std::uint8_t>(code);
    ResetAccidentalsInForce();

    MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    if (column && view && document)
    {
        // Automatic formatting is switched on just for this call. Flags of 0x05 become 0x07 during
        // the reformat and 0x05 again after it; a flag that was already set stays set.
        const std::uint16_t formatFlags = document->settings.layoutFlags;
        document->settings.layoutFlags = static_cast<std::uint16_t>(formatFlags | kAutomaticFormat);
        ReformatMeasureColumn(column, view, 0, 1);
        document->settings.layoutFlags = formatFlags;
        // The respaced heads move their beams along.
        RelayoutColumnBeamGroups(view, column);
        // Other views of the same document show the same column, so their beams are laid out again
        // as well; the given view has been done just above.
        for (ScoreView* v = ScoreView::NextViewOfDocument(view, nullptr); v;
             v = ScoreView::NextViewOfDocument(view, v))
            if (v != view)
                RelayoutColumnBeamGroups(v, column);
    }
    for (ScoreView* v = view ? ScoreView::NextViewOfDocument(view, nullptr) : nullptr; v;
         v = ScoreView::NextViewOfDocument(view, v))
        v->gripsStale = 1;
    if (view)
        view->gripsStale = 1;
}

// A return of 0 means nothing changed, and callers use it to decide whether the document is marked
// as modified.
int ApplyAccidentalButton(ScoreObject* note, ScoreView* view, int button)
{
    if (!IsNoteOrRest(note))
        return 0;
    TimedObject* timed = AccidentalCommandsTimed(note);
    const int code = AccidentalCodeOfButton(button);
    if (code < 0)
        return 0;
    // On a rest any accidental button, the parentheses one included, only clears a leftover code,
    // with no propagation.
    if (!IsNote(note))
    {
        const bool had = timed->accidentalCode != 0;
        timed->accidentalCode = 0;
        return had ? 1 : 0;
    }
    if (code == 0)
        return ToggleParentheses(timed, view);
    if (code != timed->accidentalCode)
        return SetNoteAccidentalCode(note, view, code);
    // The same button pressed again steps down. From a sharp in parentheses, the first press
    // leaves a plain sharp, with old and new code equal and the ties untouched; the second sets
    // the code to 0, which differs from the old one, so the ties are checked.
    const int previous = timed->accidentalCode;
    AccidentalObject* accidental = AccidentalOfNote(note);
    if (accidental && accidental->Parenthesised())
        accidental->SetParenthesised(false);
    else
        timed->accidentalCode = 0;
    if (accidental)
        accidental->OnChanged(reinterpret_cast<ObjectValue>(view));
    PropagateNoteAccidental(note, view, previous);
    return 1;
}

// A button that is not an accidental's is turned away before the undo step opens, so it leaves no
// step behind.
int ApplyAccidentalButtonToChord(ScoreObject* chord, ScoreView* view, int button)
{
    if (!IsNoteOrRest(chord) || AccidentalCodeOfButton(button) < 0)
        return 0;
    ScoreDocument* document = view ? view->document : nullptr;
    ScoreDocument::BeginUndoStep(document, view, kAccidentalCommandsUndoKind,
                                 ObjectType::Accidental, kUndoEdit);
    int changed = 0;
    // Each head is judged by its own code. With the sharp button, a chord of one plain sharp and
    // one bare note loses the first accidental and gains the second. The results are or-ed
    // together so that every head is visited even after one has changed.
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        changed |= ApplyAccidentalButton(n, view, button);
    if (changed && document)
        SetDocumentModified(document);
    // Closes the step with the same arguments that opened it, whether or not a note changed.
    ScoreDocument::EndUndoStep(document, view, kAccidentalCommandsUndoKind, ObjectType::Accidental,
                               kUndoEdit);
    return changed;
}

int AccidentalToolHandler(ScoreView* view, int phase, int, win::HWND window, win::UINT message,
                          win::WPARAM wParam, win::LPARAM lParam)
{
    if (phase != 1 || !view)
        return 0;
    if (ToolKeyToggle(view, message, wParam, &gNTool, AccidentalButton::Sharp,
                      AccidentalButton::DoubleSharp, -1) ||
        ToolKeyToggle(view, message, wParam, &gNTool, AccidentalButton::Flat,
                      AccidentalButton::DoubleFlat, -1))
        return 1;
    if (message != win::WM_LBUTTONDOWN)
        return EditMouseHandler(view, window, message, wParam, lParam);
    // A press in a locked column is swallowed: 1 is returned, so neither this tool nor the edit
    // handler acts on it.
    if (ColumnLocked(view))
        return 1;
    ScoreObject* note = HitTestVoice(view, view->location.currentVoice);
    // A rest or an empty spot is left to the edit handler, so a press here never reaches the rest
    // branch of ApplyAccidentalButton.
    if (!IsNote(note))
        return EditMouseHandler(view, window, message, wParam, lParam);
    EndHoverForPress(view);
    ScoreDocument* document = view->document;
    ScoreDocument::BeginUndoStep(document, view, kAccidentalCommandsUndoKind,
                                 ObjectType::Accidental, kUndoEdit);
    // Only the head that was hit is changed, not its whole chord.
    const int changed = ApplyAccidentalButton(note, view, SelectedAccidentalButton());
    if (changed && document)
        SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kAccidentalCommandsUndoKind, ObjectType::Accidental,
                               kUndoEdit);
    RepaintNoteBeamGroup(view, note);
    return 1;
}
