/*
 * Copies a rectangle of the score to the system clipboard as an enhanced metafile and promises a
 * bitmap that is drawn when someone asks for it. CopySelectionAsPicture saves the view's state,
 * has MakeEnhancedPicture record the picture and hands the result to the clipboard. The recording
 * takes two passes, one to measure the rectangle in device units and one to draw into a metafile
 * of that size. A second copy of the metafile and its size stay in globals, from which
 * RenderClipboardBitmap later makes the bitmap.
 */
#include "view/CopyAsPicture.h"

#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/DrawingContext.h"
#include "render/DrawingContextServices.h"
#include "render/StaffRow.h"
#include "render/ViewDevice.h"
#include "shell/ColorSchemes.h"
#include "shell/Options.h"
#include "shell/ProgramCursors.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/window.h"

#include <vector>

win::HENHMETAFILE gPictureClipEmf = nullptr;
win::SIZE gPictureClipSize{};

// Plays the kept metafile into a new bitmap of the size measured at copy time. Null comes back
// when there is no kept picture or a step fails; otherwise the bitmap belongs to the caller.
win::HBITMAP RenderClipboardBitmap()
{
    const int width = gPictureClipSize.cx;
    const int height = gPictureClipSize.cy;
    if (!gPictureClipEmf || width <= 0 || height <= 0)
        return nullptr;
    const win::HWND frame = User().Frame();
    const win::HDC screen = win::GetDC(frame);
    if (!screen)
        return nullptr;
    DrawingContext dc;
    const bool opened = dc.OpenMemoryDC(screen, screen) != nullptr;
    win::ReleaseDC(frame, screen);
    if (!opened)
        return nullptr;
    win::HBITMAP bitmap = dc.CreateCompatibleBitmap(width, height);
    if (!bitmap)
        return nullptr;
    const win::HGDIOBJ old = win::SelectObject(dc.outputDC(), bitmap);
    // A new bitmap's pixels are undefined; the picture is pasted on paper white.
    win::PatBlt(dc.outputDC(), 0, 0, width, height, win::WHITENESS);
    // The target rectangle is given in logical units, so the pixel corners are converted through
    // the DC's current mapping to cover the whole bitmap.
    win::POINT corners[2] = {{0, 0}, {width, height}};
    win::DPtoLP(dc.outputDC(), corners, 2);
    const win::RECT area{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    const bool played = win::PlayEnhMetaFile(dc.outputDC(), gPictureClipEmf, &area) != 0;
    // A bitmap must not be selected into a DC when it is deleted or handed on, so the old one goes
    // back before either.
    win::SelectObject(dc.outputDC(), old);
    if (!played)
    {
        win::DeleteObject(bitmap);
        bitmap = nullptr;
    }
    dc.Release();
    return bitmap;
}

// The size is cleared together with the handle, because RenderClipboardBitmap takes the two as a
// pair. Needed before each new copy, which would otherwise overwrite the old handle and leak it.
void FreePictureClip()
{
    if (gPictureClipEmf)
        win::DeleteEnhMetaFile(gPictureClipEmf);
    gPictureClipEmf = nullptr;
    gPictureClipSize = {};
}

namespace
{

constexpr int kOldWindows = 1280;
constexpr int kOldWindowsHeight = 32767;
constexpr char kPictureDescription[] = "Velmora";
// Bit 7 of the engraving flags: lyrics are formatted (Lyric auto-format).
constexpr std::uint8_t kLyricsFormatting = 0x80;

// Moves the page's systems and the page's top down for the picture, and back.
void ShiftPage(ScoreView* view, int delta)
{
    // The page is looked up anew in each call, so the shift is undone only if location still names
    // the same page as before.
    ScorePage* page = view->location.page;
    for (ScoreSystem* s = page ? page->firstSystem : nullptr; s;
         s = static_cast<ScoreSystem*>(s->next))
        s->y += delta;
    view->document->pageTop += delta;
}

// What a picture copy changes in the view and the options, put back.
struct PictureState
{
    // Everything is saved in the initializer list before the body changes the options, so the
    // destructor puts back the values from before the copy. The zoom is not among them;
    // MakeEnhancedPicture saves and restores that itself.
    explicit PictureState(ScoreView* v)
        : view(v), hidden(gShowHidden), ossia(gOssiaStaves), origin(v->scrollOrigin),
          client(v->clientRect), update(v->updateRect), visible(v->visibleArea),
          location(v->location), layoutPage(v->layoutPage), lyricConnectors(v->lyricConnectors)
    {
        gShowHidden = 0;
        gOssiaStaves = 0;
        // A score formatted with lyrics shows their hyphens and extenders.
        if (v->document->settings.engravingFlags & kLyricsFormatting)
            v->lyricConnectors = 1;
    }
    ~PictureState()
    {
        // Runs on every way out of CopySelectionAsPicture once the state was taken, early returns
        // included. ApplyZoomLevel and the repaint come last, so that they work with the restored
        // view.
        gShowHidden = hidden;
        gOssiaStaves = ossia;
        gRenderTargetDC = nullptr;
        gDrawingOldMetafile = 0;
        gDrawingPicture = 0;
        view->location = location;
        view->layoutPage = layoutPage;
        view->scrollOrigin = origin;
        view->clientRect = client;
        view->updateRect = update;
        view->visibleArea = visible;
        view->lyricConnectors = lyricConnectors;
        ScoreView::ApplyZoomLevel(view);
        view->InvalidateArea(view, nullptr);
    }
    // A copy would put the same state back a second time.
    PictureState(const PictureState&) = delete;
    PictureState& operator=(const PictureState&) = delete;

    ScoreView* view;
    std::uint8_t hidden, ossia;
    win::POINT origin;
    win::RECT client, update, visible;
    ViewLocation location;
    ScorePage* layoutPage;
    std::uint8_t lyricConnectors;
};

// The update rectangle in the recording's device units.
win::SIZE MeasurePicture(ScoreView* view)
{
    win::SIZE size{};
    // Nothing is drawn into this metafile; it serves as a device whose mapping matches that of the
    // real recording, and it is discarded at the end.
    win::HDC measuring = win::CreateEnhMetaFile(nullptr, nullptr, nullptr, kPictureDescription);
    if (!measuring)
        return size;
    gRenderTargetDC = measuring;
    gDrawingPicture = 1;
    if (PrepareViewDC(view))
    {
        win::POINT corners[2] = {{view->updateRect.left, view->updateRect.top},
                                 {view->updateRect.right, view->updateRect.bottom}};
        win::LPtoDP(measuring, corners, 2);
        // The absolute values allow for a mapping in which an axis runs the other way.
        size = {std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y)};
    }
    ReleaseViewDC(view);
    gRenderTargetDC = nullptr;
    gDrawingPicture = 0;
    win::DeleteEnhMetaFile(win::CloseEnhMetaFile(measuring));
    return size;
}

win::HENHMETAFILE DrawPicture(ScoreView* view, win::SIZE size)
{
    const win::HDC screen = win::GetDC(nullptr);
    const int hmm = screen ? win::GetDeviceCaps(screen, win::HORZSIZE) : 0;
    const int vmm = screen ? win::GetDeviceCaps(screen, win::VERTSIZE) : 0;
    const int hres = screen ? win::GetDeviceCaps(screen, win::HORZRES) : 0;
    const int vres = screen ? win::GetDeviceCaps(screen, win::VERTRES) : 0;
    if (screen)
        win::ReleaseDC(nullptr, screen);
    // Both are divisors below, and they are 0 when no screen DC could be had.
    if (hres <= 0 || vres <= 0)
        return nullptr;
    // The frame is given in hundredths of a millimetre: 1000 pixels on a screen 500 mm and 2000
    // pixels wide are 1000 * 500 * 100 / 2000 = 25000, or 250 mm. The 1LL widens the product,
    // which would overflow an int at 50000 pixels on the same screen.
    const win::RECT frame{0, 0, static_cast<int>(1LL * size.cx * hmm * 100 / hres),
                          static_cast<int>(1LL * size.cy * vmm * 100 / vres)};
    win::HDC recording = win::CreateEnhMetaFile(nullptr, nullptr, &frame, kPictureDescription);
    if (!recording)
        return nullptr;
    gRenderTargetDC = recording;
    gDrawingPicture = 1;
    if (PrepareViewDC(view))
    {
        const ScorePage* page = view->location.page;
        // Drawing is set to start at the first measure of the page. PictureState puts the view's
        // own location back afterwards.
        if (page && page->firstSystem)
            SetViewLocation(view, 1, page->firstSystem->firstMeasure);
        view->systemsStale = 1;
        view->Draw(view, 0);
    }
    win::HENHMETAFILE picture = win::CloseEnhMetaFile(recording);
    ReleaseViewDC(view);
    gRenderTargetDC = nullptr;
    gDrawingPicture = 0;
    return picture;
}

// A copy of the picture kept for the promised bitmap; null when it cannot
// be made.
win::HENHMETAFILE KeptCopy(win::HENHMETAFILE picture)
{
    // The first call asks for the size alone, and the second must deliver exactly that many bytes.
    // The new metafile is independent of the one passed in.
    const win::UINT size = win::GetEnhMetaFileBits(picture, 0, nullptr);
    if (size == 0)
        return nullptr;
    std::vector<win::BYTE> bits(size);
    if (win::GetEnhMetaFileBits(picture, size, bits.data()) != size)
        return nullptr;
    return win::SetEnhMetaFileBits(size, bits.data());
}

} // namespace

