#pragma once
// A note: one head of a chord in a voice list.
#include "notes/TimedObject.h"

#include <new>

class NoteObject : public TimedObject
{
  public:
    // Head offsets from the tick's x to the head's anchor, by size class.
    static constexpr int kHeadOffsets[3] = {76, 58, 47};

    // A stem owner with no timbre of its own and the default stem.
    NoteObject() : TimedObject(ObjectType::Note)
    {
        noOwnTimbre = 1;
        stemOwner = 1;
    }
    static NoteObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) NoteObject() : nullptr;
    }
    // A note at a tick with its value and staff position; the stem points
    // the way asked.
    static NoteObject* ConstructAt(void* memory, std::uint16_t tick, bool stemUp,
                                   std::uint8_t durationCode, std::int8_t staffPosition);
    // A copy of another note or rest's fields, without links or attachments.
    static NoteObject* ConstructCopy(void* memory, ScoreObject* source);

    // The head's anchor: the tick's x plus the head offset (further for a
    // head on the other side of the stem), at the note's y.
    int AnchorPoint(ScoreView* view, win::POINT* out) override;
    // A note draws its chord when it is the chord's first note: the chord
    // alone, or, as the first chord of a beam, the whole beam.
    void Draw(ScoreView* view, int rectangle) override;
    // One head of its chord at (x, y) with its marks, and on the stem
    // owner the stem and flag.
    void DrawHead(ScoreView* view, int x, int y, int voice) override;
    // The head glyph alone at (x, y).
    void DrawGlyphAt(ScoreView* view, int x, int y) override;
    // Double and halve the value, dot the chord, tie, move voice; others
    // go to the root.
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // Voice, volume, tick, length, grace and tuplet of the note in the
    // status bar.
    void DescribeStatus(ScoreView* view);
    void StatusText(ScoreView* view) override { DescribeStatus(view); }
    void MakeDragImage(ScoreView* view) override;
    // Called on a default note: enters one note in the voice at the view's
    // location and pointer, a new chord or a note of the chord there. The
    // new note, or null when refused.
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue voice) override;
};

// Commands of notes and rests.
constexpr std::uint32_t kCommandDoubleValue = 42126;
constexpr std::uint32_t kCommandHalveValue = 42127;
constexpr std::uint32_t kCommandDot = 42201;
constexpr std::uint32_t kCommandMoveVoice = 42203;
constexpr std::uint32_t kCommandTie = 42204;
