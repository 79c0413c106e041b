/*
 * Builds the fonts that music is drawn with and keeps each score's glyph metrics in step with its
 * music font. InstallMusicFontsNamed sets the face names, InitFonts turns them into global font
 * references, and SetupDocumentMusicFont then picks a record of gMusicFontTable for a score and
 * fills its metrics through SetupMusicFontRecord. ResolveGlyphFont and DrawMusicGlyphs read these
 * results glyph by glyph, so a glyph the chosen font lacks can come from the own font. A kept copy
 * of the last measurement spares repeated work while gRecordSetups and the font cache stay
 * unchanged.
 */
#include "render/MusicFonts.h"

#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/StaffMetrics.h"
#include "render/StyleFonts.h"
#include "render/ViewFontContext.h"
#include "model/UserServices.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/registry.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <strings.h>

char gMusicFontName[win::LF_FACESIZE] = "Tremola";
char gChordFontName[win::LF_FACESIZE] = "Fretwick";
// ResolveGlyphFont rewrites the height in its fallback path, so code using this must set lfHeight
// first.
win::LOGFONTA gMusicLogFont;
FontRef gMusicFont = EmptyFontRef;
FontRef gPetiteMusicFont = EmptyFontRef;
FontRef gGraceMusicFont = EmptyFontRef;
FontRef gInterfaceFonts[kInterfaceFonts] = {};

