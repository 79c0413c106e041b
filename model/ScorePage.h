#pragma once
// One page: its margin frame, its page-anchored objects, its run of
// measures and the systems laid out on it.
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "text/PageMarginObject.h"

#include <cstdint>

class ScoreDocument;
class ScoreSystem;

class ScorePage : public ScoreObject
{
  public:
    static constexpr std::int16_t kLeftMasterIndex = -2;
    static constexpr std::int16_t kRightMasterIndex = -1;

    explicit ScorePage(ScoreDocument* owner = nullptr, std::int16_t index = 0);

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::Document; }
    // Deletes the page's systems.
    void ReleaseParts(ScoreView* view, int keepParts) override;

    // Inserts the object (with any chain after it) at the head of the
    // page's list and marks the document modified.
    void Attach(ScoreObject* object);
    ScoreObject* FirstAttached() const { return pageObjects.next; }

    PageMarginObject margin;
    ObjectList pageObjects;
    ScoreSystem* firstSystem = nullptr;
    ScoreDocument* document;
    std::int16_t firstMeasure = 0;
    std::int16_t lastMeasure = 0;
    std::int16_t pageNumber = 0;
    std::int16_t pageIndex;
    std::int8_t systemCount = 0;
};

// A new page in memory from the document's pool that copies the template's
// margins, run of measures, number and system count; no systems, index 0.
ScorePage* ConstructPage(void* memory, ScoreDocument* document, const ScorePage* source);
