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
#include "notes/NoteServices.h"
#include "render/HorizontalLayout.h"
#include "view/ViewLocation.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

int NotesInVoice(ScoreDocument* document, int staff, int measure)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
    int count = 0;
    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
        count += dynamic_cast<NoteObject*>(o) != nullptr;
    return count;
}

TEST(SampleScore, OpensWithItsStavesMeasuresAndNotes)
{
    const std::string sample = SampleCopy();
    ScoreView* view = OpenFileByName(sample.c_str());
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->settings.staffCount, 2);
    EXPECT_EQ(document->settings.measureCount, 8);
    for (int measure = 1; measure <= 8; ++measure)
    {
        SCOPED_TRACE(measure);
        EXPECT_EQ(NotesInVoice(document, 1, measure), 4);
        EXPECT_EQ(NotesInVoice(document, 2, measure), 2);
        // C major: the key index without accidentals.
        for (int staff = 1; staff <= 2; ++staff)
            EXPECT_EQ(StaffMeasureAt(document, staff, measure)->Key(), 7);
    }
    CloseViewWindow(view);
    EXPECT_EQ(VerifyScoreFilePath(kSample, 2, 8), 0);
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
    EXPECT_EQ(systems, 2);
    CloseViewWindow(view);
}

} // namespace
