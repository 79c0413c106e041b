// File Import's open dialog, driven with the keyboard as a user drives it.
#include "interchange/ImportFile.h"

#include "shell/Options.h"
#include "tests/shell/DialogScript.h"
#include "win/commdlg.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace import_file_test
{

namespace
{
using namespace dialog_script;
namespace fs = std::filesystem;

// Filled by the steps and the message box handler while ImportFile runs its dialog, and read by
// the test once it has returned.
struct Seen
{
    std::vector<std::string> boxes;
    std::string title;
    std::string typeShown;
};
Seen gSeen;

int RecordBox(const win::MessageBoxRequest& request, void*)
{
    // Answering at once keeps a message box from waiting for a user; its text is kept for the
    // checks.
    gSeen.boxes.push_back(request.text);
    return win::IDOK;
}

// Reads the caption and the type shown at that moment, so it must stand before any ChooseType step
// to see what the dialog opened on.
Step Look()
{
    return [](win::HWND dialog) {
        char text[128] = {};
        win::GetWindowText(dialog, text, sizeof text);
        gSeen.title = text;
        const win::HWND types = win::GetDlgItem(dialog, cmb1);
        const auto index = win::SendMessage(types, win::CB_GETCURSEL, 0, 0);
        char type[128] = {};
        win::SendMessage(types, win::CB_GETLBTEXT, static_cast<win::WPARAM>(index),
                         reinterpret_cast<win::LPARAM>(type));
        gSeen.typeShown = type;
    };
}

// Takes a position in the list counted from 0, while gImportFilterIndex counts from 1:
// ChooseType(1) leads to a stored 2.
Step ChooseType(int index)
{
    return [index](win::HWND dialog) {
        const win::HWND types = win::GetDlgItem(dialog, cmb1);
        win::SendMessage(types, win::CB_SETCURSEL, static_cast<win::WPARAM>(index), 0);
        // Setting the selection by message sends no notification, so the change is announced here
        // as a user's choice would be.
        win::SendMessage(dialog, win::WM_COMMAND, win::MAKELONG(cmb1, win::CBN_SELCHANGE),
                         reinterpret_cast<win::LPARAM>(types));
    };
}

class ImportFileTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // gSeen and gImportFilterIndex outlive a test: the first is emptied here, the second is
        // kept and put back in TearDown.
        gSeen = Seen{};
        savedIndex_ = gImportFilterIndex;
        win::SetMessageBoxHandler(&RecordBox, nullptr);
        // mkdtemp writes the folder's name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/velmora_import_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ / "tune.xml") << "<score-partwise/>";
    }
    void TearDown() override
    {
        win::SetMessageBoxHandler(nullptr, nullptr);
        gImportFilterIndex = savedIndex_;
        fs::remove_all(folder_);
    }
    std::uint8_t savedIndex_ = 0;
    fs::path folder_;
};

TEST_F(ImportFileTest, TheFileTypesPutMusicXmlAfterNiffAndNameTheirPatterns)
{
    const std::string types = ImportFileTypes();
    // Each type is a label and a pattern, both ended by "~"; one more "~" closes the list.
    EXPECT_EQ(types, " MIDI (*.mid)~*.mid~ NIFF (*.nif)~*.nif~ Music XML files (*.xml)~*.xml~"
                     " RIFF MIDI (*.rmi)~*.rmi~ All files  (*.*)~*.*~~");
    // Types count from 1, so 3 gives the third pattern, *.xml. 0 falls back to the first, and 6 or
    // 40, past the five types, give an empty pattern.
    const struct
    {
        int index;
        const char* pattern;
    } cases[] = {{0, "*.mid"}, {1, "*.mid"}, {2, "*.nif"}, {3, "*.xml"},
                 {4, "*.rmi"}, {5, "*.*"},   {6, ""},      {40, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ImportFilePattern(types, c.index), c.pattern) << c.index;
}

TEST_F(ImportFileTest, TheDialogOpensOnTheTypeChosenLastAndRemembersTheNewOne)
{
    gImportFilterIndex = 3;
    const std::string path = (folder_ / "tune.xml").string();
    // Two types are chosen in turn so that the last one, NIFF, is seen to win. The path is typed
    // after them because a choice of type rewrites the name field.
    RunWhenTheDialogOpens({Look(), ChooseType(4), ChooseType(1), TypeInto(edt1, path.c_str()),
                           Press(win::VK_RETURN)});
    // The file holds no staves: it is refused and nothing opens.
    EXPECT_EQ(ImportFile(), nullptr);
    EXPECT_EQ(gSeen.title, "Import Standard MIDI and NIFF files");
    EXPECT_EQ(gSeen.typeShown, " Music XML files (*.xml)");
    EXPECT_EQ(gImportFilterIndex, 2); // NIFF, chosen last
    ASSERT_EQ(gSeen.boxes.size(), 1u);
    EXPECT_EQ(gSeen.boxes[0], "No staves found in XML file.");
}

TEST_F(ImportFileTest, CancellingImportsNothing)
{
    gImportFilterIndex = 2;
    // Position 0 would be stored as 1 if the choice were kept; Escape must leave the 2 set above.
    RunWhenTheDialogOpens({ChooseType(0), Press(win::VK_ESCAPE)});
    EXPECT_EQ(ImportFile(), nullptr);
    EXPECT_TRUE(gSeen.boxes.empty());
    EXPECT_EQ(gImportFilterIndex, 2);
}
} // namespace

} // namespace import_file_test
