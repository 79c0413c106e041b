#pragma once
// One syllable of a lyric line under a note.
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"

#include <cstdint>
#include <new>

class ScoreDocument;
class StaffMeasure;

// Flags bits 8-11 hold the line; only lines 0-7 have an offset, so a
// nibble above 7 (from a file) reads as line 7.
constexpr std::uint16_t kLyricLineBits = 0x0F00;
constexpr int kLyricLineBitShift = 8;
constexpr int kLastLyricLine = kLyricLines - 1;
inline int LyricLineOfFlags(std::uint16_t flags)
{
    const int nibble = (flags & kLyricLineBits) >> kLyricLineBitShift;
    return nibble > kLastLyricLine ? kLastLyricLine : nibble;
}
// Set while a Ctrl-drag moves a whole lyric line.
extern std::uint8_t gLyricLineDragged;
// The QuickFont of new syllables ("Lyric").
constexpr std::uint8_t kLyricQuickFontSlot = 4;

namespace LyricCommand
{
constexpr std::uint32_t Reset = 42103;
constexpr std::uint32_t EditInPlace = 42107;
} // namespace LyricCommand

class LyricObject : public TextBearingObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Lyric;

    // No text, a QuickFont ("Lyric").
    explicit LyricObject(ScoreDocument* = nullptr) : TextBearingObject(ObjectType::Lyric)
    {
        flags = static_cast<std::uint16_t>(flags & ~(kOwnsText | kWinFont));
        fontSlot = kLyricQuickFontSlot;
    }
    static LyricObject* Construct(void* memory)
    {
        return memory ? new (memory) LyricObject() : nullptr;
    }
    // The factory's and Clone's syllable: flags bit 3 set, the reader or
    // the copy fills the rest.
    static LyricObject* ConstructForFactory(void* memory, ScoreDocument* document)
    {
        LyricObject* lyric = memory ? new (memory) LyricObject(document) : nullptr;
        if (lyric)
            lyric->flags |= kFromStaffLine;
        return lyric;
    }

    int Line() const { return LyricLineOfFlags(flags); }
    void SetLine(int line)
    {
        const int kept = line < 0 ? 0 : line > kLastLyricLine ? kLastLyricLine : line;
        flags = static_cast<std::uint16_t>((flags & ~kLyricLineBits) | (kept << kLyricLineBitShift));
    }

    // x from the note, y from the staff's bottom line, the line offset and
    // dy, scaled by the staff's size.
    int AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position) override;
    // The inverse of AnchorToPoint at the view's focus location.
    void PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out) override;
    // The text-bearing grip, drawn by the object (the line's guide).
    SelectionGrip* MakeGrips(ScoreView* view) override;
    // (grip head, grip): the guide across the page at the line's y.
    void DrawGrip(ObjectValue head, ObjectValue grip) override;
    // Ctrl (without Shift) moves the whole line of every staff.
    void DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    // With the lyric display switch on, the area spans the page's music.
    void InvalidateArea(ScoreView* view, const win::RECT* rect) override;
    int FollowOwner(ObjectValue grip, ObjectValue second, ObjectValue deltaOut,
                    ObjectValue reset) override;
    int DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;
    // With auto-formatted lyrics a run of trailing "-" or "_" (and blanks)
    // shows as one mark.
    const char* DisplayText(ScoreView* view) override;
    // A lyric stays on its note.
    int CanChangeOwner() override { return 0; }
    // (view, note or rest, ...): the Lyric tool's click starts an entry
    // run there; always null (the run attaches its own syllables).
    ScoreObject* Insert(ScoreView* view, ObjectValue note, ObjectValue, ObjectValue) override;
    // (view, 0): Set Image; 1 after OK.
    int EditProperties(ObjectValue view, ObjectValue) override;
};

// The display-text rule of auto-formatted lyrics on a text, in place.
void FormatLyricExtension(char* text);

// half the width of the quarter-note head at the normal size.
int NoteHeadHalfWidth(ScoreDocument* document);
// The offset of a lyric line (nibble clamped) below the staff.
int LyricLineOffset(ScoreDocument* document, int line);
// A distance at a staff's size percent (0 counts as 100), truncated.
int ScaleToStaffSize(int value, int sizePercent);

// The syllable of the view's current lyric line on a chord at the tick in
// any voice of the staff measure, or null.
LyricObject* FindLyricAt(StaffMeasure* staffMeasure, ScoreView* view, int tick);
// The note that takes the next syllable from the object: the lowest note
// of its chord that is no rest and ends no tie; null when the chord already
// has a syllable on the line, or none qualifies.
ScoreObject* LyricTargetFrom(ScoreObject* object, ScoreView* view, StaffMeasure* staffMeasure);
// Invalidates the line's syllables in the view's current staff measure.
void InvalidateLyricLine(ScoreView* view, int line);
