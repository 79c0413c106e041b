#pragma once
// The program's one top-level window: menu bar, MDI client with the score
// windows, readout, and the program-wide commands.
#include "win/window.h"

#include <cstdint>

class ScoreView;

constexpr char kFrameClass[] = "MdiFrame";
constexpr char kReadoutClass[] = "ReadoutClass";
// Posted to the frame: lay it out once the loop runs.
constexpr win::UINT WM_FRAME_LAYOUT = 0x8033;
constexpr int kMdiFirstChild = 40500;

extern win::HWND gFrameWindow;
extern win::HWND gMdiClient;
extern win::HWND gReadoutWindow;
extern win::HWND gReadoutText;
extern win::HMENU gFrameMenu;
extern win::HMENU gChildMenu;
extern win::HMENU gFrameWindowMenu;
extern win::HMENU gChildWindowMenu;
extern win::HACCEL gAccelerators;
// 0 the bars sit at the top of the frame, 2 at the bottom.
extern std::uint8_t gToolbarSide;
extern std::uint8_t gFormattingPromptState;
// Set once WM_CLOSE has passed the score windows.
extern std::uint8_t gFrameClosing;
// The last arrangement message (WM_MDICASCADE or WM_MDITILE) and its
// wParam; 0 until one is chosen.
extern win::UINT gMdiArrangement;
extern win::WPARAM gMdiArrangementParam;
extern win::RECT gFrameClientRect;
extern win::SIZE gFrameClientSize;
// The exit status of the run: 1 once a file named from outside could not be
// opened.
extern int gExitStatus;

win::LRESULT FrameWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                          win::LPARAM lParam);
win::LRESULT ReadoutWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                            win::LPARAM lParam);

// Registers the frame's window classes, loads the menus and accelerators,
// and creates the frame (hidden), its readout window and the MDI client.
// 0, or 1 when a class cannot be registered, 7 when the frame cannot be
// made.
int CreateFrameWindow();

// The score view of the active MDI child, or null.
ScoreView* ActiveView();
// The bars, MDI client and tools placed in the frame's client area.
void LayoutFrame(ScoreView* view);
void PlaceMdiClient();
// Where the readout sits: on the menu-bar line at the client's right edge.
void PlaceReadoutWindow(win::POINT* position, win::SIZE* size);
// The readout window and its two statics, owned by the frame.
void CreateReadout(win::HWND frame);
// EnumChildWindows callback: asks a score window to close; with the
// destroy flag a refusing window is destroyed anyway.
win::BOOL CloseChildCallback(win::HWND hwnd, win::LPARAM destroy);

// Opens the path in a score window; with announce the score's line is
// printed ("path: N staves, N measures, N page(s)"). False when it cannot
// be opened.
bool OpenScoreWindow(const char* path, bool announce);
