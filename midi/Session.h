#pragma once
// Sessions: the transport commands, a session's set-up and its stop path,
// and the player's window messages on the user-interface thread.
#include "win/types.h"

#include <cstdint>

class ScoreView;

// Program-wide transport state.
struct TransportState
{
    std::uint8_t recordArmed = 0;
    std::uint16_t startMeasure = 0;
    int topStaff = 0;
    int resumeMeasure = 0;
    int rewindStaff = 0;
    int recordStartMeasure = 0;
    int playingMeasure = -1;
    void* markerSystem = nullptr;
    // The first shown staff of the marker's system (0 before the first).
    int markerFirstStaff = 0;
    win::DWORD sessionStartTime = 0;
    int laidOutEnd = 0;
    std::uint8_t savedVoiceMask = 1;
    void* savedSystem = nullptr;
    // The stop path ran for this session (a failed start runs it once).
    std::uint8_t stopped = 1;
};

extern TransportState gTransport;

// 0 when handled, else what the recording's handler returns.
win::LRESULT HandlePlayerMessage(ScoreView* view, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The session's message window: the view's own, or for a view without
// one a headless window whose procedure hands every message to
// HandlePlayerMessage.
win::HWND SessionMessageWindow(ScoreView* view);
// The staff the marker and page turning use: the first shown staff, from
// the view's current system on, whose line is below the view's top edge.
void UpdateTopVisibleStaff(ScoreView* view);
// Runs the stop path once per session.
void RunStopPath(ScoreView* view, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
