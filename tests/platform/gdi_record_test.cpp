/*
 * Checks that drawing calls sent to a recording context can be played back, exported and reloaded
 * without changing the result. Two helpers issue fixed sequences of calls to the context they are
 * given. The tests send a sequence to a recorder, close it into a picture, then compare a replay
 * with direct drawing or with another replay. Pictures are also written as image files and as a
 * block of bytes, which is read back and finally damaged in one way at a time. A separate test
 * covers a context that lists its calls as text while keeping its state.
 */
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace win;
using gdi_test::Canvas;

namespace
{

// A picture using objects that are deleted right after use, a mapping, a
// clip, a mix mode and a blit, so a replay must have kept copies of all.
void DrawPicture(HDC dc, HDC bitmapSource)
{
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    // 128 logical units span 64 pixels, so the shapes up to RestoreDC come out at half size: the
    // rectangle from 10 to 150 covers pixels 5 to 75.
    SetWindowExtEx(dc, 128, 128, nullptr);
    SetViewportExtEx(dc, 64, 64, nullptr);
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 200));
    HPEN pen = CreatePen(PS_DASH, 0, RGB(200, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, 10, 10, 150, 110);
    // The old pen and brush go back in before the new ones are deleted, because GDI does not
    // delete a pen or brush that is still selected into a context.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(hatch);
    DeleteObject(pen);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT r{100, 100, 180, 140};
    FillRect(dc, &r, red);
    DeleteObject(red);
    // In pixels this clip ends at x = 60. The red block, pixels 50 to 90, is filled before it and
    // stays whole, while the triangle, with a corner at pixel 80, is cut.
    IntersectClipRect(dc, 0, 0, 120, 200);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const POINT tri[] = {{20, 150}, {160, 120}, {60, 60}};
    Polygon(dc, tri, 3);
    // XOR with white inverts the outline and XOR with the black brush leaves the inside alone. The
    // result depends on the pixels already there, so a replay in another order would show.
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Ellipse(dc, 30, 30, 110, 90);
    // -1 names the latest SaveDC. The mapping, clip, mix mode and selected stock objects all go
    // back, so the blit below is placed in pixels on the contexts used here.
    RestoreDC(dc, -1);
    // Green XORed onto white gives RGB(255, 0, 255); the one black source pixel leaves its target
    // pixel as it was.
    BitBlt(dc, 70, 5, 16, 16, bitmapSource, 0, 0, SRCINVERT);
    InvertRect(dc, &r);
}

Canvas& SourceBitmap()
{
    // The static is a pointer, so no destructor runs at exit and the source context stays valid
    // for every test that blits from it.
    static Canvas* c = []
    {
        auto* canvas = new Canvas(16, 16, RGB(0, 255, 0));
        SetPixel(canvas->dc(), 3, 3, RGB(0, 0, 0));
        return canvas;
    }();
    return *c;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("velmora-gdi-") + name)).string();
}

} // namespace

