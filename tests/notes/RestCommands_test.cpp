// A rest's grip and the commands of its menu that reach other code: the
// space worker, the size of the selected notes and Move Voice.
#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/UndoRecord.h"
#include "notes/MoveVoiceDialog.h"
#include "notes/NoteObject.h"
#include "notes/RestDrawing.h"
#include "notes/RestObject.h"
#include "render/GlyphMetrics.h"
#include "render/SelectionGrip.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/ViewFixture.h"
#include "view/MarqueeSelection.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The value code that Note gives its notes and that most rests here use; it goes with the length
// kQuarter.
constexpr std::uint8_t kQuarterCode = 10;
// Ticks in one quarter. Beat n starts at (n - 1) * kQuarter, so a rest on beat 2 has tick 1024 and
// the third beat runs from 2048 to 3072.
constexpr int kQuarter = 1024;
// SetUp writes this into the rest glyphs, so a grip's expected sides follow from the anchor alone
// and not from an installed font.
constexpr int kHalfWidth = 150;

// Works on one cell, staff 1 in the first measure, whose voices the tests fill directly. Loops
// that build new music for each case empty the cell with DeleteVoices at the end, since objects
// left over would sit in front of the next case's.
class RestCommandsTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        win::test::ResetWindowing();
        // A fatal failure inside a helper ends just that helper. The macro makes SetUp stop as
        // well, before it follows the document's pointers.
        ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
        measure = document->firstPage.firstSystem->firstMeasure;
        cell = document->StaffAt(1)->MeasureAt(measure);
        ASSERT_NE(cell, nullptr);
        // GripOn takes its locator from the view's location, so the view has to stand at the cell
        // before a grip is made.
        SetViewLocation(view, 1, measure);
        // Rest glyphs of a known half width.
        for (int code = 4; code <= 13; ++code)
            MusicFontOfDocument(document)->glyphs[RestGlyph(code)].halfWidth = kHalfWidth;
    }
    void TearDown() override
    {
        // The marquee rectangle and the key states are global and would carry over into the next
        // test. The undo history goes before the base fixture tears down, while the document can
        // still be used.
        gMarqueeRect = {};
        win::test::KeyUp(win::VK_CONTROL);
        win::test::ResetWindowing();
        ScoreDocument::ClearUndoHistory(document);
        ViewFixture::TearDown();
    }

    NoteObject* Note(int voice, int tick, int position)
    {
        NoteSpec spec{static_cast<std::uint16_t>(tick), kQuarterCode};
        spec.position = static_cast<std::int8_t>(position);
        return AppendNote(document, cell, voice, spec);
    }
    // Links a rest behind the last object of the voice without looking at ticks, so callers must
    // add objects in rising time order. Gives null when the voice has no list or the allocation
    // fails.
    RestObject* Rest(int voice, int tick, int code, int position)
    {
        ObjectList* list = cell->VoiceList(voice);
        RestObject* rest = document->NewObject<RestObject>();
        if (!list || !rest)
            return nullptr;
        rest->tick = static_cast<std::uint16_t>(tick);
        rest->durationCode = static_cast<std::uint8_t>(code);
        rest->staffPosition = rest->otherStaffPosition = static_cast<std::int8_t>(position);
        InsertChainAfter(LastInChain(list), rest);
        return rest;
    }
    // A grip on the stack that no pool owns, so it must not be freed. Its points stay zero until a
    // test sets them; a drag needs pagePoint set before BeginDrag.
    SelectionGrip GripOn(RestObject* rest)
    {
        SelectionGrip grip{};
        ObjectLocator::AtViewLocation(&grip.locator, view);
        grip.locator.view = view;
        grip.object = rest;
        return grip;
    }
    // Counts by walking the chain. Tests compare the count before and after a command, so steps
    // left from earlier cases do no harm.
    int UndoSteps() const
    {
        int n = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++n;
        return n;
    }
    // Codes of the record at the head of the chain, which the tests take for the step just made.
    // With no record the vector is empty, so a comparison fails instead of reading through null.
    std::vector<int> Codes() const
    {
        const UndoRecord* r = document->pool->undoChain;
        return r ? std::vector<int>{r->code1, r->code2, r->code3} : std::vector<int>{};
    }
    // Horizontal distance between two ticks as the column maps them, so spacing can be measured
    // without drawing.
    int Room(int from, int to) const { return cell->column->TickToX(to) - cell->column->TickToX(from); }
    // The room of the quarter from the tick, as a share of the third beat's.
    double Share(int from) const
    {
        // Dividing by the third beat, which lies beyond both stretches next to the rest, cancels a
        // rescaling of the whole measure: rooms of 300 and 200 give 1.5, and so do 600 and 400.
        return static_cast<double>(Room(from, from + kQuarter)) / Room(2 * kQuarter, 3 * kQuarter);
    }
    // Notes on beats 1, 3 and 4 around a quarter rest on beat 2, with the
    // view at their measure; the rest.
    RestObject* RestOnTheSecondBeat()
    {
        // Added in the order of ticks 0, 1024, 2048 and 3072, because the rest is linked at the
        // end of the voice as it stands at that moment.
        Note(0, 0, -4);
        RestObject* rest = Rest(0, kQuarter, kQuarterCode, -4);
        Note(0, 2 * kQuarter, -4);
        Note(0, 3 * kQuarter, -4);
        SetViewLocation(view, 1, measure);
        return rest;
    }

    int measure = 0;
    StaffMeasure* cell = nullptr;
};

