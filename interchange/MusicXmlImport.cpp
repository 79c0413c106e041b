// The MusicXML import: the document tree is scanned for its parts, staves
// and measures, each staff of each system replays its part's measures into
// a NIFF file, and the NIFF import reads that file into a new score.
#include "interchange/MusicXmlImport.h"

#include "interchange/InterchangeMessages.h"
#include "interchange/InterchangeState.h"
#include "interchange/ImportFile.h"
#include "interchange/NiffCodeTables.h"
#include "interchange/NiffImport.h"
#include "interchange/NodePool.h"
#include "interchange/XmlReader.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "notes/NoteDuration.h"
#include "notes/Tablature.h"
#include "notes/TimedObject.h"
#include "shell/DialogRunners.h"
#include "signs/MidiEventObject.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/files.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <numeric>
#include <set>
#include <unistd.h>

namespace
{

constexpr const char* kCaption = kMusicXmlImportCaption;
// The import's messages, as string-table ids.
constexpr int kUnableToOpen = 20113;
// Convert also puts this text in place as soon as the file has been opened, so a file that parses
// to no document tree at all reports the same message as one whose root is no MusicXML score.
constexpr int kNotMusicXml = 20114;
// Used when no listed part has a measure, or when the staves of the parts that do add up to none.
constexpr int kNoStaves = 20115;
constexpr int kTooManyStaves = 20116;
// Replaces any earlier text when WriteNiff returns 0, whatever step of the writing failed.
constexpr int kNotWritten = 20117;
constexpr int kDoneString = 1447;

// A string-table text, translated.
std::string MusicXmlImportUiString(int id)
{
    // The buffer starts zeroed, so a lookup that writes nothing gives an empty string rather than
    // stray bytes.
    char text[256] = {};
    User().String(id, text, sizeof text);
    return text;
}
// Ticks of a whole note, so a quarter is 1024. A power of two lets TypeCodeTicks halve it by
// shifting without loss down to a single tick, and lets Rational reduce every tick count by
// halving alone.
constexpr std::int32_t kWhole = 4096;
// " Page %d  System %d  Staff %d "
constexpr int kStaffStatusString = 1308;

// The prefix of the import's temporary files: "vlxml<process id>-".
std::string TempPrefix()
{
    return "vlxml" + std::to_string(getpid()) + "-";
}
// Longest note or measure the converter writes: four breves.
constexpr std::int64_t kLongestTicks = 4 * 2 * kWhole;
// Above the staff, where a hidden transposition change would show.
constexpr int kTranspositionMarkY = -384;
// Largest duration, division count or number read from the file.
constexpr long kLargestNumber = 1L << 24;

// A null node has the empty name, so Is() can be asked about a missing parent or child without a
// check of its own.
const char* Name(const XmlNode* node)
{
    return node ? XmlStringAt(node->name) : "";
}

// Most names that differ do so in their first letter: no call for those.
bool SameName(const char* a, const char* b)
{
    // Both texts must be non-null. An empty one is fine, since its first character is then the
    // terminator.
    return a[0] == b[0] && std::strcmp(a, b) == 0;
}

bool Is(const XmlNode* node, const char* name)
{
    return SameName(Name(node), name);
}

// The attribute of an element, matched by its whole name; "" when absent.
const char* Attribute(const XmlNode* element, const char* name)
{
    // The attributes lead an element's child list, so the search ends at the first child that is
    // not one. FirstElement and the attribute loop of DispatchElement count on the same order.
    for (XmlNode* child = XmlNode::FirstChild(element); child && XmlNode::IsAttribute(child);
         child = XmlNode::NextSibling(child))
        if (Is(child, name))
            return XmlNode::Text(child);
    return "";
}

// Steps over the leading attributes to the first child element; null when the node has attributes
// only or no children.
XmlNode* FirstElement(const XmlNode* node)
{
    XmlNode* child = XmlNode::FirstChild(node);
    while (child && XmlNode::IsAttribute(child))
        child = XmlNode::NextSibling(child);
    return child;
}

XmlNode* NextElementSibling(const XmlNode* node)
{
    XmlNode* next = XmlNode::NextSibling(node);
    while (next && XmlNode::IsAttribute(next))
        next = XmlNode::NextSibling(next);
    return next;
}

// Looks at direct children only. Use Descendant where the element may be nested deeper, as the
// margins inside a layout are.
XmlNode* Child(const XmlNode* node, const char* name)
{
    for (XmlNode* c = FirstElement(node); c; c = NextElementSibling(c))
        if (Is(c, name))
            return c;
    return nullptr;
}

// The first element of the name in the subtree below node, depth first.
XmlNode* Descendant(const XmlNode* node, const char* name)
{
    // A child is tested before its own subtree, so the result is the first match in document
    // order. The recursion goes as deep as the elements are nested.
    for (XmlNode* c = FirstElement(node); c; c = NextElementSibling(c))
    {
        if (Is(c, name))
            return c;
        if (XmlNode* found = Descendant(c, name))
            return found;
    }
    return nullptr;
}

// An absent child and an empty one both give "", which Number then turns into its fallback;
// callers that must tell the two apart have to use Child.
const char* ChildText(const XmlNode* node, const char* name)
{
    XmlNode* c = Child(node, name);
    return c ? XmlNode::Text(c) : "";
}

// An integer text, bounded; fallback when it is not one (a decimal
// fraction is cut).
long Number(const char* text, long fallback = 0)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // No digits were read, as in "" or "abc". A text such as "12.7" stops at the point and gives
    // 12.
    if (end == text)
        return fallback;
    // The bound of 2 to the 24th keeps the value inside an int32 field, and keeps products such as
    // a duration times 1024 ticks far inside 64 bits. A number too long for strtol is saturated
    // there and lands on the same bound.
    return std::clamp(value, -kLargestNumber, kLargestNumber);
}

// The integer text of the first descendant of the name; fallback when
// there is none.
long DescendantNumber(const XmlNode* node, const char* name, long fallback)
{
    // A null node gives the fallback too, so WriteNiff can ask a chain of optional layout elements
    // for a number without testing each link.
    const XmlNode* found = node ? Descendant(node, name) : nullptr;
    return found ? Number(XmlNode::Text(found), fallback) : fallback;
}

double Decimal(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The range test is written as a negation so that a NaN, which fails both comparisons, gives 0
    // as well. ChooseLayout reads 0 as "no scaling given".
    return end == text || !(value > -1e6 && value < 1e6) ? 0.0 : value;
}


// Clefs: MusicXML sign, line and octave change to NIFF's shape, step and
// octave, and the diatonic number of the bottom line (C4 = 28).
struct ClefRow
{
    // The letter's character code, as the value table gives it for the text of a "sign" element;
    // 'T' stands for "TAB".
    int sign;
    int line, octaveChange;
    std::uint8_t shape;
    std::int8_t step;
    std::uint8_t octave;
    // Octave times 7 plus the letter's place from C. The treble clef's bottom line is E4, 4 × 7 +
    // 2 = 30, and StaffStep subtracts this to get a note's place on the staff.
    int bottomLine;
};
constexpr ClefRow kClefs[] = {
    {'G', 2, 0, 1, 2, 0, 30},  {'G', 2, -1, 1, 2, 2, 23}, {'G', 2, 1, 1, 2, 1, 37},
    {'F', 4, 0, 2, 6, 0, 18},  {'F', 4, -1, 2, 6, 2, 11}, {'F', 4, 1, 2, 6, 1, 25},
    {'C', 1, 0, 3, 0, 0, 28},  {'C', 2, 0, 3, 2, 0, 26},  {'C', 3, 0, 3, 4, 0, 24},
    {'C', 4, 0, 3, 6, 0, 22},  {'C', 5, 0, 3, 8, 0, 20},  {'T', 5, 0, 6, 0, 0, 30},
    {'F', 3, 0, 2, 4, 0, 20},
};

// A clef by its sign's value code: 'G', 'F', 'C', 'T' (tablature), 'P'
// (percussion). A clef the score has no form of becomes the nearest it has
// (a G clef on any line the treble clef, "none" too), so that its notes keep
// their pitch; null only for a sign the converter does not know. The
// score's percussion clefs read their lines as no pitch a file gives, so a
// percussion clef is the treble clef, whose lines the file's display steps
// name.
const ClefRow* FindClef(int sign, int line, int octaveChange)
{
    // An exact row is tried first; each fallback below names a clef that has a row, so the nested
    // call ends there. The result points into the constant table, and WriteAttributes compares
    // these pointers to tell whether two clefs show alike.
    for (const ClefRow& row : kClefs)
        if (sign == row.sign && (row.line == 0 || row.line == line) &&
            row.octaveChange == octaveChange)
            return &row;
    if (sign == 'T')
        return FindClef('T', 5, 0);
    if (sign == 'P')
        return FindClef('G', 2, 0);
    // The table holds one octave each way at most, so a change of two octaves is shown as one.
    const int change = std::clamp(octaveChange, -1, 1);
    if (sign == 'F')
        return FindClef('F', 4, change);
    if (sign == 'C')
        return FindClef('C', 3, 0);
    // Sign 0 comes from "none" in the value table, and also from a clef element without a sign,
    // because OnClefStart clears the field.
    if (sign == 'G' || sign == 0)
        return FindClef('G', 2, change);
    return nullptr;
}

// Notes the whole-note pair of a tick count, halved while both are even.
void Rational(std::int32_t ticks, std::int16_t out[2])
{
    // A dotted quarter, 1536 ticks, becomes 3/8. The longest value, 32768 over 4096, halves down
    // to 8/1, and an odd count stays over 4096, so both halves fit 16 bits after reduction.
    std::int32_t n = std::clamp<std::int32_t>(ticks, 0, kLongestTicks), d = kWhole;
    while (n > 0 && n % 2 == 0 && d % 2 == 0)
        n /= 2, d /= 2;
    // Zero is written as 0/1 instead of keeping the undivided 4096 below it.
    if (n == 0)
        d = 1;
    out[0] = static_cast<std::int16_t>(n);
    out[1] = static_cast<std::int16_t>(d);
}

// The sounding length of a note of a tuplet as a whole-note pair: ticks ×
// normal / (4096 × actual), reduced; false when it does not fit.
bool TupletRational(std::int32_t ticks, long actual, long normal, std::int16_t out[2])
{
    // An eighth of 512 ticks in a 3:2 tuplet gives 512 × 2 over 4096 × 3, which reduces to 1/12.
    // The products are taken in 64 bits.
    std::int64_t n = std::int64_t{ticks} * normal, d = std::int64_t{kWhole} * actual;
    const std::int64_t g = std::gcd(n, d);
    if (g <= 0)
        return false;
    n /= g, d /= g;
    // The output is untouched on failure, so the caller's plain length, stored there before the
    // call, remains in use.
    if (n <= 0 || n > 32767 || d > 32767)
        return false;
    out[0] = static_cast<std::int16_t>(n);
    out[1] = static_cast<std::int16_t>(d);
    return true;
}

// Positions read from the file may be far outside a short; they stop at its limits instead of
// wrapping round to the other side of the page.
std::int16_t Clamp16(long value)
{
    return static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767));
}

} // namespace

// The per-staff state of the replay, kept across the staff's measures.
namespace
{

// The counters live in WriteNiff and are shared by the writers of every staff and system, so two
// staves do not hand out the same id for one kind of sign until the 16 bits wrap.
enum MusicXmlImportCounter
{
    kMusicXmlImportTupletIds,
    kMusicXmlImportBeamIds,
    kMusicXmlImportHairpinIds,
    kMusicXmlImportTieIds,
    kMusicXmlImportSlurIds,
    kMusicXmlImportOctaveIds,
    kMusicXmlImportPedalIds,
    kMusicXmlImportEndingIds,
    kCounterCount
};
// ---- element fields, the value table and the element table -------------------------

// The fields the element table stores into. Note fields are cleared when a
// "note" opens, direction fields when a "direction" opens.
enum MusicXmlField : std::uint8_t
{
    // Zero means "store nowhere" in the element table's counter and content columns, so no real
    // field may take this place. The order below matters as well: OnNoteStart clears the run from
    // kDuration to kSlurBezierY and OnDirectionStart the run from kDirectionPlacement to
    // kDynamicsRelativeX, so a new field must go inside the run that should reset it.
    kNoField,
    // note
    kDuration,
    kChord,
    kRest,
    kWholeRest,
    kGrace,
    kCue,
    // Counted up by each "dot" element; WriteNote uses at most three.
    kDots,
    kStep,
    kOctave,
    kType,
    kAccidental,
    kStem,
    kBeam,
    kBeamNumber,
    // What the current beam element says; OnBeamEnd copies it to kBeam only for beam number 1. The
    // tuplet values below work the same way.
    kBeamValue,
    kVoice,
    kStaff,
    // The "staff" element appears in notes and in directions and is stored in kStaff; OnStaffEnd
    // copies it here or to kDirectionStaff according to the parent.
    kNoteStaff,
    // 0 no tie, 1 starts one, 3 ends one, 4 ends one and starts the next.
    kTieType,
    kTieValue,
    kTuplets,
    kTupletType,
    kTupletBracket,
    kTupletShowNumber,
    kTupletTypeValue,
    kTupletBracketValue,
    kTupletShowNumberValue,
    kActualNotes,
    kNormalNotes,
    kString,
    kAlter,
    kFret,
    kArticulation,
    kOrnament,
    kOrnamentLong,
    kMarkPlacement,
    kOrnamentPlacement,
    // The placement of the element being read. It moves to kMarkPlacement or kOrnamentPlacement
    // only when that element is the one the note keeps.
    kElementPlacement,
    kFermataType,
    kLyricNumber,
    kSyllabic,
    kLyricText,
    kSlurType,
    kSlurNumber,
    kSlurOrientation,
    kSlurPlacement,
    kSlurBezierX,
    kSlurBezierY,
    // attributes
    kDivisions,
    kStaves,
    kFifths,
    kKeyNumber,
    kClefNumber,
    kClefSign,
    kClefLine,
    kClefOctave,
    kTimeSymbol,
    kBeatType,
    kBeatTypeValue,
    kStaffLines,
    kStaffDetailsNumber,
    // direction
    kDirectionPlacement,
    kDirectionStaff,
    kOffset,
    kWedges,
    kOctaveShifts,
    kWords,
    kDynamics,
    kRehearsals,
    kPedals,
    kMetronomes,
    kBeatUnits,
    kBeatUnitDots,
    kWedgeType,
    kWedgeSpread,
    kOctaveShiftType,
    kOctaveShiftSize,
    kPedalType,
    kBeatUnit,
    kBeatUnitValue,
    kPerMinute,
    kRelativeX,
    kRelativeY,
    kDefaultX,
    kDefaultY,
    kTextOffset,
    kDynamicCode,
    kDynamicsRelativeX,
    // barline
    kBarLocation,
    kBarStyle,
    kRepeatDirection,
    kFieldCount
};

// The shortest value a score holds.
constexpr std::int32_t kShortestTicks = 1 << TimedObject::kShortestCode;

// A note without a "type" element.
constexpr std::int32_t kNoType = -100;

// One word has one code for every field that takes it, so a code has a meaning only together with
// its field: "down" gives 1 both for a stem and for an octave line, and "whole" and "begin" are 1
// as well.
struct MusicXmlValueRow
{
    const char* text;
    std::int8_t code;
};

// Non-numeric values to numbers; searched from the first, no text twice.
constexpr MusicXmlValueRow MusicXmlValueTable[] = {
    {"G", 71}, {"F", 70}, {"C", 67}, {"B", 66}, {"A", 65}, {"D", 68}, {"E", 69}, {"TAB", 84},
    {"double", 0}, {"whole", 1}, {"half", 2}, {"quarter", 3}, {"eighth", 4}, {"16th", 5},
    {"32nd", 6}, {"64th", 7}, {"128th", 8}, {"256th", 9},
    {"sharp", 4}, {"flat", 2}, {"natural", 3}, {"middle", 2}, {"single", 4}, {"under", 1},
    {"over", -1},
    {"start", 1}, {"stop", 3}, {"begin", 1}, {"continue", 2}, {"end", 3}, {"double-sharp", 5},
    {"double-flat", 1},
    {"yes", 1}, {"no", 0},
    {"heavy-light", 9}, {"light-heavy", 6}, {"heavy-heavy", 10}, {"light-light", 5}, {"heavy", 2},
    {"regular", -1}, {"dotted", -2},
    {"none", 0}, {"both", 1}, {"actual", 1},
    {"forward", 1}, {"backward", -1}, {"crescendo", 1}, {"diminuendo", -1}, {"down", 1},
    {"up", -1}, {"right", 1}, {"left", -1}, {"below", 1}, {"above", -1},
    {"common", 1}, {"cut", 1},
    {"pppp", 1}, {"ppp", 2}, {"pp", 3}, {"p", 4}, {"mp", 5}, {"mf", 6}, {"f", 7}, {"ff", 8},
    {"fff", 9}, {"ffff", 10}, {"sp", 11}, {"sf", 12}, {"sfz", 13}, {"fz", 14}, {"fp", 15},
    {"upright", -1}, {"inverted", 1},
    {"accent", 2}, {"fermata", 8}, {"strong-accent", 1}, {"staccato", 4}, {"tenuto", 3},
    {"detached-legato", 0}, {"staccatissimo", 4}, {"up-bow", 6}, {"down-bow", 5},
    {"harmonic", 7},
    {"trill-mark", 7}, {"turn", 5}, {"delayed-turn", 0}, {"shake", 0}, {"mordent", 1},
    {"inverted-mordent", 2}, {"slide", 0},
    // Values the files use beyond those: the note types longer than a breve
    // and shorter than a 256th, the other spellings of the double
    // accidentals, the percussion clef and dashed barlines.
    {"breve", 0}, {"long", -1}, {"maxima", -2}, {"512th", 10}, {"1024th", 11},
    {"flat-flat", 1}, {"sharp-sharp", 5}, {"percussion", 80}, {"dashed", -3},
};

// The code of a text in the value table; false when it is not there.
bool MusicXmlValueCode(const char* text, std::int32_t* code)
{
    // A miss leaves the code untouched; StoreValue relies on that to keep a field's earlier value
    // when the text is unknown.
    for (const MusicXmlValueRow& row : MusicXmlValueTable)
        if (SameName(text, row.text))
        {
            *code = row.code;
            return true;
        }
    return false;
}

// A note type's length in ticks from its value code; 0 for no type.
std::int32_t TypeCodeTicks(std::int32_t code)
{
    // kNoType and codes outside the known types give 0, which WriteNote takes as "use the duration
    // instead".
    if (code == kNoType || code < -2 || code > 13)
        return 0;
    // Code 0 is the breve, 8192 ticks, and each step below it doubles: -2, the maxima, is 32768.
    // From 1, the whole note, each step halves: 3 is a quarter with 1024, 5 a 16th with 256.
    return code <= 0 ? (2 * kWhole) << -code : kWhole >> (code - 1);
}

// Stores a value into a field: a number becomes its integer (a decimal
// fraction is cut, the number bounded), any other text its value-table
// code; a text in neither leaves the field as it was.
void StoreValue(std::int32_t* field, const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    const char* p = text + (*text == '-');
    // An empty element or attribute is stored as 0, unlike an unknown word, which changes nothing.
    if (!*text)
    {
        *field = 0;
        return;
    }
    const char* end = p;
    while (*end >= '0' && *end <= '9')
        ++end;
    // A fraction must have digits before its point. "2.5" passes here and Number then cuts it to
    // 2.
    if (end > p && *end == '.')
        for (++end; *end >= '0' && *end <= '9';)
            ++end;
    // The whole text has to be numeric. "16th" begins with digits but has more after them, so it
    // goes on to the value table and becomes 5.
    if (end > p && !*end)
    {
        *field = static_cast<std::int32_t>(Number(text));
        return;
    }
    MusicXmlValueCode(text, field);
}

} // namespace

