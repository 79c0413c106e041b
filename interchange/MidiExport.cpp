/*
 * Writes a score as a MIDI file by letting the playback sequencer generate its events one staff at
 * a time and turning the queued events into file events. ExportMidiFile asks for the name and
 * passes it on by extension; ExportMidiToPath runs the export, calling PrepareTrack, ConvertQueue
 * and FinishTrack for each track. The helpers share gExport, whose write failure flag stays set
 * once raised. The player is borrowed for the job, so it must be idle, and the settings kept in
 * SavedPlayer are put back at the end.
 */
#include "interchange/MidiExport.h"

#include "interchange/InterchangeMessages.h"
#include "interchange/InterchangeState.h"
#include "interchange/MidiFile.h"
#include "interchange/NiffExport.h"
#include "midi/MidiPlayer.h"
#include "midi/Repeats.h"
#include "midi/Sequencer.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScoreTitles.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Options.h"
#include "shell/ProgramCursors.h"
#include "view/ScoreView.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/files.h"
#include "win/resource.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int kExportTitleString = 21;
constexpr int kExportTypesString = 16;
constexpr int kStaffString = 300;
constexpr int kOkString = 1006;
constexpr int kCantWriteString = 1165;
constexpr int kTrackString = 1166;
constexpr std::size_t kExportPathSize = 520;
// Event times go into the file unscaled, so this must match the unit the sequencer counts in.
constexpr int kDivision = 1024;
constexpr int kPlayAllMode = 0;
// Time-signature bytes 3 and 4: MIDI clocks per click, 32nds per quarter.
constexpr std::uint8_t kClocksPerClick = 12;
constexpr std::uint8_t kThirtySecondsPerQuarter = 8;
constexpr std::uint16_t kMinorKeyBit = 0x1000;
// Keys count from 7, the signature without accidentals: 9 is two sharps, 4 is three flats.
constexpr int kKeyCentre = 7;

enum MetaType : std::uint8_t
{
    kMetaText = 0x01,
    kMetaCopyright = 0x02,
    kMetaTrackName = 0x03,
    kMetaInstrument = 0x04,
    kMetaTempo = 0x51,
    kMetaTimeSignature = 0x58,
    kMetaKeySignature = 0x59,
};

// Shared by ExportMidiFile, which fills it, and the dialog hook, which shows it and takes the
// user's changes back.
ScoreTitles gExportTitles;

// The state of one export.
struct ExportState
{
    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    MidiFile* file = nullptr;
    MidiTrack* track = nullptr;
    int staff = 0;
    // Time of the last event written to the current track, from which the next delta is measured.
    std::int32_t lastTime = 0;
    int lastKey = kKeyCentre;
    // Beats and shift start at 0, which no written signature has together, so the first real time
    // signature differs and is written.
    int lastBeats = 0;
    int lastShift = 0;
    int tracksDone = 0;
    bool writeFailed = false;
};

ExportState gExport;

// What the export changes in the player for its duration.
struct SavedPlayer
{
    std::uint8_t mute[kStaffSlots] = {};
    std::uint8_t solo[kStaffSlots] = {};
    std::int8_t velocity[kStaffSlots] = {};
    std::int8_t masterVelocity = 0;
    std::uint32_t rangeMode = 0;
    std::uint32_t startMeasure = 0;
    std::uint32_t tempoQuarters = 0;
    win::HWND messageWindow = nullptr;

    // Must run before the export changes the player. A setting added here needs its line in
    // Restore as well, or it would not come back.
    void Take()
    {
        for (int s = 0; s < kStaffSlots; ++s) {
            mute[s] = gPlayer.staffMute[s];
            solo[s] = gPlayer.staffSolo[s];
            velocity[s] = gPlayer.staffVelocityOffset[s];
        }
        masterVelocity = gPlayer.additionalVelocity;
        rangeMode = gPlayer.sessionRange[0];
        startMeasure = gPlayer.transportStartMeasure;
        tempoQuarters = gPlayer.tempoQuarters;
        messageWindow = gPlayer.messageWindow;
    }
    void Restore() const
    {
        for (int s = 0; s < kStaffSlots; ++s) {
            gPlayer.staffMute[s] = mute[s];
            gPlayer.staffSolo[s] = solo[s];
            gPlayer.staffVelocityOffset[s] = velocity[s];
        }
        gPlayer.additionalVelocity = masterVelocity;
        gPlayer.sessionRange[0] = rangeMode;
        gPlayer.transportStartMeasure = startMeasure;
        gPlayer.tempoQuarters = tempoQuarters;
        gPlayer.messageWindow = messageWindow;
    }
};

