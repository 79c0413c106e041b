/*
 * Implements the staff: its settings record, its display name, the conversion between staff steps
 * and y, and the building and release of its measure cells. The cells of a staff sit in a pool
 * array indexed by measure and are also chained in that order. Cells at the same index share a
 * MeasureColumn, which is created with the staff in slot 0, so that staff has to be built before
 * the others. Construction tries whole pool runs first and falls back to making one cell at a
 * time. Display names are built in a single static buffer.
 */
#include "model/Staff.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "notes/PercussionLabels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Shared by all staves: the pointer DisplayName returns stays valid, but its text changes with the
// next call for any staff.
char gDisplayName[Staff::kDisplayNameSize];

// Stores the low byte first, whatever the host's byte order: 0x1234 becomes 0x34, 0x12.
void WriteU16(std::uint8_t* out, std::uint16_t value)
{
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t ReadU16(const std::uint8_t* in)
{
    return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

// Appends text to the display-name buffer, cutting it at the buffer's end.
void Append(std::size_t* length, const char* text)
{
    // One byte is kept for the terminator. The length must not exceed kDisplayNameSize - 1, or
    // this unsigned subtraction would wrap; once the buffer is full, room is 0 and further text is
    // dropped.
    const std::size_t room = Staff::kDisplayNameSize - 1 - *length;
    const std::size_t n = std::min(std::strlen(text), room);
    std::memcpy(gDisplayName + *length, text, n);
    *length += n;
    gDisplayName[*length] = '\0';
}

// Voice 0 is left with port 0, while voices 1 to 3 are marked as having no port. The transposition
// byte of each timbre is cleared too.
void ResetMidiVoices(Staff* staff)
{
    std::memset(staff->timbres[0], 0, sizeof staff->timbres[0]);
    for (int t = 1; t < 4; ++t)
    {
        std::memset(staff->timbres[t], 0, sizeof staff->timbres[t]);
        staff->timbres[t][Staff::kTimbrePort] = Staff::kNoPort;
    }
}

// The staff's array of capacity entries; false when the pool is exhausted.
bool AllocMeasureArray(Staff* staff, ScoreDocument* document, int capacity)
{
    if (capacity < 1 || !document || !document->pool)
        return false;
    staff->staffMeasures = static_cast<StaffMeasure**>(document->pool->Alloc(
        static_cast<std::ptrdiff_t>(sizeof(StaffMeasure*) * static_cast<std::size_t>(capacity))));
    return staff->staffMeasures != nullptr;
}

// The column of a measure index: the master staff's, or a new one when
// the staff being built is the master staff.
MeasureColumn* ColumnFor(ScoreDocument* document, Staff* staff, int index)
{
    // An empty slot 0 means that the staff being built is about to become the master staff, so it
    // makes its own columns.
    Staff* master = document->staves[0];
    if (master && master != staff)
    {
        // The master staff's array already has the new staff's length.
        StaffMeasure* measure = master->staffMeasures ? master->staffMeasures[index] : nullptr;
        return measure ? measure->column : nullptr;
    }
    // Column 0 returns with its constructed number and settings, having no predecessor to copy
    // from.
    MeasureColumn* column = AllocMeasureColumn(document);
    if (!column || index < 1)
        return column;
    const StaffMeasure* before = staff->staffMeasures ? staff->staffMeasures[index - 1] : nullptr;
    if (before && before->column)
        CopyColumnSettings(column, before->column);
    // The number is set after the settings are copied, so it is the column's own index whatever
    // the copy wrote.
    column->displayedNumber = column->index = static_cast<std::uint16_t>(index);
    return column;
}

// Meant for appending at the tail, since the next link of the previous cell is overwritten. The
// first cell passes null and stays unlinked.
void ChainAfter(StaffMeasure* measure, StaffMeasure* previous)
{
    if (!previous)
        return;
    previous->next = measure;
    measure->previous = previous;
}
} // namespace

// The record is 40 bytes: two words at 0, two signed bytes at 4, timbres at 6 to 21, voice timbres
// at 22 to 25, six single bytes at 26 to 31 and four reserved words from 32. Read uses the same
// offsets, so the two must change together.
void StaffSettings::Write(std::uint8_t out[kSize]) const
{
    WriteU16(out, settingsA);
    WriteU16(out + 2, settingsB);
    out[4] = static_cast<std::uint8_t>(baseVelocity);
    out[5] = static_cast<std::uint8_t>(transposition);
    std::memcpy(out + 6, timbres, sizeof timbres);
    std::memcpy(out + 22, voiceTimbres, sizeof voiceTimbres);
    out[26] = staffOption;
    out[27] = sizePercent;
    out[28] = flags;
    out[29] = staffNumber;
    out[30] = pan;
    out[31] = byte31;
    for (int i = 0; i < 4; ++i)
        WriteU16(out + 32 + 2 * i, reserved[i]);
}

void StaffSettings::Read(const std::uint8_t in[kSize])
{
    settingsA = ReadU16(in);
    settingsB = ReadU16(in + 2);
    // The cast restores the sign that Write stored as a plain byte: 0xFE reads back as -2.
    baseVelocity = static_cast<std::int8_t>(in[4]);
    transposition = static_cast<std::int8_t>(in[5]);
    std::memcpy(timbres, in + 6, sizeof timbres);
    std::memcpy(voiceTimbres, in + 22, sizeof voiceTimbres);
    staffOption = in[26];
    sizePercent = in[27];
    flags = in[28];
    staffNumber = in[29];
    pan = in[30];
    byte31 = in[31];
    for (int i = 0; i < 4; ++i)
        reserved[i] = ReadU16(in + 32 + 2 * i);
}

Staff::Staff(ScoreDocument* owner)
    : ScoreObject(ObjectType::Staff), staffObjects(this), document(owner)
{
    StaffLabelObject::ConstructEmbedded(&nameLabel, this);
}

// Returns 0 and leaves the record alone when either pointer is null. The record's byte31 is not
// written and keeps the caller's value.
int Staff::GetSettings(StaffSettings* record, const Staff* staff)
{
    if (!record || !staff)
        return 0;
    record->settingsA = staff->settingsA;
    record->settingsB = staff->settingsB;
    record->baseVelocity = staff->baseVelocity;
    record->transposition = staff->transposition;
    std::memcpy(record->timbres, staff->timbres, sizeof record->timbres);
    std::memcpy(record->voiceTimbres, staff->voiceTimbres, sizeof record->voiceTimbres);
    record->staffOption = staff->staffOption;
    record->sizePercent = staff->sizePercent;
    record->flags = staff->flags;
    record->staffNumber = staff->staffNumber;
    record->pan = staff->pan;
    for (std::uint16_t& word : record->reserved)
        word = 0;
    return 1;
}

int Staff::SetSettings(Staff* staff, const StaffSettings* record)
{
    if (!staff || !record)
        return 0;
    staff->settingsA = record->settingsA;
    staff->settingsB = record->settingsB;
    staff->baseVelocity = record->baseVelocity;
    staff->transposition = record->transposition;
    for (int t = 0; t < 4; ++t)
    {
        // Only three bytes come from the record's timbre. The transposition byte is filled from
        // the record's single transposition, so that all four voices agree with the staff.
        std::memcpy(staff->timbres[t], record->timbres[t], 3);
        staff->timbres[t][kTimbreTransposition] = static_cast<std::uint8_t>(record->transposition);
    }
    std::memcpy(staff->voiceTimbres, record->voiceTimbres, sizeof staff->voiceTimbres);
    staff->staffOption = record->staffOption;
    staff->sizePercent = record->sizePercent;
    staff->pan = record->pan;
    staff->flags = record->flags;
    staff->staffNumber = record->staffNumber;
    // Clears the layout words, so none computed under the former settings remain.
    std::memset(staff->layoutWords, 0, sizeof staff->layoutWords);
    return 1;
}

namespace
{
// The settings a copy takes over from another staff, MIDI voices reset.
void CopyStaffSettings(Staff* staff, const Staff* source)
{
    staff->settingsA = source->settingsA;
    staff->settingsB = source->settingsB;
    staff->baseVelocity = source->baseVelocity;
    std::memcpy(staff->timbres, source->timbres, sizeof staff->timbres);
    std::memcpy(staff->voiceTimbres, source->voiceTimbres, sizeof staff->voiceTimbres);
    staff->staffOption = source->staffOption;
    staff->sizePercent = source->sizePercent;
    staff->pan = source->pan;
    staff->flags = static_cast<std::uint8_t>((staff->flags & ~Staff::kNewStaffFlag) |
                                             (source->flags & Staff::kNewStaffFlag));
    staff->staffNumber = source->staffNumber;
    staff->nameLabel.Assign(const_cast<StaffLabelObject*>(&source->nameLabel));
    staff->transposition = 0;
    // Has to follow the copying above, because it clears the timbres just taken from the source;
    // voiceTimbres keep the source's values.
    ResetMidiVoices(staff);
    staff->flags |= Staff::kNewStaffFlag;
}
} // namespace

int Staff::Assign(ScoreObject* other)
{
    if (!other || other->typeId != ObjectType::Staff)
        return 0;
    CopyStaffSettings(this, static_cast<Staff*>(other));
    // Only settings are taken over. The target's cells and attached objects are dropped without
    // being freed, so a staff that still owns some needs ReleaseParts first.
    staffMeasures = nullptr;
    staffObjects.next = nullptr;
    return 1;
}

void Staff::ReleaseParts(ScoreView* view, int keepParts)
{
    if (staffMeasures && document)
    {
        // The last index is inclusive and clamped to the array: 10 measures with capacity 12 give
        // min(14, 11) = 11, with capacity 64 they give 14.
        const int last = std::min(document->measureCount + 4, document->measureCapacity - 1);
        for (int i = 1; i <= last; ++i)
            if (StaffMeasure* measure = staffMeasures[i])
            {
                // Delete receives the address of this local copy and may null it; only then is the
                // array slot cleared.
                ScoreObject* reference = measure;
                measure->Delete(view, &reference, keepParts);
                if (!reference)
                    staffMeasures[i] = nullptr;
            }
        // While objects are being discarded the array is not handed back to the pool. The pointer
        // is cleared either way, so a second call skips the cells.
        if (!gDiscardingObjects && document->pool)
            document->pool->Free(staffMeasures);
        staffMeasures = nullptr;
    }
    if (ScoreObject* first = staffObjects.next)
    {
        // The followers go first, because they are reached through the first object.
        first->DeleteFollowing(view, keepParts);
        first->Delete(view, nullptr, keepParts);
    }
}

// A name is split at its last backslash into a long and a short part: "Violin 1\Vln." becomes
// "Violin 1 (Vln.)". Without a name, a percussion label from the first measure's clef is tried,
// and "(No Name)" is the last resort. A name that is present but empty gives an empty string.
const char* Staff::DisplayName()
{
    std::size_t length = 0;
    gDisplayName[0] = '\0';
    if (const char* name = nameLabel.text)
    {
        Append(&length, name);
        for (std::size_t i = 0; i < length; ++i)
            if (gDisplayName[i] == '\1')
                gDisplayName[i] = ' ';
        char* slash = std::strrchr(gDisplayName, '\\');
        if (!slash)
            return gDisplayName;
        char shortName[kDisplayNameSize];
        // The short part must be copied out, since appending " (" at the cut would overwrite it in
        // the same buffer.
        std::strcpy(shortName, slash + 1);
        length = static_cast<std::size_t>(slash - gDisplayName);
        gDisplayName[length] = '\0';
        Append(&length, " (");
        Append(&length, shortName);
        Append(&length, ")");
        return gDisplayName;
    }
    // The capacity test makes sure that index 1 exists in the array before it is read.
    StaffMeasure* first = document && document->measureCapacity > 1 ? MeasureAt(1) : nullptr;
    // The extra zeroed byte keeps the label terminated even when all kPercussionLabelSize bytes
    // are filled.
    char label[kPercussionLabelSize + 1] = {};
    if (first)
        StaffPercussionLabel(this, first->Clef(), 0, label, kPercussionLabelSize);
    if (!label[0])
    {
        Append(&length, "(No Name)");
        return gDisplayName;
    }
    Append(&length, "(");
    // Turns the label around at its first comma: "Drum, Bass" is shown as "(Bass Drum)".
    if (char* comma = std::strchr(label, ','))
    {
        *comma = '\0';
        const char* after = comma + 1;
        while (*after == ' ')
            ++after;
        Append(&length, after);
        Append(&length, " ");
    }
    Append(&length, label);
    Append(&length, ")");
    return gDisplayName;
}

// Scales the step distance by the staff size and adds it to the staff's origin in the system. At
// 50 percent, step 4 lies 2 * kStepUnits below the origin; a sizePercent of 0 means unscaled. The
// staffNumber indexes the offsets unchecked, so it must fit the system's array.
int Staff::StepToY(const ScoreSystem* system, int step) const
{
    if (!system)
        return 0;
    int offset = step * kStepUnits;
    if (sizePercent)
        offset = offset * sizePercent / 100;
    const int staffOffset = system->staffOffsets ? system->staffOffsets[staffNumber] : 0;
    return system->y + staffOffset + offset;
}

int Staff::YToStep(const ScoreSystem* system, int y) const
{
    if (!system)
        return 0;
    const int base = system->y + (system->staffOffsets ? system->staffOffsets[staffNumber] : 0);
    // Working on the distance makes rounding to the nearest step the same above and below the
    // origin; the sign returns at the end. At 50 percent, a y of 2 * kStepUnits below gives 4 *
    // kStepUnits after scaling, hence step 4, the inverse of StepToY.
    int d = std::abs(y - base);
    if (sizePercent)
        d = d * 100 / sizePercent;
    const int step = (d + kStepUnits / 2) / kStepUnits;
    return y > base ? step : -step;
}

// Yields raw memory only; ConstructStaff or ConstructStaffCopy builds the staff in it.
void* AllocStaff(ScoreDocument* document)
{
    if (!document || !document->pool)
        return nullptr;
    return document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(Staff)));
}

