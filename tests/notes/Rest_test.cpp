/*
 * Checks how rests are placed, made, converted, deleted, changed in value, dragged, drawn and
 * described, by building small voices in a fixture's measure and reading the objects afterwards.
 * Places are staff positions that grow downward, and duration codes double in length at each step,
 * so code 10 lasts 1024 ticks and code 9 lasts 512. Much of the behaviour hangs on state outside
 * the rest: the view's voice mask and zoom, the document's engraving flags and the global switch
 * for beams over rests. Tests set these before the call they examine, and later tests reuse the
 * table of default rows or its values.
 */
#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "notes/AccentObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/ChordEditing.h"
#include "notes/ChordValues.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/RestDrawing.h"
#include "notes/RestPlacement.h"
#include "notes/TupletObject.h"
#include "render/SelectionGrip.h"
#include "resources/resource.h"
#include "shell/ProgramCursors.h"
#include "shell/UserInterfaceServices.h"
#include "tests/notes/NotesFixture.h"
#include "tests/notes/NotesPaletteGuard.h"
#include "view/ObjectLocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// The default rows as the rest tables give them, codes 4 to 13.
struct RestRowCase
{
    int code;
    int single, upper, lower, separation;
};
// One row reads, for code 10: alone in the measure -4, upper voices -8, lower voices 0, and 6 more
// away from the middle for the outer voice of a pair. That puts voice 0 at -8 - 6 = -14 and voice
// 3 at 0 + 6 = 6.
const RestRowCase kRows[] = {
    {4, 3, -8, 7, 6},   {5, 1, -8, 5, 6},   {6, -1, -8, 3, 6},  {7, -3, -8, 1, 6},
    {8, -3, -8, -1, 6}, {9, -5, -8, -1, 4}, {10, -4, -8, 0, 6}, {11, -4, -8, 0, 2},
    {12, -4, -6, 2, 2}, {13, -4, -6, 2, 2},
};

// Saves the global beam switch and puts it back, since a test that clears it would otherwise
// change the tests run after it. The restoring stands in TearDown because GoogleTest runs that
// even when an ASSERT has left the test body early.
class RestTest : public NotesFixture
{
  protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        savedBeamToRests = gBeamToRests;
    }
    void TearDown() override
    {
        gBeamToRests = savedBeamToRests;
        NotesFixture::TearDown();
    }

    // Gives value changes and commands a locator for the place where the view stands. It is
    // returned by value, so a test can keep it or copy it into a grip.
    ObjectLocator Locator()
    {
        ObjectLocator locator;
        ObjectLocator::AtViewLocation(&locator, view.get());
        locator.view = view.get();
        return locator;
    }

    std::uint8_t savedBeamToRests = 1;
};

TEST_F(RestTest, DefaultPlacesOfASingleVoicePerCode)
{
    // With an empty mask and no other voice in the measure, voice 0 gets the single place. The
    // entry test further down sets the mask to 1 and gets the upper row instead.
    view->voiceMask = 0;
    for (const RestRowCase& c : kRows)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(c.single, RestPosition(Cell(), view.get(), c.code, 0));
        EXPECT_EQ(c.upper, RestPosition(Cell(), view.get(), c.code, 1));
        EXPECT_EQ(c.lower, RestPosition(Cell(), view.get(), c.code, 2));
        EXPECT_EQ(c.lower, RestPosition(Cell(), view.get(), c.code, 3));
        // A voice past 3 answers 0, as do codes outside 4 to 13 below. Zero is also a real place,
        // the lower row of codes 10 and 11, so a caller cannot tell a refusal from the answer
        // alone.
        EXPECT_EQ(0, RestPosition(Cell(), view.get(), c.code, 4));
    }
    EXPECT_EQ(0, RestPosition(Cell(), view.get(), 3, 0));
    EXPECT_EQ(0, RestPosition(Cell(), view.get(), 14, 0));
}

TEST_F(RestTest, DefaultPlacesBesideOtherVoices)
{
    // Notes in voices 1 and 2 give voices 0 and 3 a partner on their own side, which pushes those
    // two outward. For code 9, voice 0 goes to -8 - 4 = -12 and voice 3 to -1 + 4 = 3, while
    // voices 1 and 2 keep the plain rows.
    Note(1, 0, 10, -6);
    Note(2, 0, 10, 2);
    for (const RestRowCase& c : kRows)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(c.upper - c.separation, RestPosition(Cell(), view.get(), c.code, 0));
        EXPECT_EQ(c.upper, RestPosition(Cell(), view.get(), c.code, 1));
        EXPECT_EQ(c.lower, RestPosition(Cell(), view.get(), c.code, 2));
        EXPECT_EQ(c.lower + c.separation, RestPosition(Cell(), view.get(), c.code, 3));
    }
}

