#include "view/MarqueeObject.h"

#include "render/SelectionGrip.h"
#include "view/ScoreView.h"

SelectionGrip* MarqueeObject::MakeGrips(ScoreView* view)
{
    const win::POINT origin{0, 0};
    return ConstructChainedGrip(view, kGripInvisible, this, &origin, 0, 0, nullptr);
}
