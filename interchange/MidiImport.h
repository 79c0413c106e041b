#pragma once
// Standard MIDI File import: a new score sized for the file, its channel
// messages converted and transcribed as a recording is, its meta events
// turned into tempo marks, metres, keys, staff names, titles and texts.
#include <cstddef>
#include <cstdint>

class ScoreView;

// The file to import (the import dialog's file buffer).
constexpr std::size_t kInterchangePathSize = 520;
extern char gInterchangePath[kInterchangePathSize];
// Where the title lines start from the page's top and the copyright lines
// from its foot (the front end sets them for the printer's margins).
extern int gImportTitleHeight;
extern int gImportCopyrightHeight;

// Opens the file, creates the document and its view for it; null when the
// file cannot be read, is of format 2 or holds no staves (the user has been
// told).
ScoreView* NewMidiImportDocument();
// Staff size, portrait page, and brace or bracket of a new import document.
void ApplyImportLayout(ScoreView* view);
// Reads the file into the view's document and finishes the score: 1 done,
// 0 failed or cancelled (a cancelled import closes the document).
int ImportMidiFile(ScoreView* view);
// Gives a staff (1 .. count) its name and widens the name column.
void SetImportedStaffName(ScoreView* view, int staff, const char* text, int charset = 0);
// Fits the measures of every page to their notes and rebuilds ties and
// tuplet brackets of the voices in the mask.
void FormatImportedPages(ScoreView* view, int voiceMask);

// The ticks per quarter note a file's division gives (an SMPTE division read
// at 120 quarters a minute); 0 for a division that cannot be used.
int ImportDivision(std::uint16_t division);
