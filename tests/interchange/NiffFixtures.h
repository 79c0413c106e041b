#pragma once
// The NIFF fixtures of the import tests, written with the codec's writer.
// make_niff_fixtures writes them into tests/fixtures/niff/ (checked in);
// the tests write them again and compare.
#include "interchange/NiffFile.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace niff_fixtures
{

struct Part
{
    const char* name;
    int staves;
    int channel;
    int program;
    int transposition;
};

// Writes the setup section and opens the data list; lengths in the given
// standard units (1 inches, 2 centimetres, 3 points) of that many a unit.
inline bool BeginScore(NiffFile& niff, const std::string& path, const std::vector<Part>& parts,
                       const char* creator = "Velmora\xAE fixtures", int standardUnits = 1,
                       int absoluteUnits = 1000)
{
    std::vector<std::int32_t> names;
    for (const Part& p : parts)
        names.push_back(niff.AddString(p.name));
    if (!niff.CreateFile(path.c_str()))
        return false;
    niff.BeginList("setp");
    niff.WriteChunkLengthTable();
    niff.BeginList("INFO");
    niff.WriteTextChunk("ISFT", creator);
    niff.EndList();
    niff.BeginChunk("stbl", nullptr);
    niff.AppendChunkData(niff.strings, niff.stringSize);
    std::uint8_t nnfo[14] = {'6', 'b', ' ', ' ', ' ', ' ', ' ', ' ', 1,
                             static_cast<std::uint8_t>(standardUnits)};
    const std::int16_t units[2] = {static_cast<std::int16_t>(absoluteUnits), 0};
    std::memcpy(nnfo + 10, units, 4);
    niff.BeginChunk("nnfo", nnfo);
    niff.BeginList("prts");
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        std::uint8_t part[14] = {};
        const std::int16_t id = static_cast<std::int16_t>(i + 1);
        std::memcpy(part, &id, 2);
        std::memcpy(part + 2, &names[i], 4);
        part[10] = static_cast<std::uint8_t>(parts[i].staves);
        part[11] = static_cast<std::uint8_t>(parts[i].channel);
        part[12] = static_cast<std::uint8_t>(parts[i].program);
        part[13] = static_cast<std::uint8_t>(parts[i].transposition);
        niff.BeginChunk("part", part);
    }
    niff.EndList();
    niff.EndList();
    return niff.BeginList("data") != 0;
}

inline void Page(NiffFile& niff, int width, int height)
{
    niff.BeginList("page");
    niff.BeginChunk("pghd", nullptr);
    niff.WriteValueTag(48, static_cast<std::uint32_t>(width));
    niff.WriteValueTag(17, static_cast<std::uint32_t>(height));
}

inline void System(NiffFile& niff, int y)
{
    niff.BeginList("syst");
    niff.BeginChunk("syhd", nullptr);
    niff.WritePlacementTag(500, static_cast<std::int16_t>(y));
    niff.WriteValueTag(48, 7000);
}

// A staff header of a part (1-based id); 400 units high, 5 lines.
inline void Staff(NiffFile& niff, int partId, int y)
{
    niff.BeginList("staf");
    niff.BeginChunk("sthd", nullptr);
    niff.WriteValueTag(32, static_cast<std::uint32_t>(partId));
    niff.WriteValueTag(17, 400);
    niff.WritePlacementTag(0, static_cast<std::int16_t>(y));
}

inline void MeasureStart(NiffFile& niff, int numerator, int denominator)
{
    std::uint8_t record[6] = {1};
    const std::int16_t n = static_cast<std::int16_t>(numerator);
    const std::int16_t d = static_cast<std::int16_t>(denominator);
    std::memcpy(record + 2, &n, 2);
    std::memcpy(record + 4, &d, 2);
    niff.BeginChunk("tmsl", record);
}

// One piano staff on a letter page with its first measure started: the
// opening most tests write before their own chunks.
inline bool BeginOnePianoMeasure(NiffFile& niff, const std::string& path)
{
    if (!BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}))
        return false;
    Page(niff, 8500, 11000);
    System(niff, 1000);
    Staff(niff, 1, 0);
    MeasureStart(niff, 0, 1);
    return true;
}

