/*
 * Checks how a document is built from its settings and how its frame of staves, cells, columns,
 * systems and pages holds together afterwards. Tests get documents from the fixture's Make, change
 * them through SetMeasureCount, RenumberMeasuresAfter or the change counter, and compare what is
 * left with worked-out values. Where two ways of building must agree, FrameValues flattens each
 * document into a list of numbers and the lists are compared. Some tests change state shared by
 * the whole program, such as the default signs, the player flag or the heap allocator, and put it
 * back afterwards.
 */
#include "DocumentFixture.h"

#include "midi/PlayerServices.h"
#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

class DocumentConstruction : public DocumentFixture
{
};

TEST_F(DocumentConstruction, ZeroedSettingsGiveOneStaffMeasureAndPage)
{
    // Counts of 0 for staves, measures and pages are raised to 1. Index 0 takes a place in the
    // capacity, so with one measure the highest cell index equals kSpareMeasures.
    ScoreDocument* document = Make(DocumentSettings{});
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->staffCount, 1);
    EXPECT_EQ(document->measureCount, 1);
    EXPECT_EQ(document->settings.pageCount, 1);
    EXPECT_EQ(document->measureCapacity, 1 + kSpareMeasures);
    EXPECT_EQ(document->settings.orientation, 1) << "an orientation other than 1 or 2 becomes 1";
    EXPECT_EQ(document->settings.formatMark1, DocumentSettings::kFormatMark1);
    EXPECT_EQ(document->settings.formatMark2, DocumentSettings::kFormatMark2);
    EXPECT_EQ(document->previousSettings.formatMark1, 0) << "the copy is taken before the marks";
    // The copy already has the corrected staff count but not yet the marks, so it is taken between
    // those two steps.
    EXPECT_EQ(document->previousSettings.staffCount, 1);
    EXPECT_EQ(document->staffScale, StaffScaleForCode(document->settings, 0));
    EXPECT_GE(document->pageWidth, ScoreDocument::kMinPageExtent);
    EXPECT_EQ(document->pageTop, document->pageHeight - ScoreDocument::kPageTopOffset);
    EXPECT_STREQ(document->pool->name, "DOCUMENT");
    EXPECT_EQ(document->pool->changeCount, 0);
    EXPECT_EQ(gSaveEnabled, 0);

    Staff* master = document->staves[0];
    Staff* staff = document->staves[1];
    ASSERT_NE(master, nullptr);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->staffNumber, 1);
    EXPECT_EQ(staff->LineCount(), 5);
    // Runs over the capacity and not the count: spare cells must be linked and have columns too.
    for (int m = 0; m < document->measureCapacity; ++m)
    {
        SCOPED_TRACE(m);
        ASSERT_NE(master->MeasureAt(m), nullptr);
        ASSERT_NE(staff->MeasureAt(m), nullptr);
        EXPECT_EQ(staff->MeasureAt(m)->column, master->MeasureAt(m)->column)
            << "every staff shares the master staff's columns";
        EXPECT_EQ(staff->MeasureAt(m)->TimeSignatureTicks(), 4096);
        if (m > 0)
        {
            EXPECT_EQ(staff->MeasureAt(m)->previous, staff->MeasureAt(m - 1));
            EXPECT_EQ(staff->MeasureAt(m - 1)->next, staff->MeasureAt(m));
        }
    }
    ASSERT_NE(document->firstPage.firstSystem, nullptr) << "one system at least";
    EXPECT_EQ(document->firstPage.pageNumber, 1);
}

