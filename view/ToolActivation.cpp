/*
 * Arms one palette tool in every open view, or disarms it again, by walking the global view list.
 * Both directions use the same two helpers: a drag under way is ended first, while the view still
 * holds the old tool's state, and then cursor, prototype, flags, kind and letters are replaced
 * together. When arming, the tool's prompt is shown last, after the status calls around the loop.
 */
#include "view/ToolActivation.h"

#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "render/ViewDevice.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <cstring>

win::HCURSOR gArrowCursor = nullptr;

namespace
{
win::HCURSOR ArrowCursor()
{
    if (!gArrowCursor)
        gArrowCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    return gArrowCursor;
}

// A drag in progress is ended where its object stands, its outline erased.
void EndDrag(ScoreView* view)
{
    if (view->dragging == 0)
        return;
    if (view->focusGrip && view->activeGrip)
    {
        ViewLocation saved{};
        SaveViewLocation(&saved, view);
        // The outline is erased with the view placed at the focus grip's locator; the view's own
        // location is put back before the drag is finished.
        SetViewLocationFromLocator(view, &view->focusGrip->locator);
        ScoreView::EraseDragOutline(view);
        RestoreViewLocation(&saved);
        ScoreView::FinishDrag(view);
    }
    // Reached for every drag under way, even when a grip was missing and nothing was erased.
    ReleaseViewDC(view);
}

void SetToolState(ScoreView* view, std::uint8_t kind, win::HCURSOR cursor, std::uint8_t flags,
                  const char* letters, std::uint8_t armed)
{
    view->cursor = cursor;
    // A disarmed view gets the Marquee prototype whatever kind is passed.
    view->toolPrototype = PrototypeOfType(armed ? kind : ObjectType::Marquee);
    view->toolFlags = flags;
    view->toolKind = kind;
    view->toolLetters[0] = 0;
    if (letters)
    {
        // strncpy writes no terminator when the letters fill the space, so the last byte is set by
        // hand.
        std::strncpy(view->toolLetters, letters, ScoreView::kToolLettersSize - 1);
        view->toolLetters[ScoreView::kToolLettersSize - 1] = 0;
    }
    view->toolArmed = armed;
}
} // namespace

void ActivateTool(std::uint8_t kind, win::HCURSOR cursor, std::uint8_t flags, const char* letters,
                  int statusId)
{
    User().RestoreStatus();
    for (ScoreView* view = gViewList; view; view = view->nextView)
    {
        EndDrag(view);
        SetToolState(view, kind, cursor, flags, letters, 1);
    }
    User().ClearStatus();
    ShowToolStatusString(statusId);
}

void DeactivateTool()
{
    for (ScoreView* view = gViewList; view; view = view->nextView)
    {
        // Views without an armed tool are passed over, so a drag in one of them is not ended.
        if (!view->toolArmed)
            continue;
        EndDrag(view);
        SetToolState(view, 0, ArrowCursor(), 0, nullptr, 0);
    }
}
