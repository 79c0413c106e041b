/*
 * Drives beam groups through a view: notes are placed by hand, linked with Beam, and handed to
 * CreateBeamGroup or to a rebeam call, after which the tests read the view's group list, the grips
 * made for the group and the notes themselves. A drag runs in a fixed order: BeginDrag on a grip,
 * then DragGrip or ConstrainDrag, then DropAt where the result is to reach the notes. Y grows
 * downward, so a negative stem length is an up stem, and 64 units make one staff step. The heap
 * allocator and the saved beam focus are global, so the fixture puts them back after each test.
 */
#include "notes/BeamGroupObject.h"

#include "model/MemoryPool.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/NoteServices.h"
#include "render/MeasureXRecord.h"
#include "render/SelectionGrip.h"
#include "shell/ProgramCursors.h"
#include "tests/notes/NotesFixture.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace beam_group_test
{

namespace
{
// Duration codes as Note takes them. One code up doubles the value, so 8 is a sixteenth and 11 a
// half.
constexpr int kEighth = 9;
constexpr int kQuarter = 10;

// Takes the place of the pool's heap allocator and refuses any size, so a pool with no block left
// cannot grow.
void* FailingHeap(std::size_t, std::size_t)
{
    return nullptr;
}
} // namespace

// Adds to the notes fixture a layout for measure 2, readers for the group list and the grips, and
// a ready beam of three chords.
class BeamGroupTest : public NotesFixture
{
  protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        // Measure 2 starts at 3100 and its content at 3400, which the tests that stand there need
        // for note positions. Written after the base SetUp so that the base cannot overwrite it.
        gColumnRecords[2] = ColumnRecord{2, 3100, 3400, 3000};
    }

    void TearDown() override
    {
        // Put back before the base tears down, so that neither the teardown nor the next test runs
        // on the failing heap.
        MemoryPool::heapAllocator = heap_;
        // The saved focus is global and refers to a chord, so it must not outlive the notes of
        // this test.
        ClearBeamFocus();
        NotesFixture::TearDown();
    }

    // Collects the view's groups from the front of the list. New groups go in at the front, so
    // index 0 is the group made last. The cast relies on this list holding nothing but beam
    // groups.
    std::vector<BeamGroupObject*> Groups()
    {
        std::vector<BeamGroupObject*> all;
        for (ScoreObject* o = view->beamGroups.First(); o; o = o->next)
            all.push_back(static_cast<BeamGroupObject*>(o));
        return all;
    }

    // The grips of the group, handle 0 first.
    std::vector<SelectionGrip*> Grips(BeamGroupObject* group)
    {
        std::vector<SelectionGrip*> all;
        // The walk ends at the first grip of another object, so it relies on the grips of one
        // group standing next to each other in the chain. A group without grips gives an empty
        // vector.
        for (SelectionGrip* g = ScoreView::FindObjectGrip(view.get(), group);
             g && g->object == group; g = g->next)
            all.push_back(g);
        return all;
    }

    // Three up-stem eighths beamed at ticks 0, 512, 1024 on different
    // places, so that the straight beam is not horizontal.
    void MakeThreeChordBeam()
    {
        a = Note(0, 0, kEighth, -2);
        b = Note(0, 512, kEighth, -5);
        c = Note(0, 1024, kEighth, -4);
        // A failed assertion leaves this helper only; the calling test runs on.
        ASSERT_TRUE(a && b && c);
        Beam(a, b);
        Beam(b, c);
        for (TimedObject* t : {static_cast<TimedObject*>(a), static_cast<TimedObject*>(b),
                               static_cast<TimedObject*>(c)})
        {
            // Length and direction are stored apart and must agree. 448 units are seven steps of
            // 64.
            t->stemLength = -448;
            t->stemUp = 1;
        }
    }

    // Set by MakeThreeChordBeam or by a test itself, and null until then.
    NoteObject* a = nullptr;
    NoteObject* b = nullptr;
    NoteObject* c = nullptr;

  private:
    // Initialised when the fixture is constructed, before a test can swap the allocator, so it
    // holds the one to go back to.
    MemoryPool::HeapAllocator heap_ = MemoryPool::heapAllocator;
};

