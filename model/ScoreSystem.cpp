/*
 * Keeps a system's per-staff offsets and flags in two arrays from the document's pool, and passes
 * editing of the system on to a measure column. Both arrays are indexed by staff number from 1,
 * with entry 0 set apart for the master offset, so they hold one entry more than there are staves.
 * They must be resized when the staff count changes. Grip, drag, key and command handlers find the
 * view, then its document, then the column at firstMeasure, and let that column do the work.
 */
#include "model/ScoreSystem.h"

#include "model/BarlineEditing.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/SelectionGrip.h"
#include "model/ViewAccess.h"

#include <new>

namespace
{
int StaffCountOf(const ScoreDocument* document)
{
    return document ? document->staffCount : 0;
}

// Allocates both arrays (staff count + 1 entries, or room + 1 when more);
// false when one fails.
bool AllocArrays(ScoreSystem* system, ScoreDocument* document, int room = 0)
{
    if (!document || !document->pool)
        return false;
    // The larger of the two counts wins: 6 staves with room 10 give 11 entries, with room 4 they
    // give 7.
    const int entries = (room > StaffCountOf(document) ? room : StaffCountOf(document)) + 1;
    system->staffOffsets = static_cast<std::int32_t*>(document->pool->Alloc(
        static_cast<std::ptrdiff_t>(sizeof(std::int32_t) * static_cast<std::size_t>(entries))));
    system->staffFlags =
        static_cast<std::uint8_t*>(document->pool->Alloc(static_cast<std::ptrdiff_t>(entries)));
    // If just one allocation fails, the other array stays on the system, where ReleaseParts can
    // still free it.
    return system->staffOffsets && system->staffFlags;
}

// The array itself when its chunk already holds bytes (the array keeps
// its place), else the array moved to a chunk that does; null when it
// cannot grow.
template <typename T> T* FitArray(DocumentPool* pool, T* array, std::size_t bytes)
{
    // Ownership is tested before the chunk is looked at, since only an array from this pool has a
    // chunk size to compare.
    if (array && pool->Owns(array) && MemoryPool::ChunkOf(array)->size >= bytes)
        return array;
    return static_cast<T*>(
        pool->Realloc(array, static_cast<std::ptrdiff_t>(bytes), pool->keepShadows != 0));
}

void SpacedOffsets(ScoreSystem* system, const ScoreDocument* document)
{
    const int count = StaffCountOf(document);
    system->staffOffsets[0] = ScoreSystem::kMasterStaffOffset;
    if (count >= 1)
        system->staffOffsets[1] = 0;
    // Each offset builds on the one before: with a spacing of 100, staves 1, 2 and 3 get 0, 100
    // and 200.
    for (int i = 2; i <= count; ++i)
        system->staffOffsets[i] = system->staffOffsets[i - 1] + document->settings.staffSpacing;
}
} // namespace

ScoreSystem::ScoreSystem(ScoreDocument* document, ScorePage* owningPage)
    : ScoreObject(ObjectType::System), page(owningPage)
{
    if (AllocArrays(this, document))
        SpacedOffsets(this, document);
}

// Copies no value from the other object: a matching type only resets this system to an empty
// state, with page left as it is. The array pointers are dropped here, not freed.
int ScoreSystem::Assign(ScoreObject* other)
{
    if (!other || other->typeId != ObjectType::System)
        return 0;
    x = 0;
    y = 0;
    staffOffsets = nullptr;
    staffFlags = nullptr;
    firstMeasure = 0;
    lastMeasure = 0;
    row = 0;
    locked = 0;
    return 1;
}

void ScoreSystem::ReleaseParts(ScoreView* view, int)
{
    if (!gDiscardingObjects && view && Views().Document(view) && Views().Document(view)->pool)
    {
        if (staffOffsets)
            Views().Document(view)->pool->Free(staffOffsets);
        if (staffFlags)
            Views().Document(view)->pool->Free(staffFlags);
    }
    // Cleared even when nothing was freed, so a second call finds no array to free again.
    staffOffsets = nullptr;
    staffFlags = nullptr;
}

