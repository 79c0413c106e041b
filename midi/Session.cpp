/*
 * Runs a play or record session from the transport command to the restored view afterwards. The
 * commands set flags in gPlayer and gTransport and post a player message; HandlePlayerMessage then
 * does the real work when the message arrives. WM_PLAYER_START leads to StartSession, which checks
 * the settings, resolves the range, prepares the sequencer, queues some measures ahead and starts
 * the timer, and WM_PLAYER_BAR_DONE keeps the queue filled. The stop and end messages lead to
 * RunStopPath, which undoes what the start set up and consumes the positions saved in gTransport.
 * An exception on the way stops the player and saves a changed score.
 */
#include "midi/Session.h"

#include "interchange/MidiExport.h"
#include "midi/ChannelAssignment.h"
#include "midi/MidiMaps.h"
#include "midi/MidiPlayer.h"
#include "midi/MixerWindow.h"
#include "midi/NoteRendering.h"
#include "midi/PerformanceMarks.h"
#include "midi/PlaybackMarker.h"
#include "midi/PlayerMessages.h"
#include "midi/PlayerServices.h"
#include "midi/MidiInput.h"
#include "midi/RecordConversion.h"
#include "midi/Transcription.h"
#include "midi/PlaySettings.h"
#include "midi/Repeats.h"
#include "midi/Sequencer.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "model/ScorePage.h"
#include "render/SpacingSegments.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "shell/CommandState.h"
#include "shell/FileUtilities.h"
#include "shell/Options.h"
#include "notes/TimedObject.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "view/CurrentPage.h"
#include "view/PageBar.h"
#include "view/ScoreViewServices.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>

TransportState gTransport;

namespace {

constexpr int kRecordingStatus = 1605;
constexpr int kCantOpenMidi = 1138;
constexpr int kModeThisPage = 2;
constexpr int kModeRange = 4;
constexpr int kMinTempo = 20;
constexpr int kMaxTempo = 480;
constexpr int kFermataAbove = 216;
constexpr int kFermataBelow = 217;
constexpr int kQueueAhead = 8;
constexpr int kTopStaffMargin = 512;
constexpr int kLayoutAhead = 4;
constexpr int kStartPlaybackButton = 42035;
constexpr int kPauseButton = 42038;
constexpr const char kSessionClass[] = "VelmoraPlayerSession";

// The view that SessionProc passes its messages to, replaced at every call of
// SessionMessageWindow.
ScoreView* gSessionView = nullptr;
// Stands in for a view without a window of its own; created once and reused while it exists.
win::HWND gSessionWindow = nullptr;

ScoreDocument* DocumentOf(ScoreView* view)
{
    return view ? view->document : nullptr;
}

// The range test relies on WM_PLAYER_STOP being the lowest and WM_PLAYER_NOTE_ON the highest of
// the player's messages. Without a session view they go to the default procedure.
win::LRESULT SessionProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message >= WM_PLAYER_STOP && message <= WM_PLAYER_NOTE_ON && gSessionView)
        return HandlePlayerMessage(gSessionView, message, wParam, lParam);
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

// The capture dialog's bar notification: control 3737, code 1026.
constexpr win::WPARAM kCaptureProgressCommand = (1026u << 16) | 3737u;
constexpr win::WPARAM kCaptureStopCommand = 4151;
constexpr win::UINT kCaptureStopDelayMs = 500;

// Timer callback; the dialog's handle travels in the user parameter. It posts rather than sends,
// so the timer does not wait for the dialog.
void PostCaptureStop(win::UINT, win::UINT, win::DWORD_PTR dialog, win::DWORD_PTR, win::DWORD_PTR)
{
    win::PostMessage(reinterpret_cast<win::HWND>(dialog), win::WM_COMMAND, kCaptureStopCommand, 0);
}

// The capture dialog stops its recording a little after the session, so
// that the last notes ring out into it; on the layer's clock, so the fake
// clock of tests drives it too.
void PostCaptureStopLater(win::HWND dialog)
{
    // A result of 0 means that no timer could be set. The stop is then posted at once, or the
    // dialog would go on recording.
    if (win::timeSetEvent(kCaptureStopDelayMs, 1, &PostCaptureStop, reinterpret_cast<win::DWORD_PTR>(dialog),
                          win::TIME_ONESHOT) == 0)
        win::PostMessage(dialog, win::WM_COMMAND, kCaptureStopCommand, 0);
}

// Keeps the player object in memory, so that the timer does not wait for a page to be read back.
// It covers the object itself, not the lists it points to. Locks do not nest: one unlock in
// RunStopPath is enough.
void LockPlayer(bool lock)
{
    // Failure only costs latency: it is ignored.
    if (lock)
        mlock(&gPlayer, sizeof gPlayer);
    else
        munlock(&gPlayer, sizeof gPlayer);
}

// A staff holds a rest or a note other than a grace note in the measure:
// grace notes alone lead into nothing and take no time of their own.
bool MeasureHasNotes(ScoreDocument* document, int measure)
{
    for (int s = 1; s <= document->staffCount; ++s) {
        StaffMeasure* cell = StaffMeasureAt(document, s, measure);
        if (!cell || StaffMeasureIsEmpty(cell))
            continue;
        if (!CellHasOnlyGraceNotes(cell))
            return true;
        // With grace notes alone among the notes, a rest still makes the measure count.
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId != ObjectType::Note)
                    return true;
    }
    return false;
}

void ShowAbort(win::WPARAM code, win::LPARAM value)
{
    char text[256];
    // n is the length of the first line, 22 characters; each detail below is written behind it
    // into the 234 bytes that remain.
    int n = std::snprintf(text, sizeof text, "Playback was aborted!\n");
    if (code == kEndTimerFailed)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                      "Unable to set timer for %d milleseconds\n(System min: %d, max: %d).", static_cast<int>(value),
                      static_cast<int>(gPlayer.timerMin), static_cast<int>(gPlayer.timerMax));
    else if (code == kEndNoMemory)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "Unable to allocate memory.");
    else if (code == kEndFatalError)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "An internal error stopped the player.");
    else
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "Unknown error (%d).",
                      static_cast<int>(code));
    User().Message(text, nullptr, win::MB_OK | win::MB_ICONSTOP);
}

