#pragma once
// A tempo mark: a beat unit's note with the number of beats per minute,
// once or as a gradual change; "accel.", "rit." and fermatas use the same
// class.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;
class StaffMeasure;

class TempoMarkObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::TempoMark;
    // Text-bearing flag bits of the number and the beat unit.
    static constexpr std::uint16_t kNumberBits = 0x0F00;
    static constexpr std::uint16_t kShowNumber = 0x0100;
    static constexpr int kUnitShift = 12;
    static constexpr std::uint16_t kUnitBits = 0x7000;
    static constexpr std::uint16_t kDotted = 0x4000;
    // Message flag bits: the number's offsets in steps of 16 units.
    static constexpr int kNumberYShift = 8;
    static constexpr int kNumberXShift = 12;
    static constexpr int kOffsetStep = 16;
    static constexpr int kDefaultTempo = 120;
    static constexpr int kAccelGlyph = 175;
    static constexpr int kRitGlyph = 176;
    static constexpr int kFermataAbove = 216;
    static constexpr int kFermataBelow = 217;
    static constexpr int kLowestPlayed = 20;
    static constexpr int kHighestPlayed = 480;
    static constexpr int kRampChange = 40;
    static constexpr std::uint32_t kCommandNumberLeft = 42145;
    static constexpr std::uint32_t kCommandNumberRight = 42146;
    static constexpr std::uint32_t kCommandNumberUp = 42147;
    static constexpr std::uint32_t kCommandNumberDown = 42148;
    static constexpr std::uint32_t kCommandReset = 42103;

    // The prototype: a quarter note with its number, MIDI on.
    explicit TempoMarkObject(ScoreDocument* = nullptr);
    static TempoMarkObject* ConstructForFactory(void* memory, ScoreDocument* document);
    // A new mark of 120 a quarter in the document's pool; null when exhausted.
    static TempoMarkObject* ConstructForDocument(ScoreDocument* document);

    int BeatUnit() const { return (flags & kUnitBits) >> kUnitShift; }
    void SetBeatUnit(int code)
    {
        flags = static_cast<std::uint16_t>((flags & ~kUnitBits) | ((code & 7) << kUnitShift));
    }
    bool ShowsNumber() const { return (flags & kNumberBits) != 0; }
    bool IsFermata() const { return glyph == kFermataAbove || glyph == kFermataBelow; }
    bool IsRamp() const { return glyph == kAccelGlyph || glyph == kRitGlyph; }
    // The tempo in force after the mark: its final tempo when it changes.
    int FinalTempo() const;

    int KeepOnRest() override { return 1; }
    int CanAttachToPage() override { return 1; }
    void Draw(ScoreView* view, int mode) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind,
                        ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;

    // The number's offsets moved one step (the 4-bit fields wrap).
    void MoveNumber(int dx, int dy);
    // The number's text and its baseline-left point for an anchor point.
    win::POINT NumberPoint(win::POINT anchorPoint) const;
    // Takes over what a preceding mark gives a new one: MIDI switch, hidden
    // bit, beat unit and its tempo (its final one when it changes), limited
    // to 20..480; the second value equals the value.
    void FollowPreceding(const TempoMarkObject* preceding);
    // The accel. (button 5) and rit. (button 6) forms of a new mark.
    void MakeAccelerando();
    void MakeRitardando();
};

// The glyph, the beat in ticks and the highest tempo the dialog accepts
// (491520 / beat ticks) of a beat-unit code 0-7.
int TempoUnitGlyph(int code);
int TempoUnitTicks(int code);
int HighestTempo(int code);

// The tempo mark in force before a tick of a measure: from the measure
// back to measure 1, staff by staff; in the given measure only marks
// before the tick (the nearest), in earlier ones the latest. With notes,
// the marks on notes and rests of all four voices count too. The mark
// itself (skip) is never the answer; null when there is none.
TempoMarkObject* PrecedingTempoMark(ScoreDocument* document, int measure, int tick, bool notes,
                                    const ScoreObject* skip);

// The interval of a fermata at the tick of the measure, in sixteenths: the
// shortest note or rest starting there in any staff and voice (a grace
// note counts 128), at most the rest of the measure; at least 1.
int FermataInterval(ScoreDocument* document, int measure, int tick);

// Makes a fermata (216 above, 217 below) on the note: half the tempo in
// force, as a gradual change over the fermata's interval. Null when the
// note has a tempo mark or nothing could be made.
TempoMarkObject* PlaceFermata(ScoreView* view, ScoreObject* note, int glyph);