void ScoreSystem::ResizeStaffArrays(ScoreDocument* document, int oldCount, int newCount)
{
    if (oldCount == newCount || newCount < 0 || !document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    const auto entries = static_cast<std::size_t>(newCount) + 1;
    // Going from 2 staves to 4 clears entries 3 and 4 and keeps 0 to 2. A negative old count means
    // no entry is worth keeping, so clearing starts at 0. When shrinking, the loops below do not
    // run.
    const int firstNew = oldCount < 0 ? 0 : oldCount + 1;
    // The member changes only on success, so a failed growth leaves the old array in place.
    if (auto* offsets = FitArray(pool, staffOffsets, sizeof(std::int32_t) * entries))
    {
        staffOffsets = offsets;
        for (int i = firstNew; i <= newCount; ++i)
            staffOffsets[i] = 0;
    }
    if (auto* flags = FitArray(pool, staffFlags, entries))
    {
        staffFlags = flags;
        for (int i = firstNew; i <= newCount; ++i)
            staffFlags[i] = 0;
    }
}

int ScoreSystem::FirstVisibleStaff(ScoreDocument* document) const
{
    const int count = StaffCountOf(document);
    for (int i = 1; i <= count; ++i)
        if (staffFlags && !IsStaffHidden(i))
            return i;
    // Staff 1 is also the answer when every staff is hidden or there are no flags, so the result
    // does not prove that the staff is visible.
    return 1;
}

int ScoreSystem::LastVisibleStaff(ScoreDocument* document) const
{
    const int count = StaffCountOf(document);
    for (int i = count; i >= 1; --i)
        if (staffFlags && !IsStaffHidden(i))
            return i;
    return count;
}

// Returns the staff it was given when no visible one follows, so a caller stepping through staves
// must stop once the result no longer advances. With 5 staves and staff 3 hidden, 2 leads to 4. A
// staff at or past the count gives the count, hidden or not.
int ScoreSystem::NextVisibleStaff(ScoreDocument* document, int staff) const
{
    const int count = StaffCountOf(document);
    if (staff >= count)
        return count;
    for (int i = staff < 0 ? 1 : staff + 1; i <= count; ++i)
        if (staffFlags && !IsStaffHidden(i))
            return i;
    return staff;
}

void* AllocSystem(ScoreDocument* document)
{
    if (!document || !document->pool)
        return nullptr;
    return document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(ScoreSystem)));
}

// The page argument is not used, so linking the system to its page is left to the caller. A system
// comes back even if its arrays could not be allocated.
ScoreSystem* ConstructSystem(void* memory, ScoreDocument* document, ScorePage*, int room)
{
    if (!memory)
        return nullptr;
    auto* system = new (memory) ScoreSystem();
    if (AllocArrays(system, document, room))
        SpacedOffsets(system, document);
    return system;
}

ScoreSystem* ConstructSystemFrom(void* memory, ScoreDocument* document, ScorePage*,
                                 const ScoreSystem* source, std::uint8_t flag)
{
    if (!memory)
        return nullptr;
    auto* system = new (memory) ScoreSystem();
    if (!AllocArrays(system, document))
        return system;
    const int count = StaffCountOf(document);
    // The source is read up to this document's staff count, so its array must be at least that
    // long.
    if (source && source->staffOffsets)
        for (int i = 1; i <= count; ++i)
            system->staffOffsets[i] = source->staffOffsets[i];
    else
        SpacedOffsets(system, document);
    for (int i = 1; i <= count; ++i)
        system->staffFlags[i] = flag;
    return system;
}

SelectionGrip* ScoreSystem::MakeGrips(ScoreView* view)
{
    return Views().MakeBarlineGrips(view, this, firstMeasure);
}

// Yields a duplicate of the opening measure column, not a second system.
ScoreObject* ScoreSystem::Duplicate(ScoreView* view)
{
    ScoreDocument* document = Views().Document(view);
    MeasureColumn* column = document ? ColumnAt(document, firstMeasure) : nullptr;
    return column ? column->Duplicate(view) : nullptr;
}

