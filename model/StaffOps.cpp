/*
 * Inserts a staff next to another one or deletes one, keeping the document's 1-based staff table,
 * the per-staff arrays of the systems and the brace, bracket and barline joins in step. Both
 * operations change the table and arrays first, then renumber the staves, move the view to a valid
 * staff and mark the document modified. The order against the array resize differs: insertion
 * enlarges before it shifts the flags, deletion shifts before it shrinks.
 */
#include "model/StaffOps.h"

#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "render/StaffRow.h"

#include <cstdio>

namespace
{
// Numbers of texts fetched through User().String.
constexpr int kInternalErrorFormat = 278;
constexpr int kResourceMemoryLow = 435;
constexpr std::uint8_t kMidiChannels = 16;

// Calls visit for every system of every page and for the view's own one.
template <typename Visit> void ForEverySystem(ScoreDocument* document, ScoreView* view, Visit visit)
{
    // The next system is read after the visit, so visit must not unlink or free the system it is
    // given.
    for (ScoreObject* page = &document->firstPage; page; page = page->next)
        for (ScoreObject* s = static_cast<ScorePage*>(page)->firstSystem; s; s = s->next)
            visit(static_cast<ScoreSystem*>(s));
    if (ScoreSystem* own = Views().ScrollSystem(view))
        visit(own);
}

void RenumberStaves(ScoreDocument* document)
{
    // Goes by position in the table, so the table and staffCount must already be final. Slot 0 is
    // included and empty slots are passed over.
    for (int s = 0; s <= document->staffCount; ++s)
        if (Staff* staff = document->staves[s])
            staff->staffNumber = static_cast<std::uint8_t>(s);
}

void LocateStaff(ScoreDocument* document, ScoreView* view, int index)
{
    if (!view || !document)
        return;
    // Changes the staff and keeps the view's current measure.
    Views().SetLocation(view, index, Views().Place(view).measureIndex);
    Views().MarkGripsStale(view);
}

void ReportStaffNotMade()
{
    char format[64];
    char low[128];
    char text[256];
    User().String(kInternalErrorFormat, format, sizeof format);
    User().String(kResourceMemoryLow, low, sizeof low);
    // The format itself is a fetched text, so its placeholders have to fit the source tag and the
    // message, in that order. A result too long for the buffer is cut.
    std::snprintf(text, sizeof text, format, SourceTag("VLDocume", 1249), low);
    User().InternalError(text);
}

bool Has(const Staff* staff, bool inA, std::uint16_t bit)
{
    // A missing staff counts as having no join, so callers may pass a neighbour that does not
    // exist. Set has no such test and needs a real staff.
    return staff && ((inA ? staff->settingsA : staff->settingsB) & bit) != 0;
}

void Set(Staff* staff, bool inA, std::uint16_t bit, bool on)
{
    std::uint16_t& field = inA ? staff->settingsA : staff->settingsB;
    field = static_cast<std::uint16_t>(on ? (field | bit) : (field & ~bit));
}

// One kind of join between neighbouring staves. A join between staves 2 and 3 is stored twice, as
// the below bit on 2 and the above bit on 3, and both have to be changed together.
struct JoinPair
{
    // Chooses settingsA or settingsB as the word that holds the two bits.
    bool inA;
    std::uint16_t above;
    std::uint16_t below;
    // The group's ends as the layout finds them in a system.
    int (*top)(ScoreSystem*, ScoreDocument*, int);
    int (*bottom)(ScoreSystem*, ScoreDocument*, int);
};
constexpr JoinPair kJoins[] = {
    {false, kBraceAbove, kBraceBelow, TopStaffOfBrace, BottomStaffOfBrace},
    {false, kBracketAbove, kBracketBelow, TopStaffOfBracket, BottomStaffOfBracket},
    {true, kBarlineAbove, kBarlineBelow, TopStaffOfBarlineGroup, BottomStaffOfBarlineGroup},
};
} // namespace

void ResizeSystemStaffArrays(ScoreDocument* document, ScoreView* view, int oldCount, int newCount)
{
    if (!document || newCount > ScoreDocument::kMaxStaves)
        return;
    ForEverySystem(document, view,
                   [&](ScoreSystem* system)
                   { system->ResizeStaffArrays(document, oldCount, newCount); });
    DocumentPool* pool = document->pool;
    // The earlier value is put back at the end instead of zero, because DeleteStaff calls this
    // with undo already suspended and needs it to stay so.
    const std::uint8_t suspended = pool->undoSuspended;
    pool->undoSuspended = 1;
    // The notice goes to the document the view shows; without one, the arrays are still resized
    // but nobody is told.
    if (ScoreDocument* shown = Views().Document(view))
    {
        DocumentNotice notice;
        notice.change = DocumentChange::StavesResized;
        notice.origin = view;
        notice.counts[0] = oldCount;
        notice.counts[1] = newCount;
        shown->Notify(notice);
    }
    pool->undoSuspended = suspended;
}

