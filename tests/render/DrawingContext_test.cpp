/*
 * Checks the object that pairs an output DC, which receives the drawing, with an attribute DC,
 * which answers questions about state and measures. Tests open a context in one of several ways,
 * call through it, and release it, looking at live handles or at logging DCs to see which DC was
 * reached. Whether the attribute DC is a private copy, the DC handed in or the output itself
 * depends on the kind of context and on the global Windows version. That choice decides what
 * Release deletes and what it leaves to the caller.
 */
#include "tests/render/DrawingContextFixture.h"

#include "render/DrawingContext.h"
#include "render/DrawingContextServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using win::HDC;

namespace
{

// Tests write this into the global version to get the older behaviour, in which no separate
// attribute DC is created; 0x600 stands for the newer one.
constexpr std::uint16_t kOlderWindows = 0x400;

bool Live(HDC dc)
{
    // GetObjectType answers 0 for a handle that is no longer valid, which is how the tests see
    // that a DC was deleted.
    return win::GetObjectType(dc) != 0;
}

// Supplies a memory DC and an information DC for contexts to borrow. Contexts are locals of the
// test bodies, so they are gone before TearDown deletes the two.
class DrawingContextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reference = win::CreateCompatibleDC(nullptr);
        information = win::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, reference);
        ASSERT_NE(nullptr, information);
    }
    void TearDown() override
    {
        win::DeleteDC(reference);
        win::DeleteDC(information);
    }

    DrawingGlobals globals;
    HDC reference = nullptr;
    HDC information = nullptr;
};

// Names the possible sources of an attribute DC, and with them who must delete it. A private copy
// dies with the release, a given DC stays with the caller, and an output DC shares the fate of the
// output.
enum class Attribute
{
    OwnCopy, // a new DC, deleted on release
    Given,   // the DC handed in, left alone
    Output,  // the output DC itself
};

struct OpenCase
{
    const char* name;
    std::uint16_t version;
    DrawingContext::Kind kind;
    Attribute attribute;
};

} // namespace

TEST_F(DrawingContextTest, EachKindTakesItsAttributeDCAndReleasesOnlyWhatItOwns)
{
    // The version matters for the window, memory and pair rows: newer Windows gets a private copy,
    // while older Windows uses the information DC, or the output itself for a memory context. The
    // metafile row keeps the given DC even on newer Windows, and a single DC serves both roles.
    const OpenCase cases[] = {
        {"window, newer", 0x600, DrawingContext::kWindow, Attribute::OwnCopy},
        {"window, older", kOlderWindows, DrawingContext::kWindow, Attribute::Given},
        {"memory, newer", 0x600, DrawingContext::kMemory, Attribute::OwnCopy},
        {"memory, older", kOlderWindows, DrawingContext::kMemory, Attribute::Output},
        {"metafile with a reference", 0x600, DrawingContext::kMetafile, Attribute::Given},
        {"borrowed pair, newer", 0x600, DrawingContext::kBorrowedPair, Attribute::OwnCopy},
        {"borrowed pair, older", kOlderWindows, DrawingContext::kBorrowedPair, Attribute::Given},
        {"single", 0x600, DrawingContext::kSingle, Attribute::Output},
    };
    for (const OpenCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gWindowsVersion = c.version;
        // It is created in every round, though only the pair and single kinds attach it, so that
        // the cleanup at the end is the same for all of them.
        const HDC borrowed = win::CreateCompatibleDC(nullptr);
        DrawingContext context;
        HDC opened = nullptr;
        switch (c.kind)
        {
        case DrawingContext::kWindow:
            opened = context.OpenWindowDC(nullptr, information);
            break;
        case DrawingContext::kMemory:
            opened = context.OpenMemoryDC(reference, information);
            break;
        case DrawingContext::kMetafile:
            opened = context.OpenMetafileDC(nullptr, information);
            break;
        case DrawingContext::kBorrowedPair:
            opened = context.AttachDCPair(borrowed, information);
            break;
        default:
            opened = context.AttachDC(borrowed);
            break;
        }
        ASSERT_NE(nullptr, opened);
        EXPECT_EQ(c.kind, context.kind());
        EXPECT_EQ(opened, context.outputDC());
        const HDC attribute = context.attributeDC();
        switch (c.attribute)
        {
        case Attribute::OwnCopy:
            EXPECT_NE(attribute, information);
            EXPECT_NE(attribute, opened);
            EXPECT_TRUE(context.OwnsAttributeDC());
            break;
        case Attribute::Given:
            EXPECT_EQ(attribute, information);
            EXPECT_FALSE(context.OwnsAttributeDC());
            break;
        case Attribute::Output:
            EXPECT_EQ(attribute, opened);
            break;
        }
        // A second open of an open context fails and changes nothing.
        EXPECT_EQ(nullptr, context.AttachDC(reference));
        EXPECT_EQ(opened, context.outputDC());

        // Release comes before the handle checks, and the expected owner differs: a memory DC is
        // deleted, while attached DCs and the information DC survive.
        context.Release();
        EXPECT_EQ(DrawingContext::kClosed, context.kind());
        EXPECT_EQ(nullptr, context.outputDC());
        EXPECT_TRUE(Live(information));
        if (c.attribute == Attribute::OwnCopy)
        {
            EXPECT_FALSE(Live(attribute));
        }
        if (c.kind == DrawingContext::kMemory)
        {
            EXPECT_FALSE(Live(opened));
        }
        if (c.kind == DrawingContext::kBorrowedPair || c.kind == DrawingContext::kSingle)
        {
            EXPECT_TRUE(Live(opened));
        }
        if (c.kind == DrawingContext::kMetafile)
        {
            // The owner closes the metafile; it is still open after release.
            const win::HMETAFILE picture = win::CloseMetaFile(opened);
            EXPECT_NE(nullptr, picture);
            win::DeleteMetaFile(picture);
        }
        win::DeleteDC(borrowed);
    }
}

