#include "interchange/MidiImport.h"
#include "interchange/ImportFile.h"

#include "interchange/ImportedText.h"

#include "interchange/InterchangeMessages.h"
#include "interchange/InterchangeState.h"
#include "interchange/MidiFile.h"
#include "interchange/MidiSilences.h"
#include "midi/MidiPlayer.h"
#include "midi/RecordConversion.h"
#include "midi/RecordSettings.h"
#include "midi/Transcription.h"
#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureTrim.h"
#include "model/NewScore.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "model/UserServices.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricLines.h"
#include "notes/LyricObject.h"
#include "notes/NoteDuration.h"
#include "notes/PitchOfNote.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "render/Pagination.h"
#include "render/PaginationPages.h"
#include "render/Reformat.h"
#include "render/SpacingSegments.h"
#include "render/SystemPlacement.h"
#include "shell/ProgressDialog.h"
#include "signs/TempoMarkObject.h"
#include "text/StaffLabelObject.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

char gInterchangePath[kInterchangePathSize] = {};
int gImportTitleHeight = 2;
int gImportCopyrightHeight = 2;

namespace
{

constexpr int kNoDataString = 1070;
constexpr int kFormat2String = 1163;
constexpr int kMidiImportTrackString = 1166;
constexpr int kInvalidFileString = 1167;
constexpr int kType2String = 1168;
constexpr int kSignatureTrackString = 1169;
constexpr int kSingleTrackString = 1170;
constexpr int kAnalyzingString = 1189;
constexpr int kMakingPagesString = 1190;
constexpr int kFormattingString = 1478;
constexpr int kFormattingDataString = 1477;
constexpr int kImportProgressString = 24;
constexpr int kMidiImportOkString = 1006;
// The end message of what was not imported as it stands, and its lines.
constexpr int kLeftOutString = 20652;
constexpr int kPastLastMeasureString = 20653;
constexpr int kDroppedNotesString = 20654;
constexpr int kMaskedBytesString = 20655;
constexpr int kSilencesCutString = 20656;
constexpr int kMergedNotesString = 20658;
constexpr int kFormat0Staves = 16;
constexpr int kMaxImportMeasuresPerSystem = 3;
constexpr int kEventBufferBytes = 1023;
constexpr int kMidiImportKeyCentre = 7;
constexpr std::uint16_t kMidiImportMinorKeyBit = 0x1000;
constexpr int kQuarterBeatUnit = 1;
// A tempo mark's beat unit (flags) and its message's kind (message flags).
constexpr std::uint16_t kBeatUnitBits = 0xF000;
constexpr std::uint16_t kMessageKindBits = 0xF000;
constexpr int kTitleStyle = 12;
constexpr int kSubtitleStyle = 13;
constexpr int kCopyrightStyle = 17;
constexpr int kMidiImportLyricStyle = 17;
constexpr int kMaxTitles = 3;
constexpr int kMaxCopyrights = 3;
// Past this length a copyright's line feeds become bare carriage returns.
constexpr std::size_t kLongCopyright = 1022;
// Measures an import may reach: a staff track counts measures in 16 bits
// (with room for the spare measures behind the last). A file whose times
// run further is read only so far, and the user is told.
constexpr int kMaxImportMeasures = 32000;
constexpr char kImportCaption[] = "Import Standard Midi File";
// The longest measure a time signature may give, in program ticks.
constexpr int kLongestMeter = 32767;
// A system's per-staff flag: the staff's name is not shown there.
constexpr std::uint8_t kStaffNameHiddenFlag = 0x40;
// Systems a page by the staff count (index = staves, the last for more).
constexpr int kSystemsByStaves[] = {8, 8, 5, 4, 3, 2, 2, 1};

enum NameSource : std::uint8_t
{
    kNameNone = 0,
    kNameInstrument = 1,
    kNameTrack = 2,
    kNameText = 3,
};

// The state of one import.
struct ImportState
{
    int format = 1;
    int division = 1024;
    int beats = 4;
    int beatShift = 10;
    bool timeSignatureSeen = false;
    bool firstTempoSeen = false;
    bool channelPrefix = false;
    int prefixChannel = 0;
    int staff = 0;
    int widestName = 0;
    int titles = 0;
    int titleHeight = 2;
    int copyrights = 0;
    int copyrightHeight = 2;
    std::uint8_t nameSource[kStaffTracks] = {};
    bool invalid = false;
    // The lyric lines made, to become syllables once there are notes.
    struct Syllable
    {
        TextLineObject* line;
        int staff;
        int measure;
    };
    std::vector<Syllable> syllables;
    // What could not be imported as it stands, told at the end.
    bool pastLastMeasure = false;
    long maskedBytes = 0;
    long droppedNotesBefore = 0;
    long mergedNotesBefore = 0;
    // Long silences of every track, taken out as the tracks are read.
    MidiSilences silences;
};

ImportState gImport;

std::string MidiImportUiString(int id)
{
    char text[256] = {};
    User().String(id, text, sizeof text);
    return text;
}

ConversionState& S = gConversion;

int QuantisedTick(const StaffTrack& track)
{
    const std::int64_t t = static_cast<std::int64_t>(track.timeInMeasure) * 1024 / std::max(S.division, 1);
    return std::max(0, RoundToGrid(static_cast<int>(std::min<std::int64_t>(t, 65535)), gRecordSettings.preQuantization));
}

void SetMeter(ScoreDocument* document, int staff, int measure, int beats, int shift, bool resetColumn)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    if (!cell)
        return;
    cell->beats = static_cast<std::uint8_t>(beats);
    cell->beatShift = static_cast<std::uint8_t>(shift);
    if (resetColumn)
        if (MeasureColumn* column = ColumnAt(document, measure))
            column->SetLength(beats << shift, beats << shift);
}

