/*
 * Steps clefs through fixed rings and writes a new clef over a stretch of one staff. A toggle
 * takes its range, asks the ring for the next code and applies it, then removes clef changes that
 * have become redundant and updates the measure widths. Applying a clef leaves whole measures to
 * the transposition pass and treats partly covered ones at either end separately, so that their
 * notes keep their pitches.
 */
#include "signs/ClefCommands.h"

#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/PitchModel.h"
#include "notes/SpellingPasses.h"
#include "notes/Transposition.h"
#include "render/SpacingSegments.h"
#include "signs/ClefObject.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"
#include "win/window.h"

#include <iterator>

// Holds each code from 0 to 15 once, so every valid code is found. A positive step goes to a lower
// index: from code 10, at index 3, a step of 1 gives 15.
const std::uint8_t kClefToggleOrder[kClefCodeCount] = {11, 5, 15, 10, 12, 2, 13, 1,
                                                       14, 4, 9,  3,  8,  7, 0,  6};

namespace
{
constexpr int kPercussionChannel = 9;
constexpr int kAllVoicesMask = 0x0F;

struct FamilyCycle
{
    ClefFamily family;
    std::uint8_t codes[6];
    // Bounds the search: unused slots of codes hold 0, which is itself a valid code.
    int length;
};

// Upward order of each family's scroll bar; downward is the reverse.
constexpr FamilyCycle kFamilyCycles[] = {
    {ClefFamily::G, {0, 6, 7}, 3},
    {ClefFamily::F, {3, 8, 9, 4}, 4},
    {ClefFamily::C, {1, 14, 10, 12, 2, 13}, 6},
};

int Wrapped(int index, int length)
{
    // The remainder of a negative index is negative in C++, hence the second round: -1 with length
    // 16 stays -1, then becomes 15.
    return ((index % length) + length) % length;
}

void SetStaffClef(StaffMeasure* cell, int clef)
{
    cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) |
                                               (clef & StaffMeasure::kClefMask));
}
} // namespace

int ClefCommandStep(std::uint32_t command)
{
    switch (command)
    {
    case SignCommand::MoveUp:
    case SignCommand::IncreaseValue:
        return 1;
    case SignCommand::MoveDown:
    case SignCommand::DecreaseValue:
        return -1;
    default:
        return 0;
    }
}

int ToggledClefCode(int code, int step)
{
    for (int i = 0; i < kClefCodeCount; ++i)
        if (kClefToggleOrder[i] == code)
            return kClefToggleOrder[Wrapped(i - step, kClefCodeCount)];
    return -1;
}

int StepFamilyChoice(ClefFamily family, int choice, int step, bool tabAllowed)
{
    if (family == ClefFamily::Other)
    {
        // Either direction walks the same ring.
        if (choice == ClefCode::Percussion)
            return ClefCode::Percussion2;
        if (choice == ClefCode::Percussion2 && tabAllowed)
            return ClefCode::Tablature;
        return ClefCode::Percussion;
    }
    for (const FamilyCycle& cycle : kFamilyCycles)
    {
        if (cycle.family != family)
            continue;
        // In the F family a step up from 4, the last entry, wraps to 3, the first. A choice
        // outside the family starts at its first code.
        for (int i = 0; i < cycle.length; ++i)
            if (cycle.codes[i] == choice)
                return cycle.codes[Wrapped(i + (step > 0 ? 1 : -1), cycle.length)];
        return cycle.codes[0];
    }
    return choice;
}

void SetPercussionChannel(Staff* staff)
{
    if (!staff)
        return;
    const int timbre = staff->voiceTimbres[0] & 3;
    staff->timbres[timbre][Staff::kTimbreChannel] = kPercussionChannel;
}

int RemoveRedundantClefChanges(ScoreView* view, ScoreObject* object)
{
    return RemoveRedundantSignChanges(view, object, ObjectType::Clef);
}

int ToggleClef(ScoreView* view, int step)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const ViewLocation& at = view ? view->location : ViewLocation{};
    if (!document || !at.staff || !at.staffMeasure)
        return 0;
    // An endMeasure of 0 means no range has been found yet. A range once found stays in the
    // global, so further toggles cover the same stretch.
    if (gSignRange.endMeasure == 0)
        gSignRange = FindSignRange(document, SignKind::Clef, SignRangeKind::UpToNextChange,
                                   at.staffIndex, at.measureIndex, 0, 0);
    if (gSignRange.notesFound)
    {
        if (view->window)
            win::PostMessage(view->window, kViewClickMessage, 0, 0);
        return 0;
    }
    const int code = ToggledClefCode(at.staffMeasure->Clef(), step);
    if (code < 0)
        return 1;
    SetDocumentModified(document);
    ApplyClefToRange(at.staff, view, at.measureIndex, 0, gSignRange, code, 1, 0, 0);
    RemoveRedundantClefChanges(view, nullptr);
    if (IsPercussionClef(code))
        SetPercussionChannel(at.staff);
    if (at.system)
        UpdateSystemMeasureWidths(at.system, document);
    return 1;
}

void ApplyClefToRange(Staff* staff, ScoreView* view, int measure, int tick, const SignRange& range,
                      int newClef, int transpose, int direction, int semitones)
{
    ScoreDocument* document = staff ? staff->document : nullptr;
    if (!document || newClef < 0 || newClef >= kClefCodeCount || !staff->MeasureAt(measure))
        return;
    int lastTick = -1;
    const int last = LastMeasureOfRange(document, range, &lastTick);
    if (last < measure)
        return;
    // A clef set from the very start of measure 1 goes into cell 0 as well.
    if (measure == 1 && tick == 0)
        if (StaffMeasure* templateCell = staff->MeasureAt(0))
            SetStaffClef(templateCell, newClef);
    // Whole measures take the clef and are re-spelled here; the notes of a
    // measure the range only partly covers are only moved.
    TransposeRange(staff, view, kAllVoicesMask, measure, tick, last, lastTick, newClef, -1,
                   transpose, direction, semitones < 0 ? -semitones : semitones, 0);
    // A partly covered measure keeps its notes' pitches across the clef
    // changes made inside it.
    StaffMeasure* first = staff->MeasureAt(measure);
    const bool firstPartial = tick > 0 || (last == measure && lastTick > 0);
    if (firstPartial)
    {
        // Pitches must be stored before a clef in the measure changes and the notes re-spelled
        // afterwards; in the other order they would be read under the new clef.
        StorePitchesInMeasure(first);
        // When the range starts inside the measure, its opening clef stays and only clef objects
        // from tick onwards change.
        if (tick > 0)
            SetClefObjectsInRange(staff, measure, tick, measure, last == measure ? lastTick : -1,
                                  newClef);
        else
        {
            SetStaffClef(first, newClef);
            SetClefObjectsInRange(staff, measure, 0, measure, lastTick, newClef);
        }
        RespellMeasureFromPitches(first);
    }
    // Null if the range ends in the first measure, which is already done, or has no end tick above
    // 0. For a range from measure 3, tick 240, to measure 5, tick 480, measures 3 and 5 are
    // treated here and 4 is left to TransposeRange.
    StaffMeasure* end = last != measure && lastTick > 0 ? staff->MeasureAt(last) : nullptr;
    if (end)
    {
        StorePitchesInMeasure(end);
        SetStaffClef(end, newClef);
        SetClefObjectsInRange(staff, last, 0, last, lastTick, newClef);
        RespellMeasureFromPitches(end);
    }
}
