// The tuplet object as the tool makes it and the user edits it: one per
// number on a group, the bracket's side with mixed stems, the style keys,
// the curve's depth, and the Tuplets dialog.
#include "model/PrototypeTable.h"
#include "notes/ChordEditing.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/NotesPalette.h"
#include "notes/TupletObject.h"
#include "notes/TupletTool.h"
#include "render/SelectionGrip.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/UserInterfaceServices.h"
#include "tests/notes/NotesFixture.h"
#include "tests/shell/DialogScript.h"
#include "view/PaletteDefinitions.h"
#include "view/ToolPalette.h"
#include "view/ScoreView.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace
{

// The sign gives the direction: y grows downwards, so a negative length ends above the note.
constexpr std::int16_t kStemUp = -448;
constexpr std::int16_t kStemDown = 448;

// Inserts tuplets through the tool's prototype, as the program does, and keeps the global tool
// settings from leaking between tests.
class TupletObjectTest : public NotesFixture
{
  protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        // InsertOn writes the number and style into these settings and Nudge changes the style, so
        // they are put back in TearDown.
        saved = gTupletSettings;
    }
    void TearDown() override
    {
        gTupletSettings = saved;
        NotesFixture::TearDown();
    }

    // A triplet of eighths at the positions with the stems given.
    std::vector<NoteObject*> Triplet(const int (&positions)[3], const std::int16_t (&stems)[3])
    {
        std::vector<NoteObject*> notes;
        for (int i = 0; i < 3; ++i)
        {
            // A failed note is reported and ends the loop early, which leaves fewer than three
            // notes in the result. The starts are 0, 341 and 682, a third of 1024 ticks apart.
            NoteObject* note = Note(0, 341 * i, 9, positions[i]);
            EXPECT_NE(nullptr, note);
            if (!note)
                return notes;
            note->tupletKind = 1;
            note->stemLength = stems[i];
            // The flag has to agree with the sign of the length, or the chord would say one
            // direction and draw the other.
            note->stemUp = stems[i] < 0 ? 1 : 0;
            notes.push_back(note);
        }
        return notes;
    }

    // Insert takes only the note; the number and style reach it through the global settings, which
    // therefore have to be set first. The result is null when there is no prototype or when the
    // tool refuses the note.
    TupletObject* InsertOn(TimedObject* note, int actual, int style)
    {
        gTupletSettings.actual = actual;
        gTupletSettings.bracketStyle = style;
        ScoreObject* tool = PrototypeOfType(ObjectType::Tuplet);
        return tool ? static_cast<TupletObject*>(
                          tool->Insert(view.get(), reinterpret_cast<ObjectValue>(note), 0, 0))
                    : nullptr;
    }

    // Walks the objects attached to the note and counts those of tuplet type, whatever their
    // number or style.
    int TupletsOn(ScoreObject* note)
    {
        int count = 0;
        for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
            count += o->typeId == ObjectType::Tuplet;
        return count;
    }

    TupletSettings saved;
};

// A group may hold several tuplets, but only one for each number. The second 3 is refused although
// it is asked for on another note of the group, while a 5 is accepted and brings the count to 2.
TEST_F(TupletObjectTest, OneTupletPerNumberOnAGroup)
{
    const std::vector<NoteObject*> notes =
        Triplet({-2, -3, -4}, {kStemUp, kStemUp, kStemUp});
    TupletObject* three = InsertOn(notes[1], 3, TupletObject::kSquareBracket);
    ASSERT_NE(nullptr, three);
    EXPECT_EQ(notes[0], OwningNoteOrRest(three)) << "it lives on the group's first note";
    EXPECT_STREQ("3", three->DisplayText(view.get()));
    EXPECT_EQ(TupletObject::kNumberFontSlot, three->fontSlot);
    EXPECT_EQ(nullptr, InsertOn(notes[2], 3, TupletObject::kSquareBracket));
    EXPECT_NE(nullptr, InsertOn(notes[0], 5, TupletObject::kNumberOnly));
    EXPECT_EQ(2, TupletsOn(notes[0]));
    // A note outside any tuplet gets none.
    NoteObject* plain = Note(0, 1024, 10, 0);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(nullptr, InsertOn(plain, 3, TupletObject::kSquareBracket));
}

