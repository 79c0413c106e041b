/*
 * Lets the model call layout through one object that can be replaced at run time. The base class
 * answers each call with a fixed result and touches nothing, and one instance of it serves until
 * SetLayoutHooks installs another. Callers fetch the current object through LayoutCalls for a
 * call, so a change of hooks takes effect from the next fetch.
 */
#include "model/LayoutHooks.h"

namespace
{
LayoutHooks gNoLayout;
// Never null: SetLayoutHooks is its only writer and puts the defaults in place of null.
LayoutHooks* gLayout = &gNoLayout;
} // namespace

int LayoutHooks::AppendPage(ScoreDocument*, ScoreView*)
{
    return 0;
}
int LayoutHooks::ChangeMeasureWidth(MeasureColumn*, ScoreView*, int, int)
{
    return 0;
}
int LayoutHooks::DeleteEmptyTrailingPages(ScoreDocument*, ScoreView*)
{
    return 0;
}
int LayoutHooks::DeletePages(ScoreDocument*, ScoreView*, int)
{
    return 0;
}
void LayoutHooks::DeleteSystem(ScoreView*, ScorePage*, ScoreSystem*) {}
void LayoutHooks::DragTextBearingGrip(TextBearingObject*, SelectionGrip*, SelectionGrip*,
                                      const win::POINT*)
{
}
void LayoutHooks::DrawTextBearing(TextBearingObject*, ScoreView*, win::RECT*) {}
int LayoutHooks::FitSystemsToPages(ScoreDocument*, ScoreView*)
{
    return 0;
}
int LayoutHooks::GiveMeasuresToNextSystem(ScoreView*, ScorePage*, ScoreSystem*, int, int)
{
    return 0;
}
void LayoutHooks::InvalidateTextBearingArea(TextBearingObject*, ScoreView*, const win::RECT*) {}
void LayoutHooks::OffsetGrip(SelectionGrip*, const win::POINT*) {}
int LayoutHooks::IsPointShownInSystem(ScoreSystem*, ScoreView*, const win::POINT*)
{
    return 0;
}
const MeasureXRecord* LayoutHooks::LaidOutRecordOfMeasure(ScoreView*, const ScoreSystem*, int)
{
    return nullptr;
}
void LayoutHooks::LayoutAllPageSystems(ScoreDocument*, ScoreView*) {}
int LayoutHooks::LayoutPageSystems(ScorePage*, ScoreView*)
{
    return 0;
}
int LayoutHooks::LayoutSystemMeasures(ScoreSystem*, ScoreView*, ScorePage*)
{
    return 0;
}
void LayoutHooks::LayoutSystemMeasures(ScoreView*) {}
bool LayoutHooks::LaysOutSystem(const ScoreView*, const ScoreSystem*)
{
    return false;
}
SelectionGrip* LayoutHooks::MakeTextBearingGrips(TextBearingObject*, ScoreView*)
{
    return nullptr;
}
// On false the size is left unwritten, so it must not be read then.
bool LayoutHooks::MeasureTextInFont(ScoreView*, const char*, const win::LOGFONTA&, win::SIZE*)
{
    return false;
}
int LayoutHooks::PageLeftLimit(ScorePage*, ScoreView*)
{
    return 0;
}
int LayoutHooks::PageLeftX(ScorePage*, ScoreView*)
{
    return 0;
}
int LayoutHooks::PaginateScore(ScoreDocument*, ScoreView*, PaginationOptions*,
                               const PageLayoutRecord*)
{
    return 0;
}
void LayoutHooks::PaginateToEnd(ScoreDocument*, ScoreView*) {}
int LayoutHooks::PlaceSystemsOffThePaper(ScoreDocument*, ScoreView*)
{
    return 0;
}
void LayoutHooks::PlaceSystemsOnPage(ScorePage*, ScoreView*) {}
int LayoutHooks::ReformatMeasureColumn(MeasureColumn*, ScoreView*, int, int)
{
    return 0;
}
void LayoutHooks::RelayoutPagesFrom(ScoreDocument*, ScoreView*, ScorePage*) {}
void LayoutHooks::RestoreDrawMode(ScoreView*, const SavedDrawMode*) {}
SavedDrawMode* LayoutHooks::SetEraseDrawMode(ScoreView*, SavedDrawMode*)
{
    return nullptr;
}
// Answers 1 where the other int defaults answer 0; a non-zero result is no proof that an image was
// drawn.
int LayoutHooks::TextBearingDragImage(TextBearingObject*, SelectionGrip*)
{
    return 1;
}
// Hands back the caller's own size unwritten, so a caller that can run before layout registers has
// to initialise it.
win::SIZE* LayoutHooks::TextBearingExtent(TextBearingObject*, win::SIZE* size, ScoreView*)
{
    return size;
}

LayoutHooks& LayoutCalls()
{
    return *gLayout;
}

// The defaults are reported as null, so passing the returned value back later restores the former
// state. The hooks are not owned and must outlive their registration.
LayoutHooks* SetLayoutHooks(LayoutHooks* hooks)
{
    LayoutHooks* former = gLayout == &gNoLayout ? nullptr : gLayout;
    gLayout = hooks ? hooks : &gNoLayout;
    return former;
}
