#pragma once
// The program's mode flags, read at every level: each is defined beside the
// code that sets it.
#include <cstdint>

// Set while the master page's objects are painted onto a real page.
extern std::uint8_t gMasterItemsPainting;
// Set by the player while it runs; the document's change counting and the
// auto-save do nothing meanwhile.
extern std::uint8_t gPlayerBusy;
// Set while an interchange import or export converts a whole score. Grip
// building skips justification and the system,
// staff-focus and column grips while it is set.
extern std::uint8_t gInterchangeBusy;
// Set by the Standard MIDI File export and import while they run the
// player or the converter without live feedback.
extern std::uint8_t gBatchMode;
// 1 while a score file is being read or written: code that needs a
// finished document skips its work, and the emergency save only notes
// the fatal error.
extern std::uint8_t gFileIOActive;
// 1 from the start of a save until its file is written.
extern std::uint8_t gSavingDocument;
// Set while the automatic save writes the ".AUT" file: no backups, no
// verification, no recent-file entry, and the document stays changed.
extern std::uint8_t gAutoSaving;