namespace
{

constexpr const char* kProgramName = "Velmora";
// The same ratios are kept twice, as whole percents for MeasureRecord and as factors for
// ResolveGlyphFont. They must be changed together, or the ready-made fonts and the staff-scaled
// ones would differ in proportion.
constexpr int kNoteSizePercent[kNoteSizes] = {100, 75, 65};
constexpr double kNoteSizeScale[kNoteSizes] = {1.0, 0.75, 0.65};
// The order fixes the columns of noteheadWidths: glyph 72 fills index 0 and glyph 69 index 3.
constexpr std::uint8_t kNoteheadGlyphs[4] = {72, 71, 70, 69};

// Bumped by every setup of a record and whenever the fonts are made or
// freed, so that a kept measurement is known to be stale.
unsigned gRecordSetups = 0;

void CopyName(char* to, const char* from)
{
    // The target must have LF_FACESIZE bytes. All are cleared and at most LF_FACESIZE - 1 are
    // copied, so the name is terminated; a null source gives an empty name.
    std::memset(to, 0, win::LF_FACESIZE);
    for (int i = 0; from && from[i] && i < win::LF_FACESIZE - 1; ++i)
        to[i] = from[i];
}

win::LOGFONTA FaceFont(const char* face, int height, int weight)
{
    win::LOGFONTA logFont;
    logFont.lfHeight = height;
    logFont.lfWeight = weight;
    CopyName(logFont.lfFaceName, face && *face ? face : kDefaultFaceName);
    return logFont;
}

// Selects a font into a DC for the length of a scope.
class SelectedFont
{
  public:
    SelectedFont(win::HDC dc, win::HFONT font) : dc_(dc)
    {
        if (dc_ && font)
            old_ = win::SelectObject(dc_, font);
    }
    ~SelectedFont()
    {
        if (dc_ && old_)
            win::SelectObject(dc_, old_);
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;
    bool Selected() const { return old_ != nullptr; }

  private:
    win::HDC dc_;
    win::HGDIOBJ old_ = nullptr;
};

int BlackBoxHeight(win::HDC dc, win::HFONT font, unsigned character)
{
    SelectedFont selected(dc, font);
    GlyphMetricsRecord metrics;
    // A failure is reported as height 0, which MeasureRecord takes as a reason to keep the table's
    // scale.
    if (!selected.Selected() || GetGlyphMetrics(dc, character, &metrics) == win::GDI_ERROR)
        return 0;
    return metrics.m[kGlyphBlackHeight];
}

// The measured records' scale against the own font and their three sizes.
void MeasureRecord(MusicFontRecord& record, win::HDC dc)
{
    // The own font's characters equal the glyph codes, so the reference glyph goes in unmapped
    // here, while the record's font needs its base map.
    const int a = BlackBoxHeight(dc, FontHandleOnDC(gMusicFont, dc), record.referenceGlyph);
    record.logfont.lfWeight = 400;
    record.logfont.lfHeight = kMusicFontHeight;
    const win::HFONT font = win::CreateFontIndirect(&record.logfont);
    if (!font)
        return;
    const int b = BlackBoxHeight(dc, font, record.baseMap[record.referenceGlyph].character);
    // BlackBoxHeight has already put the DC's old font back, which GDI requires before a font is
    // deleted.
    win::DeleteObject(font);
    // A glyph that measures nothing keeps the table's scale.
    if (a > 0 && b > 0)
        record.scale =
            static_cast<double>(static_cast<std::int16_t>(a)) / static_cast<std::int16_t>(b);
    const int face = FaceIndex(record.logfont.lfFaceName);
    // A reference glyph 260 high in the own font and 325 high in this one gives the scale 0.8, so
    // this font is made at 0.8 of kMusicFontHeight to look equally large.
    const int normal = static_cast<int>(record.scale * kMusicFontHeight);
    for (int size = 0; size < kNoteSizes; ++size)
    {
        // A reference made earlier is kept even if the scale has just changed; FreeFonts and
        // ResetMusicFontTable empty them.
        if (!IsBadFontRef(record.sizeReferences[size]))
            continue;
        win::LOGFONTA sized = record.logfont;
        sized.lfHeight = normal * kNoteSizePercent[size] / 100;
        record.sizeReferences[size] = MakeFontRef(face, FontVariantIndex(face, &sized));
    }
}

void MeasureGlyphs(MusicFontRecord& record, int index, win::HDC dc, DocumentMusicFont* fonts)
{
    const GlyphMetricsEntry* builtIn = BuiltInGlyphMetrics();
    const win::HFONT normal = FontHandleOnDC(record.sizeReferences[0], dc);
    SelectedFont selected(dc, normal);
    for (int glyph = 32; glyph < kGlyphCodes; ++glyph)
    {
        GlyphMetricsEntry& entry = fonts->glyphs[glyph];
        // Every glyph starts with the own font's values and record 0, and keeps them if the font
        // lacks or excludes it. Codes below 32 are not touched.
        entry = builtIn ? builtIn[glyph] : GlyphMetricsEntry{};
        entry.recordIndex = 0;
        const std::uint8_t character = record.baseMap[glyph].character;
        if (index != kOwnMusicFontRecord && character && normal && selected.Selected() &&
            !IsExcludedGlyph(record, glyph))
        {
            entry.recordIndex = static_cast<std::uint8_t>(index);
            CharMapEntry& map = record.workingMap[glyph];
            map.inFont = 1;
            GlyphMetricsRecord measured;
            GetGlyphMetrics(dc, character, &measured);
            win::INT width = 0;
            win::GetCharWidth(dc, character, character, &width);
            // Without built-in metrics the glyph is compared with itself, so no shift beyond the
            // table's correction results.
            const GlyphMetricsRecord& own = builtIn ? builtIn[glyph].metrics : measured;
            // The glyph is centred on the own font's one, on top of the correction already in the
            // map. With heights 100 and 80, depths 10 and 5 and a correction of 8, dy becomes 8 +
            // 10 + 10 - 5 = 23.
            map.dy = static_cast<std::int16_t>(
                map.dy + ((own.m[kGlyphBlackHeight] - measured.m[kGlyphBlackHeight]) >> 1) +
                own.m[kGlyphDepth] - measured.m[kGlyphDepth]);
            map.dx = static_cast<std::int16_t>(map.dx + own.m[kGlyphLeftBearing] -
                                               measured.m[kGlyphLeftBearing]);
            entry.metrics = measured;
            entry.width = width;
        }
        entry.halfWidth = entry.width >> 1;
    }
}

int ScreenClass(int screenWidth)
{
    return screenWidth > 800 ? 2 : screenWidth > 640 ? 1 : 0;
}

void MakeInterfaceFonts()
{
    const int screenWidth = win::GetSystemMetrics(win::SM_CXSCREEN);
    // The last interface font takes seven eighths of this height: 20 gives 20 - 2 = 18.
    const int menuHeight =
        win::GetSystemMetrics(win::SM_CYMENU) - 2 * win::GetSystemMetrics(win::SM_CYBORDER);
    // The order is the index into gInterfaceFonts. GDI reads a negative height as character height
    // and a positive one as cell height, so 13 and -13 are different sizes.
    const win::LOGFONTA fonts[kInterfaceFonts] = {
        FaceFont("Arial", ScreenClass(screenWidth) == 0 ? -11 : -13, 700),
        FaceFont("Arial", -11, 700),
        FaceFont("Arial", -9, 400),
        FaceFont("Arial", 13, 400),
        screenWidth < 700 ? FaceFont("Arial", -12, 700) : FaceFont("System", -16, 700),
        FaceFont("Arial", menuHeight - (menuHeight >> 3), 700),
    };
    for (int i = 0; i < kInterfaceFonts; ++i)
        gInterfaceFonts[i] = FontRefOfLogFont(&fonts[i]);
}

ScoreDocument* DocumentOf(ViewDrawingState* view)
{
    return view ? view->document : nullptr;
}

int CurrentStaffPercent(ViewDrawingState* view)
{
    // Without a staff the result is 0, which the callers read as "not scaled", not as size zero.
    return view && view->location.staff ? view->location.staff->sizePercent : 0;
}

} // namespace

namespace
{

// A probe font per face name, made once: the platform keeps the face it
// resolved on the font and drops it when the installed fonts change.
win::HFONT ProbeFont(const char* face)
{
    // The handles stay with the table and are shared, so a caller must not delete one.
    struct Probe
    {
        char name[win::LF_FACESIZE];
        win::HFONT font;
    };
    static std::mutex mutex;
    static Probe probes[32];
    static int count = 0;
    // Search and insertion share one lock, or two threads asking for the same face could both add
    // it.
    std::lock_guard lock(mutex);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(probes[i].name, face) == 0)
            return probes[i].font;
    // With all 32 places taken, or a name too long for a slot, null sends IsFaceInstalled to a
    // temporary font of its own.
    if (count == static_cast<int>(std::size(probes)) || std::strlen(face) >= win::LF_FACESIZE)
        return nullptr;
    win::LOGFONTA logFont = FaceFont(face, kMusicFontHeight, 400);
    logFont.lfCharSet = win::DEFAULT_CHARSET;
    const win::HFONT font = win::CreateFontIndirect(&logFont);
    if (!font)
        return nullptr;
    CopyName(probes[count].name, face);
    probes[count].font = font;
    ++count;
    return font;
}

} // namespace

