// The MusicXML import: the document tree is scanned for its parts, staves
// and measures, each staff of each system replays its part's measures into
// a NIFF file, and the NIFF import reads that file into a new score.
#include "interchange/MusicXmlImport.h"

#include "interchange/InterchangeState.h"
#include "interchange/NiffImport.h"
#include "interchange/NodePool.h"
#include "interchange/XmlReader.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "shell/DialogRunners.h"
#include "shell/UserInterfaceServices.h"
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
#include <unistd.h>

namespace
{

constexpr char kCaption[] = "Import XML";
// The import's messages, as string-table ids.
constexpr int kUnableToOpen = 20113;
constexpr int kNotMusicXml = 20114;
constexpr int kNoStaves = 20115;
constexpr int kTooManyStaves = 20116;
constexpr int kNotWritten = 20117;
constexpr int kDoneString = 1447;

// A string-table text, translated.
std::string UiString(int id)
{
    char text[256] = {};
    LoadUiString(id, text, sizeof text);
    return text;
}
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
// Largest duration, division count or number read from the file.
constexpr long kLargestNumber = 1L << 24;

const char* Name(const XmlNode* node)
{
    return node ? XmlStringAt(node->name) : "";
}

bool Is(const XmlNode* node, const char* name)
{
    return std::strcmp(Name(node), name) == 0;
}

// The attribute of an element, matched by its whole name; "" when absent.
const char* Attribute(const XmlNode* element, const char* name)
{
    for (XmlNode* child = XmlNode::FirstChild(element); child && XmlNode::IsAttribute(child);
         child = XmlNode::NextSibling(child))
        if (Is(child, name))
            return XmlNode::Text(child);
    return "";
}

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

XmlNode* Child(const XmlNode* node, const char* name)
{
    for (XmlNode* c = FirstElement(node); c; c = NextElementSibling(c))
        if (Is(c, name))
            return c;
    return nullptr;
}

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
    if (end == text)
        return fallback;
    return std::clamp(value, -kLargestNumber, kLargestNumber);
}

double Decimal(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end == text || !(value > -1e6 && value < 1e6) ? 0.0 : value;
}

// A note type's length in ticks; 0 when unknown.
std::int32_t TypeTicks(const char* type)
{
    static const struct
    {
        const char* name;
        std::int32_t ticks;
    } kTypes[] = {{"maxima", 8 * kWhole},  {"long", 4 * kWhole},   {"breve", 2 * kWhole},
                  {"double", 2 * kWhole},  {"whole", kWhole},      {"half", kWhole / 2},
                  {"quarter", kWhole / 4}, {"eighth", kWhole / 8}, {"16th", kWhole / 16},
                  {"32nd", kWhole / 32},   {"64th", kWhole / 64},  {"128th", kWhole / 128},
                  {"256th", kWhole / 256}};
    for (const auto& t : kTypes)
        if (std::strcmp(type, t.name) == 0)
            return t.ticks;
    return 0;
}

// Clefs: MusicXML sign, line and octave change to NIFF's shape, step and
// octave, and the diatonic number of the bottom line (C4 = 28).
struct ClefRow
{
    const char* sign;
    int line, octaveChange;
    std::uint8_t shape;
    std::int8_t step;
    std::uint8_t octave;
    int bottomLine;
};
constexpr ClefRow kClefs[] = {
    {"G", 2, 0, 1, 2, 0, 30},          {"G", 2, -1, 1, 2, 2, 23}, {"G", 2, 1, 1, 2, 1, 37},
    {"F", 4, 0, 2, 6, 0, 18},          {"F", 4, -1, 2, 6, 2, 11}, {"F", 4, 1, 2, 6, 1, 25},
    {"C", 1, 0, 3, 0, 0, 28},          {"C", 2, 0, 3, 2, 0, 26},  {"C", 3, 0, 3, 4, 0, 24},
    {"C", 4, 0, 3, 6, 0, 22},          {"C", 5, 0, 3, 8, 0, 20},  {"TAB", 5, 0, 6, 0, 0, 30},
    {"percussion", 0, 0, 4, 0, 0, 30},
};

const ClefRow* FindClef(const std::string& sign, int line, int octaveChange)
{
    for (const ClefRow& row : kClefs)
        if (sign == row.sign && (row.line == 0 || row.line == line) &&
            row.octaveChange == octaveChange)
            return &row;
    return nullptr;
}

// Notes the whole-note pair of a tick count, halved while both are even.
void Rational(std::int32_t ticks, std::int16_t out[2])
{
    std::int32_t n = std::clamp<std::int32_t>(ticks, 0, kLongestTicks), d = kWhole;
    while (n > 0 && n % 2 == 0 && d % 2 == 0)
        n /= 2, d /= 2;
    if (n == 0)
        d = 1;
    out[0] = static_cast<std::int16_t>(n);
    out[1] = static_cast<std::int16_t>(d);
}

std::int16_t Clamp16(long value)
{
    return static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767));
}

} // namespace

// The per-staff state of the replay, kept across the staff's measures.
struct StaffState
{
    long divisions = 1;
    int fifths = 0;
    int beats = 4, beatType = 4, symbol = 0, lines = 5;
    std::string clefSign = "G";
    int clefLine = 2, clefOctave = 0;
    int octaveShift = 0;
    std::map<int, std::uint16_t> tieIds;
    std::uint16_t slurIds[6] = {};
    std::int8_t slurSides[6] = {};
    std::uint16_t hairpinId = 0, octaveId = 0, pedalId = 0;
    int hairpinKind = 0;
    struct Voice
    {
        std::uint16_t tupletId = 0;
        int tupletLeft = 0;
        std::uint16_t beamId = 0;
    };
    std::map<int, Voice> voices;

    std::int32_t MeasureTicks() const
    {
        const std::int64_t t =
            beatType > 0 ? std::int64_t(beats) * kWhole / beatType : std::int64_t(beats) * kWhole;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, 1, kLongestTicks));
    }
};

