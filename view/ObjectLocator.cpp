#include "view/ObjectLocator.h"

#include "view/ScoreView.h"

void ObjectLocator::AtViewLocation(ObjectLocator* locator, ScoreView* view)
{
    if (!locator)
        return;
    *locator = ObjectLocator{};
    locator->view = view;
    if (!view)
        return;
    const ViewLocation& at = view->location;
    locator->page = at.page;
    locator->system = at.system;
    locator->staffMeasure = at.staffMeasure;
    locator->x = view->mousePoint.x;
    locator->y = view->mousePoint.y;
    locator->measureIndex = static_cast<std::uint16_t>(at.measureIndex);
    locator->staffIndex = static_cast<std::uint8_t>(at.staffIndex);
    locator->voice = at.currentVoice;
}
