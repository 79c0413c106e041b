#pragma once
// A tie from a note to the note or notes of the same pitch it continues
// into. Only the start note holds the object; the ends are found again by
// pitch and place whenever they are needed (FindTieTargets).
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

struct DocumentSettings;
class TimedObject;

// The Tie tool (TieToolHandler, notes/CurveTools.h) and the Tie command
// (ToggleNoteTie) make them through Insert.
class TieObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Tie;
    static constexpr std::size_t kRecordSize = 10;
    static constexpr std::uint16_t kThicknessMask = 0x00FF;
    static constexpr std::uint16_t kStyleMask = 0x0F00;
    static constexpr int kStyleShift = 8;
    static constexpr std::uint16_t kVoiceMask = 0xF000;
    static constexpr int kVoiceShift = 12;
    // The Tie curvature used when the document's is below kLeastCurvature.
    static constexpr int kLeastCurvature = 16;
    static constexpr int kDefaultCurvature = 84;
    static constexpr int kAboveGlyph = 234;
    static constexpr int kBelowGlyph = 235;

    TieObject() : ScoreObject(ObjectType::Tie) {}
    static TieObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) TieObject() : nullptr;
    }
    // A tie from start to end with the voice, shaped by SetTieCurve (below
    // for variant 1); null when the pool is exhausted.
    static TieObject* ConstructNew(ScoreView* view, TimedObject* start, TimedObject* end, int voice,
                                   int below);

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return nullptr; }
    int CanAttachToNote() override { return 1; }
    void ReleaseParts(ScoreView*, int) override {}
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    void Draw(ScoreView* view, int mode) override;
    // Nothing is drawn: the rectangle grows by the tie's box.
    void DrawWithBounds(ScoreView* view, win::RECT* bounds);
    // Inserts a tie on the note (the value holds the note); the tie, or
    // null when no target note is found.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // The outline and guide lines of the handles being dragged.
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void StepUp(ObjectValue grip) override;
    void StepDown(ObjectValue grip) override;
    int Nudge(ScoreView* view, int grip, int step) override;
    void OnChanged(ObjectValue view) override;
    // Reset Shape and the re-placing after the note moved: OnChanged in an
    // undo step. 1.
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;

    int Thickness() const { return style & kThicknessMask; }
    void SetThickness(int value);
    int Dotted() const { return (style & kStyleMask) >> kStyleShift; }
    int TieVoice() const { return (style & kVoiceMask) >> kVoiceShift; }
    void SetVoice(int voice);
    // Turns the tie over (direction 1 above, -1 below): the six handle
    // points mirrored about the note's y. 1 when turned.
    int Turn(ScoreView* view, win::POINT handles[6], int direction, int noteY);

    std::int16_t controlDx = 0;
    std::int16_t controlDy = 0;
    std::int8_t startDx = 0;
    std::int8_t startDy = 0;
    std::int8_t endDx = 0;
    std::int8_t endDy = 0;
    std::uint16_t style = 0;
};

// The handles of a tie: 0 start, 1 and 2 the outer controls, 3 end, 4 and
// 5 the inner controls.
constexpr int kTieHandles = 6;

// What a tie's shape is made from: the two notes' anchor points, their
// stems, the size percentage and the document's tie metrics.
struct TieShapeInput
{
    win::POINT start{};
    win::POINT end{};
    int percent = 100;
    bool startStemUp = false;
    bool endStemUp = false;
    int offsetX = 0;
    int offsetY = 0;
    int thickness = 0;
    int curvature = 0;
    // The end lies in the next system: its x is the system's end.
    bool endAtSystemEnd = false;
    int systemEndX = 0;
};
void ShapeTie(TieObject* tie, const TieShapeInput& in, int below);
// Shapes the tie between the notes from the document's tie metrics; 1
// when any field changed. Reads the document, never writes it.
int SetTieCurve(TieObject* tie, ScoreView* view, TimedObject* start, TimedObject* end, int below);
// Page points P0..P3 and the inner controls Q1, Q2 (out: 6 points); the end
// note lies measureOffset measures on. 1, or 0 when a note cannot be placed.
int ComputeTiePoints(TieObject* tie, ScoreView* view, win::POINT out[kTieHandles],
                     TimedObject* start, TimedObject* end, int measureOffset);
// The reverse: handle points (start, c1, c2, end, inner1, inner2) into the tie.
void StoreTiePoints(TieObject* tie, ScoreView* view, const win::POINT handles[kTieHandles],
                    TimedObject* start, TimedObject* end, int measureOffset);
// The drag maths: every handle moved as dragging `handle` by delta moves it.
void DragTieHandles(win::POINT handles[kTieHandles], int handle, const win::POINT& delta);
// Every tie of the document follows a change of the tie metrics.
void ApplyTieMetricsChange(ScoreDocument* document, const DocumentSettings& before,
                           const DocumentSettings& after);
// The short tie glyph of a tie that comes into the note from far away or
// from the previous system; with a rectangle only its box is added.
void DrawContinuationGlyph(ScoreObject* tie, ScoreView* view, int glyph, int x, int y,
                           win::RECT* bounds);
