// The Barline tools on a real X server: the program shows the sample under
// its own Xvfb display; the Barline palette's Insert Barline button and a
// click inside a measure split the measure there, as the saved score shows.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/MeasureColumn.h"
#include "model/Positions.h"
#include "model/ScoreSystem.h"
#include "render/ColumnRecords.h"
#include "render/MeasureSpacing.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "shell/SettingsStore.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/ViewServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace barline_tools_xvfb_test
{

namespace
{

using namespace xvfb_test;

class BarlineToolsScreenTest : public SettingsTest
{
};

// Xvfb and the program on a score.
using BarlineSession = ProgramSession;

void StartBarlineSession(BarlineSession* session, const std::string& score)
{
    StartProgramSession(session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score);
}

// The screen rectangle of the shown top-level window with the title.
bool TitledWindowRect(const std::string& display, const std::string& title, win::RECT* rect)
{
    return ShownWindowRect(display, "^" + title + "$", rect);
}

using LocalScore = CopiedProgramView;

// The ticks and lengths of the notes and rests of voice 0 of a staff measure.
std::vector<std::pair<int, int>> VoiceTimes(ScoreView* view, int staff, int measure)
{
    std::vector<std::pair<int, int>> out;
    const StaffMeasure* cell = StaffMeasureAt(view->document, staff, measure);
    for (ScoreObject* o = cell ? cell->FirstInVoice(0) : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::Note || o->typeId == ObjectType::Rest)
            out.emplace_back(static_cast<TimedObject*>(o)->tick, NoteDurationOf(o));
    return out;
}

// The first note or rest of voice 0 of a staff measure starting at the tick.
TimedObject* ObjectAt(ScoreView* view, int staff, int measure, int tick)
{
    const StaffMeasure* cell = StaffMeasureAt(view->document, staff, measure);
    for (ScoreObject* o = cell ? cell->FirstInVoice(0) : nullptr; o; o = o->next)
        if ((o->typeId == ObjectType::Note || o->typeId == ObjectType::Rest) &&
            static_cast<TimedObject*>(o)->tick == tick)
            return static_cast<TimedObject*>(o);
    return nullptr;
}

// Saves the score with Ctrl+S and waits until the file changed.
bool SaveOnScreen(const std::string& display, const std::filesystem::path& score)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(score, error);
    RunXdotool(display, {"key", "ctrl+s"});
    return Eventually([&] { return std::filesystem::last_write_time(score, error) != written; },
                      20000);
}

// The main palette's Barline button: the last of the eight main tools on
// the tool bar's second row.
constexpr int kBarlineToolX = 183;
constexpr int kBarlineToolY = 96;

// Insert Barline picked on the Barline palette, then a click between the
// eighth and the half note of measure 2: a new measure 3 holds the half
// note, measure 2 keeps its first half, and the score has one more measure.
TEST_F(BarlineToolsScreenTest, InsertBarlineSplitsTheClickedMeasure)
{
    const std::filesystem::path score = root_ / "Inserting.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    BarlineSession session;
    ASSERT_NO_FATAL_FAILURE(StartBarlineSession(&session, score.string()));
    const std::string& display = session.display;
    const ClientArea area = FindClientArea(session.shot);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);

    // Where the chords of measure 2 of the upper staff are on the screen.
    LocalScore local(root_ / "Located.vl", score);
    ScoreView* view = local.view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->document->measureCount, 17);
    const auto before = VoiceTimes(view, 1, 2);
    ASSERT_EQ(before, (std::vector<std::pair<int, int>>{{0, 1536}, {1536, 512}, {2048, 2048}}))
        << "the sample's measure 2 changed: the clicked place needs a new choice";
    local.Place(width, height);
    ASSERT_GT(local.Paint(width, height).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    std::map<int, win::POINT> chordAt;
    for (SelectionGrip* head = ScoreView::FirstGrip(view); head && head != &view->ringEnd;
         head = head->ringNext)
    {
        if (!head->object || head->object->typeId != ObjectType::BeamGroup ||
            head->locator.staffIndex != 1 || head->locator.measureIndex != 2)
            continue;
        // The chord handles of the group follow its head.
        for (SelectionGrip* g = head; g && g->object == head->object; g = g->next)
        {
            if (!g->referencedNote || g->referencedNote->typeId != ObjectType::Note)
                continue;
            win::POINT p{(g->hitRect.left + g->hitRect.right) / 2,
                         (g->hitRect.top + g->hitRect.bottom) / 2};
            ViewLPtoDP(view, &p, 1);
            chordAt[static_cast<TimedObject*>(g->referencedNote)->tick] = p;
        }
    }
    ASSERT_TRUE(chordAt.count(1536) && chordAt.count(2048)) << "measure 2's chords not found";
    const int clickX = area.left + (chordAt[1536].x + chordAt[2048].x) / 2;
    const int clickY = area.top + chordAt[2048].y;

    ClickOnScreen(display, kBarlineToolX, kBarlineToolY);
    win::RECT palette{};
    ASSERT_TRUE(TitledWindowRect(display, "Barline", &palette))
        << "the Barline palette did not open: the main palette's Barline button moved?";
    // Its two buttons stand side by side along its bottom.
    ClickOnScreen(display, palette.left + 17, palette.bottom - 18);
    const Shot picked = SettledShot(display, session.shot);
    ClickOnScreen(display, clickX, clickY);
    const Shot inserted = SettledShot(display, picked);
    KeepScreen(inserted, "insert-barline-whole");

    // The saved score holds the split.
    ASSERT_TRUE(SaveOnScreen(display, score)) << session.app->Output();
    LocalScore saved(root_ / "Saved.vl", score);
    ScoreView* after = saved.view();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->document->measureCount, 18);
    EXPECT_EQ(VoiceTimes(after, 1, 2), (std::vector<std::pair<int, int>>{{0, 1536}, {1536, 512}}));
    EXPECT_EQ(VoiceTimes(after, 1, 3), (std::vector<std::pair<int, int>>{{0, 2048}}));
    const MeasureColumn* two = StaffMeasureAt(after->document, 1, 2)->column;
    const MeasureColumn* three = StaffMeasureAt(after->document, 1, 3)->column;
    EXPECT_EQ(two->length, 2048);
    EXPECT_EQ(three->length, 2048);
    EXPECT_EQ(VoiceTimes(after, 1, 4), VoiceTimes(view, 1, 3)) << "the old measure 3 follows";
}

