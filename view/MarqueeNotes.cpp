/*
 * Finds the notes and rests that the marquee covers, one per call, and measures the staves and
 * measures they span. With a marquee shown, the walk goes through the view's page by staff,
 * measure and voice, and keeps the objects whose anchor lies inside the rectangle; otherwise it
 * yields the one note that the focused beam group's active handle stands for. Its state is a
 * single global, so one walk can run at a time and starting another drops the first. As it goes,
 * the walk moves the view's location and current voice, which callers read to learn where an
 * object stands.
 */
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordNavigation.h"
#include "notes/SlurObject.h"
#include "notes/SpellingEnharmonic.h"
#include "notes/TimedObject.h"
#include "notes/TransposeSlurs.h"
#include "render/ChordFormat.h"
#include "render/SelectionGrip.h"
#include "view/MarqueeObject.h"
#include "view/MarqueeSelection.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <limits>

namespace
{

// The walk over the notes and rests of the marquee (one at a time).
struct MarqueeWalk
{
    int mode = kWalkIdle;
    int staff = 0;
    int measure = 0;
    int firstMeasure = 0;
    int lastMeasure = -1;
    int voice = 0;
    ScoreObject* current = nullptr;
    ScorePage* page = nullptr;
    // The current object is yet to be looked at.
    bool fresh = false;
};

MarqueeWalk gWalk;

constexpr int kVoices = 4;
constexpr int kFirstNoteHandle = 3;

// The chain of systems runs on from one page into the next, so the search ends where the page
// changes. Null when the page is missing or has no system.
ScoreSystem* MarqueeNotesLastSystemOfPage(ScorePage* page)
{
    ScoreSystem* last = page ? page->firstSystem : nullptr;
    while (last && last->next && static_cast<ScoreSystem*>(last->next)->page == page)
        last = static_cast<ScoreSystem*>(last->next);
    return last;
}

StaffMeasure* CellOf(ScoreDocument* document, int staff, int measure)
{
    Staff* s = document ? document->StaffAt(staff) : nullptr;
    return s ? s->MeasureAt(measure) : nullptr;
}

ScoreObject* FirstOfVoice(ScoreDocument* document, int staff, int measure, int voice)
{
    StaffMeasure* cell = CellOf(document, staff, measure);
    return cell ? cell->FirstInVoice(voice) : nullptr;
}

int FirstShownVoice(ScoreView* view, int from)
{
    for (int v = from; v < kVoices; ++v)
        if (ScoreView::IsVoiceVisible(view, v))
            return v;
    return -1;
}

// The first shown voice from `from` of the walk's cell that holds
// something; the walk stands on it.
ScoreObject* EnterVoiceFrom(ScoreView* view, int from)
{
    // Hidden voices and voices with nothing in this measure are passed over. The view's current
    // voice is set together with the walk's; when no voice is found, both stay as they were.
    for (int v = FirstShownVoice(view, from); v >= 0; v = FirstShownVoice(view, v + 1))
        if (ScoreObject* first = FirstOfVoice(view->document, gWalk.staff, gWalk.measure, v))
        {
            gWalk.voice = v;
            ScoreView::SetCurrentVoice(view, v);
            return first;
        }
    return nullptr;
}

bool AnchorInRect(ScoreView* view, ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return false;
    win::POINT at{};
    // An object that cannot give its anchor point counts as outside.
    if (!static_cast<TimedObject*>(object)->AnchorPoint(view, &at))
        return false;
    return PointInMarqueeRect(gMarqueeRect, at);
}

bool FocusIsBeamGroup(ScoreView* view)
{
    return view->focusGrip && view->focusGrip->object &&
           view->focusGrip->object->typeId == ObjectType::BeamGroup;
}

// The note the focused beam group's active handle stands for, or null.
ScoreObject* HandleNote(ScoreView* view)
{
    // Handles with a part number below kFirstNoteHandle do not stand for a note.
    if (!FocusIsBeamGroup(view) || !view->activeGrip || view->activeGrip->part < kFirstNoteHandle)
        return nullptr;
    return view->activeGrip->referencedNote;
}

ScoreObject* StartWalk(ScoreView* view)
{
    // The walk is blank at first, so if no page, system or handle is found its mode stays
    // kWalkIdle and the iteration yields nothing. The outcome is left in gWalk; the return value
    // is null on each path.
    gWalk = MarqueeWalk{};
    if (MarqueeObject::IsShown(view))
    {
        ScorePage* page = view->location.page;
        ScoreSystem* last = MarqueeNotesLastSystemOfPage(page);
        if (!page || !page->firstSystem || !last)
            return nullptr;
        gWalk.page = page;
        gWalk.firstMeasure = page->firstSystem->firstMeasure;
        gWalk.lastMeasure = last->lastMeasure;
        gWalk.staff = 1;
        gWalk.measure = gWalk.firstMeasure;
        const int voice = FirstShownVoice(view, 0);
        gWalk.voice = voice < 0 ? 0 : voice;
        SetViewLocation(view, gWalk.staff, gWalk.measure);
        ScoreView::SetCurrentVoice(view, gWalk.voice);
        gWalk.current = FirstOfVoice(view->document, gWalk.staff, gWalk.measure, gWalk.voice);
        // The first object has not been held against the rectangle yet, and this flag makes
        // IterateMarqueeNotes test it before moving on. If the first voice is empty, current is
        // null and the walk advances at once.
        gWalk.fresh = true;
        gWalk.mode = kWalkRect;
        return nullptr;
    }
    if (ScoreObject* note = HandleNote(view))
    {
        gWalk.current = note;
        gWalk.fresh = true;
        gWalk.mode = kWalkSingle;
    }
    return nullptr;
}

} // namespace

