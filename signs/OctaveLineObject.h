#pragma once
// An octave line over (or under) the notes it transposes: 8va, 8vb, 15ma
// or 15mb, its kind in the label's attribute nibble.
#include "model/ObjectTypes.h"
#include "signs/BracketTextObject.h"

#include <cstdint>
#include <new>

class OctaveLineObject : public BracketTextObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::OctaveLine;
    static constexpr int kKinds = 4;
    static constexpr std::uint16_t kKindMask = 0x0F00;
    static constexpr int kKindShift = 8;
    // Kinds: an octave above or below, two octaves above or below.
    static constexpr int kOctaveAbove = 0;
    static constexpr int kOctaveBelow = 1;
    static constexpr int kTwoAbove = 2;
    static constexpr int kTwoBelow = 3;
    // Label glyphs.
    static constexpr std::uint16_t kGlyph8va = 229;
    static constexpr std::uint16_t kGlyph8vbAlternate = 230;
    static constexpr std::uint16_t kGlyph15 = 231;
    static constexpr std::uint16_t kGlyph8vb = 232;
    static constexpr std::uint32_t kFlipCommand = 40352;

    OctaveLineObject() : BracketTextObject(ObjectType::OctaveLine) {}
    static OctaveLineObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) OctaveLineObject() : nullptr;
    }

    // The kind as stored; a value no kind has (from a damaged file) is
    // returned as it is, and Kind() gives -1 for it.
    int StoredKind() const { return (flags & kKindMask) >> kKindShift; }
    int Kind() const { return StoredKind() < kKinds ? StoredKind() : -1; }
    void SetKind(int kind);
    // Semitones the kind transposes by; 0 for an unknown kind.
    static int KindShift(int kind);

    int Read(ScoreView* view, ScoreStream* in) override;
    // The label and both handles move up by the delta.
    void ShiftVertical(ObjectValue delta, ObjectValue) override;
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind,
                        ObjectValue voice) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    // A glyph label follows the end hook: down above the notes, up below.
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // Flip (40352) mirrors the line about the staff's middle.
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // The grip chain mirrored about the staff's middle, the kind turned
    // over, the new place stored; 0 without a chain.
    int Flip(SelectionGrip* grip);

  protected:
    void MoveBracketHandle(SelectionGrip* head, SelectionGrip* dragged,
                           const win::POINT* delta) override;
};

// The kind and glyph a glyph label takes from its end hook (hookDown: the
// end hook points down); 230 stays as it is.
void OctaveKindFromHook(int glyph, bool hookDown, int* kind, int* newGlyph);
