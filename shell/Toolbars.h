#pragma once
// The frame's rebar and its eleven tool bars: the descriptor table, building,
// rebuilding, saving and restoring the band layout, the floating main tools,
// tool tips, and the texts of the next undo and redo steps.
#include "win/commctrl.h"

#include <cstdint>

class ScoreDocument;

constexpr int kToolbarSlots = 16;
constexpr int kToolbarButtons = 19;
constexpr int kExtraButtonPairs = 8;
constexpr win::UINT kRebarId = 1000;

struct ToolbarDescriptor
{
    std::uint32_t bandStyle;     // RBBS_ bits added to the standard ones
    std::uint32_t id;            // band id and the bar's control id
    std::uint32_t smallBitmap;
    std::uint32_t largeBitmap;
    std::uint32_t imageCount;
    std::uint32_t unusedCount;
    std::uint32_t initialButtons;
    std::intptr_t bitmapModule;  // -1: the common-controls standard bitmaps
    win::HWND* toolbar;
    win::HWND* tooltip;
    std::uint8_t* shown;
    std::uint32_t largeTextId;
    std::uint32_t smallTextId;
    std::uint8_t extra[kExtraButtonPairs][2]; // {count, first table index}; count 0 ends
    win::TBBUTTON buttons[kToolbarButtons];
    std::uint32_t unusedTail;
};

// The table; the first slot whose id is 0 ends it.
extern ToolbarDescriptor gToolbarDescriptors[kToolbarSlots];

extern win::HWND gRebar;
extern std::uint8_t gMainToolsFloating;
// Whether the Tools band is shown; set to 1 at every start.
extern std::uint8_t gToolsToolbarShown;
// The tool-bar windows (the names without "Window" are the shown options)
// and their tool-tip windows.
extern win::HWND gFileToolbarWindow, gEditToolbarWindow, gTransportToolbar, gGoToToolbar,
    gViewToolbarWindow, gTextFormatToolbar, gNotesToolbar, gWindowToolbar, gToolToolbar,
    gVoiceToolbar, gPageToolbarWindow;
extern win::HWND gFileTooltip, gEditTooltip, gTransportTooltip, gGoToTooltip, gViewTooltip,
    gTextFormatTooltip, gNotesTooltip, gWindowTooltip, gToolTooltip, gVoiceTooltip, gPageTooltip;
// The tool palettes' tool tip; the palettes set it.
extern win::HWND gPaletteTooltip;
// The text tool bar (dialog 569) in the Text band.
extern win::HWND gTextToolbarDialog;
// Whether the floating main-tools palette is shown.
extern std::uint8_t gMainToolPaletteShown;

win::HWND CreateRebar(win::HWND frame, int vertical);
win::HWND RebuildRebar(win::HWND frame, int vertical, int reset);
void SaveRebarLayout();
void WriteDefaultRebarLayout();
void ShowToolbarBand(win::UINT id);
void HideToolbarBand(win::UINT id);
void ToggleMainToolsFloating();
void ActivateToolbarTooltips(int on);
win::HWND CreateToolbarForBand(ToolbarDescriptor* descriptor);
int InsertToolbarBand(ToolbarDescriptor* descriptor, win::UINT style, int width);
// The descriptor of a band id, or null.
ToolbarDescriptor* FindToolbarDescriptor(std::uint32_t id);

const char* UndoDescription(const ScoreDocument* document);
const char* RedoDescription(const ScoreDocument* document);
// The words of the undo texts by code; null for a code without a word.
const char* UndoOperationWord(int code);
const char* UndoObjectWord(int code);
const char* UndoObjectTypeWord(int code);
// Forgets that the rebar was built in this run, so that the next
// CreateRebar restores the stored layout as at a start.
void ResetRebarForNewRun();
