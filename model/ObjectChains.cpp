/*
 * Finds, links and unlinks score objects in doubly linked chains, and answers questions about what
 * hangs on a note. Following previous leads to the ObjectList at the head and, one step further,
 * to its owner, so the owner lookups and the greyed drawing rest on ListHeadOf. Searches go
 * forward along next, either through Walk, which survives loops, or in plain loops over a note's
 * attachments. A chord is a run of neighbouring notes or rests with one tick, stepped through by
 * NextInChord. Inserting and unlinking only change links: nothing is allocated or freed, and
 * unsuitable links are refused silently.
 */
#include "model/ObjectChains.h"

#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "model/ViewAccess.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"

#include <cstddef>

namespace
{

// Follows one link from start until pred holds. A damaged chain that loops
// ends the walk (Brent's cycle test) instead of hanging.
template <typename Pred>
ScoreObject* Walk(ScoreObject* start, ScoreObject* ScoreObject::*link, Pred pred)
{
    // The predicate is tried on start itself before the first step; a null start gives null.
    ScoreObject* mark = start;
    std::size_t steps = 0;
    std::size_t power = 1;
    for (ScoreObject* o = start; o;)
    {
        if (pred(o))
            return o;
        o = o->*link;
        if (o == mark)
            return nullptr;
        // The mark moves up after 1, 3, 7, 15 steps and so on. Once it lies inside a loop and the
        // stretch is as long as the loop, the walk meets it again and ends, with no record of
        // visited objects.
        if (++steps == power)
        {
            mark = o;
            power *= 2;
            steps = 0;
        }
    }
    return nullptr;
}

// Accent glyphs that may stand more than once on one note.
constexpr int kRepeatableAccentGlyphs[] = {192, 197, 202, 206, 207};

// The next note or rest of the same chord after current, or null.
ScoreObject* NextInChord(ScoreObject* current)
{
    if (!IsNoteOrRest(current) || !IsNoteOrRest(current->next))
        return nullptr;
    auto* here = static_cast<TimedObject*>(current);
    auto* there = static_cast<TimedObject*>(current->next);
    if (here->tick != there->tick)
        return nullptr;
    // At tick 0 an equal tick is not enough, so both must also share a list head. Other ticks are
    // spared the walk back.
    if (here->tick == 0 && ListHeadOf(here) != ListHeadOf(there))
        return nullptr;
    return there;
}

} // namespace

ScoreObject* LastInChain(ScoreObject* object)
{
    // Null for a null chain and also for one that loops, so callers must test the result before
    // linking to it.
    return Walk(object, &ScoreObject::next, [](ScoreObject* o) { return o->next == nullptr; });
}

namespace
{
// Pages, systems, staves, their measures and the measure columns are chained
// among themselves, never in an object list: no walk back along a score's
// length is needed to learn that they have no list head.
bool NeverListed(const ScoreObject* object)
{
    switch (object->typeId)
    {
    case ObjectType::Page:
    case ObjectType::System:
    case ObjectType::StaffMeasure:
    case ObjectType::Staff:
    case ObjectType::MeasureColumn:
        return true;
    default:
        return false;
    }
}
} // namespace

ObjectList* ListHeadOf(ScoreObject* object)
{
    if (object && NeverListed(object))
        return nullptr;
    // The nearest list ends the walk: an accent attached to a note gives the note's attachment
    // list, not the list the note stands in. A list passed in gives itself. The cast holds because
    // only the List type id is accepted.
    return static_cast<ObjectList*>(Walk(object, &ScoreObject::previous,
                                         [](ScoreObject* o)
                                         { return o->typeId == ObjectType::List; }));
}

ScoreObject* OwnerOf(ScoreObject* object)
{
    ObjectList* head = ListHeadOf(object);
    return head ? head->previous : nullptr;
}

ScoreObject* OwningNoteOrRest(ScoreObject* object)
{
    ScoreObject* owner = OwnerOf(object);
    return IsNoteOrRest(owner) ? owner : nullptr;
}

// Puts a whole chain in front of object. The chain must be given by its first object, already
// detached: its previous is overwritten and the old neighbour is not told.
void InsertChainBefore(ScoreObject* object, ScoreObject* chain)
{
    if (!object || !chain || chain == object || object->typeId == ObjectType::List ||
        !object->previous)
        return;
    ScoreObject* last = LastInChain(chain);
    // A chain that loops has no last object, and one that already contains object would be tied
    // into a ring; both are left alone.
    if (!last || Walk(chain, &ScoreObject::next, [object](ScoreObject* o) { return o == object; }))
        return;
    ScoreObject* before = object->previous;
    before->next = chain;
    chain->previous = before;
    last->next = object;
    object->previous = last;
}