// Calls visit(object, tick) for the objects attached to a staff measure
// and to its notes and rests; those of a note sound at the note's tick.
template <typename Visit> void ForEachAttachment(StaffMeasure* cell, Visit visit)
{
    ObjectList* list = cell->AttachedField();
    // A negative tick counts as the start of the measure.
    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
        visit(o, std::max(0, o->Tick()));
    // The voice ends here at the first object that is neither note nor rest.
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* n = cell->FirstInVoice(v); IsNoteOrRest(n); n = n->next) {
            ObjectList* own = static_cast<TimedObject*>(n)->attached;
            for (ScoreObject* o = own ? own->First() : nullptr; o; o = o->next)
                visit(o, static_cast<int>(static_cast<TimedObject*>(n)->tick));
        }
}

// The measures that lead to the first one, latest first: an ending played
// on an earlier pass than the first measure's ending does not lead to it.
template <typename Visit> void ForEachMeasureBefore(ScoreDocument* document, int first, Visit visit)
{
    first = std::min(first, document->measureCount);
    // Becomes the lowest ending number of the first measure, or stays 0 when it stands in no
    // ending; nothing is skipped then.
    int pass = 0;
    if (const MeasureColumn* own = ColumnAt(document, first))
        for (std::uint8_t r : own->repeatNumbers)
            if (r != 0 && (pass == 0 || r < pass))
                pass = r;
    for (int m = first; m >= 1; --m) {
        const MeasureColumn* column = ColumnAt(document, m);
        if (pass != 0 && m != first && column && column->repeatNumbers[0] != 0) {
            bool earlier = true;
            // Zeros are unused slots. With pass 2, an ending numbered 1 is skipped, while one
            // numbered 1 and 2 is visited, since it was also played on pass 2.
            for (std::uint8_t r : column->repeatNumbers)
                earlier = earlier && (r == 0 || r < pass);
            if (earlier)
                continue;
        }
        // The visitor returns false to end the walk, which is how the searches below stop at the
        // nearest measure with a result.
        if (!visit(m))
            return;
    }
}

// The tempo in force at the first measure: the latest enabled tempo mark
// (in the first measure only one at its very start; fermatas do not count).
void FindStartingState(ScoreDocument* document, int first, int* bpm, int* unit)
{
    *bpm = 0;
    // When no mark is found, bpm stays 0 and unit keeps the caller's value; StartSession then uses
    // the document's tempo.
    ForEachMeasureBefore(document, first, [&](int m) {
        // Shared by all staves of the measure, so the latest mark wins across them. At equal ticks
        // the one visited last wins, that is the one on the higher staff number.
        int latest = -1;
        for (int s = 1; s <= document->staffCount; ++s) {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            ForEachAttachment(cell, [&](ScoreObject* o, int tick) {
                if (o->typeId != ObjectType::TempoMark)
                    return;
                auto* mark = static_cast<MidiSymbolObject*>(o);
                if (!(mark->message.flags & MidiMessage::kEnabled) || mark->glyph == kFermataAbove ||
                    mark->glyph == kFermataBelow || (m == first && tick != 0) || tick < latest)
                    return;
                // The value is raised to at least 1, because 0 would read as no mark found and
                // send the search further back.
                latest = tick;
                *bpm = std::max<int>(mark->message.value, 1);
                *unit = (mark->flags >> 12) & 7;
            });
        }
        return *bpm == 0;
    });
}

// The latest program change before the first measure, per staff, is in
// force for all four voices, with its instrument's transposition.
void ApplyStartingPrograms(ScoreDocument* document, int first)
{
    const int staves = std::min(document->staffCount, kMaxStaves);
    for (int s = 1; s <= staves; ++s) {
        bool found = false;
        // Each staff searches on its own and may end at a different measure. A measure missing on
        // this staff does not end its search.
        ForEachMeasureBefore(document, first, [&](int m) {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                return true;
            int latest = -1;
            ForEachAttachment(cell, [&](ScoreObject* o, int tick) {
                if (o->typeId != ObjectType::MidiEvent)
                    return;
                const MidiMessage& message = static_cast<MidiSymbolObject*>(o)->message;
                // Within one measure the latest change wins, and a later one at the same tick
                // replaces an earlier one. In the first measure a change after tick 0 is left to
                // the sequencer.
                if (!(message.flags & MidiMessage::kEnabled) || message.Kind() != MidiMessage::kKindPatch ||
                    (m == first && tick != 0) || tick < latest)
                    return;
                latest = tick;
                found = true;
                for (SequencerCursor& c : gSequencer.cursors[s]) {
                    c.program = static_cast<std::uint8_t>(message.value & 0x7F);
                    c.bank = message.number;
                    c.programKnown = 1;
                    c.octaveShift = static_cast<std::int8_t>(PatchTransposition(message));
                }
            });
            return !found;
        });
    }
}

// Any nonzero keep value is passed on as 1.
void SilenceAndStopTimer(ScoreView* view, win::LPARAM keep)
{
    gPlayer.StopTimer(view, keep != 0 ? 1 : 0);
}

// Opens an input whose messages go to MidiInCallback; null when it cannot.
win::HMIDIIN OpenSessionInput(MidiPlayer& p, int device)
{
    if (device < 0 || device >= p.inDeviceCount || device >= kMaxMidiInDevices)
        return nullptr;
    win::HMIDIIN handle = nullptr;
    // The callback gets the record staff as its instance value, for the sync input as well as for
    // the recording input.
    if (win::midiInOpen(&handle, static_cast<win::UINT>(device), reinterpret_cast<win::DWORD_PTR>(&MidiInCallback),
                        p.settings.recordStaff, win::CALLBACK_FUNCTION) != win::MMSYSERR_NOERROR)
        return nullptr;
    // Stored in the device table too, where CloseSyncInput later compares it with the handle it
    // opened.
    p.inDevices[device].handle = handle;
    return handle;
}

void ShowCantOpenMidi()
{
    char text[64] = {};
    User().String(kCantOpenMidi, text, sizeof text);
    User().HintBeep(text);
}

// Starts an opened input; false (with the hint) when it does not start.
bool StartSessionInput(MidiPlayer& p, win::HMIDIIN handle)
{
    if (win::midiInStart(handle) != win::MMSYSERR_NOERROR) {
        ShowCantOpenMidi();
        return false;
    }
    // Taken once the input runs, because the driver's time stamps count from midiInStart.
    p.inputStartTime = win::timeGetTime();
    return true;
}