// The majority of stems picks the side, and the height comes from the end chord whose stem points
// that way. In "up, down, down" that is the last chord, even though the middle one reaches lower.
TEST_F(TupletObjectTest, MixedStemsGiveALevelBracketOnTheSideOfMostStems)
{
    struct Case
    {
        const char* name;
        std::int16_t stems[3];
        int levelWith; // the chord whose end sets the level
        bool below;
    };
    const Case cases[] = {
        {"down, down, up", {kStemDown, kStemDown, kStemUp}, 0, true},
        {"up, down, down", {kStemUp, kStemDown, kStemDown}, 2, true},
        {"up, up, down", {kStemUp, kStemUp, kStemDown}, 0, false},
        {"down, up, up", {kStemDown, kStemUp, kStemUp}, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cell()->DeleteVoice(view.get(), 0);
        const std::vector<NoteObject*> notes = Triplet({-1, -4, -7}, c.stems);
        TupletObject* tuplet = InsertOn(notes[0], 3, TupletObject::kSquareBracket);
        ASSERT_NE(nullptr, tuplet);
        BracketCorners k;
        tuplet->bracket.ComputeCorners(view.get(), tuplet, &k);
        EXPECT_EQ(k.p0.y, k.p3.y) << "level";
        EXPECT_EQ(k.p1.y, k.p2.y);
        // Since y grows downwards, 1 means farther below and -1 farther above, which lets one
        // formula check both sides.
        const int out = c.below ? 1 : -1;
        EXPECT_EQ(out * 85, k.p1.y - k.p0.y) << "the main line lies farther out";
        const NoteObject* level = notes[static_cast<std::size_t>(c.levelWith)];
        EXPECT_EQ(NoteY(const_cast<NoteObject*>(level), view.get()) + out * (448 + 128), k.p0.y);
        // Also asks for a least length of the main line, however close the chords stand.
        EXPECT_GE(k.p2.x - k.p1.x, 384);
        EXPECT_FALSE(tuplet->PlacedByHand());
    }
}

// The styles run from number only to square bracket to curve and round again. One step back from
// number only therefore gives the curve, which the second half of the test needs for its handles.
TEST_F(TupletObjectTest, PlusCyclesTheStylesAndControlPlusDeepensTheCurve)
{
    const std::vector<NoteObject*> notes =
        Triplet({-2, -3, -4}, {kStemUp, kStemUp, kStemUp});
    TupletObject* tuplet = InsertOn(notes[0], 3, TupletObject::kNumberOnly);
    ASSERT_NE(nullptr, tuplet);
    const int forward[] = {TupletObject::kSquareBracket, TupletObject::kCurvedBracket,
                           TupletObject::kNumberOnly};
    for (int expected : forward)
    {
        EXPECT_EQ(1, tuplet->Nudge(view.get(), 0, 1));
        EXPECT_EQ(expected, tuplet->Style());
        EXPECT_EQ(expected, gTupletSettings.bracketStyle) << "the tool's default follows";
    }
    tuplet->Nudge(view.get(), 0, -1);
    EXPECT_EQ(TupletObject::kCurvedBracket, tuplet->Style());

    // The number's grip heads the chain, the curve's handles follow it.
    const win::POINT at{0, 0};
    SelectionGrip* head =
        ConstructChainedGrip(view.get(), kGripPoint, tuplet, &at, gGripSize, gGripSize, nullptr);
    ASSERT_NE(nullptr, head);
    win::RECT bounds{};
    ASSERT_NE(nullptr, MakeTupletCurveGrips(&tuplet->points, view.get(), tuplet, &bounds, head));
    SelectionGrip* grips[1 + TupletObject::kCurveGrips] = {};
    // The full count makes sure that each slot of the array is filled before the grips are used;
    // slot 0 is the number and the curve's handles start at 1.
    ASSERT_EQ(1 + TupletObject::kCurveGrips,
              CollectChainGrips(head, grips, 1 + TupletObject::kCurveGrips));
    // Nudge is not given a grip, so the chain is made reachable through the view's focus and taken
    // out again afterwards.
    view->focusGrip = head;
    const int depth = tuplet->points.depth;
    const int q1 = grips[1 + 5]->point.y;
    // The key must be down while Nudge runs and up again before anything else, since a held Ctrl
    // changes what the next nudge does.
    win::test::KeyDown(win::VK_CONTROL);
    tuplet->Nudge(view.get(), 0, 1);
    win::test::KeyUp(win::VK_CONTROL);
    view->focusGrip = nullptr;
    EXPECT_EQ(TupletObject::kCurvedBracket, tuplet->Style()) << "Ctrl keeps the style";
    EXPECT_EQ(depth + 2, tuplet->points.depth);
    // The handle on screen has to move by the same 2 units as the stored depth, or the grips and
    // the curve would drift apart.
    EXPECT_EQ(2, std::abs(grips[1 + 5]->point.y - q1));

    // Dragging the number carries every handle along, and the head's
    // anchor rectangle follows its bounds.
    std::vector<win::POINT> before;
    for (SelectionGrip* g : grips)
        before.push_back(g->point);
    // Starts the rectangle far from the right value, so that it can match the bounds at the end
    // only if the drag updates it.
    head->anchorRect = {-5000, -5000, 5000, 5000};
    const win::POINT by{64, -32};
    // The same grip is passed twice, as the head of the chain and as the one being dragged, which
    // makes it a drag of the number and not of a single handle.
    tuplet->DragHandle(head, head, &by);
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(grips[i]->point.x, before[i].x + 64);
        EXPECT_EQ(grips[i]->point.y, before[i].y - 32);
    }
    EXPECT_EQ(std::memcmp(&head->anchorRect, &head->bounds, sizeof head->bounds), 0);
}

