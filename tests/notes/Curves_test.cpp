// The geometry of slur and tie shapes: the frame, the fit to a length, the
// flattening limit, blunt ends, the first shapes of slurs and ties and the
// side each tie of a chord takes.
#include "model/DocumentSettings.h"
#include "model/ScoreStream.h"
#include "notes/CurveShapes.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

TEST(CurveFrame, DirectionFollowsTheChordAndSkipsRotationOnAnAxis)
{
    struct Case
    {
        CurvePointF start, end;
        double cosine, sine;
        int cosineSign, sineSign;
    };
    const Case cases[] = {
        // Left to right, level.
        {{0, 0}, {400, 0}, 1, 0, 1, 0},
        // A level chord pointing left is not turned round: r takes dx's sign.
        {{0, 0}, {-400, 0}, 1, 0, 1, 0},
        // Upright: no rotation at all.
        {{0, 0}, {0, 300}, 0, 1, 0, 1},
        // Rising to the right (y grows downwards).
        {{0, 0}, {300, -400}, 0.6, 0.8, 1, 1},
        // A chord of length 0 gets r = 1.
        {{5, 5}, {5, 5}, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.end.x << "," << c.end.y);
        SetFrameDirection(c.start, c.end);
        EXPECT_NEAR(gCurveFrame.cosine, c.cosine, 1e-9);
        EXPECT_NEAR(gCurveFrame.sine, c.sine, 1e-9);
        EXPECT_EQ(gCurveFrame.cosineSign, c.cosineSign);
        EXPECT_EQ(gCurveFrame.sineSign, c.sineSign);
    }
    // A rotation into the frame and back gives the point again.
    SetFrameDirection({0, 0}, {300, -400});
    const CurvePointF p = RotateOutOfFrame(RotateIntoFrame({120, -45}));
    EXPECT_NEAR(p.x, 120, 1e-3);
    EXPECT_NEAR(p.y, -45, 1e-3);
}

TEST(CurveFit, ShortSlurKeepsItsTangentsWithinAThirdAndGrowsItsArch)
{
    gCurveReference = CurveReference{400, {100, 100}, {120, 120}, {60, 60}, {120, 120}};
    gCurveThickness = 40;
    gCurveFrame = CurveFrame{};
    gCurveFrame.p[4] = {400, 0};
    gCurveFrame.p[2].y = gCurveFrame.p[3].y = -1;
    gCurveFrame.p[5].y = gCurveFrame.p[6].y = -1;
    FitCurveToLength(0);
    const CurvePointF* p = gCurveFrame.p;
    EXPECT_FLOAT_EQ(p[2].x, 120);
    EXPECT_FLOAT_EQ(p[3].x, 400 - 120);
    EXPECT_NEAR(p[5].x, 400.0 / 3, 1e-3) << "the inner tangent is cut to a third";
    EXPECT_NEAR(p[6].x, 400 - 400.0 / 3, 1e-3);
    EXPECT_FLOAT_EQ(p[2].y, -140) << "height from the 224/640 floor, sign kept";
    EXPECT_FLOAT_EQ(p[3].y, -140);
    EXPECT_FLOAT_EQ(p[5].y, -100) << "inner height: less the thickness 40";
    EXPECT_FLOAT_EQ(p[6].y, -100);

    // A forced sign turns every height; a tiny chord is raised to 32.
    gCurveFrame.p[4] = {5, 0};
    FitCurveToLength(1);
    EXPECT_FLOAT_EQ(gCurveFrame.p[4].x, 32);
    EXPECT_GT(p[2].y, 0);
    EXPECT_GT(p[6].y, 0);
    EXPECT_GE(p[2].x, 10) << "tangents never go below 10";
}

TEST(CurveFit, MeasuringTakesTheShapeAsTheReference)
{
    const win::POINT points[CurveFrame::kPoints] = {{100, 100},  {100, 100}, {250, -124},
                                                    {590, -124}, {740, 100}, {250, -84},
                                                    {590, -84},  {420, 0}};
    gCurveFrame.p[4].x = 0;
    ASSERT_EQ(MeasureCurveFrame(points, 1), 1);
    EXPECT_FLOAT_EQ(gCurveFrame.p[4].x, 640);
    EXPECT_FLOAT_EQ(gCurveReference.length, 640);
    EXPECT_FLOAT_EQ(gCurveReference.outerHeight[0], 224);
    EXPECT_FLOAT_EQ(gCurveReference.outerTangent[1], 150);
    EXPECT_FLOAT_EQ(gCurveReference.innerHeight[1], 184);
    EXPECT_FLOAT_EQ(gCurveMetrics.heightDifference[0], 40);
    // While the length is set, measuring again leaves the frame alone.
    const win::POINT other[CurveFrame::kPoints] = {};
    MeasureCurveFrame(other, 1);
    EXPECT_FLOAT_EQ(gCurveFrame.p[4].x, 640);
}

