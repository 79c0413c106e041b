#pragma once
// The program's start-up, message loop and shut-down.
#include "win/window.h"

#include <string>

// Command ids of the frame.
constexpr unsigned kFileOpenCommand = 57601;
constexpr unsigned kFileExitCommand = 57665;
// Status of an accepted hand-over request, and of one naming no file;
// any other request is refused with 0.
constexpr unsigned long kHandOverAccepted = 0x8000;
constexpr unsigned long kHandOverNoSuchFile = 0x8001;

namespace win
{
struct MSG;
}

// One message of the main loop: the keys of the progress dialog and the
// hint window, the MDI and frame accelerators, else translated and
// dispatched.
void HandleMainLoopMessage(win::MSG* msg);

// Runs the program on its command line (the first argument that is no
// option, or empty); returns the exit status.
int WinMain(const char* commandLine);

// Status part 1 at start-up: "MIDI output devices = n", or "No MIDI output
// device" when the player lists none (its list holds two entries that are
// no devices).
void ShowOutputDeviceCount();

// The answer to one hand-over request ("[open(\"absolute path\")]"):
// accepted requests post File Open to the window.
unsigned long AnswerHandOver(const char* request, void* frameWindow);

// The hand-over socket's name for the screen a start shows its windows on
// (ScreenIdentity): starts on one screen share one window, starts on
// another screen have their own. Empty without a screen: such a run never
// hands over and serves nobody.
std::string HandOverServerName(const std::string& screen);
