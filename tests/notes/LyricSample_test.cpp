// The sample's verse, and lyrics through the score file: saved, loaded and
// saved again byte for byte, on two lines.
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/Fonts.h"
#include "render/MusicFonts.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace lyric_sample_test
{

namespace
{

const std::string kVerseSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

// Saves the view's score into memory and returns the bytes. A failed write is reported without
// ending the test, so the caller still receives whatever was written.
std::vector<std::uint8_t> WrittenScore(ScoreView* view)
{
    ScoreFileWriter out;
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

// One syllable in the form the tests compare; lowest tells whether it hangs on the last note of
// its chord.
struct Sung
{
    std::string text;
    int line;
    bool lowest;
};

// The syllables of the staff's measure, chord by chord in voice 0.
std::vector<Sung> SyllablesOf(ScoreDocument* document, int staff, int measure)
{
    // The walk goes from chord to note to attached object, so the syllables come out in the order
    // of the music. It ends at the first object that is neither note nor rest, and a missing
    // measure gives an empty list.
    std::vector<Sung> out;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr; IsNoteOrRest(chord);
         chord = NextAfterChord(chord))
        for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
            for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                if (o->typeId == ObjectType::Lyric)
                {
                    auto* lyric = static_cast<LyricObject*>(o);
                    // A null text is replaced by an empty one, because a std::string must not be
                    // built from a null pointer.
                    out.push_back({lyric->text ? lyric->text : "", lyric->Line(), n == LastChordNote(n)});
                }
    return out;
}

class LyricSample : public ::testing::Test
{
  protected:
    // The fonts are set up before the score is opened. A failed assertion leaves SetUp early with
    // view still null, which is why TearDown checks it.
    void SetUp() override
    {
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        // Each test opens a copy named after itself, so the sample in the source tree is not the
        // file being opened and two tests do not share one copy.
        const std::string copy = ::testing::TempDir() + "velmora_lyrics_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vl";
        // Overwriting lets a copy left by an earlier run be replaced instead of failing the test.
        std::filesystem::copy_file(kVerseSample, copy, std::filesystem::copy_options::overwrite_existing);
        view = OpenFileByName(copy.c_str());
        ASSERT_NE(view, nullptr);
        document = view->document;
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion, so views listed here are closed even when a
        // test stops halfway.
        for (ScoreView* v : others)
            CloseViewWindow(v);
        if (view)
            CloseViewWindow(view);
    }

    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    // Views a test opens besides the main one; putting a view here leaves its closing to TearDown.
    std::vector<ScoreView*> others;
};

// The verse under the upper staff's first two measures: one syllable on
// the lowest note of each chord, on line 0, as lyric entry makes them.
TEST_F(LyricSample, TheSampleSingsItsVerse)
{
    std::vector<std::string> texts;
    for (int measure : {1, 2})
        for (const Sung& s : SyllablesOf(document, 1, measure))
        {
            texts.push_back(s.text);
            EXPECT_EQ(s.line, 0) << s.text;
            EXPECT_TRUE(s.lowest) << s.text;
        }
    // Commas and hyphens belong to the stored text, so "mer-" and "ry" are two syllables.
    EXPECT_EQ(texts, (std::vector<std::string>{"Fa", "la", "la", "la", "sing,", "mer-", "ry", "spring"}));
    EXPECT_TRUE(SyllablesOf(document, 2, 1).empty());
    EXPECT_GT(document->settings.lyricOffsets[0], 0) << "the line clears the staff";
}

// Syllables on two lines (the verse on line 0, another on line 3 with a
// line nibble kept as written) survive save, load and save unchanged.
TEST_F(LyricSample, SyllablesOnTwoLinesSaveLoadAndSaveAgainIdentically)
{
    StaffMeasure* cell = StaffMeasureAt(document, 1, 3);
    ASSERT_NE(cell, nullptr);
    int added = 0;
    // Stops after three syllables or at the end of the voice; rests are passed over and do not
    // count.
    for (ScoreObject* chord = cell->FirstInVoice(0); IsNoteOrRest(chord) && added < 3;
         chord = NextAfterChord(chord))
    {
        if (chord->typeId != ObjectType::Note)
            continue;
        auto* lyric = static_cast<LyricObject*>(document->CreateObject(ObjectType::Lyric));
        ASSERT_NE(lyric, nullptr);
        lyric->SetLine(3);
        lyric->anchor.dx = static_cast<std::int16_t>(NoteHeadHalfWidth(document));
        // Gives the syllables the offsets 0, -20 and -40, so that they differ in more than their
        // words.
        lyric->anchor.dy = static_cast<std::int16_t>(-20 * added);
        const char* words[] = {"ver-", "se", "three__"};
        ASSERT_GT(lyric->SetText(document, words[added]), 0);
        // Hangs the syllable on the chord's last note, the place where the sample's own verse has
        // its syllables.
        ASSERT_EQ(InsertUniqueMark(LastChordNote(chord), document, lyric), 1);
        ++added;
    }
    // With fewer than three chords in the measure the comparisons below would not mean what they
    // say, so the test ends here.
    ASSERT_EQ(added, 3);
    const std::vector<std::uint8_t> first = WrittenScore(view);
    ASSERT_FALSE(first.empty());
    int error = 0;
    int version = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "lyrics copy", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    // Handed over before the next checks, since one of them could end the test with the view still
    // open.
    others.push_back(back);
    const std::vector<std::uint8_t> again = WrittenScore(back);
    // Equal bytes show that loading kept what the first save wrote. Something missing from that
    // first save would go unnoticed here, so the syllables are also read back from the loaded
    // score.
    EXPECT_EQ(again, first);
    const std::vector<Sung> verse = SyllablesOf(back->document, 1, 1);
    ASSERT_FALSE(verse.empty());
    EXPECT_EQ(verse[0].text, "Fa");
    std::vector<std::string> third;
    for (const Sung& s : SyllablesOf(back->document, 1, 3))
        if (s.line == 3)
            third.push_back(s.text);
    EXPECT_EQ(third, (std::vector<std::string>{"ver-", "se", "three__"}));
    // The offset of the second line of lyrics is a setting of the document, not of its syllables,
    // so it is compared separately.
    EXPECT_EQ(back->document->settings.lyricOffsets[3], document->settings.lyricOffsets[3]);
}

} // namespace

} // namespace lyric_sample_test