TEST(GdiRecording, ReplayGivesTheSamePixelsAsDirectDrawing)
{
    Canvas direct(100, 80);
    DrawPicture(direct.dc(), SourceBitmap().dc());

    // The frame is in hundredths of a millimetre, 2540 to the inch. Integer division gives 2645 by
    // 2116, or 99.97 by 79.97 pixels, so reading the frame back in pixels must round to reach 100
    // by 80.
    const RECT frame{0, 0, 100 * 2540 / 96, 80 * 2540 / 96};
    HDC rec = CreateEnhMetaFileA(direct.dc(), nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(GetObjectType(rec), OBJ_ENHMETADC);
    EXPECT_EQ(GetDeviceCaps(rec, TECHNOLOGY), DT_METAFILE);
    DrawPicture(rec, SourceBitmap().dc());
    HENHMETAFILE pic = CloseEnhMetaFile(rec);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(GetObjectType(rec), 0u) << "closing ends the recording context";

    Canvas replay(100, 80);
    RECT at;
    ASSERT_TRUE(GetEnhMetaFileFrame(pic, &at));
    EXPECT_EQ(at.right, 100);
    EXPECT_EQ(at.bottom, 80);
    // Playing into a rectangle of the frame's own size keeps the scale at 1, which the exact
    // comparison of pixels needs.
    ASSERT_TRUE(PlayEnhMetaFile(replay.dc(), pic, &at));
    EXPECT_EQ(replay.Pixels(), direct.Pixels());
    EXPECT_EQ(GetMapMode(replay.dc()), MM_TEXT) << "the target's state is put back";
    EXPECT_EQ(GetROP2(replay.dc()), R2_COPYPEN);

    // Played twice as large, the picture's red block lands twice as far.
    Canvas big(200, 160);
    const RECT twice{0, 0, 200, 160};
    PlayEnhMetaFile(big.dc(), pic, &twice);
    // Pixel (85, 65) lies in the red block, 50 to 90 by 50 to 70, and right of the clip, so no
    // later shape covers it. Doubled, it is (170, 130), inside 100 to 180 by 100 to 140.
    EXPECT_EQ(big.Pixels().At(2 * 85, 2 * 65), direct.Pixels().At(85, 65));
    EXPECT_TRUE(DeleteEnhMetaFile(pic));
    EXPECT_FALSE(DeleteEnhMetaFile(pic));
}

TEST(GdiRecording, PicturesAreWrittenAsSvgAndPng)
{
    Canvas direct(100, 80);
    DrawPicture(direct.dc(), SourceBitmap().dc());
    const RECT frame{0, 0, 100 * 2540 / 96, 80 * 2540 / 96};
    HDC rec = CreateEnhMetaFileA(direct.dc(), nullptr, &frame, nullptr);
    DrawPicture(rec, SourceBitmap().dc());
    HENHMETAFILE pic = CloseEnhMetaFile(rec);
    ASSERT_NE(pic, nullptr);

    // PNG is lossless, so the file can be held to exact equality, while the SVG below is only
    // searched for its root tag and width.
    const std::string png = TempPath("picture.png");
    ASSERT_TRUE(WriteEnhMetaFilePng(pic, png.c_str()));
    test::Image read;
    ASSERT_TRUE(test::ReadPng(png, read));
    // Drawn on white, as the direct canvas was.
    EXPECT_EQ(read, direct.Pixels());

    const std::string svg = TempPath("picture.svg");
    ASSERT_TRUE(WriteEnhMetaFileSvg(pic, svg.c_str()));
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<svg"), std::string::npos) << text.str().substr(0, 300);
    EXPECT_NE(text.str().find("width=\"75pt\""), std::string::npos)
        << "100 pixels at 96 per inch are 75 points";
    EXPECT_FALSE(WriteEnhMetaFilePng(pic, "/nonexistent-folder/x.png"));
    std::remove(png.c_str());
    std::remove(svg.c_str());
    DeleteEnhMetaFile(pic);
}

TEST(GdiRecording, LoggingContextRecordsCallsAndKeepsState)
{
    HDC log = test::CreateLoggingDC();
    ASSERT_NE(log, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 0, 0);
    SetMapMode(log, MM_ANISOTROPIC);
    SetTextColor(log, RGB(1, 2, 3));
    SelectObject(log, pen);
    MoveToEx(log, 1, 2, nullptr);
    LineTo(log, 3, 4);
    const RECT r{0, 0, 5, 6};
    InvertRect(log, &r);
    const POINT pts[] = {{1, 1}, {2, 3}};
    Polyline(log, pts, 2);
    // Constants are logged as numbers: MM_ANISOTROPIC is 8, and RGB(1, 2, 3) has red in its lowest
    // byte, giving 0x00030201. CreatePen takes no context, so no entry is expected for it.
    const std::vector<std::string> expected = {
        "SetMapMode(8)",
        "SetTextColor(0x00030201)",
        "SelectObject(pen#",
        "MoveToEx(1,2,null)",
        "LineTo(3,4)",
        "InvertRect({0,0,5,6})",
        "Polyline([(1,1),(2,3)])",
    };
    const std::vector<std::string> calls = test::LoggedCalls(log);
    // This must stop the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        // An entry ending in # is only a prefix: rfind with position 0 returns 0 just when the
        // logged call starts with it.
        if (expected[i].back() == '#')
            EXPECT_EQ(calls[i].rfind(expected[i], 0), 0u) << calls[i]; // object numbers vary
        else
            EXPECT_EQ(calls[i], expected[i]);
    }
    EXPECT_EQ(GetTextColor(log), RGB(1, 2, 3)) << "state calls still take effect";
    EXPECT_EQ(GetMapMode(log), MM_ANISOTROPIC);
    POINT cp;
    // LineTo moved the position from (1, 2) to (3, 4), and neither InvertRect nor Polyline moves
    // it.
    GetCurrentPositionEx(log, &cp);
    EXPECT_EQ(cp.x, 3);
    test::ClearLog(log);
    EXPECT_TRUE(test::LoggedCalls(log).empty());
    // The pen is still selected here, so the context goes first.
    DeleteDC(log);
    DeleteObject(pen);
}