inline void Event(NiffFile& niff, int ticks)
{
    niff.WriteTimeSlice(2, ticks);
}

inline void Clef(NiffFile& niff, int shape, int step, int octave)
{
    const std::uint8_t record[3] = {static_cast<std::uint8_t>(shape),
                                    static_cast<std::uint8_t>(step),
                                    static_cast<std::uint8_t>(octave)};
    niff.BeginChunk("clef", record);
}

inline void Key(NiffFile& niff, int code)
{
    const std::uint8_t record[1] = {static_cast<std::uint8_t>(code)};
    niff.BeginChunk("keys", record);
}

inline void Time(NiffFile& niff, int top, int bottom)
{
    const std::uint8_t record[2] = {static_cast<std::uint8_t>(top),
                                    static_cast<std::uint8_t>(bottom)};
    niff.BeginChunk("time", record);
}

// A stem (direction 1 up, 2 down, 0 not given) with a voice number tag.
inline void Stem(NiffFile& niff, int direction)
{
    niff.BeginChunk("stem", nullptr);
    if (direction)
    {
        const std::uint8_t placement[3] = {0, static_cast<std::uint8_t>(direction), 0};
        niff.WriteTag(22, placement);
    }
}

// A note of num/den whole notes on a staff step (0 the bottom line).
inline void Note(NiffFile& niff, int step, int numerator, int denominator,
                 const char* kind = "note")
{
    std::uint8_t record[6] = {4, static_cast<std::uint8_t>(step)};
    const std::int16_t n = static_cast<std::int16_t>(numerator);
    const std::int16_t d = static_cast<std::int16_t>(denominator);
    std::memcpy(record + 2, &n, 2);
    std::memcpy(record + 4, &d, 2);
    niff.BeginChunk(kind, record);
}

inline void Tie(NiffFile& niff, int id)
{
    niff.BeginChunk("tie ", nullptr);
    niff.WriteValueTag(18, static_cast<std::uint32_t>(id));
}

inline void Beam(NiffFile& niff, int id)
{
    const std::uint8_t parts[2] = {0, 1};
    niff.BeginChunk("beam", parts);
    niff.WriteValueTag(18, static_cast<std::uint32_t>(id));
}

// One chunk per member note; the first gives the count and the ratios.
inline void Tuplet(NiffFile& niff, int id, int notes, int actual, int normal, int unit)
{
    niff.BeginChunk("tupl", nullptr);
    niff.WriteValueTag(18, static_cast<std::uint32_t>(id));
    if (notes)
    {
        niff.WriteValueTag(28, static_cast<std::uint32_t>(notes));
        const std::int16_t ratio[5] = {
            static_cast<std::int16_t>(actual), static_cast<std::int16_t>(unit),
            static_cast<std::int16_t>(normal), static_cast<std::int16_t>(unit), 2};
        std::uint8_t bytes[10];
        std::memcpy(bytes, ratio, 8);
        bytes[8] = 2;
        bytes[9] = 0;
        niff.WriteTag(45, bytes);
    }
}

inline void Barline(NiffFile& niff, int type)
{
    niff.WriteBarline(static_cast<std::uint8_t>(type), 0);
}

inline void Repeat(NiffFile& niff, int graphic)
{
    niff.WriteRepeat(0, static_cast<std::uint8_t>(graphic));
}

inline void EndList(NiffFile& niff)
{
    niff.EndList();
}

