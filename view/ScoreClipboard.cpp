/*
 * Copies and pastes music in two forms: blocks of whole measures, and loose notes caught in a
 * rectangle. A block copy points gClipboardSelection at the source, builds a clipboard score of
 * the same size, runs PasteSelection into it and then points the selection at that score, from
 * which later pastes read. A note copy hangs clones in gNoteClipboard by staff, voice and chord;
 * its nodes come from the clipboard score's pool, so they have to be freed before that score is
 * destroyed. Pastes into a document hold undo snapshots back, so that the whole paste is one step.
 * The functions at the end copy cells within one document without the clipboard.
 */
#include "view/ScoreClipboard.h"

#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureTrim.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamServices.h"
#include "notes/ChordEditing.h"
#include "notes/NoteDuration.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchModel.h"
#include "notes/PitchOfNote.h"
#include "notes/SlurObject.h"
#include "notes/SpellingPasses.h"
#include "notes/TieTargets.h"
#include "notes/TimedObject.h"
#include "midi/Transcription.h"
#include "render/AutoBeam.h"
#include "render/PaginationPages.h"
#include "render/Reformat.h"
#include "render/SystemPlacement.h"
#include "shell/ProgramCursors.h"
#include "model/UserServices.h"
#include "view/MeasureCopy.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/MarqueeSelection.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// The staves and measures the next block paste reads, counted from 1 with both ends included.
// Nothing may be pasted while valid is 0.
ClipboardSelection gClipboardSelection;
// Head of the copied notes, one record per staff that had some. Null means that no notes are held.
NoteClipStaff* gNoteClipboard = nullptr;
const char kIncompatibleStaffHint[] =
    "Source and target staff types are not compatible.  Unable to copy notes.";

namespace
{

constexpr int kIncompatibleStaffString = 20047;
// Duration code k stands for 1 << k ticks, so the longest value FitValue tries is 8192 ticks.
constexpr int kWholeCodeLimit = 13;
// The code SetValue gives when the ticks left are too few to fit a value.
constexpr int kRemainderlessCode = 6;
constexpr int kOctave = 12;
constexpr int kHighestKey = 127;
// Semitones of the accidental codes 0 to 5 (5 is the natural).
constexpr int kAccidentalSemitones[6] = {0, 1, 2, -1, -2, 0};

// Gives null for anything but a note or rest, so a loop stepping through it stops at the first
// other object as well as at the chain's end.
TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

std::string UiString(int id)
{
    char text[256] = {};
    User().String(id, text, sizeof text);
    return text;
}

void HintString(int id)
{
    User().HintBeep(UiString(id).c_str());
}

// The clipboard must be open before it can be emptied. If another window holds it, its contents
// stay as they are.
void EmptySystemClipboard()
{
    if (!win::OpenClipboard(User().Frame()))
        return;
    win::EmptyClipboard();
    win::CloseClipboard();
}

// Gives back the nodes of one chord, and the notes they name only when deleteObjects is set.
void FreeChord(NoteClipNode* chord, MemoryPool* pool, bool deleteObjects)
{
    while (chord)
    {
        NoteClipNode* next = chord->nextInChord;
        if (deleteObjects && chord->note)
            chord->note->Delete(gClipboardView, nullptr, 0);
        pool->Free(chord);
        chord = next;
    }
}

// Without a clipboard view there is no pool to give memory back to, and only the head is dropped.
// With deleteObjects false the clones are left to the score they were made for.
void FreeNoteClipChains(bool deleteObjects)
{
    MemoryPool* pool = gClipboardView ? gClipboardView->document->pool : nullptr;
    for (NoteClipStaff* staff = gNoteClipboard; staff && pool;)
    {
        for (NoteClipNode* chord : staff->first)
            while (chord)
            {
                // The links are read before their node goes back to the pool.
                NoteClipNode* next = chord->nextChord;
                FreeChord(chord, pool, deleteObjects);
                chord = next;
            }
        NoteClipStaff* next = staff->next;
        pool->Free(staff);
        staff = next;
    }
    gNoteClipboard = nullptr;
}

StaffMeasure* Cell(ScoreDocument* document, int staff, int measure)
{
    return StaffMeasureAt(document, staff, measure);
}

} // namespace

bool TicksClose(int a, int b)
{
    return std::abs(a - b) < StaffMeasure::kSameTick;
}

void ForgetScoreClipboard()
{
    // The chains go first, since their nodes lie in the pool of the score destroyed below.
    if (gNoteClipboard)
        FreeNoteClipChains(true);
    gClipboardSelection.valid = 0;
    DestroyClipboardScore();
    FreeIdRemapTable();
}

void ClearScoreClipboard()
{
    ForgetScoreClipboard();
    EmptySystemClipboard();
}

// Always starts afresh: an existing clipboard score is destroyed even if its size would do. A size
// of zero leaves none, so callers test gClipboardView afterwards.
void EnsureClipboardScoreSize(int staves, int measures)
{
    if (gNoteClipboard)
        FreeNoteClipChains(false);
    DestroyClipboardScore();
    if (staves > 0 && measures > 0)
        CreateClipboardScore(staves, measures);
}

bool ScoreClipboardHasSelection()
{
    return gClipboardSelection.valid != 0 && gClipboardView != nullptr;
}

bool NoteClipboardHasNotes()
{
    return gNoteClipboard != nullptr;
}

// Sums up a staff's notation in one number: 0 without a cell, the clef code itself for tablature,
// otherwise the percussion mode. The notes copy stores it and the notes paste compares it.
int StaffKindOf(StaffMeasure* cell, int voice)
{
    if (!cell)
        return 0;
    const int clef = cell->Clef();
    if (clef == ClefCode::Tablature)
        return clef;
    return StaffPercussionMode(cell->staff, clef, voice);
}

// ---- block copy -----------------------------------------------------------