// Takes a byte copy of the whole object before drawing, so a change to any field counts, not only
// to those known to matter.
TEST_F(TupletObjectTest, PaintingChangesNothingInTheDocument)
{
    const std::vector<NoteObject*> notes =
        Triplet({-2, -3, -4}, {kStemUp, kStemUp, kStemUp});
    for (int style : {TupletObject::kNumberOnly, TupletObject::kSquareBracket,
                      TupletObject::kCurvedBracket})
    {
        SCOPED_TRACE(style);
        Cell()->DeleteVoice(view.get(), 0);
        const std::vector<NoteObject*> group =
            Triplet({-2, -3, -4}, {kStemUp, kStemUp, kStemUp});
        TupletObject* tuplet = InsertOn(group[0], 3, style);
        ASSERT_NE(nullptr, tuplet);
        // Moves the number away from its automatic place, so that a Draw which worked out the
        // anchor again and stored it would be caught.
        tuplet->anchor.dx = static_cast<std::int16_t>(tuplet->anchor.dx + 300);
        std::uint8_t before[sizeof(TupletObject)];
        std::memcpy(before, static_cast<void*>(tuplet), sizeof before);
        tuplet->Draw(view.get(), 0);
        EXPECT_EQ(0, std::memcmp(before, static_cast<void*>(tuplet), sizeof before));
    }
    (void)notes;
}

// The first note leaves its chord and the tuplet passes to the note that stays. That note stands
// at -6 instead of -2, so an offset measured from the owner has to be rewritten for the bracket to
// stay where it was.
TEST_F(TupletObjectTest, ATupletKeepsItsCornersWhenItsNoteLeavesTheChord)
{
    const std::vector<NoteObject*> notes =
        Triplet({-2, -3, -4}, {kStemUp, kStemUp, kStemUp});
    // A second note in the first chord takes the tuplet over.
    NoteObject* upper = Note(0, 0, 9, -6);
    ASSERT_NE(nullptr, upper);
    upper->tupletKind = 1;
    upper->stemLength = kStemUp;
    upper->stemOwner = 0;
    // The new note stands in the voice on its own; it has to leave that chain before it can be
    // linked behind the first note as part of its chord.
    UnlinkObject(upper);
    InsertChainAfter(notes[0], upper);
    TupletObject* tuplet = InsertOn(notes[0], 3, TupletObject::kSquareBracket);
    ASSERT_NE(nullptr, tuplet);
    ASSERT_EQ(notes[0], OwningNoteOrRest(tuplet));
    // Marks the bracket as set by the user, the case in which its place must survive the change of
    // owner.
    tuplet->flags |= TupletObject::kPlacedByHand;
    BracketCorners before;
    tuplet->bracket.ComputeCorners(view.get(), tuplet, &before);
    DetachNoteFromChord(notes[0], view.get(), 0, 0);
    EXPECT_EQ(upper, OwningNoteOrRest(tuplet));
    BracketCorners after;
    tuplet->bracket.ComputeCorners(view.get(), tuplet, &after);
    EXPECT_EQ(before.p0.x, after.p0.x);
    EXPECT_EQ(before.p0.y, after.p0.y);
    EXPECT_EQ(before.p3.x, after.p3.x);
    EXPECT_EQ(before.p3.y, after.p3.y);
}

