// What the status bar says about a selected rest.
#include "model/MeasureTimes.h"
#include "model/ScoreDocument.h"
#include "notes/NoteDuration.h"
#include "notes/RestObject.h"
#include "shell/StatusBar.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <cstdio>
#include <string>

namespace
{
// Internal voices 0 to 3 show as 1, 3, 2, 4.
constexpr int kShownVoice[4] = {1, 3, 2, 4};

std::string Format(int id, int a, int b = 0)
{
    char pattern[128];
    LoadUiString(id, pattern, sizeof pattern);
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// " (actual/normal)", or inside an enclosing tuplet " ((a/n)a/n)".
// PENDING: the tuplet services give the counts of the standard tuplet
// kinds; this reads the counts the object holds.
std::string TupletText(const TimedObject* object)
{
    if (!object->tupletKind || !object->tupletActual || !object->tupletNormal)
        return {};
    char text[48];
    if (object->enclosingTuplet)
        std::snprintf(text, sizeof text, " ((%d/%d)%d/%d)", object->enclosingTuplet >> 4,
                      object->enclosingTuplet & 0x0F, object->tupletActual, object->tupletNormal);
    else
        std::snprintf(text, sizeof text, " (%d/%d)", object->tupletActual, object->tupletNormal);
    return text;
}
} // namespace

void RestObject::DescribeStatus(ScoreView* view)
{
    if (!view || !view->document)
        return;
    int voice = ScoreView::CurrentVoice(view);
    if (view->location.staffMeasure)
        voice = VoiceOfObject(view->location.staffMeasure, view, this);
    const int shown = kShownVoice[voice & 3];
    const int staff = view->location.staffIndex;
    const int measure = view->location.measureIndex;
    const std::string where = crossStaff ? Format(1340, staff, shown) : Format(1360, shown);
    SetStatusText(0, where.c_str());
    SetStatusText(2, " ");
    const int start = NoteStartTick(this, view->document, staff, measure, voice);
    const int length = IsGrace() ? kGraceTicks : NoteDurationOf(this);
    const std::string detail = Format(110, start, length) + TupletText(this);
    SetStatusText(1, detail.c_str());
}
