/*
 * Checks the texts shown for percussion: the names of drum keys, the label of a voice, and the
 * name of the drum that a written note stands for. The first tests pass plain numbers to
 * DrumKeyName and PercussionLabel. The later ones build a staff with a percussion clef, so that
 * the voice record and line count are read from the score. The label functions fill the caller's
 * buffer and return the length of the text they wrote.
 */
#include "PitchFixture.h"

#include "notes/KeyNames.h"
#include "notes/PercussionLabels.h"
#include "notes/PercussionMaps.h"
#include "shell/UserInterfaceServices.h"

#include <cstring>
#include <string>

namespace
{

TEST(KeyNames, DrumNamesByKey)
{
    struct Case
    {
        int key;
        const char* name;
    };
    // Keys 27 to 87 have a text, and the keys just outside give null. Key 84 lies inside the range
    // but gets its number, padded to three places, instead of a drum's name.
    const Case cases[] = {
        {26, nullptr},          {27, "High Q"},
        {34, "Metronome Bell"}, {35, "Acoustic Bass Drum"},
        {42, "Closed Hi-Hat"},  {64, "Low Conga"},
        {81, "Open Triangle"},  {84, "MIDI Key  84"},
        {87, "Open Surdo"},     {88, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const char* name = DrumKeyName(c.key);
        if (!c.name)
            EXPECT_EQ(name, nullptr);
        else
        {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(KeyNames, PercussionLabels)
{
    struct Case
    {
        const char* what;
        int use;
        int clef;
        int lines;
        int value;
        const char* label;
    };
    // On one line the label names the key; on five it names the kind of map, followed by the value
    // unless that is 0. The value is padded to three places and loses its high bit, so 128 + 3
    // prints as "  3". Key 0 on one line is still printed, because there it is a key and not a
    // missing value.
    const Case cases[] = {
        {"plain", 0, 0, 5, 0, "Percussion"},
        {"plain with a value", 0, 0, 5, 5, "Percussion   5"},
        {"one line, named key", 1, 5, 1, 42, " Closed Hi-Hat **"},
        {"one line, key 84", 1, 5, 1, 84, " MIDI Key  84 **"},
        {"one line, below the names", 1, 5, 1, 26, "  MIDI Key  26 **"},
        {"one line, above the names", 1, 15, 1, 90, "MIDI Key  90 **"},
        {"one line, key 0", 1, 5, 1, 0, "  MIDI Key   0 **"},
        {"general", 1, 0, 5, 0, "Percussion (G.M.)"},
        {"general, high bit dropped", 1, 3, 5, 128 + 3, "Percussion (G.M.)   3"},
        {"drum map", 1, 5, 5, 0, "Percussion (P.A.S.)"},
        {"drum map with a value", 1, 15, 5, 112, "Percussion (P.A.S.) 112"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        char buffer[64];
        const int length =
            PercussionLabel(c.use, c.clef, kDrumChannel, c.lines, c.value, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.label);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.label)));
    }
}

TEST(KeyNames, ProgramNamesOffTheDrumChannel)
{
    char expected[128];
    char label[128];
    for (int program : {0, 40, 127})
    {
        // Program names are interface strings starting at 150, so program 40 is string 190.
        // Reading the expected text from the same strings keeps the test free of their wording.
        LoadUiString(150 + program, expected, sizeof expected);
        EXPECT_EQ(PercussionLabel(1, 0, 0, 5, program, label, sizeof label),
                  static_cast<int>(std::strlen(expected)));
        EXPECT_STREQ(label, expected) << program;
    }
}

TEST(KeyNames, LabelBuffers)
{
    EXPECT_EQ(PercussionLabel(1, 5, kDrumChannel, 5, 0, nullptr, 10), 0);
    // Filled beforehand so that a write would show.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(PercussionLabel(1, 5, kDrumChannel, 5, 0, small, 0), 0);
    EXPECT_STREQ(small, "xxxxxxx") << "no room, nothing written";
    // Eight bytes hold seven characters and the terminator, so the text is cut after " Closed",
    // and the returned length is that of the cut text.
    EXPECT_EQ(PercussionLabel(1, 5, kDrumChannel, 1, 42, small, sizeof small), 7);
    EXPECT_STREQ(small, " Closed");
    // A null staff gives an empty text, replacing what the buffer held from the call before.
    EXPECT_EQ(StaffPercussionLabel(nullptr, 5, 0, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

class StaffKeyNames : public PitchFixture
{
  protected:
    void SetUp() override
    {
        Build(1);
        StaffNo(1)->flags |= 1;
        SetClefKey(1, ClefCode::Percussion, kNoAccidentalsKey);
    }
};

TEST_F(StaffKeyNames, LabelOfTheVoiceRecord)
{
    // The same voice record, key 38, reads as a drum name while the staff has one line and as a
    // number after the map's name once it has five.
    SetVoice(1, 2, kDrumChannel, 38);
    SetLines(1, 1);
    char label[64];
    StaffPercussionLabel(StaffNo(1), ClefCode::Percussion, 2, label, sizeof label);
    EXPECT_STREQ(label, " Acoustic Snare **");
    SetLines(1, 5);
    StaffPercussionLabel(StaffNo(1), ClefCode::Percussion, 2, label, sizeof label);
    EXPECT_STREQ(label, "Percussion (P.A.S.)  38");
    SetVoice(1, 0, kDrumChannel, 0);
    EXPECT_STREQ(StaffNo(1)->DisplayName(), "(Percussion (P.A.S.))")
        << "an unnamed staff is listed by its first voice's label";
}

TEST_F(StaffKeyNames, NameOfANotesDrumKey)
{
    struct Case
    {
        int position;
        int head;
        const char* name;
    };
    // The expected names keep the leading space of the one-line labels but not their closing
    // asterisks.
    const Case cases[] = {{-5, 0, " Acoustic Snare"},
                          {5, 0, " Low Conga"},
                          {-9, 2, " Crash Cymbal 2"},
                          {-10, 3, " Open Triangle"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Add(Cell(1, 1), {0, c.position});
        ASSERT_NE(note, nullptr);
        note->noteheadKind = static_cast<std::uint8_t>(c.head);
        char buffer[32];
        EXPECT_EQ(PercussionKeyName(note, buffer, sizeof buffer),
                  static_cast<int>(std::strlen(c.name)));
        EXPECT_STREQ(buffer, c.name);
        // Takes the note out again, since the next case adds its own at the same tick.
        UnlinkObject(note);
    }
    char buffer[8] = "xxxxxxx";
    // Without a note the buffer is emptied and the length is 0.
    EXPECT_EQ(PercussionKeyName(nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

} // namespace
