#pragma once
// The focus on one staff of one system, made in a view's pool for the
// staff tool: dragging it changes the staff spacing (or swaps two staves),
// and its menu and keys insert, delete, hide, solo, mute and set up the
// staff.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreSystem;
class ScoreView;
class Staff;

class StaffFocusObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::StaffFocus;
    // Height of the staff area above the bottom line.
    static constexpr int kAreaHeight = 512;

    StaffFocusObject() : ScoreObject(ObjectType::StaffFocus) {}
    StaffFocusObject(ScoreSystem* ownSystem, Staff* focusStaff)
        : ScoreObject(ObjectType::StaffFocus), staff(focusStaff), system(ownSystem)
    {
    }
    static StaffFocusObject* ConstructForFactory(void* memory, ScoreSystem* ownSystem,
                                                 Staff* focusStaff)
    {
        return memory ? new (memory) StaffFocusObject(ownSystem, focusStaff) : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Staff; }

    SelectionGrip* MakeGrips(ScoreView* view) override;
    // Staff Management for the view's staff; 1 after OK.
    int EditProperties(ObjectValue view, ObjectValue grip) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue handle) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void SetCursor(ObjectValue view, ObjectValue hitKind) override;
    // Steps the clef of a staff that is empty from the view's measure on.
    int Nudge(ScoreView* view, int step, int) override;
    // Reformats the view's system (page view only).
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue grip,
                       ObjectValue) override;
    int OnInsertKey(ObjectValue view, ObjectValue object, ObjectValue grip) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;

    // The drag's end: the grip and the area move by the delta.
    void EndGripDrag(SelectionGrip* grip, const win::POINT* delta);
    // The staff focus of the view's current staff and system joins the
    // view's list and ring unless it is there already; 0 when the staff is
    // hidden in the system or the score has no staff.
    static int AddGrips(ScoreView* view);

    // The staff's area in page units: from the system's x to its end, the
    // bottom at the staff's bottom line.
    win::RECT area{};
    win::POINT dragStart{};
    Staff* staff = nullptr;
    ScoreSystem* system = nullptr;
};

// The staff-drag formatting mode: 0 this system only, 1 relative to the
// offsets of every system, 2 absolute offsets (set by the frame's Edit
// commands).
extern std::uint8_t& gStaffDragFormatting;
extern StaffFocusObject* gLastStaffFocus;

namespace StaffCommand
{
constexpr std::uint32_t Delete = 57632;
constexpr std::uint32_t Insert = 42105;
constexpr std::uint32_t HideUnhide = 42102;
constexpr std::uint32_t Reformat = 42103;
constexpr std::uint32_t SetChannel = 42111;
constexpr std::uint32_t SetPatchPan = 42114;
constexpr std::uint32_t Solo = 42112;
constexpr std::uint32_t Mute = 42113;
constexpr std::uint32_t Properties = 42100;
constexpr std::uint32_t IncreaseValue = 42206;
constexpr std::uint32_t DecreaseValue = 42207;
} // namespace StaffCommand

// Memory for a staff focus from the view's pool (freed with the pool);
// null when the pool is exhausted.
StaffFocusObject* AllocStaffFocusObject(ScoreView* view);
// The focus of the view's current staff and system, its area set from the
// system; null without a system or staff, or when the pool is exhausted.
StaffFocusObject* CreateStaffFocus(ScoreView* view);

// v to the nearest whole staff space (halves up), 0 for a negative v.
int RoundToStaffSpace(int v);

// Solo and mute of a staff (1-based): the document's byte and the
// player's copy toggle together; no undo step, no modified mark.
void ToggleStaffSolo(ScoreView* view, int staff);
void ToggleStaffMute(ScoreView* view, int staff);

// Dialog 808 at the mouse: the channel 1-16 chosen, or the initial value
// when cancelled.
int RunSetChannelDialog(ScoreView* view, int initial);
win::INT_PTR SetChannelDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam);

namespace SetChannelDlgId
{
constexpr int Arrows = 1107;
constexpr int Value = 1108;
} // namespace SetChannelDlgId
