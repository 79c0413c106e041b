// The envelope editor driven headless: its picture, the drags that keep
// the curve smooth at the join, the hit distance, points kept in the
// envelope's range, and what OK, Cancel and closing write back.
#include "TestPaths.h"
#include "model/MidiMessageRoles.h"
#include "render/MusicFonts.h"
#include "shell/DialogRunners.h"
#include "signs/EnvelopeEditor.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace
{

// The frame and the owner only have to exist, be measured and be enabled or disabled, so default
// handling is enough for both.
win::LRESULT PlainProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Dispatches queued messages until none are left and never waits for new ones. Simulated input
// takes effect only once it is dispatched, so the helpers call this after each step.
void PumpEditor()
{
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

class EnvelopeEditor : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The two calls report success differently: 0 here, 1 from InitFonts.
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        win::test::ResetWindowing();
        // The class is registered once per process, as registering the same name again would fail;
        // the static remembers that across tests.
        static bool registered = false;
        if (!registered)
        {
            win::WNDCLASS wc;
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = "EnvelopeTestWindow";
            ASSERT_NE(win::RegisterClass(&wc), 0);
            registered = true;
        }
        // A frame whose client area is 512 wide: one pixel is 32 units.
        savedFrame = gFrameWindow;
        // A popup style without a border makes the client area as large as the window, which gives
        // 16384 / 512 = 32 units a pixel.
        frame = win::CreateWindow("EnvelopeTestWindow", "", win::WS_POPUP, 0, 0, 512, 400, nullptr,
                                  nullptr, nullptr, nullptr);
        owner = win::CreateWindow("EnvelopeTestWindow", "owner", win::WS_POPUP | win::WS_VISIBLE,
                                  600, 100, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(owner, nullptr);
        gFrameWindow = frame;
        for (int i = 0; i < 32; ++i)
            envelope[static_cast<std::size_t>(i)] = 0;
        // The 32 bytes are sixteen words. Words 0 and 1 are not point coordinates; words 2 to 15
        // hold x and y of points 1 to 7, so point i lies at words 2i and 2i + 1. Point 0 is not
        // stored.
        SetEnvelopeWord(envelope.data(), 0, 40);
        SetEnvelopeWord(envelope.data(), 1, 127);
        for (int i = 0; i < 14; ++i)
            SetEnvelopeWord(envelope.data(), 2 + i, MidiRoles::kDefaultEnvelopePoints[i]);
    }

    void TearDown() override
    {
        // A test that leaves the editor open is cleaned up here, while the envelope the editor was
        // given still exists.
        if (EnvelopeEditorWindow())
            win::DestroyWindow(EnvelopeEditorWindow());
        gFrameWindow = savedFrame;
        win::test::ResetWindowing();
    }

    void Open()
    {
        // Words 0 and 1 are passed separately as well as within the envelope.
        OpenEnvelopeEditor(owner, envelope.data(), EnvelopeWord(envelope.data(), 0),
                           EnvelopeWord(envelope.data(), 1));
        ASSERT_NE(EnvelopeEditorWindow(), nullptr);
        PumpEditor();
    }

    // The screen pixel of a logical point of the editor.
    win::POINT Screen(win::POINT logical)
    {
        const win::HWND w = EnvelopeEditorWindow();
        const win::HDC dc = win::GetDC(w);
        // The mapping has to be applied to this device context before converting, as it is set on
        // the context and not on the window. The result is a client pixel, which still has to be
        // shifted to the screen because the simulated mouse works in screen coordinates.
        ApplyEnvelopeMapping(dc, w);
        win::LPtoDP(dc, &logical, 1);
        win::ReleaseDC(w, dc);
        win::ClientToScreen(w, &logical);
        return logical;
    }

    // Presses at a logical point, moves by pixels, releases.
    void Drag(win::POINT from, int dx, int dy)
    {
        const win::POINT at = Screen(from);
        win::test::MouseMove(at.x, at.y);
        win::test::MouseDown(win::test::MouseButton::Left);
        // The press is handled before the move is made, so the editor already holds a point when
        // the move arrives. The pump after the move likewise lets it take effect before the
        // release.
        PumpEditor();
        win::test::MouseMove(at.x + dx, at.y + dy);
        PumpEditor();
        win::test::MouseUp(win::test::MouseButton::Left);
        PumpEditor();
    }

    // Reads the editor's live points, so the value changes with each drag; a test that needs an
    // earlier position has to copy it first.
    win::POINT P(int i) const { return EnvelopeEditorPoints()[i]; }

    void Command(int id)
    {
        // The same message a click on the button would send, with the control's window left out.
        // It is handled before SendMessage returns; the pump then clears whatever it left in the
        // queue.
        win::SendMessage(
            EnvelopeEditorWindow(), win::WM_COMMAND,
            static_cast<win::WPARAM>(win::MAKELONG(static_cast<win::WORD>(id), win::BN_CLICKED)),
            0);
        PumpEditor();
    }

    std::array<std::uint8_t, 32> envelope{};
    win::HWND frame = nullptr;
    win::HWND owner = nullptr;
    win::HWND savedFrame = nullptr;
};

// Valid only for the fixture's 512 pixel frame; the resizing test works out its own unit.
constexpr int kUnit = 32; // logical units a pixel

TEST_F(EnvelopeEditor, MappingOfAFrame512Wide)
{
    Open();
    const win::HWND w = EnvelopeEditorWindow();
    win::RECT client{};
    win::GetClientRect(w, &client);
    const win::HDC dc = win::GetDC(w);
    ApplyEnvelopeMapping(dc, w);
    win::POINT corners[2] = {{0, 0}, {8192, 0}};
    win::LPtoDP(dc, corners, 2);
    win::ReleaseDC(w, dc);
    EXPECT_EQ(corners[0].x, 4096 / kUnit) << "the box starts a quarter in";
    EXPECT_EQ(corners[1].x - corners[0].x, 8192 / kUnit);
    // Doubling the zero line's pixel gives the client height, with one pixel of tolerance for an
    // odd height.
    EXPECT_NEAR(corners[0].y * 2, client.bottom, 1) << "the zero line in the middle";
    // The buttons stand 64 pixels above the bottom edge.
    win::RECT button{};
    win::GetWindowRect(win::GetDlgItem(w, win::IDOK), &button);
    win::POINT top{button.left, button.top};
    win::ScreenToClient(w, &top);
    EXPECT_EQ(top.y, client.bottom - 64);
    EXPECT_EQ(top.x, client.right - 352);
    EXPECT_FALSE(win::IsWindowEnabled(owner)) << "the owner is disabled while the editor is open";
    char title[64] = {};
    win::GetWindowText(w, title, sizeof title);
    EXPECT_STREQ(title, "MIDI Wave Editor");
}

// A very wide window still maps one pixel to at least one unit.
TEST_F(EnvelopeEditor, AWindowWiderThan16384PixelsKeepsAMapping)
{
    Open();
    const win::HWND w = EnvelopeEditorWindow();
    // Whole-number division of 16384 by 20000 would give 0 units a pixel. Held at 1, it makes 100
    // units come out as 100 pixels.
    win::MoveWindow(w, 0, 0, 20000, 300, win::FALSE);
    PumpEditor();
    const win::HDC dc = win::GetDC(w);
    ApplyEnvelopeMapping(dc, w);
    win::POINT p[2] = {{0, 0}, {100, 0}};
    win::LPtoDP(dc, p, 2);
    win::ReleaseDC(w, dc);
    EXPECT_EQ(p[1].x - p[0].x, 100);
}

TEST_F(EnvelopeEditor, DefaultEnvelopeMatchesTheStoredPicture)
{
    Open();
    // Forces the pending paint, so that the picture taken below is of a finished window.
    win::UpdateWindow(EnvelopeEditorWindow());
    PumpEditor();
    const win::test::Image image = win::test::ComposedWindow(EnvelopeEditorWindow());
    ASSERT_GT(image.width, 0);
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/signs/envelope_editor.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    // Written means there was no comparison, only a new reference picture, so the test is skipped
    // instead of passed.
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

TEST_F(EnvelopeEditor, FlatteningHalvesByArithmeticShifts)
{
    win::POINT out[80] = {};
    int count = 0;
    const win::POINT segment[4] = {{0, 0}, {2048, 0}, {2048, -2048}, {4096, -2048}};
    FlattenEnvelopePiece(segment, 0, out, count);
    ASSERT_EQ(count, 64);
    // Entry 31 is the middle of the curve: x = (0 + 3 x 2048 + 3 x 2048 + 4096) / 8 = 2048, and y
    // = (0 + 0 - 3 x 2048 - 2048) / 8 = -1024. The last entry is the end point.
    EXPECT_EQ(out[31].x, 2048);
    EXPECT_EQ(out[31].y, -1024);
    EXPECT_EQ(out[63].x, 4096);
    EXPECT_EQ(out[63].y, -2048);
    for (int i = 1; i < count; ++i)
        EXPECT_GE(out[i].x, out[i - 1].x) << i;
    // -1 halved rounds towards minus infinity.
    const win::POINT small[4] = {{0, 0}, {0, -1}, {0, -1}, {0, -1}};
    // The count is passed by reference, so it is cleared to fill the array from its start again.
    count = 0;
    FlattenEnvelopePiece(small, 0, out, count);
    ASSERT_EQ(count, 64);
    // (0 - 1) shifted right by one is -1, where a division would give 0; so even the first entry
    // is already -1.
    EXPECT_EQ(out[31].y, -1);
    EXPECT_EQ(out[0].y, -1);
}

TEST_F(EnvelopeEditor, DraggingTheJoinMirrorsTheHandles)
{
    Open();
    Drag(P(3), 8, 16);
    // The join goes from (4096, -2048) to (4352, -1536). Point 2 follows to (2304, -1536), so its
    // mirror image, point 5, must be at 2 x 4352 - 2304 = 6400.
    const win::POINT join{4096 + 8 * kUnit, -2048 + 16 * kUnit};
    EXPECT_EQ(P(3).x, join.x);
    EXPECT_EQ(P(3).y, join.y);
    // Points 3 and 4 are the end of one piece and the start of the next, so they must stay equal
    // or the curve would break.
    EXPECT_EQ(P(4).x, P(3).x);
    EXPECT_EQ(P(4).y, P(3).y);
    EXPECT_EQ(P(2).x, 2048 + 8 * kUnit) << "point 2 moves with the join";
    EXPECT_EQ(P(2).y, -2048 + 16 * kUnit);
    EXPECT_EQ(P(5).x, 2 * P(3).x - P(2).x) << "point 5 mirrors point 2 about the join";
    EXPECT_EQ(P(5).y, 2 * P(3).y - P(2).y);

    // Point 2 and point 5 keep each other opposite.
    Drag(P(2), -4, 10);
    // Point 2 is now at (2176, -1216) and the join has not moved, so point 5 belongs at (6528,
    // -1856).
    EXPECT_EQ(P(5).x, 2 * P(3).x - P(2).x);
    EXPECT_EQ(P(5).y, 2 * P(3).y - P(2).y);
    Drag(P(5), 6, -3);
    EXPECT_EQ(P(2).x, 2 * P(3).x - P(5).x);
    EXPECT_EQ(P(2).y, 2 * P(3).y - P(5).y);
}

TEST_F(EnvelopeEditor, PointSevenMovesOnlyUpAndDown)
{
    Open();
    // The sideways part of the drag, 20 pixels or 640 units, must be ignored, which keeps the
    // curve's end on the right edge of the box.
    Drag(P(7), -20, -12);
    EXPECT_EQ(P(7).x, 8192);
    EXPECT_EQ(P(7).y, -12 * kUnit);
    EXPECT_EQ(P(6).x, 6144) << "its handle stays";
}

TEST_F(EnvelopeEditor, APressMustBeCloserThan192)
{
    Open();
    struct Case
    {
        const char* name;
        int dx, dy; // logical, from point 1 at (2048, 0)
        bool hits;
    };
    // Each axis is measured on its own and must stay below 192. The last case shows it: 160 both
    // ways is about 226 in a straight line, yet it hits. In pixels, 192 is 6 and 160 is 5.
    const Case cases[] = {
        {"192 to the right", 192, 0, false},
        {"192 below", 0, 192, false},
        {"192 to the left", -192, 0, false},
        {"160 right and 160 up", 160, -160, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::POINT before = P(1);
        Drag({before.x + c.dx, before.y + c.dy}, 5, 5);
        const bool moved = P(1).x != before.x || P(1).y != before.y;
        EXPECT_EQ(moved, c.hits);
        if (moved)
        {
            // The point moves by the length of the drag and does not jump to the mouse: from 2048
            // it goes to 2208, although the press was 160 units to its right.
            EXPECT_EQ(P(1).x, before.x + 5 * kUnit);
            EXPECT_EQ(P(1).y, before.y + 5 * kUnit);
        }
    }
}

TEST_F(EnvelopeEditor, PointsDraggedFarOutsideStayInTheWordRange)
{
    Open();
    // With the mouse captured, moves arrive from far outside the window.
    const win::HWND w = EnvelopeEditorWindow();
    const win::POINT start = Screen(P(6));
    win::test::MouseMove(start.x, start.y);
    win::test::MouseDown(win::test::MouseButton::Left);
    PumpEditor();
    win::POINT client = start;
    win::ScreenToClient(w, &client);
    // Sent straight to the window with client coordinates, which lParam carries as signed 16-bit
    // halves; 30000 is large but still fits them. At 32 units a pixel the move is 960000 units,
    // far past what an envelope word can hold.
    win::SendMessage(w, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(client.x - 30000, client.y + 30000));
    win::test::MouseUp(win::test::MouseButton::Left);
    PumpEditor();
    EXPECT_EQ(P(6).x, -32768);
    EXPECT_EQ(P(6).y, 32767);
    Command(win::IDOK);
    // Words 12 and 13 are the x and y of point 6.
    EXPECT_EQ(EnvelopeWord(envelope.data(), 12), -32768);
    EXPECT_EQ(EnvelopeWord(envelope.data(), 13), 32767) << "not wrapped to the other side";
}

TEST_F(EnvelopeEditor, OkWritesPointsOnlyAndCancelOrClosingNothing)
{
    struct Case
    {
        const char* name;
        int end; // IDOK, IDCANCEL, or 0 for closing from the frame
    };
    for (const Case c : {Case{"OK", win::IDOK}, Case{"Cancel", win::IDCANCEL}, Case{"closed", 0}})
    {
        SCOPED_TRACE(c.name);
        // Set again on every pass, because the OK pass has changed the envelope. The two leading
        // words get values unlike the points, so that overwriting them would show.
        SetEnvelopeWord(envelope.data(), 0, 0x1234);
        SetEnvelopeWord(envelope.data(), 1, 0x0567);
        for (int i = 0; i < 14; ++i)
            SetEnvelopeWord(envelope.data(), 2 + i, MidiRoles::kDefaultEnvelopePoints[i]);
        const std::array<std::uint8_t, 32> before = envelope;
        Open();
        Drag(P(1), 3, -7);
        Drag(P(3), -2, 4);
        std::array<win::POINT, 8> points{};
        // Copied while the editor is still open, since the comparison takes place after it has
        // closed.
        std::memcpy(points.data(), EnvelopeEditorPoints(), sizeof points);
        if (c.end)
            Command(c.end);
        else
        {
            win::SendMessage(EnvelopeEditorWindow(), win::WM_CLOSE, 0, 0);
            PumpEditor();
        }
        EXPECT_EQ(EnvelopeEditorWindow(), nullptr);
        EXPECT_TRUE(win::IsWindowEnabled(owner)) << "the owner is enabled again";
        EXPECT_EQ(EnvelopeWord(envelope.data(), 0), 0x1234);
        EXPECT_EQ(EnvelopeWord(envelope.data(), 1), 0x0567);
        if (c.end == win::IDOK)
        {
            // Starts at 1 because words 0 and 1, where point 0 would fall, must keep their own
            // values.
            for (int i = 1; i < 8; ++i)
            {
                EXPECT_EQ(EnvelopeWord(envelope.data(), 2 * i),
                          points[static_cast<std::size_t>(i)].x)
                    << i;
                EXPECT_EQ(EnvelopeWord(envelope.data(), 2 * i + 1),
                          points[static_cast<std::size_t>(i)].y)
                    << i;
            }
            EXPECT_NE(envelope, before);
        }
        else
        {
            // Both drags changed only the editor's points, so the whole envelope must be byte for
            // byte as before.
            EXPECT_EQ(envelope, before);
        }
    }
}

// Resized, the box keeps the middle half of the width and the buttons
// stay 64 pixels above the bottom edge.
TEST_F(EnvelopeEditor, ResizingKeepsTheBoxCentredAndTheButtonsAtTheBottom)
{
    Open();
    const win::HWND w = EnvelopeEditorWindow();
    for (const win::SIZE size : {win::SIZE{1024, 600}, win::SIZE{700, 300}, win::SIZE{400, 500}})
    {
        SCOPED_TRACE(size.cx);
        win::MoveWindow(w, 0, 0, size.cx, size.cy, win::TRUE);
        PumpEditor();
        win::RECT client{};
        win::GetClientRect(w, &client);
        const win::HDC dc = win::GetDC(w);
        ApplyEnvelopeMapping(dc, w);
        win::POINT box[2] = {{0, 0}, {8192, 0}};
        win::LPtoDP(dc, box, 2);
        win::ReleaseDC(w, dc);
        // The division drops the fraction, so a client 700 wide gets 23 units instead of 23.4. The
        // box is then about 356 pixels wide where half the window is 350, which is why the checks
        // in pixels below allow more than one pixel.
        const int unit = 16384 / client.right;
        // A quarter of the width in from the left and from the right, to
        // the pixel.
        EXPECT_NEAR(box[0].x * unit, 4096, unit);
        EXPECT_NEAR(box[1].x * unit, 3 * 4096, unit);
        // Whole units a pixel round the box's width up to at most one
        // unit's worth of pixels more than half the window.
        EXPECT_NEAR(box[0].x, client.right / 4, client.right / (4 * unit) + 2);
        EXPECT_NEAR(box[1].x - box[0].x, client.right / 2, client.right / (2 * unit) + 2);
        // Distances from the right edge to each button's left side. With buttons 80 wide, 352 -
        // 240 - 80 leaves a gap of 32 pixels between them.
        for (const auto& [id, fromRight] :
             {std::pair{win::IDOK, 352}, std::pair{win::IDCANCEL, 240}})
        {
            win::RECT button{};
            win::GetWindowRect(win::GetDlgItem(w, id), &button);
            win::POINT corner{button.left, button.top};
            win::ScreenToClient(w, &corner);
            EXPECT_EQ(corner.x, client.right - fromRight) << id;
            EXPECT_EQ(corner.y, client.bottom - 64) << id;
            // The buttons move with the window but keep their size.
            EXPECT_EQ(button.right - button.left, 80);
            EXPECT_EQ(button.bottom - button.top, 32);
        }
    }
}

} // namespace
