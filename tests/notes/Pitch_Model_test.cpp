#include "notes/PitchModel.h"

#include <gtest/gtest.h>

namespace
{

// Clefs whose positions stand for pitches.
constexpr int kPitchedClefs[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14};

TEST(PitchModel, MiddleCAndBottomLineOnEveryClef)
{
    struct Case
    {
        int clef;
        int middleCPosition;
        int keyThere;
        int bottomLineKey;
    };
    // Octave clefs keep the written place of their plain clef and sound an
    // octave away from it.
    const Case cases[] = {
        {0, 2, 60, 64},   {1, -6, 60, 50},  {2, -4, 60, 53},  {3, -10, 60, 43}, {4, -8, 60, 47},
        {6, 2, 72, 76},   {7, 2, 48, 52},   {8, -10, 72, 55}, {9, -10, 48, 31}, {10, 0, 60, 60},
        {12, -2, 60, 57}, {13, -5, 60, 52}, {14, -8, 60, 47},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clef);
        EXPECT_EQ(NaturalKeyAtPosition(kNoAccidentalsKey, c.clef, c.middleCPosition, nullptr),
                  c.keyThere);
        EXPECT_EQ(NaturalKeyAtPosition(kNoAccidentalsKey, c.clef, 0, nullptr), c.bottomLineKey);
        EXPECT_EQ(ConvertStaffPosition(c.middleCPosition, c.clef, 10), 0)
            << "middle C of the plain clef lands on the alto clef's middle line";
    }
}

TEST(PitchModel, TrebleStaffPositions)
{
    struct Case
    {
        int position;
        int key;
    };
    const Case cases[] = {{0, 64}, {-1, 65}, {-8, 77}, {2, 60},   {1, 62},
                          {3, 59}, {-9, 79}, {9, 48},  {-15, 89}, {16, 36}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(NaturalKeyAtPosition(kNoAccidentalsKey, ClefCode::Treble, c.position, nullptr),
                  c.key);
    }
}

TEST(PitchModel, KeySignatureAlterations)
{
    struct Case
    {
        int clef;
        int key;
        int position;
        int alteration;
    };
    const Case cases[] = {
        {0, 8, -1, +1},                        // one sharp: F
        {0, 8, 6, +1},                         // the F an octave and a bit lower
        {0, 8, 0, 0},                          // E stays
        {0, 6, -4, -1},                        // one flat: B
        {0, 0, 2, -1},                         // seven flats: C flat
        {0, 14, 3, +1},                        // seven sharps: B sharp
        {3, 9, 0, 0},                          // bass G line in two sharps
        {3, 9, -3, +1},                        // bass C in two sharps
        {0, 7, -1, 0},                         // no accidentals
        {5, 8, -1, 0},                         // percussion clef: no key signature
        {11, 8, -1, 0},                        // tablature clef
        {15, 0, 2, 0},  {0, 8 | 0x10, -1, +1}, // only the low nibble of the key code counts
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "clef " << c.clef << " key " << c.key << " at " << c.position);
        EXPECT_EQ(KeyAlterationAtPosition(c.clef, c.key, c.position), c.alteration);
        int out = 99;
        NaturalKeyAtPosition(c.key, c.clef, c.position, &out);
        if (!IsUnpitchedClef(c.clef))
        {
            EXPECT_EQ(out, c.alteration);
        }
    }
}

TEST(PitchModel, KeyToPositionOnTreble)
{
    struct Case
    {
        int key;
        int position;
        bool raised;
    };
    const Case cases[] = {{64, 0, false}, {60, 2, false},  {61, 2, true},  {62, 1, false},
                          {63, 1, true},  {65, -1, false}, {66, -1, true}, {77, -8, false},
                          {78, -8, true}, {48, 9, false},  {49, 9, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const int result = ClefKeyToStaffPosition(ClefCode::Treble, c.key);
        EXPECT_EQ(PositionOfKeyResult(result), c.position);
        EXPECT_EQ(KeyResultRaised(result), c.raised);
        EXPECT_EQ(MidiKeyToStaffPosition(nullptr, ClefCode::Treble, c.key), result);
    }
}

// Writing a key and reading the written note back gives the key on every
// pitched clef: the letter tables of the two directions agree.
TEST(PitchModel, EveryKeyReadsBackOnEveryClef)
{
    for (int clef : kPitchedClefs)
        for (int key = 0; key <= 127; ++key)
        {
            SCOPED_TRACE(::testing::Message() << "clef " << clef << " key " << key);
            const int result = ClefKeyToStaffPosition(clef, key);
            const int position = PositionOfKeyResult(result);
            const int natural = NaturalKeyAtPosition(kNoAccidentalsKey, clef, position, nullptr);
            EXPECT_EQ(natural + (KeyResultRaised(result) ? 1 : 0), key);
            if (KeyResultRaised(result))
            {
                EXPECT_EQ(IsChromaticPitchClass(key), 1) << "only black keys lie between letters";
            }
        }
}

TEST(PitchModel, ConvertBetweenClefs)
{
    struct Case
    {
        int position;
        int from;
        int to;
        int expected;
    };
    const Case cases[] = {
        {2, 0, 3, -10},               // middle C from treble to bass
        {-10, 3, 0, 2}, {4, 0, 6, 4}, // a clef and its octave variant keep the place
        {-3, 3, 9, -3}, {3, 0, 5, 1}, // percussion clef counts from 0
        {3, 0, 16, 3},                // unknown clef: unchanged
        {3, -1, 0, 3},  {-127, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.position << " " << c.from << "->" << c.to);
        EXPECT_EQ(ConvertStaffPosition(c.position, c.from, c.to), c.expected);
    }
}

TEST(PitchModel, BlackKeys)
{
    const int black[] = {1, 3, 6, 8, 10};
    for (int key = 0; key < 128; ++key)
    {
        bool expected = false;
        for (int b : black)
            expected = expected || key % 12 == b;
        EXPECT_EQ(IsChromaticPitchClass(key), expected ? 1 : 0) << key;
    }
}

} // namespace
