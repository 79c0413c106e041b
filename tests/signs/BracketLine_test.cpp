// The bracket line: its corners for staff- and note-anchored owners at
// every staff size and back, its file block, the dragging of its handles
// and its span over measure edits.
#include "model/FileIO.h"
#include "model/Staff.h"
#include "notes/TupletObject.h"
#include "render/SelectionGrip.h"
#include "signs/BracketLine.h"
#include "tests/notes/NotesFixture.h"
#include "win/messages.h"
#include "win/input.h"
#include "notes/NoteServices.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <climits>

namespace
{

class BracketLineTest : public NotesFixture
{
  protected:
    // Creates a tuplet and hangs it on the note as a mark. Returns null when either the creation
    // or the insertion fails, so callers assert on the result before they touch the bracket.
    TupletObject* TupletOn(TimedObject* note)
    {
        auto* tuplet = static_cast<TupletObject*>(document->CreateObject(ObjectType::Tuplet));
        EXPECT_NE(nullptr, tuplet);
        if (tuplet && !InsertUniqueMark(note, document, tuplet))
            return nullptr;
        return tuplet;
    }
    // The staff keeps its size in one byte, so percent has to stay within 0 to 255. The corner
    // test expects size 0 to draw like 100.
    void SetSize(int percent)
    {
        view->location.staff->sizePercent = static_cast<std::uint8_t>(percent);
    }
};

// Each case is run at three sizes as a round trip: fields to corners, corners back to fields, and
// fields to corners once more. The main line runs from p1 to p2, with p0 and p3 as the free ends
// of the hooks.
TEST_F(BracketLineTest, CornersAtEveryStaffSizeStoreBackToTheSameFields)
{
    NoteObject* note = Note(0, 1024, 10, 0);
    ASSERT_NE(nullptr, note);
    TupletObject* tuplet = TupletOn(note);
    ASSERT_NE(nullptr, tuplet);
    struct Case
    {
        const char* name;
        bool noteAnchored;
        AnchoredPosition start, end;
        bool vertical;
    };
    const Case cases[] = {
        {"staff, horizontal", false, {0, 0, 0, -256}, {0, 2048, 0, -256}, false},
        {"staff, vertical", false, {0, 512, 0, -256}, {0, 512, 0, 256}, true},
        {"note, horizontal", true, {0, 0, 0, -512}, {0, 1024, 0, -384}, false},
        {"note, vertical", true, {0, 0, 40, -512}, {0, 0, 40, 128}, true},
    };
    for (const Case& c : cases)
        for (int size : {0, 50, 100})
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
            SetSize(size);
            BracketLine& line = tuplet->bracket;
            line.start = c.start;
            line.end = c.end;
            line.startHook = 128;
            line.endHook = -128;
            // The owner chooses the anchoring: null measures the corners from the staff, the
            // tuplet measures them from its note.
            ScoreObject* owner = c.noteAnchored ? static_cast<ScoreObject*>(tuplet) : nullptr;
            BracketCorners k;
            line.ComputeCorners(view.get(), owner, &k);
            // Hooks shrink with the staff: 128 is drawn as 64 at size 50, and as 128 at sizes 100
            // and 0.
            const int drawn = size ? 128 * size / 100 : 128;
            EXPECT_EQ(c.vertical, k.p1.x == k.p2.x);
            if (c.vertical)
            {
                // On a vertical line the hooks run sideways. The start hook of 128 puts p0 to the
                // right of p1, and the end hook of -128 puts p3 to the left of p2.
                EXPECT_EQ(drawn, k.p0.x - k.p1.x);
                EXPECT_EQ(-drawn, k.p3.x - k.p2.x);
                EXPECT_EQ(k.p1.y, k.p0.y);
            }
            else
            {
                // On a horizontal line the same signs act on y, which grows downwards: p0 lies
                // below p1 and p3 above p2.
                EXPECT_EQ(drawn, k.p0.y - k.p1.y);
                EXPECT_EQ(-drawn, k.p3.y - k.p2.y);
                EXPECT_LT(k.p1.x, k.p2.x);
            }
            if (c.noteAnchored)
            {
                win::POINT n{};
                NotePosition(note, view.get(), &n);
                // The offset from the note scales like the hooks: -512 at size 50 puts p1 256
                // above the note.
                const int scaled = size ? c.start.dy * size / 100 : c.start.dy;
                EXPECT_EQ(n.y + scaled, k.p1.y);
                // A tuplet's own middle point lies a third of the way along.
                EXPECT_EQ(k.p1.x + (k.p2.x - k.p1.x) / 3, k.m.x);
            }
            else
            {
                // Without a tuplet as owner the middle point is halfway between p1 and p2.
                EXPECT_EQ((k.p1.x + k.p2.x) >> 1, k.m.x);
            }
            // The hooks are cleared first, so the 128 and -128 checked below can only come from
            // StoreCorners. At size 50 it has to turn a drawn length of 64 back into 128.
            line.startHook = line.endHook = 0;
            line.StoreCorners(view.get(), owner, &k, 0, 0);
            EXPECT_EQ(128, line.startHook);
            EXPECT_EQ(-128, line.endHook);
            BracketCorners again;
            // Computing again from the stored fields must give the same hook ends; an error in the
            // stored values would move them.
            line.ComputeCorners(view.get(), owner, &again);
            EXPECT_EQ(k.p0.x, again.p0.x);
            EXPECT_EQ(k.p0.y, again.p0.y);
            EXPECT_EQ(k.p3.x, again.p3.x);
            EXPECT_EQ(k.p3.y, again.p3.y);
            if (c.noteAnchored)
            {
                // The fields themselves are compared only for the note-anchored cases; the
                // staff-anchored ones are judged by their corners alone.
                EXPECT_EQ(c.start.dy, line.start.dy);
                EXPECT_EQ(c.end.dy, line.end.dy);
                EXPECT_EQ(c.end.tick, line.end.tick);
            }
        }
}

