#pragma once
// Program options that outlive a run: the variables of the options table,
// named after their registry values. Options kept by other parts of the
// program (the views, the player, the score commands) live with them.
#include <cstdint>

// Dropped and reset objects snap to the page's guide lines while set.
extern std::uint8_t gSnapGuidelines;
extern std::uint8_t gVLVersion;
extern std::uint8_t gUserUnits;
extern std::uint8_t gQuantizeMouse;
extern std::uint8_t gLastWasMP3;
extern std::uint8_t gImportFilterIndex;
extern std::uint8_t gExportFilterIndex;
extern std::uint8_t gAllowStepEntry;
extern std::uint8_t gFollowMusic;
extern std::uint8_t gAutoRewind;
extern std::uint8_t gPlayMetro;
extern std::uint8_t gPlayCountdown;
extern std::uint8_t gRecordMode;
extern std::uint8_t gSyncPorts;
extern std::uint8_t gThruPorts;
extern std::uint8_t gMidiStepInPort;
extern std::uint8_t gRecordPort;
extern std::uint8_t gMetronomePort;
extern std::uint8_t gSyncInPort;
extern std::uint8_t gRecordCountdown;
extern std::uint8_t gRecordStaff;
extern std::uint8_t gSplitStaff;
extern std::uint8_t gSplitPoint;
extern std::uint8_t gRecordEcho;
extern std::uint8_t gKeepMIDI;
extern std::uint8_t gAutoRollNotes;
extern std::uint8_t gShowMargins;
extern std::uint8_t gLoadLastFile;
extern std::uint8_t gPickListEntries;
extern std::uint8_t gRulerOn;
extern std::uint8_t gUseBoxCursor;
extern std::uint8_t gResetMode;
extern std::uint8_t gReleaseButtonWnds;
extern std::uint8_t gShowPlaybackLoc;
extern std::uint8_t gAutoScroll;
extern std::uint8_t gToolFocus;
// The destination mode given to new dynamics and hairpins (bits 0-3 of
// their transition word), saved as "DynaPath"; 0 at first start.
extern std::uint8_t gDefaultMidiDestination;
extern std::uint8_t gVerifySave;
extern std::uint8_t gUseToolTips;
extern std::uint8_t gSymmetricSlurs;
extern std::uint8_t gSymmetricHairpins;
extern std::uint8_t gShowOwners;
extern std::uint8_t gHiliteFocus;
extern std::uint8_t gFontSmoothing;
extern std::uint8_t gSystemColors;
extern std::uint8_t gFlatButtons;
extern std::uint8_t gToggleSecondaryBeams;
extern std::uint8_t gSyncPalettes;
extern std::uint8_t gUsePopupMenus;
extern std::uint8_t gStatusBar;
extern std::uint8_t gAutoReformat;
extern std::uint8_t gKeySigAllStaves;
extern std::uint8_t gSortByName;
extern std::uint8_t gLRToolbar;
extern std::uint8_t gNoteToolbar;
extern std::uint8_t gTextToolbar;
extern std::uint8_t gFileToolbar;
extern std::uint8_t gCDToolbar;
extern std::uint8_t gPageToolbar;
extern std::uint8_t gWinToolbar;
extern std::uint8_t gToolBarText;
extern std::uint8_t gEditToolbar;
extern std::uint8_t gViewToolbar;
extern std::uint8_t gVoxToolbar;
extern std::uint8_t gSmallToolBars;
extern std::int16_t gToolSize;
extern std::uint8_t gLastIsIncludeName;
extern std::uint8_t gLastIsIncludeFrame;