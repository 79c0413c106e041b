/*
 * Builds documents inside memory pools of their own, keeps track of whether they have changed, and
 * takes them down again. NewDocument sizes the pool's first block and passes the memory to
 * ConstructDocument, which puts the document at the head of the open list; that list runs from
 * gDocumentList through the nextDocument of each pool. The pool's change count, undo state and
 * saved state together decide whether Save is enabled. DestroyDocument has to run before
 * FreeDocumentPool, because the document lies in the pool that the latter releases.
 */
#include "model/LayoutHooks.h"
#include "model/ScoreDocument.h"

#include "model/DocumentRecordHooks.h"
#include "model/ModeFlags.h"
#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/FontRecords.h"
#include "model/NewScore.h"
#include "model/ObjectKinds.h"
#include "model/PageQueries.h"
#include "model/PageSides.h"
#include "model/PaperTable.h"
#include "model/ProgramSettings.h"
#include "model/ScoreFileLock.h"
#include "model/ScoreFileTrailer.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "model/UserServices.h"
#include "render/MusicFonts.h"
#include "text/TextServices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

ScoreDocument* gDocumentList = nullptr;
std::uint8_t gSaveEnabled = 0;

namespace
{
// Save on the file tool bar, and the state it shows.
void EnableSaveCommand(bool on)
{
    gSaveEnabled = on ? 1 : 0;
    User().EnableSave(on);
}

constexpr const char* kUnusedStyleName = "unused";
constexpr int kFaceCount = 3;

// A copy of the text in the document's pool, or null.
char* PoolText(DocumentPool* pool, const char* text)
{
    if (!pool || !text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(pool->Alloc(static_cast<std::ptrdiff_t>(length + 1)));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// A reference packs the face in its low 16 bits and the variant in the high 16: 0x00020005 is
// variant 2 of face 5. Negative values are no reference. The face is checked first because the
// variant count is looked up by it.
bool ValidFontReference(std::int32_t reference)
{
    if (reference < 0)
        return false;
    const int face = reference & 0xFFFF;
    const int variant = reference >> 16 & 0xFFFF;
    return face < FaceTable::kMaxFaces && variant < FaceTable::VariantCount(face);
}

void ReleaseIfValid(std::int32_t reference)
{
    if (ValidFontReference(reference))
        ReleaseFontVariant(reference);
}

// The first 24 styles are the program's defaults; the others take the
// first default's font under the name "unused" and are free. Each style
// holds a reference of its own to its font.
void SetUpFonts(ScoreDocument* document)
{
    const win::LOGFONTA& first = DefaultQuickFontLogFont(0);
    for (int i = 0; i < ScoreDocument::kTextStyles; ++i)
    {
        TextStyleRecord& style = document->textStyles[i];
        style = TextStyleRecord{};
        const bool preset = i < ScoreDocument::kDefaultTextStyles;
        style.fontReference = FontRefOfLogFont(preset ? &DefaultQuickFontLogFont(i) : &first);
        std::snprintf(style.name, sizeof style.name, "%s",
                      preset ? DefaultQuickFontName(i) : kUnusedStyleName);
        style.inUse = preset ? 1 : 0;
    }
    for (FontSlotRecord& slot : document->fontSlots)
        slot = FontSlotRecord{};
    for (FaceUsage& usage : document->faceUsage)
        usage = FaceUsage{};
    // Only the first three usage entries are filled, each with a count of 1; the others stay blank
    // from the loop above.
    const char* faces[kFaceCount] = {gMusicFontName, "Times New Roman", "Arial"};
    for (int i = 0; i < kFaceCount; ++i)
    {
        document->faceUsage[i].face = static_cast<std::int16_t>(FaceIndex(faces[i]));
        document->faceUsage[i].count = 1;
    }
}

void SetUpMasterPages(ScoreDocument* document)
{
    ScorePage* pages[3] = {&document->leftMasterPage, &document->rightMasterPage,
                           &document->firstPage};
    // The same values serve as the masters' indices in PageAt: -2 for the left page and -1 for the
    // right.
    const std::int16_t numbers[2] = {-2, -1};
    for (int i = 0; i < 2; ++i)
    {
        pages[i]->firstMeasure = 0;
        pages[i]->lastMeasure = 0;
        pages[i]->pageNumber = numbers[i];
        pages[i]->pageIndex = numbers[i];
    }
    // The master frames take the program's page margins once start-up has
    // loaded them; a file then gives an opened score its own.
    const PageMarginObject* program[2] = {&gLeftPageMargins, &gRightPageMargins};
    for (int i = 0; i < 2; ++i)
    {
        std::uint16_t bcd[4];
        bool loaded = true;
        for (int m = 0; m < 4; ++m)
        {
            // One unusable margin rules out the whole side, so a master frame is not left with a
            // mix of the program's margins and its own.
            loaded = loaded && IsCentimetreMargin(program[i]->margins[m]);
            bcd[m] = static_cast<std::uint16_t>(program[i]->margins[m]);
        }
        if (!loaded)
            continue;
        for (int m = 0; m < 4; ++m)
            pages[i]->margin.margins[m] = bcd[m];
        // The margins keep their BCD form, while the frame rectangle is worked out from them in
        // document units using the document's settings.
        document->BcdRectToUnits(&pages[i]->margin.rect, bcd);
    }
    const ScorePage& source =
        document->settings.rightPageFirst ? document->rightMasterPage : document->leftMasterPage;
    // Copied last, so that the first page starts from the finished margins of the master for its
    // side.
    document->firstPage.margin.Assign(const_cast<PageMarginObject*>(&source.margin));
}

} // namespace

void ScoreDocument::ApplyMasterPageMargins(ScoreDocument* document, ScoreView* view)
{
    if (!document)
        return;
    // The masters are repaired before their margins are copied, or a bad frame would spread to the
    // whole score.
    RepairMasterFrames(document);
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
    {
        // The side goes by the page's index and not by its page number.
        ScorePage& master = IsLeftHandPage(document, page->pageIndex) ? document->leftMasterPage
                                                                       : document->rightMasterPage;
        page->margin.Assign(&master.margin);
    }
    // Laid out once after the loop, when each page already has its new margins.
    LayoutCalls().RelayoutPagesFrom(document, view, &document->firstPage);
    SetDocumentModified(document);
}

namespace
{

// The first page's systems; false when one cannot be made.
bool BuildSystems(ScoreDocument* document)
{
    const DocumentSettings& s = document->settings;
    const int perSystem = s.measuresPerSystem;
    // At least one system is built, even when the settings ask for none.
    const int count = s.systemsPerPage > 0 ? s.systemsPerPage : 1;
    ScorePage& page = document->firstPage;
    const std::int32_t x = page.margin.rect.left - ScoreDocument::kSystemOrigin;
    ScoreSystem* previous = nullptr;
    for (int row = 0; row < count; ++row)
    {
        auto* system = static_cast<ScoreSystem*>(AllocSystem(document));
        if (!system)
            return false;
        // Later systems go through ConstructSystemFrom with the new-system flag; only the first is
        // constructed plainly.
        if (previous)
            ConstructSystemFrom(system, document, &page, nullptr, ScoreSystem::kNewSystemFlag);
        else
            ConstructSystem(system, document, &page);
        // A system whose staff arrays could not be made counts as a failure and is not linked to
        // the page.
        if (!system->staffOffsets || !system->staffFlags)
            return false;
        system->page = &page;
        system->x = x;
        system->row = static_cast<std::uint8_t>(row);
        // With 4 measures to a system, row 0 spans 1 to 4 and row 1 spans 5 to 8. The score's
        // measure count is not consulted, so the last span may reach past it.
        system->firstMeasure = static_cast<std::int16_t>(row * perSystem + 1);
        system->lastMeasure = static_cast<std::int16_t>((row + 1) * perSystem);
        if (previous)
        {
            previous->next = system;
            system->previous = previous;
        }
        else
            page.firstSystem = system;
        previous = system;
        // Brought up to date with each row, so that after a failure halfway the page still
        // describes the systems it has.
        page.firstMeasure = 1;
        page.lastMeasure = system->lastMeasure;
        page.systemCount = static_cast<std::int8_t>(row + 1);
    }
    page.pageNumber = 1;
    return true;
}
} // namespace

ScoreDocument::ScoreDocument(DocumentPool* ownPool)
    : ScoreObject(ObjectType::Document), pool(ownPool), leftMasterPage(this, -2),
      rightMasterPage(this, -1), firstPage(this, 0),
      previousSettings(DocumentSettings::Constructed())
{
    // The masters stand before the first page in one chain; a walk along next from firstPage
    // therefore meets only pages of the score.
    leftMasterPage.next = &rightMasterPage;
    rightMasterPage.previous = &leftMasterPage;
    rightMasterPage.next = &firstPage;
    firstPage.previous = &rightMasterPage;
}

// Makes a bare document: unlike ConstructDocument it applies no settings, builds no staves and
// does not join the open list.
ScoreDocument* ScoreDocument::ConstructInPool(DocumentPool* ownPool)
{
    if (!ownPool)
        return nullptr;
    void* memory = ownPool->Alloc(static_cast<std::ptrdiff_t>(sizeof(ScoreDocument)));
    if (!memory)
        return nullptr;
    auto* document = new (memory) ScoreDocument(ownPool);
    ownPool->name = "DOCUMENT";
    return document;
}

// Gives raw memory without constructing anything; a null result may be passed on, since
// ConstructDocument refuses it.
ScoreDocument* AllocDocument(DocumentPool* pool)
{
    if (!pool)
        return nullptr;
    return static_cast<ScoreDocument*>(
        pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(ScoreDocument))));
}

