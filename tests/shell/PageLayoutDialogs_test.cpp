/*
 * Tests the dialogs that renumber pages and lay them out again, on a score of five pages. Scripted
 * steps fill in the dialog while its run function is active; the tests then walk the document's
 * page list for the page numbers, or the first page's list for its systems. Message boxes go to
 * RecordBox, which collects their texts for comparison. The document's change count starts at 0
 * and shows whether a dialog touched the score.
 */
#include "shell/PageLayoutDialogs.h"

#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/Pagination.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace page_layout_dialogs_test
{

namespace
{
using namespace dialog_script;

// The context is the fixture's boxes_, handed over in SetUp. Answering OK at once keeps a message
// from waiting for a user.
int RecordBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}

Step ClickRadio(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

Step PressOk()
{
    return [](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        win::test::KeyPress(win::VK_RETURN);
    };
}

// The first page is part of the document and the others follow through next, so the result has at
// least one number.
std::vector<int> PageNumbers(ScoreDocument* document)
{
    std::vector<int> numbers;
    for (ScoreObject* p = &document->firstPage; p; p = p->next)
        numbers.push_back(static_cast<ScorePage*>(p)->pageNumber);
    return numbers;
}

int SystemsOn(const ScorePage* page)
{
    int count = 0;
    for (ScoreObject* s = page->firstSystem; s; s = s->next)
        ++count;
    return count;
}

// A score of five one-measure systems, one to a page.
class PageDialogs : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        gEditingDefaults = 1; // no key and time set-up
        PrepareNewScoreSettings();
        // Five measures at one per system make five systems, and the limit of 5 lets them share a
        // page at first. The pagination below then spreads them out, one to a page.
        gEditDocumentSettings.newStaffCount = 1;
        gEditDocumentSettings.measuresPerSystem = 1;
        gEditDocumentSettings.systemsPerPage = 5;
        view_ = NewScore(nullptr);
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        // A used last measure keeps all five when the pages are regrouped.
        StaffMeasure* last = document_->StaffAt(1)->MeasureAt(5);
        ASSERT_NE(last, nullptr);
        last->Attach(document_->CreateObject(ObjectType::Line));
        PaginationOptions options;
        options.toEnd = 1;
        options.measuresPerSystemChanged = 1;
        options.systemsPerPageChanged = 1;
        options.respaceSystems = 1;
        options.respaceMeasures = 1;
        PageLayoutRecord layout = DocumentPageLayout(document_);
        layout.systemsPerPage = 1;
        // The layout is a separate record, so the limit of 1 goes into the document's settings as
        // well; the page layout test compares against that setting.
        document_->settings.systemsPerPage = 1;
        view_->location.page = &document_->firstPage;
        PaginateScore(document_, view_, &options, &layout);
        ASSERT_EQ(PageNumbers(document_).size(), 5u);
        view_->location.page = &document_->firstPage;
        // Cleared once the pages are built, so that a later count of 0 means the dialog changed
        // nothing.
        ClearDocumentModified(document_);
        win::SetMessageBoxHandler(RecordBox, &boxes_);
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        gEditingDefaults = 0;
        gSteps.clear();
        // The handler holds a pointer to boxes_, which goes away with the fixture.
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // Needs a number for each page, five here, because the page list alone decides how far the
    // loop goes.
    void NumberPages(std::vector<int> numbers)
    {
        int i = 0;
        for (ScoreObject* p = &document_->firstPage; p; p = p->next)
            static_cast<ScorePage*>(p)->pageNumber = static_cast<std::int16_t>(numbers[i++]);
    }

    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
    std::vector<std::string> boxes_;
};

TEST_F(PageDialogs, SetPageNumberRenumbersTheChosenRange)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int result;
        std::vector<int> numbers;
        std::vector<std::string> boxes;
        bool changed;
    };
    // Rows start from 1, 2, 3, 7, 8 with the first page current. With no end typed, the run stops
    // where the numbering jumps, so 5 gives 5, 6, 7 and leaves 7, 8 alone. A typed end page is not
    // itself renumbered: a new number of 4 up to page 3 changes the first two pages and keeps the
    // 3.
    const std::vector<Case> cases = {
        {"up to the next setting", {TypeInto(IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER, "5"), PressOk()},
         1, {5, 6, 7, 7, 8}, {}, true},
        {"to the end",
         {TypeInto(IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER, "5"), ClickRadio(kRenumberToEnd), PressOk()},
         1, {5, 6, 7, 8, 9}, {}, true},
        {"up to page 3",
         {TypeInto(IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER, "4"), TypeInto(IDC_SET_PAGE_NUMBER_EDIT2099, "3"),
          PressOk()},
         1, {4, 5, 3, 7, 8}, {}, true},
        // A number past the page count renumbers and records nothing.
        {"up to a page that is not there",
         {TypeInto(IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER, "4"), TypeInto(IDC_SET_PAGE_NUMBER_EDIT2099, "9"),
          PressOk()},
         1, {1, 2, 3, 7, 8}, {"Unable to find page 9."}, false},
        // Below 1 the dialog stays open; Escape then leaves it.
        {"page 0",
         {TypeInto(IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER, "0"), PressOk(), Press(win::VK_ESCAPE)},
         2, {1, 2, 3, 7, 8}, {"The new page number must be greater than 0."}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows share one score, so the numbers, the change count and the recorded boxes are
        // put back first.
        NumberPages({1, 2, 3, 7, 8});
        ClearDocumentModified(document_);
        boxes_.clear();
        RunWhenTheDialogOpens(c.steps);
        EXPECT_EQ(RunSetPageNumberDialog(view_, nullptr), c.result);
        EXPECT_EQ(PageNumbers(document_), c.numbers);
        EXPECT_EQ(boxes_, c.boxes);
        EXPECT_EQ(document_->pool->changeCount != 0, c.changed);
    }
}

