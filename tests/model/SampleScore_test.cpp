// The bundled sample score must go on opening as the file format moves on.
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreVerify.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "notes/NoteObject.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "render/MusicFonts.h"
#include "render/GlyphMetrics.h"
#include "view/PageImage.h"
#include "win/gdi_test.h"
#include "render/HorizontalLayout.h"
#include "view/ViewLocation.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sample_score_test
{

namespace
{

const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

// The sample is open in one process at a time (a named lock), and ctest
// runs the tests side by side: each test opens its own copy.
std::string SampleCopy()
{
    const std::string copy = ::testing::TempDir() + "velmora_sample_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".vl";
    std::filesystem::copy_file(kSample, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// What the sample shows a new user, counted over its chords.
struct Engraving
{
    int notes = 0;
    int rests = 0;
    int dotted = 0;
    int beamedChords = 0;
    int ledgerNotes = 0;
    int wrongStems = 0;
};

// Staff positions count steps from the bottom line, the middle line -4.
constexpr int kMiddleLine = -4;

Engraving CountEngraving(ScoreDocument* document)
{
    Engraving e;
    for (int staff = 1; staff <= document->staffCount; ++staff)
        for (int measure = 1; measure <= document->measureCount; ++measure)
        {
            StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
            for (ScoreObject* o = cell ? cell->FirstInVoice(0) : nullptr; o; o = o->next)
            {
                auto* t = static_cast<TimedObject*>(o);
                if (o->typeId == ObjectType::Rest)
                {
                    ++e.rests;
                    continue;
                }
                ++e.notes;
                e.dotted += t->dots != 0;
                e.ledgerNotes += t->staffPosition < -9 || t->staffPosition > 1;
                if (!t->stemOwner)
                    continue;
                e.beamedChords += t->nextInBeam || t->previousInBeam;
                // An unbeamed one-note chord with a stem: above the middle
                // line its stem points down, below it up.
                const bool single = !NextChordNote(o) && !t->nextInBeam && !t->previousInBeam;
                if (single && t->durationCode < 12 && t->staffPosition != kMiddleLine &&
                    t->stemUp != (t->staffPosition > kMiddleLine))
                    ++e.wrongStems;
            }
        }
    return e;
}

TEST(SampleScore, OpensAsAnEngravedKeyboardPieceOfTwoPages)
{
    const std::string sample = SampleCopy();
    ScoreView* view = OpenFileByName(sample.c_str());
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->settings.staffCount, 3);
    // The third staff as Band Percussion sets it: one line, the percussion
    // clef, percussion naming, every voice on channel 10 with key 38.
    const Staff* drums = document->StaffAt(3);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->LineCount(), 1);
    EXPECT_EQ(drums->flags & 1, 1);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(drums->timbres[v][Staff::kTimbreChannel], 9) << v;
        EXPECT_EQ(drums->timbres[v][Staff::kTimbrePatch], 38) << v;
        EXPECT_EQ(drums->voiceTimbres[v], 0) << v;
    }
    for (int measure = 1; measure <= 17; ++measure)
        EXPECT_EQ(StaffMeasureAt(document, 3, measure)->Clef(), 15) << measure;
    // Sixteen measures of music, then one multi-measure rest for four.
    EXPECT_EQ(document->settings.measureCount, 17);
    EXPECT_EQ(document->settings.pageCount, 2);
    EXPECT_EQ(ColumnAt(document, 17)->extraMeasures, 3);
    EXPECT_EQ(ColumnAt(document, 17)->displayedNumber, 17);
    for (int measure = 1; measure <= 17; ++measure)
        for (int staff = 1; staff <= 2; ++staff)
        {
            SCOPED_TRACE(testing::Message() << "staff " << staff << " measure " << measure);
            EXPECT_EQ(StaffMeasureAt(document, staff, measure)->Key(), 9) << "D major";
        }
    // A brace and barlines through both staves; a final barline.
    EXPECT_TRUE(document->StaffAt(1)->settingsA & 0x4000);
    EXPECT_TRUE(document->StaffAt(2)->settingsA & 0x2000);
    EXPECT_TRUE(document->StaffAt(1)->settingsB & 0x02);
    EXPECT_TRUE(document->StaffAt(2)->settingsB & 0x01);
    EXPECT_EQ(ColumnAt(document, 18)->barlineByte & 0x0F, 3);
    // The second system repeated twice more, a dotted barline after
    // measure 10.
    EXPECT_EQ(ColumnAt(document, 5)->barlineByte, 0x50) << "start repeat";
    EXPECT_EQ(ColumnAt(document, 9)->barlineByte, 0x06) << "end repeat";
    EXPECT_EQ(ColumnAt(document, 9)->repeatCount, 2);
    EXPECT_EQ(ColumnAt(document, 11)->barlineByte, 0x08) << "dotted";
    // Played a little slower, with its ornaments.
    EXPECT_EQ(document->settings.tempo, 96);
    EXPECT_TRUE(document->settings.playbackFlags2 & 0x02);

    const Engraving e = CountEngraving(document);
    EXPECT_GT(e.notes, 100);
    EXPECT_GE(e.rests, 5);
    EXPECT_GE(e.dotted, 5);
    EXPECT_GE(e.beamedChords, 20);
    EXPECT_GE(e.ledgerNotes, 5);
    EXPECT_EQ(e.wrongStems, 0) << "every chord is formatted";

    bool title = false;
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::TextLine)
            title = title || std::string(static_cast<TextBearingObject*>(o)->text) == "Prelude in D";
    EXPECT_TRUE(title);
    CloseViewWindow(view);
    EXPECT_EQ(VerifyScoreFilePath(kSample, 3, 17), 0);
}

