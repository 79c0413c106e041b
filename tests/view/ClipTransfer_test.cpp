// The score clipboard as bytes for other instances: a copy read back pastes
// as the original does, and corrupt bytes change nothing.
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/NoteObject.h"
#include "tests/view/ViewFixture.h"
#include "view/ClipTransfer.h"
#include "view/NewScoreView.h"
#include "view/ScoreClipboard.h"
#include "view/MarqueeSelection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Fills the score clipboard with two measures and their notes, turns it into bytes with
// WriteClipData and feeds those or damaged bytes to ReadClipData. The first test empties the
// clipboard in between, so that whatever is pasted can have come only from the bytes. The second
// keeps the clipboard full and checks that each refused read leaves the same objects in place.
// Both rest on Make, and on the clipboard being global state that TearDown drops after each test.
class ClipTransferTest : public ViewFixture
{
  protected:
    void TearDown() override
    {
        // The clipboard outlives the fixture's score, so without this call the next test would
        // start with this one's copy. It goes before the base teardown, while the fixture still
        // stands.
        ForgetScoreClipboard();
        ViewFixture::TearDown();
    }

    void Make()
    {
        ASSERT_NE(MakeScore(2, 4, 3, 6), nullptr);
        view->layoutPage = &document->firstPage;
        view->location.page = view->layoutPage;
        view->visibleVoiceMask = ScoreView::kAllVoices;
        for (int m = 1; m <= 2; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, 1, m);
            auto* note = document->NewObject<NoteObject>();
            ASSERT_NE(note, nullptr);
            note->durationCode = 10;
            // The position equals the measure number, so a note read back from the clipboard tells
            // which measure it came from.
            note->staffPosition = note->otherStaffPosition = static_cast<std::int8_t>(m);
            InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
        }
        SetViewLocation(view, 1, 1);
        SelectionRange range;
        range.firstStaff = range.lastStaff = 1;
        range.firstMeasure = 1;
        range.lastMeasure = 2;
        ASSERT_TRUE(CopyMeasureRange(view, range));
        // The rectangle takes in the whole plane. Halving the limits keeps its width within an
        // int: 1073741823 - (-1073741824) = 2147483647, which is exactly INT_MAX.
        CopyNotesInRect(view, win::RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2});
        ASSERT_TRUE(NoteClipboardHasNotes());
    }

    int PastedNotes(int staff, int measure)
    {
        // Counts whatever objects the first voice holds, not just notes. A measure that does not
        // exist gives 0, the same as an empty one.
        int count = 0;
        if (StaffMeasure* cell = StaffMeasureAt(document, staff, measure))
            for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
                ++count;
        return count;
    }

    static void Put(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint8_t value)
    {
        // An offset past the end is ignored. The case would then keep its good bytes, be accepted,
        // and fail the test's EXPECT_FALSE.
        if (at < bytes->size())
            (*bytes)[at] = value;
    }
};

TEST_F(ClipTransferTest, ACopyReadBackPastesTheBlockAndTheNotes)
{
    Make();
    const std::vector<std::uint8_t> bytes = WriteClipData();
    ASSERT_FALSE(bytes.empty());
    // Only with the variable set are the good bytes also written to that folder; the test's
    // outcome does not depend on it.
    if (const char* dir = std::getenv("VELMORA_WRITE_CLIP_SEED"))
        std::ofstream(std::string(dir) + "/block_and_notes.clip", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    ForgetScoreClipboard();
    ASSERT_FALSE(ScoreClipboardHasSelection());

    ASSERT_TRUE(ReadClipData(bytes.data(), bytes.size()));
    ASSERT_TRUE(ScoreClipboardHasSelection());
    ASSERT_TRUE(NoteClipboardHasNotes());
    EXPECT_EQ(gClipboardSelection.lastMeasure, 2);
    ASSERT_NE(gNoteClipboard->first[0], nullptr);
    // Position 1 is the note Make put into measure 1, so the order of the notes survived too.
    EXPECT_EQ(gNoteClipboard->first[0]->note->staffPosition, 1);

    // The block of measures 1 and 2 goes to staff 2 from measure 4 on, so its notes must turn up
    // in measures 4 and 5.
    SetViewLocation(view, 2, 4);
    EXPECT_EQ(PasteSelection(document, view), 1);
    EXPECT_EQ(PastedNotes(2, 4), 1);
    EXPECT_EQ(PastedNotes(2, 5), 1);
}

TEST_F(ClipTransferTest, CorruptCopiesChangeNothing)
{
    Make();
    const std::vector<std::uint8_t> good = WriteClipData();
    // The cases below count back up to 36 bytes from the end; on a shorter copy that subtraction
    // could wrap round.
    ASSERT_GT(good.size(), 40u);
    // The tail: the last note (key, record), then three empty voices.
    // Offsets: magic 0-5, version 6-7, flags 8, staves 9, measures 10-11,
    // mask 12, score length 13-16, score from 17.
    struct Case
    {
        const char* defect;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Nine bytes are offsets 0 to 8, so the data stops just before the stave count.
    cases.push_back({"header only", {good.begin(), good.begin() + 9}});
    cases.push_back({"truncated score", {good.begin(), good.begin() + 60}});
    cases.push_back({"truncated notes", {good.begin(), good.end() - 3}});
    cases.push_back({"a byte too many", good});
    cases.back().bytes.push_back(0);
    // The first tuple sets the type of the whole list: text, int, char. A value such as 0xC8
    // therefore passes through a char, and the cast to uint8_t below brings it back as 200. Each
    // entry spoils one byte of an otherwise good copy.
    for (auto [defect, at, value] :
         {std::tuple{"wrong magic", 0, 'X'}, {"other version", 6, 9}, {"unknown flags", 8, 0x84},
          {"no content", 8, 0}, {"no staves", 9, 0}, {"more staves than the score", 9, 3},
          {"no measures", 10, 0}, {"score length past the end", 16, 0x7F},
          {"score length short", 13, 4}, {"key above 127", good.size() - 35, 0xC8},
          {"a chord without notes", good.size() - 36, 0}})
    {
        cases.push_back({defect, good});
        Put(&cases.back().bytes, static_cast<std::size_t>(at), static_cast<std::uint8_t>(value));
    }
    // The addresses are taken before the loop, so a read that swapped in a new copy before
    // refusing the bytes would show up as a changed pointer.
    const ScoreView* clipView = gClipboardView;
    const NoteClipStaff* notes = gNoteClipboard;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.defect);
        EXPECT_FALSE(ReadClipData(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(gClipboardView, clipView);
        EXPECT_EQ(gNoteClipboard, notes);
        if (const char* dir = std::getenv("VELMORA_WRITE_CLIP_SEED"))
            std::ofstream(std::string(dir) + "/" + c.defect, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes.data()),
                       static_cast<std::streamsize>(c.bytes.size()));
    }
}

} // namespace
