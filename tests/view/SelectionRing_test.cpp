/*
 * Tests the ring of selection grips a view keeps for its page: the order in which it is built, how
 * one object's grips are replaced or removed, which grip a hit test picks, and how painting
 * follows the same entries. Probe objects with known grips take the place of music. A test
 * attaches them to measures or the page, or adds them straight to the ring, then reads back the
 * entries, the focus and the grip under the point. The ring holds only the head of each object's
 * chain, and further grips hang off that head.
 */
#include "model/ObjectChains.h"
#include "model/MeasureColumn.h"
#include "model/StaffMeasure.h"
#include "notes/SlurObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/ToolServices.h"
#include "render/PagePaint.h"
#include "render/SelectionGrip.h"
#include "shell/Options.h"
#include "tests/view/ViewFixture.h"
#include "win/input.h"
#include "win/window.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// An object with a chain of square grips one after another to the right of
// its point, each 8 units round.
class RingProbe final : public ScoreObject
{
  public:
    // Type and owner are free to choose, so a probe can pass for a slur, a measure column or a
    // page object wherever the ring or the hit test looks at these.
    RingProbe(const char* probeName, std::uint32_t type, int owner, win::POINT point,
              int grips = 1)
        : ScoreObject(type), name(probeName), ownerKind(owner), at(point), count(grips)
    {
    }
    int IsHidden() override { return hidden; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return ownerKind; }
    int Voice(ScoreView*) override { return voice; }
    // Builds the chain by handing each new grip the one before it, and returns the first. With the
    // default step three grips stand at 0, 40 and 80 from the point, with parts 0, 1 and 2. A
    // count of 0 gives null, and if a grip cannot be made, the chain built so far is returned.
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        ++made;
        SelectionGrip* head = nullptr;
        SelectionGrip* last = nullptr;
        for (int i = 0; i < count; ++i)
        {
            const win::POINT p{at.x + i * step, at.y};
            last = ConstructChainedGrip(view, kGripSquare, this, &p, 8, 8, last);
            if (!last)
                return head;
            last->part = static_cast<std::int8_t>(i);
            head = head ? head : last;
        }
        return head;
    }

    std::string name;
    int ownerKind;
    win::POINT at;
    int count;
    // Distance between neighbouring grips. Below 8 they overlap, so that one point can hit two of
    // them.
    int step = 40;
    int hidden = 0;
    // Counted from 0 and matched with a bit of the view's visibleVoiceMask.
    int voice = 0;
    // Counts the calls of MakeGrips, which tells how often the ring asked for this object's grips.
    int made = 0;
};

class SelectionRingTest : public ViewFixture
{
  protected:
    // Grip size, tool focus and the showing of hidden objects are global, so their values are kept
    // here and put back in TearDown. The fixed grip size makes the hit distances in the tests hold
    // whatever the options say.
    void SetUp() override
    {
        ViewFixture::SetUp();
        gripSize_ = gGripSize;
        gGripSize = 4; // hit rects of at least 8 round the point
        toolFocus_ = gToolFocus;
        showHidden_ = gShowHidden;
    }
    void TearDown() override
    {
        gGripSize = gripSize_;
        gToolFocus = toolFocus_;
        gShowHidden = showHidden_;
        win::test::KeyUp(win::VK_CONTROL);
        // The extra views were built on the fixture's document, so they go before the base class
        // tears down its own things.
        for (ScoreView* other : others)
        {
            DestroyView(other);
            FreeScoreView(other);
        }
        ViewFixture::TearDown();
    }

    // Puts a view on the first page at staff 1, measure 1. The layout page and the location's page
    // are set together so that both name the same page.
    void Show(ScoreView* v)
    {
        v->layoutPage = &document->firstPage;
        v->location.page = v->layoutPage;
        SetViewLocation(v, 1, 1);
    }

    void Attach(int staff, int measure, ScoreObject* object)
    {
        document->StaffAt(staff)->MeasureAt(measure)->Attach(object);
    }
    // The page's list has a head that is itself an object; adding after the last one keeps the
    // page objects in the order they were attached.
    void AttachToPage(ScoreObject* object)
    {
        ScoreObject* list = &document->firstPage.pageObjects;
        InsertChainAfter(LastInChain(list), object);
    }

    // The names of the ring's entries, the own marquee as "marquee".
    // The ring's entries by name; barline handles (systems and measure
    // columns) and the staff focus of every staff only with barlines set.
    std::vector<std::string> Ring(ScoreView* v, bool barlines = false) const
    {
        std::vector<std::string> out;
        // The ring ends at ringEnd, a record inside the view, and not at null; an empty ring
        // starts with it. Following ringNext visits the heads only, so a chain of three grips
        // gives one name.
        for (SelectionGrip* e = ScoreView::FirstGrip(v); e && e != &v->ringEnd; e = e->ringNext)
        {
            const std::uint32_t type = e->object ? e->object->typeId : 0;
            if (!barlines && (type == ObjectType::System || type == ObjectType::MeasureColumn ||
                              type == ObjectType::StaffFocus))
                continue;
            // The view's own marquee is told by its address, since another object could have the
            // same type.
            if (e->object == &v->ownMarquee)
                out.push_back("marquee");
            else if (auto* probe = dynamic_cast<RingProbe*>(e->object))
                out.push_back(probe->name);
            else
                out.push_back("type " + std::to_string(e->object ? e->object->typeId : 0));
        }
        return out;
    }