TEST_F(DocumentConstruction, PagesAreChainedAndMasterPagesNumbered)
{
    ScoreDocument* document = Make(SettingsWithStaves(2));
    ASSERT_NE(document, nullptr);
    // The master pages and the first page are members of the document, and the chain starts with
    // the two master pages. Their negative numbers keep them apart from the pages of the score,
    // which start at index 0.
    EXPECT_EQ(document->leftMasterPage.next, &document->rightMasterPage);
    EXPECT_EQ(document->rightMasterPage.next, &document->firstPage);
    EXPECT_EQ(document->leftMasterPage.pageIndex, -2);
    EXPECT_EQ(document->rightMasterPage.pageNumber, -1);
    EXPECT_EQ(document->firstPage.pageIndex, 0);
    EXPECT_EQ(document->firstPage.pageObjects.previous, &document->firstPage)
        << "the page owns its list";
}

TEST_F(DocumentConstruction, FirstSixteenStavesGetChannelsInTurn)
{
    ScoreDocument* document = Make(SettingsWithStaves(20));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->staffCount, 20);
    for (int s = 1; s <= 20; ++s)
    {
        SCOPED_TRACE(s);
        Staff* staff = document->staves[s];
        ASSERT_NE(staff, nullptr);
        // Staves 1 to 16 take channels 0 to 15; staves 17 to 20 all get channel 0, without
        // starting a second round.
        const int expected = s <= 16 ? s - 1 : 0;
        EXPECT_EQ(staff->timbres[0][Staff::kTimbreChannel], expected);
        EXPECT_EQ(staff->timbres[0][Staff::kTimbrePort], 0);
        EXPECT_EQ(staff->timbres[1][Staff::kTimbrePort], Staff::kNoPort);
        EXPECT_EQ(staff->baseVelocity, 64);
        EXPECT_EQ(staff->pan, 64);
    }
}

TEST_F(DocumentConstruction, SystemsCoverTheFirstPageInRunsOfMeasures)
{
    // Three measures in each of four systems give the runs 1-3, 4-6, 7-9 and 10-12, so the page
    // ends at measure 12.
    DocumentSettings settings = SettingsWithStaves(4);
    settings.measuresPerSystem = 3;
    settings.systemsPerPage = 4;
    ScoreDocument* document = Make(settings);
    ASSERT_NE(document, nullptr);
    // Entry 0 belongs to the master staff and lies 4096 before staff 1; the others step by 1536.
    const std::int32_t expectedOffsets[] = {-4096, 0, 1536, 3072, 4608};
    int row = 0;
    for (auto* system = document->firstPage.firstSystem; system;
         system = static_cast<ScoreSystem*>(system->next), ++row)
    {
        SCOPED_TRACE(row);
        ASSERT_NE(system->staffOffsets, nullptr);
        ASSERT_NE(system->staffFlags, nullptr);
        EXPECT_EQ(system->row, row);
        EXPECT_EQ(system->firstMeasure, row * 3 + 1);
        EXPECT_EQ(system->lastMeasure, row * 3 + 3);
        EXPECT_EQ(system->x, document->firstPage.margin.rect.left - ScoreDocument::kSystemOrigin);
        EXPECT_EQ(system->page, &document->firstPage);
        for (int s = 0; s <= 4; ++s)
            EXPECT_EQ(system->staffOffsets[s], expectedOffsets[s]) << "staff " << s;
        EXPECT_EQ(system->staffFlags[0], 0);
        // The flag sits on the last staff of each system but the first, which has no system before
        // it on the page.
        EXPECT_EQ(system->staffFlags[4], row == 0 ? 0 : ScoreSystem::kNewSystemFlag);
    }
    // Checked after the loop, since a chain that is too short would pass the checks inside it.
    EXPECT_EQ(row, 4);
    EXPECT_EQ(document->firstPage.lastMeasure, 12);
    EXPECT_EQ(document->firstPage.systemCount, 4);
}

