// Marks placed with their tools as a user places them, as playback and the
// score read them: an 8va line raises every note under it, the last one
// included; a repeat ending clicked over a measure stands over that measure.
#include "SequencerFixture.h"

#include "model/Positions.h"
#include "notes/NoteServices.h"
#include "render/MeasureSpacing.h"
#include "render/SelectionGrip.h"
#include "signs/BracketSignTools.h"
#include "signs/BracketTextObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/RepeatEndingObject.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct Sounded
{
    int key;
    int velocity;
};

class PlacedMarksPlayback : public SequencerFixture
{
  protected:
    void TearDown() override
    {
        DeactivateTool();
        SequencerFixture::TearDown();
    }

    // Four quarters in measure 1 of two, laid out.
    void FourQuarters()
    {
        ASSERT_NE(Make(1, 2), nullptr);
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(notes_[i] = Note(1, 1, 0, 1024 * i, 10, 0), nullptr);
        Stand();
    }
    void Stand()
    {
        SetViewLocationInSystem(view_, SystemOfMeasure(view_, 1), 1, 1);
        LayoutSystemMeasures(view_);
    }
    // A page point in measure 1: x from the measure's tick origin, y from
    // the staff's bottom line.
    win::POINT InMeasure(int x, int y)
    {
        Stand();
        win::POINT at{x, y};
        MeasurePointsToPage(view_, &at, 1);
        return at;
    }
    // Under or over the middle of a note's head.
    win::POINT AtHead(int i, int dy)
    {
        Stand();
        return InMeasure(ColumnAt(doc_, 1)->TickToX(notes_[i]->tick) + kHalfHead, dy);
    }
    win::LPARAM Client(win::POINT page)
    {
        ViewLPtoDP(view_, &page, 1);
        return win::MAKELPARAM(static_cast<win::WORD>(page.x), static_cast<win::WORD>(page.y));
    }
    // The armed tool pressed at a point, moved to another and released.
    void PressDragRelease(ToolHandler handler, win::POINT from, win::POINT to)
    {
        ASSERT_EQ(handler(view_, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
        Stand();
        handler(view_, kToolEvent, nullptr, nullptr, win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                Client(from));
        handler(view_, kToolEvent, nullptr, nullptr, win::WM_MOUSEMOVE, win::MK_LBUTTON, Client(to));
        handler(view_, kToolEvent, nullptr, nullptr, win::WM_LBUTTONUP, 0, Client(to));
        ScoreView::EndDragAndFinish(view_);
        DeactivateTool();
    }
    // A grip of the object dragged by the pointer to a page point.
    void DragGripTo(ScoreObject* object, int part, win::POINT to)
    {
        Stand();
        SelectionGrip* grip = ScoreView::FindObjectGrip(view_, object);
        while (grip && grip->part != part)
            grip = grip->next;
        ASSERT_NE(grip, nullptr) << "no grip " << part;
        const win::POINT from = grip->pagePoint;
        EditMouseHandler(view_, nullptr, win::WM_LBUTTONDOWN, win::MK_LBUTTON, Client(from));
        ASSERT_TRUE(view_->focusGrip && view_->focusGrip->object == object);
        EditMouseHandler(view_, nullptr, win::WM_MOUSEMOVE, win::MK_LBUTTON, Client(to));
        EditMouseHandler(view_, nullptr, win::WM_LBUTTONUP, 0, Client(to));
        ScoreView::EndDragAndFinish(view_);
    }
    template <typename T> T* Attached(std::uint32_t type, int measure = 1)
    {
        for (ScoreObject* o = StaffMeasureAt(doc_, 1, measure)->FirstAttached(); o; o = o->next)
            if (o->typeId == type)
                return static_cast<T*>(o);
        return nullptr;
    }
    std::vector<Sounded> Measure1()
    {
        Order(1, 2);
        std::vector<Sounded> out;
        int measure = 0;
        for (EventNode* n = gPlayer.queue.head; n; n = n->next)
        {
            if (n->kind == kEventMeasureStart)
                measure = static_cast<int>(n->value);
            const std::uint32_t v = n->value;
            if (measure == 1 && n->kind == kEventShortMessage && (v & 0xF0) == 0x90 &&
                ((v >> 16) & 0x7F) != 0)
                out.push_back({static_cast<int>((v >> 8) & 0x7F), static_cast<int>((v >> 16) & 0x7F)});
        }
        return out;
    }

    static constexpr int kHalfHead = 64;
    static constexpr int kAboveStaff = -1100;
    static constexpr int kOctaveButton = 4;
    static constexpr int kRepeatEndingButton = 3;
    static constexpr int kEndHandle = 3;
    NoteObject* notes_[4] = {};
};

// An 8va placed with its tool (a press makes it 2048 units long) and its
// end dragged onto a note raises every note from its start to that note,
// the last one included, and no note after it.
TEST_F(PlacedMarksPlayback, AnOctaveLineRaisesEveryNoteUnderItTheLastOneIncluded)
{
    struct Case
    {
        const char* name;
        int from, to; // the line pressed over `from`, its end dragged to `to`
        int keyShift[4];
    };
    const Case cases[] = {
        {"over notes 1 to 4", 0, 3, {12, 12, 12, 12}},
        {"over notes 2 and 3", 1, 2, {0, 12, 12, 0}},
        {"over notes 1 and 2", 0, 1, {12, 12, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(FourQuarters());
        const std::vector<Sounded> plain = Measure1();
        ASSERT_EQ(plain.size(), 4u);
        gMGTool.selected = kOctaveButton;
        const win::POINT at = AtHead(c.from, kAboveStaff);
        ASSERT_NO_FATAL_FAILURE(PressDragRelease(OctaveLineToolHandler, at, at));
        auto* line = Attached<OctaveLineObject>(ObjectType::OctaveLine);
        ASSERT_NE(line, nullptr);
        const MeasureColumn* column = ColumnAt(doc_, 1);
        const int width = line->bracket.end.dx - line->bracket.start.dx +
                          column->TickToX(line->bracket.end.tick) -
                          column->TickToX(line->bracket.start.tick);
        EXPECT_EQ(width, 2048) << "a press places the line at its first length";
        ASSERT_NO_FATAL_FAILURE(DragGripTo(line, kEndHandle, AtHead(c.to, kAboveStaff)));
        const std::vector<Sounded> played = Measure1();
        ASSERT_EQ(played.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE("note " + std::to_string(i + 1));
            EXPECT_EQ(played[i].key - plain[i].key, c.keyShift[i]);
            EXPECT_EQ(played[i].velocity, plain[i].velocity);
        }
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// A repeat ending clicked above a measure, in its left or right half,
// stands over that measure, from barline to barline.
TEST_F(PlacedMarksPlayback, ARepeatEndingClickedOverAMeasureStandsOverIt)
{
    struct Case
    {
        int measure;
        int percent; // of the measure's width, from its barline
    };
    const Case cases[] = {{1, 25}, {1, 60}, {1, 85}, {2, 20}, {2, 80}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("measure " + std::to_string(c.measure) + " at " + std::to_string(c.percent) +
                     " %");
        ASSERT_NO_FATAL_FAILURE(FourQuarters());
        ScoreSystem* system = SystemOfMeasure(view_, 1);
        ASSERT_NE(system, nullptr);
        ASSERT_GE(system->lastMeasure, 2) << "both measures on the first system";
        const int left = BracketMeasureX(view_, system, c.measure);
        const int right = BracketMeasureX(view_, system, c.measure + 1);
        ASSERT_GT(right, left);
        const win::POINT at{left + (right - left) * c.percent / 100, InMeasure(0, kAboveStaff).y};
        gMGTool.selected = kRepeatEndingButton;
        ASSERT_NO_FATAL_FAILURE(PressDragRelease(RepeatEndingToolHandler, at, at));
        auto* ending = Attached<RepeatEndingObject>(ObjectType::RepeatEnding, c.measure);
        ASSERT_NE(ending, nullptr) << "not over the measure clicked";
        EXPECT_EQ(Attached<RepeatEndingObject>(ObjectType::RepeatEnding, 3 - c.measure), nullptr);
        EXPECT_EQ(ending->bracket.start.word0, 0);
        EXPECT_EQ(ending->bracket.end.word0, 0) << "it ends at the measure's own barline";
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

} // namespace