// A note without a beam gets a group too, with four grips: 0 for the whole, 1 and 2 on the stem, 3
// for the note.
TEST_F(BeamGroupTest, UnbeamedQuarterHasItsStemHandlesOnTheStem)
{
    struct Case
    {
        const char* name;
        int stemLength;
    };
    const Case cases[] = {{"stem up", -448}, {"stem down", 448}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Empties the voice, so that the note of the second case does not join the chord of the
        // first at tick 0.
        Cell()->voices[0] = nullptr;
        NoteObject* note = Note(0, 0, kQuarter, -3);
        ASSERT_NE(note, nullptr);
        note->stemLength = static_cast<std::int16_t>(k.stemLength);
        note->stemUp = k.stemLength < 0;
        CreateBeamGroup(view.get(), note, 0, kGripModeAdd, 0);
        BeamGroupObject* group = FindBeamGroup(view.get(), note);
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->IsBeam());
        const std::vector<SelectionGrip*> grips = Grips(group);
        ASSERT_EQ(grips.size(), 4u);
        // Without a beam the two corners are the ends of the stem: the free end first, then the
        // end at the head. For the up stem the first lies 448 above the second, which gives -448.
        const win::POINT end = group->corners[0];
        const win::POINT base = group->corners[1];
        EXPECT_EQ(end.x, base.x);
        EXPECT_EQ(end.y - base.y, k.stemLength);
        for (int h = 1; h <= 2; ++h)
        {
            SCOPED_TRACE(h);
            EXPECT_EQ(grips[h]->part, h);
            EXPECT_EQ(grips[h]->point.x, end.x);
            // The free end is above the base in one case and below it in the other, hence min and
            // max. Which of the two handles is nearer the head is left open.
            EXPECT_GE(grips[h]->point.y, std::min(end.y, base.y));
            EXPECT_LE(grips[h]->point.y, std::max(end.y, base.y));
        }
        EXPECT_EQ(grips[3]->referencedNote, note);
        EXPECT_NE(grips[3]->flags & kGripDragAnchor, 0);
    }
}

// A beam over a barline belongs to the measure of its first chord. Rebeaming the later measure
// must find that group, or make it there, and not start a second one at the carried chord.
TEST_F(BeamGroupTest, BeamAcrossBarlineHasOneGroupOfItsFirstChord)
{
    NoteObject* first = Note(0, 0, kEighth, -2);
    NoteObject* second = Note(0, 512, kEighth, -3);
    Stand(1, 2);
    NoteObject* carried = Note(0, 0, kEighth, -4);
    NoteObject* alone = Note(0, 512, kQuarter, -4);
    ASSERT_TRUE(first && second && carried && alone);
    Beam(first, second);
    Beam(second, carried);
    // The links run over the barline by themselves; the crossing is marked on the chords at both
    // sides of it as well.
    second->beamToNextMeasure = 1;
    carried->beamFromPreviousMeasure = 1;
    carried->beamStartOffset = 1;

    // The first pass makes the group of the beam. The second meets the carried chord, which
    // already has one, and adds only the group of the lone quarter, so two groups come out of four
    // notes.
    for (int measure : {1, 2})
    {
        Stand(1, measure);
        RebeamAllVoices(view.get(), kGripModeAdd, 0, 0);
    }
    const std::vector<BeamGroupObject*> groups = Groups();
    ASSERT_EQ(groups.size(), 2u);
    // The quarter's group was made last and therefore stands first.
    EXPECT_EQ(groups[0]->firstChord, alone);
    EXPECT_EQ(groups[1]->firstChord, first);
    EXPECT_TRUE(groups[1]->IsBeam());
    // Taken from measure 1 although the view stood in measure 2 when the last pass ran.
    EXPECT_EQ(groups[1]->staffMeasure, MeasureOf(1, 1));
    EXPECT_EQ(FindBeamGroup(view.get(), carried), groups[1]);

    // Built from the later measure alone, the beam still gets one group,
    // made in the measure of its first chord.
    view->beamGroups.next = nullptr;
    Stand(1, 2);
    // A single pass over measure 2 meets the carried chord before the quarter, so the order in the
    // list is the same as above.
    ASSERT_EQ(RebeamVoice(view.get(), 0, kGripModeAdd, 0), 1);
    const std::vector<BeamGroupObject*> later = Groups();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1]->firstChord, first);
    EXPECT_EQ(later[1]->staffMeasure, MeasureOf(1, 1));
    EXPECT_EQ(later[0]->firstChord, alone);
}

