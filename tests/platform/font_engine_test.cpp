/*
 * Checks the font engine by resolving a LOGFONTW and a height into a face pointer, then asking
 * that face for names, metrics, advances, outlines and decoded text. Expected values come from
 * literal tables, from FreeType reading the same font file, or from cairo. Tests on the shared
 * fixture need the font folder set before their first lookup, which the fixture does once. The
 * missing-face test stands apart because it needs a process with its own font setup, and the
 * LOGFONT conversion test resolves no face. Returned faces are borrowed: the tests hold plain
 * pointers and release none of them.
 */
#include "fontengine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace win;
namespace fe = win::fontengine;

namespace
{

// Builds a request without a height, since fe::Resolve takes the height as its own argument and so
// can be given fractions such as -12.5.
LOGFONTW Logical(const char* face, LONG weight = FW_NORMAL, bool italic = false,
                 BYTE charset = ANSI_CHARSET, BYTE pitchAndFamily = 0)
{
    LOGFONTW lf;
    // Copies at most LF_FACESIZE - 1 characters, so the last element is left alone. The step
    // through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen to
    // 0xFFE9.
    for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = static_cast<WCHAR>(static_cast<unsigned char>(face[i]));
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = charset;
    lf.lfPitchAndFamily = pitchAndFamily;
    return lf;
}

class FontEngine : public testing::Test
{
  protected:
    // Runs once, before the first test of this fixture, so the folder is known before any of them
    // resolves a face. A test written with plain TEST does not get this setup.
    static void SetUpTestSuite() { fe::SetFontFolder(std::string(VELMORA_BINARY_DIR) + "/fonts"); }
};

// Owns a FreeType library separate from the engine's results, for reference values.
// FT_Done_FreeType also releases faces still open in it, so a failed ASSERT that leaves the test
// early does not leak the reference face.
struct FtLibrary
{
    FT_Library lib = nullptr;
    FtLibrary() { FT_Init_FreeType(&lib); }
    ~FtLibrary() { FT_Done_FreeType(lib); }
};

} // namespace

TEST_F(FontEngine, FaceNamesShowTheProgramsSubstitutions)
{
    struct Case
    {
        const char* requested;
        BYTE pitchAndFamily;
        const char* used;
    };
    // Known names map to their substitutes whatever their case, and an installed name stands for
    // itself. For an unknown name the family bits decide: FF_ROMAN gives the serif face,
    // FIXED_PITCH the monospaced one, and no bits the sans face.
    const Case cases[] = {
        {"Arial", 0, "Liberation Sans"},
        {"arial", 0, "Liberation Sans"},
        {"Times New Roman", 0, "Liberation Serif"},
        {"Courier New", 0, "Liberation Mono"},
        {"Tahoma", 0, "DejaVu Sans"},
        {"MS Shell Dlg", 0, "DejaVu Sans"},
        {"System", 0, "DejaVu Sans"},
        {"Liberation Serif", 0, "Liberation Serif"},
        {"No Such Face At All", 0, "Liberation Sans"},
        {"No Such Face At All", FF_ROMAN, "Liberation Serif"},
        {"No Such Face At All", FIXED_PITCH, "Liberation Mono"},
        {"", FF_MODERN, "Liberation Mono"},
        {"Tremola", 0, "Tremola"},
        {"Fretwick", 0, "Fretwick"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        const fe::Face* face = fe::Resolve(
            Logical(c.requested, FW_NORMAL, false, ANSI_CHARSET, c.pitchAndFamily), -20);
        ASSERT_NE(nullptr, face);
        EXPECT_EQ(c.used, fe::FaceName(face));
    }
}

TEST_F(FontEngine, WeightAndItalicPickTheStyleOrSimulateIt)
{
    struct Case
    {
        const char* face;
        LONG weight;
        bool italic;
        // A part of the font file's path. The hyphen and dot matter: "-Italic." does not match a
        // file ending in "-BoldItalic.ttf", and neither does "-Bold.", so the wrong style cannot
        // pass.
        const char* fileHas;
        // The weight the metrics must give back. FW_DONTCARE is 0 but is reported as 400, the
        // weight of the regular style it selects.
        LONG reportedWeight;
    };
    const Case cases[] = {
        {"Arial", FW_NORMAL, false, "Regular", 400},
        {"Arial", FW_BOLD, false, "-Bold.", 700},
        {"Arial", FW_NORMAL, true, "-Italic.", 400},
        {"Arial", FW_BOLD, true, "BoldItalic", 700},
        {"Arial", FW_DONTCARE, false, "Regular", 400},
        {"Tremola", FW_BOLD, false, "Tremola", 700}, // no bold style: simulated, reported as asked
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.face << " " << c.weight << " " << c.italic);
        const fe::Face* face = fe::Resolve(Logical(c.face, c.weight, c.italic), -20);
        ASSERT_NE(nullptr, face);
        EXPECT_NE(std::string::npos, fe::FilePath(face).find(c.fileHas)) << fe::FilePath(face);
        EXPECT_EQ(c.reportedWeight, fe::TextMetricsW(face).tmWeight);
        EXPECT_EQ(c.italic ? 1 : 0, fe::TextMetricsW(face).tmItalic);
    }
}

