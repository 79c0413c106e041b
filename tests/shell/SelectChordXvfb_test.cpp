// The chord symbol dialog on a real X server: a double click on a chord
// symbol of the sample opens "Select Chord and Symbol", whose definition
// file list shows the .CHD files of the chord folder.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/SelectionGrip.h"
#include "shell/SettingsStore.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace select_chord_xvfb_test
{

namespace
{

using namespace xvfb_test;

class SelectChordScreenTest : public SettingsTest
{
};

// The screen rectangle of the shown top-level window with the title.
bool WindowTitled(const std::string& display, const std::string& title, win::RECT* rect)
{
    return ShownWindowRect(display, "^" + title + "$", rect);
}

TEST_F(SelectChordScreenTest, ADoubleClickOnAChordSymbolListsTheChordFoldersSets)
{
    const std::filesystem::path score = root_ / "Chords.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    const std::filesystem::path chords = root_ / "chords";
    std::filesystem::create_directories(chords);
    // A name in lower case: the "*.CHD" listing finds it all the same.
    std::ofstream(chords / "mine.chd") << "not read until chosen";
    ASSERT_EQ(WriteSettingString(kOptionsSection, "ChordPath", chords.string().c_str()), 1);

    // Where the first chord symbol of the upper staff shows, from the same
    // score laid out here at the window's size.
    std::unique_ptr<HeadlessProgramView> local;
    win::RECT symbol{};
    {
        const std::filesystem::path copy = root_ / "Located.vl";
        std::filesystem::copy_file(score, copy);
        local = std::make_unique<HeadlessProgramView>(copy.string());
    }

    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();
    Process app({std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score.string()},
                EnvironmentWith({{"DISPLAY", display},
                                 {"WAYLAND_DISPLAY", ""},
                                 {"VELMORA_TEST", ""},
                                 {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(app.WaitFor("3 staves, 17 measures, 2 page(s)", 30000)) << app.Output();
    ASSERT_TRUE(Eventually([&] {
        const Shot shot = TakeScreenshot(display);
        if (shot.width == 0 || shot.Count(0, 0, shot.width, shot.height, IsSplashGround) != 0 ||
            shot.Count(0, 120, 640, 700, IsDark) <= 3000)
            return false;
        const ClientArea area = FindClientArea(shot);
        return area.right - area.left > 600 && area.bottom - area.top > 600;
    })) << "the score window did not show";
    const Shot before = SettledShot(display, Shot{});
    KeepScreen(before, "select-chord-start");
    const ClientArea area = FindClientArea(before);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;

    ScoreView* view = local->view();
    ASSERT_NE(view, nullptr);
    local->Place(width, height);
    ASSERT_GT(local->Paint(width, height).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    bool found = false;
    for (SelectionGrip* head = ScoreView::FirstGrip(view); head && head != &view->ringEnd && !found;
         head = head->ringNext)
    {
        if (!head->object || head->object->typeId != ObjectType::ChordSymbol)
            continue;
        win::POINT corners[2] = {{head->hitRect.left, head->hitRect.top}, {head->hitRect.right, head->hitRect.bottom}};
        ViewLPtoDP(view, corners, 2);
        symbol = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                  std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
        found = symbol.right > symbol.left && symbol.bottom > symbol.top;
    }
    ASSERT_TRUE(found) << "no chord symbol on the first page";
    const int x = area.left + (symbol.left + symbol.right) / 2;
    // The name, clear of the notes below the diagram.
    const int y = area.top + symbol.top + (symbol.bottom - symbol.top) * 6 / 10;

    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; })) << "the program does not have the keyboard";
    RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(y)});
    RunXdotool(display, {"click", "--repeat", "2", "--delay", "80", "1"});
    win::RECT dialog{};
    ASSERT_TRUE(Eventually([&] { return WindowTitled(display, "Select Chord and Symbol - VL Default", &dialog); }))
        << "the double click did not open the chord dialog\n"
        << app.Output();
    const Shot shown = SettledShot(display, before);
    KeepScreen(shown, "select-chord-dialog");
    // The definition file list (upper right) shows two names in dark text.
    const int listLeft = dialog.left + (dialog.right - dialog.left) * 62 / 100;
    const int listTop = dialog.top + (dialog.bottom - dialog.top) * 8 / 100;
    const int listBottom = dialog.top + (dialog.bottom - dialog.top) * 30 / 100;
    EXPECT_GT(shown.Count(listLeft, listTop, dialog.right, listBottom, IsDark), 60);
    // The preview (upper middle) shows the symbol's diagram and name.
    const int w = dialog.right - dialog.left;
    const int h = dialog.bottom - dialog.top;
    EXPECT_GT(shown.Count(dialog.left + w * 35 / 100, dialog.top + h * 12 / 100, dialog.left + w * 60 / 100,
                          dialog.top + h * 34 / 100, IsDark),
              40)
        << "the preview is empty";
    RunXdotool(display, {"key", "Escape"});
    EXPECT_TRUE(Eventually([&] {
        win::RECT gone{};
        Process search({"xdotool", "search", "--onlyvisible", "--name", "^Select Chord and Symbol"},
                       EnvironmentWith({{"DISPLAY", display}}));
        search.WaitFor("\n", 2000);
        (void)gone;
        return search.Output().find_first_of("0123456789") == std::string::npos;
    })) << "Escape did not close the dialog";
}

// Notes of a staff measure that carry a chord symbol.
int ChordSymbolsIn(ScoreDocument* document, int staff, int measure)
{
    int count = 0;
    const StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (int voice = 0; cell && voice < 4; ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            count += o->typeId == ObjectType::Note && FindAttachedObject(o, ObjectType::ChordSymbol, 0) != nullptr;
    return count;
}

bool ChordDialogShown(const std::string& display, bool wait)
{
    win::RECT rect{};
    return ShownWindowRect(display, "^Select Chord and Symbol", &rect, wait);
}

// The Guitar Chord tool on two notes in a row, as a musician writes chord
// symbols: a click on a note opens the dialog and Return places the symbol;
// the click on the next note opens the next dialog at once, none is spent
// on letting the last symbol go.
TEST_F(SelectChordScreenTest, EachClickOnANoteAfterAChordSymbolPlacesTheNext)
{
    const std::filesystem::path score = root_ / "Chords.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    int before[2] = {};
    {
        CopiedProgramView original(root_ / "Original.vl", score);
        ASSERT_NE(original.view(), nullptr);
        before[0] = ChordSymbolsIn(original.view()->document, 1, 1);
        before[1] = ChordSymbolsIn(original.view()->document, 1, 2);
    }
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(
        StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score.string()));
    const std::string& display = session.display;
    // The Text & Symbols tool of the main palette, and its Guitar Chord button.
    ClickOnScreen(display, 91, 96);
    win::RECT palette{};
    ASSERT_TRUE(Eventually([&] { return ShownWindowRect(display, "^Text & Symbols$", &palette, false); }))
        << "the Text & Symbols palette did not open";
    ClickOnScreen(display, palette.left + 17 + 25 * 4, palette.top + 32);
    // The quarter note of measure 1 and the eighth of measure 2 on the
    // first staff, neither with a chord symbol yet.
    const win::POINT notes[] = {{224, 237}, {338, 239}};
    for (const win::POINT& note : notes)
    {
        SCOPED_TRACE(note.x);
        ClickOnScreen(display, note.x, note.y);
        ASSERT_TRUE(Eventually([&] { return ChordDialogShown(display, false); }))
            << "the click on the note did not open the chord dialog";
        RunXdotool(display, {"key", "Return"});
        ASSERT_TRUE(Eventually([&] { return !ChordDialogShown(display, false); })) << "the dialog stays";
    }
    std::error_code error;
    const auto written = std::filesystem::last_write_time(score, error);
    RunXdotool(display, {"key", "ctrl+s"});
    ASSERT_TRUE(Eventually([&] { return std::filesystem::last_write_time(score, error) != written; }))
        << "the score was not saved";
    CopiedProgramView saved(root_ / "Saved.vl", score);
    ASSERT_NE(saved.view(), nullptr);
    EXPECT_EQ(ChordSymbolsIn(saved.view()->document, 1, 1), before[0] + 1);
    EXPECT_EQ(ChordSymbolsIn(saved.view()->document, 1, 2), before[1] + 1);
}

} // namespace

} // namespace select_chord_xvfb_test

#include "tests/XMacrosEnd.h"
