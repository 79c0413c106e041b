#pragma once
#include <string>
// Loading every persistent setting at start-up and saving them at exit,
// and the save operations the preference pages use between the two.
#include "win/types.h"

#include <cstdint>

struct DocumentSettings;

constexpr int kChordTypes = 16;
constexpr int kChordTypeSize = 17;
constexpr int kQuickZoomSlots = 4;
constexpr int kSettingsPathSize = 260;
constexpr int kPickListDrivesSize = 27;
constexpr int kLanguageNameSize = 64;

// "ChordType_0" to "ChordType_15": the chord-type suffixes.
extern char gChordTypeNames[kChordTypes][kChordTypeSize];
// The name of built-in chord type i: the setting once the settings are
// read, else the string table's.
const char* BuiltInChordTypeName(int i);
// "PickListDrives": drive letters whose recent files are kept (none here).
extern char gPickListDrives[kPickListDrivesSize];
extern char gPatternPath[520];
extern char gWavePath[kSettingsPathSize];
extern char gChordPath[kSettingsPathSize];
extern char gTemplatePath[kSettingsPathSize];
// "Language": the name of the user-interface language.
extern char gLanguageName[kLanguageNameSize];

struct QuickZoomSlot
{
    std::uint8_t zoom = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
};
extern QuickZoomSlot gQuickZoomSlots[kQuickZoomSlots];

// Colours of the palette buttons, the page icons and their numbers.
extern win::COLORREF gButtonColor;
extern win::COLORREF gPageIconColor;
extern win::COLORREF gPageIconNumberColor;

// "StartMaximized": the frame was maximised when the program last ended
// (1 on a first start); the frame is first shown that way.
extern std::uint8_t gStartMaximized;
// SW_SHOWMAXIMIZED or SW_SHOWNORMAL, from gStartMaximized.
int FrameShowCommand();

void LoadAllSettings();
void SaveAllSettings();

void SaveDocumentDefaults();
void SaveHomeZoom();
void SavePickListOptions();
void LoadMetronomeSettings();
void SaveMetronomeSettings();
void SaveVelocityTable();
void SaveMidiPortSettings();
void SaveMasterPageMargins();
void LoadMasterPageMargins();
// Writes "QuickFont0" to "QuickFont63" from the program's default styles.
void SaveQuickFontDefaults();

// "red", "grey", "0,128,255" ...: unknown texts are red.
win::COLORREF ParseColorName(const char* text);
// The defaults of a new score's settings, with the stored options that
// shape them.
void BuildDefaultDocumentSettings(DocumentSettings* settings);
// The stored block is used only when every field that counts, indexes or
// sizes something lies in its range.
bool DocumentSettingsUsable(const DocumentSettings& settings);
// The 27 named music metrics of both blocks back to their defaults; the
// reserved slot and the rest of the blocks stay.
void ResetMusicMetrics(std::uint16_t bcd[28], std::int16_t fixed[28]);
// Makes them the program's defaults and saves "CDocument".
void StoreMusicMetricsDefaults(const std::uint16_t bcd[28], const std::int16_t fixed[28]);
// 1 for metric units, 0 for U.S. units, from the locale's LC_MEASUREMENT.
std::uint8_t SystemMeasurementUnits();
// The locale's units as read at start-up (and when the system settings
// change): 0 inches, 1 metric.
extern std::uint8_t gSystemUnits;

// The folder of the program file.
std::string ProgramFolder();