TEST_F(FontEngine, AdvancesAndBoxesAreFreeTypesUnhintedValues)
{
    const fe::Face* face = fe::Resolve(Logical("Arial"), -20);
    ASSERT_NE(nullptr, face);
    FtLibrary ft;
    FT_Face ref = nullptr;
    // Opens the very file the engine chose, so a difference in the values below comes from the
    // computation and not from another font.
    ASSERT_EQ(0, FT_New_Face(ft.lib, fe::FilePath(face).c_str(), 0, &ref));
    // A width of 0 means the same as the height. The 20 pixels per em match the height of -20
    // passed to Resolve.
    ASSERT_EQ(0, FT_Set_Pixel_Sizes(ref, 0, 20));
    for (char32_t ch : std::u32string(U"HWgi.,\u00E9\u20AC"))
    {
        SCOPED_TRACE(static_cast<unsigned>(ch));
        // Hinting would shift the outline points and thus the box. An embedded bitmap would leave
        // no outline in the slot to measure, so bitmaps are turned off as well.
        ASSERT_EQ(0, FT_Load_Char(ref, ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP));
        // linearHoriAdvance is a 16.16 fixed-point number, in pixels here, hence the division by
        // 65536.
        EXPECT_NEAR(ref->glyph->linearHoriAdvance / 65536.0, fe::Advance(face, ch), 1e-3);
        FT_BBox box;
        // The box is in 1/64 pixel with y pointing up, so yMax is the top edge that originY must
        // equal. The tolerance of 1/32 pixel allows two of these units.
        FT_Outline_Get_BBox(&ref->glyph->outline, &box);
        fe::GlyphBox gb;
        ASSERT_TRUE(fe::GlyphMetrics(face, ch, gb));
        EXPECT_NEAR(box.xMin / 64.0, gb.originX, 1.0 / 32);
        EXPECT_NEAR(box.yMax / 64.0, gb.originY, 1.0 / 32);
        EXPECT_NEAR((box.xMax - box.xMin) / 64.0, gb.blackBoxX, 1.0 / 32);
        EXPECT_NEAR((box.yMax - box.yMin) / 64.0, gb.blackBoxY, 1.0 / 32);
    }
    // Turns font design units into pixels. With 2048 units per em, for example, an ascender of
    // 1854 becomes 1854 * 20 / 2048, about 18.1 pixels.
    const double scale = 20.0 / ref->units_per_EM;
    const fe::Metrics& m = fe::GetMetrics(face);
    EXPECT_NEAR(ref->ascender * scale, m.ascent, 0.5)
        << "this face's typographic and Windows ascents agree";
    // The cell height less the internal leading is the em size, which a negative height asks for
    // directly.
    EXPECT_NEAR(20.0, m.height - m.internalLeading, 1e-9);
    FT_Done_Face(ref);
}

