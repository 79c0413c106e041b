#pragma once
// The NIFF export: the score of a view written as a NIFF file (setup
// section, then pages, systems and staves with their time-slices, chords,
// symbols and lines).
#include "interchange/NiffFile.h"

#include <cstdint>
#include <ctime>
#include <vector>

class MeasureColumn;
class ScoreDocument;
class ScoreObject;
class ScoreSystem;
class ScoreView;
class TimedObject;

// The export's own out-of-memory text and its message caption.
extern const char kNiffNoMemoryExporting[];
// The clock of the file's creation date; null for the system's.
extern std::time_t (*gNiffExportClock)();

// An open beam, tuplet, tie or line between its first and its last chunk.
struct SpannerSlot
{
    std::uint16_t id = 0;
    std::uint8_t kind = 0; // 0 free, SpannerKind otherwise
    std::uint8_t voice = 0;
    std::uint8_t key = 0;
    std::uint8_t count = 0;
    std::uint16_t endMeasure = 0;
    std::uint16_t endTick = 0;
    std::int16_t endX = 0;
    std::int16_t endY = 0;
    std::uint8_t extra[8] = {};
    std::uint8_t staff = 0;
    // A slur between notes: the note its end chunk stands before.
    const ScoreObject* endNote = nullptr;
};

enum SpannerKind : std::uint8_t
{
    kSpanFree = 0,
    kSpanTie = 1,
    kSpanBeam = 2,
    kSpanTuplet = 3,
    kSpanHairpin = 4,
    kSpanSlur = 5,
    kSpanOctave = 6,
    kSpanEnding = 7,
    kSpanPedal = 8,
};

// The table starts with this many slots and grows when they are all taken.
constexpr int kNiffSpannerSlots = 176;
constexpr int kNiffQuickFontStyles = 64;
constexpr int kNiffWinFontSlots = 64;

class NiffExporter : public NiffFile
{
  public:
    NiffExporter(ScoreView* view);

    // Chunk and tag writing with the fields given in table order; a
    // RATIONAL takes two values (numerator, denominator).
    int Chunk(const char* fourcc, std::initializer_list<long> fields);
    int Tag(int id, std::initializer_list<long> fields);
    int Fourcc(int id, const char* fourcc);
    int Rational(int id, std::uint32_t ticks);
    int Flush() { return FlushChunk(); }
    // A "tmsl" of the type at the absolute or in-measure time, with tag 1.
    int TimeSlice(int type, std::uint32_t ticks, int x, int y);

    int WriteEventTimeSlice(int tick);
    int WriteMeasureStartTimeSlice(int measure, int x);
    int WriteNiffStaffMeasure(ScoreSystem* system, int staff, int measure);
    int WriteNiffChord(TimedObject* head, int voice);
    // The slurs between notes that end or start on the chord's notes.
    void WriteNoteSlurs(TimedObject* first, int voice);
    int WriteNiffSymbol(ScoreObject* object, int voice);
    void WriteNiffLineEnds(int measure, int tick);
    void CollectNiffStrings(ScoreObject* first);
    void ShowExportProgress(int page, int system, int staff);

    // Slot management: a free slot (the table grows when none is), and
    // freeing.
    SpannerSlot* TakeSlot();
    void ClearSlots(int kind);
    // Frees the line slots of the staff that end at or before the measure
    // but were never closed.
    void DropStaleLines(int staff, int measure);

    int StaffHeight() const;
    int StaffSpace() const;
    int CurrentMeasureLength() const;
    int MeasureWidth(ScoreSystem* system, int measure);
    int SystemWidth(ScoreSystem* system);
    int TickToMeasureX(const MeasureColumn* column, int tick) const;
    int NiffObjectTick(ScoreObject* object) const;
    int FontId(ScoreObject* object) const;
    bool LineEndsAfterSystem(int endMeasure) const;
    void RepeatEndingText(ScoreObject* object, char* out, std::size_t size) const;

    ScoreView* view;
    ScoreDocument* document;
    std::vector<SpannerSlot> slots;
    int slotsInUse = 0;
    std::vector<std::uint32_t> measureStartTicks;
    std::int32_t styleOffsets[kNiffQuickFontStyles] = {};
    std::int32_t faceOffsets[kNiffWinFontSlots] = {};
    int fontsPlanned = 0;
    int styleCount = 0;
    int lastClef = 0;
    std::uint16_t counters[8] = {};
    int lastSliceTick = -1;
    bool wroteAny = false;
};

// 1 when the file was written whole (under its name only then), 0 after
// the message.
int ExportNiff(ScoreView* view, const char* path);
// Writes the whole file; 1 on success, 0 on failure.
int WriteNiffScore(NiffExporter* exporter, const char* path);
// Where an anchored object stands in NIFF terms: vertical mode 1 raises it
// by its height; horizontal mode 1 centres it, 2 moves it right by half its
// width.
void AnchorToNiffPoint(ScoreObject* object, int ownerKind, int vertical, int horizontal, int* x,
                       int* y);