namespace
{

// From here on pastes read the clipboard score, whose staves and measures start at 1 wherever the
// source block stood.
void PointSelectionAtClipboard(int staves, int measures)
{
    gClipboardSelection.document = gClipboardView->document;
    gClipboardSelection.view = gClipboardView;
    gClipboardSelection.firstStaff = 1;
    gClipboardSelection.lastStaff = static_cast<std::uint8_t>(staves);
    gClipboardSelection.firstMeasure = 1;
    gClipboardSelection.lastMeasure = static_cast<std::uint16_t>(measures);
    gClipboardSelection.voiceMask = 0;
    gClipboardSelection.valid = 1;
}

bool TakeRange(ScoreView* view, const SelectionRange& range);

// Points the selection at the source and collects the rectangle.
bool CollectBlock(ScoreView* view, const win::RECT& rect)
{
    // Cleared first, so a rectangle that catches nothing leaves no valid selection behind.
    gClipboardSelection = {};
    SelectionRange range;
    if (!CollectObjectsInRect(view, &range, rect.left, rect.top, rect.right, rect.bottom))
        return false;
    // Every shown voice is copied, not only the current one.
    range.voiceMask = view->visibleVoiceMask;
    return TakeRange(view, range);
}

// Leaves valid alone: PasteSelection refuses the range until FillClipboardScore has a score to put
// it in.
bool TakeRange(ScoreView* view, const SelectionRange& range)
{
    gClipboardSelection.document = view->document;
    gClipboardSelection.view = view;
    gClipboardSelection.voiceMask = range.voiceMask;
    gClipboardSelection.firstStaff = range.firstStaff;
    gClipboardSelection.lastStaff = range.lastStaff;
    gClipboardSelection.firstMeasure = range.firstMeasure;
    gClipboardSelection.lastMeasure = range.lastMeasure;
    return true;
}

// Fills the clipboard score by pasting the selected source block into it, so that copy and paste
// share one path. Returns false, with the selection invalid, when no clipboard score could be
// made.
bool FillClipboardScore(bool keepSourceLocation)
{
    ScoreView* source = gClipboardSelection.view;
    // Both ends belong to the range: staves 2 to 4 make 3, measures 5 to 8 make 4.
    const int staves = gClipboardSelection.lastStaff - gClipboardSelection.firstStaff + 1;
    const int measures = gClipboardSelection.lastMeasure - gClipboardSelection.firstMeasure + 1;
    ViewLocation saved;
    if (keepSourceLocation)
        SaveViewLocation(&saved, source);
    ScorePage* sourceLayout = source->layoutPage;
    gClipboardSourceView = source;
    EnsureClipboardScoreSize(staves, measures);
    if (!gClipboardView)
    {
        gClipboardSelection.valid = 0;
        return false;
    }
    // MakeBlockPaste takes the target from the view's location, so the clipboard view must stand
    // at staff 1, measure 1.
    gClipboardView->location.page = &gClipboardView->document->firstPage;
    SetViewLocation(gClipboardView, 1, 1);
    // Must be set before the call below, which otherwise only gives the no-selection hint.
    gClipboardSelection.valid = 1;
    PasteSelection(gClipboardView->document, gClipboardView);
    // Only now may the selection move, because the paste above still read the source through it.
    PointSelectionAtClipboard(staves, measures);
    FreeIdRemapTable();
    if (keepSourceLocation)
        RestoreViewLocation(&saved);
    source->layoutPage = sourceLayout;
    return true;
}

// The barline byte of a column, or 0 past the end.
int BarlineByte(ScoreDocument* document, int measure)
{
    MeasureColumn* column = ColumnAt(document, measure);
    return column ? column->barlineByte : 0;
}

} // namespace

bool CopyMeasureBlock(ScoreView* view, const win::RECT& rect)
{
    if (!view || !CollectBlock(view, rect))
        return false;
    return FillClipboardScore(true);
}

// Takes the range as given, with its own voice mask, whereas a rectangle copy takes the view's
// visible voices.
bool CopyMeasureRange(ScoreView* view, const SelectionRange& range)
{
    if (!view)
        return false;
    gClipboardSelection = {};
    TakeRange(view, range);
    return FillClipboardScore(true);
}

// Extends the block from the rectangle to the last measure in use, or further if a change of
// barline stands later.
bool CopyMeasuresToEnd(ScoreView* view, const win::RECT& rect)
{
    if (!view || !CollectBlock(view, rect))
        return false;
    ScoreDocument* document = view->document;
    const int used = LastUsedMeasure(document);
    int end = document->measureCount - 1;
    // Walks back over trailing columns with equal barlines. With 10 measures, 4 in use and the
    // last change between columns 6 and 7, end goes from 9 down to 6.
    while (end > used && BarlineByte(document, end) == BarlineByte(document, end + 1))
        --end;
    // The first measure is a lower bound, so the range holds at least one measure even if the
    // rectangle lies past the music.
    gClipboardSelection.lastMeasure =
        static_cast<std::uint16_t>(std::max({used, end, static_cast<int>(gClipboardSelection.firstMeasure)}));
    return FillClipboardScore(false);
}

// ---- block paste ----------------------------------------------------------