TEST_F(FontEngine, HeightSignSelectsEmOrCell)
{
    struct Case
    {
        double height;
        double em;   // < 0: not checked
        double cell; // < 0: not checked
    };
    // A negative height gives the em size, and -12.5 must stay 12.5 without rounding. A positive
    // height is the whole cell, ascent plus descent, so 30 gives a cell of 30 and a smaller em.
    // Zero selects a default cell of 16.
    const Case cases[] = {{-20, 20, -1}, {-12.5, 12.5, -1}, {30, -1, 30}, {0, -1, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        const fe::Face* face = fe::Resolve(Logical("Times New Roman"), c.height);
        ASSERT_NE(nullptr, face);
        const fe::Metrics& m = fe::GetMetrics(face);
        if (c.em >= 0)
        {
            EXPECT_NEAR(c.em, fe::PixelsPerEm(face), 1e-9);
        }
        if (c.cell >= 0)
        {
            EXPECT_NEAR(c.cell, m.height, 1e-9);
        }
        EXPECT_GT(m.internalLeading, 0);
        const TEXTMETRICW tm = fe::TextMetricsW(face);
        // The TEXTMETRICW fields are whole numbers, so the height must be the sum of the rounded
        // parts. An ascent of 14.4 and a descent of 3.4 would round to 14 and 3, which add up to
        // 17, while their sum of 17.8 would round to 18.
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    }
    // Compares pointers, not contents: an equal request must return the same object, and a
    // different height another one.
    EXPECT_EQ(fe::Resolve(Logical("Arial"), -20), fe::Resolve(Logical("Arial"), -20)) << "cached";
    EXPECT_NE(fe::Resolve(Logical("Arial"), -20), fe::Resolve(Logical("Arial"), -21));
    // NaN is neither negative, zero nor positive, so no height rule applies and the result must be
    // null.
    EXPECT_EQ(nullptr, fe::Resolve(Logical("Arial"), std::nan("")));
}

TEST_F(FontEngine, WidthScalesOnlyHorizontally)
{
    const fe::Face* plain = fe::Resolve(Logical("Arial"), -20);
    // The third argument is the wanted average character width. Asking for twice the natural
    // average must double each advance and leave the vertical metrics as they were.
    const fe::Face* wide =
        fe::Resolve(Logical("Arial"), -20, 2 * fe::GetMetrics(plain).aveCharWidth);
    ASSERT_NE(nullptr, wide);
    EXPECT_NEAR(2 * fe::Advance(plain, U'H'), fe::Advance(wide, U'H'), 1e-6);
    EXPECT_NEAR(fe::GetMetrics(plain).height, fe::GetMetrics(wide).height, 1e-9);
}

TEST_F(FontEngine, TextBytesFollowTheCharset)
{
    const fe::Face* music = fe::Resolve(Logical("Tremola", FW_NORMAL, false, SYMBOL_CHARSET), -512);
    const fe::Face* text = fe::Resolve(Logical("Arial"), -20);
    const fe::Face* greek = fe::Resolve(Logical("Arial", FW_NORMAL, false, GREEK_CHARSET), -20);
    ASSERT_NE(nullptr, music);
    ASSERT_NE(nullptr, text);
    ASSERT_NE(nullptr, greek);
    // A symbol charset maps each byte to U+F000 plus the byte: 0x48 becomes U+F048.
    EXPECT_EQ(U"\uF048\uF0DA", fe::DecodeBytes(music, "\x48\xDA"));
    // ANSI bytes follow Windows code page 1252, where 0x80 is the euro sign and not U+0080.
    EXPECT_EQ(U"H\u20AC\u00E9", fe::DecodeBytes(text, "H\x80\xE9"));
    EXPECT_EQ(U"\u0391", fe::DecodeBytes(greek, "\xC1"));
    // Two bytes form one character here. This overload takes the charset itself, so no face is
    // needed.
    EXPECT_EQ(U"\u65E5", fe::DecodeBytes(SHIFTJIS_CHARSET, "\x93\xFA"));
    // The UTF-16 input holds the surrogate pair D834 DD1E, which must join into a single code
    // point.
    EXPECT_EQ(U"\U0001D11E", fe::DecodeWide(u"\U0001D11E"));
    EXPECT_EQ(SYMBOL_CHARSET, fe::TextMetricsA(music).tmCharSet);
    EXPECT_EQ(ANSI_CHARSET, fe::TextMetricsA(text).tmCharSet);
    EXPECT_EQ(GREEK_CHARSET, fe::TextMetricsA(greek).tmCharSet);
    // A symbol byte reaches the same glyph by U+F000 + byte or by the byte itself.
    EXPECT_NE(0u, fe::GlyphIndex(music, 0xF048));
    EXPECT_EQ(fe::GlyphIndex(music, 0xF048), fe::GlyphIndex(music, 0x48));
    const std::u32string decoded = fe::DecodeBytes(text, "AV");
    // "AV" is a pair that fonts commonly kern, so a plain sum of the two advances shows that no
    // kerning is applied.
    EXPECT_NEAR(fe::Advance(text, U'A') + fe::Advance(text, U'V'), fe::TextAdvance(text, decoded),
                1e-9)
        << "no kerning";
    const auto glyphs = fe::LayoutGlyphs(text, decoded);
    ASSERT_EQ(2u, glyphs.size());
    EXPECT_NEAR(fe::Advance(text, U'A'), glyphs[1].x, 1e-9);
}

// The glyphs and advances of a text, looked up at once and kept for the
// bytes of a font, are those found character by character, the first time
// and from what was kept; of glyph indices, the indices themselves.
TEST_F(FontEngine, GlyphsAndAdvancesOfATextAreThoseOfEachCharacter)
{
    const struct
    {
        const char* name;
        LOGFONTW lf;
        double height;
        // The first text repeats a code and mixes U+F0xx codes with their plain byte forms; the
        // second goes past one byte with U+0100 and U+65E5. Both kinds of character must give the
        // same results as single lookups.
        std::u32string text;
    } cases[] = {
        {"music bytes", Logical("Tremola", FW_NORMAL, false, SYMBOL_CHARSET), -512,
         U"\uF048\uF0DA\uF020H\u00DA\uF0FF\uF048"},
        {"text", Logical("Arial"), -20, U"Hamburg \u20AC\u00E9\u00FF\u0100\u65E5H"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fe::Face* face = fe::Resolve(c.lf, c.height);
        ASSERT_NE(nullptr, face);
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE(pass == 0 ? "looked up" : "kept");
            std::vector<unsigned> glyphs(c.text.size());
            std::vector<double> advances(c.text.size());
            // The caller supplies the buffers, one entry per character. The call comes before the
            // single lookups below, so on the first pass it does not lean on what they looked up
            // for this case.
            fe::GlyphsAndAdvances(face, c.text, false, glyphs.data(), advances.data());
            for (size_t i = 0; i < c.text.size(); ++i)
            {
                EXPECT_EQ(fe::GlyphIndex(face, c.text[i]), glyphs[i]) << i;
                // Exact equality of doubles: the lookup of a whole text may not differ from the
                // single one even by rounding.
                EXPECT_EQ(fe::Advance(face, c.text[i]), advances[i]) << i;
            }
            std::vector<unsigned> indices(c.text.size());
            // The advances are optional; a null pointer asks for the glyph indices alone.
            fe::GlyphsAndAdvances(face, c.text, false, indices.data(), nullptr);
            EXPECT_EQ(glyphs, indices) << "without advances";
            // With the third argument true, the string carries glyph indices instead of
            // characters. They must come back unchanged, with the advances of those glyphs.
            const std::u32string byIndex(glyphs.begin(), glyphs.end());
            fe::GlyphsAndAdvances(face, byIndex, true, indices.data(), advances.data());
            EXPECT_EQ(glyphs, indices);
            for (size_t i = 0; i < glyphs.size(); ++i)
                EXPECT_EQ(fe::AdvanceOfGlyph(face, glyphs[i]), advances[i]) << i;
        }
    }
}

TEST_F(FontEngine, NationalCharsetPicksAFaceThatShowsIt)
{
    struct Case
    {
        const char* face;
        BYTE charset;
        // A character of the charset that the chosen face must be able to draw. Zero skips both
        // this check and the one of the reported charset.
        char32_t probe;
        const char* used;
    };
    // A face that shows the charset is kept; otherwise the face the program
    // names for the charset draws it, whatever else is installed.
    const Case cases[] = {
        {"Arial", GREEK_CHARSET, 0x03A9, "Liberation Sans"},
        {"Courier New", RUSSIAN_CHARSET, 0x0416, "Liberation Mono"},
        {"Fretwick", GREEK_CHARSET, 0x03A9, "Liberation Sans"},
        {"Tremola", EASTEUROPE_CHARSET, 0x0151, "Liberation Sans"},
        {"Times New Roman", BALTIC_CHARSET, 0x0173, "Liberation Serif"},
        {"Arial", TURKISH_CHARSET, 0x011F, "Liberation Sans"},
        {"Arial", VIETNAMESE_CHARSET, 0x01B0, "DejaVu Sans"},
        {"Times New Roman", HEBREW_CHARSET, 0x05D0, "DejaVu Sans"},
        {"Arial", ARABIC_CHARSET, 0x0627, "DejaVu Sans"},
        {"Arial", THAI_CHARSET, 0x0E01, "Loma"},
        {"MS Shell Dlg", SHIFTJIS_CHARSET, 0x3042, "WenQuanYi Micro Hei"},
        {"Arial", HANGUL_CHARSET, 0xAC00, "WenQuanYi Micro Hei"},
        {"Arial", GB2312_CHARSET, 0x56FD, "WenQuanYi Micro Hei"},
        {"Arial", CHINESEBIG5_CHARSET, 0x570B, "WenQuanYi Micro Hei"},
        {"Tremola", ANSI_CHARSET, 0, "Tremola"},
        {"Tremola", DEFAULT_CHARSET, 0, "Tremola"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.face << " " << static_cast<int>(c.charset));
        const fe::Face* face = fe::Resolve(Logical(c.face, FW_NORMAL, false, c.charset), -20);
        ASSERT_NE(nullptr, face);
        EXPECT_EQ(c.used, fe::FaceName(face));
        if (c.probe)
        {
            // Glyph 0 is the font's missing-character glyph, so any other index means the face
            // really covers the character.
            EXPECT_NE(0u, fe::GlyphIndex(face, c.probe)) << fe::FaceName(face);
            EXPECT_EQ(c.charset, fe::TextMetricsA(face).tmCharSet);
        }
    }
}

// A named face whose package is gone: said once, by name, and the text is
// drawn with the program's Latin face. Run in a fresh process, whose font
// set lacks the CJK face.
TEST(FontEngineMissingFace, IsReportedOnceAndTheLatinFaceDraws)
{
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // no font set loaded by earlier tests is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string packages = std::string(VELMORA_BINARY_DIR) + "/fontconfig/packages";
    // The child links one Latin font into a temporary folder and points FONTCONFIG_FILE at it
    // before the first Resolve, so that the font setup sees only this folder. Its exit code names
    // the step that failed: 2 for the folder, 3 for the link, 4 for the configuration, 1 for a
    // wrong result. The parent also matches the message on stderr.
    EXPECT_EXIT(
        {
            char folder[] = "/tmp/velmora-fonts-XXXXXX";
            if (!mkdtemp(folder))
                std::exit(2);
            const std::string dir = folder;
            if (symlink((packages + "/LiberationSans-Regular.ttf").c_str(),
                        (dir + "/LiberationSans-Regular.ttf").c_str()) != 0)
                std::exit(3);
            FILE* conf = std::fopen((dir + "/fonts.conf").c_str(), "w");
            if (!conf)
                std::exit(4);
            std::fprintf(conf, "<fontconfig><dir>%s</dir></fontconfig>\n", dir.c_str());
            std::fclose(conf);
            setenv("FONTCONFIG_FILE", (dir + "/fonts.conf").c_str(), 1);
            bool latin = true;
            for (double height : {-20.0, -30.0})
            {
                // Two heights make two separate lookups that both want the absent face. The list
                // from MissingFaces must still hold its name once; the match on stderr alone would
                // not show a repeated message.
                const fe::Face* face =
                    fe::Resolve(Logical("Arial", FW_NORMAL, false, SHIFTJIS_CHARSET), height);
                latin = latin && face && fe::FaceName(face) == "Liberation Sans";
            }
            const std::vector<std::string> missing = fe::MissingFaces();
            std::filesystem::remove_all(dir);
            std::exit(latin && missing == std::vector<std::string>{"WenQuanYi Micro Hei"} ? 0 : 1);
        },
        testing::ExitedWithCode(0), "the font \"WenQuanYi Micro Hei\" is not installed");
}

TEST_F(FontEngine, AddedFontFilesKeepEarlierFacesValid)
{
    // Taken before any file is added, so that the checks at the end can show this pointer outlives
    // the changes to the font set.
    const fe::Face* before = fe::Resolve(Logical("Fretwick"), -30);
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(0, fe::AddFontFile(std::string(VELMORA_SOURCE_DIR) + "/resources/fonts/tremola.tsv"))
        << "not a font";
    EXPECT_EQ(0, fe::AddFontFile("/no/such/file.ttf"));
    // The return value counts what was added: 0 for a file that is no font or does not exist, 1
    // here. This font already lies in the fixture's folder, so the same family is added a second
    // time.
    EXPECT_EQ(1, fe::AddFontFile(std::string(VELMORA_BINARY_DIR) + "/fonts/Fretwick.ttf"));
    const fe::Face* after = fe::Resolve(Logical("Fretwick"), -30);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ("Fretwick", fe::FaceName(after));
    EXPECT_EQ("Fretwick", fe::FaceName(before)) << "a face handed out stays usable";
    EXPECT_NEAR(fe::Advance(before, 0xF023), fe::Advance(after, 0xF023), 1e-9);
}

TEST_F(FontEngine, OutlinesAreClosedContoursInsideTheBlackBox)
{
    const fe::Face* face = fe::Resolve(Logical("Arial"), -100);
    // The flag selects the curve kind: quadratic splines when false, cubic ones when true. Lines
    // may occur in both.
    for (bool bezier : {false, true})
    {
        SCOPED_TRACE(bezier);
        fe::Outline outline;
        ASSERT_TRUE(fe::GlyphOutline(face, U'O', outline, bezier));
        EXPECT_EQ(2u, outline.size()) << "the O has an outer and an inner contour";
        fe::GlyphBox box;
        ASSERT_TRUE(fe::GlyphMetrics(face, U'O', box));
        for (const fe::OutlineContour& contour : outline)
        {
            ASSERT_FALSE(contour.curves.empty());
            // A contour stores its start apart from its curves, so it is closed when the last
            // point of its last curve returns to that start.
            const fe::OutlinePoint& last = contour.curves.back().points.back();
            EXPECT_NEAR(contour.start.x, last.x, 1e-9);
            EXPECT_NEAR(contour.start.y, last.y, 1e-9);
            for (const fe::OutlineCurve& curve : contour.curves)
            {
                EXPECT_TRUE(curve.type == TT_PRIM_LINE ||
                            curve.type == (bezier ? TT_PRIM_CSPLINE : TT_PRIM_QSPLINE));
                for (const fe::OutlinePoint& p : curve.points)
                {
                    // originY is the top edge and y points up, so the bottom is originY -
                    // blackBoxY. The points include control points, which need not lie on the
                    // curve itself; one pixel of slack is allowed on each side.
                    EXPECT_GE(p.x, box.originX - 1);
                    EXPECT_LE(p.x, box.originX + box.blackBoxX + 1);
                    EXPECT_LE(p.y, box.originY + 1);
                    EXPECT_GE(p.y, box.originY - box.blackBoxY - 1);
                }
            }
        }
        // The buffer form: polygon headers whose sizes add up to the whole.
        const std::vector<BYTE> buffer = fe::OutlineBuffer(outline);
        size_t offset = 0;
        int polygons = 0;
        while (offset + sizeof(TTPOLYGONHEADER) <= buffer.size())
        {
            TTPOLYGONHEADER header;
            // Copied out because a position in a byte buffer need not be aligned for the struct.
            std::memcpy(&header, buffer.data() + offset, sizeof header);
            EXPECT_EQ(TT_POLYGON_TYPE, header.dwType);
            // cb counts the header and its curves, so it must exceed the header's own size. The
            // check has to stop the test: with a cb of 0 the offset would not move and the loop
            // would not end.
            ASSERT_GT(header.cb, sizeof header);
            offset += header.cb;
            ++polygons;
        }
        // The loop also ends when fewer bytes than a header remain, so only this comparison
        // catches stray bytes at the end or a size that runs past it.
        EXPECT_EQ(buffer.size(), offset);
        EXPECT_EQ(2, polygons);
    }
    fe::GlyphBox space;
    // A blank glyph is a success, not a failure: it has no ink but still moves the pen.
    ASSERT_TRUE(fe::GlyphMetrics(face, U' ', space));
    EXPECT_TRUE(space.empty);
    EXPECT_GT(space.advanceX, 0);
}

TEST_F(FontEngine, CairoFontMatchesTheEngineAdvances)
{
    const fe::Face* face = fe::Resolve(Logical("Times New Roman"), -37.5);
    cairo_scaled_font_t* font = fe::CairoScaledFont(face);
    ASSERT_NE(nullptr, font);
    // cairo reports failure through an object in an error state, so a pointer that is not null
    // proves nothing by itself.
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_scaled_font_status(font));
    for (char32_t ch : std::u32string(U"Wgm"))
    {
        SCOPED_TRACE(static_cast<unsigned>(ch));
        // cairo takes glyph indices, not characters, so the engine's own mapping supplies the
        // index. Position 0, 0 leaves the extents relative to the origin.
        cairo_glyph_t glyph{fe::GlyphIndex(face, ch), 0, 0};
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(font, &glyph, 1, &ext);
        EXPECT_NEAR(fe::Advance(face, ch), ext.x_advance, 0.02);
        fe::GlyphBox box;
        ASSERT_TRUE(fe::GlyphMetrics(face, ch, box));
        EXPECT_NEAR(box.blackBoxY, ext.height, 0.1);
    }
}

