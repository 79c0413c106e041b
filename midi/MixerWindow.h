#pragma once
// The mixers of a score view: floating tool windows of class "Mixer", one
// vertical fader per staff plus a master and a tempo fader, solo and mute
// buttons, the transport and a Setup dialog. A key-velocity mixer edits the
// staves' velocity offsets; a controller mixer sends one MIDI controller
// live to the staves' channels.
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

constexpr char kMixerClass[] = "Mixer";
// Fader ids: the master, the staff strips 1..128, the tempo.
constexpr int kMasterFader = 0;
constexpr int kTempoFader = 129;
constexpr int kMixerFaders = 130;
constexpr int kMixerStrips = 129;
constexpr int kMinMixerStrips = 8;
constexpr int kMaxMixerStrips = 128;
// A view keeps at most this many mixers.
constexpr int kMaxMixers = 9;
// Button ids.
constexpr int kMixerSoloBase = 100;
constexpr int kMixerMuteBase = 200;
constexpr int kMixerStopButton = 300;
constexpr int kMixerPlayButton = 400;
constexpr int kMixerSetupButton = 500;
// Notifications the player's session sends to a mixer (WM_COMMAND).
constexpr int kMixerSessionStarted = 42035;
constexpr int kMixerSessionStopped = 42037;
constexpr int kMixerSessionPaused = 42038;

// The tempo values the tempo fader snaps to (Maelzel's series).
constexpr int kMetronomeMarkCount = 39;
extern const int MetronomeMarks[kMetronomeMarkCount];

enum MixerKind : std::uint32_t
{
    kKeyVelocityMixer = 0,
    kControllerMixer = 1,
};

struct MixerWindow
{
    // A new record for the view: a controller mixer (controller 7) when the
    // document assigns channels itself or applies dynamics by instrument
    // type, else a key-velocity mixer.
    explicit MixerWindow(ScoreView* owner);

    MixerWindow* next = nullptr;
    ScoreView* view = nullptr;
    std::uint32_t kind = kKeyVelocityMixer;
    std::uint8_t shown = 0;
    win::HWND window = nullptr;
    win::HWND playButton = nullptr;
    win::HWND stopButton = nullptr;
    win::HWND setupButton = nullptr;
    std::int32_t faderMax = 64;
    std::int32_t faderMin = -64;
    std::int32_t tempoMax = 210;
    std::int32_t tempoMin = 40;
    std::uint32_t controller = 7;
    win::HWND stripLabels[kMixerStrips] = {};
    win::HWND faders[kMixerFaders] = {};
    win::HWND soloButtons[kMixerStrips] = {};
    win::HWND muteButtons[kMixerStrips] = {};
    std::int32_t values[kMixerFaders] = {};
    win::HWND valueDisplay = nullptr;
    win::HWND valueFrame = nullptr;
    win::HWND nameDisplay = nullptr;
    win::HWND bpmLabel = nullptr;
    win::HWND masterLabel = nullptr;
    std::int32_t faderHeight = 80;
    std::int32_t leftMargin = 66;
    std::int32_t windowWidth = 0;
    std::int32_t faderWidth = 0;
    std::int32_t stripPitch = 0;
    std::int32_t buttonOffsets = 0;
    std::int32_t stripCount = kMinMixerStrips;
    std::int32_t staffCount = 0;
    // Set by Mixer Setup: the Zuvi ZURA and fixed-velocity choice the mixer
    // made, which a session start keeps.
    std::uint8_t ownChoice = 0;
    std::uint8_t choiceZuviZura = 0;
    std::uint8_t choiceFixedVelocity = 0;

    // Where the window goes and how wide its strips are, from the screen
    // and the document's staff count; the window's rectangle.
    static win::RECT ComputeLayout(MixerWindow* record);
    // The window and its controls; false (window destroyed) on failure.
    static bool CreateControls(MixerWindow* record);
    // Trackbar position 0 (top, max) .. 127 (bottom, min) of a value and back.
    static int FaderPosition(int value, int min, int max);
    static int PositionValue(int position, int min, int max);
    // The value a fader's position stands for (the tempo fader snaps).
    static int FaderValue(MixerWindow* record, int id, int position);
    static int SnapToMetronomeMark(int value);
    // A WM_VSCROLL code from the fader id.
    static void HandleFaderScroll(MixerWindow* record, int id, int code, int position);
    static void SendMasterController(MixerWindow* record, int value);
    static void SendStaffController(MixerWindow* record, int staff, int value);
    static void UpdateTitle(MixerWindow* record);
    static void Refresh(MixerWindow* record);
    static void Relayout(MixerWindow* record);
    // Moves every fader to the position of its stored value.
    static void PlaceFaders(MixerWindow* record);
    static void ShowAll(MixerWindow* first, int show);
    static void NotifyStopped(MixerWindow* record);
    // Flip the staff's solo or mute flag in the document and the player;
    // solo and mute exclude each other, and muting silences the staff's
    // sounding keys.
    static void ToggleSolo(MixerWindow* record, int staff);
    static void ToggleMute(MixerWindow* record, int staff);
};

// The controller's name, "Realtime Controller #n" for unnamed ones.
void ControllerName(int controller, char* out, int size);
// The record's position in its view's list, from 1 (0 when not there).
int MixerPosition(const MixerWindow* record);

// Show Mixers: the view's first record is made when missing; all shown.
void ShowMixers(ScoreView* view);
// Create Mixer: shows a hidden mixer again or appends one (at most nine).
void CreateMixerWindow(MixerWindow* first, ScoreView* view);
// The windows of the whole chain; every record after the first is freed.
void DestroyMixerWindows(MixerWindow* first);
// The view's mixers and their records, at the view's end.
void DestroyViewMixers(ScoreView* view);
// The view lost or gained the front: its mixers hide, or those meant to be
// shown come back.
void HideMixers(ScoreView* view);
void ShowMixersIfOpen(ScoreView* view);
// The tempo in the player and on the mixer's tempo fader.
void NotifyMixerTempo(MixerWindow* record, int tempo);
void NotifyViewMixersTempo(ScoreView* view, int tempo);
// The session of the view started, paused or stopped.
void NotifyViewMixers(ScoreView* view, int command);

MixerWindow* FirstMixer(const ScoreView* view);
bool RegisterMixerClass();
win::LRESULT MixerWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR MixerSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
