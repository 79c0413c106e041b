// Marks placed on the sample with their tools, pressed and released as a
// user does, as playback then reads them: a dynamic clicked under the first
// note of a staff governs that note.
#include "tests/HeadlessProgramView.h"
#include "tests/shell/SettingsFixture.h"

#include "model/ObjectTypes.h"
#include "model/ScoreCommands.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "render/SelectionGrip.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/HairpinTool.h"
#include "signs/PerformanceTools.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "view/Zoom.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace mark_placement_test
{

constexpr int kWidth = 1100;
constexpr int kHeight = 900;

class MarkPlacementTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        savedPerformance_ = gSYTool.selected;
        savedDynamics_ = gDYTool.selected;
    }
    void TearDown() override
    {
        DeactivateTool();
        gSYTool.selected = savedPerformance_;
        gDYTool.selected = savedDynamics_;
        SettingsTest::TearDown();
    }
    std::uint8_t savedPerformance_ = 0;
    std::uint8_t savedDynamics_ = 0;
};

// Clears the hairpin tool's variant after a test.
struct DiminuendoScope
{
    explicit DiminuendoScope(bool on) : saved(gHairpinDiminuendo) { gHairpinDiminuendo = on; }
    ~DiminuendoScope() { gHairpinDiminuendo = saved; }
    std::uint8_t saved;
};

std::string RunAndRead(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    if (pclose(pipe) != 0)
        text = "failed: " + text;
    return text;
}

// The velocities of the note-ons of a channel, in the order played.
std::vector<int> Velocities(const std::string& events, int channel)
{
    std::vector<int> out;
    std::istringstream lines(events);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string time, port, status, key, velocity;
        if (!(fields >> time >> port >> status >> key >> velocity))
            continue;
        const int s = std::stoi(status, nullptr, 16);
        const int v = std::stoi(velocity, nullptr, 16);
        if (s == (0x90 | channel) && v != 0)
            out.push_back(v);
    }
    return out;
}

win::LPARAM Packed(ScoreView* view, win::POINT page)
{
    ViewLPtoDP(view, &page, 1);
    return win::MAKELPARAM(static_cast<win::WORD>(page.x), static_cast<win::WORD>(page.y));
}

// A p, pp and ff pressed and released with the Dynamics tool under the
// middle of the piano's first note head (the score's first chord of that
// staff, which plays at the staff's own velocity) set that note's velocity
// as they set the next note's.
TEST_F(MarkPlacementTest, ADynamicClickedUnderAStaffsFirstNoteGovernsIt)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    constexpr int kPiano = 2;
    constexpr int kPianoChannel = 1;
    // Below the staff and the pedal mark under it, as far as the user
    // clicked under the window's sample.
    constexpr int kBelowHead = 760;
    const struct
    {
        const char* name;
        int button;
    } cases[] = {{"p", 3}, {"pp", 2}, {"ff", 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = root_ / "Dynamic.vl";
        std::filesystem::remove(path);
        CopiedProgramView score(path, sample);
        ScoreView* view = score.view();
        ASSERT_NE(view, nullptr);
        score.Place(kWidth, kHeight);
        ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
        ScoreView::BuildPageGrips(view, 0);
        // The head of the piano's first note, as its grip stands.
        ScoreObject* first = StaffMeasureAt(view->document, kPiano, 1)->FirstInVoice(0);
        ASSERT_NE(first, nullptr);
        SelectionGrip* head = nullptr;
        for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd && !head;
             g = g->ringNext)
            for (SelectionGrip* h = g; h && h->object == g->object; h = h->next)
                if (h->part >= BeamGroupObject::kFirstNoteHandle && h->referencedNote == first)
                    head = h;
        ASSERT_NE(head, nullptr);
        const win::POINT at{head->pagePoint.x, head->pagePoint.y + kBelowHead};

        gSYTool.selected = 0;
        gDYTool.selected = static_cast<std::uint8_t>(c.button);
        ASSERT_EQ(DynamicMarkingToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
        DynamicMarkingToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONDOWN,
                                  win::MK_LBUTTON, Packed(view, at));
        DynamicMarkingToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONUP, 0,
                                  Packed(view, at));
        ScoreView::EndDragAndFinish(view);
        DeactivateTool();
        int marks = 0;
        for (ScoreObject* o = StaffMeasureAt(view->document, kPiano, 1)->FirstAttached(); o;
             o = o->next)
            marks += o->typeId == ObjectType::DynamicMarking;
        ASSERT_EQ(marks, 1) << "the mark stands in the piano's first measure";

        const std::filesystem::path played = root_ / "Played.vl";
        ASSERT_EQ(SaveScoreAs(view->document, view, played.c_str()), 1);
        const std::string events =
            RunAndRead(std::string(VELMORA_BINARY_DIR) + "/bin/vlplay '" + played.string() +
                       "' --events 2>&1");
        const std::vector<int> velocities = Velocities(events, kPianoChannel);
        ASSERT_GE(velocities.size(), 2u) << events.substr(0, 400);
        EXPECT_EQ(velocities[0], velocities[1]) << "the first note plays as the second";
        std::filesystem::remove(played);
    }
}