int IsFaceInstalled(const char* face)
{
    if (!face || !*face)
        return 0;
    win::HFONT font = ProbeFont(face);
    const bool own = font == nullptr;
    if (own)
    {
        win::LOGFONTA logFont = FaceFont(face, kMusicFontHeight, 400);
        logFont.lfCharSet = win::DEFAULT_CHARSET;
        font = win::CreateFontIndirect(&logFont);
    }
    const win::HDC dc = ViewMeasureDC(nullptr);
    if (!font || !dc)
    {
        if (font && own)
            win::DeleteObject(font);
        return 0;
    }
    char found[33] = {};
    {
        // The inner block ends the selection, so a temporary font is out of the DC before it is
        // deleted below.
        SelectedFont selected(dc, font);
        // GDI substitutes another face for a missing one instead of failing, so a created font
        // proves nothing. The name of the face really selected decides.
        win::GetTextFace(dc, sizeof found, found);
    }
    if (own)
        win::DeleteObject(font);
    return strcasecmp(found, face) == 0 ? 1 : 0;
}

int InstallMusicFonts()
{
    return InstallMusicFontsNamed(kOwnMusicFontName, kOwnChordFontName);
}

int InstallMusicFontsNamed(const char* musicFace, const char* chordFace)
{
    FaceTable::Clear();
    // InitFonts reads this name, so gMusicFont follows a change once InitFonts runs afterwards.
    CopyName(gMusicFontName, musicFace);
    // The chord face is stored without a test; the result and the message concern the music face
    // alone.
    CopyName(gChordFontName, chordFace);
    // The platform registers the program's own font files for the process
    // at start, so a face that is not found here cannot be had at all.
    if (!IsFaceInstalled(gMusicFontName))
    {
        char format[128] = {};
        char text[192] = {};
        char file[win::LF_FACESIZE + 8] = {};
        std::snprintf(file, sizeof file, "%s.TTF", gMusicFontName);
        User().String(kUnableToLocateFontString, format, sizeof format);
        std::snprintf(text, sizeof text, format, file);
        User().Message(text, kProgramName, win::MB_OK | win::MB_ICONSTOP);
        return kMusicFontMissing;
    }
    return 0;
}

