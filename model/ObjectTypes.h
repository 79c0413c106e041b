#pragma once
// Object type ids: they name a score object's class in files, in the object
// factory, in the prototype table and in the help-topic table.
#include <cstdint>

namespace ObjectType
{
constexpr std::uint32_t Slur = 4;
constexpr std::uint32_t Tie = 5;
constexpr std::uint32_t Text = 6;
constexpr std::uint32_t Hairpin = 7;
constexpr std::uint32_t Line = 8;
constexpr std::uint32_t Ellipse = 9;
constexpr std::uint32_t Box = 10;
constexpr std::uint32_t ArrowMarker = 12;
constexpr std::uint32_t StaffFocus = 13;
constexpr std::uint32_t Clef = 14;
constexpr std::uint32_t KeySignature = 15;
constexpr std::uint32_t TextLine = 18;
constexpr std::uint32_t ZoomMarquee = 19;
constexpr std::uint32_t MidiSymbol = 20;
constexpr std::uint32_t DynamicMarking = 21;
constexpr std::uint32_t PedalMark = 22;
constexpr std::uint32_t TempoMark = 24;
constexpr std::uint32_t MidiEvent = 25;
constexpr std::uint32_t Accent = 26;
constexpr std::uint32_t StaffLabel = 28;
constexpr std::uint32_t BeamGroup = 29;
constexpr std::uint32_t PageMargin = 33;
constexpr std::uint32_t Accidental = 38;
constexpr std::uint32_t ChordSymbol = 39;
constexpr std::uint32_t PlainTextBearing = 44;
constexpr std::uint32_t Rest = 45;
constexpr std::uint32_t Wickette = 46;
constexpr std::uint32_t MeasureEnd = 47;
constexpr std::uint32_t RepeatEnding = 48;
constexpr std::uint32_t OctaveLine = 49;
constexpr std::uint32_t Lyric = 50;
constexpr std::uint32_t Tuplet = 51;
constexpr std::uint32_t GuideLine = 52;
constexpr std::uint32_t Picture = 53;
constexpr std::uint32_t Marquee = 54;
constexpr std::uint32_t List = 55;
constexpr std::uint32_t Note = 56;
constexpr std::uint32_t Page = 58;
constexpr std::uint32_t System = 59;
constexpr std::uint32_t StaffMeasure = 60;
constexpr std::uint32_t Staff = 61;
constexpr std::uint32_t MeasureColumn = 62;
constexpr std::uint32_t View = 63;
constexpr std::uint32_t Document = 64;

// Ids 0 to this one index the prototype table.
constexpr std::uint32_t Last = 64;
constexpr std::uint32_t Count = Last + 1;
} // namespace ObjectType

// What an object is attached to; decides how its anchored position is read.
namespace OwnerKindOf
{
constexpr int NoteOrRest = 56;
constexpr int Page = 58;
constexpr int StaffMeasure = 60;
constexpr int Staff = 61;
constexpr int MeasureColumn = 62;
constexpr int Document = 64;
} // namespace OwnerKindOf
