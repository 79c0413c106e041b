// Palettes and modal dialogs on a real X server: the Notes palette shown
// when File > New opens a window answers its first click, and a modal
// dialog holds its frame, its score and its palettes while it runs.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/MeasureTimes.h"
#include "model/ObjectTypes.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace modal_dialog_xvfb_test
{

namespace
{

using namespace xvfb_test;

class ModalDialogScreenTest : public SettingsTest
{
};

constexpr int kToolRow = 96;
constexpr int kNotesToolX = 44;
// The File menu's title, the Edit menu's beside it and the Options menu's.
constexpr int kFileX = 15, kEditX = 52, kOptionsX = 128, kMenuRow = 28;
// New... in the File menu.
constexpr int kNewItemX = 40, kNewItemY = 50;

// The window shown with the title, and its X id; false when none comes.
// Without wait, the question is asked once: for after the program has
// answered that it handled the input so far.
bool TitledWindow(const std::string& display, const std::string& title, TopWindow* found,
                  bool wait = true)
{
    win::RECT rect{};
    const auto shown = [&] { return ShownWindowRect(display, "^" + title + "$", &rect, false); };
    if (wait ? !Eventually(shown) : !shown())
        return false;
    for (const TopWindow& w : ShownTopWindows(display))
        if (w.rect.left == rect.left && w.rect.top == rect.top && w.rect.right == rect.right &&
            w.rect.bottom == rect.bottom)
        {
            *found = w;
            return true;
        }
    return false;
}

bool Shown(const std::string& display, unsigned long id)
{
    const std::vector<TopWindow> now = ShownTopWindows(display);
    return std::any_of(now.begin(), now.end(), [&](const TopWindow& w) { return w.id == id; });
}

// The window with the X keyboard focus.
unsigned long FocusOf(const std::string& display)
{
    Display* x = OpenDisplay(display);
    if (x == nullptr)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    XCloseDisplay(x);
    return focus;
}

// Where the window stands among the shown ones, bottom first; -1 when not shown.
int StackPlace(const std::string& display, unsigned long id)
{
    const std::vector<TopWindow> now = ShownTopWindows(display);
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// Pixels that differ between two screens outside a rectangle.
int DifferOutside(const Shot& a, const Shot& b, const win::RECT& skip)
{
    int n = 0;
    for (int y = 0; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x)
            if (x < skip.left || x >= skip.right || y < skip.top || y >= skip.bottom)
                n += a.At(x, y) != b.At(x, y);
    return n;
}

// Pixels that differ between two screens inside a rectangle, but outside
// another.
int DifferIn(const Shot& a, const Shot& b, const win::RECT& r, const win::RECT& skip = {})
{
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < r.bottom && y < a.height; ++y)
        for (int x = std::max(0, static_cast<int>(r.left)); x < r.right && x < a.width; ++x)
            if (x < skip.left || x >= skip.right || y < skip.top || y >= skip.bottom)
                n += a.At(x, y) != b.At(x, y);
    return n;
}

// The rows of the first five-line staff below `from` at column x.
std::vector<int> StaffLines(const Shot& shot, int x, int from)
{
    std::vector<int> lines;
    for (int y = from; y < shot.height - 20 && lines.size() < 5; ++y)
    {
        if (!IsDark(shot.At(x, y)) || !IsDark(shot.At(x - 12, y)) || !IsDark(shot.At(x + 12, y)))
            continue;
        if (!lines.empty() && y - lines.back() > 12)
            lines.clear();
        if (lines.empty() || y - lines.back() > 1)
            lines.push_back(y);
    }
    if (lines.size() < 5)
        lines.clear();
    return lines;
}

int NotesIn(ScoreDocument* document, int staff, int measure, int* durationCode)
{
    int count = 0;
    const StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (int voice = 0; cell && voice < 4; ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            if (o->typeId == ObjectType::Note)
            {
                ++count;
                *durationCode = static_cast<TimedObject*>(o)->durationCode;
            }
    return count;
}

} // namespace

// With the Notes palette showing, File > New, Piano, OK: in the new window
// the palette's half-note button takes the first click, and a click on the
// staff enters a half note, on the screen and in the saved file.
TEST_F(ModalDialogScreenTest, TheNotesPaletteAnswersItsFirstClickAfterFileNew)
{
    const std::filesystem::path score = root_ / "Start.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax",
                                                score.string()));
    const std::string& display = session.display;

    ClickOnScreen(display, kNotesToolX, kToolRow);
    TopWindow notes{};
    ASSERT_TRUE(TitledWindow(display, "Notes", &notes)) << "the Notes palette did not open";

    ClickOnScreen(display, kFileX, kMenuRow);
    ClickOnScreen(display, kNewItemX, kNewItemY);
    TopWindow dialog{};
    ASSERT_TRUE(TitledWindow(display, "New Manuscript", &dialog)) << session.app->Output();
    // Piano, the third template, then OK.
    ClickOnScreen(display, dialog.rect.left + 40, dialog.rect.top + 88);
    ClickOnScreen(display, dialog.rect.left + 340, dialog.rect.top + 267);
    ASSERT_TRUE(Eventually([&] { return !Shown(display, dialog.id); })) << "the dialog stays";
    Shot shot = SettledShot(display, Shot{});
    KeepScreen(shot, "modal-new-window");
    // The palette as the new window shows it (the Notes tool again when
    // the window came without it).
    if (!TitledWindow(display, "Notes", &notes, false))
    {
        ClickOnScreen(display, kNotesToolX, kToolRow);
        ASSERT_TRUE(TitledWindow(display, "Notes", &notes)) << "the Notes palette did not open";
    }
    // Parked right of the page, clear of the staff.
    RunXdotool(display, {"windowmove", std::to_string(notes.id), "1000", "400"});
    ASSERT_TRUE(Eventually([&] { return TitledWindow(display, "Notes", &notes) && notes.rect.left == 1000; }))
        << "the palette did not move";
    shot = SettledShot(display, Shot{});
    const std::vector<int> treble = StaffLines(shot, 700, 120);
    ASSERT_EQ(treble.size(), 5u) << "no staff in the new window";
    int staffLeft = 700;
    while (staffLeft > 0 && IsDark(shot.At(staffLeft - 1, treble[0])))
        --staffLeft;

    // The half-note button, then the staff's third space in measure 1.
    ClickOnScreen(display, notes.rect.left + 17 + 25 * 2, notes.rect.top + 32);
    const Shot picked = SettledShot(display, Shot{});
    KeepScreen(picked, "modal-half-picked");
    const int x = staffLeft + 110, y = (treble[2] + treble[3]) / 2;
    ASSERT_FALSE(x > notes.rect.left - 10 && x < notes.rect.right + 10 && y > notes.rect.top - 10 &&
                 y < notes.rect.bottom + 10)
        << "the palette covers the staff";
    ClickOnScreen(display, x, y);
    RunXdotool(display, {"mousemove", std::to_string(notes.rect.left + 40), std::to_string(notes.rect.top + 8)});
    const win::RECT around{staffLeft, treble[0] - 40, x + 60, treble[4] + 40};
    const bool shown = Eventually([&] { return DifferIn(TakeScreenshot(display), picked, around) > 30; });
    if (!shown)
        KeepScreen(TakeScreenshot(display), "modal-no-note");
    ASSERT_TRUE(shown) << "no note shown at " << x << "," << y;
    shot = SettledShot(display, Shot{});
    KeepScreen(shot, "modal-half-entered");
    // The head reaches the row clicked.
    int darkColumns = 0;
    for (int cx = around.left; cx < around.right; ++cx)
        darkColumns += shot.At(cx, y) != picked.At(cx, y) && IsDark(shot.At(cx, y));
    EXPECT_GE(darkColumns, 2) << "no head on the row clicked";

    // Saved under a name (Ctrl+S asks for one), the score has the half note.
    const std::string saved = root_ / "Half.vl";
    RunXdotool(display, {"key", "ctrl+s"});
    TopWindow save{};
    ASSERT_TRUE(TitledWindow(display, "Save As", &save)) << session.app->Output();
    RunXdotool(display, {"type", saved});
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(Eventually([&] {
        std::error_code error;
        return std::filesystem::exists(saved, error) && std::filesystem::file_size(saved, error) > 0 &&
               !Shown(display, save.id);
    })) << session.app->Output();
    // The program keeps the file locked while it runs.
    session.app.reset();
    HeadlessProgramView check(saved);
    ASSERT_NE(check.view(), nullptr) << "the saved file does not open";
    int code = -1;
    EXPECT_EQ(NotesIn(check.view()->document, 1, 1, &code), 1);
    EXPECT_EQ(code, kHalfNoteCode) << "not a half note";
}