// Ordinary chords are grouped first and grace chords after them, although the grace chords come
// earlier in the voice.
TEST_F(BeamGroupTest, GraceBeamsAreGroupedInASecondPass)
{
    NoteObject* grace1 = Note(0, 0, kEighth, -2);
    NoteObject* grace2 = Note(0, 0, kEighth, -3);
    // Two grace chords share tick 0 with nothing else: give the second its
    // own tick so that the chords stay apart.
    grace2->tick = 16;
    // The ordinary notes start at 32, behind both grace chords, and follow at 512 ticks to the
    // eighth: 32, 544, 1056.
    NoteObject* n1 = Note(0, 32, kEighth, -4);
    NoteObject* n2 = Note(0, 544, kEighth, -4);
    NoteObject* q = Note(0, 1056, kQuarter, -4);
    ASSERT_TRUE(grace1 && grace2 && n1 && n2 && q);
    // With a tick of its own this note is a chord of its own, so it is marked as owning a stem.
    grace2->stemOwner = 1;
    grace1->grace = grace2->grace = 1;
    Beam(grace1, grace2);
    Beam(n1, n2);

    ASSERT_EQ(RebeamVoice(view.get(), 0, kGripModeAdd, 0), 1);
    const std::vector<BeamGroupObject*> groups = Groups();
    ASSERT_EQ(groups.size(), 3u);
    // Front insertion: the grace beam, made last, leads the list.
    EXPECT_EQ(groups[0]->firstChord, grace1);
    EXPECT_TRUE(groups[0]->IsBeam());
    // Made in the order n1, q, grace1, and so listed in reverse.
    EXPECT_EQ(groups[1]->firstChord, q);
    EXPECT_EQ(groups[2]->firstChord, n1);
    EXPECT_EQ(FindBeamGroup(view.get(), grace2), groups[0]);
}

// Lifting one end of a beam changes the stem at that end, leaves the other end alone, and fits the
// stems between to the new line.
TEST_F(BeamGroupTest, DraggingTheRightEndRealignsTheChordsBetween)
{
    MakeThreeChordBeam();
    // Made from the middle chord and looked up by the last: any chord of the beam leads to the
    // same group.
    CreateBeamGroup(view.get(), b, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), c);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->IsBeam());
    std::vector<SelectionGrip*> grips = Grips(group);
    // One grip for the whole beam, two for its ends and one for each of the three notes.
    ASSERT_GE(grips.size(), 6u);
    SelectionGrip* right = grips[2];
    ASSERT_EQ(right->part, 2);

    group->BeginDrag(right);
    // A distance, not a position: 200 units up and no sideways move.
    const win::POINT up{0, -200};
    group->DragGrip(grips[0], right, &up);
    ASSERT_EQ(group->DropAt(right, 0), 1);

    EXPECT_EQ(a->stemLength, -448);
    // The up stem grows by the distance dragged: -448 - 200 = -648.
    EXPECT_EQ(c->stemLength, -648);
    // b's stem ends on the straight line from a's stem end to c's.
    const win::POINT start = group->corners[0];
    // For a beam the two corners are the stem ends of the first and the last chord. They are read
    // after the drop, so they belong to the new line.
    const win::POINT end = group->corners[1];
    // a and b stand the same way, so their stems sit equally far from
    // their heads' x.
    const int bx = NoteX(b, view.get()) + (start.x - NoteX(a, view.get()));
    // If b stood midway, a's stem would end at -128 - 448 = -576 and c's at -256 - 648 = -904. The
    // line would pass b at -740, and with its head at -320 the stem would be -420. The integer
    // division cuts off the fraction, which is why the next check allows a difference of 1.
    const int lineY = start.y + (bx - start.x) * (end.y - start.y) / (end.x - start.x);
    EXPECT_NEAR(NoteY(b, view.get()) + b->stemLength, lineY, 1);
    // Shows that the middle stem was really fitted and not left at its starting length.
    EXPECT_NE(b->stemLength, -448);
    EXPECT_TRUE(b->stemUp);
    // The group was laid out again on the new line.
    EXPECT_EQ(end.y, NoteY(c, view.get()) - 648);
}

// A drop rounds the vertical distance to whole steps and turns the horizontal one into a nudge, so
// a slightly shaky drag keeps the pitch.
TEST_F(BeamGroupTest, NoteDropsChangePitchOnlyFromHalfAStep)
{
    struct Case
    {
        int dx, dy;
        int position;
        int nudge;
    };
    // A step is 64 units, so 31 is under half a step and changes nothing, while -128 gives two
    // steps, -4 to -6. A nudge is 16 units: 32 gives 2, -48 gives -3, and 8 is cut off to 0.
    const Case cases[] = {
        {0, 0, -4, 0},      {0, 31, -4, 0}, {0, -31, -4, 0},  {32, 20, -4, 2},
        {-48, -16, -4, -3}, {0, 64, -3, 0}, {0, -128, -6, 0}, {8, 12, -4, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "dx " << k.dx << " dy " << k.dy);
        Cell()->voices[0] = nullptr;
        // The voice and the group list are both emptied, so each row starts from one note at
        // position -4 with its own group.
        view->beamGroups.next = nullptr;
        NoteObject* note = Note(0, 0, kQuarter, -4);
        ASSERT_NE(note, nullptr);
        CreateBeamGroup(view.get(), note, 0, kGripModeAdd, 0);
        BeamGroupObject* group = FindBeamGroup(view.get(), note);
        ASSERT_NE(group, nullptr);
        std::vector<SelectionGrip*> grips = Grips(group);
        ASSERT_EQ(grips.size(), 4u);
        // Grip 3 stands for the note head; 1 and 2 would move the stem.
        SelectionGrip* head = grips[3];
        group->BeginDrag(head);
        const win::POINT delta{k.dx, k.dy};
        group->DragGrip(grips[0], head, &delta);
        group->DropAt(head, 0);
        EXPECT_EQ(note->staffPosition, k.position);
        EXPECT_EQ(note->nudge, k.nudge);
    }
}

