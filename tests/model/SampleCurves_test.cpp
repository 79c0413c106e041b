// The sample's slur and tie as a user meets them: on its first page, in the
// saved file and after loading it again, and a slur that grew over many
// measures.
#include "model/FileIO.h"
#include "model/MeasureOps.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileTrailerIds.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreVerify.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieObject.h"
#include "notes/TimedObject.h"
#include "notes/TupletObject.h"
#include "model/RecordBytes.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "tests/model/PoolBytes.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

// Each test opens its own copy: the sample is locked while open.
std::string SampleCopy()
{
    const std::string copy = ::testing::TempDir() + "velmora_curves_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".vl";
    std::filesystem::copy_file(kSample, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

std::vector<std::uint8_t> Written(ScoreView* view)
{
    ScoreFileWriter out;
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

TimedObject* FirstOfChord(ScoreDocument* document, int staff, int measure, int index)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr;
    for (int i = 0; chord && i < index; ++i)
        chord = NextAfterChord(chord);
    return IsNoteOrRest(chord) ? static_cast<TimedObject*>(chord) : nullptr;
}

SlurObject* SlurOn(ScoreObject* note)
{
    return static_cast<SlurObject*>(FindAttachedObject(note, ObjectType::Slur, 0));
}

class SampleCurves : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        view = OpenFileByName(SampleCopy().c_str());
        ASSERT_NE(view, nullptr);
        document = view->document;
    }
    void TearDown() override
    {
        for (ScoreView* v : others)
            CloseViewWindow(v);
        if (view)
        {
            CloseViewWindow(view);
        }
    }

    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    std::vector<ScoreView*> others;
};

TEST_F(SampleCurves, TheSampleHoldsItsSlurAndTie)
{
    TimedObject* first = FirstOfChord(document, 1, 1, 0);
    TimedObject* fourth = FirstOfChord(document, 1, 1, 3);
    ASSERT_TRUE(first && fourth);
    SlurObject* start = SlurOn(first);
    SlurObject* end = SlurOn(fourth);
    ASSERT_TRUE(start && end);
    EXPECT_FALSE(start->IsEndPart());
    EXPECT_TRUE(end->IsEndPart());
    EXPECT_NE(start->uid, 0) << "the ids came back from the file";
    EXPECT_EQ(start->uid, end->uid);

    TimedObject* tied = FirstOfChord(document, 1, 7, 5);
    ASSERT_NE(tied, nullptr);
    EXPECT_EQ(tied->staffPosition, -2);
    EXPECT_TRUE(tied->tieStarts);
    EXPECT_NE(FindAttachedObject(tied, ObjectType::Tie, 0), nullptr);
    bool ended = false;
    for (ScoreObject* n = FirstOfChord(document, 1, 8, 0); n; n = NextChordNote(n))
        ended = ended || (static_cast<TimedObject*>(n)->staffPosition == -2 &&
                          static_cast<TimedObject*>(n)->tieEnds);
    EXPECT_TRUE(ended);
}

// The second beat of measure 7 is a triplet of eighths under one square
// bracket "3", whose record is the text record, the bracket block and the
// point block.
TEST_F(SampleCurves, TheSampleHoldsItsTripletBracket)
{
    for (int chord = 1; chord <= 3; ++chord)
    {
        TimedObject* note = FirstOfChord(document, 1, 7, chord);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->tupletKind, 1);
        EXPECT_EQ(note->tupletNormal, 0) << "the standard 3:2";
        EXPECT_EQ(note->durationCode, 9);
    }
    TimedObject* first = FirstOfChord(document, 1, 7, 1);
    std::vector<TupletObject*> tuplets;
    for (ScoreObject* o = FirstAttachedObject(first); o; o = o->next)
        if (o->typeId == ObjectType::Tuplet)
            tuplets.push_back(static_cast<TupletObject*>(o));
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(tuplets[0]->Style(), TupletObject::kSquareBracket);
    EXPECT_STREQ(tuplets[0]->DisplayText(view), "3");
    ScoreFileWriter out;
    ScoreDocument* before = gRecordDocument;
    gRecordDocument = document;
    EXPECT_EQ(tuplets[0]->Write(&out), 64);
    gRecordDocument = before;
    EXPECT_EQ(out.bytes.size(), 64u);

    // Selected: the number's grip, then the bracket's head, four corners
    // and its middle handle.
    SetViewLocationInSystem(view, SystemOfMeasure(view, 7), 1, 7);
    SelectionGrip* head = tuplets[0]->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    SelectionGrip* grips[8] = {};
    EXPECT_EQ(CollectChainGrips(head, grips, 8), 7);
    ASSERT_NE(grips[6], nullptr);
    EXPECT_EQ(grips[6]->part, BracketLine::kMiddleHandle);
    EXPECT_EQ(grips[1]->point.x, grips[2]->point.x) << "the bracket's head and handle 1 at P0";
    EXPECT_EQ(grips[1]->point.y, grips[2]->point.y);
    EXPECT_LT(grips[3]->point.x, grips[4]->point.x) << "the main line runs left to right";
}

