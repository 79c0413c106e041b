// The Import dialog in the program's window under Xvfb: the first click on
// "Files of type" drops its list, the dialog keeps the keyboard, and the
// type chosen from the list puts its pattern in the name field; the score a
// file imports shows at once, as a refresh paints it.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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
// Both points are absolute screen positions, clicked with no window offset added, so they hold
// just while the program's window and its File menu are drawn at the same place.
const win::POINT kImportItem{45, 107};
// In the dialog, from its top-left corner.
const win::POINT kTypeBox{235, 246};
// Lies in the dropped list but is still measured from the dialog's corner. It is 45 pixels below
// the click in the type box (291 - 246), so a click here picks a type only while the list is open.
const win::POINT kMusicXmlItem{168, 291};
// Left, top, right, bottom: 250 by 16 pixels. The first test compares the pixels in it, the second
// clicks its centre at (235, 216).
const win::RECT kNameField{110, 208, 360, 224};
// The score window's picture, clear of the bars and the status line.
const int kScoreTop = 110;
// Cut off at the right and at the bottom, so that a scroll bar or status line that changes is not
// taken for a change in the music.
const int kScrollBarWidth = 20;
const int kStatusBarHeight = 40;

bool IsActiveCaption(std::uint32_t c)
{
    // Passes a dark blue: 0x000080 has the low byte 128, above 90, and the other two at 0. A grey
    // such as 0x808080 fails on its high byte, and so do the black and white of the caption's
    // text.
    return ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) > 90;
}

int ActiveCaptionPixels(const Shot& shot, const win::RECT& dialog)
{
    // Counts over the dialog's whole width but just its top 16 rows, so blue elsewhere in the
    // dialog does not make it look active.
    return shot.Count(dialog.left, dialog.top, dialog.right, dialog.top + 16, IsActiveCaption);
}

TEST_F(ImportDialogScreenTest, TheFirstClickOnFilesOfTypeDropsTheListAndTheTypeSetsTheName)
{
    ProgramSession session;
    // An ASSERT in a helper returns from that helper alone; the wrapper ends the test as well when
    // the session did not start.
    ASSERT_NO_FATAL_FAILURE(StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax",
                                                ::velmora::test::SampleCopy()));
    const std::string& display = session.display;

    // File > Import.
    const int menus = WindowsShown(display).menus;
    // The count of menus was taken before the click, so the wait is for one more menu than there
    // was and not for a fixed number.
    ClickOnScreen(display, kFileMenu.x, kFileMenu.y);
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).menus > menus; })) << "no File menu";
    ClickOnScreen(display, kImportItem.x, kImportItem.y);
    win::RECT dialog{};
    // Fills the dialog's rectangle; the later clicks and pixel counts are placed from its top-left
    // corner.
    ASSERT_TRUE(ShownWindowRect(display, "Import Standard MIDI", &dialog)) << "no Import dialog";
    WaitUntilHandled(display, "the Import dialog", true);
    const Shot opened = TakeScreenshot(display);
    KeepScreen(opened, "import-opened");
    // Checked before the list is touched, so that the same count after the drop tells whether the
    // list took the activation.
    ASSERT_GT(ActiveCaptionPixels(opened, dialog), 100) << "the dialog is not active";

    // One click on the type box: its list drops and stays, and the dialog
    // stays the active window.
    const std::vector<TopWindow> before = ShownTopWindows(display);
    ClickOnScreen(display, dialog.left + kTypeBox.x, dialog.top + kTypeBox.y);
    win::RECT list{};
    // The list is a top window of its own and is found as one that was not in the earlier
    // snapshot. The click is made once, since a second try would hide a first click that did
    // nothing.
    ASSERT_TRUE(NewWindow(before, ShownTopWindows(display), &list)) << "the first click dropped no list";
    const Shot dropped = TakeScreenshot(display);
    KeepScreen(dropped, "import-dropped");
    EXPECT_NEAR(list.top, dialog.top + kTypeBox.y, 20) << "the list is not under the type box";
    EXPECT_GT(ActiveCaptionPixels(dropped, dialog), 100) << "the list took the dialog's activation";

    // "Music XML files": the list goes and the name field shows its pattern.
    ClickOnScreen(display, dialog.left + kMusicXmlItem.x, dialog.top + kMusicXmlItem.y);
    // Compared with the same snapshot as before: no window beyond it means that the list is gone.
    ASSERT_FALSE(NewWindow(before, ShownTopWindows(display), &list)) << "the list stayed";
    const Shot chosen = TakeScreenshot(display);
    KeepScreen(chosen, "import-chosen");
    int changed = 0;
    // The shots compared are the one with the list open and the one after the choice. The field
    // ends at row 224 and the list starts near row 246, so the list's going does not itself change
    // these pixels.
    for (int y = dialog.top + kNameField.top; y < dialog.top + kNameField.bottom; ++y)
        for (int x = dialog.left + kNameField.left; x < dialog.left + kNameField.right; ++x)
            changed += dropped.At(x, y) != chosen.At(x, y);
    // More than 10 of the field's 4000 pixels must differ, enough for one pattern's letters to
    // have given way to another's.
    EXPECT_GT(changed, 10) << "the name field still shows the first type's pattern";
    // Escape leaves the dialog without importing.
    RunXdotool(display, {"key", "Escape"});
}