// Both pages paint; the first shows its title above the music.
TEST(SampleScore, BothPagesPaintAndTheFirstShowsItsTitle)
{
    ASSERT_EQ(InstallMusicFonts(), 0);
    ASSERT_EQ(InitFonts(), 1);
    const std::string sample = SampleCopy();
    ScoreView* view = OpenFileByName(sample.c_str());
    ASSERT_NE(view, nullptr);
    win::test::Image pages[2];
    for (int page = 1; page <= 2; ++page)
    {
        SCOPED_TRACE(page);
        std::string error;
        ASSERT_TRUE(RenderPageImage(view->document, page, 3, &pages[page - 1], &error)) << error;
    }
    CloseViewWindow(view);
    // The rows with ink, top down.
    auto inkRows = [](const win::test::Image& image)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if ((image.At(x, y) & 0xFF) < 0x80)
                {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    const std::vector<int> first = inkRows(pages[0]);
    const std::vector<int> second = inkRows(pages[1]);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Both pages start their music at the same height: only the title
    // stands above it.
    EXPECT_LT(first.front() + 5, second.front()) << "page 1 starts with its title";
}

// The closing multi-measure rest as the user sees it on page 2;
// VELMORA_UPDATE_GOLDEN=1 writes it anew.
TEST(SampleScore, TheClosingRestMatchesTheStoredImage)
{
    ASSERT_EQ(InstallMusicFonts(), 0);
    ASSERT_EQ(InitFonts(), 1);
    const std::string sample = SampleCopy();
    ScoreView* view = OpenFileByName(sample.c_str());
    ASSERT_NE(view, nullptr);
    win::test::Image image;
    std::string error;
    const bool rendered = RenderPageImage(view->document, 2, 4, &image, &error);
    CloseViewWindow(view);
    ASSERT_TRUE(rendered) << error;
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/view/sample_page2.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

// With every system of the page laid out, a note is placed through its own
// system's measure positions, whichever system was laid out last.
TEST(SampleScore, NotesOfEverySystemStandInTheirOwnMeasures)
{
    const std::string sample = SampleCopy();
    ScoreView* view = OpenFileByName(sample.c_str());
    ASSERT_NE(view, nullptr);
    ScorePage* page = &view->document->firstPage;
    LayoutPageSystems(page, view);
    int systems = 0;
    for (ScoreObject* o = page->firstSystem; o; o = o->next, ++systems)
    {
        auto* system = static_cast<ScoreSystem*>(o);
        int previous = system->x;
        for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        {
            SCOPED_TRACE(m);
            SetViewLocationInSystem(view, system, 1, m);
            ScoreObject* first = StaffMeasureAt(view->document, 1, m)->VoiceList(0)->First();
            ASSERT_NE(first, nullptr);
            const int x = NoteX(first, view);
            EXPECT_GT(x, previous);
            previous = x;
        }
    }
    EXPECT_EQ(systems, 3);
    CloseViewWindow(view);
}

} // namespace

} // namespace sample_score_test
