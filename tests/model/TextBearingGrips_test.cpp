/*
 * Exercises how text-bearing objects report areas to repaint, build their selection grip, follow a
 * drag and show a drag image. The fixture places an object on a page, in a measure or on a note,
 * since that owner decides whether a second area is invalidated and whether a drag marks the
 * object as moved by hand. Checks read the view's two pending rectangles, the fields of the grip
 * or the canvas pixels. Several global switches steer this behaviour, so teardown resets them.
 */
#include "tests/render/DrawingContextFixture.h"

#include "midi/MidiPlayer.h"
#include "model/Bounds.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/SelectionGrip.h"
#include "render/TextDrawing.h"
#include "render/TextDrawingOperations.h"
#include "view/ViewServices.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Turns a rectangle into a vector, which can be compared with == and is printed in full when a
// check fails.
std::vector<int> V(const win::RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Where Make attaches the new object.
enum class Owner
{
    Page,
    Measure,
    Note
};

} // namespace

// Builds on the canvas fixture, so drawing results can be compared pixel by pixel.
class TextBearingGripsTest : public CanvasViewFixture
{
  protected:
    void TearDown() override
    {
        // These globals outlive a test. One left set, for instance after a failed ASSERT, would
        // silence invalidation or reveal hidden objects in the next test. The device context is
        // released while the view still exists, so it must come before the base teardown.
        gInvalidationSuspended = 0;
        gPlayer.recording = 0;
        gShowHidden = 0;
        ReleaseViewDC(view.get());
        FaceTable::Clear();
        CanvasViewFixture::TearDown();
    }

    // An object of the type in a WinFont of Arial, attached as asked; on a
    // page it stands at the point.
    TextBearingObject* Make(std::uint32_t type, Owner owner, const char* text = "HHH",
                            win::POINT at = {100, 60})
    {
        win::LOGFONTA font{};
        font.lfHeight = -40;
        font.lfWeight = 400;
        std::strcpy(font.lfFaceName, "Arial");
        // Fills slot 1 of the WinFont table. The object reaches it through kWinFont together with
        // fontSlot 1 below; without the flag the slot number would refer to the QuickFont styles.
        EXPECT_EQ(1, SetDocumentFontLogFont(document, kWinFontTable, 1, &font));
        auto* object = static_cast<TextBearingObject*>(document->CreateObject(type));
        if (!object)
            return nullptr;
        EXPECT_GT(object->SetText(document, text), 0);
        object->flags |= TextBearingObject::kWinFont;
        object->fontSlot = 1;
        switch (owner)
        {
        case Owner::Page:
            // The object is attached before its position is set, so the conversion from page point
            // to anchor works on an object that already has its page.
            document->firstPage.Attach(object);
            PointsToPagePositions(view.get(), &object->anchor, &at, 1);
            break;
        case Owner::Measure:
            InsertChainAfter(MeasureOf(1, 1)->AttachedList(), object);
            break;
        case Owner::Note:
        {
            ScoreObject* note = document->CreateObject(ObjectType::Note);
            EXPECT_NE(nullptr, note);
            // The note goes to the end of voice 0, so repeated calls in one test line up new notes
            // and leave earlier ones in place.
            InsertChainAfter(LastInChain(MeasureOf(1, 1)->VoiceList(0)), note);
            EXPECT_NE(0, InsertUniqueMark(note, document, object));
            break;
        }
        }
        return object;
    }

    // Empties both pending rectangles, so that the next check sees the result of the calls after
    // it alone.
    void ClearPending()
    {
        view->pendingInvalid = {};
        view->pendingTwin = {};
    }
};