int ScoreSystem::OnSelected(ScoreView* view)
{
    constexpr int kAddGrips = 3;
    if (!gSuppressBarlineGrips)
        Views().UpdateObjectGrips(view, this, kAddGrips, 0);
    // The selection is accepted even while barline grips are suppressed.
    return 1;
}

// Null without a view, a document or a column; the handlers below then do nothing or return 0.
MeasureColumn* ScoreSystem::OpeningColumn(ScoreView* view) const
{
    ScoreDocument* document = view ? Views().Document(view) : nullptr;
    return document ? MeasureColumnAt(document, firstMeasure) : nullptr;
}

namespace
{
template <typename T> T* As(ObjectValue value)
{
    return reinterpret_cast<T*>(value);
}

// The value must be a SelectionGrip pointer or 0, as nothing here can check its type. The overload
// below serves handlers that receive a typed grip.
ScoreView* ViewOf(ObjectValue grip)
{
    return grip ? As<SelectionGrip>(grip)->View() : nullptr;
}

ScoreView* ViewOf(SelectionGrip* grip)
{
    return grip ? grip->View() : nullptr;
}
} // namespace

void ScoreSystem::RefreshGrip(SelectionGrip* grip, int flag)
{
    if (MeasureColumn* column = OpeningColumn(ViewOf(grip)))
        column->RefreshGrip(grip, flag);
}

// Here the first value is the view itself, whereas DrawDragImage and FollowOwner receive a grip
// first and get the view from it.
int ScoreSystem::EditProperties(ObjectValue view, ObjectValue grip)
{
    MeasureColumn* column = OpeningColumn(As<ScoreView>(view));
    return column ? column->EditProperties(view, grip) : 0;
}

void ScoreSystem::DrawDragImage(ObjectValue grip, ObjectValue handle)
{
    if (MeasureColumn* column = OpeningColumn(ViewOf(grip)))
        column->DrawDragImage(grip, handle);
}

void ScoreSystem::DrawAtGrip(SelectionGrip* grip, int flag)
{
    if (MeasureColumn* column = OpeningColumn(ViewOf(grip)))
        column->DrawAtGrip(grip, flag);
}

void ScoreSystem::BeginDrag(SelectionGrip* grip)
{
    if (MeasureColumn* column = OpeningColumn(ViewOf(grip)))
        column->BeginDrag(grip);
}

int ScoreSystem::DropAt(SelectionGrip* grip, ObjectValue handle)
{
    MeasureColumn* column = OpeningColumn(ViewOf(grip));
    return column ? column->DropAt(grip, handle) : 0;
}

void ScoreSystem::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    // The view comes from the focus grip; the active one is passed on unread.
    if (MeasureColumn* column = OpeningColumn(ViewOf(focus)))
        column->DragGrip(focus, active, offset);
}

void ScoreSystem::SetCursor(ObjectValue view, ObjectValue hitKind)
{
    if (MeasureColumn* column = OpeningColumn(As<ScoreView>(view)))
        column->SetCursor(view, hitKind);
}

int ScoreSystem::FollowOwner(ObjectValue grip, ObjectValue a, ObjectValue b, ObjectValue c)
{
    MeasureColumn* column = OpeningColumn(ViewOf(grip));
    return column ? column->FollowOwner(grip, a, b, c) : 0;
}

int ScoreSystem::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue grip, ObjectValue other)
{
    MeasureColumn* column = OpeningColumn(view);
    // The column names itself as the object to delete, in place of the system that the caller
    // passed.
    return column ? column->DeleteSelected(view, column, grip, other) : 0;
}

int ScoreSystem::OnInsertKey(ObjectValue view, ObjectValue, ObjectValue grip)
{
    MeasureColumn* column = OpeningColumn(As<ScoreView>(view));
    // The column takes the system's place as the object here too. Without a column the result is
    // 0, unlike the root class, which answers 1.
    return column ? column->OnInsertKey(view, reinterpret_cast<ObjectValue>(column), grip) : 0;
}

int ScoreSystem::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                           ObjectValue parameter)
{
    MeasureColumn* column = OpeningColumn(ViewOf(grip));
    return column ? column->OnCommand(grip, second, command, parameter) : 0;
}