// With the number alone shown, dropping the number carries the stored
// bracket corners and curve points along by as much as the number moved.
TEST_F(TupletObjectTest, DroppingTheNumberOfANumberOnlyTupletCarriesItsBracketAndCurve)
{
    const std::vector<NoteObject*> notes =
        Triplet({-2, -3, -4}, {kStemUp, kStemUp, kStemUp});
    TupletObject* tuplet = InsertOn(notes[0], 3, TupletObject::kNumberOnly);
    ASSERT_NE(nullptr, tuplet);
    BracketCorners corners;
    tuplet->bracket.ComputeCorners(view.get(), tuplet, &corners);
    win::POINT curve[4];
    ASSERT_EQ(1, ComputeTupletPoints(&tuplet->points, view.get(), tuplet, curve));
    std::uint16_t ticksBefore[4];
    std::copy(std::begin(tuplet->points.ticks), std::end(tuplet->points.ticks), ticksBefore);
    win::POINT number{};
    ASSERT_EQ(1, tuplet->AnchorToPoint(view.get(), &number, &tuplet->anchor));

    // The number's grip, dropped elsewhere.
    SelectionGrip* grip =
        ConstructChainedGrip(view.get(), kGripPoint, tuplet, &number, gGripSize, gGripSize, nullptr);
    ASSERT_NE(nullptr, grip);
    const win::POINT step{384, -256};
    // Only the grip's page point changes; the tuplet itself learns of the new place in DropAt.
    grip->pagePoint = {number.x + step.x, number.y + step.y};
    EXPECT_EQ(1, tuplet->DropAt(grip, 0));

    win::POINT moved{};
    ASSERT_EQ(1, tuplet->AnchorToPoint(view.get(), &moved, &tuplet->anchor));
    // The move is measured from the result and not taken from the step, because x may come back up
    // to 2 units off while y is exact. The corners and the curve are then held to the move the
    // number really made.
    const int dx = moved.x - number.x;
    const int dy = moved.y - number.y;
    EXPECT_NEAR(dx, step.x, 2);
    EXPECT_EQ(dy, step.y);
    BracketCorners after;
    tuplet->bracket.ComputeCorners(view.get(), tuplet, &after);
    const std::pair<win::POINT, win::POINT> pairs[] = {
        {corners.p0, after.p0}, {corners.p1, after.p1}, {corners.p2, after.p2}, {corners.p3, after.p3}};
    for (const auto& [was, now] : pairs)
    {
        EXPECT_NEAR(now.x, was.x + dx, 2);
        EXPECT_EQ(now.y, was.y + dy);
    }
    // The curve keeps ticks, not x: its points are the old ones moved, as
    // the block stores them.
    win::POINT shifted[4];
    for (int i = 0; i < 4; ++i)
        shifted[i] = {curve[i].x + dx, curve[i].y + dy};
    // Storing the shifted points in a copy rounds them to ticks just as the tuplet does, so the
    // comparison can be exact.
    TupletPoints expected = tuplet->points;
    StoreTupletPoints(&expected, view.get(), tuplet, shifted);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(tuplet->points.ticks[i], expected.ticks[i]);
        EXPECT_EQ(tuplet->points.y[i], expected.y[i]);
        // Guards the two checks above, which would also pass if neither the drop nor the store had
        // changed the ticks.
        EXPECT_GT(tuplet->points.ticks[i], ticksBefore[i]) << "moved right with the number";
    }
    EXPECT_TRUE(tuplet->PlacedByHand());
}

// The dialog as the user fills it in.
class TupletsDialogTest : public TupletObjectTest
{
  protected:
    // Works a control from the keyboard: it takes the focus, then gets Enter for OK and Space for
    // any other button or check box.
    static dialog_script::Step Click(int id)
    {
        return [id](win::HWND dialog)
        {
            win::SetFocus(win::GetDlgItem(dialog, id));
            win::test::KeyPress(id == win::IDOK ? win::VK_RETURN : win::VK_SPACE);
        };
    }
    int Run(std::vector<dialog_script::Step> steps)
    {
        // The steps must be handed over first, because the modal call does not return until one of
        // them has closed the dialog.
        dialog_script::RunWhenTheDialogOpens(std::move(steps));
        return static_cast<int>(
            RunModalDialog(view.get(), nullptr, IDD_TUPLETS, TupletsDlgProc));
    }
};