TEST_F(DocumentConstruction, LimitsOfTheSettingsAreKept)
{
    DocumentSettings settings = SettingsWithStaves(1);
    settings.measuresPerSystem = 40;
    settings.systemsPerPage = 30;
    settings.staffSizeCode = 12;
    settings.staffCount = 200;
    ScoreDocument* document = Make(settings);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->staffCount, ScoreDocument::kMaxStaves);
    EXPECT_NE(document->staves[ScoreDocument::kMaxStaves], nullptr);
    EXPECT_EQ(document->staves[ScoreDocument::kMaxStaves + 1], nullptr);
    EXPECT_EQ(document->settings.measuresPerSystem, ScoreDocument::kMaxMeasuresPerSystem);
    EXPECT_EQ(document->settings.systemsPerPage, ScoreDocument::kMaxSystemsPerPage);
    EXPECT_EQ(document->settings.staffSizeCode, 4) << "a size code above 10 becomes 4";
}

TEST_F(DocumentConstruction, DocumentListFollowsCreationAndDestruction)
{
    ScoreDocument* first = Make(SettingsWithStaves(1));
    ScoreDocument* second = Make(SettingsWithStaves(1));
    ScoreDocument* third = Make(SettingsWithStaves(1));
    ASSERT_TRUE(first && second && third);
    // New documents go in at the head, so the list runs third, second, first. The link sits in the
    // pool, not in the document.
    EXPECT_EQ(gDocumentList, third);
    Close(second);
    EXPECT_EQ(gDocumentList, third);
    ASSERT_NE(third->pool->nextDocument, nullptr);
    EXPECT_EQ(third->pool->nextDocument->document, first) << "the list links past the closed one";
    Close(third);
    EXPECT_EQ(gDocumentList, first);
    Close(first);
    // Closing the last one must empty the list, so this also fails if something else left a
    // document open.
    EXPECT_EQ(gDocumentList, nullptr);
}

TEST_F(DocumentConstruction, ChangeCounter)
{
    ScoreDocument* document = Make(SettingsWithStaves(1));
    ASSERT_NE(document, nullptr);
    SetDocumentModified(document);
    EXPECT_EQ(static_cast<std::uint32_t>(document->pool->changeCount), 1u);
    EXPECT_EQ(gSaveEnabled, 1);

    // Adding 1 to 0xFFFFFFFF gives 0, the value that means unmodified. The counter steps over it
    // and ends at 2.
    SetDocumentChangeCount(document, 0xFFFFFFFFu);
    SetDocumentModified(document);
    EXPECT_EQ(static_cast<std::uint32_t>(document->pool->changeCount), 2u)
        << "a wrapped counter must not look unchanged";

    // The flag is shared by the whole program and must be 0 again before the next calls, or they
    // would be ignored as well.
    gPlayerBusy = 1;
    SetDocumentModified(document);
    SetDocumentChangeCount(document, 9);
    gPlayerBusy = 0;
    EXPECT_EQ(static_cast<std::uint32_t>(document->pool->changeCount), 2u)
        << "changes made while the player runs are not counted";

    SetDocumentChangeCount(document, 0);
    EXPECT_EQ(gSaveEnabled, 0);
    SetDocumentModified(document);
    ClearDocumentModified(document);
    EXPECT_EQ(document->pool->changeCount, 0);
    EXPECT_EQ(gSaveEnabled, 0);
}

TEST_F(DocumentConstruction, UnrecordedDocumentNeverCountsChanges)
{
    // Make with false switches keepShadows off in the pool, and then both ways of changing the
    // counter leave it at 0.
    ScoreDocument* clipboard = Make(SettingsWithStaves(1), false);
    ASSERT_NE(clipboard, nullptr);
    SetDocumentModified(clipboard);
    SetDocumentChangeCount(clipboard, 5);
    EXPECT_EQ(clipboard->pool->changeCount, 0);
    EXPECT_EQ(gSaveEnabled, 0);
}

