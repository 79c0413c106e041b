#pragma once
// A key signature change inside a staff measure.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class KeySignatureObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::KeySignature;
    static constexpr std::uint16_t kPlacedByHand = 0x8000;

    KeySignatureObject() : TextBearingObject(ObjectType::KeySignature) {}
    static KeySignatureObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) KeySignatureObject() : nullptr;
    }

    // The text-bearing record, whose byte 13 carries the key index.
    int Write(ScoreStream* out) override;
    // 1, or 0 for a failed read or a key index past 7 sharps.
    int Read(ScoreView* view, ScoreStream* in) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    const char* DisplayText(ScoreView* view) override;
    // The width and height of the signature as drawn (256 x 256 when it
    // draws nothing), kept in the extent words.
    win::SIZE* Extent(win::SIZE* size, ScoreView* view) override;

    // The cancelling naturals and the new key at the change's place:
    // centred between the chords around it unless placed by hand. With a
    // rectangle nothing is drawn: the rectangle (left > right when empty)
    // grows by the anchor point and the glyph boxes.
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    // The anchor is a tick and offset in the staff measure the change
    // belongs to (the measure form), not a place at a note.
    int AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position) override;
    void PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out) override;
    // The text-bearing grips, marked as a sign change's.
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // The Key tool's click, through the Key Selection dialog.
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue) override;
    int EditProperties(ObjectValue grip, ObjectValue) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // With a non-zero flag the dialog opens for the change instead; else
    // the key before the change comes back, the notes keeping pitches.
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue flag,
                       ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // x0 of the signature as Draw places it.
    int DrawX(ScoreView* view);

    std::uint8_t code = 0;
};
