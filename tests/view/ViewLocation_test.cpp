/*
 * Checks how a view's location, its page, system, staff, column and measure, is set, repaired,
 * saved and restored. Places come in through SetViewLocation, SetViewLocationInSystem or a
 * locator, or a test writes the fields by hand and lets NormalizeViewLocation repair them. Many
 * tests finish with ExpectConsistent, which compares the resulting pointers with the indexes
 * beside them. Tests on deleted pages plant the old pointer again on purpose and themselves
 * compare only its value, since the page behind it is gone.
 */
#include "ViewFixture.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/PaginationPages.h"
#include "view/ObjectLocator.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

namespace
{

class ViewLocationTest : public ViewFixture
{
  protected:
    // 16 measures, four to a system, two systems to a page: pages hold
    // 1-8 and 9-16.
    void SetUp() override { ASSERT_NE(MakeScore(3, 4, 2, 16), nullptr); }

    // Every field of the location agrees with the others.
    void ExpectConsistent() const
    {
        const ViewLocation& at = view->location;
        // A failed assertion leaves only this helper, before a null pointer is followed; the
        // calling test goes on.
        ASSERT_NE(at.page, nullptr);
        ASSERT_NE(at.system, nullptr);
        ASSERT_NE(at.staff, nullptr);
        ASSERT_NE(at.column, nullptr);
        EXPECT_EQ(at.staff, document->StaffAt(at.staffIndex));
        EXPECT_EQ(at.column->index, at.measureIndex);
        EXPECT_EQ(at.staffMeasure, at.staff->MeasureAt(at.measureIndex));
        EXPECT_EQ(at.pageIndex, at.page->pageIndex);
        // Slots count from one: measure 11 in the system 9-12 has slot 11 - 9 + 1 = 3.
        EXPECT_EQ(at.slotInSystem, at.measureIndex - at.system->firstMeasure + 1);
        EXPECT_LE(at.measureIndex, document->measureCount + 1);
    }
};

// Staff and measure are clamped separately, and page and system follow from the clamped measure.
// The upper end is uneven: in a score of 16 measures 17 stays 17, but 18 falls back to 16 and not
// to 17.
TEST_F(ViewLocationTest, SetViewLocationClampsAndFindsPageAndSystem)
{
    ASSERT_EQ(Pages().size(), 2u);
    const int n = document->staffCount;
    const int m = document->measureCount;
    struct Case
    {
        const char* name;
        int staff, measure;
        int wantStaff, wantMeasure;
    } cases[] = {
        {"staff below 1", -3, 5, 1, 5},
        {"staff beyond the count", n + 5, 5, n, 5},
        {"negative measure", 2, -4, 2, 1},
        {"second page", 2, 11, 2, 11},
        {"one past the end stays", 1, m + 1, 1, m + 1},
        {"two past the end", 1, m + 2, 1, m},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetViewLocation(view, c.staff, c.measure);
        EXPECT_EQ(view->location.staffIndex, c.wantStaff);
        EXPECT_EQ(view->location.measureIndex, c.wantMeasure);
        // No page or system holds measure 17, so the place past the end is expected on those of
        // measure 16.
        const int shown = c.wantMeasure > m ? m : c.wantMeasure;
        EXPECT_EQ(view->location.page, PageHolding(shown));
        EXPECT_EQ(view->location.system, SystemHolding(shown));
        ExpectConsistent();
    }
}

// NormalizeViewLocation takes the measure from the column pointer, not from measureIndex, and
// keeps it within the system: in 9-12, column 14 gives 12 and column 3 gives 9.
// SetViewLocationInSystem is looser and accepts 14 for the same system.
TEST_F(ViewLocationTest, MeasureIsKeptInItsSystemOrWindow)
{
    ScoreSystem* system = SystemHolding(9);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->lastMeasure, 12);

    view->location.page = system->page;
    view->location.system = system;
    view->location.column = MasterColumnOf(document, 14);
    NormalizeViewLocation(view, nullptr, 0);
    EXPECT_EQ(view->location.measureIndex, 12) << "past the system's end";

    SetViewLocationInSystem(view, system, 2, 14);
    EXPECT_EQ(view->location.measureIndex, 14) << "inside the 24-measure window";
    EXPECT_EQ(view->location.system, system);

    view->location.column = MasterColumnOf(document, 3);
    NormalizeViewLocation(view, nullptr, 0);
    EXPECT_EQ(view->location.measureIndex, 9) << "before the system's start";
    ExpectConsistent();
}

// The planted pointers are live but of the wrong kind. Normalizing falls back to staff 1, the
// first measure of the location's system and voice 0, as 7 lies outside the voices 0 to 3.
TEST_F(ViewLocationTest, WrongObjectsAreRepaired)
{
    SetViewLocation(view, 2, 6);
    // The column takes the staff pointer before the next line overwrites it; swapped, both fields
    // would hold the staff measure.
    view->location.column = reinterpret_cast<MeasureColumn*>(view->location.staff);
    view->location.staff = reinterpret_cast<Staff*>(view->location.staffMeasure);
    view->location.currentVoice = 7;
    NormalizeViewLocation(view, nullptr, 0);
    EXPECT_EQ(view->location.staffIndex, 1);
    EXPECT_EQ(view->location.measureIndex, view->location.system->firstMeasure);
    EXPECT_EQ(view->location.currentVoice, 0);
    ExpectConsistent();
}