    ScoreView* SecondView()
    {
        ScoreView* other = ConstructView(AllocScoreView(), document);
        if (other)
        {
            others.push_back(other);
            // The view is put at the head of gViewList, the list of open views, and is also kept
            // in others so that TearDown can destroy it.
            other->nextView = gViewList;
            gViewList = other;
        }
        return other;
    }

    std::vector<ScoreView*> others;

  private:
    int gripSize_ = 0;
    std::uint8_t toolFocus_ = 0;
    std::uint8_t showHidden_ = 0;
};

TEST_F(SelectionRingTest, PageGripsStandInTheRingInTheOrderOfThePage)
{
    // A failed ASSERT inside a helper leaves only the helper; this wrapper ends the test as well,
    // before it uses a view that was never made.
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    ScorePage* page = &document->firstPage;
    ScoreSystem* first = page->firstSystem;
    ASSERT_NE(first, nullptr);
    auto* second = static_cast<ScoreSystem*>(first->next);
    ASSERT_NE(second, nullptr);
    const int y1 = first->y;
    RingProbe p1("page 1", ObjectType::Line, OwnerKindOf::Page, {100, 100});
    RingProbe p2("page 2", ObjectType::Line, OwnerKindOf::Page, {200, 100});
    RingProbe a("staff 2 m1", ObjectType::Line, OwnerKindOf::StaffMeasure, {300, y1});
    RingProbe b("staff 1 m2", ObjectType::Line, OwnerKindOf::StaffMeasure, {400, y1}, 3);
    RingProbe c("staff 1 m1", ObjectType::Line, OwnerKindOf::StaffMeasure, {500, y1});
    RingProbe d("second system", ObjectType::Line, OwnerKindOf::StaffMeasure,
                {600, second->y});
    AttachToPage(&p1);
    AttachToPage(&p2);
    // Staff 2 is attached before staff 1, and measure 2 before measure 1. The order expected below
    // can therefore only come from the page and not from the order of attaching.
    Attach(2, first->firstMeasure, &a);
    Attach(1, first->firstMeasure + 1, &b);
    Attach(1, first->firstMeasure, &c);
    Attach(1, second->firstMeasure, &d);

    ScoreView::BuildPageGrips(view, 0);
    EXPECT_EQ(Ring(view), (std::vector<std::string>{"marquee", "page 1", "page 2", "staff 1 m1",
                                                     "staff 1 m2", "staff 2 m1",
                                                     "second system"}));
    // Each system's opening barline comes first, then staff by staff its
    // focus and measure by measure (of the first staff) the closing
    // barline before the cell's objects.
    const std::string sys = "type 59", bar = "type 62", focus = "type 13";
    // The page has three systems of two staves and four measures. Each system gives its own entry,
    // then the focus of staff 1 with four barlines, then the focus of staff 2 without any, because
    // the columns are entered with the first staff only.
    EXPECT_EQ(Ring(view, true),
              (std::vector<std::string>{"marquee", "page 1", "page 2", sys, focus, bar,
                                        "staff 1 m1", bar, "staff 1 m2", bar, bar, focus,
                                        "staff 2 m1", sys, focus, bar, "second system", bar, bar,
                                        bar, focus, sys, focus, bar, bar, bar, bar, focus}));
    EXPECT_EQ(view->gripsBuilt, 1);
    // The flag must be down again after the build, or the view would seem to be still building.
    EXPECT_EQ(view->rebuildingGrips, 0);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip) << "the own marquee holds the focus";
    EXPECT_EQ(view->activeGrip, view->ownMarqueeGrip);
    SelectionGrip* entry = ScoreView::FindObjectGrip(view, &b);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->locator.staffIndex, 1);
    EXPECT_EQ(entry->locator.measureIndex, first->firstMeasure + 1);
    ASSERT_NE(entry->next, nullptr);
    // Three grips: the head, its next and the one after that, whose own next is null.
    EXPECT_EQ(entry->next->next->next, nullptr) << "the chain hangs off its head";
    // The third grip stands at 400 + 2 * 40 = 480 and reaches 8 units further to 488; the bound
    // lies one past that, at 489.
    EXPECT_EQ(entry->bounds.right, 400 + 80 + 9) << "the head's bounds cover its chain";

    // A rebuild starts over: the same order, no entry twice.
    ScoreView::BuildPageGrips(view, 0);
    // The marquee and the six probes. A build that kept old entries would give more.
    EXPECT_EQ(Ring(view).size(), 7u);
    // One call for each of the two builds, so a build asks an object for its grips exactly once.
    EXPECT_EQ(b.made, 2);
}

