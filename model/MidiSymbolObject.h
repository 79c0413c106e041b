#pragma once
// A text-bearing object that carries a MidiMessage; the MIDI-capable
// classes share its operations.
#include "model/MidiMessage.h"
#include "model/TextBearingObject.h"

#include <cstddef>

class MidiSymbolObject : public TextBearingObject
{
  public:
    explicit MidiSymbolObject(std::uint32_t type = ObjectType::MidiSymbol) : TextBearingObject(type)
    {
        message.Construct();
    }

    int CanAttachToPage() override { return 0; }
    int Assign(ScoreObject* other) override;
    int Detach(ScoreView* view, int keepParts) override;
    // The text record, then the message's file form; the message's byte
    // count, or 0.
    int Write(ScoreStream* out) override;
    int Read(ScoreView* view, ScoreStream* in) override;
    void OnChanged(ObjectValue view) override;
    int CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;

    MidiMessage message{};
};

// The kind and value texts of a MIDI-capable object's message for the
// status bar and the MIDI dialogs; each buffer holds size bytes.
void DescribeMidiMessage(ScoreObject* object, ScoreView* view, char* kindText, char* valueText,
                         std::size_t size);
// The message of a MIDI-capable object, or null.
MidiMessage* MessageOf(ScoreObject* object);
