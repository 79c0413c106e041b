#pragma once
// The silences of a Standard MIDI File that an import cuts short. A delta
// time damaged into a large number puts the events after it thousands of
// measures on; the measures between hold nothing, yet an import would make
// and lay out every one. Read before the import, the file's silences (no
// event and no note sounding in any track it imports) are known; the
// import takes the events after a long one that many whole measures
// earlier, so that the music stays in its measures and the run of empty
// measures keeps one.
#include <cstdint>
#include <vector>

// A silence longer than this many measures (in every imported track) is cut.
constexpr int kLongestSilence = 16;
// The empty measures a cut silence keeps.
constexpr int kSilenceKept = 1;

struct MidiSilenceScope
{
    int staffCount = 1;
    // The metre before the file's first time signature: beats << beatShift
    // program ticks (1024 a quarter).
    int beats = 4;
    int beatShift = 10;
};

class MidiSilences
{
  public:
    // Reads the file's events as the import takes them (the tracks and
    // staves it imports); false when the file cannot be read, which leaves
    // nothing to cut.
    bool Read(const char* path, const MidiSilenceScope& scope);
    // File ticks cut before the file time (a track's sum of its delta
    // times): the cut silences that end at or before it, and the part of
    // a long silence after the last event that reaches it.
    std::uint64_t CutBefore(std::uint64_t time) const;
    // Empty measures cut between events (not after the last one).
    long MeasuresCut() const { return measuresCut_; }

    struct Cut
    {
        std::uint64_t start; // the last event before the silence
        std::uint64_t end;   // the first event after it
        std::uint64_t ticks; // whole measures cut
        std::uint64_t total; // ticks cut by this cut and those before it
    };
    const std::vector<Cut>& Cuts() const { return cuts_; }

  private:
    std::vector<Cut> cuts_;
    // The end of the last event or note other than an end of track, and the
    // measure length there; past it only the measures up to an end of track
    // would follow.
    std::uint64_t lastEvent_ = 0;
    std::uint64_t lastMeasureLength_ = 0;
    long measuresCut_ = 0;
};