TEST(CurveFit, NormalizingPutsTheControlsBackInProportion)
{
    // A lopsided slur 320 units long arching upwards.
    win::POINT points[CurveFrame::kPoints] = {{0, 0},   {0, 0},     {20, -200}, {300, -30},
                                              {320, 0}, {20, -150}, {300, -10}, {160, 0}};
    ASSERT_EQ(NormalizeCurvePoints(points, 32, -1), 1);
    EXPECT_EQ(points[1].x, 0) << "the ends stay";
    EXPECT_EQ(points[4].x, 320);
    EXPECT_EQ(points[2].y, points[3].y) << "both controls at one height";
    EXPECT_LT(points[2].y, 0);
    EXPECT_EQ(points[2].x, 320 - points[3].x) << "symmetric tangents";
    EXPECT_GT(points[5].y, points[2].y) << "the inner curve lies inside";
    EXPECT_EQ(points[7].x, 160);
}

// A drag of the end past the start numbers the chain the other way: the
// dragged end becomes the start, the chord runs left to right again and the
// arch stays above.
TEST(CurveDrag, EndDraggedPastTheStartKeepsTheArchOnItsSide)
{
    win::POINT points[CurveFrame::kPoints] = {{1000, 0}, {1000, 0},    {1150, -224}, {1490, -224},
                                              {1640, 0}, {1150, -184}, {1490, -184}, {1320, -102}};
    ASSERT_EQ(DragCurveEnd(points, {-1000, 0}, 0), 1);
    EXPECT_EQ(points[1].x, 640) << "the dragged end is now the start";
    EXPECT_EQ(points[4].x, 1000) << "the old start is now the end";
    EXPECT_LT(points[1].x, points[4].x);
    for (int i : {2, 3, 5, 6})
    {
        SCOPED_TRACE(i);
        EXPECT_LT(points[i].y, 0) << "still arching above";
        EXPECT_GT(points[i].x, points[1].x);
        EXPECT_LT(points[i].x, points[4].x);
    }

    // Dragged straight above the start nothing changes.
    win::POINT upright[CurveFrame::kPoints] = {{0, 0},   {0, 0},      {150, -224}, {490, -224},
                                               {640, 0}, {150, -184}, {490, -184}, {320, -102}};
    const std::vector<win::POINT> before(upright, upright + CurveFrame::kPoints);
    EXPECT_EQ(DragCurveEnd(upright, {-640, -300}, 0), 0);
    for (int i = 0; i < CurveFrame::kPoints; ++i)
        EXPECT_EQ(upright[i].x, before[static_cast<std::size_t>(i)].x);

    // A plain drag to the right fits the shape to the longer chord.
    win::POINT longer[CurveFrame::kPoints] = {{0, 0},   {0, 0},    {54, -80},  {266, -80},
                                              {320, 0}, {54, -60}, {266, -60}, {160, -35}};
    ASSERT_EQ(DragCurveEnd(longer, {320, 0}, 0), 1);
    EXPECT_EQ(longer[4].x, 640);
    EXPECT_LT(longer[2].y, -80) << "the arch grows with the length";
    EXPECT_GT(longer[3].x, 266);
}

// A level slur arching above: start (0, 0), end (1200, 0), each outer
// control 300 in from its end at -240, each inner one at -200.
struct SymmetricCase
{
    int handle;
    win::POINT delta;
    bool ctrl;
    // Handles that must stay where they were.
    std::vector<int> kept;
};

