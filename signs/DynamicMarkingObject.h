#pragma once
// A dynamic marking with its playback level: one of the ten levels pppp
// to ffff, five further signs, or "Cresc." and "Dim.", under or over the
// staff, on a chord or in a staff measure.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;

class DynamicMarkingObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::DynamicMarking;
    static constexpr int kControllerVolume = 7;
    static constexpr int kCrescGlyph = 173;
    static constexpr int kDimGlyph = 174;
    static constexpr int kGradualChange = 16;
    static constexpr int kMostChange = 63;
    // Files before this version kept destinations 0 and 1 the other way.
    static constexpr int kDestinationSwapVersion = 18;
    static constexpr std::uint32_t kCommandLevelUp = 42206;
    static constexpr std::uint32_t kCommandLevelDown = 42207;
    static constexpr std::uint32_t kCommandValueUp = 42208;
    static constexpr std::uint32_t kCommandValueDown = 42209;
    static constexpr std::uint32_t kCommandReset = 42103;
    static constexpr int kVolumeString = 113;

    // The prototype: enabled, key velocity, controller 7.
    explicit DynamicMarkingObject(ScoreDocument* = nullptr);
    // The factory's: enabled, key velocity off, controller 7; the record
    // read after it (or the object copied) gives the font.
    static DynamicMarkingObject* ConstructForFactory(void* memory, ScoreDocument* document);
    // A new mark in the document's pool from the palettes' choice: the
    // Performance palette's selected button and the Dynamics palette's.
    static DynamicMarkingObject* ConstructFromPalette(ScoreDocument* document);
    // The sign and values of a Performance button (0: the Dynamics
    // button's sign, 1 "Cresc.", 2 "Dim.").
    void SetSign(ScoreDocument* document, int performanceButton, int dynamicsButton);

    int KeepOnRest() override { return 1; }
    int Read(ScoreView* view, ScoreStream* in) override;
    // On the chord's first note (one dynamic per chord) or in the current
    // staff measure; null when refused.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    // As any mark; dropped in a staff measure under a chord's head, it
    // takes that chord's tick.
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    int FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    // After an edit: flag bit 3 and MIDI on; with the document's Zuvi ZURA
    // option the value rules below.
    void OnChanged(ObjectValue view) override;

    // The step commands without their undo step: the next or previous of
    // the ten levels (wrapping), or the value one up or down. False for a
    // sign that is not one of the ten levels.
    bool StepLevel(ScoreDocument* document, int direction);
    bool StepValue(int direction);
};

// The document's level (DynamicLevel) of one of the ten level glyphs, or -1.
int DynamicGlyphLevel(int glyph);
// The glyph of a Dynamics palette button 0-14, or 0.
int DynamicPaletteGlyph(int button);
// The Zuvi ZURA value rules for a mark of the glyph, applied to a message.
// Playback runs them on a copy; OnChanged on the mark after an edit.
void ApplyDynamicValueRules(MidiMessage& message, int glyph, const ScoreDocument* document);
// The message playback reads for the mark: a copy, with the value rules
// when the document's Zuvi ZURA option is on. The mark stays as it is,
// and so does its MIDI switch.
MidiMessage PlayedDynamicMessage(const MidiSymbolObject& mark, const ScoreDocument* document);

// The dynamic that governs a note of the voice (internal 0-3) at the tick
// of the measure on the staff: searched from that measure back to measure
// 1 on every staff, among the marks of the staff measures and of their
// notes and rests, enabled for playback, whose voices include the voice
// and whose destination reaches the staff. The latest tick wins, the first
// found on equal ticks; the first measure back that has one ends the
// search.
struct GoverningDynamic
{
    bool found = false;
    // The level is the volume itself (the mark sets the channel volume).
    bool absolute = false;
    int level = 0;
};
GoverningDynamic FindGoverningDynamic(ScoreDocument* document, int measure, int tick, int staff,
                                      int voice);
