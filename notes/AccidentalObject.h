#pragma once
// The accidental shown before a note head. The note's accidental code is
// what pitch and playback use; this object draws its glyph, carries its
// horizontal offset and parentheses, and can be dragged sideways.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;

class AccidentalObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Accidental;
    static constexpr int kFirstAccidentalGlyph = 218;
    // Flags of a new accidental: a WinFont holding the music face.
    static constexpr std::uint16_t kNewFlags = kWinFont | kMusicFontSubstitution;
    static constexpr std::uint16_t kPlacedByHand = 0x8000;
    static constexpr std::uint16_t kAttributeNibble = 0x0F00;
    static constexpr int kAttributeShift = 8;
    static constexpr int kParenthesised = 1;
    // The word stored after a note record with an accidental code.
    static constexpr std::uint16_t kWordHidden = 0x0001;
    static constexpr std::uint16_t kWordParentheses = 0x0002;
    static constexpr std::uint16_t kWordPlacedByHand = 0x0004;
    static constexpr int kWordOffsetShift = 3;
    // Below this version the word is the offset itself.
    static constexpr int kWordVersion = 10;
    // Below this version the accidental is a WinFont of the music face.
    static constexpr int kOwnFontVersion = 33;

    explicit AccidentalObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::Accidental)
    {
        flags = kMusicFontSubstitution;
    }
    // The prototype: music-font substitution, glyph 0.
    static AccidentalObject* Construct(void* memory)
    {
        return memory ? new (memory) AccidentalObject() : nullptr;
    }
    // Also the music-font bit. The font slot is left for RegisterMusicFont:
    // constructing one while a file is read must not add to the document's
    // fonts, or loading and saving again would change the file.
    static AccidentalObject* ConstructForFactory(void* memory, ScoreDocument* document);
    // The current music font's slot in the document's font table; false
    // when no slot is left (the object keeps its slot).
    bool RegisterMusicFont(ScoreDocument* document);

    // Sets the glyph of an accidental code 1 to 5 (sharp, double sharp, flat,
    // double flat, natural); other codes leave it.
    void SetCode(int code)
    {
        if (code >= 1 && code <= 5)
            glyph = static_cast<std::uint16_t>(kFirstAccidentalGlyph + code - 1);
    }
    // The glyph and its extents for a note's new code (glyph 0 for none),
    // and, unless placed by hand, the offset from OffsetX. What code that
    // rewrites a note's accidental code calls to keep the object in step.
    void FollowNoteCode(ScoreDocument* document, int code);
    // The extent words from the document's glyph metrics (0 for glyph 0).
    void TakeGlyphExtents(ScoreDocument* document);

    bool Parenthesised() const { return ((flags & kAttributeNibble) >> kAttributeShift) != 0; }
    void SetParenthesised(bool on);
    bool PlacedByHand() const { return (flags & kPlacedByHand) != 0; }

    // The note whose attached list holds this accidental, or null.
    ScoreObject* Note() const;
    // The x offset for the accidental's note: left of the head by the
    // accidental gap and its parentheses, right by the stem less a head
    // for a displaced head on a down-stem chord.
    int OffsetX(ScoreDocument* document);

    // The word after a note record and back. The word keeps the offset's
    // magnitude, the hidden and parentheses flags and the by-hand flag.
    std::uint16_t FileWord() const;
    void TakeFileWord(std::uint16_t word, int version);

    int CanChangeOwner() override { return 0; }
    ScoreObject* Insert(ScoreView*, ObjectValue, ObjectValue, ObjectValue) override
    {
        return nullptr;
    }
    // The word; 2, or 0 when the write fails.
    int Write(ScoreStream* out) override;
    // 1, or 0 when the word cannot be read.
    int Read(ScoreView* view, ScoreStream* in) override;
    // The glyph at the head less the offset, greyed or left out by the
    // note's and the view's state.
    void Draw(ScoreView* view, int mode) override;
    // Nothing is drawn: the rectangle grows by the glyph's box.
    void DrawWithBounds(ScoreView* view, win::RECT* bounds) override;
    const char* DisplayText(ScoreView* view) override;
    // Back to automatic placement: by-hand flag cleared, offset from OffsetX.
    void OnChanged(ObjectValue view) override;
    // "Reset Item Position": OnChanged under an undo step, the grips moved.
    int FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                    ObjectValue reset) override;
    SelectionGrip* MakeGrips(ScoreView* view) override;
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    void ConstrainDrag(SelectionGrip* grip, win::POINT* point) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // Clears the note's code instead of deleting the object; 1.
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;

  private:
    void Render(ScoreView* view, win::RECT* bounds);
};

// The note's accidental object, made (glyph, offset and extents from the
// note's code) when missing; null for anything but a note or rest, or when
// the attached list or the object cannot be had.
ScoreObject* GetNoteAccidental(ScoreObject* note, ScoreDocument* document);
// The word of a note with a code but no accidental object: the document's
// accidental gap as the offset.
std::uint16_t DefaultAccidentalWord(ScoreDocument* document);
