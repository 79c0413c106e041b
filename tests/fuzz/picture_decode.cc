// Any bytes as a picture's content give a bitmap, a metafile or nothing,
// never a crash, a hang or a huge allocation: the first byte picks the
// reader (a DIB, a recorded metafile's bytes, a GIF, a JPEG, a BMP file,
// another program's PNG), the rest is its input.
#include "platform/src/clipboard_internal.h"
#include "text/BitmapFile.h"
#include "text/PictureObject.h"
#include "win/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t* bytes = data + 1;
    const std::size_t count = size - 1;
    win::HBITMAP bitmap = nullptr;
    switch (data[0] % 6)
    {
    case 0:
        bitmap = DibToBitmap(bytes, count, (data[0] & 0x80) != 0);
        break;
    case 1:
        if (win::HENHMETAFILE picture =
                win::SetEnhMetaFileBits(static_cast<win::UINT>(count), bytes))
        {
            // Played into a small image, then written again.
            win::HDC dc = win::CreateCompatibleDC(nullptr);
            win::HBITMAP target = win::CreateBitmap(32, 32, 1, 32, nullptr);
            win::HGDIOBJ old = win::SelectObject(dc, target);
            const win::RECT r{0, 0, 32, 32};
            win::PlayEnhMetaFile(dc, picture, &r);
            win::SelectObject(dc, old);
            win::DeleteObject(target);
            win::DeleteDC(dc);
            std::vector<win::BYTE> again(win::GetEnhMetaFileBits(picture, 0, nullptr));
            win::GetEnhMetaFileBits(picture, static_cast<win::UINT>(again.size()), again.data());
            win::DeleteEnhMetaFile(picture);
        }
        break;
    case 2:
        bitmap = DecodeBitmapBytes("gif", bytes, count);
        break;
    case 3:
        bitmap = DecodeBitmapBytes("jpg", bytes, count);
        break;
    case 4:
        bitmap = DecodeBitmapBytes("bmp", bytes, count);
        break;
    default:
    {
        const std::vector<std::uint8_t> dib =
            win::detail::DibOfPng(std::vector<std::uint8_t>(bytes, bytes + count));
        if (!dib.empty())
            bitmap = DibToBitmap(dib.data(), dib.size(), false);
        break;
    }
    }
    if (bitmap)
        win::DeleteObject(bitmap);
    return 0;
}