TEST_F(DocumentConstruction, ExhaustedPoolLeavesAPartlyBuiltDocument)
{
    // Static, because a lambda that becomes a plain function pointer cannot capture a local
    // variable.
    static int allowed;
    const auto saved = MemoryPool::heapAllocator;
    MemoryPool::heapAllocator = [](std::size_t count, std::size_t size) -> void*
    {
        // The block sized for the whole document is refused too: the
        // document then goes on in blocks of the smallest size.
        if (count * size > MemoryPool::kMinBlockSize)
            return nullptr;
        // The count goes on below 0, so once the two blocks are used up, later requests are
        // refused too.
        return allowed-- > 0 ? std::calloc(count, size) : nullptr;
    };
    allowed = 2; // the first block and its shadow
    ScoreDocument* document = Make(SettingsWithStaves(128));
    // Put back before the checks, so that neither a failed one nor TearDown runs with the refusing
    // allocator.
    MemoryPool::heapAllocator = saved;
    ASSERT_NE(document, nullptr) << "the document itself fits in the first block";
    // Building stopped on the way: the last staff and the systems are missing, but the caller
    // still gets a document, which TearDown closes like the others.
    EXPECT_EQ(document->staves[128], nullptr);
    EXPECT_EQ(document->firstPage.firstSystem, nullptr);
}

// Every value of a new document's staves, cells and columns, with links
// given as whether they point where they should.
std::vector<long> FrameValues(ScoreDocument* document)
{
    std::vector<long> v{document->measureCount, document->measureCapacity, document->staffCount};
    for (int s = 0; s <= document->staffCount; ++s)
    {
        const Staff* staff = document->staves[s];
        // Whether a pointer is set goes in before the skip, so a missing staff or cell shows up as
        // a difference and not just as a shorter list.
        v.push_back(staff != nullptr);
        if (!staff)
            continue;
        v.push_back(staff->staffNumber);
        for (int m = 0; m < document->measureCapacity; ++m)
        {
            const StaffMeasure* cell = staff->MeasureAt(m);
            v.push_back(cell != nullptr);
            if (!cell)
                continue;
            const MeasureColumn* c = cell->column;
            v.insert(v.end(),
                     {static_cast<long>(cell->typeId), cell->clefKey, cell->hideFlags, cell->beats,
                      cell->beatShift, cell->showFlags, cell->attached != nullptr,
                      cell->staff == staff, c != nullptr && c == ColumnAt(document, m),
                      cell->previous == staff->MeasureAt(m - 1),
                      cell->next == staff->MeasureAt(m + 1)});
            for (ObjectList* voice : cell->voices)
                v.push_back(voice != nullptr);
            // The staves share their columns, so the column values are read once, under the master
            // staff.
            if (s != 0 || !c)
                continue;
            v.insert(v.end(),
                     {static_cast<long>(c->typeId), c->length, c->playingLength, c->width,
                      c->leadingGap, c->trailingGap, c->defaultRate, c->displayedNumber, c->index,
                      c->repeatStart, c->endingGroup, c->flagByte, c->lockByte, c->barlineByte,
                      c->extraMeasures, c->repeatCount, c->passCounter, c->playbackByte});
            v.insert(v.end(), {c->spacing != nullptr, c->timeGaps != nullptr,
                               c->document == document, c->previous == ColumnAt(document, m - 1),
                               c->next == ColumnAt(document, m + 1)});
            v.insert(v.end(), c->repeatNumbers, c->repeatNumbers + 4);
        }
    }
    return v;
}