struct MusicXmlConverter::Writer
{
    MusicXmlConverter& niff;
    StaffState& staff;
    int staffInPart;
    int staffInSystem;
    std::int32_t measureStart = 0;
    long position = 0;
    long longest = 0;
    std::int32_t lastSlice = -1;
    int chordCount = 0;
    long chordStart = 0;
    bool firstMeasure = false;
    bool ownBarline = false;
    std::uint16_t* counters = nullptr;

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
        if (t == lastSlice)
            return 1;
        lastSlice = t;
        return niff.WriteTimeSlice(2, t);
    }
    std::uint16_t NewId(int which)
    {
        if (++counters[which] == 0)
            counters[which] = 1;
        return counters[which];
    }
    void Move(long amount)
    {
        position = std::clamp<long>(position + amount, 0, kLargestNumber);
        longest = std::max(longest, position);
    }

    int Attributes(const XmlNode* attributes, bool force);
    int Note(const XmlNode* note);
    int Direction(const XmlNode* direction);
    int Barline(const XmlNode* barline);
    int StaffStep(const char* step, long octave) const;
    int Measure(const XmlNode* measure);
};

int MusicXmlConverter::Writer::StaffStep(const char* step, long octave) const
{
    static const char kLetters[] = "CDEFGAB";
    const char* letter = *step ? std::strchr(kLetters, step[0]) : nullptr;
    const ClefRow* clef = FindClef(staff.clefSign, staff.clefLine, staff.clefOctave);
    if (clef && clef->shape == 6)
        return 4;
    if (!letter || step[1])
        return 4;
    const long diatonic =
        (std::clamp<long>(octave, -2, 12) + staff.octaveShift) * 7 + (letter - kLetters);
    return static_cast<int>(std::clamp<long>(diatonic - (clef ? clef->bottomLine : 30), -100, 100));
}