TEST_F(SampleCurves, SavedVerifiedLoadedAndSavedAgainIsByteIdentical)
{
    const std::vector<std::uint8_t> first = Written(view);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(VerifyScoreFile(first.data(), first.size(), 3, 17), 0);
    int error = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Prelude copy", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    others.push_back(back);
    const std::vector<std::uint8_t> again = Written(back);
    EXPECT_EQ(again.size(), first.size());
    EXPECT_EQ(FirstDifference(again, first), -1);
    SlurObject* slur = SlurOn(FirstOfChord(back->document, 1, 1, 0));
    ASSERT_NE(slur, nullptr);
    EXPECT_NE(slur->uid, 0);
}

// The page as the user sees it; VELMORA_UPDATE_GOLDEN=1 writes it anew.
TEST_F(SampleCurves, PageOneMatchesTheStoredImage)
{
    win::test::Image image;
    std::string error;
    ASSERT_TRUE(RenderPageImage(document, 1, 4, &image, &error)) << error;
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/view/sample_page1.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

// Painting reads the slur and the tie; it changes no byte of them or of
// the document.
TEST_F(SampleCurves, PaintingChangesNothing)
{
    SlurObject* slur = SlurOn(FirstOfChord(document, 1, 1, 0));
    auto* tie = static_cast<TieObject*>(
        FindAttachedObject(FirstOfChord(document, 1, 7, 5), ObjectType::Tie, 0));
    ASSERT_TRUE(slur && tie);
    const auto bytesOf = [](const void* object, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(object);
        return std::vector<std::uint8_t>(p, p + size);
    };
    const std::vector<std::uint8_t> slurBefore = bytesOf(slur, sizeof(SlurObject));
    const std::vector<std::uint8_t> tieBefore = bytesOf(tie, sizeof(TieObject));
    win::test::Image image;
    std::string error;
    const auto paint = [&]
    {
        for (int page = 1; page <= 2; ++page)
            ASSERT_TRUE(RenderPageImage(document, page, 3, &image, &error)) << error;
    };
    paint();
    EXPECT_EQ(bytesOf(slur, sizeof(SlurObject)), slurBefore);
    EXPECT_EQ(bytesOf(tie, sizeof(TieObject)), tieBefore);
    // The first paint lays the pages out; painting again changes no byte.
    const std::vector<std::uint8_t> pool = PoolBytes(*document->pool);
    paint();
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), pool), -1);
}

