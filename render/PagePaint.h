#pragma once
// Painting one page of a score into a view: the page's edges, the master
// page's objects, running text lines, the staff rows of every system and
// the page's objects, limited to what the view's update rectangle meets.
// Painting reads the layout; it changes nothing in the document.
#include "model/PaperTable.h"
#include "render/LayoutServices.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScorePage;
class ScoreSystem;
struct ViewDrawingState;

// gMasterItemsPainting is 1 while objects of a master page or repeated text
// lines are painted onto another page: text objects then expand their "%"
// macros for that page.
// Option "UsePattern": the page background is drawn with the pattern bitmap.
extern std::uint8_t gUsePattern;

// The view's draw operation: fills the update rectangle, lays out stale
// systems, then paints the view's layout page.
void DrawScoreView(ViewDrawingState* view, int mode);
void PaintPage(ScorePage* page, ViewDrawingState* view);
// The scroll view's one system: rows and objects, no page furniture.
void PaintScrollView(ScorePage* page, ViewDrawingState* view);
void PaintPageObjects(ScorePage* page, ViewDrawingState* view);

// The top and bottom y of the staff bands that the rectangle meets, into
// band->top and band->bottom.
void SystemStaffSpanInRect(ScorePage* page, const win::RECT* rect, win::RECT* band);
// The first and last measure slot of the system to paint, into
// band->left and band->right.
void SystemMeasureSpanInRect(ScoreSystem* system, ViewDrawingState* view, const win::RECT* rect,
                             win::RECT* band);
// 1 when the band of one staff row meets the rectangle.
int StaffBandMeetsRect(ScoreSystem* system, ViewDrawingState* view, ScorePage* page, int firstStaff,
                       int lastStaff, int staff, const win::RECT* rect);
// The y of a staff's reference (bottom) line in the system.
int StaffBottomY(const ScoreSystem* system, int staff);
// Whether the staff's row is painted: not hidden in the system, and not
// left out by the ossia rule during this paint.
int IsStaffRowPainted(const ScoreSystem* system, int staff);