namespace
{

// All that the steps of one block paste need, worked out once by MakeBlockPaste and only read
// after that. Staff and measure numbers count from 1; staves and measures are counts.
struct BlockPaste
{
    ScoreDocument* source;
    ScoreView* sourceView;
    ScoreDocument* target;
    ScoreView* view;
    int firstSourceStaff;
    int staves;
    int firstSourceMeasure;
    int measures;
    int firstTargetStaff;
    int firstTargetMeasure;
    // With 0, PasteCell and CutBeamsAtBlockEdges skip laying out notes and beams; a paste into the
    // clipboard has 0.
    std::uint8_t voiceMask;
    bool toClipboard;
};

// Packs both parts into one number for comparing: 3 beats with shift 2 give 3 * 256 + 2 = 770. A
// missing cell gives 0.
int TimeOf(StaffMeasure* cell)
{
    return cell ? (cell->beats << 8 | cell->beatShift) : 0;
}

// Looks at every staff and voice, since a measure's time belongs to the whole column.
bool ColumnHoldsNotes(ScoreDocument* document, int measure)
{
    for (int s = 1; s <= document->staffCount; ++s)
        if (StaffMeasure* cell = Cell(document, s, measure); cell && !cell->VoicesEmpty())
            return true;
    return false;
}

// How many further measures this one stands for in a multi-measure rest; 0 for an ordinary
// measure.
int ExtraMeasures(ScoreDocument* document, int measure)
{
    MeasureColumn* column = ColumnAt(document, measure);
    return column ? column->extraMeasures : 0;
}

// Source and target measures differing in time only where the target is empty.
bool TimesAgree(const BlockPaste& p)
{
    // Staff 1 speaks for the whole column on both sides.
    int s = p.firstSourceMeasure;
    int t = p.firstTargetMeasure;
    const int sourceEnd = p.firstSourceMeasure + p.measures;
    // Target measures past the present end do not exist yet and so cannot disagree.
    while (s < sourceEnd && t <= p.target->measureCount)
    {
        StaffMeasure* from = Cell(p.source, 1, s);
        StaffMeasure* to = Cell(p.target, 1, t);
        // The symbol bit counts as well: equal beats, one written as a symbol and one as figures,
        // are a difference.
        const bool differ =
            TimeOf(from) != TimeOf(to) ||
            ((from ? from->clefKey : 0) & StaffMeasure::kSymbolTime) !=
                ((to ? to->clefKey : 0) & StaffMeasure::kSymbolTime);
        if (differ && ColumnHoldsNotes(p.target, t))
            return false;
        // Each side steps over its own multi-measure rest: with 3 extra measures it moves on by 4.
        t += 1 + ExtraMeasures(p.target, t);
        s += 1 + ExtraMeasures(p.source, s);
    }
    return true;
}

// Runs to measureCount + 1, so the closing column after the last measure is renumbered too.
void AdjustDisplayedNumbers(ScoreDocument* document, int after, int delta)
{
    for (int m = after + 1; m <= document->measureCount + 1; ++m)
        if (MeasureColumn* column = ColumnAt(document, m))
            column->displayedNumber = static_cast<std::uint16_t>(column->displayedNumber + delta);
}

// Takes the target's own rest back before the source's comes in, so the numbers are not shifted
// twice. With 2 extra measures in the target and 3 in the source, later numbers go down 2 and up
// 3.
void TakeMultiMeasureRest(const BlockPaste& p, int sourceMeasure, int targetMeasure)
{
    MeasureColumn* to = ColumnAt(p.target, targetMeasure);
    MeasureColumn* from = ColumnAt(p.source, sourceMeasure);
    if (!to || !from)
        return;
    if (to->extraMeasures)
    {
        AdjustDisplayedNumbers(p.target, targetMeasure, -to->extraMeasures);
        to->extraMeasures = 0;
    }
    if (from->extraMeasures)
    {
        to->extraMeasures = from->extraMeasures;
        AdjustDisplayedNumbers(p.target, targetMeasure, from->extraMeasures);
    }
}

// Barline codes as they stand in either half of a barline byte.
constexpr int kStartRepeat = 5;
constexpr int kEndRepeat = 6;
constexpr int kBothRepeats = 7;

// The high half of a column's byte opens its measure and the low half closes the one before. The
// first pasted column therefore takes only the high half, and the column after the block only the
// low half, which leaves the neighbours' sides as they were.
void TakeBarlines(const BlockPaste& p, int k, int sourceMeasure, int targetMeasure)
{
    MeasureColumn* to = ColumnAt(p.target, targetMeasure);
    MeasureColumn* from = ColumnAt(p.source, sourceMeasure);
    if (!to || !from)
        return;
    const int high = from->barlineByte >> 4;
    const int low = from->barlineByte & 0x0F;
    if (k == 0)
    {
        // A double-sided repeat at the block's start keeps only its opening half: source 0x77 over
        // target 0x12 gives 0x52.
        const int opening = (high == kBothRepeats || low == kBothRepeats) ? kStartRepeat : high;
        to->barlineByte = static_cast<std::uint8_t>(opening << 4 | (to->barlineByte & 0x0F));
    }
    else
        to->barlineByte = from->barlineByte;
    if (k != p.measures - 1)
        return;
    MeasureColumn* nextTo = ColumnAt(p.target, targetMeasure + 1);
    MeasureColumn* nextFrom = ColumnAt(p.source, sourceMeasure + 1);
    if (!nextTo || !nextFrom)
        return;
    // At the block's end the same sign keeps only its closing half: a next column of 0x30 becomes
    // 0x36.
    int closing = nextFrom->barlineByte & 0x0F;
    if (closing == kBothRepeats)
        closing = kEndRepeat;
    nextTo->barlineByte = static_cast<std::uint8_t>((nextTo->barlineByte & 0xF0) | closing);
}

// Finds the last note or rest and then backs up to the first object on the same tick, from where
// callers walk forward over the chord. Null for an empty voice.
TimedObject* LastChordOf(StaffMeasure* cell, int voice)
{
    TimedObject* last = nullptr;
    for (TimedObject* o = AsTimed(cell->FirstInVoice(voice)); o; o = AsTimed(o->next))
        last = o;
    while (last && AsTimed(last->previous) && AsTimed(last->previous)->tick == last->tick)
        last = AsTimed(last->previous);
    return last;
}

// A beam may not reach out of the pasted block, as its partner there was not copied. The first
// measure loses links coming in, the last one links going out; a block of one measure loses both.
void CutBeamsAtBlockEdges(const BlockPaste& p, StaffMeasure* cell, int k)
{
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        if (k == 0)
            if (TimedObject* first = AsTimed(cell->FirstInVoice(voice)))
            {
                first->beamFromPreviousMeasure = 0;
                first->beamStartOffset = 0;
                first->previousInBeam = nullptr;
                // The group now starts with first, so no later member may keep an offset to an
                // earlier start.
                for (TimedObject* b = first->nextInBeam; b; b = b->nextInBeam)
                    b->beamStartOffset = 0;
                if (p.voiceMask)
                    RelayoutBeamGroup(cell, p.view, first, voice);
            }
        if (k == p.measures - 1)
            if (TimedObject* last = LastChordOf(cell, voice))
            {
                // The beam link is cut on the chord's first object, while the flag towards the
                // next measure is cleared on each object of the chord.
                last->nextInBeam = nullptr;
                for (TimedObject* o = last; o && o->tick == last->tick; o = AsTimed(o->next))
                    o->beamToNextMeasure = 0;
                if (p.voiceMask)
                    RelayoutBeamGroup(cell, p.view, last, voice);
            }
    }
}

// Pastes one cell; s and k count staves and measures from 0 within the block. The rest and barline
// steps work on the whole column and run again for each staff, which gives the same result every
// time when the source is a separate document.
void PasteCell(const BlockPaste& p, int s, int k)
{
    const int sourceMeasure = p.firstSourceMeasure + k;
    const int targetMeasure = p.firstTargetMeasure + k;
    const int targetStaff = p.firstTargetStaff + s;
    StaffMeasure* from = Cell(p.source, p.firstSourceStaff + s, sourceMeasure);
    StaffMeasure* to = Cell(p.target, targetStaff, targetMeasure);
    if (!from || !to)
        return;
    TakeMultiMeasureRest(p, sourceMeasure, targetMeasure);
    CopyMeasureContents(from, p.sourceView, p.view, to, p.voiceMask);
    TakeBarlines(p, k, sourceMeasure, targetMeasure);
    CutBeamsAtBlockEdges(p, to, k);
    // Comes after the contents are in, so ties are matched between the measure before and the
    // notes now standing here.
    RelinkTiesBetweenMeasures(p.view, Cell(p.target, targetStaff, targetMeasure - 1), to, 0);
    // Bit v of the mask stands for voice v, and only the voices copied are laid out again.
    if (p.voiceMask)
        for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
            if (p.voiceMask & (1 << voice))
                RelayoutNotesInRange(p.view, targetStaff, targetStaff, targetMeasure,
                                     targetMeasure, voice);
}

// No tie leaves the pasted block.
void EndTiesAtBlockEnd(const BlockPaste& p)
{
    const int measure = p.firstTargetMeasure + p.measures - 1;
    for (int s = 0; s < p.staves; ++s)
    {
        StaffMeasure* cell = Cell(p.target, p.firstTargetStaff + s, measure);
        if (!cell)
            continue;
        for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
            if (TimedObject* last = LastChordOf(cell, voice))
                for (TimedObject* o = last; o && o->tick == last->tick; o = AsTimed(o->next))
                    o->tieStarts = 0;
    }
}

// The open step's codes and start; a step begun inside replaces them.
struct OpenStep
{
    std::int32_t startCount;
    std::uint8_t codes[3];
};

OpenStep KeepOpenStep(const DocumentPool* pool)
{
    return {pool->stepStartCount, {pool->stepCode1, pool->stepCode2, pool->stepCode3}};
}

void PutBackOpenStep(DocumentPool* pool, const OpenStep& step)
{
    pool->stepStartCount = step.startCount;
    pool->stepCode1 = step.codes[0];
    pool->stepCode2 = step.codes[1];
    pool->stepCode3 = step.codes[2];
}

