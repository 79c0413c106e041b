/*
 * Checks how a start-up command line is classified and how the number of MIDI outputs is reported.
 * SetPathBuffer puts a text into the global gPathBuffer; ParseCommandLine reads it there, returns
 * its kind and leaves the bare path in the same buffer, so the buffer has to be filled again
 * before each parse. The last test drives ShowOutputDeviceCount through the global gPlayer and
 * reads the outcome back as status text.
 */
#include "SettingsFixture.h"

#include "midi/MidiPlayer.h"
#include "shell/CommandLine.h"
#include "shell/Startup.h"
#include "shell/UserInterfaceServices.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
TEST(CommandLine, ClassifiesEveryFormAndLeavesTheBarePath)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dotted = folder / "a.b";
    std::filesystem::create_directories(dotted);
    // A folder whose name ends in .vl exists on disk but is no score, so its case below must come
    // out as bad.
    std::filesystem::create_directories(folder / "folder.vl");
    for (const char* name : {"a.b/score.vl", "with blanks.vl", "Upper.VL", "song.mid", "note.txt"})
        std::ofstream(folder / name) << "x";
    const std::string score = dotted + "/score.vl";
    const std::string blanks = folder / "with blanks.vl";
    const std::string upper = folder / "Upper.VL";
    // With its slash and extension this makes a path of 4004 characters, which SetPathBuffer still
    // accepts, so the refusal has to come from ParseCommandLine.
    const std::string deep(4000, 'd');

    const struct
    {
        std::string text;
        int result;
        std::string path;
    } cases[] = {
        {"", kCommandLineEmpty, ""},
        {"/UNREGISTER", kCommandLineUnregister, ""},
        {"/unregistered and more", kCommandLineUnregister, ""},
        {"/Dde", kCommandLineDde, ""},
        {"[open(\"" + blanks + "\")]", kCommandLineFile, blanks},
        {"[open(" + blanks + ")]", kCommandLineFile, blanks},
        {"\"" + blanks + "\" trailing", kCommandLineFile, blanks},
        {upper, kCommandLineFile, upper},
        {folder / "song.mid", kCommandLineFile, folder / "song.mid"},
        {score + "\nsecond line", kCommandLineFile, score},
        // No dot in the file name: a score, even in a dotted folder.
        {dotted + "/score", kCommandLineFile, score},
        {dotted + "/missing", kCommandLineBad, dotted + "/missing.vl"},
        {folder / "note.txt", kCommandLineBad, folder / "note.txt"},
        {folder / "absent.nif", kCommandLineBad, folder / "absent.nif"},
        {folder / "folder.vl", kCommandLineBad, folder / "folder.vl"},
        {" " + score, kCommandLineBad, " " + score},
        {"/" + deep + ".vl", kCommandLineBad, "/" + deep + ".vl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 80));
        ASSERT_TRUE(SetPathBuffer(c.text.c_str()));
        EXPECT_EQ(ParseCommandLine(), c.result);
        EXPECT_EQ(std::string(gPathBuffer), c.path);
    }
}

TEST(CommandLine, TextsLongerThanAPathAreRefused)
{
    const std::string tooLong = "/" + std::string(5000, 'x') + ".vl";
    EXPECT_FALSE(SetPathBuffer(tooLong.c_str()));
    EXPECT_STREQ(gPathBuffer, "");
    EXPECT_EQ(ParseCommandLine(), kCommandLineEmpty);

    // A path that fits except for the ".vl" appended to it is refused too.
    std::string text = "/" + std::string(kPathBufferSize - 3, 'y');
    // The text has kPathBufferSize - 2 characters and fits with its terminator; with ".vl" it
    // would need kPathBufferSize + 1 characters.
    ASSERT_TRUE(SetPathBuffer(text.c_str()));
    EXPECT_EQ(ParseCommandLine(), kCommandLineBad);
    EXPECT_LT(std::string(gPathBuffer).size(), kPathBufferSize);
}
} // namespace

TEST(StartupStatus, TheOutputDevicesAreCountedWithoutTheTwoThatAreNone)
{
    const std::uint8_t saved = gPlayer.outDeviceCount;
    struct Case
    {
        std::uint8_t count;
        const char* text;
    };
    // Two of the counted entries are not devices, so 5 is shown as 3. Counts of 2 and 0 both give
    // the text for none; subtracting two from 0 must not wrap round.
    for (const Case& c : {Case{5, "MIDI output devices = 3"}, Case{2, "No MIDI output device"},
                          Case{0, "No MIDI output device"}})
    {
        gPlayer.outDeviceCount = c.count;
        ShowOutputDeviceCount();
        EXPECT_STREQ(LastStatusText(1), c.text);
    }
    gPlayer.outDeviceCount = saved;
}
