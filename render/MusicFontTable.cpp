/*
 * Holds the fixed data of the supported music fonts and builds the global gMusicFontTable from it.
 * Sources lists the fonts, MakeRecord copies one entry into a record, and ResetMusicFontTable does
 * so for the whole table, once during static initialisation and again whenever it is called. Base
 * maps are shared constants that records point to, while a working map belongs to its record and
 * is freed here on a reset.
 */
#include "render/MusicFontTable.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace
{

using CharMap = std::array<CharMapEntry, 256>;
using Rows = std::initializer_list<std::pair<int, int>>;

// Glyphs without a row keep character 0, which stands for "not in this font". The row {58, 38}
// makes glyph 58 print character 38.
CharMap MapOf(Rows rows)
{
    CharMap map{};
    for (const auto& [glyph, character] : rows)
        map[static_cast<std::size_t>(glyph)].character = static_cast<std::uint8_t>(character);
    return map;
}

CharMap IdentityMap()
{
    CharMap map{};
    for (int glyph = 0; glyph < 256; ++glyph)
        map[static_cast<std::size_t>(glyph)].character = static_cast<std::uint8_t>(glyph);
    return map;
}

// The older layout of the own font lacks the glyphs added since: 200-217
// and 223-240 have no character there.
CharMap TremolaOldMap()
{
    // Both ranges include their ends, so glyphs 218 to 222 between them keep their characters.
    CharMap map = IdentityMap();
    for (int glyph = 200; glyph <= 217; ++glyph)
        map[static_cast<std::size_t>(glyph)].character = 0;
    for (int glyph = 223; glyph <= 240; ++glyph)
        map[static_cast<std::size_t>(glyph)].character = 0;
    return map;
}

// Only the rows the layout relies on are known for the other fonts; any
// other glyph has no character there and is drawn with the own font.
constexpr Rows kMaestroRows = {{58, 38},  {59, 66},   {60, 66},  {61, 63},   {62, 63},
                               {67, 116}, {69, 87},   {70, 119}, {71, 250},  {72, 207},
                               {218, 35}, {219, 220}, {220, 98}, {221, 186}, {222, 110}};
constexpr Rows kSonataRows = {{58, 38},   {59, 66},  {60, 66},   {61, 63},  {62, 63},
                              {69, 87},   {70, 119}, {71, 250},  {72, 207}, {218, 35},
                              {219, 220}, {220, 98}, {221, 186}, {222, 110}};
constexpr Rows kLeipzigRows = {{58, 207},  {59, 209},  {60, 209}, {61, 208}, {62, 208},
                               {69, 168},  {70, 201},  {71, 203}, {72, 204}, {218, 211},
                               {219, 214}, {220, 213}, {222, 212}};

const CharMap kIdentityMap = IdentityMap();
const CharMap kTremolaOldMap = TremolaOldMap();
// Three maps are built from the same rows, so a change to kMaestroRows reaches the Jazz and
// Capella records as well.
const CharMap kMaestroMap = MapOf(kMaestroRows);
const CharMap kJazzMap = MapOf(kMaestroRows);
const CharMap kCapellaMap = MapOf(kMaestroRows);
const CharMap kSonataMap = MapOf(kSonataRows);
const CharMap kLeipzigMap = MapOf(kLeipzigRows);

struct RecordSource
{
    int id;
    const char* face;
    // The glyph whose height is compared with the own font's to find the scale. With 0,
    // SetupMusicFontRecord does not measure and the scale below stays.
    int referenceGlyph;
    double scale;
    const CharMap* map;
    std::initializer_list<int> excluded;
    std::initializer_list<GlyphCorrection> corrections;
};

GlyphCorrection Fix(int glyph, int dx, int dy)
{
    return {static_cast<std::uint8_t>(glyph), static_cast<std::int8_t>(dx),
            static_cast<std::int8_t>(dy)};
}

const RecordSource* Sources()
{
    // The position in this list becomes the record index, and the first two places must match
    // kOwnMusicFontRecord and kOldOwnMusicFontRecord. The first number of an entry is the id,
    // which is something else: id 10 stands at index 4. The number of entries has to agree with
    // kMusicFontRecords.
    static const RecordSource sources[kMusicFontRecords] = {
        {0, "Tremola", 60, 1.0, &kIdentityMap, {}, {}},
        {1, "OldTremola", 60, 1.0, &kIdentityMap, {}, {}},
        {2, "TremolaOld", 60, 1.0, &kTremolaOldMap, {}, {}},
        {3, "TremolaNarrowSharp", 60, 1.0, &kTremolaOldMap, {}, {}},
        {10,
         "Maestro",
         60,
         0.787879,
         &kMaestroMap,
         {},
         {Fix(67, 0, 44), Fix(136, 0, 8), Fix(70, -28, -6)}},
        {11,
         "Jazz",
         60,
         1.20202,
         &kJazzMap,
         {66, 153, 154, 155, 156, 174, 190, 191, 204},
         {Fix(59, 0, 8), Fix(60, 0, 8), Fix(61, 0, 64), Fix(62, 0, 64), Fix(67, 0, 72),
          Fix(136, 0, 8), Fix(222, -32, 0), Fix(129, 0, -64), Fix(130, 0, -64), Fix(131, 0, -64),
          Fix(132, 0, -32), Fix(70, -32, -4)}},
        {12, "Swing", 60, 1.20202, &kMaestroMap, {}, {}},
        {15, "Fughetta", 60, 0.717172, &kMaestroMap, {}, {}},
        {16,
         "EngraverFontSet",
         60,
         0.787879,
         &kMaestroMap,
         {91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 151, 152, 153, 154, 204},
         {}},
        {20, "Petrucci", 60, 0.737374, &kMaestroMap, {66, 113, 114, 122, 123}, {}},
        {21, "Maestro Wide", 60, 0.787879, &kMaestroMap, {}, {Fix(67, 0, 44), Fix(136, 0, 8)}},
        {22, "Susato", 60, 0.787879, &kMaestroMap, {}, {}},
        {23, "November", 60, 0.787879, &kMaestroMap, {}, {}},
        {30, "Sonora", 0, 0.9, &kMaestroMap, {}, {}},
        {40, "AshMusic", 60, 0.787879, &kMaestroMap, {}, {}},
        {41, "LeeMusic", 60, 0.787879, &kMaestroMap, {}, {}},
        {42, "RussMusic", 60, 0.787879, &kMaestroMap, {}, {}},
        {70, "Capella3", 60, 0.848485, &kCapellaMap, {}, {}},
        {71, "capella-jazzy", 60, 0.848485, &kCapellaMap, {}, {Fix(59, 0, 16), Fix(60, 0, 16)}},
        {72,
         "capella-Fr\xFC"
         "herziehung",
         72,
         0.848485,
         &kCapellaMap,
         {},
         {}},
        {73,
         "capella-Kirchenlied",
         72,
         0.848485,
         &kCapellaMap,
         {},
         {Fix(61, 0, 60), Fix(62, 0, 60)}},
        {74,
         "capella-Renaissance",
         72,
         0.848485,
         &kCapellaMap,
         {},
         {Fix(59, 0, -88), Fix(60, 0, -88), Fix(61, 0, 32), Fix(62, 0, 40)}},
        {80, "Sonata", 60, 0.89899, &kSonataMap, {}, {}},
        {90, "Leipzig 4.2", 0, 0.62626262626263, &kLeipzigMap, {}, {}},
    };
    return sources;
}

MusicFontRecord MakeRecord(const RecordSource& source)
{
    MusicFontRecord record;
    record.id = static_cast<std::uint8_t>(source.id);
    record.referenceGlyph = static_cast<std::uint8_t>(source.referenceGlyph);
    record.logfont.lfHeight = -512;
    record.logfont.lfWeight = 400;
    record.logfont.lfCharSet =
        std::strcmp(source.face, "Sonata") == 0 ? win::ANSI_CHARSET : win::SYMBOL_CHARSET;
    std::strncpy(record.logfont.lfFaceName, source.face, win::LF_FACESIZE - 1);
    record.baseMap = source.map->data();
    record.scale = source.scale;
    // The copies are not checked against the array sizes, so a source may list at most 16 excluded
    // glyphs and 16 corrections. Unused places stay 0, which ends either list for its readers.
    int i = 0;
    for (int glyph : source.excluded)
        record.excluded[i++] = static_cast<std::uint8_t>(glyph);
    i = 0;
    for (const GlyphCorrection& correction : source.corrections)
        record.corrections[i++] = correction;
    return record;
}

} // namespace

