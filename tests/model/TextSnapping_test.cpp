/*
 * Exercises how a text on a page snaps to guide lines when it is moved, dropped or reset. Guides
 * hang in the object list of a page or a master page; NearestGuides searches them around a point,
 * FollowOwner applies what it finds to a selection grip or to the text's anchor, and DropAt snaps
 * first and anchors afterwards. The fixture builds the guides, one text and a grip at the same
 * point, and two globals, gSnapGuidelines and gMarqueeCommandActive, choose the branch taken. The
 * text and grip have to exist before Follow is called, since the grip's address is one of the
 * arguments it passes on.
 */
#include "ModelFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/TextBearingObject.h"
#include "notes/NoteObject.h"
#include "render/GlyphMetrics.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "shell/Options.h"
#include "signs/GuideLineObject.h"
#include "text/ChordSymbolObject.h"
#include "text/TextObject.h"
#include "view/ViewServices.h"

#include <cstring>

namespace
{

// The reach of a guide scales with these sizes: less than 1.5 x 100 = 150 units sideways, up to
// 1.5 x 40 = 60 below and up to 40 above. Changing either number shifts the limits that the cases
// below test to the unit.
constexpr int kWidth = 100;
constexpr int kHeight = 40;

class TextSnappingTest : public ModelFixture
{
  protected:
    // The base class goes first because StandAt and the helpers work on the document and view it
    // provides.
    void SetUp() override
    {
        ModelFixture::SetUp();
        gSnapGuidelines = 1;
        gMarqueeCommandActive = 0;
        StandAt(1, 1);
    }
    // Both switches are globals that outlive the fixture, so they go back to 0 for whichever test
    // runs next.
    void TearDown() override
    {
        gSnapGuidelines = 0;
        gMarqueeCommandActive = 0;
    }

    // The position is an x for a vertical guide (orientation 0) and a y for a horizontal one
    // (orientation 1). It is narrowed to 16 signed bits, so a test must keep it below 32768. A
    // failed creation is reported and gives null.
    GuideLineObject* AddGuide(ScorePage* page, bool vertical, int position)
    {
        auto* guide = static_cast<GuideLineObject*>(document->CreateObject(ObjectType::GuideLine));
        EXPECT_NE(guide, nullptr);
        if (!guide)
            return nullptr;
        guide->orientation = vertical ? 0 : 1;
        guide->position = static_cast<std::int16_t>(position);
        InsertChainAfter(&page->pageObjects, guide);
        return guide;
    }

    // A text on the first page at the point, with a grip there.
    TextBearingObject* PageText(win::POINT at, std::uint32_t type = ObjectType::Text)
    {
        auto* text = static_cast<TextBearingObject*>(document->CreateObject(type));
        EXPECT_NE(text, nullptr);
        if (!text)
            return nullptr;
        text->imageWidth = kWidth;
        text->imageHeight = kHeight;
        InsertChainAfter(&document->firstPage.pageObjects, text);
        // Anchor and grip are made from the same point, so they agree at the start and a later
        // difference comes from the call being tested.
        PointsToPagePositions(view.get(), &text->anchor, &at, 1);
        grip = AllocSelectionGrip(view.get());
        EXPECT_NE(grip, nullptr);
        const win::RECT area{at.x, at.y, at.x + kWidth, at.y + kHeight};
        if (grip)
            {
            grip = ConstructRectGripQuiet(view.get(), 1, text, &area);
            // A text grip stands at its anchor, here the corner.
            grip->point = grip->pagePoint = {area.left, area.top};
        }
        return text;
    }

    // Both pointers travel as ObjectValue, so FollowOwner reads the grip and writes the movement
    // through them. The result is 1 when the text was snapped or reset to a new place and 0
    // otherwise.
    int Follow(TextBearingObject* text, win::POINT* delta, bool reset = true)
    {
        return text->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0,
                                 reinterpret_cast<ObjectValue>(delta), reset ? 1 : 0);
    }

    SelectionGrip* grip = nullptr;
};