// The recording input, time-stamped from the moment it started; false when
// the session cannot record.
bool StartRecordInput(MidiPlayer& p)
{
    // The input comes first: when it cannot be opened or started, no sync setting is changed and
    // no Start goes out to the ports.
    win::HMIDIIN handle = OpenSessionInput(p, p.settings.recordInputDevice);
    if (!handle) {
        ShowCantOpenMidi();
        return false;
    }
    p.ResetEngineClock();
    if (!StartSessionInput(p, handle))
        return false;
    // As master the session sends the MIDI Start message 0xFA to the sync ports. As slave it
    // follows another clock, so a countdown of its own would put it out of step.
    if (p.settings.recordSyncMode == kSyncMaster) {
        p.settings.slave = 0;
        p.SendToPorts(p.syncPorts, 0xFA);
    } else if (p.settings.recordSyncMode == kSyncSlave) {
        p.settings.slave = 1;
        p.settings.recordCountdown = 0;
    }
    return true;
}

// The slave playback's sync input as it was opened: the settings may
// change before the session stops, and take effect at the next one.
struct OpenedSyncInput
{
    // A device of -1 with a null handle means that no sync input is open.
    int device = -1;
    win::HMIDIIN handle = nullptr;
};
OpenedSyncInput gOpenedSyncInput;

// A playback as master starts the sync ports; as slave it waits for the
// sync input, or plays at once without it when that cannot be opened.
void StartPlaybackSync(MidiPlayer& p)
{
    p.ResetEngineClock();
    if (p.settings.playSyncMode == kSyncMaster) {
        p.settings.slave = 0;
        p.SendToPorts(p.syncPorts, 0xFA);
    } else if (p.settings.playSyncMode == kSyncSlave) {
        // The inputs open so far are closed first, since one of them may be the sync device
        // itself.
        p.CloseMidiInputs();
        win::HMIDIIN handle = OpenSessionInput(p, p.settings.syncInputDevice);
        if (!handle) {
            p.settings.slave = 0;
            return;
        }
        // Noted even if the start below fails, so that the stop path still closes the input.
        gOpenedSyncInput = {p.settings.syncInputDevice, handle};
        // A start failure only shows its hint: the session waits as slave.
        StartSessionInput(p, handle);
        // Set here again because StartSessionInput sets it just on success, and the session goes
        // on as slave either way.
        p.inputStartTime = win::timeGetTime();
        p.settings.slave = 1;
        p.settings.recordCountdown = 0;
    }
}

// Stops, resets and closes the slave playback's sync input, when it is
// still open.
bool CloseSyncInput(MidiPlayer& p)
{
    const OpenedSyncInput opened = gOpenedSyncInput;
    // Forgotten before anything is closed, so that a second call finds nothing and returns false.
    gOpenedSyncInput = {};
    const int device = opened.device;
    // The handle in the table has to be the one opened for this session. If the port was closed or
    // opened again since, it belongs to someone else and is left alone.
    if (device < 0 || device >= kMaxMidiInDevices || !opened.handle || p.inDevices[device].handle != opened.handle)
        return false;
    win::HMIDIIN handle = opened.handle;
    // Stop and reset come before close, because an input that still holds buffers cannot be
    // closed.
    win::midiInStop(handle);
    win::midiInReset(handle);
    win::midiInClose(handle);
    p.inDevices[device].handle = nullptr;
    return true;
}

// Lays out what the document gained past the laid-out end once the view
// has reached it, and appends pages for it.
void ExtendLaidOutEnd(ScoreView* view)
{
    ScoreDocument* document = view->document;
    const int end = gTransport.laidOutEnd;
    // Laying out during playback is put off until the view stands at the last measure laid out so
    // far; the scroll view does without it.
    if (view->scrollView || view->location.measureIndex < end)
        return;
    const int count = document->measureCount;
    if (count > end) {
        // With 20 measures laid out and 30 present, the spacing is reset for 21 to 24. The
        // pagination then runs to the end of the document.
        ResetMeasureSpacing(document, end + 1, std::min(end + kLayoutAhead, count));
        PaginateToEnd(document, view);
        UpdatePageBar(view);
    }
    gTransport.laidOutEnd = count;
}

// Score following: the view turns or scrolls to the playing measure on
// the top staff, and the marker moves there.
void FollowPlayingMeasure(ScoreView* view, int measure)
{
    ScoreDocument* document = view->document;
    ExtendLaidOutEnd(view);
    // The marker is taken off before the view moves, while the fields that describe its place
    // still hold.
    DrawPlaybackMarker(view, false);
    // A system that starts with another staff than the marker's last one
    // moves the top staff to its first.
    ScoreSystem* next = FindSystemOfMeasure(view, measure);
    const int first = next ? next->FirstVisibleStaff(document) : 0;
    if (first >= 1 && gTransport.markerFirstStaff != 0 && first != gTransport.markerFirstStaff)
        gTransport.topStaff = first;
    // Keeps the staff valid even if the session has not set one: 0 becomes 1.
    gTransport.topStaff = std::clamp(gTransport.topStaff, 1, std::max(document->staffCount, 1));
    // The window is painted at once, so that the marker is drawn over the finished picture and not
    // wiped by a later repaint.
    if (ScoreView::ShowMeasure(view, gTransport.topStaff, measure) && view->window)
        win::UpdateWindow(view->window);
    // Read after ShowMeasure, which may have changed the view's system, and set before the marker
    // is drawn at its new place.
    gTransport.markerSystem = view->location.system;
    gTransport.markerFirstStaff = first;
    gTransport.playingMeasure = measure;
    DrawPlaybackMarker(view, true);
}

// Brings a measure into view and makes it the view's current one.
void ShowSessionMeasure(ScoreView* view, int staff, int measure)
{
    const int count = view->document->measureCount;
    // An empty document has no valid range to clamp to.
    if (count < 1)
        return;
    measure = std::clamp(measure, 1, count);
    staff = std::clamp(staff, 1, std::max(view->document->staffCount, 1));
    ScoreView::ShowMeasure(view, staff, measure);
    SetViewLocation(view, staff, measure);
}

// Where the view stands after a session.
void PositionAfterSession(ScoreView* view, bool wasRecording, int lastRecorded)
{
    const MidiPlayer& p = gPlayer;
    // A pause skips the rewind, so that the view can stay where playback stopped. This needs
    // gTransport.startMeasure and rewindStaff, which is why RunStopPath calls it before it clears
    // the transport.
    if (!p.paused && p.autoRewind && gTransport.startMeasure != 0 && (p.followMusic || wasRecording))
        ShowSessionMeasure(view, gTransport.rewindStaff, gTransport.startMeasure);
    else if (wasRecording && !p.autoRewind)
        ShowSessionMeasure(view, p.settings.recordStaff, lastRecorded);
    else if (p.capturing)
        ShowSessionMeasure(view, 1, 1);
}

