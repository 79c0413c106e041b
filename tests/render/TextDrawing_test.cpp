/*
 * Checks how text is measured, drawn, enclosed in boxes and dragged, by drawing on the fixture's
 * canvas and reading its pixels back. TextIn stores a font in the document and ties a text object
 * to it; the tests then measure with a bounds rectangle, draw without one, and compare the two
 * through InkOf. The object-level tests also go through OnPage, because Draw and DrawWithBounds
 * take no point and find it from the object's place on the page. Layout units match pixels until a
 * test changes the zoom and calls PrepareViewDC. Fonts and switches held in globals outlive a
 * test, so they are reset afterwards.
 */
#include "tests/render/DrawingContextFixture.h"

#include "model/DocumentSettings.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScorePage.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/Primitives.h"
#include "render/StaffMetrics.h"
#include "render/TextDrawing.h"
#include "render/TextDrawingFonts.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// A RECT has no equality operator, while a vector compares element by element and is printed by
// gtest, so a wrong box shows its four numbers in the order left, top, right, bottom.
std::vector<int> V(const win::RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// A negative height asks GDI for that character height without the internal leading, and a
// positive one for the whole cell; the tests here pass negative heights. The face name is copied
// unchecked, so it must fit in LF_FACESIZE bytes with its terminator.
win::LOGFONTA Font(const char* face, int height, int charset = 0)
{
    win::LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = 400;
    lf.lfCharSet = static_cast<win::BYTE>(charset);
    // Without antialiasing a pixel is either ink or paper. The tests compare pixels with exact
    // colours such as 0 and 0xC0C0C0, which blended edge pixels would break.
    lf.lfQuality = win::NONANTIALIASED_QUALITY;
    std::strcpy(lf.lfFaceName, face);
    return lf;
}

// The smallest rectangle holding every pixel unlike the paper.
win::RECT InkOf(const win::test::Image& image, win::COLORREF paper)
{
    // The rectangle starts inside out, so the first ink pixel sets all four sides. Right and
    // bottom are exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}. With no ink at all the
    // right side stays -1, which the tests use as the sign that nothing was drawn.
    win::RECT ink{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) != paper)
                ink = {std::min<int>(ink.left, x), std::min<int>(ink.top, y),
                       std::max<int>(ink.right, x + 1), std::max<int>(ink.bottom, y + 1)};
    return ink;
}

} // namespace

// Base for the text tests. It adds the cleanup of the face table and a helper that makes a text
// object with a font of its own choosing.
class TextDrawingTest : public CanvasViewFixture
{
  protected:
    void TearDown() override
    {
        // The view's DC is released while the view still exists, and the base teardown runs last
        // because the view and the canvas come from that base fixture.
        ReleaseViewDC(view.get());
        FaceTable::Clear();
        CanvasViewFixture::TearDown();
    }

    // A text object drawn in font slot 1 of the document's WinFonts.
    TextBearingObject* TextIn(const char* text, const win::LOGFONTA& font, std::uint32_t type)
    {
        // EXPECT is used because ASSERT would need a function returning void. Each call overwrites
        // slot 1, so an object made by an earlier call finds the newer font there.
        EXPECT_EQ(1, SetDocumentFontLogFont(document, kWinFontTable, 1, &font));
        TextBearingObject* object = TextBearingObject::ConstructWithText(document, text, type);
        if (object)
        {
            // The flag and the slot belong together: the flag sends the font lookup to the
            // WinFonts table, and the slot number picks the entry just filled above.
            object->flags |= TextBearingObject::kWinFont;
            object->fontSlot = 1;
        }
        // This may be null, so callers check it with ASSERT_NE before they use the object.
        return object;
    }
};