TEST_F(RestTest, PlacingARestMovesThePartnerVoicesRestsAside)
{
    RestObject* low = Rest(0, 0, 10, 0); // below the upper row
    RestObject* middle = Rest(0, 1024, 9, -8);
    RestObject* high3 = Rest(3, 0, 10, -4);
    // The result is dropped on purpose: asking for a place also moves rests that already stand in
    // the partner voice. Each moved rest uses the row of its own code, so the quarter goes to -8 -
    // 6 = -14 and the eighth to -8 - 4 = -12. Do not treat this function as a pure query.
    RestPosition(Cell(), view.get(), 10, 1);
    EXPECT_EQ(-14, low->staffPosition); // raised to upper - separation
    EXPECT_EQ(-12, middle->staffPosition);
    // Voices 2 and 3 are partners in the same way, so asking for voice 2 lowers the rest of voice
    // 3 from -4 to 0 + 6 = 6.
    RestPosition(Cell(), view.get(), 10, 2);
    EXPECT_EQ(6, high3->staffPosition); // lowered to lower + separation
}

TEST_F(RestTest, MadeRestsTakeTheirDefaultPlace)
{
    view->voiceMask = 0;
    // Code 9 alone in the measure gives -5. The rest comes back already linked into its voice,
    // with its stem and sound hidden although no argument asks for that. A voice number out of
    // range yields null.
    RestObject* rest = CreateRestAt(Cell(), view.get(), 0, 1024, 9, 1, 1);
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(rest, Cell()->FirstInVoice(0));
    EXPECT_EQ(1024, rest->tick);
    EXPECT_EQ(-5, rest->staffPosition);
    EXPECT_EQ(1, rest->dots);
    EXPECT_EQ(1, rest->hidden);
    EXPECT_EQ(TimedObject::kRestHead, rest->noteheadKind);
    EXPECT_EQ(1, rest->stemHidden);
    EXPECT_EQ(1, rest->soundHidden);
    EXPECT_EQ(nullptr, CreateRestAt(Cell(), view.get(), 7, 0, 9, 0, 0));
}

TEST_F(RestTest, NoteToRestAndBack)
{
    view->voiceMask = 0;
    // The note to be replaced sits in the middle of a three-note beam, so the conversion has to
    // mend links on both sides: the voice's chain and the beam's chain.
    NoteObject* before = Note(0, 0, 9, -4);
    NoteObject* note = Note(0, 512, 9, -2);
    NoteObject* after = Note(0, 1024, 9, -4);
    Beam(before, note);
    Beam(note, after);
    note->dots = 1;
    note->tupletKind = 1;
    note->nudge = -3;
    note->stemLength = -500;
    // The two attached objects part ways. The tuplet still applies to a rest and moves over to it,
    // while the accent stays with the replaced note.
    auto* tuplet = document->NewObject<TupletObject>();
    auto* accent = document->NewObject<AccentObject>();
    ObjectList* list = EnsureAttachedList(note, document);
    InsertChainAfter(list, accent);
    InsertChainAfter(list, tuplet);

    RestObject* rest = ConvertNoteToRest(document, view.get(), 0, note);
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(rest, before->next);
    EXPECT_EQ(rest, after->previous);
    // The old note is out of the voice's chain but can still be read here, and it still owns the
    // accent.
    EXPECT_EQ(nullptr, note->next);
    // The place is the default of the code, not the note's own -2. The stem length is reset to 0,
    // while dots, tuplet kind and nudge are carried over.
    EXPECT_EQ(-5, rest->staffPosition);
    EXPECT_EQ(0, rest->stemLength);
    EXPECT_EQ(1, rest->dots);
    EXPECT_EQ(1, rest->tupletKind);
    EXPECT_EQ(-3, rest->nudge);
    EXPECT_EQ(0, rest->beamsHidden); // it was beamed
    EXPECT_EQ(TimedObject::kRestHead, rest->noteheadKind);
    EXPECT_EQ(rest, before->nextInBeam);
    EXPECT_EQ(rest, after->previousInBeam);
    EXPECT_EQ(rest, OwningNoteOrRest(tuplet));
    EXPECT_EQ(note, OwningNoteOrRest(accent));

    NoteObject* back = ConvertRestToNote(document, 0, rest);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(back, before->next);
    // Going back does not restore the pitch: the first note stood at -2 and the rest at -5, yet
    // the new note stands at -4. Tick, value, dots, beam links and tuplet do survive the round
    // trip.
    EXPECT_EQ(-4, back->staffPosition);
    EXPECT_EQ(1, back->stemUp);
    EXPECT_EQ(512, back->tick);
    EXPECT_EQ(9, back->durationCode);
    EXPECT_EQ(1, back->dots);
    EXPECT_EQ(back, before->nextInBeam);
    EXPECT_EQ(back, after->previousInBeam);
    EXPECT_EQ(back, OwningNoteOrRest(tuplet));
    EXPECT_EQ(nullptr, rest->previous);

    // A lower voice's note stands with its stem down.
    NoteObject* low = ConvertRestToNote(document, 2, Rest(2, 0, 10, 3));
    ASSERT_NE(nullptr, low);
    EXPECT_EQ(0, low->stemUp);
}