TEST_F(BracketLineTest, NoteAnchoredStoreKeepsTicksRelativeAndClampsFarDrags)
{
    NoteObject* note = Note(0, 1024, 10, 0);
    TupletObject* tuplet = TupletOn(note);
    ASSERT_NE(nullptr, tuplet);
    BracketLine& line = tuplet->bracket;
    line.start = {0, 0, 0, -512};
    line.end = {0, 1024, 0, -512};
    BracketCorners k;
    line.ComputeCorners(view.get(), tuplet, &k);
    // An end dragged before the start stores an end offset of 0.
    std::swap(k.p1.x, k.p2.x);
    // The free ends take the x of the swapped corners, so the hooks stay upright and only the
    // direction of the main line is reversed.
    k.p0.x = k.p1.x;
    k.p3.x = k.p2.x;
    line.StoreCorners(view.get(), tuplet, &k, 0, 0);
    EXPECT_EQ(0, line.end.tick);
    EXPECT_EQ(0, line.start.word0);
    // Hooks and offsets from points far off the page stay on their side.
    line.start = {0, 0, 0, -512};
    line.end = {0, 1024, 0, -512};
    line.ComputeCorners(view.get(), tuplet, &k);
    // Distances this large do not fit the 16-bit fields. Simply cutting 1000000 to 16 bits would
    // leave 16960, so the limits checked below show that the values are clamped.
    k.p0.y = k.p1.y + 1000000;
    k.p3.y = k.p2.y - 1000000;
    // Raising p1 after p0 was set from it makes the start hook 2000000 long, and also carries the
    // start offset past its lower limit.
    k.p1.y -= 1000000;
    line.StoreCorners(view.get(), tuplet, &k, 0, 0);
    EXPECT_EQ(INT16_MAX, line.startHook);
    EXPECT_EQ(INT16_MIN, line.endHook);
    EXPECT_EQ(INT16_MIN, line.start.dy);
}

