/*
 * Presents a bracket spanner to the score model. The class adds a single data member, a
 * BracketLine, whose start point doubles as the object's own position. Anchor, Tick and ShiftTick
 * all go to that start point, so a shift shows at once in what the other two report. The one-line
 * overrides give fixed answers about what the object may attach to.
 */
#pragma once
// A bare bracket line (a pedal or chord bracket) in one of three shapes.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "signs/BracketLine.h"

#include <cstdint>
#include <new>

class WicketteObject : public ScoreObject
{
  public:
    // The constructor passes this same enumerator to ScoreObject, so change both together.
    static constexpr std::uint32_t kTypeId = ObjectType::Wickette;
    // Tool variants: the line from the start hook's end, an open box, a
    // vertical bracket.
    static constexpr int kFromHookVariant = 5;
    static constexpr int kBoxVariant = 12;
    static constexpr int kVerticalVariant = 14;

    WicketteObject() : ScoreObject(ObjectType::Wickette) {}
    // Builds the object in storage the caller supplies, which must be large enough and aligned for
    // this class. Null memory gives null back, with no construction tried.
    static WicketteObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) WicketteObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    // Points into this object, so the result is good only while the object lives.
    AnchoredPosition* Anchor() override { return &bracket.start; }
    int Tick() override { return bracket.start.tick; }
    int IsSpanner() override { return 1; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }
    int KeepOnRest() override { return 1; }
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    void Draw(ScoreView* view, int mode) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // Only a sloped or horizontal bracket moves with its notes.
    void ShiftVertical(ObjectValue delta, ObjectValue) override;
    int AnchorPoints(win::POINT* out) override;
    void ShiftTick(int delta) override
    {
        // The sum is cut to 16 bits: tick 480 with delta -120 gives 360, but tick 10 with delta
        // -20 makes the cast yield 65526.
        bracket.start.tick = static_cast<std::uint16_t>(bracket.start.tick + delta);
    }
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind,
                        ObjectValue voice) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    void DrawDragImage(ObjectValue grip, ObjectValue second) override;
    void EraseDragImage(ObjectValue grip, ObjectValue second) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void SetCursor(ObjectValue view, ObjectValue handle) override;
    int Nudge(ScoreView* view, int direction, int amount) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    void AdjustForMeasureEdit(int measureIndex, int first, int last, int deleting) override;

    BracketLine bracket{};
};
