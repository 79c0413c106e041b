// Objects hung on a staff measure are placed from their own system's
// layout, whichever system was laid out last.
#include "model/DocumentSettings.h"
#include "model/ObjectLocator.h"
#include "model/ObjectTypes.h"
#include "model/OpenFile.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/SlurObject.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSpacing.h"
#include "render/MusicFonts.h"
#include "render/TextDrawingOperations.h"
#include "shell/UserInterfaceServices.h"
#include "signs/BracketLine.h"
#include "signs/HairpinObject.h"
#include "signs/OctaveLineObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int kAnchorStaff = 1;

using PagePoints = std::vector<win::POINT>;

// Opens a sample score, lays out its first page and picks the first measure of the second system
// as the anchor. The tests then lay out other systems in between and check that points computed
// for the anchor stay the same.
class StaffMeasureAnchors : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        // The test's name is part of the copy's name, so tests running side by side do not open
        // the same file.
        const std::string copy = ::testing::TempDir() + "velmora_anchors_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".vl";
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        view = OpenFileByName(copy.c_str());
        ASSERT_NE(view, nullptr);
        document = view->document;
        // Has to come before the systems are collected, since the list and each system's first
        // measure are read from the laid out page.
        ASSERT_EQ(LayoutPageSystems(&document->firstPage, view), 0);
        for (auto* s = document->firstPage.firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            systems.push_back(s);
        // The tests index systems 0, 1 and 2 directly, so a shorter page must stop the setup here.
        ASSERT_GE(systems.size(), 3u) << "the sample's first page holds three systems";
        measure = systems[1]->firstMeasure;
        cell = StaffMeasureAt(document, kAnchorStaff, measure);
        ASSERT_NE(cell, nullptr);
    }

    void TearDown() override
    {
        // The view is still null when an assertion in SetUp stopped before the file was opened.
        if (view)
            CloseViewWindow(view);
    }

    // Where a paint of the object's measure stands.
    void StandAtAnchor() { SetViewLocationInSystem(view, systems[1], kAnchorStaff, measure); }

    // Lays out one system by moving the view to its first measure. The view stays there
    // afterwards, so a test calls StandAtAnchor before it asks for the anchor's points.
    void LayOut(ScoreSystem* system)
    {
        SetViewLocationInSystem(view, system, kAnchorStaff, system->firstMeasure);
        LayoutSystemMeasures(view);
    }

    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    std::vector<ScoreSystem*> systems;
    int measure = 0;
    StaffMeasure* cell = nullptr;
};

// Positions in the first measure of system 2 and in the measure after it.
const AnchoredPosition kPositions[] = {
    {0, 0, 0, 0},
    {0, 32, 40, -300},
    {1, 16, -24, 700},
};
// Must match the length of kPositions, because the conversions get a bare pointer and this count.
// The first number of a position counts measures from the anchor: 0 is the anchor's own measure, 1
// the next.
constexpr int kPositionCount = 3;

// Holds an attached object with a way to compute its points. The points are a function and not
// stored values, since the tests ask for them again after other layouts. The function keeps bare
// pointers to the object and the view, so it must not be called once the view is closed.
struct Made
{
    ScoreObject* object;
    // Its page points where the view stands (empty: none).
    std::function<PagePoints()> points;
};

struct Kind
{
    const char* name;
    // Attaches an object of the kind to the cell.
    std::function<Made(ScoreDocument*, StaffMeasure*, ScoreView*)> make;
};