// Removing the second page takes measures 9-16 with it, so a request for 14, beyond even the place
// past the end at 9, lands on 8. A null page is then replaced by the first page, and the measure
// starts over at 1.
TEST_F(ViewLocationTest, LocationStaysValidAfterDeletingPagesAndMeasures)
{
    SetViewLocation(view, 3, 14);
    ASSERT_EQ(view->location.page, PageHolding(14));
    ASSERT_EQ(DeletePages(document, view, 1), 1);
    ASSERT_EQ(document->measureCount, 8);
    SetViewLocation(view, view->location.staffIndex, 14);
    EXPECT_EQ(view->location.measureIndex, 8);
    EXPECT_EQ(view->location.page, &document->firstPage);
    EXPECT_EQ(view->location.system, SystemHolding(8));
    ExpectConsistent();

    view->location.page = nullptr;
    NormalizeViewLocation(view, nullptr, 0);
    EXPECT_EQ(view->location.page, &document->firstPage) << "a view always stands on a page";
    EXPECT_EQ(view->location.measureIndex, 1);
    ExpectConsistent();
}

// Deleting a page must end the trust given to it, or the old pointer would pass normalizing and be
// followed into freed memory. The first block frees the page while the scope is open; the second
// opens the scope when the pointer is already stale.
TEST_F(ViewLocationTest, PagesTrustedWhilePaintingAreDroppedOnceFreed)
{
    SetViewLocation(view, 1, 14);
    ScorePage* second = PageHolding(14);
    ASSERT_NE(second, &document->firstPage);
    ASSERT_EQ(view->location.page, second);
    {
        TrustedPageScope trusted(view);
        // A page freed inside the scope is not vouched for any more.
        ASSERT_EQ(DeletePage(document, view, second), 1);
        view->location.page = second;
        NormalizeViewLocation(view, nullptr, 0);
        EXPECT_EQ(view->location.page, &document->firstPage);
        ExpectConsistent();
    }
    // A scope that starts on a freed page drops it before trusting the rest.
    view->location.page = second;
    view->layoutPage = second;
    {
        TrustedPageScope trusted(view);
        // Checked before any normalizing, so it is the scope's constructor that has replaced both
        // pointers.
        EXPECT_NE(view->location.page, second);
        EXPECT_NE(view->layoutPage, second);
        NormalizeViewLocation(view, nullptr, 0);
        EXPECT_EQ(view->location.page, &document->firstPage);
        ExpectConsistent();
    }
}

// The view's page fits the measure by index, range and systems, yet the document does not chain
// it. SetViewLocationInSystem has to take the page from the system it is given.
TEST_F(ViewLocationTest, PlacingInASystemTrustsTheSystemsPageNotTheViews)
{
    ScoreSystem* system = SystemHolding(14);
    ASSERT_NE(system, nullptr);
    ScorePage* page = PageHolding(14);
    ASSERT_NE(page, &document->firstPage);
    // A page the document no longer chains that still looks as if it held
    // the measure, as a freed page whose memory is unchanged would.
    ScorePage* gone = CreatePage(document, view, page->pageIndex, page->firstMeasure, 1);
    ASSERT_NE(gone, nullptr);
    gone->firstSystem = page->firstSystem;
    gone->lastMeasure = page->lastMeasure;
    view->location.page = gone;
    SetViewLocationInSystem(view, system, 2, 14);
    EXPECT_EQ(view->location.page, page);
    EXPECT_EQ(view->location.system, system);
    EXPECT_EQ(view->location.measureIndex, 14);
    // The systems were only borrowed from the real page; letting go leaves them to that page
    // alone.
    gone->firstSystem = nullptr;
    ExpectConsistent();
}

// Renew drops a freed page from the view's own fields and sets the caller's pointer to null, but
// leaves a pointer to a live page alone. The location is pushed before the deletion so that the
// stack, too, holds the freed page.
TEST_F(ViewLocationTest, RenewedTrustFirstDropsEveryFreedPageItKnows)
{
    SetViewLocation(view, 1, 14);
    ScorePage* second = PageHolding(14);
    ASSERT_NE(second, &document->firstPage);
    {
        TrustedPageScope trusted(view);
        PushViewLocation(view);
        ASSERT_EQ(DeletePage(document, view, second), 1);
        view->location.page = second;
        view->layoutPage = second;
        ScorePage* kept = second;
        ScorePage* first = &document->firstPage;
        trusted.Renew(&kept);
        EXPECT_EQ(kept, nullptr);
        EXPECT_NE(view->location.page, second);
        EXPECT_NE(view->layoutPage, second);
        trusted.Renew(&first);
        EXPECT_EQ(first, &document->firstPage) << "a live page stays";
        // The location saved before the page went is repaired when restored.
        PopViewLocation(view);
        EXPECT_NE(view->location.page, second);
        EXPECT_EQ(view->location.page, &document->firstPage);
        ExpectConsistent();
    }
}