TEST_F(TupletsDialogTest, RangesAreCheckedAndStandardPairsChooseTheirButton)
{
    gTupletSettings = TupletSettings{};
    // Gives the message boxes an answer in advance, so that a warning does not stop the script.
    SetMessageBoxAnswer(1);
    ClearMessageBoxTexts();
    std::vector<std::string> seen;
    const auto look = [&](win::HWND) { seen.push_back(LastMessageBoxText()); };
    // A refused OK leaves the dialog open, so the later steps type into the same one. 32 is one
    // past the tuplet's limit and 17 two past the nested one; Cancel then ends the run with 2.
    EXPECT_EQ(2, Run({dialog_script::TypeInto(IDC_TUPLETS_TUPLET, "32"), Click(win::IDOK), look,
                      dialog_script::TypeInto(IDC_TUPLETS_TUPLET, "3"),
                      Click(IDC_TUPLETS_NESTED_WITHIN),
                      dialog_script::TypeInto(IDC_TUPLETS_EDIT1112, "17"), Click(win::IDOK), look,
                      Click(win::IDCANCEL)}));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("Tuplet value must be in range 2-31.", seen[0]);
    EXPECT_EQ("Nested tuplet value must be in range 2-15.", seen[1]);
    EXPECT_EQ(3, gTupletSettings.actual) << "Cancel keeps the settings";
    EXPECT_EQ(0, gTupletSettings.nested);

    EXPECT_EQ(1, Run({dialog_script::TypeInto(IDC_TUPLETS_TUPLET, "6"),
                      dialog_script::TypeInto(IDC_TUPLETS_TO, "4"), Click(win::IDOK)}));
    EXPECT_EQ(6, gTupletSettings.actual);
    EXPECT_EQ(4, gTupletSettings.normal);
    if (gNTool.table && gNTool.buttonCount > NotesButton::Tuplets)
    {
        EXPECT_EQ(2, gNTool.table[NotesButton::Tuplets].icon) << "the standard index of 6:4";
    }
    const TupletFields standard = TupletFieldsOfPair(gTupletSettings.actual, gTupletSettings.normal);
    // 6:4 is a standard pair, so the fields hold kind 1 with the index 2 in place of the count 4.
    // With 6:5 the kind becomes 2 and both numbers are kept as typed.
    EXPECT_EQ(1, standard.kind);
    EXPECT_EQ(2, standard.normal);

    // Only the second number is typed; the 6 comes from the settings saved by the run before.
    EXPECT_EQ(1, Run({dialog_script::TypeInto(IDC_TUPLETS_TO, "5"), Click(win::IDOK)}));
    const TupletFields custom = TupletFieldsOfPair(gTupletSettings.actual, gTupletSettings.normal);
    EXPECT_EQ(2, custom.kind);
    EXPECT_EQ(6, custom.actual);
    EXPECT_EQ(5, custom.normal);
    if (gNTool.table && gNTool.buttonCount > NotesButton::Tuplets)
    {
        EXPECT_EQ(2, gNTool.table[NotesButton::Tuplets].icon) << "six notes: icon 2";
        EXPECT_EQ(59, gNTool.table[NotesButton::Tuplets].paletteId);
    }
    SetMessageBoxAnswer(0);
}

// A pair outside the standard ones still gets an icon by its actual count, so 3:4 shows the same 0
// as 3:2. For 12 and 31 it is the count less one, but 8 gives 9 and 11 gives 5, so that rule does
// not hold for smaller counts.
TEST(TupletButtonIcons, StandardPairsThenTheActualCount)
{
    struct Case
    {
        int actual, normal, icon;
    };
    const Case cases[] = {{3, 2, 0}, {4, 6, 8}, {2, 2, 6}, {3, 4, 0}, {8, 5, 9},
                          {11, 7, 5}, {12, 7, 11}, {31, 2, 30}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.actual) + ":" + std::to_string(c.normal));
        EXPECT_EQ(c.icon, TupletButtonIcon(c.actual, c.normal));
    }
}

} // namespace
