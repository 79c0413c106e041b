/*
 * Turns LOGFONT requests into FreeType faces found through a private fontconfig configuration, and
 * answers metrics, advances, boxes, outlines and Cairo objects for them. Resolve picks a
 * Candidate, loads, sizes and measures it, and caches the Face in the process-wide Engine; the
 * query functions then take that Face pointer. FreeType's glyph slot and the lazily filled caches
 * are shared state, so helpers named Locked expect the engine's mutex to be held. Adding a font or
 * changing the folder retires resolved faces instead of freeing them and raises a counter, so
 * holders can tell that they should resolve again.
 */
#include "fontengine.h"

#include "codepageconv.h"
#include "fontengine_internal.h"
#include "win/codepage.h"
#include "win/font_test.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace win::fontengine
{

// Oblique simulation for a face without an italic style, as a shear of the em.
constexpr double kSyntheticSlant = 0.2;

// One request resolved to a font file at one size. Resolve fills the description, scales and
// metrics once; the Cairo pointers, advances, boxes and byteGlyphs are filled later under the
// engine's mutex. Font units times scale or xscale give pixels: with upem 2048 and ppem 16, a
// height of 1024 units is 8 pixels.
struct Face
{
    std::string family;
    std::string file;
    int index = 0;
    // The request as given, except that Resolve stores the normalised weight.
    LOGFONTW lf;
    FT_Face ft = nullptr; // loaded unscaled; sizes are applied in double precision
    double upem = 1000;
    double ppem = 16;
    // Differs from ppem only when the request names a width.
    double xppem = 16;
    double scale = 0.016;  // pixels per font unit, vertical
    double xscale = 0.016; // horizontal
    // Set when the font has a Microsoft symbol charmap; character lookup, byte decoding and the
    // reported charset depend on it.
    bool symbol = false;
    bool synthItalic = false;
    bool synthBold = false;
    LONG faceWeight = FW_NORMAL;
    Metrics metrics;
    // Borrowed from Engine::cairoFaces and shared by faces of the same file, index and synthetic
    // boldness.
    cairo_font_face_t* cairoFace = nullptr;
    // Belongs to this face alone, since it carries the size and slant.
    cairo_scaled_font_t* cairoScaled = nullptr;
    // Advances in pixels by glyph index, filled as they are asked for.
    std::map<unsigned, double> advances;
    // Glyph boxes by glyph index, likewise.
    std::unordered_map<unsigned, GlyphBox> boxes;
    // Glyph index and advance of each character below 256 and of each in
    // U+F000-U+F0FF (a symbol font's bytes), once both are known.
    struct ByteGlyph
    {
        unsigned index = 0;
        double advance = 0;
        bool known = false;
    };
    // Allocated by the first character lookup in GlyphsAndAdvances. Slots 0-255 are characters
    // below 256, and slots 256-511 are U+F000-U+F0FF.
    std::unique_ptr<std::array<ByteGlyph, 512>> byteGlyphs;
};

namespace
{

// One installed face as fontconfig lists it, before any file is opened; BestStyle chooses among
// these.
struct Candidate
{
    std::string family;
    std::string file;
    int index = 0;
    int weight = 400; // OpenType scale
    bool italic = false;
    int width = FC_WIDTH_NORMAL;
};

// Everything of the request that a Face records; heights to 1/64 pixel.
using FaceKey = std::tuple<std::string, LONG, BYTE, BYTE, BYTE, BYTE, BYTE, long long, long long>;

// State shared by the whole process. Apart from the atomic generation, its members are guarded by
// the mutex.
struct Engine
{
    // Recursive, so that code holding it through detail::Mutex() can still call functions here
    // that lock it again.
    std::recursive_mutex mutex;
    // Tells that starting was attempted; ok tells whether it worked.
    bool initialised = false;
    bool ok = false;
    bool musicRegistered = false;
    std::string folder;
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::map<FaceKey, std::unique_ptr<Face>> faces;
    // Faces resolved before a font was added: still valid, no longer found.
    std::vector<std::unique_ptr<Face>> retired;
    // Keyed by file and index, then synthetic boldness. A null value records a file that could not
    // be opened or used.
    std::map<std::pair<std::string, bool>, cairo_font_face_t*> cairoFaces;
    std::map<std::string, bool> symbolFiles;
    std::vector<std::string> missing; // named faces found missing, in order
    // Counts the times resolved faces were retired.
    std::atomic<unsigned> generation{0};
};

// Lives for the whole process: faces handed out must stay valid.
Engine& TheEngine()
{
    static Engine* engine = new Engine;
    return *engine;
}

// After a font is added a name may resolve differently.
void RetireFaces(Engine& e)
{
    // Moving the owning pointer leaves the Face at its address, so pointers already handed out
    // stay good.
    for (auto& [key, face] : e.faces)
        e.retired.push_back(std::move(face));
    e.faces.clear();
    ++e.generation;
}

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters pass through untouched.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameName(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

// Stops at the terminator or at max, so a name that fills its whole array without a terminator is
// read no further than its end.
std::string WideToUtf8(const WCHAR* text, size_t max)
{
    size_t n = 0;
    while (n < max && text[n] != 0)
        ++n;
    std::u32string chars;
    codepage::FromUtf16(std::u16string_view(text, n), chars);
    std::string out;
    for (char32_t ch : chars)
        codepage::EncodeChar(CP_UTF8, ch, out);
    return out;
}

// The program's own face aliases: the faces the program's texts ask for by name.
constexpr FaceAlias kAliases[] = {
    {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Tahoma", "DejaVu Sans"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
    {"System", "DejaVu Sans"},
};

// Null means the name has no alias and is looked up as it stands. Case is ignored.
const char* AliasOf(const std::string& name)
{
    const std::string lower = Lower(name);
    for (const FaceAlias& alias : kAliases)
        if (lower == Lower(alias.name))
            return alias.family;
    return nullptr;
}

// The low two bits hold the pitch and the high four the family, and fixed pitch wins over family:
// 0x11, fixed and roman, gives the mono face, while 0x12, variable and roman, gives the serif one.
const char* FallbackFamily(const LOGFONTW& lf)
{
    const BYTE family = lf.lfPitchAndFamily & 0xF0;
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN)
        return "Liberation Mono";
    if (family == FF_ROMAN)
        return "Liberation Serif";
    return "Liberation Sans";
}

// Each row holds a charset, a character that a font for it must have, and the family to use when
// the chosen font lacks that character. A null family means the one FallbackFamily picks.
constexpr CharsetFace kCharsetFaces[] = {
    {EASTEUROPE_CHARSET, 0x0151, nullptr},
    {BALTIC_CHARSET, 0x0173, nullptr},
    {GREEK_CHARSET, 0x03A9, nullptr},
    {RUSSIAN_CHARSET, 0x0416, nullptr},
    {TURKISH_CHARSET, 0x011F, nullptr},
    {VIETNAMESE_CHARSET, 0x01B0, "DejaVu Sans"},
    {HEBREW_CHARSET, 0x05D0, "DejaVu Sans"},
    {ARABIC_CHARSET, 0x0627, "DejaVu Sans"},
    {THAI_CHARSET, 0x0E01, "Loma"},
    {SHIFTJIS_CHARSET, 0x3042, "WenQuanYi Micro Hei"},
    {HANGUL_CHARSET, 0xAC00, "WenQuanYi Micro Hei"},
    {JOHAB_CHARSET, 0xAC00, "WenQuanYi Micro Hei"},
    {GB2312_CHARSET, 0x56FD, "WenQuanYi Micro Hei"},
    {CHINESEBIG5_CHARSET, 0x570B, "WenQuanYi Micro Hei"},
};

// Null for a charset without a row, such as ANSI_CHARSET; PickCandidate then skips the coverage
// test.
const CharsetFace* FindCharsetFace(BYTE charset)
{
    for (const CharsetFace& row : kCharsetFaces)
        if (row.charset == charset)
            return &row;
    return nullptr;
}

// A named face that is not installed is said once per process, by name;
// the text is then drawn with the program's Latin face.
void ReportMissingFace(Engine& e, const std::string& family)
{
    if (std::find(e.missing.begin(), e.missing.end(), family) != e.missing.end())
        return;
    e.missing.push_back(family);
    std::fprintf(stderr, "Velmorax: the font \"%s\" is not installed; its text is drawn with the "
                         "program's Latin face.\n",
                 family.c_str());
}

std::string ExecutableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// The environment variable wins untested. Otherwise the first folder near the executable that
// holds Tremola.ttf is taken.
std::string DefaultFontFolder()
{
    if (const char* env = std::getenv("VELMORA_FONT_DIR"); env && *env)
        return env;
    const std::string exeDir = ExecutableFolder();
    for (const char* rel : {"/fonts", "/../fonts", ""})
    {
        const std::string dir = exeDir + rel;
        std::error_code ec;
        if (std::filesystem::exists(dir + "/Tremola.ttf", ec))
            return dir;
    }
    // Returned even though the font was not found there; AddMusicFonts then reports failure.
    return exeDir + "/fonts";
}

// Our own configuration: the system's font folders and caches, none of the
// system's substitution rules (the aliases above are the program's).
constexpr const char* kConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
)";

// Whether the configuration already lists the file (a font folder of its own).
bool Listed(Engine& e, const std::string& path)
{
    // A pattern holding only the file name matches the faces of that file, so a single hit is
    // enough.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    bool listed = false;
    if (pattern && objects &&
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str())))
    {
        if (FcFontSet* set = FcFontList(e.config, pattern, objects))
        {
            listed = set->nfont > 0;
            FcFontSetDestroy(set);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return listed;
}

// Registers the music fonts of the font folder for this process, unless the
// configuration lists them already; true when both are there.
bool AddMusicFonts(Engine& e)
{
    bool all = true;
    for (const char* file : {"Tremola.ttf", "Fretwick.ttf"})
    {
        std::error_code ec;
        // Resolves steps such as "/../fonts", because Listed compares the path with the names
        // fontconfig holds. A font registered twice would be listed twice.
        const std::string path = std::filesystem::weakly_canonical(e.folder + "/" + file, ec).string();
        if (ec || !std::filesystem::exists(path, ec))
            all = false;
        else if (!Listed(e, path) &&
                 !FcConfigAppFontAddFile(e.config, reinterpret_cast<const FcChar8*>(path.c_str())))
            all = false;
    }
    return all;
}

// Starts FreeType and fontconfig on the first call and repeats the recorded result afterwards. The
// caller holds the mutex.
bool InitialiseLocked(Engine& e)
{
    if (e.initialised)
        return e.ok;
    // Set before the work, so a failed start is not tried again: ok stays false and later calls
    // return it.
    e.initialised = true;
    if (FT_Init_FreeType(&e.library) != 0)
    {
        e.library = nullptr;
        return false;
    }
    e.config = FcConfigCreate();
    if (!e.config)
        return false;
    // FONTCONFIG_FILE replaces the system's folders (the tests' own font set).
    const char* file = std::getenv("FONTCONFIG_FILE");
    const bool parsed =
        file && *file
            ? FcConfigParseAndLoad(e.config, reinterpret_cast<const FcChar8*>(file), FcTrue)
            : FcConfigParseAndLoadFromMemory(e.config, reinterpret_cast<const FcChar8*>(kConfig),
                                             FcFalse);
    if (!parsed || !FcConfigBuildFonts(e.config))
        return false;
    // A folder given to SetFontFolder before the start is kept.
    if (e.folder.empty())
        e.folder = DefaultFontFolder();
    // Missing music fonts do not fail the start; they show only in the flag.
    e.musicRegistered = AddMusicFonts(e);
    e.ok = true;
    return true;
}

// Lists the installed faces of a family, or every installed face when the name is empty.
std::vector<Candidate> ListFamily(Engine& e, const std::string& family)
{
    std::vector<Candidate> out;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return out;
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = objects ? FcFontList(e.config, pattern, objects) : nullptr;
    if (set)
    {
        for (int i = 0; i < set->nfont; ++i)
        {
            FcPattern* p = set->fonts[i];
            Candidate c;
            FcChar8* s = nullptr;
            if (FcPatternGetString(p, FC_FILE, 0, &s) != FcResultMatch)
                continue;
            // The string belongs to the font set, so it is copied before the set is destroyed.
            c.file = reinterpret_cast<const char*>(s);
            // The family a program names is the style-linked one (the last name).
            for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
            {
                c.family = reinterpret_cast<const char*>(s);
                // Stops at the name that was asked for; without a match the last name read stays.
                if (!family.empty() && SameName(c.family, family))
                    break;
            }
            int v = 0;
            if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch)
                c.index = v;
            double w = FC_WEIGHT_REGULAR;
            // A weight that reads as neither a double nor an integer leaves the regular weight in
            // place.
            if (FcPatternGetDouble(p, FC_WEIGHT, 0, &w) != FcResultMatch)
            {
                if (FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch)
                    w = v;
            }
            // Fontconfig has a weight scale of its own, where regular is 80 and bold 200; these
            // become 400 and 700, comparable with lfWeight.
            c.weight = FcWeightToOpenType(static_cast<int>(w));
            // Oblique faces count as italic too.
            if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch)
                c.italic = v != FC_SLANT_ROMAN;
            double width = FC_WIDTH_NORMAL;
            if (FcPatternGetDouble(p, FC_WIDTH, 0, &width) != FcResultMatch &&
                FcPatternGetInteger(p, FC_WIDTH, 0, &v) == FcResultMatch)
                width = v;
            c.width = static_cast<int>(width);
            out.push_back(std::move(c));
        }
        FcFontSetDestroy(set);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // A fixed order makes ties in BestStyle fall the same way whatever order fontconfig lists the
    // files in.
    std::sort(out.begin(), out.end(),
              [](const Candidate& a, const Candidate& b) {
                  return std::tie(a.family, a.file, a.index) < std::tie(b.family, b.file, b.index);
              });
    return out;
}

// Scores each face by its distance from the request and returns the lowest, or null for an empty
// list. The pointer refers into the list and must not outlive it.
const Candidate* BestStyle(const std::vector<Candidate>& list, LONG weight, bool italic)
{
    const Candidate* best = nullptr;
    long bestScore = 0;
    for (const Candidate& c : list)
    {
        // Weight differences stay well under 10000, so slant outweighs weight, and width outweighs
        // both. For an upright 700, an upright 400 scores 300 and an italic 700 scores 10000; the
        // upright face wins and Resolve then thickens it.
        long score = std::labs(static_cast<long>(c.weight) - weight);
        if (c.italic != italic)
            score += 10000;
        if (c.width != FC_WIDTH_NORMAL)
            score += 100000;
        // The strict comparison keeps the earlier entry on a tie.
        if (!best || score < bestScore)
            best = &c, bestScore = score;
    }
    return best;
}

// Whether the font has a glyph for the character (cached per file).
bool Covers(Engine& e, const Candidate& c, char32_t ch)
{
    const std::string key =
        c.file + "#" + std::to_string(c.index) + "#" + std::to_string(static_cast<unsigned>(ch));
    static std::map<std::string, bool> cache;
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    bool covered = false;
    FT_Face ft = nullptr;
    // FreeType selects a Unicode charmap on opening when the font has one, so the character can be
    // looked up directly. A file that fails to open is cached as not covering.
    if (FT_New_Face(e.library, c.file.c_str(), c.index, &ft) == 0)
    {
        covered = FT_Get_Char_Index(ft, ch) != 0;
        FT_Done_Face(ft);
    }
    cache[key] = covered;
    return covered;
}

bool HasSymbolCmap(FT_Face ft)
{
    // Platform 3 with encoding 0 is the Microsoft symbol charmap, whose characters usually sit at
    // U+F000-U+F0FF.
    for (int i = 0; i < ft->num_charmaps; ++i)
        if (ft->charmaps[i]->platform_id == 3 && ft->charmaps[i]->encoding_id == 0)
            return true;
    return false;
}

// Takes the first matching charmap; without a match the one FreeType chose on opening stays.
void SelectCharmap(FT_Face ft, bool symbol)
{
    for (int i = 0; i < ft->num_charmaps; ++i)
    {
        const FT_CharMap cm = ft->charmaps[i];
        if (symbol ? (cm->platform_id == 3 && cm->encoding_id == 0)
                   : (cm->encoding == FT_ENCODING_UNICODE))
        {
            FT_Set_Charmap(ft, cm);
            return;
        }
    }
}

// The tests go from strongest to weakest: "DejaVu Sans Mono" is modern because of "mono",
// "Liberation Serif" is roman, and a name with both "sans" and "serif" is swiss.
BYTE FamilyBits(const std::string& family, bool symbol, bool fixed)
{
    if (symbol)
        return FF_DECORATIVE;
    const std::string lower = Lower(family);
    if (fixed || lower.find("mono") != std::string::npos)
        return FF_MODERN;
    if (lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos)
        return FF_ROMAN;
    return FF_SWISS;
}

// Reads the font's tables in font units and stores pixels. It uses scale, xscale, ppem, symbol and
// synthBold, so Resolve sets those and calls ApplySize first.
void ComputeMetrics(Face& f)
{
    Metrics& m = f.metrics;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_HHEA));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_POST));
    double winAscent = f.ft->ascender;
    // FreeType gives the descender as a negative number below the baseline; the descent kept here
    // is positive.
    double winDescent = -f.ft->descender;
    double lineGap = hhea ? hhea->Line_Gap : 0;
    double avgWidth = 0;
    // FreeType marks an absent OS/2 table with version 0xFFFF; the ascender and descender above
    // then stand.
    if (os2 && os2->version != 0xFFFF)
    {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
        avgWidth = os2->xAvgCharWidth;
        f.faceWeight = os2->usWeightClass ? os2->usWeightClass : FW_NORMAL;
        m.strikeoutPosition = os2->yStrikeoutPosition * f.scale;
        m.strikeoutThickness = os2->yStrikeoutSize * f.scale;
    }
    if (avgWidth <= 0)
        avgWidth = f.ft->max_advance_width / 2.0;
    m.ascent = winAscent * f.scale;
    m.descent = winDescent * f.scale;
    m.height = m.ascent + m.descent;
    // The part of the cell beyond the em: ascent 15 and descent 4 at 16 pixels per em leave 3.
    m.internalLeading = m.height - f.ppem;
    if (hhea)
    {
        // Whatever the Windows cell already adds over the hhea height comes off the line gap, so
        // it is not counted twice. A gap of 67 with a cell of 2300 and an hhea height of 2288
        // leaves 55 units; a negative result becomes 0.
        const double extra =
            lineGap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.externalLeading = std::max(0.0, extra) * f.scale;
    }
    m.aveCharWidth = avgWidth * f.xscale;
    m.maxCharWidth = (hhea ? hhea->advance_Width_Max : f.ft->max_advance_width) * f.xscale;
    if (post)
    {
        // The table counts upwards from the baseline, so the sign is turned to make a position
        // below it positive.
        m.underlinePosition = -post->underlinePosition * f.scale;
        m.underlineThickness = post->underlineThickness * f.scale;
        m.fixedPitch = post->isFixedPitch != 0;
    }
    // Without a strikeout size, the line takes the underline's thickness and sits a third of the
    // ascent up.
    if (m.strikeoutThickness <= 0)
    {
        m.strikeoutThickness = m.underlineThickness;
        m.strikeoutPosition = m.ascent / 3;
    }
    const LONG wanted = f.lf.lfWeight == FW_DONTCARE ? FW_NORMAL : f.lf.lfWeight;
    // A face thickened here reports the weight asked for, since the file's own weight no longer
    // describes how it looks.
    m.weight = f.synthBold ? wanted : f.faceWeight;
    m.italic = f.lf.lfItalic != 0 || (f.ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    m.symbol = f.symbol;
    if (f.symbol)
    {
        m.charset = SYMBOL_CHARSET;
    }
    else
    {
        const BYTE cs = f.lf.lfCharSet;
        // Charsets that name no single code page to decode with are reported as ANSI. DecodeBytes
        // later relies on this value.
        m.charset = (cs == DEFAULT_CHARSET || cs == SYMBOL_CHARSET || cs == OEM_CHARSET ||
                     cs == MAC_CHARSET || CharsetToCodePage(cs) == 0)
                        ? ANSI_CHARSET
                        : cs;
    }
    // In Win32 the TMPF_FIXED_PITCH bit means the reverse of its name: it is set for variable
    // pitch.
    m.pitchAndFamily =
        static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                          FamilyBits(f.family, f.symbol, m.fixedPitch));
    if (f.symbol)
    {
        FT_UInt gi = 0;
        char32_t first = 0;
        char32_t last = 0;
        // Walks the selected charmap to find the lowest and highest codes, folding U+F000-U+F0FF
        // down to 0-255. Codes still above 255 after that are passed over.
        for (FT_ULong c = FT_Get_First_Char(f.ft, &gi); gi != 0; c = FT_Get_Next_Char(f.ft, c, &gi))
        {
            const char32_t code = c >= 0xF000 && c <= 0xF0FF ? static_cast<char32_t>(c - 0xF000)
                                                             : static_cast<char32_t>(c);
            if (code > 0xFF)
                continue;
            // Both being zero stands for no code seen so far; the first one then sets both ends.
            if (first == 0 && last == 0)
                first = last = code;
            first = std::min(first, code);
            last = std::max(last, code);
        }
        m.firstChar = first;
        m.lastChar = last;
        m.defaultChar = first;
        m.breakChar = first;
    }
    else
    {
        // For text faces the range is fixed and not read from the font.
        m.firstChar = 0x20;
        m.lastChar = 0xFFFC;
        m.defaultChar = 0x1F;
        m.breakChar = 0x20;
    }
}

