#pragma once
// A page guide that objects snap to: a thin cyan line across the visible
// page area, horizontal or vertical, dragged out of a ruler.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class ScoreDocument;

class GuideLineObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::GuideLine;
    // The file record, and the compact form of some version-15 files.
    static constexpr int kRecordBytes = 4;
    static constexpr int kCompactRecordBytes = 3;
    // Device pixels of the grip band on each side of the line.
    static constexpr int kBandPixels = 3;
    static constexpr std::uint16_t kGripFlags = 0xC0;
    static constexpr win::COLORREF kColour = win::RGB(0, 255, 255);

    explicit GuideLineObject(ScoreDocument* = nullptr) : ScoreObject(ObjectType::GuideLine) {}
    static GuideLineObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) GuideLineObject(document) : nullptr;
    }

    bool IsVertical() const { return orientation == 0; }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return nullptr; }
    int Tick() override { return -1; }
    void Draw(ScoreView* view, int) override;
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    int PaintsFirst() override { return 1; }
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    int DropAt(SelectionGrip* grip, ObjectValue) override;
    void SetCursor(ObjectValue view, ObjectValue handle) override;

    // Draws the line across the view's visible area; with bounds, its grip
    // band (kBandPixels device pixels to each side) is stored there instead
    // and nothing is drawn. Nothing for a picture or a printed page.
    void DrawInto(ScoreView* view, win::RECT* bounds);

    // 0: vertical (the position is an x); any other value: horizontal.
    std::uint16_t orientation = 0;
    // In page layout units.
    std::int16_t position = 0;
};

// A guide line of the orientation at the mouse on the view's current page,
// attached, given grips and drawn as one undo step; null without a current
// page, in the scroll view or when the pool is exhausted.
GuideLineObject* CreateGuideLineAtCursor(ScoreView* view, int horizontal);
