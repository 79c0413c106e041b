// The rich-text control's RTF reader and writer: the forms other word
// processors write, read into runs and written back to the same runs, and
// malformed streams that must neither crash nor hang.
#include "richedit_doc.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace win;
using namespace win::detail::rich;

// A stretch of cells with the same format, flat enough to write down in a table. The defaulted
// comparison takes in every field, so one added here must also be filled by RtfRunsOf.
struct RtfRun
{
    std::u32string text;
    std::string face;
    LONG twips;
    BYTE charset;
    DWORD effects;
    COLORREF color;
    bool picture;
    bool operator==(const RtfRun&) const = default;
};

// Lets a failed comparison print readable runs. Characters outside printable ASCII appear as their
// decimal code, a paragraph mark as <13>. The stream is set back to decimal afterwards, so later
// numbers print as usual.
std::ostream& operator<<(std::ostream& os, const RtfRun& r)
{
    os << "{\"";
    for (char32_t c : r.text)
        os << (c < 0x80 && c >= 0x20 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">");
    return os << "\" " << r.face << " " << r.twips << " cs" << int(r.charset) << " fx" << std::hex
              << r.effects << " c" << r.color << std::dec << (r.picture ? " pict" : "") << "}";
}

// Joins neighbouring cells while face, size, charset, effects and colour agree. A picture always
// stands alone: it neither joins the run before it nor lets the next cell join it, so two pictures
// in a row stay two runs.
std::vector<RtfRun> RtfRunsOf(const Doc& d)
{
    std::vector<RtfRun> out;
    for (const Cell& c : d.cells)
    {
        const CharFormat& f = c.format;
        // With an automatic colour the stored value has no meaning, so it is read as 0; otherwise
        // cells that look the same could fall into different runs.
        const COLORREF color = (f.effects & CFE_AUTOCOLOR) ? 0 : f.color;
        const bool pict = c.picture != nullptr;
        if (!out.empty() && !pict && !out.back().picture && out.back().face == f.face &&
            out.back().twips == f.twips && out.back().charset == f.charset &&
            out.back().effects == f.effects && out.back().color == color)
            out.back().text.push_back(c.ch);
        else
            out.push_back(RtfRun{std::u32string(1, c.ch), f.face, f.twips, f.charset, f.effects, color, pict});
    }
    return out;
}

Doc ReadRtfText(const std::string& rtf)
{
    return ReadRtf(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size());
}

