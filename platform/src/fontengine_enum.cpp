/*
 * Lists the fonts fontconfig knows and reports them to enumeration callbacks as GDI records.
 * Families reads the font set under the engine mutex, derives each font's charsets from one probe
 * character per charset and sorts the result. Entries filters that list by name and charset, and
 * MakeEntry resolves each remaining pair at a 16 pixel em to fill in its metrics. Both
 * EnumFamilies forms build the complete entry list before the first callback; the A form narrows
 * each W record just before handing it over.
 */
#include "codepageconv.h"
#include "fontengine.h"
#include "fontengine_internal.h"

#include <algorithm>
#include <map>

namespace win::fontengine
{
namespace
{

// A character that only a font serving the charset has.
struct CharsetProbe
{
    BYTE charset;
    char32_t probe;
    // Text reported in elfScript for this charset.
    const char* script;
};
// The row order is also the order of FamilyInfo::charsets, and so of the callbacks for one font.
// SYMBOL_CHARSET has no row because symbol fonts are recognised by their character map instead.
constexpr CharsetProbe kProbes[] = {
    {ANSI_CHARSET, 0x00E9, "Western"},          {EASTEUROPE_CHARSET, 0x0151, "Central European"},
    {RUSSIAN_CHARSET, 0x0416, "Cyrillic"},      {GREEK_CHARSET, 0x03A9, "Greek"},
    {TURKISH_CHARSET, 0x011F, "Turkish"},       {HEBREW_CHARSET, 0x05D0, "Hebrew"},
    {ARABIC_CHARSET, 0x0627, "Arabic"},         {BALTIC_CHARSET, 0x0173, "Baltic"},
    {VIETNAMESE_CHARSET, 0x01B0, "Vietnamese"}, {THAI_CHARSET, 0x0E01, "Thai"},
    {SHIFTJIS_CHARSET, 0x3042, "Japanese"},     {HANGUL_CHARSET, 0xAC00, "Hangul"},
    {GB2312_CHARSET, 0x56FD, "CHINESE_GB2312"}, {CHINESEBIG5_CHARSET, 0x570B, "CHINESE_BIG5"},
};

const char* ScriptName(BYTE charset)
{
    if (charset == SYMBOL_CHARSET)
        return "Symbol";
    for (const CharsetProbe& p : kProbes)
        if (p.charset == charset)
            return p.script;
    return "";
}

// Looks for a character map with platform 3 and encoding 0, the Microsoft symbol map. The static
// cache has no lock of its own, so call this with the engine mutex held, as Families does. A file
// that cannot be opened counts as no symbol font, and that answer is cached too.
bool IsSymbolFile(const std::string& file, int index)
{
    static std::map<std::string, bool> cache;
    // One file can hold several faces, so the face index is part of the key.
    const std::string key = file + "#" + std::to_string(index);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    bool symbol = false;
    FT_Face ft = nullptr;
    if (FT_Library lib = detail::Library(); lib && FT_New_Face(lib, file.c_str(), index, &ft) == 0)
    {
        for (int i = 0; i < ft->num_charmaps; ++i)
            if (ft->charmaps[i]->platform_id == 3 && ft->charmaps[i]->encoding_id == 0)
                symbol = true;
        FT_Done_Face(ft);
    }
    cache[key] = symbol;
    return symbol;
}

// Goes from UTF-8 through code points to UTF-16 and cuts the text to N - 1 units, so the array
// ends in a zero: a 32-unit face name keeps at most 31.
template <size_t N> void CopyUtf16(WCHAR (&dst)[N], const std::string& utf8)
{
    std::u32string chars;
    codepage::Decode(65001, utf8, chars);
    std::u16string units;
    for (char32_t ch : chars)
        codepage::AppendUtf16(ch, units);
    units.resize(std::min(units.size(), N - 1));
    std::fill(std::begin(dst), std::end(dst), 0);
    std::copy(units.begin(), units.end(), dst);
}

// Narrows by value, not through a code page: U+00E9 becomes 0xE9, while U+0151 becomes a question
// mark. The loop bound leaves the last byte zero.
template <size_t N> void CopyBytes(BYTE (&dst)[N], const WCHAR* src)
{
    std::fill(std::begin(dst), std::end(dst), 0);
    for (size_t i = 0; i + 1 < N && src[i] != 0; ++i)
        dst[i] = src[i] < 0x100 ? static_cast<BYTE>(src[i]) : '?';
}

// Ignores case for ASCII letters alone; other UTF-8 bytes must match exactly. Folding never
// changes a length, so the sizes can be compared first.
bool Equal(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

struct Entry
{
    ENUMLOGFONTEXW elf;
    NEWTEXTMETRICEXW ntm;
};

// Sets the name, style and charset first because Resolve chooses the face from them; the height
// and width can be filled in only once the resolved face has been measured.
Entry MakeEntry(const FamilyInfo& info, BYTE charset)
{
    Entry entry{};
    LOGFONTW& lf = entry.elf.elfLogFont;
    CopyUtf16(lf.lfFaceName, info.family);
    lf.lfWeight = info.weight;
    lf.lfItalic = info.italic ? 1 : 0;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    // Negative means em height, so the metrics below belong to a 16 pixel em, the value ntmSizeEM
    // reports. The cell height may differ from it.
    const Face* face = Resolve(lf, -16.0);
    const TEXTMETRICW tm = TextMetricsW(face);
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    // The pitch comes from fontconfig and the family from the high four bits of the metrics:
    // FIXED_PITCH (1) with FF_MODERN (0x30) gives 0x31.
    lf.lfPitchAndFamily = static_cast<BYTE>((info.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) |
                                            (tm.tmPitchAndFamily & 0xF0));
    CopyUtf16(entry.elf.elfFullName,
              info.style.empty() ? info.family : info.family + " " + info.style);
    CopyUtf16(entry.elf.elfStyle, info.style);
    CopyUtf16(entry.elf.elfScript, ScriptName(charset));
    NEWTEXTMETRICW& n = entry.ntm.ntmTm;
    n.tmHeight = tm.tmHeight;
    n.tmAscent = tm.tmAscent;
    n.tmDescent = tm.tmDescent;
    n.tmInternalLeading = tm.tmInternalLeading;
    n.tmExternalLeading = tm.tmExternalLeading;
    n.tmAveCharWidth = tm.tmAveCharWidth;
    n.tmMaxCharWidth = tm.tmMaxCharWidth;
    n.tmOverhang = tm.tmOverhang;
    n.tmDigitizedAspectX = tm.tmDigitizedAspectX;
    n.tmDigitizedAspectY = tm.tmDigitizedAspectY;
    n.tmFirstChar = tm.tmFirstChar;
    n.tmLastChar = tm.tmLastChar;
    n.tmDefaultChar = tm.tmDefaultChar;
    n.tmBreakChar = tm.tmBreakChar;
    n.tmUnderlined = tm.tmUnderlined;
    n.tmStruckOut = tm.tmStruckOut;
    n.tmPitchAndFamily = tm.tmPitchAndFamily;
    // Weight, slant and charset are taken from the listed font rather than from the resolved face,
    // so the record agrees with the logical font passed beside it.
    n.tmWeight = info.weight;
    n.tmItalic = info.italic ? 1 : 0;
    n.tmCharSet = charset;
    // Upright fonts below FW_BOLD count as regular, so weight 600 gives NTM_REGULAR, 600 italic
    // gives NTM_ITALIC alone, and 700 italic gives both NTM_ITALIC and NTM_BOLD.
    n.ntmFlags = (info.italic ? NTM_ITALIC : 0) | (info.weight >= FW_BOLD ? NTM_BOLD : 0) |
                 (!info.italic && info.weight < FW_BOLD ? NTM_REGULAR : 0);
    n.ntmSizeEM = 16;
    n.ntmCellHeight = static_cast<UINT>(tm.tmHeight);
    n.ntmAvgWidth = static_cast<UINT>(tm.tmAveCharWidth);
    return entry;
}

// An empty face name matches every family. With a name, each style of that family yields one entry
// for each charset that passes the filter.
std::vector<Entry> Entries(const LOGFONTW& filter)
{
    const std::string wanted = [&]
    {
        std::u32string chars;
        size_t n = 0;
        // The bound stops the scan at the end of the array when a name fills it without a
        // terminating zero.
        while (n < static_cast<size_t>(LF_FACESIZE) && filter.lfFaceName[n] != 0)
            ++n;
        codepage::FromUtf16(std::u16string_view(filter.lfFaceName, n), chars);
        std::string s;
        for (char32_t ch : chars)
            codepage::EncodeChar(65001, ch, s);
        return s;
    }();
    const std::vector<FamilyInfo> families = Families();
    std::vector<Entry> out;
    std::map<std::pair<std::string, BYTE>, bool> listed;
    for (const FamilyInfo& info : families)
    {
        if (!wanted.empty() && !Equal(info.family, wanted))
            continue;
        for (BYTE cs : info.charsets)
        {
            if (filter.lfCharSet != DEFAULT_CHARSET && cs != filter.lfCharSet)
                continue;
            // Without a face name each family is listed once per charset.
            if (wanted.empty())
            {
                // Families puts the style nearest to regular first, so the first one met
                // represents the family. If only the bold file covers Cyrillic, the
                // RUSSIAN_CHARSET entry comes from the bold file.
                if (listed[{info.family, cs}])
                    continue;
                listed[{info.family, cs}] = true;
            }
            out.push_back(MakeEntry(info, cs));
        }
    }
    return out;
}

} // namespace

char32_t detail::CharsetProbeChar(unsigned char charset)
{
    // The table has a Western row for Families, so ANSI must return here or it would yield U+00E9
    // instead of 0.
    if (charset == ANSI_CHARSET)
        return 0;
    for (const CharsetProbe& p : kProbes)
        if (p.charset == charset)
            return p.probe;
    return 0;
}

std::vector<FamilyInfo> Families()
{
    // Held until return, covering the fontconfig calls, the FreeType calls and the cache in
    // IsSymbolFile.
    std::lock_guard lock(detail::Mutex());
    std::vector<FamilyInfo> out;
    FcConfig* config = detail::Config();
    if (!config)
        return out;
    // An empty pattern matches every font; the object set names the properties that come back with
    // each one.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT,
                                            FC_SLANT, FC_SPACING, FC_CHARSET, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i)
    {
        FcPattern* p = set->fonts[i];
        FamilyInfo info;
        FcChar8* s = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &s) != FcResultMatch)
            continue;
        // The strings belong to the font set, so they are copied before it is destroyed below.
        info.file = reinterpret_cast<const char*>(s);
        for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
            info.family = reinterpret_cast<const char*>(s);
        std::string style;
        for (int k = 0; FcPatternGetString(p, FC_STYLE, k, &s) == FcResultMatch; ++k)
            style = reinterpret_cast<const char*>(s);
        info.style = style;
        int v = 0;
        int index = 0;
        if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch)
            index = v;
        // Regular stays when the weight can be read neither as a double nor as an integer. The
        // conversion then changes scale: fontconfig's 80 becomes 400 and its 200 becomes 700.
        double w = FC_WEIGHT_REGULAR;
        if (FcPatternGetDouble(p, FC_WEIGHT, 0, &w) != FcResultMatch &&
            FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch)
            w = v;
        info.weight = FcWeightToOpenType(static_cast<int>(w));
        // Any slant but roman counts as italic, oblique included.
        if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch)
            info.italic = v != FC_SLANT_ROMAN;
        if (FcPatternGetInteger(p, FC_SPACING, 0, &v) == FcResultMatch)
            info.fixedPitch = v == FC_MONO;
        info.symbol = IsSymbolFile(info.file, index);
        if (info.symbol)
        {
            info.charsets.push_back(SYMBOL_CHARSET);
        }
        else
        {
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) == FcResultMatch)
            {
                // A font with U+00E9 and U+0416 but without U+03A9 serves ANSI and RUSSIAN, not
                // GREEK.
                for (const CharsetProbe& probe : kProbes)
                    if (FcCharSetHasChar(chars, probe.probe))
                        info.charsets.push_back(probe.charset);
            }
            // Entries makes one record per charset, so a font with an empty list would never be
            // enumerated.
            if (info.charsets.empty())
                info.charsets.push_back(ANSI_CHARSET);
        }
        out.push_back(std::move(info));
    }
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    // Within a family the rank is the distance from weight 400, plus 1000 for italics: regular 0,
    // medium 100, bold 300, italic 1000, bold italic 1300. Upright styles therefore precede italic
    // ones, and equal ranks fall back to the style name.
    std::sort(out.begin(), out.end(),
              [](const FamilyInfo& a, const FamilyInfo& b)
              {
                  if (a.family != b.family)
                      return a.family < b.family;
                  // The regular style first, so a family-only listing shows it.
                  const int ra =
                      std::abs(static_cast<int>(a.weight) - FW_NORMAL) + (a.italic ? 1000 : 0);
                  const int rb =
                      std::abs(static_cast<int>(b.weight) - FW_NORMAL) + (b.italic ? 1000 : 0);
                  if (ra != rb)
                      return ra < rb;
                  return a.style < b.style;
              });
    return out;
}