// Every measure column to the current metre, while no time signature came.
void ResetColumnsToMeter(ScoreDocument* document)
{
    const int length = gImport.beats << gImport.beatShift;
    for (int m = 0; m <= document->measureCount + 4; ++m)
        if (MeasureColumn* column = ColumnAt(document, m))
            if (column->length != length)
                column->SetLength(length, length);
}

// A text line at the track's measure of the staff.
TextLineObject* StaffText(ScoreView* view, const char* text, int tick, int dx, int dy, int style)
{
    StaffMeasure* cell = S.staffMeasure;
    if (!cell)
        return nullptr;
    TextLineObject* line = TextLineObject::ConstructWithText(view, text);
    if (!line)
        return nullptr;
    if (style >= 0)
        line->fontSlot = static_cast<std::uint8_t>(style);
    line->anchor.tick = static_cast<std::uint16_t>(tick);
    line->anchor.dx = static_cast<std::int16_t>(dx);
    line->anchor.dy = static_cast<std::int16_t>(dy);
    win::SIZE size{};
    line->Extent(&size, view);
    cell->Attach(line);
    return line;
}

// A text line for the first page, measured; placed by PlaceOnPage.
TextLineObject* PageLine(ScoreView* view, const char* text, int style, win::SIZE* size)
{
    TextLineObject* line = TextLineObject::ConstructWithText(view, text);
    if (!line)
        return nullptr;
    line->fontSlot = static_cast<std::uint8_t>(style);
    line->next = nullptr;
    line->Extent(size, view);
    return line;
}

// Centred across the page at y from the page's top.
void PlaceOnPage(ScoreView* view, TextBearingObject* line, const win::SIZE& size, int y)
{
    ScoreDocument* document = view->document;
    const int x = std::max(0, (document->pageWidth - static_cast<int>(size.cx)) / 2);
    y = std::clamp(y, 0, document->pageHeight);
    line->anchor.word0 = static_cast<std::uint16_t>(x / 128);
    line->anchor.dx = static_cast<std::int16_t>(x % 128);
    line->anchor.tick = static_cast<std::uint16_t>(y / 128);
    line->anchor.dy = static_cast<std::int16_t>(y % 128);
    InsertChainAfter(LastInChain(&document->firstPage.pageObjects), line);
}

std::string TrimmedText(const std::uint8_t* data, std::uint32_t length)
{
    std::string text(reinterpret_cast<const char*>(data), length);
    text = text.substr(0, std::strlen(text.c_str()));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    return text;
}

void TitleLine(ScoreView* view, const std::uint8_t* data, std::uint32_t length)
{
    std::string text = TrimmedText(data, length);
    if (text.size() < 2 || gImport.titles >= kMaxTitles)
        return;
    std::replace(text.begin(), text.end(), '\n', '/');
    std::replace(text.begin(), text.end(), '\r', ' ');
    const int style = gImport.titles == 0 ? kTitleStyle : kSubtitleStyle;
    ++gImport.titles;
    win::SIZE size{};
    if (TextLineObject* line = PageLine(view, text.c_str(), style, &size)) {
        // The block grows by the line, which then sits on its foot.
        gImport.titleHeight += size.cy;
        PlaceOnPage(view, line, size, gImport.titleHeight);
    }
}

// A copyright of several lines: one text block over the ones before it,
// centred at the page's foot.
void CopyrightTextBlock(ScoreView* view, const std::string& text)
{
    std::string lines;
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            lines += lines.size() < kLongCopyright ? "\r\n" : "\r";
        else
            lines += c;
    }
    TextObject* block = TextObject::ConstructFromText(view->document, lines.c_str());
    if (!block)
        return;
    block->next = nullptr;
    win::SIZE size{};
    block->Layout(&size, view);
    gImport.copyrightHeight += size.cy;
    PlaceOnPage(view, block, size, view->document->pageHeight - gImport.copyrightHeight);
}

// Copyright lines stack up from the page's foot.
void CopyrightBlock(ScoreView* view, const std::uint8_t* data, std::uint32_t length)
{
    if (gImport.copyrights >= kMaxCopyrights)
        return;
    ++gImport.copyrights;
    std::string text(reinterpret_cast<const char*>(data), length);
    text = text.substr(0, std::strlen(text.c_str()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty())
        return;
    if (text.find('\n') != std::string::npos) {
        CopyrightTextBlock(view, text);
        return;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        lines.push_back(line);
        start = end + 1;
    }
    // From the foot up: the last line lowest.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        win::SIZE size{};
        TextLineObject* placed = line->empty() ? nullptr : PageLine(view, line->c_str(), kCopyrightStyle, &size);
        if (!placed)
            continue;
        if (gImport.copyrightHeight == gImportCopyrightHeight)
            gImport.copyrightHeight += size.cy / 2;
        PlaceOnPage(view, placed, size, view->document->pageHeight - gImport.copyrightHeight);
        gImport.copyrightHeight += size.cy;
    }
}

void TempoEvent(ScoreView* view, const std::uint8_t* data, std::uint32_t length, const StaffTrack& track)
{
    if (gRecordSettings.filterTempo || length < 3)
        return;
    const std::uint32_t micro = std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2];
    // A tempo of no time at all means nothing.
    if (micro == 0)
        return;
    const int quarters = std::clamp<int>(static_cast<int>(60000000u / micro), 1, 32767);
    ScoreDocument* document = view->document;
    if (!gImport.firstTempoSeen) {
        gImport.firstTempoSeen = true;
        document->settings.tempo = static_cast<std::uint16_t>(std::clamp(quarters, 20, 480));
        gPlayer.tempoQuarters = document->settings.tempo;
    }
    StaffMeasure* master = StaffMeasureAt(document, 0, track.measure);
    // A document's mark: the music font and a quarter as its beat unit.
    TempoMarkObject* mark = master ? TempoMarkObject::ConstructForDocument(document) : nullptr;
    if (!mark)
        return;
    mark->message.flags = static_cast<std::uint16_t>((mark->message.flags & ~kMessageKindBits) | MidiMessage::kEnabled);
    mark->message.value = static_cast<std::int16_t>(quarters);
    mark->message.secondValue = static_cast<std::uint16_t>(quarters);
    mark->flags = static_cast<std::uint16_t>((mark->flags & ~kBeatUnitBits) | (kQuarterBeatUnit << 12));
    if (gRecordSettings.hideTempo)
        mark->flags |= TextBearingObject::kHidden;
    mark->glyph = static_cast<std::uint16_t>(TempoUnitGlyph(kQuarterBeatUnit));
    mark->anchor.tick = static_cast<std::uint16_t>(QuantisedTick(track));
    mark->anchor.dx = 0;
    mark->anchor.dy = -768;
    master->Attach(mark);
}

