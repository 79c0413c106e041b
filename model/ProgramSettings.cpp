/*
 * Turns comma-separated font texts into log fonts and text styles, and keeps one default font per
 * slot. Setting a default only stores its text; the getters go through EnsureDefault, which parses
 * on first use and again when the font reference no longer matches. Names are converted between a
 * stored form, independent of language, and a translated one for display. Both name functions
 * answer from static buffers, so a result lasts only until the next call of the same function. A
 * few program-wide setting values are defined here too.
 */
#include "model/ProgramSettings.h"

#include "model/BcdNumbers.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileTrailerSettings.h"
#include "render/Fonts.h"
#include "model/UserServices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

char gChordSymFilename[kChordSetNameSize] = "VL Default";

// Negative entries are stored as bytes, -10 as 246, so a reader that needs the sign must cast back
// to a signed byte.
std::uint8_t gVelocitySettings[kVelocitySettingCount] = {
    40,
    30,
    20,
    10,
    0,
    static_cast<std::uint8_t>(-10),
    static_cast<std::uint8_t>(-20),
    static_cast<std::uint8_t>(-30),
    static_cast<std::uint8_t>(-40),
    static_cast<std::uint8_t>(-50),
    80,
};

char gCopyRightText[kCopyRightSize] = "";

namespace
{
struct BuiltInQuickFont
{
    const char* text;
    int displayNameString;
};

// The row number is the slot number, so the order must not change. Each text gives name, face and
// height, then optional style words or a character set number.
constexpr BuiltInQuickFont kBuiltInQuickFontTable[kBuiltInQuickFonts] = {
    {"Text,Times New Roman,2.00", 1174},
    {"Music Symbols (grace),Tremola,6.25,2", 477},
    {"Music Symbols (petite),Tremola,7.21,2", 478},
    {"Music Symbols (normal),Tremola,9.61,2", 479},
    {"Lyric,Times New Roman,2.00", 96},
    {"Tuplet numbers,Times New Roman,1.75,bold,italic", 480},
    {"Chord Names,Times New Roman,1.50", 481},
    {"Tempo,Times New Roman,2.25,bold", 532},
    {"Tempo numbers,Times New Roman,1.75", 482},
    {"Measure numbers,Times New Roman,1.75", 483},
    {"Dynamic,Times New Roman,2.10,bold,italic", 1449},
    {"Rehearsal Mark,Times New Roman,2.50,bold", 1609},
    {"Title,Times New Roman,4.00,bold", 484},
    {"Sub Title,Times New Roman,3.00,italic", 485},
    {"Staff Name,Times New Roman,2.00,bold", 488},
    {"Page Number,Times New Roman,1.75,bold", 486},
    {"Composer,Times New Roman,2.25", 489},
    {"Copyright,Times New Roman,1.50", 490},
    {"Fingering,Times New Roman,1.30", 491},
};
constexpr char kUnusedQuickFontText[] = "Unused,Times New Roman,2.00";
constexpr char kUnusedName[] = "unused";
constexpr char kFretSymbolsName[] = "Fret Symbols";
constexpr int kFields = 8;
// Room for 31 characters and the terminator.
constexpr int kFieldSize = 32;
constexpr int kBoldWeight = 800;
constexpr int kNormalWeight = 400;

// style and logFont are derived from text, or from the built-in text when it is empty, and mean
// nothing until parsed is true.
struct DefaultQuickFont
{
    // The QuickFont text the slot was last given; empty for the built-in.
    char text[64] = {};
    TextStyleRecord style;
    win::LOGFONTA logFont;
    bool parsed = false;
};

DefaultQuickFont gDefaults[kQuickFontSlots];

// Fills all eight fields, leaving missing ones empty: "Lyric, Times New Roman,2.00" gives three
// texts and five empty fields. Blanks and control characters are skipped before a field but kept
// after it.
void SplitFields(const char* text, char fields[kFields][kFieldSize])
{
    const char* p = text ? text : "";
    for (int f = 0; f < kFields; ++f)
    {
        fields[f][0] = '\0';
        while (*p >= 1 && *p <= 32)
            ++p;
        int n = 0;
        while (*p && *p != ',')
        {
            // An overlong field is cut, yet still read up to its comma, so the fields after it
            // keep their places.
            if (n < kFieldSize - 1)
                fields[f][n++] = *p;
            ++p;
        }
        fields[f][n] = '\0';
        if (*p == ',')
            ++p;
    }
}

// Compares just the members that ParseQuickFont sets. A member newly set there must be added here,
// or a changed font would still count as the same.
bool SameLogFont(const win::LOGFONTA& a, const win::LOGFONTA& b)
{
    return strcasecmp(a.lfFaceName, b.lfFaceName) == 0 && a.lfHeight == b.lfHeight &&
           a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfCharSet == b.lfCharSet;
}

// The face table is cleared when the program's fonts are set up again;
// a default whose reference no longer names its font is made anew.
bool StillHeld(const DefaultQuickFont& entry)
{
    const FontRef reference = entry.style.fontReference;
    // The reference is checked before it is used for a lookup; a bad one counts as no longer held.
    const win::LOGFONTA* held = IsBadFontRef(reference) ? nullptr : FontVariantLogFont(reference);
    const char* face = held ? FaceTable::Name(FontRefFace(reference)) : nullptr;
    if (!held || !face || strcasecmp(face, entry.logFont.lfFaceName) != 0)
        return false;
    return SameLogFont(*held, entry.logFont);
}

// A slot out of range is served by slot 0. The index is worked out from the chosen entry, so the
// parser sees the corrected slot.
DefaultQuickFont& EnsureDefault(int slot)
{
    DefaultQuickFont& entry = gDefaults[slot < 0 || slot >= kQuickFontSlots ? 0 : slot];
    const int index = static_cast<int>(&entry - gDefaults);
    if (!entry.parsed || !StillHeld(entry))
    {
        entry.style = TextStyleRecord{};
        ParseQuickFont(index, entry.text[0] ? entry.text : BuiltInQuickFontText(index),
                       &entry.style, &entry.logFont, true);
        entry.parsed = true;
    }
    return entry;
}
} // namespace