// The box is the anchor widened by half the glyph's width and by the extents of the value code.
// For code 10 it runs from 205 above the anchor to 182 below, 387 high and 300 wide; for codes 11
// to 13 it ends at the anchor.
TEST_F(RestCommandsTest, TheGripCoversTheRestsGlyphFromItsExtents)
{
    // Layout units above and below the anchor per value code.
    struct Case
    {
        int code, above, below;
    } const cases[] = {
        {4, 680, 197}, {5, 552, 197}, {6, 424, 197}, {7, 296, 197}, {8, 165, 197},
        {9, 40, 196},  {10, 205, 182}, {11, 64, 0},  {12, 128, 0},  {13, 128, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        RestObject* rest = Rest(0, 0, c.code, -4);
        ASSERT_NE(rest, nullptr);
        win::POINT anchor{};
        ASSERT_EQ(rest->AnchorPoint(view, &anchor), 1);
        const int half = kHalfWidth;
        SelectionGrip* grip = rest->MakeGrips(view);
        ASSERT_NE(grip, nullptr);
        EXPECT_EQ(grip->object, rest);
        EXPECT_EQ(grip->next, nullptr) << "one grip";
        EXPECT_EQ(grip->anchorRect.left, anchor.x - half);
        EXPECT_EQ(grip->anchorRect.right, anchor.x + half);
        EXPECT_EQ(grip->anchorRect.top, anchor.y - c.above);
        EXPECT_EQ(grip->anchorRect.bottom, anchor.y + c.below);
        // Each bit of the mask must be set; other bits may be set too.
        EXPECT_EQ(grip->flags & kRestGripFlags, kRestGripFlags);
        EXPECT_EQ(grip->point.x, anchor.x);
        EXPECT_EQ(grip->point.y, anchor.y);
        EXPECT_EQ(grip->pagePoint.x, anchor.x);
        EXPECT_EQ(grip->pagePoint.y, anchor.y);
        // MakeGrips hands over a grip from the view's pool, and the caller has to give it back.
        view->pool.Free(grip);
        cell->DeleteVoices(view);
    }
}

TEST_F(RestCommandsTest, ARestWithoutRoomForItsGripBeeps)
{
    RestObject* rest = Rest(0, 0, kQuarterCode, -4);
    ASSERT_NE(rest, nullptr);
    // Use up the view's pool with no heap to grow it.
    const MemoryPool::HeapAllocator saved = MemoryPool::heapAllocator;
    // The allocator is shared by all pools, so it is put back before the blocks are freed and
    // before anything is checked.
    MemoryPool::heapAllocator = [](std::size_t, std::size_t) -> void* { return nullptr; };
    std::vector<void*> taken;
    // Takes blocks of 65536 bytes until the pool refuses, then halves the size down to 8, so that
    // no gap large enough for a grip remains. The vector grows on the ordinary heap and is not
    // affected.
    for (std::ptrdiff_t size = 1 << 16; size >= 8; size /= 2)
        while (void* block = view->pool.Alloc(size))
            taken.push_back(block);
    // Discards beeps recorded earlier, so the count below belongs to MakeGrips.
    win::test::TakeBeeps();
    SelectionGrip* grip = rest->MakeGrips(view);
    const std::vector<win::UINT> beeps = win::test::TakeBeeps();
    MemoryPool::heapAllocator = saved;
    for (void* block : taken)
        view->pool.Free(block);
    EXPECT_EQ(grip, nullptr);
    EXPECT_EQ(beeps.size(), 1u);
}

TEST_F(RestCommandsTest, SpaceCommandsMoveTheRestsBeatInOneUndoStep)
{
    // The rest's beat moves against its neighbours: the room before it
    // grows against the room after it when it moves later. The pointer's
    // side of the anchor picks the stretch that changes; the other keeps
    // its share of the measure.
    struct Case
    {
        // A pointer exactly on the anchor counts as left of it: the second case expects the
        // stretch before the rest to change.
        const char* name;
        std::uint32_t command;
        int mouseDx; // from the rest's anchor
        bool later;
        bool stretchAfter;
    } const cases[] = {
        {"later, pointer right", RestObject::kCommandSpaceLater, 40, true, true},
        {"later, pointer on the anchor", RestObject::kCommandSpaceLater, 0, true, false},
        {"earlier, pointer left", RestObject::kCommandSpaceEarlier, -40, false, false},
        {"earlier, pointer right", RestObject::kCommandSpaceEarlier, 40, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RestObject* rest = RestOnTheSecondBeat();
        win::POINT anchor{};
        ASSERT_EQ(rest->AnchorPoint(view, &anchor), 1);
        view->mousePoint = {anchor.x + c.mouseDx, anchor.y};
        const double before = Share(0);
        const double after = Share(kQuarter);
        const int steps = UndoSteps();
        const std::int32_t changes = document->pool->changeCount;
        SelectionGrip grip = GripOn(rest);
        EXPECT_EQ(rest->OnCommand(&grip, nullptr, c.command, 0), 1);
        // Room before the rest against room after it. From shares of 1.0 and 1.0, moving later
        // gives 1.2 / 1.0 = 1.2 if the first stretch grows, or 1.0 / 0.8 = 1.25 if the second
        // shrinks, so one comparison covers both sides.
        const double moved = Share(0) / Share(kQuarter);
        if (c.later)
            EXPECT_GT(moved, before / after);
        else
            EXPECT_LT(moved, before / after);
        if (c.stretchAfter)
            EXPECT_NEAR(Share(0), before, 0.01) << "the room before keeps its share";
        else
            EXPECT_NEAR(Share(kQuarter), after, 0.01) << "the room after keeps its share";
        EXPECT_EQ(rest->tick, kQuarter) << "time values stay";
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_EQ(Codes(), (std::vector<int>{1, ObjectType::Rest, 7}));
        EXPECT_NE(document->pool->changeCount, changes) << "document changed";
        // The next case builds its own four beats, so the old ones must go; the undo steps stay,
        // which is why steps is read anew in each case.
        cell->DeleteVoices(view);
    }
}

TEST_F(RestCommandsTest, AnAltDragSidewaysMovesTheRestInTimeOnTheSideItWasGrabbed)
{
    // As the space commands: a drag to the right moves the rest later; the
    // side of the anchor it was grabbed on picks the stretch that changes.
    struct Case
    {
        // The side is that of the grab, not of the release: grabbed at -10 and pulled 40 to the
        // right, the pointer is asked to end at +30, past the anchor, yet the stretch before the
        // rest is the one that changes.
        const char* name;
        int grabDx; // from the rest's anchor
        bool stretchAfter;
    } const cases[] = {{"grabbed left", -10, false}, {"grabbed right", 10, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RestObject* rest = RestOnTheSecondBeat();
        win::POINT anchor{};
        ASSERT_EQ(rest->AnchorPoint(view, &anchor), 1);
        const double before = Share(0);
        const double after = Share(kQuarter);
        SelectionGrip grip = GripOn(rest);
        grip.pagePoint = {anchor.x + c.grabDx, anchor.y};
        // The order of a real drag: BeginDrag sees the grab point, ConstrainDrag may adjust the
        // new point, and DropAt reads the result from pagePoint.
        rest->BeginDrag(&grip);
        win::POINT moved{grip.pagePoint.x + 40, grip.pagePoint.y};
        rest->ConstrainDrag(&grip, &moved);
        grip.pagePoint = moved;
        // Alt has to be down while DropAt runs and is released before the checks, so that a failed
        // check cannot leave it pressed.
        win::test::KeyDown(win::VK_MENU);
        const int dropped = rest->DropAt(&grip, 0);
        win::test::KeyUp(win::VK_MENU);
        EXPECT_EQ(dropped, 1);
        EXPECT_GT(Share(0) / Share(kQuarter), before / after) << "the rest moved later";
        if (c.stretchAfter)
            EXPECT_NEAR(Share(0), before, 0.01) << "the room before keeps its share";
        else
            EXPECT_NEAR(Share(kQuarter), after, 0.01) << "the room after keeps its share";
        EXPECT_EQ(rest->tick, kQuarter) << "time values stay";
        EXPECT_EQ(rest->nudge, 0) << "not nudged";
        cell->DeleteVoices(view);
    }
}

TEST_F(RestCommandsTest, SizeCommandsSizeTheSelectedNotesInOneUndoStep)
{
    NoteObject* a = Note(0, 0, -4);
    RestObject* rest = Rest(0, kQuarter, kQuarterCode, -4);
    NoteObject* b = Note(0, 2 * kQuarter, -2);
    ASSERT_TRUE(a && rest && b);
    // With the whole page chosen and a rectangle reaching 40000 units each way, both notes and the
    // rest are selected.
    view->ownMarquee.wholePage = 1;
    gMarqueeRect = {-40000, -40000, 40000, 40000};
    struct Case
    {
        // Sizes carry over from case to case. Normal size comes last, so it has to bring the notes
        // back from 2 to 0.
        std::uint32_t command;
        int size;
    } const cases[] = {
        {RestObject::kCommandPetiteSize, 1},
        {RestObject::kCommandCueSize, 2},
        {RestObject::kCommandNormalSize, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        SetViewLocation(view, 1, measure);
        const int steps = UndoSteps();
        SelectionGrip grip = GripOn(rest);
        EXPECT_EQ(rest->OnCommand(&grip, nullptr, c.command, 0), 1);
        EXPECT_EQ(a->size, c.size);
        EXPECT_EQ(b->size, c.size);
        EXPECT_EQ(rest->size, 0) << "only notes take a size";
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_EQ(Codes(), (std::vector<int>{18, 0, 5}));
    }
}

TEST_F(RestCommandsTest, MoveVoiceIsReachedFromARest)
{
    RestObject* rest = Rest(0, 0, kQuarterCode, -4);
    Note(0, kQuarter, -4);
    ASSERT_NE(rest, nullptr);
    // With no active grip, the command has just the grip passed to it and the view to work from.
    view->activeGrip = nullptr;
    // The steps are queued before the command, because OnCommand does not return until the dialog
    // has closed. The first picks the third voice, index 2; the second confirms with OK.
    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog)
         {
             win::SetFocus(win::GetDlgItem(dialog, kMoveVoiceToFirst + 2));
             win::test::KeyPress(win::VK_SPACE);
         },
         [](win::HWND dialog)
         {
             win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
             win::test::KeyPress(win::VK_RETURN);
         }});
    SelectionGrip grip = GripOn(rest);
    EXPECT_EQ(rest->OnCommand(&grip, nullptr, kCommandMoveVoice, 0), 1);
    EXPECT_EQ(dialog_script::gNextStep, dialog_script::gSteps.size()) << "the dialog ran";
    // Voice 0 is empty afterwards, so the note on beat 2 moved along with the rest.
    EXPECT_EQ(cell->FirstInVoice(0), nullptr);
    EXPECT_EQ(cell->FirstInVoice(2), rest);
}

} // namespace