// The per-staff state of the replay, kept across the staff's measures.
struct StaffState
{
    // File units per quarter note. It starts at 1 and OnDivisionsEnd keeps it at 1 or more, so it
    // can be divided by.
    long divisions = 1;
    int fifths = 0;
    int beats = 4, beatType = 4, symbol = 0, lines = 5;
    int clefSign = 'G';
    int clefLine = 2, clefOctave = 0;
    // Octaves added to a note's written place while an octave line is open: -1 under an 8va, +1
    // over an 8vb, two for size 15. WriteMark sets it when a line opens and puts it back to 0 at
    // the stop.
    int octaveShift = 0;
    // Open ties by staff step. An id of 0 means none, because looking a step up with [] creates
    // such an entry.
    std::map<int, std::uint16_t> tieIds;
    // The spelling and sounding key of each open tie's start, by its staff
    // step: a tie's end spelled another way continues the same pitch.
    struct TieStart
    {
        // The key is the semitone number of SoundingKey; it is what WriteNote compares to
        // recognise the same pitch under another letter.
        int letter, octave, alter, key;
    };
    std::map<int, TieStart> tieStarts;
    // The ends of ties met before their starts in the measure (another
    // voice, written after a backup, starts them): by staff step, the tie
    // id the end was written with, its key and its time.
    struct EarlyEnd
    {
        std::uint16_t id;
        int key;
        long at;
    };
    std::multimap<int, EarlyEnd> earlyEnds;
    // Indexed by slur number less one; 0 means no slur is open under that number. The sides beside
    // it are 1 for below and -1 for above, kept so that the end lies on the side the start chose.
    std::uint16_t slurIds[6] = {};
    std::int8_t slurSides[6] = {};
    // These outlast a system: a line begun on one system must end under the same id when the next
    // system's writer reaches its stop.
    std::uint16_t hairpinId = 0, octaveId = 0, pedalId = 0;
    // The repeat ending open on the staff, and the string of its passes.
    std::uint16_t endingId = 0;
    // Offset of the passes text in the string table. The stop writes the same label as the start,
    // so it has to be remembered here.
    std::int32_t endingLabel = -1;
    // No note has been written under the open octave line yet.
    bool octaveEmpty = false;
    // A note or rest has been written on the staff.
    bool music = false;
    // 2 for a crescendo and 1 for a diminuendo while a hairpin is open. The stop needs it, because
    // a crescendo has its opening at the stop.
    int hairpinKind = 0;
    struct Voice
    {
        std::uint16_t tupletId = 0;
        // Chords and rests still to come in the tuplet. For files that give only a time
        // modification it is what ends one group and starts the next; Measure sets it to 0 so that
        // no group runs over a barline.
        int tupletLeft = 0;
        std::uint16_t beamId = 0;
    };
    std::map<int, Voice> voices;
    // The first lyric line of each voice that sings on the staff, and how
    // many lines the voices use so far: two voices' verses of one number
    // take lines of their own.
    std::map<int, int> lyricBase;
    int lyricLines = 0;

    // 3/4 gives 3 × 4096 / 4 = 3072 ticks. The product is taken in 64 bits and the result kept
    // between 1 and four breves, so that it can serve as a measure length whatever the file says.
    std::int32_t MeasureTicks() const
    {
        const std::int64_t t =
            beatType > 0 ? std::int64_t(beats) * kWhole / beatType : std::int64_t(beats) * kWhole;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, 1, kLongestTicks));
    }
};

// Replays one part's measures for one staff within one system. WriteNiff makes a new one for each
// such stretch; whatever must outlast the system is in the StaffState it refers to, and whatever
// belongs to one measure is reset by Measure. Elements are walked by DispatchElement, which fills
// the fields and calls the On... handlers, and these write the chunks.
struct MusicXmlConverter::Writer
{
    Writer(MusicXmlConverter& converter, StaffState& state, int inPart, int inSystem)
        : niff(converter), staff(state), staffInPart(inPart), staffInSystem(inSystem)
    {
    }
    MusicXmlConverter& niff;
    StaffState& staff;
    const MusicXmlPart* part = nullptr;
    int staffInPart;
    int staffInSystem;
    // Ticks from the start of the score, while the times of the slices inside a measure count from
    // the measure's own start.
    std::int32_t measureStart = 0;
    int measureNumber = 0;
    // The time inside the measure in the file's divisions, not in ticks. It is converted as a
    // whole when needed, so the rounding of single notes does not add up.
    long position = 0;
    long longest = 0;
    // Tick of the time slice last written in the measure, so that events at one time share a
    // slice; -1 makes the next event write one whatever its time.
    std::int32_t lastSlice = -1;
    // Notes of the current chord written on this staff. The stem, beam and tuplet go with the
    // first of them, even when the chord began on another staff.
    int chordCount = 0;
    long chordStart = 0;
    // The time signature being read: the beats waiting for their type, and
    // the sum of the pairs so far over a common beat type.
    long pendingBeats = 0, timeBeats = 0, timeType = 0;
    // The clef, key and time that head a system are still owed.
    bool firstMeasure = false;
    bool ownBarline = false;
    // More than one voice has notes on this staff in the measure.
    bool voices = false;
    // Points at the array in WriteNiff and must be set before Measure is called.
    std::uint16_t* counters = nullptr;
    std::int32_t field[kFieldCount] = {};
    // The staff's attributes when the current "attributes" opened.
    StaffState before;
    // The slurs of the current note, in the order they came.
    struct Slur
    {
        std::int32_t type, number, orientation, placement, bezierX, bezierY;
    };
    Slur slurs[8] = {};
    int slurCount = 0;
    // String table offsets of up to three verses; 0 means no text.
    std::int32_t lyricTexts[3] = {};
    // The marks of the current direction, each with the fields it was
    // given, written when the direction closes and its staff is known.
    struct Mark
    {
        // The element's row in the element table, which tells WriteMark the kind of mark.
        int row;
        std::int32_t field[kFieldCount];
    };
    std::vector<Mark> marks;
    // The stop of an octave line that no note is under yet: the line ends
    // on the notes that come at the stop's time.
    bool octaveStopPending = false;
    // The note being written ends a tie that a later note of the measure
    // starts.
    bool earlyTieEnd = false;
    Mark pendingStop{};
    // Slur numbers (bit n - 1) that end on this staff's next note.
    int pendingSlurStops = 0;
    // Rests shorter than the shortest value a score holds, gathered from
    // the time of the first: written as rests of held values once the run
    // ends.
    std::int32_t shortRestStart = 0, shortRestTicks = 0;
    long shortRestVoice = 1;
    // The accidentals written in the measure so far, by time and staff
    // step, as the score reads them: a later note on the step takes the
    // last one before it, else the key's.
    struct InForce
    {
        std::int32_t tick;
        int step;
        int alter;
    };
    std::vector<InForce> inForce;
    // Letter × 32 + octave of the notes that must show their accidental.
    std::vector<int> touched;
    // When the last note written in the measure starts; -1 before one.
    std::int32_t lastNoteTime = -1;

    using Handler = int (Writer::*)(int parentRow, const XmlNode* element, const char* text);

    std::int32_t& F(MusicXmlField f) { return field[f]; }
    // With 480 divisions a quarter, 240 gives 240 × 1024 / 480 = 512 ticks, an eighth. Negative
    // counts give 0 and long ones stop at four breves.
    std::int32_t Ticks(long divisionsCount) const
    {
        const std::int64_t t =
            std::int64_t(divisionsCount) * (kWhole / 4) / std::max<long>(1, staff.divisions);
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, 0, kLongestTicks));
    }
    std::int32_t EventTime() const { return Ticks(position); }
    int Slice()
    {
        const std::int32_t t = EventTime();
        // Already at this time: a second slice would only repeat the first.
        if (t == lastSlice)
            return 1;
        lastSlice = t;
        return niff.WriteTimeSlice(2, t);
    }
    std::uint16_t NewId(int which)
    {
        // After 65535 the counter wraps to 0, which means "none open" everywhere, so 1 is used
        // instead.
        if (++counters[which] == 0)
            counters[which] = 1;
        return counters[which];
    }
    void Move(long amount)
    {
        // A backup longer than the time so far stops at the measure's start.
        position = std::clamp<long>(position + amount, 0, kLargestNumber);
        longest = std::max(longest, position);
    }

    // Returns 1 to go on, 0 when a write failed, and another value to end the walk without
    // failure. OnMeasureEnd returns such a value, which Measure's test accepts as success.
    int DispatchElement(const XmlNode* element, int parentRow);
    int Measure(const XmlNode* measure);
    int WriteAttributes(const StaffState& was, bool force);
    int WriteNote();
    int WriteSlurs(int staffStep, int stem);
    int FlushShortRests();
    int FlushOctaveStop();
    int WriteMark(const Mark& mark);
    int WriteEnding(const XmlNode* barline, bool left);
    int WriteJumps(const XmlNode* direction);
    int StaffStep(int letter, long octave, long string) const;
    int AccidentalFor(int letter, int staffStep, bool tieEnd);
    void PitchOfInstrument(const XmlNode* note);
    bool Tablature() const;

    // Handlers of the element table.
    int OnNoteStart(int, const XmlNode*, const char*);
    int OnNoteEnd(int, const XmlNode*, const char*);
    int OnStaffEnd(int, const XmlNode*, const char*);
    int OnBeamStart(int, const XmlNode*, const char*);
    int OnBeamEnd(int, const XmlNode*, const char*);
    int OnTieEnd(int, const XmlNode*, const char*);
    int OnTupletStart(int, const XmlNode*, const char*);
    int OnTupletEnd(int, const XmlNode*, const char*);
    int OnSlurEnd(int, const XmlNode*, const char*);
    int OnLyricStart(int, const XmlNode*, const char*);
    int OnLyricEnd(int, const XmlNode*, const char*);
    int WriteLyrics(int voice);
    int OnLyricTextEnd(int, const XmlNode*, const char*);
    int OnArticulationEnd(int, const XmlNode*, const char*);
    int OnFermataEnd(int, const XmlNode*, const char*);
    int OnOrnamentEnd(int, const XmlNode*, const char*);
    int OnDynamicEnd(int, const XmlNode*, const char*);
    int OnBackupStart(int, const XmlNode*, const char*);
    int OnBackupEnd(int, const XmlNode*, const char*);
    int OnForwardEnd(int, const XmlNode*, const char*);
    int OnMeasureEnd(int, const XmlNode*, const char*);
    int OnAttributesStart(int, const XmlNode*, const char*);
    int OnAttributesEnd(int, const XmlNode*, const char*);
    int OnDivisionsEnd(int, const XmlNode*, const char*);
    int OnKeyStart(int, const XmlNode*, const char*);
    int OnKeyEnd(int, const XmlNode*, const char*);
    int OnClefStart(int, const XmlNode*, const char*);
    int OnClefEnd(int, const XmlNode*, const char*);
    int OnTimeStart(int, const XmlNode*, const char*);
    int OnBeatsEnd(int, const XmlNode*, const char*);
    int OnBeatTypeEnd(int, const XmlNode*, const char*);
    int OnTimeEnd(int, const XmlNode*, const char*);
    int OnStaffDetailsStart(int, const XmlNode*, const char*);
    int OnStaffDetailsEnd(int, const XmlNode*, const char*);
    int OnDirectionStart(int, const XmlNode*, const char*);
    int OnDirectionEnd(int, const XmlNode*, const char*);
    int OnMarkStart(int, const XmlNode*, const char*);
    int OnMarkEnd(int, const XmlNode*, const char*);
    int OnWordsEnd(int, const XmlNode*, const char*);
    int OnDynamicsStart(int, const XmlNode*, const char*);
    int OnDynamicsEnd(int, const XmlNode*, const char*);
    int OnBeatUnitEnd(int, const XmlNode*, const char*);
    int OnBeatUnitDotEnd(int, const XmlNode*, const char*);
    int OnBarlineStart(int, const XmlNode*, const char*);
    int OnBarlineEnd(int, const XmlNode*, const char*);
};

namespace
{
using W = MusicXmlConverter::Writer;

struct MusicXmlSlot
{
    // Null in the unused places of a row's attribute list, which the matching loop skips.
    const char* name;
    MusicXmlField field;
};

// One element the conversion knows: the counter it raises, where its
// attributes and its text go, and what runs when it opens and closes.
struct MusicXmlElementRow
{
    // On opening, the start handler runs first, then the counter, the attributes and the text are
    // stored, then the children are walked, and the end handler runs last. Defaults therefore
    // belong in the start handler, and work that needs the children's values in the end handler.
    const char* name;
    MusicXmlField counter;
    MusicXmlSlot attributes[6];
    MusicXmlField content;
    W::Handler end;
    W::Handler start;
};

// The placement and position attributes of the direction marks.
#define VL_POSITION                                                                                \
    {"relative-x", kRelativeX}, {"relative-y", kRelativeY}, {"default-x", kDefaultX},              \
    {                                                                                              \
        "default-y", kDefaultY                                                                     \
    }
#define VL_DYNAMIC(name) {name, kNoField, {}, kNoField, &W::OnDynamicEnd, nullptr}
#define VL_ARTICULATION(name)                                                                      \
    {name, kNoField, {{"placement", kElementPlacement}}, kNoField, &W::OnArticulationEnd, nullptr}
#define VL_ORNAMENT(name)                                                                          \
    {name,         kNoField, {{"placement", kElementPlacement}, {"long", kOrnamentLong}},          \
     kNoField,     &W::OnOrnamentEnd,                                                              \
     nullptr}

// Names must not repeat, since ElementRow takes the first match. Some rows do nothing themselves
// but are needed as parents: OnDynamicsEnd, for one, asks whether it stands in "notations". An
// element that is not listed is passed through, so its children see the nearest listed parent.
const MusicXmlElementRow MusicXmlElementTable[] = {
    {"note", kNoField, {}, kNoField, &W::OnNoteEnd, &W::OnNoteStart},
    {"pitch", kNoField, {}, kNoField, nullptr, nullptr},
    {"notations", kNoField, {}, kNoField, nullptr, nullptr},
    {"articulations", kNoField, {}, kNoField, nullptr, nullptr},
    {"chord", kChord, {}, kNoField, nullptr, nullptr},
    {"rest", kRest, {{"measure", kWholeRest}}, kNoField, nullptr, nullptr},
    {"duration", kNoField, {}, kDuration, nullptr, nullptr},
    {"step", kNoField, {}, kStep, nullptr, nullptr},
    {"display-step", kNoField, {}, kStep, nullptr, nullptr},
    {"alter", kNoField, {}, kAlter, nullptr, nullptr},
    {"octave", kNoField, {}, kOctave, nullptr, nullptr},
    {"display-octave", kNoField, {}, kOctave, nullptr, nullptr},
    {"voice", kNoField, {}, kVoice, nullptr, nullptr},
    {"type", kNoField, {}, kType, nullptr, nullptr},
    {"accidental", kNoField, {}, kAccidental, nullptr, nullptr},
    {"stem", kNoField, {}, kStem, nullptr, nullptr},
    {"staff", kNoField, {}, kStaff, &W::OnStaffEnd, nullptr},
    {"dot", kDots, {}, kNoField, nullptr, nullptr},
    {"actual-notes", kNoField, {}, kActualNotes, nullptr, nullptr},
    {"normal-notes", kNoField, {}, kNormalNotes, nullptr, nullptr},
    {"string", kNoField, {}, kString, nullptr, nullptr},
    {"fret", kNoField, {}, kFret, nullptr, nullptr},
    {"beam", kNoField, {{"number", kBeamNumber}}, kBeamValue, &W::OnBeamEnd, &W::OnBeamStart},
    {"grace", kGrace, {}, kNoField, nullptr, nullptr},
    {"cue", kCue, {}, kNoField, nullptr, nullptr},
    {"tuplet",
     kTuplets,
     {{"type", kTupletTypeValue},
      {"bracket", kTupletBracketValue},
      {"show-number", kTupletShowNumberValue}},
     kNoField,
     &W::OnTupletEnd,
     &W::OnTupletStart},
    {"slur",
     kNoField,
     {{"type", kSlurType},
      {"number", kSlurNumber},
      {"orientation", kSlurOrientation},
      {"placement", kSlurPlacement},
      {"bezier-x", kSlurBezierX},
      {"bezier-y", kSlurBezierY}},
     kNoField,
     &W::OnSlurEnd,
     nullptr},
    {"tie", kNoField, {{"type", kTieValue}}, kNoField, &W::OnTieEnd, nullptr},
    {"tied", kNoField, {{"type", kTieValue}}, kNoField, &W::OnTieEnd, nullptr},
    {"lyric", kNoField, {{"number", kLyricNumber}}, kNoField, &W::OnLyricEnd, &W::OnLyricStart},
    {"text", kNoField, {}, kNoField, &W::OnLyricTextEnd, nullptr},
    {"syllabic", kNoField, {}, kSyllabic, nullptr, nullptr},
    {"backup", kNoField, {}, kNoField, &W::OnBackupEnd, &W::OnBackupStart},
    {"forward", kNoField, {}, kNoField, &W::OnForwardEnd, &W::OnBackupStart},
    {"print", kNoField, {}, kNoField, nullptr, nullptr},
    {"system-layout", kNoField, {}, kNoField, nullptr, nullptr},
    {"staff-layout", kNoField, {}, kNoField, nullptr, nullptr},
    {"measure", kNoField, {}, kNoField, &W::OnMeasureEnd, nullptr},
    {"part", kNoField, {}, kNoField, &W::OnMeasureEnd, nullptr},
    {"dynamics",
     kDynamics,
     {{"relative-x", kDynamicsRelativeX}, {"default-x", kDefaultX}, {"default-y", kDefaultY}},
     kNoField,
     &W::OnDynamicsEnd,
     &W::OnDynamicsStart},
    VL_DYNAMIC("pppp"),
    VL_DYNAMIC("ppp"),
    VL_DYNAMIC("pp"),
    VL_DYNAMIC("p"),
    VL_DYNAMIC("mp"),
    VL_DYNAMIC("mf"),
    VL_DYNAMIC("f"),
    VL_DYNAMIC("ff"),
    VL_DYNAMIC("fff"),
    VL_DYNAMIC("ffff"),
    VL_DYNAMIC("sp"),
    VL_DYNAMIC("sf"),
    VL_DYNAMIC("sfz"),
    VL_DYNAMIC("fz"),
    VL_DYNAMIC("fp"),
    {"attributes", kNoField, {}, kNoField, &W::OnAttributesEnd, &W::OnAttributesStart},
    {"divisions", kNoField, {}, kDivisions, &W::OnDivisionsEnd, nullptr},
    {"staves", kNoField, {}, kStaves, nullptr, nullptr},
    {"fifths", kNoField, {}, kFifths, nullptr, nullptr},
    {"key", kNoField, {{"number", kKeyNumber}}, kNoField, &W::OnKeyEnd, &W::OnKeyStart},
    {"clef", kNoField, {{"number", kClefNumber}}, kNoField, &W::OnClefEnd, &W::OnClefStart},
    {"sign", kNoField, {}, kClefSign, nullptr, nullptr},
    {"line", kNoField, {}, kClefLine, nullptr, nullptr},
    {"clef-octave-change", kNoField, {}, kClefOctave, nullptr, nullptr},
    {"time", kNoField, {{"symbol", kTimeSymbol}}, kNoField, &W::OnTimeEnd, &W::OnTimeStart},
    {"beats", kNoField, {}, kNoField, &W::OnBeatsEnd, nullptr},
    {"beat-type", kNoField, {}, kBeatTypeValue, &W::OnBeatTypeEnd, nullptr},
    {"staff-details",
     kNoField,
     {{"number", kStaffDetailsNumber}},
     kNoField,
     &W::OnStaffDetailsEnd,
     &W::OnStaffDetailsStart},
    {"staff-lines", kNoField, {}, kStaffLines, nullptr, nullptr},
    {"direction",
     kNoField,
     {{"placement", kDirectionPlacement}},
     kNoField,
     &W::OnDirectionEnd,
     &W::OnDirectionStart},
    {"direction-type", kNoField, {}, kNoField, nullptr, nullptr},
    {"offset", kNoField, {}, kOffset, nullptr, nullptr},
    {"words", kWords, {VL_POSITION}, kNoField, &W::OnWordsEnd, &W::OnMarkStart},
    {"rehearsal", kRehearsals, {VL_POSITION}, kNoField, &W::OnWordsEnd, &W::OnMarkStart},
    {"wedge",
     kWedges,
     {{"type", kWedgeType}, {"spread", kWedgeSpread}, VL_POSITION},
     kNoField,
     &W::OnMarkEnd,
     &W::OnMarkStart},
    {"octave-shift",
     kOctaveShifts,
     {{"type", kOctaveShiftType}, {"size", kOctaveShiftSize}, VL_POSITION},
     kNoField,
     &W::OnMarkEnd,
     &W::OnMarkStart},
    {"metronome", kMetronomes, {VL_POSITION}, kNoField, &W::OnMarkEnd, &W::OnMarkStart},
    {"beat-unit", kBeatUnits, {}, kBeatUnitValue, &W::OnBeatUnitEnd, nullptr},
    {"beat-unit-dot", kNoField, {}, kNoField, &W::OnBeatUnitDotEnd, nullptr},
    {"per-minute", kNoField, {}, kPerMinute, nullptr, nullptr},
    {"pedal",
     kPedals,
     {{"type", kPedalType}, VL_POSITION},
     kNoField,
     &W::OnMarkEnd,
     &W::OnMarkStart},
    {"barline",
     kNoField,
     {{"location", kBarLocation}},
     kNoField,
     &W::OnBarlineEnd,
     &W::OnBarlineStart},
    {"bar-style", kNoField, {}, kBarStyle, nullptr, nullptr},
    {"repeat", kNoField, {{"direction", kRepeatDirection}}, kNoField, nullptr, nullptr},
    VL_ARTICULATION("staccato"),
    VL_ARTICULATION("accent"),
    VL_ARTICULATION("strong-accent"),
    VL_ARTICULATION("tenuto"),
    VL_ARTICULATION("detached-legato"),
    VL_ARTICULATION("staccatissimo"),
    VL_ARTICULATION("up-bow"),
    VL_ARTICULATION("down-bow"),
    VL_ARTICULATION("harmonic"),
    {"fermata", kNoField, {{"type", kFermataType}}, kNoField, &W::OnFermataEnd, nullptr},
    VL_ORNAMENT("trill-mark"),
    VL_ORNAMENT("turn"),
    VL_ORNAMENT("delayed-turn"),
    VL_ORNAMENT("shake"),
    VL_ORNAMENT("mordent"),
    VL_ORNAMENT("inverted-mordent"),
    VL_ORNAMENT("slide"),
};
#undef VL_POSITION
#undef VL_DYNAMIC
#undef VL_ARTICULATION
#undef VL_ORNAMENT

constexpr int kElementRows = static_cast<int>(std::size(MusicXmlElementTable));

// The row of an element name; -1 when the table does not list it.
int ElementRow(const char* name)
{
    for (int i = 0; i < kElementRows; ++i)
        if (std::strcmp(name, MusicXmlElementTable[i].name) == 0)
            return i;
    return -1;
}

bool RowIs(int row, const char* name)
{
    // Row -1, which stands for "no listed parent" at the top of a measure, matches nothing.
    return row >= 0 && row < kElementRows && SameName(MusicXmlElementTable[row].name, name);
}

} // namespace

