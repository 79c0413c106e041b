#pragma once
// A rest in a voice list: drawn with its glyph and dots, placed by voice,
// reset, deleted and edited through its own commands.
#include "notes/TimedObject.h"

#include <new>

// Set by the view while Toggle Note/Rest runs: deleting a rest then
// leaves a note in its place.
extern std::uint8_t gToggleNoteRestActive;

// Grip flags of a rest's rectangle grip.
constexpr std::uint16_t kRestGripFlags = 0x2C1;

class RestObject : public TimedObject
{
  public:
    static constexpr std::uint32_t kCommandHide = 42102;
    // Insert/Delete Space at the rest: the rest moves a beat earlier or later.
    static constexpr std::uint32_t kCommandSpaceEarlier = 42155;
    static constexpr std::uint32_t kCommandSpaceLater = 42156;
    static constexpr std::uint32_t kCommandNormalSize = 40158;
    static constexpr std::uint32_t kCommandPetiteSize = 40159;
    static constexpr std::uint32_t kCommandCueSize = 40160;

    // A stem owner with hidden stem and beams and no sound of its own.
    RestObject() : TimedObject(ObjectType::Rest)
    {
        noteheadKind = kRestHead;
        stemOwner = 1;
        stemHidden = 1;
        beamsHidden = 1;
        soundHidden = 1;
    }
    static RestObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) RestObject() : nullptr;
    }
    // A copy of another note or rest's fields, without links or attachments.
    static RestObject* ConstructCopy(void* memory, ScoreObject* source)
    {
        RestObject* rest = ConstructForFactory(memory);
        if (rest)
            rest->Assign(source);
        return rest;
    }
    // The 10-byte record of a plain rest; fields outside it keep their
    // values. 1 when done, 0 when the stream fell short.
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;

    void Draw(ScoreView* view, int rectangle) override;
    int AnchorPoint(ScoreView* view, win::POINT* out) override;
    // The rest glyph with its dots, its left edge at x (no stem).
    void DrawHead(ScoreView* view, int x, int y, int voice) override;
    void DrawGlyphAt(ScoreView* view, int x, int y) override;
    // One rectangle grip over the glyph's extents, its point the anchor;
    // a beep and null when none can be made.
    SelectionGrip* MakeGrips(ScoreView* view) override;
    int MatchesNextChord() override;
    // A drag moves the rest along one axis, chosen by the first move:
    // sideways it is nudged, up or down it changes its staff position.
    void BeginDrag(SelectionGrip* grip) override;
    void ConstrainDrag(SelectionGrip* grip, win::POINT* point) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // The pen right of the rest's anchor, its mirrored form left of it.
    void SetCursor(ObjectValue grip, ObjectValue) override;
    // Reset Position: back to the default place of its voice.
    int FollowOwner(ObjectValue, ObjectValue, ObjectValue, ObjectValue) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;

    // Enters a new rest of the palette's value at the mouse in the view's
    // current voice, making room in the voice (without room and without
    // "Auto extend measure" the prompt says so); the view selects nothing
    // from it, so the answer is always null.
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue) override;
    // The entry itself: the rest that went in, or null.
    RestObject* InsertAtMouse(ScoreView* view);
    // The default place of the rest in the view's current staff measure,
    // nudge and offset cleared; 1 when the rest is in one of its voices.
    int ResetPosition(ScoreView* view);
    // Voice, tick, length and tuplet of the rest in the status bar.
    void DescribeStatus(ScoreView* view);
    void StatusText(ScoreView* view) override { DescribeStatus(view); }
    void MakeDragImage(ScoreView* view) override;
    // ChangeNoteValue keeping the rest's distance from its default place.
    int ChangeValue(ObjectLocator* locator, int delta);
    // Deletes the rest and closes its gap in the voice, or, with keepTime,
    // puts a note in its place when it has neighbours on both sides.
    int DeleteFromVoice(ScoreView* view, bool keepTime);
    // The space worker at the rest's tick: before the rest (after 0) or
    // after it, later 1 moving the rest later; Ctrl widens to the measure.
    void ChangeSpaceAtRest(ScoreView* view, int tick, int after, int later);

  private:
    // An Alt drag sideways: the rest moves through the space worker and the
    // pointer follows it on the side it was grabbed.
    int MoveInTime(ScoreView* view, bool grabbedLeft, bool later);
    // Half and longer rests snap to even places: the grip and the pointer
    // follow the rest's new anchor.
    void FollowLongRest(ScoreView* view, SelectionGrip* grip);
    int SpaceCommand(ScoreView* view, std::uint32_t id);
    int SizeCommand(ScoreView* view, std::uint32_t id);
};

// The staff position a rest lands on when dragged dy layout units (down
// positive) on a staff of the size percent (0 = 100): shorter rests keep
// odd positions, quarter and longer rests even ones.
int RestDraggedPosition(int position, int durationCode, int dy, int sizePercent);