// The system current at the session's start, when the view still shows
// its page (a page turn or a recording's new layout leave it alone).
void RestoreSessionSystem(ScoreView* view)
{
    ScorePage* page = view->location.page;
    if (view->scrollView || !page || view->location.system == gTransport.savedSystem)
        return;
    // The saved system is just compared by address until it is found on the page. A new layout may
    // have removed it, so it must not be read before that.
    for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next)
        if (o == gTransport.savedSystem) {
            auto* system = static_cast<ScoreSystem*>(o);
            // The view may have moved to another system in the meantime; its measure is pulled
            // into the range of the restored one.
            const int measure = std::clamp(view->location.measureIndex, static_cast<int>(system->firstMeasure),
                                           static_cast<int>(system->lastMeasure));
            SetViewLocationInSystem(view, system, view->location.staffIndex, measure);
            return;
        }
}

} // namespace

// Prefers the view's own window, whose procedure then gets the messages. The view is noted first
// in either case.
win::HWND SessionMessageWindow(ScoreView* view)
{
    gSessionView = view;
    if (view && view->window)
        return view->window;
    if (gSessionWindow && win::IsWindow(gSessionWindow))
        return gSessionWindow;
    static bool registered = false;
    if (!registered) {
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &SessionProc;
        wc.lpszClassName = kSessionClass;
        // A failed registration leaves the flag false, so the next call tries again.
        registered = win::RegisterClass(&wc) != 0;
    }
    gSessionWindow = win::CreateWindow(kSessionClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return gSessionWindow;
}

// Starts with the view's current staff and replaces it with the first staff shown far enough down,
// going system by system from the current one. When none qualifies the current staff stays.
void UpdateTopVisibleStaff(ScoreView* view)
{
    if (!view || !view->document)
        return;
    ScoreDocument* document = view->document;
    gTransport.topStaff = view->location.staffIndex;
    // With the visible area starting at 2000 the limit is 1488, so a staff up to 512 units above
    // the edge still counts as visible.
    const int limit = view->visibleArea.top - kTopStaffMargin;
    for (ScoreObject* o = view->location.system; o && o->typeId == ObjectType::System; o = o->next) {
        auto* system = static_cast<ScoreSystem*>(o);
        for (int s = 1; s <= document->staffCount; ++s)
            if (IsStaffShownInSystem(system, document, s) && StaffTopLineY(system, document, s) > limit) {
                gTransport.topStaff = s;
                return;
            }
    }
}

// Sets firstMeasure, lastMeasure and firstMeasureCopy. The range mode gives the first proposal, a
// start measure of the transport overrides its beginning, and a playback then loses its empty
// measures at the end.
void MidiPlayer::ResolvePlayRange(ScoreView* view)
{
    ScoreDocument* document = DocumentOf(view);
    if (!document)
        return;
    const int count = document->measureCount;
    int first = 1;
    int last = count;
    switch (sessionRange[0]) {
    case kModeThisPage:
        // This mode fixes the beginning alone; it still plays on to the end of the score.
        first = view->location.page ? std::max<int>(view->location.page->firstMeasure, 1) : 1;
        break;
    case kModeRange:
        // The range is stored unsigned, so the cast makes a negative start visible, which then
        // means measure 1.
        first = static_cast<int>(sessionRange[1]) < 0 ? 1 : static_cast<int>(sessionRange[1]);
        last = std::clamp(static_cast<int>(sessionRange[2]), first, count);
        break;
    default:
        break;
    }
    if (!recording) {
        if (transportStartMeasure != 0)
            first = static_cast<int>(transportStartMeasure);
    } else if (recordRange) {
        first = static_cast<int>(sessionRange[1]);
        last = static_cast<int>(sessionRange[2]);
    } else {
        // A recording goes on past the score's end: the document grows.
        last = std::max(document->measureCapacity - kRecordCapacityMargin, 1);
        if (gTransport.recordStartMeasure != 0)
            first = gTransport.recordStartMeasure;
    }
    first = std::max(first, 1);
    // An open recording is left out, because its last measure may lie past the present score end.
    if (!(recording && !recordRange))
        last = std::clamp(last, first, std::max(count, first));
    firstMeasure = first;
    lastMeasure = last;
    firstMeasureCopy = first;
    if (recording)
        return;
    // Stays at the first measure when no measure of the range has notes, so that the range never
    // becomes empty.
    int candidate = first;
    for (int m = last; m >= first; --m)
        if (MeasureHasNotes(document, m)) {
            candidate = m;
            break;
        }
    // Extends the trimmed end to a closing repeat barline behind it. With notes up to 9 and an end
    // repeat on column 12, the last measure becomes 11. The search goes to last + 1, because the
    // barline that closes a measure is held by the next column.
    for (int m = candidate + 1; m <= last + 1; ++m)
        if (MeasureColumn* column = ColumnAt(document, m); column && EndsRepeat(column->barlineByte))
            candidate = m - 1;
    lastMeasure = candidate;
}

// Corrects the recording settings to the staves present, resolves the range and adds the count-in.
// Returns 0 without a document or when CheckRepeatMarks does not let the session go on.
int MidiPlayer::CheckSessionSettings(ScoreView* view)
{
    ScoreDocument* document = DocumentOf(view);
    if (!document)
        return 0;
    const int staves = document->staffCount;
    if (settings.recordStaff == 0 || settings.recordStaff > staves)
        settings.recordStaff = 1;
    // With two staves and record staff 2, the split staff would become 3, which does not exist; a
    // recording in mode 1 then falls back to mode 0 with split staff 1.
    if (settings.splitStaff > staves) {
        settings.splitStaff = static_cast<std::uint8_t>(settings.recordStaff + 1);
        if (settings.splitStaff > staves && settings.recordMode == 1) {
            settings.splitStaff = 1;
            settings.recordMode = 0;
        }
    }
    // Mode 1 needs two different staves.
    if (settings.recordStaff == settings.splitStaff && settings.recordMode == 1)
        settings.recordMode = 0;
    ResolvePlayRange(view);
    settings.metronomeOn = recording ? settings.recordMetronome : playMetronome;
    firstMeasureCopy = firstMeasure;
    const bool countIn = recording ? settings.recordCountdown != 0 : (playCountdown != 0 && !gSequencer.fileExport);
    // The count-in is the measure before the first: starting at 1 it is measure 0, at 5 it is
    // measure 4. firstMeasureCopy keeps the real start, and GenerateStaff plays no notes before
    // it.
    if (countIn)
        firstMeasure = firstMeasure - 1;
    return CheckRepeatMarks(document);
}

// Returns 1 when a session runs, also one that ran before, and 0 when none could be started; the
// caller then runs the stop path. The order matters throughout: settings, then player state,
// cursors, marks and ports, then the queue, and the timer last.
int MidiPlayer::StartSession(ScoreView* view, int resume)
{
    if (playing)
        return 1;
    ScoreDocument* document = DocumentOf(view);
    if (outDeviceCount < 2 || !document)
        return 0;
    ClearNoteRenderingTables();
    timerPeriod = 0;
    // Cleared before the settings are checked, because a leftover export flag would suppress the
    // count-in.
    gSequencer.fileExport = 0;
    // Kept for RunStopPath, which puts the voice mask and the current system back.
    gTransport.savedVoiceMask = view->voiceMask;
    gTransport.savedSystem = view->location.system;
    if (!CheckSessionSettings(view))
        return 0;
    // A kept recording stays for New Transcription until the next recording.
    ResetQueues(recording || gConversion.keptRecord == nullptr);
    if (recording) {
        // Dropped here because ResetQueues has just been told to release the records as well.
        gConversion.keptRecord = nullptr;
        ReserveRecordNodes(kRecordReserveNodes);
        const int staff = std::clamp<int>(settings.recordStaff, 1, document->staffCount);
        settings.recordStaff = static_cast<std::uint8_t>(staff);
        if (Staff* s = document->StaffAt(staff)) {
            // The masks limit the port to 0 to 7 and the channel to 0 to 15.
            settings.recordPort = s->timbres[0][Staff::kTimbrePort] & 7;
            settings.recordDevice = static_cast<std::uint8_t>(PortDevice(settings.recordPort));
            settings.recordChannel = s->timbres[0][Staff::kTimbreChannel] & 0xF;
        }
    }
    ReleaseSysExBuffers();
    LockPlayer(true);
    gPlayerBusy = 1;
    // The engine stays off until everything below is in place, and is enabled right before the
    // timer starts.
    settings.engineEnabled = 0;
    keepRecords = keepMidi;
    messageWindow = SessionMessageWindow(view);
    staffCount = static_cast<std::uint8_t>(std::min(document->staffCount, kMaxStaves));
    // The player counts staves from 1, the document's arrays from 0.
    for (int s = 1; s <= staffCount; ++s) {
        staffMute[s] = document->staffMute[s - 1];
        staffSolo[s] = document->staffSolo[s - 1];
        staffVelocityOffset[s] = document->mixerLevels[s - 1];
    }
    clockOut = 0;
    settings.slave = 0;
    const std::uint8_t sync = recording ? settings.recordSyncMode : settings.playSyncMode;
    if (sync == kSyncMaster) {
        clockOut = 1;
    } else if (sync == kSyncSlave) {
        settings.slave = 1;
        settings.recordCountdown = 0;
    }
    externalStartSeen = 0;
    const int rtc = RtcFrequency(document);
    controllerStep = ControllerStepOf(rtc);
    defaultVelocity = static_cast<std::uint8_t>(DefaultChannelVolume(document));
    // A mixer set up with its own choice keeps it.
    if (const MixerWindow* mixer = FirstMixer(view); mixer && mixer->ownChoice) {
        zuviZura = mixer->choiceZuviZura;
        fixedVelocity = mixer->choiceFixedVelocity;
    } else {
        zuviZura = PlayFlagSet(document, PlayFlag::kZuviZura) ? 1 : 0;
        fixedVelocity = PlayFlag2Set(document, PlayFlag2::kFixedVelocity) ? 1 : 0;
    }
    additionalVelocity = static_cast<std::int8_t>(AdditionalVelocity(document));
    tempoQuarters = static_cast<std::uint32_t>(std::clamp<int>(document->settings.tempo, kMinTempo, kMaxTempo));
    // Has to run before the queue is filled, since ApplyRepeatsAndJumps uses these marks at each
    // measure of a playback.
    AnalyzeRepeatsAndJumps(document);
    int bpm = 0, unit = 1;
    // Searches from the real start and not from the count-in measure, so that a mark at the very
    // start of the first measure counts.
    FindStartingState(document, std::max(firstMeasureCopy, 1), &bpm, &unit);
    queue.head = queue.tail = nullptr;
    tempoList.head = tempoList.tail = nullptr;
    lastQueuedTime = 0;
    ResetSequencerCursors(firstMeasure);
    // Follows ResetSequencerCursors, which would wipe the programs set here.
    ApplyStartingPrograms(document, std::max(firstMeasureCopy, 1));
    PrepareSequencer(view);
    // A tempo mark in force at the start overrides the document's tempo.
    if (bpm > 0) {
        tempoQuarters = static_cast<std::uint32_t>(bpm);
        tempo = TempoToTicks(bpm, unit);
    } else {
        tempo = TempoToTicks(static_cast<int>(tempoQuarters), 1);
    }
    NotifyViewMixersTempo(view, static_cast<int>(tempoQuarters));
    OpenSessionPorts();
    // Measure 0 serves as a count-in and has no length of its own, so it borrows that of measure
    // 1. Otherwise the count-in and the first measure would begin at the same tick.
    if (MeasureColumn* count = ColumnAt(document, 0)) {
        if (MeasureColumn* one = ColumnAt(document, 1))
            count->playingLength = one->PlayingLength();
    }
    // Left set from the last session, this would keep FillEventQueue from generating anything.
    gSequencer.exhausted = 0;
    // A first measure below 0 would wrap in the unsigned readout.
    readoutMeasure = static_cast<std::uint16_t>(std::max(firstMeasure, 0));
    view->voiceMask = gTransport.savedVoiceMask;
    gSequencer.firstStaff = 1;
    gSequencer.lastStaff = staffCount;
    // The handle is kept across sessions once it is set. Otherwise the device is opened unless it
    // already is, and its handle is shared.
    if (metronomeHandle == nullptr) {
        const int device = settings.metronomeDevice;
        if (device > 0 && device < outDeviceCount && !DeviceOpen(device))
            OpenMidiOutPort(device);
        if (device >= 0 && device < kMaxMidiOutDevices)
            metronomeHandle = static_cast<win::HMIDIOUT>(outDevices[device].handle);
    }
    if (zuviZura)
        AssignEasyMidiChannels(document, 1);
    SetUpSessionChannels(document);
    // Builds a lead of up to eight measures before the timer starts. When the score ends earlier,
    // the remaining calls return without generating.
    for (int i = 0; i < kQueueAhead; ++i)
        FillEventQueue(view);
    if (recording) {
        gConversion.voice = ScoreView::CurrentVoice(view);
        // The placement is reset before the tracks are initialised, and both happen before the
        // input starts delivering.
        ResetRecordPlacement();
        // The recording replaces what its voice held in the measures it fills.
        ClearRecordRange(view);
        InitRecordTracks(view);
        gConversion.staff = settings.recordStaff;
        recordList.head = recordList.tail = nullptr;
        CloseMidiInputs();
        if (!StartRecordInput(*this)) {
            // Sent while recording is still set, so the stop path treats it as a recording. The
            // caller runs the stop path a second time, which then finds gTransport.stopped set and
            // just checks the timer.
            SendPlayerMessage(ScoreViewWindow(view), WM_PLAYER_STOP, kStopCode, 0);
            return 0;
        }
    } else {
        StartPlaybackSync(*this);
    }
    // Both flags are set before the timer starts, so that its first tick finds a running session.
    settings.engineEnabled = 1;
    playing = 1;
    if (StartTimer(view, resume)) {
        return 1;
    }
    // Without a timer nothing would ever play the queue. The flags are withdrawn before the caller
    // runs the stop path.
    settings.engineEnabled = 0;
    recording = 0;
    running = 0;
    paused = 0;
    playing = 0;
    return 0;
}

// Prepares the view and posts the start message. StartSession runs when that message is handled,
// not during this call.
void MidiPlayer::BeginSession(ScoreView* view, int mode)
{
    if (view && view->document && view->gripsStale) {
        // Refreshing the grips may move the view's location, so it is saved around the call.
        ViewLocation saved;
        SaveViewLocation(&saved, view);
        ScoreView::RefreshPageGrips(view, 1);
        RestoreViewLocation(&saved);
    }
    for (auto& table : staffRecordTables)
        std::fill(std::begin(table), std::end(table), std::uint8_t{0});
    // Set before the message is handled, so that a command given in between already sees a session
    // and stops it instead of starting a second one.
    running = 1;
    owningViewWindow = SessionMessageWindow(view);
    if (view && view->document)
        UpdatePageBar(view);
    // Lets RunStopPath do its full work again for the new session.
    gTransport.stopped = 0;
    PostPlayerMessage(owningViewWindow, WM_PLAYER_START, 400, mode);
    char text[64] = {};
    if (!recording && settings.playSyncMode == kSyncSlave)
        User().StatusText(0, "Waiting for Master...");
    else if (recording) {
        if (settings.recordSyncMode == kSyncSlave)
            User().StatusText(0, "Waiting for Master...");
        else {
            User().String(kRecordingStatus, text, sizeof text);
            User().StatusText(0, text);
        }
    }
}

// Leads to one of three actions: an armed recording starts, a running recording is stopped, and
// otherwise playback begins. A fresh start takes the saved range; after a pause the range starts
// at the current page.
void MidiPlayer::StartPlayback(ScoreView* view)
{
    const bool wasPaused = paused != 0;
    User().StatusText(1, "");
    if (!wasPaused) {
        std::copy(std::begin(savedRange), std::end(savedRange), sessionRange);
        gTransport.resumeMeasure = static_cast<int>(savedRange[1]);
        gTransport.startMeasure = static_cast<std::uint16_t>(savedRange[1]);
    } else {
        sessionRange[0] = kModeThisPage;
    }
    paused = 0;
    gTransport.topStaff = 1;
    if (gTransport.recordArmed) {
        StartRecording(view);
    } else if (recording) {
        // Play pressed during a recording ends it and starts nothing.
        running = 0;
        PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, 0);
    } else {
        BeginSession(view, wasPaused ? 1 : 0);
        if (gTransport.topStaff == 0)
            gTransport.topStaff = 1;
    }
    SetTransportButton(kStartPlaybackButton, true);
    ScoreView::BringToFront(view);
    UpdateCommandState(view);
}