int MusicXmlConverter::RowOf(std::uint16_t name)
{
    // Indexed by the name's number in the string table, so the comparison of texts is done once
    // per distinct name. -2 marks a name not looked up yet and -1 one without a row. The numbers
    // belong to one document, which is why Convert clears the cache.
    if (rowOfName.size() <= name)
        rowOfName.resize(std::size_t{name} + 1, -2);
    std::int16_t& row = rowOfName[name];
    if (row == -2)
        row = static_cast<std::int16_t>(ElementRow(XmlStringAt(name)));
    return row;
}

bool MusicXmlConverter::Writer::Tablature() const
{
    const ClefRow* clef = FindClef(staff.clefSign, staff.clefLine, staff.clefOctave);
    return clef && clef->shape == 6;
}

int MusicXmlConverter::Writer::StaffStep(int letter, long octave, long string) const
{
    // The index in this string is the diatonic place within an octave, C being 0.
    static const char kLetters[] = "CDEFGAB";
    const char* at = letter > 0 && letter < 128 ? std::strchr(kLetters, letter) : nullptr;
    const ClefRow* clef = FindClef(staff.clefSign, staff.clefLine, staff.clefOctave);
    // On a tablature staff a note stands on its string's line, the first
    // string the top line.
    if (Tablature())
        return string >= 1 && string <= staff.lines ? (staff.lines - static_cast<int>(string)) * 2
                                                     : 4;
    // A note or rest without a step goes to step 4, the middle line of five.
    if (!at)
        return 4;
    // In the treble clef E4 is 30 - 30 = 0, the bottom line, and F5 is 38 - 30 = 8, the top one.
    // Under an 8va the shift is -1, so C6 (42) is placed as C5 (35), at step 5.
    const long diatonic =
        (std::clamp<long>(octave, -2, 12) + staff.octaveShift) * 7 + (at - kLetters);
    // The limit of 100 either way lets the step fit the single signed byte of the note record.
    return static_cast<int>(std::clamp<long>(diatonic - (clef ? clef->bottomLine : 30), -100, 100));
}

namespace
{
// The alteration a key signature of fifths gives a letter.
int KeyAlteration(int fifths, int letter)
{
    // Sharps are added in the first order and flats in the second, so a letter is altered when its
    // place comes before the number of fifths. Three sharps alter F, C and G, and D stays 0; two
    // flats alter B and E by -1.
    const char* order = fifths >= 0 ? "FCGDAEB" : "BEADGCF";
    const char* at = letter > 0 && letter < 128 ? std::strchr(order, letter) : nullptr;
    if (!at || !*at)
        return 0;
    return at - order < std::abs(fifths) ? (fifths > 0 ? 1 : -1) : 0;
}
} // namespace

namespace
{

int SoundingKey(int letter, long octave, long alter)
{
    // The spaces stand for the black keys, so a letter's index is its number of semitones above C.
    static const char kLetters[] = "C D EF G A B";
    const char* at = letter > 0 && letter < 128 ? std::strchr(kLetters, letter) : nullptr;
    if (!at || *at == ' ')
        return -1;
    // C4 gives (4 + 1) × 12 = 60. A-sharp 4 and B-flat 4 both give 70, which is how ties between
    // two spellings are matched.
    return static_cast<int>((std::clamp(octave, -2L, 12L) + 1) * 12 + (at - kLetters) +
                            std::clamp(alter, -2L, 2L));
}

} // namespace

int MusicXmlConverter::Writer::AccidentalFor(int letter, int staffStep, bool tieEnd)
{
    // The pitch is step, alter and octave; the accidental is what the
    // score needs to play it, a courtesy one where the file shows one. A
    // tie's end without one plays the pitch the tie carries.
    const int alter = std::clamp(F(kAlter), -2, 2);
    // Codes 1 to 5 run from double flat to double sharp; any other value counts as no accidental
    // in the file.
    const int shown = F(kAccidental) >= 1 && F(kAccidental) <= 5;
    if (tieEnd && !shown)
        return 0;
    const std::int32_t now = EventTime();
    // Starts from the key signature and lets the latest accidental at or before this time on the
    // same step override it. At equal times the one entered last wins. With one sharp, an F
    // natural finds 1, differs and gets a sign; a second F natural on that step finds 0 and gets
    // none.
    int current = KeyAlteration(staff.fifths, letter);
    std::int32_t latest = -1;
    for (const InForce& e : inForce)
        if (e.step == staffStep && e.tick <= now && e.tick >= latest)
            current = e.alter, latest = e.tick;
    // The note's letter and octave are packed the same way as in Measure, and the two must stay
    // alike for the lookup to match.
    const bool own = std::find(touched.begin(), touched.end(),
                               letter * 32 + static_cast<int>(std::clamp<long>(F(kOctave), -2, 12))) !=
                     touched.end();
    if (!shown && !own && current == alter)
        return 0;
    // Past 256 entries a sign is still returned but no longer remembered for later notes.
    if (inForce.size() < 256)
        inForce.push_back({now, staffStep, alter});
    // Turns the alteration of -2 to 2 into the code of 1 to 5, which leaves 0 free for "no
    // accidental".
    return alter + 3;
}

int MusicXmlConverter::Writer::DispatchElement(const XmlNode* element, int parentRow)
{
    const int row = niff.RowOf(element->name);
    if (row < 0)
    {
        // An element the table does not list: its children still count.
        for (XmlNode* child = FirstElement(element); child; child = NextElementSibling(child))
            if (const int result = DispatchElement(child, parentRow); result != 1)
                return result;
        return 1;
    }
    const MusicXmlElementRow& r = MusicXmlElementTable[row];
    // A null handler is allowed; a handler that returns 0 has failed and ends the whole replay.
    if (r.start && !(this->*r.start)(parentRow, element, ""))
        return 0;
    if (r.counter)
        ++field[r.counter];
    // Stored after the start handler has set its defaults, so a missing attribute keeps the
    // default, for example beam number 1.
    XmlNode* child = XmlNode::FirstChild(element);
    for (; child && XmlNode::IsAttribute(child); child = XmlNode::NextSibling(child))
        for (const MusicXmlSlot& slot : r.attributes)
            if (slot.name && SameName(Name(child), slot.name))
            {
                StoreValue(&field[slot.field], XmlNode::Text(child));
                break;
            }
    const char* text = XmlNode::Text(element);
    if (r.content)
        StoreValue(&field[r.content], text);
    // The reordering below concerns a measure's own children only. For other elements both lists
    // stay empty and the children are taken as they come.
    const bool measure = RowIs(row, "measure") || RowIs(row, "part");
    // An element between the notes of a chord comes after the chord, at the
    // time it stands at.
    std::vector<const XmlNode*> deferred;
    // Tells whether the next note belongs to a chord already begun. A backup or forward in between
    // ends the chord, so the answer is then no.
    const auto chordFollows = [](const XmlNode* at)
    {
        for (const XmlNode* n = NextElementSibling(at); n; n = NextElementSibling(n))
        {
            if (Is(n, "note"))
                return Child(n, "chord") != nullptr;
            if (Is(n, "backup") || Is(n, "forward"))
                return false;
        }
        return false;
    };
    // Attributes given at the measure's start after a backup (those of a
    // lower staff) apply before the notes read already.
    std::vector<const XmlNode*> hoisted;
    if (measure)
    {
        // A rehearsal of the measure's time in file units, writing nothing, that finds attributes
        // standing after a note yet at time 0. A file may write staff 1, back up, and only then
        // give staff 2 its clef; without this the clef would come too late for notes already
        // replayed.
        long at = 0;
        bool noteSeen = false;
        for (const XmlNode* c = child; c; c = NextElementSibling(c))
            if (Is(c, "note") && !Child(c, "chord") && !Child(c, "grace"))
                at += std::max(0L, Number(ChildText(c, "duration"))), noteSeen = true;
            else if (Is(c, "backup"))
                at = std::max(0L, at - Number(ChildText(c, "duration")));
            else if (Is(c, "forward"))
                at += std::max(0L, Number(ChildText(c, "duration")));
            else if (Is(c, "attributes") && noteSeen && at == 0 && hoisted.size() < 16)
                hoisted.push_back(c);
    }
    bool hoistedDone = hoisted.empty();
    for (; child; child = NextElementSibling(child))
    {
        // The attributes found above go in just before the first note, backup or forward, after
        // any that already head the measure.
        if (!hoistedDone && (Is(child, "note") || Is(child, "backup") || Is(child, "forward")))
        {
            hoistedDone = true;
            for (const XmlNode* h : hoisted)
                if (const int result = DispatchElement(h, row); result != 1)
                    return result;
        }
        // Already handled ahead of the first note, so it is skipped at its own place.
        if (std::find(hoisted.begin(), hoisted.end(), child) != hoisted.end())
            continue;
        // Held back because the chord's later notes must follow its first one directly. When 64
        // are waiting, a further one is taken where it stands.
        if (measure && !Is(child, "note") && !Is(child, "backup") && !Is(child, "forward") &&
            chordFollows(child) && deferred.size() < 64)
        {
            deferred.push_back(child);
            continue;
        }
        // The first child that is not a chord note releases what was held back, in file order and
        // at the time the chord has ended.
        if (measure && !deferred.empty() && !(Is(child, "note") && Child(child, "chord")))
        {
            for (const XmlNode* d : deferred)
                if (const int result = DispatchElement(d, row); result != 1)
                    return result;
            deferred.clear();
        }
        // The first measure of a staff in a system shows its clef, key and
        // time: with the measure's own attributes when they come first.
        if (measure && firstMeasure && !Is(child, "attributes") && !Is(child, "print") &&
            !Is(child, "barline"))
        {
            if (!WriteAttributes(staff, true))
                return 0;
            firstMeasure = false;
        }
        if (const int result = DispatchElement(child, row); result != 1)
            return result;
    }
    // The chord was the last thing in the measure, so nothing in the loop released these.
    for (const XmlNode* d : deferred)
        if (const int result = DispatchElement(d, row); result != 1)
            return result;
    return r.end ? (this->*r.end)(parentRow, element, text) : 1;
}

// ---- attributes ----------------------------------------------------------------

int MusicXmlConverter::Writer::OnAttributesStart(int, const XmlNode*, const char*)
{
    // OnAttributesEnd compares against this copy, so that only what this element really changed is
    // written.
    before = staff;
    return 1;
}

int MusicXmlConverter::Writer::OnAttributesEnd(int, const XmlNode*, const char*)
{
    // Pending short rests lie before this time and must be written first, or their slice would
    // come after the new clef or key.
    if (!FlushShortRests())
        return 0;
    const int result = WriteAttributes(before, firstMeasure && position == 0);
    // If this element headed the measure, the clef, key and time have just been written and
    // DispatchElement need not add them again.
    firstMeasure = false;
    return result;
}

int MusicXmlConverter::Writer::OnDivisionsEnd(int, const XmlNode*, const char*)
{
    const long divisions = std::max<long>(1, F(kDivisions));
    // A change inside a measure: the time so far is counted anew.
    if (divisions != staff.divisions)
    {
        // From 2 to 4 divisions a position of 3 becomes 6, the same moment in the new units. The
        // old divisor is read from the staff, so the three times must be converted before it is
        // replaced.
        const auto rescale = [&](long& at)
        {
            at = static_cast<long>(std::min<std::int64_t>(
                std::int64_t{at} * divisions / staff.divisions, kLargestNumber));
        };
        rescale(position);
        rescale(longest);
        rescale(chordStart);
        staff.divisions = divisions;
    }
    return 1;
}

