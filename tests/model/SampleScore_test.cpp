// The bundled sample score must go on opening as the file format moves on.
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreVerify.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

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
    ScoreView* view = OpenFileByName(kSample.c_str());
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
    }
    CloseViewWindow(view);
    EXPECT_EQ(VerifyScoreFilePath(kSample, 2, 8), 0);
}

} // namespace
