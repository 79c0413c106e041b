#pragma once
// A crescendo or diminuendo wedge: two lines meeting at an apex, placed on
// a note or in a staff measure. Its MIDI message makes playback raise or
// lower the key velocity or the volume gradually over the wedge.
#include "model/AnchoredPosition.h"
#include "model/MidiMessage.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// Set while the hairpin tool's diminuendo variant is chosen.
extern std::uint8_t gHairpinDiminuendo;

class HairpinObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Hairpin;
    // The file records: from this version on the message's ten bytes and
    // 28 bytes of geometry; before it 30 bytes of geometry and values.
    static constexpr int kRecordVersion = 24;
    static constexpr int kRecordBytes = 38;
    static constexpr int kOldRecordBytes = 30;
    // Files before this version stored a new diminuendo as (16, 0).
    static constexpr int kValueFixVersion = 38;
    // Flag word: MIDI enabled, key velocity (clear: MIDI volume).
    static constexpr std::uint16_t kMidiEnabled = 0x0001;
    static constexpr std::uint16_t kKeyVelocity = 0x0002;
    // New hairpins: enabled, key velocity, every voice here and remote.
    static constexpr std::uint16_t kNewFlags = 0xFF03;
    // Old records: every voice, and their enabled and velocity bits.
    static constexpr std::uint16_t kOldVoiceFlags = 0x0F00;
    static constexpr std::uint16_t kOldEnabledBit = 0x0001;
    static constexpr std::uint16_t kOldVelocityBit = 0x0100;
    static constexpr int kGradual = 1;
    // A new wedge: 1024 units long, half-opening 87 units.
    static constexpr int kWedgeLength = 1024;
    static constexpr int kHalfOpening = 87;
    // The opening handle lies this far beyond the open side.
    static constexpr int kOpeningReach = 256;
    // The change of a new hairpin, and the bound of the Zuvi ZURA change.
    static constexpr int kDefaultChange = 16;
    static constexpr int kMostChange = 63;
    static constexpr std::uint8_t kCrescendo = 1;
    static constexpr std::uint8_t kDiminuendo = 0;
    // Grip handles: apex, the two open ends, the opening, the centre.
    static constexpr int kApexHandle = 1;
    static constexpr int kEndHandle1 = 2;
    static constexpr int kEndHandle2 = 3;
    static constexpr int kOpeningHandle = 4;
    static constexpr int kCentreHandle = 5;
    static constexpr int kGrips = 6;
    static constexpr std::uint16_t kCentreGripFlags = 0x85;
    static constexpr std::uint16_t kDroppedGripFlag = 0x40;
    static constexpr std::uint32_t kCommandReset = 42103;
    static constexpr std::uint32_t kCommandFlip = 40352;

    // The prototype: default message, positions cleared.
    explicit HairpinObject(ScoreDocument* = nullptr) : ScoreObject(ObjectType::Hairpin)
    {
        message.Construct();
    }
    // The factory's: a default message with MIDI enabled.
    static HairpinObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        if (!memory)
            return nullptr;
        auto* hairpin = new (memory) HairpinObject(document);
        hairpin->message.flags |= kMidiEnabled;
        return hairpin;
    }
    // A new wedge from the document's pool: a crescendo, or a diminuendo
    // while gHairpinDiminuendo is set. Null when the pool is exhausted.
    static HairpinObject* ConstructNew(ScoreDocument* document);
    // The same shape and values given to an existing object.
    void SetNewShape(ScoreDocument* document, bool diminuendo);

    bool IsCrescendo() const { return direction != kDiminuendo; }
    // The values as signed numbers.
    int From() const { return message.value; }
    int To() const { return static_cast<std::int16_t>(message.secondValue); }
    void SetValues(int from, int to);
    // Unless the transition is an envelope, a crescendo keeps from <= to
    // and a diminuendo from >= to, swapping the two when needed.
    void OrderVelocityRange();
    // The value part of Flip: the direction changes and the values follow.
    void FlipValues();
    // The opening point (kOpeningReach beyond the open side) and the centre
    // of the bounding box; the direction follows the apex: crescendo when
    // it lies left of both ends.
    void HairpinGripPoints(const win::POINT& apex, const win::POINT& end1, const win::POINT& end2,
                           win::POINT* opening, win::POINT* centre);
    // Page points apex, upper end, lower end (for both directions).
    int WedgePoints(ScoreView* view, win::POINT out[3]);
    // The page points of the three positions, in their stored order.
    int StoredPoints(ScoreView* view, win::POINT out[3]);
    // Stores page points apex, end 1, end 2 as the positions (diminuendo
    // order, ends' x exchanged when reversed); the direction follows them.
    // A staff-measure hairpin moves to the measure it now lies in.
    void StoreWedge(ScoreView* view, SelectionGrip* grip, const win::POINT& apex,
                    const win::POINT& end1, const win::POINT& end2);
    // Reset: ends on a common x, apex halfway between them. Flip: the
    // wedge mirrored in place. Both need the whole chain; 1 when done.
    int ResetShape(SelectionGrip* head);
    int Flip(SelectionGrip* head);

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return &positions[0]; }
    int Detach(ScoreView* view, int keepParts) override;
    int Tick() override { return positions[0].tick; }
    void ShiftTick(int delta) override
    {
        positions[0].tick = static_cast<std::uint16_t>(positions[0].tick + delta);
    }
    void Draw(ScoreView* view, int) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds);
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    int IsSpanner() override { return 1; }
    void ShiftVertical(ObjectValue view, ObjectValue delta) override;
    int CanChangeOwner() override { return 1; }
    int CanAttachToNote() override { return 1; }
    int KeepOnRest() override { return 1; }
    int AnchorPoints(win::POINT* out) override;
    // On the note (the value) or, with none, in the current staff measure
    // at the insertion point; null when the chord has a hairpin already.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    int DropAt(SelectionGrip* grip, ObjectValue) override;
    void DragGrip(SelectionGrip* head, SelectionGrip* active, const win::POINT* delta) override;
    void DragHandle(SelectionGrip* head, SelectionGrip* active, const win::POINT* delta) override;
    void SetCursor(ObjectValue view, ObjectValue handle) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // Reset: the chain head's hairpin made regular again (ResetShape).
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override
    {
        return ResetShape(reinterpret_cast<SelectionGrip*>(grip));
    }
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    void OnChanged(ObjectValue view) override;

    // Fields compared by the dialog: message (data reference included) and
    // geometry.
    bool SameAs(const HairpinObject& other) const;

    // value: from; second value: to; flags: bit 0 enabled, bit 1 key
    // velocity; transition kind 1 (gradual).
    MidiMessage message{};
    // Crescendo: apex, upper end, lower end. Diminuendo: upper end, apex,
    // lower end.
    AnchoredPosition positions[3] = {};
    std::uint8_t direction = kCrescendo;
    std::uint8_t lineWidth = 0;
    std::uint8_t extra[2] = {};
};

// The hairpin the dialogs work on (the last one inserted).
extern HairpinObject* gCurrentHairpin;