// Locations come back last in, first out, each with its insertion point. The place at measure 16
// is never pushed, so the first pop replaces it with measure 11 and the second reaches measure 3.
TEST_F(ViewLocationTest, PushAndPopRestoreLocationAndInsertionPoint)
{
    SetViewLocation(view, 2, 3);
    view->insertionPoint = {-29000, -28000};
    PushViewLocation(view);
    SetViewLocation(view, 3, 11);
    view->insertionPoint = {-20000, -21000};
    PushViewLocation(view);
    SetViewLocation(view, 1, 16);

    PopViewLocation(view);
    EXPECT_EQ(view->location.staffIndex, 3);
    EXPECT_EQ(view->location.measureIndex, 11);
    EXPECT_EQ(view->location.page, PageHolding(11));
    EXPECT_EQ(view->insertionPoint.x, -20000);
    PopViewLocation(view);
    EXPECT_EQ(view->location.staffIndex, 2);
    EXPECT_EQ(view->location.measureIndex, 3);
    EXPECT_EQ(view->insertionPoint.y, -28000);
    ExpectConsistent();

    PopViewLocation(view);
    EXPECT_EQ(view->location.measureIndex, 3) << "an empty stack leaves the location";
}

// The restored flag makes a save good for one use: the first restore brings back measure 10 and
// sets it, and the second leaves the view at measure 2.
TEST_F(ViewLocationTest, SavedLocationIsRestoredOnce)
{
    SetViewLocation(view, 2, 10);
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    EXPECT_EQ(saved.restored, 0);
    SetViewLocation(view, 1, 2);
    RestoreViewLocation(&saved);
    EXPECT_EQ(view->location.measureIndex, 10);
    EXPECT_EQ(saved.restored, 1);
    SetViewLocation(view, 1, 2);
    RestoreViewLocation(&saved);
    EXPECT_EQ(view->location.measureIndex, 2);
}

// A locator meets the same limits as SetViewLocation: staff 9 becomes the last staff, measure 17
// is kept and 18 becomes 16.
TEST_F(ViewLocationTest, LocatorClampsStaffAndMeasure)
{
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    locator.staffIndex = 9;
    locator.measureIndex = static_cast<std::uint16_t>(document->measureCount + 1);
    locator.page = PageHolding(16);
    locator.system = SystemHolding(16);
    locator.voice = 2;
    SetViewLocationFromLocator(view, &locator);
    EXPECT_EQ(view->location.staffIndex, document->staffCount);
    EXPECT_EQ(view->location.measureIndex, document->measureCount + 1);
    EXPECT_EQ(ScoreView::CurrentVoice(view), 2);

    locator.measureIndex = static_cast<std::uint16_t>(document->measureCount + 2);
    SetViewLocationFromLocator(view, &locator);
    EXPECT_EQ(view->location.measureIndex, document->measureCount);
    ExpectConsistent();
}

// FindMusicPageOfMeasure treats its page argument as a hint, which may lie past the measure or be
// null, and returns null for measure 40, while PageOfMeasure falls back to the first page.
TEST_F(ViewLocationTest, PagesAndSystemsOfMeasures)
{
    ScorePage* second = PageHolding(9);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, &document->firstPage);
    EXPECT_EQ(FindMusicPageOfMeasure(document, second, 2), &document->firstPage);
    EXPECT_EQ(FindMusicPageOfMeasure(document, nullptr, 12), second);
    EXPECT_EQ(FindMusicPageOfMeasure(document, nullptr, 40), nullptr);
    EXPECT_EQ(PageOfMeasure(document, 40), &document->firstPage);
    EXPECT_EQ(PageIndexOfMeasure(document, 13), second->pageIndex);
    EXPECT_EQ(PageByIndex(document, second, 0), &document->firstPage);
    EXPECT_EQ(SystemOfMeasureOnPage(document, &document->firstPage, 14), SystemHolding(14));
    SetViewLocation(view, 1, 10);
    // The view's page holds 9-16: measure 15 finds the system 13-16, and measure 1, which is not
    // on that page, gives the page's first system.
    EXPECT_EQ(SystemOfMeasure(view, 15), SystemHolding(13));
    EXPECT_EQ(SystemOfMeasure(view, 1), second->firstSystem);
    // With the pin set the measure asked for no longer counts: the view stands on 10, so even 15
    // answers with the system 9-12.
    gSystemPinned = 1;
    EXPECT_EQ(SystemOfMeasure(view, 15), SystemHolding(9)) << "pinned to the current system";
}

} // namespace
