/*
 * Rewrites one note as another spelling of the same pitch. The note's letter and code give a pitch
 * class, which picks a table row; the matching column is the present spelling, and NextColumn
 * chooses the one to go to. The change runs between staging and unstaging of the voice's
 * cross-staff notes, with accidentals written out before it and redundant ones removed after it.
 * The command wraps this with the keyboard and cursor state, the repainting and the beam layout.
 */
#include "notes/SpellingEnharmonic.h"

#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamServices.h"
#include "notes/PitchModel.h"
#include "notes/SpellingCrossStaff.h"
#include "notes/SpellingPasses.h"
#include "notes/TimedObject.h"
#include "win/messages.h"
#include "win/window.h"

namespace
{
namespace A = AccidentalCode;
// Step -1 equals no letter, so the column search cannot land on the empty place in the row of
// pitch class 8.
constexpr SpelledPitch kNone = {-1, 0};
constexpr int kC = 0, kD = 1, kE = 2, kF = 3, kG = 4, kA = 5, kB = 6;
} // namespace

const SpelledPitch kEnharmonicSpellings[12][3] = {
    {{kB, A::Sharp}, {kC, A::Natural}, {kD, A::DoubleFlat}},
    {{kB, A::DoubleSharp}, {kC, A::Sharp}, {kD, A::Flat}},
    {{kC, A::DoubleSharp}, {kD, A::Natural}, {kE, A::DoubleFlat}},
    {{kD, A::Sharp}, {kE, A::Flat}, {kF, A::DoubleFlat}},
    {{kD, A::DoubleSharp}, {kE, A::Natural}, {kF, A::Flat}},
    {{kE, A::Sharp}, {kF, A::Natural}, {kG, A::DoubleFlat}},
    {{kE, A::DoubleSharp}, {kF, A::Sharp}, {kG, A::Flat}},
    {{kF, A::DoubleSharp}, {kG, A::Natural}, {kA, A::DoubleFlat}},
    {kNone, {kG, A::Sharp}, {kA, A::Flat}},
    {{kG, A::DoubleSharp}, {kA, A::Natural}, {kB, A::DoubleFlat}},
    {{kA, A::Sharp}, {kB, A::Flat}, {kC, A::DoubleFlat}},
    {{kA, A::DoubleSharp}, {kB, A::Natural}, {kC, A::Flat}},
};

namespace
{
bool IsDouble(int code)
{
    return code == A::DoubleSharp || code == A::DoubleFlat;
}

// The column to move to from a column of a row.
int NextColumn(const SpelledPitch row[3], int column, bool ctrl, bool penCursor)
{
    const bool hasFirst = row[0].step >= 0;
    int target = -1;
    if (!ctrl)
    {
        // An outer spelling returns to the middle one. From the middle, the lower letter is
        // preferred unless it needs a double accidental: C natural becomes B sharp, while C sharp
        // skips B double sharp and becomes D flat. The pen cursor decides only where both outer
        // spellings are doubles, as for D, G and A natural.
        if (column != 1)
            target = 1;
        else if (hasFirst && !IsDouble(row[0].code))
            target = 0;
        else if (!IsDouble(row[2].code))
            target = 2;
        else
            target = penCursor ? 0 : 2;
    }
    else if (column == 0)
        target = 2;
    else if (column == 2)
        target = 0;
    else
        target = hasFirst && (IsDouble(row[0].code) || row[0].code == A::Natural) ? 0 : 2;
    // The row without a first spelling offers the other two only.
    if (target == 0 && !hasFirst)
        target = column == 1 ? 2 : 1;
    // With Ctrl, A flat in column 2 asks for column 0, which its row lacks, and so ends at G sharp
    // in column 1.
    return target;
}
} // namespace

int EnharmonicChange(StaffMeasure* staffMeasure, TimedObject* note, int voice, bool ctrl,
                     bool penCursor)
{
    // All refusals come before the staging, so no return leaves the voice's notes shifted.
    if (!staffMeasure || !note || voice < 0 || voice >= StaffMeasure::kVoices)
        return 0;
    const int clef = staffMeasure->ClefAt(note->tick);
    if (clef == ClefCode::Tablature || !IsPitchedNote(note))
        return 0;
    StageCrossStaffNotes(staffMeasure, voice);
    // Has to run before the code is read, because a note still without a code is taken as a
    // natural below.
    MakeAccidentalsExplicit(staffMeasure, voice);

    int code = note->accidentalCode;
    if (note->tieHiddenAccidental)
    {
        // The accidental hidden by the tie is the one that counts for the pitch; it moves into the
        // note's visible code and the hidden one is cleared.
        code = note->tieHiddenAccidental;
        note->tieHiddenAccidental = 0;
    }
    if (code == A::None)
        code = A::Natural;
    const int step = StepOfPosition(clef, note->staffPosition);
    // Wraps at both ends of the octave: B sharp is 11 + 1 = 12, giving 0, and C flat is 0 - 1 =
    // -1, giving 11.
    const int pitchClass = ((kStepSemitones[step] + AlterationOfCode(code)) % 12 + 12) % 12;
    const SpelledPitch* row = kEnharmonicSpellings[pitchClass];
    // Stays -1 when the code is not one the table uses; the note then keeps its position and the
    // call returns 0.
    int column = -1;
    for (int c = 0; c < 3; ++c)
        if (row[c].step == step && row[c].code == code)
            column = c;

    int changed = 0;
    if (column >= 0)
    {
        // From C sharp to D flat the column goes from 1 to 2, so the position drops by 1, one step
        // higher on the staff.
        const int target = NextColumn(row, column, ctrl, penCursor);
        // Each column is written one letter above the one before it.
        note->staffPosition = static_cast<std::int8_t>(note->staffPosition - (target - column));
        note->accidentalCode = row[target].code;
        changed = 1;
    }
    else
        note->accidentalCode = static_cast<std::uint8_t>(code);
    UpdateAccidentalObject(staffMeasure, note);
    RemoveRedundantAccidentals(staffMeasure, voice);
    // Comes last because the steps above work on staged positions; it also recomputes the
    // other-staff position from the new spelling.
    UnstageCrossStaffNotes(staffMeasure, voice);
    if (changed)
        SetDocumentModified(staffMeasure->Document());
    return changed;
}

bool PenCursorShown()
{
    const win::HCURSOR shown = win::GetCursor();
    // The null test keeps a hidden cursor from matching a pen cursor handle that is itself null.
    return shown && (shown == gPenCursor || shown == gPenCursorMirrored);
}

int EnharmonicCommand(StaffMeasure* staffMeasure, ScoreView* view, TimedObject* note, int voice)
{
    // GetKeyState sets the high bit of its short result while the key is down, which makes the
    // value negative.
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    // The chord's accidentals are painted away where they stood and drawn
    // again where the new spelling puts them.
    RepaintNoteBeamGroup(view, note);
    const int changed = EnharmonicChange(staffMeasure, note, voice, ctrl, PenCursorShown());
    if (changed)
    {
        RelayoutBeamGroup(staffMeasure, view, note, voice);
        RepaintNoteBeamGroup(view, note);
    }
    return changed;
}
