#pragma once
// The place of an object in a view, passed between editing, drawing and
// dialogs. The view is the first member.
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
    std::uint8_t objectType = 0;

    // Fills the locator from the view's current location.
    static void AtViewLocation(ObjectLocator* locator, ScoreView* view);
};
