#pragma once
// A player on recording devices and the fake multimedia clock, with the
// messages it posts collected.
#include "midi/EventQueue.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/RealTimeEngine.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

struct PostedMessage
{
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

class PostedMessages
{
public:
    static void Sink(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    static std::vector<PostedMessage> Take();
    static std::vector<PostedMessage> Of(win::UINT message);
};

class PlayerFixture : public ::testing::Test
{
protected:
    static constexpr win::DWORD kStartMs = 5000;

    void SetUp() override;
    void TearDown() override;

    // Device index of recording output n.
    static int OutDevice(int n);
    static win::UINT OutId(int n);
    static std::vector<win::test::RecordedMidi> Sent(int n);
    static std::vector<win::DWORD> SentMessages(int n);

    // Enumerates again with only recording devices and starts a fresh record.
    static void Enumerate(win::UINT outputs, win::UINT inputs);
    // Queues a short message the way the sequencer does.
    static EventNode* Queue(std::int32_t time, win::DWORD message, int priority = kPriorityOtherMessage,
                            int staff = 1, int port = 0, std::uint8_t kind = kEventShortMessage);
    // Starts a session's engine: clock reset, enabled, timer started.
    static void StartEngine();
    static void Advance(win::DWORD ms) { win::test::AdvanceMultimediaClock(ms); }
};