TEST_F(SelectionRingTest, ThePositionTableCoversThePagesStavesAndMeasures)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    ScorePage* page = &document->firstPage;
    ScoreSystem* first = page->firstSystem;
    // A grip 90000 units below its staff, far outside the band of its cell, to show that the
    // cell's rectangle grows with it.
    RingProbe far("far right", ObjectType::Line, OwnerKindOf::StaffMeasure, {1000, first->y + 90000});
    Attach(1, first->firstMeasure + 1, &far);
    ScoreView::BuildPageGrips(view, 0);
    // With two staves the valid rows are 0 to 2, row 0 being the master staff, and the columns run
    // over the page's measures. The failing cases lie one step outside each end.
    struct Case
    {
        int staff;
        int measure;
        bool exists;
    } cases[] = {
        {0, page->firstMeasure, true},  {1, page->firstMeasure, true},
        {2, page->lastMeasure, true},   {-1, page->firstMeasure, false},
        {3, page->firstMeasure, false}, {1, page->firstMeasure - 1, false},
        {1, page->lastMeasure + 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "staff " << c.staff << " measure " << c.measure);
        EXPECT_EQ(ScoreView::PositionTableEntry(view, c.staff, c.measure) != nullptr, c.exists);
    }
    win::RECT* head = ScoreView::PositionTableEntry(view, 1, first->firstMeasure);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->left, -30720) << "a system's first measure reaches the page's left limit";
    EXPECT_LT(head->top, head->bottom);
    // The rectangle of the staff below, in the same measure. The upper one must reach at least to
    // its top, so that no gap between the bands belongs to neither staff.
    win::RECT* below = ScoreView::PositionTableEntry(view, 2, first->firstMeasure);
    ASSERT_NE(below, nullptr);
    EXPECT_GE(head->bottom, below->top) << "bands meet (the barline grows the upper one)";
    EXPECT_LT(head->top, below->top);
    win::RECT* grown = ScoreView::PositionTableEntry(view, 1, first->firstMeasure + 1);
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(grown->bottom, first->y + 90000) << "grown by the grips of its objects";

    // A master page has no table; its objects still get grips.
    view->layoutPage = &document->leftMasterPage;
    view->location.page = view->layoutPage;
    RingProbe master("master", ObjectType::Line, OwnerKindOf::Page, {10, 10});
    InsertChainAfter(&document->leftMasterPage.pageObjects, &master);
    ScoreView::BuildPageGrips(view, 0);
    // The table is gone although an earlier build in this test had made one, so callers must
    // expect null for a valid staff and measure.
    EXPECT_EQ(ScoreView::PositionTableEntry(view, 1, 1), nullptr);
    EXPECT_EQ(Ring(view), (std::vector<std::string>{"marquee", "master"}));
}

TEST_F(SelectionRingTest, ReplacingKeepsTheFocusAndRemovingReachesTheOtherViews)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    ScoreSystem* first = document->firstPage.firstSystem;
    RingProbe a("a", ObjectType::Line, OwnerKindOf::StaffMeasure, {300, first->y}, 3);
    RingProbe b("b", ObjectType::Line, OwnerKindOf::StaffMeasure, {900, first->y});
    Attach(1, first->firstMeasure, &a);
    Attach(1, first->firstMeasure, &b);
    ScoreView* other = SecondView();
    ASSERT_NE(other, nullptr);
    Show(other);
    ScoreView::BuildPageGrips(view, 0);
    // Both views need a built ring before the edits below, since an edit in one view is expected
    // to change the entries of the other.
    ScoreView::BuildPageGrips(other, 0);
    ASSERT_NE(ScoreView::FindObjectGrip(other, &a), nullptr);

    ScoreView::SetFocusObject(view, &a);
    SelectionGrip* old = view->focusGrip;
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(view->hoverGrip, old);
    // The probe moves first and its grips are made again afterwards: a grip keeps the point it was
    // made with, so a changed object needs a replace to be found at its new place.
    a.at.x = 350;
    SelectionGrip* head = ScoreView::UpdateObjectGrips(view, &a, kGripModeReplace, 1);
    ASSERT_NE(head, nullptr);
    // Replacing puts a new chain in the place of the old, so focus, active and hover grip must all
    // move to the new head. A caller should go on with the returned head and not with a grip
    // fetched before the call.
    EXPECT_EQ(view->focusGrip, head) << "the new chain keeps the focus";
    EXPECT_EQ(view->activeGrip, head) << "part 0: the head itself";
    EXPECT_EQ(view->hoverGrip, head);
    EXPECT_EQ(ScoreView::FindObjectGrip(view, &a), head);
    EXPECT_EQ(Ring(view).size(), 3u) << "replaced, not added";
    EXPECT_EQ(ScoreView::FindObjectGrip(other, &a)->point.x, 350) << "the other view follows";
    // A non-empty rectangle: the other view has an area waiting to be painted for the change it
    // took over.
    EXPECT_FALSE(other->pendingInvalid.right <= other->pendingInvalid.left);

    EXPECT_NE(ScoreView::UpdateObjectGrips(view, &b, kGripModeRemove, 1), nullptr);
    EXPECT_EQ(ScoreView::FindObjectGrip(view, &b), nullptr);
    EXPECT_EQ(ScoreView::FindObjectGrip(other, &b), nullptr) << "removed in every view";
    // The first removal returned a grip, and the second finds nothing left and returns null.
    // Removing twice is thus allowed, and the result tells whether anything went.
    EXPECT_EQ(ScoreView::UpdateObjectGrips(view, &b, kGripModeRemove, 1), nullptr);
    EXPECT_EQ(ScoreView::FindObjectGrip(other, &a)->point.x, 350);

    // Adding (mode 3) touches this view only.
    RingProbe c("c", ObjectType::Line, OwnerKindOf::StaffMeasure, {1200, first->y});
    // The probe is not attached to any measure, so adding works from the object alone. Unlike
    // replace and remove, it does not pass the change on to the other views.
    EXPECT_NE(ScoreView::UpdateObjectGrips(view, &c, kGripModeAdd, 1), nullptr);
    EXPECT_EQ(ScoreView::FindObjectGrip(other, &c), nullptr);
    EXPECT_EQ(ScoreView::AddObjectGrips(view, nullptr, kGripModeAdd), nullptr);
}