// Stops the sync ports and closes the inputs first, even when no recording is armed; the rest
// needs the armed state.
void MidiPlayer::StartRecording(ScoreView* view)
{
    if (syncPorts != 0)
        SendToPorts(syncPorts, 0xFC);
    CloseMidiInputs();
    User().StatusText(0, "");
    if (!gTransport.recordArmed)
        return;
    ScoreDocument* document = DocumentOf(view);
    ScoreDocument::BeginUndoStep(document, view, 1, 61, 6);
    // The whole recording is one undo step: steps begun inside it are
    // suspended until the after-recording pass ends this one.
    if (document && document->pool) {
        // The old value is kept rather than taken as 0, so that an outer suspension can be put
        // back.
        gRecordingUndoSuspended = document->pool->undoSuspended;
        document->pool->undoSuspended = 1;
    }
    gConversion.transcribing = 0;
    // Set before BeginSession, because both the status text and StartSession depend on it.
    recording = 1;
    SetDocumentModified(document);
    // 0 leaves the start to the session range; any other value overrides it in ResolvePlayRange.
    gTransport.recordStartMeasure = transportStartMeasure != 0 ? view->location.measureIndex : 0;
    BeginSession(view, 0);
}

// One command for both directions: it pauses while a session runs and resumes otherwise.
void MidiPlayer::PausePlayback(ScoreView* view)
{
    if (running) {
        paused = 1;
        if (IsTransportButtonChecked(kStartPlaybackButton))
            SetTransportButton(kPauseButton, true);
        // Read before the stop message is handled, since RunStopPath sets playingMeasure to -1.
        gTransport.resumeMeasure = gTransport.playingMeasure;
        running = 0;
        // The final 1 reaches StopTimer as its keep flag; the other stops in these commands pass
        // 0.
        PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, 1);
        NotifyViewMixers(view, kMixerSessionPaused);
        ScoreView::BringToFront(view);
        UpdateCommandState(view);
        return;
    }
    paused = 0;
    SetTransportButton(kPauseButton, false);
    ScoreView::BringToFront(view);
    UpdateCommandState(view);
    ScoreDocument* document = DocumentOf(view);
    sessionRange[0] = kModeRange;
    // playingMeasure is -1 unless the view followed the music, so the resume measure can be below
    // 1 and is raised to it.
    sessionRange[1] = static_cast<std::uint32_t>(std::max(gTransport.resumeMeasure, 1));
    sessionRange[2] = static_cast<std::uint32_t>(document ? document->measureCount : 1);
    // ResolvePlayRange gives this value precedence, so it has to agree with the range above.
    transportStartMeasure = sessionRange[1];
    if (recording) {
        PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, 0);
        return;
    }
    BeginSession(view, 1);
    if (gTransport.topStaff == 0)
        gTransport.topStaff = 1;
}

