/*
 * Turns incoming MIDI channel messages into score edits at the pointer. MidiStepEntry refreshes
 * the view's location, echoes the message and hands it to Dispatch inside one undo step. A key
 * press opens a chord or adds to it, a release closes it and advances the cursor, and the sustain
 * pedal switches the keys to commands. The chord lives in globals between messages, so its first
 * note is looked up again before each use. Cursor and palette actions go through replaceable
 * hooks.
 */
#include "notes/StepEntry.h"

#include "midi/MidiPlayer.h"
#include "midi/StepEntryInput.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/Audition.h"
#include "notes/BeamGroups.h"
#include "notes/EntryCursor.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/Spelling.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "model/UserServices.h"
#include "shell/Options.h"
#include "view/CurrentPage.h"
#include "view/PaletteDefinitions.h"
#include "view/PaletteWindows.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/messages.h"
#include "win/window.h"

std::uint8_t gStepEntryActive = 0;
EntryPosition gStepEntryPosition{};
std::uint8_t gStepEntryChordOpen = 0;
std::uint8_t gStepEntrySustain = 0;
std::int32_t gStepEntryRestMode = 0;
std::int32_t gStepEntryRestCode = 0;

namespace
{
constexpr std::uint8_t kUndoCode1 = 7;
constexpr std::uint8_t kUndoCode2 = 0;
constexpr std::uint8_t kUndoCode3 = 2;
constexpr int kSustainController = 64;
constexpr int kRestModeKey = 48;

// The keys that choose a value while the pedal is down: the Notes palette
// button they press, and the value code of the rest they enter in rest
// mode.
struct PedalKey
{
    int key;
    int button;
    int restCode;
};
// With the pedal down, key 59 presses button 3, or enters a rest of code 10 in rest mode. Keys
// missing from the table, such as 61, do nothing unless they are the rest mode key.
constexpr PedalKey kPedalKeys[] = {
    {55, 1, 12}, {57, 2, 11}, {59, 3, 10}, {60, 4, 9}, {62, 5, 8}, {64, 6, 7},
};

// The hooks are created on first use and returned by reference, so a replacement made through
// StepEntryServices applies to the calls that follow.
StepEntryHooks& Hooks()
{
    static StepEntryHooks hooks = DefaultStepEntryHooks();
    return hooks;
}

// Where the chord's first note was entered: the note is used at the release
// only while that voice still holds it (an undo may have taken it away).
struct ChordPlace
{
    ScoreDocument* document = nullptr;
    int staffIndex = 0;
    int measureIndex = 0;
    int voice = 0;
};
ChordPlace gChordPlace;

// Searches the voice for the remembered pointer and compares addresses only. The pointer may be
// stale, so it must not be dereferenced before it is found in the chain.
TimedObject* ChordNoteIfStillThere()
{
    ScoreObject* note = gStepEntryPosition.object;
    const ChordPlace& at = gChordPlace;
    // The measure is looked up by its indexes each time, so no measure pointer has to outlive an
    // edit.
    StaffMeasure* cell =
        note && at.document ? StaffMeasureAt(at.document, at.staffIndex, at.measureIndex) : nullptr;
    for (ScoreObject* o = cell ? cell->FirstInVoice(at.voice) : nullptr; o; o = o->next)
        if (o == note)
            return static_cast<TimedObject*>(note);
    return nullptr;
}

// The mask keeps the result within 0 to 127.
int DataByte1(win::DWORD message)
{
    return static_cast<int>((message >> 8) & 0x7F);
}

int DataByte2(win::DWORD message)
{
    return static_cast<int>((message >> 16) & 0x7F);
}

// The message goes on unchanged to the current staff's first voice record's
// port, when its device is open.
void EchoToStaff(ScoreView* view, win::DWORD message)
{
    const Staff* staff = view->location.staff;
    if (!staff)
        return;
    // The port comes from record 0 whatever the current voice is.
    const int device = gPlayer.PortDevice(staff->timbres[0][Staff::kTimbrePort]);
    if (gPlayer.DeviceOpen(device))
        gPlayer.SendMidiShort(device, message);
}

void Advance(ScoreView* view, TimedObject* object, int voice)
{
    // The flag is set to 0 afterwards, not to its earlier value, so this must not be called inside
    // a section that still needs it set.
    gStepEntryActive = 1;
    Hooks().advance(view, object, NoteLayoutDuration(object), voice);
    gStepEntryActive = 0;
}

// Any release ends the chord, whichever key it was. Lifting three keys moves the cursor once: the
// first release clears the object, and the other two then find no note.
void CloseChord(ScoreView* view, int voice)
{
    gStepEntryChordOpen = 0;
    if (TimedObject* note = ChordNoteIfStillThere())
        Advance(view, note, voice);
    gStepEntryPosition.object = nullptr;
}

void PedalCommand(ScoreView* view, int key, int voice)
{
    if (key == kRestModeKey)
    {
        gStepEntryRestMode = !gStepEntryRestMode;
        return;
    }
    // A key chooses either a rest to enter at once or a palette value for later notes, depending
    // on the rest mode.
    for (const PedalKey& p : kPedalKeys)
    {
        if (p.key != key)
            continue;
        if (gStepEntryRestMode)
            StepEntryRest(view, p.restCode, voice);
        else
            Hooks().pressNotesButton(p.button);
        return;
    }
}

// The pointer goes to the staff position the key is written at.
void PointAtKey(ScoreView* view, int key)
{
    StaffMeasure* cell = view->location.staffMeasure;
    const Staff* staff = view->location.staff;
    const ScoreSystem* system = view->location.system;
    if (!cell || !staff || !system)
        return;
    // A temporary note receives the spelling, so the score is unchanged while the height is worked
    // out. Only the vertical place comes from it; x stays at the insertion point.
    NoteObject probe;
    SpellMidiKey(cell, cell->Clef(), key, &probe, cell->Key());
    MoveMouseAndLocate(view, view->insertionPoint.x, staff->StepToY(system, probe.staffPosition));
}

void RememberChord(ScoreView* view, TimedObject* note, int voice)
{
    gStepEntryPosition.object = note;
    gStepEntryPosition.tick = note->tick;
    gStepEntryPosition.x = view->insertionPoint.x;
    gStepEntryPosition.code = note->durationCode;
    gStepEntryPosition.dots = note->dots;
    gStepEntryChordOpen = 1;
    // Stored together with the note pointer, because ChordNoteIfStillThere can check that pointer
    // only against this place.
    gChordPlace = {view->document, view->location.staffIndex, view->location.measureIndex, voice};
}

// The first key of a chord: a new chord at the pointer, or, refused, the
// cursor on to the next measure.
void EnterFirstKey(ScoreView* view, int voice)
{
    // Set to -1 before the insertion so that the value of the previous chord is not taken for an
    // open one.
    gStepEntryPosition.code = -1;
    NoteObject prototype;
    ScoreObject* note = prototype.Insert(view, 0, 56, voice);
    if (note && IsNoteOrRest(note))
        RememberChord(view, static_cast<TimedObject*>(note), voice);
    else
        Hooks().nextMeasure(view);
}

void EnterKey(ScoreView* view, int key, int voice)
{
    // Comes before the insertion, which takes its place from the view's pointer and location.
    PointAtKey(view, key);
    gStepEntryActive = 1;
    // A chord whose first note went away (an undo) starts afresh.
    if (gStepEntryChordOpen && !ChordNoteIfStillThere())
        gStepEntryChordOpen = 0;
    if (!gStepEntryChordOpen)
    {
        EnterFirstKey(view, voice);
    }
    else
    {
        NoteObject prototype;
        prototype.Insert(view, 0, 60, voice);
    }
    // Beams are redone after every key while the step entry flag is still set, so the rebeaming
    // also counts as part of the MIDI insertion.
    RebeamAllVoices(view, kGripModeReplace, 1, voice);
    gStepEntryActive = 0;
}

bool IsRelease(int status, int velocity)
{
    // MIDI lets a note-on with velocity 0 stand for a note-off, and many keyboards send releases
    // that way.
    return status == 0x80 || (status == 0x90 && velocity == 0);
}

// The order of the tests matters: a note-on with velocity 0 has to be caught as a release before
// the note-on branches. The channel bits are masked off, so 0x93 is handled like 0x90.
void Dispatch(ScoreView* view, win::DWORD message, int voice)
{
    const int status = static_cast<int>(message & 0xF0);
    const int key = DataByte1(message);
    const int value = DataByte2(message);
    // While the pedal is down a release matches no action, so letting go of a command key does not
    // close a chord or move the cursor.
    if (IsRelease(status, value) && !gStepEntrySustain)
        CloseChord(view, voice);
    else if (status == 0xB0)
    {
        if (key == kSustainController)
            gStepEntrySustain = value != 0;
    }
    else if (status == 0x90 && gStepEntrySustain)
    {
        if (value > 0)
            PedalCommand(view, key, voice);
    }
    else if (status == 0x90)
        EnterKey(view, key, voice);
}

// The pointer's place in the view's window.
win::LPARAM PointerDevicePosition(ScoreView* view)
{
    win::POINT point = view->insertionPoint;
    // The insertion point is in logical coordinates, while a mouse message carries device
    // coordinates, so it is converted when the view's DC can be prepared.
    if (PrepareViewDC(view))
        win::LPtoDP(view->viewDC.attributeDC(), &point, 1);
    return win::MAKELPARAM(point.x, point.y);
}
} // namespace

