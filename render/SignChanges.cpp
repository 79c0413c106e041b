/*
 * Works out which key or clef is in force once a staff's measure has ended, and from that whether
 * the next measure opens with a new key, clef or time signature. A cell stores the signs it starts
 * with, and objects in its attached list can override them partway through. The change tests
 * therefore compare a measure's own sign with the end state of the measure before, staff by staff.
 * Nothing is cached or modified, so each call reads the document as it stands.
 */
#include "render/SignChanges.h"

#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/GlyphMetrics.h"
#include "signs/ClefObject.h"
#include "signs/KeySignatureObject.h"

#include <cstdlib>

namespace
{

// Only the staff number is range-checked here; the measure goes to MeasureAt as given.
StaffMeasure* CellAt(ScoreDocument* document, int staff, int measure)
{
    if (!document || staff < 1 || staff > document->staffCount)
        return nullptr;
    const Staff* s = document->StaffAt(staff);
    return s ? s->MeasureAt(measure) : nullptr;
}

// The code of the latest sign of the type in the cell; the first of equal
// ticks wins.
int LatestSignCode(StaffMeasure* cell, std::uint32_t type, int own)
{
    // The list object serves as the head, so the walk starts at its next link.
    ObjectList* list = cell->AttachedField();
    if (!list)
        return own;
    int bestTick = -1;
    int code = own;
    for (ScoreObject* o = list->next; o; o = o->next)
    {
        // Comparing ticks makes the result independent of list order: with own 7, code 5 at tick
        // 480 and code 9 at tick 0, the answer is 5 whichever comes first.
        if (o->typeId != type || o->Tick() <= bestTick)
            continue;
        bestTick = o->Tick();
        // Any type other than Clef is cast to a key signature, so callers must pass one of these
        // two.
        code = type == ObjectType::Clef ? static_cast<ClefObject*>(o)->code
                                        : static_cast<KeySignatureObject*>(o)->code;
    }
    return code;
}

} // namespace

int CellKeyAtEnd(StaffMeasure* cell)
{
    return cell ? LatestSignCode(cell, ObjectType::KeySignature, cell->Key()) : -1;
}

int CellClefAtEnd(StaffMeasure* cell)
{
    return cell ? LatestSignCode(cell, ObjectType::Clef, cell->Clef()) : -1;
}

// The cell must not be null, and a sign type absent from the list leaves its output untouched,
// which is why the caller fills both beforehand.
void CellSignsFromAttached(StaffMeasure* cell, int* key, int* clef)
{
    ObjectList* list = cell->AttachedField();
    if (!list)
        return;
    // LatestSignCode for both types in one walk.
    int keyTick = -1;
    int clefTick = -1;
    for (ScoreObject* o = list->next; o; o = o->next)
    {
        if (o->typeId == ObjectType::Clef)
        {
            const int tick = o->Tick();
            if (tick > clefTick)
            {
                clefTick = tick;
                *clef = static_cast<ClefObject*>(o)->code;
            }
        }
        else if (o->typeId == ObjectType::KeySignature)
        {
            const int tick = o->Tick();
            if (tick > keyTick)
            {
                keyTick = tick;
                *key = static_cast<KeySignatureObject*>(o)->code;
            }
        }
    }
}

int KeyAtEndOfCell(ScoreDocument* document, int staff, int measure)
{
    return CellKeyAtEnd(CellAt(document, staff, measure));
}

int ClefAtEndOfCell(ScoreDocument* document, int staff, int measure)
{
    return CellClefAtEnd(CellAt(document, staff, measure));
}

int MeasureStartsKeyChange(ScoreDocument* document, int measure)
{
    if (!document || measure > document->measureCount)
        return 0;
    if (measure <= 1)
        return 1;
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const StaffMeasure* cell = CellAt(document, s, measure);
        // If the previous cell is absent its end key is -1, which no key code equals, so the staff
        // counts as changed.
        if (cell && cell->Key() != KeyAtEndOfCell(document, s, measure - 1))
            return 1;
    }
    return 0;
}

int MeasureStartsClefChange(ScoreDocument* document, int measure)
{
    if (!document)
        return 0;
    // Tested before the measure count, so measure 1 reports a change even in a document with no
    // measures; the key test checks the count first.
    if (measure <= 1)
        return 1;
    if (measure > document->measureCount)
        return 0;
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const StaffMeasure* cell = CellAt(document, s, measure);
        if (cell && cell->Clef() != ClefAtEndOfCell(document, s, measure - 1))
            return 1;
    }
    return 0;
}

int StaffStartsTimeChange(ScoreDocument* document, int staff, int measure)
{
    if (measure < 2)
        return 1;
    if (!document || measure > document->measureCount)
        return 0;
    const StaffMeasure* cell = CellAt(document, staff, measure);
    const StaffMeasure* before = CellAt(document, staff, measure - 1);
    // Unlike the key and clef tests, an absent cell on either side means no change.
    return cell && before && CellTimeDiffers(cell, before) ? 1 : 0;
}

int MeasureStartsTimeChange(ScoreDocument* document, int measure)
{
    if (measure < 2)
        return 1;
    if (!document || measure > document->measureCount)
        return 0;
    for (int s = 1; s <= document->staffCount; ++s)
        if (StaffStartsTimeChange(document, s, measure))
            return 1;
    return 0;
}

KeyChange KeyChangeSummary(ScoreDocument* document, int slot, int measure)
{
    KeyChange out;
    if (!document)
        return out;
    // At a first slot only the keys count: a loop of its own, without the
    // key at the end of each cell before.
    if (slot < 2)
    {
        for (int s = 1; s <= document->staffCount; ++s)
            if (!AddCellKeyChange(&out, CellAt(document, s, measure), 1, 0))
                break;
        return out;
    }
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const StaffMeasure* cell = CellAt(document, s, measure);
        // The 0 for an absent cell is never used, as AddCellKeyChange returns false on a null cell
        // first.
        const int end = cell && slot >= 2 ? KeyAtEndOfCell(document, s, measure - 1) : 0;
        // Stopping keeps what earlier staves gathered. For a staff going from code 10 to 8, old is
        // 3 and key 1, giving 2 naturals and a new key of 1.
        if (!AddCellKeyChange(&out, cell, slot, end))
            break;
    }
    return out;
}