// A note drawn on another staff keeps two positions, one for its own staff and one for the staff
// it is drawn on. A drop is measured on the staff where it is drawn, and both positions move by
// the same number of steps.
TEST_F(BeamGroupTest, ACrossStaffNoteDropsByStepsOfTheStaffItIsDrawnOn)
{
    // The second staff lies well below the first.
    std::int32_t offsets[] = {0, 0, 1600};
    // Staff 2 lies 1600 below staff 1, so a drop measured from the wrong staff would land many
    // steps away from the expected one.
    system->staffOffsets = offsets;
    struct Case
    {
        const char* name;
        bool crossStaff;
        int dy;
        int position, drawnPosition;
        int taken;
    } const cases[] = {
        {"one step down on the lower staff", true, 64, 11, -5, 1},
        {"two steps up on the lower staff", true, -128, 8, -8, 1},
        {"under half a step", true, 20, 10, -6, 0},
        {"a plain note on its own staff", false, 64, 11, -5, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cell()->voices[0] = nullptr;
        view->beamGroups.next = nullptr;
        NoteObject* note = Note(0, 0, kQuarter, 10);
        ASSERT_NE(note, nullptr);
        note->otherStaffPosition = -6;
        note->crossStaff = c.crossStaff ? 1 : 0;
        CreateBeamGroup(view.get(), note, 0, kGripModeAdd, 0);
        BeamGroupObject* group = FindBeamGroup(view.get(), note);
        ASSERT_NE(group, nullptr);
        // The drop starts from where the note stands: on the lower staff for a cross-staff note,
        // otherwise at step 10 of staff 1.
        const int drawnY = c.crossStaff ? NoteY(note, view.get())
                                        : document->StaffAt(1)->StepToY(system, 10);
        // DropPitch takes the y of the drop itself, not a distance, and returns 1 when the pitch
        // changed. From 10 and -6, 64 down gives 11 and -5, 128 up gives 8 and -8, and 20 is under
        // half a step, so it returns 0.
        EXPECT_EQ(group->DropPitch(view.get(), note, drawnY + c.dy), c.taken);
        EXPECT_EQ(note->staffPosition, c.position);
        EXPECT_EQ(note->otherStaffPosition, c.drawnPosition);
    }
    // The array is local to this test, so the system must not go on pointing to it.
    system->staffOffsets = nullptr;
}

// When no group can be allocated, the view stays without one and the notes keep their links and
// values.
TEST_F(BeamGroupTest, ExhaustedViewPoolLeavesTheNotesAsTheyWere)
{
    MakeThreeChordBeam();
    NoteObject* q = Note(0, 1536, kQuarter, -4);
    ASSERT_NE(q, nullptr);
    // A copy of the whole object, so that a change to any field of the middle chord shows, not
    // just to its links.
    const std::vector<std::uint8_t> before(reinterpret_cast<std::uint8_t*>(b),
                                           reinterpret_cast<std::uint8_t*>(b) + sizeof(NoteObject));
    // Both steps are needed: the pool gives up its blocks, and the failing heap then keeps it from
    // getting new ones.
    view->pool.ReleaseAll();
    // Cleared so that it does not refer to released memory, and so that the check below would
    // notice a focus set by the failed calls.
    view->focusGrip = nullptr;
    MemoryPool::heapAllocator = FailingHeap;

    EXPECT_EQ(RebeamVoice(view.get(), 0, kGripModeAdd, 1), 0);
    // This call returns nothing, so its failure can only be seen from the group list and the
    // lookup.
    CreateBeamGroup(view.get(), q, 0, kGripModeAdd, 1);
    EXPECT_EQ(view->beamGroups.First(), nullptr);
    EXPECT_EQ(FindBeamGroup(view.get(), q), nullptr);
    EXPECT_EQ(view->focusGrip, nullptr);
    const std::vector<std::uint8_t> after(reinterpret_cast<std::uint8_t*>(b),
                                          reinterpret_cast<std::uint8_t*>(b) + sizeof(NoteObject));
    EXPECT_EQ(before, after);
    // The byte copy covers b alone; these are the links that its neighbours hold to it.
    EXPECT_EQ(a->nextInBeam, b);
    EXPECT_EQ(c->previousInBeam, b);
}

// A chord linked to itself would keep a walk along the beam going round for ever. The walk clears
// such a link and treats it as the end of the beam.
TEST_F(BeamGroupTest, BeamWalksClearLinksToTheChordItself)
{
    NoteObject* solo = Note(0, 0, kEighth, -4);
    ASSERT_NE(solo, nullptr);
    solo->previousInBeam = solo;
    solo->nextInBeam = solo;
    EXPECT_EQ(FirstChordOfBeam(solo), solo);
    // Each function mends the direction it walks: the search for the first chord clears the
    // backward link, and the step to the next chord clears the forward one.
    EXPECT_EQ(solo->previousInBeam, nullptr);
    EXPECT_EQ(NextChordInBeam(solo), nullptr);
    EXPECT_EQ(solo->nextInBeam, nullptr);

    // A chord's second note leads to the beam through the chord's first.
    NoteObject* other = Note(0, 0, kEighth, -1);
    NoteObject* next = Note(0, 512, kEighth, -4);
    ASSERT_TRUE(other && next);
    Beam(solo, next);
    // The link was made on solo alone, so other can reach next only by going through the first
    // note of its chord.
    EXPECT_EQ(NextChordInBeam(other), next);
    EXPECT_EQ(FirstChordOfBeam(next), solo);
    EXPECT_EQ(PreviousChordInBeam(next), solo);
}

// A beam from the last eighth of a system's only measure to the first of
// the next measure, which stands on the next system: the carried note's
// handle and the beam's right end are on that system.
TEST_F(BeamGroupTest, HandlesOfABeamCarriedIntoTheNextSystemStandThere)
{
    // The second system holds measure 2 and lies 4000 units lower, in row 1.
    ScoreSystem* next = document->NewObject<ScoreSystem>();
    ASSERT_NE(next, nullptr);
    next->x = kSystemX;
    next->y = kSystemY + 4000;
    next->row = 1;
    next->firstMeasure = next->lastMeasure = 2;
    system->firstMeasure = system->lastMeasure = 1;
    system->row = 0;
    system->next = next;
    const int endX = 3050;
    // The first system keeps a record for measure 2 too, placed at its right end, where the
    // carried chord would stand if it were not moved to the next system.
    view->measureX[2].startX = view->measureX[2].signsEndX = endX;
    // The records are stored row by row with kMeasureXSlots to a row, so this is slot 1 of row 1:
    // measure 2 as it stands at the start of the second system.
    view->measureX[kMeasureXSlots + 1].startX = 200;
    StaffMeasure* second = StaffMeasureAt(document, 1, 2);
    ASSERT_NE(second, nullptr);
    // The last eighth of a measure of eight: 7 * 512 = 3584.
    a = Note(0, 3584, kEighth, -3);
    b = Note(0, 0, kEighth, -3, second);
    ASSERT_TRUE(a && b);
    Beam(a, b);
    b->beamStartOffset = 1;
    for (TimedObject* t : {static_cast<TimedObject*>(a), static_cast<TimedObject*>(b)})
    {
        t->stemLength = -448;
        t->stemUp = 1;
    }
    CreateBeamGroup(view.get(), a, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), a);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->IsBeam());
    SelectionGrip* first = nullptr;
    SelectionGrip* carried = nullptr;
    SelectionGrip* rightEnd = nullptr;
    SelectionGrip* leftEnd = nullptr;
    // Note handles are told apart by the note they refer to, and the ends of the beam by their
    // part number, 1 for the left and 2 for the right.
    for (SelectionGrip* g : Grips(group))
    {
        if (g->referencedNote == a)
            first = g;
        if (g->referencedNote == b)
            carried = g;
        if (g->part == 1)
            leftEnd = g;
        if (g->part == 2)
            rightEnd = g;
    }
    ASSERT_TRUE(first && carried && leftEnd && rightEnd);
    const int down = next->y - system->y;
    // Both notes have position -3, so their handles differ in height by exactly the distance
    // between the systems.
    EXPECT_EQ(carried->point.y, first->point.y + down) << "same position, next system";
    EXPECT_LT(carried->point.x, kSystemX + endX) << "at the start of the next system";
    EXPECT_LT(first->point.x, kSystemX + endX);
    EXPECT_EQ(first->point.y, NoteY(a, view.get())) << "the first chord stays";
    // The corners stay in the coordinates of the first system; the handle alone is moved down,
    // hence the added distance.
    EXPECT_EQ(rightEnd->point.y, group->corners[1].y + down);
    EXPECT_EQ(leftEnd->point.y, group->corners[0].y);
}

