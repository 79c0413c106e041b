#include "view/CopyAsPicture.h"

#include "render/DrawingContext.h"
#include "shell/UserInterfaceServices.h"
#include "win/window.h"

win::HENHMETAFILE gPictureClipEmf = nullptr;
win::SIZE gPictureClipSize{};

win::HBITMAP RenderClipboardBitmap()
{
    const int width = gPictureClipSize.cx;
    const int height = gPictureClipSize.cy;
    if (!gPictureClipEmf || width <= 0 || height <= 0)
        return nullptr;
    const win::HWND frame = FrameWindow();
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
    win::POINT corners[2] = {{0, 0}, {width, height}};
    win::DPtoLP(dc.outputDC(), corners, 2);
    const win::RECT area{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    const bool played = win::PlayEnhMetaFile(dc.outputDC(), gPictureClipEmf, &area) != 0;
    win::SelectObject(dc.outputDC(), old);
    if (!played)
    {
        win::DeleteObject(bitmap);
        bitmap = nullptr;
    }
    dc.Release();
    return bitmap;
}

void FreePictureClip()
{
    if (gPictureClipEmf)
        win::DeleteEnhMetaFile(gPictureClipEmf);
    gPictureClipEmf = nullptr;
    gPictureClipSize = {};
}
