/*
 * Checks that changing a clef rewrites the notes on the staff without changing how they sound,
 * unless the selection asks for the notes to be moved. Most tests write the same passage, stand in
 * a measure, insert or apply a clef and then compare clefs, written positions and sounding
 * pitches. Snapshots taken before an edit show whether deleting, undoing or cancelling gives the
 * score back. The remaining tests cover the ticks a dropped sign may take and the order and range
 * of the clef toggle.
 */
#include "ClefKeyEditingFixture.h"

#include "model/MeasureColumn.h"
#include "signs/ClefCommands.h"
#include "signs/ClefEditing.h"
#include "signs/ClefTable.h"
#include "DialogScript.h"

namespace
{

namespace A = AccidentalCode;

constexpr int kAlto = 2;
// The code that ToggleClef reaches from a treble clef with a step of -1.
constexpr int kTreble8vaAbove = 6;

class ClefEditing : public ClefKeyEditingFixture
{
  protected:
    // Measures 1-5 of staff 1: a scale with an F sharp and a B flat, one
    // quarter per beat.
    void WritePassage()
    {
        // Each measure gets four notes, so in a list of the staff's notes index 4 * (m - 1) is the
        // first one of measure m. The tests below count on this.
        for (int m = 1; m <= 5; ++m)
        {
            Add(Cell(1, m), {0, 2});
            Add(Cell(1, m), {kQuarter, -1, A::Sharp});
            Add(Cell(1, m), {2 * kQuarter, -2});
            Add(Cell(1, m), {3 * kQuarter, -4, A::Flat});
        }
    }

    // within set to 1 asks for a clef object at a tick inside the measure, 0 for a change from the
    // measure's start. The other fields keep their defaults, so the notes are not moved unless a
    // test says so.
    ClefSelection Choice(int code, int within)
    {
        ClefSelection choice;
        choice.code = code;
        choice.within = within;
        return choice;
    }
};

TEST_F(ClefEditing, BassClefInsideAPassageKeepsPitchesAndDeletingItRestoresTheScore)
{
    WritePassage();
    const Snapshot before = Take();
    const std::vector<int> sounding = Sounding();
    // InsertClefChange is given a tick but no measure, so the place where the view stands decides
    // which measure gets the clef.
    Stand(1, 2);

    const ClefSelection bass = Choice(ClefCode::Bass, 1);
    ClefObject* clef = InsertClefChange(view, 2 * kQuarter, &bass);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->code, ClefCode::Bass);
    EXPECT_EQ(clef->anchor.dy, ClefObjectDy(ClefCode::Bass));
    EXPECT_EQ(Changes(1, 2), (std::vector<std::tuple<int, int, int>>{
                                 {ObjectType::Clef, 2 * kQuarter, ClefCode::Bass}}));
    EXPECT_EQ(Cell(1, 2)->Clef(), ClefCode::Treble) << "the measure still starts in treble";
    for (int m = 3; m <= kMeasures; ++m)
        EXPECT_EQ(Cell(1, m)->Clef(), ClefCode::Bass) << "measure " << m;
    EXPECT_EQ(Cell(1, 1)->Clef(), ClefCode::Treble);
    EXPECT_EQ(Cell(2, 3)->Clef(), ClefCode::Treble) << "the other staff keeps its clef";
    EXPECT_EQ(Sounding(), sounding) << "every note sounds as before";

