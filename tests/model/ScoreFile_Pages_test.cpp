// The "PAGE" section: pages with their systems, margin frames and objects,
// and the master pages with theirs, are written, verified, read into a new
// document and written again unchanged. Hand-built sections show the rules
// for older files and the refusal of cut or absurd ones.
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/RecordBytes.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreFileObjects.h"
#include "model/ScoreFilePages.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/DocumentFonts.h"
#include "render/SystemPlacement.h"
#include "tests/model/DocumentFixture.h"
#include "text/LineObject.h"
#include "text/TextLineObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace score_file_pages_test
{

namespace
{
// Makes page sections in two ways, by writing a document built with MakeTwoPageScore and by
// spelling out bytes with the Bytes builder, and runs them through Load and Verify. Written
// sections serve the round trip and the cuts; built ones give the reader input the writer would
// not produce. Load also sets the global gReadingFileVersion, which TearDown puts back. The staff
// count here fixes the length of a system in the file, so the builder, the documents and the
// verifier must agree on it.
constexpr int kStaves = 2;
constexpr int kTextSlot = 3;

// Little-endian bytes of a hand-made section.
struct Bytes
{
    std::vector<std::uint8_t> data;
    // Files before version 9 keep only the margin frame's rectangle.
    bool oldMargins = false;

    // Copies exactly four characters and no terminating zero, so the argument must be at least
    // that long.
    Bytes& Tag(const char* tag)
    {
        data.insert(data.end(), tag, tag + 4);
        return *this;
    }
    Bytes& U8(int v)
    {
        data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // Low byte first, with the value cut to 16 bits. Negative numbers come out in two's
    // complement: -2 becomes FE FF, which is how the left master's page number is stored.
    Bytes& U16(int v)
    {
        U8(v & 0xFF);
        return U8((v >> 8) & 0xFF);
    }
    // Two words, the low one first: 30820 is 0x7864 and becomes 64 78 00 00.
    Bytes& I32(std::int32_t v)
    {
        U16(v & 0xFFFF);
        return U16((v >> 16) & 0xFFFF);
    }
    // Writes sixteen bytes: four 16-bit sides, the measure range, one byte for the number of
    // systems, a zero byte and the page number. The systems themselves are not added, so the
    // caller must follow with as many System calls as it announced.
    Bytes& Page(int first, int last, int systems, int number, int left = 100)
    {
        U16(left).U16(200).U16(3000).U16(4000);
        return U16(first).U16(last).U8(systems).U8(0).U16(number);
    }
    // Sixteen fixed bytes, then a 16-bit distance for each staff, then a flag byte for each staff.
    // The distances of both staves come before the first flag, so the two loops cannot be merged.
    Bytes& System(int first, int last, std::int32_t x = 0, std::int32_t y = 0)
    {
        U8(0).U8(0).U16(first).U16(last).U8(10).U8(9).I32(x).I32(y);
        for (int s = 0; s < kStaves; ++s)
            U16(1000 * (s + 1));
        for (int s = 0; s < kStaves; ++s)
            U8(0);
        return *this;
    }
    // The object count and the margin frame, nothing else.
    Bytes& MarginOnly(int leftCm = 0x0150)
    {
        // One object, then the frame 289, which is 0x0121: owner code 1 for a page and type 33 for
        // the margin frame. The rectangle follows as 10, 20, 30, 40.
        U16(1).U16(289);
        U16(10).U16(20).U16(30).U16(40);
        // Looked at when the frame is added, so the flag has to be set before Masters or the first
        // page is appended.
        if (oldMargins)
            return *this;
        return U16(leftCm).U16(0x0250).U16(0x0150).U16(0x0250);
    }
    // The left master, number -2, comes before the right one, number -1. Both stand between the
    // page count and the first page, and neither has systems.
    Bytes& Masters()
    {
        Page(0, 0, 0, -2).MarginOnly();
        return Page(0, 0, 0, -1).MarginOnly();
    }
};

class ScoreFilePages : public DocumentFixture
{
  protected:
    void TearDown() override
    {
        // Load may have set an older version, and it would otherwise stay in force for the next
        // test.
        gReadingFileVersion = kCurrentFileVersion;
        DocumentFixture::TearDown();
    }

    // Two measures to a system and two systems to a page put measures 1 to 4 on the first page.
    // The tests that add or describe a second page start it at measure 5 for that reason.
    ScoreDocument* MakeScore(int measures = 8)
    {
        DocumentSettings settings = SettingsWithStaves(kStaves);
        settings.measuresPerSystem = 2;
        settings.systemsPerPage = 2;
        settings.measureCount = static_cast<std::uint16_t>(measures);
        ScoreDocument* document = Make(settings);
        if (!document)
            return nullptr;
        win::LOGFONTA font{};
        std::strncpy(font.lfFaceName, "Times New Roman", win::LF_FACESIZE - 1);
        font.lfHeight = -40;
        font.lfWeight = 400;
        EXPECT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, kTextSlot, &font), 1);
        return document;
    }

    // Gives back a text that belongs to no page yet; the caller attaches it.
    static TextLineObject* Text(ScoreDocument* document, const char* text)
    {
        auto* object = static_cast<TextLineObject*>(document->CreateObject(ObjectType::TextLine));
        EXPECT_NE(object, nullptr);
        EXPECT_GT(object->SetText(document, text), 0);
        object->fontSlot = kTextSlot;
        object->language = 0x0409;
        object->anchor = AnchoredPosition{1, 2, 300, 400};
        return object;
    }

    // Adds a system behind the given one, or starts the page's chain when there is none. Systems
    // have to be added in order, since the row and the page's count are worked out from the one
    // before.
    static ScoreSystem* AddSystem(ScoreDocument* document, ScorePage* page, int first, int last,
                                  ScoreSystem* after)
    {
        ScoreSystem* system = ConstructSystem(AllocSystem(document), document, page);
        EXPECT_NE(system, nullptr);
        system->page = page;
        system->firstMeasure = static_cast<std::int16_t>(first);
        system->lastMeasure = static_cast<std::int16_t>(last);
        system->y = 64 * first;
        system->row = static_cast<std::uint8_t>(after ? after->row + 1 : 0);
        // Staff numbers start at 1, so this hides the second staff and gives the flag bytes
        // something other than zero to carry.
        system->staffFlags[2] = ScoreSystem::kHiddenStaff;
        if (after)
        {
            after->next = system;
            system->previous = after;
        }
        else
            page->firstSystem = system;
        // Rows count from 0, so the newest row plus one is the number of systems so far.
        page->systemCount = static_cast<std::int8_t>(system->row + 1);
        return system;
    }

    // Page 1 as the document made it (measures 1 to 4), page 2 with
    // measures 5 to 8 and a text; a line on the left master, a header on
    // the right one.
    ScoreDocument* MakeTwoPageScore()
    {
        ScoreDocument* document = MakeScore();
        if (!document)
            return nullptr;
        // The page is built in the document's own pool and linked in by hand, in both directions,
        // as the reader has to do for a page it loads.
        auto* second = ConstructPage(document->pool->Alloc(sizeof(ScorePage)), document, nullptr);
        EXPECT_NE(second, nullptr);
        document->firstPage.next = second;
        second->previous = &document->firstPage;
        second->pageIndex = 1;
        // The number is deliberately not the index plus one, so the test can tell a stored number
        // from a counted one.
        second->pageNumber = 7;
        second->margin.rect = win::RECT{700, 800, 9000, 12000};
        second->firstMeasure = 5;
        second->lastMeasure = 8;
        // The inner call runs first and returns the system for measures 5 and 6, which the outer
        // call then uses as the one to follow.
        AddSystem(document, second, 7, 8, AddSystem(document, second, 5, 6, nullptr));
        second->Attach(Text(document, "Sonata"));

        auto* line = static_cast<LineObject*>(document->CreateObject(ObjectType::Line));
        EXPECT_NE(line, nullptr);
        line->dx = 5000;
        line->width = 2;
        document->leftMasterPage.Attach(line);
        document->rightMasterPage.Attach(Text(document, "Page %page"));
        document->rightMasterPage.margin.margins[0] = 0x0175;
        return document;
    }

    static std::vector<std::uint8_t> Section(ScoreDocument* document)
    {
        ScoreFileWriter out;
        EXPECT_EQ(WritePageSection(&out, document), 0);
        return out.bytes;
    }

    // Reads a section into a new document; its number.
    int Load(const std::vector<std::uint8_t>& bytes, int version, ScoreDocument** loaded,
             int measures = 8)
    {
        *loaded = MakeScore(measures);
        if (!*loaded)
            return -1;
        // The version is given twice, in the global and as an argument, and the two must agree.
        gReadingFileVersion = static_cast<std::uint16_t>(version);
        ScoreFileReader in(bytes.data(), bytes.size());
        return ReadPageSection(&in, *loaded, version);
    }

    // Needs no document, just the staff and measure counts the bytes are meant to fit. It suits
    // sections of scores with eight measures.
    static int Verify(const std::vector<std::uint8_t>& bytes)
    {
        ScoreFileReader in(bytes.data(), bytes.size());
        return VerifyPageSection(&in, kStaves, 8);
    }
};

int CountSystems(const ScorePage* page)
{
    int count = 0;
    for (ScoreObject* s = page->firstSystem; s; s = s->next)
        ++count;
    return count;
}

// Pages of 24 systems of 24 measures each.
Bytes ManyFullPages(int pages)
{
    // A page covers 24 * 24 = 576 measures, so the first runs from 1 to 576 and the second starts
    // at 577. The measure counter moves on inside the system loop and is carried over to the next
    // page.
    Bytes bytes;
    bytes.Tag("PAGE").U16(pages).Masters();
    int measure = 1;
    for (int p = 0; p < pages; ++p)
    {
        bytes.Page(measure, measure + 575, 24, p + 1);
        for (int s = 0; s < 24; ++s, measure += 24)
            bytes.System(measure, measure + 23);
        bytes.MarginOnly();
    }
    return bytes;
}

std::vector<ScoreSystem*> Systems(const ScorePage* page)
{
    std::vector<ScoreSystem*> systems;
    for (ScoreObject* s = page->firstSystem; s; s = s->next)
        systems.push_back(static_cast<ScoreSystem*>(s));
    return systems;
}
} // namespace

