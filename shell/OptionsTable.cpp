/*
 * Moves settings between global variables and the settings store, driven by one table whose rows
 * pair a value name with a variable, a default and a byte width. LoadOptionsTable walks the rows,
 * reads each value or takes the default, and StoreByWidth writes as many bytes as the row says.
 * SaveOptionsTable walks the same rows and SaveOptionEntry widens each variable to 32 bits before
 * writing it. Both loops stop at the row with a null section, so that row has to stay last. The
 * variables are reached through untyped pointers, so a row's width has to match the real size of
 * its variable.
 */
#include "shell/OptionsTable.h"

#include "midi/PlayerServices.h"
#include "midi/RecordSettings.h"
#include "model/AutoSave.h"
#include "model/ScoreCommands.h"
#include "model/ScoreObject.h"
#include "notes/RestPlacement.h"
#include "render/ChordFormat.h"
#include "render/PagePaint.h"
#include "render/StaffRow.h"
#include "render/ViewDeviceServices.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "view/ViewServices.h"

#include <cstring>

// Rows in the order of loading and saving. "Verify" and "VerifySave", and
// "MidiStepInPort" and "MidiStepInIndex", share a variable: the later row
// decides on loading and both names are saved with the same value.
const OptionEntry gOptionsTable[kOptionRows + 1] = {
    {kOptionsSection, "VLVersion", &gVLVersion, 0, 0, 1},
    {kOptionsSection, "UserUnits", &gUserUnits, 0, 0, 1},
    {kOptionsSection, "QuantizeMouse", &gQuantizeMouse, 1, 0, 1},
    {kOptionsSection, "UsePattern", &gUsePattern, 0, 0, 1},
    {kOptionsSection, "LastWasMP3", &gLastWasMP3, 1, 0, 1},
    {kOptionsSection, "ImportFilterIndex", &gImportFilterIndex, 1, 0, 1},
    {kOptionsSection, "ExportFilterIndex", &gExportFilterIndex, 1, 0, 1},
    {kOptionsSection, "AllowStepEntry", &gAllowStepEntry, 1, 0, 1},
    {kOptionsSection, "FollowMusic", &gFollowMusic, 1, 0, 1},
    {kOptionsSection, "AutoRewind", &gAutoRewind, 1, 0, 1},
    {kOptionsSection, "PlayMetro", &gPlayMetro, 0, 0, 1},
    {kOptionsSection, "PlayCountdown", &gPlayCountdown, 0, 0, 1},
    {kOptionsSection, "RecordMode", &gRecordMode, 1, 0, 1},
    {kOptionsSection, "SyncPorts", &gSyncPorts, 1, 0, 1},
    {kOptionsSection, "ThruPorts", &gThruPorts, 1, 0, 1},
    {kOptionsSection, "MidiStepInPort", &gMidiStepInPort, 0, 0, 1},
    {kOptionsSection, "RecordPort", &gRecordPort, 0, 0, 1},
    {kOptionsSection, "MetronomePort", &gMetronomePort, 1, 0, 1},
    {kOptionsSection, "SyncInPort", &gSyncInPort, 0, 0, 1},
    {kOptionsSection, "RecordCountdown", &gRecordCountdown, 1, 0, 1},
    {kOptionsSection, "RecordStaff", &gRecordStaff, 1, 0, 1},
    {kOptionsSection, "SplitStaff", &gSplitStaff, 2, 0, 1},
    {kOptionsSection, "SplitPoint", &gSplitPoint, 60, 0, 1},
    {kOptionsSection, "RecordEcho", &gRecordEcho, 1, 0, 1},
    {kOptionsSection, "KeepMIDI", &gKeepMIDI, 0, 0, 1},
    {kOptionsSection, "MidiStepInIndex", &gMidiStepInPort, 0, 0, 1},
    {kOptionsSection, "FudgeLimit", &gFudgeLimit, 512, 1, 4},
    {kOptionsSection, "ExtendLimit", &gRecordSettings.extendLimit, 9, 0, 1},
    {kOptionsSection, "PreQuantization", &gRecordSettings.preQuantization, 8, 1, 4},
    {kOptionsSection, "PostQuantization", &gRecordSettings.postQuantization, 8, 1, 4},
    {kOptionsSection, "KeepQuantizationError", &gRecordSettings.keepQuantizationError, 1, 0, 1},
    {kOptionsSection, "ClipNoteOfs", &gRecordSettings.clipNoteOfs, 0, 0, 1},
    {kOptionsSection, "QuantizationErrorLimit", &gRecordSettings.quantizationErrorLimit, 9, 0, 1},
    {kOptionsSection, "HomeZoom", &gHomeZoom, 6, 0, 1},
    {kOptionsSection, "AutoRollNotes", &gAutoRollNotes, 1, 0, 1},
    {kOptionsSection, "AutoSaveChanges", &gAutoSaveChanges, 0, 0, 1},
    {kOptionsSection, "AutoSaveCount", &gAutoSaveCount, 100, 0, 2},
    {kOptionsSection, "ShowMargins", &gShowMargins, 1, 0, 1},
    {kOptionsSection, "ShowHidden", &gShowHidden, 0, 0, 1},
    {kOptionsSection, "LoadLastFile", &gLoadLastFile, 1, 0, 1},
    {kOptionsSection, "PickListEntries", &gPickListEntries, 16, 0, 1},
    {kOptionsSection, "RulerOn", &gRulerOn, 0, 0, 1},
    {kOptionsSection, "IsForceStemUD", &gIsForceStemUD, 0, 0, 1},
    {kOptionsSection, "UseBoxCursor", &gUseBoxCursor, 1, 0, 1},
    {kOptionsSection, "Verify", &gVerifySave, 1, 0, 1},
    {kOptionsSection, "FilterTempo", &gRecordSettings.filterTempo, 0, 0, 1},
    {kOptionsSection, "FilterKEYP", &gRecordSettings.filterKeyPressure, 0, 0, 1},
    {kOptionsSection, "FilterRTC", &gRecordSettings.filterControllers, 0, 0, 1},
    {kOptionsSection, "FilterPATCH", &gRecordSettings.filterPrograms, 0, 0, 1},
    {kOptionsSection, "FilterCHAP", &gRecordSettings.filterChannelPressure, 0, 0, 1},
    {kOptionsSection, "FilterPITCH", &gRecordSettings.filterPitchBend, 0, 0, 1},
    {kOptionsSection, "HideKEYP", &gRecordSettings.hideKeyPressure, 0, 0, 1},
    {kOptionsSection, "HideRTC", &gRecordSettings.hideControllers, 0, 0, 1},
    {kOptionsSection, "HidePATCH", &gRecordSettings.hidePrograms, 0, 0, 1},
    {kOptionsSection, "HideCHAP", &gRecordSettings.hideChannelPressure, 0, 0, 1},
    {kOptionsSection, "HidePITCH", &gRecordSettings.hidePitchBend, 0, 0, 1},
    {kOptionsSection, "HideTEMPO", &gRecordSettings.hideTempo, 0, 0, 1},
    {kOptionsSection, "ResetMode", &gResetMode, 1, 0, 1},
    {kOptionsSection, "AllowTriplets", &gRecordSettings.allowTriplets, 1, 0, 1},
    {kOptionsSection, "AllowSyncopation", &gRecordSettings.allowSyncopation, 1, 0, 1},
    {kOptionsSection, "AllowQuin", &gRecordSettings.allowQuin, 0, 0, 1},
    {kOptionsSection, "ReleaseButtonWnds", &gReleaseButtonWnds, 0, 0, 1},
    {kOptionsSection, "ShowPlaybackLoc", &gShowPlaybackLoc, 1, 0, 1},
    {kOptionsSection, "AutoScroll", &gAutoScroll, 0, 0, 1},
    {kOptionsSection, "ToolFocus", &gToolFocus, 0, 0, 1},
    {kOptionsSection, "DynaPath", &gDefaultMidiDestination, 0, 0, 1},
    {kOptionsSection, "VerifySave", &gVerifySave, 0, 0, 1},
    {kOptionsSection, "UseToolTips", &gUseToolTips, 1, 0, 1},
    {kOptionsSection, "SymmetricSlurs", &gSymmetricSlurs, 1, 0, 1},
    {kOptionsSection, "SymmetricHairpins", &gSymmetricHairpins, 1, 0, 1},
    {kOptionsSection, "BeamToRests", &gBeamToRests, 1, 0, 1},
    {kOptionsSection, "ShowOwners", &gShowOwners, 1, 0, 1},
    {kOptionsSection, "HiliteFocus", &gHiliteFocus, 1, 0, 1},
    {kOptionsSection, "FontSmoothing", &gFontSmoothing, 1, 0, 1},
    {kOptionsSection, "SystemColors", &gSystemColors, 0, 0, 1},
    {kOptionsSection, "TextSpacingReference", &gTextSpacingReference, 1, 0, 1},
    {kOptionsSection, "FlatButtons", &gFlatButtons, 0, 0, 1},
    {kOptionsSection, "SnapGuidelines", &gSnapGuidelines, 0, 0, 1},
    {kOptionsSection, "ToggleSecondaryBeams", &gToggleSecondaryBeams, 0, 0, 1},
    {kOptionsSection, "SyncPalettes", &gSyncPalettes, 1, 0, 1},
    {kOptionsSection, "OssiaStaves", &gOssiaStaves, 0, 0, 1},
    {kOptionsSection, "UsePopupMenus", &gUsePopupMenus, 1, 0, 1},
    {kOptionsSection, "StatusBar", &gStatusBar, 1, 0, 1},
    {kOptionsSection, "AutoReformat", &gAutoReformat, 1, 0, 1},
    {kOptionsSection, "SmoothScreen", &gSmoothScreen, 1, 0, 1},
    {kOptionsSection, "BackupCopies", &gBackupCopies, 1, 0, 1},
    {kOptionsSection, "KeySigAllStaves", &gKeySigAllStaves, 1, 0, 1},
    {kOptionsSection, "SortByName", &gSortByName, 0, 0, 1},
    {kOptionsSection, "lastIsIncludeName", &gLastIsIncludeName, 1, 0, 1},
    {kOptionsSection, "lastIsIncludeFrame", &gLastIsIncludeFrame, 1, 0, 1},
    {kToolbarSection, "LRToolbar", &gLRToolbar, 0, 0, 1},
    {kToolbarSection, "NoteToolbar", &gNoteToolbar, 0, 0, 1},
    {kToolbarSection, "TextToolbar", &gTextToolbar, 0, 0, 1},
    {kToolbarSection, "FileToolbar", &gFileToolbar, 1, 0, 1},
    {kToolbarSection, "CDToolbar", &gCDToolbar, 1, 0, 1},
    {kToolbarSection, "PageToolbar", &gPageToolbar, 1, 0, 1},
    {kToolbarSection, "WinToolbar", &gWinToolbar, 1, 0, 1},
    {kToolbarSection, "ToolBarText", &gToolBarText, 1, 0, 1},
    {kToolbarSection, "EditToolbar", &gEditToolbar, 1, 0, 1},
    {kToolbarSection, "ViewToolbar", &gViewToolbar, 1, 0, 1},
    {kToolbarSection, "VoxToolbar", &gVoxToolbar, 1, 0, 1},
    {kToolbarSection, "SmallToolBars", &gSmallToolBars, 1, 0, 1},
    {kToolbarSection, "ToolSize", &gToolSize, 24, 1, 2},    {nullptr, nullptr, nullptr, 0, 0, 0},
};

