/*
 * Fills an ObjectLocator from a view's current location and mouse point, with variants that put a
 * given page or system in place of the view's own.
 */
#include "view/ObjectLocator.h"

#include "model/MeasureColumn.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

void ObjectLocator::AtViewLocation(ObjectLocator* locator, ScoreView* view)
{
    // A null locator is ignored. With a null view the locator is still reset, so no values of an
    // earlier use remain.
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
    // The indices are narrowed to 16 and 8 bits, the widths the locator is given.
    locator->measureIndex = static_cast<std::uint16_t>(at.measureIndex);
    locator->staffIndex = static_cast<std::uint8_t>(at.staffIndex);
    locator->voice = at.currentVoice;
}

void ObjectLocator::AtViewLocationOnPage(ObjectLocator* locator, ScoreView* view, ScorePage* page)
{
    // Page and system are written last because AtViewLocation resets the whole locator.
    AtViewLocation(locator, view);
    if (locator)
        locator->page = page;
}

void ObjectLocator::AtViewLocationInSystem(ObjectLocator* locator, ScoreView* view, ScorePage* page,
                                           ScoreSystem* system)
{
    AtViewLocation(locator, view);
    if (!locator)
        return;
    locator->page = page;
    locator->system = system;
}