TEST_F(RestTest, WithoutBeamsToRestsTheBeamStopsAtTheRest)
{
    // With the switch off, the conversion cuts the beam on both sides instead of linking the rest
    // into it.
    gBeamToRests = 0;
    NoteObject* before = Note(0, 0, 9, -4);
    NoteObject* note = Note(0, 512, 9, -4);
    Beam(before, note);
    RestObject* rest = ConvertNoteToRest(document, view.get(), 0, note);
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(nullptr, before->nextInBeam);
    EXPECT_EQ(nullptr, rest->previousInBeam);

    NoteObject* lone = Note(0, 1024, 9, -4);
    RestObject* loneRest = ConvertNoteToRest(document, view.get(), 0, lone);
    ASSERT_NE(nullptr, loneRest);
    // A note that had no beam gives a rest with its beams hidden, whereas the beamed note in the
    // test above gave 0.
    EXPECT_EQ(1, loneRest->beamsHidden);

    // A note that shares its chord is not replaced.
    NoteObject* top = Note(0, 2048, 10, -6);
    Note(0, 2048, 10, -2);
    EXPECT_EQ(nullptr, ConvertNoteToRest(document, view.get(), 0, top));
}

TEST_F(RestTest, ResetPutsTheRestBackInItsPlace)
{
    view->voiceMask = 0;
    RestObject* rest = Rest(0, 0, 9, 3);
    rest->nudge = 5;
    rest->restOffset = 20;
    // Resetting writes the default into both staff positions and clears the manual shifts, the
    // nudge and the vertical offset.
    ASSERT_EQ(1, rest->ResetPosition(view.get()));
    EXPECT_EQ(-5, rest->staffPosition);
    EXPECT_EQ(-5, rest->otherStaffPosition);
    EXPECT_EQ(0, rest->nudge);
    EXPECT_EQ(0, rest->restOffset);

    // A rest made in another measure's cell is refused with 0 and keeps its place at 3, so the
    // return value must be checked.
    RestObject* elsewhere = Rest(0, 0, 9, 3, MeasureOf(1, 2));
    EXPECT_EQ(0, elsewhere->ResetPosition(view.get()));
    EXPECT_EQ(3, elsewhere->staffPosition);
}