int RegisterFontFile(const char* file)
{
    const char* face = nullptr;
    if (file && strcasecmp(file, "TREMOLA.TTF") == 0)
        face = kOwnMusicFontName;
    else if (file && strcasecmp(file, "FRETWICK.TTF") == 0)
        face = kOwnChordFontName;
    if (!face)
        return 1;
    const char* keys[2] = {"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"};
    win::HKEY key = nullptr;
    // The second branch is opened for reading just when the first cannot be. A value already
    // present in the opened one is left as it is.
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, keys[0], 0, win::KEY_READ, &key) != 0 &&
        win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, keys[1], 0, win::KEY_READ, &key) != 0)
        return 1;
    char value[win::LF_FACESIZE + 16] = {};
    std::snprintf(value, sizeof value, "%s (TrueType)", face);
    const bool exists = win::RegQueryValueEx(key, value, nullptr, nullptr, nullptr, nullptr) == 0;
    win::RegCloseKey(key);
    if (exists)
        return 1;
    // The loop stops at the first branch that grants write access, so the value is set in one
    // place. The function returns 1 on each path, which tells the caller nothing about a write.
    for (const char* path : keys)
        if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_WRITE, &key) == 0)
        {
            win::RegSetValueEx(key, value, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(file),
                               static_cast<win::DWORD>(std::strlen(file)));
            win::RegCloseKey(key);
            break;
        }
    return 1;
}

int InitFonts()
{
    // A measurement kept so far belongs to older font references; the raised count makes
    // StillMeasured refuse it.
    ++gRecordSetups;
    FaceIndex(gMusicFontName);
    gMusicLogFont = FaceFont(gMusicFontName, kMusicFontHeight, 400);
    gMusicLogFont.lfCharSet = win::SYMBOL_CHARSET;
    gMusicFont = FontRefOfLogFont(&gMusicLogFont);
    win::LOGFONTA sized = gMusicLogFont;
    sized.lfHeight = kPetiteMusicFontHeight;
    gPetiteMusicFont = FontRefOfLogFont(&sized);
    sized.lfHeight = kGraceMusicFontHeight;
    gGraceMusicFont = FontRefOfLogFont(&sized);
    FaceIndex(kDefaultFaceName);
    FaceIndex("Arial");
    MakeInterfaceFonts();
    // Tested after the interface fonts are made, so these are set up even when the music font
    // fails.
    if (IsBadFontRef(gMusicFont))
        return 0;
    ResetMusicFontState();
    return 1;
}

void FreeFonts()
{
    ++gRecordSetups;
    FreeFontCache();
    // Map and size references have to go together. The null map makes the next
    // SetupMusicFontRecord build the record anew, and the empty references make MeasureRecord ask
    // for new fonts in place of those just freed.
    for (MusicFontRecord& record : gMusicFontTable)
    {
        delete[] record.workingMap;
        record.workingMap = nullptr;
        for (FontRef& reference : record.sizeReferences)
            reference = EmptyFontRef;
    }
    ForgetBuiltInGlyphMetrics();
}