MusicFontRecord gMusicFontTable[kMusicFontRecords];

namespace
{

// Fills the table before main runs. It has to stay below the maps and gMusicFontTable, because
// objects in one source file are initialised from top to bottom; placed higher, it would work on a
// table not yet constructed.
const bool gTableMade = []
{
    ResetMusicFontTable();
    return true;
}();

} // namespace

void ResetMusicFontTable()
{
    for (int i = 0; i < kMusicFontRecords; ++i)
    {
        // The new record starts with a null working map, so the old one must be freed first or it
        // would leak. On the first run the pointer is null and nothing is deleted.
        delete[] gMusicFontTable[i].workingMap;
        gMusicFontTable[i] = MakeRecord(Sources()[i]);
    }
}

int MusicFontRecordOfId(int id)
{
    // Ids have gaps, so they are searched for: id 90 gives index 23, while id 4 gives -1.
    for (int i = 0; i < kMusicFontRecords; ++i)
        if (gMusicFontTable[i].id == id)
            return i;
    return -1;
}

int IsExcludedGlyph(const MusicFontRecord& record, int glyph)
{
    for (std::uint8_t excluded : record.excluded)
    {
        // A zero ends the list early. Glyph 0 can therefore not be excluded, and a list with all
        // 16 places used ends with the loop.
        if (excluded == 0)
            return 0;
        if (excluded == glyph)
            return 1;
    }
    return 0;
}