StepEntryHooks& StepEntryServices()
{
    return Hooks();
}

StepEntryHooks DefaultStepEntryHooks()
{
    StepEntryHooks hooks;
    hooks.advance = AdvanceEntryCursor;
    hooks.nextMeasure = MoveEntryCursorToNextMeasure;
    hooks.pressNotesButton = [](int button) { PressPaletteButton(User().ActiveView(), &gNTool, button); };
    hooks.notesToolActive = [] { return CurrentMainTool() == kNotesButton; };
    return hooks;
}

// Also drops hooks that were installed by a caller, and the remembered chord pointer with its
// place.
void ResetStepEntry()
{
    Hooks() = DefaultStepEntryHooks();
    gStepEntryActive = 0;
    gStepEntryPosition = EntryPosition{};
    gStepEntryChordOpen = 0;
    gStepEntrySustain = 0;
    gStepEntryRestMode = 0;
    gStepEntryRestCode = 0;
    gChordPlace = ChordPlace{};
}

void StepEntryToolPicked(ScoreView* view)
{
    if (gAllowStepEntry)
    {
        // Existing ports are closed before the input is opened, so the order of these two calls
        // must stay.
        gPlayer.CloseAllPorts();
        gPlayer.OpenStepEntryInput();
    }
    if (view)
        AuditionSustain(view->location.staff, 0, ScoreView::CurrentVoice(view));
}