TEST_F(ScoreFilePages, PagesSystemsAndTheirObjectsComeBackAndWriteTheSameBytes)
{
    ScoreDocument* document = MakeTwoPageScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Section(document);
    // The second page was linked in by hand and the test set no page count, yet the settings must
    // say 2 once the section is written.
    EXPECT_EQ(document->settings.pageCount, 2);
    EXPECT_EQ(Verify(bytes), 0);

    ScoreDocument* loaded = nullptr;
    ASSERT_EQ(Load(bytes, kCurrentFileVersion, &loaded), 0);
    EXPECT_EQ(loaded->settings.pageCount, 2);
    // PageAt counts from 0, so 1 is the second page.
    ScorePage* second = PageAt(loaded, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(second->previous, &loaded->firstPage);
    EXPECT_EQ(second->pageIndex, 1);
    EXPECT_EQ(second->pageNumber, 7);
    EXPECT_EQ(second->margin.rect.right, 9000);
    EXPECT_EQ(CountSystems(&loaded->firstPage), 2);
    const std::vector<ScoreSystem*> systems = Systems(second);
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(second->systemCount, 2);
    EXPECT_EQ(systems[1]->firstMeasure, 7);
    EXPECT_EQ(systems[1]->page, second);
    EXPECT_TRUE(systems[1]->IsStaffHidden(2));
    // Compared with the source document and not with a fixed number, as the distance was set when
    // the system was constructed.
    EXPECT_EQ(systems[1]->staffOffsets[2], Systems(PageAt(document, 1))[1]->staffOffsets[2]);

    ScoreObject* text = second->FirstAttached();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->typeId, ObjectType::TextLine);
    EXPECT_STREQ(static_cast<TextBearingObject*>(text)->text, "Sonata");
    // The text must belong to the loaded page, and its owner kind must be that of a page, not of a
    // staff measure.
    EXPECT_EQ(OwnerOf(text), second);
    EXPECT_EQ(text->OwnerKind(), OwnerKindOf::Page);
    ScoreObject* line = loaded->leftMasterPage.FirstAttached();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(static_cast<LineObject*>(line)->dx, 5000);
    EXPECT_EQ(loaded->leftMasterPage.pageNumber, ScorePage::kLeftMasterIndex);
    EXPECT_EQ(loaded->rightMasterPage.margin.margins[0], 0x0175);

    // Equal bytes also cover what is not checked one by one above, such as the line's width and
    // the systems' vertical positions.
    EXPECT_EQ(Section(loaded), bytes);
}