TEST_F(RestTest, DeletingARestClosesTheGapOrLeavesANote)
{
    struct Case
    {
        const char* name;
        int deleted; // index of the rest among the three objects
        bool keepTime;
    };
    // Keeping time leaves a note in the rest's place wherever it stands:
    // at the voice's ends too, nothing moves.
    const Case cases[] = {
        {"plain deletion closes the gap", 1, false},
        {"keeping time leaves a note", 1, true},
        {"keeping time at the voice's start leaves a note", 0, true},
        {"keeping time at the voice's end leaves a note", 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rounds share one cell, so it has to be emptied first or the count below would include
        // objects of the round before.
        Cell()->DeleteVoices(view.get());
        TimedObject* objects[3] = {};
        // The rest stands at -4 and the notes at -2. That difference later shows that the note
        // left behind took the rest's place and is not one of the neighbours.
        for (int i = 0; i < 3; ++i)
            objects[i] = i == c.deleted ? static_cast<TimedObject*>(Rest(0, 1024 * i, 10, -4))
                                        : Note(0, 1024 * i, 10, -2);
        auto* rest = static_cast<RestObject*>(objects[c.deleted]);
        ASSERT_EQ(1, rest->DeleteFromVoice(view.get(), c.keepTime));
        // There is room for four pointers although at most three objects are expected, so one
        // object too many can show up in the count.
        ScoreObject* left[4] = {};
        const int count = VoiceObjects(0, left, 4);
        if (c.keepTime)
        {
            ASSERT_EQ(3, count);
            for (int i = 0; i < 3; ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_EQ(ObjectType::Note, left[i]->typeId);
                EXPECT_EQ(1024 * i, static_cast<TimedObject*>(left[i])->tick);
            }
            EXPECT_EQ(-4, static_cast<TimedObject*>(left[c.deleted])->staffPosition);
        }
        else
        {
            ASSERT_EQ(2, count);
            EXPECT_EQ(0, static_cast<TimedObject*>(left[0])->tick);
            // This note stood at 2048 and moved left by the 1024 ticks of the deleted quarter
            // rest.
            EXPECT_EQ(1024, static_cast<TimedObject*>(left[1])->tick);
            for (ScoreObject* o : {left[0], left[1]})
                EXPECT_EQ(ObjectType::Note, o->typeId);
        }
    }
}

TEST_F(RestTest, ADeletedRestLeavesNoBeamLinkToIt)
{
    NoteObject* before = Note(0, 0, 9, -4);
    RestObject* rest = Rest(0, 512, 9, -5);
    NoteObject* after = Note(0, 1024, 9, -4);
    Beam(before, rest);
    Beam(rest, after);
    // The beam closes over the gap, joining the two notes directly, and the later note moves from
    // 1024 to 512 because the eighth rest took 512 ticks.
    ASSERT_EQ(1, rest->DeleteFromVoice(view.get(), false));
    EXPECT_EQ(after, before->nextInBeam);
    EXPECT_EQ(before, after->previousInBeam);
    EXPECT_EQ(512, after->tick);
}

TEST_F(RestTest, ValueChangesKeepTheDistanceFromTheDefaultPlace)
{
    view->voiceMask = 0;
    // The quarter's default is -4, so this rest stands 2 below it. Halving keeps that distance
    // from the new default: -5 + 2 = -3. The parity thus changes together with the value.
    RestObject* rest = Rest(0, 0, 10, -2);
    NoteObject* later = Note(0, 1024, 10, -4);
    ObjectLocator locator = Locator();
    ASSERT_EQ(1, rest->ChangeValue(&locator, -1));
    EXPECT_EQ(9, rest->durationCode);
    EXPECT_EQ(-3, rest->staffPosition); // eighth default -5, two below
    EXPECT_EQ(512, later->tick);
}

TEST_F(RestTest, ValueChangesStopAtTheEndsAndAtAFullMeasure)
{
    NoteObject* breve = Note(0, 0, 13, -4);
    ObjectLocator locator = Locator();
    EXPECT_EQ(0, ChangeNoteValue(breve, &locator, 0, 1));
    EXPECT_EQ(13, breve->durationCode);
    // The row table has an entry for code 4, but shortening already stops at code 5. The upper end
    // is code 13.
    NoteObject* shortest = Note(1, 0, 5, -4);
    EXPECT_EQ(0, ChangeNoteValue(shortest, &locator, 0, -1));
    EXPECT_EQ(5, shortest->durationCode);
    NoteObject* grace = Note(2, 0, 9, -4);
    grace->grace = 1;
    EXPECT_EQ(0, ChangeNoteValue(grace, &locator, 0, 1));

    // A full measure refuses a longer value unless it may grow.
    NoteObject* whole = Note(3, 0, 12, -4);
    document->settings.engravingFlags = 0;
    EXPECT_EQ(0, ChangeNoteValue(whole, &locator, 0, 1));
    EXPECT_EQ(12, whole->durationCode);
    EXPECT_STREQ(kNoRoomInMeasure, LastStatusText(0));
    document->settings.engravingFlags = kAutoExtendMeasure;
    EXPECT_EQ(1, ChangeNoteValue(whole, &locator, 0, 1));
    EXPECT_EQ(13, whole->durationCode);
    // The whole note of 4096 ticks doubles to 8192, so the measure must be at least that long. The
    // check is a lower bound, not an exact length.
    EXPECT_LE(8192, columns[1]->length);
}

TEST_F(RestTest, DotsCycleAndMoveTheVoice)
{
    NoteObject* top = Note(0, 0, 10, -6);
    NoteObject* bottom = Note(0, 0, 10, -2);
    NoteObject* later = Note(0, 1024, 10, -4);
    // Each dot adds half of the one before: 1024, then 1536, 1792 and 1920. A fourth press returns
    // to no dots, and the later note moves back to 1024.
    const int expectedDots[] = {1, 2, 3, 0};
    const int expectedLater[] = {1536, 1792, 1920, 1024};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(testing::Message() << "cycle " << i);
        EXPECT_EQ(expectedDots[i], CycleDots(top, view.get(), 0));
        EXPECT_EQ(expectedDots[i], top->dots);
        EXPECT_EQ(expectedLater[i], later->tick);
    }
    EXPECT_EQ(top->dots, bottom->dots);

    // Without room the dots fall back to none.
    NoteObject* whole = Note(1, 0, 12, -4);
    whole->dots = 0;
    document->settings.engravingFlags = 0;
    EXPECT_EQ(0, CheckRoomForDot(whole, view.get(), 1));
    EXPECT_EQ(0, CycleDots(whole, view.get(), 1));
}