// With File > Import open, a click on the score (the Notes tool armed) and
// one on the Edit menu's title change nothing: the dialog stays in front
// with the keyboard, Escape closes it, and the screen is as before.
TEST_F(ModalDialogScreenTest, TheImportDialogHoldsItsFrameAndScore)
{
    const std::filesystem::path score = root_ / "Held.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax",
                                                score.string()));
    const std::string& display = session.display;

    ClickOnScreen(display, kNotesToolX, kToolRow);
    TopWindow notes{};
    ASSERT_TRUE(TitledWindow(display, "Notes", &notes)) << "the Notes palette did not open";
    // Off the palette, so that no button shows the pointer over it.
    RunXdotool(display, {"mousemove", "1200", "1000"});
    const Shot before = SettledShot(display, Shot{});
    KeepScreen(before, "modal-before-import");

    ClickOnScreen(display, kFileX, kMenuRow);
    RunXdotool(display, {"key", "i"});
    TopWindow dialog{};
    ASSERT_TRUE(TitledWindow(display, "Import Standard MIDI and NIFF files", &dialog))
        << session.app->Output();
    const Shot open = SettledShot(display, Shot{});
    KeepScreen(open, "modal-import-open");
    ASSERT_EQ(FocusOf(display), dialog.id) << "the dialog does not have the keyboard";

    // A staff of the score's first system, away from the dialog and the palette.
    const std::vector<int> lines = StaffLines(open, 300, 120);
    ASSERT_EQ(lines.size(), 5u) << "no staff at column 300";
    struct Click
    {
        const char* what;
        int x, y;
    };
    const Click clicks[] = {{"the score", 300, (lines[1] + lines[2]) / 2},
                            {"the Edit menu's title", kEditX, kMenuRow},
                            {"the Notes palette's half note", notes.rect.left + 17 + 25 * 2,
                             notes.rect.top + 32}};
    for (const Click& c : clicks)
    {
        SCOPED_TRACE(c.what);
        ClickOnScreen(display, c.x, c.y);
        RunXdotool(display, {"mousemove", "1200", "1000"});
        const Shot after = TakeScreenshot(display);
        const int changed = DifferOutside(after, open, dialog.rect);
        if (changed != 0)
            KeepScreen(after, "modal-import-clicked");
        EXPECT_EQ(changed, 0) << "the click changed the window behind the dialog";
        EXPECT_TRUE(Shown(display, dialog.id)) << "the dialog went";
        EXPECT_EQ(FocusOf(display), dialog.id) << "the dialog lost the keyboard";
        EXPECT_GT(StackPlace(display, dialog.id), StackPlace(display, notes.id))
            << "the dialog is not in front";
        // The name field's caret may blink meanwhile; a window over the
        // dialog would change far more.
        EXPECT_LT(DifferIn(after, open, dialog.rect), 40) << "the dialog is covered";
    }

    RunXdotool(display, {"key", "Escape"});
    ASSERT_TRUE(Eventually([&] { return !Shown(display, dialog.id); })) << "Escape did not close it";
    const Shot closed = TakeScreenshot(display);
    KeepScreen(closed, "modal-import-closed");
    // The score as before, the dialog's area painted again; the palette's
    // buttons drawn live again (its caption and the frame's may differ: the
    // frame is the active window now).
    const win::RECT view{0, 115, closed.width - 20, closed.height - 40};
    const win::RECT buttons{notes.rect.left + 4, notes.rect.top + 20, notes.rect.right - 4,
                            notes.rect.bottom - 4};
    EXPECT_EQ(DifferIn(closed, before, dialog.rect), 0) << "the dialog's area is not painted again";
    EXPECT_EQ(DifferIn(closed, before, view, notes.rect), 0)
        << "the score changed";
    EXPECT_EQ(DifferIn(closed, before, buttons), 0) << "the palette's buttons are not as before";
}