std::string UiString(int id)
{
    char text[256] = {};
    User().String(id, text, sizeof text);
    return text;
}

void ShowExportMessage(const char* text)
{
    User().Message(text, UiString(kStrExportMidiFile).c_str(), win::MB_OK);
}

// Both event writers pass their result through here. One negative result marks the whole export as
// failed, even where a caller ignores the returned value.
bool Wrote(int result)
{
    if (result < 0)
        gExport.writeFailed = true;
    return result >= 0;
}

bool Meta(std::uint8_t type, std::uint32_t delta, const void* data, std::uint32_t length)
{
    return Wrote(WriteMidiMetaEvent(gExport.track, type, delta, static_cast<const std::uint8_t*>(data), length));
}

bool MetaText(std::uint8_t type, const char* text)
{
    return Meta(type, 0, text, static_cast<std::uint32_t>(std::strlen(text)));
}

bool Event(std::uint32_t delta, const std::uint8_t* bytes, std::uint32_t count)
{
    return Wrote(WriteMidiEvent(gExport.track, delta, bytes, count));
}

bool KeySignature(std::uint32_t delta, int key, bool minor)
{
    // The file wants sharps as positive and flats as negative numbers, so key 4 becomes -3, stored
    // as the byte FD.
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(static_cast<std::int8_t>(key - kKeyCentre)),
                                  static_cast<std::uint8_t>(minor ? 1 : 0)};
    return Meta(kMetaKeySignature, delta, data, 2);
}