namespace
{
// Preset before a read, so a stored value of fewer than 4 bytes keeps the
// upper bytes of it.
constexpr std::uint32_t kUnreadPreset = 0x80000000u;

// Keeps just the low bytes that the variable has room for, so a stored 0x1FF reaches a one-byte
// option as 0xFF. The compiler can't check the untyped pointer: a width larger than the variable
// would overwrite whatever lies next to it. The sign flag plays no part here, since cutting a
// value down gives the same bits for signed and unsigned variables.
void StoreByWidth(const OptionEntry& entry, std::uint32_t value)
{
    switch (entry.width)
    {
    // The cast also drops the preset upper bytes of a short stored value: 0x80000005 becomes 5.
    case 1:
        *static_cast<std::uint8_t*>(entry.variable) = static_cast<std::uint8_t>(value);
        break;
    // The default 24 of ToolSize is written as 0x0018; a stored 0xFFFFFFFF becomes 0xFFFF, which
    // is -1 to a signed variable.
    case 2:
        *static_cast<std::uint16_t*>(entry.variable) = static_cast<std::uint16_t>(value);
        break;
    case 4:
        *static_cast<std::uint32_t*>(entry.variable) = value;
        break;
    // A row of another width leaves its variable untouched.
    default:
        break;
    }
}
} // namespace

