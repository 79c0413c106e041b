#pragma once
// Hyphens between the syllables of a word and extender lines after a
// syllable sung over several notes. Each drawn syllable leaves a record in
// the view's deferred list; once the page's objects are drawn the
// connectors are drawn from the sorted records. Coordinates are 32-bit:
// large paper takes pages past 32767 layout units.
#include <cstdint>

class ScoreObject;
class ScorePage;
class ScoreSystem;
struct ViewDrawingState;

struct LyricConnectorRecord
{
    LyricConnectorRecord* next;
    ScoreObject* note;
    ScoreSystem* system;
    std::uint64_t key;
    std::int32_t x;
    std::int32_t y; // baseline of the lyric line
    std::int32_t width;
    std::int32_t extra;
    std::int16_t measure;
    std::uint8_t line;
    std::uint8_t staff;
    std::uint8_t voice;
    std::uint8_t kind;
    std::uint8_t font;
    std::uint8_t fontTable; // 1 a font slot, 0 a text style
};

constexpr std::uint8_t kLyricHyphen = '-';
constexpr std::uint8_t kLyricExtender = '_';
constexpr std::uint8_t kLyricContinued = 254;

// Staff, then line, then system row, then x: the records of one staff and
// line follow each other in x order. The x is counted from the page's
// left edge with all of its 32 bits.
std::uint64_t LyricConnectorKey(int xFromPageLeft, int row, int line, int staff);

// A heap copy of the record joins the view's deferred list in key order
// (its key made from its place); 0 when the view is null, the mechanism
// is off, the key is already there or memory runs out.
int AddLyricConnector(ViewDrawingState* view, const LyricConnectorRecord& fields);
LyricConnectorRecord* FirstLyricConnector(const ViewDrawingState* view);
void FreeLyricConnectors(ViewDrawingState* view);

// The x where a hyphen is centred between a syllable's end and the next
// syllable (or the music area's right edge when there is none or it starts
// left of the end); 0 when the gap is narrower than the hyphen.
int HyphenCentre(int syllableEnd, const int* nextX, int rightLimit, int hyphenWidth, int* centre);

// Draws the hyphens and extenders of the page from the view's deferred
// list, then frees the list.
void DrawLyricConnectors(ScorePage* page, ViewDrawingState* view);