TEST_F(BracketLineTest, TheFileBlockIsTwentyTwoBytesAndShortReadsFail)
{
    // The values differ from each other, and some are negative or above 255, so swapped fields, a
    // lost sign or a lost high byte would show in the comparison.
    TupletBracket line;
    line.start = {1, 2, -3, 4};
    line.end = {5, 600, 7, -8};
    line.startHook = -85;
    line.endHook = 300;
    line.lineWidth = 12;
    line.style = 0x11;
    ScoreFileWriter out;
    // Write returns the number of bytes it wrote, while Read returns non-zero for success and 0
    // when the block is incomplete.
    ASSERT_EQ(BracketLine::kBlockBytes, line.Write(&out));
    ASSERT_EQ(22u, out.bytes.size());
    TupletBracket back;
    ScoreFileReader in(out.bytes.data(), out.bytes.size());
    ASSERT_NE(0, back.Read(&in));
    std::uint8_t a[22];
    std::uint8_t b[22];
    // Both brackets are compared in their byte form, so padding inside the objects plays no part.
    line.ToBytes(a);
    back.ToBytes(b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    // One byte short of the block is already enough for Read to fail.
    ScoreFileReader shortIn(out.bytes.data(), 21);
    EXPECT_EQ(0, back.Read(&shortIn));
}

// A dragged handle takes the whole move. The other end of its hook follows as far as needed to
// keep the hook upright, and the far end follows in y so that the main line stays level. Ctrl
// stops only the far end from following.
TEST_F(BracketLineTest, MoveHandleLetsTheOtherCornersFollowUnlessControlIsDown)
{
    NoteObject* note = Note(0, 0, 10, 0);
    TupletObject* tuplet = TupletOn(note);
    ASSERT_NE(nullptr, tuplet);
    tuplet->bracket.start = {0, 0, 0, -512};
    tuplet->bracket.end = {0, 2048, 0, -512};
    tuplet->bracket.startHook = 85;
    tuplet->bracket.endHook = 85;
    struct Case
    {
        int handle;
        bool control;
        // Expected moves of handles 1 to 4 as multiples of (dx, dy).
        int moves[4][2];
    };
    // Take the first row with the delta of (30, 70): handle 1 moves by (30, 70), handle 2 by (30,
    // 0), handle 3 stays and handle 4 moves by (0, 70). With Ctrl, handle 4 stays as well.
    const Case cases[] = {
        {1, false, {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
        {1, true, {{1, 1}, {1, 0}, {0, 0}, {0, 0}}},
        {2, false, {{1, 1}, {1, 1}, {0, 1}, {0, 1}}},
        {2, true, {{1, 1}, {1, 1}, {0, 0}, {0, 0}}},
        {3, false, {{0, 1}, {0, 1}, {1, 1}, {1, 1}}},
        {3, true, {{0, 0}, {0, 0}, {1, 1}, {1, 1}}},
        {4, false, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
        {4, true, {{0, 0}, {0, 0}, {1, 0}, {1, 1}}},
    };
    // The two parts differ, so a move applied along the wrong axis would be noticed.
    const win::POINT delta{30, 70};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("handle " + std::to_string(c.handle) + (c.control ? " with Ctrl" : ""));
        win::RECT rect{};
        // Naming BracketLine in the call picks its own version, even where the tuplet's bracket
        // type has another. The grips are made anew from the bracket for each case.
        SelectionGrip* head = tuplet->bracket.BracketLine::MakeGrips(view.get(), tuplet, &rect);
        ASSERT_NE(nullptr, head);
        SelectionGrip* grips[6] = {};
        // Puts the chain into an array in which the index is the handle number: 1 to 4 are the
        // corners and 5 is the middle handle.
        ASSERT_EQ(6, CollectChainGrips(head, grips, 6));
        win::POINT before[6];
        for (int i = 0; i < 6; ++i)
            before[i] = grips[i]->point;
        if (c.control)
            win::test::KeyDown(win::VK_CONTROL);
        // Ctrl is read from the keyboard state during this call, so the key goes down just before
        // it and up right after; left down, it would change the cases that follow.
        tuplet->bracket.BracketLine::MoveHandle(head, grips[c.handle], &delta);
        if (c.control)
            win::test::KeyUp(win::VK_CONTROL);
        for (int i = 1; i <= 4; ++i)
        {
            SCOPED_TRACE("grip " + std::to_string(i));
            EXPECT_EQ(before[i].x + c.moves[i - 1][0] * delta.x, grips[i]->point.x);
            EXPECT_EQ(before[i].y + c.moves[i - 1][1] * delta.y, grips[i]->point.y);
        }
        // The middle handle sits halfway along the main line.
        EXPECT_EQ((grips[2]->point.x + grips[3]->point.x) / 2, grips[5]->point.x);
        EXPECT_EQ((grips[2]->point.y + grips[3]->point.y) / 2, grips[5]->point.y);
    }
}

// With handles 3 to 5 cut off, MoveHandle must still move the corners it can reach, and
// StoreCornersFromGrips must return 0 and leave the bracket's fields as they were.
TEST_F(BracketLineTest, AShortChainMovesWhatItHoldsAndStoresNothing)
{
    NoteObject* note = Note(0, 0, 10, 0);
    TupletObject* tuplet = TupletOn(note);
    ASSERT_NE(nullptr, tuplet);
    tuplet->bracket.start = {0, 0, 0, -512};
    tuplet->bracket.end = {0, 2048, 0, -512};
    win::RECT rect{};
    SelectionGrip* head = tuplet->bracket.BracketLine::MakeGrips(view.get(), tuplet, &rect);
    ASSERT_NE(nullptr, head);
    SelectionGrip* grips[6] = {};
    ASSERT_EQ(6, CollectChainGrips(head, grips, 6));
    // As after a failed allocation: the chain ends at handle 2.
    grips[2]->next = nullptr;
    const win::POINT delta{0, 50};
    const win::POINT p1 = grips[1]->point;
    tuplet->bracket.BracketLine::MoveHandle(head, grips[2], &delta);
    EXPECT_EQ(p1.y + 50, grips[1]->point.y);
    // A copy of the bracket's fields from before the store, to compare with afterwards.
    const BracketLine kept = tuplet->bracket;
    ObjectLocator locator;
    EXPECT_EQ(0, StoreCornersFromGrips(&tuplet->bracket, &locator, view.get(), tuplet, head, 0));
    EXPECT_EQ(kept.start.dy, tuplet->bracket.start.dy);
    EXPECT_EQ(kept.end.tick, tuplet->bracket.end.tick);
    // Joins the chain up again, so that the remaining grips can be reached from the head.
    grips[2]->next = grips[3];
}

// The span runs from measure base + a to base + b, and only b may change. In "delete across the
// end" it covers measures 1 to 3 and 3 to 6 are deleted: one of them lies inside, so 2 becomes 1.
// An insertion directly after the end still lengthens the span, as 4 does for a span ending at 3;
// one at 5 does not.
TEST_F(BracketLineTest, MeasureEditsMoveTheEndOnlyForMeasuresInsideTheSpan)
{
    struct Case
    {
        const char* name;
        int base, a, b, first, last, deleting, expected;
    };
    const Case cases[] = {
        {"delete after the end", 1, 0, 2, 5, 6, 1, 2},
        {"delete before the start", 4, 0, 2, 1, 2, 1, 2},
        {"delete inside", 1, 0, 3, 2, 3, 1, 1},
        {"delete across the end", 1, 0, 2, 3, 6, 1, 1},
        {"insert inside", 1, 0, 2, 2, 3, 0, 4},
        {"insert right after the end", 1, 0, 2, 4, 4, 0, 3},
        {"insert past the end", 1, 0, 2, 5, 5, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the two measure offsets are set, since they are all this test gives the adjustment
        // to work on.
        TupletBracket line;
        line.start.word0 = static_cast<std::uint16_t>(c.a);
        line.end.word0 = static_cast<std::uint16_t>(c.b);
        AdjustSpanForMeasureEdit(&line, c.base, c.first, c.last, c.deleting);
        EXPECT_EQ(c.expected, line.end.word0);
    }
}

} // namespace
