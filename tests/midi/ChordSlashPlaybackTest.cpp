// Chord-slash notes sound the chord of the chord symbol in force: their
// own, the nearest on their staff or the staves above, or the last of the
// previous measure.
#include "midi/SequencerFixture.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"
#include "text/TextServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

class ChordSlashTest : public SequencerFixture
{
  protected:
    void TearDown() override
    {
        FreeChordDefinitionTables();
        SequencerFixture::TearDown();
    }

    ChordSymbolObject* Chord(std::uint8_t root, std::uint8_t type, int tick)
    {
        auto* chord = static_cast<ChordSymbolObject*>(doc_->CreateObject(ObjectType::ChordSymbol));
        if (!chord)
            return nullptr;
        chord->rootLetter = root;
        chord->bassLetter = root;
        chord->chordType = type;
        chord->anchor.tick = static_cast<std::uint16_t>(tick);
        chord->showName = 1;
        chord->UpdateChordCode();
        return chord;
    }

    ChordSymbolObject* OnMeasure(int staff, int measure, std::uint8_t root, int tick)
    {
        ChordSymbolObject* chord = Chord(root, 0, tick);
        if (chord)
            StaffMeasureAt(doc_, staff, measure)->Attach(chord);
        return chord;
    }

    NoteObject* Slash(int staff, int measure, int tick, int code = 10)
    {
        NoteObject* note = Note(staff, measure, 0, tick, code, 0);
        if (note)
            note->noteheadKind = TimedObject::kBeatRepeatHead;
        return note;
    }

    std::vector<int> KeysAt(NoteObject* note, int staff, int measure)
    {
        int keys[8] = {};
        const int n = ChordKeysAtNote(note, view_, staff, measure, keys, 8);
        return std::vector<int>(keys, keys + std::max(n, 0));
    }
};

const std::vector<int> kSlashCMajor{48, 52, 55, 60, 64};
// G major on the built-in diagram 3.2.0.0.0.3.
const std::vector<int> kSlashGMajor{43, 47, 50, 55, 59, 67};
// A major on 0.0.2.2.2.0.
const std::vector<int> kSlashAMajor{40, 45, 52, 57, 61, 64};

TEST_F(ChordSlashTest, AChordSlashUnderACSymbolPlaysTheCMajorKeys)
{
    ASSERT_NE(Make(1, 1), nullptr);
    NoteObject* note = Slash(1, 1, 0, 12);
    ASSERT_NE(note, nullptr);
    ChordSymbolObject* chord = Chord(0, 0, 0);
    ASSERT_NE(chord, nullptr);
    ASSERT_EQ(InsertUniqueMark(note, doc_, chord), 1);
    gPlayer.sessionRange[0] = 0;
    gPlayer.savedRange[0] = 0;
    gPlayer.transportStartMeasure = 0;
    gPlayer.playCountdown = 0;
    gPlayer.playMetronome = 0;

    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(20000);
    std::vector<int> played;
    for (const win::test::RecordedMidi& m : Sent(1))
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
            played.push_back(m.bytes[1]);
    EXPECT_EQ(played, kSlashCMajor);
}

TEST_F(ChordSlashTest, TheSymbolInForceIsSearchedOnTheStavesAbove)
{
    ASSERT_NE(Make(3, 2), nullptr);
    NoteObject* note = Slash(3, 2, 1024);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(KeysAt(note, 3, 2).empty()) << "no symbol anywhere";

    // Staff 1 has one; staff 2, nearer, then takes over.
    ASSERT_NE(OnMeasure(1, 2, 4, 0), nullptr);
    EXPECT_EQ(KeysAt(note, 3, 2), kSlashGMajor);
    ASSERT_NE(OnMeasure(2, 2, 5, 2048), nullptr);
    EXPECT_EQ(KeysAt(note, 3, 2), kSlashAMajor);
    // On its own staff the nearest tick wins.
    ASSERT_NE(OnMeasure(3, 2, 4, 512), nullptr);
    ASSERT_NE(OnMeasure(3, 2, 5, 2048), nullptr);
    EXPECT_EQ(KeysAt(note, 3, 2), kSlashGMajor);
    // A symbol on a note of voice 1 counts too, and its own comes first.
    NoteObject* later = Slash(3, 2, 1536);
    ASSERT_NE(later, nullptr);
    ChordSymbolObject* onLater = Chord(0, 0, 1536);
    ASSERT_EQ(InsertUniqueMark(later, doc_, onLater), 1);
    EXPECT_EQ(KeysAt(later, 3, 2), kSlashCMajor);
    // The limit is the next chord of the voice: the C at 1536 is past it
    // for the note at 1024, which keeps the nearer G.
    EXPECT_EQ(KeysAt(note, 3, 2), kSlashGMajor);
}

TEST_F(ChordSlashTest, TheLastSymbolOfThePreviousMeasureCarriesOver)
{
    ASSERT_NE(Make(2, 2), nullptr);
    NoteObject* note = Slash(2, 2, 0);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(OnMeasure(2, 1, 0, 0), nullptr);
    ASSERT_NE(OnMeasure(2, 1, 4, 3072), nullptr);
    EXPECT_EQ(KeysAt(note, 2, 2), kSlashGMajor) << "the one nearest the measure's end";
    // A staff above with a symbol in the measure itself is only asked after
    // the note's own staff found none in either measure.
    ASSERT_NE(OnMeasure(1, 2, 5, 0), nullptr);
    EXPECT_EQ(KeysAt(note, 2, 2), kSlashGMajor);
    // Bad input does not crash: a measure past the document, a staff past it.
    EXPECT_TRUE(KeysAt(note, 2, 400).empty());
    EXPECT_EQ(KeysAt(note, 9, 2), kSlashGMajor);
}

} // namespace
