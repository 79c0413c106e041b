// The playback marker on a painted page: the playing measure in the
// playback colour, nothing of it after the stop.
#include "midi/PlaybackMarker.h"
#include "midi/SequencerFixture.h"
#include "model/OpenFile.h"
#include "model/ScorePage.h"
#include "render/Fonts.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/ViewCanvas.h"
#include "view/ViewLocation.h"
#include "win/gdi_test.h"
#include "win/window.h"

#include <algorithm>
#include <memory>

namespace {

// Paints a score page, drives the player's state by hand and looks for red pixels that the page
// did not have before. One test keeps a canvas open and sends measure messages to it; the other
// uses a real window and checks that its paint handler draws the marker from the global player
// state alone. Both must take their reference image before playback state is set, since each count
// is relative to it. gPlayer and gTransport are shared globals, so the order in which they are set
// and cleared matters.
struct RedSpan
{
    int count = 0;
    int minX = 1 << 30;
    int maxX = -1;
};

// A COLORREF keeps red in the lowest byte and blue in the third. The limits accept darker or
// slightly mixed reds but not pale edge pixels: half red and half white is about (255, 128, 128)
// and fails on green.
bool IsRed(win::COLORREF c)
{
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return r > 160 && g < 90 && b < 90;
}

// The red pixels of an image that are not red in the page as it was painted
// before playing (the score's own red ink, such as a coloured text).
RedSpan RedPixels(const win::test::Image& image, const win::test::Image& before)
{
    // With no match the span keeps count 0, a huge minX and maxX -1, so callers check count before
    // they use the limits.
    RedSpan span;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // The size test comes first to keep At() inside the earlier image; a red pixel beyond
            // its edges counts as new.
            if (IsRed(image.At(x, y)) &&
                !(x < before.width && y < before.height && IsRed(before.At(x, y)))) {
                ++span.count;
                span.minX = std::min(span.minX, x);
                span.maxX = std::max(span.maxX, x);
            }
        }
    return span;
}

class PlaybackMarkerTest : public SequencerFixture
{
protected:
    // Paints the first page into a canvas that stays open for the marker.
    bool PaintPage()
    {
        // Installs the fonts only when none are ready. InstallMusicFonts reports success as 0,
        // InitFonts as true.
        if (IsBadFontRef(gMusicFont) && (InstallMusicFonts() != 0 || !InitFonts()))
            return false;
        if (!SetupDocumentMusicFont(view_))
            return false;
        gRulersShown = 0;
        gTextSpacingReference = 0;
        ScorePage* page = &doc_->firstPage;
        view_->zoom = view_->previousZoom = 4;
        view_->layoutPage = page;
        SetViewLocationToPage(view_, page);
        view_->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
        const ViewMapping mapping = ComputeViewMapping(view_);
        // Adding 127 before dividing by 128 rounds up, so a partly covered last pixel still gets
        // its column: 129 becomes 2, not 1. The product is formed in 64 bits to avoid overflow.
        const int width = static_cast<int>((static_cast<long long>(doc_->pageWidth) * mapping.viewportExtent.cx + 127) / 128);
        const int height =
            static_cast<int>((static_cast<long long>(doc_->pageHeight) * mapping.viewportExtent.cy + 127) / 128);
        view_->clientRect = {0, 0, width, height};
        const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + doc_->pageWidth,
                              kPageTopOrigin + doc_->pageHeight};
        // Update and visible areas both span the whole page, so no measure is left out for lying
        // outside them.
        view_->updateRect = whole;
        view_->visibleArea = whole;
        view_->systemsStale = 1;
        canvas_ = std::make_unique<ViewCanvas>(view_);
        return canvas_->IsOpen() && canvas_->Paint();
    }

    // The sample, copied: a score is open in one process at a time.
    bool OpenSample(const char* name)
    {
        // Each test passes its own file name, so their copies do not collide; a copy left by an
        // earlier run is overwritten.
        const std::string copy = ::testing::TempDir() + name;
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        view_ = OpenFileByName(copy.c_str());
        doc_ = view_ ? view_->document : nullptr;
        return doc_ != nullptr;
    }

    std::unique_ptr<ViewCanvas> canvas_;
};

