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

ViewFontContext ViewFontContextOf(ScoreView* view)
{
    if (!view)
        return {};
    const auto found = FixedContexts().find(view);
    if (found != FixedContexts().end())
        return found->second;
    DrawingContext& dc = view->viewDC;
    if (!dc.outputDC())
        return {};
    const int pixel = dc.DeviceToLogicalY(1);
    return {dc.attributeDC(), dc.outputDC(), pixel < 1 ? 1 : pixel};
}

win::HGDIOBJ SelectViewFont(ScoreView* view, win::HGDIOBJ font)
{
    const ViewFontContext context = ViewFontContextOf(view);
    if (!font)
        return nullptr;
    if (context.outputDC && context.outputDC != context.attributeDC)
        win::SelectObject(context.outputDC, font);
    return context.attributeDC ? win::SelectObject(context.attributeDC, font) : nullptr;
}

win::HDC ViewMeasureDC(ScoreView* view)
{
    const ViewFontContext context = ViewFontContextOf(view);
    if (context.attributeDC)
        return context.attributeDC;
    static const win::HDC measureDC = win::CreateCompatibleDC(nullptr);
    return measureDC;
}
