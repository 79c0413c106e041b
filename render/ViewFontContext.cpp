#include "render/ViewFontContext.h"

#include "win/gdi.h"

#include <unordered_map>

namespace
{

std::unordered_map<const ScoreView*, ViewFontContext>& Contexts()
{
    static std::unordered_map<const ScoreView*, ViewFontContext> contexts;
    return contexts;
}

} // namespace

void SetViewFontContext(ScoreView* view, const ViewFontContext& context)
{
    if (view)
        Contexts()[view] = context;
}

void ForgetViewFontContext(ScoreView* view)
{
    Contexts().erase(view);
}

ViewFontContext ViewFontContextOf(ScoreView* view)
{
    const auto found = Contexts().find(view);
    return found == Contexts().end() ? ViewFontContext{} : found->second;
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
