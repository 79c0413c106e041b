#pragma once
// Heads one chain and links it to its owner: its previous is the owner, its
// next the first object of the chain (null when empty).
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstddef>
#include <cstdint>

class ScoreDocument;

class ObjectList : public ScoreObject
{
  public:
    // An empty list owned by owner (which may be null).
    explicit ObjectList(ScoreObject* owner = nullptr) : ScoreObject(ObjectType::List)
    {
        previous = owner;
    }

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }

    ScoreObject* First() const { return next; }
};

// Stands in a list field for a list that is to be made later; readers
// treat it as missing. Never a real address (objects are 8-byte aligned).
inline ObjectList* const kPlaceholderList = reinterpret_cast<ObjectList*>(std::uintptr_t{1});

// Memory for a new list from the document's pool, with the pool's shadow
// flag; null when the pool is exhausted. The caller sets the header.
void* AllocObjectList(ScoreDocument* document);

// While one lives, the document's new lists come from runs of pool chunks
// taken a few at a time (a score being read makes one or more per cell);
// the chunks not handed out are freed when it ends. One per thread at a
// time: an inner one for another document leaves the outer one alone.
class ObjectListRuns
{
  public:
    static constexpr std::size_t kRunLength = 32;

    explicit ObjectListRuns(ScoreDocument* document);
    ~ObjectListRuns();
    ObjectListRuns(const ObjectListRuns&) = delete;
    ObjectListRuns& operator=(const ObjectListRuns&) = delete;

    // The next chunk, or null when no run can be had.
    void* Take() { return next < count ? chunks[next++] : Refill(); }

    ScoreDocument* const document;

  private:
    void* Refill();
    void FreeLeft();

    ObjectListRuns* const outer;
    std::size_t next = 0;
    std::size_t count = 0;
    void* chunks[kRunLength] = {};
};
// A new empty list owned by owner in the document's pool, or null.
ObjectList* NewObjectList(ScoreDocument* document, ScoreObject* owner);
