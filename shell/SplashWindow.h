#pragma once
// The logo window: the start-up splash (closes itself after two seconds)
// and the About window (stays until dismissed). Both paint the product
// bitmap with the version, a link and the maker's lines.
#include "resources/resource.h"
#include "win/window.h"

#include <cstdint>
#include <string>

constexpr char kLogoWindowClass[] = "LogoWindow";
constexpr int kSplashBitmapId = IDB_SPLASH;
constexpr win::UINT_PTR kSplashTimerId = 44;
constexpr win::UINT kSplashMilliseconds = 2000;
// What the link shows; a click on it opens the help contents.
constexpr char kSplashLinkText[] = "Velmora Help";

extern win::HWND gSplashWindow;
// major, minor, build, revision of the product version.
extern std::uint16_t gVersionParts[4];

// gVersionParts from a text "major.minor[.build[.revision]]".
void SetVersionParts(const char* version);
// "<label> 2.1.5": all four parts when the revision is not 0, three when
// the build is not 0, else major and minor.
std::string FormatVersionText(const char* label, const std::uint16_t parts[4]);

win::LRESULT LogoWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam);
// Registers the class once; false when it cannot be registered.
bool RegisterLogoClass();
// The start-up splash, centred on the screen over the hidden frame.
win::HWND CreateSplashWindow(win::HWND frame);
// The About window with its caption, centred on the screen.
win::HWND CreateAboutWindow(win::HWND frame, const char* caption);

// 0 never painted, 1 the timer runs, 2 and above the timer is done.
int SplashTimerState();
// Where the link lies in the window's client area.
win::RECT SplashLinkRect();
// Tests: a fresh run's timer state.
void ResetSplashState();