void TimeSignatureEvent(ScoreView* view, const std::uint8_t* data, std::uint32_t length, StaffTrack& track)
{
    if (length < 2)
        return;
    const int beats = data[0];
    // A metre of no beats, or a beat shorter than a 4096th, is not one.
    if (beats == 0 || data[1] > 12)
        return;
    const int shift = 12 - data[1];
    if ((beats << shift) > kLongestMeter)
        return;
    gImport.timeSignatureSeen = true;
    if (beats == gImport.beats && shift == gImport.beatShift)
        return;
    gImport.beats = beats;
    gImport.beatShift = shift;
    ScoreDocument* document = view->document;
    for (int s = 0; s <= document->staffCount; ++s)
        for (int m = std::max<int>(track.measure, 0); m < document->measureCapacity; ++m)
            SetMeter(document, s, m, beats, shift, s == 0);
    ResetMeasureSpacing(document, track.measure, document->measureCount + 4);
    MeasureColumn* column = ColumnAt(document, track.measure);
    if (!column)
        return;
    track.measureLength = static_cast<std::uint32_t>(std::max(1, TicksToFileTicks(column->length)));
    // The staves of a format-0 file share its one stream: those already in
    // the measure take its new length too.
    if (gImport.format == 0)
        for (StaffTrack& other : gStaffTracks)
            if (other.started && other.measure == track.measure)
                other.measureLength = track.measureLength;
}

void KeySignatureEvent(ScoreView* view, const std::uint8_t* data, std::uint32_t length, const StaffTrack& track)
{
    if (length < 2)
        return;
    const int sharps = static_cast<std::int8_t>(data[0]);
    if (sharps < -7 || sharps > 7)
        return;
    ScoreDocument* document = view->document;
    const int key = sharps + kMidiImportKeyCentre;
    // The master track's key is the score's: every staff takes it, and a
    // staff whose own track has a key signature (read later) keeps that.
    const bool whole = gImport.staff == 0 || (gImport.format == 0 && !gImport.channelPrefix);
    const int first = whole ? 0 : gImport.staff;
    const int last = whole ? document->staffCount : gImport.staff;
    for (int s = first; s <= last; ++s) {
        if (Staff* staff = StaffOfDocument(document, s)) {
            if (data[1] & 1)
                staff->settingsA |= kMidiImportMinorKeyBit;
            else
                staff->settingsA &= static_cast<std::uint16_t>(~kMidiImportMinorKeyBit);
        }
        for (int m = std::max<int>(track.measure, 0); m < document->measureCapacity; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                                           (key << StaffMeasure::kKeyShift));
    }
}

void MetaEvent(ScoreView* view, std::uint8_t type, const std::uint8_t* data, std::uint32_t length)
{
    const int staff = gImport.staff;
    StaffTrack& track = gStaffTracks[staff];
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), length));
    switch (type) {
    case 0x01:
        if (staff == 0) {
            TitleLine(view, data, length);
        } else if (track.measure == 1 && QuantisedTick(track) == 0 && gImport.nameSource[staff] == kNameNone) {
            SetImportedStaffName(view, staff, text.c_str());
            gImport.nameSource[staff] = kNameText;
        } else if (!text.empty()) {
            StaffText(view, text.c_str(), QuantisedTick(track), -384, -768, -1);
        }
        break;
    case 0x02:
        CopyrightBlock(view, data, length);
        break;
    case 0x03:
    case 0x04:
        if (staff > 0 && !text.empty()) {
            SetImportedStaffName(view, staff, text.c_str());
            gImport.nameSource[staff] = type == 0x03 ? kNameTrack : kNameInstrument;
        }
        break;
    case 0x05:
        if (staff > 0 && !text.empty())
            if (TextLineObject* line = StaffText(view, text.c_str(), QuantisedTick(track), -256, 384,
                                                 kMidiImportLyricStyle))
                gImport.syllables.push_back({line, staff, track.measure});
        break;
    case 0x20:
        if (length >= 1) {
            gImport.channelPrefix = true;
            gImport.prefixChannel = data[0] & 0x0F;
        }
        break;
    case 0x51:
        TempoEvent(view, data, length, track);
        break;
    case 0x58:
        // A format-0 file has no signature track: its one track's metre is
        // the score's.
        if (staff == 0 || gImport.format == 0)
            TimeSignatureEvent(view, data, length, track);
        break;
    case 0x59:
        KeySignatureEvent(view, data, length, track);
        break;
    default:
        break;
    }
}