// Two parts, one staff each, on two pages of one system each, two 3/4
// measures a system: treble and bass clefs, two sharps, an end repeat after
// measure 2 and a final barline.
inline bool WriteTwoParts(const std::string& path)
{
    NiffFile niff;
    if (!BeginScore(niff, path, {{"Flute", 1, 0, 73, 0}, {"Cello", 1, 1, 42, 0}}))
        return false;
    // Steps of the melodies: flute from the bottom line, cello likewise.
    const int flute[4][3] = {{4, 5, 6}, {7, 6, 5}, {4, 3, 2}, {3, 4, 4}};
    const int cello[4][3] = {{2, 2, 4}, {3, 1, 0}, {2, 4, 6}, {5, 3, 2}};
    for (int page = 0; page < 2; ++page)
    {
        Page(niff, 8500, 11000);
        System(niff, 1000);
        for (int part = 1; part <= 2; ++part)
        {
            Staff(niff, part, part == 1 ? 0 : 1000);
            for (int m = 0; m < 2; ++m)
            {
                const int measure = page * 2 + m;
                MeasureStart(niff, 3 * measure, 4);
                if (measure == 0)
                {
                    part == 1 ? Clef(niff, 1, 2, 0) : Clef(niff, 2, 6, 0);
                    Key(niff, 2);
                    Time(niff, 3, 4);
                }
                for (int beat = 0; beat < 3; ++beat)
                {
                    Event(niff, beat * 1024);
                    const int step = part == 1 ? flute[measure][beat] : cello[measure][beat];
                    Stem(niff, step < 4 ? 1 : 2);
                    Note(niff, step, 1, 4);
                }
                if (measure == 1)
                    Repeat(niff, 2);
                if (measure == 3)
                {
                    Barline(niff, 1);
                    Barline(niff, 2);
                }
            }
            EndList(niff);
        }
        EndList(niff);
        EndList(niff);
    }
    return niff.FinishFile() != 0;
}

// One staff, one 4/4 measure a fixture, notes given as (tick, step,
// num, den, stem, beam id).
struct NoteSpec
{
    int tick;
    int step;
    int numerator;
    int denominator;
    int stem;
    int beam;
};

inline bool WriteOneMeasure(const std::string& path, const std::vector<NoteSpec>& notes,
                            bool rests = false)
{
    NiffFile niff;
    if (!BeginOnePianoMeasure(niff, path))
        return false;
    Clef(niff, 1, 2, 0);
    Time(niff, 4, 4);
    int lastTick = -1;
    for (const NoteSpec& n : notes)
    {
        if (n.tick != lastTick)
            Event(niff, n.tick);
        lastTick = n.tick;
        Stem(niff, n.stem);
        if (n.beam >= 0)
            Beam(niff, n.beam);
        Note(niff, n.step, n.numerator, n.denominator, rests && n.stem == 0 ? "rest" : "note");
    }
    EndList(niff);
    EndList(niff);
    EndList(niff);
    return niff.FinishFile() != 0;
}

// A single line of quarters: one voice.
inline bool WriteSingleLine(const std::string& path)
{
    return WriteOneMeasure(path, {{0, 4, 1, 4, 0, -1},
                                  {1024, 5, 1, 4, 0, -1},
                                  {2048, 6, 1, 4, 0, -1},
                                  {3072, 2, 1, 4, 0, -1}});
}

// Stems up and down given: two voices by stem.
inline bool WriteStemsGiven(const std::string& path)
{
    return WriteOneMeasure(path, {{0, 8, 1, 2, 1, -1},
                                  {0, 1, 1, 4, 2, -1},
                                  {1024, 0, 1, 4, 2, -1},
                                  {2048, 7, 1, 2, 1, -1},
                                  {2048, 2, 1, 2, 2, -1}});
}

// No stems given, overlapping lines: a half note against quarters, and
// beamed eighths that stay together.
inline bool WriteGeneral(const std::string& path)
{
    return WriteOneMeasure(path, {{0, 9, 1, 2, 0, -1},
                                  {0, 2, 1, 4, 0, -1},
                                  {1024, 3, 1, 8, 0, 7},
                                  {1536, 1, 1, 8, 0, 7},
                                  {2048, 8, 1, 4, 0, -1},
                                  {2048, 4, 1, 4, 0, -1},
                                  {3072, 7, 1, 4, 0, -1},
                                  {3072, 3, 1, 4, 0, -1}});
}

// A half note tied over the barline to a quarter, 4/4.
inline bool WriteTieOverBarline(const std::string& path)
{
    NiffFile niff;
    if (!BeginOnePianoMeasure(niff, path))
        return false;
    Clef(niff, 1, 2, 0);
    Time(niff, 4, 4);
    Event(niff, 0);
    Stem(niff, 1);
    Note(niff, 2, 3, 4);
    Event(niff, 3072);
    Stem(niff, 1);
    Note(niff, 0, 1, 4);
    Tie(niff, 5);
    MeasureStart(niff, 1, 1);
    Event(niff, 0);
    Stem(niff, 1);
    Note(niff, 0, 1, 4);
    Tie(niff, 5);
    Event(niff, 1024);
    Stem(niff, 1);
    Note(niff, 2, 3, 4);
    EndList(niff);
    EndList(niff);
    EndList(niff);
    return niff.FinishFile() != 0;
}

