#pragma once
// The common layout of notes and rests: their tick in the measure, their
// rhythm, their place on the staff, their beam and voice links and their
// list of attached objects. The flag bytes of the score file are kept as
// named bit fields; FlagsA()..FlagsF() pack them in the file's bit order.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"

#include <cstdint>

class ObjectList;

class TimedObject : public ScoreObject
{
  public:
    static constexpr std::int16_t kDefaultStemLength = -448;
    // Value codes: log2 of the undotted value in ticks.
    static constexpr std::uint8_t kShortestCode = 5;
    static constexpr std::uint8_t kLongestCode = 13;
    static constexpr std::uint8_t kQuarterCode = 10;
    static constexpr int kGraceTicks = 128;
    // noteheadKind values of their own meaning.
    static constexpr std::uint8_t kRestHead = 14;
    static constexpr std::uint8_t kBeatRepeatHead = 15;
    static constexpr std::uint8_t kBeatRepeatHead2 = 16;
    static constexpr std::uint8_t kTwoBarRepeatHead = 17;
    static constexpr std::uint8_t kOneBarRepeatHead = 18;
    static constexpr std::uint8_t kFirstFretHead = 19;

    explicit TimedObject(std::uint32_t type) : ScoreObject(type) {}

    int IsHidden() override { return hidden; }
    // Copies the fields of another note or rest; 0 unless both are.
    int Assign(ScoreObject* source) override;
    AnchoredPosition* Anchor() override { return nullptr; }
    // Deletes the attached objects and their list (nothing while a whole
    // document is torn down).
    void ReleaseParts(ScoreView* view, int keepParts) override;
    int Tick() override { return tick; }
    // The voice whose list holds this note or rest in the view's current
    // staff measure, or the view's current voice without one.
    int Voice(ScoreView* view) override;

    void ShiftTick(int delta) override { tick = static_cast<std::uint16_t>(tick + delta); }

    // The point the object is anchored and hit at, in page units; 0 when
    // it cannot be placed.
    virtual int AnchorPoint(ScoreView* view, win::POINT* out) = 0;
    // One head of a chord (a rest: its glyph and dots) at (x, y).
    virtual void DrawHead(ScoreView*, int, int, int) {}
    // The head glyph (the rest glyph) alone at (x, y).
    virtual void DrawGlyphAt(ScoreView*, int, int) {}
    // Shows the note's or rest's description in the status bar.
    virtual void StatusText(ScoreView*) {}
    // 1 when the chord that follows in the voice can be joined with this
    // one: a note's next chord is a rest or holds heads at the same places,
    // a rest's next object is a rest; never for grace chords.
    virtual int MatchesNextChord();
    // Cuts the chord after ticks: the rest of its length (at least 32 ticks)
    // becomes a new chord after it, each note tied to its copy (a rest is
    // split alone, without ties). 0 for a grace chord or too short a rest;
    // the view's location names the staff measure.
    virtual int SplitAt(ScoreView* view, int ticks);
    // Joins the chord with the chord that continues it (MatchesNextChord):
    // the heads take the sum of both lengths and the next chord's tie
    // starts and attachments, and the next chord goes. 1 when both chords
    // ended together, 0 when they do not match.
    virtual int MergeWithNextChord(ScoreView* view);
    // The value code of the Notes palette's selected duration button.
    virtual int PaletteDurationCode();
    // Makes the drag image (notes/DragImages.h) at the view's scale: the
    // head glyph of a note, the glyph of a rest; the previous one goes.
    virtual void MakeDragImage(ScoreView*) {}
    // Frees the drag image when one was made for this object.
    void ReleaseDragImage();

    bool IsGrace() const { return grace != 0; }
    bool StartsTie() const { return tieStarts != 0; }
    bool EndsTie() const { return tieEnds != 0; }

    // The packed flag bytes, bit for bit as the score file stores them.
    std::uint8_t FlagsA() const;
    std::uint8_t FlagsB() const;
    std::uint8_t FlagsC() const;
    std::uint8_t FlagsD() const;
    std::uint8_t FlagsE() const;
    std::uint8_t FlagsF() const;
    void SetFlagsA(std::uint8_t value);
    void SetFlagsB(std::uint8_t value);
    void SetFlagsC(std::uint8_t value);
    void SetFlagsD(std::uint8_t value);
    void SetFlagsE(std::uint8_t value);
    void SetFlagsF(std::uint8_t value);

    TimedObject* nextInBeam = nullptr;
    TimedObject* previousInBeam = nullptr;
    ObjectList* attached = nullptr;
    std::int16_t releaseDelay = 0;
    std::int16_t attackDelay = 0;
    std::int16_t stemLength = kDefaultStemLength;
    std::uint16_t workA = 0;
    std::uint16_t workB = 0;
    std::uint16_t tick = 0;
    std::int8_t nudge = 0;
    std::uint8_t durationCode = 0;
    std::uint8_t tupletKind = 0;
    std::uint8_t tupletActual = 0;
    std::uint8_t tupletNormal = 0;
    // High nibble actual, low nibble normal; 0 when none.
    std::uint8_t enclosingTuplet = 0;
    std::int8_t beamStartOffset = 0;
    std::uint8_t chordSpan = 0;

    // flagsA
    std::uint8_t dots : 2 = 0;
    std::uint8_t size : 2 = 0;
    std::uint8_t staccato : 1 = 0;
    std::uint8_t legato : 1 = 0;
    std::uint8_t beamToNextMeasure : 1 = 0;
    std::uint8_t beamFromPreviousMeasure : 1 = 0;
    // flagsB
    std::uint8_t beamFan : 2 = 0;
    std::uint8_t flagB2 : 1 = 0;
    std::uint8_t stemUp : 1 = 0;
    std::uint8_t tremolo : 1 = 0;
    std::uint8_t cueSlash : 1 = 0;
    std::uint8_t breakSecondaryBeams : 1 = 0;
    std::uint8_t grace : 1 = 0;
    // flagsC
    std::uint8_t graceAccented : 1 = 0;
    std::uint8_t stemHidden : 1 = 0;
    std::uint8_t beamsHidden : 1 = 0;
    std::uint8_t ownBeamBandHidden : 1 = 0;
    std::uint8_t flagsCHigh : 4 = 0;

    std::uint8_t restOffset = 0;
    std::int8_t staffPosition = 0;
    std::int8_t otherStaffPosition = 0;
    std::int8_t velocity = 0;
    std::uint8_t noteheadKind = 0;

    // flagsD
    std::uint8_t mark : 1 = 0;
    std::uint8_t flagsDKept : 4 = 0;
    // 1 sharp, 2 double sharp, 3 flat, 4 double flat, 5 natural.
    std::uint8_t accidentalCode : 3 = 0;
    // flagsE
    std::uint8_t tieHiddenAccidental : 3 = 0;
    std::uint8_t timbreLess1 : 2 = 0;
    std::uint8_t tieEnds : 1 = 0;
    std::uint8_t tieStarts : 1 = 0;
    std::uint8_t crossToAbove : 1 = 0;
    // flagsF
    std::uint8_t noOwnTimbre : 1 = 0;
    std::uint8_t parentheses : 1 = 0;
    std::uint8_t soundHidden : 1 = 0;
    std::uint8_t crossStaff : 1 = 0;
    std::uint8_t hidden : 1 = 0;
    std::uint8_t stemOwner : 1 = 0;
    std::uint8_t chordHeadFlipped : 1 = 0;
    std::uint8_t headFlipped : 1 = 0;
};

// A length of the normal size at the object's size class (1 petite, 2 cue).
int AtSizeClass(const TimedObject* object, int value);
