#pragma once
// The measure shared by all staff measures of one index: its length on the
// notated tick axis (where every grace chord takes 128 ticks), its playing
// length, its spacing and its barline and repeat settings.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>

class ScoreDocument;
class StaffMeasure;

// A point of a measure where grace chords sit, on the notated axis once
// RebuildTimeGaps has finished.
struct TimeGap
{
    std::uint16_t graceChords;
    std::uint16_t tick;
    std::uint16_t length;
    TimeGap* next;
};

// Ticks spaced at a rate of their own.
struct SpacingSegment
{
    std::uint16_t reserved;
    std::uint16_t start;
    std::uint16_t length;
    std::uint16_t rate;
    SpacingSegment* next;
};

class MeasureColumn : public ScoreObject
{
  public:
    // A new column's default spacing rate (12 fraction bits, 4096 = 1.0).
    static constexpr std::uint16_t kDefaultRate = 2816;
    static constexpr int kRateOne = 4096;
    static constexpr int kDefaultBeats = 4;
    static constexpr int kDefaultBeatShift = 10;
    static constexpr std::uint16_t kDefaultLength = kDefaultBeats << kDefaultBeatShift;
    static constexpr int kGraceTicks = 128;
    static constexpr int kLengthGrain = 32;
    // Flag byte bits.
    static constexpr std::uint8_t kBarlineHidden = 0x02;
    // Lock byte bits.
    static constexpr std::uint8_t kLocked = 0x80;

    explicit MeasureColumn(ScoreDocument* owner = nullptr);

    int IsHidden() override { return (flagByte & kBarlineHidden) ? 1 : 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Document; }
    void ReleaseParts(ScoreView* view, int keepParts) override;
    // The handles of the barline that opens the measure.
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // Copies the view's current measure into the next one; no copy made.
    ScoreObject* Duplicate(ScoreView* view) override;
    // The barline's editing (model/BarlineEditing.h).
    int OnSelected(ScoreView* view) override;
    void RefreshGrip(SelectionGrip* grip, int flag) override;
    int EditProperties(ObjectValue view, ObjectValue grip) override;
    void DrawDragImage(ObjectValue grip, ObjectValue handle) override;
    void DrawAtGrip(SelectionGrip* grip, int flag) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue handle) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void SetCursor(ObjectValue view, ObjectValue hitKind) override;
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue grip, ObjectValue) override;
    int OnInsertKey(ObjectValue view, ObjectValue object, ObjectValue grip) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;

    // Frees both lists and clears them (not while objects are discarded).
    void DeleteLists();
    std::uint16_t PlayingTickOf(int tick) const;
    std::uint16_t TotalGapLength() const;
    std::uint16_t PlayingLength();
    std::uint16_t LongestVoiceEnd() const;
    std::uint16_t LatestNoteEnd() const;
    // The time-signature length of staff 1's cell at this index, 4096
    // without one.
    std::uint16_t TimeSignatureLength() const;

    std::uint16_t SetLength(int requested, int playing);
    std::uint16_t FitLength(int requested);
    std::uint16_t SetWidth(std::uint16_t value);
    std::uint16_t SetLeadingGap(std::uint16_t value);
    std::uint16_t SetTrailingGap(std::uint16_t value);
    std::uint16_t SetSpacingRate(std::uint16_t value);
    void ResetAttributes();
    void ResetToDefaultTime();
    // Re-times every voice, rebuilds the time gaps and fits the lengths.
    // A gap that cannot be allocated is left out (the grace chords then
    // take no room of their own on the playing axis).
    void RebuildTimeGaps();

    // x of a tick from the measure's tick origin, in layout units.
    std::uint16_t TickToX(int tick) const;
    // The spacing at a tick: 0 at 0 and at or past the length.
    std::uint16_t SpacedX(int tick) const;

    SpacingSegment* spacing = nullptr;
    TimeGap* timeGaps = nullptr;
    ScoreDocument* document;
    std::uint16_t length = kDefaultLength;
    std::uint16_t playingLength = kDefaultLength;
    std::uint16_t width = 0;
    std::uint16_t leadingGap = 0;
    std::uint16_t trailingGap = 0;
    std::uint16_t defaultRate = kDefaultRate;
    std::uint16_t displayedNumber = 0;
    std::uint16_t index = 0;
    std::uint16_t repeatStart = 0;
    std::uint8_t endingGroup = 0;
    std::uint8_t flagByte = 0;
    std::uint8_t lockByte = 0;
    std::uint8_t barlineByte = 0;
    std::uint8_t extraMeasures = 0;
    std::uint8_t repeatNumbers[4] = {};
    std::uint8_t repeatCount = 0;
    std::uint8_t passCounter = 0;
    std::uint8_t playbackByte = 0;
};

// A new column from the document's pool; null when exhausted. Every new
// column, however made, clears the document's repeat analysis.
MeasureColumn* AllocMeasureColumn(ScoreDocument* document);
// The column of a measure index through the master staff; an index outside
// 0 to the capacity - 1 gives the template column 0. Null without one.
MeasureColumn* MeasureColumnAt(ScoreDocument* document, int index);
// Column 0, the template of new measures, takes column 1's attributes.
void TakeFirstColumnAsTemplate(ScoreDocument* document);
SpacingSegment* AllocSpacingSegment(ScoreDocument* document);
// Frees a chain of nodes into the pool and clears the caller's reference.
void FreeNodeChain(SpacingSegment** reference, ScoreDocument* document);
void FreeNodeChain(TimeGap** reference, ScoreDocument* document);

// The latest playing end of the ordinary chords of a voice; 0 when empty.
std::uint16_t VoiceEndTick(StaffMeasure* staffMeasure, int voice);
// PlayingLength less VoiceEndTick, never below 0; 0 for a bad voice.
std::uint16_t RoomLeftInVoice(StaffMeasure* staffMeasure, int voice);
// Lengthen the measure so that ticks more fit in the voice (on the playing
// or the notated axis) and respace it; both return 1.
int EnsureRoomInVoice(StaffMeasure* staffMeasure, ScoreView* view, int ticks, int voice);
int EnsureRoomAtEnd(StaffMeasure* staffMeasure, ScoreView* view, int ticks, int voice);
