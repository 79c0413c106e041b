// A press and release on an object without moving selects it and leaves
// the score as it was, for every kind of object the sample shows; a drag
// moves by what the pointer moved.
#include "tests/HeadlessProgramView.h"
#include "tests/shell/SettingsFixture.h"

#include "model/AnchoredPosition.h"
#include "model/FileIO.h"
#include "model/ObjectTypes.h"
#include "model/ScoreSave.h"
#include "notes/BeamGroupObject.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "signs/HairpinObject.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolPalette.h"
#include "view/ViewServices.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace click_in_place_test
{

constexpr int kWidth = 1100;
constexpr int kHeight = 900;

class ClickInPlaceTest : public SettingsTest
{
  protected:
    // The Pointer tool, as a user selecting objects has it.
    void SetUp() override
    {
        SettingsTest::SetUp();
        savedTool_ = gMainTool.selected;
        gMainTool.selected = kPointerButton;
    }
    void TearDown() override
    {
        gMainTool.selected = savedTool_;
        SettingsTest::TearDown();
    }
    std::uint8_t savedTool_ = 0;

    // The file's bytes but the view's place in it (the "VLOC" record):
    // a click puts the view's current staff and measure where it was.
    std::vector<std::uint8_t> Written(ScoreView* view)
    {
        ScoreFileWriter out;
        EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
        std::vector<std::uint8_t> bytes = out.bytes;
        const char tag[] = "VLOC";
        const auto at = std::find_end(bytes.begin(), bytes.end(), tag, tag + 4);
        EXPECT_NE(at, bytes.end());
        if (at != bytes.end() && bytes.end() - at >= 12)
            std::fill(at + 4, at + 12, 0);
        return bytes;
    }

    static void Ready(HeadlessProgramView& score)
    {
        score.Place(kWidth, kHeight);
        ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
        ScoreView::BuildPageGrips(score.view(), 0);
    }

    // The packed client point of a page point.
    static win::LPARAM Packed(ScoreView* view, win::POINT page)
    {
        ViewLPtoDP(view, &page, 1);
        return win::MAKELPARAM(static_cast<win::WORD>(page.x), static_cast<win::WORD>(page.y));
    }

    struct Target
    {
        ScoreObject* object;
        win::POINT point;
    };

    // For every kind on the page, the first object whose grip's middle a
    // press takes (not hidden, not under another object's grip), and that
    // point after the round trip through pixels a press makes.
    static std::map<std::uint32_t, Target> OneOfEachKind(ScoreView* view)
    {
        std::vector<std::pair<std::uint32_t, Target>> candidates;
        for (SelectionGrip* head = ScoreView::FirstGrip(view); head && head != &view->ringEnd;
             head = head->ringNext)
        {
            if (!head->object || head->hitRect.right <= head->hitRect.left)
                continue;
            const std::uint32_t type = head->object->typeId & 0xFF;
            if (type == ObjectType::Marquee || type == ObjectType::ZoomMarquee)
                continue;
            win::POINT p = Middle(head);
            ViewLPtoDP(view, &p, 1);
            ViewDPtoLP(view, &p, 1);
            candidates.push_back({type, {head->object, p}});
        }
        std::map<std::uint32_t, Target> found;
        for (const auto& [type, target] : candidates)
        {
            if (found.count(type))
                continue;
            view->insertionPoint = target.point;
            if (ScoreView::HitTestGrips(view) && view->hoverGrip &&
                view->hoverGrip->object == target.object)
                found.emplace(type, target);
        }
        return found;
    }

    static win::POINT Middle(SelectionGrip* grip)
    {
        const win::RECT& r = grip->hitRect;
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(ClickInPlaceTest, AClickWithoutMotionLeavesTheSavedFileAsItWas)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    std::set<std::uint32_t> kinds;
    {
        CopiedProgramView score(root_ / "Kinds.vl", sample);
        ASSERT_NE(score.view(), nullptr);
        ASSERT_NO_FATAL_FAILURE(Ready(score));
        for (const auto& entry : OneOfEachKind(score.view()))
            kinds.insert(entry.first);
    }
    // The kinds the sample is known to show are among them.
    for (const std::uint32_t type :
         {ObjectType::ChordSymbol, ObjectType::DynamicMarking, ObjectType::BeamGroup,
          ObjectType::Hairpin,
          ObjectType::TextLine, ObjectType::Text, ObjectType::PedalMark, ObjectType::TempoMark,
          ObjectType::Tuplet})
        EXPECT_TRUE(kinds.count(type)) << "no object of type " << type;

    for (const std::uint32_t type : kinds)
    {
        SCOPED_TRACE("object type " + std::to_string(type));
        // Each kind on the score as it was opened.
        CopiedProgramView score(root_ / "Click.vl", sample);
        ScoreView* view = score.view();
        ASSERT_NE(view, nullptr);
        ASSERT_NO_FATAL_FAILURE(Ready(score));
        const std::vector<std::uint8_t> before = Written(view);
        ASSERT_TRUE(Written(view) == before) << "the same score writes the same bytes";
        const auto targets = OneOfEachKind(view);
        const auto it = targets.find(type);
        ASSERT_NE(it, targets.end());
        const win::LPARAM at = Packed(view, it->second.point);
        EditMouseHandler(view, nullptr, win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
        EXPECT_TRUE(view->focusGrip && view->focusGrip->object == it->second.object)
            << "the press selects";
        EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, at);
        // Saving finishes the drag first.
        ScoreView::EndDragAndFinish(view);
        const std::vector<std::uint8_t> after = Written(view);
        std::size_t from = 0;
        while (from < after.size() && from < before.size() && after[from] == before[from])
            ++from;
        EXPECT_TRUE(after == before)
            << "the click changed the score from byte " << from << " of " << before.size();
    }
}

// A drag of a few pixels moves a mark's stored offset by what the pointer
// moved, in layout units: a hairpin's wedge moves by it, a beam's first
// stem end follows the pointer's vertical move.
TEST_F(ClickInPlaceTest, ADragMovesTheMarkByWhatThePointerMoved)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    struct Case
    {
        std::uint32_t type;
        int dx; // pixels
        int dy;
    };
    const Case cases[] = {
        {ObjectType::DynamicMarking, 0, 6},  {ObjectType::DynamicMarking, 0, -4},
        {ObjectType::ChordSymbol, 0, -5},    {ObjectType::PedalMark, 0, 7},
        {ObjectType::TempoMark, 0, 3},       {ObjectType::DynamicMarking, 5, 0},
        {ObjectType::DynamicMarking, -3, 2}, {ObjectType::Hairpin, 0, 5},
        {ObjectType::Hairpin, 4, -3},        {ObjectType::Hairpin, -6, 0},
        {ObjectType::BeamGroup, 0, -6},      {ObjectType::BeamGroup, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("object type " + std::to_string(c.type) + " by " + std::to_string(c.dx) + "," +
                     std::to_string(c.dy));
        CopiedProgramView score(root_ / "Drag.vl", sample);
        ScoreView* view = score.view();
        ASSERT_NE(view, nullptr);
        ASSERT_NO_FATAL_FAILURE(Ready(score));
        const auto targets = OneOfEachKind(view);
        const auto it = targets.find(c.type);
        ASSERT_NE(it, targets.end());
        ScoreObject* object = it->second.object;
        auto* hairpin =
            c.type == ObjectType::Hairpin ? static_cast<HairpinObject*>(object) : nullptr;
        auto* group =
            c.type == ObjectType::BeamGroup ? static_cast<BeamGroupObject*>(object) : nullptr;
        // The wedge's page points, measured from its own staff measure.
        const auto wedge = [&](win::POINT out[3])
        {
            SelectionGrip* grip = ScoreView::FindObjectGrip(view, hairpin);
            ASSERT_NE(grip, nullptr);
            SetViewLocationFromLocator(view, &grip->locator);
            ASSERT_TRUE(hairpin->WedgePoints(view, out));
        };
        win::POINT wedgeBefore[3] = {};
        if (hairpin)
            ASSERT_NO_FATAL_FAILURE(wedge(wedgeBefore));
        ASSERT_TRUE(!group || group->firstChord);
        const int stemBefore = group ? group->firstChord->stemLength : 0;
        ASSERT_TRUE(hairpin || group || object->Anchor());
        const AnchoredPosition before = object->Anchor() ? *object->Anchor() : AnchoredPosition{};
        win::POINT from = it->second.point;
        // A hairpin is taken by its centre handle, which moves it whole.
        if (hairpin)
            for (SelectionGrip* g = ScoreView::FindObjectGrip(view, hairpin); g; g = g->next)
                if (g->part == HairpinObject::kCentreHandle)
                    from = g->pagePoint;
        ViewLPtoDP(view, &from, 1);
        const win::POINT to{from.x + c.dx, from.y + c.dy};
        // What the move is worth on the page.
        win::POINT pageFrom = from;
        win::POINT pageTo = to;
        ViewDPtoLP(view, &pageFrom, 1);
        ViewDPtoLP(view, &pageTo, 1);
        ASSERT_TRUE(pageTo.x != pageFrom.x || pageTo.y != pageFrom.y)
            << "the drag is more than nothing on the page";
        const auto packed = [](win::POINT p)
        { return win::MAKELPARAM(static_cast<win::WORD>(p.x), static_cast<win::WORD>(p.y)); };
        EditMouseHandler(view, nullptr, win::WM_LBUTTONDOWN, win::MK_LBUTTON, packed(from));
        ASSERT_TRUE(view->focusGrip && view->focusGrip->object == object);
        EditMouseHandler(view, nullptr, win::WM_MOUSEMOVE, win::MK_LBUTTON, packed(to));
        EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, packed(to));
        ScoreView::EndDragAndFinish(view);
        const win::POINT moved{pageTo.x - pageFrom.x, pageTo.y - pageFrom.y};
        if (hairpin)
        {
            win::POINT wedgeAfter[3] = {};
            ASSERT_NO_FATAL_FAILURE(wedge(wedgeAfter));
            for (int i = 0; i < 3; ++i)
            {
                SCOPED_TRACE("wedge point " + std::to_string(i));
                EXPECT_EQ(wedgeAfter[i].x - wedgeBefore[i].x, moved.x);
                EXPECT_EQ(wedgeAfter[i].y - wedgeBefore[i].y, moved.y);
            }
            continue;
        }
        if (group)
        {
            EXPECT_EQ(group->firstChord->stemLength - stemBefore, moved.y);
            continue;
        }
        const AnchoredPosition after = *object->Anchor();
        EXPECT_EQ(after.word0, before.word0);
        EXPECT_EQ(after.tick, before.tick);
        EXPECT_EQ(after.dx - before.dx, pageTo.x - pageFrom.x);
        EXPECT_EQ(after.dy - before.dy, pageTo.y - pageFrom.y);
    }
}

} // namespace click_in_place_test
