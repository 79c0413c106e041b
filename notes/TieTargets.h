#pragma once
// Where a tie ends and where it comes from: the next (previous) chord of
// the voice inside a measure, or across the barline the first chord of the
// following measure, of a repeat's start or of a jump's target.
#include <cstdint>

class ScoreDocument;
class TieObject;
class TimedObject;

// Heap links, owned by the caller and freed with FreeTieLinks.
struct TieLink
{
    TieLink* next = nullptr;
    // The tie on the source note (inside a measure) or on the found note.
    TieObject* tie = nullptr;
    TimedObject* note = nullptr;
    std::uint16_t measure = 0;
    // Across a barline: the first measure of the run with the found
    // measure's repeat-ending number; else 0.
    std::uint16_t runStart = 0;
    std::uint8_t key = 0;
};

// While set (drawing), the searches change no note.
extern std::uint8_t gTieLookupOnly;
struct TieLookupOnly
{
    std::uint8_t before;
    TieLookupOnly() : before(gTieLookupOnly) { gTieLookupOnly = 1; }
    ~TieLookupOnly() { gTieLookupOnly = before; }
    TieLookupOnly(const TieLookupOnly&) = delete;
    TieLookupOnly& operator=(const TieLookupOnly&) = delete;
};

// The most measures one search looks at.
constexpr int kMaxTieCandidates = 64;
// A note that ends closer than this to the barline ends at the barline.
constexpr int kTieTickSlack = 16;

// The notes the note's tie leads to. Without create a target must carry
// the tie-end bit. May set tie bits of the notes it meets (a target's
// hidden accidental, a rest's stray bits).
TieLink* FindTieTargets(ScoreDocument* document, TimedObject* note, int staff, int measure,
                        int voice, int create);
// The notes whose ties end on the note; every failure clears its tie-end bit.
TieLink* FindTieSources(ScoreDocument* document, TimedObject* note, int staff, int measure,
                        int voice, int create);
void FreeTieLinks(TieLink* list);
// The first object of the chord before (after) the note's chord in its
// voice, or null.
TimedObject* TieFirstOfNextChord(TimedObject* note);