void MidiStepEntry(ScoreView* view, win::HMIDIIN, win::DWORD message)
{
    if (!view || !view->document)
        return;
    const int voice = ScoreView::CurrentVoice(view);
    // The location is refreshed for every message, because the mouse may have moved since the last
    // one and the entry works from that location.
    SetViewLocationAtMouse(view);
    // The key is stored before Dispatch, for the insertion to read. This happens for all messages,
    // so for a pedal message it holds the controller number.
    gStepEntryPosition.key = static_cast<std::uint8_t>(DataByte1(message));
    // When step entry is off or another tool is current, the message is only passed to the thru
    // ports, and no undo step is opened.
    if (!gAllowStepEntry || !Hooks().notesToolActive())
    {
        if (gPlayer.thruPorts != 0)
            gPlayer.SendToPorts(gPlayer.thruPorts, message);
        return;
    }
    EchoToStaff(view, message);
    // Begin and end take the same three codes and enclose everything Dispatch does, so a key's
    // note and its rebeaming belong to one step.
    ScoreView::BeginUndoStep(view, kUndoCode1, kUndoCode2, kUndoCode3);
    Dispatch(view, message, voice);
    ScoreView::EndUndoStep(view, kUndoCode1, kUndoCode2, kUndoCode3);
}

void StepEntryRest(ScoreView* view, int code, int voice)
{
    if (!view)
        return;
    // The code is passed to the insertion through this global and cleared right after it, before
    // the failure check, so a refused rest leaves no value behind.
    gStepEntryRestCode = code;
    RestObject prototype;
    RestObject* rest = prototype.InsertAtMouse(view);
    gStepEntryRestCode = 0;
    if (!rest)
        return;
    Advance(view, rest, voice);
    for (ScoreView* v = ScoreView::NextViewOfDocument(view, nullptr); v;
         v = ScoreView::NextViewOfDocument(view, v))
        v->gripsStale = 1;
    // Posted, not sent, so the button release is handled only after the current message is
    // finished.
    if (view->window)
        win::PostMessage(view->window, win::WM_LBUTTONUP, 0, PointerDevicePosition(view));
}

void StepEntryInputMessage(ScoreView* active, win::WPARAM input, win::LPARAM message)
{
    // Reported even when there is no active view or the message is not a channel message, so it
    // must stay ahead of the test.
    StepEntryMessageTaken();
    win::DWORD midi = 0;
    if (active && StepEntryChannelMessage(static_cast<win::DWORD>(message), &midi))
        MidiStepEntry(active, reinterpret_cast<win::HMIDIIN>(input), midi);
}