int AnyMusicFontPresent()
{
    // The count starts at 1 because record 0 is the own font, which does not matter to this
    // question.
    for (int i = 1; i < kMusicFontRecords; ++i)
        if (gMusicFontTable[i].present)
            return 1;
    return 0;
}

namespace
{

// What the last setup of a document measured. A page picture sets its
// document up for every page; while nothing the measuring reads changed,
// measuring again gives these same bytes.
struct MeasuredSetup
{
    bool valid = false;
    const ScoreDocument* document = nullptr;
    win::HDC dc = nullptr;
    unsigned fontCache = 0;
    unsigned recordSetups = 0;
    std::uint8_t present[kMusicFontRecords] = {};
    const CharMapEntry* ownMap = nullptr;
    const CharMapEntry* workingMap = nullptr;
    win::LOGFONTA logfont;
    CharMapEntry map[kGlyphCodes];
    double scale = 0;
    FontRef sizeReferences[kNoteSizes] = {};
    DocumentMusicFont fonts;
};

MeasuredSetup& LastSetup()
{
    // There is one entry for the whole program, so setups alternating between two documents are
    // measured each time.
    static MeasuredSetup* setup = new MeasuredSetup;
    return *setup;
}

// The record's measured state and the document's metrics as they are now.
bool SameAsMeasured(const MeasuredSetup& last, const MusicFontRecord& record,
                    const DocumentMusicFont& fonts)
{
    if (last.ownMap != gMusicFontTable[kOwnMusicFontRecord].workingMap ||
        last.workingMap != record.workingMap || !record.workingMap || last.scale != record.scale)
        return false;
    for (int size = 0; size < kNoteSizes; ++size)
        if (last.sizeReferences[size] != record.sizeReferences[size])
            return false;
    for (int i = 0; i < kMusicFontRecords; ++i)
        if (last.present[i] != gMusicFontTable[i].present)
            return false;
    // Bytes are compared, not fields. A difference in padding would merely cost a new measurement.
    return std::memcmp(&last.logfont, &record.logfont, sizeof last.logfont) == 0 &&
           std::memcmp(last.map, record.workingMap, sizeof last.map) == 0 &&
           std::memcmp(&last.fonts, &fonts, sizeof fonts) == 0;
}

// 1 when the document's font was measured on this DC by the last setup and
// nothing it read has changed since. Only the shared measuring DC counts: a
// view's own DC may have been mapped otherwise in between.
bool StillMeasured(ViewDrawingState* view, const ScoreDocument* document,
                   const DocumentMusicFont& fonts, win::HDC dc)
{
    const MeasuredSetup& last = LastSetup();
    return last.valid && !ViewFontDCs(view).attributeDC && last.document == document &&
           last.dc == dc && last.fontCache == FontCacheGeneration() &&
           last.recordSetups == gRecordSetups &&
           SameAsMeasured(last, gMusicFontTable[fonts.musicFontIndex], fonts);
}

void KeepMeasured(ViewDrawingState* view, const ScoreDocument* document,
                  const DocumentMusicFont& fonts, win::HDC dc)
{
    MeasuredSetup& last = LastSetup();
    const MusicFontRecord& record = gMusicFontTable[fonts.musicFontIndex];
    // A view with its own attribute DC makes the entry invalid instead of leaving the previous one
    // in force.
    last.valid = !ViewFontDCs(view).attributeDC && record.workingMap;
    if (!last.valid)
        return;
    last.document = document;
    last.dc = dc;
    last.fontCache = FontCacheGeneration();
    // Taken after the setup has run, because SetupMusicFontRecord raises the count itself and an
    // earlier value would not match again.
    last.recordSetups = gRecordSetups;
    for (int i = 0; i < kMusicFontRecords; ++i)
        last.present[i] = gMusicFontTable[i].present;
    last.ownMap = gMusicFontTable[kOwnMusicFontRecord].workingMap;
    last.workingMap = record.workingMap;
    last.logfont = record.logfont;
    std::memcpy(last.map, record.workingMap, sizeof last.map);
    last.scale = record.scale;
    for (int size = 0; size < kNoteSizes; ++size)
        last.sizeReferences[size] = record.sizeReferences[size];
    std::memcpy(&last.fonts, &fonts, sizeof fonts);
}

} // namespace