// Returns glyph 0, the missing glyph, when all lookups fail. In a symbol font 0x41 is tried as
// U+F041 and then as itself, while U+F041 is tried as itself and then as 0x41, so both spellings
// of a byte reach the same glyph.
FT_UInt IndexLocked(const Face* f, char32_t ch)
{
    FT_UInt gi = 0;
    if (f->symbol)
    {
        if (ch <= 0xFF)
            gi = FT_Get_Char_Index(f->ft, 0xF000 + ch);
        if (!gi)
            gi = FT_Get_Char_Index(f->ft, ch);
        if (!gi && ch >= 0xF000 && ch <= 0xF0FF)
            gi = FT_Get_Char_Index(f->ft, ch - 0xF000);
    }
    else
    {
        gi = FT_Get_Char_Index(f->ft, ch);
        // Symbol-charset text shown in a text face: the byte is the character.
        if (!gi && ch >= 0xF000 && ch <= 0xF0FF)
            gi = FT_Get_Char_Index(f->ft, ch - 0xF000);
    }
    return gi;
}

// Loads into the one glyph slot of the FreeType face and overwrites the glyph before it, so
// callers read the slot under the same lock and before another load. Values are in font units,
// with synthetic slant and weight already in the outline.
bool LoadGlyph(const Face* f, unsigned gi)
{
    if (FT_Load_Glyph(f->ft, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = f->ft->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && f->synthItalic)
    {
        // The matrix is in 16.16 fixed point and moves x by 0.2 of y: a point 1000 units up shifts
        // 200 to the right, and the baseline stays put.
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(kSyntheticSlant * 0x10000), 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    // Widens strokes horizontally only, by 64 units in a 2048-unit em. AdvanceLocked and
    // GlyphMetricsOfIndex add the same share to the advance, so the three must change together.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && f->synthBold)
        FT_Outline_EmboldenXY(&slot->outline, static_cast<FT_Pos>(f->upem / 32), 0);
    return true;
}

double AdvanceLocked(const Face* f, unsigned gi)
{
    auto& advances = const_cast<Face*>(f)->advances;
    if (auto it = advances.find(gi); it != advances.end())
        return it->second;
    // A failed load gives 0 and is not cached, which GlyphsAndAdvances uses to tell failure from a
    // true zero advance.
    if (!LoadGlyph(f, gi))
        return 0;
    double adv = f->ft->glyph->metrics.horiAdvance;
    if (f->synthBold)
        adv += f->upem / 32;
    // With upem 2048 and xppem 16, an advance of 1024 units is 8 pixels; synthetic bold makes it
    // 1088 units, or 8.5 pixels.
    adv *= f->xscale;
    advances.emplace(gi, adv);
    return adv;
}

// Carries the target outline through FreeType's callbacks, which pass on a single user pointer.
// Each callback appends to the contour MoveTo opened last and returns 0 to keep the walk going.
struct Decomposer
{
    const Face* face;
    Outline* outline;
    bool bezier;
    // Where the previous segment ended; the callbacks get only the new points, and ConicTo needs
    // both ends.
    OutlinePoint last;

    OutlinePoint Map(const FT_Vector* v) const { return {v->x * face->xscale, v->y * face->scale}; }
    OutlineCurve& Curve(WORD type)
    {
        auto& curves = outline->back().curves;
        // Consecutive lines share one polyline record, while each spline gets a record of its own
        // because its caller assigns the whole point list.
        if (curves.empty() || curves.back().type != type || type != TT_PRIM_LINE)
            curves.push_back(OutlineCurve{type, {}});
        return curves.back();
    }
};

int MoveTo(const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    // FreeType starts each contour with this call, so the outline has a last contour by the time
    // Curve asks for it.
    d->outline->push_back(OutlineContour{d->Map(to), {}});
    d->last = d->Map(to);
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    const OutlinePoint p = d->Map(to);
    d->Curve(TT_PRIM_LINE).points.push_back(p);
    d->last = p;
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    const OutlinePoint c = d->Map(control);
    const OutlinePoint p = d->Map(to);
    if (d->bezier)
    {
        // The exact cubic form of a quadratic curve has its control points two thirds of the way
        // from each end to the old one. From (0,0) by (3,3) to (6,0) they are (2,2) and (4,2).
        const OutlinePoint c1{d->last.x + 2.0 / 3.0 * (c.x - d->last.x),
                              d->last.y + 2.0 / 3.0 * (c.y - d->last.y)};
        const OutlinePoint c2{p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y)};
        d->Curve(TT_PRIM_CSPLINE).points = {c1, c2, p};
    }
    else
    {
        d->Curve(TT_PRIM_QSPLINE).points = {c, p};
    }
    d->last = p;
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* d = static_cast<Decomposer*>(user);
    const OutlinePoint p = d->Map(to);
    // Cubic segments stay cubic whatever the bezier flag says, as that flag only governs quadratic
    // ones.
    d->Curve(TT_PRIM_CSPLINE).points = {d->Map(c1), d->Map(c2), p};
    d->last = p;
    return 0;
}

cairo_font_face_t* CairoFaceLocked(Engine& e, Face* f)
{
    if (f->cairoFace)
        return f->cairoFace;
    // Size and slant are left out of the key because FontMatrixOf applies them; boldness is in it
    // because Cairo stores that on the font face.
    const auto key = std::make_pair(f->file + "#" + std::to_string(f->index), f->synthBold);
    auto it = e.cairoFaces.find(key);
    if (it == e.cairoFaces.end())
    {
        // Cairo sizes the face it is given, so it gets one of its own.
        FT_Face ft = nullptr;
        cairo_font_face_t* cf = nullptr;
        if (FT_New_Face(e.library, f->file.c_str(), f->index, &ft) == 0)
        {
            SelectCharmap(ft, f->symbol);
            // Cairo does not take ownership of the FreeType face, which has to live as long as the
            // Cairo face. On success both are kept for the life of the process.
            cf = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
            if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS)
            {
                // The Cairo face goes first because it still refers to the FreeType one.
                cairo_font_face_destroy(cf);
                cf = nullptr;
                FT_Done_Face(ft);
            }
            else if (f->synthBold)
            {
                cairo_ft_font_face_set_synthesize(cf, CAIRO_FT_SYNTHESIZE_BOLD);
            }
        }
        // A null result is stored as well, so a bad file is opened for this key only once.
        it = e.cairoFaces.emplace(key, cf).first;
    }
    f->cairoFace = it->second;
    return f->cairoFace;
}

