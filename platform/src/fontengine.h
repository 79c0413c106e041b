#pragma once
// The font engine under GDI: resolves logical fonts to FreeType faces through
// the program's own fontconfig set-up, and answers metrics, advances and
// outlines in device pixels, always unhinted, so text measures the same on
// screen, in print and in tests. It knows nothing of device contexts: callers
// convert logical heights to device pixels first.
#include "win/fonts.h"

#include <cairo.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win::fontengine
{

// A resolved face at one size and style. Cached; its address stays valid
// until the process ends.
struct Face;

// Folder holding the program's own font files ("Tremola.ttf", "Fretwick.ttf").
// Default: $VELMORA_FONT_DIR, else "fonts" beside the executable, else the
// build tree's font folder. Set it before the first Resolve to take effect.
void SetFontFolder(const std::string& folder);
std::string FontFolder();

// Builds the program's fontconfig set-up and registers the own fonts for this
// process; later calls do nothing. False when fontconfig cannot start (every
// Resolve then fails). Resolve calls it on demand.
bool Initialise();

// True when the own music fonts were found and registered.
bool MusicFontsRegistered();

// Registers a font file for this process (AddFontResource); the number of
// faces it added, 0 when the file is no font.
int AddFontFile(const std::string& path);

// The face names the program maps onto installed families ("Arial" onto
// "Liberation Sans"), as Resolve applies them.
struct FaceAlias
{
    const char* name;
    const char* family;
};
std::span<const FaceAlias> FaceAliases();

// The face the program names for a national charset: text in that charset
// whose requested face cannot show the probe character is drawn with it.
// A null family means the program's Latin face for the request (Liberation
// Sans, Serif or Mono by pitch and family).
struct CharsetFace
{
    BYTE charset;
    char32_t probe;
    const char* family;
};
std::span<const CharsetFace> CharsetFaces();

// Named faces (aliases, charset faces, the Latin fallbacks) that were asked
// for but are not installed; each is reported once on stderr.
std::vector<std::string> MissingFaces();

// Resolves a logical font. deviceHeight follows lfHeight's rule in device
// pixels: negative = em height, positive = cell height (ascent + descent),
// 0 = a default cell height of 16 pixels. deviceWidth 0 keeps the face's proportions,
// otherwise it is the wanted average character width. lf.lfHeight and
// lf.lfWidth themselves are ignored. Null when no font at all can be found or
// a size is not a finite number.
const Face* Resolve(const LOGFONTW& lf, double deviceHeight, double deviceWidth = 0);
const Face* Resolve(const LOGFONTA& lf, double deviceHeight, double deviceWidth = 0);
// Changes whenever a name may resolve to another face (a font was added):
// a face resolved under an unchanged generation is what Resolve gives again.
unsigned FaceGeneration();

// The family actually used (what GetTextFace reports): shows substitutions,
// e.g. "Arial" resolves to "Liberation Sans".
std::string FaceName(const Face* face);
std::string FilePath(const Face* face);
// The logical font the face was resolved for (heights as given to Resolve, rounded).
const LOGFONTW& RequestedLogFont(const Face* face);

// Vertical and horizontal scale: pixels per em.
double PixelsPerEm(const Face* face);
double HorizontalPixelsPerEm(const Face* face);

struct Metrics
{
    double ascent = 0;          // above the baseline, from the Windows ascent of the face
    double descent = 0;         // below the baseline, positive
    double height = 0;          // ascent + descent
    double internalLeading = 0; // height - em
    double externalLeading = 0;
    double aveCharWidth = 0;
    double maxCharWidth = 0;
    double underlinePosition = 0; // below the baseline, positive
    double underlineThickness = 0;
    double strikeoutPosition = 0; // above the baseline
    double strikeoutThickness = 0;
    LONG weight = FW_NORMAL;
    bool italic = false;
    bool symbol = false; // a symbol font: text bytes select U+F000 + byte
    bool fixedPitch = false;
    BYTE charset = ANSI_CHARSET; // the charset the face serves
    BYTE pitchAndFamily = 0;     // TEXTMETRIC form (TMPF_* bits | family)
    char32_t firstChar = 0;
    char32_t lastChar = 0;
    char32_t defaultChar = 0;
    char32_t breakChar = 0;
};
const Metrics& GetMetrics(const Face* face);

// TEXTMETRIC values as GDI reports them (rounded to whole pixels), with the
// character range in the face's charset (bytes for the A form).
TEXTMETRICW TextMetricsW(const Face* face);
TEXTMETRICA TextMetricsA(const Face* face);

// FreeType glyph index of a character (0 = missing). For a symbol font both
// U+F000 + c and c itself are tried.
unsigned GlyphIndex(const Face* face, char32_t ch);

// Advance width in pixels of a character, unhinted.
double Advance(const Face* face, char32_t ch);
double AdvanceOfGlyph(const Face* face, unsigned glyphIndex);
// The glyph index and advance in pixels of each character of a text (of each
// glyph index when indices is true), under one lock; advances may be null.
void GlyphsAndAdvances(const Face* face, std::u32string_view text, bool indices,
                       unsigned* glyphs, double* advances);
// Sum of the advances of a text (GDI does not kern by default).
double TextAdvance(const Face* face, std::u32string_view text);

struct GlyphBox
{
    double blackBoxX = 0; // width of the ink box
    double blackBoxY = 0; // height of the ink box
    double originX = 0;   // left of the ink box, from the pen position
    double originY = 0;   // top of the ink box, above the baseline (y up)
    double advanceX = 0;
    double advanceY = 0;
    bool empty = true; // no outline (a space): the box is then zero
};
// Black box, origin and advance (the GGO_METRICS answer). False when the face
// has no such glyph and no default glyph either.
bool GlyphMetrics(const Face* face, char32_t ch, GlyphBox& box);
bool GlyphMetricsOfIndex(const Face* face, unsigned glyphIndex, GlyphBox& box);

struct OutlinePoint
{
    double x = 0;
    double y = 0; // y up, origin at the pen position
};
struct OutlineCurve
{
    WORD type = TT_PRIM_LINE; // TT_PRIM_LINE, TT_PRIM_QSPLINE or TT_PRIM_CSPLINE
    std::vector<OutlinePoint> points;
};
struct OutlineContour
{
    OutlinePoint start;
    std::vector<OutlineCurve> curves;
};
using Outline = std::vector<OutlineContour>;

// Native outline in pixels (quadratic splines as TrueType stores them; cubic
// when bezier is set, or for a cubic source).
bool GlyphOutline(const Face* face, char32_t ch, Outline& outline, bool bezier = false);
bool GlyphOutlineOfIndex(const Face* face, unsigned glyphIndex, Outline& outline,
                         bool bezier = false);
// Serialises an outline as GetGlyphOutline's GGO_NATIVE / GGO_BEZIER buffer
// (TTPOLYGONHEADER records followed by their TTPOLYCURVE records).
std::vector<BYTE> OutlineBuffer(const Outline& outline);

// Cairo font for drawing the face: an unhinted scaled font at the resolved
// size (user space in device pixels). Owned by the face; do not destroy.
cairo_font_face_t* CairoFace(const Face* face);
cairo_scaled_font_t* CairoScaledFont(const Face* face);
// The font matrix the scaled font was made with (ppem, with the width factor).
cairo_matrix_t FontMatrix(const Face* face);

// Text bytes as characters: for a symbol font byte c is U+F000 + c; otherwise
// the bytes are in the code page of the charset (ANSI/DEFAULT: 1252; the CJK
// charsets double-byte). Invalid bytes give U+FFFD, never a failure.
std::u32string DecodeBytes(const Face* face, std::string_view bytes);
std::u32string DecodeBytes(BYTE charset, std::string_view bytes);
// UTF-16 text as characters (unpaired surrogates become U+FFFD).
std::u32string DecodeWide(std::u16string_view text);

// Glyph indices of a text and their pen positions from x = 0, for cairo_show_glyphs.
std::vector<cairo_glyph_t> LayoutGlyphs(const Face* face, std::u32string_view text);

// Installed families, the program's own included, sorted by name.
struct FamilyInfo
{
    std::string family;
    std::string style;
    std::string file;
    LONG weight = FW_NORMAL;
    bool italic = false;
    bool symbol = false;
    bool fixedPitch = false;
    std::vector<BYTE> charsets; // charsets the family serves
};
std::vector<FamilyInfo> Families();

// Enumerates like EnumFontFamiliesEx: lf.lfFaceName empty = one entry per
// family and charset, else every style of that family; lf.lfCharSet
// DEFAULT_CHARSET = every charset. The metrics are of the font at its em size.
// Returns the last callback result (1 when nothing was listed).
int EnumFamilies(const LOGFONTW& lf, FONTENUMPROCW proc, LPARAM lParam);
int EnumFamilies(const LOGFONTA& lf, FONTENUMPROCA proc, LPARAM lParam);

// Converts between the A and W forms of a LOGFONT (face name as 1252).
LOGFONTW ToLogFontW(const LOGFONTA& lf);
LOGFONTA ToLogFontA(const LOGFONTW& lf);

} // namespace win::fontengine