// The first event of a staff: its metre, and its track at measure 1.
void StartStaff(ScoreView* view, int staff)
{
    ScoreDocument* document = view->document;
    StaffTrack& track = gStaffTracks[staff];
    if (!track.meterSet) {
        track.meterSet = 1;
        for (int m = 0; m <= document->measureCount + 4 && !gImport.timeSignatureSeen; ++m) {
            StaffMeasure* cell = StaffMeasureAt(document, staff, m);
            if (cell && (cell->beats != gImport.beats || cell->beatShift != gImport.beatShift))
                SetMeter(document, staff, m, gImport.beats, gImport.beatShift, staff <= 1);
        }
    }
    if (!track.started) {
        track.started = 1;
        track.measure = 1;
        MeasureColumn* column = ColumnAt(document, 1);
        const int length = column && column->length ? column->length : StaffMeasure::kWholeTicks;
        track.measureLength = static_cast<std::uint32_t>(
            std::max<std::int64_t>(1, (static_cast<std::int64_t>(length) * S.division) >> 10));
        StaffMeasure* cell = StaffMeasureAt(document, staff, 1);
        track.voiceList = cell ? cell->VoiceList(S.voice) : nullptr;
        track.lastPlaced = LastInChain(track.voiceList);
        track.previousLast = nullptr;
        track.sounding = track.soundingCarried = 0;
    }
}

void ChannelEvent(ScoreView* view, int staff)
{
    gImport.channelPrefix = false;
    if (staff == 0)
        return;
    ScoreDocument* document = view->document;
    StaffTrack& track = gStaffTracks[staff];
    Staff* owner = document->StaffAt(staff);
    const std::uint8_t status = S.event.status;
    if (status == 0x80 || status == 0x90) {
        if (!track.channelSet && owner) {
            track.channelSet = 1;
            for (auto& timbre : owner->timbres)
                timbre[Staff::kTimbreChannel] = S.event.channel;
        }
        ConvertNoteMessage(view);
        return;
    }
    if (status == 0xC0 && !track.programSet && S.event.dataLength >= 1) {
        track.programSet = 1;
        if (owner)
            for (auto& timbre : owner->timbres)
                timbre[Staff::kTimbrePatch] = S.event.data[0];
        gPlayer.recordedProgram[staff] = S.event.data[0];
        return;
    }
    ConvertChannelMessage(S.staffMeasure, view, staff);
}

// Whether the event of the track at the staff would land past the measures
// an import may reach.
bool PastLastMeasure(int staff, std::uint32_t delta)
{
    const StaffTrack& track = gStaffTracks[staff];
    const std::uint64_t time = std::uint64_t{track.streamTime} + delta;
    if (time <= track.measureStart || track.measureLength == 0)
        return false;
    const std::uint64_t measures = (time - track.measureStart) / track.measureLength;
    return track.measure + measures > static_cast<std::uint64_t>(kMaxImportMeasures);
}

// Reads one track's events; false when it broke off corrupt.
bool ReadTrackEvents(ScoreView* view, MidiTrack* track, int index)
{
    ScoreDocument* document = view->document;
    std::uint8_t data[kEventBufferBytes + 1];
    // The track's time in the file, and the ticks of long silences taken out
    // of it so far.
    std::uint64_t fileTime = 0;
    std::uint64_t cut = 0;
    bool ended = false;
    while (!ended) {
        std::uint8_t kind = 0;
        std::uint8_t type = 0;
        std::uint32_t delta = 0;
        std::uint32_t length = 0;
        ended = ReadMidiEvent(track, &kind, &delta, &type, data, &length, kEventBufferBytes) != 0;
        if (track->corrupt)
            return false;
        if (kind == 0)
            break;
        int staff;
        if (gImport.format == 1)
            staff = index;
        else if (kind == kMidiChannelEvent)
            staff = (type & 0x0F) + 1;
        else
            staff = gImport.channelPrefix ? gImport.prefixChannel + 1 : 1;
        if (staff > document->staffCount || staff >= kStaffTracks)
            continue;
        fileTime += delta;
        const std::uint64_t cutNow = gImport.silences.CutBefore(fileTime);
        delta -= static_cast<std::uint32_t>(cutNow - cut);
        cut = cutNow;
        if (kind == kMidiChannelEvent) {
            // Data bytes are seven bits, whatever the file holds.
            for (std::uint32_t i = 0; i < length; ++i)
                if (data[i] & 0x80) {
                    data[i] &= 0x7F;
                    ++gImport.maskedBytes;
                }
        }
        if (PastLastMeasure(staff, delta)) {
            gImport.pastLastMeasure = true;
            break;
        }
        S.event.delta = delta;
        S.event.data = data;
        S.event.dataLength = static_cast<std::uint16_t>(length);
        S.event.eventKind = kind;
        S.event.status = kind == kMidiChannelEvent ? static_cast<std::uint8_t>(type & 0xF0) : type;
        S.event.channel = kind == kMidiChannelEvent ? static_cast<std::uint8_t>(type & 0x0F) : 0;
        S.staff = staff;
        gImport.staff = staff;
        if (staff == 0 && !gImport.timeSignatureSeen && !gStaffTracks[0].meterSet)
            ResetColumnsToMeter(document);
        StartStaff(view, staff);
        S.staffMeasure = StaffMeasureAt(document, staff, gStaffTracks[staff].measure);
        AdvanceTrackTime(view);
        S.staffMeasure = StaffMeasureAt(document, staff, gStaffTracks[staff].measure);
        if (kind == kMidiChannelEvent)
            ChannelEvent(view, staff);
        else if (kind == kMidiMetaEvent)
            MetaEvent(view, type, data, length);
    }
    return true;
}

// The note a syllable at the tick is sung on: the first at or after it in
// the voice, else the last before it; null in a measure without notes.
TimedObject* NoteSungAt(StaffMeasure* cell, int voice, int tick)
{
    TimedObject* before = nullptr;
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next) {
        if (o->typeId != ObjectType::Note)
            continue;
        auto* note = static_cast<TimedObject*>(o);
        if (note->tick >= tick)
            return note;
        before = note;
    }
    return before;
}