TEST(GdiRecording, PictureBitsMakeACopyThatOutlivesTheOriginal)
{
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT r{2, 2, 8, 8};
    FillRect(rec, &r, red);
    DeleteObject(red);
    HENHMETAFILE pic = CloseEnhMetaFile(rec);
    ASSERT_NE(pic, nullptr);
    // Without a buffer the call returns the size needed; the second call must then copy exactly
    // that many bytes.
    const UINT size = GetEnhMetaFileBits(pic, 0, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> bits(size);
    ASSERT_EQ(GetEnhMetaFileBits(pic, size, bits.data()), size);
    HENHMETAFILE copy = SetEnhMetaFileBits(size, bits.data());
    ASSERT_NE(copy, nullptr);
    DeleteEnhMetaFile(pic);
    Canvas c(10, 10);
    ASSERT_TRUE(PlayEnhMetaFile(c.dc(), copy, nullptr));
    EXPECT_EQ(c.Pixels().At(5, 5), RGB(255, 0, 0));
    // A filled rectangle leaves out its right and bottom edges: this one ends at pixel 7, so (8,
    // 8) keeps the white background.
    EXPECT_EQ(c.Pixels().At(8, 8), RGB(255, 255, 255));
    DeleteEnhMetaFile(copy);
    // The bits hold the calls themselves: they make a picture after every
    // picture of the recording is gone.
    HENHMETAFILE again = SetEnhMetaFileBits(size, bits.data());
    ASSERT_NE(again, nullptr);
    Canvas d(10, 10);
    ASSERT_TRUE(PlayEnhMetaFile(d.dc(), again, nullptr));
    EXPECT_EQ(d.Pixels().At(5, 5), RGB(255, 0, 0));
    DeleteEnhMetaFile(again);
    bits[0] = 'X';
    EXPECT_EQ(SetEnhMetaFileBits(size, bits.data()), nullptr);
    EXPECT_EQ(SetEnhMetaFileBits(3, bits.data()), nullptr);
}

namespace
{
// Everything of the picture above but the blit, and text in a font made
// for it and deleted at once, a curve and a filled path.
void DrawWithoutBlit(HDC dc)
{
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 128, 128, nullptr);
    SetViewportExtEx(dc, 64, 64, nullptr);
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 200));
    HPEN pen = CreatePen(PS_DASH, 0, RGB(200, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, 10, 10, 150, 110);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(hatch);
    DeleteObject(pen);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT r{100, 100, 180, 140};
    FillRect(dc, &r, red);
    DeleteObject(red);
    // A negative height asks for the character height rather than the cell height; 24 units are 12
    // pixels under this mapping.
    LOGFONTA lf{};
    lf.lfHeight = -24;
    lf.lfWeight = FW_BOLD;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 120, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 12, 120, "Abc", 3);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    // Four points make one cubic curve: the start, two control points and the end.
    const POINT curve[] = {{10, 60}, {40, 0}, {80, 120}, {120, 60}};
    PolyBezier(dc, curve, 4);
    // Until EndPath, the lines build a path instead of being drawn. The triangle covers pixels 65
    // to 95, so it has to be filled before the clip at pixel 60 is set, which would hide it
    // entirely.
    BeginPath(dc);
    MoveToEx(dc, 130, 10, nullptr);
    LineTo(dc, 190, 10);
    LineTo(dc, 160, 60);
    CloseFigure(dc);
    EndPath(dc);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    FillPath(dc);
    IntersectClipRect(dc, 0, 0, 120, 200);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const POINT tri[] = {{20, 150}, {160, 120}, {60, 60}};
    Polygon(dc, tri, 3);
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Ellipse(dc, 30, 30, 110, 90);
    RestoreDC(dc, -1);
    InvertRect(dc, &r);
}

// Asks for the size, then for the bytes. An empty result stands for failure, including a copy of
// the wrong length. The picture remains the caller's to delete.
std::vector<BYTE> BitsOf(HENHMETAFILE pic)
{
    std::vector<BYTE> bits(GetEnhMetaFileBits(pic, 0, nullptr));
    if (!bits.empty() && GetEnhMetaFileBits(pic, static_cast<UINT>(bits.size()), bits.data()) != bits.size())
        bits.clear();
    return bits;
}

// The caller must delete the returned picture. Its frame equals 100 by 80 pixels at 96 per inch,
// the size of the canvases it is played on.
HENHMETAFILE RecordedWithoutBlit()
{
    const RECT frame{0, 0, 100 * 2540 / 96, 80 * 2540 / 96};
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    DrawWithoutBlit(rec);
    return CloseEnhMetaFile(rec);
}
} // namespace