// If the DC to be compatible with is also the one to measure on, the new memory DC already behaves
// like it, so it serves as its own attribute DC and there is nothing extra to delete.
TEST_F(DrawingContextTest, SameReferenceAndAttributeGiveNoSeparateAttributeDC)
{
    DrawingContext context;
    ASSERT_NE(nullptr, context.OpenMemoryDC(reference, reference));
    EXPECT_EQ(context.outputDC(), context.attributeDC());
    EXPECT_FALSE(context.OwnsAttributeDC());
}

// A metafile DC only records and cannot answer measuring calls. With no reference given, the
// context has to create a memory DC for that, and so owns it and deletes it on release.
TEST_F(DrawingContextTest, AMetafileWithoutReferenceMeasuresOnAScreenCompatibleDC)
{
    DrawingContext context;
    const HDC metafile = context.OpenMetafileDC(nullptr, nullptr);
    ASSERT_NE(nullptr, metafile);
    const HDC attribute = context.attributeDC();
    EXPECT_NE(metafile, attribute);
    EXPECT_TRUE(context.OwnsAttributeDC());
    EXPECT_EQ(win::OBJ_MEMDC, win::GetObjectType(attribute));
    context.Release();
    EXPECT_FALSE(Live(attribute));
    win::DeleteMetaFile(win::CloseMetaFile(metafile));
}

// A null DC or surface must not leave the context half open. One check after the three attempts is
// enough, as an open that took hold would still show in the kind. The double release shows that
// releasing a closed context does nothing.
TEST_F(DrawingContextTest, FailedOpensLeaveTheContextClosed)
{
    DrawingContext context;
    EXPECT_EQ(nullptr, context.AttachDCPair(nullptr, information));
    EXPECT_EQ(nullptr, context.AttachDC(nullptr));
    EXPECT_EQ(nullptr, context.OpenSurfaceDC(nullptr, information));
    EXPECT_EQ(DrawingContext::kClosed, context.kind());
    context.Release();
    context.Release();
    EXPECT_EQ(DrawingContext::kClosed, context.kind());
}

