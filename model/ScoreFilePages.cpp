/*
 * Moves a document's pages to and from the "PAGE" section of a score file and can walk such a
 * section without a real document. Writing emits for each page a 16-byte record, its systems, an
 * object count, the margin and the attached objects. Reading and verifying consume the same order,
 * so a layout change has to be made in all three walks. Reading also drops the old pages, chains
 * the new ones and renumbers the measures through one running counter. The section functions
 * return 0 or the failing step's number, and a failed read can leave the document partly filled.
 */
#include "model/ScoreFilePages.h"

#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/PageQueries.h"
#include "model/SavedObjects.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreFileObjects.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace
{
// ReadSystemRecord serves both reading and verifying, so callers hand in the error numbers; a
// failure then tells which walk it came from.
constexpr SystemRecordErrors kPageSystemWriteErrors = {ScorePageError::WriteSystem,
                                                       ScorePageError::WriteSystemDistances,
                                                       ScorePageError::WriteSystemFlags};
constexpr SystemRecordErrors kPageSystemReadErrors = {ScorePageError::ReadSystem,
                                                      ScorePageError::ReadSystemDistance,
                                                      ScorePageError::ReadSystemFlags};
constexpr SystemRecordErrors kPageSystemVerifyErrors = {ScorePageError::VerifySystem,
                                                        ScorePageError::VerifySystemDistances,
                                                        ScorePageError::VerifySystemFlags};
// The entry loops start at minus this number: indexes -2 and -1 are the master pages, 0 is the
// document's first page.
constexpr int kMasterPages = 2;
// Page numbers from this version on are kept as stored.
constexpr int kStoredPageNumbersVersion = 20;
// Older files kept the systems of pages 30720 units off.
constexpr int kPageSystemOffsetBefore = 3;
// How far the pages may carry the measure count beyond the file's own
// count: one full page.
constexpr int kMeasureCountRaiseLimit =
    ScoreDocument::kMaxSystemsPerPage * ScoreDocument::kMaxMeasuresPerSystem;

std::uint16_t ScoreFilePagesGet16(const std::uint8_t* p)
{
    // Low byte first, whatever the host's byte order. Signed fields get their sign back from the
    // caller's cast: bytes FB FF give 0xFFFB, which becomes -5.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void ScoreFilePagesPut16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Counts first itself, so a null chain gives 0 and a chain starting at a document's firstPage
// gives at least 1.
int CountChain(ScoreObject* first)
{
    int count = 0;
    for (ScoreObject* o = first; o; o = o->next)
        ++count;
    return count;
}

// Filled field by field, so neither padding nor the host's byte order affects what the file means.
struct PageRecord
{
    std::int16_t rect[4];
    std::int16_t firstMeasure;
    std::int16_t lastMeasure;
    std::uint8_t systemCount;
    std::int16_t pageNumber;
};

// The rectangle's left, top, right and bottom lie at 0, 2, 4 and 6, the measures at 8 and 10, the
// system count in byte 12 and the page number at 14. Byte 13 is skipped here and left zero by
// WritePageEntry, which must keep to the same offsets.
PageRecord UnpackPageRecord(const std::uint8_t* p)
{
    PageRecord record{};
    for (int i = 0; i < 4; ++i)
        record.rect[i] = static_cast<std::int16_t>(ScoreFilePagesGet16(p + 2 * i));
    record.firstMeasure = static_cast<std::int16_t>(ScoreFilePagesGet16(p + 8));
    record.lastMeasure = static_cast<std::int16_t>(ScoreFilePagesGet16(p + 10));
    record.systemCount = p[12];
    record.pageNumber = static_cast<std::int16_t>(ScoreFilePagesGet16(p + 14));
    return record;
}

// A master page goes out with a system count of 0 and its pageIndex where other pages have their
// page number.
int WritePageEntry(ScoreFileWriter* out, ScoreDocument* document, ScorePage* page, bool master,
                   int shift)
{
    using namespace ScorePageError;
    const int systems = master ? 0 : CountChain(page->firstSystem);
    std::uint8_t record[kPageRecordSize] = {};
    const win::RECT& rect = page->margin.rect;
    const std::int32_t sides[4] = {rect.left, rect.top, rect.right, rect.bottom};
    // Each side keeps its low 16 bits, so sides from -32768 to 32767 come back unchanged.
    for (int i = 0; i < 4; ++i)
        ScoreFilePagesPut16(record + 2 * i, static_cast<std::uint16_t>(sides[i]));
    ScoreFilePagesPut16(record + 8, static_cast<std::uint16_t>(page->firstMeasure));
    ScoreFilePagesPut16(record + 10, static_cast<std::uint16_t>(page->lastMeasure));
    record[12] = static_cast<std::uint8_t>(systems);
    ScoreFilePagesPut16(record + 14,
                        static_cast<std::uint16_t>(master ? page->pageIndex : page->pageNumber));
    if (!out->Bytes(record, sizeof record))
        return WriteRecord;
    // The sign of the stored number tells the readers whether system records follow. A page with a
    // negative number still has its count in byte 12, but no systems come after it, and both
    // readers make the same test.
    if (!master && page->pageNumber >= 0)
        for (ScoreObject* s = page->firstSystem; s; s = s->next)
            if (int failure =
                    WriteSystemRecord(out, *static_cast<ScoreSystem*>(s), document->staffCount,
                                      shift, kPageSystemWriteErrors))
                return failure;
    // The margin counts as an object although it is written separately, so a page without saved
    // objects stores 1.
    const int objects = 1 + CountSavedObjects(page->FirstAttached());
    // The field is signed and the readers refuse negative counts, so a count above 32767 is
    // stopped here instead of wrapping.
    if (objects > INT16_MAX || !out->I16(static_cast<std::int16_t>(objects)))
        return WriteObjectCount;
    if (!WritePageMarginRecord(out, page->margin))
        return WriteObjects;
    switch (WriteObjectList(out, document, page->FirstAttached()))
    {
    case ObjectListResult::Done:
        return 0;
    case ObjectListResult::NoRecord:
        return ObjectRecordError::WriteWithoutRecord;
    default:
        return WriteObjects;
    }
}

// Empties the document's pages before the file's take their place: the
// pages after the first go, the first loses its systems and objects.
void ClearPages(ScoreDocument* document, ScoreView* view)
{
    // The first page is a part of the document itself, so it is emptied in place and not given
    // back to the pool.
    ScorePage& first = document->firstPage;
    for (ScoreObject* p = first.next; p;)
    {
        ScoreObject* following = p->next;
        auto* page = static_cast<ScorePage*>(p);
        // Systems and objects go first, then the document forgets the page, and the memory goes
        // back last; freeing it sooner would leave the other steps working on released memory.
        page->ReleaseParts(view, 0);
        page->pageObjects.DeleteFollowing(view, 0);
        ForgetPage(document, page);
        if (document->pool)
            document->pool->Free(page);
        p = following;
    }
    first.next = nullptr;
    first.ReleaseParts(view, 0);
    // A page record without systems does not touch these fields, so MakeRunContiguous would
    // otherwise take an old pointer for a real chain.
    first.firstSystem = nullptr;
    first.systemCount = 0;
    first.pageObjects.DeleteFollowing(view, 0);
}

// Builds the page's doubly linked chain in file order. The caller must have checked count against
// kMaxSystemsPerPage and emptied the page, since an old chain would be overwritten and not
// released.
int ReadSystems(ScoreFileReader* in, ScoreDocument* document, ScorePage* page, int count,
                int version)
{
    using namespace ScorePageError;
    ScoreSystem* previous = nullptr;
    for (int i = 0; i < count; ++i)
    {
        void* memory = AllocSystem(document);
        ScoreSystem* system = memory ? ConstructSystem(memory, document, page) : nullptr;
        if (!system || !system->staffOffsets || !system->staffFlags)
            return SystemMemory;
        system->page = page;
        // Linked and counted before its record is read, so that on a failed read the chain and
        // systemCount still agree and the system stays reachable from the page.
        if (previous)
        {
            previous->next = system;
            system->previous = previous;
        }
        else
            page->firstSystem = system;
        previous = system;
        page->systemCount = static_cast<std::int8_t>(i + 1);
        if (int failure = ReadSystemRecord(
                in, system, document->staffCount, document->settings.staffDistanceShift,
                version < kPageSystemOffsetBefore, kPageSystemReadErrors))
            return failure;
    }
    return 0;
}

// Moves the page's and its systems' runs of measures to follow on from
// *counter (a page without systems gets the empty run there), each system keeping its length up to
// the most a system holds, and raises the measure count to the page's end within the limit.
int MakeRunContiguous(ScoreDocument* document, ScorePage* page, int* counter, int countLimit)
{
    if (!page->firstSystem)
    {
        // A page without systems holds the empty run where it stands, as a
        // new one would; its stored range is not trusted.
        page->firstMeasure = static_cast<std::int16_t>(*counter);
        // With *counter at 9 the page gets 9 to 8, and the next page still starts at 9.
        page->lastMeasure = static_cast<std::int16_t>(*counter - 1);
        return 0;
    }
    page->firstMeasure = static_cast<std::int16_t>(*counter);
    for (ScoreObject* s = page->firstSystem; s; s = s->next)
    {
        auto* system = static_cast<ScoreSystem*>(s);
        // The length is last minus first, one less than the number of measures. Stored 5 to 8 with
        // *counter at 1 becomes 1 to 4 and moves *counter to 5; a reversed range shrinks to a
        // single measure.
        int length = system->lastMeasure - system->firstMeasure;
        if (length < 0)
            length = 0;
        if (length > ScoreDocument::kMaxMeasuresPerSystem - 1)
            length = ScoreDocument::kMaxMeasuresPerSystem - 1;
        const int last = *counter + length;
        // Tested before the casts below, which would wrap a number above 32767 to a negative one.
        if (last > countLimit || last > INT16_MAX)
            return ScorePageError::RaiseMeasureCount;
        system->firstMeasure = static_cast<std::int16_t>(*counter);
        system->lastMeasure = static_cast<std::int16_t>(last);
        page->lastMeasure = system->lastMeasure;
        *counter = last + 1;
    }
    // Done once per page, after its last system. The count is raised here but not lowered when the
    // pages end before it.
    if (page->lastMeasure > document->measureCount && !SetMeasureCount(document, page->lastMeasure))
        return ScorePageError::RaiseMeasureCount;
    return 0;
}

// For index 4, a stored -1 gives 4 and a stored 0 gives 5; a stored 12 stays 12 from version 20 on
// and becomes 5 before that. Master pages get their negative index whatever was stored.
std::int16_t PageNumberOnReading(std::int16_t stored, int index, int version)
{
    if (stored < 0 || index < 0)
        return static_cast<std::int16_t>(index);
    if (stored < 1 || version < kStoredPageNumbersVersion)
        return static_cast<std::int16_t>(index + 1);
    return stored;
}

// Reads on in pieces of at most 256 bytes: 600 remaining bytes take reads of 256, 256 and 88. A
// failed read has to leave the loop, which might otherwise not reach the end.
void ConsumeRest(ScoreFileReader* in)
{
    std::uint8_t sink[256];
    while (!in->AtEnd())
    {
        const std::size_t chunk = in->Remaining() < sizeof sink ? in->Remaining() : sizeof sink;
        if (!in->Bytes(sink, chunk))
            return;
    }
}

// *endedEarly is set here but not cleared, and it is tested after the loop, so the caller must
// pass it in as false.
int ReadPages(ScoreFileReader* in, ScoreDocument* document, ScoreView* view, int version,
              bool* endedEarly)
{
    using namespace ScorePageError;
    bool matches = false;
    if (!in->Tag("PAGE", &matches))
        return ReadTag;
    if (!matches)
        return WrongTag;
    std::uint16_t count;
    if (!in->U16(&count))
        return ReadCount;
    // Waits for a matching tag and a readable count, so a wrong section leaves the pages alone.
    // With a count of 0 the old pages stay and the loop visits just the two master pages.
    if (count != 0)
        ClearPages(document, view);

    // Taken once, before SetMeasureCount can raise measureCount; computed anew for each page, the
    // limit would climb along with the file.
    const int countLimit = document->measureCount + kMeasureCountRaiseLimit;
    int counter = 1;
    int pagesRead = 0;
    ScorePage* last = &document->firstPage;
    for (int index = -kMasterPages; index < count; ++index)
    {
        std::uint8_t bytes[kPageRecordSize];
        if (!in->Bytes(bytes, sizeof bytes))
            return ReadRecord;
        // The first byte rules out most records before the library call.
        if ((bytes[0] | 0x20) == 'f' &&
            strncasecmp(reinterpret_cast<const char*>(bytes), "FONT", 4) == 0)
        {
            *endedEarly = true;
            // This record has swallowed the tag and the 12 bytes behind it, so no later section
            // can be parsed from here.
            break;
        }
        const PageRecord record = UnpackPageRecord(bytes);
        ScorePage* page = nullptr;
        // The master pages and the first page already exist in the document and are refilled; the
        // others are built and chained behind them.
        if (index < 1)
            page = PageAt(document, index);
        else
        {
            page =
                ConstructPage(document->pool ? document->pool->Alloc(sizeof(ScorePage)) : nullptr,
                              document, nullptr);
            if (!page)
                return PageMemory;
            // Chained before its contents are read, so a page whose reading fails can still be
            // reached from the document.
            page->previous = last;
            last->next = page;
            last = page;
        }
        page->pageIndex = static_cast<std::int16_t>(index);
        page->margin.rect =
            win::RECT{record.rect[0], record.rect[1], record.rect[2], record.rect[3]};
        page->firstMeasure = record.firstMeasure;
        page->lastMeasure = record.lastMeasure;
        page->pageNumber = PageNumberOnReading(record.pageNumber, index, version);
        if (record.pageNumber >= 0 && record.systemCount > 0)
        {
            // The count byte could claim up to 255 systems, so it is checked before any of them is
            // allocated.
            if (record.systemCount > ScoreDocument::kMaxSystemsPerPage)
                return TooManySystems;
            if (int failure = ReadSystems(in, document, page, record.systemCount, version))
                return failure;
        }
        // Master pages take no part in the numbering, so the first real page begins at measure 1.
        if (index >= 0)
        {
            ++pagesRead;
            if (int failure = MakeRunContiguous(document, page, &counter, countLimit))
                return failure;
        }
        std::int16_t objects;
        if (!in->I16(&objects) || objects < 0)
            return ReadObjectCount;
        // New objects go behind the end of the page's chain. The count includes the margin, so
        // page->margin is handed in to take that record.
        ScoreObject* tail = LastInChain(&page->pageObjects);
        switch (ReadObjectList(in, view, &tail, objects, false, &page->margin))
        {
        case ObjectListResult::Done:
            break;
        case ObjectListResult::NoRecord:
            return ObjectRecordError::ReadWithoutRecord;
        default:
            return ReadObjects;
        }
    }
    // Takes the pages read, not those announced: a count of 5 with "FONT" in place of the fourth
    // page gives 3.
    if (count != 0 || *endedEarly)
        document->settings.pageCount = static_cast<std::uint16_t>(pagesRead);
    return 0;
}
} // namespace

int WritePageSection(ScoreFileWriter* out, ScoreDocument* document)
{
    using namespace ScorePageError;
    if (!out->Bytes("PAGE", 4))
        return WriteTag;
    const int count = CountChain(&document->firstPage);
    document->settings.pageCount = static_cast<std::uint16_t>(count);
    if (!out->U16(static_cast<std::uint16_t>(count)))
        return WriteCount;
    const int shift = document->settings.staffDistanceShift;
    // The order fixes the index a reader gives each entry: left master -2, right master -1, first
    // page 0.
    if (int failure = WritePageEntry(out, document, &document->leftMasterPage, true, shift))
        return failure;
    if (int failure = WritePageEntry(out, document, &document->rightMasterPage, true, shift))
        return failure;
    for (ScoreObject* p = &document->firstPage; p; p = p->next)
        if (int failure = WritePageEntry(out, document, static_cast<ScorePage*>(p), false, shift))
            return failure;
    return 0;
}

int ReadPageSection(ScoreFileReader* in, ScoreDocument* document, int version, bool* endedEarly)
{
    // A local flag lets endedEarly be null, and the caller's flag is filled in even when reading
    // fails.
    bool ended = false;
    const ReadingVersion reading(version);
    ReadingView view(document);
    const int failure = ReadPages(in, document, view.Get(), version, &ended);
    if (endedEarly)
        *endedEarly = ended;
    return failure;
}

int ReadPageSection(ScoreFileReader* in, ScoreDocument* document, int version)
{
    bool endedEarly = false;
    const int failure = ReadPageSection(in, document, version, &endedEarly);
    // What remains after an early end is the inside of another section, so it is drained to keep
    // the caller from parsing it.
    if (!failure && endedEarly)
        ConsumeRest(in);
    return failure;
}

int VerifyPageSection(ScoreFileReader* in, int staffCount, int)
{
    using namespace ScorePageError;
    bool matches = false;
    if (!in->Tag("PAGE", &matches))
        return VerifyReadTag;
    if (!matches)
        return VerifyWrongTag;
    std::uint16_t count;
    if (!in->U16(&count))
        return VerifyCount;
    // The walk assumes the current format, hence also the shift of 0 and no offset correction for
    // the systems below.
    const ReadingVersion reading(kCurrentFileVersion);
    ScratchDocument scratch;
    if (!scratch.View())
        return VerifyObjects;
    // One system takes each record in turn, since nothing read here is kept.
    ScoreSystem system;
    for (int index = -kMasterPages; index < count; ++index)
    {
        std::uint8_t bytes[kPageRecordSize];
        if (!in->Bytes(bytes, sizeof bytes))
            return VerifyRecord;
        const PageRecord record = UnpackPageRecord(bytes);
        if (record.pageNumber >= 0 && record.systemCount > ScoreDocument::kMaxSystemsPerPage)
            return VerifyTooManySystems;
        for (int s = 0; record.pageNumber >= 0 && s < record.systemCount; ++s)
            if (int failure =
                    ReadSystemRecord(in, &system, staffCount, 0, false, kPageSystemVerifyErrors))
                return failure;
        std::int16_t objects;
        if (!in->I16(&objects) || objects < 0)
            return VerifyObjectCount;
        PageMarginObject margin;
        ScoreObject* tail = nullptr;
        if (ReadObjectList(in, scratch.View(), &tail, objects, true, &margin) !=
            ObjectListResult::Done)
            return VerifyObjects;
    }
    return 0;
}