const char* BuiltInQuickFontText(int slot)
{
    if (slot >= 0 && slot < kBuiltInQuickFonts)
        return kBuiltInQuickFontTable[slot].text;
    return kUnusedQuickFontText;
}

int QuickFontDisplayNameString(int slot)
{
    return slot >= 0 && slot < kBuiltInQuickFonts ? kBuiltInQuickFontTable[slot].displayNameString
                                                  : 0;
}

// In slots past the built-in ones, the translated word for unused is turned back into the fixed
// "unused", so the stored name does not depend on the language. Names are cut to 31 characters.
const char* QuickFontStoredName(int slot, const char* name)
{
    static char buffer[kFieldSize];
    if (!name)
        name = "";
    if (slot >= kBuiltInQuickFonts &&
        (strcasecmp(name, kUnusedName) == 0 || std::strcmp(name, TranslatedUnusedName()) == 0))
        name = kUnusedName;
    std::snprintf(buffer, sizeof buffer, "%s", name);
    return buffer;
}

const char* QuickFontDisplayName(int slot, const char* name)
{
    static char buffer[kFieldSize * 2];
    const char* shown = name;
    if (!name || slot < 0)
        shown = TranslatedUnusedName();
    else if (slot < kBuiltInQuickFonts)
    {
        char fields[kFields][kFieldSize];
        SplitFields(BuiltInQuickFontText(slot), fields);
        // Only a name that still equals the built-in one, ignoring case, is translated; a renamed
        // slot shows its own name.
        if (strcasecmp(name, fields[0]) == 0)
        {
            // The display-name string, or the built-in name while the string
            // table has none.
            char translated[kFieldSize * 2];
            shown = User().String(QuickFontDisplayNameString(slot), translated, sizeof translated) > 0
                        ? translated
                        : fields[0];
            // Copied before the block ends, because shown points into one of the two local arrays
            // here.
            std::snprintf(buffer, sizeof buffer, "%s", shown);
            return buffer;
        }
    }
    else if (strcasecmp(name, kUnusedName) == 0 || std::strcmp(name, TranslatedUnusedName()) == 0)
        shown = TranslatedUnusedName();
    std::snprintf(buffer, sizeof buffer, "%s", shown);
    return buffer;
}

void ParseQuickFont(int slot, const char* text, TextStyleRecord* style, win::LOGFONTA* logFont,
                    bool makeFont)
{
    // Empty text falls back only for built-in slots; in other slots it yields an empty name and
    // face.
    if ((!text || !*text) && slot >= 0 && slot < kBuiltInQuickFonts)
        text = BuiltInQuickFontText(slot);
    char fields[kFields][kFieldSize];
    SplitFields(text, fields);
    // Slot 0 does not accept this name: the whole text, not just the name, is replaced by the
    // built-in one.
    if (slot == 0 && strcasecmp(fields[0], kFretSymbolsName) == 0)
        SplitFields(BuiltInQuickFontText(0), fields);
    win::LOGFONTA font;
    std::int32_t height = ParseFixed128Field(fields[2]);
    // In a LOGFONT a negative height asks for the character height and a positive one for the cell
    // height, so positive sizes are negated.
    font.lfHeight = height > 0 ? -height : height;
    font.lfWeight = kNormalWeight;
    font.lfCharSet = 0;
    // The order of the options does not matter and unknown words are ignored. A field starting
    // with a digit sets the character set, the last such field winning.
    for (int f = 3; f < kFields; ++f)
    {
        if (strcasecmp(fields[f], "bold") == 0)
            font.lfWeight = kBoldWeight;
        else if (strcasecmp(fields[f], "italic") == 0)
            font.lfItalic = 1;
        else if (strcasecmp(fields[f], "underline") == 0)
            font.lfUnderline = 1;
        else if (fields[f][0] >= '0' && fields[f][0] <= '9')
            font.lfCharSet = static_cast<std::uint8_t>(std::atoi(fields[f]));
    }
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", fields[1]);
    if (logFont)
        *logFont = font;
    if (!style)
        return;
    std::snprintf(style->name, sizeof style->name, "%s", QuickFontStoredName(slot, fields[0]));
    // Without makeFont the style's old font reference stays as it was.
    if (makeFont)
        style->fontReference = FontRefOfLogFont(&font);
}

const win::LOGFONTA& DefaultQuickFontLogFont(int slot)
{
    return EnsureDefault(slot).logFont;
}

FontRef DefaultQuickFontRef(int slot)
{
    return EnsureDefault(slot).style.fontReference;
}

const char* DefaultQuickFontName(int slot)
{
    return EnsureDefault(slot).style.name;
}

// Null or empty text brings back the slot's built-in font. Clearing parsed is what makes the next
// getter read the new text, which is cut to 63 characters. Unlike in the getters, a slot out of
// range is ignored.
void SetDefaultQuickFont(int slot, const char* text)
{
    if (slot < 0 || slot >= kQuickFontSlots)
        return;
    DefaultQuickFont& entry = gDefaults[slot];
    std::snprintf(entry.text, sizeof entry.text, "%s", text ? text : "");
    entry.parsed = false;
}