// The second rectangle, pendingTwin, is filled for measure ends, repeat endings and octave lines
// in a measure and for marks on a note. Page objects, plain text in a measure and tuplets leave it
// empty.
TEST_F(TextBearingGripsTest, InvalidateAreaGrowsBy128AndTwinsBracketsAndNoteMarks)
{
    struct Case
    {
        const char* name;
        std::uint32_t type;
        Owner owner;
        bool twin;
    } cases[] = {
        {"a text line on its page", ObjectType::TextLine, Owner::Page, false},
        {"a text block in a measure", ObjectType::Text, Owner::Measure, false},
        {"a measure end", ObjectType::MeasureEnd, Owner::Measure, true},
        {"a repeat ending", ObjectType::RepeatEnding, Owner::Measure, true},
        {"an octave line", ObjectType::OctaveLine, Owner::Measure, true},
        {"a tuplet is no bracket line here", ObjectType::Tuplet, Owner::Measure, false},
        {"a text on a note", ObjectType::Text, Owner::Note, true},
        {"a lyric", ObjectType::Lyric, Owner::Note, true},
    };
    const win::RECT r{10, 20, 30, 40};
    // Each side moves out by 128, so 10, 20, 30, 40 becomes -118, -108, 158, 168.
    const std::vector<int> grown{10 - 128, 20 - 128, 30 + 128, 40 + 128};
    // With the lyric display switch on a lyric's area spans the page's
    // music (the lyric tests show that); here it is off.
    view->lyricConnectors = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPending();
        // Make runs after ClearPending, so the exact match below also shows that creating and
        // attaching the object leaves no other area pending.
        TextBearingObject* object = Make(c.type, c.owner);
        ASSERT_NE(nullptr, object);
        object->InvalidateArea(view.get(), &r);
        EXPECT_EQ(grown, V(view->pendingInvalid));
        if (c.twin)
            EXPECT_EQ(grown, V(view->pendingTwin));
        else
            EXPECT_TRUE(IsEmptyBounds(view->pendingTwin));
    }
}

TEST_F(TextBearingGripsTest, NothingIsInvalidatedWhileSuspendedOrWhileThePlayerRecords)
{
    // An object on a note would normally fill both rectangles, so both being empty proves that the
    // switches stop the whole call.
    TextBearingObject* object = Make(ObjectType::Text, Owner::Note);
    ASSERT_NE(nullptr, object);
    const win::RECT r{10, 20, 30, 40};
    struct Case
    {
        const char* name;
        std::uint8_t suspended;
        std::uint8_t recording;
    } cases[] = {{"suspended", 1, 0}, {"recording", 0, 1}, {"both", 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPending();
        gInvalidationSuspended = c.suspended;
        gPlayer.recording = c.recording;
        object->InvalidateArea(view.get(), &r);
        // The root class keeps the same rule.
        object->ScoreObject::InvalidateArea(view.get(), &r);
        EXPECT_TRUE(IsEmptyBounds(view->pendingInvalid));
        EXPECT_TRUE(IsEmptyBounds(view->pendingTwin));
    }
    gInvalidationSuspended = 0;
    gPlayer.recording = 0;
    // With both switches off, a null rectangle still invalidates nothing.
    object->InvalidateArea(view.get(), nullptr);
    EXPECT_TRUE(IsEmptyBounds(view->pendingInvalid));
    object->ScoreObject::InvalidateArea(view.get(), &r);
    EXPECT_EQ(std::vector<int>({-118, -108, 158, 168}), V(view->pendingInvalid));
    EXPECT_TRUE(IsEmptyBounds(view->pendingTwin)) << "the root class twins nothing";
}

TEST_F(TextBearingGripsTest, RefreshingAGripInvalidatesItsAnchorRectangleInsteadOfDrawing)
{
    TextBearingObject* object = Make(ObjectType::TextLine, Owner::Page);
    ASSERT_NE(nullptr, object);
    SelectionGrip* grip = object->MakeGrips(view.get());
    ASSERT_NE(nullptr, grip);
    // Comes after MakeGrips, so whatever making the grip left pending cannot pass for the work of
    // RefreshGrip.
    ClearPending();
    Clear(kWhite);
    const win::test::Image before = Pixels();
    object->RefreshGrip(grip, 0);
    EXPECT_EQ(before, Pixels());
    const win::RECT a = grip->anchorRect;
    EXPECT_EQ(std::vector<int>({a.left - 128, a.top - 128, a.right + 128, a.bottom + 128}),
              V(view->pendingInvalid));
}

TEST_F(TextBearingGripsTest, TheGripCoversWhatIsDrawnAndStandsAtTheAnchor)
{
    TextBearingObject* object = Make(ObjectType::TextLine, Owner::Page, "HHH", {100, 60});
    ASSERT_NE(nullptr, object);
    SelectionGrip* grip = object->MakeGrips(view.get());
    ASSERT_NE(nullptr, grip);
    EXPECT_EQ(0, grip->kind);
    EXPECT_EQ(kTextGripMarker, grip->typeOverride);
    EXPECT_EQ(object, grip->object);
    EXPECT_EQ(view.get(), grip->View());
    // The exact comparison also catches any extra flag set on a fresh grip.
    EXPECT_EQ(kGripInitialised | kGripViewAppliesDrag | kGripDragAnchor, grip->flags);
    EXPECT_EQ(100, grip->point.x);
    EXPECT_EQ(60, grip->point.y);
    EXPECT_EQ(100, grip->pagePoint.x);
    // The bounds are what drawing measures: centred on the point, reaching
    // above the baseline.
    win::RECT measured{100, 60, 101, 61};
    object->DrawWithBounds(view.get(), &measured);
    EXPECT_EQ(V(measured), V(grip->bounds));
    EXPECT_EQ(V(measured), V(grip->anchorRect));
    EXPECT_EQ(V(measured), V(grip->textRect));
    EXPECT_LT(grip->bounds.left, 90);
    EXPECT_GT(grip->bounds.right, 110);
    EXPECT_LT(grip->bounds.top, 40);
    EXPECT_EQ(view->pool.Owns(grip), true);

    // A hidden object keeps the one-unit rectangle at its anchor.
    object->flags |= TextBearingObject::kHidden;
    SelectionGrip* hidden = object->MakeGrips(view.get());
    ASSERT_NE(nullptr, hidden);
    EXPECT_EQ(std::vector<int>({100, 60, 101, 61}), V(hidden->bounds));
    // With hidden objects shown, the same object gets its full text bounds again although kHidden
    // is still set.
    gShowHidden = 1;
    SelectionGrip* shown = object->MakeGrips(view.get());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(V(measured), V(shown->bounds));
}

namespace
{
// Message box handler that stores the text in the vector passed as context and answers OK, so the
// test never waits for a user.
int RecordGripBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}
} // namespace

