/*
 * Checks the built Tremola and Fretwick symbol fonts against their tab-separated tables and, for
 * Tremola, against the Bravura outlines. ReadTable turns a table into Rows; the tests walk these
 * and ask the font engine, through the face that Music resolves, or FreeType, through FtFace, what
 * each code holds. Table codes are single bytes, and the fonts map them at 0xF000 plus the code.
 * The suite setup has to name the font folder and open the shared FreeType library before a test
 * resolves or loads a face.
 */
#include "fontengine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace font_music_test
{

using namespace win;
namespace fe = win::fontengine;

namespace
{

constexpr double kEm = 2048;           // units per em of the built fonts
constexpr double kSpace = kEm / 4;     // one staff space
constexpr double kSourceScale = 2.048; // the source has 1000 units per em
const std::string kBravura =
    std::string(VELMORA_SOURCE_DIR) + "/deps/node_modules/@vexflow-fonts/bravura/bravura.otf";

// One table line. The codepoint stays as text because it is hexadecimal and is parsed only by the
// test that needs it.
struct Row
{
    int code = 0;
    std::string source;
    std::string codepoint;
    // Keys read by the tests are s, sx, dy and fit. An absent key means that no such change was
    // applied.
    std::map<std::string, double> adjust;
    std::string role;
};

// Blank lines and lines starting with '#' are skipped, and the first line left is taken as the
// header. A file that can't be opened records a failure and gives an empty list, so callers see no
// rows rather than an abort.
std::vector<Row> ReadTable(const std::string& path)
{
    std::vector<Row> rows;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    bool header = true;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        if (header)
        {
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        // getline yields no cell after a trailing tab, so a row whose role is empty counts as four
        // cells and is reported as short.
        while (std::getline(ss, cell, '\t'))
            cells.push_back(cell);
        if (cells.size() < 5)
        {
            ADD_FAILURE() << "short row: " << line;
            continue;
        }
        Row row;
        row.code = std::stoi(cells[0]);
        row.source = cells[1];
        row.codepoint = cells[2];
        std::stringstream adj(cells[3]);
        std::string item;
        while (std::getline(adj, item, ';'))
        {
            // "s=0.5;fit" gives s = 0.5 and fit = 1.0: without '=', eq is npos, substr takes the
            // whole item as the key, and the value defaults to 1. An empty cell adds no keys.
            const auto eq = item.find('=');
            row.adjust[item.substr(0, eq)] =
                eq == std::string::npos ? 1.0 : std::stod(item.substr(eq + 1));
        }
        row.role = cells[4];
        rows.push_back(row);
    }
    return rows;
}

struct Box
{
    double xMin, yMin, xMax, yMax;
};

// Owns one FreeType face. It has to be destroyed before the library is closed, which holds here
// because tests keep it as a local and the library lives as long as the suite. After a failed load
// get() returns null, and that must be checked before BoxOf is called.
class FtFace
{
  public:
    FtFace(FT_Library lib, const std::string& path)
    {
        if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0)
            face_ = nullptr;
    }
    ~FtFace()
    {
        if (face_)
            FT_Done_Face(face_);
    }
    FT_Face get() const { return face_; }
    // Ink box in font units of the glyph the character maps to; false when none.
    bool BoxOf(FT_ULong ch, Box& box) const
    {
        // The lookup goes through the face's active charmap, so SelectSymbol must have run first
        // for a symbol font. Index 0 is the missing glyph.
        const FT_UInt gi = FT_Get_Char_Index(face_, ch);
        // FT_LOAD_NO_SCALE keeps the outline in font units, so no pixel size has to be set. A
        // glyph without points, such as a space, has no ink to measure.
        if (gi == 0 || FT_Load_Glyph(face_, gi, FT_LOAD_NO_SCALE) != 0 ||
            face_->glyph->outline.n_points == 0)
            return false;
        FT_BBox bb;
        // This box follows the curves themselves. A control box could be larger, because control
        // points may lie outside the ink.
        FT_Outline_Get_BBox(&face_->glyph->outline, &bb);
        box = {double(bb.xMin), double(bb.yMin), double(bb.xMax), double(bb.yMax)};
        return true;
    }

  private:
    FT_Face face_ = nullptr;
};

class MusicFonts : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        fe::SetFontFolder(std::string(VELMORA_BINARY_DIR) + "/fonts");
        FT_Init_FreeType(&lib_);
    }
    static void TearDownTestSuite() { FT_Done_FreeType(lib_); }

    // Activates the Microsoft symbol charmap (platform 3, encoding 0), where codes sit at 0xF000
    // and up. A face without one keeps its current charmap; null comes back only when the face
    // failed to load.
    static FT_Face SelectSymbol(const FtFace& f)
    {
        for (int i = 0; f.get() && i < f.get()->num_charmaps; ++i)
            if (f.get()->charmaps[i]->platform_id == 3 && f.get()->charmaps[i]->encoding_id == 0)
                FT_Set_Charmap(f.get(), f.get()->charmaps[i]);
        return f.get();
    }

    // Shared by the suite: opened before the first test and closed after the last.
    static FT_Library lib_;
};
FT_Library MusicFonts::lib_ = nullptr;