TEST_F(ScoreFilePages, EveryStepCutGivesItsNumber)
{
    ScoreDocument* document = MakeTwoPageScore();
    ASSERT_NE(document, nullptr);
    // Masters holding only their margin frames keep the offsets simple.
    document->leftMasterPage.pageObjects.next = nullptr;
    document->rightMasterPage.pageObjects.next = nullptr;
    const std::vector<std::uint8_t> bytes = Section(document);
    // A master takes its sixteen-byte record, two bytes of object count, two of frame word and the
    // margin record. It has no systems in between, unlike a music page.
    const std::size_t master = 16 + 2 + 2 + kPageMarginRecordSize;
    const std::size_t first = 4 + 2 + 2 * master;
    const std::size_t system = first + kPageRecordSize;
    // Three bytes for each staff: two for its distance and one for its flags.
    const std::size_t systemSize = kSystemRecordSize + 3 * kStaves;
    // Page 1 has two systems, so its object count comes right after both of them.
    const std::size_t objects = system + 2 * systemSize;
    struct Case
    {
        const char* name;
        std::size_t cut;
        int read;
        int verify;
    };
    using namespace ScorePageError;
    // Offset 6 is the first byte after the tag and the page count. Most cuts fall one byte before
    // a field ends: 6 + 15 lacks the last byte of a master's record and 6 + 17 has half its object
    // count. The distance cut keeps the first staff's distance and one byte of the second.
    const Case cases[] = {
        {"tag", 3, ReadTag, VerifyReadTag},
        {"page count", 5, ReadCount, VerifyCount},
        {"master record", 6 + 15, ReadRecord, VerifyRecord},
        {"master's object count", 6 + 17, ReadObjectCount, VerifyObjectCount},
        {"master's margin frame", 6 + 18 + 9, ReadObjects, VerifyObjects},
        {"page record", first + 15, ReadRecord, VerifyRecord},
        {"system record", system + 15, ReadSystem, VerifySystem},
        {"system distances", system + kSystemRecordSize + 3, ReadSystemDistance,
         VerifySystemDistances},
        {"system flags", system + systemSize - 1, ReadSystemFlags, VerifySystemFlags},
        {"page's object count", objects + 1, ReadObjectCount, VerifyObjectCount},
        {"page's objects", objects + 2 + 2 + kPageMarginRecordSize - 1, ReadObjects, VerifyObjects},
        {"the last page's text", bytes.size() - 1, ReadObjects, VerifyObjects},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + c.cut);
        ScoreDocument* loaded = nullptr;
        EXPECT_EQ(Load(cut, kCurrentFileVersion, &loaded), c.read);
        Close(loaded);
        // The verifier must stop at the same step as the reader but reports it with a number of
        // its own.
        EXPECT_EQ(Verify(cut), c.verify);
    }
    // The section keeps its full length here, so a wrong tag is told apart from one that could not
    // be read.
    std::vector<std::uint8_t> wrong = bytes;
    wrong[0] = 'X';
    ScoreDocument* loaded = nullptr;
    EXPECT_EQ(Load(wrong, kCurrentFileVersion, &loaded), WrongTag);
    EXPECT_EQ(Verify(wrong), VerifyWrongTag);
}

