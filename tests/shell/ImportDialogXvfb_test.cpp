// The Import dialog in the program's window under Xvfb: the first click on
// "Files of type" drops its list, the dialog keeps the keyboard, and the
// type chosen from the list puts its pattern in the name field.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace xvfb_test;

class ImportDialogScreenTest : public SettingsTest
{
};

// The program draws its own menus and dialogs: places on the fixed screen.
const win::POINT kFileMenu{15, 28};
const win::POINT kImportItem{45, 107};
// In the dialog, from its top-left corner.
const win::POINT kTypeBox{235, 246};
const win::POINT kMusicXmlItem{168, 291};
const win::RECT kNameField{110, 208, 360, 224};

bool IsActiveCaption(std::uint32_t c)
{
    return ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) > 90;
}

int ActiveCaptionPixels(const Shot& shot, const win::RECT& dialog)
{
    return shot.Count(dialog.left, dialog.top, dialog.right, dialog.top + 16, IsActiveCaption);
}

TEST_F(ImportDialogScreenTest, TheFirstClickOnFilesOfTypeDropsTheListAndTheTypeSetsTheName)
{
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax",
                                                ::velmora::test::SampleCopy()));
    const std::string& display = session.display;

    // File > Import.
    const int menus = WindowsShown(display).menus;
    ClickOnScreen(display, kFileMenu.x, kFileMenu.y);
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).menus > menus; })) << "no File menu";
    ClickOnScreen(display, kImportItem.x, kImportItem.y);
    win::RECT dialog{};
    ASSERT_TRUE(ShownWindowRect(display, "Import Standard MIDI", &dialog)) << "no Import dialog";
    WaitUntilHandled(display, "the Import dialog", true);
    const Shot opened = TakeScreenshot(display);
    KeepScreen(opened, "import-opened");
    ASSERT_GT(ActiveCaptionPixels(opened, dialog), 100) << "the dialog is not active";

    // One click on the type box: its list drops and stays, and the dialog
    // stays the active window.
    const std::vector<TopWindow> before = ShownTopWindows(display);
    ClickOnScreen(display, dialog.left + kTypeBox.x, dialog.top + kTypeBox.y);
    win::RECT list{};
    ASSERT_TRUE(NewWindow(before, ShownTopWindows(display), &list)) << "the first click dropped no list";
    const Shot dropped = TakeScreenshot(display);
    KeepScreen(dropped, "import-dropped");
    EXPECT_NEAR(list.top, dialog.top + kTypeBox.y, 20) << "the list is not under the type box";
    EXPECT_GT(ActiveCaptionPixels(dropped, dialog), 100) << "the list took the dialog's activation";

    // "Music XML files": the list goes and the name field shows its pattern.
    ClickOnScreen(display, dialog.left + kMusicXmlItem.x, dialog.top + kMusicXmlItem.y);
    ASSERT_FALSE(NewWindow(before, ShownTopWindows(display), &list)) << "the list stayed";
    const Shot chosen = TakeScreenshot(display);
    KeepScreen(chosen, "import-chosen");
    int changed = 0;
    for (int y = dialog.top + kNameField.top; y < dialog.top + kNameField.bottom; ++y)
        for (int x = dialog.left + kNameField.left; x < dialog.left + kNameField.right; ++x)
            changed += dropped.At(x, y) != chosen.At(x, y);
    EXPECT_GT(changed, 10) << "the name field still shows the first type's pattern";
    RunXdotool(display, {"key", "Escape"});
}

} // namespace
