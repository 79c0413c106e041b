#include "SettingsFixture.h"

#include "shell/FileTypes.h"
#include "win/registry.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace
{
std::string Default(const char* keyPath, bool* exists = nullptr)
{
    win::HKEY key = nullptr;
    if (exists)
        *exists = false;
    if (win::RegOpenKey(win::HKEY_CLASSES_ROOT, keyPath, &key) != 0)
        return "<no key>";
    if (exists)
        *exists = true;
    char buffer[1024] = {};
    win::DWORD type = 0;
    win::DWORD size = sizeof buffer;
    const long rc = win::RegQueryValueEx(key, nullptr, nullptr, &type,
                                         reinterpret_cast<win::BYTE*>(buffer), &size);
    win::RegCloseKey(key);
    return rc == 0 ? std::string(buffer) : "<no value>";
}

bool KeyExists(const char* keyPath)
{
    bool exists = false;
    Default(keyPath, &exists);
    return exists;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ino_t Inode(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FileTypesTest : public SettingsTest
{
  protected:
    std::string Entry() const { return root_ / "data/applications/velmorax.desktop"; }
    std::string Package() const { return root_ / "data/mime/packages/velmorax.xml"; }
};

TEST_F(FileTypesTest, RegisteringClaimsBothTypesAndWritesTheDesktopFiles)
{
    SetClassesRootValue(".vl", "Other.Program", nullptr);
    SetClassesRootValue(".vl\\OpenWithList\\other", "x", nullptr);
    SetClassesRootValue(".vl3\\ShellNew", "", "NullFile");
    // The user's choice of default application stays as it is.
    std::filesystem::create_directories(root_ / "config");
    const std::string mimeapps = root_ / "config/mimeapps.list";
    const std::string choice = "[Default Applications]\napplication/x-velmora-score=other.desktop\n";
    std::ofstream(mimeapps) << choice;

    RegisterFileTypes();
    const std::string program = ProgramPath();
    EXPECT_EQ(Default("VelmoraNotewerks.Manuscript"), "Velmora Document");
    EXPECT_EQ(Default("VelmoraNotewerks.Manuscript\\shell\\open\\command"),
              "\"" + program + "\" \"%1\"");
    EXPECT_EQ(Default("VelmoraNotewerks.Manuscript\\shell\\open\\ddeexec"), "[open(\"%1\")]");
    EXPECT_EQ(Default(".vl"), "VelmoraNotewerks.Manuscript");
    EXPECT_FALSE(KeyExists(".vl3"));
    EXPECT_EQ(Default(".nif"), "NIFF");
    EXPECT_EQ(Default("NIFF\\DefaultIcon"), program + ",-493");
    EXPECT_EQ(Contents(mimeapps), choice);

    const std::string entry = Contents(Entry());
    EXPECT_NE(entry.find("Exec=\"" + program + "\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-velmora-score;application/x-niff;"),
              std::string::npos);
    const std::string package = Contents(Package());
    EXPECT_NE(package.find("<glob pattern=\"*.vl\"/>"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.nif\"/>"), std::string::npos);
}

TEST_F(FileTypesTest, DesktopFilesAreWrittenOnlyWhenMissingOrChanged)
{
    EXPECT_TRUE(WriteDesktopFiles("/opt/velmora/Velmorax"));
    const ino_t first = Inode(Entry());
    ASSERT_NE(first, 0u);
    EXPECT_FALSE(WriteDesktopFiles("/opt/velmora/Velmorax"));
    EXPECT_EQ(Inode(Entry()), first);
    EXPECT_TRUE(WriteDesktopFiles("/opt/other place/Velmorax"));
    EXPECT_NE(Contents(Entry()).find("Exec=\"/opt/other place/Velmorax\" %f"), std::string::npos);
    // Characters the entry's quoting reserves are escaped.
    EXPECT_TRUE(WriteDesktopFiles("/opt/a$b/Velmorax"));
    EXPECT_NE(Contents(Entry()).find("Exec=\"/opt/a\\\\$b/Velmorax\" %f"), std::string::npos);
    EXPECT_FALSE(WriteDesktopFiles("/opt/line\nbreak/Velmorax"));
}

TEST_F(FileTypesTest, UnregisteringRemovesOnlyWhatIsOurs)
{
    RegisterFileTypes();
    ASSERT_TRUE(std::filesystem::exists(Entry()));
    UnregisterFileTypes();
    EXPECT_FALSE(KeyExists("VelmoraNotewerks.Manuscript"));
    EXPECT_FALSE(KeyExists("VelmoraNotewerks"));
    EXPECT_FALSE(KeyExists(".vl"));
    EXPECT_FALSE(KeyExists("NIFF\\shell"));
    EXPECT_EQ(Default(".nif"), "NIFF");
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_FALSE(std::filesystem::exists(Package()));

    // Another program's NIFF command with "VL" before ".EXE", and another
    // program's claim on ".vl", stay.
    const std::string other = "\"C:\\VLTOOLS\\NIFFVIEW.EXE\" \"%1\"";
    SetClassesRootValue("NIFF\\shell\\open\\command", other.c_str(), nullptr);
    SetClassesRootValue(".vl", "Other.Program", nullptr);
    UnregisterFileTypes();
    EXPECT_EQ(Default("NIFF\\shell\\open\\command"), other);
    EXPECT_EQ(Default(".vl"), "Other.Program");
}

TEST_F(FileTypesTest, WithThePreviousVersionInstalledUnregisteringKeepsTheScoreType)
{
    RegisterFileTypes();
    SetClassesRootValue(".vl3\\ShellNew", "", "NullFile");
    SetClassesRootValue("VelmoraNotewerks\\Velmorax", "old", nullptr);
    SetClassesRootValue(".nif", "VelmoraNotewerks.NIFF", nullptr);
    SetClassesRootValue("VelmoraNotewerks.NIFF\\shell\\open\\command", "old", nullptr);
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKey(win::HKEY_CURRENT_USER,
                                "SOFTWARE\\VelmoraNotewerks\\Velmorine\\CurrentVersion\\Environment",
                                &key),
              0);
    win::RegCloseKey(key);
    UnregisterFileTypes();
    EXPECT_FALSE(KeyExists(".vl3"));
    EXPECT_FALSE(KeyExists("VelmoraNotewerks\\Velmorax"));
    EXPECT_FALSE(KeyExists(".nif"));
    EXPECT_FALSE(KeyExists("VelmoraNotewerks.NIFF"));
    EXPECT_EQ(Default(".vl"), "VelmoraNotewerks.Manuscript");
    EXPECT_TRUE(KeyExists("VelmoraNotewerks.Manuscript\\shell\\open\\command"));
}

TEST_F(FileTypesTest, DeletingAPathStopsAtAKeyWithOtherSubkeys)
{
    SetClassesRootValue("A\\B\\C", "leaf", nullptr);
    SetClassesRootValue("A\\B\\D", "sibling", nullptr);
    EXPECT_EQ(DeleteClassesRootKeyPath("A\\B\\C"), 1);
    EXPECT_FALSE(KeyExists("A\\B\\C"));
    EXPECT_TRUE(KeyExists("A\\B\\D"));
    EXPECT_TRUE(KeyExists("A"));
    DeleteClassesRootKeyPath("A\\B\\D");
    EXPECT_FALSE(KeyExists("A"));
    EXPECT_EQ(DeleteClassesRootKeyPath("Not\\There"), 1);
}
} // namespace
