#pragma once
// What the dynamic, tempo and pedal marks share: their message fields,
// the music font slot, the point a new mark stands at, the comparison of
// a dialog's working copy and the Reset command.
#include "model/MidiSymbolObject.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;

namespace MarkMessage
{
constexpr std::uint16_t kKeyVelocity = 0x0002;
constexpr std::uint16_t kDestinationMask = 0x000F;
constexpr std::uint16_t kTransitionMask = 0x00F0;
constexpr int kVoiceShift = 8;
constexpr int kSingle = 0;
constexpr int kGradual = 1;
constexpr int kEnvelope = 2;

inline void SetTransition(MidiMessage& m, int kind)
{
    m.destination =
        static_cast<std::uint16_t>((m.destination & ~kTransitionMask) | ((kind & 0xF) << 4));
}
inline void SetDestination(MidiMessage& m, int mode)
{
    m.destination =
        static_cast<std::uint16_t>((m.destination & ~kDestinationMask) | (mode & kDestinationMask));
}
// Voice bits 1-4 of the own staff; 0 stands for all four.
inline void SetVoices(MidiMessage& m, int voices)
{
    const int bits = (voices & 0xF) ? (voices & 0xF) : 0xF;
    m.flags = static_cast<std::uint16_t>((m.flags & ~(0xF << kVoiceShift)) | (bits << kVoiceShift));
}
inline int SecondValue(const MidiMessage& m)
{
    return static_cast<std::int16_t>(m.secondValue);
}
inline void SetSecondValue(MidiMessage& m, int value)
{
    m.secondValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}
// The first word of an envelope block (its start value), or the value.
int ShownValue(const MidiMessage& m);
} // namespace MarkMessage

// The document's WinFont slot of the current music font (added when
// missing), or 0 when no slot is left.
std::uint8_t MusicFontSlotOf(ScoreDocument* document);

// The insertion point relative to the current staff measure (y from the
// staff's reference line), and back to a page point.
win::POINT InsertionPointInMeasure(ScoreView* view);
win::POINT MeasurePointOnPage(ScoreView* view, win::POINT point);

// Attaches a new mark: to the chord's first note (label tick the note's,
// measured from the staff line, anchor from the page point) or, without a
// note, to the current staff measure (or page for owner kind 58) at the
// point. A failed attachment deletes the mark; false then.
bool AttachNewMark(ScoreView* view, MidiSymbolObject* mark, ScoreObject* note, win::POINT page,
                   int ownerKind);

// The first note of the note's chord, or null for anything but a note or rest.
ScoreObject* ChordOwnerOf(ScoreObject* object);

// True when a dialog's copy differs from the mark in the text-bearing
// fields from the anchor on (the text by its reference), the message
// fields but the data reference, or the data block's bytes.
bool MarkEdited(const MidiSymbolObject& mark, const MidiSymbolObject& copy);

// The end of a marks' dialog OK: an unchanged copy (unless inserting) is
// deleted and Cancel (2) answered; else the mark takes the copy's contents,
// the copy goes, the document is marked changed and OK (1) answered.
int TakeDialogCopy(ScoreView* view, MidiSymbolObject* mark, MidiSymbolObject* copy,
                   std::size_t size, bool inserting);
// Deletes a dialog's working copy with its data block.
void DiscardDialogCopy(ScoreView* view, MidiSymbolObject* copy);

// The Reset command of the MIDI marks: OnChanged in an undo step, the
// document changed; 1.
int ResetMidiMark(MidiSymbolObject* mark, ObjectValue grip, std::uint8_t type);
