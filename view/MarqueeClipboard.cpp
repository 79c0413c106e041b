// The marquee's clipboard commands.
#include "render/SelectionGrip.h"
#include "render/ViewDeviceServices.h"
#include "view/ClipTransfer.h"
#include "view/CopyAsPicture.h"
#include "view/MarqueeObject.h"
#include "view/ScoreClipboard.h"
#include "view/ScoreView.h"

// Staff and measure of the view's location, recorded by the plain Copy command only; the other
// commands here leave them unchanged.
int gCopyOriginStaff = 0;
int gCopyOriginMeasure = 0;

namespace
{

constexpr std::uint32_t kMarqueeClipboardCut = 57635;
constexpr std::uint32_t kCopy = 57634;
constexpr std::uint32_t kCopyNotes = 40216;
constexpr std::uint32_t kCopyToEnd = 42051;

bool MarqueeClipboardIsEmpty(const win::RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The whole page, or a rectangle shown at least kShownSize in both directions.
bool Visible(const MarqueeObject& m)
{
    return m.wholePage ||
           (!MarqueeClipboardIsEmpty(m.shown) && m.width >= MarqueeObject::kShownSize &&
            m.height >= MarqueeObject::kShownSize);
}

} // namespace

// The old clipboard content goes first, then the measure block and the notes are gathered, and
// only the complete set is offered. The picture comes last. A null view gives 0; an empty
// rectangle gives 1 with the clipboard untouched.
int MarqueeObject::CopyToClipboard(ObjectValue value)
{
    auto* view = reinterpret_cast<ScoreView*>(value);
    if (!view)
        return 0;
    if (MarqueeClipboardIsEmpty(pageRect) && !wholePage)
    {
        wholePage = 0;
        return 1;
    }
    ClearScoreClipboard();
    CopyMeasureBlock(view, pageRect);
    CopyNotesInRect(view, pageRect);
    OfferClipData();
    // The information DC is deleted while the picture is made and created again afterwards, but
    // only for a view that had one, so a view without one doesn't gain it.
    const bool hadInfoDC = view->informationDC != nullptr;
    if (hadInfoDC)
        DeleteViewInfoDC(view);
    CopySelectionAsPicture(view, pageRect.left, pageRect.top, pageRect.right, pageRect.bottom);
    if (hadInfoDC)
        CreateViewInfoDC(view, true);
    wholePage = 0;
    return 1;
}

int MarqueeObject::OnClipboardCommand(SelectionGrip* grip, std::uint32_t command)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return 0;
    gMarqueeRect = grip->bounds;
    const auto value = reinterpret_cast<ObjectValue>(view);
    switch (command & 0xFFFF)
    {
    case kMarqueeClipboardCut:
        if (!Visible(*this))
            return 0;
        // The copy must come before the deletion, which removes the very objects the copy reads.
        CopyToClipboard(value);
        DeleteSelected(view, this, reinterpret_cast<ObjectValue>(grip),
                       reinterpret_cast<ObjectValue>(grip));
        break;
    case kCopy:
        gCopyOriginStaff = view->location.staffIndex;
        gCopyOriginMeasure = view->location.measureIndex;
        CopyToClipboard(value);
        break;
    case kCopyNotes:
        ClearScoreClipboard();
        CopyNotesInRect(view, gMarqueeRect);
        OfferClipData();
        break;
    case kCopyToEnd:
        ClearScoreClipboard();
        CopyMeasuresToEnd(view, gMarqueeRect);
        OfferClipData();
        wholePage = 0;
        break;
    default:
        return 0;
    }
    // Reached only by commands that were carried out; a refused Cut or an unknown command has
    // already returned 0, leaving the grip's flags alone.
    grip->flags |= kGripViewAppliesDrag;
    return 1;
}