// Returns null only when memory or pool is missing. If the measures or the systems cannot be made,
// the document still comes back, already in the open list, but with the remaining set-up left out.
ScoreDocument* ConstructDocument(void* memory, DocumentPool* pool, const DocumentSettings& given)
{
    if (!memory || !pool)
        return nullptr;
    auto* document = new (memory) ScoreDocument(pool);
    pool->name = "DOCUMENT";
    pool->document = document;
    // The list is linked from pool to pool, with the newest document first.
    pool->nextDocument = gDocumentList ? gDocumentList->pool : nullptr;
    gDocumentList = document;

    document->settings = given;
    DocumentSettings& s = document->settings;
    // These values are put in range first because the staff scale and the page extent are derived
    // from them just below.
    if (s.staffSizeCode > 10)
        s.staffSizeCode = 4;
    if (s.orientation != 1 && s.orientation != 2)
        s.orientation = 1;
    document->staffScale = StaffScale128(s);
    // A paper index past the table keeps the smallest page.
    UpdatePageExtent(document);

    char text[256] = {};
    User().String(1, text, sizeof text);
    document->title = PoolText(pool, text);
    SetUpFonts(document);
    document->rightsNotice = PoolText(pool, gCopyRightText);
    for (int i = 0; i < 3; ++i)
        FillFontChoice(document, kQuickFontTable, ScoreDocument::kTextFontSlots[i], 0,
                       &document->textFonts[i]);

    // The counts are limited before anything is built from them; a request for no staves or no
    // measures gives one.
    if (s.pageCount < 1)
        s.pageCount = 1;
    if (s.staffCount < 1)
        s.staffCount = 1;
    if (s.staffCount > ScoreDocument::kMaxStaves)
        s.staffCount = ScoreDocument::kMaxStaves;
    if (s.measureCount < 1)
        s.measureCount = 1;
    if (s.measuresPerSystem > ScoreDocument::kMaxMeasuresPerSystem)
        s.measuresPerSystem = ScoreDocument::kMaxMeasuresPerSystem;
    if (s.systemsPerPage > ScoreDocument::kMaxSystemsPerPage)
        s.systemsPerPage = ScoreDocument::kMaxSystemsPerPage;
    document->staffCount = s.staffCount;
    document->measureCapacity = 0;
    document->measureCount = 0;
    // The document starts with no measures, and this call brings it up to the count in the
    // settings. A failure is noted here and acted on only after the settings and master pages are
    // complete.
    const bool measuresMade = SetMeasureCount(document, s.measureCount) != 0;

    // Copied before the format marks are set, so previousSettings keeps whatever marks the given
    // settings carried.
    document->previousSettings = s;
    s.formatMark1 = DocumentSettings::kFormatMark1;
    s.formatMark2 = DocumentSettings::kFormatMark2;
    SetUpMasterPages(document);
    if (!measuresMade)
        return document;

    // Staves are numbered from 1 and channels from 0: staff 1 gets channel 0 and staff 16 gets
    // channel 15. MIDI has 16 channels, so later staves keep the channel they were built with.
    for (int i = 1; i <= document->staffCount && i <= 16; ++i)
        if (Staff* staff = document->staves[i])
            staff->timbres[0][Staff::kTimbreChannel] = static_cast<std::uint8_t>(i - 1);

    if (!BuildSystems(document))
        return document;

    // The size is that of the document's array, which must not be larger than gVelocitySettings.
    std::memcpy(document->velocityOffsets, gVelocitySettings, sizeof document->velocityOffsets);
    ChordFileBaseName(gChordSymFilename, document->chordFileName,
                      sizeof document->chordFileName);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
    {
        // The fields are stored as the C library gives them: months count from 0 and years from
        // 1900, so March 2024 is kept as 2 and 124.
        const int values[9] = {local.tm_sec,  local.tm_min,  local.tm_hour,
                               local.tm_mday, local.tm_mon,  local.tm_year,
                               local.tm_wday, local.tm_yday, local.tm_isdst};
        std::copy(values, values + 9, document->createdAt);
    }
    document->repeatsAnalysed = 0;
    // Done at the end, so that changes counted while the document was being built do not make a
    // new score look edited.
    ClearDocumentModified(document);
    return document;
}

