/*
 * Three things are checked: how an uninstall command is cut down to a lower-case folder, what a
 * lookup by entry name reports about that folder, and which entries a delete request may remove.
 * The first is a plain text function and needs no registry. The other two run on entries that the
 * fixture's helpers put in place first, and the lookup also depends on whether the program file is
 * present in the folder on disk.
 */
#include "SetupTestSupport.h"
#include "setup/UninstallEntries.h"

namespace
{

using namespace setuptest;

TEST(UninstallCommandFolder, QuotesCaseExeAndTheLastSeparator)
{
    struct Case
    {
        const char* command;
        const char* folder;
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\Velmora 3\\uninst32.exe\" /u", "c:\\program files\\velmora 3"},
        {"C:\\Program Files\\Velmora 3\\UNINST32.EXE /u", "c:\\program files\\velmora 3"},
        {"\"/opt/Velmora 3/uninst32.exe\" -u", "/opt/velmora 3"},
        {"/opt/Velmora 3/uninst32.exe -u", "/opt/velmora 3"},
        // Both separators count; the last one of either kind ends the folder.
        {"C:\\Apps/Velmora\\uninst32.exe", "c:\\apps/velmora"},
        {"/opt/velmora\\uninst32.exe", "/opt/velmora"},
        // A quote that is never closed keeps the rest.
        {"\"/opt/Velmora/uninst32.exe -u", "/opt/velmora"},
        // Without ".exe" the last separator of the whole text decides.
        {"/opt/Velmora/uninstall -y", "/opt/velmora"},
        // The first ".exe" cuts, even inside a folder name.
        {"C:\\Tools.EXE Folder\\uninst32.exe", "c:"},
        {"uninst32.exe", "uninst32"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(UninstallCommandFolder(c.command), c.folder);
    }
}

class FindUninstallFolderTest : public SetupTest
{
};

TEST_F(FindUninstallFolderTest, EntriesGiveTheFolderOfTheProgramOrNone)
{
    const fs::path installed = MakeFolder("Programs/Velmora 3");
    WriteFile(installed / "Velmorax", "program");
    const fs::path empty = MakeFolder("Programs/Empty");
    const std::string folder = installed.string();
    // The folder on disk has capitals but is reported in lower case.
    const std::string lower = Lower(folder);

    PutUninstallEntry("Quoted", "\"" + folder + "/UNINST32.EXE\" /u");
    PutUninstallEntry("Plain", folder + "\\uninst32.exe /u");
    PutUninstallEntry("NoProgram", empty.string() + "/uninst32.exe");
    PutUninstallEntry("TooLong", "/" + std::string(300, 'x') + "/uninst32.exe");
    PutString(win::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\NoCommand", "DisplayName",
              "Velmora");
    // The length 4 is needed because the bytes hold zeros; without it the string would end after
    // the first byte.
    PutValue(win::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\Number", "UninstallString",
             win::REG_DWORD, std::string("\x01\x00\x00\x00", 4));

    struct Case
    {
        const char* entry;
        int result;
        std::string folder;
        std::string entryOut;
    };
    // A result of 1 means that the entry had a usable command, not that the program was found:
    // "NoProgram" gives 1 with an empty folder.
    const Case cases[] = {
        {"Quoted", 1, lower, "Quoted"},
        {"Plain", 1, lower, "Plain"},
        {"NoProgram", 1, "", "NoProgram"},
        {"TooLong", 0, "", "TooLong"},
        {"NoCommand", 0, "", "NoCommand"},
        {"Number", 0, "", "Number"},
        {"Missing", 0, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        // The buffers start filled, so a lookup that fails without clearing them is noticed.
        char found[kSetupPathSize] = "stale";
        char entry[kSetupPathSize] = "stale";
        EXPECT_EQ(FindUninstallFolder(c.entry, found, entry, kProgramFileName), c.result);
        EXPECT_EQ(std::string(found), c.folder);
        EXPECT_EQ(std::string(entry), c.entryOut);
    }
}

TEST_F(FindUninstallFolderTest, OnlyEntriesOfTheProductAreDeleted)
{
    // "Velm" is only the beginning of the product's name and must not count as a match.
    const char* const names[] = {"Velmora 3", "Velmora 3_is1", "Other Program", "Velm"};
    for (const char* name : names)
        PutUninstallEntry(name, "/opt/x/uninst32.exe");

    struct Case
    {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"Other Program", 0}, {"Velm", 0}, {nullptr, 0}, {"VELMORA 3", 1}, {"velmora 3_is1", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(DeleteUninstallEntry(c.name), c.result);
    }
    // The return values alone would not show that the refused entries are still there.
    EXPECT_FALSE(UninstallEntryExists("Velmora 3"));
    EXPECT_FALSE(UninstallEntryExists("Velmora 3_is1"));
    EXPECT_TRUE(UninstallEntryExists("Other Program"));
    EXPECT_TRUE(UninstallEntryExists("Velm"));
}

} // namespace