void InsertChainAfter(ScoreObject* object, ScoreObject* chain)
{
    if (!object || !chain || chain == object || chain == object->next ||
        (object->next && chain == object->next->next))
        return;
    // Each link is checked before it is followed, so a chain that leads to object or into a loop
    // is turned away with object's own links untouched. An object linked to itself gets that link
    // cut, and this call inserts nothing.
    ScoreObject* last = chain;
    ScoreObject* mark = chain;
    std::size_t steps = 0;
    std::size_t power = 1;
    while (last->next)
    {
        if (last->next == last)
        {
            last->next = nullptr;
            return;
        }
        // A chain that reaches the object or loops would close a cycle.
        if (last->next == object)
            return;
        last = last->next;
        if (last == mark)
            return;
        if (++steps == power)
        {
            mark = last;
            power *= 2;
            steps = 0;
        }
    }
    // Read before object->next is overwritten, or the rest of the old chain would be lost. When
    // object was the last one, the chain's end becomes the new end.
    ScoreObject* after = object->next;
    last->next = after;
    if (after)
        after->previous = last;
    chain->previous = object;
    object->next = chain;
}

void UnlinkObject(ScoreObject* object)
{
    if (!object || object->typeId == ObjectType::List)
        return;
    ScoreObject* before = object->previous;
    ScoreObject* after = object->next;
    // Both neighbours must point back at the object, since joining neighbours that do not could
    // drop other objects from the chain. For the first object, before is the list head, whose next
    // then moves on.
    if ((before && before->next != object) || (after && after->previous != object))
        return;
    if (before)
        before->next = after;
    if (after)
        after->previous = before;
    object->previous = nullptr;
    object->next = nullptr;
}

// Judges an attached object by its owning note or rest, and gives 0 for one without such an owner.
// An invisible voice greys it whatever gShowHidden says; in a visible voice the owner must be
// hidden and gShowHidden set.
int ShouldDrawGreyed(ScoreObject* object, ScoreView* view)
{
    ScoreObject* owner = OwningNoteOrRest(object);
    if (!owner || !view || !Views().Place(view).staffMeasure)
        return 0;
    const int voice = Views().VoiceOfObject(Views().Place(view).staffMeasure, view, owner);
    if (!Views().IsVoiceVisible(view, voice))
        return 1;
    return owner->IsHidden() && gShowHidden ? 1 : 0;
}

namespace
{

ScoreObject* FindInList(ObjectList* list, std::uint32_t typeId)
{
    if (!list)
        return nullptr;
    return Walk(list, &ScoreObject::next, [typeId](ScoreObject* o) { return o->typeId == typeId; });
}

} // namespace

ScoreObject* FindAttachedObject(ScoreObject* object, std::uint32_t typeId, int wholeChord)
{
    if (!IsNoteOrRest(object))
        return nullptr;
    if (!wholeChord)
        return FindInList(static_cast<TimedObject*>(object)->attached, typeId);
    for (ScoreObject* n = FirstChordNote(object); n; n = NextInChord(n))
        if (ScoreObject* found = FindInList(static_cast<TimedObject*>(n)->attached, typeId))
            return found;
    return nullptr;
}

bool IsRepeatableAccent(int glyph)
{
    for (int g : kRepeatableAccentGlyphs)
        if (g == glyph)
            return true;
    return false;
}

ScoreObject* FindChordAttachmentByGlyph(ScoreObject* note, int glyph)
{
    if (!IsNoteOrRest(note))
        return nullptr;
    // Only the low byte counts, so a glyph held as a negative char still matches: -64 and 192 both
    // give 0xC0.
    const int low = glyph & 0xff;
    for (ScoreObject* n = FirstChordNote(note); n; n = NextInChord(n))
    {
        for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
            if ((a->GlyphChar() & 0xff) == low)
                return a;
    }
    return nullptr;
}

int InsertUniqueMark(ScoreObject* note, ScoreDocument* document, ScoreObject* mark)
{
    if (!IsNoteOrRest(note) || !mark)
        return 0;
    if (!GetNoteAccidental(note, document) || !static_cast<TimedObject*>(note)->attached)
        return 0;
    SetDocumentModified(document);
    ScoreObject* first = FirstAttachedObject(note);
    if (!first)
        return 0;
    if (mark->typeId == ObjectType::Accent)
    {
        const int glyph = static_cast<TextBearingObject*>(mark)->glyph;
        // Duplicates are looked for only among this note's accents, not in the whole chord. Glyph
        // 192 may be added again, while a second 193 is refused with 0.
        if (!IsRepeatableAccent(glyph))
        {
            for (ScoreObject* a = first; a; a = a->next)
                if (a->typeId == ObjectType::Accent &&
                    static_cast<TextBearingObject*>(a)->glyph == glyph)
                    return 0;
        }
    }
    InsertChainAfter(first, mark);
    return 1;
}