// Writes each byte as two digits, high half first, as RTF stores picture data: 40 becomes "28".
std::string RtfHexOf(const std::vector<std::uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes)
    {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// A 2 x 2 24-bit DIB, stored bottom row first: blue, white; then red, green.
std::vector<std::uint8_t> RtfSmallDib()
{
    std::vector<std::uint8_t> d(40, 0);
    // Stores a number with its lowest byte first, as DIB headers need it whatever the machine's
    // own order.
    auto put32 = [&](size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The header has its own size at 0, the width at 4, the height at 8, the planes at 12 and the
    // bits per pixel at 14. The malformed cases patch bytes by these offsets.
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    d[12] = 1;
    d[14] = 24;
    // Two pixels of three bytes make 6, padded to 8 because DIB rows end on a multiple of four.
    // Each pixel is stored blue, green, red.
    const std::uint8_t rows[2][8] = {{255, 0, 0, 255, 255, 255, 0, 0}, {0, 0, 255, 0, 255, 0, 0, 0}};
    for (const auto& row : rows)
        d.insert(d.end(), row, row + 8);
    return d;
}

// Encodes a plain one-colour image in memory, so the tests need no picture file.
std::vector<std::uint8_t> RtfSmallPng(int w, int h)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0.5, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<std::uint8_t> bytes;
    // The encoder may hand over its output in several pieces, so the callback appends each one to
    // the vector passed as closure.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length)
        {
            auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

// The effects of text without an explicit colour; a run coloured by \cf1 lacks this bit.
constexpr DWORD kRtfAuto = CFE_AUTOCOLOR;

// An RTF text with what must be read from it: its runs, and one format for each paragraph. The
// \par that closes the last paragraph adds neither a character nor a paragraph.
struct RtfFixture
{
    const char* name;
    std::string rtf;
    std::vector<RtfRun> runs;
    std::vector<ParaFormat> paras;
};

// Built on each call because two of the texts embed freshly made picture data. Sizes follow from
// \fs in half points, so \fs22 is 220 twips and \fs23 is 230; \plain goes back to 240 twips and to
// the font named by \deff.
std::vector<RtfFixture> RtfFixtures()
{
    const std::string dib = RtfHexOf(RtfSmallDib());
    const std::string png = RtfHexOf(RtfSmallPng(3, 2));
    return {
        {"ANSI with hex escapes, two fonts, a colour table, centred",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
         "{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}}\r\n"
         "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
         "{\\*\\generator Some Writer 10.0}\\viewkind4\\uc1 \r\n"
         "\\pard\\sa200\\sl276\\slmult1\\qc\\f0\\fs22\\lang9 Caf\\'e9 \\b bold\\b0  \\cf1\\i red\\cf0\\i0\\par\r\n"
         "\\pard\\f1\\fs24\\ul under\\ulnone\\par\r\n}\r\n",
         {{U"Caf\u00e9 ", "Arial", 220, 0, kRtfAuto, 0, false},
          {U"bold", "Arial", 220, 0, kRtfAuto | CFE_BOLD, 0, false},
          {U" ", "Arial", 220, 0, kRtfAuto, 0, false},
          {U"red", "Arial", 220, 0, CFE_ITALIC, RGB(255, 0, 0), false},
          {U"\r", "Arial", 220, 0, kRtfAuto, 0, false},
          {U"under", "Times New Roman", 240, 0, kRtfAuto | CFE_UNDERLINE, 0, false}},
         {{PFA_CENTER, 0}, {PFA_LEFT, 0}}},
        {"Unicode escapes with fallbacks, a surrogate pair, 11.5 points",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\\uc1\\pard\\f0\\fs23 "
         "\\u8364?uro \\u20320?\\u-10179?\\u-8694? {\\uc2\\u945\\'61\\'62}z\\par}",
         {{U"\u20acuro \u4f60\U0001F60A \u03b1z", "Calibri", 230, 0, kRtfAuto, 0, false}},
         {{PFA_LEFT, 0}}},
        {"Double-byte and symbol charsets",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}{\\f1\\fnil\\fcharset2 Symbol;}}"
         "\\f0\\fs20 \\'82\\'a0\\'82\\'a2\\f1 \\'61\\par}",
         {{U"\u3042\u3044", "MS Mincho", 200, 128, kRtfAuto, 0, false},
          {U"\uf061", "Symbol", 200, 2, kRtfAuto, 0, false}},
         {{PFA_LEFT, 0}}},
        {"An object keeps its result picture",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 a{\\object\\objemb{\\*\\objclass Paint.Picture}"
         "\\objw100\\objh100{\\*\\objdata 01050000020000000b0000005061}{\\result {\\pict\\dibitmap0"
         "\\picwgoal300\\pichgoal300 " + dib + "}}}b\\par}",
         {{U"a", "Arial", 200, 0, kRtfAuto, 0, false},
          {U"\ufffc", "Arial", 200, 0, kRtfAuto, 0, true},
          {U"b", "Arial", 200, 0, kRtfAuto, 0, false}},
         {{PFA_LEFT, 0}}},
        {"An object without a result is dropped",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 a{\\object\\objemb{\\*\\objclass Word.Document}"
         "{\\*\\objdata 0105000002}text inside}b\\par}",
         {{U"ab", "Arial", 200, 0, kRtfAuto, 0, false}},
         {{PFA_LEFT, 0}}},
        {"A PNG picture in a shape group, a bullet list, right alignment",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 {\\*\\shppict{\\pict\\pngblip\\picw3\\pich2 " + png +
             "}}{\\nonshppict{\\pict\\wmetafile8 0102}}\\par"
             "\\pard{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-200\\li200 item\\par"
             "\\pard\\qr end\\par}",
         {{U"\ufffc", "Arial", 200, 0, kRtfAuto, 0, true},
          {U"\ritem\rend", "Arial", 200, 0, kRtfAuto, 0, false}},
         {{PFA_LEFT, 0}, {PFA_LEFT, PFN_BULLET}, {PFA_RIGHT, 0}}},
        {"Protected text, strike, plain and default font",
         "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\fs18 x{\\protect y}\\strike z\\plain w}",
         {{U"x", "Courier New", 180, 0, kRtfAuto, 0, false},
          {U"y", "Courier New", 180, 0, kRtfAuto | CFE_PROTECTED, 0, false},
          {U"z", "Courier New", 180, 0, kRtfAuto | CFE_STRIKEOUT, 0, false},
          {U"w", "Courier New", 240, 0, kRtfAuto, 0, false}},
         {{PFA_LEFT, 0}}},
    };
}

// Reads each text, writes it and reads that again. The RTF itself may differ from the input, so
// runs and paragraphs are compared instead of strings.
TEST(RichEditRtf, FixturesReadIntoTheirRunsAndWriteBackTheSame)
{
    for (const RtfFixture& f : RtfFixtures())
    {
        SCOPED_TRACE(f.name);
        const Doc doc = ReadRtfText(f.rtf);
        EXPECT_EQ(RtfRunsOf(doc), f.runs);
        EXPECT_EQ(doc.paras, f.paras);
        const std::string written = WriteRtf(doc);
        SCOPED_TRACE(written);
        const Doc again = ReadRtfText(written);
        EXPECT_EQ(RtfRunsOf(again), f.runs);
        EXPECT_EQ(again.paras, f.paras);
        // Of an embedded object just the result picture is kept, so the writer has no object to
        // write.
        EXPECT_EQ(written.find("\\object"), std::string::npos);
        // Pictures come back with the same bytes.
        for (size_t i = 0; i < doc.cells.size() && i < again.cells.size(); ++i)
            if (doc.cells[i].picture && again.cells[i].picture)
            {
                EXPECT_EQ(doc.cells[i].picture->data, again.cells[i].picture->data);
                EXPECT_EQ(doc.cells[i].picture->goalWidth, again.cells[i].picture->goalWidth);
            }
    }
}

TEST(RichEditRtf, PicturesKeepTheirSizeAndPixels)
{
    const Doc doc = ReadRtfText("{\\rtf1{\\pict\\dibitmap0\\picwgoal300\\pichgoal150 " + RtfHexOf(RtfSmallDib()) + "}}");
    // These two stop the test on failure, since the picture is dereferenced next.
    ASSERT_EQ(doc.cells.size(), 1u);
    ASSERT_NE(doc.cells[0].picture, nullptr);
    const Picture& p = *doc.cells[0].picture;
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 2);
    // The goal is the size to show, in twips, and stays apart from the 2 by 2 pixels of the data;
    // unequal numbers would reveal a swap of width and height.
    EXPECT_EQ(p.goalWidth, 300);
    EXPECT_EQ(p.goalHeight, 150);
    std::vector<std::uint32_t> pixels;
    // Decoding turns the stored rows the right way up and gives opaque pixels with red above green
    // above blue, so red is 0xFFFF0000.
    ASSERT_TRUE(DecodePicture(p, &pixels));
    // Top row first: red, green; then blue, white.
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
}

// A damaged stream with the text that must survive it. The defect serves only to name the case in
// a failure.
struct MalformedRtf
{
    const char* defect;
    std::string rtf;
    std::u32string text;
};

// Damage should cost no more than the escape, picture or group it sits in, with the text around it
// kept. A binary length past the end is the exception, as it takes in all that follows.
TEST(RichEditRtf, MalformedStreamsKeepWhatCanBeRead)
{
    // None of the 200000 braces is closed, so the text must be reached without a level being
    // stored for each.
    const std::string deep = "{\\rtf1 " + std::string(200000, '{') + "deep";
    std::vector<std::uint8_t> hugePng = RtfSmallPng(1, 1);
    // The 8-byte signature and the length and type of the first chunk take 16 bytes, so this is
    // the top byte of the big-endian width, which becomes 0x7F000001.
    hugePng[16] = 0x7F; // width 2^30 and more
    std::vector<std::uint8_t> hugeDib = RtfSmallDib();
    // The top byte of the little-endian width at 4 to 7, which becomes 0x40000002.
    hugeDib[7] = 0x40;
    std::vector<std::uint8_t> minusDib = RtfSmallDib();
    // The height becomes -2^31. A negative height means rows stored top first, but this one has no
    // positive counterpart in 32 bits, so simply negating it would overflow.
    minusDib[8] = minusDib[9] = minusDib[10] = 0;
    minusDib[11] = 0x80; // the most negative height
    const std::vector<MalformedRtf> cases = {
        {"empty", "", U""},
        {"nesting far deeper than the group stack", deep, U"deep"},
        {"unterminated groups", "{\\rtf1 {\\b abc {\\i def", U"abc def"},
        {"stray closing braces", "}}}{\\rtf1 abc}}}def", U"abcdef"},
        {"binary length past the end", "{\\rtf1 ab\\bin99999999 cd", U"ab"},
        {"binary length past the end in a picture", "{\\rtf1 ab{\\pict\\pngblip\\bin2147483647 x", U"ab"},
        {"hex escape cut short", "{\\rtf1 ab\\'4", U"ab"},
        {"bad hex escape", "{\\rtf1 a\\'zzb}", U"ab"},
        {"over-long control word", "{\\rtf1 a\\" + std::string(100000, 'x') + " b}", U"ab"},
        {"huge parameters", "{\\rtf1\\uc99999999999 a\\fs99999999999999 b\\cf-5 c}", U"abc"},
        {"colour index beyond the table", "{\\rtf1{\\colortbl;\\red1;}\\cf1000 a}", U"a"},
        {"font table without names", "{\\rtf1{\\fonttbl{\\f0;}{\\f1}{\\f}}\\f1 a}", U"a"},
        {"picture with bad data", "{\\rtf1 a{\\pict\\pngblip 0102zz03}b}", U"ab"},
        {"PNG claiming a huge size", "{\\rtf1 a{\\pict\\pngblip " + RtfHexOf(hugePng) + "}b}", U"ab"},
        {"DIB claiming a huge size", "{\\rtf1 a{\\pict\\dibitmap0 " + RtfHexOf(hugeDib) + "}b}", U"ab"},
        {"DIB with the most negative height", "{\\rtf1 a{\\pict\\dibitmap0 " + RtfHexOf(minusDib) + "}b}", U"ab"},
        {"lone surrogate", "{\\rtf1 \\u-10179?a}", U"a"},
        {"symbol at the very end", "{\\rtf1 a\\", U"a"},
    };
    for (const MalformedRtf& c : cases)
    {
        SCOPED_TRACE(c.defect);
        const Doc doc = ReadRtfText(c.rtf);
        const std::u32string text = doc.Text(0, doc.size());
        EXPECT_EQ(text, c.text);
        // Holds for every document: one paragraph more than there are marks, so even an empty text
        // has one.
        EXPECT_EQ(doc.paras.size(), 1u + std::count(text.begin(), text.end(), U'\r'));
        for (const Cell& cell : doc.cells)
        {
            // The size stays between 1 point and 1638 points, whatever number the stream names.
            EXPECT_GE(cell.format.twips, 20);
            EXPECT_LE(cell.format.twips, 32760);
        }
        // What was read writes and reads back the same.
        EXPECT_EQ(RtfRunsOf(ReadRtfText(WriteRtf(doc))), RtfRunsOf(doc));
    }
}

TEST(RichEditRtf, HugeFontSizesAreClamped)
{
    // The first number does not fit in 32 bits and must end at the upper limit instead of wrapping
    // round. \fs1 would be 10 twips and is raised to 20, while \fs23 lies inside the range and
    // stays exact at 230.
    const Doc doc = ReadRtfText("{\\rtf1\\fs99999999999 a\\fs1 b\\fs23 c}");
    ASSERT_EQ(doc.cells.size(), 3u);
    EXPECT_EQ(doc.cells[0].format.twips, 32760);
    EXPECT_EQ(doc.cells[1].format.twips, 20);
    EXPECT_EQ(doc.cells[2].format.twips, 230);
}

TEST(RichEditRtf, UnicodeRtfBecomesBytesWithEscapes)
{
    const std::u16string wide = u"{\\rtf1 caf\u00e9}";
    // The length is passed in bytes, twice the number of units. The intermediate form is not
    // checked, only that the accented letter survives the way through it.
    const std::string bytes =
        Utf16RtfToBytes(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size() * 2);
    const Doc doc = ReadRtf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(doc.Text(0, doc.size()), U"caf\u00e9");
}

TEST(RichEditRtf, EditsKeepOneParagraphFormatPerParagraph)
{
    CharFormat f;
    // The line feed becomes a paragraph mark, which gives the two paragraphs that are checked
    // next.
    Doc doc = FromText(U"ab\ncd", f, ParaFormat{PFA_CENTER, 0});
    ASSERT_EQ(doc.paras.size(), 2u);
    // Gives the second paragraph a format of its own, so that the later checks can tell which one
    // was split and which one survived.
    doc.paras[1].alignment = PFA_RIGHT;
    // Typing a paragraph mark in the first paragraph splits it in two like it.
    doc.Insert(1, FromText(U"\r", f, ParaFormat{PFA_CENTER, 0}));
    EXPECT_EQ(doc.Text(0, doc.size()), U"a\rb\rcd");
    EXPECT_EQ(doc.paras, (std::vector<ParaFormat>{{PFA_CENTER, 0}, {PFA_CENTER, 0}, {PFA_RIGHT, 0}}));
    // Removing the marks joins the paragraphs into the last one's format.
    doc.Erase(1, 4);
    // The erased range is half open, 1 up to but not including 4: the first mark, "b" and the
    // second mark.
    EXPECT_EQ(doc.Text(0, doc.size()), U"acd");
    EXPECT_EQ(doc.paras, (std::vector<ParaFormat>{{PFA_RIGHT, 0}}));
    // With no mark left, each position belongs to paragraph 0.
    EXPECT_EQ(doc.ParaOf(2), 0u);
}

} // namespace