// A negative height asks for the em size, as in LOGFONT. At the default of 512 a staff space, a
// quarter em, is 128 units and the four spaces of a staff are 512, which the limits in the tests
// below build on.
const fe::Face* Music(const char* face, double height = -512)
{
    LOGFONTW lf;
    for (size_t i = 0; face[i]; ++i)
        lf.lfFaceName[i] = static_cast<WCHAR>(face[i]);
    lf.lfCharSet = SYMBOL_CHARSET;
    lf.lfWeight = FW_NORMAL;
    return fe::Resolve(lf, height);
}

} // namespace

TEST_F(MusicFonts, AreRegisteredForTheProcessAsSymbolFonts)
{
    EXPECT_TRUE(fe::MusicFontsRegistered());
    for (const char* name : {"Tremola", "Fretwick"})
    {
        SCOPED_TRACE(name);
        const fe::Face* face = Music(name);
        ASSERT_NE(nullptr, face);
        EXPECT_EQ(name, fe::FaceName(face));
        EXPECT_TRUE(fe::GetMetrics(face).symbol);
        EXPECT_EQ(SYMBOL_CHARSET, fe::TextMetricsA(face).tmCharSet);
        // A face of the same name found anywhere but in the build's folder fails here.
        EXPECT_EQ(std::string(VELMORA_BINARY_DIR) + "/fonts/" + name + ".ttf", fe::FilePath(face));
    }
}

TEST_F(MusicFonts, EveryTableCodeHasInkAndNothingElseIsMapped)
{
    const struct
    {
        const char* face;
        std::string table;
    } fonts[] = {{"Tremola", std::string(VELMORA_SOURCE_DIR) + "/resources/fonts/tremola.tsv"},
                 {"Fretwick", std::string(VELMORA_SOURCE_DIR) + "/resources/fonts/fretwick.tsv"}};
    for (const auto& font : fonts)
    {
        SCOPED_TRACE(font.face);
        const fe::Face* face = Music(font.face);
        ASSERT_NE(nullptr, face);
        const std::vector<Row> rows = ReadTable(font.table);
        ASSERT_FALSE(rows.empty());
        std::set<int> codes;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.code);
            codes.insert(row.code);
            // Goes from the raw byte to a character the way text drawing would have to, so the
            // byte decoding for symbol fonts is tested along with the mapping.
            const std::u32string text =
                fe::DecodeBytes(face, std::string(1, static_cast<char>(row.code)));
            ASSERT_EQ(1u, text.size());
            EXPECT_NE(0u, fe::GlyphIndex(face, text[0]));
            fe::GlyphBox box;
            ASSERT_TRUE(fe::GlyphMetrics(face, text[0], box));
            EXPECT_FALSE(box.empty);
            EXPECT_GT(box.blackBoxX * box.blackBoxY, 0);
            EXPECT_GT(box.advanceX, 0);
        }
        // Starts at 33, so a space or control code may be mapped without having a row.
        for (int code = 33; code < 256; ++code)
            if (!codes.count(code))
            {
                EXPECT_EQ(0u, fe::GlyphIndex(face, 0xF000 + code)) << "unlisted code " << code;
            }
    }
}