// A MIDI lyric is a sung word: once the notes are there, each lyric line
// becomes a syllable under its note, as the lyric tool makes it (a text
// line "fine" would be read as the Fine of the repeats). A line that finds
// no note, or a note that has a syllable already, stays a text line.
void MakeSyllablesOfLyrics(ScoreView* view)
{
    ScoreDocument* document = view->document;
    for (const ImportState::Syllable& s : gImport.syllables) {
        StaffMeasure* cell = StaffMeasureAt(document, s.staff, s.measure);
        TimedObject* note = cell ? NoteSungAt(cell, S.voice, s.line->anchor.tick) : nullptr;
        if (!note || !s.line->text || FindAttachedObject(note, ObjectType::Lyric, 1))
            continue;
        auto* lyric = static_cast<LyricObject*>(document->CreateObject(ObjectType::Lyric));
        if (!lyric)
            continue;
        const FontChoice& font = document->textFonts[1];
        lyric->flags = static_cast<std::uint16_t>((lyric->flags & ~TextBearingObject::kWinFont) |
                                                  TextBearingObject::kFromStaffLine |
                                                  (font.table == kWinFontTable ? TextBearingObject::kWinFont : 0));
        lyric->fontSlot = font.slot;
        lyric->anchor = AnchoredPosition{};
        lyric->anchor.dx = static_cast<std::int16_t>(NoteHeadHalfWidth(document));
        lyric->SetLine(0);
        if (!InsertUniqueMark(LastChordNote(note), document, lyric) || lyric->SetText(document, s.line->text) < 0) {
            ScoreObject* made = lyric;
            lyric->Delete(view, &made, 0);
            continue;
        }
        ScoreObject* line = s.line;
        s.line->Delete(view, &line, 0);
    }
    if (!gImport.syllables.empty())
        FitLyricLinesToFont(view);
    gImport.syllables.clear();
}

// Objects other than MIDI events and text lines in a staff's first measure,
// or notes and rests anywhere, keep a staff.
bool StaffKept(ScoreDocument* document, int staff)
{
    for (int m = document->measureCount; m >= 1; --m) {
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        if (cell && !cell->VoicesEmpty())
            return true;
    }
    StaffMeasure* first = StaffMeasureAt(document, staff, 1);
    for (ScoreObject* o = first ? first->FirstAttached() : nullptr; o; o = o->next)
        if (o->typeId != ObjectType::MidiEvent && o->typeId != ObjectType::TextLine && o->typeId != ObjectType::List)
            return true;
    return false;
}

void RemoveEmptyStaves(ScoreView* view)
{
    ScoreDocument* document = view->document;
    const int before = document->staffCount;
    int s = 1;
    while (document->staffCount > 1 && s <= document->staffCount) {
        if (StaffKept(document, s)) {
            ++s;
            continue;
        }
        if (!DeleteStaff(document, view, s))
            break;
    }
    for (int i = 0; i <= document->staffCount; ++i)
        if (Staff* staff = StaffOfDocument(document, i))
            staff->staffNumber = static_cast<std::uint8_t>(i);
    if (document->staffCount != before)
        document->settings.systemsPerPage = static_cast<std::uint8_t>(SystemsPerPage(view, document->staffCount));
    document->settings.newStaffCount = static_cast<std::uint8_t>(document->staffCount);
}

// Tempo marks and the other objects of the master staff go to staff 1.
void MoveMasterObjects(ScoreDocument* document)
{
    for (int m = 1; m <= document->measureCount; ++m) {
        StaffMeasure* master = StaffMeasureAt(document, 0, m);
        StaffMeasure* first = StaffMeasureAt(document, 1, m);
        ObjectList* list = master ? master->AttachedField() : nullptr;
        if (!first || !list || !list->First())
            continue;
        ScoreObject* chain = list->First();
        list->next = nullptr;
        chain->previous = nullptr;
        while (chain) {
            ScoreObject* next = chain->next;
            chain->next = chain->previous = nullptr;
            first->Attach(chain);
            chain = next;
        }
    }
}

// Page numbers from 1 and indexes from 0, in list order.
void NumberPages(ScoreDocument* document)
{
    int index = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page), ++index) {
        page->pageIndex = static_cast<std::int16_t>(index);
        page->pageNumber = static_cast<std::int16_t>(index + 1);
    }
}

// Room for the staff names before the score's first system; the systems
// after it show none.
void ShowNamesOnFirstSystemOnly(ScoreView* view)
{
    ScoreDocument* document = view->document;
    ScoreSystem* first = document->firstPage.firstSystem;
    if (first) {
        first->x = PageLeftLimit(&document->firstPage, view) + gImport.widestName;
        for (int s = 1; first->staffFlags && s <= document->staffCount; ++s)
            first->staffFlags[s] &= static_cast<std::uint8_t>(~kStaffNameHiddenFlag);
    }
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next) {
            auto* system = static_cast<ScoreSystem*>(o);
            for (int s = 1; system != first && system->staffFlags && s <= document->staffCount; ++s)
                system->staffFlags[s] |= kStaffNameHiddenFlag;
        }
}

// The staves at a separation of whole staff spaces, and the score grouped
// into systems and pages again from its first page to its end.
void PaginateWholeScore(ScoreView* view)
{
    ScoreDocument* document = view->document;
    int pages = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        ++pages;
    OpenProgressDialog(view, 0, pages, MidiImportUiString(kFormattingString).c_str());
    document->settings.staffSpacing = static_cast<std::uint16_t>((document->settings.staffSpacing + 64) & ~127);
    const PageLayoutRecord layout = DocumentPageLayout(document);
    PaginationOptions options;
    options.toEnd = 1;
    options.measuresPerSystemChanged = 1;
    options.systemsPerPageChanged = 1;
    options.staffSeparationChanged = 1;
    options.respaceMeasures = 1;
    SetViewLocationToPage(view, &document->firstPage);
    PaginateScore(document, view, &options, &layout);
}

