// Dialogs run for a view keep the view where it stood.
#include "resources/resource.h"
#include "tests/view/ViewFixture.h"
#include "view/ViewDialogs.h"
#include "win/dialog.h"
#include "win/messages.h"

#include <gtest/gtest.h>

namespace
{

// Opens a dialog whose procedure moves the view while it runs, then checks that RunViewDialog puts
// the location back and returns the value given to EndDialog. The procedure takes the view from
// gDialogView, which SetUp fills once the fixture has made the view.
ScoreView* gDialogView = nullptr;
constexpr win::INT_PTR kEndValue = 7;

// Moves the view to another measure and staff, then ends.
win::INT_PTR MovingProc(win::HWND dialog, win::UINT message, win::WPARAM, win::LPARAM)
{
    if (message != win::WM_INITDIALOG)
        return 0;
    // Staff 2, measure 3 differs from the fixture's staff 1, measure 1 in both values, so a
    // location that was not put back would fail the index checks.
    SetViewLocation(gDialogView, 2, 3);
    win::EndDialog(dialog, kEndValue);
    return 1;
}

class ViewDialogsTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
        gDialogView = view;
    }
};

TEST_F(ViewDialogsTest, TheViewKeepsItsLocationAndMissingDialogsAreCancelled)
{
    EXPECT_EQ(RunViewDialog(view, nullptr, MovingProc, 0), kViewDialogNotRun);
    EXPECT_EQ(RunViewDialog(view, nullptr, nullptr, IDD_GO_TO_PAGE), kViewDialogNotRun);
    EXPECT_EQ(view->location.measureIndex, 1) << "nothing ran";

    const ViewLocation before = view->location;
    EXPECT_EQ(RunViewDialog(view, nullptr, MovingProc, IDD_GO_TO_PAGE), kEndValue);
    EXPECT_EQ(view->location.measureIndex, before.measureIndex);
    EXPECT_EQ(view->location.staffIndex, before.staffIndex);
    EXPECT_EQ(view->location.staff, before.staff);
    EXPECT_EQ(view->location.system, before.system);
}

} // namespace