// A paste past the old end ends the score at its last pasted measure; the
// pages left with nothing on them go. The page deletions inside stay part
// of the paste's step. False when that measure has no system.
bool EndScoreAtPaste(const BlockPaste& p, int lastTarget)
{
    ScorePage* page = PageOfMeasure(p.target, lastTarget);
    ScoreSystem* system = SystemOfMeasureOnPage(p.target, page, lastTarget);
    if (!system || !p.target->pool)
        return false;
    // The trim and the page deletion below may begin steps of their own. Their codes must not
    // replace those of the paste, whose step is still open.
    const OpenStep step = KeepOpenStep(p.target->pool);
    // The trim takes its system from the view's location, so the view has to be moved there first.
    SetViewLocationInSystem(p.view, system, p.firstTargetStaff, lastTarget);
    TrimScoreFromMeasure(p.view, p.view->location.system, lastTarget + 1);
    DeleteEmptyTrailingPages(p.target, p.view);
    PutBackOpenStep(p.target->pool, step);
    return true;
}

// The trim may free the pages and systems the saved location names: the
// view goes back to the same staff and measure through live ones.
void ReturnToSavedMeasure(const ViewLocation& saved)
{
    ScoreView* view = saved.view;
    ScorePage* page = PageOfMeasure(view->document, saved.measureIndex);
    ScoreSystem* system = SystemOfMeasureOnPage(view->document, page, saved.measureIndex);
    if (!system)
        return;
    SetViewLocationInSystem(view, system, saved.staffIndex, saved.measureIndex);
    view->location.currentVoice = saved.currentVoice;
}

// Brings the layout up to date in one of two ways. A scroll view and the clipboard reformat each
// pasted column by itself; a page view formats whole pages, after paginating and trimming if the
// score has grown.
void LayOutPaste(const BlockPaste& p, int oldMeasureCount)
{
    ScoreView* view = p.view;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    const int lastTarget = p.firstTargetMeasure + p.measures - 1;
    // The score grows only when the block reaches past its old end.
    bool trimmed = false;
    if (!view->scrollView && !p.toClipboard && p.target->measureCount > oldMeasureCount)
    {
        PaginateToEnd(p.target, view);
        trimmed = EndScoreAtPaste(p, lastTarget);
    }
    for (int m = p.firstTargetMeasure; m <= lastTarget; ++m)
        if (MeasureColumn* column = ColumnAt(p.target, m))
        {
            // Rebuilt before any formatting, since the notes in the column have changed.
            column->RebuildTimeGaps();
            if (view->scrollView || p.toClipboard)
                ReformatMeasureColumn(column, view, 0, 0);
        }
    // Formats each page that shares a measure with the block: for measures 5 to 8 a page holding 3
    // to 6 is done, one holding 9 to 12 is not.
    if (!view->scrollView && !p.toClipboard)
        for (ScorePage* page = &p.target->firstPage; page; page = page->next ? static_cast<ScorePage*>(page->next) : nullptr)
            if (page->lastMeasure >= p.firstTargetMeasure && page->firstMeasure <= lastTarget)
                FormatPage(page, view);
    // After a trim the saved location may name freed pages, so it is found again by measure number
    // instead of restored.
    if (trimmed)
        ReturnToSavedMeasure(saved);
    else
        RestoreViewLocation(&saved);
}

BlockPaste MakeBlockPaste(ScoreDocument* document, ScoreView* view)
{
    BlockPaste p{};
    p.source = gClipboardSelection.document;
    p.sourceView = gClipboardSelection.view;
    p.target = document;
    p.view = view;
    p.toClipboard = view == gClipboardView;
    p.voiceMask = p.toClipboard ? 0 : gClipboardSelection.voiceMask;
    p.firstSourceStaff = gClipboardSelection.firstStaff;
    p.firstSourceMeasure = gClipboardSelection.firstMeasure;
    p.measures = gClipboardSelection.lastMeasure - gClipboardSelection.firstMeasure + 1;
    // A location of 0 counts as the first staff or measure.
    p.firstTargetStaff = std::max(1, view->location.staffIndex);
    p.firstTargetMeasure = std::max(1, view->location.measureIndex);
    const int staves = gClipboardSelection.lastStaff - gClipboardSelection.firstStaff + 1;
    // Staves that would fall below the target's last one are cut off: 4 staves pasted at staff 3
    // of 5 leave 3. The result can be less than 1, which PasteSelection tests.
    p.staves = std::min(staves, document->staffCount - p.firstTargetStaff + 1);
    return p;
}

// Undo snapshots held back on both pools while a paste runs, so that the
// edits inside it make no steps of their own; put back in reverse order, as
// the two documents may be one.
struct HeldSnapshots
{
    ScoreDocument* documents[2];
    std::uint8_t kept[2];
};

// With the same document in both places the second pass finds the pool already suspended and keeps
// 1, not the original value.
HeldSnapshots HoldSnapshots(ScoreDocument* first, ScoreDocument* second)
{
    HeldSnapshots held{{first, second}, {0, 0}};
    for (int i = 0; i < 2; ++i)
        if (DocumentPool* pool = held.documents[i] ? held.documents[i]->pool : nullptr)
        {
            held.kept[i] = pool->undoSuspended;
            pool->undoSuspended = 1;
        }
    return held;
}

void ReleaseSnapshots(const HeldSnapshots& held)
{
    // Going backwards writes that 1 first and the original value last; forwards, the pool would
    // stay suspended.
    for (int i = 1; i >= 0; --i)
        if (DocumentPool* pool = held.documents[i] ? held.documents[i]->pool : nullptr)
            pool->undoSuspended = held.kept[i];
}

// Returns the cursor shown before, for the caller to put back.
win::HCURSOR ShowWaitCursor()
{
    return win::SetCursor(gWaitCursor ? gWaitCursor : win::LoadCursor(nullptr, win::IDC_WAIT));
}

// Opens or closes a step on the target and on the source. A document that is both gets just one,
// so begin and end stay paired.
void UndoSteps(const BlockPaste& p, bool begin)
{
    for (ScoreDocument* d : {p.target, p.source})
    {
        if (begin)
            ScoreDocument::BeginUndoStep(d, p.view, 7, 0, 4);
        else
            ScoreDocument::EndUndoStep(d, p.view, 7, 0, 4);
        if (p.target == p.source)
            break;
    }
}

} // namespace

