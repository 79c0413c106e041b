#pragma once
// Changing a staff's clef: stepping it with the keyboard, the Clef
// Selection dialog's choices, and dropping clef changes that repeat the
// clef already in force.
#include "signs/ClefTable.h"

#include <cstdint>

class ScoreObject;
class ScoreView;

namespace SignCommand
{
constexpr std::uint32_t MoveUp = 42147;
constexpr std::uint32_t MoveDown = 42148;
constexpr std::uint32_t IncreaseValue = 42206;
constexpr std::uint32_t DecreaseValue = 42207;
} // namespace SignCommand

// The score view's click message: a refused step posts it so that it acts
// as a click at the insertion point.
constexpr std::uint32_t kViewClickMessage = 0x8020;

// +1 for Move Up and Increase Value, -1 for Move Down and Decrease Value,
// 0 for any other command.
int ClefCommandStep(std::uint32_t command);

// The order the keyboard steps through; a positive step moves towards its
// start and wraps at both ends.
extern const std::uint8_t kClefToggleOrder[kClefCodeCount];
// The code after a step, or -1 for a code outside the order.
int ToggledClefCode(int code, int step);

// The Clef Selection dialog's scroll bar of a family: the next choice of
// the family up (+1) or down (-1). The other clefs ring 5, 15, 11 in
// either direction, TAB only where tabAllowed (a clef at tick 0 of
// measure 1).
int StepFamilyChoice(ClefFamily family, int choice, int step, bool tabAllowed);

// Steps the clef of the view's staff measure from its measure to the next
// clef change (the kept gSignRange); refused (0) when notes lie there.
int ToggleClef(ScoreView* view, int step);

// Deletes every clef change of the view's staff that equals the clef in
// force before it; 1 when the given object was among them.
int RemoveRedundantClefChanges(ScoreView* view, ScoreObject* object);

// Sets the MIDI channel of the staff's first voice to 10 (9 counting
// from 0), as a percussion clef wants.
class Staff;
void SetPercussionChannel(Staff* staff);

struct SignRange;

// Gives the staff the new clef from (measure, tick) to the end of the
// range and re-spells the notes there so that they keep their pitch
// (direction 0) or move by the semitones up (1) or down (2). The clef
// changes inside a measure at either end are set to it as well; a clef
// change at the start tick should already be attached with the old code.
// At measure 1 and tick 0 the template measure takes the clef too.
void ApplyClefToRange(Staff* staff, ScoreView* view, int measure, int tick, const SignRange& range,
                      int newClef, int transpose, int direction, int semitones);
