// The sample's performance marks as vlplay plays them: quarter = 72 from
// the start, the "p" of the upper staff's first note, the pedal going
// down under the lower staff's first note and up at measure 2.
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct PlayedEvent
{
    long time = 0;
    int status = 0;
    int data1 = 0;
    int data2 = -1;
};

std::vector<PlayedEvent> PlayedSampleEvents()
{
    const std::string command = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay '" +
                                ::velmora::test::SampleCopy() + "' --events 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    std::vector<PlayedEvent> events;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        PlayedEvent e;
        std::string port, status, d1, d2;
        if (!(fields >> e.time >> port >> status >> d1))
            continue;
        e.status = std::stoi(status, nullptr, 16);
        e.data1 = std::stoi(d1, nullptr, 16);
        if (fields >> d2)
            e.data2 = std::stoi(d2, nullptr, 16);
        events.push_back(e);
    }
    return events;
}

// A quarter at 72 a minute, times three (in ms: 833.3).
constexpr long kQuarterTimesThree = 2500;

TEST(SamplePerformance, TempoDynamicAndPedal)
{
    const std::vector<PlayedEvent> events = PlayedSampleEvents();
    ASSERT_FALSE(events.empty());
    const long measure2 = 4 * kQuarterTimesThree / 3;

    // The upper staff's second measure starts four quarters of 72 in; the
    // last chord (24 measures in, with the repeats) 23 measures of 72 in,
    // where the score's own 96 would have it 23 x 2500 ms in.
    long firstOfMeasure2 = -1;
    long lastNoteOn = -1;
    for (const PlayedEvent& e : events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
        {
            if (e.status == 0x90 && e.time >= measure2 - 5 && firstOfMeasure2 < 0)
                firstOfMeasure2 = e.time;
            lastNoteOn = e.time;
        }
    // Its notes carry an attack offset of 64 (of 4096 to the whole note):
    // a sixteenth of a quarter late.
    const long attack = kQuarterTimesThree / 3 * 64 / 1024;
    EXPECT_NEAR(firstOfMeasure2, measure2 + attack, 2);
    EXPECT_NEAR(lastNoteOn, 23 * 4 * kQuarterTimesThree / 3, 3);
    EXPECT_GT(lastNoteOn, 23 * 2500 + 10000) << "slower than the score's 96";

    // The "p" plays the upper staff's first measure softer than its staff's
    // 64; the lower staff keeps 64.
    int upper = 0;
    for (const PlayedEvent& e : events)
    {
        if (e.time >= measure2 - 5 || (e.status & 0xF0) != 0x90 || e.data2 <= 0)
            continue;
        SCOPED_TRACE(e.time);
        if (e.status == 0x90)
        {
            ++upper;
            EXPECT_LT(e.data2, 64);
        }
        else
        {
            EXPECT_EQ(e.data2, 64);
        }
    }
    EXPECT_EQ(upper, 5);

    // Measure 2's notes of the upper staff play 20 louder than measure 1's
    // (key velocity +20 on each note).
    int firstVelocity = -1;
    int louder = 0;
    for (const PlayedEvent& e : events)
    {
        if (e.status != 0x90 || e.data2 <= 0 || e.time >= 2 * measure2 - 5)
            continue;
        if (e.time < measure2 - 5)
        {
            firstVelocity = e.data2;
            continue;
        }
        SCOPED_TRACE(e.time);
        EXPECT_EQ(e.data2, firstVelocity + 20);
        ++louder;
    }
    EXPECT_GT(louder, 0);

    // The sustain pedal: down (127) at the start, up (0) at measure 2, on
    // the lower staff's channel.
    long down = -1;
    long up = -1;
    for (const PlayedEvent& e : events)
    {
        if ((e.status & 0xF0) != 0xB0 || e.data1 != 64 || e.time > measure2 + 5)
            continue;
        if (e.data2 == 127 && down < 0)
            down = e.time;
        if (e.data2 == 0 && down >= 0 && up < 0)
            up = e.time;
    }
    EXPECT_GE(down, 0);
    EXPECT_LE(down, 2);
    EXPECT_NEAR(up, measure2, 2);
}

// The band percussion staff: a quarter on the snare's key on channel 10
// through measures 1 to 4, nothing on the drum channel after them.
TEST(SamplePerformance, PercussionStaffOnChannelTen)
{
    const std::vector<PlayedEvent> events = PlayedSampleEvents();
    ASSERT_FALSE(events.empty());
    std::vector<long> drumTimes;
    for (const PlayedEvent& e : events)
    {
        if (e.status != 0x99 || e.data2 <= 0)
            continue;
        SCOPED_TRACE(e.time);
        EXPECT_EQ(e.data1, 38) << "every note plays the voice's key";
        drumTimes.push_back(e.time);
    }
    ASSERT_EQ(drumTimes.size(), 16u);
    for (std::size_t i = 0; i < drumTimes.size(); ++i)
        EXPECT_NEAR(drumTimes[i], static_cast<long>(i) * kQuarterTimesThree / 3, 2) << i;
}

} // namespace
