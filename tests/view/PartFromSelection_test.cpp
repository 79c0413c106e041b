// Extract Part from what the Pointer tool selected: a rectangle dragged over
// one staff's measures, then the menu command, as a user does it. The part
// of the sample keeps its title clear of the music and its staff name clear
// of the tempo mark, carries the score's picture, and has only the pages
// its systems fill.
#include "tests/HeadlessProgramView.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"

#include "model/DocumentPool.h"
#include "model/ObjectTypes.h"
#include "model/PageQueries.h"
#include "model/ScoreCommands.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/TextBearingObject.h"
#include "model/StaffMeasure.h"
#include "text/PictureObject.h"
#include "render/HorizontalLayout.h"
#include "render/SelectionGrip.h"
#include "resources/resource.h"
#include "shell/UserInterfaceServices.h"
#include "view/EditMouseHandler.h"
#include "view/MarqueeObject.h"
#include "view/MarqueeSelection.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolPalette.h"
#include "view/ViewCanvas.h"
#include "view/ViewServices.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace part_from_selection_test
{

constexpr int kWidth = 1100;
constexpr int kHeight = 900;

class PartFromSelectionTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        savedTool_ = gMainTool.selected;
        gMainTool.selected = kPointerButton;
    }
    void TearDown() override
    {
        gMainTool.selected = savedTool_;
        gMarqueeRect = {};
        SettingsTest::TearDown();
    }
    std::uint8_t savedTool_ = 0;

    static win::LPARAM Packed(ScoreView* view, win::POINT page)
    {
        ViewLPtoDP(view, &page, 1);
        return win::MAKELPARAM(static_cast<win::WORD>(page.x), static_cast<win::WORD>(page.y));
    }

    // A drag of the Pointer tool from one page point to another.
    static void Drag(ScoreView* view, win::POINT from, win::POINT to)
    {
        const auto send = [&](win::UINT message, win::WPARAM buttons, win::POINT at)
        { gMainTool.DispatchToolEvent(view, view->window, message, buttons, Packed(view, at)); };
        // The first event arms the tool, as the pointer entering the view does.
        send(win::WM_MOUSEMOVE, 0, from);
        send(win::WM_LBUTTONDOWN, win::MK_LBUTTON, from);
        send(win::WM_MOUSEMOVE, win::MK_LBUTTON, to);
        send(win::WM_LBUTTONUP, 0, to);
    }

    // A spot at or up and left of the point that no object's grip takes:
    // a press there starts a rectangle, as a user's does.
    static bool FreeSpot(ScoreView* view, win::POINT near, win::POINT* spot)
    {
        for (int y = near.y; y > near.y - 600; y -= 32)
            for (int x = near.x; x > near.x - 400; x -= 32)
            {
                view->insertionPoint = {x, y};
                if (!ScoreView::HitTestGrips(view) || !view->hoverGrip ||
                    view->hoverGrip->object == &view->ownMarquee)
                {
                    *spot = {x, y};
                    return true;
                }
            }
        return false;
    }

    // Measures 2 and 3 of the first system round one staff: no staff
    // handle inside.
    static void SelectMeasures(ScoreView* view, int staff)
    {
        ScoreSystem* system = view->document->firstPage.firstSystem;
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->staffOffsets, nullptr);
        const int left = ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, 2));
        const int right = ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, 4));
        // A staff's offset gives its bottom line.
        const int bottom = system->y + system->staffOffsets[staff];
        const int top = bottom - kStaffHeight;
        win::POINT from{};
        ASSERT_TRUE(FreeSpot(view, {left - 32, top - 64}, &from)) << "no free spot left of the measures";
        Drag(view, from, {right + 40, bottom + 64});
    }

    // The part the command made: the open document named after the part.
    static ScoreView* MadePart()
    {
        for (ScoreDocument* d = gDocumentList; d && d->pool;
             d = d->pool->nextDocument ? d->pool->nextDocument->document : nullptr)
            if (d->title && std::strstr(d->title, "untitled_PART"))
                return d->mainView;
        return nullptr;
    }
};

// The layout dialog with the master's layout and the page-one items.
void AnswerWithPageOneItems()
{
    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog)
         {
             win::SendMessage(win::GetDlgItem(dialog, IDC_EXTRACT_PART_LAYOUT_COPY_FROM_MASTER_SCORE),
                              win::BM_CLICK, 0, 0);
             win::CheckDlgButton(dialog, IDC_EXTRACT_PART_LAYOUT_COPY_PAGE_ONE_ITEMS,
                                 win::BST_CHECKED);
             win::SendMessage(dialog, win::WM_COMMAND, win::IDOK, 0);
         }});
}

// The grip bounds of the part's first page, painted as the program does.
struct PageOneBounds
{
    // The page items that start above the first staff.
    std::vector<win::RECT> above;
    win::RECT partName{};
    win::RECT tempo{};
    int pictures = 0;
    int staffTop = 0;
    int musicTop = 0;
};