// Measures inserted under a slur take its end far beyond the system: the
// start still finds its end part, paints and is saved with its id.
TEST_F(SampleCurves, ASlurOverFortyMeasuresSurvivesPaintAndSave)
{
    TimedObject* start = FirstOfChord(document, 1, 2, 0);
    TimedObject* end = FirstOfChord(document, 1, 16, 0);
    ASSERT_TRUE(start && end);
    SlurObject* slur = InsertSlurBetween(view, start, end);
    ASSERT_NE(slur, nullptr);
    ASSERT_EQ(InsertMeasures(document, 3, 30), 1);
    PaginateToEnd(document, view);
    // The sample's 16 measures and its closing rest, 30 more.
    ASSERT_EQ(document->measureCount, 47);
    win::test::Image image;
    std::string error;
    for (int page = 1; page <= CountDocumentPages(document); ++page)
        ASSERT_TRUE(RenderPageImage(document, page, 2, &image, &error)) << error;
    SlurObject* endPart = SlurOn(FirstOfChord(document, 1, 46, 0));
    ASSERT_NE(endPart, nullptr);
    EXPECT_EQ(slur->FindPartner(view, 0), endPart);
    win::POINT points[6];
    EXPECT_EQ(slur->ComputePoints(view, points), 1);

    const std::vector<std::uint8_t> saved = Written(view);
    EXPECT_EQ(VerifyScoreFile(saved.data(), saved.size(), 3, 47), 0);
    int failure = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(saved.data(), saved.size(), "Longer", &failure, &version);
    ASSERT_NE(back, nullptr) << failure;
    others.push_back(back);
    SlurObject* loaded = SlurOn(FirstOfChord(back->document, 1, 2, 0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->uid, 0) << "not an orphan";
    SlurObject* loadedEnd = SlurOn(FirstOfChord(back->document, 1, 46, 0));
    ASSERT_NE(loadedEnd, nullptr);
    EXPECT_EQ(loadedEnd->uid, loaded->uid);
    EXPECT_EQ(loaded->FindPartner(back, 0), loadedEnd);
}

// A slur that ends on a rest keeps its pair through saving and loading:
// the rest's part is found by its voice, tick and place like a note's.
TEST_F(SampleCurves, ASlurEndingOnARestKeepsItsPair)
{
    TimedObject* note = FirstOfChord(document, 1, 1, 4);
    TimedObject* rest = FirstOfChord(document, 1, 1, 5);
    ASSERT_TRUE(note && rest);
    ASSERT_EQ(rest->typeId, ObjectType::Rest);
    ASSERT_NE(InsertSlurBetween(view, note, rest), nullptr);
    const std::vector<std::uint8_t> saved = Written(view);
    int error = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(saved.data(), saved.size(), "Rest", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    others.push_back(back);
    SlurObject* start = SlurOn(FirstOfChord(back->document, 1, 1, 4));
    SlurObject* end = SlurOn(FirstOfChord(back->document, 1, 1, 5));
    ASSERT_TRUE(start && end);
    EXPECT_NE(start->uid, 0);
    EXPECT_EQ(end->uid, start->uid);
    EXPECT_NE(end->uid, SlurOn(FirstOfChord(back->document, 1, 1, 0))->uid)
        << "each pair its own id";
    EXPECT_EQ(start->FindPartner(back, 0), end);
}

// The id section and the slur records are outside input: ids past the
// table and positions past the score load without a crash, the slur left
// without its pair.
TEST_F(SampleCurves, DamagedSlurRecordsLoadAsOrphans)
{
    const std::vector<std::uint8_t> good = Written(view);
    const char tag[] = "UIDS";
    const auto at = std::search(good.begin(), good.end(), tag, tag + 4);
    ASSERT_NE(at, good.end());
    const std::size_t uids = static_cast<std::size_t>(at - good.begin());
    const std::size_t firstRecord = uids + 4 + 4 + 4;
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        int error;
    };
    // An id past the ids the file handed out is a corrupt record: the load
    // stops with its number. Records naming places the score lacks load
    // as orphans.
    const Case cases[] = {
        {"id past the table", firstRecord + 21, 0xFF, UidsFileError::ReadRecord},
        {"record's staff past the score", firstRecord + 16, 0x7F, 0},
        {"record's measure past the score", firstRecord + 5, 0xF0, 0},
        {"record's voice above 3", firstRecord + 17, 0x09, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        int error = 0;
        int version = 0;
        ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "Damaged", &error, &version);
        if (c.error)
        {
            EXPECT_EQ(back, nullptr);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_NE(back, nullptr) << error;
        win::test::Image image;
        std::string failure;
        EXPECT_TRUE(RenderPageImage(back->document, 1, 2, &image, &failure)) << failure;
        CloseViewWindow(back);
    }
}

} // namespace
