#pragma once
// The margin frame of a page.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/types.h"

struct DocumentSettings;

#include <cstdint>
#include <new>

class ScorePage;

// The frame holds the page's margins twice: in layout units (rect: left,
// top, right and bottom distances from the page's edges) and as BCD
// centimetres (margins). Shown with the view's margins, it is dragged by
// its corners and edges to set new margins or, with Shift on the top or
// bottom edge, to move systems across the page break.
class PageMarginObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::PageMargin;
    // Default margins in field order.
    static constexpr std::int32_t kDefaultMargins[4] = {768, 2560, 1280, 1024};

    PageMarginObject() : ScoreObject(ObjectType::PageMargin) {}
    static PageMarginObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) PageMarginObject() : nullptr;
    }
    // The margin object embedded in every page.
    static PageMarginObject* ConstructEmbedded(PageMarginObject* object, ScoreObject* page);

    // Grips: four corners, the whole frame (never hit) and four edges.
    static constexpr int kTopLeft = 0;
    static constexpr int kTopRight = 1;
    static constexpr int kBottomRight = 2;
    static constexpr int kBottomLeft = 3;
    static constexpr int kWhole = 4;
    static constexpr int kTopEdge = 5;
    static constexpr int kRightEdge = 6;
    static constexpr int kBottomEdge = 7;
    static constexpr int kLeftEdge = 8;
    static constexpr int kGrips = 9;

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return nullptr; }
    // Drawn on the screen only, while the view shows margins.
    void Paint(ObjectLocator* locator) override;
    void Draw(ScoreView* view, int) override;
    // Removing the selection repaints the frame's four sides.
    void InvalidateSelection(ScoreView* view) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void SetCursor(ObjectValue view, ObjectValue part) override;
    void BeginDrag(SelectionGrip*) override {}
    void DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta) override;
    // 1 after a master page's frame in relative or absolute formatting.
    int DropAt(SelectionGrip* grip, ObjectValue) override;

    // The dotted frame of the page in the view; with bounds, its sides are
    // added there instead.
    void DrawFrame(ScoreView* view, ScorePage* page, win::RECT* bounds);
    // The frame in the page's own coordinates (x from -30720 at its left
    // edge).
    win::RECT FrameRect(const ScorePage* page) const;
    // The page whose frame this is; the view's page for a frame of no page.
    ScorePage* PageOf(ScoreView* view) const;
    // While a page is painted for a known printer: the strips of the frame's
    // page that the printer cannot print (PaintUnprintableArea).
    void FitToPage(ScoreView* view);
    // Each margin through its centimetres and back: the top truncated, the
    // others rounded; both forms are kept.
    void Normalise(const DocumentSettings& settings);

    ScorePage* owner = nullptr;
    win::RECT rect{};
    std::int32_t margins[4] = {kDefaultMargins[0], kDefaultMargins[1], kDefaultMargins[2],
                               kDefaultMargins[3]};
};

// The strips of the page that the document's printer cannot print, filled
// in the inactive-border colour; nothing when its offsets are below 2
// pixels.
void PaintUnprintableArea(ScoreView* view, ScorePage* page);
// The border widths (left, top, right, bottom) in layout units of a
// printer's offsets, printable and physical sizes and resolution at the
// scale in layout units per inch; false when none is painted.
bool UnprintableBorders(int offsetX, int offsetY, int printableWidth, int printableHeight,
                        int physicalWidth, int physicalHeight, int dpiX, int dpiY, double scale,
                        win::RECT* out);
