#pragma once
// The bracket-line part embedded in wickettes, measure ends, repeat
// endings, octave lines and tuplets: a main line between two anchored
// handles with a hook at each end. Owners reach it directly; the grip and
// drag code reaches it through the owner, which may answer some of its
// operations itself by embedding a subclass.
#include "model/AnchoredPosition.h"
#include "model/ObjectLocator.h"
#include "win/types.h"

#include <cstdint>

class ScoreObject;
class ScoreStream;
class ScoreView;
struct SelectionGrip;

// The five page points the geometry routines exchange: P0 the end of the
// start hook, P1 the start handle, P2 the end handle, P3 the end of the end
// hook, M the middle handle.
struct BracketCorners
{
    win::POINT p0{};
    win::POINT p1{};
    win::POINT p2{};
    win::POINT p3{};
    win::POINT m{};
};

class BracketLine
{
  public:
    // The file block's size.
    static constexpr int kBlockBytes = 22;
    // Handle numbers of the grip chain.
    static constexpr int kHeadHandle = 0;
    static constexpr int kMiddleHandle = 5;
    static constexpr int kGrips = 6;
    // Grip flags of the head, the corners and the middle handle.
    static constexpr std::uint16_t kHeadGripFlags = 0xC2;
    static constexpr std::uint16_t kCornerGripFlags = 0xC0;
    static constexpr std::uint16_t kMiddleGripFlags = 0xC4;
    // Style bits: a dashed line; the main line starts at the start hook's end.
    static constexpr std::uint8_t kDashedBits = 0x0F;
    static constexpr std::uint8_t kFromHookBits = 0xF0;

    BracketLine() = default;
    BracketLine(const BracketLine&) = default;
    BracketLine& operator=(const BracketLine&) = default;

    // Every field cleared (the operations stay those of the object).
    static void Construct(BracketLine* line);
    // Cleared, with the line width, and the corners of an open box from the
    // start point: width wide, its hooks height long.
    static void ConstructNew(BracketLine* line, const win::POINT* start, BracketCorners* corners,
                             int width, int height, int lineWidth);

    // The 22-byte block of the score file: non-zero when all of it came;
    // Write answers 22, or 0 on a write failure.
    int Read(ScoreStream* in);
    int Write(ScoreStream* out) const;
    // The block's bytes, little-endian.
    void ToBytes(std::uint8_t* out) const;
    void FromBytes(const std::uint8_t* in);

    // Page points of the corners (nothing without a current staff).
    void ComputeCorners(ScoreView* view, ScoreObject* owner, BracketCorners* corners);
    // The inverse; the place the bracket now belongs to.
    ObjectLocator StoreCorners(ScoreView* view, ScoreObject* owner, const BracketCorners* corners,
                               int endFlag, int voice);

    // The eight operations in their slot order.
    // With bounds only the bounds grow; nothing is drawn.
    virtual void Draw(ScoreView* view, ScoreObject* owner, win::RECT* bounds);
    // The grip chain's head, or null (with a beep) when a grip is missing.
    virtual SelectionGrip* MakeGrips(ScoreView* view, ScoreObject* owner, win::RECT* bounds);
    virtual int HandlePoints(AnchoredPosition** out);
    virtual void DrawDragOutline(SelectionGrip* head, SelectionGrip* dragged);
    virtual void OffsetGrips(SelectionGrip* head, SelectionGrip* ignored, const win::POINT* delta);
    virtual void MoveHandle(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta);
    virtual void SetHandleCursor(ScoreView* view, int handle);
    // Adds the delta to the line width; 1.
    virtual int AdjustStyle(int delta);

    AnchoredPosition start{};
    AnchoredPosition end{};
    std::int16_t startHook = 0;
    std::int16_t endHook = 0;
    std::int8_t lineWidth = 0;
    std::uint8_t style = 0;

};

// The owner kind the geometry works with: a note owner without a note or
// rest above it counts as a staff measure.
int BracketOwnerKind(ScoreObject* owner);
// Staff scaling by a size percent (0: none) and its inverse.
int StaffScaled(int value, int sizePercent);
int StaffUnscaled(int value, int sizePercent);
// Note-anchored places count measures from the note's measure in the
// view's current system (as the notes are drawn): the page x of a measure
// offset, tick and dx; and back, the offset found from the x unless a
// fixed one (0 or more) is given, the tick on a 16-tick grid, the rest dx.
int NoteHandleX(ScoreView* view, const AnchoredPosition& handle, int tick);
void NoteHandleAtX(ScoreView* view, int x, int fixedOffset, AnchoredPosition* handle);
// A value computed from dragged points, kept inside the 16-bit fields.
std::int16_t ClampToI16(long long value);

// Keeps the end handle's measure offset right when measures first..last
// are inserted or deleted; base is the owner's measure.
void AdjustSpanForMeasureEdit(BracketLine* line, int base, int first, int last, int deleting);
// The chain's grips (six at most, head first) as corners P0..P3, M; the
// head's voice; stores nothing when the chain is short. The locator of the
// stored place, or 0 when nothing was stored.
int StoreCornersFromGrips(BracketLine* line, ObjectLocator* out, ScoreView* view,
                          ScoreObject* owner, SelectionGrip* head, int endFlag);
// The middle grip's point: halfway along the main line, or with y between
// P0 and P2 when the line starts at the hook.
win::POINT BracketMiddleGripPoint(const BracketLine& line, const win::POINT& p0,
                                  const win::POINT& p1, const win::POINT& p2);
