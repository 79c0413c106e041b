/*
 * Checks how a point on the page turns into a system, a staff, a measure and a note. SetUp lays
 * out a small score with round coordinates; the tests hand points to LocateAtPoint or StaffAtPoint
 * and read the returned staff or the location kept in the view. That location is input as well as
 * result: the notes tool leans towards its staff, and the pins hold its parts still.
 * HitTestNoteOrRest takes no point, so a hit test first needs the insertion point and the location
 * set in the view.
 */
#include "ViewFixture.h"

#include "model/ObjectChains.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/HorizontalLayout.h"
#include "view/ObjectLocator.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <gtest/gtest.h>

namespace
{

// A note that stands where the test puts it.
class PinnedNote final : public TimedObject
{
  public:
    PinnedNote() : TimedObject(ObjectType::Note) {}
    // Ignores the view and gives the stored point, so the distance to a note in a hit test depends
    // on that point alone.
    int AnchorPoint(ScoreView*, win::POINT* out) override
    {
        *out = at;
        return 1;
    }
    win::POINT at{};
};

constexpr int kStaffGap = 1536;
constexpr int kMeasureWidth = 2000;

// Two systems of four measures on page 1 with three staves each, staves
// 1536 apart (so the middle of the gap under a staff is 512 below its
// bottom line), measures 2000 wide.
class ObjectLocatorTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(MakeScore(3, 4, 2, 8), nullptr);
        first = SystemHolding(1);
        second = SystemHolding(5);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(first->page, &document->firstPage);
        ASSERT_EQ(second->page, &document->firstPage);
        // Larger y is further down the page: the first system's staves stand at -28000, -26464 and
        // -24928, well above the second system at -20000.
        first->y = -28000;
        second->y = -20000;
        for (ScoreSystem* s : {first, second})
        {
            s->x = -30000;
            for (int i = 1; i <= 3; ++i)
                s->staffOffsets[i] = (i - 1) * kStaffGap;
            // Runs one past the last measure, because that record marks where the last measure
            // ends: measures 1 to 4 start at 0, 2000, 4000 and 6000, and the fifth record holds
            // 8000.
            for (int m = s->firstMeasure; m <= s->lastMeasure + 1; ++m)
            {
                MeasureXRecord* record = MeasureXRecordOfMeasure(view, s, m);
                ASSERT_NE(record, nullptr);
                record->startX = (m - s->firstMeasure) * kMeasureWidth;
            }
        }
        view->layoutPage = &document->firstPage;
        SetViewLocation(view, 1, 1);
    }

    // Appends the note to the end of the voice's chain in that cell. A missing cell, list or note
    // gives null, so callers assert the result before using it.
    PinnedNote* AddNote(int staff, int measure, int voice, win::POINT at)
    {
        StaffMeasure* cell = document->StaffAt(staff)->MeasureAt(measure);
        ObjectList* list = cell ? cell->VoiceList(voice) : nullptr;
        auto* note = document->NewObject<PinnedNote>();
        if (!list || !note)
            return nullptr;
        note->at = at;
        InsertChainAfter(LastInChain(list), note);
        return note;
    }

    win::POINT In(const ScoreSystem* s, int dx, int dy) const { return {s->x + dx, s->y + dy}; }

    ScoreSystem* first = nullptr;
    ScoreSystem* second = nullptr;
};

