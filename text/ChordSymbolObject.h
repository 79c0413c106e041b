#pragma once
// A chord symbol with its optional guitar diagram.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

// PENDING: chord names, diagrams and the chord editor come with the text code.
class ChordSymbolObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::ChordSymbol;

    explicit ChordSymbolObject(ScoreDocument* = nullptr)
        : TextBearingObject(ObjectType::ChordSymbol)
    {
    }
    static ChordSymbolObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) ChordSymbolObject(document) : nullptr;
    }

    int KeepOnRest() override { return 1; }
    int CanAttachToPage() override { return 0; }

    std::uint8_t showName = 1;
};