cairo_matrix_t FontMatrixOf(const Face* f)
{
    // Cairo's y axis points down, hence the negative shear: at 20 pixels per em, a point one em
    // above the baseline has y -1 and moves 4 pixels to the right.
    cairo_matrix_t m;
    cairo_matrix_init(&m, f->xppem, 0, f->synthItalic ? -kSyntheticSlant * f->ppem : 0, f->ppem, 0,
                      0);
    return m;
}

// Faces are handed out const; only the engine fills their lazy parts.
Face* Mutable(const Face* face)
{
    return const_cast<Face*>(face);
}

} // namespace

namespace detail
{
std::recursive_mutex& Mutex()
{
    return TheEngine().mutex;
}
// Takes no lock although it may start the engine, so the caller holds Mutex() around the call and
// its use of the result. Null means the start failed; Library() follows the same rule.
FcConfig* Config()
{
    Engine& e = TheEngine();
    return InitialiseLocked(e) ? e.config : nullptr;
}
FT_Library Library()
{
    Engine& e = TheEngine();
    return InitialiseLocked(e) ? e.library : nullptr;
}
} // namespace detail

void SetFontFolder(const std::string& folder)
{
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (folder == e.folder)
        return;
    e.folder = folder;
    // Before the start the name is only recorded, and InitialiseLocked picks it up. Afterwards the
    // fonts are registered at once and earlier resolutions retired.
    if (e.initialised && e.ok)
    {
        // Fonts registered from an earlier folder remain in the configuration, so the flag does
        // not fall back to false.
        e.musicRegistered = AddMusicFonts(e) || e.musicRegistered;
        RetireFaces(e);
    }
}