int EnumFamilies(const LOGFONTW& lf, FONTENUMPROCW proc, LPARAM lParam)
{
    if (!proc)
        return 0;
    int result = 1;
    // The entries are complete before the first call, so a callback that adds fonts does not
    // disturb this walk.
    for (const Entry& entry : Entries(lf))
    {
        // The logical font is the first member of the extended record, so a callback may cast the
        // pointer back to ENUMLOGFONTEXW. The type is TRUETYPE_FONTTYPE whatever the file's
        // format.
        result = proc(&entry.elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&entry.ntm),
                      TRUETYPE_FONTTYPE, lParam);
        if (result == 0)
            break;
    }
    return result;
}

int EnumFamilies(const LOGFONTA& lf, FONTENUMPROCA proc, LPARAM lParam)
{
    if (!proc)
        return 0;
    int result = 1;
    // Filtering runs on the W form, so both forms list the same entries in the same order.
    for (const Entry& entry : Entries(ToLogFontW(lf)))
    {
        ENUMLOGFONTEXA elf{};
        elf.elfLogFont = ToLogFontA(entry.elf.elfLogFont);
        CopyBytes(elf.elfFullName, entry.elf.elfFullName);
        CopyBytes(elf.elfStyle, entry.elf.elfStyle);
        CopyBytes(elf.elfScript, entry.elf.elfScript);
        NEWTEXTMETRICEXA ntm{};
        const NEWTEXTMETRICW& w = entry.ntm.ntmTm;
        NEWTEXTMETRICA& a = ntm.ntmTm;
        a.tmHeight = w.tmHeight;
        a.tmAscent = w.tmAscent;
        a.tmDescent = w.tmDescent;
        a.tmInternalLeading = w.tmInternalLeading;
        a.tmExternalLeading = w.tmExternalLeading;
        a.tmAveCharWidth = w.tmAveCharWidth;
        a.tmMaxCharWidth = w.tmMaxCharWidth;
        a.tmWeight = w.tmWeight;
        a.tmOverhang = w.tmOverhang;
        a.tmDigitizedAspectX = w.tmDigitizedAspectX;
        a.tmDigitizedAspectY = w.tmDigitizedAspectY;
        // The first character keeps its low byte, whereas the last is capped: 0xF020 gives 0x20
        // and 0xF0FF gives 0xFF.
        a.tmFirstChar = static_cast<BYTE>(std::min<WCHAR>(w.tmFirstChar & 0xFF, 0xFF));
        a.tmLastChar = static_cast<BYTE>(std::min<WCHAR>(w.tmLastChar, 0xFF));
        a.tmDefaultChar = static_cast<BYTE>(w.tmDefaultChar & 0xFF);
        a.tmBreakChar = static_cast<BYTE>(w.tmBreakChar & 0xFF);
        a.tmItalic = w.tmItalic;
        a.tmUnderlined = w.tmUnderlined;
        a.tmStruckOut = w.tmStruckOut;
        a.tmPitchAndFamily = w.tmPitchAndFamily;
        a.tmCharSet = w.tmCharSet;
        a.ntmFlags = w.ntmFlags;
        a.ntmSizeEM = w.ntmSizeEM;
        a.ntmCellHeight = w.ntmCellHeight;
        a.ntmAvgWidth = w.ntmAvgWidth;
        ntm.ntmFontSig = entry.ntm.ntmFontSig;
        result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&ntm),
                      TRUETYPE_FONTTYPE, lParam);
        if (result == 0)
            break;
    }
    return result;
}

} // namespace win::fontengine
