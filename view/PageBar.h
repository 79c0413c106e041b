#pragma once
// The page-icon bar on the tools tool bar: one icon per page of the active
// view's document (the master pages first), arrow buttons that scroll the
// icons and add pages, and the commands they send to the view.
#include "view/ToolPalette.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

constexpr int kPageIcons = 64;
constexpr int kPageIconWidth = 17;
constexpr int kPageIconHeight = 22;
constexpr int kPageIconCell = kPageIconWidth + 1;
constexpr int kArrowFrames = 6;
// Command ids of the bar: the arrow buttons and the icons' palette.
constexpr win::UINT kPreviousPageButton = 100;
constexpr win::UINT kNextPageButton = 200;
constexpr win::UINT kPageIconCommand = 1330;

struct PageBarState
{
    std::int16_t viewWord = 0;
    std::int16_t shown = 0;
    std::int16_t fit = 0;
    std::int16_t first = -2;
    std::int16_t viewWords[2] = {};
    ToolRecord icons[kPageIcons + 1] = {};
    ToolPalette palette;
    win::HWND previous = nullptr;
    win::HWND next = nullptr;
};

extern PageBarState gPageBar;
// The page number fonts (below 10, 10 to 99, 100 and more), the fill of
// the selected icon and the colour of its number.
extern win::HFONT gPageIconFont;
extern win::HFONT gPageIconFontMid;
extern win::HFONT gPageIconFontSmall;
extern win::HBRUSH gPageIconBrush;

// The fonts and the brush (from the colour settings); the screen width
// chooses the size of the first font.
void CreatePageIconFonts(int screenWidth);
void DeletePageIconFonts();

// 1 when made; nothing without the tools tool bar.
int CreatePageBar();
// The arrows' tool tips in the current language.
void UpdatePageBarTooltips();
// Destroys the bar's windows and forgets its state.
void DestroyPageBar();
void LayoutPageBar();
void UpdatePageBar(ScoreView* view);
void RepositionPageBar(ScoreView* view);
void FitPageBar(ScoreView* view, int pageCount);
void RepaintPageBarButtons();
void ShowPageBar();
void HidePageBar();
void ScrollPageBar(ScoreView* view, int forward);
void GrowPageBar(ScoreView* view);
void OnPageIconCommand(ScoreView* view, int icon, int again);
// Commands 100, 200 and 1330 of the view; 1 when handled.
int PageBarCommand(ScoreView* view, win::WPARAM wParam, win::LPARAM lParam);
void DrawPageIcon(ScoreView* view, win::HDC dc, ToolRecord* record, int selected);
// WM_DRAWITEM of the arrow buttons; 1 when handled.
int DrawPageBarButton(int id, const win::DRAWITEMSTRUCT* item);
// WM_DRAWITEM and BN_CLICKED of the icons, forwarded by the frame; 1 when
// the window is one of the bar's.
int PageBarDrawItem(ScoreView* view, const win::DRAWITEMSTRUCT* item);
int PageBarButtonClicked(ScoreView* view, win::HWND button);

// Each view keeps its own copy of the bar's state.
void SavePageBarToView(ScoreView* view);
void RestorePageBarFromView(ScoreView* view);
// Whether the bar still holds the view's parked copy.
bool PageBarMatchesView(const ScoreView* view);
// No view is left: the bar starts again from the left master page.
void ResetPageBarCounters();