// Clears the flags at once; the session itself ends when the posted message is handled. With
// paused cleared, the view is allowed to rewind then.
void MidiPlayer::StopPlayback(ScoreView* view)
{
    paused = 0;
    running = 0;
    PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, 0);
    gTransport.recordArmed = 0;
    User().StatusText(1, "");
    ResetTransportButtons(view);
    ScoreView::BringToFront(view);
}

// Unlike StopPlayback it leaves the pause state, the armed recording and the transport buttons
// alone.
void MidiPlayer::StopForCapture(ScoreView*, int keepElapsed)
{
    running = 0;
    PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, keepElapsed);
}

// Acts on the present state: an armed recording is started or stopped, a running playback is
// stopped, and an idle player plays from the view's current measure.
void MidiPlayer::TogglePlayRecord(ScoreView* view)
{
    ScoreDocument* document = DocumentOf(view);
    const int here = view ? std::max(view->location.measureIndex, 1) : 1;
    if (gTransport.recordArmed) {
        paused = 0;
        if (!running) {
            gTransport.startMeasure = static_cast<std::uint16_t>(here);
            StartRecording(view);
        } else {
            // With no start measure the view does not rewind after the recording.
            gTransport.startMeasure = 0;
            running = 0;
            PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, 0);
            gTransport.recordArmed = 0;
        }
        UpdateCommandState(view);
        return;
    }
    if (running) {
        paused = 0;
        // A recording that is running without being armed goes on; just the pause flag is cleared.
        if (!recording) {
            running = 0;
            PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, 0);
            ResetTransportButtons(view);
            transportStartMeasure = 0;
        }
        UpdateCommandState(view);
        return;
    }
    paused = 0;
    // A start measure already chosen is kept, and with it the top staff.
    if (gTransport.startMeasure == 0) {
        gTransport.startMeasure = static_cast<std::uint16_t>(here);
        UpdateTopVisibleStaff(view);
    }
    SetTransportButton(kStartPlaybackButton, true);
    SetTransportButton(kPauseButton, false);
    sessionRange[0] = kModeRange;
    sessionRange[1] = static_cast<std::uint32_t>(here);
    sessionRange[2] = static_cast<std::uint32_t>(document ? document->measureCount : here);
    gTransport.resumeMeasure = gTransport.startMeasure;
    // Takes precedence over the range above, so a start measure chosen earlier wins over the
    // current one.
    transportStartMeasure = gTransport.startMeasure;
    // Together with the start measure, this is where the view returns to after an automatic
    // rewind.
    gTransport.rewindStaff = gTransport.topStaff;
    if (recording) {
        PostPlayerMessage(owningViewWindow, WM_PLAYER_STOP, kStopCode, 0);
    } else {
        BeginSession(view, 0);
        if (gTransport.topStaff == 0)
            gTransport.topStaff = 1;
    }
    UpdateCommandState(view);
}