int SetupMusicFontRecord(ViewDrawingState* view, int index, int force)
{
    if (index < 0 || index >= kMusicFontRecords)
        return 0;
    // The own record has to exist before another one is built. The nested call is for index 0,
    // which fails this test, so the recursion is one level deep.
    if (index != kOwnMusicFontRecord && !gMusicFontTable[kOwnMusicFontRecord].workingMap &&
        !SetupMusicFontRecord(view, kOwnMusicFontRecord, 1))
        return 0;
    MusicFontRecord& record = gMusicFontTable[index];
    // An existing map is left alone unless a setup is forced, so ResolveGlyphFont can call this
    // for every glyph at little cost. The document's metrics are not refreshed in that case
    // either.
    if (!record.workingMap)
    {
        ++gRecordSetups;
        record.workingMap = new (std::nothrow) CharMapEntry[kGlyphCodes];
        if (!record.workingMap)
            return 0;
    }
    else if (!force)
        return 1;
    ++gRecordSetups;
    // MeasureGlyphs adds to dx and dy, so each setup must start from the base map again; otherwise
    // the shifts of earlier setups would pile up.
    std::memcpy(record.workingMap, record.baseMap, sizeof(CharMapEntry) * kGlyphCodes);
    for (const GlyphCorrection& correction : record.corrections)
    {
        if (correction.glyph == 0)
            break;
        record.workingMap[correction.glyph].dx = correction.dx;
        record.workingMap[correction.glyph].dy = correction.dy;
    }
    const win::HDC dc = ViewMeasureDC(view);
    // This comes before MeasureGlyphs, which selects the normal size reference made here.
    if (record.referenceGlyph && strcasecmp(record.logfont.lfFaceName, "OldTremola") != 0)
        MeasureRecord(record, dc);
    if (DocumentMusicFont* fonts = MusicFontOfDocument(DocumentOf(view)))
        MeasureGlyphs(record, index, dc, fonts);
    return 1;
}

int SetupDocumentMusicFont(ViewDrawingState* view)
{
    ScoreDocument* document = DocumentOf(view);
    DocumentMusicFont* fonts = MusicFontOfDocument(document);
    if (!fonts)
        return 0;
    SelectStaffMetrics(view->location.staff, view, 0);
    int chosen = -1;
    // The loop has no early exit because it also refreshes the presence of all records, which
    // MusicFontListEntries and AnyMusicFontPresent read.
    for (int i = 0; i < kMusicFontRecords; ++i)
    {
        MusicFontRecord& record = gMusicFontTable[i];
        record.present = record.logfont.lfFaceName[0] && IsFaceInstalled(record.logfont.lfFaceName);
        if (record.present && record.id == document->settings.musicFontId)
            chosen = i;
    }
    // A record is chosen when its id matches and its face is installed. Otherwise the score gets
    // record 0 and its stored id becomes 0, so the earlier choice is not remembered.
    if (chosen < 0)
        document->settings.musicFontId = 0;
    fonts->musicFontIndex = static_cast<std::uint8_t>(chosen < 0 ? 0 : chosen);
    const win::HDC dc = ViewMeasureDC(view);
    // The index must be stored before this test: it selects the record to compare and is itself
    // among the compared bytes.
    if (StillMeasured(view, document, *fonts, dc))
        return 1;
    if (!SetupMusicFontRecord(view, fonts->musicFontIndex, 1))
        return 0;
    for (int size = 0; size < kNoteSizes; ++size)
    {
        std::int32_t* widths = fonts->noteheadWidths[size];
        // Percent 0 asks for the ready-made size of whichever record draws glyph 72.
        SelectedFont selected(dc, FontHandleOnDC(ResolveGlyphFont(view, 72, size, 0), dc));
        for (int i = 0; i < 4; ++i)
        {
            const std::uint8_t glyph = kNoteheadGlyphs[i];
            // The normal size was measured with the glyphs just now, so its width is copied; the
            // smaller sizes are measured with their own fonts.
            if (size == kSizeNormal)
            {
                widths[i] = fonts->glyphs[glyph].width;
                continue;
            }
            unsigned character = glyph;
            // If the own font draws glyph 72, glyph codes serve as characters directly. Otherwise
            // each notehead is looked up in the map of the record that draws it.
            const int drawnBy = fonts->glyphs[kNoteheadGlyphs[0]].recordIndex;
            if (drawnBy != kOwnMusicFontRecord)
                character =
                    gMusicFontTable[fonts->glyphs[glyph].recordIndex].baseMap[glyph].character;
            win::INT width = 0;
            if (selected.Selected())
                win::GetCharWidth(dc, character, character, &width);
            widths[i] = width;
        }
        widths[kNoteheadHalfOfBlack] = widths[kNoteheadBlack] >> 1;
    }
    // Kept last, since the widths filled above are part of the metrics that StillMeasured
    // compares.
    KeepMeasured(view, document, *fonts, dc);
    return 1;
}