TEST_F(DrawingContextTest, EveryStateCallReachesBothDCsOnceAndAnswersForTheAttributeDC)
{
    gWindowsVersion = kOlderWindows; // the attribute DC is the given one, so it can be watched
    const HDC output = win::test::CreateLoggingDC();
    const HDC attribute = win::test::CreateLoggingDC();
    // The two DCs start with different modes and colours so that the returned old value tells
    // which one answered: R2_NOT and 0x0000FF can only come from the attribute DC.
    win::SetROP2(output, win::R2_XORPEN);
    win::SetROP2(attribute, win::R2_NOT);
    win::SetTextColor(output, 0x00FF00);
    win::SetTextColor(attribute, 0x0000FF);
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, 0);
    DrawingContext context;
    ASSERT_NE(nullptr, context.AttachDCPair(output, attribute));
    ASSERT_EQ(attribute, context.attributeDC());
    // Attaching may itself make calls on the DCs, so the logs are emptied here and the counts
    // below cover only the calls of this test.
    win::test::ClearLog(output);
    win::test::ClearLog(attribute);

    EXPECT_EQ(win::R2_NOT, context.SetROP2(win::R2_COPYPEN));
    EXPECT_EQ(0x0000FFu, context.SetTextColor(0x123456));
    context.SetTextAlign(win::TA_BASELINE);
    context.SetPolyFillMode(win::WINDING);
    context.SetBkMode(win::TRANSPARENT);
    context.SelectObject(pen);
    context.SetMapMode(win::MM_ANISOTROPIC);
    context.SetWindowExtEx(128, 128, nullptr);
    context.SetViewportExtEx(16, 16, nullptr);
    context.SetWindowOrgEx(-30720, -30720, nullptr);
    context.SetViewportOrgEx(19, 19, nullptr);
    const char* names[] = {"SetROP2",         "SetTextColor",    "SetTextAlign",
                           "SetPolyFillMode", "SetBkMode",       "SelectObject",
                           "SetMapMode",      "SetWindowExtEx",  "SetViewportExtEx",
                           "SetWindowOrgEx",  "SetViewportOrgEx"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        // Exactly one call on each side is required. None would let the two DCs drift apart, so
        // that text is measured under other settings than it is drawn with.
        EXPECT_EQ(1u, CallsNamed(output, name).size());
        EXPECT_EQ(1u, CallsNamed(attribute, name).size());
    }
    EXPECT_EQ(win::R2_COPYPEN, win::GetROP2(output));
    EXPECT_EQ(0x123456u, win::GetTextColor(output));

    // Drawing goes to the output DC alone.
    win::test::ClearLog(attribute);
    context.MoveTo(1, 2, nullptr);
    context.LineTo(3, 4);
    EXPECT_EQ(1u, CallsNamed(output, "LineTo").size());
    // The attribute log is empty even of the MoveTo, so the current position is kept on the output
    // DC alone.
    EXPECT_TRUE(win::test::LoggedCalls(attribute).empty());
    // The context is released while both DCs still exist, and the pen is deleted last, when
    // neither DC can have it selected.
    context.Release();
    win::DeleteDC(output);
    win::DeleteDC(attribute);
    win::DeleteObject(pen);
}