// The border between the systems is (-24928 - 20000) / 2 - 256 = -22720. The point 5000 below the
// first system lies at -23000, so it still belongs there. An x of -26000 is 4000 into either
// system, the start of its third measure: 3 in the first, 7 in the second.
TEST_F(ObjectLocatorTest, PointGivesSystemStaffAndMeasure)
{
    // Middle between the first system's last staff and the second's y,
    // less 256.
    const int middle = (first->y + 2 * kStaffGap + second->y) / 2 - 256;
    struct Case
    {
        const char* name;
        win::POINT point;
        ScoreSystem* system;
        int staff, measure;
    } cases[] = {
        {"on staff 1 of the first measure", In(first, 100, -100), first, 1, 1},
        {"just below staff 1", In(first, 2100, 400), first, 1, 2},
        {"below the middle of the gap", In(first, 2100, 600), first, 2, 2},
        {"below the last staff", In(first, 6100, 5000), first, 3, 4},
        {"right of the system", In(first, 9000, 0), first, 1, 4},
        {"above the gap's middle", {-26000, middle - 10}, first, 3, 3},
        {"below the gap's middle", {-26000, middle + 10}, second, 1, 7},
        {"above the page", {-26000, -30700}, first, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreView::LocateAtPoint(view, &c.point);
        EXPECT_EQ(view->location.system, c.system);
        EXPECT_EQ(view->location.staffIndex, c.staff);
        EXPECT_EQ(view->location.measureIndex, c.measure);
        EXPECT_EQ(view->location.page, &document->firstPage);
        EXPECT_EQ(view->location.staffMeasure, document->StaffAt(c.staff)->MeasureAt(c.measure));
    }
}

// The middle of the gap is at 512. A point at 312 is on staff 1's side, yet the current staff 2
// keeps it; at 200 it is 312 past the middle and staff 1 wins.
TEST_F(ObjectLocatorTest, NotesToolFavoursTheCurrentStaff)
{
    gNotesToolIsMain = 1;
    const struct
    {
        const char* name;
        int current, dy, want;
    } cases[] = {
        {"staff 2 current, 200 above the middle", 2, 312, 2},
        {"staff 2 current, 300 above the middle", 2, 200, 1},
        {"staff 1 current, 200 below the middle", 1, 712, 1},
        {"staff 1 current, 300 below the middle", 1, 800, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetViewLocation(view, c.current, 1);
        const win::POINT point = In(first, 100, c.dy);
        EXPECT_EQ(ScoreView::StaffAtPoint(view, &point), c.want);
    }
}

TEST_F(ObjectLocatorTest, HiddenStavesAreSkipped)
{
    first->staffFlags[2] |= ScoreSystem::kHiddenStaff;
    SetViewLocation(view, 1, 1);
    // At 1436 this point is right by staff 2, which would win if hidden staves counted.
    const win::POINT nearTwo = In(first, 100, kStaffGap - 100);
    EXPECT_EQ(ScoreView::StaffAtPoint(view, &nearTwo), 3) << "the gap runs from staff 1 to staff 3";
    const win::POINT nearOne = In(first, 100, 300);
    EXPECT_EQ(ScoreView::StaffAtPoint(view, &nearOne), 1);
}

TEST_F(ObjectLocatorTest, PinsKeepTheLocation)
{
    SetViewLocation(view, 2, 3);
    gStaffPinned = 1;
    gMeasurePinned = 1;
    gSystemPinned = 1;
    // Without pins this point would give the second system, staff 3 and measure 5, so each of the
    // three values checked would change.
    const win::POINT point = In(second, 100, 3000);
    ScoreView::LocateAtPoint(view, &point);
    EXPECT_EQ(view->location.system, first);
    EXPECT_EQ(view->location.staffIndex, 2);
    EXPECT_EQ(view->location.measureIndex, 3);
}

TEST_F(ObjectLocatorTest, NoteUnderThePoint)
{
    const win::POINT point = In(first, 2500, kStaffGap - 64);
    PinnedNote* far = AddNote(2, 2, 0, {point.x + 300, point.y});
    PinnedNote* near = AddNote(2, 2, 1, {point.x + 100, point.y + 20});
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);

    // As placing a new object finds the note it goes to.
    const auto hitAt = [this](const win::POINT& at)
    {
        view->insertionPoint = at;
        ScoreView::LocateAtPoint(view, &at);
        return HitTestNoteOrRest(view);
    };
    EXPECT_EQ(hitAt(point), near) << "the box grows until it reaches 100 units";
    EXPECT_EQ(view->location.staffIndex, 2);
    EXPECT_EQ(view->location.measureIndex, 2);
    EXPECT_EQ(view->location.system, first);
    EXPECT_EQ(VoiceOfObject(view->location.staffMeasure, view, near), 1);

    view->visibleVoiceMask = 0x01;
    EXPECT_EQ(hitAt(point), nullptr) << "voice 1 is hidden and voice 0's note too far";
    EXPECT_EQ(view->location.staffIndex, 2);

    near->hidden = 1;
    view->visibleVoiceMask = 0;
    // Uses the insertion point and location left by the last hitAt call.
    EXPECT_EQ(HitTestNoteOrRest(view), nullptr) << "hidden notes are not hit";
}

} // namespace