TEST_F(ScoreFilePages, AbsurdValuesAreRefused)
{
    using namespace ScorePageError;
    struct Case
    {
        const char* name;
        Bytes bytes;
        int error;
    };
    // The file ends after the masters in the first case, so reading fails at the first page record
    // however many pages are announced. A page holds at most 24 systems, so 25 is the first count
    // refused. 0xFFFF is -1 as a signed count, and 0x0500 gives the frame owner code 5.
    Case cases[] = {
        {"a page count far beyond the file", Bytes().Tag("PAGE").U16(65535).Masters(), ReadRecord},
        {"more systems than a page holds", Bytes().Tag("PAGE").U16(1).Masters().Page(1, 4, 25, 1),
         TooManySystems},
        {"a negative object count", Bytes().Tag("PAGE").U16(0).Page(0, 0, 0, -2).U16(0xFFFF),
         ReadObjectCount},
        {"a frame of an unknown owner",
         Bytes().Tag("PAGE").U16(0).Page(0, 0, 0, -2).U16(1).U16(0x0500 | 33), ReadObjects},
        {"pages carrying the measure count far beyond the file's", ManyFullPages(3),
         RaiseMeasureCount},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreDocument* loaded = nullptr;
        EXPECT_EQ(Load(c.bytes.data, kCurrentFileVersion, &loaded), c.error);
        // The first page alone asks for 576 measures and the second for 1152. The bound of 8 + 576
        // = 584 shows that the score was not stretched for the later pages before the error.
        EXPECT_LE(loaded->measureCount, 8 + 24 * 24);
        Close(loaded);
    }
}