// End Bar and Trim after the last measure that holds something, with a
// final barline there: the score ends with the measure of its last event.
void TrimAfterLastMeasure(ScoreView* view)
{
    ScoreDocument* document = view->document;
    const int last = LastUsedMeasure(document);
    if (last < 1)
        return;
    if (last < document->measureCount) {
        // From the system of the last measure kept: when the first measure
        // trimmed starts a system, its own system would keep it.
        SetViewLocation(view, 1, last);
        if (view->location.system)
            TrimScoreFromMeasure(view, view->location.system, last + 1);
    }
    // A column's barline byte is the barline at its start: the final barline
    // is the one of the column after the last measure.
    if (MeasureColumn* column = ColumnAt(document, document->measureCount + 1))
        column->barlineByte = static_cast<std::uint8_t>((column->barlineByte & 0xF0) | 3);
    SetViewLocationToPage(view, &document->firstPage);
}

struct SavedImportSettings
{
    std::uint8_t recordMode = 0;
    std::uint8_t voiceMask = 1;
};

// The new document goes: through its window when it has one.
int CloseImportDocument(ScoreView* view)
{
    ClearDocumentModified(view->document);
    gBatchMode = 0;
    if (view->window)
        win::PostMessage(view->window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    else
        CloseViewWindow(view);
    return 0;
}

// The import's own state is put back without the view (a message box's
// loop may have closed it).
int EndImportState(const SavedImportSettings& saved)
{
    if (win::HWND frame = User().Frame())
        win::EnableWindow(frame, win::TRUE);
    CloseProgressDialog();
    gPlayer.settings.recordMode = saved.recordMode;
    S.transcribing = 0;
    gBatchMode = 0;
    return 0;
}

int CancelImport(ScoreView* view, const SavedImportSettings& saved)
{
    EndImportState(saved);
    view->voiceMask = saved.voiceMask;
    User().StatusText(1, "");
    User().StatusText(0, "Import Cancelled");
    return CloseImportDocument(view);
}

// The track loop; false when the user cancelled.
bool ReadTracks(ScoreView* view, MidiFile* file)
{
    ScoreDocument* document = view->document;
    const int tracks = file->trackCount;
    for (int i = 0; i < tracks; ++i) {
        if (UpdateProgressBar(view, i + 1))
            return false;
        if (gImport.format == 1 && i > document->staffCount)
            break;
        MidiTrack* track = ReadMidiTrackHeader(file);
        if (!track) {
            gImport.invalid = true;
            break;
        }
        char status[64];
        if (gImport.format == 0)
            std::snprintf(status, sizeof status, "%s",
                          MidiImportUiString(kSingleTrackString).c_str());
        else if (i == 0)
            std::snprintf(status, sizeof status, "%s",
                          MidiImportUiString(kSignatureTrackString).c_str());
        else
            std::snprintf(status, sizeof status, "%s: %d",
                          MidiImportUiString(kMidiImportTrackString).c_str(), i);
        User().StatusText(0, status);
        if (PumpProgressMessages(view) == kPumpQuit || gProgressCancelled) {
            EndMidiTrack(track);
            return false;
        }
        bool whole = true;
        if (track->length >= 2)
            whole = ReadTrackEvents(view, track, i);
        EndMidiTrack(track);
        if (!whole) {
            gImport.invalid = true;
            break;
        }
    }
    return true;
}

// What the import left out or changed, in one message; nothing when all
// went in as it stands.
void TellWhatWasLeftOut()
{
    std::string text;
    // Each line's text holds one %ld.
    auto add = [&text](int id, long count) {
        char line[320];
        std::snprintf(line, sizeof line, MidiImportUiString(id).c_str(), count);
        text += '\n';
        text += line;
    };
    if (gImport.pastLastMeasure)
        add(kPastLastMeasureString, kMaxImportMeasures);
    if (const long cut = gImport.silences.MeasuresCut(); cut > 0)
        add(kSilencesCutString, cut);
    if (const long dropped = S.droppedNotes - gImport.droppedNotesBefore; dropped > 0)
        add(kDroppedNotesString, dropped);
    if (const long merged = S.mergedNotes - gImport.mergedNotesBefore; merged > 0)
        add(kMergedNotesString, merged);
    if (gImport.maskedBytes > 0)
        add(kMaskedBytesString, gImport.maskedBytes);
    if (!text.empty())
        User().Message((MidiImportUiString(kLeftOutString) + text).c_str(), kImportCaption,
                       win::MB_OK | win::MB_ICONINFORMATION);
}

// The first note or rest of a voice, or null.
ScoreObject* FirstNoteOrRest(StaffMeasure* cell, int voice)
{
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        if (IsNoteOrRest(o))
            return o;
    return nullptr;
}

// The measure's column is made long enough for the voices (SetLength also
// reaches the latest note end of every staff); their ties and tuplet
// brackets are built again.
void FitMeasureToVoices(ScoreView* view, int staff, int measure, int voiceMask)
{
    ScoreDocument* document = view->document;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (int v = 0; v < StaffMeasure::kVoices && cell; ++v) {
        ScoreObject* first = (voiceMask >> v) & 1 ? FirstNoteOrRest(cell, v) : nullptr;
        MeasureColumn* column = ColumnAt(document, measure);
        if (!first || !column)
            continue;
        const int end = std::max<int>(static_cast<TimedObject*>(first)->tick + NoteLayoutDuration(first), column->length);
        column->SetLength(end, end);
        RebuildChordTies(view, first, v, 1);
        MakeTupletBrackets(view, static_cast<TimedObject*>(first));
    }
}

} // namespace

int ImportDivision(std::uint16_t division)
{
    if (division & 0x8000) {
        // Frames a second (negative in the high byte) times ticks a frame,
        // at 120 quarters a minute: two quarters a second.
        const int frames = 256 - (division >> 8);
        const int ticks = division & 0xFF;
        return frames * ticks / 2;
    }
    return division;
}