// Ends a session, whether it was stopped, ran out or failed to start. The steps that depend on the
// playing and recording flags come before these are cleared, and the view is positioned before the
// transport's start values are reset.
void RunStopPath(ScoreView* view, win::UINT, win::WPARAM wParam, win::LPARAM lParam)
{
    MidiPlayer& p = gPlayer;
    if (gTransport.stopped) {
        // A failed start already stopped this session; only the timer is checked.
        SilenceAndStopTimer(view, lParam);
        return;
    }
    // Set before the work begins, so that a stop message handled in the middle of it does not run
    // the path twice.
    gTransport.stopped = 1;
    SilenceAndStopTimer(view, lParam);
    if (p.recording)
        User().StatusText(0, "Recording Stopped");
    else if (p.playing)
        User().StatusText(0, "Playback Stopped");
    p.externalStartSeen = 0;
    p.settings.engineEnabled = 0;
    p.keepRecords = 0;
    gTransport.recordArmed = 0;
    LockPlayer(false);
    ReleaseSysExBuffers();
    if (p.playing)
        p.SilenceNotes(view, 0);
    const std::uint8_t sync = p.recording ? p.settings.recordSyncMode : p.settings.playSyncMode;
    if (sync == kSyncMaster && p.syncPorts != 0)
        p.SendToPorts(p.syncPorts, 0xFC);
    // The step-entry input closed for the sync input opens again.
    if (!p.recording && CloseSyncInput(p))
        p.OpenStepEntryInput();
    p.settings.slave = 0;
    // Kept in a local, because the flag is cleared below and the last steps still need the answer.
    const bool wasRecording = p.recording != 0;
    int lastRecorded = 1;
    if (wasRecording) {
        // The inputs close first, so that nothing more arrives while the recording is finished.
        p.CloseMidiInputs();
        // Noted for a later transcription of the kept recording, before the player's range can
        // change.
        gConversion.keptFirstMeasure = p.firstMeasureCopy;
        gConversion.keptStreamMeasure = p.firstMeasure;
        gConversion.keptLastMeasure = p.lastMeasure;
        FinishRecording(view);
        lastRecorded = gStaffTracks[std::clamp<int>(p.settings.recordStaff, 1, kStaffTracks - 1)].measure;
        p.transportStartMeasure = static_cast<std::uint32_t>(std::max(p.firstMeasure, 0));
    }
    p.recordList.head = p.recordList.tail = nullptr;
    // Comes after FinishRecording, which still works on the recorded events.
    p.ResetQueues(!p.keepMidi);
    // The kept recording lives in the record pool just released.
    if (!p.keepMidi)
        gConversion.keptRecord = nullptr;
    ClearSequencerLists();
    // The marker is removed while playingMeasure still tells that there is one; the next line
    // forgets it.
    if (view && !wasRecording && p.followMusic && gTransport.playingMeasure > 0)
        DrawPlaybackMarker(view, false);
    gTransport.playingMeasure = -1;
    if (view && view->document)
        PositionAfterSession(view, wasRecording, lastRecorded);
    p.transportStartMeasure = 0;
    gTransport.startMeasure = 0;
    gTransport.topStaff = 0;
    gTransport.recordStartMeasure = 0;
    if (view && view->document) {
        view->voiceMask = gTransport.savedVoiceMask;
        // Follows PositionAfterSession, because it depends on the page the view ends up on.
        RestoreSessionSystem(view);
    }
    p.playing = 0;
    p.recording = 0;
    p.running = 0;
    gPlayerBusy = 0;
    // During a pause the buttons keep their state, so that the pause button still shows it.
    if (!IsPausePressed())
        ResetTransportButtons(view);
    else
        UpdateCommandState(view);
    if (view && view->document) {
        view->gripsStale = 1;
        MarkViewsGripsStale(view->document);
        if (!p.paused)
            UpdatePageBar(view);
    }
    // The step-entry input closed for the recording opens again.
    if (wasRecording)
        p.OpenStepEntryInput();
    // The route pointers are dropped before the loaded maps are freed, so that no port refers to a
    // map that is gone.
    for (int d = 0; d < kMaxMidiOutDevices; ++d)
        p.outDevices[d].routeList = nullptr;
    for (MidiInPort& in : p.inDevices)
        in.routeData = nullptr;
    FreeLoadedMaps();
    if (p.capturing && p.captureDialog)
        PostCaptureStopLater(p.captureDialog);
    for (MixerWindow* mixer = FirstMixer(view); mixer; mixer = mixer->next)
        MixerWindow::NotifyStopped(mixer);
    // Codes from 10000 up report a failure, with lParam as its detail; an ordinary stop shows no
    // box. It comes last, when the session is already taken down.
    if (wParam >= 10000)
        ShowAbort(wParam, lParam);
}