TEST_F(TextSnappingTest, NearestGuidesWithinReach)
{
    // The guides are far enough apart that most points meet one axis at a time: x0 + 900 is 900
    // from the first vertical guide and 600 from the master page's, both beyond the reach of 150.
    const int x0 = PageLeftX(nullptr, nullptr) + 500;
    const int y0 = kPageOriginY + 1000;
    AddGuide(&document->firstPage, true, x0);
    AddGuide(&document->firstPage, false, y0);
    AddGuide(&document->firstPage, false, y0 + 30);
    // Without facing pages the right master page goes with every page.
    AddGuide(&document->rightMasterPage, true, x0 + 1500);
    AddGuide(&document->leftMasterPage, true, x0 + 2500);
    struct Case
    {
        const char* name;
        win::POINT point;
        int snaps;
        win::POINT to;
    };
    // Vertically the point lands on the guide itself, horizontally half a width beside it on the
    // side it came from. In the first case x0 + 60 goes to x0 + 50, and y0 + 90, being exactly 60
    // below the lower guide, goes to y0 + 30. From the left, x0 - 149 goes to x0 - 50. A point
    // already at its target counts as no snap.
    const Case cases[] = {
        {"below both, within 1.5 x the size", {x0 + 60, y0 + 90}, 1, {x0 + 50, y0 + 30}},
        {"below by more than 1.5 x the height", {x0 + 900, y0 + 30 + 61}, 0, {x0 + 900, y0 + 91}},
        {"above by the height", {x0 + 900, y0 - 40}, 1, {x0 + 900, y0}},
        {"above by more than the height", {x0 + 900, y0 - 41}, 0, {x0 + 900, y0 - 41}},
        {"nearer of two horizontal guides", {x0 + 900, y0 + 20}, 1, {x0 + 900, y0 + 30}},
        {"left of a vertical guide", {x0 - 149, y0 + 500}, 1, {x0 - 50, y0 + 500}},
        {"1.5 x the width away is out of reach", {x0 - 150, y0 + 500}, 0, {x0 - 150, y0 + 500}},
        {"already half a width beside it", {x0 + 50, y0 + 500}, 0, {x0 + 50, y0 + 500}},
        {"master page guide", {x0 + 1530, y0 + 500}, 1, {x0 + 1550, y0 + 500}},
        {"the other master page is not this page's",
         {x0 + 2510, y0 + 500},
         0,
         {x0 + 2510, y0 + 500}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuideSnap snap;
        EXPECT_EQ(NearestGuides(view.get(), c.point, kWidth, kHeight, &snap), c.snaps);
        // The target is checked for misses too: it must then equal the point passed in, so a
        // caller can use it without looking at the result.
        EXPECT_EQ(snap.to.x, c.to.x);
        EXPECT_EQ(snap.to.y, c.to.y);
    }
}

TEST_F(TextSnappingTest, FacingPagesTakeTheirOwnMasterPage)
{
    const int x0 = PageLeftX(nullptr, nullptr) + 500;
    AddGuide(&document->leftMasterPage, true, x0);
    document->settings.facingPages = 1;
    struct Case
    {
        int rightPageFirst;
        int snaps;
    };
    // The first page (index 0) is a left page unless the right comes first.
    const Case cases[] = {{0, 1}, {1, 0}};
    // The guide is on the left master page only. With the right page not first, page 0 is a left
    // page and x0 + 10 snaps; with it first, page 0 takes the right master page, which has no
    // guide.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "right page first " << c.rightPageFirst);
        document->settings.rightPageFirst = static_cast<std::uint8_t>(c.rightPageFirst);
        GuideSnap snap;
        EXPECT_EQ(NearestGuides(view.get(), {x0 + 10, kPageOriginY}, kWidth, kHeight, &snap),
                  c.snaps);
    }
}