std::string FontFolder()
{
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    // Before the start this works out the default without storing it.
    return e.folder.empty() ? DefaultFontFolder() : e.folder;
}

bool Initialise()
{
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    return InitialiseLocked(e);
}

bool MusicFontsRegistered()
{
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    // Asking starts the engine if needed, as the flag means nothing before that.
    InitialiseLocked(e);
    return e.musicRegistered;
}

std::span<const FaceAlias> FaceAliases()
{
    return kAliases;
}

std::span<const CharsetFace> CharsetFaces()
{
    return kCharsetFaces;
}

std::vector<std::string> MissingFaces()
{
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    return e.missing;
}

// Returns the number of faces in the file, or 0 when the engine, FreeType or fontconfig refuses
// it.
int AddFontFile(const std::string& path)
{
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (!InitialiseLocked(e))
        return 0;
    FT_Face ft = nullptr;
    // Index -1 opens the file only to learn how many faces it holds.
    if (FT_New_Face(e.library, path.c_str(), -1, &ft) != 0)
        return 0;
    const int count = static_cast<int>(ft->num_faces);
    FT_Done_Face(ft);
    if (!FcConfigAppFontAddFile(e.config, reinterpret_cast<const FcChar8*>(path.c_str())))
        return 0;
    RetireFaces(e);
    return count;
}