// The wide list holds 163 and 222 besides the East Asian charsets, and a change to the function
// has to keep them there. The number is added to each message because the loop would otherwise
// hide which charset failed.
TEST(TextCharsets, OnlyTheDoubleByteSetsAreWide)
{
    for (const int wide : {128, 129, 130, 134, 136, 163, 222})
        EXPECT_EQ(1, IsDoubleByteCharset(wide)) << wide;
    for (const int narrow : {0, 1, 2, 161, 162, 177, 178, 186, 204, 238, 255})
        EXPECT_EQ(0, IsDoubleByteCharset(narrow)) << narrow;
    const win::RECT zero{};
    // This rectangle has no area, yet it is not a zero rectangle: one side differing from 0 is
    // enough. A null pointer counts as not zero either.
    const win::RECT one{0, 0, 0, 1};
    EXPECT_EQ(1, IsZeroRect(&zero));
    EXPECT_EQ(0, IsZeroRect(&one));
    EXPECT_EQ(0, IsZeroRect(nullptr));
}

TEST_F(TextDrawingTest, EnclosedTextIsTheTextItselfOutsideTheEnclosureFace)
{
    char out[16];
    const win::LOGFONTA arial = Font("Arial", -20);
    const win::HFONT font = win::CreateFontIndirectA(&arial);
    // The result depends on the face selected in the view's DC, so a known ordinary face goes in
    // first. With Arial the text comes back unchanged for kinds 1, 2 and 3.
    view->viewDC.SelectObject(font);
    EXPECT_STREQ("abc", BuildEnclosedText(view.get(), 1, "abc", out, sizeof out));
    // Null and empty text both give an empty string, so a caller can use the result without
    // checking for null.
    EXPECT_STREQ("", BuildEnclosedText(view.get(), 1, nullptr, out, sizeof out));
    EXPECT_STREQ("", BuildEnclosedText(view.get(), 3, "", out, sizeof out));
    char small[4];
    // Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc" instead of
    // running past the buffer.
    EXPECT_STREQ("abc", BuildEnclosedText(view.get(), 2, "abcdef", small, sizeof small));
    // A font must not be deleted while it is selected in a DC, so the stock font takes its place
    // first.
    view->viewDC.SelectObject(win::GetStockObject(win::SYSTEM_FONT));
    win::DeleteObject(font);
}