int MusicXmlConverter::Writer::Attributes(const XmlNode* attributes, bool force)
{
    const StaffState before = staff;
    for (XmlNode* e = FirstElement(attributes); e; e = NextElementSibling(e))
    {
        if (Is(e, "divisions"))
            staff.divisions = std::max<long>(1, Number(XmlNode::Text(e), 1));
        else if (Is(e, "key"))
        {
            const char* number = Attribute(e, "number");
            if (!*number || Number(number) == staffInPart)
                staff.fifths =
                    static_cast<int>(std::clamp<long>(Number(ChildText(e, "fifths")), -7, 7));
        }
        else if (Is(e, "time"))
        {
            // "3+2" counts five beats.
            long beats = 0;
            for (const char* p = ChildText(e, "beats"); *p;)
            {
                beats += Number(p);
                p = std::strchr(p, '+');
                if (!p)
                    break;
                ++p;
            }
            staff.beats = static_cast<int>(std::clamp<long>(beats, 0, 99));
            staff.beatType =
                static_cast<int>(std::clamp<long>(Number(ChildText(e, "beat-type")), 0, 128));
            const char* symbol = Attribute(e, "symbol");
            staff.symbol = std::strcmp(symbol, "common") == 0 || std::strcmp(symbol, "cut") == 0;
            if (staff.beats <= 0 || staff.beatType <= 0)
                staff.beats = staff.beatType = 4;
        }
        else if (Is(e, "clef"))
        {
            const long number = Number(Attribute(e, "number"), 1);
            if (number == staffInPart)
            {
                staff.clefSign = ChildText(e, "sign");
                staff.clefLine = static_cast<int>(Number(ChildText(e, "line"), 0));
                staff.clefOctave = static_cast<int>(
                    std::clamp<long>(Number(ChildText(e, "clef-octave-change")), -2, 2));
                if (staff.clefLine == 0)
                    staff.clefLine = staff.clefSign == "F" ? 4 : staff.clefSign == "C" ? 3 : 2;
            }
        }
        else if (Is(e, "staff-details"))
        {
            const long number = Number(Attribute(e, "number"), 1);
            if (number == staffInPart)
                if (XmlNode* lines = Child(e, "staff-lines"))
                    staff.lines =
                        static_cast<int>(std::clamp<long>(Number(XmlNode::Text(lines), 5), 1, 9));
        }
    }
    if (position != 0)
        force = false;
    const bool clef = force || staff.clefSign != before.clefSign ||
                      staff.clefLine != before.clefLine || staff.clefOctave != before.clefOctave;
    const bool key = force || staff.fifths != before.fifths;
    const bool time = force || staff.beats != before.beats || staff.beatType != before.beatType ||
                      staff.symbol != before.symbol;
    if (!clef && !key && !time)
        return 1;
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
        const std::int8_t code =
            static_cast<std::int8_t>(staff.fifths >= 0 ? staff.fifths : 7 - staff.fifths);
        if (!niff.BeginChunk("keys", &code))
            return 0;
    }
    if (time)
    {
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

namespace
{
enum Counter
{
    kTupletIds,
    kBeamIds,
    kHairpinIds,
    kTieIds,
    kSlurIds,
    kOctaveIds,
    kPedalIds,
    kCounterCount
};

int AccidentalCode(const char* text)
{
    static const struct
    {
        const char* name;
        int code;
    } kAccidentals[] = {{"double-flat", 1}, {"flat-flat", 1},    {"flat", 2},       {"natural", 3},
                        {"sharp", 4},       {"double-sharp", 5}, {"sharp-sharp", 5}};
    for (const auto& a : kAccidentals)
        if (std::strcmp(text, a.name) == 0)
            return a.code;
    return 0;
}

int ArticulationCode(const char* name)
{
    static const struct
    {
        const char* name;
        int code;
    } kMarks[] = {{"accent", 2},   {"fermata", 8},  {"strong-accent", 1},
                  {"staccato", 4}, {"tenuto", 3},   {"staccatissimo", 4},
                  {"up-bow", 6},   {"down-bow", 5}, {"harmonic", 7}};
    for (const auto& m : kMarks)
        if (std::strcmp(name, m.name) == 0)
            return m.code;
    return 0;
}

int OrnamentCode(const XmlNode* e)
{
    const bool isLong = std::strcmp(Attribute(e, "long"), "yes") == 0;
    if (Is(e, "trill-mark"))
        return 7;
    if (Is(e, "turn"))
        return 5;
    if (Is(e, "mordent"))
        return isLong ? 3 : 1;
    if (Is(e, "inverted-mordent"))
        return isLong ? 4 : 2;
    return 0;
}

int DynamicCode(const char* name)
{
    static const char* const kDynamics[] = {"pppp", "ppp",  "pp", "p",  "mp",  "mf", "f", "ff",
                                            "fff",  "ffff", "sp", "sf", "sfz", "fz", "fp"};
    for (int i = 0; i < 15; ++i)
        if (std::strcmp(name, kDynamics[i]) == 0)
            return i + 1;
    return 0;
}

// Placement: 1 above, 2 below, 0 not given.
int Placement(const XmlNode* e)
{
    const char* p = Attribute(e, "placement");
    return std::strcmp(p, "above") == 0 ? 1 : std::strcmp(p, "below") == 0 ? 2 : 0;
}
} // namespace

int MusicXmlConverter::Writer::Note(const XmlNode* note)
{
    bool chord = false, grace = false, cue = false, rest = false, wholeRest = false;
    const char* step = "";
    long octave = 4;
    long duration = 0;
    long voice = 1;
    std::int32_t typeTicks = 0;
    int dots = 0, accidental = 0, stem = 0;
    long noteStaff = 1;
    int beam = 0;
    int tie = 0; // 1 start, 3 stop, 4 both
    const XmlNode* tuplet = nullptr;
    long actual = 0, normal = 0;
    const XmlNode* notations = nullptr;
    std::int32_t lyrics[3] = {};
    for (XmlNode* e = FirstElement(note); e; e = NextElementSibling(e))
    {
        const char* n = Name(e);
        if (!std::strcmp(n, "chord"))
            chord = true;
        else if (!std::strcmp(n, "grace"))
            grace = true;
        else if (!std::strcmp(n, "cue"))
            cue = true;
        else if (!std::strcmp(n, "rest"))
        {
            rest = true;
            wholeRest = std::strcmp(Attribute(e, "measure"), "yes") == 0;
            step = ChildText(e, "display-step");
            octave = Number(ChildText(e, "display-octave"), 4);
        }
        else if (!std::strcmp(n, "pitch"))
        {
            step = ChildText(e, "step");
            octave = Number(ChildText(e, "octave"), 4);
        }
        else if (!std::strcmp(n, "unpitched"))
        {
            step = ChildText(e, "display-step");
            octave = Number(ChildText(e, "display-octave"), 4);
        }
        else if (!std::strcmp(n, "duration"))
            duration = Number(XmlNode::Text(e));
        else if (!std::strcmp(n, "voice"))
            voice = std::clamp<long>(Number(XmlNode::Text(e), 1), 0, 255);
        else if (!std::strcmp(n, "type"))
            typeTicks = TypeTicks(XmlNode::Text(e));
        else if (!std::strcmp(n, "dot"))
            dots = std::min(dots + 1, 3);
        else if (!std::strcmp(n, "accidental"))
            accidental = AccidentalCode(XmlNode::Text(e));
        else if (!std::strcmp(n, "stem"))
        {
            const char* s = XmlNode::Text(e);
            stem = !std::strcmp(s, "up") ? 1 : !std::strcmp(s, "down") ? 2 : 0;
        }
        else if (!std::strcmp(n, "staff"))
            noteStaff = Number(XmlNode::Text(e), 1);
        else if (!std::strcmp(n, "beam"))
        {
            if (Number(Attribute(e, "number"), 1) == 1)
            {
                const char* b = XmlNode::Text(e);
                if (!std::strcmp(b, "begin"))
                    beam = 1;
                else if (!std::strcmp(b, "continue"))
                    beam = 2;
                else if (!std::strcmp(b, "end"))
                    beam = 3;
            }
        }
        else if (!std::strcmp(n, "tie"))
        {
            const char* t = Attribute(e, "type");
            const int kind = !std::strcmp(t, "start") ? 1 : !std::strcmp(t, "stop") ? 3 : 0;
            tie = tie && kind && tie != kind ? 4 : kind ? kind : tie;
        }
        else if (!std::strcmp(n, "time-modification"))
        {
            actual = Number(ChildText(e, "actual-notes"));
            normal = Number(ChildText(e, "normal-notes"));
        }
        else if (!std::strcmp(n, "notations"))
        {
            notations = e;
            if (!tuplet)
                tuplet = Child(e, "tuplet");
        }
        else if (!std::strcmp(n, "lyric"))
        {
            long line = Number(Attribute(e, "number"), 1) - 1;
            line = std::max<long>(line, 0);
            const char* text = ChildText(e, "text");
            if (line < 3 && *text)
            {
                std::string syllable = text;
                const char* syllabic = ChildText(e, "syllabic");
                if ((!std::strcmp(syllabic, "begin") || !std::strcmp(syllabic, "middle")) &&
                    syllable.find_first_of("-_") == std::string::npos)
                    syllable += " -";
                std::int32_t offset = niff.FindString(syllable.c_str());
                if (offset <= 0)
                    offset = niff.FindString(text);
                lyrics[line] = offset;
            }
        }
    }
    // Grace notes take no time and are left out.
    if (grace)
        return 1;
    if (duration <= 0 && !(chord && chordCount > 0))
        return 1;
    if (chord)
        position = chordStart;
    else
    {
        chordStart = position;
        chordCount = 0;
    }
    const bool write = noteStaff == staffInPart;
    std::int32_t ticks = typeTicks;
    for (int d = 0, add = typeTicks / 2; d < dots; ++d, add /= 2)
        ticks += add;
    if (ticks == 0 || wholeRest)
        ticks = Ticks(duration);
    if (rest)
        ticks = std::min(ticks, staff.MeasureTicks());
    ticks = std::max<std::int32_t>(ticks, 1);
    const int shape = ticks >= 2 * kWhole ? 1 : ticks >= kWhole ? 2 : ticks >= kWhole / 2 ? 3 : 4;
    const int staffStep = StaffStep(step, octave);
    const int key = static_cast<int>(voice);
    StaffState::Voice& v = staff.voices[key];
    if (write)
    {
        const bool first = chordCount == 0;
        if (first && !Slice())
            return 0;
        ++chordCount;
        std::int16_t length[2];
        Rational(ticks, length);
        std::uint16_t tupletId = 0;
        bool tupletStart = false;
        const char* tupletType = tuplet ? Attribute(tuplet, "type") : "";
        if (first && actual > 0 && normal > 0 && typeTicks > 0)
        {
            if ((!tuplet && v.tupletLeft <= 0) || !std::strcmp(tupletType, "start"))
            {
                v.tupletId = NewId(kTupletIds);
                v.tupletLeft = static_cast<int>(std::min<long>(actual, 255));
                tupletStart = true;
            }
            tupletId = v.tupletLeft > 0 || tuplet ? v.tupletId : 0;
        }
        auto writeTuplet = [&]() -> int
        {
            if (!tupletId)
                return 1;
            if (!niff.BeginChunk("tupl", nullptr) || !niff.WriteValueTag(18, tupletId))
                return 0;
            if (tupletStart)
            {
                const bool bracket = tuplet && std::strcmp(Attribute(tuplet, "bracket"), "no") != 0;
                const bool number =
                    tuplet && std::strcmp(Attribute(tuplet, "show-number"), "none") != 0;
                std::int16_t unitTicks[2];
                Rational(typeTicks, unitTicks);
                std::uint8_t ratio[9];
                const std::int16_t values[4] = {Clamp16(actual * unitTicks[0]), unitTicks[1],
                                                Clamp16(normal * unitTicks[0]), unitTicks[1]};
                std::memcpy(ratio, values, 8);
                ratio[8] = bracket && number ? 5 : bracket ? 8 : number ? 1 : 10;
                if (!niff.WriteValueTag(28,
                                        static_cast<std::uint32_t>(std::min<long>(actual, 255))) ||
                    !niff.WriteTag(45, ratio))
                    return 0;
            }
            if (--v.tupletLeft < 0 || !std::strcmp(tupletType, "stop"))
                v.tupletLeft = 0;
            return 1;
        };
        if (rest)
        {
            const std::uint8_t* l = reinterpret_cast<const std::uint8_t*>(length);
            std::uint8_t record[6] = {static_cast<std::uint8_t>(shape),
                                      static_cast<std::uint8_t>(staffStep),
                                      l[0],
                                      l[1],
                                      l[2],
                                      l[3]};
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
                if (!niff.BeginChunk("stem", nullptr))
                    return 0;
                const std::uint8_t side[3] = {0, static_cast<std::uint8_t>(stem), 0};
                if (stem && !niff.WriteTag(22, side))
                    return 0;
                const int flags = typeTicks && typeTicks < kWhole / 4 && !beam
                                      ? std::countr_zero(unsigned(kWhole / 4 / typeTicks))
                                      : 0;
                if (flags && !niff.WriteValueTag(27, flags))
                    return 0;
                if (beam && typeTicks && typeTicks < kWhole / 4)
                {
                    const int count = std::countr_zero(unsigned(kWhole / 4 / typeTicks));
                    if (beam == 1)
                        v.beamId = NewId(kBeamIds);
                    const std::uint8_t sides[2] = {
                        static_cast<std::uint8_t>(beam == 1 ? 0 : count),
                        static_cast<std::uint8_t>(beam == 3 ? 0 : count)};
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
            const std::uint8_t* l = reinterpret_cast<const std::uint8_t*>(length);
            std::uint8_t record[6] = {static_cast<std::uint8_t>(shape),
                                      static_cast<std::uint8_t>(staffStep),
                                      l[0],
                                      l[1],
                                      l[2],
                                      l[3]};
            if (!niff.BeginChunk("note", record) || (cue && !niff.WriteEmptyTag(38)) ||
                !niff.WriteValueTag(47, voice & 3))
                return 0;
            for (int d = 0; d < dots; ++d)
                if (!niff.BeginChunk("augd", nullptr))
                    return 0;
            int mark = 0, markPlace = 0, ornament = 0, ornamentPlace = 0;
            for (XmlNode* group = FirstElement(notations); group; group = NextElementSibling(group))
                for (XmlNode* e = FirstElement(group); e; e = NextElementSibling(e))
                {
                    if (Is(group, "articulations") && !mark)
                        mark = ArticulationCode(Name(e)), markPlace = Placement(e);
                    else if (Is(group, "ornaments") && !ornament)
                        ornament = OrnamentCode(e), ornamentPlace = Placement(e);
                }
            if (XmlNode* fermata = Child(notations, "fermata"); fermata && !mark)
                mark = 8,
                markPlace = std::strcmp(Attribute(fermata, "type"), "inverted") == 0 ? 2 : 1;
            if (mark)
            {
                const std::int16_t code = static_cast<std::int16_t>(mark);
                if (!niff.BeginChunk("artc", &code))
                    return 0;
                if (markPlace)
                {
                    const std::uint8_t side[3] = {
                        0, static_cast<std::uint8_t>(markPlace == 2 ? 2 : 1), 0};
                    if (!niff.WriteTag(22, side) || !niff.WriteValueTag(4, markPlace))
                        return 0;
                }
            }
            else if (ornament)
            {
                const std::int16_t code = static_cast<std::int16_t>(ornament);
                if (!niff.BeginChunk("ornm", &code) ||
                    (ornamentPlace && !niff.WriteValueTag(4, ornamentPlace)))
                    return 0;
            }
            if (accidental && !niff.BeginChunk("acdl", &accidental))
                return 0;
            for (XmlNode* e = FirstElement(notations); e; e = NextElementSibling(e))
            {
                if (Is(e, "tied"))
                {
                    const char* t = Attribute(e, "type");
                    const int kind = !std::strcmp(t, "start") ? 1 : !std::strcmp(t, "stop") ? 3 : 0;
                    tie = tie && kind && tie != kind ? 4 : kind ? kind : tie;
                }
            }
            if (tie)
            {
                const int place = staffStep;
                std::uint16_t id = staff.tieIds[place];
                if (tie == 1 || tie == 4)
                    id = staff.tieIds[place] = NewId(kTieIds);
                if (id && (!niff.BeginChunk("tie ", nullptr) || !niff.WriteValueTag(18, id) ||
                           (tie != 3 && !niff.WriteValueTag(28, 2))))
                    return 0;
                if (tie == 3)
                    staff.tieIds.erase(place);
            }
            for (XmlNode* e = FirstElement(notations); e; e = NextElementSibling(e))
            {
                if (!Is(e, "slur"))
                    continue;
                const long number = Number(Attribute(e, "number"), 1);
                if (number < 1 || number > 6)
                    continue;
                const int slot = static_cast<int>(number - 1);
                const char* type = Attribute(e, "type");
                const bool start = !std::strcmp(type, "start");
                if (start)
                {
                    staff.slurIds[slot] = NewId(kSlurIds);
                    const char* orientation = Attribute(e, "orientation");
                    const int place = Placement(e);
                    if (!std::strcmp(orientation, "under") || place == 2)
                        staff.slurSides[slot] = 1;
                    else if (!std::strcmp(orientation, "over") || place == 1)
                        staff.slurSides[slot] = -1;
                    else if (staffStep > 4)
                        staff.slurSides[slot] = stem == 1 ? -1 : 1;
                    else
                        staff.slurSides[slot] = stem == 1 ? 1 : -1;
                }
                else if (std::strcmp(type, "stop") != 0)
                    continue;
                const std::uint16_t id = staff.slurIds[slot];
                if (!id)
                    continue;
                const bool below = staff.slurSides[slot] == 1;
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
                    staff.slurIds[slot] = 0;
                    staff.slurSides[slot] = 0;
                }
                if (!niff.BeginChunk("slur", nullptr) || !niff.WriteValueTag(18, id) ||
                    (start && !niff.WriteValueTag(28, 2)) || !niff.WriteTag(controlTag, control) ||
                    !niff.WritePlacementTag(x, y) || !niff.WriteValueTag(44, below ? 2 : 1))
                    return 0;
            }
            for (int line = 0; line < 3; ++line)
                if (lyrics[line] > 0)
                {
                    std::uint8_t record[5];
                    std::memcpy(record, &lyrics[line], 4);
                    record[4] = static_cast<std::uint8_t>(line);
                    if (!niff.BeginChunk("lyrc", record))
                        return 0;
                }
        }
        if (XmlNode* dynamics = Child(notations, "dynamics"))
            if (const int code = DynamicCode(Name(FirstElement(dynamics))))
            {
                const std::uint8_t c = static_cast<std::uint8_t>(code);
                if (!niff.BeginChunk("dynm", &c) ||
                    !niff.WritePlacementTag(
                        0, Clamp16(-40 - Number(Attribute(dynamics, "default-y")))))
                    return 0;
            }
    }
    Move(chord ? std::max(duration, 0L) : duration);
    if (chord)
        position = std::max(position, chordStart);
    return 1;
}

int MusicXmlConverter::Writer::Direction(const XmlNode* direction)
{
    const long directionStaff = Number(ChildText(direction, "staff"), 1);
    if (directionStaff != staffInPart)
        return 1;
    const int place = Placement(direction);
    const long offset = Number(ChildText(direction, "offset"));
    const long saved = position;
    Move(offset);
    if (!Slice())
        return 0;
    position = saved;
    for (XmlNode* type = FirstElement(direction); type; type = NextElementSibling(type))
    {
        if (!Is(type, "direction-type"))
            continue;
        for (XmlNode* e = FirstElement(type); e; e = NextElementSibling(e))
        {
            const std::int16_t x =
                Clamp16(Number(Attribute(e, "relative-x")) + Number(Attribute(e, "default-x")));
            const long defaultY = Number(Attribute(e, "default-y"));
            const long relativeY = Number(Attribute(e, "relative-y"));
            if (Is(e, "wedge"))
            {
                const char* t = Attribute(e, "type");
                const int kind = !std::strcmp(t, "crescendo")    ? 2
                                 : !std::strcmp(t, "diminuendo") ? 1
                                                                 : 0;
                if (!kind && std::strcmp(t, "stop") != 0)
                    continue;
                if (kind)
                {
                    staff.hairpinId = NewId(kHairpinIds);
                    staff.hairpinKind = kind;
                }
                if (!staff.hairpinId)
                    continue;
                const std::uint8_t record = static_cast<std::uint8_t>(kind);
                const std::int16_t y = defaultY     ? Clamp16(-defaultY - 40)
                                       : place == 2 ? 40
                                       : place == 1 ? -70
                                                    : 0;
                const long spread = Number(Attribute(e, "spread"));
                const bool spreadHere = (kind == 0 && staff.hairpinKind == 2) || kind == 1;
                if (!niff.BeginChunk("hrpn", &record) || !niff.WritePlacementTag(x, y) ||
                    (kind && !niff.WriteValueTag(28, 2)) ||
                    !niff.WriteValueTag(18, staff.hairpinId) ||
                    (spreadHere && spread > 0 &&
                     !niff.WriteValueTag(17, static_cast<std::uint32_t>(spread))))
                    return 0;
                if (!kind)
                    staff.hairpinId = 0, staff.hairpinKind = 0;
            }
            else if (Is(e, "octave-shift"))
            {
                const char* t = Attribute(e, "type");
                const int way = !std::strcmp(t, "down") ? 1 : !std::strcmp(t, "up") ? -1 : 0;
                const long size = Number(Attribute(e, "size"), 8);
                const int code = static_cast<int>(std::clamp<long>(size / 8, 1, 2));
                if (way)
                    staff.octaveId = NewId(kOctaveIds);
                if (!staff.octaveId)
                    continue;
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
                staff.octaveShift = -way * code;
                if (!way)
                    staff.octaveId = 0;
            }
            else if (Is(e, "words") || Is(e, "rehearsal"))
            {
                const std::int32_t text = niff.FindString(XmlNode::Text(e));
                if (text <= 0)
                    continue;
                std::uint8_t record[5];
                std::memcpy(record, &text, 4);
                record[4] = 1;
                if (!niff.BeginChunk(Is(e, "words") ? "text" : "rhrs", record) ||
                    !niff.WritePlacementTag(x, Clamp16(-40 - relativeY - defaultY)))
                    return 0;
            }
            else if (Is(e, "dynamics"))
            {
                const int code = DynamicCode(Name(FirstElement(e)));
                const std::uint8_t c = static_cast<std::uint8_t>(code);
                if (code && (!niff.BeginChunk("dynm", &c) ||
                             !niff.WritePlacementTag(Clamp16(Number(Attribute(e, "relative-x"))),
                                                     Clamp16(-40 - defaultY))))
                    return 0;
            }
            else if (Is(e, "pedal"))
            {
                const char* t = Attribute(e, "type");
                const bool start = !std::strcmp(t, "start");
                if (start)
                    staff.pedalId = NewId(kPedalIds);
                const std::uint8_t record = start ? 1 : 2;
                if (!niff.BeginChunk("pdlp", &record) || !niff.WritePlacementTag(x, 60) ||
                    (start && !niff.WriteValueTag(28, 2)) ||
                    (staff.pedalId && !niff.WriteValueTag(18, staff.pedalId)))
                    return 0;
                if (!start)
                    staff.pedalId = 0;
            }
            else if (Is(e, "metronome"))
            {
                // Beat unit, its dots and the beats a minute are child elements.
                std::int32_t unit = 0;
                int dots = 0;
                for (XmlNode* c = FirstElement(e); c; c = NextElementSibling(c))
                {
                    if (Is(c, "beat-unit") && !unit)
                        unit = TypeTicks(XmlNode::Text(c));
                    else if (Is(c, "beat-unit-dot") && unit)
                        ++dots;
                    else if (unit)
                        break;
                }
                const long perMinute = Number(ChildText(e, "per-minute"));
                if (!unit || perMinute <= 0)
                    continue;
                for (int d = 0, add = unit / 2; d < dots && d < 3; ++d, add /= 2)
                    unit += add;
                std::uint8_t record[10];
                const std::int32_t none = -1;
                std::int16_t beat[2];
                Rational(unit, beat);
                const std::int16_t minute = Clamp16(perMinute);
                std::memcpy(record, &none, 4);
                std::memcpy(record + 4, beat, 4);
                std::memcpy(record + 8, &minute, 2);
                if (!niff.BeginChunk("tmpo", record) || !niff.WritePlacementTag(x, -60))
                    return 0;
            }
        }
    }
    return 1;
}

int MusicXmlConverter::Writer::Barline(const XmlNode* barline)
{
    const char* location = Attribute(barline, "location");
    if (!std::strcmp(location, "middle"))
        return 1;
    const bool left = !std::strcmp(location, "left");
    const std::int32_t length = staff.MeasureTicks();
    if (left)
    {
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
    const XmlNode* repeat = Child(barline, "repeat");
    const char* direction = repeat ? Attribute(repeat, "direction") : "";
    if (!std::strcmp(direction, "backward") && !niff.WriteRepeat(10, 2))
        return 0;
    static const struct
    {
        const char* style;
        int first, second;
    } kStyles[] = {{"heavy-light", 2, 1}, {"light-heavy", 1, 2}, {"heavy-heavy", 2, 2},
                   {"light-light", 1, 1}, {"heavy", 2, 0},       {"regular", 1, 0},
                   {"dotted", 1, 0},      {"dashed", 1, 0}};
    const char* style = ChildText(barline, "bar-style");
    bool wrote = false;
    for (const auto& s : kStyles)
        if (!std::strcmp(style, s.style))
        {
            if (!niff.WriteBarline(static_cast<std::uint8_t>(s.first), 0) ||
                (s.second && !niff.WriteBarline(static_cast<std::uint8_t>(s.second), 0)))
                return 0;
            wrote = true;
        }
    if (!std::strcmp(direction, "forward") && !niff.WriteRepeat(10, 1))
        return 0;
    if (left)
    {
        if (!niff.WriteTimeSlice(1, measureStart))
            return 0;
        lastSlice = -1;
        return 1;
    }
    // A right barline stands for the measure's own.
    if (wrote || !std::strcmp(direction, "backward"))
        ownBarline = true;
    return 1;
}

int MusicXmlConverter::Writer::Measure(const XmlNode* measure)
{
    position = longest = 0;
    lastSlice = -1;
    chordCount = 0;
    chordStart = 0;
    ownBarline = false;
    for (auto& [key, v] : staff.voices)
        v.tupletLeft = 0;
    if (!niff.WriteTimeSlice(1, measureStart))
        return 0;
    // The first measure of a staff in a system shows its clef, key and time:
    // with the measure's own attributes when they come first.
    XmlNode none{};
    for (XmlNode* e = FirstElement(measure); e; e = NextElementSibling(e))
    {
        int result = 1;
        if (firstMeasure && !Is(e, "attributes") && !Is(e, "print") && !Is(e, "barline"))
        {
            if (!Attributes(&none, true))
                return 0;
            firstMeasure = false;
        }
        if (Is(e, "attributes"))
        {
            result = Attributes(e, firstMeasure && position == 0);
            firstMeasure = false;
        }
        else if (Is(e, "note"))
            result = Note(e);
        else if (Is(e, "backup"))
        {
            Move(-std::max(0L, Number(ChildText(e, "duration"))));
            lastSlice = -1;
            chordCount = 0;
        }
        else if (Is(e, "forward"))
        {
            Move(std::max(0L, Number(ChildText(e, "duration"))));
            chordCount = 0;
        }
        else if (Is(e, "direction"))
            result = Direction(e);
        else if (Is(e, "barline"))
            result = Barline(e);
        if (!result)
            return 0;
    }
    if (firstMeasure && !Attributes(&none, true))
        return 0;
    firstMeasure = false;
    // A pickup measure lasts as long as its notes.
    std::int32_t length = staff.MeasureTicks();
    if (!std::strcmp(Attribute(measure, "implicit"), "yes") && longest > 0)
        length = std::min(length, Ticks(longest));
    if (!ownBarline &&
        ((length != lastSlice && !niff.WriteTimeSlice(2, length)) || !niff.WriteBarline(1, 0)))
        return 0;
    measureStart += length;
    return 1;
}

// ---- the scan ------------------------------------------------------------------

int MusicXmlConverter::Scan(XmlNode* root, std::string* error)
{
    form = 0;
    parts.clear();
    measureCount = 0;
    measureFlags.assign(2, 0);
    std::vector<MusicXmlPart> listed;
    std::ptrdiff_t current = -1;
    int measureNumber = 0;
    bool listClosed = false;
    std::string syllabic;
    auto partIndex = [&](const char* id) -> std::ptrdiff_t
    {
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (listed[i].id == id)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    auto flag = [&](int measure, std::uint8_t bits)
    {
        if (measure < 1)
            return;
        if (measureFlags.size() < static_cast<std::size_t>(measure) + 2)
            measureFlags.resize(static_cast<std::size_t>(measure) + 2, 0);
        measureFlags[static_cast<std::size_t>(measure)] |= bits;
    };
    for (XmlNode* e = root; e; e = XmlNode::NextElement(e))
    {
        const char* name = Name(e);
        const char* text = XmlNode::Text(e);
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
            if (form == 'p')
                measureNumber = 0;
            current = partIndex(Attribute(e, "id"));
            if (form == 't' && current >= 0)
            {
                measureNumber = std::max(measureNumber, 1);
                auto& measures = listed[static_cast<std::size_t>(current)].measures;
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
        else if (!std::strcmp(name, "staff") || !std::strcmp(name, "staves"))
        {
            if (current >= 0)
            {
                const long staves = std::clamp<long>(Number(text, 1), 1, 255);
                int& most = listed[static_cast<std::size_t>(current)].staves;
                most = std::max(most, static_cast<int>(staves));
            }
        }
        else if (!std::strcmp(name, "syllabic"))
            syllabic = text;
        else if (!std::strcmp(name, "text") && *text)
        {
            std::string syllable = text;
            syllable = syllable.substr(0, 255);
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
            listed.back().channel = static_cast<int>(std::clamp<long>(Number(text), 0, 16));
        else if (!std::strcmp(name, "midi-program") && !listed.empty() && !listClosed)
            listed.back().program = static_cast<int>(std::clamp<long>(Number(text), 0, 128));
        else if (!std::strcmp(name, "rights") && *text)
            rights = AddString(text);
        else if (!std::strcmp(name, "work-title") && *text)
            workTitle = AddString(text);
        else if (!std::strcmp(name, "movement-title") && *text && !workTitle)
            workTitle = AddString(text);
    }
    if (!form)
    {
        *error = UiString(kNotMusicXml);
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
        *error = UiString(kNoStaves);
        return 0;
    }
    if (totalStaves > kMusicXmlMaxStaves)
    {
        *error = UiString(kTooManyStaves);
        return 0;
    }
    return 1;
}

void MusicXmlConverter::ChooseLayout()
{
    const int t = totalStaves;
    double scale = t >= 13 ? 21.16 : t >= 11 ? 16.93 : t >= 5 ? 14.99 : 16.93;
    static const int kSystems[] = {12, 12, 6, 4, 3, 2};
    systemsPerPage = t <= 5 ? kSystems[t] : 1;
    measureFlags.resize(static_cast<std::size_t>(measureCount) + 2, 0);
    // Without the file's own system breaks, four measures a line.
    int run = 0;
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
        unitsPerInch = tenths / millimeters * 25.4;
        scale = unitsPerInch * 0.1;
    }
    else
        unitsPerInch = scale * 10;
    unitsPerInch = std::clamp(unitsPerInch, 10.0, 3000.0);
    if (pageHeight <= 0 || pageWidth <= 0)
    {
        pageHeight = static_cast<int>(unitsPerInch * 11);
        pageWidth = static_cast<int>(unitsPerInch * 8.5);
        leftMargin = rightMargin = topMargin = bottomMargin = static_cast<int>(unitsPerInch * 0.5);
    }
    pageHeight = std::clamp(pageHeight, 100, 30000);
    pageWidth = std::clamp(pageWidth, 100, 30000);
    if (staffDistance <= 0)
    {
        staffDistance = 40;
        const int n = systemsPerPage * t;
        if (n > 1)
            staffDistance =
                std::max(40, (pageHeight - (n * 5 + 5) * 8 - bottomMargin - topMargin) / (n - 1));
    }
    staffDistance = std::clamp(staffDistance, 0, 2000);
    measureFlags[1] = 3;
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
    WriteTextChunk("ISFT", "Velmora\xAE MusicXML import");
    EndList();
    BeginChunk("stbl", nullptr);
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
    std::vector<StaffState> states(static_cast<std::size_t>(totalStaves));
    std::uint16_t counters[kCounterCount] = {};
    std::int32_t systemStart = 0;
    int runningTop = 0;
    bool pageOpen = false;
    int page = 0, systemOnPage = 0;
    for (int m = 1; m <= measureCount;)
    {
        int next = m + 1;
        while (next <= measureCount && !(measureFlags[static_cast<std::size_t>(next)] & 1))
            ++next;
        if (measureFlags[static_cast<std::size_t>(m)] & 2)
        {
            if (pageOpen)
                EndList();
            BeginList("page");
            BeginChunk("pghd", nullptr);
            WriteValueTag(48, static_cast<std::uint32_t>(pageWidth));
            WriteValueTag(17, static_cast<std::uint32_t>(pageHeight));
            pageOpen = true;
            runningTop = topMargin;
            ++page;
            systemOnPage = 0;
        }
        else
            runningTop += staffDistance;
        ++systemOnPage;
        const int width = std::max(100, pageWidth - rightMargin - leftMargin);
        BeginList("syst");
        BeginChunk("syhd", nullptr);
        WriteTag(3, "pghd");
        WriteValueTag(48, static_cast<std::uint32_t>(width));
        WritePlacementTag(Clamp16(leftMargin), Clamp16(runningTop));
        std::int32_t start = systemStart;
        int staffInSystem = 0;
        for (std::size_t p = 0; p < parts.size(); ++p)
            for (int s = 1; s <= parts[p].staves; ++s)
            {
                StaffState& state = states[static_cast<std::size_t>(staffInSystem)];
                ++staffInSystem;
                if (staffInSystem > 1)
                    runningTop += staffDistance;
                const int lines = state.lines;
                BeginList("staf");
                BeginChunk("sthd", nullptr);
                WriteTag(3, "pghd");
                WriteValueTag(17, static_cast<std::uint32_t>((lines - 1) * 10));
                WriteValueTag(48, static_cast<std::uint32_t>(width));
                WriteValueTag(29, static_cast<std::uint32_t>(lines));
                WritePlacementTag(Clamp16(leftMargin), Clamp16(runningTop));
                if (!WriteValueTag(32, static_cast<std::uint32_t>(staffInSystem)))
                    return 0;
                runningTop += (lines - 1) * 10;
                char format[64] = {};
                if (!LoadUiString(kStaffStatusString, format, sizeof format))
                    std::snprintf(format, sizeof format, "%s", " Page %d  System %d  Staff %d ");
                char status[96];
                std::snprintf(status, sizeof status, format, page, systemOnPage, staffInSystem);
                SetStatusText(0, status);
                Writer writer{*this, state, s, staffInSystem};
                writer.counters = counters;
                writer.measureStart = systemStart;
                writer.firstMeasure = true;
                for (int measure = m; measure < next; ++measure)
                {
                    if (static_cast<std::size_t>(measure) > parts[p].measures.size())
                        break;
                    const XmlNode* node = parts[p].measures[static_cast<std::size_t>(measure) - 1];
                    if (!node)
                        continue;
                    if (!writer.Measure(node))
                        return 0;
                }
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
    *error = UiString(kUnableToOpen);
    const std::string native = win::FindExistingPath(path ? path : "");
    std::FILE* input = std::fopen(native.c_str(), "rb");
    if (!input)
        return 0;
    unsigned char mark[3] = {};
    const std::size_t got = std::fread(mark, 1, 3, input);
    if (got < 2)
    {
        std::fclose(input);
        return 0;
    }
    std::FILE* parsed = input;
    std::string ansiPath;
    if ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))
    {
        // UTF-16 is read as ANSI lines from a private temporary copy.
        const XmlEncoding encoding =
            mark[0] == 0xFF ? XmlEncoding::Utf16LittleEndian : XmlEncoding::Utf16BigEndian;
        const int fd = win::CreateTempFile(TempPrefix().c_str(), &ansiPath);
        std::FILE* output = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
        if (!output && fd >= 0)
            close(fd);
        std::fseek(input, 2, SEEK_SET);
        XmlReader::Reset(input, encoding, false);
        const int copied = output && XmlReader::CopyLinesAsAnsi(input, encoding, output);
        std::fclose(input);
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
    FreeXmlStrings();
    XmlNode* root = XmlReader::ParseDocument();
    std::fclose(parsed);
    gXmlReader.input = nullptr;
    if (!ansiPath.empty())
        std::remove(ansiPath.c_str());
    AddString("8vb");
    AddString("8va");
    int result = 0;
    *error = UiString(kNotMusicXml);
    if (root && Scan(root, error))
    {
        ChooseLayout();
        result = WriteNiff(niffPath);
        if (!result)
        {
            *error = UiString(kNotWritten);
            FinishFile();
        }
    }
    gXmlReader.root = gXmlReader.replay = nullptr;
    FreeXmlStrings();
    gNodePool.ReleaseAll(1);
    if (result)
        error->clear();
    return result;
}

int ConvertMusicXmlToNiff(const char* path, const char* niffPath, std::string* error)
{
    MusicXmlConverter converter;
    return converter.Convert(path, niffPath, error);
}

ScoreView* LoadMusicXmlAsScore(const char* path)
{
    for (int part = 0; part < 3; ++part)
        SetStatusText(part, " ");
    std::string niffPath;
    const int fd = win::CreateTempFile(TempPrefix().c_str(), &niffPath);
    std::string error = UiString(kUnableToOpen);
    int converted = 0;
    if (fd >= 0)
    {
        close(fd);
        const std::uint8_t busy = gInterchangeBusy;
        gInterchangeBusy = 1;
        SetStatusText(0, "Scan XML...");
        SetStatusText(1, "Import XML");
        converted = ConvertMusicXmlToNiff(path, niffPath.c_str(), &error);
        gInterchangeBusy = busy;
        SetStatusText(0, UiString(kDoneString).c_str());
        SetStatusText(1, " ");
    }
    ScoreView* view = nullptr;
    if (converted)
    {
        std::string name = path ? path : "";
        const std::size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
            name = name.substr(0, dot);
        name += "_XML";
        view = ImportNiff(niffPath.c_str(), name.c_str());
    }
    if (!niffPath.empty())
        std::remove(niffPath.c_str());
    gOpeningDocument = 0;
    gMessageBoxActive = 0;
    if (!converted)
    {
        AppMessageBox(error.c_str(), kCaption, win::MB_OK | win::MB_ICONINFORMATION);
        return nullptr;
    }
    if (view && view->document)
    {
        ScoreView::SetCurrentPage(view, &view->document->firstPage);
        SetViewLocationToPage(view, &view->document->firstPage);
    }
    return view;
}
