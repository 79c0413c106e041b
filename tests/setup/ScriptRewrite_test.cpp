/*
 * Checks the rewriting of the old version's uninstall script, byte for byte, and what is left in
 * its folder afterwards. Each case writes vlsetup.inf, runs RewriteUninstallScript on the folder
 * and compares both the script and the list of files, since the work goes through a second file
 * and a backup that must not stay behind. The rename step can be passed in, which lets a test make
 * one chosen rename fail.
 */
#include "SetupTestSupport.h"
#include "setup/ScriptRewrite.h"

#include <optional>
#include <unistd.h>

namespace
{

using namespace setuptest;

class ScriptRewriteTest : public SetupTest
{
  protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        previous = MakeFolder("Previous");
    }
    fs::path previous;
};

// Too long for the line buffer, so such a line is passed on as it is, trailing blank included.
const std::string kLong300 = std::string(300, 'x');
// Still fits the buffer with either line end, so it is treated as an ordinary line.
const std::string kFits254 = std::string(254, 'y');

TEST_F(ScriptRewriteTest, ScriptsAreRewrittenExactly)
{
    // Lengths matter in one case: its strings hold a zero byte, so they are built with explicit
    // sizes, 38 bytes in and 39 out. The additions are four semicolons and a final line feed; two
    // blanks and two control bytes are trimmed away.
    struct Case
    {
        const char* name;
        std::string script;
        std::optional<std::string> rewritten; // none: left untouched
    };
    // In the font section a line gets a semicolon, even an empty one, unless it is a DelFiles
    // line. The font list leaves a DelFiles line only between two other names, and once:
    // "A,VL.Del.Fonts,VL.Del.Fonts,B" becomes "A,VL.Del.Fonts,B". Names are matched with their
    // case, and a leading blank prevents a match. An overlong header still ends the section, so
    // "d.ttf" behind it stays as it is.
    const Case cases[] = {
        {"the three patterns",
         "[Version]\r\nSignature=\"$CHICAGO$\"\r\n\r\n[DefaultInstall]\r\n"
         "DelFiles=VL.Del.Prog,VL.Del.Fonts,VL.Del.Help  \r\nDelReg=VL.Del.Reg\r\n\r\n"
         "[VL.Del.Fonts]\r\ntremola.ttf\r\nfretwick.ttf\t\r\n\r\n"
         "[VL.Del.Reg]\r\nHKCU,Software\\VelmoraNotewerks,,,\r\n"
         "HKLM,Software\\VelmoraNotewerks,,,\r\n",
         "[Version]\nSignature=\"$CHICAGO$\"\n\n[DefaultInstall]\n"
         "DelFiles=VL.Del.Prog,VL.Del.Help\nDelReg=VL.Del.Reg\n\n"
         "[VL.Del.Fonts]\n;tremola.ttf\n;fretwick.ttf\n;\n"
         "[VL.Del.Reg]\nHKCU,Software\\VelmoraNotewerks\\Velmorine,,,\n"
         "HKLM,Software\\VelmoraNotewerks,,,\n"},
        {"no pattern",
         "[DefaultInstall]\r\nDelFiles=VL.Del.Prog,VL.Del.Help \r\n[VL.Del.Reg]\r\n"
         "HKLM,Software\\VelmoraNotewerks,,,\r\n",
         std::nullopt},
        {"the font list between two names, once",
         "[DefaultInstall]\nDelFiles=A,VL.Del.Fonts,B\nDelFiles=VL.Del.Fonts,B\n"
         "DelFiles=A,VL.Del.Fonts\nDelFiles=A,VL.Del.Fonts,VL.Del.Fonts,B\n"
         "delfiles=A,VL.Del.Fonts,B\n DelFiles=A,VL.Del.Fonts,B\n",
         "[DefaultInstall]\nDelFiles=A,B\nDelFiles=VL.Del.Fonts,B\n"
         "DelFiles=A,VL.Del.Fonts\nDelFiles=A,VL.Del.Fonts,B\n"
         "delfiles=A,VL.Del.Fonts,B\n DelFiles=A,VL.Del.Fonts,B\n"},
        {"the settings line outside its section",
         "[Other.Reg]\nHKCU,Software\\VelmoraNotewerks,,,\n[VL.Del.Reg]\n"
         "HKCU,Software\\VelmoraNotewerks,,,x\nhkcu,Software\\VelmoraNotewerks,,,\n",
         std::nullopt},
        {"sections are matched exactly after trimming",
         "[vl.del.fonts]\na.ttf\n[VL.Del.Fonts] \t\nDelFiles=A,B\nb.ttf\n[VL.Del.Fonts.More]\n"
         "c.ttf\n",
         "[vl.del.fonts]\na.ttf\n[VL.Del.Fonts]\nDelFiles=A,B\n;b.ttf\n[VL.Del.Fonts.More]\n"
         "c.ttf\n"},
        {"lines longer than the buffer are written through",
         "[VL.Del.Fonts]\r\n" + kLong300 + " \r\n" + kFits254 + "\r\n" + kFits254 + "\n" +
             kLong300 + "\r" + kLong300 + "\r\n[" + kLong300 + "]\r\nd.ttf\r\n",
         "[VL.Del.Fonts]\n" + kLong300 + " \n;" + kFits254 + "\n;" + kFits254 + "\n" + kLong300 +
             "\r" + kLong300 + "\n[" + kLong300 + "]\nd.ttf\n"},
        {"binary bytes and no line end at the end",
         std::string("[VL.Del.Fonts]\na\0b.ttf\n\xFF\xFE \n\x01\x02\ne.ttf \xA0 ", 38),
         std::string("[VL.Del.Fonts]\n;a\0b.ttf\n;\xFF\xFE\n;\n;e.ttf \xA0\n", 39)},
        {"an empty script", "", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(previous / "vlsetup.inf", c.script);
        RewriteUninstallScript(previous.c_str());
        // Without a pattern the script must keep even its carriage returns and trailing blanks,
        // which shows that it was not written again.
        EXPECT_EQ(ReadFile(previous / "vlsetup.inf"), c.rewritten.value_or(c.script));
        EXPECT_EQ(FolderEntries(previous), std::vector<std::string>{"vlsetup.inf"});
    }
}

// Counts the calls of FailSecondRename. The case that uses it sets it back to 0 first.
int gRenameCalls = 0;

// The second rename, which puts the new script in place, fails.
bool FailSecondRename(const std::string& from, const std::string& to)
{
    // The second call returns false without touching a file; the others do the real rename.
    return ++gRenameCalls != 2 && RenameScriptFile(from, to);
}

TEST_F(ScriptRewriteTest, AFailedStepLeavesTheScriptAsItWas)
{
    const std::string script = "[VL.Del.Fonts]\r\ntremola.ttf\r\n";
    // The preparation is a plain function pointer, so its lambdas capture nothing and receive the
    // folder as an argument.
    struct Case
    {
        const char* name;
        void (*prepare)(const fs::path& folder);
        ScriptRename rename;
        std::vector<std::string> entries;
        const char* backup; // the old backup's content when there is one
    };
    // The four cases fail at different steps: a stale backup blocks the first rename, the second
    // rename is refused, a link to /dev/full takes the work file's name so that every write fails
    // for lack of space, and a folder of that name stops it from being opened. What was there
    // before stays, except the link, which is removed like any work file.
    const Case cases[] = {
        {"an old backup is in the way",
         [](const fs::path& folder) { WriteFile(folder / "vlsetupold.bak", "stale"); },
         RenameScriptFile,
         {"vlsetup.inf", "vlsetupold.bak"},
         "stale"},
        {"the new script cannot be put in place",
         [](const fs::path&) { gRenameCalls = 0; },
         FailSecondRename,
         {"vlsetup.inf"},
         nullptr},
        {"the work file cannot be written whole",
         [](const fs::path& folder)
         { ASSERT_EQ(symlink("/dev/full", (folder / "vlsetupnew.inf").c_str()), 0); },
         RenameScriptFile,
         {"vlsetup.inf"},
         nullptr},
        {"the work file cannot be made",
         [](const fs::path& folder) { fs::create_directory(folder / "vlsetupnew.inf"); },
         RenameScriptFile,
         {"vlsetup.inf", "vlsetupnew.inf"},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The folder is made anew because the cases leave different things behind.
        fs::remove_all(previous);
        fs::create_directory(previous);
        WriteFile(previous / "vlsetup.inf", script);
        c.prepare(previous);
        RewriteUninstallScript(previous.c_str(), c.rename);
        EXPECT_EQ(ReadFile(previous / "vlsetup.inf"), script);
        EXPECT_EQ(FolderEntries(previous), c.entries);
        if (c.backup)
        {
            EXPECT_EQ(ReadFile(previous / "vlsetupold.bak"), c.backup);
        }
    }
    // Three calls mean the script was moved to the backup, the new one was refused, and the backup
    // was moved back. The later cases use the real rename, so the count stays.
    EXPECT_EQ(gRenameCalls, 3);
}

TEST_F(ScriptRewriteTest, AMissingOrUnreadableScriptIsLeftAlone)
{
    RewriteUninstallScript(previous.c_str());
    EXPECT_TRUE(FolderEntries(previous).empty());

    // A folder in the script's place exists but cannot be read as a file; it must be neither
    // renamed nor replaced.
    fs::create_directory(previous / "vlsetup.inf");
    RewriteUninstallScript(previous.c_str());
    EXPECT_EQ(FolderEntries(previous), std::vector<std::string>{"vlsetup.inf"});
    EXPECT_TRUE(fs::is_directory(previous / "vlsetup.inf"));
}

} // namespace
