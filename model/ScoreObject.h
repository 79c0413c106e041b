#pragma once
// Root class of every score object, the document and the view included.
// Objects live in a document's or a view's pool and are held in doubly
// linked chains; an ObjectList heads a chain and links it to its owner.
#include "model/AnchoredPosition.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreObject;
class ScoreStream;
class ScoreView;
struct ObjectLocator;
struct SelectionGrip;

// Set while a whole document is torn down: nothing is unlinked or freed one
// by one, the pool goes as a whole.
extern std::uint8_t gDiscardingObjects;
// The "ShowHidden" option: hidden objects are drawn greyed instead of not at all.
extern std::uint8_t gShowHidden;
// The pointing-hand cursor (cursor resource 381).
extern win::HCURSOR gPointCursor;
constexpr int kPointCursorResource = 381;

using ObjectValue = std::intptr_t;

class ScoreObject
{
  public:
    explicit ScoreObject(std::uint32_t type) : typeId(type) {}

    virtual int IsHidden() = 0;
    virtual int Assign(ScoreObject* other) = 0;
    virtual AnchoredPosition* Anchor() = 0;
    virtual void Delete(ScoreView* view, ScoreObject** reference, int keepParts);
    virtual int Detach(ScoreView* view, int keepParts);
    virtual void DeleteFollowing(ScoreView* view, int keepParts);
    virtual void ReleaseParts(ScoreView* view, int keepParts);
    virtual int ReservedQuery1() { return 0; }
    virtual int ReservedQuery2() { return 0; }
    virtual int OwnerKind();
    virtual int ReservedSetter(ObjectValue) { return 0; }
    virtual int Tick() { return -1; }
    virtual int Voice(ScoreView* view);
    virtual win::SIZE* Extent(win::SIZE* size, ScoreView* view);
    virtual void Paint(ObjectLocator* locator);
    virtual void Draw(ScoreView*, int) {}
    virtual int Read(ScoreView*, ScoreStream*) { return 0; }
    virtual void PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out);
    virtual int AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position);
    virtual void SetUid(std::uint16_t) {}
    virtual int PaintsFirst() { return 0; }
    virtual int GlyphChar() { return 0; }
    // The head of the object's grip chain in the view, or null when it has none.
    virtual SelectionGrip* MakeGrips(ScoreView*) { return nullptr; }
    virtual int IsSpanner() { return 0; }
    virtual int OnSelected(ScoreView*) { return 0; }
    virtual void InvalidateArea(ScoreView* view, const win::RECT* rect);
    // Measures first to last were inserted (deleting 0) or deleted (1);
    // measureIndex is the index of the object's owning measure.
    virtual void AdjustForMeasureEdit(int, int, int, int) {}
    virtual void SetBracketGeometry(ObjectValue, ObjectValue, ObjectValue, ObjectValue) {}
    virtual void ShiftVertical(ObjectValue, ObjectValue) {}
    virtual int CanChangeOwner() { return 0; }
    virtual int CanAttachToPage() { return 0; }
    virtual int CanAttachToMeasure() { return 0; }
    virtual int CanAttachToNote() { return 0; }
    virtual int KeepOnRest() { return 0; }
    virtual int ChangeOwner(ObjectLocator* locator);
    virtual int AnchorPoints(win::POINT*) { return 0; }
    virtual int CopyToClipboard(ObjectValue) { return 0; }
    virtual int Write(ScoreStream*) { return 0; }
    virtual void ShiftTick(int) {}
    virtual void InvalidateSelection(ScoreView* view);
    virtual void RefreshGrip(SelectionGrip* grip, int flag);
    virtual ScoreObject* Insert(ScoreView*, ObjectValue, ObjectValue, ObjectValue)
    {
        return nullptr;
    }
    virtual int EditProperties(ObjectValue, ObjectValue) { return 0; }
    virtual void DrawDragImage(ObjectValue, ObjectValue) {}
    virtual void DrawAtGrip(SelectionGrip* grip, int flag);
    virtual void EraseDragImage(ObjectValue a, ObjectValue b) { DrawDragImage(a, b); }
    virtual void BeginDrag(SelectionGrip*) {}
    virtual int DropAt(SelectionGrip* grip, ObjectValue second);
    virtual void ApplyDraggedRect(ObjectValue, ObjectValue) {}
    virtual void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset);
    virtual void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset);
    virtual void DrawGrip(ObjectValue, ObjectValue) {}
    virtual void SetCursor(ObjectValue, ObjectValue);
    virtual void StepUp(ObjectValue) {}
    virtual void StepDown(ObjectValue) {}
    virtual void ReservedHook1(ObjectValue) {}
    virtual void ReservedHook2(ObjectValue) {}
    virtual int Nudge(ScoreView*, int, int) { return 0; }
    virtual int FollowOwner(ObjectValue, ObjectValue, ObjectValue, ObjectValue) { return 0; }
    virtual void ConstrainDrag(SelectionGrip*, win::POINT*) {}
    virtual int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue);
    virtual int OnInsertKey(ObjectValue, ObjectValue, ObjectValue) { return 1; }
    virtual int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                          ObjectValue parameter);
    virtual ScoreObject* Clone(ScoreDocument*, ScoreDocument*) { return nullptr; }
    virtual ScoreObject* Duplicate(ScoreView* view);
    virtual void OnChanged(ObjectValue) {}

    ScoreObject* previous = nullptr;
    ScoreObject* next = nullptr;
    std::uint32_t typeId;

  protected:
    // Objects end with their pool; no destructor runs for them.
    ~ScoreObject() = default;
};

// Commands the root class answers.
constexpr std::uint32_t kCommandOwnership = 42108;
constexpr std::uint32_t kCommandHelp = 57670;
// Layout units added round a rectangle that an object invalidates.
constexpr int kInvalidateMargin = 128;

// Adds the rectangle grown by kInvalidateMargin to the view's pending
// invalid area (twin: for both views of a two-view layout); nothing while
// invalidation is suspended or the player records.
void InvalidateGrownRect(ScoreView* view, const win::RECT* rect, int twin);