namespace
{
// The chunks of the runs below, kept for the next staff.
thread_local std::vector<void*> gRunCells;
thread_local std::vector<void*> gRunColumns;

// The cells of a staff other than the master staff, on the given columns,
// from one run of pool chunks; false, with nothing made, when the run
// cannot be had.
bool ConstructCellRun(Staff* staff, ScoreDocument* document, int capacity,
                      MeasureColumn* const* columns)
{
    std::vector<void*>& cells = gRunCells;
    cells.resize(static_cast<std::size_t>(capacity));
    DocumentPool* pool = document->pool;
    if (!pool->AllocRun(static_cast<std::ptrdiff_t>(sizeof(StaffMeasure)),
                        static_cast<std::size_t>(capacity), cells.data(), pool->keepShadows != 0))
        return false;
    StaffMeasure* previous = nullptr;
    for (int i = 0; i < capacity; ++i)
    {
        // Each default cell already holds the signs Assign(previous) would
        // carry down from the default first one.
        StaffMeasure* measure = StaffMeasure::ConstructDefault(cells[static_cast<std::size_t>(i)]);
        measure->staff = staff;
        // The caller's list must hold at least capacity columns, as its entries are used without a
        // check.
        measure->column = columns[i];
        ChainAfter(measure, previous);
        staff->staffMeasures[i] = measure;
        previous = measure;
    }
    return true;
}

// The master staff's columns and cells, each kind from one run of pool
// chunks, as ColumnFor and the default cells would make them one by one;
// false, with nothing made, when the runs cannot be had.
bool ConstructMasterRun(Staff* staff, ScoreDocument* document, int capacity)
{
    std::vector<void*>& columns = gRunColumns;
    std::vector<void*>& cells = gRunCells;
    const auto count = static_cast<std::size_t>(capacity);
    columns.resize(count);
    cells.resize(count);
    DocumentPool* pool = document->pool;
    const bool shadows = pool->keepShadows != 0;
    if (!pool->AllocRun(static_cast<std::ptrdiff_t>(sizeof(MeasureColumn)), count, columns.data(),
                        shadows))
        return false;
    if (!pool->AllocRun(static_cast<std::ptrdiff_t>(sizeof(StaffMeasure)), count, cells.data(),
                        shadows))
    {
        // Gives the columns back when the cells cannot be had, so that the one-by-one fallback
        // starts with nothing left over.
        for (void* column : columns)
            pool->Free(column);
        return false;
    }
    StaffMeasure* previous = nullptr;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Made as the one before it was, a column already holds the
        // settings ColumnFor would copy from it.
        auto* column = new (columns[i]) MeasureColumn(document);
        // Column 0 keeps its constructed number, just as ColumnFor leaves it.
        if (previous)
            column->displayedNumber = column->index = static_cast<std::uint16_t>(i);
        // A default cell after a default one already holds what
        // Assign(previous) would carry down.
        StaffMeasure* measure = StaffMeasure::ConstructDefault(cells[i]);
        measure->staff = staff;
        measure->column = column;
        ChainAfter(measure, previous);
        staff->staffMeasures[i] = measure;
        previous = measure;
    }
    return true;
}
} // namespace

