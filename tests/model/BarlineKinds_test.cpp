/*
 * Checks NewBarlineSetting, which takes a barline command, the current byte and repeat count, the
 * barline's spot and a measure number, and returns the new byte and count. Most rules stand as
 * rows of one table that a single loop runs, so a new rule needs just a new row. The other tests
 * cover commands outside the known set, which must change nothing, and two commands in a row,
 * where the first result is the input of the second.
 */
#include "model/BarlineKinds.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

using namespace BarlineCommand;
// The spot alters the outcome: Single on 0x56 with count 2 gives 0x00 for kIn but 0x50 for kClose.
constexpr BarlineSpot kIn = BarlineSpot::Inner;
constexpr BarlineSpot kClose = BarlineSpot::Closing;
constexpr BarlineSpot kOpen = BarlineSpot::Opening;

// The rows fill this by position. The fields old and count share a type, so swapping them would
// still compile and quietly change what each row tests.
struct KindCase
{
    const char* name;
    std::uint32_t command;
    // Byte before the command. BeginSection on 0x06 gives 0x26: the end digit 6 stays and the
    // start digit goes from 0 to 2.
    std::uint8_t old;
    // Count before the command, which need not fit the old byte: 0x01 with a stray 2 becomes 0x21
    // with 0 under BeginSection at an opening barline.
    std::uint8_t count;
    BarlineSpot spot;
    // Measure 1 gets no end code at its opening barline: Double on 0x50 gives 0x50 there, but 0x51
    // in measure 5.
    int m;
    std::uint8_t byte;
    // In the table this is nonzero exactly where the expected end digit is 6 or 7, so a new row
    // with another end digit should expect 0.
    std::uint8_t newCount;
};

// Bytes are 0xHL: H the start code, L the end code.
constexpr KindCase kKindCases[] = {
    {"single inside clears both", Single, 0x56, 2, kIn, 3, 0x00, 0},
    {"single closing keeps the next start", Single, 0x56, 2, kClose, 4, 0x50, 0},
    {"single opening turns both repeats into an end repeat", Single, 0x77, 2, kOpen, 5, 0x06, 2},
    {"single opening keeps a plain end", Single, 0x21, 3, kOpen, 5, 0x01, 0},
    {"double inside", Double, 0x57, 1, kIn, 3, 0x01, 0},
    {"double closing keeps the start", Double, 0x20, 0, kClose, 4, 0x21, 0},
    {"double opening of measure 1 has no end", Double, 0x50, 0, kOpen, 1, 0x50, 0},
    {"double opening of measure 5", Double, 0x50, 1, kOpen, 5, 0x51, 0},
    {"thick opening of measure 1", Thick, 0x00, 0, kOpen, 1, 0x00, 0},
    {"thick closing", Thick, 0x50, 0, kClose, 4, 0x54, 0},
    {"dotted inside", Dotted, 0x26, 1, kIn, 11, 0x08, 0},
    {"dotted opening of measure 1", Dotted, 0x00, 0, kOpen, 1, 0x00, 0},
    {"dotted opening of measure 9", Dotted, 0x50, 0, kOpen, 9, 0x58, 0},
    {"end section closing drops a start repeat", EndSection, 0x50, 0, kClose, 4, 0x03, 0},
    {"end section closing keeps a section start", EndSection, 0x20, 0, kClose, 4, 0x23, 0},
    {"end section closing after both repeats", EndSection, 0x07, 2, kClose, 4, 0x03, 0},
    {"end section inside", EndSection, 0x20, 0, kIn, 3, 0x03, 0},
    {"end section opening", EndSection, 0x56, 2, kOpen, 5, 0x53, 0},
    {"begin section inside keeps the end", BeginSection, 0x01, 0, kIn, 3, 0x21, 0},
    {"begin section after an end repeat", BeginSection, 0x06, 2, kIn, 3, 0x26, 2},
    {"begin section after both repeats", BeginSection, 0x77, 2, kClose, 4, 0x26, 2},
    {"begin section opening keeps a repeat count", BeginSection, 0x06, 2, kOpen, 5, 0x26, 2},
    {"begin section opening drops a stray count", BeginSection, 0x01, 2, kOpen, 5, 0x21, 0},
    {"start repeat inside", StartRepeat, 0x03, 0, kIn, 3, 0x50, 0},
    {"start repeat closing keeps a thick end", StartRepeat, 0x04, 0, kClose, 4, 0x54, 0},
    {"start repeat closing after an end repeat", StartRepeat, 0x06, 2, kClose, 4, 0x50, 0},
    {"start repeat opening of measure 5", StartRepeat, 0x00, 0, kOpen, 5, 0x50, 0},
    {"start repeat opening keeps an end repeat", StartRepeat, 0x06, 2, kOpen, 5, 0x56, 2},
    {"start repeat opening after both repeats", StartRepeat, 0x07, 2, kOpen, 5, 0x50, 0},
    {"start repeat opening of measure 1 keeps no end", StartRepeat, 0x06, 2, kOpen, 1, 0x50, 0},
    {"end repeat sets a count of 1", EndRepeat, 0x00, 0, kIn, 3, 0x06, 1},
    {"end repeat keeps a count of 3", EndRepeat, 0x00, 3, kIn, 3, 0x06, 3},
    {"end repeat closing keeps a section start", EndRepeat, 0x20, 0, kClose, 4, 0x26, 1},
    {"end repeat closing drops a start repeat", EndRepeat, 0x50, 0, kClose, 4, 0x06, 1},
    {"end repeat opening keeps its start", EndRepeat, 0x50, 4, kOpen, 5, 0x56, 1},
    {"end repeat opening keeps the count of an end repeat", EndRepeat, 0x56, 4, kOpen, 5, 0x56, 4},
    {"end repeat opening after both repeats", EndRepeat, 0x77, 4, kOpen, 5, 0x06, 4},
    {"both repeats", BothRepeats, 0x00, 0, kIn, 3, 0x77, 1},
    {"both repeats keep the count of an end repeat", BothRepeats, 0x06, 3, kOpen, 5, 0x77, 3},
    {"trim without repeats", Trim, 0x52, 0, kIn, 3, 0x03, 0},
    {"trim of a repeat end", Trim, 0x56, 2, kClose, 4, 0x06, 2},
    {"trim at an opening barline", Trim, 0x50, 0, kOpen, 5, 0x03, 0},
    {"codes past dotted read as any other", Single, 0xFC, 9, kIn, 3, 0x00, 0},
    {"a start code past dotted is kept at a closing barline", Double, 0xC9, 0, kClose, 4, 0xC1, 0},
};