int MusicXmlConverter::Writer::OnKeyStart(int, const XmlNode*, const char*)
{
    // Number 0 stands for a key without a staff number, which applies to all staves of the part.
    F(kKeyNumber) = 0;
    F(kFifths) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnKeyEnd(int, const XmlNode*, const char*)
{
    if (F(kKeyNumber) == 0 || F(kKeyNumber) == staffInPart)
        staff.fifths = std::clamp(F(kFifths), -7, 7);
    return 1;
}

int MusicXmlConverter::Writer::OnClefStart(int, const XmlNode*, const char*)
{
    // Unlike a key, a clef without a number belongs to the part's first staff.
    F(kClefNumber) = 1;
    F(kClefSign) = F(kClefLine) = F(kClefOctave) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnClefEnd(int, const XmlNode*, const char*)
{
    if (F(kClefNumber) == staffInPart)
    {
        staff.clefSign = F(kClefSign);
        staff.clefLine = F(kClefLine);
        staff.clefOctave = std::clamp(F(kClefOctave), -2, 2);
        // A clef without a line takes its usual one: 4 for F, 3 for C, 2 for the others.
        if (staff.clefLine == 0)
            staff.clefLine = staff.clefSign == 'F' ? 4 : staff.clefSign == 'C' ? 3 : 2;
    }
    F(kClefNumber) = 1;
    return 1;
}

int MusicXmlConverter::Writer::OnTimeStart(int, const XmlNode*, const char*)
{
    F(kTimeSymbol) = F(kBeatType) = 0;
    pendingBeats = timeBeats = timeType = 0;
    return 1;
}

namespace
{
// The beats and beat types of an "interchangeable" time are another
// reading of the same measure, not more of it.
bool InInterchangeable(const XmlNode* element)
{
    return Is(XmlNode::Parent(element), "interchangeable");
}
} // namespace

int MusicXmlConverter::Writer::OnBeatsEnd(int, const XmlNode* element, const char* text)
{
    if (InInterchangeable(element))
        return 1;
    // "3+2" counts five beats.
    long beats = 0;
    for (const char* p = text; *p;)
    {
        // Number stops at the plus sign, so "3+2" is read as 3, then from behind the plus as 2,
        // giving 5.
        beats += std::clamp<long>(Number(p), 0, 999);
        p = std::strchr(p, '+');
        if (!p)
            break;
        ++p;
    }
    pendingBeats = beats;
    return 1;
}

int MusicXmlConverter::Writer::OnBeatTypeEnd(int, const XmlNode* element, const char*)
{
    // A beat type closes the pair opened by the "beats" before it. An unusable one is ignored, and
    // a time left with no usable pair becomes 4/4 in OnTimeEnd.
    const long type = F(kBeatTypeValue);
    if (InInterchangeable(element) || type <= 0 || type > 128)
        return 1;
    // A composite time (1/8 + 2/4) lasts the sum of its pairs.
    if (timeType == 0)
    {
        timeBeats = pendingBeats;
        timeType = type;
    }
    else
    {
        // For 1/8 + 2/4 the common type is 8: 1 × 1 + 2 × 2 gives 5/8. A pair that would need a
        // type above 128 is left out of the sum.
        const long common = std::lcm(timeType, type);
        if (common <= 128)
        {
            timeBeats = timeBeats * (common / timeType) + pendingBeats * (common / type);
            timeType = common;
        }
    }
    pendingBeats = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnTimeEnd(int, const XmlNode*, const char*)
{
    staff.beatType = static_cast<int>(timeType);
    staff.beats = static_cast<int>(std::clamp<long>(timeBeats, 0, 99));
    // "common" and "cut" share the code 1; WriteAttributes tells them apart by the 4/4 or 2/2
    // beside them.
    staff.symbol = F(kTimeSymbol) == 1;
    if (staff.beats <= 0 || staff.beatType <= 0)
        staff.beats = staff.beatType = 4;
    return 1;
}

int MusicXmlConverter::Writer::OnStaffDetailsStart(int, const XmlNode*, const char*)
{
    F(kStaffDetailsNumber) = 1;
    // -1 means the element gave no line count, in which case the staff keeps the one it has. A
    // count of 0 is read as five lines.
    F(kStaffLines) = -1;
    return 1;
}

int MusicXmlConverter::Writer::OnStaffDetailsEnd(int, const XmlNode*, const char*)
{
    if (F(kStaffDetailsNumber) == staffInPart && F(kStaffLines) >= 0)
        staff.lines = std::clamp(F(kStaffLines) ? F(kStaffLines) : 5, 1, 9);
    return 1;
}

int MusicXmlConverter::Writer::WriteAttributes(const StaffState& was, bool force)
{
    // The forced header belongs to the start of a measure; later in it only real changes are
    // written.
    if (position != 0)
        force = false;
    // A clef that the score shows as the one before it is no change.
    const bool clef = force || FindClef(staff.clefSign, staff.clefLine, staff.clefOctave) !=
                                   FindClef(was.clefSign, was.clefLine, was.clefOctave);
    const bool key = force || staff.fifths != was.fifths;
    const bool time = force || staff.beats != was.beats || staff.beatType != was.beatType ||
                      staff.symbol != was.symbol;
    if (!clef && !key && !time)
        return 1;
    // The slice must come before the chunks it dates. It is opened only once something is known to
    // have changed.
    if (!Slice())
        return 0;
    if (clef)
        if (const ClefRow* row = FindClef(staff.clefSign, staff.clefLine, staff.clefOctave))
        {
            const std::uint8_t record[3] = {row->shape, static_cast<std::uint8_t>(row->step),
                                            row->octave};
            if (!niff.BeginChunk("clef", record))
                return 0;
        }
    if (key)
    {
        // Sharps are their own number, and flats follow from 8: three flats, -3, give 7 + 3 = 10.
        const std::int8_t code =
            static_cast<std::int8_t>(staff.fifths >= 0 ? staff.fifths : 7 - staff.fifths);
        if (!niff.BeginChunk("keys", &code))
            return 0;
    }
    if (time)
    {
        // A symbol is written as the byte value of -1 for common time or -2 for cut time with 255
        // below it, and only when the numbers agree with it. A symbol on any other metre is
        // written in figures.
        std::uint8_t record[2] = {static_cast<std::uint8_t>(staff.beats),
                                  static_cast<std::uint8_t>(staff.beatType)};
        if (staff.symbol && staff.beats == 4 && staff.beatType == 4)
            record[0] = static_cast<std::uint8_t>(-1), record[1] = 255;
        else if (staff.symbol && staff.beats == 2 && staff.beatType == 2)
            record[0] = static_cast<std::uint8_t>(-2), record[1] = 255;
        if (!niff.BeginChunk("time", record))
            return 0;
    }
    return 1;
}

// ---- time: backup, forward, staff --------------------------------------------------

int MusicXmlConverter::Writer::OnBackupStart(int, const XmlNode*, const char*)
{
    // Without this a backup or forward that has no duration would move by that of the last note.
    F(kDuration) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnBackupEnd(int, const XmlNode*, const char*)
{
    // Both belong to times before the jump, so they are written before the position moves back.
    if (!FlushShortRests() || !FlushOctaveStop())
        return 0;
    Move(-std::max(0, F(kDuration)));
    // The time now runs backwards, so the next event needs a slice of its own even if its tick
    // equals the last one.
    lastSlice = -1;
    chordCount = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnForwardEnd(int, const XmlNode*, const char*)
{
    if (!FlushShortRests())
        return 0;
    // The time moves on every staff of the part, whichever staff the
    // forward names.
    Move(std::max(0, F(kDuration)));
    chordCount = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnStaffEnd(int parentRow, const XmlNode*, const char*)
{
    if (RowIs(parentRow, "note"))
        F(kNoteStaff) = F(kStaff);
    else if (RowIs(parentRow, "direction"))
        F(kDirectionStaff) = F(kStaff);
    return 1;
}

int MusicXmlConverter::Writer::OnMeasureEnd(int, const XmlNode*, const char*)
{
    // Any value but 1 and 0 will do: it stops the walk at the measure and still counts as success
    // in Measure.
    return 5;
}

// ---- notes -------------------------------------------------------------------------

int MusicXmlConverter::Writer::OnNoteStart(int, const XmlNode*, const char*)
{
    for (int f = kDuration; f <= kSlurBezierY; ++f)
        field[f] = 0;
    // 0 would mean a breve, so "no type given" has a code of its own.
    F(kType) = kNoType;
    F(kOctave) = 4;
    F(kVoice) = 1;
    // A note without a staff element is on the part's first staff.
    F(kNoteStaff) = 1;
    // These fields lie in the direction group, outside the run cleared above, but a dynamic inside
    // a note uses them too. Left over from an earlier direction, they would put its dynamic on
    // this note.
    F(kDynamicCode) = F(kDynamicsRelativeX) = F(kDefaultY) = F(kDynamics) = 0;
    slurCount = 0;
    lyricTexts[0] = lyricTexts[1] = lyricTexts[2] = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnBeamStart(int, const XmlNode*, const char*)
{
    // A beam without a number is the main one.
    F(kBeamNumber) = 1;
    F(kBeamValue) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnBeamEnd(int, const XmlNode*, const char*)
{
    // Only the main beam's begin, continue and end count; hooks change
    // nothing.
    if (F(kBeamNumber) == 1 && F(kBeamValue) >= 1 && F(kBeamValue) <= 3)
        F(kBeam) = F(kBeamValue);
    return 1;
}

int MusicXmlConverter::Writer::OnTieEnd(int, const XmlNode*, const char*)
{
    // A note that ends one tie and starts the next counts both (4).
    const int kind = F(kTieValue) == 1 || F(kTieValue) == 3 ? F(kTieValue) : 0;
    const int tie = F(kTieType);
    // "tie" and "tied" usually say the same thing twice, so an equal kind changes nothing. A 1
    // meeting a 3 gives 4, and 4 stays 4 whatever follows.
    F(kTieType) = tie && kind && tie != kind ? 4 : kind ? kind : tie;
    F(kTieValue) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnTupletStart(int, const XmlNode*, const char*)
{
    // A tuplet element shows its bracket and number unless it says not.
    F(kTupletTypeValue) = 0;
    F(kTupletBracketValue) = F(kTupletShowNumberValue) = 1;
    return 1;
}

int MusicXmlConverter::Writer::OnTupletEnd(int, const XmlNode*, const char*)
{
    // The note's first tuplet element counts.
    if (F(kTuplets) == 1)
    {
        F(kTupletType) = F(kTupletTypeValue);
        F(kTupletBracket) = F(kTupletBracketValue);
        F(kTupletShowNumber) = F(kTupletShowNumberValue);
    }
    return 1;
}

int MusicXmlConverter::Writer::OnSlurEnd(int, const XmlNode*, const char*)
{
    // A missing number arrives as 0 and means slur 1. Numbers above 6 have no slot in the staff's
    // state and are passed over.
    if (F(kSlurNumber) == 0)
        F(kSlurNumber) = 1;
    if (F(kSlurNumber) >= 1 && F(kSlurNumber) <= 6 && slurCount < 8)
        slurs[slurCount++] = {F(kSlurType),      F(kSlurNumber),  F(kSlurOrientation),
                              F(kSlurPlacement), F(kSlurBezierX), F(kSlurBezierY)};
    // The slur row has no start handler, so the fields are made ready for the next slur here.
    F(kSlurType) = F(kSlurOrientation) = F(kSlurPlacement) = F(kSlurBezierX) = F(kSlurBezierY) = 0;
    F(kSlurNumber) = 1;
    return 1;
}

int MusicXmlConverter::Writer::OnLyricStart(int, const XmlNode*, const char*)
{
    F(kLyricNumber) = 1;
    F(kSyllabic) = F(kLyricText) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnLyricTextEnd(int, const XmlNode*, const char* text)
{
    // A syllable's first text counts (elided ones are left out).
    if (!*text || F(kLyricText) > 0)
        return 1;
    // Cut and marked exactly as Scan did when it added the text. FindString can only find what is
    // in the table already, so both places must change together.
    std::string syllable = std::string(text).substr(0, 255);
    // "begin" or "middle" continue a word.
    if ((F(kSyllabic) == 1 || F(kSyllabic) == 2) &&
        syllable.find_first_of("-_") == std::string::npos)
        syllable += " -";
    // When the marked syllable is not found, the plain text, which Scan adds beside it, is tried.
    std::int32_t offset = niff.FindString(syllable.c_str());
    if (offset <= 0)
        offset = niff.FindString(std::string(text).substr(0, 255).c_str());
    F(kLyricText) = offset;
    return 1;
}

int MusicXmlConverter::Writer::OnLyricEnd(int, const XmlNode*, const char*)
{
    // Verses count from 1 in the file and from 0 here; those past the third are dropped.
    const int line = std::max(F(kLyricNumber) - 1, 0);
    if (line < 3 && F(kLyricText) > 0)
        lyricTexts[line] = F(kLyricText);
    return 1;
}

int MusicXmlConverter::Writer::WriteLyrics(int voice)
{
    if (!lyricTexts[0] && !lyricTexts[1] && !lyricTexts[2])
        return 1;
    // A voice keeps the lines it first took; one that starts singing beside
    // another voice goes below the lines already used.
    auto at = staff.lyricBase.find(voice);
    if (at == staff.lyricBase.end())
        at = staff.lyricBase.emplace(voice, voices ? staff.lyricLines : 0).first;
    for (int number = 0; number < 3; ++number)
    {
        const int line = at->second + number;
        if (lyricTexts[number] <= 0 || line >= 3)
            continue;
        staff.lyricLines = std::max(staff.lyricLines, line + 1);
        std::uint8_t lyric[5];
        // The record is the four bytes of the text's string table offset followed by the line.
        std::memcpy(lyric, &lyricTexts[number], 4);
        lyric[4] = static_cast<std::uint8_t>(line);
        if (!niff.BeginChunk("lyrc", lyric))
            return 0;
    }
    return 1;
}

int MusicXmlConverter::Writer::OnArticulationEnd(int, const XmlNode* element, const char*)
{
    std::int32_t code = 0;
    // The first articulation with a non-zero code is kept. Those listed with code 0, such as
    // "detached-legato", leave room for a later one.
    if (F(kArticulation) == 0 && MusicXmlValueCode(Name(element), &code) && code)
    {
        F(kArticulation) = code;
        F(kMarkPlacement) = F(kElementPlacement);
    }
    F(kElementPlacement) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnFermataEnd(int, const XmlNode*, const char*)
{
    // An inverted fermata lies below the note.
    if (F(kArticulation) == 0)
    {
        F(kArticulation) = 8;
        F(kMarkPlacement) = F(kFermataType) == 1 ? 1 : -1;
    }
    return 1;
}

int MusicXmlConverter::Writer::OnOrnamentEnd(int, const XmlNode* element, const char*)
{
    std::int32_t code = 0;
    if (F(kOrnament) == 0 && MusicXmlValueCode(Name(element), &code) && code)
    {
        // Long mordents have codes of their own.
        if (F(kOrnamentLong) == 1 && (code == 1 || code == 2))
            code += 2;
        F(kOrnament) = code;
        F(kOrnamentPlacement) = F(kElementPlacement);
    }
    F(kElementPlacement) = F(kOrnamentLong) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnDynamicsStart(int, const XmlNode*, const char*)
{
    F(kDynamicCode) = F(kDynamicsRelativeX) = F(kDefaultX) = F(kDefaultY) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnDynamicEnd(int, const XmlNode* element, const char*)
{
    // Of several dynamics in one element the first known one counts.
    if (F(kDynamicCode) == 0)
        MusicXmlValueCode(Name(element), &F(kDynamicCode));
    return 1;
}

int MusicXmlConverter::Writer::OnDynamicsEnd(int parentRow, const XmlNode* element,
                                             const char* text)
{
    // Inside a note the dynamic is written with the note.
    return RowIs(parentRow, "notations") ? 1 : OnMarkEnd(parentRow, element, text);
}

int MusicXmlConverter::Writer::OnNoteEnd(int, const XmlNode* element, const char*)
{
    // A slur of this staff that the file ends on a note of another staff of
    // the part ends on this staff's next note.
    if (F(kNoteStaff) != staffInPart && F(kGrace) == 0)
        if (auto at = niff.crossSlurStops.find({element, staffInPart}); at != niff.crossSlurStops.end())
            pendingSlurStops |= at->second;
    // By now the display step has filled the pitch fields; they are replaced only if the
    // instrument's key is known.
    if (Child(element, "unpitched"))
        PitchOfInstrument(element);
    // The set is keyed by the note's node, so it holds only while the document tree that
    // FindEarlyTieEnds walked is in memory.
    earlyTieEnd = niff.earlyTieEnds.count(element) > 0;
    const int result = WriteNote();
    F(kClefNumber) = 1;
    return result;
}

void MusicXmlConverter::Writer::PitchOfInstrument(const XmlNode* note)
{
    // An unpitched note plays its instrument's key, named by the note or,
    // without a name, the part's only instrument; else the step it is
    // shown on.
    if (!part || part->unpitchedKeys.empty())
        return;
    const XmlNode* instrument = Child(note, "instrument");
    const auto found = instrument ? part->unpitchedKeys.find(Attribute(instrument, "id"))
                       : part->unpitchedKeys.size() == 1 ? part->unpitchedKeys.begin()
                                                          : part->unpitchedKeys.end();
    if (found == part->unpitchedKeys.end())
        return;
    // Key 61 has remainder 1: letter C, alteration 1, octave 61 / 12 - 1 = 4, hence C-sharp 4.
    // Black keys are spelled as sharps throughout.
    static const char kLetters[] = "CCDDEFFGGAAB";
    static const int kSharp[] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    const int key = found->second;
    F(kStep) = kLetters[key % 12];
    F(kAlter) = kSharp[key % 12];
    F(kOctave) = key / 12 - 1;
    // A sign in the file belonged to the step shown, not to the new pitch; AccidentalFor now
    // decides from the alteration alone.
    F(kAccidental) = 0;
}

// Called for each note of the part, on every staff's replay. The time moves for all of them, while
// chunks are written only when the note is on this staff. The writing order is slice, stem, beam,
// tuplet, slurs, note, dots, marks, accidental, ties, lyrics and dynamic.
int MusicXmlConverter::Writer::WriteNote()
{
    const bool chord = F(kChord) > 0, rest = F(kRest) > 0, cue = F(kCue) > 0;
    const long duration = F(kDuration);
    // Grace notes take no time and are left out.
    if (F(kGrace) > 0)
        return 1;
    // Without a duration a note takes no time and is skipped, unless it joins a chord of which a
    // note has been written.
    if (duration <= 0 && !(chord && chordCount > 0))
        return 1;
    staff.music = true;
    // Undoes the advance made by the chord's previous note, so that all its notes get the same
    // time.
    if (chord)
        position = chordStart;
    else
    {
        // A waiting octave line stop goes out only here, at a note that is no chord member, so
        // that a whole chord comes under the line first.
        if (!FlushOctaveStop())
            return 0;
        chordStart = position;
        chordCount = 0;
    }
    const int dots = std::min(F(kDots), 3);
    const long voice = std::clamp(F(kVoice), 0, 255);
    const std::int32_t typeTicks = TypeCodeTicks(F(kType));
    const bool write = F(kNoteStaff) == staffInPart;
    // Each dot adds half of the one before: a quarter with two dots is 1024 + 512 + 256 = 1792
    // ticks.
    std::int32_t ticks = typeTicks;
    for (int d = 0, add = typeTicks / 2; d < dots; ++d, add /= 2)
        ticks += add;
    // A rest marked as a whole measure may carry the type "whole" in a 3/4 measure, so its
    // duration counts instead of its type.
    if (ticks == 0 || (rest && F(kWholeRest) == 1))
        ticks = Ticks(duration);
    if (rest)
        ticks = std::min(ticks, staff.MeasureTicks());
    ticks = std::max<std::int32_t>(ticks, 1);
    // Codes 1 to 4 are breve and longer, whole, half, and quarter and shorter. Dots do not disturb
    // the choice: a dotted half has 3072 ticks and is still below a whole.
    const int shape = ticks >= 2 * kWhole ? 1 : ticks >= kWhole ? 2 : ticks >= kWhole / 2 ? 3 : 4;
    int staffStep = StaffStep(F(kStep), F(kOctave), F(kString));
    // The end of a tie spelled another way than its start (A-sharp tied to
    // B-flat) takes the start's spelling: the tie holds one pitch.
    if (const int tieType = F(kTieType); (tieType == 3 || tieType == 4) && !rest &&
                                         !Tablature() && F(kStep) && write)
        if (const auto open = staff.tieIds.find(staffStep);
            open == staff.tieIds.end() || !open->second)
        {
            // Reached only when no tie is open on the step the note is written on. An open tie
            // with the same sounding key then lends its step, letter, octave and alteration, so
            // that the code below finds its id.
            const int key = SoundingKey(F(kStep), F(kOctave), F(kAlter));
            for (const auto& [place, start] : staff.tieStarts)
                if (start.key == key && staff.tieIds.count(place) && staff.tieIds[place])
                {
                    staffStep = place;
                    F(kStep) = start.letter;
                    F(kOctave) = start.octave;
                    F(kAlter) = start.alter;
                    break;
                }
        }
    // A whole or whole-measure rest is placed by the line it hangs from; the
    // score places it by the line below.
    if (rest && F(kStep) && (shape == 2 || F(kWholeRest) == 1))
        staffStep -= 2;
    // The file's "up" and "down" arrive as -1 and 1 and are written as 1 and 2; 0 leaves the
    // direction open.
    int stem = F(kStem) == -1 ? 1 : F(kStem) == 1 ? 2 : 0;
    // Voices sharing a staff keep apart by their stems: odd voices up, even
    // ones down, unless the file says otherwise.
    if (stem == 0 && voices && !rest)
        stem = voice == 0 || voice % 2 == 1 ? 1 : 2;
    const int beam = F(kBeam);
    const long actual = F(kActualNotes), normal = F(kNormalNotes);
    // True when the note has a tuplet element. A note with only a time modification is in a tuplet
    // too, but one that shows neither bracket nor number.
    const bool tuplet = F(kTuplets) > 0;
    StaffState::Voice& v = staff.voices[static_cast<int>(voice)];
    if (write)
    {
        const bool first = chordCount == 0;
        // Too short to be held by itself. Runs of such rests are added up, and FlushShortRests
        // writes the sum as values the score can hold.
        if (rest && !chord && ticks < kShortestTicks)
        {
            if (shortRestTicks == 0)
                shortRestStart = EventTime(), shortRestVoice = voice;
            shortRestTicks += ticks;
            Move(duration);
            return 1;
        }
        // A run of short rests ends at the next note or longer rest.
        if (!FlushShortRests())
            return 0;
        // Chord members share the slice of the first note.
        if (first && !Slice())
            return 0;
        ++chordCount;
        std::int16_t length[2];
        Rational(ticks, length);
        // The NIFF import reads a note of a tuplet that is not one of the
        // standard ones by the time it sounds.
        if (!rest && actual > 0 && normal > 0 && typeTicks > 0)
        {
            std::int16_t unit[2];
            Rational(typeTicks, unit);
            // A negative index means no standard tuplet fits the ratio. The numerator matters only
            // for units longer than a whole note: a breve is 2/1, so a 3:2 of breves is looked up
            // as 6:4.
            if (StandardTupletIndex(static_cast<int>(actual * unit[0]),
                                    static_cast<int>(normal * unit[0])) < 0)
                TupletRational(ticks, actual, normal, length);
        }
        std::uint16_t tupletId = 0;
        bool tupletStart = false;
        if (first && actual > 0 && normal > 0 && typeTicks > 0)
        {
            // A new group starts at an explicit "start", or at a note that has only a ratio when
            // the last group is used up. Plain 3:2 eighths are thus grouped in threes by counting.
            if ((!tuplet && v.tupletLeft <= 0) || F(kTupletType) == 1)
            {
                v.tupletId = NewId(kMusicXmlImportTupletIds);
                v.tupletLeft = static_cast<int>(std::min<long>(actual, 255));
                tupletStart = true;
            }
            tupletId = v.tupletLeft > 0 || tuplet ? v.tupletId : 0;
        }
        auto writeTuplet = [&]() -> int
        {
            if (!tupletId)
                return 1;
            // In all these chunks tag 18 carries the id that joins the parts of one sign, and tag
            // 28 is added on its first part only.
            if (!niff.BeginChunk("tupl", nullptr) || !niff.WriteValueTag(18, tupletId))
                return 0;
            if (tupletStart)
            {
                const bool bracket = tuplet && F(kTupletBracket) != 0;
                const bool number = tuplet && F(kTupletShowNumber) != 0;
                std::int16_t unitTicks[2];
                Rational(typeTicks, unitTicks);
                std::uint8_t ratio[9];
                // The ratio is written as two note values: 3:2 of eighths becomes 3/8 and 2/8.
                const std::int16_t values[4] = {Clamp16(actual * unitTicks[0]), unitTicks[1],
                                                Clamp16(normal * unitTicks[0]), unitTicks[1]};
                std::memcpy(ratio, values, 8);
                // Four codes for the four cases: bracket and number, bracket alone, number alone,
                // neither.
                ratio[8] = bracket && number ? 5 : bracket ? 8 : number ? 1 : 10;
                if (!niff.WriteValueTag(28,
                                        static_cast<std::uint32_t>(std::min<long>(actual, 255))) ||
                    !niff.WriteTag(45, ratio))
                    return 0;
            }
            // Counts this chord or rest off the group. A stop ends it at once, even if notes of
            // other lengths left the count above 0.
            if (--v.tupletLeft < 0 || F(kTupletType) == 3)
                v.tupletLeft = 0;
            return 1;
        };
        // The two shorts of the length are copied byte by byte into places 2 to 5 of the record,
        // behind the shape and the staff step.
        const std::uint8_t* l = reinterpret_cast<const std::uint8_t*>(length);
        const std::uint8_t record[6] = {static_cast<std::uint8_t>(shape),
                                        static_cast<std::uint8_t>(staffStep),
                                        l[0],
                                        l[1],
                                        l[2],
                                        l[3]};
        if (rest)
        {
            if (!niff.BeginChunk("rest", record) || (cue && !niff.WriteEmptyTag(38)) ||
                !niff.WriteValueTag(47, voice & 3))
                return 0;
            for (int d = 0; d < dots; ++d)
                if (!niff.BeginChunk("augd", nullptr))
                    return 0;
            if (first && !writeTuplet())
                return 0;
        }
        else
        {
            if (first)
            {
                // One stem chunk opens each chord; the later notes of the chord follow without
                // one.
                if (!niff.BeginChunk("stem", nullptr))
                    return 0;
                const std::uint8_t side[3] = {0, static_cast<std::uint8_t>(stem), 0};
                if (stem && !niff.WriteTag(22, side))
                    return 0;
                // An unbeamed eighth gives 1024 / 512 = 2, which has one trailing zero bit, so one
                // flag; a 16th gives 4, so two. Types that are not shorter than a quarter get
                // none.
                const int flags = typeTicks && typeTicks < kWhole / 4 && !beam
                                      ? std::countr_zero(unsigned(kWhole / 4 / typeTicks))
                                      : 0;
                if (flags && !niff.WriteValueTag(27, flags))
                    return 0;
                if (beam && typeTicks && typeTicks < kWhole / 4)
                {
                    const int count = std::countr_zero(unsigned(kWhole / 4 / typeTicks));
                    if (beam == 1)
                        v.beamId = NewId(kMusicXmlImportBeamIds);
                    // Beams to the left and to the right of the stem: none to the left where the
                    // beam begins, none to the right where it ends.
                    const std::uint8_t sides[2] = {
                        static_cast<std::uint8_t>(beam == 1 ? 0 : count),
                        static_cast<std::uint8_t>(beam == 3 ? 0 : count)};
                    // A "continue" or "end" whose beginning was never seen has no id, and no beam
                    // is written for it.
                    if (v.beamId &&
                        (!niff.BeginChunk("beam", sides) ||
                         (beam == 1 && !niff.WriteValueTag(28, typeTicks == kWhole / 8 ? 8 : 4)) ||
                         !niff.WriteValueTag(18, v.beamId)))
                        return 0;
                    if (beam == 3)
                        v.beamId = 0;
                }
                if (!writeTuplet())
                    return 0;
            }
            // The maximum is kept because a later voice starts again at an earlier time. Octave
            // line stops are dated by this value.
            lastNoteTime = std::max(lastNoteTime, EventTime());
            staff.octaveEmpty = false;
            // Tablature notes have their own shape.
            std::uint8_t note[6];
            std::memcpy(note, record, sizeof note);
            if (Tablature())
            {
                // Shape 7 replaces the note value's shape; the length remains in the record's
                // fraction.
                note[0] = 7;
                // The score finds the fret that plays the file's pitch once
                // it knows the staff's tuning.
                static const char kLetters[] = "C D EF G A B";
                const char* at = F(kStep) > 0 && F(kStep) < 128 ? std::strchr(kLetters, F(kStep))
                                                               : nullptr;
                // Kept for PlayTablaturePitches, which runs once the score exists. Staff, measure,
                // tick and step are what it uses to find the note again, and the key is the pitch
                // the fret must produce.
                if (at && *at != ' ' && niff.tablatureNotes.size() < 65536)
                    niff.tablatureNotes.push_back(
                        {staffInSystem, measureNumber, EventTime(), staffStep,
                         static_cast<int>(std::clamp<long>(
                             (std::clamp(F(kOctave), -1, 9) + 1) * 12 + (at - kLetters) +
                                 std::clamp(F(kAlter), -2, 2),
                             0, 127))});
            }
            // Supplies the stops that the file put on another staff's note, as slurs of type 3
            // with the pending numbers, and clears each bit as it is used. Bits that do not fit
            // into the list wait for the next note.
            for (int n = 0; n < 6 && pendingSlurStops; ++n)
                if ((pendingSlurStops & (1 << n)) && slurCount < 8)
                {
                    slurs[slurCount++] = {3, n + 1, 0, 0, 0, 0};
                    pendingSlurStops &= ~(1 << n);
                }
            // The import hands the slurs that come before a note to it.
            if (!WriteSlurs(staffStep, stem))
                return 0;
            if (!niff.BeginChunk("note", note) || (cue && !niff.WriteEmptyTag(38)) ||
                !niff.WriteValueTag(47, voice & 3))
                return 0;
            for (int d = 0; d < dots; ++d)
                if (!niff.BeginChunk("augd", nullptr))
                    return 0;
            // Placement codes: 1 below, -1 above; the chunks say 2 and 1.
            if (const std::int32_t mark = F(kArticulation))
            {
                // An articulation takes precedence; the ornament is written only when the note has
                // none.
                const std::int16_t code = static_cast<std::int16_t>(mark);
                if (!niff.BeginChunk("artc", &code))
                    return 0;
                if (const std::int32_t place = F(kMarkPlacement); place == 1 || place == -1)
                {
                    const std::uint8_t side[3] = {0, static_cast<std::uint8_t>(place == 1 ? 2 : 1),
                                                  0};
                    if (!niff.WriteTag(22, side) || !niff.WriteValueTag(4, place == 1 ? 2 : 1))
                        return 0;
                }
            }
            else if (const std::int32_t ornament = F(kOrnament))
            {
                const std::int16_t code = static_cast<std::int16_t>(ornament);
                const std::int32_t place = F(kOrnamentPlacement);
                if (!niff.BeginChunk("ornm", &code) ||
                    ((place == 1 || place == -1) && !niff.WriteValueTag(4, place == 1 ? 2 : 1)))
                    return 0;
            }
            const int tie = F(kTieType);
            // On tablature, or without a step, there is no pitch to work an accidental out from,
            // so only one the file shows is written.
            const int accidental =
                Tablature() || !F(kStep)
                    ? (F(kAccidental) >= 1 && F(kAccidental) <= 5 ? F(kAccidental) : 0)
                    : AccidentalFor(F(kStep), staffStep, tie == 3 || tie == 4);
            if (accidental && !niff.BeginChunk("acdl", &accidental))
                return 0;
            if (tie)
            {
                // A note that ends one tie and starts the next writes both.
                const int place = staffStep;
                const int key = SoundingKey(F(kStep), F(kOctave), F(kAlter));
                // Reads the id of the tie that ends here before the entry is erased below. The end
                // has to be written under the old id before a new tie on the same step takes
                // another.
                std::uint16_t ending = staff.tieIds[place];
                if ((tie == 3 || tie == 4) && !ending && earlyTieEnd)
                {
                    // Its start comes later in the file: it takes this id.
                    ending = NewId(kMusicXmlImportTieIds);
                    // The key and the time at which this note begins are stored with the id. The
                    // note that starts the tie, met later in the file, recognises the pair by
                    // them.
                    staff.earlyEnds.insert({place, {ending, key, chordStart}});
                }
                if ((tie == 3 || tie == 4) && ending &&
                    (!niff.BeginChunk("tie ", nullptr) || !niff.WriteValueTag(18, ending)))
                    return 0;
                staff.tieIds.erase(place);
                staff.tieStarts.erase(place);
                if (tie == 1 || tie == 4)
                {
                    std::uint16_t id = 0;
                    // Looks for an end written earlier: same step, same key, and beginning exactly
                    // where this note stops. For a start at 2 lasting 2 divisions, the end must
                    // lie at 4.
                    for (auto [at, end] = staff.earlyEnds.equal_range(place); at != end; ++at)
                        if (at->second.key == key && at->second.at == chordStart + duration)
                        {
                            // Taking over the end's id completes that tie, so nothing is left open
                            // on the step for a later note to close.
                            id = at->second.id;
                            staff.earlyEnds.erase(at);
                            break;
                        }
                    if (!id)
                    {
                        id = staff.tieIds[place] = NewId(kMusicXmlImportTieIds);
                        staff.tieStarts[place] = {F(kStep), F(kOctave), F(kAlter), key};
                    }
                    if (!niff.BeginChunk("tie ", nullptr) || !niff.WriteValueTag(18, id) ||
                        !niff.WriteValueTag(28, 2))
                        return 0;
                }
            }
            if (!WriteLyrics(static_cast<int>(voice)))
                return 0;
        }
        // Outside the branch for notes, so a dynamic attached to a rest is written too.
        if (const std::int32_t code = F(kDynamicCode); code >= 1 && code <= 15)
        {
            const std::uint8_t c = static_cast<std::uint8_t>(code);
            // The file measures heights upward and the written placement runs downward, hence the
            // change of sign.
            if (!niff.BeginChunk("dynm", &c) ||
                !niff.WritePlacementTag(Clamp16(F(kDynamicsRelativeX)),
                                        Clamp16(-40L - F(kDefaultY))))
                return 0;
        }
    }
    // A chord's notes were set back to its start above, so their durations do not add up. The time
    // moves even when the note was on another staff.
    Move(chord ? std::max(duration, 0L) : duration);
    if (chord)
        position = std::max(position, chordStart);
    return 1;
}

int MusicXmlConverter::Writer::FlushOctaveStop()
{
    // A stop keeps waiting while no note has been written under the line.
    if (!octaveStopPending || staff.octaveEmpty)
        return 1;
    octaveStopPending = false;
    // The line ends at the start of the last note under it, not at the present time.
    const std::int32_t end = std::max(lastNoteTime, 0);
    if (end != lastSlice && !niff.WriteTimeSlice(2, end))
        return 0;
    lastSlice = end;
    return WriteMark(pendingStop);
}

int MusicXmlConverter::Writer::FlushShortRests()
{
    // Held values from the longest down, dotted where that fits; what is
    // left below the shortest value is left out.
    std::int32_t at = shortRestStart, left = shortRestTicks;
    // The run is closed before anything is written. The loop works on copies, so a second call
    // finds nothing to do.
    shortRestTicks = 0;
    while (left >= kShortestTicks)
    {
        std::int32_t plain = kShortestTicks;
        while (plain * 2 <= left && plain < kWhole)
            plain *= 2;
        // With 7 times the shortest value left, the longest plain value is 4, and 4 + 2 still
        // fits, so a dotted rest of 6 goes first and a plain one of 1 follows.
        const bool dotted = plain + plain / 2 <= left;
        const std::int32_t ticks = dotted ? plain + plain / 2 : plain;
        if (at != lastSlice)
        {
            if (!niff.WriteTimeSlice(2, at))
                return 0;
            lastSlice = at;
        }
        std::int16_t length[2];
        Rational(ticks, length);
        const std::uint8_t* l = reinterpret_cast<const std::uint8_t*>(length);
        // Quarter shape and the middle line; the fraction gives the real length.
        const std::uint8_t record[6] = {4, 4, l[0], l[1], l[2], l[3]};
        if (!niff.BeginChunk("rest", record) || !niff.WriteValueTag(47, shortRestVoice & 3) ||
            (dotted && !niff.BeginChunk("augd", nullptr)))
            return 0;
        at += ticks;
        left -= ticks;
    }
    return 1;
}

int MusicXmlConverter::Writer::WriteSlurs(int staffStep, int stem)
{
    for (int i = 0; i < slurCount; ++i)
    {
        const Slur& s = slurs[i];
        // OnSlurEnd admits only numbers 1 to 6, so the slot is inside the arrays.
        const int slot = s.number - 1;
        const bool start = s.type == 1;
        if (start)
        {
            // A new start under a number still open replaces its id, and the stop that follows
            // closes the new slur. The side chosen below comes from the file if it says, then from
            // the stem beside another voice, then from the note's height and stem.
            staff.slurIds[slot] = NewId(kMusicXmlImportSlurIds);
            // Orientation and placement: 1 under or below, -1 over or above.
            if (s.orientation == 1 || s.placement == 1)
                staff.slurSides[slot] = 1;
            else if (s.orientation == -1 || s.placement == -1)
                staff.slurSides[slot] = -1;
            // Beside another voice a slur keeps to its voice's side, so
            // the two voices' slurs do not cross.
            else if (voices && stem != 0)
                staff.slurSides[slot] = stem == 1 ? -1 : 1;
            else if (staffStep > 4)
                staff.slurSides[slot] = stem == 1 ? -1 : 1;
            else
                staff.slurSides[slot] = stem == 1 ? 1 : -1;
        }
        else if (s.type != 3)
            continue;
        // 0 for a stop without a start, for which nothing is written.
        const std::uint16_t id = staff.slurIds[slot];
        if (!id)
            continue;
        const bool below = staff.slurSides[slot] == 1;
        // A staff step is 5 units and heights grow downward: step 8, the top line, is -40, and a
        // slur above it ends at -50. A stem on the slur's side moves the end 35 units further out.
        std::int16_t x = 0, y = Clamp16(-5 * staffStep + (below ? 10 : -10));
        std::int16_t control[2];
        int controlTag;
        if (start)
        {
            controlTag = 6;
            if (below)
                (stem == 2 ? y += 35 : x += 10), control[0] = 11, control[1] = 14;
            else
                (stem == 1 ? y -= 35 : x += 10), control[0] = 11, control[1] = -14;
        }
        else
        {
            controlTag = 5;
            if (below)
            {
                if (stem == 2)
                    y += 35;
                else
                    x = -10;
                control[0] = -11, control[1] = 14;
            }
            else
            {
                if (stem == 1)
                    y -= 35, x = -10;
                control[0] = -11, control[1] = -14;
            }
            // Frees the number, since files use the same few numbers over and over.
            staff.slurIds[slot] = 0;
            staff.slurSides[slot] = 0;
        }
        // The file's own control point replaces the default one, turned upside down like the other
        // heights.
        if (s.bezierX || s.bezierY)
            control[0] = Clamp16(s.bezierX), control[1] = Clamp16(-static_cast<long>(s.bezierY));
        // A start's control point would make the import place the slur by
        // the time-slice alone, away from its notes; its notes carry it.
        if (!niff.BeginChunk("slur", nullptr) || !niff.WriteValueTag(18, id) ||
            (start && !niff.WriteValueTag(28, 2)) ||
            (!start && !niff.WriteTag(controlTag, control)) ||
            !niff.WritePlacementTag(x, y) || !niff.WriteValueTag(44, below ? 2 : 1))
            return 0;
    }
    return 1;
}

// ---- directions --------------------------------------------------------------------

int MusicXmlConverter::Writer::OnDirectionStart(int, const XmlNode*, const char*)
{
    for (int f = kDirectionPlacement; f <= kDynamicsRelativeX; ++f)
        field[f] = 0;
    // A direction without a staff element belongs to the part's first staff.
    F(kDirectionStaff) = 1;
    marks.clear();
    return 1;
}

int MusicXmlConverter::Writer::OnMarkStart(int, const XmlNode*, const char*)
{
    // One direction may hold several marks; each begins from these defaults so that it does not
    // take over the values of the one before.
    F(kRelativeX) = F(kRelativeY) = F(kDefaultX) = F(kDefaultY) = 0;
    F(kWedgeType) = F(kWedgeSpread) = F(kOctaveShiftType) = F(kPedalType) = 0;
    F(kOctaveShiftSize) = 8;
    F(kBeatUnits) = F(kBeatUnitDots) = F(kPerMinute) = 0;
    F(kBeatUnit) = kNoType;
    F(kTextOffset) = -1;
    return 1;
}

int MusicXmlConverter::Writer::OnMarkEnd(int, const XmlNode* element, const char*)
{
    const int row = niff.RowOf(element->name);
    // Marks after the 64th in one direction are dropped.
    if (marks.size() < 64)
    {
        marks.push_back(Mark{row, {}});
        // The whole field array is copied, because the next mark overwrites it before any of them
        // is written.
        std::memcpy(marks.back().field, field, sizeof field);
    }
    F(kRelativeX) = F(kRelativeY) = F(kDefaultX) = F(kDefaultY) = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnWordsEnd(int parentRow, const XmlNode* element, const char* text)
{
    // Texts are only looked up here: the string table is written ahead of the staves, so every
    // text must have been added during the scan. -1 makes WriteMark skip the mark.
    const std::int32_t offset = *text ? niff.FindString(text) : 0;
    F(kTextOffset) = offset > 0 ? offset : -1;
    return OnMarkEnd(parentRow, element, text);
}

int MusicXmlConverter::Writer::OnBeatUnitEnd(int, const XmlNode*, const char*)
{
    // A second beat unit (a metric modulation) is left out.
    if (F(kBeatUnits) == 1)
        F(kBeatUnit) = F(kBeatUnitValue);
    return 1;
}

int MusicXmlConverter::Writer::OnBeatUnitDotEnd(int, const XmlNode*, const char*)
{
    if (F(kBeatUnits) == 1)
        ++F(kBeatUnitDots);
    return 1;
}

int MusicXmlConverter::Writer::OnDirectionEnd(int, const XmlNode* element, const char*)
{
    // Done before the staff is tested, so a direction for another staff ends the run of short
    // rests as well.
    if (!FlushShortRests())
        return 0;
    const bool here = F(kDirectionStaff) == staffInPart;
    if (!here)
        return 1;
    if (!FlushOctaveStop())
        return 0;
    // An octave line ends on its last note: the note after its stop is
    // played as written. A stop before any note under the line ends it on
    // the notes at its time.
    for (const Mark& mark : marks)
        if (RowIs(mark.row, "octave-shift") && mark.field[kOctaveShiftType] == 3)
        {
            // Nothing stands under the line yet, so its stop is put aside. FlushOctaveStop writes
            // it once a note has come.
            if (staff.octaveId && staff.octaveEmpty)
            {
                octaveStopPending = true;
                pendingStop = mark;
                continue;
            }
            const std::int32_t now = EventTime();
            // With quarters at 0 and 1024 and the stop at 2048, the stop is written at 1024, the
            // last note's start. If no note lies before now, one tick earlier is used.
            const std::int32_t end = lastNoteTime >= 0 && lastNoteTime < now ? lastNoteTime
                                                                             : std::max(now - 1, 0);
            if (end != lastSlice && !niff.WriteTimeSlice(2, end))
                return 0;
            lastSlice = end;
            if (!WriteMark(mark))
                return 0;
        }
    // The offset moves the marks alone. The position is put back afterwards, or the following
    // notes would shift with them.
    const long saved = position;
    Move(F(kOffset));
    if (!Slice())
        return 0;
    position = saved;
    // The octave stops were written above at an earlier time and are passed over here.
    for (const Mark& mark : marks)
        if (!(RowIs(mark.row, "octave-shift") && mark.field[kOctaveShiftType] == 3) &&
            !WriteMark(mark))
            return 0;
    marks.clear();
    return WriteJumps(element);
}

namespace
{

// Words that name a jump, compared without regard to case or the spaces
// around them.
bool WordsSay(const char* words, const char* prefix, bool whole)
{
    // The prefix must be given in lower case, since only the file's text is converted. "D.C. al
    // Fine" matches the prefix "d.c.". With whole set, "Coda." still matches "coda" because
    // trailing dots and blanks are allowed, but "Coda 2" does not.
    while (*words == ' ' || *words == '\t' || *words == '\n')
        ++words;
    std::size_t n = std::strlen(prefix);
    for (std::size_t i = 0; i < n; ++i)
        if (!words[i] || std::tolower(static_cast<unsigned char>(words[i])) != prefix[i])
            return false;
    if (!whole)
        return true;
    for (const char* p = words + n; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '.')
            return false;
    return true;
}

bool SoundSays(const XmlNode* sound, const char* name)
{
    const char* value = sound ? Attribute(sound, name) : "";
    // An attribute that is absent, empty or "no" says nothing.
    return *value && std::strcmp(value, "no");
}

} // namespace

int MusicXmlConverter::Writer::WriteJumps(const XmlNode* direction)
{
    // Segno, coda, to Coda, Da Capo, Dal Segno and Fine, from the signs,
    // the sound and the words: each one symbol the player reads, hidden
    // where the words already show it.
    enum
    {
        kSegno = 1,
        kCoda = 2,
        kToCoda = 4,
        kDaCapo = 8,
        kDalSegno = 16,
        kFine = 32
    };
    // A set of bits, so a jump given by a sign, a sound and a word is still written once. The
    // second set holds those the printed words already name.
    int jumps = 0, shown = 0;
    const XmlNode* sound = Child(direction, "sound");
    if (SoundSays(sound, "segno"))
        jumps |= kSegno;
    if (SoundSays(sound, "coda"))
        jumps |= kCoda;
    if (SoundSays(sound, "tocoda"))
        jumps |= kToCoda;
    if (SoundSays(sound, "dacapo"))
        jumps |= kDaCapo;
    if (SoundSays(sound, "dalsegno"))
        jumps |= kDalSegno;
    if (SoundSays(sound, "fine"))
        jumps |= kFine;
    for (const XmlNode* type = FirstElement(direction); type; type = NextElementSibling(type))
    {
        if (!Is(type, "direction-type"))
            continue;
        for (const XmlNode* e = FirstElement(type); e; e = NextElementSibling(e))
        {
            if (Is(e, "segno"))
                jumps |= kSegno;
            else if (Is(e, "coda"))
                jumps |= kCoda;
            else if (Is(e, "words"))
            {
                const char* w = XmlNode::Text(e);
                // "fine" and "coda" must be the whole text. In "D.C. al Fine" only the Da Capo is
                // taken, and the Fine stands where its own direction is.
                const int said = WordsSay(w, "d.c.", false) || WordsSay(w, "da capo", false)
                                     ? kDaCapo
                                 : WordsSay(w, "d.s.", false) || WordsSay(w, "dal segno", false)
                                     ? kDalSegno
                                 : WordsSay(w, "to coda", false) ? kToCoda
                                 : WordsSay(w, "coda", true)     ? kCoda
                                 : WordsSay(w, "fine", true)     ? kFine
                                                                 : 0;
                jumps |= said;
                shown |= said;
            }
        }
    }
    // The words "Fine" are the player's Fine already.
    if ((jumps & kFine) && !(shown & kFine))
    {
        // A Fine known only from the sound element gets its word written here. Convert put the
        // text into the string table for this purpose.
        const std::int32_t text = niff.FindString("Fine");
        std::uint8_t record[5];
        std::memcpy(record, &text, 4);
        record[4] = 1;
        if (text > 0 && (!niff.BeginChunk("text", record) || !niff.WritePlacementTag(0, -60)))
            return 0;
    }
    // A sign at the measure's end stands in its right half: the player
    // takes it as the measure's end.
    std::int32_t length = staff.MeasureTicks();
    if (measureNumber >= 1 && static_cast<std::size_t>(measureNumber) < niff.shortMeasures.size() &&
        niff.shortMeasures[static_cast<std::size_t>(measureNumber)] > 0)
        length = std::min(length, niff.shortMeasures[static_cast<std::size_t>(measureNumber)]);
    // Only when the slice just written is at or past the measure's end. The new slice one tick
    // earlier keeps the sign inside this measure.
    if ((jumps & ~kFine) && lastSlice >= length && length > 1)
    {
        if (!niff.WriteTimeSlice(2, length - 1))
            return 0;
        lastSlice = length - 1;
    }
    static const struct
    {
        // One row per jump bit; a form of 0 means that no form tag is written.
        int jump, graphical, form;
    } kSymbols[] = {{kSegno, 1, 0}, {kCoda, 2, 4}, {kToCoda, 2, 0}, {kDaCapo, 11, 0},
                    {kDalSegno, 15, 0}};
    for (const auto& symbol : kSymbols)
    {
        if (!(jumps & symbol.jump))
            continue;
        std::uint8_t record[3] = {static_cast<std::uint8_t>(symbol.graphical), 0, 0};
        if (!niff.BeginChunk("rept", record) ||
            (symbol.form && !niff.WriteValueTag(kSymbolFormTag, symbol.form)) ||
            ((shown & symbol.jump) && !niff.WriteEmptyTag(19)) || !niff.FlushChunk())
            return 0;
    }
    return 1;
}

int MusicXmlConverter::Writer::WriteMark(const Mark& mark)
{
    // The mark's own copy of the fields, because the live ones have moved on. The placement is
    // read live, since it belongs to the direction as a whole.
    const std::int32_t* f = mark.field;
    const std::int16_t x = Clamp16(long(f[kRelativeX]) + f[kDefaultX]);
    const long defaultY = f[kDefaultY], relativeY = f[kRelativeY];
    const int place = F(kDirectionPlacement);
    if (RowIs(mark.row, "wedge"))
    {
        const int type = f[kWedgeType];
        const int kind = type == 1 ? 2 : type == -1 ? 1 : 0;
        if (!kind && type != 3)
            return 1;
        if (kind)
        {
            // Kept with its kind until the stop, which may come in another measure or system.
            staff.hairpinId = NewId(kMusicXmlImportHairpinIds);
            staff.hairpinKind = kind;
        }
        if (!staff.hairpinId)
            return 1;
        const std::uint8_t record = static_cast<std::uint8_t>(kind);
        // The file's own height wins; otherwise 40 lies below the staff's top and -70 above it,
        // since heights grow downward.
        const std::int16_t y = defaultY     ? Clamp16(-defaultY - 40)
                               : place == 1 ? 40
                               : place == -1 ? -70
                                             : 0;
        const long spread = f[kWedgeSpread];
        // The opening belongs to the wide end: a crescendo has it at its stop and a diminuendo at
        // its start.
        const bool spreadHere = (kind == 0 && staff.hairpinKind == 2) || kind == 1;
        if (!niff.BeginChunk("hrpn", &record) || !niff.WritePlacementTag(x, y) ||
            (kind && !niff.WriteValueTag(28, 2)) || !niff.WriteValueTag(18, staff.hairpinId) ||
            (spreadHere && spread > 0 &&
             !niff.WriteValueTag(17, static_cast<std::uint32_t>(spread))))
            return 0;
        if (!kind)
            staff.hairpinId = 0, staff.hairpinKind = 0;
    }
    else if (RowIs(mark.row, "octave-shift"))
    {
        const int type = f[kOctaveShiftType];
        // "down" means that the notes are written lower than they sound, which is the 8va above
        // the staff; "up" is the 8vb below it.
        const int way = type == 1 ? 1 : type == -1 ? -1 : 0;
        // 8 moves one octave, 15 two (the score has no line of three).
        const int code = f[kOctaveShiftSize] >= 15 ? 2 : 1;
        if (way)
            staff.octaveId = NewId(kMusicXmlImportOctaveIds), staff.octaveEmpty = true;
        // A stop without an open line only makes sure that later notes are placed unshifted.
        if (!staff.octaveId)
        {
            staff.octaveShift = 0;
            return 1;
        }
        // The native form aligns the string offset after the bytes.
        std::uint8_t record[8] = {static_cast<std::uint8_t>(code),
                                  static_cast<std::uint8_t>(way == 1 ? 1 : 2), 1};
        const std::int32_t text = niff.FindString(way == -1 ? "8vb" : "8va");
        std::memcpy(record + 4, &text, 4);
        if (!niff.BeginChunk("octv", record) ||
            !niff.WritePlacementTag(x, way == 1    ? -70
                                       : way == -1 ? 60
                                                   : Clamp16(relativeY)) ||
            (way && !niff.WriteValueTag(28, 2)) || !niff.WriteValueTag(18, staff.octaveId))
            return 0;
        // An 8va gives -1, so the notes that follow are placed an octave lower than they sound. A
        // stop has way 0 and so brings the shift back to 0.
        staff.octaveShift = -way * code;
        if (!way)
            staff.octaveId = 0;
    }
    else if (RowIs(mark.row, "words") || RowIs(mark.row, "rehearsal"))
    {
        const std::int32_t text = f[kTextOffset];
        if (text <= 0)
            return 1;
        std::uint8_t record[5];
        std::memcpy(record, &text, 4);
        record[4] = 1;
        if (!niff.BeginChunk(RowIs(mark.row, "words") ? "text" : "rhrs", record) ||
            !niff.WritePlacementTag(x, Clamp16(-40 - relativeY - defaultY)))
            return 0;
    }
    else if (RowIs(mark.row, "dynamics"))
    {
        const std::int32_t code = f[kDynamicCode];
        const std::uint8_t c = static_cast<std::uint8_t>(code);
        // Without a height of its own, a dynamic the file places below
        // stands below the staff.
        const std::int16_t y = defaultY || place != 1 ? Clamp16(-40 - defaultY) : 40;
        if (code >= 1 && code <= 15 &&
            (!niff.BeginChunk("dynm", &c) ||
             !niff.WritePlacementTag(Clamp16(f[kDynamicsRelativeX]), y)))
            return 0;
    }
    else if (RowIs(mark.row, "pedal"))
    {
        // Every pedal type but "start" is written as a release. One without an open pedal is
        // written without an id.
        const bool start = f[kPedalType] == 1;
        if (start)
            staff.pedalId = NewId(kMusicXmlImportPedalIds);
        const std::uint8_t record = start ? 1 : 2;
        if (!niff.BeginChunk("pdlp", &record) || !niff.WritePlacementTag(x, 60) ||
            (start && !niff.WriteValueTag(28, 2)) ||
            (staff.pedalId && !niff.WriteValueTag(18, staff.pedalId)))
            return 0;
        if (!start)
            staff.pedalId = 0;
    }
    else if (RowIs(mark.row, "metronome"))
    {
        // The beat unit, its dots and the beats a minute.
        std::int32_t unit = TypeCodeTicks(f[kBeatUnit]);
        const long perMinute = f[kPerMinute];
        // A mark without a readable unit or number, such as a metric modulation, writes nothing.
        if (!unit || perMinute <= 0)
            return 1;
        // A dotted quarter grows from 1024 to 1536 ticks and is written as the beat 3/8.
        for (int d = 0, add = unit / 2; d < f[kBeatUnitDots] && d < 3; ++d, add /= 2)
            unit += add;
        std::uint8_t record[10];
        const std::int32_t none = -1;
        std::int16_t beat[2];
        Rational(unit, beat);
        const std::int16_t minute = Clamp16(perMinute);
        // The record begins with a text offset; -1 says there is none. The beat and then the rate
        // follow as shorts.
        std::memcpy(record, &none, 4);
        std::memcpy(record + 4, beat, 4);
        std::memcpy(record + 8, &minute, 2);
        if (!niff.BeginChunk("tmpo", record) || !niff.WritePlacementTag(x, -60))
            return 0;
    }
    return 1;
}

// ---- barlines and measures ---------------------------------------------------------

int MusicXmlConverter::Writer::OnBarlineStart(int, const XmlNode*, const char*)
{
    F(kBarLocation) = F(kBarStyle) = F(kRepeatDirection) = 0;
    return 1;
}

int MusicXmlConverter::Writer::WriteEnding(const XmlNode* barline, bool left)
{
    // Endings hang over the part's first staff.
    const XmlNode* ending = Child(barline, "ending");
    if (!ending || staffInPart != 1)
        return 1;
    const char* type = Attribute(ending, "type");
    const bool start = !std::strcmp(type, "start");
    const bool stop = !std::strcmp(type, "stop");
    // A start belongs to the left barline, a stop or a discontinue to the right one. OnBarlineEnd
    // calls once for its side, and whatever belongs to the other is passed over.
    if (start != left || (!start && !stop && std::strcmp(type, "discontinue")))
        return 1;
    if (start)
    {
        if (staff.endingId)
        {
            // An ending inside another is left out.
            ++niff.leftOut[kEndingsInsideEndings];
            return 1;
        }
        // The passes text was added to the string table by Scan through the same EndingPasses, so
        // both must go on producing equal texts.
        staff.endingLabel = niff.FindString(EndingPasses(Attribute(ending, "number")).c_str());
        if (staff.endingLabel <= 0)
        {
            ++niff.leftOut[kEndingsInsideEndings];
            return 1;
        }
        staff.endingId = NewId(kMusicXmlImportEndingIds);
    }
    else if (!staff.endingId)
        return 1;
    // Shapes: 1 a hook at the start, 3 at both ends.
    std::uint8_t record[6] = {static_cast<std::uint8_t>(start || !stop ? 1 : 3), 0};
    // The label goes in at byte 2; the bytes before it are the shape and a zero.
    std::memcpy(record + 2, &staff.endingLabel, 4);
    if (!niff.BeginChunk("altg", record) || (start && !niff.WriteValueTag(28, 2)) ||
        !niff.WriteValueTag(18, staff.endingId) || !niff.FlushChunk())
        return 0;
    if (!start)
        staff.endingId = 0;
    return 1;
}

int MusicXmlConverter::Writer::OnBarlineEnd(int, const XmlNode* element, const char*)
{
    if (!FlushShortRests())
        return 0;
    // Locations: 1 right, -1 left, 2 middle.
    if (F(kBarLocation) == 2)
        return 1;
    const bool left = F(kBarLocation) == -1;
    const std::int32_t length = staff.MeasureTicks();
    if (left)
    {
        // A left barline stands at the measure's start, which is a slice of kind 1 dated from the
        // start of the score. Slices of kind 2 are dated from the start of the measure.
        if (!niff.WriteTimeSlice(1, measureStart))
            return 0;
        lastSlice = -1;
    }
    else if (length != lastSlice)
    {
        if (!niff.WriteTimeSlice(2, length))
            return 0;
        lastSlice = length;
    }
    if (!left && !WriteEnding(element, false))
        return 0;
    const int repeat = F(kRepeatDirection);
    static const std::uint8_t kEndRepeatRecord[3] = {10, 0, 2};
    // The times a backward repeat plays its section, twice unless it says.
    const XmlNode* repeatElement = Child(element, "repeat");
    // The count is written only when it differs from the usual two, as the number of returns:
    // three times gives 2.
    const long times = repeatElement ? Number(Attribute(repeatElement, "times"), 2) : 2;
    // An end-repeat before any music has nothing to repeat.
    if (repeat == -1 && !staff.music)
    {
        if (staffInSystem == 1)
            ++niff.leftOut[kEndRepeatsBeforeMusic];
    }
    else if (repeat == -1 &&
        (!niff.BeginChunk("rept", kEndRepeatRecord) ||
         (times != 2 && !niff.WriteValueTag(kRepeatCountTag, static_cast<std::uint32_t>(
                                                                   std::clamp(times - 1, 1L, 99L)))) ||
         !niff.FlushChunk()))
        return 0;
    // The style's two bit pairs are two barlines, 1 thin and 2 thick; the
    // regular, dotted and dashed styles are one thin line.
    const int style = F(kBarStyle);
    // "light-heavy" is 6, binary 01 10: a thin line, then a thick one. "heavy" is 2, so there is
    // no first line and the second is thick. "none" gives no lines.
    const int first = style < 0 ? 1 : (style >> 2) & 3, second = style < 0 ? 0 : style & 3;
    const bool wrote = first || second;
    if ((first && !niff.WriteBarline(static_cast<std::uint8_t>(first), 0)) ||
        (second && !niff.WriteBarline(static_cast<std::uint8_t>(second), 0)))
        return 0;
    if (repeat == 1 && !niff.WriteRepeat(10, 1))
        return 0;
    if (left)
    {
        // The barline has used up the opening slice, so the measure is opened again for what
        // follows it.
        if (!niff.WriteTimeSlice(1, measureStart))
            return 0;
        lastSlice = -1;
        if (Child(element, "ending"))
        {
            // An ending needs a slice inside the measure, here at its first tick.
            if (!niff.WriteTimeSlice(2, 0))
                return 0;
            lastSlice = 0;
            return WriteEnding(element, true);
        }
        return 1;
    }
    // A right barline stands for the measure's own.
    if (wrote || repeat == -1)
        ownBarline = true;
    return 1;
}

// Replays one measure: resets what belongs to a measure, looks ahead for voices and altered notes,
// opens the measure's slice, walks its elements and closes with a barline. The staff's attributes,
// slurs, ties and other open lines carry over from the measure before.
int MusicXmlConverter::Writer::Measure(const XmlNode* measure)
{
    // An early tie end is matched within its own measure only, as FindEarlyTieEnds finds it.
    staff.earlyEnds.clear();
    position = longest = 0;
    lastSlice = -1;
    chordCount = 0;
    chordStart = 0;
    ownBarline = false;
    // The divisions, key, clef and time in force are safe in the StaffState; these are only the
    // landing places for the values being read.
    std::fill(std::begin(field), std::end(field), 0);
    inForce.clear();
    lastNoteTime = -1;
    F(kNoteStaff) = F(kDirectionStaff) = 1;
    F(kClefNumber) = 1;
    for (auto& [key, v] : staff.voices)
        v.tupletLeft = 0;
    voices = false;
    long seen = -1;
    // Stops at the first note whose voice differs from the one before. Rests do not count, so a
    // voice that only rests does not force stem directions on the other.
    for (XmlNode* note = FirstElement(measure); note && !voices; note = NextElementSibling(note))
        if (Is(note, "note") && !Child(note, "rest") &&
            Number(ChildText(note, "staff"), 1) == staffInPart)
        {
            const long voice = Number(ChildText(note, "voice"), 1);
            voices = seen >= 0 && voice != seen;
            seen = voice;
        }
    // With voices side by side, a note's accidental may be read by a note of
    // another voice written before it: every note of a letter and octave
    // that some note of the measure alters carries its own.
    touched.clear();
    if (voices)
        for (XmlNode* note = FirstElement(measure); note; note = NextElementSibling(note))
            if (XmlNode* pitch = Is(note, "note") ? Child(note, "pitch") : nullptr;
                pitch && Number(ChildText(note, "staff"), 1) == staffInPart)
            {
                const char* step = ChildText(pitch, "step");
                const long alter = std::clamp(Number(ChildText(pitch, "alter")), -2L, 2L);
                if ((alter != KeyAlteration(staff.fifths, *step) || Child(note, "accidental")) &&
                    touched.size() < 256)
                    touched.push_back(*step * 32 + static_cast<int>(std::clamp(
                                                       Number(ChildText(pitch, "octave")), -2L, 12L)));
            }
    if (!niff.WriteTimeSlice(1, measureStart))
        return 0;
    // Short rests and a waiting octave line stop must go out before the closing barline's slice.
    if (!DispatchElement(measure, -1) || !FlushShortRests() || !FlushOctaveStop())
        return 0;
    // Nothing in the measure brought the header out, for instance because it holds only barlines.
    if (firstMeasure && !WriteAttributes(staff, true))
        return 0;
    firstMeasure = false;
    // A pickup measure lasts as long as its notes.
    std::int32_t length = staff.MeasureTicks();
    // An entry of 0 means that the measure has its full length.
    if (measureNumber >= 1 && static_cast<std::size_t>(measureNumber) < niff.shortMeasures.size() &&
        niff.shortMeasures[static_cast<std::size_t>(measureNumber)] > 0)
        length = std::min(length, niff.shortMeasures[static_cast<std::size_t>(measureNumber)]);
    if (!ownBarline &&
        ((length != lastSlice && !niff.WriteTimeSlice(2, length)) || !niff.WriteBarline(1, 0)))
        return 0;
    // The time advances by the shortened length, so a pickup of one quarter puts the next measure
    // at tick 1024.
    measureStart += length;
    return 1;
}

// ---- the scan ------------------------------------------------------------------

std::string EndingPasses(const char* number)
{
    // "1, 2" or "1 2" to the passes as a score writes them: "1. 2."
    std::string out;
    // Anything but digits only separates numbers, so "1-3" gives "1. 3.", not three passes.
    for (const char* p = number; *p;)
    {
        if (*p < '0' || *p > '9')
        {
            ++p;
            continue;
        }
        long n = 0;
        // Held at 1000 so that a long row of digits cannot overflow; such a number is rejected
        // below.
        while (*p >= '0' && *p <= '9')
            n = std::min(n * 10 + (*p++ - '0'), 1000L);
        // Passes 1 to 9 are taken, at most six of them: five make 14 characters, and after the
        // sixth the text is past the limit.
        if (n >= 1 && n <= 9 && out.size() < 16)
            out += (out.empty() ? "" : " ") + std::to_string(n) + ".";
    }
    return out;
}

// The order is fixed by the indices: Scan counts with the plain numbers 0 to 8 and other places
// with the named constants, so a new kind has to be added in step with both.
const char* const kMusicXmlLeftOut[kMusicXmlLeftOutKinds] = {
    "grace notes",
    "chord symbols (harmony)",
    "repeat endings inside another ending",
    "transposition changes inside a measure (the part keeps the one before)",
    "note head shapes",
    "dynamics other than pppp to ffff, sp, sf, sfz, fz and fp",
    "credit texts other than the title and the composer",
    "fingerings and tablature fret numbers (the notes play their pitches)",
    "percussion clefs (shown as treble clefs, the notes at their places)",
    "end-repeats before any music",
};

void MusicXmlConverter::FindCrossStaffSlurs()
{
    // Slurs pair by part and number: a stop on another staff than its start
    // is noted for the start's staff.
    crossSlurStops.clear();
    for (const MusicXmlPart& part : parts)
    {
        // For each slur number, the staff its open start stands on; 0 for none.
        int open[6] = {};
        for (const XmlNode* measure : part.measures)
            for (const XmlNode* note = measure ? FirstElement(measure) : nullptr; note;
                 note = NextElementSibling(note))
            {
                if (!Is(note, "note") || Child(note, "grace"))
                    continue;
                const int staff = static_cast<int>(std::clamp(Number(ChildText(note, "staff"), 1), 1L, 255L));
                for (const XmlNode* notations = Child(note, "notations"); notations;
                     notations = NextElementSibling(notations))
                {
                    if (!Is(notations, "notations"))
                        continue;
                    for (const XmlNode* slur = FirstElement(notations); slur;
                         slur = NextElementSibling(slur))
                    {
                        if (!Is(slur, "slur"))
                            continue;
                        const long number = Number(Attribute(slur, "number"), 1);
                        if (number < 1 || number > 6)
                            continue;
                        int& start = open[number - 1];
                        const char* type = Attribute(slur, "type");
                        if (!std::strcmp(type, "start"))
                            start = staff;
                        else if (!std::strcmp(type, "stop"))
                        {
                            // If slur 2 starts on staff 1 and stops on a note of staff 2, that
                            // note is entered for staff 1 with the bit value 2. When staff 1 is
                            // replayed, OnNoteEnd finds the entry and ends the slur on its next
                            // note.
                            if (start && start != staff && crossSlurStops.size() < 100000)
                                crossSlurStops[{note, start}] |= 1 << (number - 1);
                            start = 0;
                        }
                    }
                }
            }
    }
}

namespace
{
// Whether a note starts (first) and ends (second) a tie, by its tie or
// tied elements.
std::pair<bool, bool> TieEnds(const XmlNode* note)
{
    std::pair<bool, bool> found{false, false};
    // The results are only ever turned on, so it does not matter that "tie" and "tied" may both
    // report the same end.
    const auto take = [&](const XmlNode* e)
    {
        const char* type = Attribute(e, "type");
        found.first = found.first || !std::strcmp(type, "start");
        found.second = found.second || !std::strcmp(type, "stop");
    };
    for (const XmlNode* c = FirstElement(note); c; c = NextElementSibling(c))
        if (Is(c, "tie"))
            take(c);
        else if (Is(c, "notations"))
            for (const XmlNode* t = FirstElement(c); t; t = NextElementSibling(t))
                if (Is(t, "tied"))
                    take(t);
    return found;
}
} // namespace

void MusicXmlConverter::FindEarlyTieEnds()
{
    earlyTieEnds.clear();
    struct Seen
    {
        // Times are in the file's divisions from the start of the measure; the key is the semitone
        // number of SoundingKey.
        const XmlNode* note;
        long staff, key, onset, duration;
        bool starts, ends;
    };
    for (const MusicXmlPart& part : parts)
        for (const XmlNode* measure : part.measures)
        {
            std::vector<Seen> notes;
            long position = 0, onset = 0;
            for (const XmlNode* c = measure ? FirstElement(measure) : nullptr; c;
                 c = NextElementSibling(c))
            {
                const long amount = std::max(Number(ChildText(c, "duration")), 0L);
                if (Is(c, "backup") || Is(c, "forward"))
                    position = std::clamp(Is(c, "forward") ? position + amount : position - amount,
                                          0L, kLargestNumber);
                if (!Is(c, "note") || Child(c, "grace"))
                    continue;
                // A chord member keeps the onset of the note before it and does not advance the
                // time.
                if (!Child(c, "chord"))
                {
                    onset = position;
                    position = std::min(position + amount, kLargestNumber);
                }
                const XmlNode* pitch = Child(c, "pitch");
                const char* step = pitch ? ChildText(pitch, "step") : "";
                // Only the first character is used as the letter, so blanks before it have to be
                // skipped.
                while (*step == ' ' || *step == '\n' || *step == '\t' || *step == '\r')
                    ++step;
                const int key = SoundingKey(*step, Number(ChildText(pitch, "octave")),
                                            Number(ChildText(pitch, "alter")));
                const auto [starts, ends] = TieEnds(c);
                if (key >= 0 && (starts || ends))
                    notes.push_back({c, Number(ChildText(c, "staff"), 1), key, onset, amount,
                                     starts, ends});
            }
            for (std::size_t i = 0; i < notes.size(); ++i)
                for (std::size_t j = i + 1; notes[i].ends && j < notes.size(); ++j)
                    if (notes[j].starts && notes[j].staff == notes[i].staff &&
                        notes[j].key == notes[i].key && notes[j].onset < notes[i].onset &&
                        notes[j].onset + notes[j].duration == notes[i].onset)
                    {
                        earlyTieEnds.insert(notes[i].note);
                        break;
                    }
        }
}

void MusicXmlConverter::FindTranspositions()
{
    // Chromatic steps and octaves from written to sounding pitch, from the
    // measure a transpose stands in on (none before the first). One inside
    // a measure, after its music began, is counted as left out.
    for (MusicXmlPart& part : parts)
    {
        // Begins with concert pitch in measure 1, so there is always a last entry to compare with.
        std::vector<std::pair<int, int>> changes{{1, 0}};
        for (std::size_t i = 0; i < part.measures.size(); ++i)
        {
            bool music = false;
            for (const XmlNode* c = part.measures[i] ? FirstElement(part.measures[i]) : nullptr; c;
                 c = NextElementSibling(c))
            {
                if (Is(c, "note") || Is(c, "backup") || Is(c, "forward"))
                    music = true;
                const XmlNode* transpose = Is(c, "attributes") ? Child(c, "transpose") : nullptr;
                if (!transpose)
                    continue;
                // A part sounding a tone lower gives -2; with an octave down besides, -2 - 12 =
                // -14.
                const int steps = static_cast<int>(
                    std::clamp(Number(ChildText(transpose, "chromatic")), -24L, 24L) +
                    12 * std::clamp(Number(ChildText(transpose, "octave-change")), -4L, 4L));
                const int measure = static_cast<int>(i) + 1;
                if (steps == changes.back().second)
                    continue;
                if (music)
                    ++leftOut[kTranspositionChanges];
                else if (changes.back().first == measure)
                    changes.back().second = steps;
                else
                    changes.emplace_back(measure, steps);
            }
        }
        // A later entry may have come back to the one before it.
        std::vector<std::pair<int, int>> kept;
        // A value set and replaced within one measure can leave two equal neighbours, which would
        // make a change that changes nothing.
        for (const auto& change : changes)
            if (kept.empty() || kept.back().second != change.second)
                kept.push_back(change);
        part.transposition = kept.front().second;
        part.transpositionChanges.clear();
        // Left empty when the part keeps one transposition. Otherwise the list includes the first
        // entry as well, so SetImportedTransposition also places an event at the part's opening
        // measure.
        if (kept.size() > 1)
            part.transpositionChanges = kept;
    }
}

void MusicXmlConverter::FindShortMeasures()
{
    // A measure lasts as long as its longest part when that is shorter than
    // the meter (a pickup, a measure split in two, a free-meter measure); a
    // part that fills the meter keeps it for all.
    shortMeasures.assign(static_cast<std::size_t>(measureCount) + 1, 0);
    std::vector<bool> full(shortMeasures.size(), false);
    for (const MusicXmlPart& part : parts)
    {
        long divisions = 1;
        // Until a time signature is read the metre is 4/4. Both it and the divisions carry on from
        // measure to measure within the part.
        std::int64_t meter = kWhole;
        for (std::size_t i = 0; i < part.measures.size() && i + 1 < shortMeasures.size(); ++i)
        {
            const XmlNode* measure = part.measures[i];
            if (!measure)
                continue;
            long at = 0, longest = 0;
            for (const XmlNode* c = FirstElement(measure); c; c = NextElementSibling(c))
            {
                if (Is(c, "attributes"))
                {
                    if (const XmlNode* d = Child(c, "divisions"))
                    {
                        const long next = std::max(1L, Number(XmlNode::Text(d), 1));
                        // The time already counted is converted to the new unit with the old
                        // divisions, which must therefore be replaced last.
                        at = static_cast<long>(std::int64_t{at} * next / divisions);
                        longest = static_cast<long>(std::int64_t{longest} * next / divisions);
                        divisions = next;
                    }
                    if (const XmlNode* time = Child(c, "time"))
                    {
                        const long beats = Number(ChildText(time, "beats"));
                        const long type = Number(ChildText(time, "beat-type"));
                        if (beats > 0 && type > 0 && type <= 128)
                            meter = std::min<std::int64_t>(std::int64_t{beats} * kWhole / type,
                                                           kLongestTicks);
                    }
                }
                else if (Is(c, "note") && !Child(c, "chord") && !Child(c, "grace"))
                    at += std::max(0L, Number(ChildText(c, "duration")));
                else if (Is(c, "backup"))
                    at = std::max(0L, at - Number(ChildText(c, "duration")));
                else if (Is(c, "forward"))
                    at += std::max(0L, Number(ChildText(c, "duration")));
                at = std::min(at, kLargestNumber);
                // Voices separated by backups overlap, so the furthest point reached counts, not
                // where the last voice ends.
                longest = std::max(longest, at);
            }
            // A pickup of one quarter at 2 divisions gives 2 × 1024 / 2 = 1024 ticks against a 4/4
            // metre of 4096.
            const std::int64_t ticks = std::int64_t{longest} * (kWhole / 4) / divisions;
            if (ticks <= 0)
                continue;
            std::int32_t& length = shortMeasures[i + 1];
            if (ticks >= meter)
                full[i + 1] = true;
            else
                length = std::max(length, static_cast<std::int32_t>(ticks));
        }
    }
    // Done last because a part that fills the measure may come after a shorter one has already
    // entered its length.
    for (std::size_t i = 0; i < shortMeasures.size(); ++i)
        if (full[i])
            shortMeasures[i] = 0;
}

namespace
{

// Every name Scan tests an element for: any other element counts only when
// it stands in a dynamics element. A test added to Scan adds its name here.
bool ScanLooksAt(const char* name)
{
    static const char* const kNames[] = {
        "coda", "creator", "credit", "defaults", "ending", "fingering", "fret", "grace", "harmony",
        "instrument-name", "measure", "midi-channel", "midi-program", "midi-unpitched",
        "movement-title", "notehead", "part", "part-name", "print", "rehearsal", "rights",
        "scaling", "score-part", "score-partwise", "score-timewise", "segno", "sign", "staff",
        "staff-details", "staves", "syllabic", "text", "transpose", "words", "work-number",
        "work-title"};
    for (const char* known : kNames)
        if (!std::strcmp(name, known))
            return true;
    return false;
}

} // namespace

int MusicXmlConverter::Scan(XmlNode* root, std::string* error)
{
    form = 0;
    parts.clear();
    measureCount = 0;
    measureFlags.assign(2, 0);
    std::vector<MusicXmlPart> listed;
    // -1 while no part is open, or when a part's id is not in the part list; its measures are then
    // not collected.
    std::ptrdiff_t current = -1;
    int measureNumber = 0;
    // The names, channels and programs below are taken only while the part list is being read; the
    // first part or measure closes it.
    bool listClosed = false;
    std::string syllabic;
    std::string composers, creditTitle, creditComposer;
    auto partIndex = [&](const char* id) -> std::ptrdiff_t
    {
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (listed[i].id == id)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    // Bit 1 means that the measure starts a system and bit 2 that it starts a page. A page start
    // is also a system start, hence 3 for it. The bits of all parts are combined.
    auto flag = [&](int measure, std::uint8_t bits)
    {
        if (measure < 1)
            return;
        if (measureFlags.size() < static_cast<std::size_t>(measure) + 2)
            measureFlags.resize(static_cast<std::size_t>(measure) + 2, 0);
        measureFlags[static_cast<std::size_t>(measure)] |= bits;
    };
    std::fill(std::begin(leftOut), std::end(leftOut), 0);
    // Whether Scan looks at a name, by its place in the string table: most
    // elements (pitches, durations, types) are none it looks at.
    std::vector<std::int8_t> looksAt(std::size_t{1} << 16, -1);
    for (XmlNode* e = root; e; e = XmlNode::NextElement(e))
    {
        std::int8_t& looked = looksAt[e->name];
        if (looked < 0)
            looked = ScanLooksAt(Name(e)) ? 1 : 0;
        // The children of "dynamics" are let through whatever they are called, because an unknown
        // dynamic has to be counted as left out.
        if (!looked && (XmlNode::IsAttribute(e) || !Is(XmlNode::Parent(e), "dynamics")))
            continue;
        const char* name = Name(e);
        const char* text = XmlNode::Text(e);
        if (!XmlNode::IsAttribute(e))
        {
            // What the import leaves out, counted for the end message.
            std::int32_t code = 0;
            // The code range alone would not do, since many other words have codes from 1 to 15;
            // the name must be in the element table as well.
            const bool knownDynamic =
                MusicXmlValueCode(name, &code) && code >= 1 && code <= 15 && ElementRow(name) >= 0;
            const char* creditType = ChildText(e, "credit-type");
            const int lost =
                !std::strcmp(name, "grace")                                               ? 0
                : !std::strcmp(name, "harmony")                                           ? 1
                : !std::strcmp(name, "notehead") && std::strcmp(text, "normal")           ? 4
                : Is(XmlNode::Parent(e), "dynamics") && !knownDynamic                     ? 5
                : !std::strcmp(name, "credit") && Child(e, "credit-words") &&
                        std::strcmp(creditType, "title") && std::strcmp(creditType, "composer")
                    ? 6
                : !std::strcmp(name, "fingering") || !std::strcmp(name, "fret") ? 7
                : !std::strcmp(name, "sign") && !std::strcmp(text, "percussion") ? 8
                                                                                 : -1;
            if (lost >= 0)
                ++leftOut[lost];
        }
        if (!std::strcmp(name, "score-partwise"))
            form = 'p';
        else if (!std::strcmp(name, "score-timewise"))
            form = 't';
        else if (!std::strcmp(name, "scaling"))
        {
            millimeters = Decimal(ChildText(e, "millimeters"));
            tenths = static_cast<int>(Number(ChildText(e, "tenths")));
        }
        else if (!std::strcmp(name, "defaults"))
        {
            if (XmlNode* page = Child(e, "page-layout"))
            {
                pageHeight = static_cast<int>(Number(ChildText(page, "page-height")));
                pageWidth = static_cast<int>(Number(ChildText(page, "page-width")));
                if (XmlNode* margins = Child(page, "page-margins"))
                {
                    leftMargin = static_cast<int>(Number(ChildText(margins, "left-margin")));
                    rightMargin = static_cast<int>(Number(ChildText(margins, "right-margin")));
                    topMargin = static_cast<int>(Number(ChildText(margins, "top-margin")));
                    bottomMargin = static_cast<int>(Number(ChildText(margins, "bottom-margin")));
                }
            }
            if (XmlNode* staffLayout = Child(e, "staff-layout"))
                staffDistance = static_cast<int>(Number(ChildText(staffLayout, "staff-distance")));
            if (XmlNode* system = Child(e, "system-layout"))
            {
                const XmlNode* margins = Child(system, "system-margins");
                systemLeft = static_cast<int>(DescendantNumber(margins, "left-margin", -1));
                systemRight = static_cast<int>(DescendantNumber(margins, "right-margin", -1));
                systemDistance = static_cast<int>(DescendantNumber(system, "system-distance", -1));
                topSystemDistance =
                    static_cast<int>(DescendantNumber(system, "top-system-distance", -1));
            }
        }
        else if (!std::strcmp(name, "print"))
        {
            if (!std::strcmp(Attribute(e, "new-page"), "yes"))
                flag(measureNumber, 3);
            else if (!std::strcmp(Attribute(e, "new-system"), "yes"))
                flag(measureNumber, 1);
        }
        else if (!std::strcmp(name, "score-part") && !listClosed)
        {
            MusicXmlPart part;
            part.id = std::string(Attribute(e, "id")).substr(0, 64);
            if (partIndex(part.id.c_str()) < 0)
                listed.push_back(part);
        }
        else if (!std::strcmp(name, "part") && !XmlNode::IsAttribute(e))
        {
            listClosed = true;
            // In a partwise file each part numbers its measures from 1 again. In a timewise one
            // the measures enclose the parts, so the number runs on.
            if (form == 'p')
                measureNumber = 0;
            current = partIndex(Attribute(e, "id"));
            if (form == 't' && current >= 0)
            {
                measureNumber = std::max(measureNumber, 1);
                auto& measures = listed[static_cast<std::size_t>(current)].measures;
                // Measures in which this part did not appear are filled with null, which the later
                // passes and WriteNiff test for.
                measures.resize(static_cast<std::size_t>(measureNumber), nullptr);
                measures[static_cast<std::size_t>(measureNumber) - 1] = e;
            }
        }
        else if (!std::strcmp(name, "measure"))
        {
            listClosed = true;
            ++measureNumber;
            measureCount = std::max(measureCount, measureNumber);
            flag(measureNumber, 0);
            if (form == 'p' && current >= 0)
                listed[static_cast<std::size_t>(current)].measures.push_back(e);
        }
        else if (!std::strcmp(name, "staff-details") && current >= 0)
        {
            // Each staff's header is written before its measures are
            // replayed, so the lines are known from the start.
            const long number = Number(Attribute(e, "number"), 1);
            const long count = Number(ChildText(e, "staff-lines"), 0);
            auto& lines = listed[static_cast<std::size_t>(current)].staffLines;
            if (number >= 1 && number <= 255 && count >= 1 && count <= 9)
            {
                if (lines.size() <= static_cast<std::size_t>(number))
                    lines.resize(static_cast<std::size_t>(number) + 1, 0);
                // The first count given for a staff holds for the headers; later changes do not
                // replace it.
                if (!lines[static_cast<std::size_t>(number)])
                    lines[static_cast<std::size_t>(number)] = static_cast<std::uint8_t>(count);
            }
        }
        else if (!std::strcmp(name, "staff") || !std::strcmp(name, "staves"))
        {
            if (current >= 0)
            {
                // The staff count is the largest number seen, whether in "staves" or as the staff
                // of a note, so a part that never declares its staves still gets them.
                const long staves = std::clamp<long>(Number(text, 1), 1, 255);
                int& most = listed[static_cast<std::size_t>(current)].staves;
                most = std::max(most, static_cast<int>(staves));
            }
        }
        else if (!std::strcmp(name, "syllabic"))
            syllabic = text;
        else if (!std::strcmp(name, "ending"))
            AddString(EndingPasses(Attribute(e, "number")).c_str());
        else if (!std::strcmp(name, "text") && *text)
        {
            std::string syllable = text;
            syllable = syllable.substr(0, 255);
            // Must match OnLyricTextEnd: a syllable that goes on gets its hyphen unless it has one
            // or an underscore already. The plain text is added as well, for the lookup that falls
            // back on it.
            if ((syllabic == "begin" || syllabic == "middle") &&
                syllable.find_first_of("-_") == std::string::npos)
                syllable += " -";
            AddString(syllable.c_str());
            AddString(std::string(text).substr(0, 255).c_str());
            syllabic.clear();
        }
        else if ((!std::strcmp(name, "words") || !std::strcmp(name, "rehearsal") ||
                  !std::strcmp(name, "work-number") || !std::strcmp(name, "instrument-name")) &&
                 *text)
            AddString(text);
        else if (!std::strcmp(name, "part-name") && *text && !listed.empty() && !listClosed)
            listed.back().name = AddString(text);
        else if (!std::strcmp(name, "midi-channel") && !listed.empty() && !listClosed)
        {
            // Channels 1 to 16 in the file, 0 to 15 in the score (10, the
            // drums, is 9).
            const long channel = Number(text, 0);
            if (channel >= 1 && channel <= 16)
                listed.back().channel = static_cast<int>(channel - 1);
        }
        else if (!std::strcmp(name, "midi-unpitched") && !listed.empty() && !listClosed)
        {
            // Counted from 1 in the file.
            const long key = Number(text, 0) - 1;
            const char* id = Attribute(XmlNode::Parent(e), "id");
            if (key >= 0 && key <= 127)
                listed.back().unpitchedKeys.emplace(std::string(id).substr(0, 64),
                                                    static_cast<int>(key));
        }
        else if (!std::strcmp(name, "midi-program") && !listed.empty() && !listClosed)
            listed.back().program = static_cast<int>(std::clamp<long>(Number(text), 0, 128));
        else if (!std::strcmp(name, "rights") && *text)
            rights = AddString(text);
        else if (!std::strcmp(name, "work-title") && *text)
            workTitle = AddString(text);
        else if (!std::strcmp(name, "movement-title") && *text && !workTitle)
            workTitle = AddString(text);
        else if (!std::strcmp(name, "creator") && *text &&
                 !std::strcmp(Attribute(e, "type"), "composer"))
            composers += (composers.empty() ? "" : ", ") + std::string(text);
        else if (!std::strcmp(name, "credit"))
        {
            // A credit typed as the title or the composer stands in when the
            // work and the identification do not give them; its words,
            // which may come in pieces, are one line.
            const char* type = ChildText(e, "credit-type");
            std::string* line = !std::strcmp(type, "title")      ? &creditTitle
                                : !std::strcmp(type, "composer") ? &creditComposer
                                                                 : nullptr;
            // Only the first credit of a kind that has words is used; its pieces are joined with a
            // single blank.
            if (line && line->empty())
                for (XmlNode* c = FirstElement(e); c; c = NextElementSibling(c))
                    if (Is(c, "credit-words") && *XmlNode::Text(c))
                    {
                        if (!line->empty() && line->back() != ' ')
                            *line += ' ';
                        *line += XmlNode::Text(c);
                    }
        }
    }
    // Titles are one line of at most 255 characters.
    auto line = [this](std::string text) -> std::int32_t
    {
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text.empty() ? 0 : AddString(text.substr(0, 255).c_str());
    };
    // The credit is a last resort, behind the work title and the movement title.
    if (!workTitle)
        workTitle = line(creditTitle);
    composer = line(composers.empty() ? creditComposer : composers);
    if (!form)
    {
        *error = MusicXmlImportUiString(kNotMusicXml);
        return 0;
    }
    // Parts the list names but the file never brings are left out.
    for (MusicXmlPart& part : listed)
        if (!part.measures.empty())
        {
            part.staves = std::clamp(part.staves, 1, 255);
            parts.push_back(std::move(part));
        }
    totalStaves = 0;
    for (const MusicXmlPart& part : parts)
        totalStaves += part.staves;
    if (totalStaves == 0 || measureCount == 0)
    {
        *error = MusicXmlImportUiString(kNoStaves);
        return 0;
    }
    if (totalStaves > kMusicXmlMaxStaves)
    {
        *error = MusicXmlImportUiString(kTooManyStaves);
        return 0;
    }
    return 1;
}

void MusicXmlConverter::ChooseLayout()
{
    const int t = totalStaves;
    double scale = t >= 13 ? 21.16 : t >= 11 ? 16.93 : t >= 5 ? 14.99 : 16.93;
    static const int kSystems[] = {12, 12, 6, 4, 3, 2};
    // Scan has refused a score without staves, so the table is entered from 1 to 5; larger systems
    // go one to a page.
    systemsPerPage = t <= 5 ? kSystems[t] : 1;
    measureFlags.resize(static_cast<std::size_t>(measureCount) + 2, 0);
    // Without the file's own system breaks, four measures a line.
    int run = 0;
    // A stretch of 24 measures without a break is taken to mean that the file has no usable
    // layout, and all its breaks, pages included, are replaced.
    bool own = true;
    for (int m = 1; m <= measureCount && own; ++m)
    {
        run = (m > 1 && (measureFlags[m] & 1)) ? 0 : run + 1;
        if (run >= 24)
            own = false;
    }
    if (!own)
        for (int m = 1; m <= measureCount; ++m)
            measureFlags[m] = m % 4 == 0 ? 1 : 0;
    if (millimeters > 0 && tenths > 0)
    {
        // The file's page measures are in tenths. With 40 tenths to 7 millimetres an inch has 40 /
        // 7 × 25.4, about 145 units.
        unitsPerInch = tenths / millimeters * 25.4;
        scale = unitsPerInch * 0.1;
    }
    else
        unitsPerInch = scale * 10;
    unitsPerInch = std::clamp(unitsPerInch, 10.0, 3000.0);
    if (pageHeight <= 0 || pageWidth <= 0)
    {
        // Letter paper with half-inch margins. At 169.3 units an inch that is 1862 by 1439 with
        // margins of 84.
        pageHeight = static_cast<int>(unitsPerInch * 11);
        pageWidth = static_cast<int>(unitsPerInch * 8.5);
        leftMargin = rightMargin = topMargin = bottomMargin = static_cast<int>(unitsPerInch * 0.5);
    }
    pageHeight = std::clamp(pageHeight, 100, 30000);
    pageWidth = std::clamp(pageWidth, 100, 30000);
    if (staffDistance <= 0)
    {
        staffDistance = 40;
        // Shares the height left on the page among the gaps. Six systems of two staves make 12
        // staves: 1862 - 520 - 168 = 1174 over 11 gaps gives 106. It never goes below 40.
        const int n = systemsPerPage * t;
        if (n > 1)
            staffDistance =
                std::max(40, (pageHeight - (n * 5 + 5) * 8 - bottomMargin - topMargin) / (n - 1));
    }
    staffDistance = std::clamp(staffDistance, 0, 2000);
    measureFlags[1] = 3;
    // An entry past the last measure, for which the resize above made room, marks the end like the
    // start of a new page.
    measureFlags[static_cast<std::size_t>(measureCount) + 1] = 3;
    // Each page holds at most its systems.
    int systems = 0;
    bool tooMany = false;
    for (int m = 1; m <= measureCount; ++m)
    {
        if (measureFlags[m] & 2)
            systems = 0;
        if (measureFlags[m] & 1)
            tooMany |= ++systems > systemsPerPage;
    }
    if (tooMany)
    {
        // The file's page breaks are given up, its system breaks stay, and a page starts at every
        // systemsPerPage-th system.
        int count = 0;
        for (int m = 1; m <= measureCount; ++m)
        {
            measureFlags[m] &= 1;
            if ((measureFlags[m] & 1) && count++ % systemsPerPage == 0)
                measureFlags[m] = 3;
        }
    }
    measureFlags[1] = 3;
    measureFlags[static_cast<std::size_t>(measureCount) + 1] = 3;
}

// ---- writing -------------------------------------------------------------------

int MusicXmlConverter::WriteNiff(const char* niffPath)
{
    // The set-up list comes first with the string table, the parts and the staff groups; the data
    // list follows with pages, systems and staves nested in each other. Each BeginList must meet
    // its EndList, also across the page that stays open between systems.
    if (!CreateFile(niffPath))
        return 0;
    BeginList("setp");
    WriteChunkLengthTable();
    BeginList("INFO");
    if (rights > 0)
        WriteTextChunk("ICOP", reinterpret_cast<const char*>(strings) + rights);
    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &local);
    WriteTextChunk("ICRD", date);
    if (workTitle > 0)
        WriteTextChunk("INAM", reinterpret_cast<const char*>(strings) + workTitle);
    if (composer > 0)
        WriteTextChunk("IART", reinterpret_cast<const char*>(strings) + composer);
    WriteTextChunk("ISFT", "Velmora\xAE MusicXML import");
    EndList();
    BeginChunk("stbl", nullptr);
    // The table is complete from here on. The replay only looks texts up, because one added later
    // would not be in the file.
    if (strings)
        AppendChunkData(strings, stringSize);
    std::uint8_t nnfo[14] = {'6', 'b', ' ', ' ', ' ', ' ', ' ', ' ', 1, 1};
    const std::int16_t units[2] = {static_cast<std::int16_t>(unitsPerInch), -1};
    std::memcpy(nnfo + 10, units, 4);
    BeginChunk("nnfo", nnfo);
    BeginList("prts");
    int id = 0;
    for (const MusicXmlPart& part : parts)
        for (int s = 0; s < part.staves; ++s)
        {
            std::uint8_t record[14] = {};
            // Staves are numbered through all parts from 1, and a part of two staves appears as
            // two records with the same name, channel and program.
            const std::int16_t number = static_cast<std::int16_t>(++id);
            const std::int32_t name = part.name > 0 ? part.name : -1;
            std::memcpy(record, &number, 2);
            std::memcpy(record + 2, &name, 4);
            record[10] = 1;
            record[11] = static_cast<std::uint8_t>(part.channel);
            record[12] = static_cast<std::uint8_t>(part.program);
            if (!BeginChunk("part", record))
                return 0;
        }
    EndList();
    BeginList("grup");
    int first = 0;
    for (const MusicXmlPart& part : parts)
    {
        if (part.staves > 1)
        {
            // The native form aligns the two shorts after the byte.
            std::uint8_t record[6] = {static_cast<std::uint8_t>(part.staves == 2 ? 2 : 3)};
            // The first and last staff of the group, counted from 0, unlike the part numbers
            // above.
            const std::int16_t range[2] = {static_cast<std::int16_t>(first),
                                           static_cast<std::int16_t>(first + part.staves - 1)};
            std::memcpy(record + 2, range, 4);
            if (!BeginChunk("stfg", record))
                return 0;
        }
        first += part.staves;
    }
    EndList();
    EndList();
    if (!BeginList("data"))
        return 0;
    // One state for each staff of the score, made outside the system loop so that clefs, keys,
    // open ties and slurs pass from one system to the next.
    std::vector<StaffState> states(static_cast<std::size_t>(totalStaves));
    for (std::size_t p = 0, at = 0; p < parts.size(); ++p)
        for (int staff = 1; staff <= parts[p].staves; ++staff, ++at)
            if (static_cast<std::size_t>(staff) < parts[p].staffLines.size() &&
                parts[p].staffLines[static_cast<std::size_t>(staff)])
                states[at].lines = parts[p].staffLines[static_cast<std::size_t>(staff)];
    std::uint16_t counters[kCounterCount] = {};
    std::int32_t systemStart = 0;
    int runningTop = 0;
    bool pageOpen = false;
    int page = 0, systemOnPage = 0;
    for (int m = 1; m <= measureCount;)
    {
        // The system takes the measures from m up to but not including next, the next one flagged
        // as a system start.
        int next = m + 1;
        while (next <= measureCount && !(measureFlags[static_cast<std::size_t>(next)] & 1))
            ++next;
        // The layout the system's first measure prints, else the defaults'.
        const XmlNode* print =
            parts[0].measures.size() >= static_cast<std::size_t>(m) && parts[0].measures[m - 1]
                ? Descendant(parts[0].measures[m - 1], "print")
                : nullptr;
        const XmlNode* systemLayout = print ? Descendant(print, "system-layout") : nullptr;
        const XmlNode* systemMargins =
            systemLayout ? Descendant(systemLayout, "system-margins") : nullptr;
        const bool pageStart = measureFlags[static_cast<std::size_t>(m)] & 2;
        if (pageStart)
        {
            // A page stays open until the next begins; the last one is closed after the loop.
            if (pageOpen)
                EndList();
            BeginList("page");
            BeginChunk("pghd", nullptr);
            WriteValueTag(48, static_cast<std::uint32_t>(pageWidth));
            WriteValueTag(17, static_cast<std::uint32_t>(pageHeight));
            pageOpen = true;
            const XmlNode* pageMargins = print ? Descendant(print, "page-margins") : nullptr;
            runningTop = static_cast<int>(
                std::clamp<long>(DescendantNumber(pageMargins, "top-margin", topMargin), 0,
                                 pageHeight));
            ++page;
            systemOnPage = 0;
        }
        // From the line above: the system's own distance, else the
        // defaults', else a staff's.
        long distance = DescendantNumber(
            systemLayout, pageStart ? "top-system-distance" : "system-distance", -1);
        if (distance < 0)
            distance = pageStart ? (topSystemDistance >= 0 ? topSystemDistance : 0)
                                 : (systemDistance >= 0 ? systemDistance : staffDistance);
        // Heights add up down the page: the top margin, the distance, then each staff's own height
        // and the gap before the next.
        runningTop += static_cast<int>(std::clamp<long>(distance, 0, 2000));
        ++systemOnPage;
        const long marginLeft =
            DescendantNumber(systemMargins, "left-margin", std::max(0, systemLeft));
        const long marginRight =
            DescendantNumber(systemMargins, "right-margin", std::max(0, systemRight));
        // Leaves at least 100 units for the width whatever the margins say; the page is never
        // narrower than that.
        const int left =
            static_cast<int>(std::clamp<long>(leftMargin + marginLeft, 0, pageWidth - 100));
        const int width = static_cast<int>(
            std::max<long>(100, pageWidth - rightMargin - marginRight - left));
        BeginList("syst");
        BeginChunk("syhd", nullptr);
        WriteTag(3, "pghd");
        WriteValueTag(48, static_cast<std::uint32_t>(width));
        WritePlacementTag(Clamp16(left), Clamp16(runningTop));
        // Each staff's distance from the one above, as the measure prints
        // it for the staff numbered within the system.
        std::vector<int> staffDistances(static_cast<std::size_t>(totalStaves) + 1, staffDistance);
        if (print)
            for (const XmlNode* layout = Descendant(print, "staff-layout"); layout;
                 layout = NextElementSibling(layout))
                if (Is(layout, "staff-layout"))
                {
                    const long number = Number(Attribute(layout, "number"), 0);
                    // A number within the system replaces the default distance; anything else is
                    // ignored.
                    if (number >= 1 && number <= totalStaves)
                        staffDistances[static_cast<std::size_t>(number)] = static_cast<int>(
                            std::clamp<long>(Number(ChildText(layout, "staff-distance")), 0, 2000));
                }
        std::int32_t start = systemStart;
        int staffInSystem = 0;
        for (std::size_t p = 0; p < parts.size(); ++p)
            for (int s = 1; s <= parts[p].staves; ++s)
            {
                StaffState& state = states[static_cast<std::size_t>(staffInSystem)];
                ++staffInSystem;
                if (staffInSystem > 1)
                    runningTop += staffDistances[static_cast<std::size_t>(staffInSystem)];
                const int lines = state.lines;
                BeginList("staf");
                BeginChunk("sthd", nullptr);
                WriteTag(3, "pghd");
                // Line spacing is 10 units, so five lines are 40 high.
                WriteValueTag(17, static_cast<std::uint32_t>((lines - 1) * 10));
                WriteValueTag(48, static_cast<std::uint32_t>(width));
                WriteValueTag(29, static_cast<std::uint32_t>(lines));
                WritePlacementTag(Clamp16(left), Clamp16(runningTop));
                if (!WriteValueTag(32, static_cast<std::uint32_t>(staffInSystem)))
                    return 0;
                runningTop += (lines - 1) * 10;
                char format[64] = {};
                if (!User().String(kStaffStatusString, format, sizeof format))
                    std::snprintf(format, sizeof format, "%s", " Page %d  System %d  Staff %d ");
                char status[96];
                std::snprintf(status, sizeof status, format, page, systemOnPage, staffInSystem);
                User().StatusText(0, status);
                Writer writer{*this, state, s, staffInSystem};
                writer.counters = counters;
                writer.part = &parts[p];
                // Every staff of the system starts at the same tick, whatever the staff before it
                // reached.
                writer.measureStart = systemStart;
                writer.firstMeasure = true;
                for (int measure = m; measure < next; ++measure)
                {
                    // The part has fewer measures than the longest one; its staff stays empty from
                    // here to the end of the system.
                    if (static_cast<std::size_t>(measure) > parts[p].measures.size())
                        break;
                    const XmlNode* node = parts[p].measures[static_cast<std::size_t>(measure) - 1];
                    if (!node)
                        continue;
                    writer.measureNumber = measure;
                    if (!writer.Measure(node))
                        return 0;
                }
                // The first staff alone decides where the next system begins in time.
                if (staffInSystem == 1)
                    start = writer.measureStart;
                EndList();
            }
        EndList();
        systemStart = start;
        m = next;
    }
    if (pageOpen)
        EndList();
    EndList();
    return FinishFile();
}

int MusicXmlConverter::Convert(const char* path, const char* niffPath, std::string* error)
{
    *error = MusicXmlImportUiString(kUnableToOpen);
    const std::string native = win::FindExistingPath(path ? path : "");
    std::FILE* input = std::fopen(native.c_str(), "rb");
    if (!input)
        return 0;
    unsigned char mark[3] = {};
    const std::size_t got = std::fread(mark, 1, 3, input);
    // Fewer than two bytes cannot hold a byte-order mark, let alone a document; the message is
    // still that the file could not be opened.
    if (got < 2)
    {
        std::fclose(input);
        return 0;
    }
    std::FILE* parsed = input;
    std::string ansiPath;
    if ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))
    {
        // UTF-16 is read as UTF-8 lines from a private temporary copy.
        const XmlEncoding encoding =
            mark[0] == 0xFF ? XmlEncoding::Utf16LittleEndian : XmlEncoding::Utf16BigEndian;
        const int fd = win::CreateTempFile(TempPrefix().c_str(), &ansiPath);
        std::FILE* output = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
        if (!output && fd >= 0)
            close(fd);
        // Skips the two bytes of the mark, which are not text.
        std::fseek(input, 2, SEEK_SET);
        XmlReader::Reset(input, encoding, false);
        const int copied = output && XmlReader::CopyLinesAsAnsi(input, encoding, output);
        std::fclose(input);
        // The reader's global state must not keep a pointer to a file that is closed.
        gXmlReader.input = nullptr;
        if (!copied)
        {
            if (output)
                std::fclose(output);
            if (!ansiPath.empty())
                std::remove(ansiPath.c_str());
            return 0;
        }
        std::rewind(output);
        parsed = output;
        XmlReader::Reset(parsed, XmlEncoding::Bytes, false);
    }
    else
    {
        // A UTF-8 byte-order mark is skipped.
        std::fseek(input, got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF ? 3 : 0,
                   SEEK_SET);
        XmlReader::Reset(input, XmlEncoding::Bytes, true);
    }
    // Element names are numbers into the string store, so the cache of rows is worthless once the
    // store is emptied; both go together.
    FreeXmlStrings();
    rowOfName.clear();
    XmlNode* root = XmlReader::ParseDocument();
    std::fclose(parsed);
    gXmlReader.input = nullptr;
    // The copy has been read completely into the tree and is not needed for the replay.
    if (!ansiPath.empty())
        std::remove(ansiPath.c_str());
    // Labels the replay may need though no element of the file contains them. They have to be in
    // the table before WriteNiff writes it.
    AddString("8vb");
    AddString("8va");
    AddString("Fine");
    int result = 0;
    *error = MusicXmlImportUiString(kNotMusicXml);
    const std::uint32_t damagedLine = gXmlReader.damagedLine;
    const std::uint32_t replaced = gXmlReader.replacedBytes;
    const bool incomplete = gXmlReader.verdict != XmlVerdict::Complete;
    if (root && Scan(root, error))
    {
        gImportLeftOut.clear();
        char line[160];
        // A damaged file keeps what came before the damage.
        if (damagedLine)
        {
            std::snprintf(line, sizeof line,
                          "\nThe file is damaged at line %u: the music before it is imported.",
                          static_cast<unsigned>(damagedLine));
            gImportLeftOut += line;
        }
        else if (incomplete)
            gImportLeftOut += "\nThe file ends early: the music before its end is imported.";
        if (replaced)
        {
            std::snprintf(line, sizeof line,
                          "\nbytes that are not UTF-8, read as the replacement character: %u",
                          static_cast<unsigned>(replaced));
            gImportLeftOut += line;
        }
        ChooseLayout();
        // These passes need the parts Scan collected, and WriteNiff needs their results: measure
        // lengths, slur stops and tie ends are looked up while the staves are replayed.
        FindShortMeasures();
        FindTranspositions();
        FindCrossStaffSlurs();
        FindEarlyTieEnds();
        result = WriteNiff(niffPath);
        for (int i = 0; i < static_cast<int>(std::size(leftOut)); ++i)
            if (leftOut[i] > 0)
            {
                std::snprintf(line, sizeof line, "\n%s: %d", kMusicXmlLeftOut[i], leftOut[i]);
                gImportLeftOut += line;
            }
        if (!result)
        {
            *error = MusicXmlImportUiString(kNotWritten);
            FinishFile();
        }
    }
    // From here on the node pointers held in the parts and in the slur and tie lookups must not be
    // followed. LoadMusicXmlAsScore uses only the staff counts, transpositions and tablature
    // notes.
    gXmlReader.root = gXmlReader.replay = nullptr;
    FreeXmlStrings();
    gNodePool.ReleaseAll(1);
    // The text has held the message of the step under way all along; it is emptied only on
    // success.
    if (result)
        error->clear();
    return result;
}

int ConvertMusicXmlToNiff(const char* path, const char* niffPath, std::string* error)
{
    MusicXmlConverter converter;
    return converter.Convert(path, niffPath, error);
}

namespace
{
// Frets that play the file's pitches on the tablature staves, from the
// staff's own tuning; a pitch below its open string lowers the staff's
// tuning until it can be played.
void PlayTablaturePitches(ScoreDocument* document,
                          const std::vector<MusicXmlConverter::TablatureNote>& notes)
{
    std::map<int, std::vector<std::pair<TimedObject*, int>>> byStaff;
    // Two notes with the same string and time would both match the first object; this set lets the
    // second one find the next.
    std::set<const TimedObject*> taken;
    for (const MusicXmlConverter::TablatureNote& t : notes)
    {
        // Notes on one string at one time are taken in the file's order.
        StaffMeasure* cell = StaffMeasureAt(document, t.staff, t.measure);
        TimedObject* found = nullptr;
        for (int v = 0; cell && !found && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o && !found; o = o->next)
            {
                auto* note = static_cast<TimedObject*>(o);
                // The score counts positions with the opposite sign to the staff steps written to
                // the file.
                if (o->typeId == ObjectType::Note && note->tick == t.tick &&
                    note->staffPosition == -t.staffStep && !taken.count(note))
                    found = note;
            }
        if (found)
        {
            taken.insert(found);
            byStaff[t.staff].emplace_back(found, t.key);
        }
    }
    for (auto& [number, found] : byStaff)
    {
        Staff* staff = document->StaffAt(number);
        if (!staff)
            continue;
        // The tuning shift is cleared first so that the open strings are measured from the staff's
        // own tuning.
        staff->staffOption = 0;
        int lowest = 0;
        for (auto& [note, key] : found)
        {
            note->noteheadKind = 0;
            const int open = TablaturePitch(staff, note);
            // Stays at 0 when every pitch can be reached. A key of 38 on a string whose open pitch
            // is 40 gives -2.
            if (open != kNoPitch)
                lowest = std::min(lowest, key - open);
        }
        staff->staffOption = static_cast<std::uint8_t>(std::max(lowest, -128));
        for (auto& [note, key] : found)
        {
            // Asked again after the retuning: with the strings two lower, the key 38 is fret 0 and
            // a key of 45 on the same string is fret 7. A fret that does not fit into the byte
            // leaves the note as it is.
            const int fret = key - TablaturePitch(staff, note);
            if (TablaturePitch(staff, note) != kNoPitch && fret >= 0 &&
                fret <= 255 - TimedObject::kFirstFretHead)
                note->noteheadKind = static_cast<std::uint8_t>(TimedObject::kFirstFretHead + fret);
        }
    }
}
} // namespace

namespace
{
// The staff's transposition; where the part changes it, an instrument
// change (a patch event with the staff's own patch, hidden: the page shows
// what the file shows) at each measure that starts one, whose
// transposition the staff's voices sound at from there on. A voice's
// transposition of 0 falls back to the staff's, so the staff keeps 0 when
// the part ever returns to concert pitch.
void SetImportedTransposition(ScoreDocument* document, Staff* staff, int index,
                              const MusicXmlPart& part)
{
    // One return to 0 anywhere makes the staff's own value 0, and the events below then supply the
    // transposition for every stretch that has one.
    int steps = part.transposition;
    for (const auto& [measure, change] : part.transpositionChanges)
        if (change == 0)
            steps = 0;
    staff->transposition = static_cast<std::int8_t>(steps);
    for (auto& timbre : staff->timbres)
        timbre[Staff::kTimbreTransposition] = static_cast<std::uint8_t>(steps);
    for (const auto& [measure, change] : part.transpositionChanges)
    {
        StaffMeasure* cell = StaffMeasureAt(document, index, measure);
        auto* event = cell ? MidiEventObject::ConstructForDocument(document) : nullptr;
        if (!event)
            continue;
        event->anchor.word0 = 0;
        event->anchor.tick = 0;
        event->anchor.dx = 0;
        event->anchor.dy = kTranspositionMarkY;
        event->message.number = 0;
        event->message.value = staff->timbres[staff->voiceTimbres[0] & 3][Staff::kTimbrePatch];
        // Goes through a signed 16-bit value so that a downward transposition keeps its sign in
        // the unsigned field.
        event->message.secondValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(change));
        event->flags |= TextBearingObject::kHidden;
        cell->Attach(event);
    }
}
} // namespace

ScoreView* LoadMusicXmlAsScore(const char* path)
{
    for (int part = 0; part < 3; ++part)
        User().StatusText(part, " ");
    std::string niffPath;
    const int fd = win::CreateTempFile(TempPrefix().c_str(), &niffPath);
    std::string error = MusicXmlImportUiString(kUnableToOpen);
    int converted = 0;
    MusicXmlConverter converter;
    if (fd >= 0)
    {
        // Only the name is needed: the converter opens the file itself by its path.
        close(fd);
        // Saved and put back instead of cleared, so that a caller that was already busy stays so.
        const std::uint8_t busy = gInterchangeBusy;
        gInterchangeBusy = 1;
        User().StatusText(0, "Scan XML...");
        User().StatusText(1, "Import XML");
        // The NIFF import reads the file from the bytes just written.
        converter.keepWritten = 1;
        converted = converter.Convert(path, niffPath.c_str(), &error);
        gInterchangeBusy = busy;
        User().StatusText(0, MusicXmlImportUiString(kDoneString).c_str());
        User().StatusText(1, " ");
    }
    ScoreView* view = nullptr;
    if (converted)
    {
        const std::uint8_t musicXml = gImportingMusicXml;
        gImportingMusicXml = 1;
        // The bytes belong to the converter, which must therefore live until ImportNiff has
        // returned. The entry is taken back right after, before they can go away.
        NiffFile::ReadFromBytes(win::FindExistingPath(niffPath), converter.kept,
                                converter.keptSize);
        view = ImportNiff(niffPath.c_str(), ImportedScoreName(path, "_XML").c_str());
        NiffFile::ReadFromBytes({}, nullptr, 0);
        gImportingMusicXml = musicXml;
    }
    // Emptied only after ImportNiff has run, so the notes are there for as long as the import
    // lasts and do not turn up in a later one.
    gImportLeftOut.clear();
    if (!niffPath.empty())
        std::remove(niffPath.c_str());
    gOpeningDocument = 0;
    gMessageBoxActive = 0;
    if (!converted)
    {
        User().Message(error.c_str(), kCaption, win::MB_OK | win::MB_ICONINFORMATION);
        return nullptr;
    }
    if (view && view->document)
    {
        // Before the first undo step, as part of the import.
        if (!converter.tablatureNotes.empty())
            PlayTablaturePitches(view->document, converter.tablatureNotes);
        // Transposing parts sound at concert pitch.
        int first = 1;
        // Staves are counted from 1 through the parts in the order in which WriteNiff numbered
        // them, which is what matches a part to its staves.
        for (const MusicXmlPart& part : converter.parts)
        {
            for (int s = first; s < first + part.staves; ++s)
                if (Staff* staff = view->document->StaffAt(s))
                    SetImportedTransposition(view->document, staff, s, part);
            first += part.staves;
        }
        // The frets and transpositions have changed the document after it was built; clearing the
        // history here keeps them from being undone as if the user had made them.
        ScoreDocument::ClearUndoHistory(view->document);
        ScoreView::SetCurrentPage(view, &view->document->firstPage);
        SetViewLocationToPage(view, &view->document->firstPage);
    }
    return view;
}