// All four edges count as inside, unlike the Win32 PtInRect, which leaves out the right and bottom
// ones. The rectangle must have left no greater than right and top no greater than bottom, or no
// point matches.
bool PointInMarqueeRect(const win::RECT& rect, win::POINT point)
{
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
           point.y <= rect.bottom;
}

// The test of both ends applies to a slur's grip that is followed by another grip of the same
// slur. Any other grip is judged by its own point, and a null grip is outside.
bool GripInMarqueeRect(const win::RECT& rect, SelectionGrip* grip)
{
    if (!grip)
        return false;
    // A slur is inside only with both its ends.
    if (grip->object && grip->object->typeId == ObjectType::Slur && grip->next &&
        grip->next->object == grip->object)
        return SlurHandlesInsideRect(rect, grip) != 0;
    return PointInMarqueeRect(rect, grip->point);
}

// Takes the next step without testing the rectangle: along the voice while notes or rests follow,
// then to the later voices of the measure, then to the next measure, then to the next staff. With
// two staves and measures 5 to 6 the order is staff 1 measures 5 and 6, then staff 2 measures 5
// and 6.
ScoreObject* ScoreView::NextMarqueeObject(ScoreView* view)
{
    if (!view || !view->document || gWalk.mode != kWalkRect)
        return nullptr;
    if (gWalk.current && gWalk.current->next && IsNoteOrRest(gWalk.current->next))
        return gWalk.current = gWalk.current->next;
    if (ScoreObject* first = EnterVoiceFrom(view, gWalk.voice + 1))
        return gWalk.current = first;
    const int staves = view->document->staffCount;
    while (gWalk.staff <= staves)
    {
        if (gWalk.measure < gWalk.lastMeasure)
            ++gWalk.measure;
        else
        {
            ++gWalk.staff;
            gWalk.measure = gWalk.firstMeasure;
            if (gWalk.staff > staves)
                break;
        }
        // The view must stand on the new measure before an object from it is returned, since
        // callers read the location from the view.
        SetViewLocation(view, gWalk.staff, gWalk.measure);
        if (ScoreObject* first = EnterVoiceFrom(view, 0))
            return gWalk.current = first;
    }
    gWalk.current = nullptr;
    return nullptr;
}

// kWalkSingle starts a new walk and returns its first object, kWalkIdle continues the running one,
// and any other mode drops the walk and returns null. After the last object the state is blank
// again, so further kWalkIdle calls return null.
ScoreObject* ScoreView::IterateMarqueeNotes(ScoreView* view, int mode)
{
    if (!view || !view->document)
        return nullptr;
    if (mode == kWalkSingle)
        StartWalk(view);
    else if (mode != kWalkIdle)
    {
        gWalk = MarqueeWalk{};
        return nullptr;
    }
    if (gWalk.mode == kWalkSingle)
    {
        // A handle's note is given out once; the walk is then cleared, so the next call ends the
        // caller's loop.
        ScoreObject* single = gWalk.fresh ? gWalk.current : nullptr;
        gWalk = MarqueeWalk{};
        return single;
    }
    if (gWalk.mode != kWalkRect)
        return nullptr;
    ScoreObject* object = gWalk.fresh && gWalk.current ? gWalk.current : NextMarqueeObject(view);
    gWalk.fresh = false;
    for (; object; object = NextMarqueeObject(view))
        if (AnchorInRect(view, object))
            return object;
    gWalk = MarqueeWalk{};
    return nullptr;
}

// Runs a complete walk of its own, so it must not be called while another walk is under way, and
// it can leave the view at a different location. When it returns 0 the range has not been written.
int ScoreView::SelectionExtent(ScoreView* view, SelectionRange* range)
{
    if (!view || !range)
        return 0;
    int lowStaff = std::numeric_limits<int>::max(), highStaff = 0;
    int lowMeasure = std::numeric_limits<int>::max(), highMeasure = 0;
    for (ScoreObject* o = IterateMarqueeNotes(view, kWalkSingle); o;
         o = IterateMarqueeNotes(view, kWalkIdle))
    {
        const int staff = view->location.staffIndex;
        const int measure = view->location.measureIndex;
        lowStaff = std::min(lowStaff, staff);
        highStaff = std::max(highStaff, staff);
        lowMeasure = std::min(lowMeasure, measure);
        highMeasure = std::max(highMeasure, measure);
    }
    // Staves count from 1, so a highest staff still at 0 means that the walk found nothing.
    if (highStaff == 0)
        return 0;
    range->firstStaff = static_cast<std::uint8_t>(lowStaff);
    range->lastStaff = static_cast<std::uint8_t>(highStaff);
    range->firstMeasure = static_cast<std::uint16_t>(lowMeasure);
    range->lastMeasure = static_cast<std::uint16_t>(highMeasure);
    range->document = view->document;
    range->view = view;
    range->voiceMask = view->voiceMask;
    return 1;
}