// A size hint for the next document only: NewDocument takes it and sets it back to 0. With 0 no
// room is reserved for records.
std::size_t gNextDocumentRecordBytes = 0;

// Adds the document itself, the frame of staves and measures, and the expected records. For 100000
// record bytes the frame counts for at most 800000 bytes and the records add 400000. This keeps a
// file that claims a huge measure count but holds little data from reserving memory for all of it.
std::size_t FirstDocumentBlockBytes(int staffCount, int measureCount, std::size_t recordBytes)
{
    // A score object takes about five times the bytes of its record; the
    // estimate stays below that, and the pool grows as usual past it.
    constexpr std::size_t kPoolBytesPerRecordByte = 4;
    // A file's staff measure is no smaller than 26 bytes, its frame in the
    // pool about five times that.
    constexpr std::size_t kFramePerRecordByte = 8;
    constexpr std::size_t kLargestBlock = std::size_t{1} << 30;
    const std::size_t fixed = sizeof(ScoreDocument) + MemoryPool::kMinBlockSize;
    std::size_t frame = MeasureFramePoolBytes(staffCount, measureCount);
    if (recordBytes > 0)
        frame = std::min(frame, std::min(recordBytes, kLargestBlock) * kFramePerRecordByte);
    // Limited before the multiplication, so that the product cannot pass the largest block.
    const std::size_t records =
        std::min(recordBytes, kLargestBlock / kPoolBytesPerRecordByte) * kPoolBytesPerRecordByte;
    return std::min(fixed + frame + records, kLargestBlock);
}

