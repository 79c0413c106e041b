// The sample played through vlplay's recording output: its second system
// (measures 5 to 8) ends in an end-repeat barline with a repeat count of 2,
// so it is played three times in all before measure 9.
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string EventsOf(const std::string& score)
{
    const std::string command =
        std::string(VELMORA_BINARY_DIR) + "/bin/vlplay '" + score + "' --events 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(SampleRepeats, TheSecondSystemIsPlayedThreeTimes)
{
    // A 4/4 measure at the sample's tempo mark of 72 quarter notes a
    // minute, in ms (3333.3; a note starts up to 2 ms late): the measures
    // fall into these slots only at that tempo.
    constexpr long kMeasureTimesThree = 10000;
    std::istringstream lines(EventsOf(::velmora::test::SampleCopy()));
    // Each played measure's note-ons (status and key), in time order.
    std::map<long, std::vector<std::string>> played;
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        long time = 0;
        std::string port, status, key;
        if (!(fields >> time >> port >> status >> key) || status.size() != 2 || status[0] != '9')
            continue;
        played[(time * 3 + 5) / kMeasureTimesThree].push_back(status + key);
    }
    ASSERT_EQ(played.size(), 24u) << "16 measures and two more passes of 4";
    const auto measure = [&](int index) { return played[index]; };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i + 5);
        EXPECT_EQ(measure(8 + i), measure(4 + i)) << "second pass";
        EXPECT_EQ(measure(12 + i), measure(4 + i)) << "third pass";
    }
    EXPECT_NE(measure(16), measure(4)) << "then measure 9";
    EXPECT_NE(measure(8), measure(0)) << "the repeat goes back to measure 5, not 1";
}

} // namespace