TEST_F(PageDialogs, SetPageNumberStartsFromTheCurrentPage)
{
    NumberPages({1, 2, 3, 7, 8});
    // No page is numbered -1, so the value gives away a reading step that did not run.
    int shownNumber = -1;
    int shownRunEnd = -1;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
        shownNumber = static_cast<int>(win::GetDlgItemInt(dialog, IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER, nullptr, 0));
        shownRunEnd = static_cast<int>(win::GetDlgItemInt(dialog, IDC_SET_PAGE_NUMBER_EDIT2099, nullptr, 0));
    }, Press(win::VK_ESCAPE)});
    // PageAt counts from 0, so 3 is the fourth page, numbered 7. Setting it after queuing is in
    // time, because the steps wait for the dialog to open.
    view_->location.page = PageAt(document_, 3);
    EXPECT_EQ(RunSetPageNumberDialog(view_, nullptr), 2);
    EXPECT_EQ(shownNumber, 7);
    EXPECT_EQ(shownRunEnd, 8);
    EXPECT_EQ(document_->pool->changeCount, 0u);
}

// OK lays the pages out again; the document's own settings change only
// with "Set default for new pages", which makes them the defaults too.
TEST_F(PageDialogs, PageLayoutRelaysOutAndKeepsTheSettingsUnlessDefault)
{
    struct Case
    {
        const char* systems;
        bool setDefault;
        int wantSystemsOnFirstPage;
    };
    // A typed 0 is raised to 1. The rows go on with the same document, so the second leaves its
    // setting at 3, and the third must keep that 3 while laying out one system.
    for (const Case c : {Case{"2", false, 2}, Case{"3", true, 3}, Case{"0", false, 1}})
    {
        SCOPED_TRACE(c.systems);
        // The second row changes the defaults, so they are rebuilt for each row before the copies
        // used for comparison are taken.
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        const DocumentSettings defaults = gDefaultDocumentSettings;
        const DocumentSettings before = document_->settings;
        std::vector<Step> steps = {ClickRadio(IDC_PAGE_LAYOUT_SYSTEMS_PER_PAGE),
                                   TypeInto(1118, c.systems)};
        if (c.setDefault)
            steps.push_back(ClickRadio(IDC_PAGE_LAYOUT_SET_DEFAULT_FOR_NEW_PAGES));
        steps.push_back(ClickRadio(IDC_PAGE_LAYOUT_THIS_PAGE_TO_END));
        steps.push_back(PressOk());
        RunWhenTheDialogOpens(steps);
        // The dialog is told to work from this page to the end, so the view has to stand on the
        // first page for that page's systems to be regrouped.
        view_->location.page = &document_->firstPage;
        EXPECT_EQ(RunPageLayoutDialog(view_), 1);
        EXPECT_EQ(SystemsOn(&document_->firstPage), c.wantSystemsOnFirstPage);
        EXPECT_EQ(LastLayoutRequest().systemsPerPageChanged, 1);
        EXPECT_EQ(LastLayoutRequest().toEnd, 1);
        if (c.setDefault)
        {
            EXPECT_EQ(document_->settings.systemsPerPage, c.wantSystemsOnFirstPage);
            EXPECT_EQ(gDefaultDocumentSettings.systemsPerPage, c.wantSystemsOnFirstPage);
        }
        else
        {
            // In the first row the page holds 2 systems while the setting stays at 1, as the typed
            // count applies to this layout alone.
            EXPECT_EQ(document_->settings.systemsPerPage, before.systemsPerPage);
            EXPECT_EQ(document_->settings.staffSpacing, before.staffSpacing);
            EXPECT_EQ(gDefaultDocumentSettings.systemsPerPage, defaults.systemsPerPage);
        }
    }
}

TEST_F(PageDialogs, PageLayoutTypedMeasuresAreLimited)
{
    int shown = 0;
    bool respaceChecked = false;
    RunWhenTheDialogOpens({TypeInto(1116, "30"),
                           [&](win::HWND dialog) {
                               // Moves the focus out of field 1116, so that the next step reads it
                               // after the typed 30 has been limited to 24.
                               win::SetFocus(win::GetDlgItem(dialog, 1118));
                           },
                           [&](win::HWND dialog) {
                               shown = static_cast<int>(win::GetDlgItemInt(dialog, 1116, nullptr, 0));
                               // No step clicks this box; it has to be on by itself once a measure
                               // count has been typed.
                               respaceChecked = win::IsDlgButtonChecked(dialog, IDC_PAGE_LAYOUT_RESPACE_MEASURES) ==
                                                win::BST_CHECKED;
                           },
                           Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunPageLayoutDialog(view_), 2);
    EXPECT_EQ(shown, 24);
    EXPECT_TRUE(respaceChecked);
    EXPECT_EQ(document_->pool->changeCount, 0u);
}

} // namespace

} // namespace page_layout_dialogs_test
