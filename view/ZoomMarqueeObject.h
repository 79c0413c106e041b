#pragma once
// The rectangle dragged out by the Zoom tool: a marquee that keeps the
// window's proportions and fills the view with itself when released.
#include "model/ObjectTypes.h"
#include "view/MarqueeObject.h"

#include <cstdint>
#include <new>

struct ToolRecord;

class ZoomMarqueeObject : public MarqueeObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::ZoomMarquee;
    // Grip parts: the head, the bottom-right corner, the body.
    static constexpr int kCornerPart = 1;
    static constexpr int kBodyPart = 2;

    ZoomMarqueeObject() : MarqueeObject(ObjectType::ZoomMarquee) {}
    static ZoomMarqueeObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) ZoomMarqueeObject() : nullptr;
    }

    SelectionGrip* MakeGrips(ScoreView* view) override;
    // Takes the program's zoom marquee, empty, at the view's mouse point.
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // Moves the pointer so that the rectangle keeps the proportions of the
    // view's client area.
    void ConstrainDrag(SelectionGrip* handle, win::POINT* origin) override;
    // Zooms so that the rectangle fills the view (a click zooms in a step).
    void ApplyDraggedRect(ObjectValue grip, ObjectValue handle) override;
    int DropAt(SelectionGrip*, ObjectValue) override { return 1; }
    int Nudge(ScoreView* view, int direction, int) override;
    int DeleteSelected(ScoreView*, ScoreObject*, ObjectValue, ObjectValue) override { return 0; }
    void SetCursor(ObjectValue view, ObjectValue part) override;
    // Increase and Decrease Value zoom a step in and out; Help as the root.
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
};

// The one zoom marquee the Zoom tool places.
extern ZoomMarqueeObject gZoomMarquee;

// The Zoom tool: clicks zoom in (left) and out (right), Shift+click goes
// to the button's preset level and back, Ctrl+Shift+click stores the
// level as the preset; a plain left click drags out the zoom marquee.
// Zooming never marks the document modified.
int ZoomToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// The presets of the left and right buttons.
extern std::uint8_t gZoomPresetLeft;
extern std::uint8_t gZoomPresetRight;
