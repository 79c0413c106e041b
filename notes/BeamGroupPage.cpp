/*
 * Throws away a view's beam groups and builds them again for one page, and tells when that is due.
 * A rebuild deletes the old groups first, then walks systems, staff rows and measures, moving the
 * view's location to each cell because RebeamAllVoices works on the current one. It ends by
 * storing the page and the document's change count in the view, which the staleness test compares
 * later.
 */
#include "notes/BeamGroupPage.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "render/PagePaint.h"
#include "render/SelectionGrip.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <unordered_set>

namespace
{
std::int32_t ChangeCount(ScoreView* view)
{
    ScoreDocument* document = view->document;
    return document && document->pool ? document->pool->changeCount : 0;
}
} // namespace

bool PageBeamGroupsStale(ScorePage* page, ScoreView* view)
{
    if (!page || !view)
        return false;
    return view->gripsStale || view->beamGroupsPage != page ||
           view->beamGroupsChange != ChangeCount(view);
}

void DeleteViewBeamGroups(ScoreView* view)
{
    if (!view)
        return;
    // One walk over the view's grips drops those of every group; deleting
    // group by group would search the grips once per grip. The groups are
    // known by address: after an undo other grips may name objects that
    // are gone, so no grip's object is read.
    std::unordered_set<const ScoreObject*> groups;
    for (const ScoreObject* group = view->beamGroups.First(); group; group = group->next)
        groups.insert(group);
    for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd;)
    {
        SelectionGrip* next = g->ringNext;
        if (g->object && groups.count(g->object))
        {
            UnlinkGrip(g);
            FreeGripChain(g);
        }
        g = next;
    }
    // Unlinking comes before the memory goes back to the pool. If the head still names the group
    // it is moved on by hand, since otherwise First would return the freed group again and the
    // loop would not end.
    while (ScoreObject* group = view->beamGroups.First())
    {
        UnlinkObject(group);
        if (view->beamGroups.First() == group)
            view->beamGroups.next = group->next;
        view->pool.Free(group);
    }
}

int RebuildPageBeamGroups(ScorePage* page, ScoreView* view)
{
    if (!page || !view || !view->document)
        return 0;
    DeleteViewBeamGroups(view);
    ClearBeamFocus();
    ScoreDocument* document = view->document;
    PushViewLocation(view);
    const std::uint8_t mask = view->voiceMask;
    int ok = 1;
    for (ScoreSystem* system = page->firstSystem; system && ok;
         system = static_cast<ScoreSystem*>(system->next))
    {
        for (int staff = 1; staff <= document->staffCount && ok; ++staff)
        {
            if (!IsStaffRowPainted(system, staff))
                continue;
            for (int m = system->firstMeasure; m <= system->lastMeasure && ok; ++m)
            {
                SetViewLocationInSystem(view, system, staff, m);
                // The location can end up without a cell or on another measure; building there
                // would make groups for the wrong place.
                if (!view->location.staffMeasure || view->location.measureIndex != m)
                    continue;
                // RebeamAllVoices puts back the mask it finds, which is this 0, so the view's own
                // mask is restored only after the loops.
                view->voiceMask = 0;
                ok = RebeamAllVoices(view, kGripModeAdd, 0, 0);
            }
        }
        // A scroll view gets the groups of the page's first system only.
        if (view->scrollView)
            break;
    }
    view->voiceMask = mask;
    PopViewLocation(view);
    // Stored even when the pool ran out, so a partial set does not count as stale merely for being
    // incomplete.
    view->beamGroupsPage = page;
    view->beamGroupsChange = ChangeCount(view);
    return ok;
}
