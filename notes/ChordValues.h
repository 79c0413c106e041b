#pragma once
// The value and dot commands of notes and rests: doubling or halving a
// chord's value and cycling its dots, with the voice shifted to make room.
#include <cstdint>

class ScoreObject;
class ScoreView;
struct ObjectLocator;

// Set while a value change runs; deleting a rest then leaves a note.
extern std::uint8_t gValueChangeActive;
// The document's "Auto extend measure" editing flag.
constexpr std::uint8_t kAutoExtendMeasure = 0x02;
// The document's "Auto rest" editing flag.
constexpr std::uint8_t kAutoRest = 0x08;
constexpr const char* kNoRoomInMeasure = "No more room in measure.";

// Doubles (delta +1) or halves (delta -1) the value of the object's chord
// in the locator's view; 1 when changed, 0 when not (no staff measure, a
// grace note, a code outside 5-13, or no room).
int ChangeNoteValue(ScoreObject* object, ObjectLocator* locator, int spare, int delta);
// Whether one more dot (three wrap to none) fits: 1 in the voice's room,
// 2 after the measure was lengthened, 0 when not (the prompt is shown).
int CheckRoomForDot(ScoreObject* object, ScoreView* view, int voice);
// One more dot, or none after three or when there is no room, for every
// note of the chord; the later objects of the voice move by the change.
// The new dot count.
int CycleDots(ScoreObject* object, ScoreView* view, int voice);