// The text is 100 by 50 with its baseline point at (500, 300), so its cell spans 450 to 550 and
// 260 to 310. The expected boxes lie 32 units out at the sides and 24 above and below: 450 - 32 =
// 418, 260 - 24 = 236, 310 + 24 = 334. The rectangle's right edge gains another 8 / 4 = 2, giving
// 584 instead of 582.
TEST_F(TextDrawingTest, EnclosureBoxesByKind)
{
    document->settings.fixedMetrics[DocumentSettings::StaffLineWid] = 12;
    win::TEXTMETRICA metrics{};
    metrics.tmAscent = 40;
    metrics.tmDescent = 10;
    metrics.tmInternalLeading = 8;
    metrics.tmWeight = 400;
    const win::SIZE size{100, 50};
    const win::POINT at{500, 300};
    struct Case
    {
        const char* name;
        int kind;
        const char* text;
        std::vector<int> box;
    } cases[] = {
        {"none", 0, "abc", {0, 0, 0, 0}},
        {"rectangle: right edge out by a quarter of the leading", 1, "abc", {418, 236, 584, 334}},
        {"ellipse", 2, "abc", {418, 236, 582, 334}},
        {"ellipse round a short text is a circle", 2, "a", {451, 236, 549, 334}},
        {"rounded rectangle", 3, "abc", {418, 236, 582, 334}},
        {"rounded for any odd kind", 7, "abc", {418, 236, 582, 334}},
        {"an even kind above 2 draws nothing", 4, "abc", {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bounds start as zeros for each case, so a kind that encloses nothing is recognised
        // by their staying zero.
        win::RECT bounds{};
        DrawTextEnclosure(view.get(), &at, c.text, static_cast<int>(std::strlen(c.text)), &size,
                          &metrics, c.kind, view.get(), &bounds, 0);
        EXPECT_EQ(c.box, V(bounds));
    }
}

TEST_F(TextDrawingTest, ABoxEnclosureIsAHollowOutlineInTheTextColour)
{
    document->settings.fixedMetrics[DocumentSettings::StaffLineWid] = 2;
    win::TEXTMETRICA metrics{};
    metrics.tmAscent = 20;
    metrics.tmDescent = 5;
    metrics.tmWeight = 700; // bold: the pen doubles
    const win::SIZE size{60, 25};
    const win::POINT at{100, 60};
    // With null bounds the call paints. The internal leading is 0 here, so the rectangle gets no
    // extra on the right, and the margin is 4 on all sides: 100 - 30 - 4 = 66 and 60 + 5 + 4 = 69.
    DrawTextEnclosure(view.get(), &at, "abc", 3, &size, &metrics, 1, nullptr, nullptr, 0);
    // The box runs from (66, 36) to (134, 69).
    const win::test::Image image = Pixels();
    // The probes sit on the left, right and top edges, then in the middle and just outside. The
    // right edge is probed at 133 because 134 is exclusive.
    EXPECT_EQ(0u, image.At(66, 50));
    EXPECT_EQ(0u, image.At(133, 50));
    EXPECT_EQ(0u, image.At(100, 36));
    EXPECT_EQ(kWhite, image.At(100, 50));
    EXPECT_EQ(kWhite, image.At(62, 50));
    // Bold doubles the pen: the left edge is 4 pixels thick.
    const win::RECT ink = InkOf(image, kWhite);
    // Counts black pixels inward from the leftmost ink on row 50, which crosses the left edge well
    // away from the corners. Line width 2 doubled for bold gives 4, with one pixel allowed for how
    // the pen is rounded.
    int thickness = 0;
    while (image.At(ink.left + thickness, 50) == 0u)
        ++thickness;
    EXPECT_NEAR(4, thickness, 1);
}

TEST_F(TextDrawingTest, TextIsMeasuredOnTheAttributeDCWithDoubleByteTextAsCharacters)
{
    win::SIZE latin{};
    ASSERT_TRUE(MeasureTextInFont(view.get(), "Hello", Font("Arial", -40), &latin));
    const win::LOGFONTA arialFont = Font("Arial", -40);
    const win::HFONT arial = win::CreateFontIndirectA(&arialFont);
    // The reference value is taken on the attribute DC, the one the measuring function is expected
    // to use, and the old font goes back before the new one is deleted.
    const win::HGDIOBJ old = win::SelectObject(view->viewDC.attributeDC(), arial);
    win::SIZE direct{};
    win::GetTextExtentPoint32A(view->viewDC.attributeDC(), "Hello", 5, &direct);
    win::SelectObject(view->viewDC.attributeDC(), old);
    win::DeleteObject(arial);
    EXPECT_EQ(direct.cx, latin.cx);
    EXPECT_EQ(direct.cy, latin.cy);

    // Layout units: the same text is as wide at any zoom.
    view->zoom = 32;
    // A new zoom takes effect on the DC only when the view is prepared again. At zoom 32 one pixel
    // covers 128 / 32 = 4 layout units, so the tolerance of 8 is two pixels of rounding.
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    win::SIZE zoomed{};
    ASSERT_TRUE(MeasureTextInFont(view.get(), "Hello", Font("Arial", -40), &zoomed));
    EXPECT_NEAR(latin.cx, zoomed.cx, 8);

    // The same two bytes in two charsets: in Shift-JIS one kana of the face the
    // program names for Japanese, in Windows-1252 two Latin characters; each
    // measures the sum of its characters' advances in the face that shows it.
    struct Reading
    {
        const char* name;
        int charset;
        const char* face;
        std::vector<win::UINT> characters;
    } readings[] = {
        {"Shift-JIS: one character", 128, "WenQuanYi Micro Hei", {0x3042}},
        {"Windows-1252: two characters", 0, "DejaVu Sans", {0x201A, 0x00A0}},
    };
    const win::HDC attribute = view->viewDC.attributeDC();
    for (const Reading& r : readings)
    {
        SCOPED_TRACE(r.name);
        const win::LOGFONTA lf = Font("MS Shell Dlg", -40, r.charset);
        win::SIZE measured{};
        ASSERT_TRUE(MeasureTextInFont(view.get(), "\x82\xa0", lf, &measured));
        const win::HFONT font = win::CreateFontIndirectA(&lf);
        const win::HGDIOBJ previous = win::SelectObject(attribute, font);
        char face[win::LF_FACESIZE] = {};
        // The face actually chosen by the font mapper is checked, because the advances summed
        // below mean something only if they come from the face named in the table.
        win::GetTextFaceA(attribute, win::LF_FACESIZE, face);
        int advances = 0;
        for (win::UINT ch : r.characters)
        {
            win::INT width = 0;
            ASSERT_TRUE(win::GetCharWidth32W(attribute, ch, ch, &width));
            advances += width;
        }
        win::SelectObject(attribute, previous);
        win::DeleteObject(font);
        EXPECT_STREQ(r.face, face);
        EXPECT_GT(advances, 0);
        // Each character's width is rounded on its own; the text's once.
        EXPECT_NEAR(advances, measured.cx, static_cast<int>(r.characters.size()));
    }
    win::SIZE none{};
    EXPECT_FALSE(MeasureTextInFont(view.get(), nullptr, Font("Arial", -40), &none));
}

// The measured size is both returned through the pointer and stored in the object as its image
// size. A text of several bytes takes its cell size, a single character takes its glyph's size,
// and either is raised to the smallest image side when it falls short.
TEST_F(TextDrawingTest, TheImageSizeComesFromTheTextOrItsOneGlyph)
{
    struct Case
    {
        const char* name;
        const char* text;
        int height;
        bool minimum;
    } cases[] = {
        {"a line of text", "Hello there", -100, false},
        {"a tiny text grows to the smallest image", ".", -10, true},
        {"one character measures its glyph", "H", -100, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBearingObject* object = TextIn(c.text, Font("Arial", c.height), ObjectType::TextLine);
        ASSERT_NE(nullptr, object);
        win::SIZE size{};
        ASSERT_EQ(&size, TextBearingExtent(object, &size, view.get()));
        EXPECT_EQ(size.cx, object->imageWidth);
        EXPECT_EQ(size.cy, object->imageHeight);
        EXPECT_GT(object->ascent, 0);
        if (c.minimum)
        {
            EXPECT_EQ(kMinImageSide, size.cx);
            EXPECT_EQ(kMinImageSide, size.cy);
            // The comparisons below are with the unraised extent, which the tiny text no longer
            // matches.
            continue;
        }
        win::SIZE extent{};
        ASSERT_TRUE(MeasureTextInFont(view.get(), c.text, Font("Arial", c.height), &extent));
        if (std::strlen(c.text) > 1)
        {
            EXPECT_EQ(extent.cx, size.cx);
            EXPECT_EQ(extent.cy, size.cy);
        }
        else
        {
            // Advance wide; ascent plus the black box high (taller than the cell's ascent).
            EXPECT_NEAR(extent.cx, size.cx, 1);
            // The height is the ascent plus the glyph's black box. The black box of a capital H is
            // more than nothing and less than the ascent, so the sum lies between one and two
            // ascents.
            EXPECT_GT(size.cy, object->ascent);
            EXPECT_LT(size.cy, 2 * object->ascent);
        }
    }
}

TEST_F(TextDrawingTest, AVeryTallTextIsCappedAndAnObjectWithoutFontKeepsItsSize)
{
    // At height 3000 the text would exceed the largest image height, so the height is cut to
    // exactly that limit.
    TextBearingObject* tall = TextIn("Ab", Font("Arial", -3000), ObjectType::TextLine);
    ASSERT_NE(nullptr, tall);
    win::SIZE size{};
    TextBearingExtent(tall, &size, view.get());
    EXPECT_EQ(kMaxImageHeight, size.cy);

    TextBearingObject* orphan =
        TextBearingObject::ConstructWithText(document, "x", ObjectType::TextLine);
    ASSERT_NE(nullptr, orphan);
    orphan->flags |= TextBearingObject::kWinFont;
    orphan->fontSlot = 40; // an empty slot
    // With no font to measure with, the sizes already stored in the object are reported as they
    // are. Two odd values make it plain that nothing recomputed them.
    orphan->imageWidth = 123;
    orphan->imageHeight = 45;
    TextBearingExtent(orphan, &size, view.get());
    EXPECT_EQ(123, size.cx);
    EXPECT_EQ(45, size.cy);
}

TEST_F(TextDrawingTest, DrawnTextIsCentredOnItsPointAndMeasuredWithoutDrawing)
{
    TextBearingObject* object = TextIn("HHH", Font("Arial", -40), ObjectType::TextLine);
    ASSERT_NE(nullptr, object);
    const win::POINT at{100, 80};

    win::RECT bounds{};
    // A bounds rectangle turns the call into a measurement: it fills the rectangle and the
    // object's image size but leaves the canvas alone. The same call with null paints.
    DrawTextBearingAt(object, view.get(), &at, &bounds);
    EXPECT_EQ(InkOf(Pixels(), kWhite).right, -1) << "measuring drew";
    EXPECT_GE(object->imageWidth, kMinImageSide);

    DrawTextBearingAt(object, view.get(), &at, nullptr);
    const win::RECT ink = InkOf(Pixels(), kWhite);
    ASSERT_GT(ink.right, 0);
    // The ink centre may differ by a few pixels from the point, because the blank margins of the
    // letters count in the text's width but leave no ink.
    EXPECT_NEAR(at.x, (ink.left + ink.right) / 2, 3);
    EXPECT_NEAR(at.y, ink.bottom, 1); // capitals stand on the baseline
    // The measured rectangle must enclose the ink on every side, or a caller that repaints just
    // that area would leave pixels behind.
    EXPECT_LE(bounds.left, ink.left);
    EXPECT_LE(bounds.top, ink.top);
    EXPECT_GE(bounds.right, ink.right);
    EXPECT_GE(bounds.bottom, ink.bottom);
    // This pixel is the foot of the first H's left stem, a spot sure to be solid ink. The colour
    // tests probe the same place.
    EXPECT_EQ(0u, Pixels().At(ink.left, ink.bottom - 1));
    // Font and alignment are put back.
    EXPECT_EQ(win::TA_BASELINE, win::GetTextAlign(canvas));
}

TEST_F(TextDrawingTest, HiddenOrGreyTextIsDrawnGreyExceptWhenErasing)
{
    TextBearingObject* object = TextIn("HHH", Font("Arial", -40), ObjectType::TextLine);
    ASSERT_NE(nullptr, object);
    // The flag alone makes the text grey; the DC's own text colour stays black and has to be back
    // afterwards.
    object->flags |= TextBearingObject::kGrey;
    const win::POINT at{100, 80};
    DrawTextBearingAt(object, view.get(), &at, nullptr);
    const win::test::Image grey = Pixels();
    const win::RECT ink = InkOf(grey, kWhite);
    ASSERT_GT(ink.right, 0);
    EXPECT_EQ(0xC0C0C0u, grey.At(ink.left, ink.bottom - 1));
    EXPECT_EQ(0u, win::GetTextColor(canvas)); // the ink colour is back

    // Erasing (paper-coloured text) stays in the paper colour.
    view->viewDC.SetTextColor(kWhite);
    DrawTextBearingAt(object, view.get(), &at, nullptr);
    EXPECT_EQ(InkOf(Pixels(), kWhite).right, -1);
}

TEST_F(TextDrawingTest, TextStylesFollowTheStaffSizeExceptOnPagesAndInTheFixedSlots)
{
    const win::LOGFONTA font = Font("Arial", -100);
    for (const int slot : {1, 9, 11})
        ASSERT_EQ(1, SetDocumentFontLogFont(document, kWinFontTable, slot, &font));
    // This gives the view a current staff, which is needed before its size is set and from which
    // the scaled height is taken: -100 at 50 percent gives -50.
    StandAt(1, 1);
    view->location.staff->sizePercent = 50;
    struct Case
    {
        const char* name;
        int slot;
        int ownerKind;
        int height;
    } cases[] = {
        {"a measure's text at half size", 1, OwnerKindOf::StaffMeasure, -50},
        {"a page's text keeps its size", 1, OwnerKindOf::Page, -100},
        {"slot 9 keeps its size", 9, OwnerKindOf::StaffMeasure, -100},
        {"slot 11 keeps its size", 11, OwnerKindOf::StaffMeasure, -100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FontVariant* variant =
            TextStyleFontAtStaffSize(view.get(), kWinFontTable, c.slot, c.ownerKind);
        ASSERT_NE(nullptr, variant);
        ASSERT_NE(nullptr, variant->font);
        EXPECT_EQ(c.height, variant->logfont.lfHeight);
        // Drawing again finds the same font and takes no further reference.
        const int references = variant->references;
        EXPECT_EQ(variant,
                  TextStyleFontAtStaffSize(view.get(), kWinFontTable, c.slot, c.ownerKind));
        EXPECT_EQ(references, variant->references);
    }
    // A staff size of 0 counts as full size, so the height stays -100 instead of collapsing to 0.
    view->location.staff->sizePercent = 0;
    FontVariant* full =
        TextStyleFontAtStaffSize(view.get(), kWinFontTable, 1, OwnerKindOf::StaffMeasure);
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(-100, full->logfont.lfHeight);
    EXPECT_EQ(nullptr, TextStyleFontAtStaffSize(view.get(), kWinFontTable, 40, 0));
}

TEST_F(TextDrawingTest, TheDragImageShowsTheTextWhereItIsDrawnAndTheSameCallRemovesIt)
{
    view->zoom = 64; // two layout units to the pixel
    // With a scroll origin other than zero, layout and pixel positions differ in offset as well as
    // scale: the point (150, 120) falls on pixel ((150 + 100) / 2, (120 + 60) / 2) = (125, 90). An
    // image placed without either step would miss the drawn text.
    view->scrollOrigin = {-100, -60};
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    TextBearingObject* object = TextIn("HHH", Font("Arial", -80), ObjectType::TextLine);
    ASSERT_NE(nullptr, object);
    const win::POINT at{150, 120};
    win::RECT bounds{};
    // The first call supplies the bounds that DragImage needs, and the second paints the text that
    // serves as the reference position.
    DrawTextBearingAt(object, view.get(), &at, &bounds);
    DrawTextBearingAt(object, view.get(), &at, nullptr);
    const win::RECT drawn = InkOf(Pixels(), kWhite);
    ASSERT_GT(drawn.right, 0);
    // The reference text is wiped so that the ink found next belongs to the drag image alone.
    Clear(kWhite);

    ASSERT_NE(0, DragImage(object, view.get(), &at, &bounds));
    ASSERT_NE(nullptr, view->offscreenBitmap);
    const win::RECT shown = InkOf(Pixels(), kWhite);
    EXPECT_NEAR(drawn.left, shown.left, 1);
    EXPECT_NEAR(drawn.top, shown.top, 1);
    EXPECT_NEAR(drawn.right, shown.right, 1);
    EXPECT_NEAR(drawn.bottom, shown.bottom, 1);
    ASSERT_NE(0, DragImage(object, view.get(), &at, &bounds));
    EXPECT_EQ(InkOf(Pixels(), kWhite).right, -1);

    // Over a picture the image comes and goes without a trace.
    Clear(0x3366CC);
    const win::test::Image picture = Pixels();
    DragImage(object, view.get(), &at, &bounds);
    EXPECT_NE(picture, Pixels());
    DragImage(object, view.get(), &at, &bounds);
    EXPECT_EQ(picture, Pixels());

    // Empty bounds leave nothing to render, and both functions report that with 0.
    const win::RECT none{};
    EXPECT_EQ(0, DragImage(object, view.get(), &at, &none));
    EXPECT_EQ(0, RenderToBitmap(object, view.get(), &at, &none));
}

class TextObjectDrawingTest : public TextDrawingTest
{
  protected:
    void TearDown() override
    {
        // The switch is global, so it is reset here rather than at the end of a test, where a
        // failed ASSERT would skip it.
        gShowHidden = 0;
        TextDrawingTest::TearDown();
    }

    // The object on the document's first page, drawn at the point.
    TextBearingObject* OnPage(TextBearingObject* object, win::POINT at)
    {
        // Null is passed through so that the caller's own ASSERT reports the failure.
        if (!object)
            return nullptr;
        document->firstPage.Attach(object);
        // The anchor is stored as a page position, so the view converts the layout point first;
        // the last argument is the number of points.
        PointsToPagePositions(view.get(), &object->anchor, &at, 1);
        return object;
    }
};

TEST_F(TextObjectDrawingTest, MeasuringDrawsNothingAndCoversWhatDrawingPaints)
{
    document->settings.fixedMetrics[DocumentSettings::StaffLineWid] = 1;
    struct Case
    {
        const char* name;
        std::uint32_t type;
        int nibble;
        const char* text;
        // Whether the ink fills the measured box (an enclosure) or lies
        // within it (a text's cell is taller than its letters).
        bool exact;
    } cases[] = {
        {"a plain text line", ObjectType::TextLine, 0, "HHH", false},
        {"a text block", ObjectType::Text, 0, "Hello", false},
        {"a boxed text line", ObjectType::TextLine, 1, "HHH", true},
        {"an encircled text line", ObjectType::TextLine, 2, "HHH", true},
        {"a circle round one letter", ObjectType::TextLine, 2, "H", true},
        {"a rounded box", ObjectType::TextLine, 3, "HHH", true},
        {"an even kind above 2 encloses nothing", ObjectType::TextLine, 4, "HHH", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear(kWhite);
        TextBearingObject* object = OnPage(TextIn(c.text, Font("Arial", -30), c.type), {100, 60});
        ASSERT_NE(nullptr, object);
        // The enclosure kind sits in the flags from bit 8 up, so kind 2 sets 0x200. The cast
        // brings the promoted int back to the width of the field.
        object->flags = static_cast<std::uint16_t>(object->flags | (c.nibble << 8));
        // The rectangle starts as one unit at the drawing point, which belongs to the text's own
        // area and so adds nothing foreign to the result.
        win::RECT bounds{100, 60, 101, 61};
        object->DrawWithBounds(view.get(), &bounds);
        EXPECT_EQ(-1, InkOf(Pixels(), kWhite).right) << "measuring drew";
        object->Draw(view.get(), 0);
        const win::RECT ink = InkOf(Pixels(), kWhite);
        ASSERT_GT(ink.right, 0);
        EXPECT_LE(bounds.left, ink.left);
        EXPECT_LE(bounds.top, ink.top);
        EXPECT_GE(bounds.right, ink.right);
        EXPECT_GE(bounds.bottom, ink.bottom);
        // The top and bottom of plain text get 12 units because the cell includes leading and
        // descent that capitals do not fill. An outline reaches the edge of its box, so 1 is
        // enough there.
        const int slack = c.exact ? 1 : 12;
        EXPECT_NEAR(bounds.left, ink.left, c.exact ? 1 : 3);
        EXPECT_NEAR(bounds.right, ink.right, c.exact ? 1 : 3);
        EXPECT_NEAR(bounds.top, ink.top, slack);
        EXPECT_NEAR(bounds.bottom, ink.bottom, slack);
        // Empties the page's object list, so the next case attaches its object to a page without
        // the previous one.
        document->firstPage.pageObjects.next = nullptr;
    }
}

TEST_F(TextObjectDrawingTest, HiddenTextIsDrawnGreyOnlyWhenHiddenObjectsAreShown)
{
    struct Case
    {
        const char* name;
        bool hidden;
        std::uint8_t showHidden;
        bool drawn;
        win::COLORREF colour;
    } cases[] = {
        {"a shown text", false, 0, true, 0x000000},
        {"a hidden text", true, 0, false, 0},
        {"a hidden text with ShowHidden", true, 1, true, 0xC0C0C0},
        {"a shown text with ShowHidden", false, 1, true, 0x000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear(kWhite);
        gShowHidden = c.showHidden;
        TextBearingObject* object =
            OnPage(TextIn("HHH", Font("Arial", -40), ObjectType::TextLine), {100, 80});
        ASSERT_NE(nullptr, object);
        if (c.hidden)
            object->flags |= TextBearingObject::kHidden;
        object->Draw(view.get(), 0);
        const win::test::Image image = Pixels();
        const win::RECT ink = InkOf(image, kWhite);
        EXPECT_EQ(c.drawn, ink.right > 0);
        // With no ink the rectangle is {width, height, -1, -1}, and the probe would fall outside
        // the image.
        if (c.drawn && ink.right > 0)
        {
            EXPECT_EQ(c.colour, image.At(ink.left, ink.bottom - 1));
        }
        document->firstPage.pageObjects.next = nullptr;
    }
}

TEST_F(TextObjectDrawingTest, DoubleByteTextIsMeasuredAsItsCharacters)
{
    struct Case
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"two kana", "\x82\xa0\x82\xa2"},
        {"one kana is a text of two bytes, not a glyph", "\x82\xa0"},
    };
    const win::LOGFONTA japanese = Font("MS Shell Dlg", -200, 128);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBearingObject* object = TextIn(c.text, japanese, ObjectType::TextLine);
        ASSERT_NE(nullptr, object);
        // The charset is set on the object as well as in its font, so both agree that the bytes
        // form double-byte characters.
        object->charset = 128;
        win::SIZE size{};
        ASSERT_EQ(&size, object->Extent(&size, view.get()));
        EXPECT_EQ(size.cx, object->imageWidth);
        EXPECT_EQ(size.cy, object->imageHeight);
        EXPECT_GT(object->ascent, 0);
        // The same text through the wide path of the font it is drawn in.
        const win::HFONT font = FontForStyle(view.get(), object);
        ASSERT_NE(nullptr, font);
        const win::HGDIOBJ old = view->viewDC.SelectObject(font);
        win::SIZE wide{};
        ASSERT_NE(0, view->viewDC.GetTextExtentWide(c.text, static_cast<int>(std::strlen(c.text)),
                                                    &wide));
        view->viewDC.SelectObject(old);
        // A text's cell, not a glyph's black box over the ascent.
        EXPECT_EQ(std::max<int>(wide.cx, kMinImageSide), size.cx);
        EXPECT_EQ(std::max<int>(wide.cy, kMinImageSide), size.cy);
    }
}

TEST_F(TextObjectDrawingTest, AMusicGlyphIsDrawnInTheMusicFont)
{
    // The table is emptied before installing, so entries left by another test cannot decide which
    // font is found. Success is 0 for the installation and 1 for InitFonts.
    ResetMusicFontTable();
    ASSERT_EQ(0, InstallMusicFonts());
    ASSERT_EQ(1, InitFonts());
    TextBearingObject* object =
        TextBearingObject::ConstructWithText(document, nullptr, ObjectType::TextLine);
    ASSERT_NE(nullptr, object);
    // The object has no text; the flag sends the lookup to the music font, and the glyph number
    // says what to measure.
    object->flags |= TextBearingObject::kMusicFontSubstitution;
    object->charset = 2;
    object->glyph = 72; // a black note head
    const win::HFONT font = FontForStyle(view.get(), object);
    ASSERT_NE(nullptr, font);
    const win::HGDIOBJ old = win::SelectObject(view->viewDC.attributeDC(), font);
    char face[64] = {};
    win::GetTextFaceA(view->viewDC.attributeDC(), sizeof face, face);
    win::SelectObject(view->viewDC.attributeDC(), old);
    EXPECT_STREQ(kOwnMusicFontName, face);
    win::SIZE size{};
    object->Extent(&size, view.get());
    EXPECT_GT(size.cx, 0);
    EXPECT_GT(size.cy, 0);
    // The fonts are released before the table and state are reset, since all of these are global
    // and later tests start from them.
    FreeFonts();
    ResetMusicFontTable();
    ResetMusicFontState();
}