namespace
{
TEST_F(RestCommandsTest, ALongRestsGripFollowsItsEvenPlace)
{
    struct Case
    {
        int code;
        int dy;
        int position;
    } const cases[] = {{11, 128, -2}, {12, -128, -6}, {12, 64, -2}};
    // One staff position is 64 units and positions grow downwards. From -4, 128 down gives -2 and
    // 128 up gives -6. In the last case 64 down would be -3, an odd place, and the rest settles on
    // -2.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        RestObject* rest = Rest(0, 0, c.code, -4);
        ASSERT_NE(rest, nullptr);
        win::POINT anchor{};
        ASSERT_EQ(rest->AnchorPoint(view, &anchor), 1);
        SelectionGrip grip = GripOn(rest);
        grip.pagePoint = anchor;
        rest->BeginDrag(&grip);
        win::POINT moved{anchor.x, anchor.y + c.dy};
        rest->ConstrainDrag(&grip, &moved);
        grip.pagePoint = moved;
        EXPECT_EQ(rest->DropAt(&grip, 0), 1);
        EXPECT_EQ(rest->staffPosition, c.position);
        win::POINT now{};
        ASSERT_EQ(rest->AnchorPoint(view, &now), 1);
        // The grip must take the place the rest settled on, not the one the pointer reached: in
        // the last case that is 128 units below the start, although the drag covered 64.
        EXPECT_EQ(grip.point.x, now.x);
        EXPECT_EQ(grip.point.y, now.y);
        EXPECT_EQ(grip.pagePoint.y, now.y);
        cell->DeleteVoices(view);
    }
}
} // namespace