TEST_F(TextSnappingTest, FollowOwnerMovesTheGripOrTheAnchor)
{
    const int x0 = PageLeftX(nullptr, nullptr) + 1000;
    const int y0 = kPageOriginY + 2000;
    AddGuide(&document->firstPage, true, x0);
    AddGuide(&document->firstPage, false, y0);
    const win::POINT start{x0 + 80, y0 + 20};
    TextBearingObject* text = PageText(start);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(grip, nullptr);
    text->flags |= TextBearingObject::kFlipped;
    // A copy of the anchor's bytes, to show later that a snap of the grip leaves the whole anchor
    // alone, not just its offsets.
    const AnchoredPosition before = text->anchor;

    gSnapGuidelines = 0;
    win::POINT delta{};
    EXPECT_EQ(Follow(text, &delta), 0) << "snapping is off";
    EXPECT_EQ(grip->pagePoint.x, start.x);

    gSnapGuidelines = 1;
    const int changes = pool->changeCount;
    EXPECT_EQ(Follow(text, &delta), 1);
    // The grip starts 80 right of the vertical guide and belongs 50 beside it, hence -30; it is 20
    // below the horizontal guide, hence -20.
    EXPECT_EQ(delta.x, 50 - 80);
    EXPECT_EQ(delta.y, -20);
    EXPECT_EQ(grip->pagePoint.x, x0 + 50);
    EXPECT_EQ(grip->pagePoint.y, y0);
    EXPECT_EQ(std::memcmp(&text->anchor, &before, sizeof before), 0)
        << "the anchor follows the grip on the drop";
    EXPECT_EQ(text->flags & TextBearingObject::kFlipped, 0);
    EXPECT_NE(pool->changeCount, changes);
    EXPECT_EQ(Follow(text, &delta), 0) << "already on the guides";

    // During a marquee command the anchor itself moves.
    const win::POINT away{30, 10};
    // The grip now stands at x0 + 80, y0 + 10, so the same guides ask for a movement of -30, -10.
    // This time the anchor takes it and the grip stays at x0 + 80.
    OffsetGrip(grip, &away);
    gMarqueeCommandActive = 1;
    const AnchoredPosition held = text->anchor;
    EXPECT_EQ(Follow(text, &delta), 1);
    EXPECT_EQ(text->anchor.dx, held.dx - 30);
    EXPECT_EQ(text->anchor.dy, held.dy - 10);
    EXPECT_EQ(grip->pagePoint.x, x0 + 80);
}