// Expects a caller that holds a PictureState: the zoom, the colours and the page shift are put
// back here, but the scroll origin, the update rectangle and the visible area are not. The
// returned metafile belongs to the caller and is null when the size is empty or the recording
// fails.
win::HENHMETAFILE MakeEnhancedPicture(ScoreView* view, int left, int top, int right, int bottom)
{
    gRenderTargetDC = nullptr;
    gDrawingPicture = 0;
    ShiftPage(view, kPictureShift);
    ReleaseViewDC(view);
    PushSavedWord(static_cast<std::uint16_t>(view->zoom));
    view->zoom = kPictureZoom;
    ScoreView::ApplyZoomLevel(view);
    // The systems have been moved down by kPictureShift, so the origin and the rectangle move with
    // them and still frame the same music.
    view->scrollOrigin = {left, top + kPictureShift};
    view->updateRect = {left, top + kPictureShift, right, bottom + kPictureShift};
    view->visibleArea = view->updateRect;
    UseFixedColors();
    const win::SIZE size = MeasurePicture(view);
    gPictureClipSize = size;
    win::HENHMETAFILE picture =
        size.cx > 0 && size.cy > 0 ? DrawPicture(view, size) : nullptr;
    // Undone with the same amount and before the zoom returns, so that the final ApplyZoomLevel
    // sees the page in its old place.
    ShiftPage(view, -kPictureShift);
    view->zoom = PopSavedWord();
    if (gSystemColors)
        UseSystemColors();
    ScoreView::ApplyZoomLevel(view);
    return picture;
}

