#pragma once
// Context help: the help pages (HTML files in the program folder's "help"
// folder) opened in the user's browser, the help button of dialogs and the
// control help of dialogs.
#include "win/controls.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>
#include <string>

// The help commands callers use.
constexpr win::UINT kHelpContext = 1;
constexpr win::UINT kHelpQuit = 2;
constexpr win::UINT kHelpOnHelp = 4;
constexpr win::UINT kHelpContextPopup = 8;
constexpr win::UINT kHelpCommand = 0x102;
constexpr win::UINT kHelpPartialKey = 0x105;
constexpr int kHelpButtonId = 998;

// The folder of the help pages; set at start-up beside the program.
extern std::string gHelpFolder;
// "<program folder>/help".
std::string DefaultHelpFolder();
// True when the folder holds the contents page.
bool HelpPagesInstalled();
// The file URL a request opens, or empty when it opens nothing.
std::string HelpUrl(win::UINT command, const char* data);

// Opens the request's page through xdg-open (an argument vector, no shell);
// without the help pages, string 1160. 1 when a request was made.
int ShowHelp(win::HWND window, win::UINT command, const char* data, const char* file);
int ShowHelpTopic(win::HWND window, int topic);
int ShowHelpContents(win::HWND window, const char* file);
int SearchHelp(win::HWND window, const char* keyword, const char* file);
int CloseHelp(win::HWND window, const char* file);
// The dialog's or the pointed control's topic.
int HelpForControl(win::HWND dialog, int dialogId, const win::HELPINFO* info);
struct ControlHelpRow
{
    std::uint32_t key; // dialog id << 16 | control id (0: the dialog's own)
    std::uint16_t topic;
};
// The control help rows, ended by a key of 0.
const ControlHelpRow* ControlHelpRows();
// The topic of a dialog's control (0: the dialog's own), or 0 when none.
int ControlHelpTopic(int dialogId, int controlId);
int DrawHelpButton(const win::DRAWITEMSTRUCT* item);
// Hides and disables control 998 when the help pages are missing; 1 when
// they are there.
int HideHelpButtonIfNoHelp(win::HWND dialog, const char* name);
