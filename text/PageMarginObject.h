#pragma once
// The margin frame of a page.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/types.h"

#include <cstdint>
#include <new>

// PENDING: margin frames in BCD centimetres and their drawing come with the text code.
class PageMarginObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::PageMargin;
    // Default margins in field order.
    static constexpr std::int32_t kDefaultMargins[4] = {768, 2560, 1280, 1024};

    PageMarginObject() : ScoreObject(ObjectType::PageMargin) {}
    static PageMarginObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) PageMarginObject() : nullptr;
    }
    // The margin object embedded in every page.
    static PageMarginObject* ConstructEmbedded(PageMarginObject* object, ScoreObject* page);

    int IsHidden() override { return 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return nullptr; }

    win::RECT rect{};
    std::int32_t margins[4] = {kDefaultMargins[0], kDefaultMargins[1], kDefaultMargins[2],
                               kDefaultMargins[3]};
};