// Returns null only for null memory. When the pool runs out, the staff still comes back, with no
// array or with fewer cells than capacity, so a non-null result does not prove that its measures
// exist.
Staff* ConstructStaff(void* memory, ScoreDocument* document, int capacity,
                      MeasureColumn* const* columns)
{
    if (!memory)
        return nullptr;
    auto* staff = new (memory) Staff(document);
    // Replaces the lower twelve bits with kFiveLines and keeps the top four.
    staff->settingsB = static_cast<std::uint16_t>((staff->settingsB & 0xF000) | Staff::kFiveLines);
    ResetMidiVoices(staff);
    if (!AllocMeasureArray(staff, document, capacity))
        return staff;
    // This path needs an existing master staff other than this one, whose columns the caller
    // passes in. If the run fails, control falls through to the loop below, which looks the
    // columns up itself.
    if (columns && document->staves[0] && document->staves[0] != staff &&
        ConstructCellRun(staff, document, capacity, columns))
        return staff;
    if ((!document->staves[0] || document->staves[0] == staff) &&
        ConstructMasterRun(staff, document, capacity))
        return staff;
    StaffMeasure* previous = nullptr;
    for (int i = 0; i < capacity; ++i)
    {
        MeasureColumn* column = ColumnFor(document, staff, i);
        void* cell = AllocStaffMeasure(document);
        // Stops at the first index that lacks a column or a cell; the cells before it stay built
        // and chained.
        if (!column || !cell)
            break;
        StaffMeasure* measure = StaffMeasure::ConstructDefault(cell);
        // Comes before the staff, column and links are set, so that these hold whatever Assign
        // writes.
        if (previous)
            measure->Assign(previous);
        measure->staff = staff;
        measure->column = column;
        ChainAfter(measure, previous);
        staff->staffMeasures[i] = measure;
        previous = measure;
    }
    return staff;
}

