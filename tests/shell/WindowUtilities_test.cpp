// Tool-bar tool tips, the source tag and playback stopping.
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "model/ScoreObject.h"
#include "shell/DialogRunners.h"
#include "shell/Options.h"
#include "shell/WindowUtilities.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Sends one tip request straight to OnToolbarNotify, with no window or view, and returns the text
// it left. The handler must answer 0 and leave lpszText pointing at the request's own szText,
// which the tests then read.
std::string TipOf(int command, win::UINT code = win::TTN_NEEDTEXT)
{
    win::NMTTDISPINFO info;
    info.hdr.idFrom = static_cast<win::UINT_PTR>(command);
    info.hdr.code = code;
    // The buffer starts out filled, so the rows below that expect "" pass only if the handler
    // empties szText for a command it has no text for; left alone, it would come back as "stale".
    std::snprintf(info.szText, sizeof info.szText, "stale");
    EXPECT_EQ(OnToolbarNotify(nullptr, 0, &info.hdr), 0);
    EXPECT_EQ(info.lpszText, info.szText);
    return info.szText;
}

TEST(ToolTips, CommandsShowTheirStrings)
{
    const struct
    {
        int command;
        const char* text;
    } cases[] = {
        {100, "Previous Page"},
        {42027, "Pointer\n(Right Click for Palette)"},
        {40216, "Copy Notes(Ctrl+Shft+Ins)"},
        {42029, "Barline"},
        {40454, "Multi-measure Rest"},
        {57680, "Next View (Ctrl+F6)"},
        // The voice buttons run 1, 3, 2, 4.
        {42039, "Voice 1 (Up-stems I)"},
        {42040, "Voice 3 (Up-stems II)"},
        {42041, "Voice 2 (Dn-stems I)"},
        {42042, "Voice 4 (Dn-stems II)"},
        // Without a view there is no step to name.
        {57643, "Undo"},
        {57644, "Redo"},
        {4711, ""},
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TipOf(c.command), c.text) << c.command;
}

TEST(ToolTips, EveryTableRowHasItsOwnCommandAndAString)
{
    std::set<int> commands;
    int rows = 0;
    // A row whose command is 0 ends the table and is not counted. insert().second is false for a
    // command already in the set, which is how a duplicate row shows.
    for (const ToolTipRow* row = kToolTipTable; row->command; ++row, ++rows)
    {
        EXPECT_TRUE(commands.insert(row->command).second) << row->command;
        EXPECT_FALSE(TipOf(row->command).empty()) << row->command << " string " << row->string;
    }
    EXPECT_EQ(rows, 44);
}

TEST(ToolTips, ToggleButtonsNameWhatAClickWillDo)
{
    // Both flags are globals that other tests share, so their values are put back at the end. The
    // checks between are EXPECT, not ASSERT, so a failing one still reaches the restoring lines.
    const std::uint8_t hidden = gShowHidden;
    const std::uint8_t ruler = gRulerOn;
    gShowHidden = 1;
    gRulerOn = 0;
    EXPECT_EQ(TipOf(40405), "Hide Hidden Items");
    EXPECT_EQ(TipOf(40149), "Show Ruler");
    gShowHidden = 0;
    gRulerOn = 1;
    EXPECT_EQ(TipOf(40405), "Show Hidden Items");
    EXPECT_EQ(TipOf(40149), "Hide Ruler");
    // Without a view the margins are not shown and the view is in page mode.
    EXPECT_EQ(TipOf(40151), "Show Margins");
    EXPECT_EQ(TipOf(40350), "Switch to Scroll Mode (Ctrl+W)");
    gShowHidden = hidden;
    gRulerOn = ruler;
}

TEST(ToolTips, CustomisingIsAllowedAndOtherNotificationsAreNot)
{
    win::NMHDR header;
    // Notification codes are unsigned: 0u - 706u wraps round to the bit pattern of -706. The cast
    // in the failure message turns it back into the negative number.
    for (const auto& [code, result] : {std::pair{0u - 706u, 1}, std::pair{0u - 707u, 1},
                                       std::pair{0u - 708u, 0}, std::pair{0u - 2u, 0}})
    {
        header.code = code;
        EXPECT_EQ(OnToolbarNotify(nullptr, 0, &header), result) << static_cast<int>(code);
    }
    EXPECT_EQ(OnToolbarNotify(nullptr, 0, nullptr), 0);
}

// Stopping playback ends the message-box state first, played or not; a
// playing player loses its paused and running bytes.
TEST(StopPlayback, ClearsTheMessageBoxStateAndThePlayersBytes)
{
    const struct
    {
        const char* name;
        std::uint8_t playing;
        std::uint8_t recording;
        // Expected value of both the paused and the running byte. Each is set to 1 before the
        // call, so 1 means left alone, as in the idle case, and 0 means cleared.
        std::uint8_t pausedAfter;
    } cases[] = {
        {"idle", 0, 0, 1},
        {"playing", 1, 0, 0},
        {"recording", 0, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gMessageBoxActive = 1;
        gPlayer.playing = c.playing;
        gPlayer.recording = c.recording;
        gPlayer.paused = 1;
        gPlayer.running = 1;
        EXPECT_EQ(StopPlaybackForView(nullptr), 1);
        EXPECT_EQ(gMessageBoxActive, 0);
        EXPECT_EQ(gPlayer.paused, c.pausedAfter);
        EXPECT_EQ(gPlayer.running, c.pausedAfter);
    }
    // The player is a global too, so it is left idle for the tests that follow.
    gPlayer.playing = 0;
    gPlayer.recording = 0;
    gPlayer.paused = 0;
    gPlayer.running = 0;
}

TEST(SourceTagTest, EachCallOverwritesTheBuffer)
{
    const char* first = SourceTag("Staff", 12);
    // This check has to come before the second call: both calls return the same address, so from
    // then on first reads "[Beam.7] " as well.
    EXPECT_STREQ(first, "[Staff.12] ");
    const char* second = SourceTag("Beam", 7);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "[Beam.7] ");
}
} // namespace