// A staff step is 64 page units at full size, and the drag is rounded to whole steps: 40 counts as
// one, 20 as none. The result must then suit the value, odd for an eighth and even for a quarter.
// One step down takes an eighth from -5 to -4, which is even, so it goes on in the drag's
// direction to -3.
TEST(RestDragging, PositionsFollowTheDragAndTheValuesParity)
{
    struct Case
    {
        const char* name;
        // A percent of 0 means full size: a whole rest dragged by 128 moves two steps. At 50 a
        // step is 32 units, so 64 gives the same two steps.
        int position, code, dy, percent;
        int expected;
    };
    const Case cases[] = {
        {"eighth one step down lands on odd", -5, 9, 64, 0, -3},
        {"eighth past half a step rounds to a step", -5, 9, 40, 0, -3},
        {"eighth under half a step stays", -5, 9, 20, 0, -5},
        {"eighth one step up", -5, 9, -64, 0, -7},
        {"quarter one step down lands on even", -4, 10, 64, 0, -2},
        {"quarter one step up lands on even", -4, 10, -64, 0, -6},
        {"whole two steps down", -4, 12, 128, 0, -2},
        {"at half size a step is half as long", -4, 12, 64, 50, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, RestDraggedPosition(c.position, c.code, c.dy, c.percent));
    }
}

