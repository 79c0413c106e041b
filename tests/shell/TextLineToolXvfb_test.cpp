// The Text Line tool on a real X server: picked on the Text & Symbols
// palette, a click on the page opens the in-place editor there, the typed
// text shows at the size it takes on the page, Enter places it, and the
// score saved with Ctrl+S holds the line.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "text/TextLineObject.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/ViewServices.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace text_line_tool_xvfb_test
{

namespace
{

using namespace xvfb_test;

class TextLineToolScreenTest : public SettingsTest
{
};

using TextLineSession = ProgramSession;

void StartTextLineSession(TextLineSession* session, const std::string& score)
{
    StartProgramSession(session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score);
}

// The screen rectangle of the shown top-level window with the title.
bool TitledWindowRect(const std::string& display, const std::string& title, win::RECT* rect)
{
    return ShownWindowRect(display, "^" + title + "$", rect);
}

using LocalScore = CopiedProgramView;

bool SaveOnScreen(const std::string& display, const std::filesystem::path& score)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(score, error);
    RunXdotool(display, {"key", "ctrl+s"});
    return Eventually([&] { return std::filesystem::last_write_time(score, error) != written; },
                      20000);
}

// The text lines of a chain that hold the text.
int LinesWithText(ScoreObject* first, const char* text)
{
    int n = 0;
    for (ScoreObject* o = first; o; o = o->next)
        n += o->typeId == ObjectType::TextLine && static_cast<TextLineObject*>(o)->text &&
             std::strcmp(static_cast<TextLineObject*>(o)->text, text) == 0;
    return n;
}

// Every text line with the text, wherever it hangs: on a page, a staff
// measure or a note or rest of any voice.
int TextLinesInScore(ScoreDocument* document, const char* text)
{
    int n = 0;
    for (ScoreObject* page = &document->firstPage; page; page = page->next)
        n += LinesWithText(static_cast<ScorePage*>(page)->FirstAttached(), text);
    for (int staff = 1; staff <= document->staffCount; ++staff)
        for (int measure = 1; measure <= document->measureCount; ++measure)
        {
            StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
            if (!cell)
                continue;
            n += LinesWithText(cell->FirstAttached(), text);
            for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
                    n += LinesWithText(FirstAttachedObject(o), text);
        }
    return n;
}

bool IsInk(std::uint32_t c)
{
    return ((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128;
}

// The box of the pixels inked in after and not in before, within the
// rectangle; empty when none.
win::RECT NewInk(const Shot& before, const Shot& after, const win::RECT& within)
{
    win::RECT box{after.width, after.height, 0, 0};
    for (int y = std::max(0, static_cast<int>(within.top)); y < std::min(after.height, static_cast<int>(within.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(within.left)); x < std::min(after.width, static_cast<int>(within.right)); ++x)
            if (IsInk(after.At(x, y)) && !IsInk(before.At(x, y)))
            {
                box.left = std::min(box.left, static_cast<win::LONG>(x));
                box.top = std::min(box.top, static_cast<win::LONG>(y));
                box.right = std::max(box.right, static_cast<win::LONG>(x + 1));
                box.bottom = std::max(box.bottom, static_cast<win::LONG>(y + 1));
            }
    if (box.right <= box.left)
        return {};
    return box;
}

// The box of the text typed in the editor: the ink new within its frame,
// leaving out the frame and the upright lines of the boxes inside it.
win::RECT TypedInk(const Shot& before, const Shot& after, const win::RECT& editor)
{
    const win::RECT inside{editor.left + 1, editor.top + 1, editor.right - 1, editor.bottom - 1};
    win::RECT box{after.width, after.height, 0, 0};
    for (int x = std::max(0, static_cast<int>(inside.left)); x < std::min(after.width, static_cast<int>(inside.right)); ++x)
    {
        int inked = 0;
        for (int y = inside.top; y < inside.bottom; ++y)
            inked += IsInk(after.At(x, y)) && !IsInk(before.At(x, y));
        if (inked == 0 || inked == inside.bottom - inside.top)
            continue;
        for (int y = inside.top; y < inside.bottom; ++y)
            if (IsInk(after.At(x, y)) && !IsInk(before.At(x, y)))
            {
                box.left = std::min(box.left, static_cast<win::LONG>(x));
                box.top = std::min(box.top, static_cast<win::LONG>(y));
                box.right = std::max(box.right, static_cast<win::LONG>(x + 1));
                box.bottom = std::max(box.bottom, static_cast<win::LONG>(y + 1));
            }
    }
    if (box.right <= box.left)
        return {};
    return box;
}

// The main palette's Text & Symbols button: the fourth of the eight main
// tools on the tool bar's second row.
constexpr int kTextToolX = 91;
constexpr int kTextToolY = 96;
// The pointer tool, and paper right of the page.
constexpr int kPointerToolX = 134;
constexpr int kBesidePageX = 1000, kBesidePageY = 600;

// Text Line picked on the Text & Symbols palette, then a click above the
// upper staff of measure 2: the editor opens there, "Allegro" typed shows
// in it at the size it then has on the page, Enter places it, and the
// saved score holds one text line "Allegro".
TEST_F(TextLineToolScreenTest, TypedTextLineIsPlacedAndSaved)
{
    const std::filesystem::path score = root_ / "Typing.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    TextLineSession session;
    ASSERT_NO_FATAL_FAILURE(StartTextLineSession(&session, score.string()));
    const std::string& display = session.display;
    const ClientArea area = FindClientArea(session.shot);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);
    KeepScreen(session.shot, "text-line-start");

    // Above the highest note of measure 2 of the upper staff.
    LocalScore local(root_ / "Located.vl", score);
    ScoreView* view = local.view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(TextLinesInScore(view->document, "Allegro"), 0);
    local.Place(width, height);
    ASSERT_GT(local.Paint(width, height).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    int left = width, right = 0, top = height;
    for (SelectionGrip* head = ScoreView::FirstGrip(view); head && head != &view->ringEnd;
         head = head->ringNext)
    {
        if (!head->object || head->locator.staffIndex != 1 || head->locator.measureIndex != 2)
            continue;
        // The note handles of an object follow its head.
        for (SelectionGrip* g = head; g && g->object == head->object; g = g->next)
        {
            if (!g->referencedNote || g->referencedNote->typeId != ObjectType::Note)
                continue;
            win::POINT corners[2] = {{g->hitRect.left, g->hitRect.top},
                                     {g->hitRect.right, g->hitRect.bottom}};
            ViewLPtoDP(view, corners, 2);
            left = std::min(left, static_cast<int>(corners[0].x));
            right = std::max(right, static_cast<int>(corners[1].x));
            top = std::min(top, static_cast<int>(std::min(corners[0].y, corners[1].y)));
        }
    }
    ASSERT_LT(left, right) << "measure 2's notes not found";
    const int clickX = area.left + left;
    const int clickY = area.top + top - 40;

    ClickOnScreen(display, kTextToolX, kTextToolY);
    win::RECT palette{};
    ASSERT_TRUE(TitledWindowRect(display, "Text & Symbols", &palette))
        << "the Text & Symbols palette did not open: the main palette's Text button moved?";
    const Shot paletteShown = SettledShot(display, session.shot);
    KeepScreen(paletteShown, "text-line-palette");
    // Text Line is the first button of its top row.
    ClickOnScreen(display, palette.left + 17, palette.bottom - 43);
    const Shot picked = SettledShot(display, paletteShown);
    KeepScreen(picked, "text-line-picked");

    const std::vector<TopWindow> before = ShownTopWindows(display);
    ClickOnScreen(display, clickX, clickY);
    win::RECT editor{};
    ASSERT_TRUE(Eventually([&] { return NewWindow(before, ShownTopWindows(display), &editor); }))
        << "no in-place editor opened";
    const Shot opened = SettledShot(display, picked);
    KeepScreen(opened, "text-line-opened");
    EXPECT_LE(editor.left - 24, clickX);
    EXPECT_GE(editor.right, clickX);
    EXPECT_LE(editor.top - 24, clickY);
    EXPECT_GE(editor.bottom + 24, clickY);

    RunXdotool(display, {"type", "Allegro"});
    const Shot typed = SettledShot(display, opened);
    KeepScreen(typed, "text-line-typed");
    // The editor grew with the text.
    win::RECT grown{};
    ASSERT_TRUE(NewWindow(before, ShownTopWindows(display), &grown));
    EXPECT_GT(grown.right - grown.left, editor.right - editor.left);
    const win::RECT typedInk = TypedInk(opened, typed, grown);
    ASSERT_GT(typedInk.right, typedInk.left) << "the typed text does not show in the editor";

    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(Eventually([&] {
        win::RECT left{};
        return !NewWindow(before, ShownTopWindows(display), &left);
    })) << "Enter did not close the editor";
    // The pointer and a click beside the page take the focus (and the
    // handles it shows) off the new text.
    ClickOnScreen(display, kPointerToolX, kTextToolY);
    ClickOnScreen(display, kBesidePageX, kBesidePageY);
    const Shot placed = SettledShot(display, typed);
    KeepScreen(placed, "text-line-placed");
    // The placed text, near where it was typed, as large as it was typed.
    const win::RECT near{grown.left - 60, grown.top - 60, grown.right + 60, grown.bottom + 60};
    const win::RECT placedInk = NewInk(picked, placed, near);
    ASSERT_GT(placedInk.right, placedInk.left) << "the placed text does not show";
    EXPECT_NEAR(placedInk.bottom - placedInk.top, typedInk.bottom - typedInk.top, 3);
    EXPECT_NEAR(placedInk.right - placedInk.left, typedInk.right - typedInk.left, 4);
    EXPECT_NEAR(placedInk.left, typedInk.left, 8);
    EXPECT_NEAR(placedInk.bottom, typedInk.bottom, 4);

    ASSERT_TRUE(SaveOnScreen(display, score)) << session.app->Output();
    LocalScore saved(root_ / "Saved.vl", score);
    ScoreView* after = saved.view();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(TextLinesInScore(after->document, "Allegro"), 1);
}

} // namespace

} // namespace text_line_tool_xvfb_test

#include "tests/XMacrosEnd.h"