// A focus saved before a group is rebuilt is picked up by the next CreateBeamGroup for that chord,
// which makes the handle with the same number active again.
TEST_F(BeamGroupTest, SavedFocusReturnsToTheSameHandle)
{
    MakeThreeChordBeam();
    // Handle 4 is the note handle of b: 0 is the whole beam, 1 and 2 its ends, and 3 to 5 the
    // notes in order.
    SaveBeamFocus(a, 4, {100, -20});
    // The horizontal offset of 100 is dropped and the vertical one kept.
    EXPECT_EQ(gBeamFocusOffset.x, 0);
    EXPECT_EQ(gBeamFocusOffset.y, -20);
    CreateBeamGroup(view.get(), a, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), a);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(view->activeGrip, nullptr);
    EXPECT_EQ(view->activeGrip->object, group);
    EXPECT_EQ(view->activeGrip->part, 4);
    EXPECT_EQ(view->activeGrip->referencedNote, b);
    // The pointer goes back to the same height relative to the handle, 20 above it.
    EXPECT_EQ(view->mousePoint.y, view->activeGrip->point.y - 20);
    // The saved focus is used up, so a later group does not take it over.
    EXPECT_EQ(gBeamFocusChord, nullptr);
}

// The part number chooses the kind of cursor, and for a note handle the side of the note the
// pointer is on chooses between the two pens.
TEST_F(BeamGroupTest, TheCursorFollowsTheHandleThePointerRestsOn)
{
    // The hover passes the view and the handle's part, as every object
    // is asked for its cursor.
    ASSERT_EQ(LoadProgramCursors(), 1);
    MakeThreeChordBeam();
    CreateBeamGroup(view.get(), a, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), a);
    ASSERT_NE(group, nullptr);
    SelectionGrip* noteHandle = nullptr;
    for (SelectionGrip* g : Grips(group))
        if (g->referencedNote == b)
            noteHandle = g;
    ASSERT_NE(noteHandle, nullptr);
    win::POINT anchor{};
    ASSERT_EQ(b->AnchorPoint(view.get(), &anchor), 1);
    const auto viewValue = reinterpret_cast<ObjectValue>(view.get());
    struct Case
    {
        const char* name;
        int part;
        int mouseDx;
        win::HCURSOR cursor;
    };
    // The table copies the cursor handles as it is built, so the cursors have to be loaded before
    // this point.
    const Case cases[] = {
        {"the whole beam", 0, 0, gSizeNSCursor},
        {"a stem end", 1, 0, gPenCursor},
        {"a note, pointer right of it", noteHandle->part, 10, gPenCursor},
        {"a note, pointer left of it", noteHandle->part, -10, gPenCursorMirrored},
    };
    // Set for the calls below and cleared afterwards, because it points to a grip of this test's
    // group.
    view->hoverHandle = noteHandle;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two rows in succession expect the same pen. Without the reset, the second would pass on
        // the cursor the first left behind.
        win::SetCursor(nullptr);
        // The pointer is placed relative to the anchor of b, 10 units to either side.
        view->mousePoint = {anchor.x + c.mouseDx, anchor.y};
        group->SetCursor(viewValue, c.part);
        EXPECT_EQ(win::GetCursor(), c.cursor);
    }
    // If both names held one cursor, the last two rows would prove nothing about the sides.
    EXPECT_NE(gPenCursor, gPenCursorMirrored);
    view->hoverHandle = nullptr;
    FreeProgramCursors();
}

