#pragma once
// A slur between notes: a start part on the first note carries the shape
// and draws it; an end part with the same id marks the last note. A slur
// may also be free, one object on a staff measure placed by its points.
#include "model/AnchoredPosition.h"
#include "model/IdRemapTable.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class TimedObject;

// Symmetric editing of slur shapes (the "SymmetricSlurs" option; Alt
// reverses it while a handle is dragged).
extern std::uint8_t gSymmetricSlurs;

// The Slur tool (SlurToolHandler, notes/CurveTools.h) makes them through
// Insert; the note commands through InsertSlurBetween.
class SlurObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Slur;
    static constexpr std::size_t kRecordSize = 38;
    static constexpr std::size_t kOldRecordSize = 36;
    static constexpr int kFlagsVersion = 10;
    static constexpr int kIdVersion = 33;
    static constexpr std::uint16_t kDotted = 0x0001;
    static constexpr std::uint16_t kMidiOff = 0x0002;
    static constexpr std::uint16_t kPartMask = 0x00F0;
    static constexpr int kPartShift = 4;

    explicit SlurObject(ScoreDocument* = nullptr) : ScoreObject(ObjectType::Slur) {}
    static SlurObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) SlurObject(document) : nullptr;
    }
    // The shape of a new slur: P0 (0, 0), P1 (tangent, height), P2 (width -
    // tangent, height), P3 (width, 0), inner offsets (0, thickness).
    void ConstructShape(ScoreDocument* document, int width, int tangent, int height, int thickness);

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return &points[0]; }
    int Tick() override { return points[0].tick; }
    void ShiftTick(int delta) override
    {
        points[0].tick = static_cast<std::uint16_t>(points[0].tick + delta);
    }
    int IsSpanner() override { return 1; }
    int CanChangeOwner() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }
    void SetUid(std::uint16_t id) override { uid = id; }
    int AnchorPoints(win::POINT* out) override;
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    void Draw(ScoreView* view, int mode) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds);
    // A slur from the note (the value) to the next note of its voice; with
    // no note a free slur at the mouse.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue locator,
                       ObjectValue) override;
    // Note-bound becomes free and free becomes note-bound. 1, or 0 when
    // nothing changed.
    int ChangeOwner(ObjectLocator* locator) override;
    // The eight handles (an end part or a slur that cannot be placed: one
    // invisible grip).
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void BeginDrag(SelectionGrip* grip) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* delta) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // The outline and guide lines of the handles being dragged.
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    // Stores the chain's handle points into the slur (and its partner); the
    // locator of the place it belongs to.
    ObjectLocator* ApplyHandles(ObjectLocator* out, SelectionGrip* head, SelectionGrip* dragged);
    void StepUp(ObjectValue grip) override;
    void StepDown(ObjectValue grip) override;
    // A note-bound slur keeps the side it was turned to; a free one is
    // placed again.
    void FlipTo(int side, ObjectValue grip);
    // The slur, then the chords at its ends that lie on the view's page
    // (DrawAtGrip in the playback colour).
    void DrawAtGrip(SelectionGrip* grip, int flag) override;
    void RefreshGrip(SelectionGrip* grip, int flag) override;
    // The cursor of the handle under the mouse: (view, handle).
    void SetCursor(ObjectValue view, ObjectValue handle) override;
    int Nudge(ScoreView* view, int grip, int step) override;
    void OnChanged(ObjectValue view) override;
    // Reset Shape and the re-placing after the notes moved: the shape made
    // regular again and stored. 1.
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;

    bool IsEndPart() const { return ((flags & kPartMask) >> kPartShift) == 1; }
    void SetEndPart(bool end);
    // The partner part (also kept with the other-end note and its place),
    // or null.
    SlurObject* FindPartner(ScoreView* view, int voice);
    // The same search without keeping anything (drawing): the partner and
    // the note it hangs on, and the measure it was found in.
    SlurObject* SearchPartner(ScoreDocument* document, TimedObject** note, int* measure) const;
    // Page points P0..P3, Q1, Q2; the shape is fitted when the update flag
    // is set (and stored). 1, or 0 when the slur cannot be placed.
    int ComputePoints(ScoreView* view, win::POINT out[6]);
    // Settles what the three flags ask: the side, the ends on the notes and
    // the fit, stored in both parts (edits only: drawing never does it).
    // 1, or 0 for a part that cannot be placed.
    int Refresh(ScoreView* view);
    // Sets P0, P1 (P3, P2) on the start (end) note; the note used.
    TimedObject* PlaceStart(ScoreView* view, TimedObject* start, TimedObject* end, int above,
                            int apply);
    TimedObject* PlaceEnd(ScoreView* view, TimedObject* start, TimedObject* end, int above,
                          int apply);
    // Arch the other way (direction 1 above, -1 below): the heights and the
    // inner dy offsets negated. 1 when turned.
    int Flip(int direction);
    // Thickness steps of 2 units; refused (0) when an inner dy offset would
    // leave -127..127.
    int AdjustThickness(int step);
    // A note-bound start part becomes a free slur of the view's staff
    // measure (its partner deleted). 1.
    int DetachToMeasure(ScoreView* view);
    // A free slur becomes a pair on the notes nearest its ends; the start
    // note or null.
    ScoreObject* AttachToNearestNotes(ScoreView* view);
    // A note-bound slur whose start (handle 1) or end (4) was dropped on
    // another note of the current voice under the view's mouse, or, with
    // none there, near one of its own voice in a measure between its notes:
    // that part moves to the note (the parts exchange when the start would
    // follow the end). 1 when a part moved.
    int MoveEndToNoteAtMouse(ScoreView* view, int handle);

    AnchoredPosition points[4] = {};
    std::int8_t inner[4] = {};
    std::uint16_t flags = 0;
    // Where the partner was last found (runtime only).
    int partnerStaff = 0;
    int partnerMeasure = 0;
    SlurObject* partner = nullptr;
    TimedObject* otherEnd = nullptr;
    std::uint16_t uid = 0;
    std::uint8_t update = 0;
    std::uint8_t flip = 0;
    std::uint8_t direction = 0;
};

// 1 when the start and the end handle of a slur's handle chain both lie
// strictly inside the rectangle (a marquee takes the slur only then).
int SlurHandlesInsideRect(const win::RECT& rect, SelectionGrip* head);
