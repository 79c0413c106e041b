#pragma once
// The current music-font state that drawing and formatting keep while
// they walk staves of different sizes and notes of three sizes: the music
// font in force, two line widths and the note-head widths, in layout
// units at the current staff and note size.
#include "render/Fonts.h"
#include "win/types.h"

#include <cstdint>

class ScoreObject;
struct ViewDrawingState;
class Staff;

struct MusicFontState
{
    FontRef reference = EmptyFontRef;
    win::HGDIOBJ previousFont = nullptr;
    std::int16_t sizeKind = -1;
    std::uint16_t lineWidth = 0;
    std::uint16_t halfLineWidth = 0;
    std::uint16_t thinLineWidth = 0;
    // Glyphs 69, 70, 71 and 72.
    std::uint16_t noteheadWidths[4] = {};
    std::uint16_t halfNoteheadWidth = 0;
    std::uint16_t quarterNoteheadWidth = 0;
    std::uint16_t lock = 0;
    std::uint8_t staffPercent = 255;
    std::uint8_t reserved = 0;
};

extern MusicFontState gMusicFontState;
// The note-head width used for stems and beams (glyph 72).
inline std::uint16_t NoteheadWidth()
{
    return gMusicFontState.noteheadWidths[3];
}

// The state after start-up: size kind -1, staff percent 255, no font.
void ResetMusicFontState();
// s(v): the value at the staff's size percent (0 counts as 100).
int ScaleToStaff(int percent, int value);
void ComputeStaffLineMetrics(Staff* staff, ViewDrawingState* view);
void SelectStaffMetrics(Staff* staff, ViewDrawingState* view, int previousPercent);
void ReselectStaffMetrics(Staff* staff, ViewDrawingState* view);
void ResetStaffMetrics(Staff* staff, ViewDrawingState* view);
// 1 after switching to the note's size (saved gets the state to restore),
// 0 when nothing had to change.
int SelectNoteMusicFont(ViewDrawingState* view, ScoreObject* object, MusicFontState* saved);
void RestoreMusicFont(ViewDrawingState* view, const MusicFontState* saved);
void ApplyMusicFontState(ViewDrawingState* view, const MusicFontState* state);