// One entry for each kind of object, all built from the same positions but each using its own
// drawing calculation. An entry turns a failed calculation into an empty list where the call
// reports one, which the test then rejects. A new kind needs only a new entry here.
const Kind kKinds[] = {
    {"hairpin",
     [](ScoreDocument* document, StaffMeasure* cell, ScoreView* view)
     {
         auto* hairpin = document->NewObject<HairpinObject>(document);
         // A hairpin takes three positions, the whole of kPositions.
         for (int i = 0; i < 3; ++i)
             hairpin->positions[i] = kPositions[i];
         cell->Attach(hairpin);
         return Made{hairpin, [hairpin, view]
                     {
                         win::POINT w[3]{};
                         return hairpin->WedgePoints(view, w) ? PagePoints(w, w + 3) : PagePoints{};
                     }};
     }},
    {"slur",
     [](ScoreDocument* document, StaffMeasure* cell, ScoreView* view)
     {
         auto* slur = document->NewObject<SlurObject>(document);
         slur->points[0] = kPositions[0];
         // The two middle points share one position, so a slur of four points can be built from
         // three positions.
         slur->points[1] = kPositions[1];
         slur->points[2] = kPositions[1];
         slur->points[3] = kPositions[2];
         cell->Attach(slur);
         return Made{slur, [slur, view]
                     {
                         win::POINT p[6]{};
                         return slur->ComputePoints(view, p) ? PagePoints(p, p + 6) : PagePoints{};
                     }};
     }},
    {"bracket line",
     [](ScoreDocument* document, StaffMeasure* cell, ScoreView* view)
     {
         auto* line = document->NewObject<OctaveLineObject>();
         line->bracket.start = kPositions[1];
         line->bracket.end = kPositions[2];
         cell->Attach(line);
         return Made{line, [line, view]
                     {
                         BracketCorners c;
                         // This call's outcome is not tested, so the bracket line gives two points
                         // in any case. The test's check that the first lies right of the system
                         // start still applies to them.
                         line->bracket.ComputeCorners(view, line, &c);
                         return PagePoints{c.p1, c.p2};
                     }};
     }},
    {"text",
     [](ScoreDocument* document, StaffMeasure* cell, ScoreView* view)
     {
         auto* text = document->NewObject<TextBearingObject>(ObjectType::Text);
         text->anchor = kPositions[1];
         cell->Attach(text);
         return Made{text, [text, view]
                     {
                         win::POINT p{};
                         return TextBearingPoint(text, view, &p) ? PagePoints{p} : PagePoints{};
                     }};
     }},
};

void ExpectSamePoints(const PagePoints& got, const PagePoints& expected)
{
    // Stops before the loop when the sizes differ, as the loop indexes both lists by the size of
    // the first. The assertion leaves this helper only, and the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, expected[i].x);
        EXPECT_EQ(got[i].y, expected[i].y);
    }
}

} // namespace

// Each kind drawn in the first measure of system 2 after systems 1 and 3
// were laid out stands where it stood when its own system was laid out.
TEST_F(StaffMeasureAnchors, EachKindKeepsItsPlaceWhicheverSystemWasLaidOutLast)
{
    for (const Kind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        // Objects of earlier kinds stay attached to the cell, so a later kind is measured with
        // them present.
        const Made made = kind.make(document, cell, view);
        ASSERT_NE(made.object, nullptr);
        ASSERT_EQ(made.object->OwnerKind(), OwnerKindOf::StaffMeasure);
        // The reference points come from the object's own system being the last one laid out.
        LayOut(systems[1]);
        StandAtAnchor();
        const PagePoints expected = made.points();
        // Without this check two empty lists would compare as equal, and a kind that draws nothing
        // would pass.
        ASSERT_FALSE(expected.empty());
        // The points lie in system 2, right of its start.
        EXPECT_GT(expected[0].x, systems[1]->x);
        LayOut(systems[0]);
        // System 3 is now the last one laid out, while the object being asked for its points hangs
        // in system 2.
        LayOut(systems[2]);
        StandAtAnchor();
        ExpectSamePoints(made.points(), expected);
        // A paint laying out the whole page leaves the location's system
        // mirrored, not the object's.
        SetViewLocationInSystem(view, systems[2], kAnchorStaff, systems[2]->firstMeasure);
        ASSERT_EQ(LayoutPageSystems(&document->firstPage, view), 0);
        StandAtAnchor();
        ExpectSamePoints(made.points(), expected);
    }
}

