// What the status bar says about a selected note or rest.
#include "model/MeasureTimes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroups.h"
#include "notes/ChordNavigation.h"
#include "notes/KeyNames.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/PercussionLabels.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchOfNote.h"
#include "notes/RestObject.h"
#include "shell/StatusBar.h"
#include "shell/UserInterfaceServices.h"
#include "signs/DynamicMarkingObject.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
// Internal voices 0 to 3 show as 1, 3, 2, 4.
constexpr int kShownVoice[4] = {1, 3, 2, 4};

// Loads string id as a printf pattern and fills in the numbers. A pattern with one number can be
// used as well: printf ignores surplus arguments, so the default b of 0 never shows. The result is
// cut to 159 characters.
std::string Format(int id, int a, int b = 0)
{
    char pattern[128];
    LoadUiString(id, pattern, sizeof pattern);
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// " (actual/normal)", or inside an enclosing tuplet " ((a/n)a/n)"; nothing
// for a note whose tuplet fields give no counts.
std::string TupletText(const TimedObject* object)
{
    const int actual = TupletActual(object);
    const int normal = TupletNormal(object);
    if (!actual || !normal)
        return {};
    char text[48];
    // The enclosing tuplet is written first. A 3/2 inside a 5/4 gives " ((5/4)3/2)", while a 3/2
    // on its own gives " (3/2)". Both outer counts must be nonzero, or only the inner pair is
    // shown.
    const int outerActual = NestedTupletActual(object);
    const int outerNormal = NestedTupletNormal(object);
    if (outerActual && outerNormal)
        std::snprintf(text, sizeof text, " ((%d/%d)%d/%d)", outerActual, outerNormal, actual,
                      normal);
    else
        std::snprintf(text, sizeof text, " (%d/%d)", actual, normal);
    return text;
}
// The volume text of a note: from the dynamic marking that governs it
// (relative: staff + dyna + key velocity; absolute: the dyna itself), or
// staff + key velocity without one.
std::string VolumeText(ScoreDocument* document, const NoteObject* note, const Staff* staff,
                       int staffIndex, int measure, int voice)
{
    const int key = note->velocity;
    // A missing staff record counts as volume 0, so the remaining terms still give a text.
    const int staffVolume = staff ? staff->baseVelocity : 0;
    const GoverningDynamic dynamic =
        FindGoverningDynamic(document, measure, note->tick, staffIndex, voice);
    char pattern[128];
    char text[160];
    if (dynamic.found && dynamic.absolute)
    {
        // An absolute marking sets the volume alone. The key velocity is passed to the pattern for
        // display but not added. A note with hidden sound shows volume 0.
        const int volume = note->soundHidden ? 0 : std::clamp(dynamic.level, 0, 127);
        LoadUiString(1303, pattern, sizeof pattern);
        std::snprintf(text, sizeof text, pattern, volume, volume, key);
        return text;
    }
    if (dynamic.found)
    {
        // A relative marking is one term of a sum held to 0 to 127: level 10, staff 80 and key 50
        // make 140 and show as 127. The pattern then gets the terms in the order staff, marking,
        // key.
        const int volume =
            note->soundHidden ? 0 : std::clamp(dynamic.level + staffVolume + key, 0, 127);
        LoadUiString(1304, pattern, sizeof pattern);
        std::snprintf(text, sizeof text, pattern, volume, staffVolume, dynamic.level, key);
        return text;
    }
    const int volume = note->soundHidden ? 0 : staffVolume + key;
    LoadUiString(1305, pattern, sizeof pattern);
    std::snprintf(text, sizeof text, pattern, volume, staffVolume, key);
    return text;
}

// A repeat sign's group: back through beam groups while the chords are
// repeat signs; true when an ordinary chord is reached.
bool RepeatsAGroup(ScoreObject* note)
{
    // Each turn steps to the chord before the current beam group and then to the first chord of
    // that chord's group, so only first chords are tested. The search fails when no earlier chord
    // is left, and the guard ends it after 4096 steps.
    ScoreObject* chord = FirstChordOfBeam(note);
    for (int guard = 0; chord && guard < 4096; ++guard)
    {
        ScoreObject* before = PreviousChord(chord);
        if (!before)
            return false;
        chord = FirstChordOfBeam(before);
        if (!chord)
            return false;
        // Head kinds up to 12 count as ordinary chords. A higher kind is itself a repeat, so the
        // search goes on to what that one repeats.
        if (static_cast<TimedObject*>(chord)->noteheadKind <= 12)
            return true;
    }
    return false;
}
} // namespace