TEST_F(SelectionRingTest, HitTestingFiltersAndBreaksTies)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    ScoreSystem* first = document->firstPage.firstSystem;
    const int y = first->y;
    const int m = first->firstMeasure;
    const win::POINT here{1000, y};

    // One row of the table: the probes, a change made once their grips exist, and the probe that
    // must win. The setUp function gets the probes in ring order, so o[0] is the earliest entry.
    struct Case
    {
        const char* name;
        // Objects in ring order: type, owner, x offset from the point.
        std::vector<std::tuple<std::uint32_t, int, int>> objects;
        std::function<void(ScoreView*, std::vector<RingProbe*>&)> setUp;
        // An index into objects; -1 means that the hit test must report nothing.
        int expected; // index of the winner; -1 nothing
        int part = 0; // of the grip hit
    };
    const std::uint32_t kLine = ObjectType::Line;
    const int kPage = OwnerKindOf::Page;
    const int kCell = OwnerKindOf::StaffMeasure;
    const int kNote = OwnerKindOf::NoteOrRest;
    const auto none = [](ScoreView*, std::vector<RingProbe*>&) {};
    // The first rows give the basic rule: the earliest entry over the point wins, except that
    // columns and systems give way to anything else there. The later rows each change one setting
    // and show which entries then drop out.
    const std::vector<Case> cases = {
        {"the first in the ring wins", {{kLine, kCell, 0}, {kLine, kCell, 1}}, none, 0},
        {"a column loses to any other",
         {{ObjectType::MeasureColumn, kCell, 0}, {kLine, kCell, 1}}, none, 1},
        {"a column alone wins", {{ObjectType::MeasureColumn, kCell, 0}}, none, 0},
        {"a system loses too", {{ObjectType::System, kCell, 0}, {kLine, kCell, 2}}, none, 1},
        {"a page frame never", {{ObjectType::PageMargin, kPage, 0}}, none, -1},
        {"a hidden object is passed over",
         {{kLine, kCell, 0}, {kLine, kCell, 1}},
         [](ScoreView*, std::vector<RingProbe*>& o) { o[0]->hidden = 1; }, 1},
        {"shown hidden objects are hit",
         {{kLine, kCell, 0}, {kLine, kCell, 1}},
         [](ScoreView*, std::vector<RingProbe*>& o)
         {
             o[0]->hidden = 1;
             // The probe is hidden only after its grips were made, so the hit test asks the object
             // itself at the time of the hit. With this flag set the answer no longer matters.
             gShowHidden = 1;
         },
         0},
        {"voices not shown are not hit",
         {{kLine, kNote, 0}, {ObjectType::Note, kCell, 1}, {kLine, kCell, 2}},
         [](ScoreView* v, std::vector<RingProbe*>& o)
         {
             o[0]->voice = 2;
             o[1]->voice = 2;
             // 0x03 shows voices 0 and 1, so both probes in voice 2 drop out. One counts as part
             // of a voice by its owner, the other by its own type.
             v->visibleVoiceMask = 0x03;
             // The voice changed after the grips were made, so they are made again for the hit
             // test to see it.
             ScoreView::UpdateObjectGrips(v, o[0], kGripModeReplace, 0);
             ScoreView::UpdateObjectGrips(v, o[1], kGripModeReplace, 0);
         },
         2},
        {"shown voices are",
         {{kLine, kNote, 0}, {kLine, kCell, 50}},
         [](ScoreView* v, std::vector<RingProbe*>& o)
         {
             // Voice 1 has its bit in 0x03, so the same kind of probe is hit.
             o[0]->voice = 1;
             v->visibleVoiceMask = 0x03;
             ScoreView::UpdateObjectGrips(v, o[0], kGripModeReplace, 0);
         },
         0},
        {"the zoom tool hits nothing", {{kLine, kCell, 0}},
         [](ScoreView* v, std::vector<RingProbe*>&) { v->toolKind = ObjectType::ZoomMarquee; },
         -1},
        {"the staff-focus tool takes only its types",
         {{kLine, kCell, 0}, {ObjectType::StaffLabel, kCell, 1}},
         [](ScoreView* v, std::vector<RingProbe*>&) { v->toolKind = ObjectType::StaffFocus; }, 1},
        {"tool focus takes the tool's type",
         {{kLine, kCell, 0}, {ObjectType::Slur, kCell, 1}},
         [](ScoreView* v, std::vector<RingProbe*>&)
         {
             // With tool focus on, an object of the tool's own type wins over one that stands
             // earlier in the ring.
             gToolFocus = 1;
             v->toolKind = ObjectType::Slur;
         },
         1},
        {"tool focus also takes the types the tool's letters name",
         {{kLine, kCell, 0}, {ObjectType::Tie, kCell, 1}, {ObjectType::Slur, kCell, 2}},
         [](ScoreView* v, std::vector<RingProbe*>&)
         {
             // A string of one character whose code is the slur's type number. With the tool
             // armed, the letters are read as a list of types, so the tie is passed over and the
             // slur at index 2 wins, although the tool's own type is Text.
             static const char letters[] = {static_cast<char>(ObjectType::Slur), 0};
             gToolFocus = 1;
             v->toolKind = ObjectType::Text;
             v->toolArmed = 1;
             std::snprintf(v->toolLetters, sizeof v->toolLetters, "%s", letters);
         },
         2},
        {"tool focus is off for the marquee tool",
         {{kLine, kCell, 0}, {ObjectType::Slur, kCell, 1}},
         [](ScoreView* v, std::vector<RingProbe*>&)
         {
             gToolFocus = 1;
             // For the marquee tool the flag has no effect, and the first entry wins as usual.
             v->toolKind = ObjectType::Marquee;
         },
         0},
        {"page objects are not hit in scroll view",
         {{kLine, kPage, 0}, {kLine, kCell, 1}},
         [](ScoreView* v, std::vector<RingProbe*>&) { v->scrollView = 1; }, 1},
        {"an arrow marker in focus lets only arrow markers be hit",
         {{kLine, kCell, 0}, {ObjectType::ArrowMarker, kCell, 1}},
         [](ScoreView* v, std::vector<RingProbe*>& o)
         { ScoreView::SetFocusObject(v, o.back()); }, 1},
        {"a locked measure lets only page objects and columns be hit",
         {{kLine, kCell, 0}, {kLine, kPage, 1}, {ObjectType::MeasureColumn, kCell, 2}},
         [this, m](ScoreView*, std::vector<RingProbe*>&)
         { document->StaffAt(0)->MeasureAt(m)->column->lockByte |= MeasureColumn::kLocked; },
         1},
        {"column parts 2 and above fail",
         {{ObjectType::MeasureColumn, kCell, -200}},
         none, -1},
        {"but not for the marquee tool",
         {{ObjectType::MeasureColumn, kCell, -200}},
         [](ScoreView* v, std::vector<RingProbe*>&) { v->toolKind = ObjectType::Marquee; }, 0,
         2},
        {"during a drag the nearest wins",
         {{kLine, kCell, -4}, {kLine, kCell, 3}, {kLine, kCell, 500}},
         [](ScoreView* v, std::vector<RingProbe*>& o)
         {
             // The focus is put on a probe 500 units away, which the point cannot hit, so that
             // only distance decides between the other two: 3 beats 4, although the probe at 4
             // stands earlier.
             ScoreView::SetFocusObject(v, o[2]);
             v->dragging = 1;
         },
         1},
        {"at equal distance the earlier",
         {{kLine, kCell, -3}, {kLine, kCell, 3}, {kLine, kCell, 500}},
         [](ScoreView* v, std::vector<RingProbe*>& o)
         {
             // Both probes lie 3 units from the point, one on each side. A later entry has to be
             // strictly nearer to win, so the earlier one stays.
             ScoreView::SetFocusObject(v, o[2]);
             v->dragging = 1;
         },
         0},
        {"the focused entry wins at once during a drag",
         {{kLine, kCell, 0}, {kLine, kCell, 6}},
         [](ScoreView* v, std::vector<RingProbe*>& o)
         {
             // The focused probe lies 6 units off and the other exactly on the point. Focus comes
             // before distance, so an object being dragged is not lost to one it passes over.
             ScoreView::SetFocusObject(v, o[1]);
             v->dragging = 1;
         },
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows change the view and two globals, so all of these are set back first; a row must
        // not depend on the one before it.
        view->toolKind = 0;
        view->scrollView = 0;
        view->dragging = 0;
        view->visibleVoiceMask = ScoreView::kAllVoices;
        gToolFocus = 0;
        gShowHidden = 0;
        view->toolArmed = 0;
        view->toolKind = 0;
        view->toolLetters[0] = 0;
        // The lock sits on the measure's column in the document, where building the ring again
        // would not clear it. With it set, a page object at index 1 must win over an
        // unlocked-looking cell object before it.
        document->StaffAt(0)->MeasureAt(m)->column->lockByte &= ~MeasureColumn::kLocked;
        std::vector<std::unique_ptr<RingProbe>> owned;
        // The case's grips leave the ring before their objects go.
        struct RingCleared
        {
            ScoreView* v;
            // Declared after owned and therefore destroyed before it. This also holds when a row
            // ends by continue or by a failed ASSERT, so the ring is emptied on each way out.
            ~RingCleared() { ScoreView::ClearRing(v); }
        } cleared{view};
        std::vector<RingProbe*> objects;
        for (const auto& [type, owner, dx] : c.objects)
        {
            owned.push_back(
                std::make_unique<RingProbe>("", type, owner, win::POINT{here.x + dx, y}));
            // An offset of -200 marks a probe with three grips 100 apart: they stand at -200, -100
            // and 0, so the point meets only the third, part 2. That part is refused for a column
            // unless the marquee tool is chosen.
            if (dx == -200)
            {
                owned.back()->count = 3;
                owned.back()->step = 100;
            }
            objects.push_back(owned.back().get());
        }
        // The build fills in the page's own entries, and the probes are added behind them in table
        // order. They are never attached to the document, so the ring is the only place that knows
        // them.
        ScoreView::BuildPageGrips(view, 0);
        for (RingProbe* o : objects)
            ScoreView::AddObjectGrip(view, o);
        // Runs after the grips exist, because some rows set the focus or replace grips, and both
        // need entries in the ring.
        c.setUp(view, objects);
        view->insertionPoint = here;
        const int hit = ScoreView::HitTestGrips(view);
        if (c.expected < 0)
        {
            // With nothing hit there is no winner to look at, so the checks of the hover grip are
            // left out.
            EXPECT_EQ(hit, 0);
            continue;
        }
        EXPECT_EQ(hit, 1);
        ASSERT_NE(view->hoverGrip, nullptr);
        EXPECT_EQ(view->hoverGrip->object, objects[c.expected]);
        // The hover grip is the head that stands in the ring; the hover handle is the grip of its
        // chain that lies under the point. For a single grip they are the same.
        ASSERT_NE(view->hoverHandle, nullptr);
        EXPECT_EQ(view->hoverHandle->part, c.part);
    }
    view->dragging = 0;
    gShowHidden = 0;
}