    // The notes up to the clef stand where they stood; those after it are
    // written higher on the staff (smaller positions) by one distance.
    const auto measure1 = Spelled(1);
    // The clef sits at the tick of note 2, so in this measure only note 3 comes after it.
    const auto measure2 = Spelled(2);
    EXPECT_EQ(measure1,
              (std::vector<std::pair<int, int>>{{2, 0}, {-1, A::Sharp}, {-2, 0}, {-4, A::Flat}}));
    EXPECT_EQ(measure2[0], measure1[0]);
    EXPECT_EQ(measure2[2], measure1[2]) << "a note at the clef's tick is read before it";
    // The distance is taken from that single note and then has to hold for each note of measures 3
    // to 5.
    const int shift = measure2[3].first - measure1[3].first;
    EXPECT_NE(shift, 0);
    for (int m = 3; m <= 5; ++m)
    {
        const auto notes = Spelled(m);
        ASSERT_EQ(notes.size(), measure1.size());
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes[i].first, measure1[i].first + shift)
                << "measure " << m << " note " << i;
    }

    // Deleting has to undo the clefs of the later measures and the rewritten positions too, not
    // just remove the object; the snapshot comparison below covers this.
    ASSERT_EQ(DeleteClefChange(view, clef), 1);
    EXPECT_TRUE(Changes(1, 2).empty());
    EXPECT_EQ(Sounding(), sounding);
    EXPECT_TRUE(Take() == before) << "deleting the clef change gives back the score as it was";
}

TEST_F(ClefEditing, AClefChangeInsideAMeasureMakesRoomBeforeTheNextNote)
{
    WritePassage();
    Stand(1, 2);
    MeasureColumn* column = Cell(1, 2)->column;
    // Width of the second quarter, the one that ends where the clef will stand. It is judged
    // against the first quarter rather than on its own, because a new layout may widen or narrow
    // the whole measure.
    const auto gap = [column] { return column->TickToX(2 * kQuarter) - column->TickToX(kQuarter); };
    const auto other = [column] { return column->TickToX(kQuarter) - column->TickToX(0); };
    const double before = static_cast<double>(gap()) / other();
    const ClefSelection bass = Choice(ClefCode::Bass, 1);
    ASSERT_NE(InsertClefChange(view, 2 * kQuarter, &bass), nullptr);
    // The margin of 5 percent keeps a mere rounding difference from passing as added room.
    EXPECT_GT(static_cast<double>(gap()) / other(), before * 1.05)
        << "the quarter before the clef change is wider than its neighbour now";
}

TEST_F(ClefEditing, UndoTakesBackAnInsertedClefChange)
{
    WritePassage();
    const Snapshot before = Take();
    Stand(1, 2);
    const ClefSelection alto = Choice(kAlto, 1);
    ASSERT_NE(InsertClefChange(view, 2 * kQuarter, &alto), nullptr);
    // Makes sure the insertion changed the score; otherwise the comparison after Undo would prove
    // nothing.
    ASSERT_FALSE(Take() == before);
    Undo(document, view, false);
    EXPECT_TRUE(Take() == before);
}