// Subtracting pointers to separately made objects is undefined in C++; as integers the distance
// can be taken.
std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// A new document's staves are made from runs of pool chunks, the master
// staff's columns and cells too; growing a document makes its new cells
// and columns one at a time. A document made at a size matches one grown
// to it, whatever the default signs.
TEST_F(DocumentConstruction, StavesMadeFromRunsMatchStavesGrownOneByOne)
{
    struct Case
    {
        int staves;
        int measures;
        std::uint8_t clef, key, beats, shift;
    };
    // The signs differ from row to row: the beats make 4 x 1024 = 4096, 3 x 2048 = 6144 and 12 x
    // 512 = 6144 ticks.
    const Case cases[] = {
        {1, 40, 0, 7, 4, 10},
        {3, 700, 2, 10, 3, 11},
        {5, 130, 3, 4, 12, 9},
    };
    // Kept because new documents take their signs from these globals, and restored after the loop.
    const std::uint8_t saved[] = {gDefaultClef, gDefaultKey, gDefaultBeats, gDefaultBeatShift};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.staves << " staves, " << c.measures << " measures");
        gDefaultClef = c.clef;
        gDefaultKey = c.key;
        gDefaultBeats = c.beats;
        gDefaultBeatShift = c.shift;
        DocumentSettings settings = SettingsWithStaves(c.staves);
        settings.measureCount = static_cast<std::uint16_t>(c.measures);
        ScoreDocument* made = Make(settings);
        // Both documents are made while the same default signs are set; this one starts with a
        // single measure and gets the rest from SetMeasureCount.
        settings.measureCount = 1;
        ScoreDocument* grown = Make(settings);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(grown, nullptr);
        ASSERT_EQ(SetMeasureCount(grown, c.measures), 1);
        ASSERT_EQ(made->measureCapacity, c.measures + kSpareMeasures);
        for (ScoreDocument* document : {made, grown})
            for (int s = 0; s <= c.staves; ++s)
                ASSERT_NE(document->staves[s]->MeasureAt(document->measureCapacity - 1), nullptr)
                    << "every cell made";
        // A run lays the master staff's cells side by side; made one by
        // one, each has its column between it and the next.
        const auto step = [](ScoreDocument* document)
        {
            const Staff* master = document->staves[0];
            const int m = document->measureCapacity - 2;
            return Address(master->MeasureAt(m + 1)) - Address(master->MeasureAt(m));
        };
        // Without this the comparison below could pass just because both were built the same way.
        ASSERT_NE(step(made), step(grown)) << "the two documents were made in different ways";
        EXPECT_EQ(FrameValues(made), FrameValues(grown));
        Close(grown);
        Close(made);
    }
    gDefaultClef = saved[0];
    gDefaultKey = saved[1];
    gDefaultBeats = saved[2];
    gDefaultBeatShift = saved[3];
}

