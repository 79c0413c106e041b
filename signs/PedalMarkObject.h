#pragma once
// A pedal mark below the staff: the pedal-down sign or the release star,
// or the texts of the other pedals; its message sends controller 64-67.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;

class PedalMarkObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::PedalMark;
    static constexpr int kSustain = 64;
    static constexpr int kPortamento = 65;
    static constexpr int kSostenuto = 66;
    static constexpr int kSoft = 67;
    static constexpr int kDownGlyph = 225;
    static constexpr int kStarGlyph = 42;
    static constexpr int kOn = 127;
    // The Pedal button's variants.
    static constexpr int kDownVariant = 7;
    static constexpr int kUpVariant = 8;
    // The text forms' QuickFont.
    static constexpr int kTextStyle = 10;
    // "Send to all staves in this bracket group".
    static constexpr int kGroupDestination = 2;

    explicit PedalMarkObject(ScoreDocument* = nullptr) : MidiSymbolObject(ObjectType::PedalMark) {}
    // The factory's: MIDI on; the record read next gives the font.
    static PedalMarkObject* ConstructForFactory(void* memory, ScoreDocument* document);
    // A new mark of the Pedal button's current variant (7 down, 8 up) in
    // the document's pool; null when exhausted.
    static PedalMarkObject* ConstructNew(ScoreDocument* document);
    static PedalMarkObject* ConstructNew(ScoreDocument* document, int variant);

    int KeepOnRest() override { return 1; }
    // Below the staff, on the chord's first note (one pedal mark per chord)
    // or in the current staff measure; null when refused.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;

    // Takes the form its controller and value ask for: a glyph in the music
    // font or a text in QuickFont 10. False when a text could not be stored.
    bool ApplyForm(ScoreDocument* document);
};

// The form of a pedal: the text, or null with the glyph.
struct PedalForm
{
    const char* text;
    int glyph;
};
PedalForm PedalFormOf(int controller, int value);
// True when the view's current staff sends pedal marks to its group: in a
// bracket group, or in a brace group of a two-staff document.
bool PedalSentToGroup(ScoreView* view);