void SetImportedStaffName(ScoreView* view, int staffIndex, const char* text, int charset)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || staffIndex < 1 || staffIndex > document->staffCount)
        return;
    Staff* staff = document->StaffAt(staffIndex);
    if (!staff)
        return;
    StaffLabelObject& name = staff->nameLabel;
    name.SetText(document, text ? text : "");
    UseImportedCharset(document, &name, charset);
    gImport.widestName = std::max(gImport.widestName, PlaceImportedStaffLabel(view, staffIndex));
    name.anchor.dy = -384;
}

ScoreView* NewMidiImportDocument()
{
    MidiFile* file = OpenMidiFileForRead(gInterchangePath);
    if (!file)
        return nullptr;
    if (file->format == 2) {
        User().InternalError(MidiImportUiString(kFormat2String).c_str());
        CloseMidiFile(file);
        return nullptr;
    }
    const int division = ImportDivision(file->division);
    // A file of no tracks holds nothing to read: it is as bad as a broken one.
    if (division <= 0 || file->format > 2 || file->trackCount == 0) {
        User().InternalError(MidiImportUiString(kInvalidFileString).c_str());
        CloseMidiFile(file);
        return nullptr;
    }
    DocumentSettings settings = gDefaultDocumentSettings;
    int staves = file->format == 1 ? file->trackCount - 1 : kFormat0Staves;
    CloseMidiFile(file);
    staves = std::min(staves, kMaxStaves);
    if (staves <= 0) {
        User().HintBeep(MidiImportUiString(kNoDataString).c_str());
        return nullptr;
    }
    const int perSystem = settings.measuresPerSystem
                              ? std::min<int>(settings.measuresPerSystem, kMaxImportMeasuresPerSystem)
                              : kMaxImportMeasuresPerSystem;
    const int perPage = kSystemsByStaves[std::min<int>(staves, static_cast<int>(std::size(kSystemsByStaves)) - 1)];
    settings.measuresPerSystem = static_cast<std::uint8_t>(perSystem);
    settings.systemsPerPage = static_cast<std::uint8_t>(perPage);
    settings.staffCount = static_cast<std::uint8_t>(staves);
    settings.measureCount = static_cast<std::uint16_t>(perPage * perSystem);
    settings.pageCount = 1;
    BringOpenedSettingsUpToDate(&settings, kScoreFileVersion);
    ScoreView* view =
        NewScoreView(settings, ImportedScoreName(gInterchangePath, "_MIDI").c_str());
    if (!view)
        return nullptr;
    ApplyImportLayout(view);
    return view;
}

// Bit 0 of the format options, set on every imported score.
constexpr std::uint16_t kImportLayoutFlag = 0x0001;

void ApplyImportLayout(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    DocumentSettings& s = document->settings;
    s.playbackFlags &= static_cast<std::uint8_t>(~0x01);
    s.playbackFlags2 &= static_cast<std::uint8_t>(~0x10);
    view->scrollOrigin = {ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit};
    s.layoutFlags |= kImportLayoutFlag;
    s.orientation = 1;
    const int count = document->staffCount;
    int code = 4;
    if (count >= 18)
        code = 9;
    else if (count >= 16)
        code = 8;
    else if (count >= 13)
        code = count - 8;
    // The master frames and the first page of a new score, at the scale so far.
    LayOutNewScorePages(view);
    if (code != s.staffSizeCode && document->staffScale > 0) {
        const double before = document->staffScale;
        s.staffSizeCode = static_cast<std::uint8_t>(code);
        document->staffScale = StaffScale128(s);
        // The master frames keep their size on paper at the new scale.
        const double ratio = document->staffScale / before;
        for (ScorePage* master : {&document->leftMasterPage, &document->rightMasterPage}) {
            win::RECT& r = master->margin.rect;
            r.left = static_cast<win::LONG>(r.left * ratio);
            r.top = static_cast<win::LONG>(r.top * ratio);
            r.right = static_cast<win::LONG>(r.right * ratio);
            r.bottom = static_cast<win::LONG>(r.bottom * ratio);
        }
        ScoreView::ApplyZoomLevel(view);
        ScoreDocument::ApplyMasterPageMargins(document, view);
    }
    constexpr std::uint16_t kJoins = kBraceAbove | kBraceBelow | kBracketAbove | kBracketBelow;
    for (int i = 1; i <= count; ++i) {
        Staff* staff = document->StaffAt(i);
        if (!staff)
            continue;
        staff->settingsB &= static_cast<std::uint16_t>(~kJoins);
        if (count == 2)
            staff->settingsB |= i == 1 ? kBraceBelow : kBraceAbove;
        else if (count > 2)
            staff->settingsB |= static_cast<std::uint16_t>((i > 1 ? kBracketAbove : 0) | (i < count ? kBracketBelow : 0));
    }
}

void FormatImportedPages(ScoreView* view, int voiceMask)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    int pages = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        ++pages;
    const std::string title = MidiImportUiString(kFormattingDataString);
    User().StatusText(1, title.c_str());
    if (OpenProgressDialog(view, 0, pages, title.c_str()))
        return;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    // The locations set below come from the live page chain: no walk of it
    // for each cell (the trust lapses by itself when a page is freed).
    TrustedPageScope trusted(view);
    // Ties are rebuilt measure after measure: a long chain is walked once.
    const TiedPitchMemo pitches;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page)) {
        SetViewLocationToPage(view, page);
        if (UpdateProgressBar(view, page->pageNumber))
            break;
        LayoutPageSystems(page, view);
        char status[32];
        std::snprintf(status, sizeof status, "  page %d", page->pageNumber);
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next) {
            auto* system = static_cast<ScoreSystem*>(o);
            for (int m = system->firstMeasure; m >= 1 && m <= system->lastMeasure; ++m)
                for (int s = 1; s <= document->staffCount; ++s) {
                    User().StatusText(0, status);
                    SetViewLocationInSystem(view, system, s, m);
                    FitMeasureToVoices(view, s, m, voiceMask);
                }
        }
    }
    RestoreViewLocation(&saved);
}