// The text after the last folder separator.
const char* FileNamePart(const char* path)
{
    const char* name = path ? path : "";
    // The colon counts as a separator so that a drive without a folder, as in "C:song.mus", still
    // gives "song.mus".
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

bool MinorKey(int staff)
{
    Staff* owner = StaffOfDocument(gExport.document, staff);
    return owner && (owner->settingsA & kMinorKeyBit) != 0;
}

// Items before the queued events: texts, names, key, program.
bool WriteTrackHead(int n, const char* title, const char* copyright)
{
    ScoreDocument* document = gExport.document;
    if (n == 0) {
        if (title && *title && !MetaText(kMetaText, title))
            return false;
        if (copyright && *copyright && !MetaText(kMetaCopyright, copyright))
            return false;
        if (!MetaText(kMetaTrackName, FileNamePart(document->title)))
            return false;
    } else {
        char name[64];
        std::snprintf(name, sizeof name, "%s %d", UiString(kTrackString).c_str(), n);
        if (!MetaText(kMetaTrackName, name))
            return false;
    }
    Staff* staff = StaffOfDocument(document, n);
    std::string instrument = staff ? staff->DisplayName() : "";
    if (instrument.empty()) {
        char fallback[64];
        std::snprintf(fallback, sizeof fallback, "%s:%d", UiString(kStaffString).c_str(), n);
        instrument = fallback;
    }
    if (!MetaText(kMetaInstrument, instrument.c_str()))
        return false;
    StaffMeasure* first = StaffMeasureAt(document, n, 1);
    // Noting the first measure's key here keeps the first measure start in the queue from writing
    // the same signature again.
    gExport.lastKey = first ? first->Key() : kKeyCentre;
    if (!KeySignature(0, gExport.lastKey, MinorKey(n)))
        return false;
    // The masks keep the channel within 0 to 15 and the program within 0 to 127, so neither can
    // spill into other bits of the MIDI bytes.
    const std::uint8_t channel = staff ? staff->timbres[0][Staff::kTimbreChannel] & 0x0F : 0;
    const std::uint8_t program = staff ? staff->timbres[0][Staff::kTimbrePatch] & 0x7F : 0;
    const std::uint8_t change[2] = {static_cast<std::uint8_t>(0xC0 | channel), program};
    return Event(0, change, 2);
}

// Readies the player and the sequencer to generate staff n alone, and
// starts its track; 0 ends the export.
int PrepareTrack(ScoreView* view, int n, const char* title, const char* copyright)
{
    ScoreDocument* document = gExport.document;
    if (gPlayer.playing || !CheckRepeatMarks(document))
        return 0;
    gPlayer.messageWindow = view->window;
    gPlayer.staffCount = static_cast<std::uint8_t>(std::min(document->staffCount, kMaxStaves));
    // The user's mutes, solos and volume offsets must not reach the file; SavedPlayer brings them
    // back after the last track.
    for (int s = 0; s < kStaffSlots; ++s) {
        gPlayer.staffMute[s] = 0;
        gPlayer.staffSolo[s] = 0;
        gPlayer.staffVelocityOffset[s] = 0;
    }
    gPlayer.additionalVelocity = 0;
    // A recording kept for New Transcription stays: only the play queue goes.
    gPlayer.ResetQueues(false);
    PrepareSequencer(view);
    gSequencer.fileExport = 1;
    // First and last staff are the same, which confines generation to staff n. This has to be set
    // before FillEventQueue makes the first events.
    gSequencer.firstStaff = gSequencer.lastStaff = n;
    gSequencer.currentStaff = n;
    gPlayer.lastQueuedTime = 0;
    ResetSequencerCursors(gPlayer.firstMeasure);
    MeasureColumn* column = ColumnAt(document, gPlayer.firstMeasure);
    const int length = column ? column->PlayingLength() : 0;
    // A missing column or a length of 0 counts as 4096, which gives 128.
    gPlayer.exportLength = static_cast<std::uint32_t>((length ? length : 4096) / 32);
    StaffMeasure* cell = StaffMeasureAt(document, 1, gPlayer.firstMeasure);
    // The lower limit of 5 keeps the beat below from becoming 0: (1 << 5) / 32 is 1. Without a
    // measure the shift is 10, which gives 32.
    const int shift = cell ? std::clamp<int>(cell->beatShift, 5, 14) : 10;
    gPlayer.exportBeat = static_cast<std::uint32_t>((1 << shift) / 32);
    // The staff before may have left this set, and the loop in ExportMidiToPath would then stop
    // early. That loop calls ConvertQueue before it looks at the flag, so the last batch is still
    // written.
    gSequencer.exhausted = 0;
    FillEventQueue(view);
    gExport.track = BeginMidiTrack(gExport.file);
    // This failure does not set writeFailed, so the file is kept with the tracks finished so far.
    if (!gExport.track) {
        User().InternalError(UiString(kCantWriteString).c_str());
        return 0;
    }
    gExport.staff = n;
    if (!WriteTrackHead(n, title, copyright))
        return 0;
    // The head events all have delta 0, and each track counts its time from 0 again.
    gExport.lastTime = 0;
    return 1;
}

bool FinishTrack()
{
    // Meta event 2F without data is the end mark that closes a MIDI track.
    const bool ok = Meta(0x2F, 0, nullptr, 0);
    EndMidiTrack(gExport.track);
    // Clearing the pointer tells ExportMidiToPath that the track is closed, so it is not finished
    // twice.
    gExport.track = nullptr;
    if (ok && !gExport.writeFailed)
        ++gExport.tracksDone;
    return ok;
}

// The file event of one queued node; false after a write error.
bool WriteNode(EventNode* node, std::uint32_t delta, bool* wrote)
{
    *wrote = false;
    const std::uint8_t kind = node->kind;
    const bool masterTrack = gExport.staff == 0;
    switch (kind) {
    case kEventTempo: {
        // Tempo and time signatures go to track 0 alone; the other tracks of the file follow them.
        if (!masterTrack)
            return true;
        // The value is in 1024ths of a quarter per minute: 122880 gives 120, then 500000
        // microseconds, written as 07 A1 20. The minimum of 1 prevents a division by zero.
        const std::uint32_t quarters = std::max<std::uint32_t>(node->value / 1024, 1);
        const std::uint32_t micro = 60000000u / quarters;
        const std::uint8_t data[3] = {static_cast<std::uint8_t>(micro >> 16), static_cast<std::uint8_t>(micro >> 8),
                                      static_cast<std::uint8_t>(micro)};
        *wrote = true;
        return Meta(kMetaTempo, delta, data, 3);
    }
    case kEventMeasureStart: {
        const int key = node->beatUnit & 0x0F;
        if (key != gExport.lastKey) {
            gExport.lastKey = key;
            if (!KeySignature(delta, key, MinorKey(1)))
                return false;
            *wrote = true;
            // The key signature has used up the elapsed time, so a time signature after it falls
            // on the same moment with delta 0.
            delta = 0;
        }
        const int beats = node->startValue;
        const int shift = node->endValue;
        if (masterTrack && !(beats == 0 && shift == 0) && (beats != gExport.lastBeats || shift != gExport.lastShift)) {
            gExport.lastBeats = beats;
            gExport.lastShift = shift;
            // The file stores the beat unit as a power of two. Shift 10, a quarter, gives 2, and
            // shift 9, an eighth, gives 3, so 3/4 is written as 3, 2, 12, 8.
            const std::uint8_t data[4] = {static_cast<std::uint8_t>(beats), static_cast<std::uint8_t>(12 - shift),
                                          kClocksPerClick, kThirtySecondsPerQuarter};
            if (!Meta(kMetaTimeSignature, delta, data, 4))
                return false;
            *wrote = true;
        }
        return true;
    }
    case kEventSystemExclusive:
    case 5: {
        // Both kinds hold their bytes in longMessage and the length in startValue; an empty
        // message is passed over without an error.
        const auto* bytes = static_cast<const std::uint8_t*>(node->longMessage);
        if (!bytes || node->startValue <= 0)
            return true;
        *wrote = true;
        return Event(delta, bytes, static_cast<std::uint32_t>(node->startValue));
    }
    case kEventRamp:
    case kEventBarClickOff:
    case kEventBeatClickOn:
    case kEventBeatClickOff:
    case kEventConsumed:
    case kEventEnd:
        // These have no counterpart in the file. True with *wrote left false lets the conversion
        // go on, and their time is added to the next event's delta.
        return true;
    default:
        break;
    }
    const std::uint32_t value = node->value;
    // A short message is packed with its status in the lowest byte: 0x643C90 becomes 90 3C 64, a
    // note on for key 60 with velocity 100.
    std::uint8_t bytes[3] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>((value >> 8) & 0x7F),
                             static_cast<std::uint8_t>((value >> 16) & 0x7F)};
    const int type = bytes[0] >> 4;
    if (!(bytes[0] & 0x80))
        return true;
    std::uint32_t count = 3;
    if (type == 0x8 || type == 0x9) {
        // A note on with velocity 0 means note off, so it must stay 0; an added offset would turn
        // it into a sounding note.
        if (bytes[2] != 0) {
            const int velocity = bytes[2] + gPlayer.additionalVelocity + gPlayer.staffVelocityOffset[gExport.staff];
            bytes[2] = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
        }
    } else if (type == 0xC || type == 0xD) {
        // Program change and channel pressure have one data byte; a third byte would be read as
        // the start of the next event.
        count = 2;
    }
    *wrote = true;
    return Event(delta, bytes, count);
}

