// Measure ruler markers are never saved: a score holding an open marker
// saves without it, and a file naming one in a list is refused.
#include "model/FileIO.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ObjectList.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "text/ArrowMarkerObject.h"

#include <string>
#include <vector>

namespace
{

// Adds nothing to ScoreFileFolder, whose helpers make, save and read back the scores; it gives
// these tests a suite name of their own.
class MarkerScoreFile : public ScoreFileFolder
{
};

TEST_F(MarkerScoreFile, AScoreWithAnOpenMarkerSavesWithoutIt)
{
    ScoreView* made = NewScoreWith(1, 2, false);
    ASSERT_NE(made, nullptr);
    ScoreDocument* document = made->document;
    const std::string plainPath = Path("Plain.vl");
    ASSERT_TRUE(SaveAt(made, plainPath));
    // The baseline, saved before the marker exists; the second save differs from it by the marker
    // alone.
    const std::vector<std::uint8_t> plain = Bytes(plainPath);

    StaffMeasure* cell = document->StaffAt(1)->MeasureAt(1);
    ASSERT_NE(cell, nullptr);
    ScoreObject* marker = document->CreateObject(ObjectType::ArrowMarker);
    ASSERT_NE(marker, nullptr);
    cell->Attach(marker);
    const std::string markedPath = Path("Marked.vl");
    ASSERT_TRUE(SaveAt(made, markedPath)) << "an open marker does not fail the save";
    const std::vector<std::uint8_t> marked = Bytes(markedPath);
    // An equal size shows that no record was added. The load below then checks that nothing in the
    // file brings a marker back.
    EXPECT_EQ(marked.size(), plain.size()) << "the marker leaves no record";
    int error = 0;
    ScoreView* back = LoadScoreBytes(marked.data(), marked.size(), "Marked copy", &error);
    ASSERT_NE(back, nullptr) << error;
    StaffMeasure* read = back->document->StaffAt(1)->MeasureAt(1);
    ASSERT_NE(read, nullptr);
    // The list starts with a head that is no object itself, so the walk begins at its next. A null
    // list means nothing is attached, which passes too.
    ObjectList* list = read->AttachedField();
    for (ScoreObject* o = list ? list->next : nullptr; o; o = o->next)
        EXPECT_NE(o->typeId, ObjectType::ArrowMarker);
}

} // namespace