TEST_F(SelectionRingTest, CtrlPicksTheNextGripOfTheChainOrSomethingBehind)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    const int y = document->firstPage.firstSystem->y;
    const win::POINT here{1000, y};
    win::test::KeyDown(win::VK_CONTROL);
    // A held key makes GetKeyState negative. Without this check the rows below would fail in a way
    // that does not point to the key.
    ASSERT_LT(win::GetKeyState(win::VK_CONTROL), 0);
    // Grips reach 8 units from their point. With a step of 4 the chain's second grip still covers
    // the point and is picked; with 100 it does not, so the search goes on to later entries and
    // comes back to the head if there are none.
    struct Case
    {
        const char* name;
        int step;       // between the chain's grips
        bool later;     // a later entry over the point
        int winner;     // 0 the chain's second grip, 1 the later entry, 2 the head
    } cases[] = {
        {"the chain's next grip", 4, true, 0},
        {"else a later entry", 100, true, 1},
        {"else the head itself", 100, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RingProbe chain("chain", ObjectType::Line, OwnerKindOf::StaffMeasure, here, 3);
        chain.step = c.step;
        // Either exactly on the point or 5000 units away, where it is in the ring but cannot be
        // hit.
        RingProbe behind("behind", ObjectType::Line, OwnerKindOf::StaffMeasure,
                         {c.later ? here.x : here.x + 5000, y});
        // Starting the ring over drops the probes of the previous round, which no longer exist.
        ScoreView::BuildPageGrips(view, 0);
        SelectionGrip* head = ScoreView::AddObjectGrip(view, &chain);
        SelectionGrip* later = ScoreView::AddObjectGrip(view, &behind);
        ASSERT_TRUE(head && later);
        view->insertionPoint = here;
        ASSERT_EQ(ScoreView::HitTestGrips(view), 1);
        SelectionGrip* expected = c.winner == 0 ? head->next : c.winner == 1 ? later : head;
        EXPECT_EQ(view->hoverHandle, expected);
    }
}