// With the view's pool exhausted no grip is made and the user is told.
TEST_F(TextBearingGripsTest, AnExhaustedViewPoolMakesNoGripAndSaysSo)
{
    TextBearingObject* object = Make(ObjectType::TextLine, Owner::Page);
    ASSERT_NE(nullptr, object);
    const auto heap = MemoryPool::heapAllocator;
    // Stops the pool from obtaining further heap memory, so that the loop below can use it up.
    MemoryPool::heapAllocator = [](std::size_t, std::size_t) -> void* { return nullptr; };
    std::vector<void*> filler;
    // Takes chunks of exactly a grip's size until one fails; smaller remnants may be left, but no
    // grip fits in them. The upper limit only keeps the loop finite.
    for (int i = 0; i < 1 << 20; ++i)
    {
        void* chunk = view->pool.Alloc(static_cast<std::ptrdiff_t>(sizeof(SelectionGrip)));
        if (!chunk)
            break;
        filler.push_back(chunk);
    }
    std::vector<std::string> boxes;
    win::SetMessageBoxHandler(RecordGripBox, &boxes);
    SelectionGrip* grip = object->MakeGrips(view.get());
    // Handler, allocator and pool chunks are all put back before the first check, because a
    // failing ASSERT would leave the function and keep the broken state.
    win::SetMessageBoxHandler(nullptr, nullptr);
    MemoryPool::heapAllocator = heap;
    for (void* chunk : filler)
        view->pool.Free(chunk);
    EXPECT_EQ(nullptr, grip);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Resource memory is low."), std::string::npos) << boxes[0];
}