PageOneBounds MeasurePageOne(ScoreView* part, const char* name)
{
    PageOneBounds out;
    ScoreDocument* made = part->document;
    ScorePage* page = &made->firstPage;
    ScoreSystem* system = page->firstSystem;
    if (!system || !system->staffOffsets)
        return out;
    out.staffTop = system->y + system->staffOffsets[1] - kStaffHeight;
    out.musicTop = out.staffTop;
    SetViewLocation(part, 1, system->firstMeasure);
    ScoreView::BuildPageGrips(part, 0);
    for (SelectionGrip* head = ScoreView::FirstGrip(part); head && head != &part->ringEnd;
         head = head->ringNext)
    {
        ScoreObject* o = head->object;
        if (!o || o == &part->ownMarquee || head->bounds.bottom <= head->bounds.top)
            continue;
        const std::uint32_t type = o->typeId & 0xFF;
        bool onPage = false;
        for (ScoreObject* p = page->FirstAttached(); p; p = p->next)
            onPage = onPage || p == o;
        if (!onPage)
        {
            if (head->locator.system == system)
                out.musicTop = std::min(out.musicTop, static_cast<int>(head->bounds.top));
            if (type == ObjectType::TempoMark && head->locator.system == system)
                out.tempo = head->bounds;
            continue;
        }
        if (type == ObjectType::Picture)
            ++out.pictures;
        const char* text =
            type == ObjectType::TextLine ? static_cast<TextBearingObject*>(o)->text : nullptr;
        if (text && std::strcmp(text, name) == 0)
            out.partName = head->bounds;
        else if (head->bounds.top < out.staffTop)
            out.above.push_back(head->bounds);
    }
    return out;
}

// The part's window closes however the test ends.
struct PartWindow
{
    ScoreView* view;
    ~PartWindow() { CloseViewWindow(view); }
};

bool Overlap(const win::RECT& a, const win::RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(PartFromSelectionTest, AMarqueeOverAStaffsMeasuresExtractsThatStaff)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    struct Case
    {
        int staff;
        const char* name;
        bool tempo; // the part shows the score's tempo mark
    };
    const Case cases[] = {{1, "Violin I", true}, {2, "Piano", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CopiedProgramView score(root_ / "Master.vl", sample);
        ScoreView* view = score.view();
        ASSERT_NE(view, nullptr);
        score.Place(kWidth, kHeight);
        ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
        ScoreView::BuildPageGrips(view, 0);
        int pictures = 0;
        for (ScoreObject* o = view->document->firstPage.FirstAttached(); o; o = o->next)
            pictures += (o->typeId & 0xFF) == ObjectType::Picture;
        ASSERT_GT(pictures, 0) << "the sample's first page holds pictures";

        ASSERT_NO_FATAL_FAILURE(SelectMeasures(view, c.staff));
        ASSERT_TRUE(view->focusGrip && view->focusGrip->object == &view->ownMarquee)
            << "the drag selects with the marquee";
        AnswerWithPageOneItems();
        ScoreView::OnCommand(view, kCommandExtractPart, 0);
        ScoreView* part = MadePart();
        ASSERT_NE(part, nullptr) << LastHintText();
        const PartWindow closing{part};
        ScoreDocument* made = part->document;
        EXPECT_EQ(made->staffCount, 1);
        EXPECT_EQ(made->StaffAt(1)->MeasureAt(1)->clefKey & 0x0F,
                  view->document->StaffAt(c.staff)->MeasureAt(1)->clefKey & 0x0F);

        // As many pages as the part's systems fill, and the page bar's
        // count says so.
        int pages = 0;
        while (PageAt(made, pages))
            ++pages;
        EXPECT_EQ(made->settings.pageCount, pages);
        for (int i = 0; i < pages; ++i)
            EXPECT_NE(PageAt(made, i)->firstSystem, nullptr) << "page " << i + 1 << " is blank";

        const PageOneBounds one = MeasurePageOne(part, c.name);
        EXPECT_EQ(one.pictures, pictures) << "the score's pictures";
        // The title, the subtitle and the pictures stand above the music.
        EXPECT_GE(one.above.size(), 3u);
        for (const win::RECT& item : one.above)
            EXPECT_LT(item.bottom, one.musicTop) << "a page item over the music";
        ASSERT_GT(one.partName.bottom, one.partName.top) << "the part name";
        EXPECT_LT(one.partName.bottom, one.musicTop);
        if (c.tempo)
        {
            ASSERT_GT(one.tempo.bottom, one.tempo.top) << "the tempo mark";
            EXPECT_FALSE(Overlap(one.partName, one.tempo));
        }
    }
}

// A rectangle with no staff in it gives a hint that says what to select,
// and keeps the selection for another try.
TEST_F(PartFromSelectionTest, NoStaffInTheRectangleSaysWhatToSelect)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    CopiedProgramView score(root_ / "Master.vl", sample);
    ScoreView* view = score.view();
    ASSERT_NE(view, nullptr);
    score.Place(kWidth, kHeight);
    ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    ScoreSystem* system = view->document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    // Inside measure 2, above the first staff: no whole measure, no staff.
    const int left = ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, 2));
    const int top = system->y + system->staffOffsets[1] - kStaffHeight;
    win::POINT from{};
    ASSERT_TRUE(FreeSpot(view, {left + 900, top - 300}, &from));
    const win::POINT to{from.x - 800, from.y - 600};
    Drag(view, from, to);
    SelectionGrip* grip = view->focusGrip;
    ASSERT_TRUE(grip && grip->object == &view->ownMarquee) << "the drag selects with the marquee";
    const win::RECT box = grip->bounds;
    ASSERT_LT(box.left, box.right);
    const ScoreDocument* before = gDocumentList;
    ScoreView::OnCommand(view, kCommandExtractPart, 0);
    EXPECT_EQ(gDocumentList, before) << "no part";
    EXPECT_EQ(MadePart(), nullptr);
    EXPECT_NE(std::strstr(LastHintText(), "drag a rectangle over the measures"), nullptr)
        << LastHintText();
    EXPECT_EQ(view->focusGrip, grip) << "the selection stays";
    EXPECT_EQ(grip->bounds.left, box.left);
    EXPECT_EQ(grip->bounds.bottom, box.bottom);
}

} // namespace part_from_selection_test