namespace {
// Handles the player's messages on the window's side. Those it does not know go on to
// HandleRecordMessage.
win::LRESULT DispatchPlayerMessage(ScoreView* view, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    MidiPlayer& p = gPlayer;
    switch (message) {
    case WM_PLAYER_START: {
        gTransport.savedVoiceMask = view ? view->voiceMask : 1;
        gTransport.markerSystem = nullptr;
        gTransport.markerFirstStaff = 0;
        gTransport.playingMeasure = -1;
        gTransport.laidOutEnd = view && view->document ? view->document->measureCount : 0;
        gTransport.sessionStartTime = win::timeGetTime();
        SeedLooseRandom(gTransport.sessionStartTime);
        // Removes what an export or an earlier session left, before StartSession builds the lists
        // anew.
        ClearSequencerLists();
        gTransport.stopped = 0;
        // A failed start goes through the stop path too, so that the lock, the busy flag and the
        // buttons do not stay behind.
        if (!p.StartSession(view, static_cast<int>(wParam)))
            RunStopPath(view, WM_PLAYER_STOP, kStopCode, 0);
        else
            NotifyViewMixers(view, kMixerSessionStarted);
        return 0;
    }
    case WM_PLAYER_BAR_DONE:
        if (p.capturing && p.captureDialog)
            win::PostMessage(p.captureDialog, win::WM_COMMAND, kCaptureProgressCommand,
                             static_cast<win::LPARAM>(wParam & 0xFFFF));
        if (!p.followMusic && !gShowPlaybackLoc && view)
            ShowMeasureBeat(1, p.readoutMeasure, view->document);
        // A message can still arrive after the session has ended. The timer is then stopped and
        // nothing is queued.
        if (!p.playing) {
            p.StopTimer(view, 0);
            return 0;
        }
        // Adds the next measure, which keeps up the lead that StartSession built.
        FillEventQueue(view);
        // tempo counts in steps of 1/1024: a value of 122880 reads as 120. The mixers are told
        // when the whole number differs from the session's starting tempo.
        if (!p.recording && p.tempo / 1024 != static_cast<std::int32_t>(p.tempoQuarters))
            NotifyViewMixersTempo(view, static_cast<int>(p.tempo / 1024));
        return HandleRecordMessage(view, message, wParam, lParam);
    case WM_PLAYER_MEASURE: {
        const int m = static_cast<int>(wParam & 0xFFFF);
        p.readoutMeasure = static_cast<std::uint16_t>(m);
        if (view && view->document)
            ShowMeasureBeat(std::max(view->location.staffIndex, 1), m, view->document);
        // A recording does not move the view here, and a measure past the score's end has nothing
        // to show.
        if (p.followMusic && !p.recording && view && view->document && m <= view->document->measureCount)
            FollowPlayingMeasure(view, m);
        return 0;
    }
    // Taken here without effect, so that it does not reach the record handler.
    case 0x800A:
        return 0;
    case WM_PLAYER_TEMPO:
        NotifyViewMixersTempo(view, static_cast<int>(p.tempo / 1024));
        return 0;
    case WM_PLAYER_SAVE_MIDI:
        ExportMidiFile(view);
        return 0;
    case WM_PLAYER_STOP:
    case WM_PLAYER_END:
        RunStopPath(view, message, wParam, lParam);
        return 0;
    default:
        return HandleRecordMessage(view, message, wParam, lParam);
    }
}

// After a fatal error the player stops where it stands: its stop path when
// that still runs, and in any case no timer and no session left.
void StopAfterFatalError(ScoreView* view)
{
    MidiPlayer& p = gPlayer;
    // The stop path may throw as well, for the same reason as the first error. The timer is
    // therefore stopped again in a block of its own.
    try {
        RunStopPath(view, WM_PLAYER_STOP, kStopCode, 0);
    } catch (...) {
    }
    try {
        p.StopTimer(view, 0);
    } catch (...) {
    }
    // Set by hand, because the stop path may have ended before it reached its own resets.
    p.playing = 0;
    p.recording = 0;
    p.running = 0;
    p.paused = 0;
    gPlayerBusy = 0;
}
} // namespace

// The player's fatal path: an error that escapes the handling of one of
// its messages (its lists running out of memory, say) stops the player, a
// changed score gets its emergency copy, and the user is told.
win::LRESULT HandlePlayerMessage(ScoreView* view, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    try {
        return DispatchPlayerMessage(view, message, wParam, lParam);
    } catch (...) {
    }
    // The player is stopped first, so that no timer and no session is active while the score is
    // saved and the box is open.
    StopAfterFatalError(view);
    ScoreDocument* document = DocumentOf(view);
    // A score without changes needs no copy.
    if (document && document->pool && document->pool->changeCount != 0)
        EmergencySave(view);
    ShowAbort(kEndFatalError, 0);
    return 0;
}