// Dragging changes the grip at once but leaves the object's anchor alone. For a mark on a note it
// also sets kFlipped, which here records a move by hand.
TEST_F(TextBearingGripsTest, DraggingMovesGripBoundsAndAnchorAndMarksHandMovedNoteMarks)
{
    struct Case
    {
        const char* name;
        Owner owner;
        bool handMoved;
    } cases[] = {
        {"on the page", Owner::Page, false},
        {"in a measure", Owner::Measure, false},
        {"on a note", Owner::Note, true},
    };
    const win::POINT delta{17, -9};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBearingObject* object = Make(ObjectType::Text, c.owner);
        ASSERT_NE(nullptr, object);
        // Shifted by 17 and -9, this area becomes 27, 11, 67, 31, and the point 30, 35 becomes 47,
        // 26.
        const win::RECT area{10, 20, 50, 40};
        SelectionGrip* grip = ConstructRectGripQuiet(view.get(), 0, object, &area);
        ASSERT_NE(nullptr, grip);
        grip->point = {30, 35};
        grip->pagePoint = grip->point;
        grip->bounds = area;
        grip->anchorRect = area;
        const win::RECT hit = grip->hitRect;
        const std::uint16_t before = object->flags;
        const AnchoredPosition anchor = object->anchor;
        // The same grip is passed as focus and as active handle. Its rectangles must still move by
        // one delta and not by two.
        object->DragGrip(grip, grip, &delta);
        EXPECT_EQ(47, grip->point.x);
        EXPECT_EQ(26, grip->point.y);
        EXPECT_EQ(47, grip->pagePoint.x);
        EXPECT_EQ(std::vector<int>({27, 11, 67, 31}), V(grip->bounds));
        EXPECT_EQ(std::vector<int>({27, 11, 67, 31}), V(grip->anchorRect));
        EXPECT_EQ(std::vector<int>({hit.left + 17, hit.top - 9, hit.right + 17, hit.bottom - 9}),
                  V(grip->hitRect));
        EXPECT_NE(0, grip->flags & kGripRedrawMark);
        EXPECT_EQ(c.handMoved, (object->flags & TextBearingObject::kFlipped) != 0);
        EXPECT_EQ(before, object->flags & ~TextBearingObject::kFlipped) << "no other flag moves";
        EXPECT_EQ(0, std::memcmp(&anchor, &object->anchor, sizeof anchor))
            << "the anchor itself waits for the drop";
    }
}

// With two different grips the work is split: bounds and anchorRect move on the focus grip,
// hitRect moves on the active one, and both are marked for redrawing.
TEST_F(TextBearingGripsTest, TheFocusChainMovesOnceWhenAnotherHandleIsDragged)
{
    TextBearingObject* object = Make(ObjectType::Text, Owner::Page);
    ASSERT_NE(nullptr, object);
    const win::RECT area{0, 0, 10, 10};
    SelectionGrip* focus = ConstructRectGripQuiet(view.get(), 0, object, &area);
    SelectionGrip* active = ConstructRectGripQuiet(view.get(), 0, object, &area);
    ASSERT_NE(nullptr, focus);
    ASSERT_NE(nullptr, active);
    const win::RECT hit = focus->hitRect;
    focus->bounds = area;
    focus->anchorRect = area;
    const win::POINT delta{5, 5};
    object->DragGrip(focus, active, &delta);
    EXPECT_EQ(std::vector<int>({5, 5, 15, 15}), V(focus->bounds));
    EXPECT_EQ(std::vector<int>({5, 5, 15, 15}), V(focus->anchorRect));
    EXPECT_EQ(V(hit), V(focus->hitRect)) << "only the active grip moves";
    EXPECT_EQ(std::vector<int>({hit.left + 5, hit.top + 5, hit.right + 5, hit.bottom + 5}),
              V(active->hitRect));
    EXPECT_NE(0, focus->flags & kGripRedrawMark);
    EXPECT_NE(0, active->flags & kGripRedrawMark);
}

// Drawing the image a second time over the same pixels restores them, so erasing needs no saved
// background. This holds as long as both calls use the same grip at the same place.
TEST_F(TextBearingGripsTest, TheDragImageAtTheGripComesAndGoesWithTheSameCall)
{
    TextBearingObject* object = Make(ObjectType::TextLine, Owner::Page, "HHH", {100, 60});
    ASSERT_NE(nullptr, object);
    SelectionGrip* grip = object->MakeGrips(view.get());
    ASSERT_NE(nullptr, grip);
    Clear(kWhite);
    const win::test::Image blank = Pixels();
    object->DrawDragImage(reinterpret_cast<ObjectValue>(grip), 0);
    EXPECT_NE(blank, Pixels());
    object->EraseDragImage(reinterpret_cast<ObjectValue>(grip), 0);
    EXPECT_EQ(blank, Pixels());
    // Outside what the view shows nothing is drawn.
    view->visibleArea = {0, 0, 50, 30};
    EXPECT_EQ(1, TextBearingDragImage(object, grip));
    EXPECT_EQ(blank, Pixels());
}
