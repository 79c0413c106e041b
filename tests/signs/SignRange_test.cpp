/*
 * Checks how far a clef, key or time change reaches: the measure and tick where its range ends,
 * and whether the range holds notes. The tests build a small score through the fixture, ask
 * FindSignRange or RangeOfButton for a range and compare the fields of the result. End measures
 * are exclusive when the end tick is 0, so a range that runs through the whole five-measure score
 * ends at measure 6.
 */
#include "SignsFixture.h"

#include "signs/SignRange.h"

#include <functional>
#include <string>

namespace
{

class SignRangeTest : public SignsFixture
{
};

// The range stops inside measure 2 at the change's own tick. With no notes on the way,
// afterLastWithNotes stays at the start measure, 1.
TEST_F(SignRangeTest, BassClefInsideMeasureTwoEndsTheRangeFromMeasureOne)
{
    AttachClef(1, 2, 2048, 3);
    const SignRange range =
        FindSignRange(document, SignKind::Clef, SignRangeKind::UpToNextChange, 1, 1, 0, 0);
    EXPECT_EQ(range.endMeasure, 2);
    EXPECT_EQ(range.endTick, 2048);
    EXPECT_EQ(range.notesFound, 0);
    EXPECT_EQ(range.afterLastWithNotes, 1);
}

TEST_F(SignRangeTest, WhereEachKindOfChangeEndsTheRange)
{
    struct Case
    {
        std::string name;
        std::function<void(SignRangeTest*)> setUp;
        int kind;
        int startMeasure;
        int startTick;
        int endMeasure;
        int endTick;
    };
    using T = SignRangeTest;
    // A change at or before the start tick is treated differently for the two signs. A clef change
    // at 2048 with the start at 2048 lets the range run on to 6, while a key change at 512 with
    // the start at 1024 ends it at measure 3, whose own key differs from the one in force.
    const Case cases[] = {
        {"no change runs to the measure after the count", [](T*) {}, SignKind::Clef, 1, 0, 6, 0},
        {"a staff measure in another clef ends at its start", [](T* t) { t->SetClef(1, 4, 3); },
         SignKind::Clef, 1, 0, 4, 0},
        {"a clef change in the start measure after the start tick",
         [](T* t) { t->AttachClef(1, 2, 2048, 3); }, SignKind::Clef, 2, 1024, 2, 2048},
        {"a clef change at or before the start tick does not count",
         [](T* t) { t->AttachClef(1, 2, 2048, 3); }, SignKind::Clef, 2, 2048, 6, 0},
        {"the earliest differing clef change, whatever the list order",
         [](T* t)
         {
             t->AttachClef(1, 3, 1024, 2);
             t->AttachClef(1, 3, 3072, 3);
         },
         SignKind::Clef, 1, 0, 3, 1024},
        {"a clef change equal to the clef in force is passed over",
         [](T* t) { t->AttachClef(1, 3, 1024, 0); }, SignKind::Clef, 1, 0, 6, 0},
        {"the other staff's changes do not count", [](T* t) { t->SetClef(2, 3, 3); },
         SignKind::Clef, 1, 0, 6, 0},
        {"a staff measure in another key", [](T* t) { t->SetKey(1, 3, 9); }, SignKind::Key, 1, 0, 3,
         0},
        {"the earliest differing key change, whatever the list order",
         [](T* t)
         {
             t->AttachKey(1, 2, 512, 8);
             t->AttachKey(1, 2, 3000, 5);
         },
         SignKind::Key, 1, 0, 2, 512},
        {"after a key change before the start tick, the next measure's own key ends it",
         [](T* t) { t->AttachKey(1, 2, 512, 8); }, SignKind::Key, 2, 1024, 3, 0},
        {"beats differing", [](T* t) { t->Cell(1, 4)->beats = 3; }, SignKind::Time, 1, 0, 4, 0},
        {"beat unit differing", [](T* t) { t->Cell(1, 2)->beatShift = 9; }, SignKind::Time, 1, 0, 2,
         0},
        {"a clef change does not end a time range", [](T* t) { t->AttachClef(1, 2, 2048, 3); },
         SignKind::Time, 1, 0, 6, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs an unchanged score. The framework has already run SetUp once, so
        // TearDown comes first, and the framework's last TearDown then pairs with the final SetUp
        // here.
        TearDown();
        SetUp();
        c.setUp(this);
        const SignRange range = FindSignRange(document, c.kind, SignRangeKind::UpToNextChange, 1,
                                              c.startMeasure, c.startTick, 0);
        EXPECT_EQ(range.endMeasure, c.endMeasure);
        EXPECT_EQ(range.endTick, c.endTick);
    }
}

// Rests count as notes. The rest in measure 2 lies before the clef change at 4, so
// afterLastWithNotes is 2 + 1 = 3, while the rest in measure 5 is outside that range.
TEST_F(SignRangeTest, NotesAreFoundOnlyInsideTheRange)
{
    SetClef(1, 4, 3);
    PutRest(1, 2, 0);
    PutRest(1, 5, 0);
    const SignRange upToChange =
        FindSignRange(document, SignKind::Clef, SignRangeKind::UpToNextChange, 1, 1, 0, 0);
    EXPECT_EQ(upToChange.endMeasure, 4);
    EXPECT_EQ(upToChange.notesFound, 1);
    EXPECT_EQ(upToChange.afterLastWithNotes, 3);

    // Running to the end of the piece ignores the clef change at measure 4, so the rest in measure
    // 5 is reached and gives 5 + 1 = 6.
    const SignRange toEnd =
        FindSignRange(document, SignKind::Clef, SignRangeKind::ToEndOfPiece, 1, 1, 0, 0);
    EXPECT_EQ(toEnd.endMeasure, 6);
    EXPECT_EQ(toEnd.afterLastWithNotes, 6);

    // The last argument is the exclusive end: measure 3 alone is searched, nothing is found, and
    // afterLastWithNotes stays at the start, 3.
    const SignRange throughTwo =
        FindSignRange(document, SignKind::Clef, SignRangeKind::UpToEndMeasure, 1, 3, 0, 4);
    EXPECT_EQ(throughTwo.endMeasure, 4);
    EXPECT_EQ(throughTwo.notesFound, 0);
    EXPECT_EQ(throughTwo.afterLastWithNotes, 3);
}

// A start at measure 9 still ends at the measure count plus one, so the end may lie before the
// start. A missing staff gives the same end without notes, and a null document gives end measure
// 0.
TEST_F(SignRangeTest, StartsPastThePieceOrOnAMissingStaff)
{
    const SignRange past =
        FindSignRange(document, SignKind::Key, SignRangeKind::UpToNextChange, 1, 9, 0, 0);
    EXPECT_EQ(past.endMeasure, document->measureCount + 1);
    EXPECT_EQ(past.afterLastWithNotes, 9);
    const SignRange noStaff =
        FindSignRange(document, SignKind::Clef, SignRangeKind::UpToNextChange, 7, 1, 0, 0);
    EXPECT_EQ(noStaff.notesFound, 0);
    EXPECT_EQ(noStaff.endMeasure, document->measureCount + 1);
    EXPECT_EQ(FindSignRange(nullptr, 0, 0, 1, 1, 0, 0).endMeasure, 0);
}

TEST_F(SignRangeTest, ThroughANumberFindsTheMeasureShowingIt)
{
    // Measure 2 is a multi-measure rest showing 2-4; the numbers then go on
    // 5, 6, 7.
    const int numbers[] = {0, 1, 2, 5, 6, 7};
    for (int m = 1; m < kMeasures; ++m)
        columns[m]->displayedNumber = static_cast<std::uint16_t>(numbers[m]);
    // Two extra measures make measure 2 cover the numbers 2, 3 and 4. Asking for 3 or 4 therefore
    // ends at measure 3, and asking for 5, which measure 3 shows, ends at 4.
    columns[2]->extraMeasures = 2;
    struct Case
    {
        const char* name;
        int from;
        int through;
        int end;
    };
    const Case cases[] = {
        {"a number inside the rest", 1, 3, 3},
        {"the rest's last number", 1, 4, 3},
        {"the number after the rest", 1, 5, 4},
        // The range ends with the score.
        {"the last number", 1, 7, 5},
        {"a number the score does not show", 1, 40, 5},
        {"a number before the start", 4, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SignRange range = RangeOfButton(document, SignKind::Key,
                                              SignRangeButton::ThroughMeasure, 1, c.from, 0,
                                              c.through, 0);
        EXPECT_EQ(range.endMeasure, c.end);
    }
}

} // namespace