// Writes every queued node not yet written: 1 when more must be generated,
// 0 once the track is complete (or a write failed).
int ConvertQueue()
{
    // Written nodes stay linked and are only marked as consumed, so each call starts at the head
    // and passes over them.
    for (EventNode* node = gPlayer.queue.head; node; node = node->next) {
        const std::uint8_t kind = node->kind;
        if (kind == kEventConsumed)
            continue;
        if (kind == kEventEnd) {
            node->kind = kEventConsumed;
            FinishTrack();
            return 0;
        }
        // A node earlier than the last event is moved up to it. With lastTime 1000 and a node at
        // 990 the delta is 0, where the unsigned cast would otherwise give a huge number.
        const std::int32_t time = std::max(node->time, gExport.lastTime);
        bool wrote = false;
        if (!WriteNode(node, static_cast<std::uint32_t>(time - gExport.lastTime), &wrote))
            return 0;
        // Time advances only with a written event. If a click at 512 is skipped after an event at
        // 0, a note at 1024 still gets delta 1024.
        if (wrote)
            gExport.lastTime = time;
        node->kind = kEventConsumed;
    }
    return 1;
}

} // namespace

const char* ExportTitleText()
{
    return gExportTitles.title;
}

const char* ExportCopyrightText()
{
    return gExportTitles.copyright;
}

