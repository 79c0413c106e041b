/*
 * Checks the colours, pens, brushes and mix modes that the draw mode setters leave on a view's
 * device contexts. A setter fills the caller's SavedDrawMode with the state it replaces, and
 * RestoreDrawMode takes that record to put the state back. The tests judge the result either by
 * reading pixels off the canvas or by asking each DC for its current objects. When setters are
 * nested, their records have to be restored in reverse order.
 */
#include "tests/render/DrawingContextFixture.h"

#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

namespace
{

using ModeSetter = SavedDrawMode* (*)(ViewDrawingState*, SavedDrawMode*);

// A line across the top and a filled box with its outline, in one mode.
void DrawSample(ScoreView* view)
{
    // The line at y 10 and the box from y 30 down do not overlap, so in XOR mode neither cancels
    // part of the other.
    ScoreView::MoveTo(view, 10, 10, nullptr);
    ScoreView::LineTo(view, 100, 10);
    win::Rectangle(view->viewDC.outputDC(), 20, 30, 60, 70);
}

} // namespace

using DrawingModesTest = CanvasViewFixture;

TEST_F(DrawingModesTest, EachModeInksWithItsColourPenAndBrush)
{
    struct Case
    {
        const char* name;
        ModeSetter set;
        // A COLORREF keeps red in its low byte, so 0x0000FF is red. The XOR row's ink follows from
        // its pen: 0x808000 over 0xFFFFFF leaves 0x7F7FFF.
        win::COLORREF paper;
        win::COLORREF line;
        win::COLORREF fill;
        int mixMode;
    } cases[] = {
        {"erase", SetEraseDrawMode, 0x000000, 0xFFFFFF, 0xFFFFFF, win::R2_COPYPEN},
        {"normal", SetNormalDrawMode, 0xFFFFFF, 0x000000, 0x000000, win::R2_COPYPEN},
        {"greyed", SetGreyedDrawMode, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, win::R2_COPYPEN},
        {"playback", SetPlaybackDrawMode, 0xFFFFFF, 0x0000FF, 0x0000FF, win::R2_COPYPEN},
        // Teal XOR white.
        {"xor", SetXorDrawMode, 0xFFFFFF, 0x7F7FFF, 0x7F7FFF, win::R2_XORPEN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Erase mode inks in white, so its row needs black paper for the drawing to show at all.
        Clear(c.paper);
        SavedDrawMode saved;
        ASSERT_EQ(&saved, c.set(view.get(), &saved));
        EXPECT_EQ(c.mixMode, win::GetROP2(canvas));
        DrawSample(view.get());
        const win::test::Image image = Pixels();
        EXPECT_EQ(c.line, image.At(50, 10));
        EXPECT_EQ(c.fill, image.At(40, 50));
        EXPECT_EQ(c.line, image.At(20, 50)); // the box's outline
        EXPECT_EQ(c.paper, image.At(150, 100));
        RestoreDrawMode(view.get(), &saved);
    }
}

TEST_F(DrawingModesTest, DrawingInTheXorModeTwiceRestoresEveryPixel)
{
    Clear(0x336699);
    {
        SavedDrawMode normal;
        SetNormalDrawMode(view.get(), &normal);
        win::Ellipse(canvas, 5, 5, 80, 60);
    }
    const win::test::Image before = Pixels();
    SavedDrawMode saved;
    SetXorDrawMode(view.get(), &saved);
    DrawSample(view.get());
    // Without this check the test would also pass if nothing were drawn. XOR undoes itself:
    // 0x336699 with 0x808000 gives 0xB3E699, and the same pen again gives 0x336699.
    EXPECT_NE(before, Pixels());
    DrawSample(view.get());
    EXPECT_EQ(before, Pixels());
    RestoreDrawMode(view.get(), &saved);
}

TEST_F(DrawingModesTest, RestoringPutsBackWhatEachSetterReplacedOnBothDCs)
{
    view->informationDC = win::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    gTextSpacingReference = 1;
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    DrawingContext& dc = view->viewDC;
    ASSERT_NE(dc.outputDC(), dc.attributeDC());
    const ColorScheme& colours = CurrentColors();

    SavedDrawMode greyed;
    SetGreyedDrawMode(view.get(), &greyed);
    // The record holds the normal mode the view was prepared with.
    EXPECT_EQ(win::R2_COPYPEN, greyed.mixMode);
    EXPECT_EQ(colours.Pen(11), greyed.pen);
    EXPECT_EQ(colours.Brush(24), greyed.brush);
    EXPECT_EQ(colours.Colour(1), greyed.textColour);

    SavedDrawMode xorMode;
    // Set on top of the greyed mode, so this record holds the grey pen 15, not the normal pen 11.
    SetXorDrawMode(view.get(), &xorMode);
    EXPECT_EQ(colours.Pen(15), xorMode.pen);
    for (const win::HDC each : {dc.outputDC(), dc.attributeDC()})
    {
        EXPECT_EQ(win::R2_XORPEN, win::GetROP2(each));
        EXPECT_EQ(colours.Pen(19), win::GetCurrentObject(each, win::OBJ_PEN));
        EXPECT_EQ(colours.Brush(32), win::GetCurrentObject(each, win::OBJ_BRUSH));
        EXPECT_EQ(colours.Colour(4), win::GetTextColor(each));
    }
    // The inner record goes first; in the other order the grey pen would be put back last and stay
    // selected.
    RestoreDrawMode(view.get(), &xorMode);
    RestoreDrawMode(view.get(), &greyed);
    for (const win::HDC each : {dc.outputDC(), dc.attributeDC()})
    {
        EXPECT_EQ(win::R2_COPYPEN, win::GetROP2(each));
        EXPECT_EQ(colours.Pen(11), win::GetCurrentObject(each, win::OBJ_PEN));
        EXPECT_EQ(colours.Brush(24), win::GetCurrentObject(each, win::OBJ_BRUSH));
        EXPECT_EQ(colours.Colour(1), win::GetTextColor(each));
    }
}

TEST_F(DrawingModesTest, AModeSetOnAClosedViewDCPreparesItFirst)
{
    ReleaseViewDC(view.get());
    SavedDrawMode saved;
    SetPlaybackDrawMode(view.get(), &saved);
    ASSERT_EQ(canvas, view->viewDC.outputDC());
    EXPECT_EQ(CurrentColors().Colour(3), win::GetTextColor(canvas));
}