// Move Barline picked on the Barline palette, then the barline that opens
// measure 3 dragged back to the fourth beat of measure 2: the half notes
// that sounded there are cut into two tied quarters, the second of which
// opens measure 3.
TEST_F(BarlineToolsScreenTest, MoveBarlineShiftsTheBarlineThroughAHalfNote)
{
    const std::filesystem::path score = root_ / "Moving.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    // The program and the local view open the score at a zoom at which a
    // pixel of measure 2 lands on its fourth beat (at the home zoom of 6 one
    // pixel spans two tick steps there, and neither is the beat).
    WriteSettingDword("Options", "HomeZoom", 8);
    BarlineSession session;
    ASSERT_NO_FATAL_FAILURE(StartBarlineSession(&session, score.string()));
    const std::string& display = session.display;
    const ClientArea area = FindClientArea(session.shot);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);

    LocalScore local(root_ / "Located.vl", score);
    ScoreView* view = local.view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(VoiceTimes(view, 1, 2),
              (std::vector<std::pair<int, int>>{{0, 1536}, {1536, 512}, {2048, 2048}}));
    ASSERT_EQ(VoiceTimes(view, 2, 2), (std::vector<std::pair<int, int>>{{0, 2048}, {2048, 2048}}));
    local.Place(width, height);
    ASSERT_GT(local.Paint(width, height).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    // The barline's handle on the screen.
    win::POINT grip{};
    win::POINT gripPage{};
    bool found = false;
    for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd && !found;
         g = g->ringNext)
    {
        if (!g->object || g->object->typeId != ObjectType::MeasureColumn ||
            g->locator.measureIndex != 3 || g->part > 1)
            continue;
        gripPage = {(g->hitRect.left + g->hitRect.right) / 2,
                    (g->hitRect.top + g->hitRect.bottom) / 2};
        view->insertionPoint = gripPage;
        if (!ScoreView::HitTestGrips(view) || view->hoverHandle != g)
            continue;
        grip = gripPage;
        ViewLPtoDP(view, &grip, 1);
        found = true;
    }
    ASSERT_TRUE(found) << "the barline of measure 3 is not on the screen";
    // The pixel whose drop lands on tick 3072 of measure 2.
    SetViewLocation(view, 1, 2);
    LayoutSystemMeasures(view);
    const ColumnRecord* two = ColumnRecordOf(2);
    ASSERT_NE(two, nullptr);
    win::POINT wanted{view->location.system->x + two->tickOriginX +
                          StaffMeasureAt(view->document, 1, 2)->column->TickToX(3072),
                      gripPage.y};
    ViewLPtoDP(view, &wanted, 1);
    int dropX = -1;
    for (int dx = 0; dx <= 4 && dropX < 0; ++dx)
        for (int x : {wanted.x - dx, wanted.x + dx})
        {
            win::POINT from{grip.x, grip.y};
            win::POINT to{x, grip.y};
            ViewDPtoLP(view, &from, 1);
            ViewDPtoLP(view, &to, 1);
            if (dropX < 0 && TickAtX(view, gripPage.x + to.x - from.x) == 3072)
                dropX = x;
        }
    ASSERT_GE(dropX, 0) << "no pixel drops on the fourth beat";

    ClickOnScreen(display, kBarlineToolX, kBarlineToolY);
    win::RECT palette{};
    ASSERT_TRUE(TitledWindowRect(display, "Barline", &palette))
        << "the Barline palette did not open: the main palette's Barline button moved?";
    ClickOnScreen(display, palette.left + 42, palette.bottom - 18);
    const Shot picked = SettledShot(display, session.shot);
    const int y = area.top + grip.y;
    RunXdotool(display, {"mousemove", std::to_string(area.left + grip.x), std::to_string(y)});
    RunXdotool(display, {"mousedown", "1"});
    RunXdotool(display, {"mousemove", std::to_string(area.left + (grip.x + dropX) / 2),
                         std::to_string(y)});
    RunXdotool(display, {"mousemove", std::to_string(area.left + dropX), std::to_string(y)});
    RunXdotool(display, {"mouseup", "1"});
    const Shot moved = SettledShot(display, picked);
    KeepScreen(moved, "move-barline-whole");

    ASSERT_TRUE(SaveOnScreen(display, score)) << session.app->Output();
    LocalScore saved(root_ / "Saved.vl", score);
    ScoreView* after = saved.view();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->document->measureCount, 17);
    EXPECT_EQ(StaffMeasureAt(after->document, 1, 2)->column->length, 3072);
    EXPECT_EQ(StaffMeasureAt(after->document, 1, 3)->column->length, 4096 + 1024);
    for (int staff = 1; staff <= 2; ++staff)
    {
        SCOPED_TRACE(staff);
        TimedObject* first = ObjectAt(after, staff, 2, 2048);
        TimedObject* second = ObjectAt(after, staff, 3, 0);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(NoteDurationOf(first), 1024);
        EXPECT_EQ(NoteDurationOf(second), 1024);
        EXPECT_TRUE(first->StartsTie());
        EXPECT_TRUE(second->EndsTie());
        EXPECT_EQ(first->staffPosition, second->staffPosition);
    }
}

} // namespace

} // namespace barline_tools_xvfb_test

#include "tests/XMacrosEnd.h"
