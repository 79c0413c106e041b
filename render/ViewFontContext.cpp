#include "render/ViewFontContext.h"

#include "view/ScoreView.h"
#include "win/gdi.h"

#include <unordered_map>

namespace
{

std::unordered_map<const ScoreView*, ViewFontContext>& FixedContexts()
{
    static std::unordered_map<const ScoreView*, ViewFontContext> contexts;
    return contexts;
}

} // namespace

void SetViewFontContext(ScoreView* view, const ViewFontContext& context)
{
    if (view)
        FixedContexts()[view] = context;
}

void ForgetViewFontContext(ScoreView* view)
{
    FixedContexts().erase(view);
}

namespace
{
// The fixed context set for the view, if any.
bool FixedContextOf(ScoreView* view, ViewFontContext* context)
{
    const auto found = FixedContexts().find(view);
    if (found == FixedContexts().end())
        return false;
    *context = found->second;
    return true;
}
} // namespace

ViewFontContext ViewFontContextOf(ScoreView* view)
{
    if (!view)
        return {};
    ViewFontContext fixed;
    if (FixedContextOf(view, &fixed))
        return fixed;
    DrawingContext& dc = view->viewDC;
    if (!dc.outputDC())
        return {};
    const int pixel = dc.DeviceToLogicalY(1);
    return {dc.attributeDC(), dc.outputDC(), pixel < 1 ? 1 : pixel};
}

ViewFontContext ViewFontDCs(ScoreView* view)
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

win::HGDIOBJ SelectViewFont(ScoreView* view, win::HGDIOBJ font)
{
    const ViewFontContext context = ViewFontDCs(view);
    if (!font)
        return nullptr;
    if (context.outputDC && context.outputDC != context.attributeDC)
        win::SelectObject(context.outputDC, font);
    return context.attributeDC ? win::SelectObject(context.attributeDC, font) : nullptr;
}

win::HDC ViewMeasureDC(ScoreView* view)
{
    const ViewFontContext context = ViewFontDCs(view);
    if (context.attributeDC)
        return context.attributeDC;
    static const win::HDC measureDC = win::CreateCompatibleDC(nullptr);
    return measureDC;
}
