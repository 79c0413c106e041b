#pragma once
// A straight line, arrow or simulated barline.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class LineObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Line;

    // The kind comes from the Line tool's choice.
    LineObject();
    static LineObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) LineObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return &anchor; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }
    int Tick() override { return anchor.tick; }
    void Draw(ScoreView* view, int) override;
    // Draws the line with its start at the page point, or adds its extent
    // to bounds.
    void DrawLineAt(ScoreView* view, int x, int y, win::RECT* bounds);

    SelectionGrip* MakeGrips(ScoreView* view) override;
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta) override;
    // Moves the whole line by the delta.
    void DragHandle(SelectionGrip* head, SelectionGrip* ignored, const win::POINT* delta) override;
    void SetCursor(ObjectValue view, ObjectValue part) override;
    // Reset Shape: straightens the line to horizontal or vertical.
    int FollowOwner(ObjectValue head, ObjectValue dragged, ObjectValue offset,
                    ObjectValue) override;
    void ConstrainDrag(SelectionGrip* grip, win::POINT* previous) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument*, ScoreDocument* document) override;
    // The Line Attributes dialog; 1 when it ended with OK.
    int EditProperties(ObjectValue view, ObjectValue) override;
    // A line from the Line tool at the view's insertion point.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind,
                        ObjectValue) override;

    // Grip parts.
    static constexpr int kStartHandle = 1;
    static constexpr int kEndHandle = 2;
    static constexpr int kMoveHandle = 3;
    // Popup menu commands.
    static constexpr std::uint32_t kCommandArrow = 40351;
    static constexpr std::uint32_t kCommandFlipArrow = 40352;

    // Style bits.
    static constexpr std::uint8_t kKindMask = 0x07;
    static constexpr std::uint8_t kArrowBit = 0x08;
    static constexpr std::uint8_t kSolid = 0;
    static constexpr std::uint8_t kDotted = 1;
    static constexpr std::uint8_t kDashed = 2;
    static constexpr std::uint8_t kWavy = 3;
    static constexpr std::uint8_t kBarline = 4;
    // Chord-line form, which also locks the end handle's drag.
    static constexpr std::uint8_t kFormMask = 0x30;
    static constexpr std::uint8_t kFormVertical = 0x10;
    static constexpr std::uint8_t kFormHorizontal = 0x20;
    static constexpr std::uint8_t kFormChordToChord = 0x30;
    static constexpr std::uint8_t kChordLineBit = 0x80;

    AnchoredPosition anchor{};
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint8_t reserved = 0;
    std::uint8_t style = 0;
    std::uint8_t width = 0;
    // dx and dy when a drag began.
    std::int32_t dragDx = 0;
    std::int32_t dragDy = 0;
};

// A simulated bar line at x through the barline groups of the view's
// system: drawn, or with bounds only measured; the line takes the height.
void DrawLineAsBarline(ScoreView* view, LineObject* line, int x, win::RECT* bounds);

// The Line tool's choice of kind for new lines: wavy, or a simulated bar
// line; solid when neither.
extern std::uint8_t gNewLineWavy;
extern std::uint8_t gNewLineBarline;
// The kind a new line takes from them.
std::uint8_t NewLineKind();
// The attributes last confirmed in the Line Attributes dialog.
extern LineObject gLineDefaults;
void InitLineDefaults();

// The line the Line Attributes dialog edits next.
extern LineObject* gEditedLine;
win::INT_PTR LineAttributesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam);

struct ToolRecord;
int LineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The move handle of a line from start to end: a square round the middle
// of their box, 64 units to each side, or 128 when that half exceeds 128.
win::RECT LineMoveHandleRect(win::POINT start, win::POINT end);

// How a wave of 128-unit periods covers a line from the origin to (dx, dy)
// with dx >= 0, leaving the arrow's length free when there is one.
struct WaveLayout
{
    int periods;
    win::POINT step;
    // Vertical lines take the period turned on its side.
    bool transposed;
    // Other slanted lines rotate and scale it by these.
    double cosine;
    double sine;
};
WaveLayout LayOutWave(int dx, int dy, bool arrow);
// The arrowhead at end for a line of the direction (dx, dy) and width in
// units: a triangle whose base crosses the line at end and whose tip lies
// beyond it.
void LineArrowHead(win::POINT end, int dx, int dy, int widthUnits, win::POINT out[3]);
// The most periods one wave draws: the page's extent in periods.
constexpr int kMaxWavePeriods = 512;
