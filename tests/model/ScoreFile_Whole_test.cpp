// The whole score file: a new score written, verified, read back and
// written again unchanged; a file cut at a section stops with that
// section's number.
#include "model/MeasureCount.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreVerify.h"
#include "model/TextBearingObject.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "tests/model/ScoreFile_WholeFixture.h"

#include <algorithm>
#include <cstring>

namespace
{
std::vector<std::uint8_t> Written(ScoreView* view)
{
    ScoreFileWriter out;
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

// Where the first tag after `from` starts, or npos.
std::size_t TagAt(const std::vector<std::uint8_t>& bytes, const char* tag, std::size_t from = 0)
{
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                tag, tag + 4);
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

class WholeScoreFile : public ScoreFileFolder
{
};
} // namespace

TEST_F(WholeScoreFile, NewScoreSavedLoadedAndSavedAgainIsByteIdentical)
{
    ScoreView* made = NewScoreWith(3, 4);
    ASSERT_NE(made, nullptr);
    made->ownSystem.staffOffsets[2] = 900;
    const std::string path = Path("Trio.vl");
    ASSERT_TRUE(SaveAt(made, path));
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(VerifyScoreFile(first.data(), first.size(), 3, 4), 0);
    EXPECT_EQ(Written(made), first) << "the save wrote what the writer writes";

    // The saved score is open in its view: opening it again makes no other.
    const int views = ViewCount();
    EXPECT_EQ(OpenFileByName(path.c_str()), nullptr);
    EXPECT_EQ(ViewCount(), views);
    int error = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Trio copy", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(version, 41);
    ScoreDocument* loaded = back->document;
    EXPECT_EQ(loaded->staffCount, 3);
    EXPECT_EQ(loaded->measureCount, 4);
    EXPECT_EQ(back->ownSystem.staffOffsets[2], 900);
    const StaffMeasure* cell = StaffMeasureAt(loaded, 2, 3);
    ASSERT_NE(cell, nullptr);
    int notes = 0;
    for (ScoreObject* o = cell->voices[0] ? cell->voices[0]->next : nullptr; o; o = o->next)
        ++notes;
    EXPECT_EQ(notes, 4);
    EXPECT_EQ(Written(back), first);
}

TEST_F(WholeScoreFile, ACutFileStopsWithTheNumberOfItsSection)
{
    ScoreView* made = NewScoreWith(2, 3);
    ASSERT_NE(made, nullptr);
    const std::vector<std::uint8_t> good = Written(made);
    struct Case
    {
        const char* tag;
        int loadError;
        int wrongTagError;
        int verifyError;
    };
    const Case cases[] = {
        {"STIK", 2602, 2605, 3667},
        {"MUSE", 2646, 2648, 3695},
        {"PAGE", 2684, 2686, 3776},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        const std::size_t at = TagAt(good, c.tag);
        ASSERT_NE(at, std::string::npos);
        for (std::size_t keep : {at, at + 2})
        {
            const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
            int error = 0;
            EXPECT_EQ(LoadScoreBytes(cut.data(), cut.size(), nullptr, &error), nullptr);
            EXPECT_EQ(error, c.loadError);
            EXPECT_EQ(VerifyScoreFile(cut.data(), cut.size(), 2, 3), c.verifyError);
        }
        std::vector<std::uint8_t> wrong = good;
        wrong[at] = 'X';
        int error = 0;
        EXPECT_EQ(LoadScoreBytes(wrong.data(), wrong.size(), nullptr, &error), nullptr);
        EXPECT_EQ(error, c.wrongTagError);
    }
    // The front: the header and the face table.
    int error = 0;
    EXPECT_EQ(LoadScoreBytes(good.data(), 100, nullptr, &error), nullptr);
    EXPECT_EQ(error, ScoreLoadError::Header);
    EXPECT_EQ(VerifyScoreFile(good.data(), 100, 2, 3), 3609);
    EXPECT_EQ(VerifyScoreFile(good.data(), good.size(), 2, 4), ScoreVerifyError::MeasureCount)
        << "the document's counts, not the file's";
}

TEST_F(WholeScoreFile, LyricLinesOfAnEarlierLoadDoNotCarryOver)
{
    ScoreView* made = NewScoreWith(1, 2, false);
    ASSERT_NE(made, nullptr);
    for (int i = 0; i < 8; ++i)
        made->document->settings.lyricOffsets[i] = static_cast<std::int16_t>(100 * (i + 1));
    const std::vector<std::uint8_t> bytes = Written(made);
    // As a previous load with lyrics leaves it.
    gLyricLineUsed[3] = 2;
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
    ASSERT_NE(back, nullptr) << error;
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->document->settings.lyricOffsets[i], 0);
    }
    EXPECT_EQ(gLyricLineUsed[3], 0u);
    CloseViewWindow(back);
}

TEST_F(WholeScoreFile, ADamagedTimeSignatureLoadsWithTheDefaultLength)
{
    ScoreView* made = NewScoreWith(1, 2, false);
    ASSERT_NE(made, nullptr);
    // Any byte may stand where the shift belongs.
    StaffMeasureAt(made->document, 1, 2)->beatShift = 200;
    const std::vector<std::uint8_t> bytes = Written(made);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(ColumnAt(back->document, 2)->TimeSignatureLength(), MeasureColumn::kDefaultLength);
    CloseViewWindow(back);
}

// A score is laid out as it is read: every system of every page has its
// measures placed left to right, none left at the origin.
TEST_F(WholeScoreFile, ALoadedScoreIsLaidOutOnEveryPage)
{
    ScoreView* made = NewScoreWith(2, 3);
    ASSERT_NE(made, nullptr);
    const std::vector<std::uint8_t> bytes = Written(made);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "laid out", &error);
    ASSERT_NE(back, nullptr) << error;
    int systems = 0;
    for (ScoreObject* p = &back->document->firstPage; p; p = p->next)
        for (ScoreObject* o = static_cast<ScorePage*>(p)->firstSystem; o; o = o->next, ++systems)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            int previous = -1;
            for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
            {
                SCOPED_TRACE(m);
                const MeasureXRecord* record = MeasureXRecordOfMeasure(back, system, m);
                ASSERT_NE(record, nullptr);
                EXPECT_GT(record->contentX, record->startX);
                EXPECT_GT(record->startX, previous);
                previous = record->startX;
            }
        }
    EXPECT_GT(systems, 0);
    CloseViewWindow(back);
}
