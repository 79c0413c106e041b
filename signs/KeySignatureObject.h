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

    std::uint8_t code = 0;
};
