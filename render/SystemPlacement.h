#pragma once
// Systems on pages: their vertical placement, page creation, the numbering
// of pages and systems, and the measure ranges that pages and systems hold.
#include "model/ModeFlags.h"
#include "model/PageQueries.h"

#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScorePage;
class ScoreSystem;
struct ViewDrawingState;

// Set by the NIFF import and the margin-frame drag: relayouts leave the
// systems' y alone.
extern std::uint8_t gKeepSystemPlacement;
// Set while a page-margin frame applies new margins: placement spreads the
// systems over the whole page.
extern std::uint8_t gMarginFrameEditing;

constexpr std::uint16_t kDefaultSystemSeparation = 1536;
// Staff flag bits of a system.
constexpr std::uint8_t kNoTimeAtSystemStart = 0x10;
constexpr std::uint8_t kNoStaffNameAtSystem = 0x40;

// The status and message texts of page layout by string id, translated when
// the string table has them.
const char* LayoutText(int id, char* buffer, std::size_t size);
// A notice "[FmtPage.<point>] " in the program's internal-error form.
void ReportLayoutNotice(int point);
// A warning with a message, the operation going on with a corrected value.
void ReportLayoutWarning(int point, const char* message);

// The maximum system separation as placement uses it (0 means 1536, at
// least 128, a multiple of 128); stores the normalised value.
int NormaliseSystemSeparation(ScoreDocument* document);

// Lays one system out in the view (the view's location moves to it).
void LayOutSystem(ScoreSystem* system, ViewDrawingState* view);
// Takes the system out of its page's chain and frees it.
void DeleteSystem(ViewDrawingState* view, ScorePage* page, ScoreSystem* system);

void PlaceSystemsOnPage(ScorePage* page, ViewDrawingState* view);
// The height of a system from its top staff's top line to its lowest shown
// staff's reference line.
int SystemHeight(const ScoreSystem* system, ScoreDocument* document);
// How many systems of that many staves fit on the view's page (the
// transcription, the Standard MIDI File import and part extraction size
// their pages with it); at least 1.
int SystemsPerPage(ViewDrawingState* view, int staves);
// Whether the page's systems stand within its margins, at least gap apart.
bool PageSystemsFit(ScoreDocument* document, const ScorePage* page, int gap = kLeastSystemGap);
// When a page holds more systems than its paper has room for, brings the
// document's systems per page down to what fits its tallest system and
// regroups the pages from the first; 1 when it did.
int FitSystemsToPages(ScoreDocument* document, ViewDrawingState* view);
// Whether the system's staves lie wholly above or below its paper.
bool SystemOffThePaper(const ScoreSystem* system, ScoreDocument* document);
// Places again the systems of every page that has one off its paper (a
// file written before its systems were placed, or a damaged one), so
// that the page shows its music; returns the number of pages placed.
int PlaceSystemsOffThePaper(ScoreDocument* document, ViewDrawingState* view);
void RelayoutPage(ScorePage* page, ViewDrawingState* view);
void RelayoutPagesFrom(ScoreDocument* document, ViewDrawingState* view, ScorePage* first);

void NumberPageSystems(ScorePage* page);
// Page numbers from N on as far as the old numbers ran on; with m above 0
// the measure ranges restart at m; then every page's index is set again.
void RenumberPagesFrom(ScoreDocument* document, ScorePage* first, int number, int measure);
void ShiftPageMeasuresFrom(ScoreDocument* document, ScorePage* first, ScoreSystem* system,
                           int number, int measure);
// Sets the indices -2, -1, 0, 1 ... along the chain and returns the page count.
int ReindexPages(ScoreDocument* document);

// Makes the staves' cells up to measure `last` without raising the
// measure count; 0 when memory runs out.
int MakeMeasureRoom(ScoreDocument* document, int last);
// A new unchained page of index i from measure f, or null. prior, when the
// caller has it, is the page of index i - 1 (no walk to find it).
ScorePage* CreatePage(ScoreDocument* document, ViewDrawingState* view, int index, int firstMeasure,
                      int marginsOnly, ScorePage* prior = nullptr);
// Chains a page after another one, numbered and indexed one higher.
void ChainPageAfter(ScoreDocument* document, ScorePage* after, ScorePage* page);
int AppendPage(ScoreDocument* document, ViewDrawingState* view);
int EnsurePageForMeasure(ScoreDocument* document, ViewDrawingState* view, int measure);
void PaginateToEnd(ScoreDocument* document, ViewDrawingState* view);

void StaffOffsetsToGaps(ScoreSystem* system, ScoreDocument* document);
void StaffGapsToOffsets(ScoreSystem* system, ScoreDocument* document);