void NoteObject::DescribeStatus(ScoreView* view)
{
    // Without a view and its document nothing is written, and the bar keeps its present text.
    if (!view || !view->document)
        return;
    ScoreDocument* document = view->document;
    // The view's current voice is only the fallback. When the location has a staff measure, the
    // voice is looked up from the object itself, which may differ.
    int voice = ScoreView::CurrentVoice(view);
    if (view->location.staffMeasure)
        voice = VoiceOfObject(view->location.staffMeasure, view, this);
    // The mask keeps the index inside the four entries: voice 1 shows as 3, and a voice of 5 would
    // read the same entry.
    const int shown = kShownVoice[voice & 3];
    const int staff = view->location.staffIndex;
    const int measure = view->location.measureIndex;

    // Part 2 gets the two delays, then the tie texts for a tie ending here and one starting here.
    // A note in the middle of a chain gets both, in that order.
    std::string ties = Format(108, attackDelay, releaseDelay);
    char tied[32];
    if (EndsTie() && LoadUiString(111, tied, sizeof tied))
        ties += tied;
    if (StartsTie() && LoadUiString(112, tied, sizeof tied))
        ties += tied;
    SetStatusText(2, ties.c_str());

    // textA is built in full here but reaches the bar only in the last branch below. The repeat
    // signs put their own words in part 0.
    std::string textA = crossStaff ? Format(1340, staff, shown) : Format(1359, shown);
    const Staff* staffRecord = document->StaffAt(staff);
    textA += VolumeText(document, this, staffRecord, staff, measure, voice);
    // Only a voice on the drum channel gets the bracketed percussion label, which needs the clef
    // of the staff measure as well as the staff record.
    if (StaffMeasure* cell = view->location.staffMeasure;
        staffRecord && cell && VoiceChannel(staffRecord, voice) == kDrumChannel)
    {
        char label[128] = {};
        StaffPercussionLabel(staffRecord, cell->Clef(), voice, label, sizeof label);
        textA += std::string("  (") + label;
        // The mode is the staff's own (voice 0), whatever the note's voice.
        const int mode = StaffPercussionMode(staffRecord, cell->Clef(), 0);
        if (mode == PercussionModes::General || mode == PercussionModes::Pas)
            if (const char* name = DrumKeyName(NoteMidiKey(cell, this, voice, true)))
                textA += std::string(" ") + name;
        textA += ")";
    }

    std::string textB;
    const int start = NoteStartTick(this, document, staff, measure, voice);
    // The order of these tests matters. A bar repeat counts as one only at tick 0; a one-bar head
    // elsewhere falls through to the group test, whose range includes it. A beat repeat that
    // reaches no ordinary chord is then described as a chord repeat.
    if (noteheadKind == kTwoBarRepeatHead && tick == 0)
    {
        SetStatusText(0, "All Voices");
        textB = "Repeat 2 bars";
    }
    else if (noteheadKind == kOneBarRepeatHead && tick == 0)
    {
        SetStatusText(0, "All Voices");
        textB = "Repeat 1 bar";
    }
    else if (noteheadKind >= kBeatRepeatHead && noteheadKind <= kOneBarRepeatHead &&
             RepeatsAGroup(this))
    {
        SetStatusText(0, "Voice 1 only");
        textB = "Repeat last note group";
    }
    else if (noteheadKind == kBeatRepeatHead)
    {
        SetStatusText(0, "Chord - Voice 1 only");
        textB = Format(110, start, EffectiveNoteDuration(this, document, measure));
    }
    else
    {
        SetStatusText(0, textA.c_str());
        char text[64];
        std::snprintf(text, sizeof text, "Tick %d Length %d", start,
                      GraceNoteTimeShift(this, document, staff, measure, voice));
        textB = text;
    }
    // The accented flag is tested first, so an accented grace note is never called an appoggiatura
    // even if it takes time.
    if (IsGrace())
        textB += graceAccented                              ? " Grace Accented"
                 : GraceNoteTakesTime(this, document) != 0 ? " Grace Appoggiatura"
                                                            : " Grace Unaccented";
    // The grace and tuplet texts are appended after the branches, so they follow a repeat text as
    // well as the tick and length.
    textB += TupletText(this);
    SetStatusText(1, textB.c_str());
    SetViewLocation(view, staff, measure);
}

void RestObject::DescribeStatus(ScoreView* view)
{
    if (!view || !view->document)
        return;
    int voice = ScoreView::CurrentVoice(view);
    if (view->location.staffMeasure)
        voice = VoiceOfObject(view->location.staffMeasure, view, this);
    const int shown = kShownVoice[voice & 3];
    const int staff = view->location.staffIndex;
    const int measure = view->location.measureIndex;
    // A rest on another staff uses the same string as a note there and names the staff. Otherwise
    // rests have their own string.
    const std::string where = crossStaff ? Format(1340, staff, shown) : Format(1360, shown);
    SetStatusText(0, where.c_str());
    // A rest has no delays or ties to show. The blank replaces what an earlier note left in part
    // 2.
    SetStatusText(2, " ");
    const int start = NoteStartTick(this, view->document, staff, measure, voice);
    // A grace rest shows the fixed grace length instead of the duration from its own fields.
    const int length = IsGrace() ? kGraceTicks : NoteDurationOf(this);
    const std::string detail = Format(110, start, length) + TupletText(this);
    SetStatusText(1, detail.c_str());
}
