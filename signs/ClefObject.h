#pragma once
// A clef change inside a staff measure: the clef code that takes effect at
// the anchor's tick, drawn in the petite music font.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

class ClefObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Clef;
    // Flags of a new clef change: a WinFont holding the music face.
    static constexpr std::uint16_t kNewFlags = kWinFont | kMusicFontSubstitution;
    static constexpr std::uint16_t kPlacedByHand = 0x8000;
    static constexpr std::uint16_t kAttributeNibble = 0x0F00;
    // Files before this version kept the clef as a glyph of the normal
    // font and no flag bit 11.
    static constexpr int kPetiteFontVersion = 33;

    explicit ClefObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::Clef) {}
    // Without glyph and code: the reader or the importer fills them in.
    static ClefObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        return memory ? new (memory) ClefObject(document) : nullptr;
    }
    // A clef change as the Clef tool makes it (glyph 58, code 0, the
    // petite music font); null when the pool or the font slots run out.
    static ClefObject* Create(ScoreDocument* document);

    // The 24-byte record; no text follows.
    int Write(ScoreStream* out) override;
    // 1, or 0 for a short read, a corrupt record or no font slot left.
    int Read(ScoreView* view, ScoreStream* in) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    // The clef's glyph and a terminating zero; empty for the TAB clef.
    const char* DisplayText(ScoreView* view) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;

    // The anchor is a tick and offset in the staff measure the change
    // belongs to (the measure form), not a place at a note.
    int AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position) override;
    void PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out) override;
    // The text-bearing grips, marked as a sign change's.
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // The Clef tool's click: a new clef change where the view's insertion
    // point stands, through the Clef Selection dialog.
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue) override;
    // The Clef Selection dialog for this change (the grip's view).
    int EditProperties(ObjectValue grip, ObjectValue) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // The clef before the change comes back; the notes keep their pitches.
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue) override;

    // The small clef glyph at the change's place: centred between the
    // chords around it unless placed by hand.
    void Draw(ScoreView* view, int) override;

    // dy from the code, so that the grip sits on the glyph.
    void SetKindOffset();

    std::uint8_t code = 0;
};

// The petite music font as a clef change's WinFont.
win::LOGFONTA PetiteMusicLogFont();