int InsertStaff(ScoreDocument* document, ScoreView* view, std::uint32_t command, int index)
{
    // This and the next tests come before any change, so a return of 0 leaves the score as it was.
    if (!document || document->staffCount + 1 > ScoreDocument::kMaxStaves)
        return 0;
    if (command != kCommandInsertStaffAbove && command != kCommandInsertStaffBelow)
        return 0;
    if (index < 1 || index > document->staffCount || !document->staves[index])
        return 0;
    // The new staff's own number: for staff 2, inserting above gives 2 and inserting below gives
    // 3.
    const int at = command == kCommandInsertStaffAbove ? index : index + 1;
    // The copy is made before the table moves, so a failure here needs nothing undone.
    Staff* copy = ConstructStaffCopy(AllocStaff(document), document, document->staves[index]);
    if (!copy)
    {
        ReportStaffNotMade();
        return 0;
    }
    const int count = document->staffCount;
    // Runs from the end so that no pointer is overwritten before it has moved. With 4 staves and
    // at 3, slot 4 goes to 5, then 3 to 4.
    for (int s = count; s >= at; --s)
        document->staves[s + 1] = document->staves[s];
    document->staves[at] = copy;
    // Has to come before the loop below, which writes to index newCount.
    ResizeSystemStaffArrays(document, view, count, count + 1);
    document->staffCount = count + 1;
    const int newCount = count + 1;
    const int spacing = document->settings.staffSpacing;
    ForEverySystem(document, view,
                   [&](ScoreSystem* system)
                   {
                       // Spreads the staves evenly in each visited system, replacing the offsets
                       // they had. With a spacing of 80, staff 3 gets 160.
                       if (system->staffOffsets)
                           for (int i = 1; i <= newCount; ++i)
                               system->staffOffsets[i] = (i - 1) * spacing;
                       if (std::uint8_t* flags = system->staffFlags)
                       {
                           for (int i = newCount; i > at; --i)
                               flags[i] = flags[i - 1];
                           // The new staff takes the flags of the staff it pushed down, or of the
                           // one above when it is last. Since at is then at least 2, the index
                           // stays in range.
                           flags[at] = at < newCount ? flags[at + 1] : flags[at - 1];
                       }
                   });
    LocateStaff(document, view, at);
    copy->timbres[0][Staff::kTimbrePort] = 0;
    // Channels follow the staff number and start again after 16: staff 1 gets 0, staff 16 gets 15
    // and staff 17 gets 0.
    copy->timbres[0][Staff::kTimbreChannel] = static_cast<std::uint8_t>((at - 1) % kMidiChannels);
    for (int t = 1; t < 4; ++t)
        copy->timbres[t][Staff::kTimbrePort] = Staff::kNoPort;
    for (std::uint8_t& v : copy->voiceTimbres)
        v = 0;
    const Staff* above = document->staves[at - 1];
    const Staff* below = at < newCount ? document->staves[at + 1] : nullptr;
    // An insertion at the top or bottom of the score lies inside no group, so the copy then loses
    // the join bits it took from its source staff.
    const bool between = at > 1 && at < newCount;
    for (const JoinPair& join : kJoins)
    {
        // The copy is joined on both sides if its neighbours were joined to each other. With a
        // bracket over staves 1 and 2, a staff inserted at 2 extends it to 1-3, while one inserted
        // at 3 stays outside.
        Set(copy, join.inA, join.above, between && Has(below, join.inA, join.above));
        Set(copy, join.inA, join.below, between && Has(above, join.inA, join.below));
    }
    RenumberStaves(document);
    SetDocumentModified(document);
    return 1;
}

int DeleteStaff(ScoreDocument* document, ScoreView* view, int index)
{
    // A view with a current system is required, because the group ends are looked up in that
    // system.
    if (!document || !view || !Views().Place(view).system)
        return 0;
    const int count = document->staffCount;
    // A score keeps at least one staff.
    if (index < 1 || index > count || count <= 1 || !document->staves[index])
        return 0;
    DocumentPool* pool = document->pool;
    const std::uint8_t suspended = pool->undoSuspended;
    pool->undoSuspended = 1;
    Staff* staff = document->staves[index];
    // A staff that ends its group in the view's system leaves its
    // neighbour without the join toward it.
    Staff* previous = index >= 2 ? document->staves[index - 1] : nullptr;
    Staff* next = index < count ? document->staves[index + 1] : nullptr;
    ScoreSystem* system = Views().Place(view).system;
    // Must run while the staff is still in the table, as the group ends are found by its index.
    // With a bracket over 2-4, deleting 2 clears the above bit of 3; deleting 3 changes nothing,
    // and 2 and 4 become neighbours within the group.
    for (const JoinPair& join : kJoins)
    {
        if (next && join.top(system, document, index) == index)
            Set(next, join.inA, join.above, false);
        if (previous && join.bottom(system, document, index) == index)
            Set(previous, join.inA, join.below, false);
    }
    staff->Delete(view, nullptr, 0);
    // Closes the gap from the front. With 4 staves and index 2, slot 3 goes to 2 and 4 to 3; slot
    // 4 keeps its old pointer until it is cleared below.
    for (int s = index; s < count; ++s)
        document->staves[s] = document->staves[s + 1];
    // Comes before the resize, since the last staff's flags must be moved down while the array
    // still has that entry.
    ForEverySystem(document, view,
                   [&](ScoreSystem* system)
                   {
                       if (std::uint8_t* flags = system->staffFlags)
                           for (int i = index; i < count; ++i)
                               flags[i] = flags[i + 1];
                   });
    ResizeSystemStaffArrays(document, view, count, count - 1);
    document->staves[count] = nullptr;
    document->staffCount = count - 1;
    RenumberStaves(document);
    // The view goes to the staff that moved into the gap, or to the new last one: deleting staff 4
    // of 4 leaves it on 3.
    LocateStaff(document, view, index <= document->staffCount ? index : document->staffCount);
    SetDocumentModified(document);
    pool->undoSuspended = suspended;
    return 1;
}