// A triplet of eighths (3 in the time of 2), then a quarter and a half.
inline bool WriteTriplet(const std::string& path)
{
    NiffFile niff;
    if (!BeginOnePianoMeasure(niff, path))
        return false;
    Clef(niff, 1, 2, 0);
    Time(niff, 4, 4);
    for (int i = 0; i < 3; ++i)
    {
        niff.WriteTimeSlice(2, i * 1024 / 3);
        Stem(niff, 1);
        Beam(niff, 3);
        Tuplet(niff, 9, i == 0 ? 3 : 0, 3, 2, 8);
        Note(niff, 2 + i, 1, 12);
    }
    Event(niff, 1024);
    Stem(niff, 1);
    Note(niff, 3, 1, 4);
    Event(niff, 2048);
    Stem(niff, 1);
    Note(niff, 4, 1, 2);
    EndList(niff);
    EndList(niff);
    EndList(niff);
    return niff.FinishFile() != 0;
}

// A wide page: landscape.
inline bool WriteLandscape(const std::string& path)
{
    NiffFile niff;
    if (!BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}))
        return false;
    Page(niff, 11000, 8500);
    System(niff, 1000);
    Staff(niff, 1, 0);
    MeasureStart(niff, 0, 1);
    Event(niff, 0);
    Stem(niff, 0);
    Note(niff, 4, 1, 1);
    EndList(niff);
    EndList(niff);
    EndList(niff);
    return niff.FinishFile() != 0;
}

