#include "SignsFixture.h"

#include "notes/NoteObject.h"
#include "notes/PitchModel.h"
#include "notes/PitchOfNote.h"
#include "signs/ClefTable.h"
#include "signs/KeyCommands.h"
#include "signs/KeySignatureDrawing.h"

#include <cstdlib>
#include <vector>

namespace
{

constexpr int kSharp = 218;
constexpr int kFlat = 220;
constexpr int kNatural = 222;

// The staff position (steps from the bottom line, negative up) of the
// i-th accidental of the key under the clef.
int PositionOf(int clef, int key, int i)
{
    const int fromBottom = KeyClefOffset(clef) - 512 + KeyAccidentalOffset(clef, key, i);
    EXPECT_EQ(fromBottom % kKeyStep, 0);
    return fromBottom / kKeyStep;
}

TEST(KeyAccidentals, EveryPitchedClefPutsEachAccidentalOnItsLetter)
{
    // Sharps F C G D A E B, flats B E A D G C F (0 = C .. 6 = B).
    const int sharpLetters[7] = {3, 0, 4, 1, 5, 2, 6};
    const int flatLetters[7] = {6, 2, 5, 1, 4, 0, 3};
    for (int clef = 0; clef < kClefCodeCount; ++clef)
    {
        if (IsUnpitchedClef(clef) || clef == ClefCode::Tablature)
            continue;
        for (int i = 0; i < kKeyAccidentalsMax; ++i)
        {
            SCOPED_TRACE(testing::Message() << "clef " << clef << " accidental " << i);
            const int sharp = PositionOf(clef, 14, i);
            const int flat = PositionOf(clef, 0, i);
            EXPECT_EQ(StepOfPosition(clef, sharp), sharpLetters[i]);
            EXPECT_EQ(StepOfPosition(clef, flat), flatLetters[i]);
            // Each sits on the staff or just off it, never an octave away.
            EXPECT_GE(sharp, -9);
            EXPECT_LE(sharp, 3);
            EXPECT_GE(flat, -9);
            EXPECT_LE(flat, 3);
            // A key of fewer accidentals puts the ones it has at the same place.
            EXPECT_EQ(PositionOf(clef, 8 + i, i), sharp);
            EXPECT_EQ(PositionOf(clef, 6 - i, i), flat);
        }
    }
}

TEST(KeyAccidentals, StepTablesOfTheClefs)
{
    struct Case
    {
        int clef;
        int key;
        std::vector<int> positions;
    };
    const Case cases[] = {
        // Treble: F5 on the top line, C5, G5 above the staff ...
        {0, 14, {-8, -5, -9, -6, -3, -7, -4}},
        {0, 0, {-4, -7, -3, -6, -2, -5, -1}},
        // Bass: two steps lower on the staff than the treble.
        {3, 14, {-6, -3, -7, -4, -1, -5, -2}},
        {3, 0, {-2, -5, -1, -4, 0, -3, 1}},
        // Tenor: F and G sharps an octave below where the plain steps put them.
        {1, 14, {-2, -6, -3, -7, -4, -8, -5}},
        {1, 0, {-5, -8, -4, -7, -3, -6, -2}},
        // Alto: the plain steps one step lower.
        {2, 14, {-7, -4, -8, -5, -2, -6, -3}},
        // Soprano: A and B sharps, and B A G F flats, an octave up.
        {10, 14, {-3, 0, -4, -1, -5, -2, -6}},
        {10, 0, {-6, -2, -5, -1, -4, 0, -3}},
        // Mezzo soprano: the same octave moves.
        {12, 14, {-5, -2, -6, -3, -7, -4, -8}},
        {12, 0, {-8, -4, -7, -3, -6, -2, -5}},
        // Baritone (C): F C G D and E sharps, E D C flats an octave down.
        {14, 14, {-4, -1, -5, -2, -6, -3, -7}},
        {14, 0, {-7, -3, -6, -2, -5, -1, -4}},
        // Baritone (F): the plain steps four lower, A and B sharps below the staff.
        {4, 14, {-4, -1, -5, -2, 1, -3, 0}},
        {4, 0, {0, -3, 1, -2, 2, -1, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clef " << c.clef << " key " << c.key);
        std::vector<int> positions;
        for (int i = 0; i < std::abs(c.key - 7); ++i)
            positions.push_back(PositionOf(c.clef, c.key, i));
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(KeyAccidentals, ReferenceLineScalesWithTheStaff)
{
    EXPECT_EQ(KeyReferenceY(1000, 0, 0), 488);
    EXPECT_EQ(KeyReferenceY(1000, 3, 0), 616);
    EXPECT_EQ(KeyReferenceY(1000, 3, 50), 808);
    EXPECT_EQ(KeyReferenceY(1000, 10, 100), 808);
}

TEST(KeyChanges, CancellingNaturalsThenTheNewKey)
{
    struct Case
    {
        const char* name;
        int prev;
        int next;
        bool cancel;
        std::vector<KeyGlyphRun> runs;
    };
    const Case cases[] = {
        {"3 sharps to 1 sharp: naturals on the 2nd and 3rd sharps, one sharp",
         10,
         8,
         true,
         {{kNatural, 10, 1, 3}, {kSharp, 8, 0, 1}}},
        {"2 flats to 2 sharps: two naturals on the flats, two sharps",
         5,
         9,
         true,
         {{kNatural, 5, 0, 2}, {kSharp, 9, 0, 2}}},
        {"2 sharps to 3 flats", 9, 4, true, {{kNatural, 9, 0, 2}, {kFlat, 4, 0, 3}}},
        {"4 flats to 2 flats: the 3rd and 4th flats cancelled",
         3,
         5,
         true,
         {{kNatural, 3, 2, 4}, {kFlat, 5, 0, 2}}},
        {"3 sharps to none", 10, 7, true, {{kNatural, 10, 0, 3}}},
        {"C to any key: no naturals", 7, 11, true, {{kSharp, 11, 0, 4}}},
        {"more sharps: nothing to cancel", 8, 10, true, {{kSharp, 10, 0, 3}}},
        {"cancellation off", 10, 8, false, {{kSharp, 8, 0, 1}}},
        {"C to C", 7, 7, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeyGlyphRun runs[2];
        const int n = KeyChangeRuns(c.prev, c.next, c.cancel, runs);
        EXPECT_EQ(std::vector<KeyGlyphRun>(runs, runs + n), c.runs);
    }
}

class KeyCommandTest : public SignsFixture
{
  public:
    int Barline(int measure) { return columns[measure]->barlineByte & 0x0F; }
};

TEST_F(KeyCommandTest, SetKeyInMeasuresSkipsAPartFirstMeasureAndPercussionStaves)
{
    SetClef(1, 3, 5);
    EXPECT_EQ(SetKeyInMeasures(document->StaffAt(1), 1, 512, 5, 9, 0), 1);
    EXPECT_EQ(Cell(1, 1)->Key(), 7) << "the change starts inside measure 1";
    EXPECT_EQ(Cell(1, 2)->Key(), 9);
    EXPECT_EQ(Cell(1, 3)->Key(), 7) << "percussion clef";
    EXPECT_EQ(Cell(1, 4)->Key(), 9);
    EXPECT_EQ(Cell(1, 5)->Key(), 7) << "the end is not included";
    EXPECT_EQ(SetKeyInMeasures(document->StaffAt(1), 2, 0, 3, 9, 0), 0) << "nothing changed";
}

TEST_F(KeyCommandTest, KeepingPitchesRespellsTheNotesUnderTheNewKey)
{
    // F4, E4 and B4 under the treble clef in C major, then D major and
    // B-flat major: each note must go on sounding as before.
    const int positions[] = {-1, 0, -4};
    std::vector<NoteObject*> notes;
    ObjectList* list = Cell(1, 2)->VoiceList(0);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        auto* note = document->NewObject<NoteObject>();
        ASSERT_NE(note, nullptr);
        note->tick = static_cast<std::uint16_t>(i * 1024);
        note->durationCode = 10;
        note->staffPosition = static_cast<std::int8_t>(positions[i]);
        InsertChainAfter(LastInChain(list), note);
        notes.push_back(note);
    }
    std::vector<int> before;
    for (NoteObject* note : notes)
        before.push_back(NoteMidiKey(Cell(1, 2), note, 0, true));
    ASSERT_EQ(before, (std::vector<int>{65, 64, 71}));
    for (int key : {9, 5})
    {
        SCOPED_TRACE(key);
        ASSERT_EQ(SetKeyInMeasures(document->StaffAt(1), 2, 0, 3, key, 1), 1);
        ASSERT_EQ(Cell(1, 2)->Key(), key);
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ(NoteMidiKey(Cell(1, 2), notes[i], 0, true), before[i]) << "note " << i;
    }
}

TEST_F(KeyCommandTest, DoubleBarlinesFollowKeyChanges)
{
    Staff* staff = document->StaffAt(1);
    // Before: a key change at 3 with a double bar, a double bar at 5 where
    // nothing changes.
    SetKeyInMeasures(staff, 3, 0, 6, 9, 0);
    columns[3]->barlineByte = 0x21;
    columns[5]->barlineByte = 0x01;
    ClearKeyChangeBarlines(staff, 1, 5);
    EXPECT_EQ(Barline(3), 0);
    EXPECT_EQ(Barline(5), 1) << "kept: it marks no key change";
    EXPECT_EQ(columns[3]->barlineByte & 0xF0, 0x20) << "only the kind changes";
    // The new key runs from measure 2 to the end: measure 2 starts it.
    SetKeyInMeasures(staff, 2, 0, 6, 9, 0);
    SetKeyChangeBarlines(staff, 1, 5);
    EXPECT_EQ(Barline(2), 1);
    EXPECT_EQ(Barline(3), 0);

    // A key change inside measure 3 to the key of measure 4: no double bar
    // at 4, the key changed before it.
    SetKeyInMeasures(staff, 4, 0, 6, 4, 0);
    AttachKey(1, 3, 2048, 4);
    SetKeyChangeBarlines(staff, 1, 5);
    EXPECT_EQ(Barline(4), 0);
}

TEST_F(KeyCommandTest, RedundantKeyChangesAreRemoved)
{
    SetKey(1, 2, 9);
    KeySignatureObject* same = AttachKey(1, 2, 1024, 9);
    KeySignatureObject* other = AttachKey(1, 2, 2048, 3);
    ASSERT_TRUE(same && other);
    EXPECT_EQ(RemoveRedundantKeyChanges(view.get(), same), 1);
    EXPECT_EQ(Cell(1, 2)->FirstAttached(), other);
    EXPECT_EQ(other->next, nullptr);
}

} // namespace
