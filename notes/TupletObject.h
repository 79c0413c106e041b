#pragma once
// The notation of a tuplet: its number, attached to the first note of the
// group, with no line, a square bracket (the embedded bracket line) or a
// curved bracket (its four control points) over or under the group.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "signs/BracketLine.h"

#include <cstdint>
#include <new>

class TimedObject;
class TupletObject;

// The curve's control points relative to the owning note: ticks from the
// note's tick, y from its anchor point; the depth the inner points are
// pushed outward; a spare byte kept with the object.
struct TupletPoints
{
    static constexpr int kBlockBytes = 18;
    std::uint16_t ticks[4] = {};
    std::int16_t y[4] = {};
    std::int8_t depth = 0;
    std::uint8_t spare = 0;
};
// 18 bytes, or 0 when the stream fell short or a write failed.
int ReadTupletPoints(TupletPoints* points, ScoreStream* in);
int WriteTupletPoints(const TupletPoints* points, ScoreStream* out);

// The tuplet's bracket: its drag operations go to the tuplet.
class TupletBracket : public BracketLine
{
  public:
    void DrawDragOutline(SelectionGrip* head, SelectionGrip* dragged) override;
    void OffsetGrips(SelectionGrip* head, SelectionGrip* ignored, const win::POINT* delta) override;
    void MoveHandle(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta) override;
    void SetHandleCursor(ScoreView* view, int handle) override;
};

class TupletObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Tuplet;
    // Bracket styles, in the flags' attribute nibble.
    static constexpr int kNumberOnly = 0;
    static constexpr int kSquareBracket = 1;
    static constexpr int kCurvedBracket = 2;
    static constexpr int kStyles = 3;
    static constexpr std::uint16_t kStyleMask = 0x0F00;
    static constexpr int kStyleShift = 8;
    static constexpr std::uint16_t kTupletFlipped = 0x4000;
    static constexpr std::uint16_t kPlacedByHand = 0x8000;
    // The font slot of tuplet numbers.
    static constexpr std::uint8_t kNumberFontSlot = 5;
    // Handles of the curve's grip chain.
    static constexpr int kCurveGrips = 8;

    TupletObject() : TextBearingObject(ObjectType::Tuplet) {}
    static TupletObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) TupletObject() : nullptr;
    }
    // A new tuplet in the document's pool with its bracket at the point.
    static TupletObject* Construct(ScoreDocument* document, const win::POINT* at, int lineWidth);

    // The style nibble; a value no style has reads as the number alone.
    int Style() const;
    void SetStyle(int style);
    bool PlacedByHand() const { return (flags & kPlacedByHand) != 0; }
    bool Flipped() const { return (flags & kTupletFlipped) != 0; }

    int Assign(ScoreObject* other) override;
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }
    int KeepOnRest() override { return 1; }
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    void Draw(ScoreView* view, int mode) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void InvalidateSelection(ScoreView* view) override;
    // The tool's click on a note (the value holds it): the new tuplet, or null.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void SetCursor(ObjectValue view, ObjectValue handle) override;
    // Without Control the style cycles; with it the line width or depth.
    int Nudge(ScoreView* view, int direction, int amount) override;
    int FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                    ObjectValue reset) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    void OnChanged(ObjectValue view) override;
    int CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from) override;

    // The transcription's tuplet: attached once to the group's first note
    // with its label and placed as a square bracket; a second one on the
    // same note is discarded. The tuplet, or null.
    // Corners given are stored first and stay when the group cannot be found.
    static TupletObject* ApplyToGroup(TupletObject* tuplet, ScoreView* view, TimedObject* first,
                                      const char* label, const BracketCorners* corners = nullptr);

    TupletBracket bracket{};
    TupletPoints points{};
};

// The document's tuplet line width and curve thickness, layout units.
int TupletLineWidth(ScoreDocument* document);
int TupletCurveThickness(ScoreDocument* document);

// Attaches the tuplet to the note with its style and number and places it;
// 0 when the note refused it (the tuplet is then deleted).
int AttachTuplet(TupletObject* tuplet, ScoreView* view, TimedObject* note, int style,
                 const char* text);
// Placement from the notes of the group (of the given note, else of the
// owning note); 1 when placed.
int PlaceTupletBracket(TupletObject* tuplet, ScoreView* view, TimedObject* note);
int PlaceTupletCurve(TupletObject* tuplet, ScoreView* view, TimedObject* note);
// The number's point as drawing places it; 0 when it has none.
int PlaceTupletNumber(TupletObject* tuplet, ScoreView* view, win::POINT* out);
// The curve's four control points, and back.
int ComputeTupletPoints(const TupletPoints* block, ScoreView* view, TupletObject* tuplet,
                        win::POINT out[4]);
void StoreTupletPoints(TupletPoints* block, ScoreView* view, TupletObject* tuplet,
                       const win::POINT in[4]);
// With cycle the style steps (and becomes the tool's default); then the
// tuplet is placed again in its style.
void CycleTupletStyle(TupletObject* tuplet, ScoreView* view, int cycle, int step);
// The bracket goes to the other side when the owning note no longer lies
// outside it; 1 when it moved.
int CheckTupletSide(TupletObject* tuplet, ScoreView* view);

// The curve's drawing, grips and drag.
void DrawTupletCurve(const TupletPoints* block, ScoreView* view, TupletObject* tuplet,
                     win::RECT* bounds);
SelectionGrip* MakeTupletCurveGrips(const TupletPoints* block, ScoreView* view,
                                    TupletObject* tuplet, win::RECT* bounds,
                                    SelectionGrip* previous);
void MoveTupletCurveHandle(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta);
void OffsetTupletCurveGrips(SelectionGrip* head, SelectionGrip* ignored, const win::POINT* delta);
void SetTupletCurveCursor(ScoreView* view, int handle);
void AdjustTupletCurve(TupletPoints* block, SelectionGrip* head, SelectionGrip* grip, int step);
int StoreTupletCurveFromGrips(TupletPoints* block, TupletObject* tuplet, SelectionGrip* head,
                              ScoreView* view);
void DrawTupletCurveOutline(SelectionGrip* head, ScoreView* view);
