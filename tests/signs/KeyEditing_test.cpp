/*
 * Exercises the commands that change a staff's key on a small score and reads back the keys, notes
 * and barlines they leave. Most tests write a passage, stand the view in a measure, run a command
 * through the view, then compare keys per measure, sounding pitches or a snapshot of the score.
 * The view's position and the global sign range feed the commands, so tests set the position first
 * and clear the range between independent steps.
 */
#include "ClefKeyEditingFixture.h"

#include "signs/KeyCommands.h"
#include "signs/KeyEditing.h"
#include "DialogScript.h"

namespace
{

namespace A = AccidentalCode;

// Key codes are centred on 7, no accidentals: each sharp adds one and each flat takes one away, so
// 9 is two sharps, 10 three sharps and 5 two flats.
constexpr int kD = 9;
constexpr int kA = 10;
constexpr int kBflat = 5;

class KeyEditing : public ClefKeyEditingFixture
{
  protected:
    // Measures 1-6 of staff 1 in C: C, F sharp, G and B flat, one a beat.
    void WritePassage()
    {
        // Four notes a measure over six measures give 24 notes, so note i of the whole passage
        // lies in measure 1 + i / 4; the range checks rely on this.
        for (int m = 1; m <= 6; ++m)
        {
            Add(Cell(1, m), {0, 2});
            Add(Cell(1, m), {kQuarter, -1, A::Sharp});
            Add(Cell(1, m), {2 * kQuarter, -2});
            Add(Cell(1, m), {3 * kQuarter, -4, A::Flat});
        }
    }