TEST_F(MusicFonts, EveryCodeTheProgramDrawsIsInTheTable)
{
    std::set<int> needed = {37,  40,  41,  42,  47,  184, 185, 233, 234,
                            235, 237, 238, 240, 241, 243, 244, 248, 249};
    // Both ends of each range are included. The check runs one way: a needed code without a row
    // fails, while additional rows in the table are accepted.
    const std::pair<int, int> ranges[] = {{48, 67},   {69, 85},   {87, 90},   {110, 114},
                                          {119, 123}, {128, 181}, {188, 232}, {251, 255}};
    for (const auto& [first, last] : ranges)
        for (int c = first; c <= last; ++c)
            needed.insert(c);
    needed.erase(68); // not a clef code: 58 + code stops at 67
    for (int c = 182; c <= 183; ++c)
        needed.erase(c);
    std::set<int> listed;
    for (const Row& row : ReadTable(std::string(VELMORA_SOURCE_DIR) + "/resources/fonts/tremola.tsv"))
        listed.insert(row.code);
    for (int code : needed)
        EXPECT_TRUE(listed.count(code)) << "code " << code << " has no row";
}

TEST_F(MusicFonts, EachCodeHoldsTheSourceGlyphItsRowNames)
{
    FtFace bravura(lib_, kBravura);
    FtFace tremola(lib_, std::string(VELMORA_BINARY_DIR) + "/fonts/Tremola.ttf");
    ASSERT_NE(nullptr, bravura.get());
    ASSERT_NE(nullptr, SelectSymbol(tremola));
    int compared = 0;
    for (const Row& row : ReadTable(std::string(VELMORA_SOURCE_DIR) + "/resources/fonts/tremola.tsv"))
    {
        // Combined and custom glyphs have no single source outline to compare with.
        if (row.source.find('+') != std::string::npos || row.source.rfind("custom:", 0) == 0)
            continue;
        SCOPED_TRACE(testing::Message() << row.code << " " << row.source);
        Box src, out;
        ASSERT_TRUE(bravura.BoxOf(std::stoul(row.codepoint, nullptr, 16), src));
        ASSERT_TRUE(tremola.BoxOf(0xF000 + row.code, out));
        const double s = row.adjust.count("s") ? row.adjust.at("s") : 1.0;
        // The horizontal factor comes on top of the overall one: s = 0.5 with sx = 2 leaves the
        // width as it was and halves the height.
        const double sx = (row.adjust.count("sx") ? row.adjust.at("sx") : 1.0) * s;
        const double dy = row.adjust.count("dy") ? row.adjust.at("dy") * kSpace : 0.0;
        // With s = 0.5 and dy = 1, a source top of 250 becomes 250 * 2.048 * 0.5 + 512 = 768. The
        // tolerance of 2 font units leaves room for rounding to whole units.
        EXPECT_NEAR(src.yMin * kSourceScale * s + dy, out.yMin, 2.0);
        EXPECT_NEAR(src.yMax * kSourceScale * s + dy, out.yMax, 2.0);
        // fit sets the final width outright, replacing s and sx. It is given for an em of 512,
        // hence the factor 2048 / 512 = 4: a fit of 172 means 688 font units.
        const double width = row.adjust.count("fit") ? row.adjust.at("fit") * 4
                                                     : (src.xMax - src.xMin) * kSourceScale * sx;
        EXPECT_NEAR(width, out.xMax - out.xMin, 2.0);
        ++compared;
    }
    // Without this, a table in which each row was skipped would pass.
    EXPECT_GT(compared, 0);
}