TEST(BarlineKinds, EveryCommandSetsTheByteAndCountTheTableGives)
{
    for (const KindCase& c : kKindCases)
    {
        SCOPED_TRACE(c.name);
        const BarlineSetting set = NewBarlineSetting(c.command, c.old, c.count, c.spot, c.m);
        // The longest expected text, such as 0xFF/255, takes 8 characters and a terminator, so 16
        // is enough.
        char got[16], want[16];
        std::snprintf(got, sizeof got, "0x%02X/%d", set.byte, set.repeatCount);
        std::snprintf(want, sizeof want, "0x%02X/%d", c.byte, c.newCount);
        // Comparing one text shows byte and count together in hex on a mismatch, and the loop
        // still goes on to the remaining rows.
        EXPECT_STREQ(got, want);
    }
}

TEST(BarlineKinds, OnlyTheKindCommandsAreKnown)
{
    for (std::uint32_t command : {BothRepeats, BeginSection, Double, EndSection, StartRepeat,
                                  EndRepeat, Single, Thick, Dotted, Trim})
        EXPECT_TRUE(IsBarlineKindCommand(command)) << command;
    for (std::uint32_t command : {42102u, 42105u, 42268u, 42200u, 0u})
    {
        EXPECT_FALSE(IsBarlineKindCommand(command)) << command;
        // Single with these same arguments would give 0x00 and 0, so an unknown command wrongly
        // handled as Single would show here.
        const BarlineSetting set = NewBarlineSetting(command, 0x56, 2, kIn, 3);
        EXPECT_EQ(set.byte, 0x56);
        EXPECT_EQ(set.repeatCount, 2);
    }
}

TEST(BarlineKinds, BothRepeatsThenSingleAtAnOpeningBarlineLeavesAnEndRepeat)
{
    const BarlineSetting both = NewBarlineSetting(BothRepeats, 0x00, 0, kOpen, 5);
    // The count starts at 0, so the final 1 has to come from the first call; Single then drops the
    // start repeat and keeps that count.
    const BarlineSetting single = NewBarlineSetting(Single, both.byte, both.repeatCount, kOpen, 5);
    EXPECT_EQ(single.byte, 0x06);
    EXPECT_EQ(single.repeatCount, 1);
}

} // namespace