// Deleting through any chord of the beam removes the group and its grips, but leaves the chords
// beamed.
TEST_F(BeamGroupTest, DeletingAGroupTakesItsGripsAlong)
{
    MakeThreeChordBeam();
    CreateBeamGroup(view.get(), a, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), b);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(ScoreView::FindObjectGrip(view.get(), group), nullptr);
    DeleteNoteBeamGroup(view.get(), c, 1);
    EXPECT_EQ(view->beamGroups.First(), nullptr);
    // The old pointer is just a key for the search here; the test does not read through it.
    EXPECT_EQ(ScoreView::FindObjectGrip(view.get(), group), nullptr);
    EXPECT_EQ(a->nextInBeam, b);
}

// Breaking a beam at a chord first invalidates the old group's area, so the
// beam it drew is painted away; chords of a quarter or longer are no beam.
TEST_F(BeamGroupTest, BreakingABeamRepaintsTheOldGroupFirst)
{
    MakeThreeChordBeam();
    CreateBeamGroup(view.get(), a, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), a);
    ASSERT_NE(group, nullptr);
    // Taken before the break, since the group may not be there afterwards.
    const win::RECT area = group->Area();
    // Emptied so that what it holds later comes from the break alone.
    view->pendingInvalid = {};
    // Cuts the link between b and c, leaving a and b as the first part.
    BreakBeamAt(Cell(), view.get(), b, c, 0);
    EXPECT_EQ(b->nextInBeam, nullptr);
    EXPECT_EQ(c->previousInBeam, nullptr);
    EXPECT_EQ(a->nextInBeam, b) << "the first part stays beamed";
    EXPECT_LE(view->pendingInvalid.left, area.left);
    EXPECT_GE(view->pendingInvalid.right, area.right);

    // The pair is linked again on both sides, so that only the quarter's duration can keep the
    // next call from cutting it.
    b->durationCode = kQuarter;
    a->nextInBeam = b;
    b->previousInBeam = a;
    BreakBeamAt(Cell(), view.get(), a, b, 0);
    EXPECT_EQ(a->nextInBeam, b) << "a quarter is left as it is";
}

