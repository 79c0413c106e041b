#pragma once
// The rubber-band rectangle of the Pointer tool. Every view embeds one;
// its grips stay in the view's ring and hold the focus when no other
// object does.
#include "model/AnchoredPosition.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class BeamGroupObject;
struct SelectionGrip;
class ScoreView;

// The page rectangle of the marquee command being carried out.
extern win::RECT gMarqueeRect;
// Where the last marquee Copy was made: the view's staff and measure.
extern int gCopyOriginStaff;
extern int gCopyOriginMeasure;

class MarqueeObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Marquee;
    // Grip parts: the head, the corners clockwise from top-left, the body.
    static constexpr int kHeadPart = 0;
    static constexpr int kTopLeft = 1;
    static constexpr int kTopRight = 2;
    static constexpr int kBottomRight = 3;
    static constexpr int kBottomLeft = 4;
    static constexpr int kBodyPart = 5;
    static constexpr int kGripCount = 6;
    // Width and height from which the marquee counts as shown, and from
    // which a drag leaves it large.
    static constexpr int kShownSize = 128;
    static constexpr int kLargeSize = 256;

    MarqueeObject() : ScoreObject(ObjectType::Marquee) {}
    static MarqueeObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) MarqueeObject() : nullptr;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return &anchor; }
    int OwnerKind() override { return OwnerKindOf::Page; }
    // Never deleted: it belongs to its view.
    void Delete(ScoreView*, ScoreObject**, int) override {}
    ScoreObject* Duplicate(ScoreView*) override { return nullptr; }
    // The measures and notes inside the rectangle onto the score clipboard,
    // offered to other instances, and the rectangle as a picture.
    int CopyToClipboard(ObjectValue view) override;
    // Cut, Copy, Copy Notes and Copy to End; 0 for any other command.
    int OnClipboardCommand(SelectionGrip* grip, std::uint32_t command);
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // Takes the view's own marquee and places it, one pixel in size, at
    // the view's mouse point.
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // The body moves the whole rectangle.
    void DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void DrawDragImage(ObjectValue grip, ObjectValue handle) override;
    void EraseDragImage(ObjectValue grip, ObjectValue handle) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void ApplyDraggedRect(ObjectValue grip, ObjectValue handle) override;
    // Delete All: everything inside the rectangle, the notes and rests of
    // the shown voices included, in one undo step.
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue grip,
                       ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // Reset Positions on the selection.
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;

    // Whether the view's marquee covers the whole page or shows a
    // rectangle at least kShownSize wide and high.
    static bool IsShown(ScoreView* view);
    // The note commands on the selection (or the focused beam group's
    // handle note); 1 when the command is one of them.
    static int NoteCommand(BeamGroupObject* group, ScoreView* view, std::uint32_t command);

  protected:
    explicit MarqueeObject(std::uint32_t type) : ScoreObject(type) {}

  public:

    AnchoredPosition anchor{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The rectangle inverted on the screen now; empty when none is.
    win::RECT shown{};
    // The selection, normalised.
    win::RECT pageRect{};
    std::uint8_t wholePage = 0;
    std::uint8_t large = 0;
};