TEST_F(ClefEditing, PropertiesOfAClefChangeOpenItsDialogForTheView)
{
    // The Properties command passes the view and the focus grip; the dialog
    // opens for the change, and Cancel leaves the score as it was.
    WritePassage();
    Stand(1, 2);
    const ClefSelection alto = Choice(kAlto, 1);
    ClefObject* change = InsertClefChange(view, 2 * kQuarter, &alto);
    ASSERT_NE(change, nullptr);
    // Taken after the insertion, since Cancel must keep the clef change and drop only what the
    // dialog would have done.
    const Snapshot inserted = Take();
    ClefObject* edited = nullptr;
    // The script has to be set up before EditProperties, which runs the dialog inside the call.
    // gEditedClef is read while the dialog is open, and then Cancel closes it.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Look([&](win::HWND) { edited = gEditedClef; }),
         dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(change->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    EXPECT_EQ(edited, change);
    EXPECT_TRUE(Take() == inserted);
}

TEST_F(ClefEditing, AClefEqualToTheOneInForceLeavesNothingBehind)
{
    WritePassage();
    const Snapshot before = Take();
    Stand(1, 2);
    // Measure 2 is already in treble, so this choice changes nothing. Null is then the normal
    // result, as it is for a missing selection.
    const ClefSelection treble = Choice(ClefCode::Treble, 1);
    EXPECT_EQ(InsertClefChange(view, 2 * kQuarter, &treble), nullptr);
    EXPECT_TRUE(Take() == before);
    EXPECT_EQ(InsertClefChange(view, 2 * kQuarter, nullptr), nullptr) << "cancelled";
    EXPECT_TRUE(Take() == before);
}

TEST_F(ClefEditing, ClefFromTheStartOfAMeasureRunsUpToTheNextClefChange)
{
    WritePassage();
    for (int m = 5; m <= kMeasures; ++m)
        SetClef(1, m, kAlto);
    // Taken once the alto clefs are in place, so that the comparison at the end sees only the
    // effect of the insertion.
    const std::vector<int> sounding = Sounding();
    Stand(1, 2);
    const ClefSelection bass = Choice(ClefCode::Bass, 0);
    EXPECT_EQ(InsertClefChange(view, 0, &bass), nullptr)
        << "a change from the start of the measure leaves no object";
    EXPECT_TRUE(Changes(1, 2).empty());
    EXPECT_EQ(Cell(1, 1)->Clef(), ClefCode::Treble);
    // The new clef fills measures 2 to 4 and stops at 5, where the alto clef set above begins.
    for (int m = 2; m <= 4; ++m)
        EXPECT_EQ(Cell(1, m)->Clef(), ClefCode::Bass) << "measure " << m;
    for (int m = 5; m <= kMeasures; ++m)
        EXPECT_EQ(Cell(1, m)->Clef(), kAlto) << "measure " << m;
    EXPECT_EQ(Sounding(), sounding);
}

TEST_F(ClefEditing, MoveNotesShiftsThePitchesByTheSteps)
{
    struct Case
    {
        int down;
        int steps;
        int shift;
    };
    // Steps are counted in the units of the sounding pitches: 3 steps down lower each moved note
    // by 3, and 12 steps up raise it by 12.
    const Case cases[] = {{0, 2, 2}, {1, 3, -3}, {0, 12, 12}, {1, 12, -12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.down ? "down " : "up ") << c.steps);
        for (int m = 1; m <= kMeasures; ++m)
            Cell(1, m)->DeleteVoice(nullptr, 0);
        // The case before left a bass clef behind, so the notes, the clef and the key are all put
        // back before the passage is written again.
        SetClefKey(1, ClefCode::Treble, kNoAccidentalsKey);
        WritePassage();
        const std::vector<int> sounding = Sounding();
        Stand(1, 3);
        // This clef comes from the document's pool and is never placed in a measure; it only
        // carries the old code in and the new one out. The test therefore frees it itself.
        ClefObject* edited = ClefObject::Create(document);
        ASSERT_NE(edited, nullptr);
        edited->code = ClefCode::Treble;
        ClefSelection choice = Choice(ClefCode::Bass, 0);
        choice.moveNotes = 1;
        choice.down = c.down;
        choice.steps = c.steps;
        EXPECT_EQ(ApplyClefSelection(view, edited, choice), 1);
        EXPECT_EQ(edited->code, ClefCode::Bass);
        const std::vector<int> after = Sounding();
        ASSERT_EQ(after.size(), sounding.size());
        // Measures 1 and 2 hold the first eight notes.
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], sounding[i] + (i < 8 ? 0 : c.shift)) << "note " << i;
        document->pool->Free(edited);
    }
}

