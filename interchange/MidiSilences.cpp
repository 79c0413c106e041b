#include "interchange/MidiSilences.h"

#include "interchange/MidiFile.h"
#include "interchange/MidiImport.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace
{
constexpr int kScannedEventBytes = 1023;
constexpr int kLongestScannedMeter = 32767;

// File ticks of a measure of the metre, as the import makes them.
std::uint64_t MeasureFileTicks(int beats, int shift, int division)
{
    const std::uint64_t length = static_cast<std::uint64_t>(beats) << shift;
    return std::max<std::uint64_t>(1, (length * static_cast<std::uint64_t>(division)) >> 10);
}

// Measures of the silence past those kept, in whole measures of its metre.
std::uint64_t SilenceCutTicks(std::uint64_t silence, std::uint64_t measure)
{
    const std::uint64_t measures = silence / measure;
    if (measures <= static_cast<std::uint64_t>(kLongestSilence))
        return 0;
    return (measures - kSilenceKept) * measure;
}
struct SoundingSpan
{
    std::uint64_t start;
    std::uint64_t end;
};
} // namespace

bool MidiSilences::Read(const char* path, const MidiSilenceScope& scope)
{
    cuts_.clear();
    lastEvent_ = lastMeasureLength_ = 0;
    measuresCut_ = 0;
    MidiFile* file = OpenMidiFileForRead(path);
    if (!file)
        return false;
    const int format = file->format;
    const int division = ImportDivision(file->division);
    if (division <= 0) {
        CloseMidiFile(file);
        return false;
    }
    // What sounds when in every imported track: each event at its time, each
    // note from its note-on to its note-off (a held note is no silence); and
    // the time signatures by time.
    std::vector<SoundingSpan> spans{{0, 0}};
    std::map<std::uint64_t, std::uint64_t> meters;
    std::uint8_t data[kScannedEventBytes + 1];
    bool broken = false;
    for (int i = 0; i < file->trackCount && !broken; ++i) {
        if (format == 1 && i > scope.staffCount)
            break;
        MidiTrack* track = ReadMidiTrackHeader(file);
        if (!track)
            break;
        std::uint64_t time = 0;
        std::uint64_t last = 0;
        // Note-ons not yet ended by channel and key, and the earliest time
        // the key has sounded since.
        std::vector<std::uint32_t> sounding(16 * 128, 0);
        std::vector<std::uint64_t> since(16 * 128, 0);
        bool ended = track->length < 2;
        bool prefix = false;
        int prefixChannel = 0;
        while (!ended) {
            std::uint8_t kind = 0;
            std::uint8_t type = 0;
            std::uint32_t delta = 0;
            std::uint32_t length = 0;
            ended = ReadMidiEvent(track, &kind, &delta, &type, data, &length, kScannedEventBytes) != 0;
            if (track->corrupt) {
                broken = true;
                break;
            }
            if (kind == 0)
                break;
            int staff = i;
            if (format != 1)
                staff = kind == kMidiChannelEvent ? (type & 0x0F) + 1 : prefix ? prefixChannel + 1 : 1;
            // Events of staves the score has not are skipped, times and all.
            if (staff > scope.staffCount)
                continue;
            if (kind == kMidiMetaEvent && type == 0x20 && length >= 1) {
                prefix = true;
                prefixChannel = data[0] & 0x0F;
            } else if (kind == kMidiChannelEvent) {
                prefix = false;
            }
            time += delta;
            if (kind == kMidiMetaEvent && type == kMidiMetaEndOfTrack)
                continue;
            spans.push_back({time, time});
            last = time;
            if (kind == kMidiChannelEvent && (type & 0xE0) == 0x80 && length >= 2) {
                const std::size_t key = static_cast<std::size_t>(type & 0x0F) * 128 + (data[0] & 0x7F);
                if ((type & 0xF0) == 0x90 && (data[1] & 0x7F) != 0) {
                    if (sounding[key]++ == 0)
                        since[key] = time;
                } else if (sounding[key] > 0 && --sounding[key] == 0) {
                    spans.push_back({since[key], time});
                }
            }
            // The metre comes from the signature track (the one track of a
            // format-0 file).
            if (kind == kMidiMetaEvent && type == 0x58 && (staff == 0 || format == 0) && length >= 2 &&
                data[0] != 0 && data[1] <= 12 && (data[0] << (12 - data[1])) <= kLongestScannedMeter)
                meters[time] = MeasureFileTicks(data[0], 12 - data[1], division);
        }
        EndMidiTrack(track);
        // A note never ended sounds to the track's last event.
        for (std::size_t key = 0; key < sounding.size(); ++key)
            if (sounding[key] > 0)
                spans.push_back({since[key], last});
    }
    CloseMidiFile(file);
    std::sort(spans.begin(), spans.end(), [](const SoundingSpan& a, const SoundingSpan& b) { return a.start < b.start; });
    const std::uint64_t first = MeasureFileTicks(scope.beats, scope.beatShift, division);
    auto measureAt = [&](std::uint64_t time) {
        auto after = meters.upper_bound(time);
        return after == meters.begin() ? first : std::prev(after)->second;
    };
    // The silences lie between the end of all that sounded before and the
    // next start.
    std::uint64_t reach = 0;
    for (const SoundingSpan& span : spans) {
        if (span.start > reach) {
            const std::uint64_t measure = measureAt(reach);
            if (const std::uint64_t cut = SilenceCutTicks(span.start - reach, measure)) {
                const std::uint64_t before = cuts_.empty() ? 0 : cuts_.back().total;
                cuts_.push_back({reach, span.start, cut, before + cut});
                measuresCut_ += static_cast<long>(cut / measure);
            }
        }
        reach = std::max(reach, span.end);
    }
    lastEvent_ = reach;
    lastMeasureLength_ = measureAt(lastEvent_);
    return true;
}

std::uint64_t MidiSilences::CutBefore(std::uint64_t time) const
{
    // No event lies inside a cut silence: the cuts before the time are those
    // that end by it.
    const auto after = std::upper_bound(cuts_.begin(), cuts_.end(), time,
                                        [](std::uint64_t t, const Cut& c) { return t < c.end; });
    std::uint64_t cut = after == cuts_.begin() ? 0 : std::prev(after)->total;
    if (time > lastEvent_ && lastMeasureLength_ > 0)
        cut += SilenceCutTicks(time - lastEvent_, lastMeasureLength_);
    return cut;
}