ScoreDocument* NewDocument(DocumentPool* pool, const DocumentSettings& settings)
{
    // The hint is used up even when the pool already has a block, or it would reach an unrelated
    // later document.
    const std::size_t recordBytes = gNextDocumentRecordBytes;
    gNextDocumentRecordBytes = 0;
    // One block for all the document is known to need, rather than many
    // small steps of growth while its staves are built and its file read.
    if (pool && !pool->firstBlock)
    {
        const std::size_t first =
            FirstDocumentBlockBytes(settings.staffCount, settings.measureCount, recordBytes);
        if (first > MemoryPool::kMinBlockSize)
            pool->AddBlock(first, pool->keepShadows != 0);
    }
    return ConstructDocument(AllocDocument(pool), pool, settings);
}

// Takes the document out of the open list and gives back its file lock and fonts. The pool's
// memory stays until FreeDocumentPool, so the document can still be read afterwards.
void DestroyDocument(ScoreDocument* document)
{
    if (!document)
        return;
    document->DetachObservers();
    DocumentPool* pool = document->pool;
    if (pool)
    {
        ReleaseScoreFileLock(static_cast<win::HANDLE>(pool->fileLock));
        // Cleared so that the handle is not released a second time.
        pool->fileLock = nullptr;
        if (gDocumentList == document)
            gDocumentList = pool->nextDocument ? pool->nextDocument->document : nullptr;
        else
            for (ScoreDocument* d = gDocumentList; d && d->pool;)
            {
                // Looks one document ahead, because unlinking needs the pool of the one before.
                ScoreDocument* following =
                    d->pool->nextDocument ? d->pool->nextDocument->document : nullptr;
                if (following == document)
                {
                    d->pool->nextDocument = pool->nextDocument;
                    break;
                }
                d = following;
            }
        pool->nextDocument = nullptr;
    }
    // The number font holds a font table reference only when this flag is set.
    if (document->settings.numberFontIsSlot)
        ReleaseIfValid(static_cast<std::int32_t>(document->settings.numberFontReference));
    // Gives back the reference that each style took for itself in SetUpFonts.
    for (const TextStyleRecord& style : document->textStyles)
        ReleaseIfValid(style.fontReference);
    for (const FontSlotRecord& slot : document->fontSlots)
        ReleaseIfValid(slot.fontReference);
    DocumentRecordCalls().ReleasePrintSettings(document);
    // The loaded chord set goes with it; the next chord drawn loads its own.
    FreeChordDefinitionTables();
}