int ImportMidiFile(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    gImport = ImportState{};
    gImport.droppedNotesBefore = S.droppedNotes;
    gImport.mergedNotesBefore = S.mergedNotes;
    gImport.titleHeight = gImportTitleHeight;
    gImport.copyrightHeight = gImportCopyrightHeight;
    gPlayer.firstMeasure = gPlayer.firstMeasureCopy = 1;
    gPlayer.lastMeasure = std::max(document->measureCapacity - 9, 1);
    const int measuresBefore = document->measureCount;
    {
        MidiSilenceScope scope;
        scope.staffCount = document->staffCount;
        if (StaffMeasure* first = StaffMeasureAt(document, 1, 1); first && first->beats) {
            scope.beats = first->beats;
            scope.beatShift = first->beatShift;
        }
        gImport.silences.Read(gInterchangePath, scope);
    }
    MidiFile* file = OpenMidiFileForRead(gInterchangePath);
    if (!file)
        return ImportViewOpen(view) ? CloseImportDocument(view) : 0;
    SavedImportSettings saved;
    saved.voiceMask = view->voiceMask;
    saved.recordMode = gPlayer.settings.recordMode;
    view->voiceMask = 0;
    if (file->format == 2) {
        User().InternalError(MidiImportUiString(kType2String).c_str());
        CloseMidiFile(file);
        if (!ImportViewOpen(view))
            return 0;
        view->voiceMask = saved.voiceMask;
        return CloseImportDocument(view);
    }
    gBatchMode = 1;
    gImport.format = file->format;
    gImport.division = ImportDivision(file->division);
    if (gImport.division <= 0) {
        User().InternalError(MidiImportUiString(kInvalidFileString).c_str());
        CloseMidiFile(file);
        if (!ImportViewOpen(view))
            return EndImportState(saved);
        view->voiceMask = saved.voiceMask;
        return CloseImportDocument(view);
    }
    // All channels of a single track share one stream.
    gPlayer.settings.recordMode = 2;
    S.voice = 0;
    InitRecordTracks(view);
    gPlayer.settings.recordMode = static_cast<std::uint8_t>(gImport.format == 1 ? 0 : 2);
    S.division = gImport.division;
    for (StaffTrack& track : gStaffTracks) {
        track.carried = nullptr;
        track.measureStart = track.timeInMeasure = track.streamTime = 0;
        track.channelSet = track.meterSet = track.started = track.programSet = 0;
        track.keySet = 1;
    }
    if (StaffMeasure* first = StaffMeasureAt(document, 1, 1); first && first->beats) {
        gImport.beats = first->beats;
        gImport.beatShift = first->beatShift;
    }
    gImport.channelPrefix = false;
    bool cancelled = OpenProgressDialog(view, 1, file->trackCount,
                                        MidiImportUiString(kImportProgressString).c_str()) != 0;
    if (!cancelled)
        cancelled = !ReadTracks(view, file);
    CloseMidiFile(file);
    if (cancelled || gProgressCancelled)
        return CancelImport(view, saved);
    if (gImport.invalid) {
        User().InternalError(MidiImportUiString(kInvalidFileString).c_str());
        if (!ImportViewOpen(view))
            return EndImportState(saved);
    }

    if (document->measureCount > measuresBefore)
        ResetMeasureSpacing(document, measuresBefore + 1, document->measureCount + 4);
    RenumberMeasures(document);
    User().StatusText(1, MidiImportUiString(kAnalyzingString).c_str());
    if (OpenProgressDialog(view, 0, document->measureCount,
                           MidiImportUiString(kAnalyzingString).c_str()))
        return CancelImport(view, saved);
    S.transcribing = 1;
    if (!TranscribeRange(view, 1, document->staffCount, 1, document->measureCount, 1))
        return CancelImport(view, saved);
    MakeSyllablesOfLyrics(view);
    User().StatusText(0, "");
    User().StatusText(1, MidiImportUiString(kFormattingString).c_str());
    if (OpenProgressDialog(view, 0, document->measureCount,
                           MidiImportUiString(kFormattingString).c_str()))
        return CancelImport(view, saved);
    MoveMasterObjects(document);
    RemoveEmptyStaves(view);

    User().StatusText(1, MidiImportUiString(kMakingPagesString).c_str());
    NumberPages(document);
    SetViewLocationToPage(view, &document->firstPage);
    PaginateToEnd(document, view);
    PaginateWholeScore(view);
    TrimAfterLastMeasure(view);
    // After the regrouping, which makes the systems anew.
    ShowNamesOnFirstSystemOnly(view);
    UpdatePageBar(view);
    view->voiceMask = saved.voiceMask;
    gPlayer.settings.recordMode = saved.recordMode;
    FormatImportedPages(view, 1);
    if (gProgressCancelled)
        return CancelImport(view, saved);
    CloseProgressDialog();
    SetViewLocationToPage(view, &document->firstPage);
    view->UpdateScrollRanges();
    gBatchMode = 0;
    S.transcribing = 0;
    if (view->location.page)
        PlaceSystemsOnPage(view->location.page, view);
    // The settings' counts are the document's from now on (the summary,
    // the saved header and later layouts read them).
    document->settings.staffCount = static_cast<std::uint8_t>(document->staffCount);
    document->settings.measureCount = static_cast<std::uint16_t>(document->measureCount);
    SetDocumentModified(document);
    User().StatusText(1, "");
    User().StatusText(0, MidiImportUiString(kMidiImportOkString).c_str());
    TellWhatWasLeftOut();
    return ImportViewOpen(view) ? 1 : 0;
}
