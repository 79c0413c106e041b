#pragma once
// Which commands are available: one table of flags computed from the active
// view, its document, the player and the transport bar; the menus' recent
// files and the start-up menu preparation.
#include "win/types.h"

#include <cstdint>
#include <string>

class ScoreView;

constexpr int kCommandFlagCount = 42;
extern std::uint8_t gCommandFlags[kCommandFlagCount];

// Everything the flags are computed from.
struct CommandInputs
{
    bool view = false;
    int focusState = 0;
    int focusType = 0;
    int marqueeClef = 0;          // clef code of the staff measure at the marquee
    bool scrollView = false;
    int pageCount = 0;
    int currentPage = 0;          // negative on a master page
    bool showMargins = false;
    bool lyricsFormatting = false;
    std::uint8_t engravingFlags = 0;
    bool unsaved = false;
    bool canUndo = false;
    bool canRedo = false;
    bool checkpoint = false;
    bool canPaste = false;        // score or system clipboard offers something
    bool caretShown = false;
    int viewCount = 0;
    bool staffMeasureOwns = false;
    bool autoScroll = false;
    int documentCount = 0;
    bool otherMusicFont = false;
    // Player and transport bar.
    bool transportBar = false;
    int outputEntries = 0;
    int inputDevices = 0;
    bool running = false;
    bool playing = false;
    bool capturing = false;
    bool paused = false;
    bool recording = false;
    bool sessionStarted = false;
    bool pauseChecked = false;
    bool playChecked = false;
    bool recordChecked = false;
};

constexpr int kMaxDocuments = 255;
constexpr int kMarqueeType = 54;
constexpr int kPictureType = 53;
constexpr int kTextType = 6;
constexpr int kTextLineType = 18;

void ComputeCommandFlags(const CommandInputs& in);
// The inputs of the view (null: the active view) and the program.
CommandInputs GatherCommandInputs(ScoreView* view);
void ComputeCommandFlags(ScoreView* view);
// ComputeCommandFlags and every tool bar's buttons (null: the active view).
void UpdateCommandState(ScoreView* view);
// The flags again, then the View bar's toggle images, the tools and the
// voice buttons; a null bar means all of them.
void UpdateToolbarStates(ScoreView* view, win::HWND bar);
// Sets or clears TBSTATE_ENABLED, only when it changes.
void SetToolbarButtonEnabled(win::HWND toolbar, int command, bool on);
void SetToolbarButtonChecked(win::HWND toolbar, int command, bool on);
// Shows the button's first image (kept in its data) plus the offset.
void SetToggleButtonImage(win::HWND toolbar, int command, int offset);
// Whether Pause is checked on the transport bar.
bool IsPausePressed();
// Whether the transport bar's button of the command is checked.
bool IsTransportButtonChecked(int command);
// Checks and presses a transport bar button, or releases it.
void SetTransportButton(int command, bool down);
// Releases Pause, Start Playback and Start Recording, then brings the
// command states up to date.
void ResetTransportButtons(ScoreView* view);

// The File menu's recent files: items 40001.. after the menu's own items,
// "%d. %s" with the path cut to 40 characters; a missing file gets
// " (not found)" and is grayed, the others follow flag 33.
void AddRecentFilesToMenu(win::HMENU fileMenu);
// Prepares a popup as it opens (recent files, check marks, enabled items).
win::LRESULT InitMenuPopup(win::HWND frame, win::UINT message, win::WPARAM popup,
                           win::LPARAM position);

// The user guide's viewer command: the program that opens "User Guide.pdf"
// and the file's full path; empty without the file.
extern std::string gUserGuideCommand;
// Removes what the loaded menus must not offer: the Language menu with one
// language, "How to Use Help", and "User Guide" without its file.
void BuildUserGuideMenuItem(win::HMENU frameMenu, win::HMENU childMenu, int languageCount,
                            const char* programFolder);