void FreeDocumentPool(ScoreDocument* document)
{
    if (!document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    // Undo records live on the process heap, not in the pool.
    FreeUndoChains(document);
    // The document lies in this pool, so neither it nor its objects may be touched from here on;
    // that is why the undo chains go first.
    pool->ReleaseAll();
    delete pool;
}

ScoreObject* ScoreDocument::CreateObject(std::uint32_t type)
{
    namespace T = ObjectType;
    // Only ids from Slur to MeasureColumn can be made here; others give null.
    if (type < T::Slur || type > T::MeasureColumn)
        return nullptr;
    const ObjectKind* kind = FindObjectKind(type);
    if (!kind || !kind->construct)
    {
#ifndef NDEBUG
        // Every program registers the kinds at start-up (RegisterObjectKinds).
        if (const char* name = FactoryKindName(type))
        {
            std::fprintf(stderr, "object kind %s (%u) was never registered\n", name, static_cast<unsigned>(type));
            std::abort();
        }
#endif
        return nullptr;
    }
    // Without a pool, or when it has no room, memory is null and is still passed on, so a kind's
    // construct function must accept null.
    void* memory = pool ? pool->Alloc(static_cast<std::ptrdiff_t>(kind->size)) : nullptr;
    return kind->construct(memory, this);
}

namespace
{
// The counter is unsigned 32-bit; after a wrap it goes on at 2 so that a
// long-edited document never looks unchanged.
std::uint32_t NextChangeCount(std::int32_t count)
{
    // A stored count of -1 is 4294967295 unsigned; one more wraps to 0, which would mean
    // unchanged.
    const auto next = static_cast<std::uint32_t>(count) + 1;
    return next == 0 ? 2 : next;
}
} // namespace

void SetDocumentModified(ScoreDocument* document)
{
    if (!document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    // A document that keeps no shadows does not count as changed, so its count is held at 0 and
    // Save stays off.
    if (!pool->keepShadows)
    {
        pool->changeCount = 0;
        EnableSaveCommand(false);
        return;
    }
    // Calls made while the player is busy are not counted as edits.
    if (gPlayerBusy)
        return;
    // Outside a step nothing records the change until the next step does.
    if (!pool->stepOpen)
        pool->unrecordedChanges = 1;
    pool->changeCount = static_cast<std::int32_t>(NextChangeCount(pool->changeCount));
    EnableSaveCommand(true);
}

// Sets the count outright and matches Save to it; unlike SetDocumentModified it leaves
// unrecordedChanges alone.
void SetDocumentChangeCount(ScoreDocument* document, std::uint32_t count)
{
    if (!document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    if (!pool->keepShadows)
    {
        pool->changeCount = 0;
        EnableSaveCommand(false);
        return;
    }
    if (gPlayerBusy)
        return;
    pool->changeCount = static_cast<std::int32_t>(count);
    EnableSaveCommand(count != 0);
}

void ClearDocumentModified(ScoreDocument* document)
{
    if (document && document->pool)
    {
        DocumentPool* pool = document->pool;
        pool->changeCount = 0;
        // With changes that no undo step holds, no state matches the saved score. kNoUndoState
        // then stands in, and RestartUndoStates does not hand it out as a state.
        pool->savedState = pool->unrecordedChanges ? kNoUndoState : pool->state;
    }
    EnableSaveCommand(false);
}

void UpdateModifiedAfterUndo(ScoreDocument* document)
{
    if (!document || !document->pool || !document->pool->keepShadows || gPlayerBusy)
        return;
    DocumentPool* pool = document->pool;
    // If the score was saved at state 7 and an edit led to state 8, an undo back to 7 makes it
    // unchanged again; any other state counts as one more change.
    if (!pool->unrecordedChanges && pool->state == pool->savedState)
    {
        pool->changeCount = 0;
        EnableSaveCommand(false);
    }
    else
    {
        pool->changeCount = static_cast<std::int32_t>(NextChangeCount(pool->changeCount));
        EnableSaveCommand(true);
    }
}

void RestartUndoStates(DocumentPool* pool)
{
    if (!pool)
        return;
    // State numbers skip kNoUndoState and go on at 1, since that value is reserved for matching
    // nothing.
    if (++pool->lastState == kNoUndoState)
        pool->lastState = 1;
    pool->state = pool->lastState;
    pool->unrecordedChanges = 0;
    // An unchanged score is also the saved one under its new state number. A changed score keeps
    // the old savedState, so the new state does not pass for saved.
    if (pool->changeCount == 0)
        pool->savedState = pool->state;
}

void ScoreDocument::BcdRectToUnits(win::RECT* out, const std::uint16_t bcd[4]) const
{
    if (!out || !bcd)
        return;
    // The free function takes 32-bit slots, so the four values are widened first; the leading ::
    // is needed because this member hides it.
    const std::uint32_t slots[4] = {bcd[0], bcd[1], bcd[2], bcd[3]};
    ::BcdRectToUnits(out, settings, slots);
}

DocumentSettings ScoreDocument::StoredSettings() const
{
    // The live counts may have moved on since the settings were given, so they replace the ones in
    // the copy; the document's own settings stay as they are.
    DocumentSettings stored = settings;
    stored.staffCount = static_cast<std::uint8_t>(staffCount);
    stored.measureCount = static_cast<std::uint16_t>(measureCount);
    return stored;
}

ScorePage* PageAt(ScoreDocument* document, int index)
{
    if (!document)
        return nullptr;
    if (index == -2)
        return &document->leftMasterPage;
    if (index == -1)
        return &document->rightMasterPage;
    ScoreObject* page = &document->firstPage;
    // Index 0 is the first page, and an index past the end gives null. An index below -2 skips the
    // loop and gives the first page too.
    for (int i = 0; i < index && page; ++i)
        page = page->next;
    return static_cast<ScorePage*>(page);
}

int PageNumberAtIndex(ScoreDocument* document, int index)
{
    if (!document)
        return 0;
    ScorePage* page = &document->firstPage;
    for (int i = 0; i < index; ++i)
    {
        // Past the end the answer is the last number plus one, however far past: with pages 1, 2
        // and 3, index 3 and index 5 both give 4.
        if (!page->next)
            return page->pageNumber + 1;
        page = static_cast<ScorePage*>(page->next);
    }
    return page->pageNumber;
}

ScorePage* FindPageByNumber(ScoreDocument* document, int number, ScorePage* after)
{
    if (!document)
        return nullptr;
    // Numbers may repeat, so passing the last page found as after continues the search behind it.
    // Without it the search starts at the first page and passes over the masters.
    auto* page = after ? static_cast<ScorePage*>(after->next) : &document->firstPage;
    for (; page; page = static_cast<ScorePage*>(page->next))
        if (page->pageNumber == number)
            return page;
    return nullptr;
}

int LastPageNumberOfRun(ScorePage* page)
{
    if (!page)
        return 0;
    // A run ends where the number falls: from the first of pages 5, 6, 7, 1 the result is 7. Equal
    // numbers stay in the run.
    while (page->next && static_cast<ScorePage*>(page->next)->pageNumber >= page->pageNumber)
        page = static_cast<ScorePage*>(page->next);
    return page->pageNumber;
}

DocumentMusicFont* MusicFontOfDocument(ScoreDocument* document)
{
    // The record is part of the document, so the pointer is good only as long as the document is.
    return document ? &document->musicFontRecord : nullptr;
}