int ExportMidiToPath(ScoreView* view, const char* path, const char* title, const char* copyright)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !path || gPlayer.playing)
        return 0;
    const int staves = std::min(document->staffCount, kMaxStaves);
    // One track more than staves, for track 0. The file is opened before the player is touched, so
    // a failure here has nothing to undo.
    MidiFile* file = CreateMidiFile(path, 1, staves + 1, kDivision);
    if (!file)
        return 0;
    const std::string titleText = title ? title : "";
    const std::string copyrightText = copyright ? copyright : "";
    gExport = ExportState{};
    gExport.view = view;
    gExport.document = document;
    gExport.file = file;
    gBatchMode = 1;
    const win::HCURSOR savedCursor = win::SetCursor(gWaitCursor);
    SavedPlayer saved;
    saved.Take();
    // Exports the whole score from its start at the document's own tempo, held within 20 to 480.
    // ResolvePlayRange comes after these because it works out the range from the player's
    // settings.
    gPlayer.sessionRange[0] = kPlayAllMode;
    gPlayer.transportStartMeasure = 0;
    gPlayer.tempoQuarters = static_cast<std::uint32_t>(std::clamp<int>(document->settings.tempo, 20, 480));
    gPlayer.ResolvePlayRange(view);
    bool complete = true;
    for (int n = 0; n <= staves; ++n) {
        if (n > 0) {
            char status[64];
            std::snprintf(status, sizeof status, "%s: %d", UiString(kStaffString).c_str(), n);
            User().StatusText(0, status);
        }
        if (!PrepareTrack(view, n, titleText.c_str(), copyrightText.c_str())) {
            complete = false;
            break;
        }
        // The queue is written as the sequencer fills it, up to its end node;
        // a sequencer with nothing left and no end node ends the track too.
        while (ConvertQueue() == 1 && !gExport.writeFailed && !gSequencer.exhausted)
            FillEventQueue(view);
        // The track is still open when no end node came or a write failed in it.
        if (gExport.track)
            FinishTrack();
        if (gExport.writeFailed) {
            complete = false;
            break;
        }
    }
    // A track whose head could not be written left the loop while still open; it is ended before
    // the file is closed.
    if (gExport.track) {
        EndMidiTrack(gExport.track);
        gExport.track = nullptr;
    }
    // A file cut short announces only the tracks it holds.
    if (!complete && !gExport.writeFailed)
        SetMidiTrackCount(file, gExport.tracksDone);
    // Closing comes before the removal below, since Windows does not normally delete a file that
    // is open.
    CloseMidiFile(file);
    gExport.file = nullptr;
    // After a write error the file cannot be trusted: it goes.
    if (gExport.writeFailed)
        std::remove(win::FindExistingPath(path).c_str());
    // Runs after success and failure alike: the sequencer leaves file mode, the export's events
    // are dropped, and only then do the user's player settings return.
    gSequencer.fileExport = 0;
    gPlayer.ResetQueues(false);
    ClearSequencerLists();
    saved.Restore();
    win::SetCursor(savedCursor);
    gBatchMode = 0;
    if (complete)
        User().StatusText(0, UiString(kOkString).c_str());
    else
        User().StatusText(0, UiString(kCantWriteString).c_str());
    return complete ? 1 : 0;
}

win::UINT_PTR MidiHeaderHook(win::HWND dialog, win::UINT message, win::WPARAM, win::LPARAM lParam)
{
    if (message == win::WM_INITDIALOG) {
        ApplyFlatButtons(dialog);
        // For this message lParam points to the record given to the dialog. Its lCustData holds
        // the view and is only tested for being set.
        const auto* record = reinterpret_cast<const win::OPENFILENAMEA*>(lParam);
        if (record && record->lCustData) {
            win::SetDlgItemText(dialog, IDC_MIDI_HEADER_TITLE_3084, gExportTitles.title);
            win::SetDlgItemText(dialog, IDC_MIDI_HEADER_COPYRIGHT_3085, gExportTitles.copyright);
        }
        return 1;
    }
    if (message != win::WM_NOTIFY || !lParam)
        return 0;
    const auto* notice = reinterpret_cast<const win::OFNOTIFYA*>(lParam);
    // The fields are read only when the user accepts, so cancelling leaves the titles unchanged.
    // The 0 returned at the end lets the dialog accept the name.
    if (notice->hdr.code == win::CDN_FILEOK) {
        win::GetDlgItemText(dialog, IDC_MIDI_HEADER_TITLE_3084, gExportTitles.title,
                            static_cast<int>(ScoreTitles::kTextSize));
        win::GetDlgItemText(dialog, IDC_MIDI_HEADER_COPYRIGHT_3085, gExportTitles.copyright,
                            static_cast<int>(ScoreTitles::kTextSize));
    } else if (notice->hdr.code == win::CDN_TYPECHANGE && notice->lpOFN) {
        const char* extension = notice->lpOFN->nFilterIndex == 2 ? "NIF" : "MID";
        // The hook receives the template's child dialog; the file dialog that understands this
        // message is its parent.
        win::SendMessage(win::GetParent(dialog), win::CDM_SETDEFEXT, 0, reinterpret_cast<win::LPARAM>(extension));
    }
    return 0;
}