TEST_F(SelectionRingTest, AnEmptyRingAndAnObjectWithoutGripsHitNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    // Not stale: hit testing keeps the ring as it is, empty.
    view->gripsStale = 0;
    view->insertionPoint = {0, 0};
    EXPECT_EQ(ScoreView::HitTestGrips(view), 0);
    RingProbe none("none", ObjectType::Line, OwnerKindOf::StaffMeasure, {0, 0}, 0);
    // An object that makes no grips gets no entry and adding returns null, so a caller must not
    // use the result unchecked.
    EXPECT_EQ(ScoreView::AddObjectGrip(view, &none), nullptr);
    // The first entry is the end record itself, so a walk over the ring stops at once.
    EXPECT_EQ(ScoreView::FirstGrip(view), &view->ringEnd);
    EXPECT_EQ(ScoreView::HitTestGrips(view), 0);
}

} // namespace

namespace
{

// An object is attached to the measure where it starts, so one that runs over the page's end
// belongs to the previous page. Building the ring must look there too, and each case says whether
// its object is carried over.
TEST_F(SelectionRingTest, SpannersReachingPastThePreviousPageGetGripsOnThisOne)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    const std::vector<ScorePage*> pages = Pages();
    ASSERT_GE(pages.size(), 2u);
    ScorePage* before = pages[0];
    ScorePage* page = pages[1];
    ASSERT_EQ(before->lastMeasure + 1, page->firstMeasure);
    const int last = before->lastMeasure;
    // The end's word0 counts measures from the one the object is attached to. All cases sit in the
    // last measure of their page, so 0 ends there and 1 already lies on the next page.
    const auto octave = [&](int endOffset)
    {
        auto* line = static_cast<OctaveLineObject*>(document->CreateObject(ObjectType::OctaveLine));
        line->bracket.end.word0 = static_cast<std::uint16_t>(endOffset);
        return line;
    };
    const auto slur = [&](int endOffset, bool endPart)
    {
        auto* s = static_cast<SlurObject*>(document->CreateObject(ObjectType::Slur));
        s->ConstructShape(document, 2048, 256, 384, 64);
        s->points[3].word0 = static_cast<std::uint16_t>(endOffset);
        // Marks the slur as an end part. Such a slur is not carried over even when its offset
        // leads into the next page.
        if (endPart)
            s->flags |= 1 << SlurObject::kPartShift;
        return s;
    };
    const auto ending = [&](int endOffset)
    {
        auto* e =
            static_cast<RepeatEndingObject*>(document->CreateObject(ObjectType::RepeatEnding));
        e->bracket.end.word0 = static_cast<std::uint16_t>(endOffset);
        return e;
    };
    struct Case
    {
        const char* what;
        ScoreObject* object;
        bool carried;
    };
    const Case cases[] = {
        {"octave line into the next page", octave(1), true},
        {"octave line ending in the measure", octave(0), false},
        {"repeat ending two measures on", ending(2), true},
        {"slur start part into the next page", slur(1, false), true},
        {"slur end part", slur(1, true), false},
        {"slur ending in the measure", slur(0, false), false},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.object, nullptr) << c.what;
        Attach(1, last, c.object);
    }
    // Both page fields are moved by hand to the second page, where the build then has to look back
    // one page.
    view->layoutPage = page;
    view->location.page = page;
    ScoreView::BuildPageGrips(view, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SelectionGrip* entry = ScoreView::FindObjectGrip(view, c.object);
        EXPECT_EQ(entry != nullptr, c.carried);
        if (entry)
        {
            // The locator keeps the measure on the page before, not one of this page, so code
            // using it must expect a measure outside the page shown.
            EXPECT_EQ(entry->locator.measureIndex, last) << "made at its own measure";
        }
    }
    EXPECT_EQ(view->gripsPage, page) << "the view is back on its page";

    // Not carried when the previous page does not end just before this one.
    ++page->firstMeasure;
    // The first measure was raised by one, so the page before no longer ends directly in front of
    // this one and nothing is carried. The value is put back right after, since the document is
    // used further.
    ScoreView::BuildPageGrips(view, 0);
    for (const Case& c : cases)
        EXPECT_EQ(ScoreView::FindObjectGrip(view, c.object), nullptr) << c.what;
    --page->firstMeasure;

    // The first page has nothing before it.
    view->layoutPage = before;
    view->location.page = before;
    SetViewLocation(view, 1, 1);
    ScoreView::BuildPageGrips(view, 0);
    // Case 1, the octave line ending in its own measure, got no grips on the second page but has
    // them here.
    EXPECT_NE(ScoreView::FindObjectGrip(view, cases[1].object), nullptr)
        << "on its own page it has grips as any object";
    for (const Case& c : cases)
        UnlinkObject(c.object);
}