// The bits of a recording are its calls and their arguments: read back
// they draw the same pixels, after the original is gone, and are written
// again the same.
TEST(GdiRecording, PictureBitsHoldTheCallsThemselves)
{
    HENHMETAFILE pic = RecordedWithoutBlit();
    ASSERT_NE(pic, nullptr);
    Canvas original(100, 80);
    RECT frame;
    ASSERT_TRUE(GetEnhMetaFileFrame(pic, &frame));
    ASSERT_TRUE(PlayEnhMetaFile(original.dc(), pic, &frame));
    const std::vector<BYTE> bits = BitsOf(pic);
    ASSERT_GT(bits.size(), 8u);
    EXPECT_EQ(std::string(bits.begin(), bits.begin() + 8), "VLMETA01");
    DeleteEnhMetaFile(pic);

    HENHMETAFILE back = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_NE(back, nullptr);
    RECT backFrame;
    ASSERT_TRUE(GetEnhMetaFileFrame(back, &backFrame));
    EXPECT_EQ(backFrame.right, frame.right);
    EXPECT_EQ(backFrame.bottom, frame.bottom);
    Canvas replay(100, 80);
    ASSERT_TRUE(PlayEnhMetaFile(replay.dc(), back, &backFrame));
    EXPECT_EQ(replay.Pixels(), original.Pixels());
    // Comparing the bytes also catches a changed argument that happens to leave no trace in the
    // pixels.
    EXPECT_EQ(BitsOf(back), bits) << "written again unchanged";
    DeleteEnhMetaFile(back);

    // A recording with a call of no byte form keeps its in-process form.
    Canvas target(100, 80);
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    DrawPicture(rec, SourceBitmap().dc());
    HENHMETAFILE blit = CloseEnhMetaFile(rec);
    const std::vector<BYTE> blitBits = BitsOf(blit);
    ASSERT_GE(blitBits.size(), 8u);
    EXPECT_NE(std::string(blitBits.begin(), blitBits.begin() + 8), "VLMETA01");
    // These bits are read back while the original picture still exists; unlike the bits above,
    // they are not asked to outlive it.
    HENHMETAFILE same = SetEnhMetaFileBits(static_cast<UINT>(blitBits.size()), blitBits.data());
    EXPECT_NE(same, nullptr);
    DeleteEnhMetaFile(same);
    DeleteEnhMetaFile(blit);
}

// Damaged bits make no picture, named by their defect.
TEST(GdiRecording, DamagedPictureBitsAreRefused)
{
    HENHMETAFILE pic = RecordedWithoutBlit();
    const std::vector<BYTE> good = BitsOf(pic);
    DeleteEnhMetaFile(pic);
    // The highest offset patched below is 48, the name length in the second call. Its four bytes
    // end at 52, so each write stays inside the buffer.
    ASSERT_GT(good.size(), 60u);
    // The call count sits at offset 32, after the 8-byte tag, 16 bytes more and the 8 bytes whose
    // first half the resolution case clears. The first call starts at 36 with two bytes of
    // operation and four of length, so without arguments it takes 6 bytes and the second starts at
    // 42. These offsets depend on the format and on the first two calls of DrawWithoutBlit.
    constexpr std::size_t kCount = 8 + 16 + 8;
    constexpr std::size_t kFirstCall = kCount + 4;
    // Works on a copy of the good bits and stores the value lowest byte first: 100000 is
    // 0x000186A0 and becomes A0 86 01 00.
    auto with = [&](std::size_t at, std::uint32_t v)
    {
        std::vector<BYTE> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<BYTE>(v >> (8 * i));
        return b;
    };
    auto cut = [&](std::size_t n) { return std::vector<BYTE>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    std::vector<BYTE> unknownOp = good;
    unknownOp[kFirstCall] = 0xEE;
    // The call count stays as it was, so the reader must notice the byte left over after the last
    // call.
    std::vector<BYTE> trailing = good;
    trailing.push_back(0);
    // The first call is SaveDC (no arguments); give it a length it lacks.
    const std::vector<BYTE> longCall = with(kFirstCall + 2, 0x7FFFFFF0);
    const std::vector<BYTE> negativeCall = with(kFirstCall + 2, 0xFFFFFFFF);
    // The second is a named call: make its name's length absurd.
    const std::size_t second = kFirstCall + 6;
    const std::vector<BYTE> longName = with(second + 6, 0x7FFFFFF0);
    // Each case departs from the good bits in a single way, so a picture that is made after all
    // points at one missing check.
    const struct
    {
        const char* name;
        std::vector<BYTE> bits;
    } cases[] = {
        {"only the tag", cut(8)},
        {"header cut", cut(kCount)},
        {"a call cut", cut(good.size() - 3)},
        {"more calls than there are", with(kCount, 100000)},
        {"a call count beyond any bound", with(kCount, 0xFFFFFFFF)},
        {"no resolution", with(8 + 16, 0)},
        {"unknown operation", unknownOp},
        {"bytes after the last call", trailing},
        {"a call longer than the bits", longCall},
        {"a negative call length", negativeCall},
        {"a name longer than its call", longName},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HENHMETAFILE bad = SetEnhMetaFileBits(static_cast<UINT>(c.bits.size()), c.bits.data());
        EXPECT_EQ(bad, nullptr);
        if (bad)
            DeleteEnhMetaFile(bad);
    }
}