TEST(CurveDrag, SymmetricHandleDragsMirrorTheOtherSideUnlessCtrlIsHeld)
{
    const SymmetricCase cases[] = {
        {1, {-100, 0}, false, {4}},
        {1, {-100, 0}, true, {2, 3, 4, 5, 6}},
        {2, {40, -30}, false, {1, 4}},
        {2, {40, -30}, true, {1, 3, 4, 6}},
        {3, {-40, -30}, false, {1, 4}},
        {3, {-40, -30}, true, {1, 2, 4, 5}},
        {4, {100, 0}, false, {1}},
        {4, {100, 0}, true, {1, 2, 3, 5, 6}},
        {5, {40, -20}, false, {1, 2, 3, 4}},
        {5, {40, -20}, true, {1, 2, 3, 4, 6}},
        {6, {-40, -20}, false, {1, 2, 3, 4}},
        {6, {-40, -20}, true, {1, 2, 3, 4, 5}},
    };
    for (const SymmetricCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "handle " << c.handle << (c.ctrl ? " with Ctrl" : ""));
        win::POINT p[CurveFrame::kPoints] = {{0, 0},      {0, 0},      {300, -240}, {900, -240},
                                             {1200, 0},   {300, -200}, {900, -200}, {600, -110}};
        const std::vector<win::POINT> before(p, p + CurveFrame::kPoints);
        // The drag's reference, as BeginDrag measures it.
        gCurveFrame.p[4].x = 0;
        MeasureCurveFrame(p, 1);
        ASSERT_EQ(DragCurveHandle(p, c.handle, c.delta, c.ctrl ? 1 : 0), 1);
        const win::POINT& was = before[static_cast<std::size_t>(c.handle)];
        EXPECT_EQ(p[c.handle].x, was.x + c.delta.x) << "the dragged handle follows the mouse";
        EXPECT_EQ(p[c.handle].y, was.y + c.delta.y);
        for (int k : c.kept)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(p[k].x, before[static_cast<std::size_t>(k)].x);
            EXPECT_EQ(p[k].y, before[static_cast<std::size_t>(k)].y);
        }
        if (c.ctrl)
            continue;
        const int length = p[4].x - p[1].x;
        switch (c.handle)
        {
        case 2:
        case 3:
        case 5:
        case 6:
        {
            // The other side's partner moves mirror-wise: x the other way,
            // y the same way (both arch above).
            const int mirror = c.handle <= 3 ? 5 - c.handle : 11 - c.handle;
            const win::POINT& other = before[static_cast<std::size_t>(mirror)];
            EXPECT_EQ(p[mirror].x, other.x - c.delta.x);
            EXPECT_EQ(p[mirror].y, other.y + c.delta.y);
            if (c.handle <= 3)
            {
                // The inner controls go along with the outer ones.
                EXPECT_EQ(p[c.handle + 3].y, before[static_cast<std::size_t>(c.handle + 3)].y +
                                                 c.delta.y);
                EXPECT_EQ(p[mirror + 3].x,
                          before[static_cast<std::size_t>(mirror + 3)].x - c.delta.x);
            }
            break;
        }
        default:
            // An end drag fits a symmetric shape to the new length.
            EXPECT_EQ(length, 1300);
            EXPECT_NEAR(p[2].x - p[1].x, p[4].x - p[3].x, 1);
            EXPECT_NEAR(p[2].y, p[3].y, 1);
            EXPECT_NEAR(p[5].y, p[6].y, 1);
            EXPECT_LT(p[2].y, 0) << "still arching above";
        }
    }
}

TEST(CurveDrag, UprightStartDragAndAControlOnTheChordAreHandled)
{
    win::POINT p[CurveFrame::kPoints] = {{0, 0},    {0, 0},    {150, -224}, {490, -224},
                                         {640, 0}, {150, -184}, {490, -184}, {320, -102}};
    const std::vector<win::POINT> before(p, p + CurveFrame::kPoints);
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(p, 1);
    EXPECT_EQ(DragCurveHandle(p, 1, {640, -300}, 0), 0) << "the start right above the end";
    for (int i = 0; i < CurveFrame::kPoints; ++i)
        EXPECT_EQ(p[i].x, before[static_cast<std::size_t>(i)].x);
    EXPECT_EQ(DragCurveHandle(p, 7, {10, 10}, 0), 0) << "the middle handle shapes nothing";

    // A control dragged onto the chord is lifted off it toward the drag.
    ASSERT_EQ(DragCurveHandle(p, 2, {0, 224}, 1), 1);
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(p, 0);
    EXPECT_NE(gCurveFrame.p[2].y, 0.0f);
}

// The point counts of one or more Bezier pieces as the platform flattens
// them on a plain memory DC (one logical unit a pixel).
int PlatformCount(win::HDC dc, const std::vector<win::POINT>& run)
{
    win::BeginPath(dc);
    win::PolyBezier(dc, run.data(), static_cast<win::DWORD>(run.size()));
    win::EndPath(dc);
    win::FlattenPath(dc);
    return win::GetPath(dc, nullptr, nullptr, 0);
}