// Pastes the selected block at the view's staff and measure; FillClipboardScore uses it for
// copying too. Returns 0 when there is nothing to paste or an argument is missing, and 1
// otherwise, also when the user has been told that the times differ.
int PasteSelection(ScoreDocument* document, ScoreView* view)
{
    if (!ScoreClipboardHasSelection())
    {
        HintString(kNoSelectionString);
        return 0;
    }
    if (!document || !view || !gClipboardSelection.document)
        return 0;
    FreeIdRemapTable();
    if (view != gClipboardView)
        view->insertionPoint = view->caretPosition;
    BlockPaste p = MakeBlockPaste(document, view);
    if (p.staves < 1 || p.measures < 1)
        return 1;
    // Tested before anything changes, so a refusal leaves the score as it was and no undo step
    // open.
    if (!TimesAgree(p))
    {
        User().Message(UiString(kDifferentTimeString).c_str(), UiString(2).c_str(), 0);
        return 1;
    }
    // The step opens before snapshots are held back and closes after they are released; in
    // between, the edits make no steps of their own.
    UndoSteps(p, true);
    SetDocumentModified(document);
    const HeldSnapshots held = HoldSnapshots(p.target, p.source);
    const win::HCURSOR keptCursor = ShowWaitCursor();
    const std::uint8_t keptMask = view->voiceMask;
    User().StatusText(1, UiString(kBlockPasteString).c_str());
    User().StatusText(0, "");
    // Read before the score grows, so that LayOutPaste can tell whether the block reached past the
    // old end.
    const int oldMeasureCount = document->measureCount;
    const int lastTarget = p.firstTargetMeasure + p.measures - 1;
    if (lastTarget > document->measureCount)
        SetMeasureCount(document, lastTarget);
    for (int s = 0; s < p.staves; ++s)
        for (int k = 0; k < p.measures; ++k)
            PasteCell(p, s, k);
    // Waits until every cell is in, because PasteCell relinks ties measure by measure.
    EndTiesAtBlockEnd(p);
    LayOutPaste(p, oldMeasureCount);
    view->voiceMask = keptMask;
    ReleaseSnapshots(held);
    UndoSteps(p, false);
    win::SetCursor(keptCursor);
    if (p.toClipboard)
    {
        // The clipboard score is scratch space: it keeps no undo history and does not count as
        // modified.
        ScoreDocument::ClearUndoHistory(document);
        ClearDocumentModified(document);
    }
    else
    {
        UpdatePageBar(view);
        ScoreView::UpdateVoiceButtons(view);
        RepaintViewsSharingPages(view);
    }
    User().StatusText(0, "OK");
    return 1;
}

// ---- notes copy -----------------------------------------------------------

