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
    IntersectClipRect(dc, 0, 0, 120, 200);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const POINT tri[] = {{20, 150}, {160, 120}, {60, 60}};
    Polygon(dc, tri, 3);
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Ellipse(dc, 30, 30, 110, 90);
    RestoreDC(dc, -1);
    BitBlt(dc, 70, 5, 16, 16, bitmapSource, 0, 0, SRCINVERT);
    InvertRect(dc, &r);
}

Canvas& SourceBitmap()
{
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
    ASSERT_TRUE(PlayEnhMetaFile(replay.dc(), pic, &at));
    EXPECT_EQ(replay.Pixels(), direct.Pixels());
    EXPECT_EQ(GetMapMode(replay.dc()), MM_TEXT) << "the target's state is put back";
    EXPECT_EQ(GetROP2(replay.dc()), R2_COPYPEN);

    // Played twice as large, the picture's red block lands twice as far.
    Canvas big(200, 160);
    const RECT twice{0, 0, 200, 160};
    PlayEnhMetaFile(big.dc(), pic, &twice);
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
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        if (expected[i].back() == '#')
            EXPECT_EQ(calls[i].rfind(expected[i], 0), 0u) << calls[i]; // object numbers vary
        else
            EXPECT_EQ(calls[i], expected[i]);
    }
    EXPECT_EQ(GetTextColor(log), RGB(1, 2, 3)) << "state calls still take effect";
    EXPECT_EQ(GetMapMode(log), MM_ANISOTROPIC);
    POINT cp;
    GetCurrentPositionEx(log, &cp);
    EXPECT_EQ(cp.x, 3);
    test::ClearLog(log);
    EXPECT_TRUE(test::LoggedCalls(log).empty());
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
    EXPECT_EQ(c.Pixels().At(8, 8), RGB(255, 255, 255));
    DeleteEnhMetaFile(copy);
    EXPECT_EQ(SetEnhMetaFileBits(size, bits.data()), nullptr) << "the recording is gone";
    bits[0] = 'X';
    EXPECT_EQ(SetEnhMetaFileBits(size, bits.data()), nullptr);
    EXPECT_EQ(SetEnhMetaFileBits(3, bits.data()), nullptr);
}
