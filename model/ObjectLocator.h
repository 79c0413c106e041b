#pragma once
// The place of an object in a view, passed between editing, drawing and
// dialogs. The view is the first member. The model reads and copies
// locators; the views fill them (the functions below are the views').
#include "win/types.h"

#include <cstdint>

class MeasureColumn;
class ScoreObject;
class ScorePage;
class ScoreSystem;
class ScoreView;
class StaffMeasure;

struct ObjectLocator
{
    ScoreView* view = nullptr;
    ScorePage* page = nullptr;
    ScoreSystem* system = nullptr;
    StaffMeasure* staffMeasure = nullptr;
    ScoreObject* object = nullptr;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t measureIndex = 0;
    std::uint8_t staffIndex = 0;
    std::uint8_t voice = 0;
    // The owner kind of the object at the place (56 for a note or rest).
    std::uint8_t objectType = 0;

    // The view's current location with no object; x and y are the view's
    // mouse point.
    static void AtViewLocation(ObjectLocator* locator, ScoreView* view);
    static void AtViewLocationOnPage(ObjectLocator* locator, ScoreView* view, ScorePage* page);
    static void AtViewLocationInSystem(ObjectLocator* locator, ScoreView* view, ScorePage* page,
                                       ScoreSystem* system);
};
