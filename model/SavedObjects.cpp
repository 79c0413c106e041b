/*
 * Decides by type id which objects are stored with a score. The two tables are asked first, and
 * the range of saved types settles the ids that neither lists.
 */
#include "model/SavedObjects.h"

#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "notes/SlurObject.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace
{

constexpr std::uint8_t kAlwaysSaved[] = {25, 22, 21, 24, 26, 18, 50, 14, 15};
// MIDI symbols (20) and plain text-bearing objects (44) are saved: the
// reader takes them, so leaving them out would lose them on the next save.
constexpr std::uint8_t kNeverSaved[] = {0,  1,  2,  11, 12, 13, 16, 19, 23, 27, 28,
                                        29, 32, 34, 35, 36, 38, 41, 42, 43, 54, 65};
constexpr std::uint8_t kFirstSavedType = 4;
constexpr std::uint8_t kLastSavedType = 53;

template <std::size_t N> bool Contains(const std::uint8_t (&table)[N], std::uint8_t v)
{
    return std::find(std::begin(table), std::end(table), v) != std::end(table);
}

} // namespace

int IsObjectSaved(ScoreObject* object)
{
    if (!object)
        return 0;
    // The tables hold bytes, so only the low byte of the type id is compared.
    const auto type = static_cast<std::uint8_t>(object->typeId & 0xff);
    if (Contains(kAlwaysSaved, type))
        return 1;
    if (Contains(kNeverSaved, type))
        return 0;
    // A slur owned by a note or rest is left out while its uid is 0; other slurs go on to the
    // range test.
    if (type == ObjectType::Slur && object->OwnerKind() == OwnerKindOf::NoteOrRest &&
        static_cast<SlurObject*>(object)->uid == 0)
        return 0;
    // Type 44 is in neither table and lies within 4 to 53, so it is saved; type 3 is not.
    return type >= kFirstSavedType && type <= kLastSavedType;
}

int CountSavedObjects(ScoreObject* first)
{
    int count = 0;
    for (ScoreObject* o = first; o; o = o->next)
        count += IsObjectSaved(o);
    return count;
}