namespace
{

// The installed font a request gets: the named family (through the program's
// aliases), else the program's Latin face by pitch and family; then, for a
// national charset that font cannot show, the face the program names for that
// charset, never whichever installed font happens to cover it.
std::optional<Candidate> PickCandidate(Engine& e, const LOGFONTW& lf, const std::string& requested,
                                       LONG weight, bool italic)
{
    std::string family = requested;
    const char* alias = AliasOf(requested);
    if (alias)
        family = alias;
    // An empty name must not reach ListFamily here, where it would list every font and bypass the
    // fallbacks.
    std::vector<Candidate> list = family.empty() ? std::vector<Candidate>() : ListFamily(e, family);
    if (list.empty() && alias)
        ReportMissingFace(e, alias);
    // Tried in turn until one lists something; the empty name at the end accepts any installed
    // font and is not reported as missing.
    for (const char* fallback : {FallbackFamily(lf), "DejaVu Sans", ""})
    {
        if (!list.empty())
            break;
        list = ListFamily(e, fallback);
        if (list.empty() && *fallback)
            ReportMissingFace(e, fallback);
    }
    const Candidate* pick = BestStyle(list, weight, italic);
    // Reached only when no font at all is installed.
    if (!pick)
        return std::nullopt;
    const CharsetFace* named = FindCharsetFace(lf.lfCharSet);
    // One probe character stands for the whole charset: a Russian request keeps its font if that
    // has U+0416.
    if (!named || Covers(e, *pick, named->probe))
        return *pick;
    const char* face = named->family ? named->family : FallbackFamily(lf);
    const std::vector<Candidate> national = ListFamily(e, face);
    const Candidate* better = BestStyle(national, weight, italic);
    if (!better)
        ReportMissingFace(e, face);
    // Without the national face the first choice is kept, so the text still gets a font.
    return better ? *better : *pick;
}

// Pixels per em from the requested height (lfHeight's rule) and width.
void ApplySize(Face& face, double deviceHeight, double deviceWidth)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.ft, FT_SFNT_OS2));
    const bool hasOs2 = os2 && os2->version != 0xFFFF;
    // The cell height in font units comes from the OS/2 table, else from ascender and descender,
    // else from the em itself.
    double cell = face.ft->ascender - face.ft->descender;
    if (hasOs2 && os2->usWinAscent + os2->usWinDescent > 0)
        cell = os2->usWinAscent + os2->usWinDescent;
    if (cell <= 0)
        cell = face.upem;
    constexpr double kDefaultCellHeight = 16;
    // A negative height is the em height and is used directly. A positive one is the cell height
    // and is scaled down to the em: 20 pixels with a cell of 2560 units and an em of 2048 gives
    // 16. Zero stands for the default cell height.
    if (deviceHeight < 0)
        face.ppem = -deviceHeight;
    else
        face.ppem = (deviceHeight > 0 ? deviceHeight : kDefaultCellHeight) * face.upem / cell;
    face.xppem = face.ppem;
    const double avg =
        hasOs2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : face.ft->max_advance_width / 2.0;
    // The width asked for is that of an average character: 8 pixels with an average of 1024 units
    // in a 2048-unit em gives an xppem of 16. Zero or less keeps the natural proportions.
    if (deviceWidth > 0 && avg > 0)
        face.xppem = deviceWidth * face.upem / avg;
    face.scale = face.ppem / face.upem;
    face.xscale = face.xppem / face.upem;
}

} // namespace