TEST_F(TextSnappingTest, NamelessChordSymbolSnapsByItsDrawnPlace)
{
    const int y0 = kPageOriginY + 3000;
    AddGuide(&document->firstPage, false, y0);
    struct Case
    {
        const char* name;
        std::uint8_t showName;
        int startY;
        int snaps;
    };
    // 482 units lower than its anchor is where a nameless symbol is drawn.
    const Case cases[] = {
        {"named, on its anchor", 1, y0 + 10, 1},
        {"named, far below", 1, y0 + 482 + 10, 0},
        {"nameless, taken 482 higher", 0, y0 + 482 + 10, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::POINT start{PageLeftX(nullptr, nullptr) + 4000, c.startY};
        auto* chord = static_cast<ChordSymbolObject*>(PageText(start, ObjectType::ChordSymbol));
        ASSERT_NE(chord, nullptr);
        chord->showName = c.showName;
        grip->object = nullptr; // the anchored point is used
        win::POINT delta{};
        // The snapping a drop runs; the symbol's own FollowOwner lines up
        // the other symbols.
        EXPECT_EQ(chord->TextBearingObject::FollowOwner(reinterpret_cast<ObjectValue>(grip), 0,
                                                        reinterpret_cast<ObjectValue>(&delta), 1),
                  c.snaps);
        EXPECT_EQ(delta.y, c.snaps ? -10 : 0);
    }
}

TEST_F(TextSnappingTest, DropAtSnapsBeforeAnchoring)
{
    const int x0 = PageLeftX(nullptr, nullptr) + 1000;
    const int y0 = kPageOriginY + 2000;
    AddGuide(&document->firstPage, false, y0);
    // 300 above the guide is beyond the reach of 40, so this drop changes nothing; the later 290
    // brings the grip to y0 - 10, which is within it.
    const win::POINT start{x0, y0 - 300};
    TextBearingObject* text = PageText(start);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(text->DropAt(grip, 0), 0) << "nothing near: dropped where it was";

    const win::POINT down{0, 290};
    OffsetGrip(grip, &down);
    EXPECT_NE(text->DropAt(grip, 0), 0);
    AnchoredPosition expected{};
    const win::POINT snapped{x0, y0};
    PointsToPagePositions(view.get(), &expected, &snapped, 1);
    EXPECT_EQ(text->anchor.word0, expected.word0);
    EXPECT_EQ(text->anchor.tick, expected.tick);
    EXPECT_EQ(text->anchor.dx, expected.dx);
    EXPECT_EQ(text->anchor.dy, expected.dy);

    gSnapGuidelines = 0;
    // The snapped drop left the grip at y0, so 10 more puts it at y0 + 10. Had the grip stayed at
    // y0 - 10, this movement would end on the guide and the last check would fail.
    const win::POINT more{0, 10};
    OffsetGrip(grip, &more);
    EXPECT_NE(text->DropAt(grip, 0), 0);
    EXPECT_NE(text->anchor.dy, expected.dy) << "without the option the drop is not snapped";
}

TEST_F(TextSnappingTest, ResetOfANoteMarkPutsItANoteHeadAside)
{
    auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_NE(note, nullptr);
    InsertChainAfter(LastInChain(MeasureOf(1, 1)->VoiceList(0)), note);
    auto* text = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Text));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(InsertUniqueMark(note, document, text), 1);
    ASSERT_EQ(text->OwnerKind(), OwnerKindOf::NoteOrRest);
    DocumentMusicFont* fonts = MusicFontOfDocument(document);
    ASSERT_NE(fonts, nullptr);
    // The reset offset is taken from the document's notehead width, so a distinctive 300 is
    // planted here: from -77 to 300 is the movement of 377 expected below.
    fonts->noteheadWidths[0][kNoteheadBlack] = 300;
    text->imageWidth = kWidth;
    text->anchor.dx = -77;
    grip = AllocSelectionGrip(view.get());
    ASSERT_NE(grip, nullptr);
    const win::RECT area{0, 0, kWidth, kHeight};
    {
            grip = ConstructRectGripQuiet(view.get(), 1, text, &area);
            // A text grip stands at its anchor, here the corner.
            grip->point = grip->pagePoint = {area.left, area.top};
        }

    win::POINT delta{};
    EXPECT_EQ(Follow(text, &delta, false), 0) << "a note's mark follows only on a reset";
    EXPECT_EQ(text->anchor.dx, -77);

    gSnapGuidelines = 0;
    EXPECT_EQ(Follow(text, &delta, true), 1);
    EXPECT_EQ(text->anchor.dx, 300);
    EXPECT_EQ(delta.x, 377);
    EXPECT_EQ(grip->pagePoint.x, 377);

    // With snapping on the mark is centred, and snaps when a guide is near.
    gSnapGuidelines = 1;
    text->anchor.dx = -77;
    // The result reports the guide alone: it is 0 although the anchor has been rewritten from -77
    // to half the text's width, 50.
    EXPECT_EQ(Follow(text, &delta, true), 0) << "no guide";
    EXPECT_EQ(text->anchor.dx, kWidth / 2);
}

TEST_F(TextSnappingTest, WithoutAPageNothingFollows)
{
    AddGuide(&document->firstPage, false, kPageOriginY);
    TextBearingObject* text = PageText({PageLeftX(nullptr, nullptr), kPageOriginY + 5});
    ASSERT_NE(text, nullptr);
    // The page is removed after the text and grip are built. The guide is only 5 units away and
    // would otherwise catch the text, so the 0 comes from the missing page.
    view->location.page = nullptr;
    win::POINT delta{};
    EXPECT_EQ(Follow(text, &delta), 0);
}

} // namespace
