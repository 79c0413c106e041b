#pragma once
// What the marquee selects: the staves and measures under a page
// rectangle, the walk over the notes and rests inside it, the note
// commands that walk it, and the Pointer tool.
#include "win/types.h"

#include <cstdint>

class BeamGroupObject;
class ScoreDocument;
class ScoreObject;
class ScoreView;
struct SelectionGrip;
struct ToolRecord;

// The staves and measures a rectangle selects.
struct SelectionRange
{
    std::uint8_t kind = 0;
    std::uint8_t firstStaff = 0;
    std::uint8_t lastStaff = 0;
    std::uint8_t voiceMask = 0;
    std::uint16_t firstMeasure = 0;
    std::uint16_t lastMeasure = 0;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};

// Modes of the note walk.
constexpr int kWalkIdle = 0;
constexpr int kWalkRect = 1;
constexpr int kWalkSingle = 2;

// Commands of the marquee.
constexpr std::uint32_t kCommandDeleteAll = 57632;
constexpr std::uint32_t kCommandInsertAbove = 40417;
constexpr std::uint32_t kCommandInsertBelow = 40418;
constexpr std::uint32_t kCommandExtractPart = 40343;
constexpr std::uint32_t kCommandChangeFont = 40225;
constexpr std::uint32_t kCommandMarqueeNothing = 40229;
constexpr std::uint32_t kCommandResetPositions = 42103;
constexpr std::uint32_t kCommandSelectAll = 57642;
constexpr std::uint32_t kCommandInsertSpace = 42157;
constexpr std::uint32_t kCommandDeleteSpace = 42158;

// 1 when the rectangle selects staves and measures; the range takes them.
int CollectObjectsInRect(ScoreView* view, SelectionRange* range, int left, int top, int right,
                         int bottom);
// The smallest and largest staff whose staff focus lies in the rectangle;
// only with the Pointer tool (else the "No selection" hint). 1 when found.
int StaffRangeInRect(ScoreView* view, const win::RECT* rect, int* firstStaff, int* lastStaff);
// The same range without the tool check and without ending a drag.
int StaffFocusRangeInRect(ScoreView* view, const win::RECT* rect, int* firstStaff,
                          int* lastStaff);

// Whether a page point lies in the rectangle (edges included).
bool PointInMarqueeRect(const win::RECT& rect, win::POINT point);
// Whether the object of a grip chain is in the rectangle: its head's point,
// or for a slur both its ends strictly inside.
bool GripInMarqueeRect(const win::RECT& rect, SelectionGrip* grip);

// The note commands on the selection; 1 when the command is one of them.
int NoteCommand(BeamGroupObject* group, ScoreView* view, std::uint32_t command);
// Their undo codes at the end of the step; false for other commands.
bool NoteCommandUndoCodes(std::uint32_t command, std::uint8_t codes[3]);

// Staff-degree transposition of the selected notes by steps (up for a
// positive count): accidentals dropped, ties and slurs rebuilt; 1 when a
// note moved. A note that would leave the 8-bit staff range stays.
int TransposeSelectionByDegrees(ScoreView* view, int steps);

// The commands every other object inside the rectangle also takes.
int MarqueeGenericCommand(ScoreView* view, std::uint32_t command, std::uint32_t typeId);

// The Pointer tool.
int MarqueeToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// Set by the slur rebuild while a generic marquee command runs: objects
// owned by notes then keep out of it.
extern std::uint8_t gNotesHandled;
