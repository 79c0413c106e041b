#pragma once
// A free MIDI event placed in the score: a small symbol that sends any
// MIDI message (note, pressure, controller, patch, pitch wheel or user
// bytes) when playback reaches it.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;
struct SelectionGrip;

constexpr int kMidiEventGlyph = 184;
constexpr int kMidiEventPrototypeFontSlot = 3;
constexpr int kMidiEventStatusString = 1344;
constexpr int kMidiEventFallbackStatusString = 77;
constexpr int kMidiByteString = 115;
constexpr int kKeyVelocityString = 1064;
constexpr int kTooManyUserBytesString = 20660;

namespace MidiEventCommand
{
constexpr std::uint32_t SetPatch = 42114;
constexpr std::uint32_t Increase = 42208;
constexpr std::uint32_t Decrease = 42209;
} // namespace MidiEventCommand

// The controller number factory-made events take; 10 at start.
extern std::uint8_t gDefaultMidiController;

class MidiEventObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::MidiEvent;

    // Without a document the prototype, else as ConstructForDocument.
    explicit MidiEventObject(ScoreDocument* document = nullptr);
    static MidiEventObject* ConstructForDocument(ScoreDocument* document);
    static MidiEventObject* ConstructForFactory(void* memory, ScoreDocument* document);

    int KeepOnRest() override { return 1; }
    // (note or 0): a new event through dialog 830; null when refused or
    // cancelled.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    // (view): dialog 830; 1 when the event changed.
    int EditProperties(ObjectValue view, ObjectValue) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;

  private:
    void SetPrototypeFields();
    void SetDocumentFields(ScoreDocument* document);
};

// Instrument transpositions in semitones by General MIDI patch; the second
// byte of an entry is unused.
struct InstrumentTransposition
{
    std::int8_t semitones;
    std::uint8_t unused;
};
extern const InstrumentTransposition InstrumentTranspositions[128];
// The transposition of a patch; a patch outside 0-127 counts as 0.
int TranspositionOfPatch(int patch);

// The user-bytes text: blanks skipped, hexadecimal digits paired into
// bytes (an odd last digit is the high nibble), up to the first other
// character. The byte count, or -1 when the text holds more than capacity
// bytes (nothing beyond capacity is written).
int ParseUserBytes(const char* text, std::uint8_t* out, int capacity);
// The bytes as two-digit hexadecimal numbers separated by blanks.
void FormatUserBytes(const std::uint8_t* bytes, int count, char* out, std::size_t size);

// How dialog 777 shows a transposition: direction 0 none, 1 up, 2 down;
// interval 0 second to 6 octave (-1 for none); the second quality (minor,
// or diminished for fourths, fifths and octaves); extra octaves.
struct TranspositionChoice
{
    int direction = 0;
    int interval = -1;
    bool minor = false;
    int octaves = 0;
};
TranspositionChoice ChoiceOfTransposition(int semitones);
int TranspositionOfChoice(const TranspositionChoice& choice);
// Fourths, fifths and octaves are perfect or diminished.
bool IsPerfectInterval(int interval);
