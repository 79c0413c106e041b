#pragma once
// The program settings that new documents and opened scores take over,
// with their built-in values. The settings store fills them at start-up
// from the registry and writes them back; until it has run they hold the
// built-in values, which are also what a missing setting falls back to.
#include "model/FontRecords.h"
#include "win/fonts.h"

#include <cstdint>

struct TextStyleRecord;

constexpr int kChordSetNameSize = 520;
constexpr int kVelocitySettingCount = 11;
constexpr int kCopyRightSize = 100;
constexpr int kQuickFontSlots = 64;
// Slots 0 to 18 have texts of their own; the others are "unused".
constexpr int kBuiltInQuickFonts = 19;
// "HomeZoom"; a stored value below 5 loads as 5.
constexpr int kDefaultHomeZoom = 6;
constexpr int kLeastHomeZoom = 5;

// "ChordSymFilename": the chord definition set in use ("VL Default" for
// the built-in set).
extern char gChordSymFilename[kChordSetNameSize];
// "KvFFFF" to "KvPPPP" (signed offsets in a byte) and "KvChannelVolume",
// in the order of a document's velocity offsets.
extern std::uint8_t gVelocitySettings[kVelocitySettingCount];
// "CopyRight": the rights notice new documents and exports take over.
extern char gCopyRightText[kCopyRightSize];

// The built-in "QuickFont%d" text of a slot: slots 0 to 18 their own,
// the others "Unused,Times New Roman,2.00".
const char* BuiltInQuickFontText(int slot);
// The string whose translation is the slot's display name (slots 0 to 18),
// else 0.
int QuickFontDisplayNameString(int slot);

// A name as a slot stores it: slots 19 to 63 named "unused" (any case) or
// its translation become "unused"; null gives "". In a shared buffer.
const char* QuickFontStoredName(int slot, const char* name);

// A name as the slot shows it: null or a negative slot gives the
// translated "unused"; slots 0 to 18 named as in their built-in text give
// their display name; slots 19 to 63 named "unused" give its translation.
// In a shared buffer.
const char* QuickFontDisplayName(int slot, const char* name);

// Parses a QuickFont text ("name,face,size[,bold][,italic][,underline]
// [,charset]") into the style's name and a LOGFONT; an empty text of a
// slot below 19 is its built-in text. With makeFont the style's font
// reference becomes the LOGFONT's, registered in the font tables.
void ParseQuickFont(int slot, const char* text, TextStyleRecord* style, win::LOGFONTA* logFont,
                    bool makeFont);

// The program's default text style of a slot (gDefaultQuickFonts): its
// name and LOGFONT, parsed from the slot's QuickFont text on first use
// and again whenever the font tables no longer hold its font.
const win::LOGFONTA& DefaultQuickFontLogFont(int slot);
const char* DefaultQuickFontName(int slot);
// Its font reference, entered in the font tables.
FontRef DefaultQuickFontRef(int slot);
// Gives a slot of the program's defaults a QuickFont text (the settings
// store, the QuickFont dialogs); null restores the built-in text.
void SetDefaultQuickFont(int slot, const char* text);
