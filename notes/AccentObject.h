#pragma once
// An accent, articulation, fermata, ornament or tremolo stroke: one
// music-font glyph attached to a note of a chord, placed above or below the
// chord, optionally with a MIDI message that plays with the note.
#include "model/MidiSymbolObject.h"
#include "model/ObjectTypes.h"
#include "win/types.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;
class TimedObject;
struct ToolRecord;

class AccentObject : public MidiSymbolObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Accent;
    static constexpr std::uint16_t kDefaultGlyph = 38;
    // Set when the user dragged the accent vertically.
    static constexpr std::uint16_t kPlacedByHand = kFlipped;
    // Glyphs from here on (tempo-like marks) are never re-placed.
    static constexpr int kFirstFixedGlyph = 216;

    explicit AccentObject(ScoreDocument* = nullptr);
    static AccentObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) AccentObject(document) : nullptr;
    }
    // A new accent in the document's pool with the glyph of the Notes
    // palette's selected button; null when the pool is exhausted.
    static AccentObject* ConstructFromPalette(ScoreDocument* document);

    // The glyph with the flags it asks for (measured from the staff line
    // for the 163..167 forms).
    void SetGlyph(int value);
    bool PlacedByHand() const { return (flags & kPlacedByHand) != 0; }

    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 0; }
    int CanAttachToMeasure() override { return 0; }
    int CanAttachToNote() override { return 1; }
    int KeepOnRest() override { return 0; }
    // The accent tool's click on a note (the value holds the note): the
    // new accent (or line ornament), or null when nothing was added.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    void Draw(ScoreView* view, int mode) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    // Re-placed after its chord moved, in an undo step; 1 when it moved.
    int FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                    ObjectValue reset) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    // Back to automatic placement on the side its voice and stem ask for.
    void OnChanged(ObjectValue view) override;
};

// The document option "Auto &flip accents" (an editing flag).
constexpr std::uint8_t kAutoFlipAccents = 0x20;

// Selection values of the accents and ornaments palettes to glyphs; the
// glyph, or 0 when the table has no row for the selection.
int AccentPaletteGlyph(int selection);
int OrnamentPaletteGlyph(int selection);
// The first selection whose row gives the glyph, or -1.
int AccentSelectionOfGlyph(int glyph);
int OrnamentSelectionOfGlyph(int glyph);
// Ornament glyphs drawn as a line beside the chord.
bool IsLineOrnamentGlyph(int glyph);

// The accents palette's current accent on the note: placed for the note's
// voice and attached unless the same accent is there; null when refused.
AccentObject* AddPaletteAccent(TimedObject* note, ScoreView* view);
// The same for the ornaments palette's current ornament (line ornaments
// become chord lines).
ScoreObject* AddPaletteOrnament(TimedObject* note, ScoreView* view);

// The tool handler of the Notes palette's accent and ornament buttons.
int AccentToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                      win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