// Two fonts and the default fonts; two staves braced, with lyrics, a dynamic, a pedal mark, a
// staccato, an accent, a fermata and a trill, measure numbers every measure, a tempo, a rehearsal
// mark, a text, a chord symbol and a text that is no chord, a slur, a crescendo, and a hairpin
// without its id.
inline bool WriteMarks(const std::string& path)
{
    NiffFile niff;
    const std::int32_t la = niff.AddString("\\ la");
    const std::int32_t lu = niff.AddString("lu");
    const std::int32_t words = niff.AddString("dolce");
    const std::int32_t chord = niff.AddString("F#m7");
    const std::int32_t noChord = niff.AddString("N.C.");
    const std::int32_t andante = niff.AddString("Andante");
    const std::int32_t times = niff.AddString("Times New Roman");
    // A QuickFont: the face, a zero, a colon and the style's name.
    const std::int32_t quick = niff.AddStringEx("Arial", true);
    niff.AddStringEx(":Expression", true);
    const std::int32_t mark = niff.AddString("A");
    if (!BeginScore(niff, path, {{"Voice", 1, 0, 52, 0}, {"Piano", 1, 1, 0, 0}}))
        return false;
    // Times New Roman bold at 12 points, the QuickFont, and the defaults:
    // Times for every kind of text.
    std::uint8_t font[11] = {};
    std::memcpy(font, &times, 4);
    const std::int16_t size = 240;
    std::memcpy(font + 4, &size, 2);
    font[10] = 1;
    niff.BeginChunk("fntd", font);
    std::memcpy(font, &quick, 4);
    font[10] = 2;
    niff.BeginChunk("fntd", font);
    const std::int16_t defaults[7] = {1, 0, 0, 0, 0, 0, 0};
    niff.BeginChunk("dflt", defaults);
    Page(niff, 8500, 11000);
    System(niff, 1000);
    for (int part = 1; part <= 2; ++part)
    {
        Staff(niff, part, part == 1 ? 0 : 1000);
        MeasureStart(niff, 0, 1);
        Clef(niff, 1, 2, 0);
        Time(niff, 2, 4);
        if (part == 1)
        {
            const std::uint8_t group[6] = {2, 0, 0, 0, 1, 0};
            niff.BeginChunk("stfg", group);
            const std::uint8_t numbers[9] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
            niff.BeginChunk("meas", numbers);
            // Quarter = 96, and the rehearsal mark A in a box.
            std::uint8_t tempo[10] = {};
            const std::int16_t beat[3] = {1, 4, 96};
            std::memcpy(tempo, &andante, 4);
            std::memcpy(tempo + 4, beat, 6);
            niff.BeginChunk("tmpo", tempo);
            std::uint8_t rehearsal[5] = {};
            std::memcpy(rehearsal, &mark, 4);
            rehearsal[4] = 1;
            niff.BeginChunk("rhrs", rehearsal);
        }
        Event(niff, 0);
        if (part == 2)
        {
            niff.BeginChunk("chrd", &chord);
            const std::uint8_t dynamic[1] = {6};
            niff.BeginChunk("dynm", dynamic);
            const std::uint8_t pedalDown[1] = {1};
            niff.BeginChunk("pdlp", pedalDown);
            const std::uint8_t crescendo[1] = {2};
            niff.BeginChunk("hrpn", crescendo);
            niff.WriteValueTag(18, 3);
            niff.WriteValueTag(28, 2);
        }
        Stem(niff, 1);
        if (part == 1)
        {
            niff.BeginChunk("slur", nullptr);
            niff.WriteValueTag(18, 1);
            niff.WriteValueTag(28, 2);
        }
        Note(niff, 2, 1, 4);
        if (part == 1)
        {
            std::uint8_t lyric[5] = {};
            std::memcpy(lyric, &la, 4);
            niff.BeginChunk("lyrc", lyric);
        }
        else
        {
            const std::int16_t accent = 2;
            niff.BeginChunk("artc", &accent);
        }
        Event(niff, 1024);
        if (part == 2)
        {
            niff.BeginChunk("chrd", &noChord);
            const std::uint8_t crescendo[1] = {2};
            niff.BeginChunk("hrpn", crescendo);
            niff.WriteValueTag(18, 3);
            niff.WriteRepeat(11, 0); // da capo
        }
        Stem(niff, 1);
        if (part == 1)
        {
            niff.BeginChunk("slur", nullptr);
            niff.WriteValueTag(18, 1);
        }
        Note(niff, 3, 1, 4);
        const std::int16_t staccato = 4;
        niff.BeginChunk("artc", &staccato);
        if (part == 1)
        {
            std::uint8_t lyric[5] = {};
            std::memcpy(lyric, &lu, 4);
            niff.BeginChunk("lyrc", lyric);
            const std::int16_t fermata = 8;
            niff.BeginChunk("artc", &fermata);
            const std::int16_t trill = 7;
            niff.BeginChunk("ornm", &trill);
            // A hairpin without its id, which is no hairpin.
            const std::uint8_t hairpin[1] = {2};
            niff.BeginChunk("hrpn", hairpin);
            niff.BeginChunk("text", &words);
            niff.WriteValueTag(13, 1);
        }
        EndList(niff);
    }
    EndList(niff);
    EndList(niff);
    return niff.FinishFile() != 0;
}

// Notes of one staff in 4/4 measures (1-based), with slurs and ties: a
// slur chunk (id, the first of its two chunks when slurStart) before the
// note, a tie chunk (id, side 1 above, 2 below, 0 not given) after it.
struct MarkedNote
{
    int measure;
    int tick;
    int step;
    int numerator;
    int denominator;
    int stem;
    int slur = 0;
    bool slurStart = false;
    int slurSide = 0;
    int tie = 0;
    int tieSide = 0;
};

inline bool WriteMarkedNotes(const std::string& path, const std::vector<MarkedNote>& notes)
{
    NiffFile niff;
    if (!BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}))
        return false;
    Page(niff, 8500, 11000);
    System(niff, 1000);
    Staff(niff, 1, 0);
    int measure = 0;
    int tick = -1;
    for (const MarkedNote& n : notes)
    {
        if (n.measure != measure)
        {
            MeasureStart(niff, n.measure - 1, 1);
            if (measure == 0)
            {
                Clef(niff, 1, 2, 0);
                Time(niff, 4, 4);
            }
            measure = n.measure;
            tick = -1;
        }
        if (n.tick != tick)
            Event(niff, n.tick);
        tick = n.tick;
        Stem(niff, n.stem);
        if (n.slur)
        {
            niff.BeginChunk("slur", nullptr);
            niff.WriteValueTag(18, static_cast<std::uint32_t>(n.slur));
            if (n.slurStart)
                niff.WriteValueTag(28, 2);
            if (n.slurSide)
                niff.WriteValueTag(44, static_cast<std::uint32_t>(n.slurSide));
        }
        Note(niff, n.step, n.numerator, n.denominator);
        if (n.tie)
        {
            Tie(niff, n.tie);
            if (n.tieSide)
                niff.WriteValueTag(44, static_cast<std::uint32_t>(n.tieSide));
        }
    }
    EndList(niff);
    EndList(niff);
    EndList(niff);
    return niff.FinishFile() != 0;
}