int CopySelectionAsPicture(ScoreView* view, int left, int top, int right, int bottom)
{
    if (!view || !view->document)
        return 0;
    // Taken before the first early return, so each of those also ends with the view restored and
    // repainted.
    PictureState kept(view);
    // On such versions the height is limited to 32767: a rectangle from 100 to 40000 is cut to end
    // at 32867.
    if (gWindowsVersion < kOldWindows && bottom - top > kOldWindowsHeight)
        bottom = top + kOldWindowsHeight;
    if (left >= right || top >= bottom || !win::OpenClipboard(User().Frame()))
        return 0;
    const win::HCURSOR cursor = win::SetCursor(gWaitCursor);
    ReleaseViewDC(view);
    FreePictureClip();
    if (win::HENHMETAFILE picture = MakeEnhancedPicture(view, left, top, right, bottom))
    {
        // The clipboard owns the metafile once it has been handed over, so the later bitmap needs
        // a copy that stays with the program.
        gPictureClipEmf = KeptCopy(picture);
        // A null handle promises the format without data, and the system asks for it when it is
        // wanted. The promise is made just when there is a kept copy to draw it from.
        if (gPictureClipEmf)
            win::SetClipboardData(win::CF_BITMAP, nullptr);
        win::SetClipboardData(win::CF_ENHMETAFILE, picture);
    }
    win::CloseClipboard();
    win::SetCursor(cursor);
    return 1;
}
