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

void ObjectLocator::AtViewLocationOnPage(ObjectLocator* locator, ScoreView* view, ScorePage* page)
{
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

void ObjectLocator::ForNote(ObjectLocator* locator, ScoreView* view, ScorePage* page,
                            ScoreSystem* system, StaffMeasure* staffMeasure, int voice,
                            ScoreObject* note)
{
    if (!locator)
        return;
    *locator = ObjectLocator{};
    locator->view = view;
    locator->page = page;
    locator->system = system;
    locator->staffMeasure = staffMeasure;
    locator->object = note;
    locator->voice = static_cast<std::uint8_t>(voice < 0 || voice > 3 ? 0 : voice);
    locator->objectType = OwnerKindOf::NoteOrRest;
    if (!staffMeasure)
        return;
    if (staffMeasure->column)
        locator->measureIndex = staffMeasure->column->index;
    if (const Staff* staff = staffMeasure->staff)
    {
        int number = staff->staffNumber;
        if (const ScoreDocument* document = staff->document)
            for (int i = 1; i <= document->staffCount && i < ScoreDocument::kStaffSlots; ++i)
                if (document->staves[i] == staff)
                    number = i;
        locator->staffIndex = static_cast<std::uint8_t>(number);
    }
}

int ObjectLocator::AtPoint(ObjectLocator* locator, ScoreView* view, const win::POINT* point)
{
    if (!locator || !view || !point)
        return 0;
    view->insertionPoint = *point;
    ScoreView::LocateAtPoint(view, point);
    ScoreObject* hit = HitTestNoteOrRest(view);
    if (!hit)
    {
        AtViewLocation(locator, view);
        locator->x = point->x;
        locator->y = point->y;
        return 1;
    }
    const ViewLocation& at = view->location;
    ForNote(locator, view, at.page, at.system, at.staffMeasure,
            VoiceOfObject(at.staffMeasure, view, hit), hit);
    locator->x = point->x;
    locator->y = point->y;
    return 1;
}
