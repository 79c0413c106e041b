#pragma once
// A chord symbol: a chord name over the music, its guitar diagram, or both.
// Its root and chord type are kept as letters and a chord code; the name
// and the diagram come from the loaded chord definition set.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstddef>
#include <cstdint>
#include <new>

class ScoreDocument;
class ScoreView;
class TimedObject;

// The QuickFont of chord names.
constexpr std::uint8_t kChordNameQuickFont = 6;
// The chord code of a new symbol (C major).
constexpr std::uint16_t kDefaultChordCode = 60;
// Commands of the symbol's popup menu.
constexpr std::uint32_t kChordMoveUpCommand = 42147;
constexpr std::uint32_t kChordMoveDownCommand = 42148;
// The name moves by this many diagram units per Move Up or Move Down.
constexpr int kChordNameStep = 16;
// Dialog 564 leaves this for the symbols it makes.
extern std::uint8_t gChordCarriedOption;
constexpr int kChordBytes = 10;

class ChordSymbolObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::ChordSymbol;

    // With the "lastIsIncludeName" and "lastIsIncludeFrame" settings.
    ChordSymbolObject();
    static ChordSymbolObject* Construct(void* memory);
    explicit ChordSymbolObject(ScoreDocument* document);
    // Without the settings: showName and showDiagram stay 0.
    static ChordSymbolObject* ConstructForFactory(void* memory, ScoreDocument* document);

    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 0; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 1; }
    int KeepOnRest() override { return 1; }

    int Assign(ScoreObject* other) override;
    win::SIZE* Extent(win::SIZE* size, ScoreView* view) override;
    void Draw(ScoreView* view, int mode) override;
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    int CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from) override;
    // Every chord symbol from the view's page on takes this one's height
    // over its staff (less or more a diagram's height where only one of
    // the two shows a diagram) and its aligned option; 0 without a place.
    // Reset and a move of the owning note run it (as FollowOwner); a drop
    // keeps the text-bearing snapping to guide lines. One undo step, or
    // none of its own inside an open one.
    int AlignAllAfterDrag(ScoreView* view);
    int FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                    ObjectValue reset) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // A new symbol over the note (or in the measure) under the mouse, as
    // the "Select Chord and Symbol" dialog makes it; null when cancelled
    // or when the note's chord has a symbol already.
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind, ObjectValue) override;
    // Runs the "Select Chord and Symbol" dialog: 1 when the symbol changed.
    // (view, grip): with a grip the symbol keeps its place when its
    // diagram is switched on or off.
    int EditProperties(ObjectValue view, ObjectValue grip) override;
    // Placement over the owning chord: (view).
    void OnChanged(ObjectValue view) override;
    void PlaceOverChord(ScoreView* view);

    // Clamps root letter and accidental and recomputes chordCode.
    void UpdateChordCode();
    // The code UpdateChordCode would store, leaving the symbol as it is.
    std::uint16_t NormalizedCode() const;
    // The chord name; compact leaves room for drawn accidentals.
    void BuildChordName(ScoreView* view, char* out, std::size_t size, int compact);
    // The MIDI keys of the chord (lowest string first), at most max.
    int ChordKeys(ScoreView* view, int* keys, int max);

    std::uint16_t ChordCode() const { return glyph; }
    // The name's offset, kept in the base class's size byte.
    std::int8_t NameOffset() const { return static_cast<std::int8_t>(charset); }
    void SetNameOffset(int offset) { charset = static_cast<std::uint8_t>(offset); }
    // The natural diagram's height in the loaded set.
    static int NaturalDiagramHeight();

    void ChordBytes(std::uint8_t out[kChordBytes]) const;
    void SetChordBytes(const std::uint8_t in[kChordBytes]);

    std::uint8_t chordType = 0;
    std::uint8_t rootLetter = 0;
    std::uint8_t bassLetter = 0;
    std::uint8_t rootAccidental = 0;
    std::uint8_t bassAccidental = 0;
    std::uint8_t carriedOption = 0;
    std::uint8_t showName = 0;
    std::uint8_t showDiagram = 0;
    std::uint8_t reserved = 0;
    std::uint8_t alignedOption = 0;
};

// Accidental bytes of a root or bass.
namespace ChordAccidental
{
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Sharp = 1;
constexpr std::uint8_t Flat = 2;
} // namespace ChordAccidental