// A hairpin drawn with its tool, pressed on the paper under a staff, dragged
// to the right and released, reaches from the press to the release: the
// wedge is as long as the pointer moved, at any zoom and whatever the steps
// the pointer took.
TEST_F(MarkPlacementTest, AHairpinDrawnWithItsToolIsAsLongAsTheDrag)
{
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    constexpr int kPiano = 2;
    // Under the piano's first note, clear of the pedal mark.
    constexpr int kBelowHead = 760;
    const struct
    {
        const char* name;
        bool diminuendo;
        int zoom;
        int pixels;
        int steps;
    } cases[] = {
        {"crescendo, 280 pixels at the program's zoom", false, ViewDrawingState::kHomeZoom, 280, 9},
        {"crescendo, 280 pixels in one move", false, ViewDrawingState::kHomeZoom, 280, 1},
        {"crescendo, 120 pixels", false, ViewDrawingState::kHomeZoom, 120, 4},
        {"crescendo, 280 pixels zoomed in", false, 8, 280, 6},
        {"crescendo, 200 pixels zoomed out", false, 3, 200, 5},
        {"diminuendo, 280 pixels at the program's zoom", true, ViewDrawingState::kHomeZoom, 280, 9},
        {"diminuendo, 60 pixels", true, ViewDrawingState::kHomeZoom, 60, 3},
        {"diminuendo, 280 pixels zoomed in", true, 8, 280, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = root_ / "Hairpin.vl";
        std::filesystem::remove(path);
        CopiedProgramView score(path, sample);
        ScoreView* view = score.view();
        ASSERT_NE(view, nullptr);
        score.Place(kWidth, kHeight);
        SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y, c.zoom);
        score.Place(kWidth, kHeight);
        ASSERT_EQ(view->zoom, c.zoom);
        ASSERT_GT(score.Paint(kWidth, kHeight).width, 0);
        ScoreView::BuildPageGrips(view, 0);
        ScoreObject* first = StaffMeasureAt(view->document, kPiano, 1)->FirstInVoice(0);
        ASSERT_NE(first, nullptr);
        SelectionGrip* head = nullptr;
        for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd && !head;
             g = g->ringNext)
            for (SelectionGrip* h = g; h && h->object == g->object; h = h->next)
                if (h->part >= BeamGroupObject::kFirstNoteHandle && h->referencedNote == first)
                    head = h;
        ASSERT_NE(head, nullptr);
        win::POINT from{head->pagePoint.x, head->pagePoint.y + kBelowHead};
        ViewLPtoDP(view, &from, 1);
        const win::POINT to{from.x + c.pixels, from.y};
        // What the drag is worth on the page.
        win::POINT pageFrom = from;
        win::POINT pageTo = to;
        ViewDPtoLP(view, &pageFrom, 1);
        ViewDPtoLP(view, &pageTo, 1);
        const auto packed = [](win::POINT p)
        { return win::MAKELPARAM(static_cast<win::WORD>(p.x), static_cast<win::WORD>(p.y)); };

        DiminuendoScope variant(c.diminuendo);
        gCurrentHairpin = nullptr;
        ASSERT_EQ(HairpinToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
        HairpinToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONDOWN,
                           win::MK_LBUTTON, packed(from));
        HairpinObject* hairpin = gCurrentHairpin;
        ASSERT_NE(hairpin, nullptr) << "the press places a hairpin";
        for (int i = 1; i <= c.steps; ++i)
            HairpinToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_MOUSEMOVE,
                               win::MK_LBUTTON,
                               packed({from.x + c.pixels * i / c.steps, from.y}));
        HairpinToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONUP, 0, packed(to));
        ScoreView::EndDragAndFinish(view);
        DeactivateTool();

        SelectionGrip* grip = ScoreView::FindObjectGrip(view, hairpin);
        ASSERT_NE(grip, nullptr);
        SetViewLocationFromLocator(view, &grip->locator);
        // Apex, upper end, lower end.
        win::POINT wedge[3] = {};
        ASSERT_TRUE(hairpin->WedgePoints(view, wedge));
        EXPECT_EQ(hairpin->IsCrescendo(), !c.diminuendo);
        EXPECT_EQ(wedge[1].x, wedge[2].x) << "the open ends stand one above the other";
        const int left = c.diminuendo ? wedge[1].x : wedge[0].x;
        const int right = c.diminuendo ? wedge[0].x : wedge[1].x;
        EXPECT_EQ(left, pageFrom.x) << "the wedge starts where the press was";
        EXPECT_EQ(right - left, pageTo.x - pageFrom.x) << "the wedge is as long as the drag";
    }
}

} // namespace mark_placement_test