TEST_F(ScoreFilePages, OlderFilesNumberPagesAndJoinMeasureRuns)
{
    // Page 1 stored with number 0, page 2 with 9; page 2's second system
    // starts late and runs 30 measures.
    auto build = [](int version)
    {
        Bytes section;
        // Comes before Masters, since the masters' margin frames must have the short form too.
        section.oldMargins = version < 9;
        section.Tag("PAGE").U16(2).Masters();
        // The vertical position is 30820. It comes back as 30848 in later versions, while version
        // 2 takes off 30720 first, so that the remaining 100 becomes 128.
        section.Page(1, 4, 1, 0).System(1, 4, 0, 30720 + 100).MarginOnly();
        section.Page(9, 12, 2, 9).System(5, 6).System(20, 49).MarginOnly();
        return section;
    };
    struct Case
    {
        const char* name;
        int version;
        int secondNumber;
        std::int32_t firstY;
    };
    // Page 2 stores number 9, which counts at version 41; at 19 and below the page is numbered by
    // its place and becomes 2. Page 1 stores 0 and must come out as 1 in each case.
    const Case cases[] = {
        {"current", 41, 9, 30720 + 128},
        {"stored numbers ignored", 19, 2, 30720 + 128},
        {"systems offset, short margin frames", 2, 2, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreDocument* loaded = nullptr;
        ASSERT_EQ(Load(build(c.version).data, c.version, &loaded, 4), 0);
        EXPECT_EQ(loaded->firstPage.pageNumber, 1);
        EXPECT_EQ(loaded->leftMasterPage.pageNumber, -2);
        ScorePage* second = PageAt(loaded, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->pageNumber, c.secondNumber);
        EXPECT_EQ(Systems(&loaded->firstPage)[0]->y, c.firstY);
        const std::vector<ScoreSystem*> systems = Systems(second);
        ASSERT_EQ(systems.size(), 2u);
        // The page record says 9 to 12, but the range is taken from the systems, which continue
        // from page 1's last measure.
        EXPECT_EQ(second->firstMeasure, 5);
        EXPECT_EQ(systems[1]->firstMeasure, 7);
        // The stored run of 20 to 49 is moved up to follow measure 6 and cut from 30 measures to
        // 24, giving 7 to 30.
        EXPECT_EQ(systems[1]->lastMeasure, 7 + 24 - 1);
        EXPECT_EQ(second->lastMeasure, 30);
        // The score was made with four measures, so it had to grow to hold the last system.
        EXPECT_EQ(loaded->measureCount, 30);
        Close(loaded);
    }
}

TEST_F(ScoreFilePages, APageWithoutSystemsHoldsTheEmptyRunWhereItStands)
{
    // A text page between two music pages and one at the end, stored with
    // ranges far below the score's; paginating to the end then adds no page.
    Bytes section;
    section.Tag("PAGE").U16(4).Masters();
    section.Page(1, 4, 1, 1).System(1, 4).MarginOnly();
    section.Page(-16000, -15998, 0, 2).MarginOnly();
    section.Page(5, 8, 1, 3).System(5, 8).MarginOnly();
    section.Page(-16000, -15998, 0, 4).MarginOnly();
    ScoreDocument* loaded = nullptr;
    ASSERT_EQ(Load(section.data, kCurrentFileVersion, &loaded), 0);
    // An empty run has its last measure one below its first. The page after measure 4 gets 5 to 4
    // and the page after measure 8 gets 9 to 8, so neither claims a measure that its neighbours
    // hold.
    const int expected[][2] = {{1, 4}, {5, 4}, {5, 8}, {9, 8}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        ScorePage* page = PageAt(loaded, i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->firstMeasure, expected[i][0]);
        EXPECT_EQ(page->lastMeasure, expected[i][1]);
    }
    // The final page has no music, so this checks that its range tells the layout that measure 8
    // has been placed.
    PaginateToEnd(loaded, nullptr);
    EXPECT_EQ(loaded->settings.pageCount, 4);
    EXPECT_EQ(PageAt(loaded, 4), nullptr);
    Close(loaded);
}

TEST_F(ScoreFilePages, APageRecordStartingFontEndsTheList)
{
    Bytes section;
    // Three pages are announced but just one follows, so the list has to end on the tag and not on
    // the count.
    section.Tag("PAGE").U16(3).Masters();
    section.Page(1, 4, 1, 1).System(1, 4).MarginOnly();
    // The tag and six words make sixteen bytes, the length of a page record, so the reader can
    // take it in as one before noticing the tag.
    section.Tag("FONT").U16(0).U16(0).U16(0).U16(0).U16(0).U16(0);
    section.U16(1).U16(0).U16(0);

    ScoreDocument* loaded = MakeScore();
    ASSERT_NE(loaded, nullptr);
    ScoreFileReader in(section.data.data(), section.data.size());
    bool endedEarly = false;
    // With the flag passed, the caller is told that the list stopped early, and the page count
    // drops from 3 to the one page read.
    ASSERT_EQ(ReadPageSection(&in, loaded, 41, &endedEarly), 0);
    EXPECT_TRUE(endedEarly);
    EXPECT_EQ(loaded->settings.pageCount, 1);
    EXPECT_EQ(loaded->firstPage.next, nullptr);

    ScoreDocument* other = MakeScore();
    ASSERT_NE(other, nullptr);
    ScoreFileReader all(section.data.data(), section.data.size());
    ASSERT_EQ(ReadPageSection(&all, other, 41), 0);
    // Nothing after the pages is read: the rest of the file is passed.
    EXPECT_TRUE(all.AtEnd());
}

TEST_F(ScoreFilePages, AnEmptyPageCountKeepsTheDocumentsPages)
{
    ScoreDocument* loaded = nullptr;
    Bytes section;
    // The masters follow even a page count of zero. They are read, while the pages the document
    // made for itself are left alone.
    section.Tag("PAGE").U16(0).Masters();
    ASSERT_EQ(Load(section.data, 41, &loaded), 0);
    EXPECT_EQ(CountSystems(&loaded->firstPage), 2);
    EXPECT_EQ(loaded->leftMasterPage.margin.margins[0], 0x0150);
    EXPECT_EQ(loaded->leftMasterPage.margin.rect.bottom, 40);
}

TEST_F(ScoreFilePages, TheWholeChainKeepsPageSystemsAtTheFrontsDistanceShift)
{
    ScoreDocument* document = MakeTwoPageScore();
    ASSERT_NE(document, nullptr);
    // Distances of the view's system need one shift; the page systems'
    // are even, so that the shift loses nothing.
    ScoreSystem* view = ConstructSystem(AllocSystem(document), document, &document->firstPage);
    ASSERT_NE(view, nullptr);
    // Distances are stored in 16 bits, whose largest value is 65535. One shift turns 70000 into
    // 35000 and 66000 into 33000; both fit, and both double back exactly.
    view->staffOffsets[2] = 70000;
    for (ScoreSystem* system : Systems(PageAt(document, 1)))
        system->staffOffsets[2] = 66000;
    ASSERT_EQ(StaffDistanceShift(*view, kStaves), 1);
    auto* tempo = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::TempoMark));
    ASSERT_NE(tempo, nullptr);
    tempo->fontSlot = kTextSlot;
    tempo->language = 0x0409;
    // Staff 2 and measure 3 are away from the start of the section, so the mark lands in the right
    // place only if the empty measures before it are read at their proper length.
    document->StaffAt(2)->MeasureAt(3)->Attach(tempo);

    // Writes the parts in file order and reports where the front ends, which is where the measure
    // section begins.
    auto write = [](ScoreDocument* from, const ScoreSystem& system, std::size_t* front)
    {
        ScoreFileWriter out;
        EXPECT_EQ(WriteScoreFront(&out, from, system), 0);
        *front = out.bytes.size();
        EXPECT_EQ(WriteMeasureSection(&out, from), 0);
        EXPECT_EQ(WritePageSection(&out, from), 0);
        return out.bytes;
    };
    std::size_t front = 0;
    const std::vector<std::uint8_t> bytes = write(document, *view, &front);

    // The section verifiers expect to start at the measure section, so the front is skipped. One
    // reader serves both calls: the second relies on the first having stopped exactly at the page
    // tag.
    ScoreFileReader walk(bytes.data() + front, bytes.size() - front);
    ASSERT_EQ(VerifyMeasureSection(&walk, kStaves, 8), 0);
    ASSERT_EQ(VerifyPageSection(&walk, kStaves, 8), 0);
    EXPECT_TRUE(walk.AtEnd());

    ScoreFileReader in(bytes.data(), bytes.size());
    ScoreLeadIn leadIn;
    // The lead-in and header are read before there is a document, since Make needs the settings
    // they supply. The front, the measures and the pages then continue on the same reader, and
    // none of these steps can change places.
    DocumentSettings settings = DocumentSettings::NewBlock();
    ASSERT_TRUE(ReadLeadIn(&in, &leadIn));
    ASSERT_TRUE(ReadHeader(&in, leadIn, DocumentSettings::NewBlock(), &settings));
    // The shift was found from the view's system and travels in the header, so it is known before
    // the distances of the page systems are read.
    EXPECT_EQ(settings.staffDistanceShift, 1);
    ScoreDocument* loaded = Make(settings);
    ASSERT_NE(loaded, nullptr);
    // The loaded document needs the same font in the slot that the tempo mark and the texts refer
    // to. The structure is copied by value here, so the new document does not depend on the old
    // one's table.
    win::LOGFONTA font = *DocumentFontLogFont(document, kQuickFontTable, kTextSlot);
    ASSERT_EQ(SetDocumentFontLogFont(loaded, kQuickFontTable, kTextSlot, &font), 1);
    ScoreSystem* loadedView = ConstructSystem(AllocSystem(loaded), loaded, &loaded->firstPage);
    ASSERT_NE(loadedView, nullptr);
    ASSERT_EQ(ReadScoreFront(&in, loaded, leadIn, "Tremola", loadedView, nullptr), 0);
    ASSERT_EQ(ReadMeasureSection(&in, loaded, leadIn.version), 0);
    ASSERT_EQ(ReadPageSection(&in, loaded, leadIn.version), 0);
    EXPECT_TRUE(in.AtEnd());

    // Both distances must come back at full size, which also shows that the page section used the
    // shift from the front.
    EXPECT_EQ(loadedView->staffOffsets[2], 70000);
    EXPECT_EQ(Systems(PageAt(loaded, 1))[0]->staffOffsets[2], 66000);
    ScoreObject* attached = loaded->StaffAt(2)->MeasureAt(3)->FirstAttached();
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->typeId, ObjectType::TempoMark);
    std::size_t frontAgain = 0;
    // The loaded view's system has to be passed in, because the front is written from it and the
    // shift is worked out again. Equal bytes therefore cover the front as well as both sections.
    EXPECT_EQ(write(loaded, *loadedView, &frontAgain), bytes);
}

} // namespace score_file_pages_test
