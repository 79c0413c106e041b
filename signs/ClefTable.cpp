/*
 * Maps each clef code to its drawing data, glyph and kind, so that the dialog and the clef objects
 * share one table.
 */
#include "signs/ClefTable.h"

#include "notes/PitchModel.h"

static_assert(kClefCodeCount == ClefCode::Count);

// Indexed by clef code, so the rows must stay in code order; the assertion above compares only the
// counts.
const ClefDrawing kClefDrawing[kClefCodeCount] = {
    {1683, ClefFamily::G, 58, 0, 0, 0},           // Treble
    {1660, ClefFamily::C, 59, 0, -96, -96},       // Tenor
    {1378, ClefFamily::C, 60, 0, -64, -64},       // Alto
    {1401, ClefFamily::F, 61, 0, -96, -96},       // Bass
    {1394, ClefFamily::F, 62, 0, -64, -72},       // Baritone (F)
    {1576, ClefFamily::Other, 63, 0, -64, 0},     // Percussion
    {1681, ClefFamily::G, 64, 0, 0, 0},           // Treble 8va Above
    {1682, ClefFamily::G, 65, 0, 0, 0},           // Treble 8va Below
    {1399, ClefFamily::F, 66, 0, -96, -96},       // Bass 8va Above
    {1400, ClefFamily::F, 67, 0, -96, -96},       // Bass 8va Below
    {1637, ClefFamily::C, 60, 256, 192, 192},     // Soprano
    {0, ClefFamily::Other, 0, 0, 0, 0},           // T A B
    {1524, ClefFamily::C, 60, 128, 64, 64},       // Mezzo Soprano
    {1367, ClefFamily::C, 60, -64, -128, -128},   // (Modern) Tenor
    {1394, ClefFamily::C, 60, -256, -320, -320},  // Baritone (C)
    {1576, ClefFamily::Other, 47, -128, -192, 0}, // Percussion (P.A.S.)
};

// Code 3 gives 58 + 3 = 61. Codes that would pass the last clef glyph get the alto glyph.
int ClefGlyph(int code)
{
    if (code == ClefCode::Percussion2)
        return kPasPercussionGlyph;
    const int glyph = kFirstClefGlyph + code;
    return glyph > kLastClefGlyph ? kAltoClefGlyph : glyph;
}

// A percentage of 0 means unscaled. Division truncates towards zero: -5 at 50 percent gives -2.
int ScaleByStaffPercent(int value, int percent)
{
    return percent == 0 ? value : value * percent / 100;
}

bool IsPercussionClef(int code)
{
    return code == ClefCode::Percussion || code == ClefCode::Percussion2;
}

bool IsKeylessClef(int code)
{
    return IsPercussionClef(code) || IsTabClef(code);
}

bool IsTabClef(int code)
{
    return code == ClefCode::Tablature;
}

// A code outside the table gives 0, so it never indexes past the rows.
int ClefObjectDy(int code)
{
    return code >= 0 && code < kClefCodeCount ? kClefDrawing[code].objectDy : 0;
}