// A format 0 file of one track: four quarter notes, C4 D4 E4 F4.
void WriteSmallMidiFile(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> track = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
    for (const std::uint8_t key : {60, 62, 64, 65})
    {
        // The key stands in two places of the nine bytes, and both must be equal for the note that
        // starts to be the one that ends.
        const std::vector<std::uint8_t> note = {0x00, 0x90, key, 0x50, 0x83, 0x60, 0x80, key, 0x40};
        track.insert(track.end(), note.begin(), note.end());
    }
    const std::vector<std::uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), end.begin(), end.end());
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    // Taken once the track is complete, since the header needs its byte count: 8 bytes, four notes
    // of 9 and 4 closing bytes make 48.
    const std::size_t n = track.size();
    // Writes the length high byte first whatever the machine's own order: 48 goes out as 0, 0, 0,
    // 48.
    for (const int shift : {24, 16, 8, 0})
        file.push_back(static_cast<std::uint8_t>(n >> shift));
    file.insert(file.end(), track.begin(), track.end());
    // The stream is a temporary that closes at the end of the statement, so the whole file is
    // written when the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

TEST_F(ImportDialogScreenTest, AnImportedScoreShowsAtOnceAsARefreshPaintsIt)
{
    const std::filesystem::path midi = root_ / "Four.mid";
    WriteSmallMidiFile(midi);
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax",
                                                ::velmora::test::SampleCopy()));
    const std::string& display = session.display;

    struct Case
    {
        const char* name;
        std::string path;
        // Chooses two things: whether the file type is picked from the list first, and whether an
        // options dialog is expected after Return.
        bool musicXml;
    };
    const std::vector<Case> cases = {
        {"a MusicXML file", std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/musicxml-suite/45a-SimpleRepeat.xml",
         true},
        {"a MIDI file", midi.string(), false},
    };
    // Both files go through one session, so the MIDI import starts with the MusicXML score already
    // open and the file type as that case left it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int menus = WindowsShown(display).menus;
        ClickOnScreen(display, kFileMenu.x, kFileMenu.y);
        ASSERT_TRUE(Eventually([&] { return WindowsShown(display).menus > menus; })) << "no File menu";
        ClickOnScreen(display, kImportItem.x, kImportItem.y);
        win::RECT dialog{};
        ASSERT_TRUE(ShownWindowRect(display, "Import Standard MIDI", &dialog)) << "no Import dialog";
        WaitUntilHandled(display, "the Import dialog", true);
        // The type comes before the name, because choosing a type puts its pattern into the name
        // field and would replace a path typed earlier.
        if (c.musicXml)
        {
            ClickOnScreen(display, dialog.left + kTypeBox.x, dialog.top + kTypeBox.y);
            ClickOnScreen(display, dialog.left + kMusicXmlItem.x, dialog.top + kMusicXmlItem.y);
        }
        ClickOnScreen(display, dialog.left + (kNameField.left + kNameField.right) / 2,
                      dialog.top + (kNameField.top + kNameField.bottom) / 2);
        // Selects the pattern standing in the field, so the typed path replaces it and is not
        // added to it.
        RunXdotool(display, {"key", "ctrl+a"});
        RunXdotool(display, {"type", "--delay", "5", c.path});
        // Taken while the Import dialog is still up, so that the options dialog, and not this one,
        // counts as the new window.
        const std::vector<TopWindow> before = ShownTopWindows(display);
        RunXdotool(display, {"key", "Return"});
        // A MIDI file asks how to read it first; its defaults are taken.
        if (!c.musicXml)
        {
            win::RECT options{};
            ASSERT_TRUE(NewWindow(before, ShownTopWindows(display), &options)) << "no import options";
            RunXdotool(display, {"key", "Return"});
        }
        // Waits for the dialog to go, as it would otherwise stand in the picture of the score.
        ASSERT_TRUE(Eventually([&] { return !ShownWindowRect(display, "Import Standard MIDI", &dialog, false); }))
            << "the Import dialog stays";
        const Shot imported = SettledShot(display, Shot{});
        const int right = imported.width - kScrollBarWidth, bottom = imported.height - kStatusBarHeight;
        // Two blank pictures would agree pixel for pixel, so the dark pixels are counted to prove
        // that music is there.
        const int dark = imported.Count(0, kScoreTop, right, bottom, IsDark);
        // F5 repaints the score. A pixel that changes now was painted wrongly, or not at all, by
        // the import.
        RunXdotool(display, {"key", "F5"});
        const Shot refreshed = SettledShot(display, Shot{});
        int differing = 0;
        for (int y = kScoreTop; y < bottom; ++y)
            for (int x = 0; x < right; ++x)
                differing += imported.At(x, y) != refreshed.At(x, y);
        if (differing != 0 || dark < 500)
        {
            // The names carry the case, so the second import's pictures do not replace the
            // first's.
            KeepScreen(imported, (std::string("import-shown-") + (c.musicXml ? "xml" : "midi")).c_str());
            KeepScreen(refreshed, (std::string("import-refreshed-") + (c.musicXml ? "xml" : "midi")).c_str());
        }
        EXPECT_GT(dark, 500) << "the imported score's window shows no music";
        EXPECT_EQ(differing, 0) << "the imported score's window differs from its refreshed picture";
    }
}

} // namespace