TEST_F(PlaybackMarkerTest, ThePlayingMeasureTurnsRedAndBackAfterTheStop)
{
    ASSERT_TRUE(OpenSample("velmora_marker_sample.vl"));
    ASSERT_TRUE(PaintPage());
    const win::test::Image page = canvas_->Pixels();
    // Sets by hand the state the marker is tested with; no music is started, and the measure
    // messages are sent directly.
    gPlayer.followMusic = 1;
    gPlayer.staffCount = 2;
    gTransport.topStaff = 1;
    gTransport.stopped = 0;
    HandlePlayerMessage(view_, WM_PLAYER_MEASURE, 2, 0);
    const RedSpan second = RedPixels(canvas_->Pixels(), page);
    HandlePlayerMessage(view_, WM_PLAYER_MEASURE, 3, 0);
    const RedSpan third = RedPixels(canvas_->Pixels(), page);
    ASSERT_GT(second.count, 0);
    ASSERT_GT(third.count, 0);
    // Measure 2 went back to black when the marker moved on to measure 3.
    EXPECT_GT(third.minX, second.minX);
    // Neighbouring measures meet at a barline, so an overlap of two pixels is allowed: if measure
    // 2 ends at 300, measure 3 may start at 298. Red left over from measure 2 would pull minX far
    // below that.
    EXPECT_GE(third.minX, second.maxX - 2);
    gPlayer.playing = 1;
    RunStopPath(view_, WM_PLAYER_STOP, kStopCode, 0);
    // Compared with the page before playing, no extra red may remain anywhere, not only in measure
    // 3.
    EXPECT_EQ(RedPixels(canvas_->Pixels(), page).count, 0);
    // The canvas was built on view_, so it is released here, before the fixture's TearDown, and
    // not with the members afterwards.
    canvas_.reset();
}

TEST_F(PlaybackMarkerTest, ARepaintWhilePlayingDrawsTheMarkerAgain)
{
    ASSERT_TRUE(OpenSample("velmora_marker_repaint.vl"));
    if (IsBadFontRef(gMusicFont)) {
        ASSERT_TRUE(InstallMusicFonts() == 0 && InitFonts());
    }
    // A window that paints as the score window does.
    static ScoreView* shown = nullptr;
    // The window procedure is a lambda without captures, as a plain function pointer requires, so
    // it reaches the view through this static.
    shown = view_;
    win::WNDCLASS wc{};
    wc.lpfnWndProc = [](win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
        // Until CreateWindow has returned and view_->window is set, the handles do not match and
        // messages go to the default procedure. The explicit invalidate and update below therefore
        // bring the first real paint.
        if (message == win::WM_PAINT && shown && shown->window == hwnd)
            return ScoreView::OnPaint(shown, hwnd);
        return win::DefWindowProc(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = "MarkerRepaintTest";
    win::RegisterClass(&wc);
    view_->window = win::CreateWindow("MarkerRepaintTest", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 900, 1100,
                                      nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(view_->window, nullptr);
    win::GetClientRect(view_->window, &view_->clientRect);
    win::InvalidateRect(view_->window, nullptr, 0);
    win::UpdateWindow(view_->window);
    const win::test::Image page = win::test::ClientPixels(view_->window);
    // UpdateWindow paints before it returns, so the pixels read next are already the new ones.
    auto repaint = [this, &page] {
        win::InvalidateRect(view_->window, nullptr, 0);
        win::UpdateWindow(view_->window);
        return RedPixels(win::test::ClientPixels(view_->window), page).count;
    };
    // A second paint without playback must match the first, or later counts would not be due to
    // the marker.
    ASSERT_EQ(repaint(), 0);
    gPlayer.followMusic = 1;
    gPlayer.staffCount = 2;
    gPlayer.owningViewWindow = view_->window;
    gTransport.topStaff = 1;
    // Only the state is set and no measure message is sent, so any red must come from the paint
    // itself.
    gTransport.playingMeasure = 2;
    gPlayer.playing = 1;
    EXPECT_GT(repaint(), 0);
    // playingMeasure is still 2 here: clearing the playing flag alone must be enough to hide the
    // marker.
    gPlayer.playing = 0;
    EXPECT_EQ(repaint(), 0);
    // Puts the shared state back and detaches the window from the view, so nothing later refers to
    // a destroyed handle. The static must be cleared as well, because it outlives the test and its
    // view.
    gTransport.playingMeasure = -1;
    gPlayer.owningViewWindow = nullptr;
    win::DestroyWindow(view_->window);
    view_->window = nullptr;
    shown = nullptr;
}

} // namespace