TEST_F(RestTest, DragsLockToTheFirstAxisMoved)
{
    struct Case
    {
        const char* name;
        int code;
        // The first move and the drop are separate offsets from the anchor. The first one fixes
        // the axis, and the second one alone decides how far the rest goes.
        int dx, dy; // the first move, which picks the axis
        int dropDx, dropDy;
        int dropped; // DropAt's answer
        int position;
        int nudge;
    };
    // Sideways drops are divided by 16 and rounded down: 48 gives 3, -20 gives -2 and 12 gives 0.
    // A drop that comes to nothing answers 0.
    const Case cases[] = {
        {"an eighth one step down skips the even place", 9, 3, 60, 0, 64, 1, -3, 0},
        {"a quarter one step up lands on even", 10, -2, -70, 0, -64, 1, -6, 0},
        {"a small vertical move changes nothing", 9, 0, 10, 0, 10, 0, -5, 0},
        {"sideways nudges in steps of 16", 9, 50, 5, 48, 0, 1, -5, 3},
        {"sideways to the left rounds down", 9, -40, 2, -20, 0, 1, -5, -2},
        {"a small sideways move changes nothing", 9, 12, 1, 12, 0, 0, -5, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The start place has the parity its value needs, even for the quarter and odd for the
        // eighth, so a changed position comes from the drag and not from a correction.
        RestObject* rest = Rest(0, 1024, c.code, c.code == 10 ? -4 : -5);
        win::POINT anchor{};
        ASSERT_EQ(1, rest->AnchorPoint(view.get(), &anchor));
        SelectionGrip grip{};
        grip.locator.view = view.get();
        grip.pagePoint = anchor;
        rest->BeginDrag(&grip);
        win::POINT moved{anchor.x + c.dx, anchor.y + c.dy};
        rest->ConstrainDrag(&grip, &moved);
        // The coordinate across the chosen axis is pulled back to the anchor, which keeps the
        // dragged rest on a straight line.
        if (std::abs(c.dx) > std::abs(c.dy))
            EXPECT_EQ(anchor.y, moved.y);
        else
            EXPECT_EQ(anchor.x, moved.x);
        grip.pagePoint = {anchor.x + c.dropDx, anchor.y + c.dropDy};
        EXPECT_EQ(c.dropped, rest->DropAt(&grip, 0));
        EXPECT_EQ(c.position, rest->staffPosition);
        EXPECT_EQ(c.nudge, rest->nudge);
        // Without a drag under way a drop changes nothing.
        EXPECT_EQ(1, rest->DropAt(&grip, 0));
        EXPECT_EQ(c.position, rest->staffPosition);
        Cell()->DeleteVoices(view.get());
    }
}

TEST_F(RestTest, ThePenPointsAwayFromTheRestsAnchor)
{
    ASSERT_EQ(LoadProgramCursors(), 1);
    RestObject* rest = Rest(0, 1024, 10, -4);
    win::POINT anchor{};
    ASSERT_EQ(1, rest->AnchorPoint(view.get(), &anchor));
    const struct
    {
        // The change happens at the anchor itself: on it or to its right the plain pen shows, and
        // a single unit to its left is enough for the mirrored one.
        int dx;
        win::HCURSOR cursor;
    } cases[] = {{0, gPenCursor}, {40, gPenCursor}, {-1, ProgramCursor(IDCUR_PEN_ALT_MIRROR)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dx);
        view->mousePoint = {anchor.x + c.dx, anchor.y};
        rest->SetCursor(reinterpret_cast<ObjectValue>(view.get()), 0);
        EXPECT_EQ(win::GetCursor(), c.cursor);
    }
    // If both names stood for one cursor, the loop above would pass without telling the sides
    // apart.
    EXPECT_NE(gPenCursor, ProgramCursor(IDCUR_PEN_ALT_MIRROR));
    FreeProgramCursors();
    Cell()->DeleteVoices(view.get());
}

// On a five-line staff the lines lie at even positions from -8 at the top to 0 at the bottom. A
// half rest uses the line at its own position, with odd ones rounded down, so 3 gives 2. A whole
// rest hangs from the line one higher, so -8 needs one at -10 and 2 gives 0. A breve at -10
// answers -10, but at 2 it answers 0.
TEST(RestLedgerLines, OnlyLongRestsOutsideTheStaff)
{
    struct Case
    {
        const char* name;
        int code, position, lines;
        bool drawn;
        int line;
    };
    const Case cases[] = {
        {"half inside", 11, -4, 5, false, 0},
        {"half on the top line", 11, -8, 5, false, 0},
        {"half above", 11, -10, 5, true, -10},
        {"half below", 11, 2, 5, true, 2},
        {"half odd position rounds down", 11, 3, 5, true, 2},
        {"whole inside", 11 + 1, -6, 5, false, 0},
        {"whole on the bottom line", 12, 0, 5, false, 0},
        {"whole hanging from the top line", 12, -8, 5, true, -10},
        {"whole below", 12, 2, 5, true, 0},
        {"breve on the top line", 13, -8, 5, false, 0},
        {"breve above", 13, -10, 5, true, -10},
        {"breve below", 13, 2, 5, true, 0},
        {"quarter never", 10, -12, 5, false, 0},
        {"one-line staff", 11, -2, 1, true, -2},
        {"three-line staff inside", 11, -4, 3, false, 0},
        {"three-line staff above", 12, -6, 3, true, -8},
        {"no line count means five", 12, -6, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The start value of 99 is not a position, so an answer of true that leaves the line unset
        // fails the comparison. When the answer is false the line is not looked at.
        int line = 99;
        EXPECT_EQ(c.drawn, RestLedgerLinePosition(c.code, c.position, c.lines, &line));
        if (c.drawn)
        {
            EXPECT_EQ(c.line, line);
        }
    }
}

TEST_F(RestTest, AnchorsRoundLongRestsToEvenPlacesAndAdjustForZoom)
{
    RestObject* half = Rest(0, 0, 11, -5);
    half->restOffset = 9;
    view->zoom = 3;
    win::POINT p{};
    // Asking for the anchor changes a long rest: -5 is rounded to -6 and the offset of 9 is
    // cleared, both stored in the object. Code that only wants to measure must expect this.
    ASSERT_EQ(1, half->AnchorPoint(view.get(), &p));
    EXPECT_EQ(-6, half->staffPosition);
    EXPECT_EQ(0, half->restOffset);
    // At zoom 3 the point lies one step of 64 lower than the position says, at -384 + 64 = -320
    // from the system. At zoom 15 that shift is gone and it is -384.
    EXPECT_EQ(kSystemY - 6 * 64 + 64, p.y);
    view->zoom = 15;
    ASSERT_EQ(1, half->AnchorPoint(view.get(), &p));
    EXPECT_EQ(kSystemY - 6 * 64, p.y);

    // A short rest keeps both its odd place and its offset, which is simply added: -320 + 9 =
    // -311.
    RestObject* eighth = Rest(1, 0, 9, -5);
    eighth->restOffset = 9;
    ASSERT_EQ(1, eighth->AnchorPoint(view.get(), &p));
    EXPECT_EQ(-5, eighth->staffPosition);
    EXPECT_EQ(kSystemY - 5 * 64 + 9, p.y);
}

} // namespace

namespace
{

class RestEntryTest : public RestTest
{
  protected:
    // The palette's quarter-note button is the selected one.
    RestEntryTest() { NotesPaletteGuard::Select(3); }
    NotesPaletteGuard palette_;
    // Turns a tick of measure 1 into the page x at which a mouse click means that tick, counting
    // from the system's left edge.
    int XOfTick(int tick) { return kSystemX + kTickOrigin + columns[1]->TickToX(tick); }
};

TEST_F(RestEntryTest, ARestEnteredAtTheMouseMakesRoomInItsVoice)
{
    view->voiceMask = 1;
    NoteObject* first = Note(0, 0, 10, -4);
    NoteObject* second = Note(0, 1024, 10, -4);
    RestObject prototype;
    view->insertionPoint = {XOfTick(1024), 0};
    // Null comes back even though a rest was entered, so success has to be read from the voice.
    // The object on the stack is just the one the call is made on; the rest in the voice is a new
    // one.
    EXPECT_EQ(nullptr, prototype.Insert(view.get(), 0, 0, 0));
    ScoreObject* objects[4] = {};
    ASSERT_EQ(3, VoiceObjects(0, objects, 4));
    EXPECT_EQ(first, objects[0]);
    ASSERT_EQ(ObjectType::Rest, objects[1]->typeId);
    auto* rest = static_cast<RestObject*>(objects[1]);
    EXPECT_EQ(1024, rest->tick);
    EXPECT_EQ(10, rest->durationCode);
    EXPECT_EQ(-8, rest->staffPosition); // voice 0 chosen: the upper row
    // The new quarter rest takes tick 1024 and pushes the note that stood there on by its own 1024
    // ticks. The note before the mouse stays.
    EXPECT_EQ(2048, second->tick);
}

TEST_F(RestEntryTest, AFullVoiceRefusesTheRestUnlessTheMeasureMayGrow)
{
    for (int tick = 0; tick < 4096; tick += 1024)
        Note(0, tick, 10, -4);
    RestObject prototype;
    view->insertionPoint = {XOfTick(2048), 0};
    document->settings.engravingFlags = 0;
    prototype.Insert(view.get(), 0, 0, 0);
    ScoreObject* objects[8] = {};
    EXPECT_EQ(4, VoiceObjects(0, objects, 8));
    EXPECT_STREQ(kNoRoomInMeasure, LastStatusText(0));

    document->settings.engravingFlags = kAutoExtendMeasure;
    prototype.Insert(view.get(), 0, 0, 0);
    ASSERT_EQ(5, VoiceObjects(0, objects, 8));
    EXPECT_EQ(ObjectType::Rest, objects[2]->typeId);
    // Four quarters fill 4096 ticks, and the rest adds 1024 to the measure.
    EXPECT_EQ(5120, columns[1]->length);

    // No rest goes into a multi-measure rest.
    columns[1]->extraMeasures = 3;
    // The flag that lets the measure grow is still set, so the refusal comes from the extra
    // measures and not from lack of room.
    prototype.Insert(view.get(), 0, 0, 0);
    EXPECT_EQ(5, VoiceObjects(0, objects, 8));
}

} // namespace

namespace
{

class CommandTest : public RestTest
{
  protected:
    // Builds the least a command needs, the object and its locator with the view. The other fields
    // are zeroed.
    SelectionGrip GripOn(ScoreObject* object)
    {
        SelectionGrip grip{};
        grip.locator = Locator();
        grip.object = object;
        return grip;
    }
};

TEST_F(CommandTest, RestCommandsHideHalveAndDot)
{
    view->voiceMask = 0;
    RestObject* rest = Rest(0, 0, 10, -2);
    NoteObject* later = Note(0, 1024, 10, -4);
    SelectionGrip grip = GripOn(rest);

    EXPECT_EQ(1, rest->OnCommand(&grip, nullptr, RestObject::kCommandHide, 0));
    EXPECT_EQ(1, rest->hidden);
    EXPECT_EQ(1, rest->OnCommand(&grip, nullptr, RestObject::kCommandHide, 0));
    EXPECT_EQ(0, rest->hidden);

    // The quarter stands 2 below its default of -4 and the eighth ends 2 below -5, at -3. The dot
    // afterwards lengthens it from 512 to 768 ticks, which is where the later note goes.
    EXPECT_EQ(1, rest->OnCommand(&grip, nullptr, kCommandHalveValue, 0));
    EXPECT_EQ(9, rest->durationCode);
    EXPECT_EQ(-3, rest->staffPosition);
    EXPECT_EQ(512, later->tick);
    // The flag must be down again once the command has returned.
    EXPECT_EQ(0, gValueChangeActive);

    EXPECT_EQ(1, rest->OnCommand(&grip, nullptr, kCommandDot, 0));
    EXPECT_EQ(1, rest->dots);
    EXPECT_EQ(768, later->tick);

    // Commands it does not know go to the root, which answers only help.
    EXPECT_EQ(0, rest->OnCommand(&grip, nullptr, 40000, 0));
}

TEST_F(CommandTest, DottingANoteDotsItsWholeChord)
{
    NoteObject* top = Note(0, 0, 10, -6);
    NoteObject* bottom = Note(0, 0, 10, -2);
    NoteObject* later = Note(0, 1024, 10, -4);
    // The grip holds only the lower note, yet the dot reaches the upper one too. The doubling
    // below is sent through the upper note and reaches the lower one.
    SelectionGrip grip = GripOn(bottom);
    EXPECT_EQ(1, bottom->OnCommand(&grip, nullptr, kCommandDot, 0));
    EXPECT_EQ(1, top->dots);
    EXPECT_EQ(1, bottom->dots);
    EXPECT_EQ(1536, later->tick);

    EXPECT_EQ(1, top->OnCommand(&grip, nullptr, kCommandDoubleValue, 0));
    EXPECT_EQ(11, top->durationCode);
    EXPECT_EQ(11, bottom->durationCode);
    // Doubling keeps the dot: a half of 2048 ticks with one dot lasts 3072.
    EXPECT_EQ(3072, later->tick);

    // A grace note takes no dot.
    NoteObject* grace = Note(1, 0, 9, -4);
    grace->grace = 1;
    SelectionGrip graceGrip = GripOn(grace);
    EXPECT_EQ(0, grace->OnCommand(&graceGrip, nullptr, kCommandDot, 0));
    EXPECT_EQ(0, grace->dots);
}

} // namespace

namespace
{
TEST_F(RestTest, TheStatusBarDescribesTheRest)
{
    struct Case
    {
        // The number shown is not the index plus one for the inner voices: index 1 reads as Voice
        // 3 and index 2 as Voice 2, while 0 and 3 read as 1 and 4.
        int voice;
        int tick;
        int code;
        bool grace;
        bool cross;
        int tupletActual;
        // A value other than 0 puts a second ratio in front of the rest's own one, inside the same
        // brackets.
        std::uint8_t enclosing;
        const char* part0;
        const char* part1;
    };
    const Case cases[] = {
        {1, 0, 10, false, false, 0, 0, "[Voice 3]", "Tick=0 Length=1024"},
        {0, 1024, 9, false, false, 0, 0, "[Voice 1]", "Tick=1024 Length=512"},
        {2, 0, 10, false, true, 0, 0, "[Staff 1, Voice 2]", "Tick=0 Length=1024"},
        // A grace rest lasts 128 ticks wherever it starts.
        {3, 0, 9, true, false, 0, 0, "[Voice 4]", " Length=128"},
        {0, 2048, 9, false, false, 3, 0, "[Voice 1]", " (3/2)"},
        {0, 3072, 9, false, false, 3, 0x32, "[Voice 1]", " ((3/2)3/2)"},
    };
    for (const Case& c : cases)
    {
        // Rests of earlier rounds stay in the measure, so the rows that use voice 0 again give
        // each rest a tick of its own.
        RestObject* rest = Rest(c.voice, c.tick, c.code, 0);
        ASSERT_NE(rest, nullptr);
        rest->grace = c.grace;
        rest->crossStaff = c.cross;
        if (c.tupletActual)
        {
            // A custom tuplet: its counts are its own bytes.
            rest->tupletKind = 2;
            rest->tupletActual = static_cast<std::uint8_t>(c.tupletActual);
            rest->tupletNormal = 2;
            rest->enclosingTuplet = c.enclosing;
        }
        // Old text is put in the third part to show that describing a rest overwrites it with a
        // blank instead of leaving it there.
        SetStatusText(2, "old");
        rest->DescribeStatus(view.get());
        EXPECT_STREQ(LastStatusText(0), c.part0) << c.part1;
        const std::string part1 = LastStatusText(1);
        if (c.grace || c.tupletActual)
        {
            // The length is the duration service's; the text ends as given.
            const std::string tail = c.part1;
            ASSERT_GE(part1.size(), tail.size());
            EXPECT_EQ(part1.substr(part1.size() - tail.size()), tail) << part1;
            if (c.tupletActual)
            {
                // The length in front of the ratio is taken from the duration service, so this
                // checks that text and service agree, not the number itself.
                EXPECT_EQ(part1, "Tick=" + std::to_string(c.tick) +
                                     " Length=" + std::to_string(NoteDurationOf(rest)) + tail);
            }
        }
        else
        {
            EXPECT_EQ(part1, c.part1);
        }
        EXPECT_STREQ(LastStatusText(2), " ");
    }
}
} // namespace