// Returns the cached face for a request or builds it. Null means that the engine did not start, a
// size is not finite, no font is installed or the file did not open. The engine keeps ownership of
// the result.
const Face* Resolve(const LOGFONTW& lf, double deviceHeight, double deviceWidth)
{
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    // The finite check comes before llround below, which has no defined result for infinity or
    // NaN.
    if (!InitialiseLocked(e) || !std::isfinite(deviceHeight) || !std::isfinite(deviceWidth))
        return nullptr;
    const std::string requested = WideToUtf8(lf.lfFaceName, LF_FACESIZE);
    // Zero or a negative weight means normal, and the cap keeps the weight within the range
    // BestStyle scores.
    const LONG weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
    const bool italic = lf.lfItalic != 0;
    // Sizes are rounded to 1/64 pixel, so 16 and 16.001 share the key value 1024 and get the same
    // face.
    const FaceKey key{Lower(requested),
                      weight,
                      lf.lfItalic,
                      lf.lfUnderline,
                      lf.lfStrikeOut,
                      lf.lfCharSet,
                      lf.lfPitchAndFamily,
                      std::llround(deviceHeight * 64),
                      std::llround(deviceWidth * 64)};
    if (auto it = e.faces.find(key); it != e.faces.end())
        return it->second.get();

    const std::optional<Candidate> pick = PickCandidate(e, lf, requested, weight, italic);
    if (!pick)
        return nullptr;
    auto face = std::make_unique<Face>();
    face->family = pick->family;
    face->file = pick->file;
    face->index = pick->index;
    face->lf = lf;
    face->lf.lfWeight = weight;
    if (FT_New_Face(e.library, face->file.c_str(), face->index, &face->ft) != 0)
        return nullptr;
    // The steps from here depend on one another: the symbol flag selects the charmap, upem feeds
    // ApplySize, and ComputeMetrics needs all of them.
    face->symbol = HasSymbolCmap(face->ft);
    SelectCharmap(face->ft, face->symbol);
    face->upem = face->ft->units_per_EM > 0 ? face->ft->units_per_EM : 1000;
    face->synthItalic = italic && !pick->italic;
    // Thickened only when the request is semibold or heavier and the file is lighter than that:
    // asking 700 of a 400 file qualifies, asking 500 does not.
    face->synthBold = weight >= FW_SEMIBOLD && pick->weight < FW_SEMIBOLD;
    ApplySize(*face, deviceHeight, deviceWidth);
    ComputeMetrics(*face);
    Face* raw = face.get();
    e.faces[key] = std::move(face);
    return raw;
}

// Read without the mutex. A caller that keeps a Face compares this with the value from when it
// resolved; a change means a new Resolve may find another font.
unsigned FaceGeneration()
{
    return TheEngine().generation.load();
}

const Face* Resolve(const LOGFONTA& lf, double deviceHeight, double deviceWidth)
{
    return Resolve(ToLogFontW(lf), deviceHeight, deviceWidth);
}

// The family of the font actually chosen, which can differ from the name requested.
std::string FaceName(const Face* face)
{
    return face ? face->family : std::string();
}
std::string FilePath(const Face* face)
{
    return face ? face->file : std::string();
}

// For a null face the reference is to a static empty record, so it stays valid either way.
const LOGFONTW& RequestedLogFont(const Face* face)
{
    static const LOGFONTW kNone{};
    return face ? face->lf : kNone;
}

double PixelsPerEm(const Face* face)
{
    return face ? face->ppem : 0;
}
double HorizontalPixelsPerEm(const Face* face)
{
    return face ? face->xppem : 0;
}

const Metrics& GetMetrics(const Face* face)
{
    static const Metrics kNone{};
    return face ? face->metrics : kNone;
}

namespace
{
template <typename TM> void FillTextMetrics(const Face* face, TM& tm)
{
    const Metrics& m = face->metrics;
    tm.tmAscent = static_cast<LONG>(std::lround(m.ascent));
    tm.tmDescent = static_cast<LONG>(std::lround(m.descent));
    // Summed from the rounded parts so that the three values agree: 14.5 and 3.5 give 15 + 4 = 19,
    // where rounding the sum would give 18.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // Uses the rounded height for the same reason, and does not go below zero for fonts whose cell
    // is smaller than the em.
    tm.tmInternalLeading =
        std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(std::lround(face->ppem)));
    tm.tmExternalLeading = static_cast<LONG>(std::lround(m.externalLeading));
    tm.tmAveCharWidth = static_cast<LONG>(std::lround(m.aveCharWidth));
    tm.tmMaxCharWidth = static_cast<LONG>(std::lround(m.maxCharWidth));
    tm.tmWeight = m.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmItalic = m.italic ? 1 : 0;
    tm.tmUnderlined = face->lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = face->lf.lfStrikeOut ? 1 : 0;
    tm.tmPitchAndFamily = m.pitchAndFamily;
    tm.tmCharSet = m.charset;
}
} // namespace

TEXTMETRICW TextMetricsW(const Face* face)
{
    TEXTMETRICW tm;
    if (!face)
        return tm;
    FillTextMetrics(face, tm);
    const Metrics& m = face->metrics;
    // ComputeMetrics folded symbol codes down to 0-255; the wide form puts them back, so 0x20 is
    // reported as U+F020.
    tm.tmFirstChar = static_cast<WCHAR>(m.firstChar + (face->symbol ? 0xF000 : 0));
    tm.tmLastChar = static_cast<WCHAR>(m.lastChar + (face->symbol ? 0xF000 : 0));
    tm.tmDefaultChar = static_cast<WCHAR>(m.defaultChar + (face->symbol ? 0xF000 : 0));
    tm.tmBreakChar = static_cast<WCHAR>(m.breakChar + (face->symbol ? 0xF000 : 0));
    return tm;
}

TEXTMETRICA TextMetricsA(const Face* face)
{
    TEXTMETRICA tm;
    if (!face)
        return tm;
    FillTextMetrics(face, tm);
    const Metrics& m = face->metrics;
    // The byte form caps each value, so the 0xFFFC of a text face becomes 0xFF.
    tm.tmFirstChar = static_cast<BYTE>(std::min<char32_t>(m.firstChar, 0xFF));
    tm.tmLastChar = static_cast<BYTE>(std::min<char32_t>(m.lastChar, 0xFF));
    tm.tmDefaultChar = static_cast<BYTE>(std::min<char32_t>(m.defaultChar, 0xFF));
    tm.tmBreakChar = static_cast<BYTE>(std::min<char32_t>(m.breakChar, 0xFF));
    return tm;
}

unsigned GlyphIndex(const Face* face, char32_t ch)
{
    if (!face)
        return 0;
    std::lock_guard lock(TheEngine().mutex);
    return IndexLocked(face, ch);
}

