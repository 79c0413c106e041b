/*
 * Implements the note's construction, anchor point, commands and drawing. Most of the work is
 * handed to free functions that take the note and the view, and the staff, measure and voice come
 * from the view's current location. That location must therefore point at the note's own measure
 * before these methods are called. Commands that change the score here run between BeginUndoStep
 * and EndUndoStep with matching arguments.
 */
#include "notes/NoteObject.h"

#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/ChordValues.h"
#include "notes/MoveVoiceDialog.h"
#include "notes/NoteDrawing.h"
#include "notes/NoteServices.h"
#include "notes/TieServices.h"
#include "render/ColumnRecords.h"
#include "render/GlyphMetrics.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

namespace
{
// The middle line of a five-line staff as a staff position, used when the view has no staff to
// ask. Positions grow downwards.
constexpr int kMiddleLineUnknown = -4;

int StaffPercentOf(ScoreView* view)
{
    const Staff* staff = view->location.staff;
    return staff ? staff->sizePercent : 0;
}
} // namespace

// Returns null when memory is null. Both staff positions start equal, and the sign of stemLength
// follows the stem direction: positive up, negative down.
NoteObject* NoteObject::ConstructAt(void* memory, std::uint16_t tick, bool up, std::uint8_t code,
                                    std::int8_t position)
{
    NoteObject* note = ConstructForFactory(memory);
    if (!note)
        return nullptr;
    note->tick = tick;
    note->durationCode = code;
    note->staffPosition = position;
    note->otherStaffPosition = position;
    note->stemUp = up ? 1 : 0;
    note->stemLength = up ? kDefaultStemLength : -kDefaultStemLength;
    return note;
}

NoteObject* NoteObject::ConstructCopy(void* memory, ScoreObject* source)
{
    NoteObject* note = ConstructForFactory(memory);
    if (!note)
        return nullptr;
    note->stemLength = 0;
    note->Assign(source);
    return note;
}

// Leaves out untouched and returns 0 when view or out is null. Measure-repeat signs with a hidden
// stem are centred on the staff's middle line; other heads are offset from the tick's x.
int NoteObject::AnchorPoint(ScoreView* view, win::POINT* out)
{
    if (!view || !out)
        return 0;
    const ViewLocation& at = view->location;
    const int percent = StaffPercentOf(view);
    out->y = NoteY(this, view);
    if (stemHidden && noteheadKind >= kBeatRepeatHead && noteheadKind <= kOneBarRepeatHead)
    {
        const Staff* staff = at.staff;
        // A line count of 0 is taken as 5. Position 1 - lines is the middle line: -4 for five
        // lines, 0 for a single line.
        const int lines = staff ? (staff->LineCount() ? staff->LineCount() : 5) : 0;
        out->y = staff
                     ? staff->StepToY(at.system, 1 - lines)
                     : NoteY(this, view) + (kMiddleLineUnknown - staffPosition) * Staff::kStepUnits;
        const int state = RepeatMeasureState(view->document, at.staffIndex, at.measureIndex);
        const int systemX = at.system ? at.system->x : 0;
        const int slot = CurrentMeasureSlot(view);
        // State 2 means the measure before is empty in voice 0, so the sign sits at this measure's
        // start.
        if (state == 2 && slot >= 0 && slot < kColumnRecordSlots)
        {
            out->x = systemX + gColumnRecords[slot].startX;
            return 1;
        }
        // Slot 0 is excluded because the record before it is read. If the previous measure starts
        // at 1000 with width 800 and this one starts at 1840, the sign lands at 1820 plus the
        // system's x.
        if (state == 3 && slot >= 1 && slot < kColumnRecordSlots)
        {
            // The sign stands across the barline between the two measures.
            const int previousEnd =
                gColumnRecords[slot - 1].startX + gColumnRecords[slot - 1].width;
            out->x = systemX + (previousEnd + gColumnRecords[slot].startX) / 2;
            return 1;
        }
        // The sign's glyph is centred on this point.
        const DocumentMusicFont* fonts = MusicFontOfDocument(view->document);
        // The glyph code is checked against the table before it is used as an index; without fonts
        // or a valid code the anchor stays at the note's x.
        const int glyph = HeadGlyph(this);
        const int half = fonts && glyph > 0 && glyph < kGlyphCodes
                             ? ScaleToStaff(percent, fonts->glyphs[glyph].width / 2)
                             : 0;
        out->x = NoteX(this, view) + half;
        return 1;
    }
    // A size class of 3 or more takes the first offset, 76.
    const int offset = ScaleToStaff(percent, kHeadOffsets[size < 3 ? size : 0]);
    out->x = NoteX(this, view) + offset;
    // A flipped head lies across the stem: with an offset of 76 the anchor moves from 76 to 228
    // right of the tick for an up stem, and to 76 left of it for a down stem.
    if (headFlipped)
        out->x += stemUp ? 2 * offset : -2 * offset;
    return 1;
}