namespace
{
struct Listed
{
    std::string face;
    BYTE charset;
    LONG weight;
    bool italic;
};

// Enumeration callback that copies each entry into the vector whose address travels in param.
// Returning 1 asks for the next entry. It only appends, so a caller that reuses the vector must
// clear it first.
int Collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM param)
{
    auto* out = reinterpret_cast<std::vector<Listed>*>(param);
    EXPECT_EQ(TRUETYPE_FONTTYPE, type);
    EXPECT_EQ(lf->lfCharSet, tm->tmCharSet);
    out->push_back({lf->lfFaceName, lf->lfCharSet, lf->lfWeight, lf->lfItalic != 0});
    return 1;
}

// Counts its calls through param and returns 0, which must end the enumeration after the first
// entry.
int StopAtFirst(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM param)
{
    ++*reinterpret_cast<int*>(param);
    return 0;
}

bool Has(const std::vector<Listed>& list, const std::string& face, BYTE charset)
{
    for (const Listed& l : list)
        if (l.face == face && l.charset == charset)
            return true;
    return false;
}
} // namespace

TEST_F(FontEngine, EnumerationListsFamiliesWithTheProgramsOwn)
{
    LOGFONTA all;
    all.lfCharSet = DEFAULT_CHARSET;
    std::vector<Listed> listed;
    // The result is the callback's last return value, so a full run gives 1 and a run cut short by
    // StopAtFirst gives 0.
    EXPECT_EQ(1, fe::EnumFamilies(all, Collect, reinterpret_cast<LPARAM>(&listed)));
    EXPECT_TRUE(Has(listed, "Tremola", SYMBOL_CHARSET));
    EXPECT_TRUE(Has(listed, "Fretwick", SYMBOL_CHARSET));
    EXPECT_TRUE(Has(listed, "Liberation Sans", ANSI_CHARSET));
    EXPECT_TRUE(Has(listed, "DejaVu Sans", RUSSIAN_CHARSET));
    // A symbol font must be listed under its own charset only, not as a font for ordinary text.
    EXPECT_FALSE(Has(listed, "Tremola", ANSI_CHARSET));

    LOGFONTA one;
    one.lfCharSet = ANSI_CHARSET;
    // The lower-case request must match, while the entries carry the family's own spelling. Naming
    // a family lists its styles, so both regular and bold italic have to turn up.
    std::strcpy(one.lfFaceName, "liberation sans");
    listed.clear();
    fe::EnumFamilies(one, Collect, reinterpret_cast<LPARAM>(&listed));
    bool regular = false, boldItalic = false;
    for (const Listed& l : listed)
    {
        EXPECT_EQ("Liberation Sans", l.face);
        EXPECT_EQ(ANSI_CHARSET, l.charset);
        regular = regular || (l.weight == FW_NORMAL && !l.italic);
        boldItalic = boldItalic || (l.weight == FW_BOLD && l.italic);
    }
    EXPECT_TRUE(regular);
    EXPECT_TRUE(boldItalic);

    int calls = 0;
    EXPECT_EQ(0, fe::EnumFamilies(all, StopAtFirst, reinterpret_cast<LPARAM>(&calls)));
    EXPECT_EQ(1, calls);

    std::strcpy(one.lfFaceName, "No Such Face At All");
    listed.clear();
    // Unlike Resolve, enumeration offers no substitute for an unknown name. The callback is not
    // called, and the result is still 1.
    EXPECT_EQ(1, fe::EnumFamilies(one, Collect, reinterpret_cast<LPARAM>(&listed)));
    EXPECT_TRUE(listed.empty());
}

TEST(FontEngineLogFont, ConvertsBetweenAnsiAndWideForms)
{
    LOGFONTA a;
    a.lfHeight = -512;
    a.lfWeight = FW_BOLD;
    a.lfCharSet = SYMBOL_CHARSET;
    // The name is text even though the charset is SYMBOL_CHARSET: byte 0xE9 must become U+00E9,
    // not U+F0E9 as it would in text drawn with a symbol font.
    std::strcpy(a.lfFaceName, "Caf\xE9");
    const LOGFONTW w = fe::ToLogFontW(a);
    EXPECT_EQ(-512, w.lfHeight);
    EXPECT_EQ(SYMBOL_CHARSET, w.lfCharSet);
    EXPECT_EQ(std::u16string(u"Caf\u00E9"), std::u16string(w.lfFaceName));
    // Converting back must restore the same name bytes and weight, so the round trip loses nothing
    // for this name.
    const LOGFONTA back = fe::ToLogFontA(w);
    EXPECT_STREQ(a.lfFaceName, back.lfFaceName);
    EXPECT_EQ(FW_BOLD, back.lfWeight);
}