// FollowOwner with a grip and zeros for the rest serves as the reset, and it covers the notes of
// the whole beam, not just the one at the grip.
TEST_F(BeamGroupTest, ResetPutsEveryNoteBackToNudgeZero)
{
    MakeThreeChordBeam();
    a->nudge = 3;
    c->nudge = -2;
    CreateBeamGroup(view.get(), a, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), a);
    ASSERT_NE(group, nullptr);
    SelectionGrip* grip = ScoreView::FindObjectGrip(view.get(), group);
    // Kept to show that the reset counts as a change to the document's pool; by how much is left
    // open.
    const auto changes = pool->changeCount;
    EXPECT_EQ(group->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0, 0, 0), 1);
    EXPECT_EQ(a->nudge, 0);
    EXPECT_EQ(c->nudge, 0);
    EXPECT_GT(pool->changeCount, changes);
}

// A note handle may move sideways as far as the neighbouring chords and no further, while its
// height is left free.
TEST_F(BeamGroupTest, DraggedNotesStayBetweenTheirNeighbours)
{
    MakeThreeChordBeam();
    CreateBeamGroup(view.get(), a, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view.get(), a);
    ASSERT_NE(group, nullptr);
    const std::vector<SelectionGrip*> grips = Grips(group);
    ASSERT_EQ(grips.size(), 6u);
    SelectionGrip* middle = grips[4];
    // Grips 3 to 5 are the notes in order, so 4 is b, which has a neighbour on both sides.
    ASSERT_EQ(middle->referencedNote, b);
    const int left = NoteX(a, view.get());
    const int right = NoteX(c, view.get());
    ASSERT_LT(left, right);
    struct Case
    {
        int x;
        int expected;
    };
    // Far to the left stops at a, far to the right stops at c, and the midpoint is inside the
    // limits and stays.
    const Case cases[] = {
        {left - 5000, left}, {right + 5000, right}, {(left + right) / 2, (left + right) / 2}};
    // Has to come before ConstrainDrag and again for another grip, as with the beam handle below.
    group->BeginDrag(middle);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.x);
        win::POINT point{k.x, 77};
        group->ConstrainDrag(middle, &point);
        EXPECT_EQ(point.x, k.expected);
        EXPECT_EQ(point.y, 77);
    }
    // A stem or beam handle only moves up and down.
    group->BeginDrag(grips[1]);
    // The 900 units to the side are taken back to the handle's own x, while the new height of 12
    // stays.
    win::POINT point{grips[1]->point.x + 900, 12};
    group->ConstrainDrag(grips[1], &point);
    EXPECT_EQ(point.x, grips[1]->point.x);
    EXPECT_EQ(point.y, 12);
}