// The conversion both ways: a point taken back (hit test, drop) after
// another system was laid out finds the anchor's measure, and converted
// again lands where it came from.
TEST_F(StaffMeasureAnchors, ConversionRoundTripsAfterAnotherSystemWasLaidOut)
{
    LayOut(systems[1]);
    StandAtAnchor();
    win::POINT expected[kPositionCount]{};
    AnchoredPositionsToPoints(view, OwnerKindOf::StaffMeasure, expected, kPositions,
                              kPositionCount);
    // A copy taken before the loop, because the array itself is handed to the backward conversion
    // further down.
    const PagePoints wanted(expected, expected + kPositionCount);
    for (ScoreSystem* last : {systems[0], systems[2]})
    {
        SCOPED_TRACE(last->firstMeasure);
        LayOut(last);
        StandAtAnchor();
        win::POINT points[kPositionCount]{};
        AnchoredPositionsToPoints(view, OwnerKindOf::StaffMeasure, points, kPositions,
                                  kPositionCount);
        ExpectSamePoints(PagePoints(points, points + kPositionCount), wanted);

        // Laid out again so that the backward conversion also starts with another system laid out
        // last, whatever the forward conversion has done in the meantime.
        LayOut(last);
        StandAtAnchor();
        AnchoredPosition back[kPositionCount]{};
        ObjectLocator locator{};
        PointsToAnchoredPositions(view, &locator, OwnerKindOf::StaffMeasure, back, expected,
                                  kPositionCount);
        // The points have to lead back to the measure they were anchored in, not to one in the
        // system laid out last.
        EXPECT_EQ(locator.measureIndex, measure);
        for (int i = 0; i < kPositionCount; ++i)
        {
            SCOPED_TRACE(i);
            // Only the measure offset is compared directly. The rest of each position is covered
            // by converting it to points once more below.
            EXPECT_EQ(back[i].word0, kPositions[i].word0);
        }
        StandAtAnchor();
        AnchoredPositionsToPoints(view, OwnerKindOf::StaffMeasure, points, back, kPositionCount);
        ExpectSamePoints(PagePoints(points, points + kPositionCount), wanted);
    }
}

// Another score's layout of a system holding the same measure numbers
// leaves the points where this score's own layout put them.
TEST_F(StaffMeasureAnchors, AnotherScoresLayoutLeavesThePointsAlone)
{
    LayOut(systems[1]);
    StandAtAnchor();
    win::POINT expected[kPositionCount]{};
    AnchoredPositionsToPoints(view, OwnerKindOf::StaffMeasure, expected, kPositions,
                              kPositionCount);
    DocumentSettings settings = DocumentSettings::NewBlock();
    settings.staffCount = 1;
    // Large enough to hold the anchor's measure number and the one after it: if the anchor is
    // measure 5, the second score has 9 measures.
    settings.measureCount = static_cast<std::uint16_t>(measure + 4);
    ScoreView* other = NewScoreView(settings, "untitled_anchors");
    ASSERT_NE(other, nullptr);
    ScoreSystem* otherSystem = SystemOfMeasure(other, measure);
    ASSERT_NE(otherSystem, nullptr);
    SetViewLocationInSystem(other, otherSystem, 1, measure);
    LayoutSystemMeasures(other);
    // Changes the view's location without laying out its system again, so the points below depend
    // on what the other score's layout has left behind.
    StandAtAnchor();
    win::POINT points[kPositionCount]{};
    AnchoredPositionsToPoints(view, OwnerKindOf::StaffMeasure, points, kPositions, kPositionCount);
    // Closed before the comparison but after the points were taken, so they are computed while
    // both scores are open.
    CloseViewWindow(other);
    ExpectSamePoints(PagePoints(points, points + kPositionCount),
                     PagePoints(expected, expected + kPositionCount));
}