int ExportMidiFile(ScoreView* view)
{
    if (!view || !view->document || gPlayer.playing)
        return 0;
    // Must come before the dialog opens, as the hook fills its fields from these titles.
    CollectScoreTitles(view, &gExportTitles);
    const std::string dialogTitle = UiString(kExportTitleString);
    std::string filter = UiString(kExportTypesString);
    const int index = gExportFilterIndex;
    // The remembered type's pattern gives the default extension.
    std::string extension = "MID";
    {
        std::size_t at = 0;
        // Each pass moves to just after the next "~*.", so in "A~*.mid~B~*.nif" index 2 ends on
        // "nif". Index 0 counts as 1, and with too few types "MID" stays.
        for (int k = 0; k < std::max(index, 1); ++k) {
            at = filter.find("~*.", at);
            if (at == std::string::npos)
                break;
            at += 3;
        }
        if (at != std::string::npos && at > 0) {
            const std::size_t end = filter.find('~', at);
            extension = filter.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
    }
    // Done only after the search above, which needs the "~" marks. The dialog expects its filter
    // entries separated by zero characters.
    for (char& c : filter)
        if (c == '~')
            c = '\0';
    std::vector<char> name(kExportPathSize, '\0');
    // The document's name without its extension: beside the score.
    std::snprintf(name.data(), name.size(), "%s", view->document->title ? view->document->title : "");
    // Only a dot inside the file name is cut: in "C:\a.b\song" the last dot belongs to the folder,
    // and the name stays whole. A name that begins with its only dot is kept too.
    if (char* dot = std::strrchr(name.data(), '.'); dot && dot > FileNamePart(name.data()))
        *dot = '\0';

    win::OPENFILENAMEA record;
    record.hwndOwner = User().Frame();
    record.hInstance = gResourceModule;
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = static_cast<win::DWORD>(index);
    record.lpstrFile = name.data();
    record.nMaxFile = static_cast<win::DWORD>(name.size());
    record.lpstrTitle = dialogTitle.c_str();
    record.lpstrDefExt = extension.c_str();
    record.Flags = win::OFN_OVERWRITEPROMPT | win::OFN_HIDEREADONLY | win::OFN_EXPLORER |
                   win::OFN_ENABLETEMPLATE | win::OFN_ENABLEHOOK;
    record.lpTemplateName = win::MAKEINTRESOURCEA(IDD_MIDI_HEADER);
    record.lpfnHook = &MidiHeaderHook;
    record.lCustData = reinterpret_cast<win::LPARAM>(view);
    if (!User().AskSaveFileName(record.hwndOwner, &record))
        return 0;
    // Remembered only after the dialog was accepted, for the next export's preselected type.
    gExportFilterIndex = static_cast<std::uint8_t>(record.nFilterIndex);
    const std::string path(name.data(), strnlen(name.data(), kExportPathSize));
    // The extension of the final name decides, not the chosen type: a typed ".nif" goes to the
    // NIFF export even with the MIDI type selected, and an extension not tested here gives a MIDI
    // file.
    if (win::HasExtension(path, ".nif"))
        return ExportNiff(view, path.c_str());
    if (win::HasExtension(path, ".xml")) {
        ShowExportMessage(UiString(kStrNoMusicXmlExport).c_str());
        return 0;
    }
    return ExportMidiToPath(view, path.c_str(), gExportTitles.title, gExportTitles.copyright);
}
