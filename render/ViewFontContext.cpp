/*
 * Picks the DCs and pixel size that font code uses for a view. A fixed context set for the view
 * wins; otherwise the answer comes from the view's own drawing context, and is empty while that
 * has no output DC. Fixed contexts are keyed by the view's address, so one must be forgotten
 * before its view goes away, or a later view at that address would inherit it.
 */
#include "render/ViewFontContext.h"

#include "render/ViewDrawingState.h"
#include "win/gdi.h"

#include <unordered_map>

namespace
{

std::unordered_map<const ViewDrawingState*, ViewFontContext>& FixedContexts()
{
    static std::unordered_map<const ViewDrawingState*, ViewFontContext> contexts;
    return contexts;
}

} // namespace

void SetViewFontContext(ViewDrawingState* view, const ViewFontContext& context)
{
    if (view)
        FixedContexts()[view] = context;
}

void ForgetViewFontContext(ViewDrawingState* view)
{
    FixedContexts().erase(view);
}

namespace
{
// The fixed context set for the view, if any.
bool FixedContextOf(ViewDrawingState* view, ViewFontContext* context)
{
    if (FixedContexts().empty())
        return false;
    const auto found = FixedContexts().find(view);
    if (found == FixedContexts().end())
        return false;
    *context = found->second;
    return true;
}
} // namespace

ViewFontContext ViewFontContextOf(ViewDrawingState* view)
{
    if (!view)
        return {};
    ViewFontContext fixed;
    if (FixedContextOf(view, &fixed))
        return fixed;
    DrawingContext& dc = view->viewDC;
    if (!dc.outputDC())
        return {};
    // Held at 1 or more, so a pixel smaller than one layout unit does not come out as zero.
    const int pixel = dc.DeviceToLogicalY(1);
    return {dc.attributeDC(), dc.outputDC(), pixel < 1 ? 1 : pixel};
}

ViewFontContext ViewFontDCs(ViewDrawingState* view)
{
    if (!view)
        return {};
    ViewFontContext fixed;
    if (FixedContextOf(view, &fixed))
        return fixed;
    DrawingContext& dc = view->viewDC;
    if (!dc.outputDC())
        return {};
    return {dc.attributeDC(), dc.outputDC(), 1};
}

win::HGDIOBJ SelectViewFont(ViewDrawingState* view, win::HGDIOBJ font)
{
    const ViewFontContext context = ViewFontDCs(view);
    if (!font)
        return nullptr;
    // With one DC in both roles, a second selection would return the new font as the former one.
    if (context.outputDC && context.outputDC != context.attributeDC)
        win::SelectObject(context.outputDC, font);
    return context.attributeDC ? win::SelectObject(context.attributeDC, font) : nullptr;
}

win::HDC ViewMeasureDC(ViewDrawingState* view)
{
    const ViewFontContext context = ViewFontDCs(view);
    if (context.attributeDC)
        return context.attributeDC;
    // Made on the first call that finds no attribute DC and shared by later ones, so a font left
    // selected in it is still there for the next caller.
    static const win::HDC measureDC = win::CreateCompatibleDC(nullptr);
    return measureDC;
}