double Advance(const Face* face, char32_t ch)
{
    if (!face)
        return 0;
    std::lock_guard lock(TheEngine().mutex);
    return AdvanceLocked(face, IndexLocked(face, ch));
}

double AdvanceOfGlyph(const Face* face, unsigned glyphIndex)
{
    if (!face)
        return 0;
    std::lock_guard lock(TheEngine().mutex);
    return AdvanceLocked(face, glyphIndex);
}

// Fills glyphs, and advances unless it is null; both need room for text.size() entries. With
// indices set, text already holds glyph indices and the character table is bypassed.
void GlyphsAndAdvances(const Face* face, std::u32string_view text, bool indices,
                       unsigned* glyphs, double* advances)
{
    if (!face)
    {
        std::fill(glyphs, glyphs + text.size(), 0u);
        if (advances)
            std::fill(advances, advances + text.size(), 0.0);
        return;
    }
    std::lock_guard lock(TheEngine().mutex);
    auto& bytes = Mutable(face)->byteGlyphs;
    if (!bytes && !indices)
        bytes = std::make_unique<std::array<Face::ByteGlyph, 512>>();
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char32_t ch = text[i];
        Face::ByteGlyph* known = nullptr;
        // Picks the table slot: 0x41 uses slot 0x41 and U+F041 uses slot 0x141. Other characters
        // have no slot and are looked up each time.
        if (!indices && ch < 0x100)
            known = &(*bytes)[ch];
        else if (!indices && ch >= 0xF000 && ch < 0xF100)
            known = &(*bytes)[0x100 + (ch - 0xF000)];
        if (known && known->known)
        {
            glyphs[i] = known->index;
            if (advances)
                advances[i] = known->advance;
            continue;
        }
        glyphs[i] = indices ? static_cast<unsigned>(ch) : IndexLocked(face, ch);
        // Without an advance the entry would be half filled, so nothing is recorded in the table.
        if (!advances)
            continue;
        advances[i] = AdvanceLocked(face, glyphs[i]);
        // Kept once the advance is, so that a glyph that failed to load is
        // asked for again as before.
        if (known && face->advances.count(glyphs[i]))
            *known = {glyphs[i], advances[i], true};
    }
}

// Adds up unrounded advances with no kerning, so the total matches the pen position LayoutGlyphs
// reaches.
double TextAdvance(const Face* face, std::u32string_view text)
{
    if (!face)
        return 0;
    std::lock_guard lock(TheEngine().mutex);
    double total = 0;
    for (char32_t ch : text)
        total += AdvanceLocked(face, IndexLocked(face, ch));
    return total;
}

bool GlyphMetricsOfIndex(const Face* face, unsigned glyphIndex, GlyphBox& box)
{
    // Reset first, so a false return leaves no values from an earlier glyph.
    box = GlyphBox{};
    if (!face)
        return false;
    std::lock_guard lock(TheEngine().mutex);
    auto& boxes = const_cast<Face*>(face)->boxes;
    if (auto it = boxes.find(glyphIndex); it != boxes.end())
    {
        box = it->second;
        return true;
    }
    if (!LoadGlyph(face, glyphIndex))
        return false;
    FT_GlyphSlot slot = face->ft->glyph;
    // Computed as in AdvanceLocked, so the box and the plain advance agree.
    double adv = slot->metrics.horiAdvance;
    if (face->synthBold)
        adv += face->upem / 32;
    box.advanceX = adv * face->xscale;
    box.advanceY = 0;
    // A glyph without points, such as a space, keeps the box as reset apart from its advance, and
    // is cached all the same.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0)
    {
        FT_BBox bb;
        // Measures the true extent of the curves, where a box around the control points could be
        // larger. Slant and boldness are included, as LoadGlyph has applied them.
        FT_Outline_Get_BBox(&slot->outline, &bb);
        box.originX = bb.xMin * face->xscale;
        // The origin is the top left corner of the box, with y counted upwards from the baseline.
        box.originY = bb.yMax * face->scale;
        box.blackBoxX = (bb.xMax - bb.xMin) * face->xscale;
        box.blackBoxY = (bb.yMax - bb.yMin) * face->scale;
        box.empty = false;
    }
    boxes.emplace(glyphIndex, box);
    return true;
}

bool GlyphMetrics(const Face* face, char32_t ch, GlyphBox& box)
{
    if (!face)
    {
        box = GlyphBox{};
        return false;
    }
    return GlyphMetricsOfIndex(face, GlyphIndex(face, ch), box);
}