// Whatever Move notes says, an unpitched clef keeps every note where it
// is and drops the key of its measures.
TEST_F(ClefEditing, PercussionAndTabClefsNeverTransposeAndDropTheKey)
{
    struct Case
    {
        int code;
        int channel; // of the first voice afterwards
        int lines;   // of the staff afterwards
    };
    const Case cases[] = {
        {ClefCode::Percussion, 9, 5},
        {ClefCode::Percussion2, 9, 5},
        {ClefCode::Tablature, 0, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        for (int m = 1; m <= kMeasures; ++m)
            Cell(1, m)->DeleteVoice(nullptr, 0);
        SetClefKey(1, ClefCode::Treble, 9);
        // Lines and channel are reset for each case. Without that, the second percussion clef
        // would find channel 9 already set and pass without having done anything.
        SetLines(1, 5);
        Staff* staff = StaffNo(1);
        // The first voice's entry in voiceTimbres, cut to 0 to 3 by the mask, picks the timbre row
        // that holds its channel.
        staff->timbres[staff->voiceTimbres[0] & 3][Staff::kTimbreChannel] = 0;
        WritePassage();
        const Snapshot before = Take();
        Stand(1, 2);
        ClefObject* edited = ClefObject::Create(document);
        ASSERT_NE(edited, nullptr);
        edited->code = ClefCode::Treble;
        ClefSelection choice = Choice(c.code, 0);
        // From measure 2, one measure more gives the range 2 to 3. Measures 1 and 4 lie just
        // outside and must keep their treble clef and key 9.
        choice.rangeButton = SignRangeButton::ThisMeasurePlus;
        choice.plusMeasures = 1;
        // A move of 5 steps is asked for on purpose, so that the unchanged notes below show it was
        // ignored.
        choice.moveNotes = 1;
        choice.steps = 5;
        EXPECT_EQ(ApplyClefSelection(view, edited, choice), 1);
        EXPECT_EQ(Cell(1, 1)->Clef(), ClefCode::Treble);
        EXPECT_EQ(Cell(1, 1)->Key(), 9);
        for (int m = 2; m <= 3; ++m)
        {
            EXPECT_EQ(Cell(1, m)->Clef(), c.code) << "measure " << m;
            EXPECT_EQ(Cell(1, m)->Key(), kNoAccidentalsKey) << "measure " << m;
        }
        EXPECT_EQ(Cell(1, 4)->Clef(), ClefCode::Treble);
        EXPECT_EQ(Cell(1, 4)->Key(), 9);
        EXPECT_EQ(Take().notes, before.notes) << "no note moved";
        EXPECT_EQ(staff->timbres[staff->voiceTimbres[0] & 3][Staff::kTimbreChannel], c.channel);
        EXPECT_EQ(staff->LineCount(), c.lines);
        document->pool->Free(edited);
    }
}

// The two chords' ticks are themselves ruled out: a sign dropped on or before the first lands one
// tick after it, and one dropped on or past the second lands one tick before it. A drop at 10 thus
// becomes kQuarter + 1, while kQuarter + 100 stays.
TEST_F(ClefEditing, ADroppedSignChangeStaysBetweenItsChords)
{
    struct Case
    {
        int dropped;
        int expected;
    };
    const SignDragLimits limits{2, kQuarter, 2 * kQuarter};
    const Case cases[] = {
        {kQuarter + 100, kQuarter + 100}, {kQuarter, kQuarter + 1}, {10, kQuarter + 1},
        {2 * kQuarter, 2 * kQuarter - 1}, {4000, 2 * kQuarter - 1},
    };
    ClefObject* clef = ClefObject::Create(document);
    ASSERT_NE(clef, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dropped);
        clef->anchor.tick = static_cast<std::uint16_t>(c.dropped);
        ClampDroppedSign(clef, limits);
        EXPECT_EQ(clef->anchor.tick, c.expected);
    }
    document->pool->Free(clef);
}

TEST_F(ClefEditing, ToggleClefFollowsTheOrderAndStopsAtTheNextChange)
{
    SetClef(1, 4, kAlto);
    SetClef(1, 5, kAlto);
    Stand(1, 2);
    // The toggle starts at measure 2 and stops before the alto clef in measure 4, so only measures
    // 2 and 3 change.
    ASSERT_EQ(ToggleClef(view, -1), 1);
    EXPECT_EQ(Cell(1, 2)->Clef(), kTreble8vaAbove);
    EXPECT_EQ(Cell(1, 3)->Clef(), kTreble8vaAbove);
    EXPECT_EQ(Cell(1, 4)->Clef(), kAlto);
    EXPECT_EQ(Cell(1, 1)->Clef(), ClefCode::Treble);

    // The range is a global, so it is set back to its defaults and the second toggle does not
    // depend on what the first may have left there.
    gSignRange = SignRange{};
    // A single note in measure 3 is enough: the toggle returns 0 and leaves the clef of measure 2
    // alone, although that measure holds no notes.
    Add(Cell(1, 3), {0, 0});
    EXPECT_EQ(ToggleClef(view, 1), 0) << "notes in the range";
    EXPECT_EQ(Cell(1, 2)->Clef(), kTreble8vaAbove);
}

} // namespace
