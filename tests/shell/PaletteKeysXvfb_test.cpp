// The frame's accelerators on a real X server while a tool palette is the
// window last clicked: Ctrl+Z and Ctrl+Y undo and redo in the active score,
// typed as the keyboard goes or sent to the palette's own window, with
// the palette clicked on its caption or dragged by it.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace palette_keys_xvfb_test
{

namespace
{

using namespace xvfb_test;

class PaletteKeysScreenTest : public SettingsTest
{
};

constexpr int kToolRow = 96;
constexpr int kPointerToolX = 134;
// A note head of the sample's measure 3 (the second of its beamed
// eighths) at the program's zoom, and the box around it that shows
// whether the note is there.
constexpr int kNoteX = 447, kNoteY = 241;
constexpr int kBoxHalfWidth = 16, kBoxHalfHeight = 22;

bool SameBox(const Shot& a, const Shot& b)
{
    for (int y = kNoteY - kBoxHalfHeight; y < kNoteY + kBoxHalfHeight; ++y)
        for (int x = kNoteX - kBoxHalfWidth; x < kNoteX + kBoxHalfWidth; ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

// The palette's window once shown.
bool PaletteWindow(const std::string& display, const std::string& title, TopWindow* found)
{
    win::RECT rect{};
    if (!Eventually([&] { return ShownWindowRect(display, "^" + title + "$", &rect, false); }))
        return false;
    for (const TopWindow& w : ShownTopWindows(display))
        if (w.rect.left == rect.left && w.rect.top == rect.top && w.rect.right == rect.right)
        {
            *found = w;
            return true;
        }
    return false;
}

TEST_F(PaletteKeysScreenTest, UndoAndRedoReachTheScoreFromEveryPalette)
{
    const std::filesystem::path score = root_ / "Keys.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(
        StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score.string()));
    const std::string& display = session.display;
    const Shot original = session.shot;

    // The note deleted with the pointer and Delete.
    ClickOnScreen(display, kPointerToolX, kToolRow);
    ClickOnScreen(display, kNoteX, kNoteY);
    RunXdotool(display, {"key", "Delete"});
    ASSERT_TRUE(Eventually([&] { return !SameBox(TakeScreenshot(display), original); }))
        << "the note was not deleted";

    struct Case
    {
        const char* palette;
        int toolX;
        bool dragged;     // the palette dragged by its caption, else clicked there
        bool toPalette;   // the keys sent to the palette's window, else typed
    };
    const Case cases[] = {
        {"Staff Tools", 21, false, false}, {"Notes", 44, true, false},
        {"Graphics", 67, false, true},     {"Text & Symbols", 91, true, true},
        {"Performance", 113, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.palette) + (c.dragged ? ", dragged" : ", clicked") +
                     (c.toPalette ? ", keys sent to it" : ", keys typed"));
        ClickOnScreen(display, c.toolX, kToolRow);
        TopWindow palette{};
        ASSERT_TRUE(PaletteWindow(display, c.palette, &palette)) << "the palette did not open";
        const int captionX = palette.rect.left + 40, captionY = palette.rect.top + 8;
        if (c.dragged)
        {
            RunXdotool(display, {"mousemove", std::to_string(captionX), std::to_string(captionY)});
            RunXdotool(display, {"mousedown", "1"});
            RunXdotool(display, {"mousemove", std::to_string(captionX + 20), std::to_string(captionY + 10)});
            RunXdotool(display, {"mousemove", std::to_string(captionX + 30), std::to_string(captionY + 20)});
            RunXdotool(display, {"mouseup", "1"});
        }
        else
            ClickOnScreen(display, captionX, captionY);
        const auto key = [&](const char* keys)
        {
            if (c.toPalette)
                RunXdotool(display, {"key", "--window", std::to_string(palette.id), keys});
            else
                RunXdotool(display, {"key", keys});
        };
        key("ctrl+z");
        EXPECT_TRUE(Eventually([&] { return SameBox(TakeScreenshot(display), original); }))
            << "Ctrl+Z did not bring the note back";
        key("ctrl+y");
        EXPECT_TRUE(Eventually([&] { return !SameBox(TakeScreenshot(display), original); }))
            << "Ctrl+Y did not delete the note again";
    }
    KeepScreen(TakeScreenshot(display), "palette-keys-end");
}

} // namespace

} // namespace palette_keys_xvfb_test

#include "tests/XMacrosEnd.h"