TEST_F(SelectionRingTest, StaleGripsAreBuiltAgainBeforeAPaintUnlessAHandleIsDragged)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    ScoreSystem* first = document->firstPage.firstSystem;
    RingProbe a("a", ObjectType::Line, OwnerKindOf::StaffMeasure, {300, first->y});
    Attach(1, first->firstMeasure, &a);
    // One unit square is enough: whether the ring is built does not depend on how much is painted.
    view->updateRect = {0, 0, 1, 1};
    EXPECT_EQ(view->gripsBuilt, 0);
    DrawScoreView(view, 0);
    EXPECT_EQ(view->gripsBuilt, 1) << "never built: built by the paint";
    EXPECT_EQ(Ring(view), (std::vector<std::string>{"marquee", "a"}));

    RingProbe b("b", ObjectType::Line, OwnerKindOf::StaffMeasure, {600, first->y});
    Attach(1, first->firstMeasure + 1, &b);
    // While an object is focused its edit keeps the ring up to date.
    view->dragging = 1;
    DrawScoreView(view, 0);
    EXPECT_EQ(Ring(view).size(), 2u) << "not stale: kept";

    view->gripsStale = 1;
    // Building the ring replaces its grips, and the dragged handle is one of them, so with
    // dragging at 2 even a stale ring is left alone. The mark stays set, which leaves the build to
    // the first paint after the drag.
    view->dragging = 2;
    DrawScoreView(view, 0);
    EXPECT_EQ(Ring(view).size(), 2u) << "a dragged handle keeps its ring";
    EXPECT_EQ(view->gripsStale, 1);

    view->dragging = 0;
    DrawScoreView(view, 0);
    EXPECT_EQ(view->gripsStale, 0);
    EXPECT_EQ(Ring(view), (std::vector<std::string>{"marquee", "a", "b"}));

    // With nothing focused, a paint after a change the ring missed builds
    // it again, so an object put in by any edit shows.
    RingProbe c("c", ObjectType::Line, OwnerKindOf::StaffMeasure, {900, first->y});
    Attach(2, first->firstMeasure, &c);
    // Attach tells the view nothing, so the change is announced here. The paint then builds again
    // without gripsStale being set by the test.
    SetDocumentModified(document);
    DrawScoreView(view, 0);
    EXPECT_EQ(Ring(view), (std::vector<std::string>{"marquee", "a", "b", "c"}));
}

