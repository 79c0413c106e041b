#pragma once
// One beam, or one unbeamed chord or rest, as a view shows it: the object
// a view selects, drags and paints its notes through. Groups live in the
// view's pool and only refer to the notes, which keep every document datum.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>
#include <new>

class ScoreSystem;
class StaffMeasure;
class TimedObject;

// Loaded by the shell at start-up (shell/ProgramCursors); null without it,
// and win::SetCursor(null) hides the pointer as for any missing cursor.
extern win::HCURSOR gPenCursor;
extern win::HCURSOR gPenCursorMirrored;
extern win::HCURSOR gSizeNSCursor;

// A note or rest dragged sideways with Alt held: the space before it grows
// (later) or shrinks by its value, through the insert and delete space
// worker; Ctrl takes the whole measure. 1 when done.
int MoveNoteBeat(ScoreView* view, TimedObject* note, bool later);

class BeamGroupObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::BeamGroup;
    // flags
    static constexpr std::uint8_t kSeveralChords = 0x01;
    static constexpr std::uint8_t kDragImageShown = 0x02;
    // Handles 0-2 act on the stem or beam; notes and rests follow from 3.
    static constexpr int kWholeGroupHandle = 0;
    static constexpr int kFirstNoteHandle = 3;
    // A note handle moved this far vertically changes the pitch; less
    // than that but this far sideways it nudges or moves in time.
    static constexpr int kPitchDragUnits = 32;
    static constexpr int kNudgeDragUnits = 16;
    static constexpr int kNudgeUnit = 16;

    BeamGroupObject() : ScoreObject(ObjectType::BeamGroup) {}
    BeamGroupObject(ScoreSystem* ownSystem, StaffMeasure* measure, int ofVoice = 0)
        : ScoreObject(ObjectType::BeamGroup), system(ownSystem), staffMeasure(measure),
          voice(static_cast<std::uint8_t>(ofVoice))
    {
    }
    static BeamGroupObject* Construct(void* memory, ScoreSystem* ownSystem, StaffMeasure* measure,
                                      int ofVoice)
    {
        return memory ? new (memory) BeamGroupObject(ownSystem, measure, ofVoice) : nullptr;
    }
    static BeamGroupObject* ConstructForFactory(void* memory, ScoreSystem* ownSystem,
                                                StaffMeasure* measure)
    {
        return Construct(memory, ownSystem, measure, 0);
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    // Root deletion, then the memory goes back to the view's pool.
    void Delete(ScoreView* view, ScoreObject** reference, int keepParts) override;
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    int Voice(ScoreView*) override { return voice; }
    void Paint(ObjectLocator* locator) override;
    void Draw(ScoreView* view, int mode) override;
    // Handles 0, 1, 2, then one per note and rest; the chain's head, null
    // when none could be made.
    SelectionGrip* MakeGrips(ScoreView* view) override;
    int IsSpanner() override { return 1; }
    void RefreshGrip(SelectionGrip* grip, int flag) override { DrawAtGrip(grip, flag); }
    // The Notes tool's click: a note (or in rest mode a rest) in the voice
    // at the pointer, then the staff measure's beams rebuilt. Always null.
    ScoreObject* Insert(ScoreView* view, ObjectValue locator, ObjectValue, ObjectValue voice) override;
    // The Note Settings dialog of the note of a note handle.
    int EditProperties(ObjectValue grip, ObjectValue) override;
    // The focus menu's and the note keys' commands (notes/BeamGroupCommands);
    // 1 when handled.
    int OnCommand(SelectionGrip* grip, SelectionGrip* active, std::uint32_t command,
                  ObjectValue parameter) override;
    // +1 or -1: on the beam handles the beam's spacing, on a note handle
    // the value of the key held (V velocity, A attack, R release, Alt the
    // head kind), else the note's accidental.
    int Nudge(ScoreView* view, int amount, int) override;
    // Deletes the note of the handle (the active one when none is given),
    // or with Shift gives it the Notes palette's value.
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue handle,
                       ObjectValue) override;
    // The grip is passed as the first value; XOR, so a second call erases.
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    void DrawAtGrip(SelectionGrip* grip, int flag) override;
    void EraseDragImage(ObjectValue grip, ObjectValue second) override
    {
        DrawDragImage(grip, second);
    }
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // The grip is passed as the first value.
    void SetCursor(ObjectValue grip, ObjectValue) override;
    // The grip is passed as the first value: every note back to nudge 0.
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;
    void ConstrainDrag(SelectionGrip* grip, win::POINT* point) override;

    // The geometry of one chord (stem end, stem base) or of the beam band.
    void LayoutSingle(ScoreView* view);
    void LayoutMulti(ScoreView* view);
    void Layout(ScoreView* view);
    // The corners' bounding rectangle, as far as they are laid out.
    win::RECT Area() const;
    bool IsBeam() const { return (flags & kSeveralChords) != 0; }
    // The lowest and highest staff steps of the group's notes and rests,
    // and whether one of them is drawn on a neighbouring staff.
    struct StepSpan
    {
        int low = 0;
        int high = 0;
        bool crossesStaves = false;
    };
    StepSpan Steps() const;
    // The last chord's first note along the next-in-beam links.
    TimedObject* LastChord() const;

    // The XOR image of a handle (stem, beam band or note head); 0 when
    // nothing could be drawn.
    int DrawHandleImage(SelectionGrip* grip);
    // A note handle dropped at y: the note's new staff position; 1 when
    // the drop was taken.
    int DropPitch(ScoreView* view, TimedObject* note, int y);

    win::POINT corners[4] = {};
    ScoreSystem* system = nullptr;
    TimedObject* firstChord = nullptr;
    StaffMeasure* staffMeasure = nullptr;
    // Page x can exceed 16 bits (systems start 30720 units in), so the
    // limits are kept at full width.
    std::int32_t dragMinX = 0;
    std::int32_t dragMaxX = 0;
    std::uint8_t voice = 0;
    std::uint8_t flags = 0;
};