FontRef ResolveGlyphFont(ViewDrawingState* view, int glyph, int sizeKind, int percent)
{
    const DocumentMusicFont* fonts = MusicFontOfDocument(DocumentOf(view));
    const int index = fonts ? fonts->musicFontIndex : kOwnMusicFontRecord;
    if (!SetupMusicFontRecord(view, index, 0))
        return EmptyFontRef;
    const int size = sizeKind >= 0 && sizeKind < kNoteSizes ? sizeKind : kSizeNormal;
    // The record is chosen per glyph, not per score: a glyph the score's font lacks has record 0
    // in the metrics and gets the own font.
    const int drawnBy = fonts && glyph >= 0 && glyph < kGlyphCodes
                            ? fonts->glyphs[glyph].recordIndex
                            : kOwnMusicFontRecord;
    const MusicFontRecord& record = gMusicFontTable[drawnBy];
    if (percent == 0 && !IsBadFontRef(record.sizeReferences[size]))
        return record.sizeReferences[size];
    const double staffFactor = percent ? percent * 0.01 : 1.0;
    const int face = FontRefFace(record.sizeReferences[kSizeNormal]);
    win::LOGFONTA scaled = record.logfont;
    // A factor of 0.75, a record scale of 0.8 and a staff at 50 percent give 0.3 of
    // kMusicFontHeight. A percent of 0 counts as full size, and this path is then reached just
    // when no ready-made reference exists.
    scaled.lfHeight = static_cast<win::LONG>(kNoteSizeScale[size] * record.scale * staffFactor *
                                             kMusicFontHeight);
    FontRef reference = IsBadFontRef(record.sizeReferences[kSizeNormal])
                            ? EmptyFontRef
                            : CachedFontRef(face, &scaled);
    if (IsBadFontRef(reference))
    {
        // Falls back to the own music font when the record has no normal size or the cache gives
        // no font. The record's scale is left out, as it applies to the other face.
        gMusicLogFont.lfHeight =
            static_cast<win::LONG>(kNoteSizeScale[size] * staffFactor * kMusicFontHeight);
        reference = CachedFontRef(FaceIndex(gMusicLogFont.lfFaceName), &gMusicLogFont);
    }
    return reference;
}