TEST_F(BeamGroupTest, DragLimitsReachNeighboursAcrossBarlinesAndSystemBreaks)
{
    // System A holds measure 1 (and keeps the records of measure 2 after
    // its end); system B, 3000 units lower, starts with measure 2. A point
    // past A's end moves by -3000 into B.
    constexpr int kCarry = -3000;
    system->firstMeasure = 1;
    system->lastMeasure = 1;
    system->row = 0;
    ScoreSystem* second = document->NewObject<ScoreSystem>();
    ASSERT_NE(nullptr, second);
    second->x = kSystemX;
    second->y = kSystemY + 3000;
    second->firstMeasure = 2;
    second->lastMeasure = 2;
    second->row = 1;
    system->next = second;
    second->previous = system;
    // Fills one record: row picks the system and slot the place in it, counted from 1. The old
    // contents are cleared first, so that nothing from the fixture remains.
    auto record = [&](int row, int slot, int startX, int contentX)
    {
        MeasureXRecord& r = view->measureX[row * kMeasureXSlots + slot];
        r = MeasureXRecord{};
        r.startX = startX;
        r.signsEndX = startX;
        r.contentX = contentX;
    };
    // Measure 2 is recorded twice, at 3100 after the end of system A and at 100 in system B. The
    // difference is the carry of -3000.
    record(0, 1, 100, kTickOrigin);
    record(0, 2, 3100, 3400);
    record(1, 1, 100, kTickOrigin);
    // The column records follow the system being laid out: measures 1 and 2 for A, measure 2 alone
    // in the first place for B.
    const ColumnRecord systemA[2] = {{1, 100, kTickOrigin, 3000}, {2, 3100, 3400, 3000}};
    const ColumnRecord systemB[2] = {{2, 100, kTickOrigin, 3000}, {0, 0, 0, 0}};

    // Voice 0: a beam over the barline, a b | c, grouped in system A.
    // Voice 1: p | q r, with q r a beam of its own that opens system B.
    NoteObject* a = Note(0, 0, kEighth, -2);
    NoteObject* b = Note(0, 512, kEighth, -4);
    NoteObject* p = Note(1, 1024, kQuarter, -1);
    Stand(1, 2);
    NoteObject* c = Note(0, 0, kEighth, -3);
    NoteObject* q = Note(1, 0, kEighth, -5);
    NoteObject* r = Note(1, 512, kEighth, -6);
    ASSERT_TRUE(a && b && p && c && q && r);
    Beam(a, b);
    Beam(b, c);
    b->beamToNextMeasure = 1;
    c->beamFromPreviousMeasure = 1;
    c->beamStartOffset = 1;
    Beam(q, r);
    for (TimedObject* t : std::initializer_list<TimedObject*>{a, b, c, q, r})
    {
        t->stemLength = -448;
        t->stemUp = 1;
    }
    // The x of a tick, measured from where the content of its measure begins; the same measure
    // gets another start in each system.
    const auto x = [&](int measure, int tick, int systemX)
    { return systemX + columns[measure]->TickToX(tick); };

    struct Case
    {
        const char* name;
        int measure;
        ScoreSystem* groupSystem;
        const ColumnRecord* records;
        NoteObject* first;
        NoteObject* dragged;
        int voice;
        int minX;
        int maxX;
    };
    // In the first row b is held between a and c, with c taken at 3400 past the end of A. In the
    // second q opens system B, so its left limit is p at tick 1024 of measure 1, moved by -3000,
    // though p is not in q's beam. Its right limit is r.
    const Case cases[] = {
        {"last chord of a measure: the next one is past the system's end", 1, system, systemA, a, b,
         0, x(1, 0, kSystemX + kTickOrigin), x(2, 0, kSystemX + 3400)},
        {"first chord of a system: the previous one is carried back from the system before", 2,
         second, systemB, q, q, 1, x(1, 1024, kSystemX + kTickOrigin) + kCarry,
         x(2, 512, kSystemX + kTickOrigin)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The records must match the system before the group is made, since its handles are placed
        // from them.
        gColumnRecords[1] = k.records[0];
        gColumnRecords[2] = k.records[1];
        view->beamGroups.next = nullptr;
        Stand(1, k.measure);
        // Set after Stand so that the group is made in the system of this row, which the assertion
        // below confirms.
        view->location.system = k.groupSystem;
        CreateBeamGroup(view.get(), k.first, k.voice, kGripModeAdd, 0);
        BeamGroupObject* group = FindBeamGroup(view.get(), k.first);
        ASSERT_NE(nullptr, group);
        ASSERT_EQ(k.groupSystem, group->system);
        SelectionGrip* grip = nullptr;
        for (SelectionGrip* g : Grips(group))
            if (g->referencedNote == k.dragged)
                grip = g;
        ASSERT_NE(nullptr, grip);
        group->BeginDrag(grip);
        // Points 4000 units outside either limit must come back to exactly that limit.
        for (const int wanted : {k.minX - 4000, k.maxX + 4000})
        {
            win::POINT point{wanted, 0};
            group->ConstrainDrag(grip, &point);
            EXPECT_EQ(wanted < k.minX ? k.minX : k.maxX, point.x);
        }
    }
}

} // namespace beam_group_test
