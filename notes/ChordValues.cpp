/*
 * Changes the length of a note, chord or rest inside a measure and moves the rest of its voice to
 * match. Both commands take the same path: work out the ticks gained or lost, let MakeRoom decide
 * whether the voice can take them, write the new value into the chord's notes, then have
 * ShiftAfter move what follows. The old duration must be taken before the notes are written,
 * because the shift starts at the chord's old end. CheckRoomForDot does the room test for
 * CycleDots and can also be called alone.
 */
#include "notes/ChordValues.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"
#include "model/UserServices.h"
#include "view/ObjectLocator.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/window.h"

std::uint8_t gValueChangeActive = 0;

namespace
{
constexpr win::UINT kExclamationBeep = 0x30;

// Works out the length for a code and dot count that the object need not have yet, so a change can
// be measured before it is made. The tuplet data comes from t itself; enclosingTuplet is passed
// whole and also split into its high and low four bits.
int DurationWith(const TimedObject* t, int code, int dots)
{
    return NoteDurationTicks(t->tupletKind, dots, code, t->enclosingTuplet, t->tupletActual,
                             t->tupletNormal, t->enclosingTuplet >> 4, t->enclosingTuplet & 0xf);
}

bool AutoExtend(const ScoreDocument* document)
{
    return document && (document->settings.engravingFlags & kAutoExtendMeasure);
}

void NoRoomPrompt()
{
    User().StatusText(0, kNoRoomInMeasure);
    win::MessageBeep(kExclamationBeep);
}

// 1 when growth ticks fit in the voice, 2 after lengthening the measure,
// 0 with the prompt when they do not.
int MakeRoom(StaffMeasure* staffMeasure, ScoreView* view, int voice, int growth)
{
    // Shortening gives a negative growth, which passes here unless the room left is lower still.
    if (growth <= RoomLeftInVoice(staffMeasure, voice))
        return 1;
    // The room is measured again after the extension, so a measure that could not grow enough
    // still ends in the prompt.
    if (AutoExtend(view->document) && EnsureRoomInVoice(staffMeasure, view, growth, voice) &&
        growth <= RoomLeftInVoice(staffMeasure, voice))
        return 2;
    NoRoomPrompt();
    return 0;
}

// Moves what follows the chord by the change of its length and brings the
// measure's time gaps and the voice chain up to date.
void ShiftAfter(StaffMeasure* staffMeasure, ScoreView* view, int voice, int oldEnd, int change,
                bool lengthened)
{
    if (change)
        staffMeasure->ShiftVoiceTicks(voice, oldEnd, change);
    if (staffMeasure->column)
        staffMeasure->column->RebuildTimeGaps();
    staffMeasure->RepairVoiceChain(voice);
    if (lengthened)
        RepaintViewsSharingPages(view);
    else
        ScoreView::AddInvalidCoords(view, 0, 0, 0, 0, 0);
}

template <typename Apply> void ForChord(ScoreObject* object, Apply apply)
{
    // The next note is looked up after apply has run, so apply must leave the chord's links alone.
    for (ScoreObject* n = FirstChordNote(object); n; n = NextChordNote(n))
        apply(static_cast<TimedObject*>(n));
}
} // namespace

int ChangeNoteValue(ScoreObject* object, ObjectLocator* locator, int, int delta)
{
    ScoreView* view = locator ? locator->view : nullptr;
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure || !IsNoteOrRest(object))
        return 0;
    auto* t = static_cast<TimedObject*>(object);
    if (t->IsGrace())
        return 0;
    // The note's voice becomes the one the view shows and edits.
    if (ScoreView::CurrentVoice(view) != 0 && locator->voice < StaffMeasure::kVoices)
        ScoreView::ShowOnlyVoice(view, locator->voice);
    MarkViewsGripsStale(view->document);
    const int code = t->durationCode + delta;
    if (code < TimedObject::kShortestCode || code > TimedObject::kLongestCode)
        return 0;
    const int voice = VoiceOfObject(staffMeasure, view, object);
    const int oldDuration = DurationWith(t, t->durationCode, t->dots);
    const int growth = DurationWith(t, code, t->dots) - oldDuration;
    // The old message is cleared before the room test, so that a prompt from MakeRoom stays on
    // show.
    User().StatusText(0, "");
    const int room = MakeRoom(staffMeasure, view, voice, growth);
    if (!room)
        return 0;
    SetDocumentModified(view->document);
    // Every note of a chord keeps one value: the voice moves as one.
    ForChord(object, [code](TimedObject* n) { n->durationCode = static_cast<std::uint8_t>(code); });
    ShiftAfter(staffMeasure, view, voice, t->tick + oldDuration, growth, room == 2);
    return 1;
}

int CheckRoomForDot(ScoreObject* object, ScoreView* view, int voice)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure || !IsNoteOrRest(object))
        return 0;
    auto* t = static_cast<TimedObject*>(object);
    const int dots = (t->dots + 1) & 3;
    const int growth =
        DurationWith(t, t->durationCode, dots) - DurationWith(t, t->durationCode, t->dots);
    return MakeRoom(staffMeasure, view, voice, growth);
}

int CycleDots(ScoreObject* object, ScoreView* view, int voice)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure || !IsNoteOrRest(object))
        return 0;
    auto* t = static_cast<TimedObject*>(object);
    const int check = CheckRoomForDot(object, view, voice);
    // From three dots the check tests (3 + 1) & 3 = 0 dots, and the count returns to 0 here. A
    // refused dot gives 0 as well, so a dotted note without room for another loses the dots it
    // had, and the voice closes up by the negative change.
    const int dots = (check == 1 || check == 2) && t->dots < 3 ? t->dots + 1 : 0;
    const int oldDuration = DurationWith(t, t->durationCode, t->dots);
    const int change = DurationWith(t, t->durationCode, dots) - oldDuration;
    // The whole chord takes the dots before the measure is re-timed by it.
    ForChord(object, [dots](TimedObject* n) { n->dots = static_cast<std::uint8_t>(dots); });
    ShiftAfter(staffMeasure, view, voice, t->tick + oldDuration, change, check == 2);
    SetDocumentModified(view->document);
    MarkViewsGripsStale(view->document);
    return dots;
}