// Pieces that each flatten into a known number of points: a point piece
// into 2, a 12-unit line into 3.
std::vector<win::POINT> PieceRun(int pointPieces, int linePieces)
{
    std::vector<win::POINT> run{{0, 0}};
    for (int i = 0; i < pointPieces; ++i)
        run.insert(run.end(), {{0, 0}, {0, 0}, {0, 0}});
    for (int i = 0; i < linePieces; ++i)
    {
        const win::POINT last = run.back();
        run.insert(run.end(), {{last.x + 4, 0}, {last.x + 8, 0}, {last.x + 12, 0}});
    }
    return run;
}

TEST(CurveFlatten, AtMost2036PointsAreKept)
{
    const win::HDC dc = win::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(kMaxFlattenedPoints, 2036);
    const std::vector<win::POINT> fits = PieceRun(1016, 1);
    const std::vector<win::POINT> tooMany = PieceRun(1018, 0);
    ASSERT_EQ(PlatformCount(dc, fits), 2036);
    ASSERT_EQ(PlatformCount(dc, tooMany), 2037);
    std::vector<win::POINT> out(kCurvePointCapacity);
    gCurveFlattenFailed = 0;
    EXPECT_EQ(FlattenBezier(dc, fits.data(), static_cast<int>(fits.size()), out.data()), 2036);
    EXPECT_EQ(gCurveFlattenFailed, 0);
    EXPECT_EQ(FlattenBezier(dc, tooMany.data(), static_cast<int>(tooMany.size()), out.data()), 0);
    EXPECT_EQ(gCurveFlattenFailed, 1);
    win::DeleteDC(dc);
}

// Coordinates past 16 bits stay as they are: the layer's paths are 32-bit.
TEST(CurveFlatten, LargeCoordinatesAreNotWrapped)
{
    const win::HDC dc = win::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const win::POINT curve[4] = {{40000, 100}, {40100, 0}, {40300, 0}, {40400, 100}};
    win::POINT out[kMaxFlattenedPoints];
    const int n = FlattenBezier(dc, curve, 4, out);
    ASSERT_GE(n, 2);
    EXPECT_EQ(out[0].x, 40000);
    EXPECT_EQ(out[n - 1].x, 40400);
    for (int i = 0; i < n; ++i)
        EXPECT_GE(out[i].x, 40000);
    win::DeleteDC(dc);
}

TEST(CurveEnds, BluntingMovesTheInnerEndsInwardsAndAwayFromTheArch)
{
    struct Case
    {
        int controlY;
        int expectedDy;
    };
    // An arch upwards (control above the start) moves the ends down, an
    // arch downwards moves them up.
    for (const Case c : {Case{-200, 12}, Case{200, -12}})
    {
        SCOPED_TRACE(c.controlY);
        const win::POINT outer[4] = {{0, 0}, {100, c.controlY}, {300, c.controlY}, {400, 0}};
        win::POINT inner[4] = {{0, 0}, {100, c.controlY / 2}, {300, c.controlY / 2}, {400, 0}};
        ShortenCurveEnds(12, outer, inner);
        EXPECT_EQ(inner[0].x, 12);
        EXPECT_EQ(inner[3].x, 388);
        EXPECT_EQ(inner[0].y, c.expectedDy);
        EXPECT_EQ(inner[3].y, c.expectedDy);
        EXPECT_EQ(inner[1].y, c.controlY / 2) << "the controls stay";
    }
}

