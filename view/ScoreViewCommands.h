#pragma once
// Command ids a score view carries out itself (ScoreView::OnCommand); the
// others of its tables are named where they are handled.

#include "win/types.h"

class ScoreView;
struct SheetPage;

constexpr unsigned kCmdFileClose = 57602;
constexpr unsigned kCmdFileSave = 57603;
constexpr unsigned kCmdFileSaveAs = 57604;
constexpr unsigned kCmdFilePrint = 57607;
constexpr unsigned kCmdFileExport = 40115;
constexpr unsigned kCmdWindowOpenView = 57648;
constexpr unsigned kCmdHelp = 57670;
constexpr unsigned kCmdUndo = 57643;
constexpr unsigned kCmdRedo = 57644;
constexpr unsigned kCmdPaste = 57637;
constexpr unsigned kCmdHome = 40145;
constexpr unsigned kCmdScrollView = 40146;
constexpr unsigned kCmdPageView = 40147;
constexpr unsigned kCmdPageScrollToggle = 40350;
constexpr unsigned kCmdFontSmoothing = 42235;
constexpr unsigned kCmdTogglePlayRecord = 42212;
constexpr unsigned kCmdIncreaseTempo = 42210;
constexpr unsigned kCmdDecreaseTempo = 42211;
constexpr unsigned kCmdDocumentProperties = 42252;
constexpr unsigned kCmdFilePageSetup = 40116;
constexpr unsigned kCmdSetMargins = 42117;
constexpr unsigned kCmdSelectLyricFont = 40218;
constexpr unsigned kCmdSelectTextLineFont = 40219;
// The document's text-font records the two commands edit.
constexpr int kTextFontRecord = 0;
constexpr int kLyricFontRecord = 1;

// Decrease Tempo stops here (quarter notes per minute): 3 << 10 ticks a
// minute is the least whole tempo the player keeps (at least 2560).
constexpr int kLeastTempo = 3;

// The page the document's sheet opens at: the page lParam points to, Page
// Setup for the page-setup command, else the page last shown (Page Setup
// when the sheet has no such page).
SheetPage* FirstSheetPage(win::LPARAM lParam, bool pageSetup);

// Help over an object, with a hovered grip, a focus grip and an active
// handle: the hovered object's command operation answers it, else the
// focused one's unless that is the view's marquee. 0 when neither does
// (the caller shows the help contents).
int ObjectHelpCommand(ScoreView* view, unsigned command);
