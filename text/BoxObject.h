#pragma once
// A box: an axis-aligned rectangle with a frame of chosen width and colour
// and a black, white or transparent interior, on a page or a staff measure.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>
#include <new>

struct ToolRecord;

class BoxObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Box;
    static constexpr int kRecordBytes = 16;
    // Frame colours and interiors.
    static constexpr std::uint8_t kBlack = 0;
    static constexpr std::uint8_t kWhiteout = 1;
    static constexpr std::uint8_t kTransparent = 2;
    // The kept field's bits that are copied and saved.
    static constexpr std::uint8_t kKeptMask = 0x03;
    // Grip parts.
    static constexpr int kTopLeft = 1;
    static constexpr int kTopRight = 2;
    static constexpr int kBottomRight = 3;
    static constexpr int kBottomLeft = 4;
    static constexpr int kMoveHandle = 5;
    // A new object's side; the click becomes its bottom-right corner.
    static constexpr int kNewSide = 256;

    BoxObject() : BoxObject(ObjectType::Box) {}
    static BoxObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) BoxObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return &anchor; }
    int Tick() override { return -1; }
    int PaintsFirst() override { return interior != kTransparent; }
    void Draw(ScoreView* view, int) override { DrawInto(view, nullptr); }
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue ownerKind,
                        ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    void DrawDragImage(ObjectValue, ObjectValue) override {}
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta) override;
    // The move cursor for the move handle, the closed hand for the others.
    void SetCursor(ObjectValue view, ObjectValue part) override;
    // Reset Shape: a square on the shorter side, grown by the offset.
    int FollowOwner(ObjectValue head, ObjectValue dragged, ObjectValue offset,
                    ObjectValue) override;
    void ConstrainDrag(SelectionGrip* grip, win::POINT* previous) override;
    ScoreObject* Clone(ScoreDocument*, ScoreDocument* document) override;
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }

    // Draws the object; with bounds, its extent is added there instead.
    virtual void DrawInto(ScoreView* view, win::RECT* bounds);
    // The top-left corner on the page.
    win::POINT Corner(ScoreView* view);
    // The frame's width in layout units.
    int PenWidth() const;

    AnchoredPosition anchor{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t frame = kBlack;
    std::uint8_t interior = kTransparent;
    std::uint8_t lineWidth = 0;
    std::uint8_t kept = 0;
    // Width and height when a drag began.
    std::int32_t dragWidth = 0;
    std::int32_t dragHeight = 0;

    // The grip kind of the move handle.
    virtual int MoveHandleKind() const;

  protected:
    explicit BoxObject(std::uint32_t type) : ScoreObject(type) {}
};

// A line width code 0-4 (8 to 128 units), or 5-255 units as they are.
int LineWidthUnits(int code);

// The handles of a rectangle object: head, four corners, move handle;
// null (with a beep) when a grip cannot be had.
SelectionGrip* MakeRectGrips(ScoreView* view, BoxObject* object, const win::POINT* corner,
                             const win::SIZE* size);

extern BoxObject gBoxDefaults;

int BoxToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                   win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