namespace
{

// Pool memory is set to an empty record here. Null when the pool gives none.
NoteClipStaff* NewClipStaff(MemoryPool* pool)
{
    auto* staff = static_cast<NoteClipStaff*>(pool->Alloc(sizeof(NoteClipStaff)));
    if (staff)
        *staff = NoteClipStaff{};
    return staff;
}

// All four edges count as inside, and the rectangle must have left <= right and top <= bottom to
// hold a point.
bool InRect(const win::POINT& p, const win::RECT& r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// A clone in the clipboard score with no beam of its own.
TimedObject* CloneForClip(TimedObject* note, ScoreView* view)
{
    auto* clone = static_cast<TimedObject*>(CopyTimedObject(note, view, gClipboardView->document));
    if (!clone)
        return nullptr;
    // The copied links would lead to neighbours and beam partners in the source score.
    clone->previous = clone->next = nullptr;
    clone->nextInBeam = clone->previousInBeam = nullptr;
    clone->beamStartOffset = 0;
    clone->beamToNextMeasure = clone->beamFromPreviousMeasure = 0;
    return clone;
}

// Takes over the clone: if no node can be had, the clone is deleted here. The tail of a voice is
// the first node of its last chord; nextChord runs from there to the next chord and nextInChord
// through the notes of one.
bool AddClipNote(NoteClipStaff* staff, int voice, TimedObject* clone, int key, bool newChord)
{
    auto* node = static_cast<NoteClipNode*>(gClipboardView->document->pool->Alloc(sizeof(NoteClipNode)));
    if (!node)
    {
        clone->Delete(gClipboardView, nullptr, 0);
        return false;
    }
    *node = NoteClipNode{clone, nullptr, nullptr, static_cast<std::uint8_t>(key)};
    if (newChord || !staff->tail[voice])
    {
        if (staff->tail[voice])
            staff->tail[voice]->nextChord = node;
        else
            staff->first[voice] = node;
        staff->tail[voice] = node;
        return true;
    }
    NoteClipNode* last = staff->tail[voice];
    while (last->nextInChord)
        last = last->nextInChord;
    last->nextInChord = node;
    return true;
}

// Takes the notes of one cell whose anchor lies in the rectangle. A chord is a run of objects on
// one tick, and its first note inside opens the clip's chord: if the first of three lies outside,
// the second opens it and the third joins. False means that memory ran out.
bool CollectVoice(ScoreView* view, StaffMeasure* cell, int voice, const win::RECT& rect,
                  NoteClipStaff* staff)
{
    int chordTick = -1;
    bool chordOpen = false;
    bool resetKeys = true;
    for (TimedObject* o = AsTimed(cell->FirstInVoice(voice)); o; o = AsTimed(o->next))
    {
        const bool firstOfChord = o->tick != chordTick;
        chordTick = o->tick;
        if (firstOfChord)
            chordOpen = false;
        win::POINT at{};
        if (!o->AnchorPoint(view, &at) || !InRect(at, rect))
            continue;
        int key = 0;
        // Only notes with the default head have a sounding key; for everything else 0 stands for
        // none.
        if (o->typeId == ObjectType::Note && o->noteheadKind == 0)
        {
            key = NoteMidiKey(cell, o, voice, resetKeys);
            // Only the first key worked out in this voice of the cell asks for a reset; later ones
            // build on it.
            resetKeys = false;
        }
        TimedObject* clone = CloneForClip(o, view);
        if (!clone)
            return false;
        // The clone carries the accidental in force, which may come from an earlier note, because
        // its new place lacks that context.
        if (key)
            clone->accidentalCode = static_cast<std::uint8_t>(gEffectiveAccidental & 7);
        if (!AddClipNote(staff, voice, clone, key, !chordOpen))
            return false;
        chordOpen = true;
    }
    return true;
}

bool StaffHasNotes(const NoteClipStaff* staff)
{
    for (const NoteClipNode* chain : staff->first)
        if (chain)
            return true;
    return false;
}

// Records of staves without notes at the end are dropped.
void DropEmptyTail(MemoryPool* pool)
{
    NoteClipStaff** link = &gNoteClipboard;
    NoteClipStaff** lastUsed = nullptr;
    for (NoteClipStaff** l = link; *l; l = &(*l)->next)
        if (StaffHasNotes(*l))
            lastUsed = l;
    // The link after the last used record, or the head itself when no record has notes, so that an
    // empty copy leaves the list null.
    NoteClipStaff** from = lastUsed ? &(*lastUsed)->next : &gNoteClipboard;
    for (NoteClipStaff* s = *from; s;)
    {
        NoteClipStaff* next = s->next;
        pool->Free(s);
        s = next;
    }
    *from = nullptr;
}

// Goes through the view's current page, all its measures staff by staff, and moves the view's
// location as it goes; the caller saves and restores it. On false the chains may be half built and
// are the caller's to free.
bool CollectNoteClips(ScoreView* view, const win::RECT& rect)
{
    ScoreDocument* document = view->document;
    ScorePage* page = view->location.page;
    MemoryPool* pool = gClipboardView->document->pool;
    SetDocumentModified(document);
    if (!page || !page->firstSystem)
        return false;
    // Ends up as the last measure of the page's last system.
    int lastMeasure = page->firstSystem->lastMeasure;
    for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        lastMeasure = s->lastMeasure;
    gNoteClipboard = NewClipStaff(pool);
    NoteClipStaff* staff = gNoteClipboard;
    for (int s = 1; staff && s <= document->staffCount; ++s)
    {
        for (int m = page->firstSystem->firstMeasure; m <= lastMeasure; ++m)
        {
            SetViewLocation(view, s, m);
            StaffMeasure* cell = view->location.staffMeasure;
            if (!cell)
                return false;
            // The kind comes from the first cell that gives one other than 0.
            if (!staff->staffKind)
                staff->staffKind = static_cast<std::uint8_t>(StaffKindOf(cell, 0));
            for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                if (ScoreView::IsVoiceVisible(view, voice) &&
                    !CollectVoice(view, cell, voice, rect, staff))
                    return false;
        }
        // A new record is begun only after a staff with notes, so staves without any leave no gap.
        // Notes from staves 2 and 4 fill two records, which paste onto neighbouring staves.
        if (StaffHasNotes(staff) && s < document->staffCount)
        {
            staff->next = NewClipStaff(pool);
            staff = staff->next;
        }
    }
    if (!staff)
        return false;
    DropEmptyTail(pool);
    return true;
}

} // namespace

void CopyNotesInRect(ScoreView* view, const win::RECT& rect)
{
    if (!view)
        return;
    // The clones need only a document and its pool to live in, for which one staff and one measure
    // are enough.
    if (!gClipboardView)
        EnsureClipboardScoreSize(1, 1);
    if (!gClipboardView)
        return;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    // A failed copy and one that caught no notes end alike, with the note clipboard empty.
    if (!CollectNoteClips(view, rect))
        FreeNoteClipChains(true);
    else if (!gNoteClipboard || !StaffHasNotes(gNoteClipboard))
        FreeNoteClipChains(true);
    RestoreViewLocation(&saved);
    FreeIdRemapTable();
}

// ---- notes paste ----------------------------------------------------------

void PlaceNoteAtMidiKey(StaffMeasure* staffMeasure, ScoreView*, TimedObject* note, int voice)
{
    // workB carries the sounding key that CloneForPaste stored; it is cleared at the end once it
    // has served.
    const int target = note->workB;
    const int code = note->accidentalCode;
    // The staff position is looked up without the accidental: key 61 with code 1, a sharp, looks
    // for 60. Codes 6 and 7 shift nothing.
    const int offset = code < 6 ? kAccidentalSemitones[code] : 0;
    const int clef = staffMeasure->ClefAt(note->tick);
    const int result = MidiKeyToStaffPosition(staffMeasure, clef, target - offset, voice);
    note->staffPosition = static_cast<std::int8_t>(PositionOfKeyResult(result));
    // Positions grow downwards; each step moves a semitone or two, and a key
    // that cannot be reached stops at the position's limits.
    constexpr int kMaxSteps = 64;
    // The looked-up position may sound different here, so it is corrected by ear: down while the
    // note sounds too high, then up while it is too low. The limits on the position keep the 8-bit
    // value from wrapping round.
    for (int i = 0; i < kMaxSteps && note->staffPosition < INT8_MAX &&
                    NoteMidiKey(staffMeasure, note, voice, true) > target;
         ++i)
        ++note->staffPosition;
    for (int i = 0; i < kMaxSteps && note->staffPosition > INT8_MIN &&
                    NoteMidiKey(staffMeasure, note, voice, true) < target;
         ++i)
        --note->staffPosition;
    note->otherStaffPosition = note->staffPosition;
    note->workB = 0;
}

namespace
{

// The settings of one notes paste. lastMeasure grows as chains run on into later measures; the
// rest stays as set at the start.
struct NotesPaste
{
    ScoreView* view;
    ScoreDocument* document;
    // Alt keeps the written staff position instead of the sounding key; the down and up keys shift
    // by an octave.
    bool alt;
    bool down;
    bool up;
    int staff;
    int firstMeasure;
    int lastMeasure;
    int insertionX;
};

// The longest plain value (with one or two dots when they come within 16
// ticks) that fits the ticks; its code and dots.
void FitValue(int ticks, std::uint8_t* code, int* dots)
{
    // Goes down from the longest value until one fits. For 1792 ticks k stops at 10, which is
    // 1024, and 1024 + 512 + 256 matches with two dots.
    int k = kWholeCodeLimit;
    while (k > 0 && (1 << k) > ticks)
        --k;
    const int value = 1 << k;
    *code = static_cast<std::uint8_t>(k);
    *dots = 0;
    // Two dots are tried before one, and k must be large enough for the halves and quarters to be
    // whole ticks.
    if (k >= 2 && std::abs(ticks - (value + value / 2 + value / 4)) < StaffMeasure::kSameTick)
        *dots = 2;
    else if (k >= 1 && std::abs(ticks - (value + value / 2)) < StaffMeasure::kSameTick)
        *dots = 1;
}

// Gives the note a plain value for the ticks. The tuplet data is cleared, because the value now
// stands for its ticks directly.
void SetValue(TimedObject* note, int ticks)
{
    std::uint8_t code = 0;
    int dots = 0;
    if (ticks < StaffMeasure::kSameTick)
        code = kRemainderlessCode;
    else
        FitValue(ticks, &code, &dots);
    note->durationCode = code;
    note->dots = static_cast<std::uint8_t>(dots) & 3;
    note->tupletKind = note->tupletActual = note->tupletNormal = 0;
    note->enclosingTuplet = 0;
}

// The sounding key of a pasted default-head note; an octave shift that
// would leave the MIDI range keeps the octave.
int TargetKey(const NotesPaste& p, int key)
{
    // Down wins when both keys are held. Key 5 cannot go down and key 120 cannot go up, so they
    // stay where they are.
    if (p.down && key - kOctave >= 0)
        return key - kOctave;
    if (!p.down && p.up && key + kOctave <= kHighestKey)
        return key + kOctave;
    return key;
}

// Copies a clip node's note into the target document with its links cleared. The key it should
// sound waits in workB until FinishMeasure has put the note into the voice.
TimedObject* CloneForPaste(const NotesPaste& p, StaffMeasure* cell, int voice, NoteClipNode* node)
{
    auto* clone = static_cast<TimedObject*>(CopyTimedObject(node->note, gClipboardView, p.document));
    if (!clone)
        return nullptr;
    clone->previous = clone->next = nullptr;
    clone->nextInBeam = clone->previousInBeam = nullptr;
    clone->beamStartOffset = 0;
    clone->beamToNextMeasure = clone->beamFromPreviousMeasure = 0;
    clone->workB = 0;
    if (clone->typeId == ObjectType::Note && clone->noteheadKind == 0)
    {
        int key = TargetKey(p, node->midiKey);
        // With Alt the note drops its accidental and takes whatever key its staff position has in
        // the target cell, so an octave shift has no effect either.
        if (p.alt)
        {
            clone->accidentalCode = 0;
            clone->tieHiddenAccidental = 0;
            key = NoteMidiKey(cell, clone, voice, true);
        }
        clone->workB = static_cast<std::uint16_t>(key);
    }
    return clone;
}

// Clones gathered for one measure before any goes into the voice. startTick is where they begin,
// tick where the next one goes, and used the room they take, which leaves grace notes out.
struct MeasureWork
{
    StaffMeasure* cell = nullptr;
    int measure = 0;
    int startTick = 0;
    int tick = 0;
    int used = 0;
    std::vector<TimedObject*> clones;
};

// Puts the gathered clones into their voice. First the existing notes move aside, then the clones
// go in, and after that they are placed by key and the voice's durations, accidentals and beams
// are tidied.
void FinishMeasure(const NotesPaste& p, MeasureWork& w, int voice)
{
    if (!w.cell)
        return;
    StaffMeasure* cell = w.cell;
    if (w.clones.empty())
    {
        // Made explicit for the paste: back to the signs the key needs.
        RemoveRedundantAccidentals(cell, voice);
        return;
    }
    // Makes room for exactly the ticks gathered. This must come before the insertion, or the
    // clones would be moved as well.
    cell->ShiftVoiceTicks(voice, w.startTick, w.tick - w.startTick);
    ObjectList* list = cell->VoiceList(voice);
    if (!list)
        return;
    for (TimedObject* clone : w.clones)
        InsertNoteInChord(list, p.document, clone);
    // A workB of 0 means that no key is waiting, so rests and notes with other heads keep their
    // copied position.
    for (TimedObject* clone : w.clones)
        if (clone->typeId == ObjectType::Note && clone->noteheadKind == 0 && clone->workB)
            PlaceNoteAtMidiKey(cell, p.view, clone, voice);
    NormalizeVoiceDurations(cell, p.view, voice, 1);
    MakeAccidentalsExplicit(cell, voice);
    // Explicit codes serve the placing only: the voice keeps the signs it
    // shows, each with its accidental object, so that a saved and reopened
    // score looks the same.
    RemoveRedundantAccidentals(cell, voice);
    AutoBeamVoice(cell, p.view, voice);
    if (cell->column)
        cell->column->RebuildTimeGaps();
    w.clones.clear();
}

// Grows the score when the paste runs past its end. It leaves the clones alone, so FinishMeasure
// must have dealt with those of the measure before.
void StartMeasure(const NotesPaste& p, MeasureWork& w, int staff, int measure, int voice, int tick)
{
    if (measure > p.document->measureCount)
        SetMeasureCount(p.document, measure);
    w.cell = StaffMeasureAt(p.document, staff, measure);
    w.measure = measure;
    w.startTick = w.tick = w.cell ? w.cell->NextFreeTick(voice, tick, 1) : 0;
    w.used = 0;
}

// The chord's first note gives the length for all of them; a grace chord has a fixed one.
int ChordTicks(NoteClipNode* chord)
{
    return chord->note->grace ? TimedObject::kGraceTicks : NoteDurationOf(chord->note);
}

// Pastes one voice's chords one after another and carries on into later measures when one is full.
// Returns 0 only when the first measure has no cell.
int PasteChain(NotesPaste& p, int staff, int voice, NoteClipNode* chain)
{
    // The location and voice are set first, because the insertion point is turned into a tick
    // through this view.
    SetViewLocation(p.view, staff, p.firstMeasure);
    ScoreView::SetCurrentVoice(p.view, voice);
    MeasureWork w;
    StartMeasure(p, w, staff, p.firstMeasure, voice, TickAtX(p.view, p.insertionX));
    if (!w.cell)
        return 0;
    MakeAccidentalsExplicit(w.cell, voice);
    for (NoteClipNode* chord = chain; chord && w.cell; chord = chord->nextChord)
    {
        int ticks = ChordTicks(chord);
        // Goes round more than once when a measure is full or a chord has to be split over a
        // barline.
        while (w.cell)
        {
            const bool grace = chord->note->grace;
            // The gathered clones are not in the cell yet, so their ticks are taken off by hand.
            const int room = RoomLeftInVoice(w.cell, voice) - w.used;
            // A full measure is finished and the same chord tried again from the start of the next
            // one. Grace notes need no room.
            if (!grace && room < StaffMeasure::kSameTick)
            {
                FinishMeasure(p, w, voice);
                p.lastMeasure = std::max(p.lastMeasure, w.measure);
                StartMeasure(p, w, staff, w.measure + 1, voice, 0);
                continue;
            }
            // An overhang smaller than kSameTick is let through. A chord of 4096 ticks with 1024
            // left is split, and 3072 go on to the next round.
            const bool split = !grace && ticks - room >= StaffMeasure::kSameTick;
            for (NoteClipNode* n = chord; n; n = n->nextInChord)
                if (TimedObject* clone = CloneForPaste(p, w.cell, voice, n))
                {
                    clone->tick = static_cast<std::uint16_t>(w.tick);
                    // The first part gets a value that fits the room and the last part the ticks
                    // left over. A chord never split keeps its own value, tuplet data included.
                    if (split)
                        SetValue(clone, room);
                    else if (ticks != ChordTicks(chord))
                        SetValue(clone, ticks);
                    w.clones.push_back(clone);
                }
            // Measured on the clone, since the fitted value can be shorter than the room; what is
            // missing stays in ticks for the next round.
            const int placed = split ? NoteDurationOf(w.clones.back()) : ticks;
            w.tick += grace ? TimedObject::kGraceTicks : placed;
            w.used += grace ? 0 : placed;
            if (!split)
                break;
            ticks -= placed;
        }
    }
    FinishMeasure(p, w, voice);
    p.lastMeasure = std::max(p.lastMeasure, w.measure);
    return 1;
}

// The voice a chain of the given voice goes to, or -1 when none is left.
int TargetVoice(ScoreView* view, int voice)
{
    // A mask of 0 filters nothing. Otherwise the search goes upwards from the chain's own voice:
    // with voices 0 and 2 visible, chain 1 goes to voice 2.
    if (view->voiceMask == 0)
        return voice;
    for (int v = voice; v < StaffMeasure::kVoices; ++v)
        if (ScoreView::IsVoiceVisible(view, v))
            return v;
    return -1;
}

// Runs after all chains are in, as a tie may lead to a note in a later measure. The links found
// are not needed here and are freed at once.
void RelinkPastedTies(const NotesPaste& p, int lastStaff)
{
    for (int s = p.staff; s <= lastStaff; ++s)
        for (int m = p.firstMeasure; m <= p.lastMeasure; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(p.document, s, m);
            for (int voice = 0; cell && voice < StaffMeasure::kVoices; ++voice)
                for (TimedObject* o = AsTimed(cell->FirstInVoice(voice)); o; o = AsTimed(o->next))
                    if (o->tieStarts)
                        FreeTieLinks(FindTieTargets(p.document, o, s, m, voice, 1));
        }
}

} // namespace

// Pastes the copied notes at the view's staff, measure and caret. Returns 0 when there are no
// notes or no view, and 1 otherwise, also after the hint about incompatible staves.
int CopyNotesBetweenStaves(ScoreView* view)
{
    if (!gNoteClipboard || !gClipboardView || !view)
        return 0;
    FreeIdRemapTable();
    view->insertionPoint = view->caretPosition;
    StaffMeasure* current = view->location.staffMeasure;
    // Compares the staff under the cursor with the first record, before any undo step is opened.
    if (StaffKindOf(current, ScoreView::CurrentVoice(view)) != gNoteClipboard->staffKind)
    {
        User().HintBeep(UiString(kIncompatibleStaffString).c_str());
        return 1;
    }
    NotesPaste p{};
    p.view = view;
    p.document = view->document;
    // A negative state means that the key is held down.
    p.alt = win::GetKeyState(win::VK_MENU) < 0;
    p.down = win::GetKeyState(win::VK_DOWN) < 0;
    p.up = win::GetKeyState(win::VK_UP) < 0;
    p.staff = view->location.staffIndex;
    p.firstMeasure = p.lastMeasure = view->location.measureIndex;
    p.insertionX = view->insertionPoint.x;
    const std::uint8_t keptMask = view->voiceMask;
    ScoreView::BeginUndoStep(view, 7, 0, 4);
    SetDocumentModified(p.document);
    // Only one pool is involved, so the second place stays empty. The hold begins after the undo
    // step is opened and ends before it is closed.
    const HeldSnapshots held = HoldSnapshots(p.document, nullptr);
    int staff = p.staff;
    // Records go onto neighbouring staves from the current one down; those past the last staff are
    // left out.
    for (NoteClipStaff* record = gNoteClipboard; record && staff <= p.document->staffCount;
         record = record->next, ++staff)
        for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        {
            if (!record->first[voice])
                continue;
            const int target = TargetVoice(view, voice);
            // Later voices search upwards too and would find nothing either, so the rest of the
            // record is skipped.
            if (target < 0)
                break;
            PasteChain(p, staff, target, record->first[voice]);
        }
    view->voiceMask = keptMask;
    // By now staff is one past the last staff used, and lastMeasure is the furthest measure any
    // chain reached.
    RelinkPastedTies(p, staff - 1);
    for (int m = p.firstMeasure; m <= p.lastMeasure; ++m)
        if (MeasureColumn* column = ColumnAt(p.document, m))
            ReformatMeasureColumn(column, view, 0, 1);
    ReleaseSnapshots(held);
    ScoreView::EndUndoStep(view, 7, 0, 4);
    SetViewLocation(view, p.staff, p.firstMeasure);
    RepaintViewsSharingPages(view);
    FreeIdRemapTable();
    return 1;
}

// ---- duplicating a measure ------------------------------------------------

namespace
{

int CountObjects(StaffMeasure* cell, int voice)
{
    int count = 0;
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        ++count;
    return count;
}

// Replaces the target voice with copies of the source's notes and rests, then rebuilds the beam
// links among the copies.
void CopyVoiceKeepingBeams(StaffMeasure* from, StaffMeasure* to, ScoreView* view, int voice)
{
    ScoreDocument* document = to->Document();
    ObjectList* list = to->VoiceList(voice);
    if (!list)
        return;
    // The caller lets in only voices with at most one object, and that one makes way here.
    if (ScoreObject* lone = list->next)
    {
        list->next = nullptr;
        lone->previous = nullptr;
        lone->Delete(view, nullptr, 0);
    }
    std::vector<TimedObject*> originals;
    std::vector<TimedObject*> copies;
    ScoreObject* tail = list;
    for (TimedObject* o = AsTimed(from->FirstInVoice(voice)); o; o = AsTimed(o->next))
    {
        auto* copy = static_cast<TimedObject*>(CopyTimedObject(o, view, document));
        if (!copy)
            break;
        copy->previous = copy->next = nullptr;
        InsertChainAfter(tail, copy);
        tail = copy;
        originals.push_back(o);
        copies.push_back(copy);
    }
    // Finds the copy that stands at the same index as a linked original. A partner outside this
    // measure is not in the list, so its link becomes null.
    auto translate = [&](TimedObject* link) -> TimedObject*
    {
        for (std::size_t i = 0; link && i < originals.size(); ++i)
            if (originals[i] == link)
                return copies[i];
        return nullptr;
    };
    // A second pass, because a link may lead forward to a note that had no copy yet in the first.
    for (std::size_t i = 0; i < copies.size(); ++i)
    {
        copies[i]->nextInBeam = translate(originals[i]->nextInBeam);
        copies[i]->previousInBeam = translate(originals[i]->previousInBeam);
    }
}

// Gives one column the measures and spacing of another. Its index, displayed number and time gaps
// stay its own, as they belong to its place in the score.
void TakeColumnSettings(ScoreDocument* document, MeasureColumn* from, MeasureColumn* to)
{
    if (!from || !to)
        return;
    const std::uint16_t index = to->index;
    const std::uint16_t number = to->displayedNumber;
    SpacingSegment* ownSpacing = to->spacing;
    TimeGap* ownGaps = to->timeGaps;
    to->length = from->length;
    to->playingLength = from->playingLength;
    to->width = from->width;
    to->leadingGap = from->leadingGap;
    to->trailingGap = from->trailingGap;
    to->defaultRate = from->defaultRate;
    to->flagByte = from->flagByte;
    to->barlineByte = from->barlineByte;
    to->index = index;
    to->displayedNumber = number;
    to->timeGaps = ownGaps;
    // The old spacing goes back before the new chain is built. The segments are then copied one by
    // one, so that the two columns never share a chain.
    FreeNodeChain(&ownSpacing, document);
    to->spacing = nullptr;
    SpacingSegment** link = &to->spacing;
    for (SpacingSegment* s = from->spacing; s; s = s->next)
    {
        SpacingSegment* copy = AllocSpacingSegment(document);
        if (!copy)
            break;
        *copy = *s;
        copy->next = nullptr;
        *link = copy;
        link = &copy->next;
    }
}

} // namespace

void CopyCellNotes(ScoreDocument* document, ScoreView* view, int sourceStaff, int sourceMeasure,
                   int targetStaff, int targetMeasure)
{
    StaffMeasure* from = StaffMeasureAt(document, sourceStaff, sourceMeasure);
    StaffMeasure* to = StaffMeasureAt(document, targetStaff, targetMeasure);
    if (!from || !to)
        return;
    // Copies only voices that are visible and hold something in the source, and whose target has
    // at most one object; fuller voices are left as they are.
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        if (ScoreView::IsVoiceVisible(view, voice) && from->FirstInVoice(voice) &&
            CountObjects(to, voice) <= 1)
            CopyVoiceKeepingBeams(from, to, view, voice);
    TakeColumnSettings(document, ColumnAt(document, sourceMeasure), ColumnAt(document, targetMeasure));
    SetViewLocation(view, targetStaff, targetMeasure);
    SetDocumentModified(document);
    RepaintViewsSharingPages(view);
}

void DuplicateMeasureContents(ScoreDocument* document, ScoreView* view, int measure)
{
    // The last measure is turned down, as it has no measure after it to copy into.
    if (!document || measure < 1 || measure >= document->measureCount)
        return;
    // The column settings are taken again for each staff, with the same result.
    for (int s = 1; s <= document->staffCount; ++s)
        CopyCellNotes(document, view, s, measure, s, measure + 1);
}