TEST(SlurShape, FirstShapeFollowsTheDistanceOfTheNotes)
{
    struct Case
    {
        int distance, width, height, tangent;
    };
    const Case cases[] = {
        {320, 320, -80, 54}, {1000, 640, -224, 150}, {640, 640, -224, 150},
        {100, 100, -25, 17}, {3, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        int width = 0, height = 0, tangent = 0;
        SlurShapeForDistance(c.distance, &width, &height, &tangent);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(tangent, c.tangent);
    }
}

// Thickness steps of 2 units either way; a step that would take an inner
// offset out of a signed byte's -127..127 is refused.
TEST(SlurShape, ThicknessStepsStayWithinASignedByte)
{
    struct Case
    {
        int arch; // -1 above, +1 below
        int inner;
        int step;
        int expected;
        int result;
    };
    const Case cases[] = {
        {-1, 20, 1, 22, 1},   {-1, 20, -1, 18, 1},   {1, -20, 1, -22, 1},
        {-1, 126, 1, 126, 0}, {1, -126, 1, -126, 0}, {-1, 127, -1, 125, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.arch << " " << c.inner << " " << c.step);
        SlurObject slur;
        slur.ConstructShape(nullptr, 640, 150, 224 * c.arch, 1);
        slur.inner[1] = slur.inner[3] = static_cast<std::int8_t>(c.inner);
        EXPECT_EQ(slur.AdjustThickness(c.step), c.result);
        EXPECT_EQ(slur.inner[1], c.expected);
        EXPECT_EQ(slur.inner[3], c.expected);
    }
}

TEST(SlurShape, FlipTurnsTheArchAndTheThickness)
{
    SlurObject slur;
    slur.ConstructShape(nullptr, 640, 150, -224, 40);
    ASSERT_LT(slur.points[1].dy, slur.points[0].dy);
    EXPECT_EQ(slur.Flip(1), 0) << "already above";
    ASSERT_EQ(slur.Flip(-1), 1);
    EXPECT_EQ(slur.points[1].dy, 224);
    EXPECT_EQ(slur.points[2].dy, 224);
    EXPECT_EQ(slur.inner[1], -40);
    EXPECT_EQ(slur.inner[3], -40);
}

TieShapeInput TieBetween(int startX, int endX)
{
    TieShapeInput in;
    in.start = {startX, 0};
    in.end = {endX, 0};
    in.offsetX = 0;
    in.offsetY = 64;
    in.thickness = 40;
    in.curvature = 120;
    return in;
}

TEST(TieShape, LengthDecidesHeightControlsAndThickness)
{
    struct Case
    {
        const char* what;
        int length;
        int controlDx;
        int height;
        int thickness;
    };
    const Case cases[] = {
        {"short: 74 high, thinner by an eighth", 200, 231 >> 3, 74, 35},
        {"middle: 96 high", 250, 250 >> 3, 96, 40},
        {"long: the document's curvature", 400, 50, 120, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TieObject tie;
        ShapeTie(&tie, TieBetween(1000, 1000 + c.length), 1);
        EXPECT_EQ(tie.controlDy, c.height) << "below: positive";
        EXPECT_EQ(tie.Thickness(), c.thickness);
        if (c.length >= 231)
        {
            EXPECT_EQ(tie.controlDx, c.controlDx);
        }
        ShapeTie(&tie, TieBetween(1000, 1000 + c.length), 0);
        EXPECT_EQ(tie.controlDy, -c.height) << "above: negative";
        EXPECT_EQ(tie.startDy, tie.endDy);
    }
    // The short tie's ends are spread to 231 units round the notes.
    TieObject tie;
    ShapeTie(&tie, TieBetween(1000, 1200), 1);
    EXPECT_EQ(tie.endDx, (1000 - 1200 + 231) / 2);
    EXPECT_EQ(tie.startDx, -tie.endDx);
    // Offset Y 64 gives 32 + 4 below, -36 above.
    EXPECT_EQ(tie.startDy, 36);
    // A curvature below 16 is drawn with 84.
    TieShapeInput flat = TieBetween(0, 400);
    flat.curvature = 10;
    ShapeTie(&tie, flat, 1);
    EXPECT_EQ(tie.controlDy, TieObject::kDefaultCurvature);
    // Up stems make room on a long tie.
    TieShapeInput stems = TieBetween(0, 400);
    stems.startStemUp = stems.endStemUp = true;
    ShapeTie(&tie, stems, 1);
    EXPECT_EQ(tie.startDx, 38);
    EXPECT_EQ(tie.endDx, -38);
    ShapeTie(&tie, stems, 0);
    EXPECT_EQ(tie.endDx, -19);
}

TEST(TieShape, DragKeepsTheTieSymmetricAndLevel)
{
    const win::POINT start[kTieHandles] = {{0, 0},   {50, -100}, {350, -100},
                                           {400, 0}, {42, -60},  {358, -60}};
    struct Case
    {
        int handle;
        win::POINT delta;
        win::POINT expected[kTieHandles];
    };
    const Case cases[] = {
        {0, {10, 6}, {{10, 6}, {60, -94}, {350, -94}, {400, 6}, {52, -54}, {358, -54}}},
        {1, {10, -6}, {{0, 0}, {60, -106}, {340, -106}, {400, 0}, {52, -66}, {348, -66}}},
        {3, {-20, 4}, {{0, 4}, {50, -96}, {330, -96}, {380, 4}, {42, -56}, {338, -56}}},
        {5, {4, 8}, {{0, 0}, {50, -100}, {350, -100}, {400, 0}, {38, -52}, {362, -52}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.handle);
        win::POINT points[kTieHandles];
        std::copy(start, start + kTieHandles, points);
        DragTieHandles(points, c.handle, c.delta);
        for (int i = 0; i < kTieHandles; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(points[i].x, c.expected[i].x);
            EXPECT_EQ(points[i].y, c.expected[i].y);
        }
    }
}

TEST(TieShape, TurningMirrorsTheHandlesAboutTheNote)
{
    // A tie arching below its note at y 100.
    const win::POINT below[kTieHandles] = {{0, 140},   {50, 240}, {350, 240},
                                           {400, 140}, {42, 200}, {358, 200}};
    TieObject tie;
    win::POINT points[kTieHandles];
    std::copy(below, below + kTieHandles, points);
    EXPECT_EQ(tie.Turn(nullptr, points, -1, 100), 0) << "already below";
    EXPECT_EQ(points[1].y, 240);
    ASSERT_EQ(tie.Turn(nullptr, points, 1, 100), 1);
    const int expected[kTieHandles] = {60, -40, -40, 60, 0, 0};
    for (int i = 0; i < kTieHandles; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].y, expected[i]);
        EXPECT_EQ(points[i].x, below[i].x);
    }
    EXPECT_EQ(tie.Turn(nullptr, points, 1, 100), 0) << "now above";
}

TEST(TieShape, RecordsKeepEveryFieldAndRefuseABadVoice)
{
    struct Bytes final : ScoreStream
    {
        std::vector<std::uint8_t> data;
        std::size_t at = 0;
        std::size_t ReadBytes(void* out, std::size_t count) override
        {
            if (at + count > data.size())
                return 0;
            std::copy(data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + count),
                      static_cast<std::uint8_t*>(out));
            at += count;
            return count;
        }
        std::size_t WriteBytes(const void* in, std::size_t count) override
        {
            const auto* p = static_cast<const std::uint8_t*>(in);
            data.insert(data.end(), p, p + count);
            return count;
        }
    };
    TieObject tie;
    tie.controlDx = -300;
    tie.controlDy = 96;
    tie.startDx = -7;
    tie.startDy = 36;
    tie.endDx = 9;
    tie.endDy = 36;
    tie.style = 0x312A;
    Bytes bytes;
    ASSERT_EQ(tie.Write(&bytes), 1);
    const std::vector<std::uint8_t> expected = {0xD4, 0xFE, 0x60, 0x00, 0xF9,
                                                0x24, 0x09, 0x24, 0x2A, 0x31};
    EXPECT_EQ(bytes.data, expected);
    TieObject read;
    ASSERT_EQ(read.Read(nullptr, &bytes), 1);
    EXPECT_EQ(read.controlDx, -300);
    EXPECT_EQ(read.style, 0x312A);
    EXPECT_EQ(read.TieVoice(), 3);
    EXPECT_EQ(read.Dotted(), 1);

    // A voice nibble above 3 is corrupt: the tie reads onto voice 0.
    bytes.data[9] = 0x71;
    bytes.at = 0;
    ASSERT_EQ(read.Read(nullptr, &bytes), 1);
    EXPECT_EQ(read.TieVoice(), 0);
    EXPECT_EQ(read.Thickness(), 0x2A);
    // A record cut short is a failure.
    bytes.data.resize(7);
    bytes.at = 0;
    EXPECT_EQ(read.Read(nullptr, &bytes), 0);
}

TEST(TieShape, StoredThicknessIsClampedNotCut)
{
    TieObject tie;
    tie.SetThickness(300);
    EXPECT_EQ(tie.Thickness(), 255);
    tie.SetThickness(-4);
    EXPECT_EQ(tie.Thickness(), 0);
}

TEST(ChordTies, UpperHalfArchesUpLowerHalfDown)
{
    struct Case
    {
        int n;
        int count;
        int position;
        int up;
    };
    const Case cases[] = {
        {2, 1, -6, 1},
        {2, 2, -6, 0},
        // Three ties: top up, bottom down, middle by its place.
        {3, 1, -2, 1},
        {3, 3, -8, 0},
        {3, 2, -4, 1},
        {3, 2, -5, 1},
        {3, 2, -3, 0},
        {4, 2, 0, 1},
        {4, 3, -8, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.count << " at " << c.position);
        EXPECT_EQ(ChordTieArchesUp(c.count, c.n, c.position), c.up);
    }
}

} // namespace