// Fills the variables in table order, and where two rows point at one variable the second write
// replaces the first. If neither "Verify" nor "VerifySave" can be read, gVerifySave is set to 1
// and then to 0, so it ends as 0; swapping the two rows would change that result.
void LoadOptionsTable()
{
    // New rows go before the terminating one and need no change to the loops, but kOptionRows has
    // to grow with them because it sizes the array.
    for (const OptionEntry* entry = gOptionsTable; entry->section; ++entry)
    {
        // Set again for each row, so that bytes of one row's value can't carry over into the next.
        std::uint32_t value = kUnreadPreset;
        // Any result other than 0 counts as a failed read, and the default then replaces the whole
        // value, including bytes the read may have filled in.
        if (ReadSettingDwordRaw(entry->section, entry->valueName, &value) != 0)
            value = entry->defaultValue;
        // Defaults take the same route as stored values and are cut in the same way: a default of
        // 256 in a one-byte row would give 0.
        StoreByWidth(*entry, value);
    }
}

// Widens the variable by its row's width and sign flag, then writes it under the row's name. The
// widening doesn't affect what a later load gives back, as StoreByWidth cuts the value to the same
// width again; it decides which 32-bit number stands in the store.
void SaveOptionEntry(const OptionEntry& entry)
{
    std::uint32_t value = 0;
    switch (entry.width)
    {
    case 1:
    {
        const std::uint8_t v = *static_cast<const std::uint8_t*>(entry.variable);
        // A one-byte 0xFF is saved as 0xFFFFFFFF from a signed row and as 0x000000FF from an
        // unsigned one. The inner cast to a signed byte is what makes the widening repeat the top
        // bit.
        value = entry.isSigned ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v)) : v;
        break;
    }
    case 2:
    {
        const std::uint16_t v = *static_cast<const std::uint16_t*>(entry.variable);
        // ToolSize is a signed row, so -2, held as 0xFFFE, is saved as 0xFFFFFFFE, while
        // AutoSaveCount holding 0xFFFE is saved as 65534.
        value = entry.isSigned ? static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) : v;
        break;
    }
    case 4:
        // The sign flag makes no difference here, because the value already fills all 32 bits.
        value = *static_cast<const std::uint32_t*>(entry.variable);
        break;
    default:
        break;
    }
    WriteSettingDwordRaw(entry.section, entry.valueName, value);
}

// Writes a row whether or not its variable has changed since loading, so a setting that couldn't
// be read then is written with its default unless it was changed in between.
void SaveOptionsTable()
{
    for (const OptionEntry* entry = gOptionsTable; entry->section; ++entry)
        SaveOptionEntry(*entry);
}