void DrawMusicGlyphs(ViewDrawingState* view, ScoreObject* object, const std::uint8_t* glyphs, int count,
                     int x, int y, int sizeKind)
{
    const DocumentMusicFont* fonts = MusicFontOfDocument(DocumentOf(view));
    if (!fonts || !glyphs)
        return;
    const ViewFontContext context = ViewFontDCs(view);
    const win::HDC dc = context.outputDC ? context.outputDC : context.attributeDC;
    const MusicFontRecord& record = gMusicFontTable[fonts->musicFontIndex];
    const int percent = CurrentStaffPercent(view);
    for (int i = 0; i < count; ++i)
    {
        const std::uint8_t glyph = glyphs[i];
        const win::HFONT font =
            FontHandle(ResolveStyleFont(view, object, 1, glyph, -1, -1, sizeKind), view);
        // Mostly the font is in the DCs already: selecting it and the old
        // one back would change nothing.
        const bool held = font && context.attributeDC &&
                          win::GetCurrentObject(context.attributeDC, win::OBJ_FONT) == font &&
                          (!context.outputDC || context.outputDC == context.attributeDC ||
                           win::GetCurrentObject(context.outputDC, win::OBJ_FONT) == font);
        const win::HGDIOBJ old = held ? nullptr : SelectViewFont(view, font);
        const std::uint8_t character = record.baseMap[glyph].character;
        // Character 0 means the score's font has no such glyph, so the glyph code itself is drawn,
        // unshifted, as the own font's character.
        if (dc && (character == 0 || !font))
            win::TextOut(dc, x, y, reinterpret_cast<const char*>(&glyph), 1);
        else if (dc)
        {
            const CharMapEntry shift =
                record.workingMap ? record.workingMap[glyph] : CharMapEntry{};
            // The vertical shift was measured at full size and shrinks with the staff: 44 on a 50
            // percent staff becomes 22.
            const int dy = percent ? shift.dy * percent / 100 : shift.dy;
            win::TextOut(dc, x + shift.dx, y + dy, reinterpret_cast<const char*>(&character), 1);
        }
        // The pen moves by the advance alone; the glyph's own shift must not carry over to the
        // next one.
        x += fonts->glyphs[glyph].metrics.m[kGlyphAdvance];
        if (!held)
            SelectViewFont(view, old);
    }
}

int MusicFontListEntries(ScoreDocument* document, const char* faces[], int records[], int* selected)
{
    const DocumentMusicFont* fonts = MusicFontOfDocument(document);
    int count = 0;
    // Entry 0 is the own font, so it stays selected when the score's record is not listed.
    if (selected)
        *selected = 0;
    for (int i = 0; i < kMusicFontRecords; ++i)
    {
        if (i != kOwnMusicFontRecord && !gMusicFontTable[i].present)
            continue;
        if (selected && fonts && fonts->musicFontIndex == i)
            *selected = count;
        // The names point into gMusicFontTable and are not copies. Both arrays need room for
        // kMusicFontRecords entries, the most this loop can write.
        faces[count] = gMusicFontTable[i].logfont.lfFaceName;
        records[count++] = i;
    }
    return count;
}

int ChooseMusicFont(ScoreDocument* document, const char* face)
{
    if (!document || !face)
        return -1;
    // Stores the id without asking whether the face is installed; SetupDocumentMusicFont finds
    // that out. An unknown face stores id 0, the own font, and returns -1.
    for (int i = 0; i < kMusicFontRecords; ++i)
        if (strcasecmp(gMusicFontTable[i].logfont.lfFaceName, face) == 0)
        {
            document->settings.musicFontId = gMusicFontTable[i].id;
            return i;
        }
    document->settings.musicFontId = 0;
    return -1;
}

int ApplyMusicFontChoice(ViewDrawingState* view, int record)
{
    ScoreDocument* document = DocumentOf(view);
    DocumentMusicFont* fonts = MusicFontOfDocument(document);
    // Picking the record already in use returns 0, and the document is not marked as modified.
    if (!fonts || record < 0 || record >= kMusicFontRecords || record == fonts->musicFontIndex)
        return 0;
    SetDocumentModified(document);
    fonts->musicFontIndex = static_cast<std::uint8_t>(record);
    // The setup works out the index again from settings.musicFontId, so that id decides in the
    // end. ChooseMusicFont stores it and belongs before this call.
    SetupDocumentMusicFont(view);
    ViewCalls::RepaintViewsSharingPages(view);
    return 1;
}