// Here the output and attribute DC are the same handle. Sending each call to both roles without
// comparing them would log everything twice, and for relative calls a repeat would change the
// result.
TEST_F(DrawingContextTest, OneDCForBothReceivesEachStateCallOnce)
{
    const HDC dc = win::test::CreateLoggingDC();
    DrawingContext context;
    ASSERT_NE(nullptr, context.AttachDC(dc));
    win::test::ClearLog(dc);
    context.SetROP2(win::R2_XORPEN);
    context.SetTextColor(0xFF);
    context.SetMapMode(win::MM_ANISOTROPIC);
    context.SetViewportOrgEx(3, 4, nullptr);
    for (const char* name : {"SetROP2", "SetTextColor", "SetMapMode", "SetViewportOrgEx"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(1u, CallsNamed(dc, name).size());
    }
    context.Release();
    win::DeleteDC(dc);
}

// Map mode and viewport belong to whoever plays the picture, so recording them would override the
// player's own placement. The window origin and extent are recorded because they define the
// picture's coordinates. The attribute DC still gets all five calls, since measuring needs the
// complete mapping.
TEST_F(DrawingContextTest, AMetafileRecordsWindowSetUpButNeitherMapModeNorViewport)
{
    const HDC attribute = win::test::CreateLoggingDC();
    DrawingContext context;
    const HDC metafile = context.OpenMetafileDC(nullptr, attribute);
    ASSERT_NE(nullptr, metafile);
    win::test::ClearLog(attribute);
    context.SetMapMode(win::MM_ANISOTROPIC);
    context.SetWindowExtEx(128, 128, nullptr);
    context.SetViewportExtEx(16, 16, nullptr);
    context.SetWindowOrgEx(10, 20, nullptr);
    context.SetViewportOrgEx(5, 5, nullptr);
    context.MoveTo(0, 0, nullptr);
    context.LineTo(128, 0);
    for (const char* name :
         {"SetMapMode", "SetWindowExtEx", "SetViewportExtEx", "SetWindowOrgEx", "SetViewportOrgEx"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(1u, CallsNamed(attribute, name).size());
    }
    // The context lets go of the DC first; closing then turns the recording into a metafile and
    // ends the life of the DC handle.
    context.Release();
    const win::HMETAFILE picture = win::CloseMetaFile(metafile);
    ASSERT_NE(nullptr, picture);
    const HDC replay = win::test::CreateLoggingDC();
    win::test::ClearLog(replay);
    // Playing into a logging DC turns the recorded contents into a call list, so what was left out
    // can be checked as well as what was kept.
    ASSERT_TRUE(win::PlayMetaFile(replay, picture));
    EXPECT_TRUE(CallsNamed(replay, "SetMapMode").empty());
    EXPECT_TRUE(CallsNamed(replay, "SetViewportExtEx").empty());
    EXPECT_TRUE(CallsNamed(replay, "SetViewportOrgEx").empty());
    EXPECT_EQ(1u, CallsNamed(replay, "SetWindowExtEx").size());
    EXPECT_EQ(1u, CallsNamed(replay, "SetWindowOrgEx").size());
    EXPECT_EQ(1u, CallsNamed(replay, "LineTo").size());
    win::DeleteMetaFile(picture);
    win::DeleteDC(replay);
    win::DeleteDC(attribute);
}

// A borrowed DC goes back to its owner, who must not find the context's pen or font in it. If they
// stayed selected, the owner could not delete them cleanly either.
TEST_F(DrawingContextTest, ReleasePutsBackTheObjectsABorrowedDCHadWhenOpened)
{
    const HDC borrowed = win::CreateCompatibleDC(nullptr);
    const win::HPEN before = win::CreatePen(win::PS_SOLID, 3, 0xFF);
    const win::HPEN during = win::CreatePen(win::PS_DOT, 1, 0);
    const win::HFONT font = win::CreateFontA(-20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    // A pen other than the default is selected before the attach, so that restoring the stock pen
    // would not pass for restoring the earlier one.
    win::SelectObject(borrowed, before);
    const win::HGDIOBJ fontBefore = win::GetCurrentObject(borrowed, win::OBJ_FONT);
    DrawingContext context;
    ASSERT_NE(nullptr, context.AttachDCPair(borrowed, information));
    const HDC attribute = context.attributeDC();
    const win::HGDIOBJ attributePen = win::GetCurrentObject(attribute, win::OBJ_PEN);
    context.SelectObject(during);
    context.SelectObject(font);
    EXPECT_EQ(during, win::GetCurrentObject(attribute, win::OBJ_PEN));
    context.Release();
    EXPECT_EQ(before, win::GetCurrentObject(borrowed, win::OBJ_PEN));
    EXPECT_EQ(fontBefore, win::GetCurrentObject(borrowed, win::OBJ_FONT));
    EXPECT_NE(nullptr, attributePen);
    // The first pen is selected in the borrowed DC again after the release, so the DC has to go
    // before the pen can be deleted.
    win::DeleteDC(borrowed);
    win::DeleteObject(before);
    win::DeleteObject(during);
    win::DeleteObject(font);
}

// Lengths scale by the ratio of the extents and keep its sign. Across, 16 device units become 16 *
// 128 / -16 = -128 logical ones; down, 16 * 128 / 32 = 64. The origin of 100 must not take part: a
// point at 128 would map to 84, but a length of 128 maps to -16.
TEST_F(DrawingContextTest, LengthConversionsFollowTheAttributeMappingWithItsSign)
{
    DrawingContext context;
    ASSERT_NE(nullptr, context.OpenMemoryDC(nullptr, nullptr));
    // The mode must be set before the extents, because Windows ignores extent calls in the fixed
    // mapping modes such as MM_TEXT.
    context.SetMapMode(win::MM_ANISOTROPIC);
    context.SetWindowExtEx(128, 128, nullptr);
    context.SetViewportExtEx(-16, 32, nullptr);
    context.SetViewportOrgEx(100, 0, nullptr);
    EXPECT_EQ(-128, context.DeviceToLogicalX(16));
    EXPECT_EQ(64, context.DeviceToLogicalY(16));
    EXPECT_EQ(-16, context.LogicalToDeviceX(128));
    EXPECT_EQ(32, context.LogicalToDeviceY(128));
}

// The copy is a memory context whatever kind its parent is, here a borrowed pair, and it has an
// attribute DC apart from its output. It comes from the heap and the caller must delete it.
TEST_F(DrawingContextTest, ACompatibleContextIsAMemoryContextMeasuringLikeItsParent)
{
    DrawingContext context;
    ASSERT_NE(nullptr, context.AttachDCPair(reference, information));
    DrawingContext* copy = context.NewCompatible();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(DrawingContext::kMemory, copy->kind());
    EXPECT_NE(copy->outputDC(), copy->attributeDC());
    EXPECT_EQ(win::OBJ_MEMDC, win::GetObjectType(copy->outputDC()));
    delete copy;
}

// The duty to delete moves with the DC. After the swap the first context holds the memory DC, so
// releasing it destroys that DC, while the second is left with the borrowed one.
TEST_F(DrawingContextTest, ExchangeSwapsTwoOpenContexts)
{
    DrawingContext a;
    DrawingContext b;
    ASSERT_NE(nullptr, a.AttachDC(reference));
    ASSERT_NE(nullptr, b.OpenMemoryDC(nullptr, nullptr));
    const HDC memory = b.outputDC();
    a.Exchange(b);
    EXPECT_EQ(DrawingContext::kMemory, a.kind());
    EXPECT_EQ(memory, a.outputDC());
    EXPECT_EQ(reference, b.outputDC());
    a.Release();
    EXPECT_FALSE(Live(memory));
}

namespace
{

// "\x82\xa0" is HIRAGANA LETTER A in Shift JIS: two bytes, one character.
constexpr char kShiftJisA[] = "\x82\xa0";

// Charset 128 is Shift JIS, where a character can take two bytes. The caller owns the font and
// deletes it after releasing the context that has it selected.
win::HFONT ShiftJisFont()
{
    win::LOGFONTA lf{};
    lf.lfHeight = -32;
    lf.lfCharSet = 128;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    return win::CreateFontIndirectA(&lf);
}

} // namespace

// Drawing depends on the version: the newer one passes the bytes to ExtTextOutA, the older one
// converts them and calls ExtTextOutW. Measuring is wide in both cases, so the width must equal
// that of the single character U+3042 and not that of two separate bytes.
TEST_F(DrawingContextTest, WideCharsetTextIsDrawnWideOnlyOnOlderWindowsButAlwaysMeasuredWide)
{
    struct Case
    {
        std::uint16_t version;
        const char* expected;
    } cases[] = {{0x600, "ExtTextOutA"}, {kOlderWindows, "ExtTextOutW"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        gWindowsVersion = c.version;
        const HDC output = win::test::CreateLoggingDC();
        const win::HFONT font = ShiftJisFont();
        DrawingContext context;
        ASSERT_NE(nullptr, context.AttachDC(output));
        context.SelectObject(font);
        // The wide path depends on the charset of the selected font. If the font mapper had chosen
        // another charset, the rest of the test would prove nothing, so it stops here.
        ASSERT_EQ(128, win::GetTextCharset(context.attributeDC()));
        win::test::ClearLog(output);
        // The length counts bytes, so the one character is passed as 2.
        EXPECT_TRUE(context.TextOut(10, 20, kShiftJisA, 2));
        const auto calls = win::test::LoggedCalls(output);
        ASSERT_FALSE(calls.empty());
        // Only the last logged call is compared, because state calls may come before the text
        // call. Searching backward from position 0 tests for a prefix.
        EXPECT_EQ(0u, calls.back().rfind(c.expected, 0)) << calls.back();

        win::SIZE measured{};
        ASSERT_TRUE(context.GetTextExtent(kShiftJisA, 2, &measured));
        win::SIZE wide{};
        ASSERT_TRUE(win::GetTextExtentPoint32W(context.attributeDC(), u"\u3042", 1, &wide));
        EXPECT_EQ(wide.cx, measured.cx);
        context.Release();
        win::DeleteObject(font);
        win::DeleteDC(output);
    }
}

// Text output must leave the character spacing as the caller set it, so 5 is read back after
// drawing. A null string or a negative length is refused with false.
TEST_F(DrawingContextTest, TextKeepsTheCharacterExtraAndFallsBackToBytesWhenUnconvertible)
{
    const HDC output = win::test::CreateLoggingDC();
    DrawingContext context;
    ASSERT_NE(nullptr, context.AttachDC(output));
    context.SetTextCharacterExtra(5);
    EXPECT_TRUE(context.TextOut(0, 0, "abc", 3));
    EXPECT_EQ(5, win::GetTextCharacterExtra(output));
    EXPECT_FALSE(context.TextOut(0, 0, nullptr, 3));
    EXPECT_FALSE(context.TextOut(0, 0, "abc", -1));
    win::test::ClearLog(output);
    // Nothing to convert: the byte path draws.
    EXPECT_TRUE(context.TextOutWide(0, 0, "", 0));
    const auto calls = win::test::LoggedCalls(output);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(0u, calls.back().rfind("ExtTextOutA", 0));
    context.Release();
    win::DeleteDC(output);
}

namespace
{

// A surface whose DC is a memory DC, remembering what it was given back.
struct FakeSurface : DirectDrawSurface
{
    // The DC is remembered as it is handed out, so a test can compare it with the one given back.
    // With the failure flag set no DC is created at all.
    HDC GetDC() override { return fail ? nullptr : (dc = win::CreateCompatibleDC(nullptr)); }
    void ReleaseDC(HDC given) override
    {
        // Only the handle value is kept for comparison; the DC itself is deleted on the next line.
        returned = given;
        win::DeleteDC(given);
    }
    bool fail = false;
    HDC dc = nullptr;
    HDC returned = nullptr;
};

} // namespace

// A surface lends its DC, so release has to return that same handle through ReleaseDC instead of
// deleting it. The surface is declared before the context and therefore outlives it.
TEST_F(DrawingContextTest, ASurfaceContextGivesItsDCBackToTheSurface)
{
    FakeSurface surface;
    DrawingContext context;
    ASSERT_NE(nullptr, context.OpenSurfaceDC(&surface, information));
    EXPECT_EQ(DrawingContext::kSurface, context.kind());
    EXPECT_EQ(&surface, context.surface());
    EXPECT_EQ(surface.dc, context.outputDC());
    EXPECT_TRUE(context.OwnsAttributeDC());
    context.Release();
    EXPECT_EQ(surface.dc, surface.returned);
    EXPECT_EQ(nullptr, context.surface());

    FakeSurface lost;
    // A surface that yields no DC makes the open fail. The context was released just before and
    // can be opened again, so the null result comes from the surface and not from a context still
    // in use.
    lost.fail = true;
    EXPECT_EQ(nullptr, context.OpenSurfaceDC(&lost, information));
    EXPECT_EQ(DrawingContext::kClosed, context.kind());
}