// An object that records each paint: where the view stood and the locator
// it was given. It makes one square grip at its point unless told not to.
class PaintProbe final : public ScoreObject
{
  public:
    // The log belongs to the test and is shared by its probes, so it shows the order of painting
    // across objects, while the two vectors belong to one probe.
    PaintProbe(const char* probeName, std::vector<std::string>* paintLog, win::POINT point,
               bool grips = true, bool first = false)
        : ScoreObject(ObjectType::Line), name(probeName), log(paintLog), at(point),
          makesGrips(grips), paintsFirst(first)
    {
    }
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    int PaintsFirst() override { return paintsFirst ? 1 : 0; }
    // Returning null stands for an object without grips, which gets no entry in the ring but still
    // has to be painted.
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        return makesGrips ? ConstructGripQuiet(view, kGripSquare, this, &at) : nullptr;
    }
    void Paint(ObjectLocator* locator) override
    {
        log->push_back(name);
        staffs.push_back(locator ? locator->staffIndex : -1);
        // Read from the view during the paint, so it shows where the painter had put the view at
        // that moment; -1 means there was no locator or no view.
        viewMeasures.push_back(locator && locator->view ? locator->view->location.measureIndex
                                                        : -1);
    }

    std::string name;
    std::vector<std::string>* log;
    win::POINT at;
    bool makesGrips;
    bool paintsFirst;
    std::vector<int> staffs;
    std::vector<int> viewMeasures;
};

TEST_F(SelectionRingTest, ThePaintDrawsTheObjectsOfTheRingThatMeetTheUpdateRectangle)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    ScoreSystem* first = document->firstPage.firstSystem;
    ASSERT_NE(first, nullptr);
    const int m1 = first->firstMeasure;
    const int y = first->y;
    std::vector<std::string> log;
    // The update rectangle set below reaches 2000 units above and below the staff. The probes at y
    // + 20000 lie outside it, one with a grip to tell so and one without.
    PaintProbe inside("inside", &log, {300, y});
    PaintProbe far("far", &log, {300, y + 20000});
    PaintProbe below("below", &log, {600, y}, true, true);
    PaintProbe gripless("gripless", &log, {300, y + 20000}, false);
    PaintProbe removed("removed", &log, {400, y});
    Attach(2, m1 + 1, &inside);
    Attach(1, m1, &far);
    Attach(1, m1, &below);
    Attach(1, m1, &gripless);
    Attach(1, m1, &removed);
    ScoreView::BuildPageGrips(view, 0);
    ASSERT_NE(ScoreView::FindObjectGrip(view, &inside), nullptr);
    EXPECT_EQ(ScoreView::FindObjectGrip(view, &gripless), nullptr) << "no grips, no entry";
    // The probe stays attached to its measure and only its grips go. That it is not painted
    // afterwards shows that the paint follows the ring and not the document.
    ScoreView::UpdateObjectGrips(view, &removed, kGripModeRemove, 0);

    view->updateRect = {0, y - 2000, 2000, y + 2000};
    DrawScoreView(view, 0);
    // The probe on staff 2 comes before the one without grips on staff 1: objects without grips
    // are painted after those in the ring. Nothing tells where they lie, so they cannot be left
    // out by their bounds.
    EXPECT_EQ(log, (std::vector<std::string>{"below", "inside", "gripless"}))
        << "objects beneath first; one whose grips miss the rectangle is left out; one "
           "without grips is painted, clipped; a removed one is not";
    ASSERT_EQ(inside.staffs.size(), 1u);
    EXPECT_EQ(inside.staffs[0], 2) << "painted with its grip's locator";
    EXPECT_EQ(inside.viewMeasures[0], m1 + 1) << "the view stood at the grip's measure";

    // Removing a grip-less object takes it off the paint list too.
    log.clear();
    // It has no ring entry to remove, so the removal must also reach the separate list of objects
    // painted without grips.
    ScoreView::UpdateObjectGrips(view, &gripless, kGripModeRemove, 0);
    DrawScoreView(view, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"below", "inside"}));
}

TEST_F(SelectionRingTest, APaintOfAnotherPageBuildsTheRingForThatPage)
{
    ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    const std::vector<ScorePage*> pages = Pages();
    ASSERT_GE(pages.size(), 2u);
    ScoreSystem* onFirst = pages[0]->firstSystem;
    ScoreSystem* onSecond = pages[1]->firstSystem;
    ASSERT_NE(onFirst, nullptr);
    ASSERT_NE(onSecond, nullptr);
    std::vector<std::string> log;
    PaintProbe one("one", &log, {300, onFirst->y});
    PaintProbe two("two", &log, {300, onSecond->y});
    Attach(1, onFirst->firstMeasure, &one);
    Attach(1, onSecond->firstMeasure, &two);
    // Large enough to hold both probes, so that only the choice of page decides which one is
    // painted.
    view->updateRect = {-40000, -40000, 40000, 40000};
    DrawScoreView(view, 0);
    EXPECT_EQ(log, std::vector<std::string>{"one"});
    EXPECT_EQ(view->gripsPage, pages[0]);

    // A printout moves the view from page to page without marking anything.
    log.clear();
    view->layoutPage = pages[1];
    view->location.page = pages[1];
    // No stale mark is set. The paint has to notice by itself that the ring was built for another
    // page, or it would paint the objects of the first page again.
    DrawScoreView(view, 0);
    EXPECT_EQ(log, std::vector<std::string>{"two"});
    EXPECT_EQ(view->gripsPage, pages[1]);
    // The ring now holds the second page alone; an entry kept from the first could be hit or
    // painted there.
    EXPECT_EQ(ScoreView::FindObjectGrip(view, &one), nullptr);
}

} // namespace