// Copies the settings and, for each measure, only clef, key and time; notes and other contents are
// not taken over. A source of another type contributes no settings.
Staff* ConstructStaffCopy(void* memory, ScoreDocument* document, const Staff* source)
{
    if (!memory)
        return nullptr;
    auto* staff = new (memory) Staff(document);
    if (source && source->typeId == ObjectType::Staff)
        CopyStaffSettings(staff, source);
    else
        ResetMidiVoices(staff);
    // Without a document the capacity is 0, which AllocMeasureArray refuses, so the staff is
    // returned without measures.
    const int capacity = document ? document->measureCapacity : 0;
    if (!AllocMeasureArray(staff, document, capacity))
        return staff;
    StaffMeasure* previous = nullptr;
    for (int i = 0; i < capacity; ++i)
    {
        const StaffMeasure* model = source ? source->MeasureAt(i) : nullptr;
        // A column is requested only when the source has a cell here, and a cell only when there
        // is a column; the first gap ends the copy.
        MeasureColumn* column = model ? ColumnFor(document, staff, i) : nullptr;
        void* cell = column ? AllocStaffMeasure(document) : nullptr;
        if (!cell)
            break;
        auto* measure = new (cell) StaffMeasure();
        // The mask drops every clefKey bit besides clef, key and the symbol time flag.
        measure->clefKey = static_cast<std::uint16_t>(
            model->clefKey &
            (StaffMeasure::kClefMask | StaffMeasure::kKeyMask | StaffMeasure::kSymbolTime));
        measure->beats = model->beats;
        measure->beatShift = model->beatShift;
        measure->staff = staff;
        measure->column = column;
        ChainAfter(measure, previous);
        staff->staffMeasures[i] = measure;
        previous = measure;
    }
    return staff;
}

Staff* StaffOfDocument(ScoreDocument* document, int index)
{
    if (!document)
        return nullptr;
    // An index out of range selects the master staff, not null: with staffCount 3, index 3 is the
    // last staff, while 4 and -1 give slot 0. StaffMeasureAt inherits this, so callers must check
    // the range where the difference matters.
    if (index < 0 || index > document->staffCount || index >= ScoreDocument::kStaffSlots)
        index = 0;
    return document->staves[index];
}

StaffMeasure* StaffMeasureAt(ScoreDocument* document, int staffIndex, int measureIndex)
{
    const Staff* staff = StaffOfDocument(document, staffIndex);
    return staff ? staff->MeasureAt(measureIndex) : nullptr;
}

// The document stores the last number issued, so a stored 7 returns 8. A result of 0 means no
// document or no numbers left; kLastObjectId itself can still be issued.
int NextObjectId(ScoreDocument* document)
{
    if (!document || document->nextObjectId >= ScoreDocument::kLastObjectId)
        return 0;
    return static_cast<int>(++document->nextObjectId);
}