// The command id is the low 16 bits. Commands handled here need a view from the grip; without one
// they go on to TimedObject, except that a prototype answers 1 to the value commands and stays
// unchanged.
int NoteObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                          ObjectValue parameter)
{
    const std::uint32_t id = command & 0xffff;
    const bool valueCommand = id == kCommandDoubleValue || id == kCommandHalveValue;
    if (valueCommand && IsPrototype(this))
        return 1;
    ScoreView* view = grip ? grip->View() : nullptr;
    if (valueCommand && view)
    {
        // The flag is up for the whole change, undo step included, and has to be lowered again
        // before returning.
        gValueChangeActive = 1;
        ScoreDocument::BeginUndoStep(view->document, view, 1, ObjectType::Rest, 5);
        ChangeNoteValue(this, &grip->locator, 0, id == kCommandDoubleValue ? 1 : -1);
        ScoreDocument::EndUndoStep(view->document, view, 1, ObjectType::Rest, 5);
        gValueChangeActive = 0;
        return 1;
    }
    if (id == kCommandDot && view)
    {
        // Grace notes take no dots; leaving before BeginUndoStep keeps an empty step from being
        // opened.
        if (IsGrace())
            return 0;
        ScoreDocument::BeginUndoStep(view->document, view, 17, 0, 6);
        const int voice = VoiceOfObject(view->location.staffMeasure, view, this);
        const int count = CycleDots(this, view, voice);
        // Dots belong to the chord as a whole, so the new count is written to all its notes,
        // whichever one was clicked.
        for (ScoreObject* n = FirstChordNote(this); n; n = NextChordNote(n))
            static_cast<TimedObject*>(n)->dots = static_cast<std::uint8_t>(count);
        SetDocumentModified(view->document);
        ScoreDocument::EndUndoStep(view->document, view, 17, 0, 6);
        return 1;
    }
    if (id == kCommandTie && view)
    {
        // Tie/Untie with the first curve variant.
        ScoreDocument::BeginUndoStep(view->document, view, 1, ObjectType::Tie, 6);
        // gNewCurveVariant is shared state: it is set to 0 just for this toggle and then put back,
        // so the variant chosen for later curves survives.
        const std::uint8_t variant = gNewCurveVariant;
        gNewCurveVariant = 0;
        ToggleNoteTie(view, this, VoiceOfObject(view->location.staffMeasure, view, this));
        gNewCurveVariant = variant;
        ScoreDocument::EndUndoStep(view->document, view, 1, ObjectType::Tie, 6);
        return 1;
    }
    if (id == kCommandMoveVoice && view)
    {
        MoveVoiceCommand(view, view->location.staffIndex, view->location.measureIndex);
        return 1;
    }
    return TimedObject::OnCommand(grip, second, command, parameter);
}

// Called for a later note of a chord, this draws nothing, so a chord is not painted once per head.
// A chord with previousInBeam set also draws nothing, since the beam's first chord covers it; if
// DrawBeam returns 0, that first chord draws its own heads instead.
void NoteObject::Draw(ScoreView* view, int)
{
    if (!view || FirstChordNote(this) != this)
        return;
    const int voice = view->location.currentVoice;
    if (!nextInBeam && !previousInBeam)
    {
        DrawChordNoteheads(this, view, voice);
        return;
    }
    // A beam is drawn from its first chord; one that comes in across the
    // barline was drawn with the measure it starts in.
    if (!previousInBeam && !DrawBeam(this, view, voice))
        DrawChordNoteheads(this, view, voice);
}

void NoteObject::DrawHead(ScoreView* view, int x, int y, int voice)
{
    DrawNoteHead(this, view, x, y, voice);
}

void NoteObject::DrawGlyphAt(ScoreView* view, int x, int y)
{
    DrawNoteGlyphAt(this, view, x, y);
}

void NoteObject::MakeDragImage(ScoreView* view)
{
    MakeNoteDragImage(this, view);
}
