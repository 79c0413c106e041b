#pragma once
// A marker on the measure ruler: two strokes that bound a stretch of one
// measure and an arrow that sets the stretch's new width. Dropping the
// arrow changes the measure's spacing and ends the marker; markers are
// never saved.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class MeasureColumn;
class ScoreSystem;

class ArrowMarkerObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::ArrowMarker;
    // Grip parts.
    static constexpr int kStartStroke = 1;
    static constexpr int kEndStroke = 2;
    static constexpr int kArrow = 3;
    // A region shorter than this has no spacing rate.
    static constexpr int kShortestRegion = 16;

    explicit ArrowMarkerObject(MeasureColumn* owner = nullptr)
        : ScoreObject(ObjectType::ArrowMarker), column(owner)
    {
    }
    static ArrowMarkerObject* ConstructForFactory(void* memory, MeasureColumn* owner)
    {
        return memory ? new (memory) ArrowMarkerObject(owner) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int PaintsFirst() override { return 1; }
    SelectionGrip* MakeGrips(ScoreView* view) override;
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    int DropAt(SelectionGrip* grip, ObjectValue dropped) override;
    void DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* offset) override;
    void DrawGrip(ObjectValue head, ObjectValue grip) override;
    // The two tick rulers above and below the staff while a grip is
    // dragged; drawing them again removes them.
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    void DrawRulers(ScoreView* view);
    void SetCursor(ObjectValue view, ObjectValue part) override;
    int DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue, ObjectValue) override;

    MeasureColumn* column = nullptr;
    std::uint16_t startTick = 0;
    std::uint16_t endTick = 0;
    std::int16_t startX = 0;
    std::int16_t endX = 0;
    std::int16_t targetX = 0;
    std::uint8_t staffIndex = 0;
    std::uint16_t measureIndex = 0;
    ScoreSystem* system = nullptr;
};

// The bitmaps of the strokes (9 x 7 pixels) and of the upper arrow
// (14 x 9), loaded once.
constexpr int kMarkerStrokeBitmap = 2;
constexpr int kMarkerArrowBitmap = 3;
win::HBITMAP MarkerBitmap(int id);
// Draws the bitmap with its top-left corner at the page point, inverting
// where it is black, and grows bounds (when given) by it.
void BlitMarkerBitmap(ScoreView* view, win::HBITMAP bitmap, int x, int y, win::RECT* bounds);
// Where a marker bitmap of the size (layout units) goes for a grip point:
// centred below it, and while the rulers show moved up and left by a fifth
// of an inch of the screen.
win::POINT MarkerBitmapPlace(ScoreView* view, win::POINT at, const win::SIZE& size);

// The length of a ruler's mark at a tick of the 128-tick grid: long every
// 512 ticks, middle every other 256, short every other 128.
int RulerMarkLength(int tick);