// Slurs over higher and lower notes: one in a measure, one over a barline
// past a high note before it, one below the notes and one over up stems.
inline bool WriteSlurs(const std::string& path)
{
    return WriteMarkedNotes(path, {{1, 0, 2, 1, 4, 2, 1, true},
                                   {1, 1024, 9, 1, 4, 2},
                                   {1, 2048, 2, 1, 4, 2, 1},
                                   {1, 3072, 2, 1, 4, 2},
                                   {2, 0, 2, 1, 4, 2},
                                   {2, 1024, 2, 1, 4, 2},
                                   {2, 2048, 3, 1, 4, 2, 2, true},
                                   {2, 3072, 10, 1, 4, 2},
                                   {3, 0, 3, 1, 4, 2},
                                   {3, 1024, 3, 1, 4, 2, 2},
                                   {3, 2048, 3, 1, 2, 2},
                                   {4, 0, 6, 1, 4, 1, 3, true, 2},
                                   {4, 1024, -1, 1, 4, 1},
                                   {4, 2048, 6, 1, 4, 1, 3},
                                   {4, 3072, 6, 1, 4, 1},
                                   {5, 0, 2, 1, 4, 1, 4, true, 1},
                                   {5, 1024, 5, 1, 4, 1},
                                   {5, 2048, 2, 1, 4, 1, 4},
                                   {5, 3072, 2, 1, 4, 1}});
}

// Two named parts on two pages whose systems hold 3 and 4 measures, then
// 2, 1 and 3: 4/4 measures of quarter notes.
inline bool WriteGrouped(const std::string& path)
{
    NiffFile niff;
    if (!BeginScore(niff, path, {{"Flute", 1, 0, 73, 0}, {"Cello", 1, 1, 42, 0}}))
        return false;
    const std::vector<std::vector<int>> pages = {{3, 4}, {2, 1, 3}};
    int measure = 0;
    for (const std::vector<int>& systems : pages)
    {
        Page(niff, 8500, 11000);
        int row = 0;
        for (const int count : systems)
        {
            System(niff, 1000 + 2500 * row++);
            for (int part = 1; part <= 2; ++part)
            {
                Staff(niff, part, part == 1 ? 0 : 1000);
                for (int m = measure; m < measure + count; ++m)
                {
                    MeasureStart(niff, m, 1);
                    if (m == 0)
                    {
                        part == 1 ? Clef(niff, 1, 2, 0) : Clef(niff, 2, 6, 0);
                        Time(niff, 4, 4);
                    }
                    for (int beat = 0; beat < 4; ++beat)
                    {
                        Event(niff, beat * 1024);
                        const int step = (m + beat * part) % 7 + 1;
                        Stem(niff, step < 4 ? 1 : 2);
                        Note(niff, step, 1, 4);
                    }
                }
                EndList(niff);
            }
            measure += count;
            EndList(niff);
        }
        EndList(niff);
    }
    return niff.FinishFile() != 0;
}

struct Fixture
{
    const char* name;
    std::function<bool(const std::string&)> write;
};

inline std::vector<Fixture> AllFixtures()
{
    return {{"two-parts.nif", WriteTwoParts},     {"single-line.nif", WriteSingleLine},
            {"stems-given.nif", WriteStemsGiven}, {"general.nif", WriteGeneral},
            {"tie.nif", WriteTieOverBarline},     {"triplet.nif", WriteTriplet},
            {"landscape.nif", WriteLandscape},    {"marks.nif", WriteMarks},
            {"slurs.nif", WriteSlurs},            {"grouped.nif", WriteGrouped}};
}

} // namespace niff_fixtures
