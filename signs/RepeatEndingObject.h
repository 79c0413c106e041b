#pragma once
// A repeat ending bracket with its numbers.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "signs/BracketLine.h"

#include <cstdint>
#include <new>

// PENDING: repeat ending geometry, numbers and playback come with the signs code.
class RepeatEndingObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::RepeatEnding;

    RepeatEndingObject() : TextBearingObject(ObjectType::RepeatEnding) {}
    static RepeatEndingObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) RepeatEndingObject() : nullptr;
    }

    int IsSpanner() override { return 1; }
    int CanAttachToPage() override { return 0; }

    BracketLine bracket{};
    // Measures the ending spans (1 = its own) and the passes it is played on.
    std::uint8_t span = 1;
    std::uint8_t passNumbers[4] = {1, 0, 0, 0};
};
