#pragma once
// The program's 13 tool palettes: their layouts, button tables and the
// palette objects, a parent always before its children.
#include "view/ToolPalette.h"

// Palette ids (the records' palette id).
constexpr std::uint16_t kMainToolId = 1;
constexpr std::uint16_t kNToolId = 9;
constexpr std::uint16_t kHToolId = 90;
constexpr std::uint16_t kAToolId = 126;
constexpr std::uint16_t kEToolId = 151;
constexpr std::uint16_t kAlphaToolId = 185;
constexpr std::uint16_t kMGToolId = 198;
constexpr std::uint16_t kStaffToolId = 214;
constexpr std::uint16_t kBToolId = 239;
constexpr std::uint16_t kBLToolId = 241;
constexpr std::uint16_t kDYToolId = 250;
constexpr std::uint16_t kSYToolId = 265;
constexpr std::uint16_t kLYToolId = 317;

// MainTool's buttons: the program-wide current main tool.
constexpr int kStaffToolsButton = 0;
constexpr int kNotesButton = 1;
constexpr int kGraphicsButton = 2;
constexpr int kTextButton = 3;
constexpr int kPerformanceButton = 4;
constexpr int kPointerButton = 5;
constexpr int kZoomButton = 6;
constexpr int kBarlineButton = 7;

extern ToolPalette gMainTool;
extern ToolPalette gStaffTool;
extern ToolPalette gNTool;
extern ToolPalette gHTool;
extern ToolPalette gATool;
extern ToolPalette gETool;
extern ToolPalette gMGTool;
extern ToolPalette gAlphaTool;
extern ToolPalette gLYTool;
extern ToolPalette gSYTool;
extern ToolPalette gDYTool;
extern ToolPalette gBTool;
extern ToolPalette gBLTool;

// The palettes in the order their positions are saved.
constexpr int kPaletteCount = 13;
extern ToolPalette* const gSavedPaletteOrder[kPaletteCount];

// The current main tool (MainTool's selected button).
int CurrentMainTool();