// A dialog opened from the menu, closed by Escape, by OK, or by Escape
// after a second start handed a score over while it ran: the area it
// covered shows what a refresh paints, and afterwards the frame's menus
// and the Notes palette take their first click.
TEST_F(ModalDialogScreenTest, AClosedDialogLeavesItsAreaPaintedAndTheWindowsLive)
{
    const std::filesystem::path score = root_ / "Shown.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    const std::filesystem::path other = root_ / "Other.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", other);
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartProgramSession(
        &session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score.string()));
    const std::string& display = session.display;
    struct Ending
    {
        const char* name;
        const char* key;
        bool handOver;
    };
    const Ending endings[] = {{"Escape", "Escape", false},
                              {"OK", "Return", false},
                              {"Escape after a hand-over", "Escape", true}};
    for (int i = 0; i < 3; ++i)
    {
        const Ending& ending = endings[i];
        SCOPED_TRACE(ending.name);
        ClickOnScreen(display, kNotesToolX, kToolRow);
        TopWindow notes{};
        ASSERT_TRUE(TitledWindow(display, "Notes", &notes)) << "the Notes palette did not open";
        RunXdotool(display, {"mousemove", "1200", "1000"});
        // Options > Measurement Display...
        ClickOnScreen(display, kOptionsX, kMenuRow);
        RunXdotool(display, {"key", "m"});
        TopWindow dialog{};
        ASSERT_TRUE(TitledWindow(display, "Measurement Display Preference", &dialog))
            << session.app->Output();
        if (ending.handOver)
        {
            Process second({std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", other.string()},
                           EnvironmentWith({{"DISPLAY", display},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"VELMORA_TEST", ""},
                                            {"VELMORA_HEADLESS", ""}}));
            ASSERT_TRUE(second.Started());
            ASSERT_EQ(second.Finish(kStepBoundMs), 0) << second.Output();
            WaitUntilHandled(display, "the hand-over", true);
            EXPECT_TRUE(Shown(display, dialog.id)) << "the hand-over closed the dialog";
        }
        RunXdotool(display, {"key", ending.key});
        ASSERT_TRUE(Eventually([&] { return !Shown(display, dialog.id); })) << "the dialog stays";
        const Shot closed = SettledShot(display, Shot{});
        KeepScreen(closed, (std::string("modal-closed-") + ending.name).c_str());
        RunXdotool(display, {"key", "F5"});
        const Shot refreshed = TakeScreenshot(display);
        EXPECT_EQ(DifferIn(closed, refreshed, dialog.rect), 0)
            << "the dialog's area is not as a refresh paints it";

        // The frame's menu opens at the first click on its title.
        const std::vector<TopWindow> before = ShownTopWindows(display);
        ClickOnScreen(display, kEditX, kMenuRow);
        win::RECT menu{};
        EXPECT_TRUE(NewWindow(before, ShownTopWindows(display), &menu))
            << "the Edit menu did not open";
        RunXdotool(display, {"key", "Escape"});
        // The palette (shown again if the new window hid it) takes its first click.
        if (!TitledWindow(display, "Notes", &notes, false))
        {
            ClickOnScreen(display, kNotesToolX, kToolRow);
            ASSERT_TRUE(TitledWindow(display, "Notes", &notes)) << "the Notes palette did not open";
        }
        RunXdotool(display, {"mousemove", "1200", "1000"});
        const Shot idle = SettledShot(display, Shot{});
        // Half, quarter, half: each a button not selected before.
        const int column = 2 + i % 2;
        ClickOnScreen(display, notes.rect.left + 17 + 25 * column, notes.rect.top + 32);
        RunXdotool(display, {"mousemove", "1200", "1000"});
        const Shot picked = SettledShot(display, Shot{});
        KeepScreen(picked, (std::string("modal-picked-") + ending.name).c_str());
        const win::RECT buttons{notes.rect.left + 4, notes.rect.top + 20, notes.rect.right - 4,
                                notes.rect.bottom - 4};
        EXPECT_GT(DifferIn(picked, idle, buttons), 0) << "the palette took no click";
    }
}

} // namespace modal_dialog_xvfb_test

#include "tests/XMacrosEnd.h"