TEST_F(MusicFonts, RolesTheProgramReliesOn)
{
    const struct
    {
        int code;
        const char* source;
    } roles[] = {{58, "gClef"},
                 {61, "fClef"},
                 {60, "cClef"},
                 {69, "noteheadDoubleWhole"},
                 {70, "noteheadWhole"},
                 {71, "noteheadHalf"},
                 {72, "noteheadBlack"},
                 {185, "repeatDot"},
                 {218, "accidentalSharp"},
                 {219, "accidentalDoubleSharp"},
                 {220, "accidentalFlat"},
                 {221, "accidentalDoubleFlat"},
                 {222, "accidentalNatural"},
                 {139, "augmentationDot"},
                 {133, "rest8th"},
                 {134, "restQuarter"},
                 {114, "flag8thUp"},
                 {123, "flag8thDown"}};
    std::map<int, Row> byCode;
    for (const Row& row : ReadTable(std::string(VELMORA_SOURCE_DIR) + "/resources/fonts/tremola.tsv"))
        byCode[row.code] = row;
    for (const auto& role : roles)
    {
        SCOPED_TRACE(role.code);
        ASSERT_TRUE(byCode.count(role.code));
        EXPECT_EQ(role.source, byCode[role.code].source);
    }
    // Clefs stand on the bottom staff line (the baseline): the G clef's curl
    // is around the second line, the F clef's dots around the fourth.
    const fe::Face* face = Music("Tremola");
    // originY is the top of the ink above the baseline, so originY - blackBoxY is its bottom,
    // negative when the ink goes below. The tolerance of 64 for the F clef is half a staff space.
    fe::GlyphBox g, f;
    ASSERT_TRUE(fe::GlyphMetrics(face, 0xF000 + 58, g));
    ASSERT_TRUE(fe::GlyphMetrics(face, 0xF000 + 61, f));
    EXPECT_LT(g.originY - g.blackBoxY, 0) << "G clef reaches below the staff";
    EXPECT_GT(g.originY, 512) << "and above it";
    EXPECT_GT(f.originY - f.blackBoxY, 0) << "F clef starts above the bottom line";
    EXPECT_NEAR(512, f.originY, 64) << "and reaches the top line";
}

TEST_F(MusicFonts, NoteHeadWidthsAtTheProgramsSizes)
{
    struct Case
    {
        double height; // normal, petite and grace music fonts
        double blackAdvance;
    };
    // Advances must scale in proportion and stay unrounded: 172 * 384 / 512 = 129, but 172 * 332 /
    // 512 = 111.53125, which the 1e-9 tolerance would not accept as 112.
    const Case cases[] = {{-512, 172}, {-384, 129}, {-332, 172 * 332.0 / 512}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        const fe::Face* face = Music("Tremola", c.height);
        ASSERT_NE(nullptr, face);
        EXPECT_NEAR(c.blackAdvance, fe::Advance(face, 0xF000 + 72), 1e-9);
        fe::GlyphBox box;
        ASSERT_TRUE(fe::GlyphMetrics(face, 0xF000 + 72, box));
        EXPECT_NEAR(c.blackAdvance, box.blackBoxX, 0.01)
            << "the head fills its advance, so stems meet it";
        EXPECT_NEAR(0, box.originX, 0.01);
    }
    const fe::Face* normal = Music("Tremola");
    for (int code : {69, 70, 71})
    {
        SCOPED_TRACE(code);
        fe::GlyphBox box;
        ASSERT_TRUE(fe::GlyphMetrics(normal, 0xF000 + code, box));
        EXPECT_NEAR(box.blackBoxX, box.advanceX, 0.01);
        // 160 is one and a quarter staff spaces of 128.
        EXPECT_LT(box.blackBoxY, 160) << "a head fits in a staff space and a bit";
    }
}

} // namespace font_music_test