    // The kind of barline is in the low four bits; the mask keeps the other bits of the byte out
    // of the comparison.
    int Barline(int measure) { return Cell(1, measure)->column->barlineByte & 0x0F; }
};

TEST_F(KeyEditing, ApplyKeyToRangeTransposesOrKeepsPitchesOrPositions)
{
    struct Case
    {
        const char* name;
        int transpose;
        int direction;
        int keepPitches;
        bool keepsPositions;
        int shift; // semitones every note of the range moves
    };
    // D lies two semitones above C, so transposing up adds 2, and transposing down lands an octave
    // below that: 2 - 12 = -10.
    const Case cases[] = {
        {"transpose up", 1, kTransposeUp, 0, false, 2},
        {"transpose down", 1, kTransposeDown, 0, false, -10},
        {"keep pitches", 0, 0, 1, false, 0},
        {"keep positions", 0, 0, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case left its notes and the key of D behind, so notes and key are both put
        // back before the passage is written again.
        for (int m = 1; m <= kMeasures; ++m)
            Cell(1, m)->DeleteVoice(nullptr, 0);
        SetClefKey(1, ClefCode::Treble, kNoAccidentalsKey);
        WritePassage();
        const std::vector<int> sounding = Sounding();
        const auto written = Spelled(2);
        // The range runs from the start of measure 2 to the start of measure 5, so measures 2 to 4
        // change and measure 5 keeps its key.
        ApplyKeyToRange(StaffNo(1), view, 2, 0, 5, 0, 5, kD, c.transpose, c.direction,
                        c.keepPitches);
        EXPECT_EQ(Cell(1, 1)->Key(), kNoAccidentalsKey);
        for (int m = 2; m <= 4; ++m)
            EXPECT_EQ(Cell(1, m)->Key(), kD) << "measure " << m;
        EXPECT_EQ(Cell(1, 5)->Key(), kNoAccidentalsKey);
        const std::vector<int> after = Sounding();
        ASSERT_EQ(after.size(), sounding.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            // Measure 1 holds notes 0 to 3 and measures 2 to 4 hold notes 4 to 15.
            const bool inRange = i >= 4 && i < 16;
            // With positions kept, the notes in the range have no common shift: C rises a semitone
            // while G stays. They are checked separately below.
            if (!inRange || !c.keepsPositions)
            {
                EXPECT_EQ(after[i], sounding[i] + (inRange ? c.shift : 0)) << "note " << i;
            }
        }
        if (c.keepsPositions)
        {
            EXPECT_EQ(Spelled(2), written) << "the notes stay where they were";
            // C and F now read sharp in D: the C on the first beat is C sharp.
            EXPECT_EQ(after[4], sounding[4] + 1);
        }
        if (c.keepPitches)
        {
            // F sharp is in the key now; C natural needs its sign.
            const auto spelled = Spelled(3);
            EXPECT_EQ(spelled[1].second, A::None);
            EXPECT_EQ(spelled[0].second, A::Natural);
        }
    }
}

TEST_F(KeyEditing, ToggleKeyStepsUpToTheNextKeyChangeAndStopsAtTheEnds)
{
    for (int m = 4; m <= kMeasures; ++m)
        SetKey(1, m, kA);
    Stand(1, 2);
    ASSERT_EQ(ToggleKey(view, 1), 1);
    EXPECT_EQ(Cell(1, 1)->Key(), kNoAccidentalsKey);
    EXPECT_EQ(Cell(1, 2)->Key(), 8);
    EXPECT_EQ(Cell(1, 3)->Key(), 8);
    EXPECT_EQ(Cell(1, 4)->Key(), kA) << "the next key change bounds the step";
    // Two steps down from 8 pass through 7 and end at 6, one flat.
    ASSERT_EQ(ToggleKey(view, -1), 1);
    ASSERT_EQ(ToggleKey(view, -1), 1);
    EXPECT_EQ(Cell(1, 2)->Key(), 6);
    EXPECT_EQ(Cell(1, 3)->Key(), 6);

    struct End
    {
        int key;
        int step;
    };
    // Codes run from 0, seven flats, to 14, seven sharps; a step beyond either end returns 0 and
    // leaves the key alone.
    for (const End& e : {End{0, -1}, End{14, 1}})
    {
        SCOPED_TRACE(e.key);
        SetKey(1, 2, e.key);
        SetKey(1, 3, e.key);
        // The range is global and outlives a command, so it is cleared to keep earlier steps from
        // deciding this one.
        gSignRange = SignRange{};
        EXPECT_EQ(ToggleKey(view, e.step), 0);
        EXPECT_EQ(Cell(1, 2)->Key(), e.key);
    }

    SetKey(1, 2, kNoAccidentalsKey);
    SetKey(1, 3, kNoAccidentalsKey);
    gSignRange = SignRange{};
    // The note is in measure 3 while the view stands in measure 2: a note anywhere in the range
    // blocks the step, not just one in the current measure.
    Add(Cell(1, 3), {0, 0});
    EXPECT_EQ(ToggleKey(view, 1), 0) << "notes lie in the range";
    EXPECT_EQ(Cell(1, 2)->Key(), kNoAccidentalsKey);
}

TEST_F(KeyEditing, KeyFromTheStartOfAMeasureGetsADoubleBarlineThatGoesWithIt)
{
    WritePassage();
    Stand(1, 3);
    KeySelection d;
    d.key = kD;
    d.transpose = 1;
    d.rangeButton = SignRangeButton::ThisMeasurePlus;
    // One measure beyond the current one: measures 3 and 4 take the key, and measure 5 returns to
    // the old one, which makes a second key change there.
    d.plusMeasures = 1;
    EXPECT_EQ(InsertKeyChange(view, 0, &d), nullptr) << "nothing to attach";
    EXPECT_EQ(Cell(1, 2)->Key(), kNoAccidentalsKey);
    EXPECT_EQ(Cell(1, 3)->Key(), kD);
    EXPECT_EQ(Cell(1, 4)->Key(), kD);
    EXPECT_EQ(Cell(1, 5)->Key(), kNoAccidentalsKey);
    EXPECT_EQ(Barline(3), kDoubleBarline);
    EXPECT_EQ(Barline(5), kDoubleBarline);
    // No key changes at measure 7, so this barline shows whether the clean-up touches only those
    // at key changes.
    Cell(1, 7)->column->barlineByte = kDoubleBarline;

    KeySelection c;
    c.key = kNoAccidentalsKey;
    c.transpose = 1;
    // The passage went up to D, so going back to C has to move it down.
    c.down = 1;
    c.rangeButton = SignRangeButton::ThisMeasurePlus;
    c.plusMeasures = 1;
    EXPECT_EQ(InsertKeyChange(view, 0, &c), nullptr);
    EXPECT_EQ(Cell(1, 3)->Key(), kNoAccidentalsKey);
    EXPECT_EQ(Barline(3), kSingleBarline) << "no key change stands there any more";
    EXPECT_EQ(Barline(5), kSingleBarline);
    EXPECT_EQ(Barline(7), kDoubleBarline) << "a double barline elsewhere stays";
}

TEST_F(KeyEditing, RemovingAKeyChangeBringsBackTheKeyBeforeIt)
{
    WritePassage();
    const Snapshot before = Take();
    Stand(1, 2);
    KeySelection flat;
    flat.key = kBflat;
    flat.within = 1;
    // The tick falls just after the third beat, so the change is an object inside measure 2 and
    // the new key is first seen as a measure's key in measure 3.
    KeySignatureObject* change = InsertKeyChange(view, 2 * kQuarter + 10, &flat);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(Cell(1, 3)->Key(), kBflat);
    ASSERT_EQ(RemoveKeyChange(view, change), 1);
    // The snapshot was taken before the insertion, so removal must undo everything it records, not
    // only the key.
    EXPECT_TRUE(Take() == before);
}

TEST_F(KeyEditing, APercussionStaffRefusesAnyKey)
{
    SetClef(1, 2, ClefCode::Percussion);
    SetKey(1, 3, kD);
    Stand(1, 2);
    const char* message = nullptr;
    EXPECT_EQ(RefusePercussionKey(view, 0, &message), 2);
    EXPECT_STREQ(message, kPercussionKeyRemoved);
    EXPECT_EQ(Cell(1, 3)->Key(), kNoAccidentalsKey);
    // The first call removed the key from measure 3, so this one has nothing left to remove; the
    // result is the same and only the message differs.
    EXPECT_EQ(RefusePercussionKey(view, 0, &message), 2);
    EXPECT_STREQ(message, kPercussionKeyRefused);
    Stand(1, 1);
    EXPECT_EQ(RefusePercussionKey(view, 0, &message), 0);
}

TEST_F(KeyEditing, PropertiesOfAKeyChangeOpenItsDialogForTheView)
{
    // The Properties command passes the view and the focus grip; the dialog
    // opens for the change, and Cancel leaves the score as it was.
    WritePassage();
    Stand(1, 2);
    KeySelection flat;
    flat.key = kBflat;
    flat.within = 1;
    KeySignatureObject* change = InsertKeyChange(view, 2 * kQuarter + 10, &flat);
    ASSERT_NE(change, nullptr);
    const Snapshot inserted = Take();
    KeySignatureObject* edited = nullptr;
    // The script has to be set before the dialog opens. It reads the edited key while the dialog
    // is running, then cancels.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Look([&](win::HWND) { edited = gEditedKey; }),
         dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(change->EditProperties(reinterpret_cast<ObjectValue>(view), 0), 0);
    EXPECT_EQ(edited, change);
    EXPECT_TRUE(Take() == inserted);
}

} // namespace