// Coordinates are in pixels with y upwards. With bezier set, quadratic curves are delivered as
// cubic ones. False can also follow a walk that broke off, with contours already added.
bool GlyphOutlineOfIndex(const Face* face, unsigned glyphIndex, Outline& outline, bool bezier)
{
    outline.clear();
    if (!face)
        return false;
    std::lock_guard lock(TheEngine().mutex);
    if (!LoadGlyph(face, glyphIndex) || face->ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    Decomposer d{face, &outline, bezier, {}};
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    return FT_Outline_Decompose(&face->ft->glyph->outline, &funcs, &d) == 0;
}

bool GlyphOutline(const Face* face, char32_t ch, Outline& outline, bool bezier)
{
    if (!face)
    {
        outline.clear();
        return false;
    }
    return GlyphOutlineOfIndex(face, GlyphIndex(face, ch), outline, bezier);
}

// Writes the layout GetGlyphOutline uses for native outlines: per contour a 16-byte header, then
// curve records of type, count and points. Numbers go out byte by byte, lowest first, so the
// result does not depend on the machine's byte order.
std::vector<BYTE> OutlineBuffer(const Outline& outline)
{
    std::vector<BYTE> out;
    auto put32 = [&out](DWORD v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    auto put16 = [&out](WORD v)
    {
        out.push_back(static_cast<BYTE>(v));
        out.push_back(static_cast<BYTE>(v >> 8));
    };
    auto putFixed = [&](double v)
    {
        const FIXED f = FixedFromDouble(v);
        // The fraction comes before the whole part, as in the FIXED structure.
        put16(f.fract);
        put16(static_cast<WORD>(f.value));
    };
    for (const OutlineContour& contour : outline)
    {
        const size_t header = out.size();
        // A placeholder for the contour's size, filled in below once the curves are written. A
        // contour with one line to one point takes 16 + 4 + 8 = 28 bytes.
        put32(0);
        put32(TT_POLYGON_TYPE);
        putFixed(contour.start.x);
        putFixed(contour.start.y);
        for (const OutlineCurve& curve : contour.curves)
        {
            put16(curve.type);
            put16(static_cast<WORD>(curve.points.size()));
            for (const OutlinePoint& p : curve.points)
            {
                putFixed(p.x);
                putFixed(p.y);
            }
        }
        const auto cb = static_cast<DWORD>(out.size() - header);
        for (int i = 0; i < 4; ++i)
            out[header + i] = static_cast<BYTE>(cb >> (8 * i));
    }
    return out;
}

// The engine keeps the reference it returns, so a caller that wants to destroy the face must first
// take a reference of its own.
cairo_font_face_t* CairoFace(const Face* face)
{
    if (!face)
        return nullptr;
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    return CairoFaceLocked(e, Mutable(face));
}

cairo_scaled_font_t* CairoScaledFont(const Face* face)
{
    if (!face)
        return nullptr;
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    Face* f = Mutable(face);
    if (f->cairoScaled)
        return f->cairoScaled;
    cairo_font_face_t* cf = CairoFaceLocked(e, f);
    if (!cf)
        return nullptr;
    const cairo_matrix_t fm = FontMatrixOf(f);
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting is off for shapes and metrics so that Cairo's drawing keeps to the unhinted advances
    // computed here.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* sf = cairo_scaled_font_create(cf, &fm, &ctm, options);
    cairo_font_options_destroy(options);
    // Cairo reports failure through an error object, not null. Nothing is stored then, so the next
    // call tries again.
    if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS)
    {
        cairo_scaled_font_destroy(sf);
        return nullptr;
    }
    f->cairoScaled = sf;
    return sf;
}

cairo_matrix_t FontMatrix(const Face* face)
{
    if (!face)
    {
        // Without a face the identity matrix is returned, so the result can still be used.
        cairo_matrix_t m;
        cairo_matrix_init_identity(&m);
        return m;
    }
    return FontMatrixOf(face);
}

std::u32string DecodeBytes(BYTE charset, std::string_view bytes)
{
    UINT cp = CharsetToCodePage(charset);
    // A charset without a code page is decoded with the system's ANSI code page.
    if (cp == 0)
        cp = GetACP();
    std::u32string out;
    codepage::Decode(cp, bytes, out);
    return out;
}

std::u32string DecodeBytes(const Face* face, std::string_view bytes)
{
    if (face && face->symbol)
    {
        std::u32string out;
        // Each byte becomes one character in the symbol range. The cast keeps bytes above 127 from
        // turning negative: 0xE1 gives U+F0E1.
        for (char c : bytes)
            out.push_back(0xF000 + static_cast<unsigned char>(c));
        return out;
    }
    // Uses the charset ComputeMetrics settled on, not the one requested.
    BYTE cs = face ? face->metrics.charset : ANSI_CHARSET;
    return DecodeBytes(cs == SYMBOL_CHARSET ? ANSI_CHARSET : cs, bytes);
}

std::u32string DecodeWide(std::u16string_view text)
{
    std::u32string out;
    codepage::FromUtf16(text, out);
    return out;
}

// Places glyphs on a baseline at y 0 from x 0, each at the sum of the advances before it: advances
// 8, 6 and 7 give x 0, 8 and 14. A missing character still takes an entry, with glyph 0.
std::vector<cairo_glyph_t> LayoutGlyphs(const Face* face, std::u32string_view text)
{
    std::vector<cairo_glyph_t> glyphs;
    if (!face)
        return glyphs;
    std::lock_guard lock(TheEngine().mutex);
    double x = 0;
    for (char32_t ch : text)
    {
        const FT_UInt gi = IndexLocked(face, ch);
        glyphs.push_back(cairo_glyph_t{gi, x, 0});
        x += AdvanceLocked(face, gi);
    }
    return glyphs;
}

LOGFONTW ToLogFontW(const LOGFONTA& lf)
{
    LOGFONTW w;
    w.lfHeight = lf.lfHeight;
    w.lfWidth = lf.lfWidth;
    w.lfEscapement = lf.lfEscapement;
    w.lfOrientation = lf.lfOrientation;
    w.lfWeight = lf.lfWeight;
    w.lfItalic = lf.lfItalic;
    w.lfUnderline = lf.lfUnderline;
    w.lfStrikeOut = lf.lfStrikeOut;
    w.lfCharSet = lf.lfCharSet;
    w.lfOutPrecision = lf.lfOutPrecision;
    w.lfClipPrecision = lf.lfClipPrecision;
    w.lfQuality = lf.lfQuality;
    w.lfPitchAndFamily = lf.lfPitchAndFamily;
    size_t n = 0;
    while (n < static_cast<size_t>(LF_FACESIZE) && lf.lfFaceName[n] != 0)
        ++n;
    // The name goes from the ANSI code page through code points to UTF-16, since one character may
    // take several bytes or two units.
    std::u32string chars;
    codepage::Decode(GetACP(), std::string_view(lf.lfFaceName, n), chars);
    std::u16string units;
    for (char32_t ch : chars)
        codepage::AppendUtf16(ch, units);
    // Cut to one less than the array, leaving room for the terminator.
    units.resize(std::min<size_t>(units.size(), LF_FACESIZE - 1));
    std::copy(units.begin(), units.end(), w.lfFaceName);
    return w;
}

LOGFONTA ToLogFontA(const LOGFONTW& lf)
{
    LOGFONTA a;
    a.lfHeight = lf.lfHeight;
    a.lfWidth = lf.lfWidth;
    a.lfEscapement = lf.lfEscapement;
    a.lfOrientation = lf.lfOrientation;
    a.lfWeight = lf.lfWeight;
    a.lfItalic = lf.lfItalic;
    a.lfUnderline = lf.lfUnderline;
    a.lfStrikeOut = lf.lfStrikeOut;
    a.lfCharSet = lf.lfCharSet;
    a.lfOutPrecision = lf.lfOutPrecision;
    a.lfClipPrecision = lf.lfClipPrecision;
    a.lfQuality = lf.lfQuality;
    a.lfPitchAndFamily = lf.lfPitchAndFamily;
    size_t n = 0;
    while (n < static_cast<size_t>(LF_FACESIZE) && lf.lfFaceName[n] != 0)
        ++n;
    std::u32string chars;
    codepage::FromUtf16(std::u16string_view(lf.lfFaceName, n), chars);
    std::string bytes;
    // A character the ANSI code page cannot express becomes '?', so such a name may no longer find
    // its font when converted back.
    for (char32_t ch : chars)
        if (!codepage::EncodeChar(GetACP(), ch, bytes))
            bytes.push_back('?');
    bytes.resize(std::min<size_t>(bytes.size(), LF_FACESIZE - 1));
    std::copy(bytes.begin(), bytes.end(), a.lfFaceName);
    return a;
}

} // namespace win::fontengine

namespace win::test
{
// Only reads the flag, so asking does not start the engine. It is true after a failed start as
// well.
bool FontEngineStarted()
{
    fontengine::Engine& e = fontengine::TheEngine();
    std::lock_guard lock(e.mutex);
    return e.initialised;
}
} // namespace win::test
// fontconfig 2.14 loses a few blocks while it scans an application font
// (FcConfigAppFontAddFile); they are not ours to free. Its frames carry no
// frame pointers, so the library is named rather than the function.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads this list when it starts, and ignores leaks whose stack passes through a
    // module matching the name.
    return "leak:libfontconfig.so\n";
}
