#pragma once
// The "Music Metrics" and "Staff Size" pages of the document property
// sheets: the engraving distances and line widths of a score, and its staff
// size.
#include "model/DocumentSettings.h"
#include "win/dialog.h"

#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreView;
struct SheetPage;

// The page the preference sheets open at next.
extern int gLastPrefsPage;
// Set while the property sheets run as the new-score wizard.
extern std::uint8_t gNewScoreWizard;

// Steps a d.ddd text in place: mode 0 by one thousandth (with carry and
// borrow), mode 1 by one whole unit; a step that would go below the limit
// leaves the text. A whole part of 0 shows as ".ddd" in mode 0.
void StepBcd3Text(int mode, char* text, std::size_t size, int step, int limit);

// The working copies of the Music Metrics page.
struct MusicMetricsEdit
{
    std::uint16_t bcd[DocumentSettings::kMetrics] = {};
    std::int16_t fixed[DocumentSettings::kMetrics] = {};
    bool changed = false;
};
// The slots an edit control of the page sets (the second is -1 unless the
// field sets two); false for another id.
bool MusicMetricsSlots(int editId, int* slot, int* second);
// Apply of the page: one undo step; existing measure columns follow a
// change of the first- and last-beat spaces; with saveAsDefault the
// metrics become the defaults too. 1 when something was stored.
int ApplyMusicMetrics(ScoreView* view, MusicMetricsEdit* edit, bool saveAsDefault);

// Staff Size: stores the page's choice into the document's previousSettings
// block. code is the chosen size code, sizeText the "Degrees per inch"
// text. 1 when something was stored, 0 when nothing changed.
int ApplyStaffSize(ScoreDocument* document, ScoreView* view, int code, const char* sizeText,
                   bool saveAsDefault);
// Whether the "Degrees per inch" text is a size the page accepts: a number
// of the field's form (dd.dd) from 0.25 to 64.0.
bool StaffSizeTextValid(const char* text);

win::INT_PTR MusicMetricsPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR StaffSizePageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// The pages of the preference sheets (built once for the whole run).
extern SheetPage gMusicMetricsSheetPage;
extern SheetPage gStaffSizeSheetPage;

// The pages of the document's sheet and of the new-document defaults
// sheet, in their order; the count is returned.
int DocumentSheetPages(SheetPage* const** pages);
int DefaultsSheetPageList(SheetPage* const** pages);

// The current document's property sheet, opening at firstPage (or the first
// page): one undo step; Cancel undoes back to before the sheet. 1 on OK; 0 on
// Cancel, without a document, or while another sheet is open.
int DocumentPropertiesSheet(ScoreView* view, const char* caption, SheetPage* firstPage);
// The defaults for new documents on the same pages; Cancel puts the
// defaults back. 1 on OK.
int NewDocumentDefaultsSheet(ScoreView* view, const char* caption);