// Every way of making a measure column clears the document's repeat
// analysis, so that playback never reads a stale one for a column made
// after it.
TEST_F(DocumentConstruction, EveryNewColumnClearsTheRepeatAnalysis)
{
    ScoreDocument* document = Make(SettingsWithStaves(2));
    ASSERT_NE(document, nullptr);
    using Making = bool (*)(ScoreDocument*);
    // Lambdas without captures convert to the plain function pointer Making. The last one asks for
    // five measures more than the capacity, because up to the capacity the columns already exist.
    const struct
    {
        const char* how;
        Making make;
    } cases[] = {
        {"allocated", [](ScoreDocument* d) { return AllocMeasureColumn(d) != nullptr; }},
        {"by the factory", [](ScoreDocument* d) { return d->CreateObject(ObjectType::MeasureColumn) != nullptr; }},
        {"growing the score past its spare measures",
         [](ScoreDocument* d) { return SetMeasureCount(d, d->measureCapacity + 5) == 1; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        document->repeatsAnalysed = 1;
        ASSERT_TRUE(c.make(document));
        EXPECT_EQ(document->repeatsAnalysed, 0);
    }
    Close(document);
}

// A score grown a measure at a time (as an import grows it) ends as one
// grown at once, cells linked in order and each on its column, also when the
// staves' arrays are grown in place with room to spare.
TEST_F(DocumentConstruction, StavesGrownAMeasureAtATimeMatchStavesGrownAtOnce)
{
    for (const int measures : {31, 257, 600})
    {
        SCOPED_TRACE(measures);
        ScoreDocument* once = Make(SettingsWithStaves(4));
        ScoreDocument* stepwise = Make(SettingsWithStaves(4));
        ASSERT_NE(once, nullptr);
        ASSERT_NE(stepwise, nullptr);
        ASSERT_EQ(SetMeasureCount(once, measures), 1);
        for (int m = stepwise->measureCount + 1; m <= measures; ++m)
            ASSERT_EQ(SetMeasureCount(stepwise, m), 1) << m;
        // The list includes the capacity, so growing in single steps must also end with the same
        // number of spares.
        EXPECT_EQ(FrameValues(once), FrameValues(stepwise));
        // FrameValues records links as true or false, and two documents with the same wrong link
        // would match. These checks demand that the links are right; they start at 1 because cell
        // 0 has none before it.
        for (int s = 0; s <= 4; ++s)
            for (int m = 1; m < stepwise->measureCapacity; ++m)
            {
                const StaffMeasure* cell = StaffMeasureAt(stepwise, s, m);
                ASSERT_NE(cell, nullptr);
                ASSERT_EQ(cell->previous, StaffMeasureAt(stepwise, s, m - 1)) << s << " " << m;
                ASSERT_EQ(cell->column, ColumnAt(stepwise, m)) << s << " " << m;
            }
        Close(stepwise);
        Close(once);
    }
}

// Renumbering from any index, with columns that stand for several
// measures and links, numbers and spare cells left wrong: the spare columns
// follow on from the last measure's number, the spare cells take their
// predecessors' signs, the chain from the index on is rebuilt and the
// columns before it keep theirs.
TEST_F(DocumentConstruction, RenumberingFromAnyIndexNumbersSparesAndRelinksTheRest)
{
    ScoreDocument* document = Make(SettingsWithStaves(3));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(SetMeasureCount(document, 40), 1);
    const int capacity = document->measureCapacity;
    const int count = document->measureCount;
    // Indexes inside the score, on both sides of its last measure, and at the last column;
    // capacity and -3 lie outside the columns.
    const int froms[] = {0, 1, 17, count, count + 1, count + 9, capacity - 1, capacity, -3};
    for (const int from : froms)
    {
        SCOPED_TRACE(from);
        // Column 3 serves as a recognisable wrong link: where it is still found afterwards, the
        // renumbering left the link alone, except beside column 3 itself, where it is the right
        // one.
        MeasureColumn* wrong = ColumnAt(document, 3);
        // Spoilt afresh for each index, because the round before has repaired part of it.
        for (int i = 0; i < capacity; ++i)
        {
            MeasureColumn* column = ColumnAt(document, i);
            ASSERT_NE(column, nullptr);
            column->displayedNumber = static_cast<std::uint16_t>(500 + 7 * i);
            // Indexes 2 and 7 get 3, 14 gets 1 and 3 gets 0, so columns standing for one, two and
            // four measures are mixed.
            column->extraMeasures = static_cast<std::uint8_t>(i % 5 == 2 ? 3 : i % 7 == 0);
            column->index = 999;
            column->previous = wrong;
            column->next = wrong;
            for (int s = 0; s <= 3; ++s)
            {
                StaffMeasure* cell = StaffMeasureAt(document, s, i);
                cell->clefKey = static_cast<std::uint16_t>((i * 37 + s) & 0x1FF);
                cell->beats = static_cast<std::uint8_t>(i + s);
                cell->beatShift = static_cast<std::uint8_t>(8 + (i + s) % 4);
            }
        }
        // What each renumbering leaves: numbers and cells from the first
        // spare measure on, links from the index on.
        std::vector<int> numbers(capacity);
        std::vector<int> extras(capacity);
        std::vector<std::uint16_t> clefKeys(capacity * 4);
        // Goes upwards, since a spare column builds on the values worked out for the one before.
        // Measure 40 has number 500 + 7 x 40 = 780 and no extras, so the spares get 781, 782 and
        // so on.
        for (int i = 0; i < capacity; ++i)
        {
            numbers[i] = ColumnAt(document, i)->displayedNumber;
            extras[i] = ColumnAt(document, i)->extraMeasures;
            if (i > count)
            {
                numbers[i] = static_cast<std::uint16_t>(numbers[i - 1] + extras[i - 1] + 1);
                extras[i] = 0;
            }
            for (int s = 0; s <= 3; ++s)
            {
                const std::uint16_t own = StaffMeasureAt(document, s, i)->clefKey;
                // A spare cell takes the low nine bits from its predecessor and keeps its own
                // upper seven.
                clefKeys[i * 4 + s] =
                    i > count ? static_cast<std::uint16_t>((own & 0xFE00) |
                                                           (clefKeys[(i - 1) * 4 + s] & 0x1FF))
                              : own;
            }
        }
        // An index outside the columns counts as 0, which rebuilds the whole chain.
        const int relinked = from < 0 || from >= capacity ? 0 : from;
        EXPECT_EQ(RenumberMeasuresAfter(document, from), capacity);
        for (int i = 0; i < capacity; ++i)
        {
            SCOPED_TRACE(i);
            const MeasureColumn* column = ColumnAt(document, i);
            EXPECT_EQ(column->displayedNumber, numbers[i]);
            EXPECT_EQ(column->extraMeasures, extras[i]);
            for (int s = 0; s <= 3; ++s)
            {
                const StaffMeasure* cell = StaffMeasureAt(document, s, i);
                EXPECT_EQ(cell->clefKey, clefKeys[i * 4 + s]);
                // Spare cells repeat the time of measure 40: on staff 1 that is 41 beats with
                // shift 8 + 41 % 4 = 9. This holds whatever index was given.
                const int source = std::min(i, count);
                EXPECT_EQ(cell->beats, source + s);
                EXPECT_EQ(cell->beatShift, 8 + (source + s) % 4);
            }
            // The column just before the index also gets its next link, which joins the two parts.
            // From 17, column 16 points to 17 but keeps its wrong previous link and its index 999.
            const MeasureColumn* expectedNext =
                i + 1 < capacity && i + 1 >= relinked ? ColumnAt(document, i + 1) : wrong;
            EXPECT_EQ(column->next, i == capacity - 1 ? nullptr : expectedNext);
            if (i < relinked)
            {
                EXPECT_EQ(column->previous, wrong);
                EXPECT_EQ(column->index, 999);
                continue;
            }
            EXPECT_EQ(column->previous, i > 0 ? ColumnAt(document, i - 1) : nullptr);
            EXPECT_EQ(column->index, i);
        }
    }
}

TEST_F(DocumentConstruction, PageLookups)
{
    ScoreDocument* document = Make(SettingsWithStaves(1));
    ASSERT_NE(document, nullptr);
    // ConstructPage builds in memory the caller supplies. Given an existing page, the new one
    // takes over its last measure but none of its systems.
    ScorePage* second =
        ConstructPage(document->pool->Alloc(sizeof(ScorePage)), document, &document->firstPage);
    ScorePage* third = ConstructPage(document->pool->Alloc(sizeof(ScorePage)), document, nullptr);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->firstSystem, nullptr);
    EXPECT_EQ(second->lastMeasure, document->firstPage.lastMeasure);
    document->firstPage.next = second;
    second->next = third;
    second->pageNumber = 2;
    third->pageNumber = 3;

    struct Case
    {
        int index;
        ScorePage* page;
        int number;
    };
    // The chain holds indexes 0 to 2. An index past it finds no page, and its number is one more
    // than the last page's, 3 + 1 = 4, for 3 and 5 alike. Of the negative ones, -5 falls back to
    // the first page.
    const Case cases[] = {{-2, &document->leftMasterPage, -2},
                          {-1, &document->rightMasterPage, -1},
                          {0, &document->firstPage, 1},
                          {-5, &document->firstPage, 1},
                          {2, third, 3},
                          {3, nullptr, 4},
                          {5, nullptr, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PageAt(document, c.index), c.page);
        if (c.index >= 0)
        {
            EXPECT_EQ(PageNumberAtIndex(document, c.index), c.number);
        }
    }
    EXPECT_EQ(FindPageByNumber(document, 3, nullptr), third);
    // The page given as third argument is not itself a match, and no other page has number 1.
    EXPECT_EQ(FindPageByNumber(document, 1, &document->firstPage), nullptr);
    EXPECT_EQ(LastPageNumberOfRun(&document->firstPage), 3);
    third->pageNumber = 1;
    EXPECT_EQ(LastPageNumberOfRun(&document->firstPage), 2) << "a lower number ends the run";
    EXPECT_EQ(LastPageNumberOfRun(nullptr), 0);
    // Takes the two added pages off the chain again, so that the document is closed with the page
    // it was made with.
    document->firstPage.next = nullptr;
}

TEST_F(DocumentConstruction, SetMeasureCountGrowsEveryStaffWithSpares)
{
    ScoreDocument* document = Make(SettingsWithStaves(3));
    ASSERT_NE(document, nullptr);
    const int capacity = document->measureCapacity;
    EXPECT_EQ(SetMeasureCount(document, 2), 1) << "never shrinks";
    EXPECT_EQ(document->measureCapacity, capacity);
    // Five past the capacity, so the spares do not suffice and new cells are needed on each staff;
    // the new spares come on top.
    ASSERT_EQ(SetMeasureCount(document, capacity + 5), 1);
    EXPECT_EQ(document->measureCapacity, capacity + 5 + kSpareMeasures);
    for (int s = 0; s <= 3; ++s)
    {
        SCOPED_TRACE(s);
        StaffMeasure* last = StaffMeasureAt(document, s, document->measureCapacity - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->column, StaffMeasureAt(document, 0, document->measureCapacity - 1)->column);
        // The first new cell must link back to the last old one, or the chain would break where
        // the growth began.
        EXPECT_EQ(StaffMeasureAt(document, s, capacity)->previous,
                  StaffMeasureAt(document, s, capacity - 1));
    }
}

// Growing carries the last measure's clef, key and time down the spare
// cells past it and into the new ones, staff by staff.
TEST_F(DocumentConstruction, GrowingCarriesTheLastMeasuresSignsDownEveryStaff)
{
    ScoreDocument* document = Make(SettingsWithStaves(3));
    ASSERT_NE(document, nullptr);
    const int count = document->measureCount;
    const int capacity = document->measureCapacity;
    ASSERT_GT(capacity, count + 1) << "spare cells past the count";
    struct Signs
    {
        int staff;
        std::uint16_t clefKey;
        std::uint8_t beats;
    };
    // Staff 2 keeps its signs, so values carried across from another staff would show. Both codes
    // fit the low nine bits, the part that is carried down.
    const Signs changed[] = {{1, 0x0052, 3}, {3, 0x0163, 6}};
    for (const Signs& c : changed)
    {
        StaffMeasure* last = StaffMeasureAt(document, c.staff, count);
        ASSERT_NE(last, nullptr);
        last->clefKey = c.clefKey;
        last->beats = c.beats;
    }
    ASSERT_EQ(SetMeasureCount(document, capacity + 5), 1);
    for (int s = 1; s <= 3; ++s)
    {
        const StaffMeasure* last = StaffMeasureAt(document, s, count);
        ASSERT_NE(last, nullptr);
        for (int m = count + 1; m < document->measureCapacity; ++m)
        {
            SCOPED_TRACE(testing::Message() << "staff " << s << ", measure " << m);
            const StaffMeasure* cell = StaffMeasureAt(document, s, m);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->clefKey, last->clefKey);
            EXPECT_EQ(cell->beats, last->beats);
            EXPECT_EQ(cell->beatShift, last->beatShift);
        }
    }
}

} // namespace
