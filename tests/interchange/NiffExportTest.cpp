// The NIFF export: small scores written and read back with the codec's own
// reader (vldump niff) and a struct walker, the code tables, long and
// crowded scores, failed writes, and the round trip through the import.
#include "InterchangeTestSupport.h"

#include "interchange/ImportFile.h"
#include "interchange/MidiExport.h"
#include "interchange/MidiImport.h"
#include "interchange/NiffCodeTables.h"
#include "interchange/NiffExport.h"
#include "interchange/NiffImport.h"
#include "midi/Repeats.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MemoryPool.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "tests/ShellForwardingServices.h"
#include "model/StaffOps.h"
#include "model/UserServices.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieObject.h"
#include "render/DocumentFonts.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "render/TextDrawingOperations.h"
#include "shell/UserInterfaceServices.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/TempoMarkObject.h"
#include "signs/WicketteObject.h"
#include "tests/TestPaths.h"
#include "text/ChordSymbolObject.h"
#include "text/LineObject.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

using namespace interchange_test;

namespace
{

// SetUp installs this through gNiffExportClock, so the creation date in an exported file is the
// same on every run. Without a fixed time the stored dumps could not be compared as whole texts.
std::time_t FixedNiffClock()
{
    return 1700000000; // Tue Nov 14 22:13:20 2023 UTC
}

// Splits at newlines. A newline at the very end adds no empty last line, while empty lines in the
// middle are kept as empty strings.
std::vector<std::string> NiffOutLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Strips leading spaces and nothing else, which removes the indentation that shows nesting in the
// dump. A line made of spaces alone comes back empty.
std::string NiffOutTrim(const std::string& line)
{
    const std::size_t at = line.find_first_not_of(' ');
    return at == std::string::npos ? std::string() : line.substr(at);
}

// A chunk of the dump with its tags.
struct NiffOutChunk
{
    // The chunk's own line without its indentation, such as "note 3 4 3/4". The tests compare it
    // whole or by its beginning.
    std::string head;
    // The "tag ..." lines that follow the chunk, trimmed and in dump order.
    std::vector<std::string> tags;
    // Compares the whole tag line, so it suits tags that carry no value, such as "tag 25". For a
    // tag with a value, or to read one, use NiffOutTag.
    bool HasTag(const std::string& tag) const
    {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    }
};

// Flattens the dump's tree into one list in file order. Lines of lists and of the file header are
// dropped, so a test that needs to know which system or staff a chunk is in must look at the
// header chunks before it or search the raw dump.
std::vector<NiffOutChunk> NiffOutChunks(const std::string& dump)
{
    std::vector<NiffOutChunk> out;
    for (const std::string& raw : NiffOutLines(dump))
    {
        const std::string line = NiffOutTrim(raw);
        // rfind with position 0 can match at the start alone, so comparing it with 0 is a prefix
        // test. The same idiom is used throughout the tests.
        if (line.rfind("tag ", 0) == 0)
        {
            // A tag belongs to the chunk pushed last. A tag line that comes before any chunk has
            // no owner and is dropped.
            if (!out.empty())
                out.back().tags.push_back(line);
        }
        else if (line.rfind("LIST ", 0) != 0 && line.rfind("RIFX", 0) != 0)
        {
            out.push_back({line, {}});
        }
    }
    return out;
}

// Keeps the chunks whose head begins with the prefix, in file order. The prefix may reach into the
// values: "note 3" picks notes whose first field begins with 3, and "tmsl 1 " with its closing
// space picks slices of kind 1 and not of a kind 10.
std::vector<NiffOutChunk> NiffOutChunksStarting(const std::string& dump, const std::string& prefix)
{
    std::vector<NiffOutChunk> out;
    for (const NiffOutChunk& c : NiffOutChunks(dump))
        if (c.head.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

// Gives the text after "tag N ", an empty string for a tag without a value, and "(none)" when the
// chunk lacks the tag, so that present-but-empty and absent stay apart. If a tag is repeated, the
// first one counts.
std::string NiffOutTag(const NiffOutChunk& chunk, int id)
{
    const std::string prefix = "tag " + std::to_string(id);
    for (const std::string& tag : chunk.tags)
        if (tag == prefix || tag.rfind(prefix + " ", 0) == 0)
            return tag.size() > prefix.size() ? tag.substr(prefix.size() + 1) : std::string();
    return "(none)";
}


// Each two syllables of a lyric line that follow each other in a measure,
// staff by staff: their texts and how far apart the layout sets them (the
// room between their notes less what each reaches toward the other).
std::vector<std::pair<std::string, int>> SyllableGaps(ScoreView* view)
{
    ScoreDocument* document = view->document;
    std::vector<std::pair<std::string, int>> out;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreSystem* system = page->firstSystem; system;
             system = static_cast<ScoreSystem*>(system->next))
            for (int m = std::max<int>(system->firstMeasure, 1); m <= system->lastMeasure; ++m)
                for (int st = 1; st <= document->staffCount; ++st)
                {
                    StaffMeasure* cell = StaffMeasureAt(document, st, m);
                    MeasureColumn* column = ColumnAt(document, m);
                    if (!cell || !column)
                        continue;
                    // The lyric's extent is measured through the view, so the view is first moved
                    // to the page and then to the system, staff and measure being measured.
                    SetViewLocationToPage(view, page);
                    SetViewLocationInSystem(view, system, st, m);
                    // Keyed by the lyric's line, so a syllable is compared with the one before it
                    // in the same verse and not with the verse above or below. The map is made
                    // anew for each staff measure, so no gap is taken across a barline.
                    std::map<int, std::tuple<std::string, int, int>> previous; // line
                    // Walks voice 0 and stops at the first object that is neither a note nor a
                    // rest. The loops inside visit each note of the chord and each object attached
                    // to that note.
                    for (ScoreObject* chord = cell->FirstInVoice(0); IsNoteOrRest(chord);
                         chord = NextAfterChord(chord))
                        for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
                            for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                            {
                                if (o->typeId != ObjectType::Lyric)
                                    continue;
                                auto* lyric = static_cast<LyricObject*>(o);
                                int centre = 0, width = 0;
                                LyricTextExtent(lyric, view, nullptr, nullptr, &centre, &width,
                                                nullptr);
                                const int x = column->TickToX(static_cast<TimedObject*>(chord)->tick);
                                // The text's left edge: the x of the chord's tick, moved by the
                                // lyric's own offset, less the distance from the text's start to
                                // its centre. With x 500, offset 0 and centre 60 the edge is 440.
                                // If the previous syllable ended at 400, the gap recorded is 40; a
                                // negative gap means that the two overlap.
                                const int left = x + lyric->anchor.dx - centre;
                                const std::string text = lyric->text ? lyric->text : "";
                                if (auto p = previous.find(lyric->Line()); p != previous.end())
                                    out.emplace_back(std::get<0>(p->second) + "|" + text,
                                                     left - std::get<2>(p->second));
                                // Stored after the gap is taken, since the entry still has to hold
                                // the previous syllable's right edge when the gap is worked out.
                                previous[lyric->Line()] = {text, left, left + width};
                            }
                }
    return out;
}

// The measures of each system, page by page.
std::vector<std::string> MeasuresOfSystems(ScoreDocument* document)
{
    // Gives one text for each system, with pages counted from 0, such as "page 0: 1-6". Two scores
    // with equal lists break their systems and pages at the same measures.
    std::vector<std::string> out;
    int page = 0;
    for (ScorePage* p = &document->firstPage; p; p = NextPage(p), ++page)
        for (ScoreSystem* s = p->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            out.push_back("page " + std::to_string(page) + ": " + std::to_string(s->firstMeasure) +
                          "-" + std::to_string(s->lastMeasure));
    return out;
}

// The shared ground of the tests: it builds a score in a real view, exports it to a temporary
// folder and reads it back as a dump. Members are public because the tables of cases hold plain
// function pointers, which get the fixture as an argument and build through it.
class NiffExportTest : public ::testing::Test
{
  public:
    void SetUp() override
    {
        // SetUserServices returns the services that were in place. They are kept for TearDown and
        // also made the target that services_ forwards to, so the forwarder must be installed
        // first and given its target right after.
        former_ = SetUserServices(&services_);
        services_.shell = former_;
        // The creation date is written as a calendar time, so the time zone is pinned as well as
        // the clock. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC0", 1);
        tzset();
        gNiffExportClock = &FixedNiffClock;
    }
    void TearDown() override
    {
        // The view is closed while the test's services are still installed. They are taken out
        // last, because services_ dies with the fixture and must not stay registered after it.
        if (view_)
            CloseViewWindow(view_);
        gNiffExportClock = nullptr;
        SetUserServices(former_);
    }

    // One staff (or more) of measures of the given length in ticks, 4/4
    // signs, treble clef.
    void MakeScore(int measures, int length = 4096, int staves = 1)
    {
        // Builds a new score and overwrites view_ and doc_. A test that builds more than one score
        // closes the earlier view first, as nothing here does so.
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = static_cast<std::uint8_t>(staves);
        settings.measureCount = static_cast<std::uint16_t>(measures);
        // The first page's systems hold the measures exactly.
        const int perSystem = measures > 24 ? 24 : std::min(measures, 6);
        settings.measuresPerSystem = static_cast<std::uint8_t>(perSystem);
        settings.systemsPerPage = static_cast<std::uint8_t>((measures + perSystem - 1) / perSystem);
        view_ = NewScoreView(settings, "niff.vl");
        // A failed assertion leaves MakeScore but not the test that called it. Tests that go
        // through a build function therefore check view_ again themselves.
        ASSERT_NE(view_, nullptr);
        doc_ = view_->document;
        // Set as stored: the editor rounds short measures up to the time
        // signature, a score from elsewhere need not.
        for (int m = 1; m <= measures; ++m)
        {
            MeasureColumn* column = MasterColumnOf(doc_, m);
            // Lengths are in ticks, 4096 to a whole note and 1024 to a quarter. The playing length
            // is set along with the written one so that the two agree.
            column->length = static_cast<std::uint16_t>(length);
            column->playingLength = static_cast<std::uint16_t>(length);
        }
    }

    // Takes the measure first and the staff second, the other way round from StaffMeasureAt.
    StaffMeasure* Cell(int measure, int staff = 1) { return StaffMeasureAt(doc_, staff, measure); }

    // Makes a note or rest and puts it at the end of the voice's list. Nothing is sorted, so
    // callers add the objects of a voice in time order. Duration codes go up by one as the value
    // doubles: 8 is a sixteenth, 9 an eighth, 10 a quarter, 11 a half and 12 a whole note.
    template <typename T>
    T* Timed(int measure, int tick, int code, int position, int voice = 0, int staff = 1)
    {
        StaffMeasure* cell = Cell(measure, staff);
        ObjectList* list = cell ? cell->VoiceList(voice) : nullptr;
        T* object = doc_->NewObject<T>();
        // The function returns a value, so a fatal assertion cannot be used here. The failure is
        // recorded, and the return below keeps the null pointers from being used.
        EXPECT_TRUE(list && object);
        if (!list || !object)
            return nullptr;
        object->tick = static_cast<std::uint16_t>(tick);
        object->durationCode = static_cast<std::uint8_t>(code);
        object->staffPosition = static_cast<std::int8_t>(position);
        // Appends after the last object in the chain, or after the list head itself when the voice
        // is still empty.
        InsertChainAfter(LastInChain(list), object);
        return object;
    }
    NoteObject* Note(int measure, int tick, int code, int position, int voice = 0)
    {
        return Timed<NoteObject>(measure, tick, code, position, voice);
    }

    // Links the chords both ways in the order given. The first one's previous link is set to null,
    // while the last one's next link is left as it was, so the chords should be newly made ones.
    static void Beam(std::initializer_list<TimedObject*> chords)
    {
        TimedObject* previous = nullptr;
        for (TimedObject* chord : chords)
        {
            chord->previousInBeam = previous;
            if (previous)
                previous->nextInBeam = chord;
            previous = chord;
        }
    }

    // Puts a symbol line with glyph 37 on staff 1's measure at the given tick. The export writes
    // it as "rept 1 0", which is what the crowded-measure test counts.
    TextLineObject* Segno(int measure, int tick)
    {
        TextLineObject* line = TextLineObject::ConstructWithText(view_, "");
        EXPECT_NE(line, nullptr);
        if (!line)
            return nullptr;
        line->glyph = 37;
        line->anchor.tick = static_cast<std::uint16_t>(tick);
        Cell(measure)->Attach(line);
        return line;
    }

    // A slur that belongs to a measure and not to a note. endOffset says how many measures after
    // its own it ends: 0 stays in the measure, 1 ends in the next.
    SlurObject* FreeSlur(int measure, int tick, int endOffset, int endTick)
    {
        auto* slur = doc_->NewObject<SlurObject>(doc_);
        EXPECT_NE(slur, nullptr);
        if (!slur)
            return nullptr;
        // The first and last points are the ends, both at height -200. The two between shape the
        // curve: they share the ticks of their ends but sit 100 units inward and 100 higher, at
        // -300.
        slur->points[0] = {0, static_cast<std::uint16_t>(tick), 0, -200};
        slur->points[1] = {0, static_cast<std::uint16_t>(tick), 100, -300};
        slur->points[2] = {static_cast<std::uint16_t>(endOffset),
                           static_cast<std::uint16_t>(endTick), -100, -300};
        slur->points[3] = {static_cast<std::uint16_t>(endOffset),
                           static_cast<std::uint16_t>(endTick), 0, -200};
        Cell(measure)->Attach(slur);
        return slur;
    }

    // Returns the exporter's own result, 1 when the file was written, and leaves the full path in
    // path_ for a later dump or import.
    int Export(const std::string& name)
    {
        path_ = folder_.File(name);
        return ExportNiff(view_, path_.c_str());
    }

    std::string Dump(const std::string& path)
    {
        // Runs the dump tool as a separate process. A non-zero status is recorded as a failure,
        // but the output is returned all the same, so a caller may go on with an incomplete dump.
        const CommandResult dump = RunCommand(Vldump() + " niff " + Quote(path));
        EXPECT_EQ(dump.status, 0) << "the codec's reader refused the file";
        return dump.out;
    }

    std::string ExportAndDump(const std::string& name)
    {
        EXPECT_EQ(Export(name), 1);
        return Dump(path_);
    }

    TempFolder folder_;
    // Must outlive every call made between SetUp and TearDown, because its address is registered
    // as the current services.
    ShellForwardingServices services_;
    UserServices* former_ = nullptr;
    // The score under test. Tests that close it themselves set it back to null, or TearDown would
    // close it a second time.
    ScoreView* view_ = nullptr;
    // Belongs to view_ and is no longer valid once that view is closed, until MakeScore or the
    // test sets it again.
    ScoreDocument* doc_ = nullptr;
    std::string path_;
};

// ---- small scores against their stored dumps -------------------------------------

TEST_F(NiffExportTest, SmallScoresGiveTheirStoredChunkTrees)
{
    // Each case pairs a score with the facts its dump must show. The lambdas capture nothing, so
    // they convert to plain function pointers.
    struct Case
    {
        const char* name;
        void (*build)(NiffExportTest*);
        void (*check)(const std::string& dump);
    };
    const Case cases[] = {
        {"niff-export-beam",
         [](NiffExportTest* t)
         {
             t->MakeScore(1);
             // Four sixteenths of 256 ticks each fill the first quarter and are joined under one
             // beam.
             Beam({t->Note(1, 0, 8, -2), t->Note(1, 256, 8, -3), t->Note(1, 512, 8, -4),
                   t->Note(1, 768, 8, -5)});
             t->Timed<RestObject>(1, 1024, 10, -4);
             t->Note(1, 2048, 11, -4)->dots = 1;
         },
         [](const std::string& dump)
         {
             const auto beams = NiffOutChunksStarting(dump, "beam");
             ASSERT_EQ(beams.size(), 4u);
             // Beam counts to the left and right of each stem. A sixteenth has two beams, so the
             // first stem has none to its left and two to its right, the inner ones two on both
             // sides, and the last two to its left and none to its right.
             const char* parts[] = {"beam 0 2", "beam 2 2", "beam 2 2", "beam 2 0"};
             for (int i = 0; i < 4; ++i)
             {
                 EXPECT_EQ(beams[i].head, parts[i]);
                 // Tag 18 is the number that ties the parts of one beam together, so all four must
                 // carry the same one.
                 EXPECT_EQ(NiffOutTag(beams[i], 18), NiffOutTag(beams[0], 18));
             }
             // Tag 28, how many parts there are, is written on the first part and not repeated on
             // the following ones.
             EXPECT_EQ(NiffOutTag(beams[0], 28), "4");
             EXPECT_EQ(NiffOutTag(beams[1], 28), "(none)");
             // A quarter rest on the middle line and a dotted half with its dot.
             EXPECT_EQ(NiffOutChunksStarting(dump, "rest").at(0).head, "rest 4 4 1/4");
             EXPECT_EQ(NiffOutChunksStarting(dump, "note 3").at(0).head, "note 3 4 3/4");
             EXPECT_EQ(NiffOutChunksStarting(dump, "augd").size(), 1u);
         }},
        {"niff-export-triplet",
         [](NiffExportTest* t)
         {
             t->MakeScore(1);
             // Three eighths in the time of a quarter: 1024 / 3 is 341.33, cut down to whole ticks
             // at 0, 341 and 682.
             TimedObject* a = t->Note(1, 0, 9, -4);
             TimedObject* b = t->Note(1, 341, 9, -5);
             TimedObject* c = t->Note(1, 682, 9, -6);
             for (TimedObject* n : {a, b, c})
             {
                 n->tupletKind = 1;
                 n->tupletNormal = 0;
             }
             Beam({a, b, c});
         },
         [](const std::string& dump)
         {
             const auto tuplets = NiffOutChunksStarting(dump, "tupl");
             ASSERT_EQ(tuplets.size(), 3u);
             // The first part tells how many there are and gives the ratio, three eighths in the
             // time of two. The later parts share its number but carry no ratio of their own.
             EXPECT_EQ(NiffOutTag(tuplets[0], 28), "3");
             EXPECT_EQ(NiffOutTag(tuplets[0], 45), "3/8 2/8 0");
             for (const NiffOutChunk& t : tuplets)
                 EXPECT_EQ(NiffOutTag(t, 18), NiffOutTag(tuplets[0], 18));
             EXPECT_EQ(NiffOutTag(tuplets[1], 45), "(none)");
         }},
        {"niff-export-hairpin",
         [](NiffExportTest* t)
         {
             t->MakeScore(1);
             t->Note(1, 0, 12, -4);
             auto* hairpin = t->doc_->NewObject<HairpinObject>(t->doc_);
             hairpin->direction = HairpinObject::kCrescendo;
             // Position 0 is the point of the hairpin at the measure's start. Positions 1 and 2
             // are the upper and lower tips of the open end, at the half.
             hairpin->positions[0] = {0, 0, 0, 300};
             hairpin->positions[1] = {0, 2048, 900, 240};
             hairpin->positions[2] = {0, 2048, 900, 360};
             t->Cell(1)->Attach(hairpin);
         },
         [](const std::string& dump)
         {
             const auto pins = NiffOutChunksStarting(dump, "hrpn");
             ASSERT_EQ(pins.size(), 2u);
             EXPECT_EQ(pins[0].head, "hrpn 2");
             EXPECT_EQ(NiffOutTag(pins[0], 28), "2");
             // The opening is the distance between the two tips, 360 - 240 = 120. Both chunks sit
             // at the height of the middle, (240 + 360) / 2 = 300.
             EXPECT_EQ(NiffOutTag(pins[0], 17), "120");
             EXPECT_EQ(NiffOutTag(pins[0], 1), "0 300");
             EXPECT_EQ(pins[1].head, "hrpn 0");
             EXPECT_EQ(NiffOutTag(pins[1], 18), NiffOutTag(pins[0], 18));
             EXPECT_EQ(NiffOutTag(pins[1], 1), "900 300");
             // The end at a tick without an event gets its own time-slice.
             const auto all = NiffOutChunks(dump);
             for (std::size_t i = 1; i < all.size(); ++i)
             {
                 if (all[i].head == "hrpn 0")
                 {
                     // The measure holds one whole note, so nothing else starts at tick 2048. The
                     // slice right before the hairpin's end must therefore be its own, 2048 / 4096
                     // = 1/2.
                     EXPECT_EQ(all[i - 1].head, "tmsl 2 1/2");
                 }
             }
         }},
        {"niff-export-keys",
         [](NiffExportTest* t)
         {
             t->MakeScore(2);
             // Both measures get the same key, stored as index 5 above the clef bits. The score's
             // key 5 is expected as 9 in the file.
             for (int m = 1; m <= 2; ++m)
                 t->Cell(m)->clefKey = static_cast<std::uint16_t>(5 << StaffMeasure::kKeyShift);
             t->Note(1, 0, 12, -4);
             t->Note(2, 0, 12, -4);
         },
         [](const std::string& dump)
         {
             const auto keys = NiffOutChunksStarting(dump, "keys");
             // Without this check the loop below would pass on a dump that holds no key chunk at
             // all.
             ASSERT_FALSE(keys.empty());
             for (const NiffOutChunk& k : keys)
                 EXPECT_EQ(k.head, "keys 9");
         }},
        {"niff-export-note-options",
         [](NiffExportTest* t)
         {
             t->MakeScore(1);
             // The fanned-beam option: 1 and 2 are written, 3 is not.
             t->Note(1, 0, 10, -4)->beamFan = 1;
             t->Note(1, 1024, 10, -4)->beamFan = 2;
             t->Note(1, 2048, 10, -4)->beamFan = 3;
             // A slashed grace note before the last quarter.
             NoteObject* grace = t->Note(1, 3072, 9, -5);
             grace->grace = 1;
             grace->cueSlash = 1;
             t->Note(1, 3072, 10, -4);
         },
         [](const std::string& dump)
         {
             const auto notes = NiffOutChunksStarting(dump, "note");
             ASSERT_EQ(notes.size(), 5u);
             // The notes come in time order: the three fanned quarters, the grace note, then the
             // last quarter. The value 3 has to leave the tag out, just as a note without the
             // option does.
             const char* fans[] = {"1", "2", "(none)", "(none)", "(none)"};
             for (int i = 0; i < 5; ++i)
             {
                 SCOPED_TRACE(i);
                 EXPECT_EQ(NiffOutTag(notes[i], 11), fans[i]);
             }
             const auto graces =
                 std::count_if(notes.begin(), notes.end(),
                               [](const NiffOutChunk& n) { return NiffOutTag(n, 14) != "(none)"; });
             ASSERT_EQ(graces, 1);
             // Tag 37 must be on the note with the grace tag and on no other, so the two
             // conditions are compared as one yes or no for every note.
             for (const NiffOutChunk& n : notes)
                 EXPECT_EQ(n.HasTag("tag 37"), NiffOutTag(n, 14) != "(none)") << n.head;
         }},
        {"niff-export-staff-groups",
         [](NiffExportTest* t)
         {
             t->MakeScore(1, 4096, 3);
             // A brace of staff 1 alone, shown only with the ossia option,
             // and a bracket over staves 2 and 3.
             t->doc_->StaffAt(1)->settingsB |= kBraceSingle;
             t->doc_->StaffAt(1)->flags |= Staff::kOssiaFlag;
             t->doc_->StaffAt(2)->settingsB |= kBracketBelow;
             t->doc_->StaffAt(3)->settingsB |= kBracketAbove;
             for (int s = 1; s <= 3; ++s)
                 t->Timed<NoteObject>(1, 0, 12, -4, 0, s);
         },
         [](const std::string& dump)
         {
             std::vector<std::string> groups;
             for (const NiffOutChunk& c : NiffOutChunksStarting(dump, "stfg"))
                 groups.push_back(c.head);
             // The file counts staves from 0. "stfg 2 0 0" is the brace from staff 1 to itself,
             // and "stfg 3 1 2" is the bracket over staves 2 and 3.
             EXPECT_EQ(groups, (std::vector<std::string>{"stfg 2 0 0", "stfg 3 1 2"}));
             const auto staves = NiffOutChunksStarting(dump, "sthd");
             ASSERT_EQ(staves.size(), 3u);
             // The header of the staff with the ossia flag carries tag 30, and the other two must
             // not.
             EXPECT_EQ(NiffOutTag(staves[0], 30), "0");
             EXPECT_EQ(NiffOutTag(staves[1], 30), "(none)");
             EXPECT_EQ(NiffOutTag(staves[2], 30), "(none)");
         }},
    };
    // With this variable set, whatever its value, the stored dumps are written anew and the
    // comparison at the end holds by construction. The case's own check still guards the content,
    // as it does not look at the stored file.
    const bool regenerate = std::getenv("VELMORA_REGENERATE_GOLDEN") != nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case's score is closed and the pointer cleared before the next build, so a
        // build that fails is noticed by the assertion after it.
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        c.build(this);
        ASSERT_NE(view_, nullptr);
        const std::string dump = ExportAndDump(std::string(c.name) + ".nif");
        // The small facts are checked before the stored text, so a failure names the broken rule
        // as well as showing two long dumps that differ.
        c.check(dump);
        // Every file carries its creation date, paper, resolution and program.
        const auto info = NiffOutChunks(dump);
        for (const char* id :
             {"ICRD \"Tue Nov 14 22:13:20 2023\"", "IDIM \"", "IDPI \"", "ISFT \"Velmora\xAE\""})
        {
            SCOPED_TRACE(id);
            EXPECT_TRUE(std::any_of(info.begin(), info.end(),
                                    [&](const NiffOutChunk& ch)
                                    { return ch.head.rfind(id, 0) == 0; }));
        }
        const std::string golden = std::string(INTERCHANGE_TEST_DIR) + "/golden/" + c.name + ".txt";
        if (regenerate)
            WriteText(golden, dump);
        EXPECT_EQ(dump, ReadText(golden));
    }
}

// A brace or bracket of one staff is written as a group of that staff and
// read back as its one-staff mark, beside a bracket of two staves.
TEST_F(NiffExportTest, OneStaffBracesAndBracketsComeBack)
{
    // The bits of settingsB that describe braces and brackets. The comparison is limited to them,
    // so that other settings of the staff do not decide the result.
    const std::uint16_t groupBits =
        kBraceAbove | kBraceBelow | kBraceSingle | kBracketAbove | kBracketBelow | kBracketSingle;
    MakeScore(1, 4096, 4);
    doc_->StaffAt(1)->settingsB |= kBraceSingle;
    doc_->StaffAt(2)->settingsB |= kBracketSingle;
    // A bracket over two staves is stored in halves: the upper staff says it goes on below, the
    // lower one that it comes from above.
    doc_->StaffAt(3)->settingsB |= kBracketBelow;
    doc_->StaffAt(4)->settingsB |= kBracketAbove;
    for (int s = 1; s <= 4; ++s)
        Timed<NoteObject>(1, 0, 12, -4, 0, s);
    ASSERT_EQ(Export("groups.nif"), 1);
    // Earlier message texts are dropped so that the text shown on failure can only come from this
    // import.
    ClearMessageBoxTexts();
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    ASSERT_EQ(imported->document->staffCount, 4);
    for (int s = 1; s <= 4; ++s)
    {
        SCOPED_TRACE(s);
        EXPECT_EQ(imported->document->StaffAt(s)->settingsB & groupBits,
                  doc_->StaffAt(s)->settingsB & groupBits);
    }
    CloseViewWindow(imported);
}

TEST_F(NiffExportTest, MeasureSignsAndBarlinesComeInTheirOrder)
{
    MakeScore(2);
    Note(1, 0, 12, -4);
    Note(2, 0, 12, -4);
    // A column's barline byte describes the line at the measure's left, so the line that closes
    // measure 1 is set on column 2, and the one that closes the last measure is set on the column
    // after it.
    MasterColumnOf(doc_, 2)->barlineByte = 3; // a double barline closes measure 1
    const std::string dump = ExportAndDump("order.nif");
    std::vector<std::string> heads;
    // The list starts behind the first staff header, which leaves the page, system and score setup
    // out of the comparison.
    bool inStaff = false;
    for (const NiffOutChunk& c : NiffOutChunks(dump))
    {
        if (c.head == "sthd")
            inStaff = true;
        else if (inStaff)
            heads.push_back(c.head);
    }
    // A slice of kind 1 is a measure's start counted from the beginning of the piece, and one of
    // kind 2 a time within the measure. The clef, key and time signatures stand between the
    // measure's slice and its "meas" chunk and are not repeated in measure 2. The barlines follow
    // a slice at 1/1, the measure's end, and the double line takes two "barl" chunks. The last
    // slice, 2/1, is the end of the piece.
    const std::vector<std::string> expected = {
        "tmsl 1 0/1", "clef 1 2 0", "keys 0", "time 4 4", "meas 1 2 1 9 0 2 0", "tmsl 2 0/1",
        "stem", "note 2 4 1/1", "tmsl 2 1/1", "barl 1 1 1", "barl 2 1 1", "tmsl 1 1/1",
        // Numbered every measure: the number is not the previous one minus one.
        "meas 1 2 2 9 0 2 0", "tmsl 2 0/1", "stem", "note 2 4 1/1", "tmsl 2 1/1", "barl 1 1 1",
        "tmsl 1 2/1"};
    // The next comparison takes as many heads as are expected, so there must be at least that
    // many. What follows them in the file is left unchecked.
    ASSERT_GE(heads.size(), expected.size()) << dump;
    EXPECT_EQ(std::vector<std::string>(heads.begin(), heads.begin() + expected.size()), expected)
        << dump;
}

// ---- the frame, read without the codec -------------------------------------------

TEST_F(NiffExportTest, AStructWalkerFindsTheSameRecordsAsTheCodec)
{
    view_ = OpenFileByName(velmora::test::SampleCopy());
    ASSERT_NE(view_, nullptr);
    doc_ = view_->document;
    ASSERT_EQ(Export("walk.nif"), 1);
    // The script parses the file's frame by itself, so a mistake shared by the codec's writer and
    // reader would show up as a difference here.
    const CommandResult walk = RunCommand(Python("niff_walk.py") + " " + Quote(path_));
    ASSERT_EQ(walk.status, 0) << walk.out;
    const std::string dump = Dump(path_);
    // The same records in the same order: lists and chunks by their FOURCC.
    auto names = [](const std::string& text)
    {
        // Cuts both outputs down to what they have in common. A list gives nine characters, "LIST
        // " and its four-letter type; a chunk gives its first four.
        std::vector<std::string> out;
        for (const std::string& raw : NiffOutLines(text))
        {
            const std::string line = NiffOutTrim(raw);
            if (line.empty() || line.rfind("tag ", 0) == 0 || line.rfind("RIFX", 0) == 0)
                continue;
            if (line.rfind("LIST ", 0) == 0)
                out.push_back(line.substr(0, 9));
            else // the walker's line of a chunk without data ends at its FOURCC
                out.push_back((line + "    ").substr(0, 4));
        }
        return out;
    };
    const auto walked = names(walk.out);
    const auto read = names(dump);
    // Equal lengths are required before the loop, which indexes both lists by the same position.
    ASSERT_EQ(walked.size(), read.size());
    for (std::size_t i = 0; i < walked.size(); ++i)
        ASSERT_EQ(walked[i], read[i]) << "record " << i;
    EXPECT_GT(std::count(walked.begin(), walked.end(), "LIST page"), 0);
    // Every system list is expected to have its header, and every staff list likewise, so the
    // counts must agree.
    EXPECT_EQ(std::count(walked.begin(), walked.end(), "LIST syst"),
              std::count(walked.begin(), walked.end(), "syhd"));
    EXPECT_EQ(std::count(walked.begin(), walked.end(), "LIST staf"),
              std::count(walked.begin(), walked.end(), "sthd"));
}

// ---- text and symbols -----------------------------------------------------------

// A centred block of two lines on the page: each line is written at the
// block's middle with the middle as its horizontal reference, and comes
// back as a text of the page centred there.
TEST_F(NiffExportTest, ACentredPageTextKeepsItsMiddle)
{
    MakeScore(1);
    Note(1, 0, 12, -4);
    TextObject* block = TextObject::Construct(doc_);
    ASSERT_NE(block, nullptr);
    // Eight bytes hold the seven characters of the two lines and the closing null. They come from
    // the document's pool, and the flag set below marks the text as the block's own.
    block->text = doc_->pool ? static_cast<char*>(doc_->pool->Alloc(8)) : nullptr;
    ASSERT_NE(block->text, nullptr);
    std::memcpy(block->text, "one\ntwo", 8);
    block->flags |= TextBearingObject::kOwnsText;
    block->justification = TextJustify::Centre;
    // On a page the first two numbers are coarse positions of 128 units and the last two fine
    // offsets. The left edge is 10 * 128 + 5 = 1285.
    block->anchor = {10, 300, 5, 7};
    block->imageWidth = 1000;
    block->imageHeight = 400;
    ASSERT_NE(block->FontChoice(doc_), nullptr);
    doc_->firstPage.Attach(block);
    const std::string dump = ExportAndDump("centred.nif");
    const auto texts = NiffOutChunksStarting(dump, "text");
    ASSERT_EQ(texts.size(), 2u);
    // The left edge at 1285 plus half the width of 1000 gives 1785, the value expected for both
    // lines.
    const int middle = 10 * 128 + 5 + 500;
    for (const NiffOutChunk& t : texts)
    {
        SCOPED_TRACE(t.head);
        // The text is placed relative to the page header and not to a time-slice, which is how the
        // import knows that it belongs to the page.
        EXPECT_EQ(NiffOutTag(t, 3), "\"pghd\"");
        // The trailing space in the expected text makes the whole number match, so 1785 cannot be
        // satisfied by 17850. The height after it is left open because it differs between the
        // lines.
        EXPECT_EQ(NiffOutTag(t, 1).rfind(std::to_string(middle) + " ", 0), 0u);
        EXPECT_EQ(NiffOutTag(t, 33), "0 3 0 2");
    }
    ClearMessageBoxTexts();
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    std::vector<std::string> lines;
    for (ScoreObject* a = imported->document->firstPage.FirstAttached(); a; a = a->next)
    {
        ASSERT_EQ(a->typeId, ObjectType::TextLine);
        auto* line = static_cast<TextLineObject*>(a);
        lines.push_back(line->text ? line->text : "");
        EXPECT_EQ(line->anchor.word0 * 128 + line->anchor.dx, middle) << lines.back();
    }
    // Nothing of the page lands in a measure.
    StaffMeasure* first = StaffMeasureAt(imported->document, 1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FirstAttached(), nullptr);
    CloseViewWindow(imported);
    // Sorted because the order in which the page lists its texts is not part of what is tested.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

TEST_F(NiffExportTest, TextsAndSymbolsOfAMeasureBecomeTheirChunks)
{
    MakeScore(2);
    Note(1, 0, 12, -4);
    Note(2, 0, 12, -4);
    // Sets the tick where the object has an anchor and hands it to measure 1. The assertion inside
    // leaves the lambda alone, not the test.
    auto attach = [&](ScoreObject* object, int tick)
    {
        ASSERT_NE(object, nullptr);
        if (AnchoredPosition* at = object->Anchor())
            at->tick = static_cast<std::uint16_t>(tick);
        Cell(1)->Attach(object);
    };
    attach(TextLineObject::ConstructWithText(view_, "Allegro"), 0);
    TextLineObject* mark = TextLineObject::ConstructWithText(view_, "A");
    // A text line with this flag value and font slot 11 is expected as a rehearsal mark, "rhrs",
    // and so must be missing from the "text" chunks.
    mark->flags = static_cast<std::uint16_t>(mark->flags | (2 << 8));
    mark->fontSlot = 11;
    attach(mark, 0);
    auto* dynamic = doc_->NewObject<DynamicMarkingObject>(doc_);
    dynamic->flags = 0;
    dynamic->glyph = 164;
    // The dynamic goes in with its message's enabled bit cleared, and its chunk is expected to
    // carry tag 36.
    dynamic->message.flags =
        static_cast<std::uint16_t>(dynamic->message.flags & ~MidiMessage::kEnabled);
    attach(dynamic, 1024);
    auto* tempo = doc_->NewObject<TempoMarkObject>(doc_);
    // The note value 1 in the upper bits together with the dot is a dotted quarter, which the file
    // gives as 3/8.
    tempo->flags = static_cast<std::uint16_t>((1 << 12) | TempoMarkObject::kDotted);
    tempo->glyph = TempoMarkObject::kRitGlyph;
    attach(tempo, 2048);
    auto* pedal = doc_->NewObject<PedalMarkObject>(doc_);
    pedal->flags = 0;
    pedal->glyph = 225;
    attach(pedal, 3072);
    auto* ending = doc_->NewObject<RepeatEndingObject>();
    ending->flags = 0;
    ending->passes[0] = 1;
    ending->passes[1] = 2;
    ending->bracket.startHook = 200;
    ending->bracket.start = {0, 0, 0, -900};
    ending->bracket.end = {0, 3072, 1200, -900};
    Cell(1)->Attach(ending);
    auto* chord = doc_->NewObject<ChordSymbolObject>(doc_);
    chord->flags = 0;
    // Letters count from C as 0, so 1 is D and 3 is F. Accidental 1 is a sharp and 2 a flat, which
    // the text writes as "@". The symbol is therefore expected to begin with D# and end with /F@.
    chord->rootLetter = 1;
    chord->rootAccidental = 1;
    chord->chordType = 20; // out of range: read as the first type
    chord->bassLetter = 3;
    chord->bassAccidental = 2;
    attach(chord, 3072);
    // This ending sets neither passes nor a start hook. It is expected as "altg 0" with the text
    // "1.", against "altg 1" for the ending with a hook.
    auto* second = doc_->NewObject<RepeatEndingObject>();
    second->flags = 0;
    second->bracket.start = {0, 0, 0, -900};
    second->bracket.end = {0, 0, 900, -900};
    Cell(2)->Attach(second);
    const std::string dump = ExportAndDump("symbols.nif");

    const auto texts = NiffOutChunksStarting(dump, "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].head, "text \"Allegro\"");
    EXPECT_NE(NiffOutTag(texts[0], 13), "(none)");
    const auto marks = NiffOutChunksStarting(dump, "rhrs");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].head, "rhrs \"A\" 2");
    EXPECT_EQ(NiffOutTag(marks[0], 13), "(none)"); // the Rehearsal Mark style
    const auto dynamics = NiffOutChunksStarting(dump, "dynm");
    ASSERT_EQ(dynamics.size(), 1u);
    EXPECT_EQ(dynamics[0].head, "dynm 6");
    EXPECT_TRUE(dynamics[0].HasTag("tag 36"));
    const auto tempos = NiffOutChunksStarting(dump, "tmpo");
    ASSERT_EQ(tempos.size(), 1u);
    EXPECT_EQ(tempos[0].head.rfind("tmpo \"Rit.\" 3/8 ", 0), 0u) << tempos[0].head;
    EXPECT_EQ(NiffOutTag(tempos[0], 13), "7");
    const auto pedals = NiffOutChunksStarting(dump, "pdlp");
    ASSERT_EQ(pedals.size(), 1u);
    EXPECT_EQ(pedals[0].head, "pdlp 1");
    const auto chords = NiffOutChunksStarting(dump, "chrd");
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0].head.rfind("chrd \"D#", 0), 0u) << chords[0].head;
    // The last four characters of the head are the slash, the letter, the flat sign and the
    // closing quote.
    EXPECT_EQ(chords[0].head.substr(chords[0].head.size() - 4), "/F@\"") << chords[0].head;
    // The file names the first type; the open score keeps its own.
    EXPECT_EQ(chord->chordType, 20);
    const auto endings = NiffOutChunksStarting(dump, "altg");
    // Each of the two endings gives a start and an end chunk. Tag 18 joins the pair, so it must be
    // equal within an ending and differ between the two.
    ASSERT_EQ(endings.size(), 4u);
    EXPECT_EQ(endings[0].head, "altg 1 \"1. 2.\"");
    EXPECT_EQ(NiffOutTag(endings[0], 28), "2");
    EXPECT_EQ(endings[1].head, "altg 1 \"1. 2.\"");
    EXPECT_EQ(NiffOutTag(endings[1], 18), NiffOutTag(endings[0], 18));
    EXPECT_EQ(NiffOutTag(endings[1], 1), "1200 -900");
    EXPECT_EQ(endings[2].head, "altg 0 \"1.\"");
    EXPECT_NE(NiffOutTag(endings[2], 18), NiffOutTag(endings[0], 18));
    // In time order after their time-slices: the texts at 0, the dynamic at
    // a quarter, the tempo at a half, the pedal at three quarters.
    std::vector<std::string> order;
    // Keeps the time-slices and the marks that hang on them, and leaves out notes, signs and lines
    // that would clutter the sequence.
    for (const NiffOutChunk& c : NiffOutChunks(dump))
    {
        const std::string kind = c.head.substr(0, 4);
        if (kind == "tmsl" || kind == "text" || kind == "rhrs" || kind == "dynm" ||
            kind == "tmpo" || kind == "pdlp")
            order.push_back(c.head);
    }
    // The two at 0 keep the order of the measure's list.
    ASSERT_GE(order.size(), 10u);
    const std::set<std::string> atZero = {order[2], order[3]};
    EXPECT_EQ(atZero, (std::set<std::string>{"text \"Allegro\"", "rhrs \"A\" 2"}));
    // Entries 2, 3 and 7 are taken from the actual list, so here they always match. Their content
    // is checked separately: the pair at time 0 as a set, because either order will do, and the
    // tempo by its beginning, because its chunk has further fields.
    const std::vector<std::string> expected = {
        "tmsl 1 0/1", "tmsl 2 0/1", order[2],    order[3],     "tmsl 2 1/4",
        "dynm 6",     "tmsl 2 1/2", order.at(7), "tmsl 2 3/4", "pdlp 1"};
    EXPECT_EQ(order[7].rfind("tmpo", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + expected.size()), expected);
}

// The marks the playback's repeat analysis reads come back as the same
// marks: a start repeat drawn at a system's start, an end repeat with its
// repeat count, and the segno, coda, da capo
// and dal segno symbols with the form that tells the coda section's sign
// from a "to Coda" jump.
TEST_F(NiffExportTest, RepeatCountsAndJumpSymbolsComeBackAsTheSameMarks)
{
    struct Case
    {
        const char* name;
        int glyph;
        int form;
        int repeats;
    };
    const Case cases[] = {
        {"segno", 37, 0, 1},
        {"segno with stray form bits", 37, 5, 1},
        {"coda section with its word", 226, 5, 2},
        {"coda section", 226, 4, 3},
        {"to Coda", 226, 2, 1},
        {"al Coda", 226, 1, 4},
        {"plain coda sign", 226, 0, 2},
        {"dal segno", 227, 2, 1},
        {"da capo", 228, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the coda, dal segno and da capo glyphs have forms.
        const int form = c.glyph == 37 ? 0 : c.form;
        // Systems of six measures: measure 7 starts the second, and its
        // start repeat is drawn there (the high nibble); it closes after 8.
        MakeScore(8);
        for (int m = 1; m <= 8; ++m)
            Note(m, 0, 12, -4);
        // In the high nibble 5 is a start repeat drawn at the system's start. Column 9 lies past
        // the eight measures and holds the line that closes measure 8, where 6 is an end repeat.
        MasterColumnOf(doc_, 7)->barlineByte = 0x50;
        MasterColumnOf(doc_, 9)->barlineByte = 6;
        MasterColumnOf(doc_, 9)->repeatCount = static_cast<std::uint8_t>(c.repeats);
        TextLineObject* symbol = TextLineObject::ConstructEmpty(doc_);
        ASSERT_NE(symbol, nullptr);
        // With the flag for a text of its own cleared, the line counts as a symbol and is known by
        // its glyph.
        symbol->flags = static_cast<std::uint16_t>(symbol->flags & ~TextBearingObject::kOwnsText);
        symbol->glyph = static_cast<std::uint16_t>(c.glyph);
        symbol->SetFormat(c.form);
        Cell(7)->Attach(symbol);
        const std::string dump = ExportAndDump("marks.nif");

        const auto signs = NiffOutChunksStarting(dump, "rept");
        std::vector<std::string> counts, forms;
        int starts = 0;
        // "rept 10 1" is the start repeat and "rept 10 2" the end repeat. Any other chunk of this
        // kind in the file comes from the symbol, so exactly one form is expected.
        for (const NiffOutChunk& r : signs)
        {
            starts += r.head == "rept 10 1";
            if (r.head == "rept 10 2")
                counts.push_back(NiffOutTag(r, kRepeatCountTag));
            else if (r.head != "rept 10 1")
                forms.push_back(NiffOutTag(r, kSymbolFormTag));
        }
        EXPECT_EQ(starts, 1) << dump;
        ASSERT_EQ(counts.size(), 1u) << dump;
        // A count of 1 is the plain case and is written by leaving the tag out, and form 0 is
        // treated the same way below. The import has to bring both back from the missing tag.
        EXPECT_EQ(counts[0], c.repeats == 1 ? "(none)" : std::to_string(c.repeats));
        ASSERT_EQ(forms.size(), 1u) << dump;
        EXPECT_EQ(forms[0], form == 0 ? "(none)" : std::to_string(form));

        ClearMessageBoxTexts();
        ScoreView* imported = ImportFileByExtension(path_.c_str());
        ASSERT_NE(imported, nullptr) << LastMessageBoxText();
        ScoreDocument* back = imported->document;
        const MeasureColumn* start = ColumnAt(back, 7);
        const MeasureColumn* end = ColumnAt(back, 9);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        // The start repeat is tested by what it does and not by its exact byte, because the import
        // may store it in another nibble than the one it was written from.
        EXPECT_TRUE(OpensSection(start->barlineByte)) << int(start->barlineByte);
        EXPECT_TRUE(EndsRepeat(end->barlineByte)) << int(end->barlineByte);
        EXPECT_EQ(end->repeatCount, c.repeats);
        const TextLineObject* found = nullptr;
        for (ScoreObject* o = StaffMeasureAt(back, 1, 7)->FirstAttached(); o; o = o->next)
            if (o->typeId == ObjectType::TextLine)
                found = static_cast<const TextLineObject*>(o);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->glyph, c.glyph);
        EXPECT_EQ(found->Format(), form);
        // The analysis takes the coda section's sign as the coda and the
        // other coda forms as the jump to it.
        back->repeatsAnalysed = 0;
        AnalyzeRepeatsAndJumps(back);
        // Forms 4 and 5 are the sign that stands at the coda section. Forms 0, 1 and 2 of the same
        // glyph are jumps to it, so for a coda glyph exactly one of the two marks may be set.
        const bool section = c.glyph == 226 && (c.form == 4 || c.form == 5);
        EXPECT_EQ(gRepeatMarks.coda != 0, section);
        EXPECT_EQ(gRepeatMarks.alCoda != 0, c.glyph == 226 && !section);
        // The end repeat after measure 8 must lead back to measure 7, which shows that the
        // analysis paired it with the start repeat at the system's start.
        EXPECT_EQ(end->repeatStart, 7);
        CloseViewWindow(imported);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
    // The piece's first measure opening a repeat: the start repeat belongs
    // to measure 1, not to the measure after it.
    MakeScore(2);
    Note(1, 0, 12, -4);
    Note(2, 0, 12, -4);
    MasterColumnOf(doc_, 1)->barlineByte = 5;
    MasterColumnOf(doc_, 3)->barlineByte = 6;
    ASSERT_EQ(Export("first.nif"), 1);
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    EXPECT_TRUE(OpensSection(ColumnAt(imported->document, 1)->barlineByte));
    // Checked along with measure 1, because a repeat that slipped by one measure would still leave
    // a start repeat somewhere in the score.
    EXPECT_FALSE(OpensSection(ColumnAt(imported->document, 2)->barlineByte));
    EXPECT_TRUE(EndsRepeat(ColumnAt(imported->document, 3)->barlineByte));
    CloseViewWindow(imported);
    CloseViewWindow(view_);
    view_ = nullptr;
    // A dashed barline comes back dashed.
    MakeScore(2);
    Note(1, 0, 12, -4);
    Note(2, 0, 12, -4);
    // The same style in both nibbles, so the byte comes back whole only if the high nibble is
    // restored as well as the low one. Column 1 must keep 0, which shows that the dash did not
    // spread.
    MasterColumnOf(doc_, 2)->barlineByte = 0x88;
    ASSERT_EQ(Export("dashed.nif"), 1);
    imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    EXPECT_EQ(ColumnAt(imported->document, 2)->barlineByte, 0x88);
    EXPECT_EQ(ColumnAt(imported->document, 1)->barlineByte, 0);
    CloseViewWindow(imported);
}

TEST(NiffCodeTables, LookUpsGiveTheNiffCodes)
{
    // The clef's stored code, whether the file format has one for it, and the shape, staff step
    // and octave number expected.
    struct ClefCase
    {
        int code;
        bool found;
        int shape, step, octave;
    };
    const ClefCase clefs[] = {
        {0, true, 1, 2, 0}, {3, true, 2, 6, 0},    {1, true, 3, 6, 0},
        {7, true, 1, 2, 2}, {15, true, 4, -1, -1}, {5, false, 0, 0, 0},
    };
    for (const ClefCase& c : clefs)
    {
        SCOPED_TRACE(c.code);
        // Starting from -9, a value that no row expects, shows whether the function really writes
        // its results. For an unknown clef the shape must be set to 0, while step and octave are
        // not looked at.
        int shape = -9, step = -9, octave = -9;
        EXPECT_EQ(NiffClefCode(c.code, &shape, &step, &octave), c.found);
        EXPECT_EQ(shape, c.shape);
        if (c.found)
        {
            EXPECT_EQ(step, c.step);
            EXPECT_EQ(octave, c.octave);
        }
    }
    // A glyph without a counterpart is expected to give a null chunk name and zeros in both
    // numbers. The rows for 0 and 99 cover that.
    struct AccentCase
    {
        int glyph;
        const char* chunk;
        int which, shape;
    };
    const AccentCase accents[] = {
        {143, "artc", 1, 1}, {138, "artc", 2, 1}, {188, "ornm", 1, 7}, {217, "artc", 2, 8},
        {141, "ornm", 1, 0}, {156, "artc", 1, 6}, {0, nullptr, 0, 0},  {99, nullptr, 0, 0},
    };
    for (const AccentCase& c : accents)
    {
        SCOPED_TRACE(c.glyph);
        int which = -1, shape = -1;
        const char* chunk = NiffAccentCode(c.glyph, &which, &shape);
        // Turned into strings so that the texts are compared and not the pointers, and so that a
        // null result has a printable name.
        EXPECT_EQ(chunk ? std::string(chunk) : std::string("none"), c.chunk ? c.chunk : "none");
        EXPECT_EQ(which, c.which);
        EXPECT_EQ(shape, c.shape);
    }
    // "index" goes into tupletNormal and "actual" into tupletActual. A count of 0 means that no
    // ratio can be given.
    struct TupletCase
    {
        int code, index, actual;
        int count;
        std::int16_t a[2], b[2];
    };
    // The ratio is given in note values: five quarters in the time of four are 5/4 and 4/4, and
    // three double whole notes in the time of two are 6/1 and 4/1. The last two rows expect 0, one
    // with a tupletActual of 5 and one with index 12.
    const TupletCase tuplets[] = {
        {9, 0, 0, 3, {3, 8}, {2, 8}},  {10, 1, 0, 5, {5, 4}, {4, 4}},
        {13, 0, 0, 3, {6, 1}, {4, 1}}, {8, 3, 0, 7, {7, 16}, {4, 16}},
        {9, 0, 5, 0, {0, 0}, {0, 0}},  {9, 12, 0, 0, {0, 0}, {0, 0}},
    };
    for (const TupletCase& c : tuplets)
    {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.index));
        NoteObject note;
        note.tupletKind = 1;
        note.durationCode = static_cast<std::uint8_t>(c.code);
        note.tupletNormal = static_cast<std::uint8_t>(c.index);
        note.tupletActual = static_cast<std::uint8_t>(c.actual);
        std::int16_t a[2] = {}, b[2] = {};
        EXPECT_EQ(NiffTupletRatio(&note, a, b), c.count);
        // Without a count the two fractions have no meaning, so they are not compared.
        if (c.count)
        {
            EXPECT_EQ(a[0], c.a[0]);
            EXPECT_EQ(a[1], c.a[1]);
            EXPECT_EQ(b[0], c.b[0]);
            EXPECT_EQ(b[1], c.b[1]);
        }
    }
}

// ---- times --------------------------------------------------------------------------

TEST(NiffExportFraction, TimesAreReducedOrTheNearestFractionThatFits)
{
    struct Case
    {
        std::uint64_t n;
        std::uint64_t d;
        int numerator;
        int denominator;
    };
    // 9600 over 4096 is reduced by 128 to 75/32. The last row is 2^28 whole notes, far above what
    // a signed 16-bit numerator can hold, and is expected to stop at 32767/1.
    const Case cases[] = {
        {0, 4096, 0, 1},    {4096, 4096, 1, 1},   {3072, 4096, 3, 4},
        {1536, 4096, 3, 8}, {9600, 4096, 75, 32}, {1ull << 40, 4096, 32767, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.d));
        std::int16_t n = -1;
        std::int16_t d = -1;
        NiffNearestFraction(c.n, c.d, &n, &d);
        ASSERT_GT(d, 0);
        ASSERT_GE(n, 0);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.denominator);
    }
    // A time that does not fit reduced gets the nearest fraction that does,
    // never a wrapped one: no fraction within the bound is nearer (checked
    // against a brute-force search).
    for (std::uint64_t ticks : {65535ull, 1048577ull, 4194303ull, 123456789ull})
    {
        SCOPED_TRACE(ticks);
        std::int16_t n, d;
        NiffTicksToFraction(static_cast<std::uint32_t>(ticks), &n, &d);
        const double exact = static_cast<double>(ticks) / 4096.0;
        const double error = std::abs(static_cast<double>(n) / d - exact);
        // For each denominator the best numerator is the exact value times it, rounded. That
        // numerator grows with the denominator, so the search can stop at the first one that does
        // not fit. The small allowance covers rounding in the floating-point arithmetic.
        for (int q = 1; q <= 32767; ++q)
        {
            const double p = std::round(exact * q);
            if (p > 32767)
                break;
            EXPECT_LE(error, std::abs(p / q - exact) + 1e-12) << p << "/" << q;
        }
    }
}

TEST_F(NiffExportTest, ThreeHundredMeasuresOf32TicksKeepTheirStartTimes)
{
    // 300 measures of 32 ticks end at tick 9600, or 75/32, so the starts use many different
    // denominators.
    MakeScore(300, 32);
    const std::string dump = ExportAndDump("long.nif");
    std::set<std::string> starts;
    // The prefix is seven characters long, so the rest is the bare fraction. A set is used, so a
    // start that is written more than once counts once.
    for (const NiffOutChunk& c : NiffOutChunksStarting(dump, "tmsl 1 "))
        starts.insert(c.head.substr(7));
    // Every measure start 0 .. 300 (the end of the piece included) is there
    // as its exact reduced fraction.
    for (int m = 0; m <= 300; ++m)
    {
        std::int16_t n, d;
        NiffTicksToFraction(static_cast<std::uint32_t>(32 * m), &n, &d);
        const std::string fraction = std::to_string(n) + "/" + std::to_string(d);
        EXPECT_TRUE(starts.count(fraction)) << "measure " << m + 1 << " " << fraction;
    }
    EXPECT_TRUE(starts.count("75/32"));
    // The 300 measure starts and the end of the piece, and nothing else: an inexact fraction would
    // show up as an extra entry.
    EXPECT_EQ(starts.size(), 301u);
}

TEST_F(NiffExportTest, GraceNotesBeforeTheFirstBeatStayAtTimeZero)
{
    MakeScore(1);
    // The grace note and the quarter it leads share tick 0, so there is no room before it in the
    // measure. Moving the grace note ahead in time would give a negative slice.
    NoteObject* grace = Note(1, 0, 9, -2);
    grace->grace = 1;
    Note(1, 0, 10, -4);
    Note(1, 1024, 10, -4);
    const std::string dump = ExportAndDump("grace.nif");
    for (const NiffOutChunk& c : NiffOutChunksStarting(dump, "tmsl 2 "))
    {
        SCOPED_TRACE(c.head);
        const std::string fraction = c.head.substr(7);
        // stoi stops at the slash and so reads the numerator; the denominator is read from behind
        // it. Slices in the measure must lie between 0 and 1, the length of the measure.
        const int n = std::stoi(fraction);
        const int d = std::stoi(fraction.substr(fraction.find('/') + 1));
        EXPECT_GE(n, 0);
        EXPECT_LE(static_cast<double>(n) / d, 1.0);
    }
    const auto notes = NiffOutChunksStarting(dump, "note");
    ASSERT_EQ(notes.size(), 3u);
    // The lead of the grace note is kept on the note itself as a negative offset, while its
    // time-slice stays at 0.
    EXPECT_EQ(NiffOutTag(notes[0], 14), "-1/32");
}

// Grace notes come back as grace notes before the note they lead, at the
// ticks they were written from, accented or not, beamed as they were.
TEST_F(NiffExportTest, GraceNotesComeBackBeforeTheirNotes)
{
    // The measure is made longer by the ticks of its three grace notes, so the four quarters still
    // fit after them. The ticks below show the step: 1152 - 1024 = 128.
    MakeScore(2, 4096 + 3 * TimedObject::kGraceTicks);
    Note(1, 0, 10, -4);
    NoteObject* accented = Note(1, 1024, 9, -5);
    accented->grace = accented->graceAccented = 1;
    accented->size = 2;
    Note(1, 1152, 10, -4);
    NoteObject* first = Note(1, 2176, 8, -6);
    NoteObject* second = Note(1, 2304, 8, -5);
    first->grace = second->grace = 1;
    first->size = second->size = 2;
    // The beam joins the two grace notes and leaves out the quarter they lead, and the import has
    // to restore it the same way.
    Beam({first, second});
    Note(1, 2432, 10, -4);
    Note(1, 3456, 10, -2);
    Note(2, 0, 12, -4);
    ASSERT_EQ(Export("graces.nif"), 1);
    ClearMessageBoxTexts();
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    struct Seen
    {
        int tick, position;
        bool grace, accented;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    bool beamed = false;
    for (ScoreObject* o = StaffMeasureAt(imported->document, 1, 1)->FirstInVoice(0); o;
         o = o->next)
        if (o->typeId == ObjectType::Note)
        {
            auto* n = static_cast<NoteObject*>(o);
            seen.push_back({n->tick, n->staffPosition, n->IsGrace(), n->graceAccented != 0});
            // True once a grace note is found whose beam goes on to another grace note.
            beamed = beamed || (n->IsGrace() && n->nextInBeam && n->nextInBeam->IsGrace());
        }
    EXPECT_TRUE(beamed);
    const std::vector<Seen> wanted = {
        {0, -4, false, false},   {1024, -5, true, true},  {1152, -4, false, false},
        {2176, -6, true, false}, {2304, -5, true, false}, {2432, -4, false, false},
        {3456, -2, false, false},
    };
    // What is needed has been copied into "seen", so the score can be closed before the
    // assertions, which could otherwise leave it open.
    CloseViewWindow(imported);
    ASSERT_EQ(seen.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].tick, wanted[i].tick);
        EXPECT_EQ(seen[i].position, wanted[i].position);
        EXPECT_EQ(seen[i].grace, wanted[i].grace);
        EXPECT_EQ(seen[i].accented, wanted[i].accented);
    }
}

// ---- crowded and unfinished ---------------------------------------------------------

TEST_F(NiffExportTest, SeventyObjectsInOneStaffMeasureAreAllWritten)
{
    MakeScore(1);
    Note(1, 0, 12, -4);
    // The ticks run from 69 * 32 = 2208 down to 0, 32 apart, so each sign has its own time and the
    // list is in exactly the reverse of time order.
    for (int i = 0; i < 70; ++i)
        Segno(1, 69 * 32 - i * 32); // listed latest first: the export sorts them
    const std::string dump = ExportAndDump("crowded.nif");
    const auto all = NiffOutChunks(dump);
    int signs = 0;
    std::vector<std::string> times;
    std::string lastSlice;
    for (const NiffOutChunk& c : all)
    {
        // Remembers the latest slice within the measure, which is the time of any sign that
        // follows it.
        if (c.head.rfind("tmsl 2 ", 0) == 0)
            lastSlice = c.head.substr(7);
        if (c.head == "rept 1 0")
        {
            ++signs;
            times.push_back(lastSlice);
        }
    }
    EXPECT_EQ(signs, 70);
    // In time order, each after the time-slice of its own tick.
    for (int i = 0; i < static_cast<int>(times.size()); ++i)
    {
        std::int16_t n, d;
        NiffTicksToFraction(static_cast<std::uint32_t>(32 * i), &n, &d);
        // Because the signs must come out sorted, the one at position i belongs to tick 32 * i.
        EXPECT_EQ(times[i], std::to_string(n) + "/" + std::to_string(d)) << i;
    }
}

TEST_F(NiffExportTest, TwoHundredUnfinishedSlursDoNotCrowdOutLaterLines)
{
    MakeScore(2);
    Note(1, 0, 12, -4);
    Note(2, 0, 12, -4);
    // All the slurs start at the same place and none can end inside the score, so all 200 are open
    // at the same time when the export reaches the end of the system.
    for (int i = 0; i < 200; ++i)
        FreeSlur(1, 0, 500, 0); // ends 500 measures on: never reached
    auto* hairpin = doc_->NewObject<HairpinObject>(doc_);
    hairpin->direction = HairpinObject::kDiminuendo;
    hairpin->positions[0] = {0, 0, 0, 300};
    hairpin->positions[1] = {0, 2048, 900, 240};
    hairpin->positions[2] = {0, 2048, 900, 360};
    Cell(2)->Attach(hairpin);
    const std::string dump = ExportAndDump("slurs.nif");
    // Each starts, announced past the system's end, and is ended there; the
    // rest of it lies past the score and is never written.
    std::vector<NiffOutChunk> starts;
    std::set<std::string> ids;
    std::set<std::string> endedAtSystem;
    for (const NiffOutChunk& s : NiffOutChunksStarting(dump, "slur"))
    {
        // Tag 28 marks a start and announces four chunks: the start, the end at the system's edge,
        // the resumption and the real end. Just the first two can be written here, and the second
        // is known by tag 25.
        if (NiffOutTag(s, 28) != "(none)")
        {
            EXPECT_EQ(NiffOutTag(s, 28), "4");
            starts.push_back(s);
            ids.insert(NiffOutTag(s, 18));
        }
        else
        {
            EXPECT_TRUE(s.HasTag("tag 25"));
            endedAtSystem.insert(NiffOutTag(s, 18));
        }
    }
    EXPECT_EQ(starts.size(), 200u);
    EXPECT_EQ(ids.size(), 200u);
    // The numbers are compared as sets, so every slur that was started must also be ended, and no
    // end may carry a number that was not started.
    EXPECT_EQ(endedAtSystem, ids);
    const auto pins = NiffOutChunksStarting(dump, "hrpn");
    // The hairpin of measure 2 comes after all those open slurs and must still get both of its
    // chunks.
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0].head, "hrpn 1");
    EXPECT_EQ(pins[1].head, "hrpn 0");
    // A second export starts from free slots and writes the same file.
    const std::string first = ReadText(path_);
    ASSERT_EQ(Export("again.nif"), 1);
    // A byte-for-byte comparison. State left over from the first export, such as slur numbers
    // still in use, would change the second file.
    EXPECT_EQ(ReadText(path_), first);
}

TEST_F(NiffExportTest, AnOctaveLineOverASystemBreakAnnouncesTheChunksItWrites)
{
    MakeScore(12);
    for (int m = 1; m <= 12; ++m)
        Note(m, 0, 12, -4);
    // Lay the pages out once to learn where the first system ends.
    ASSERT_EQ(Export("layout.nif"), 1);
    ScoreSystem* system = doc_->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    ASSERT_LT(system->lastMeasure, 12) << "the score needs a second system";
    auto* octave = doc_->NewObject<OctaveLineObject>();
    ASSERT_NE(octave, nullptr);
    octave->bracket.start = {0, 0, 0, -600};
    // The end is counted in measures from measure 1, where the line is attached. If the first
    // system ends with measure 6, an offset of 6 means measure 7, one quarter in.
    octave->bracket.end = {static_cast<std::uint16_t>(system->lastMeasure), 1024, 0, -600};
    Cell(1)->Attach(octave);
    const std::string dump = ExportAndDump("octave.nif");
    const auto lines = NiffOutChunksStarting(dump, "octv");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].head, "octv 1 1 1 \"8va\"");
    // Unlike a slur, the octave line is not split at the break: it has a start and an end, and the
    // number it announces must be that two.
    EXPECT_EQ(NiffOutTag(lines[0], 28), "2");
    EXPECT_EQ(NiffOutTag(lines[1], 18), NiffOutTag(lines[0], 18));
}

TEST_F(NiffExportTest, ASlurOverASystemBreakIsEndedAndResumed)
{
    MakeScore(12);
    for (int m = 1; m <= 12; ++m)
        Note(m, 0, 12, -4);
    ASSERT_EQ(Export("layout.nif"), 1);
    ScoreSystem* system = doc_->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    const int last = system->lastMeasure;
    ASSERT_LT(last, 12);
    // The slur starts at the half of the system's last measure and ends at the first tick of the
    // next measure, so it crosses the break and nothing else.
    FreeSlur(last, 2048, 1, 0); // from the system's last measure to the next one's first
    const std::string dump = ExportAndDump("broken.nif");
    const auto slurs = NiffOutChunksStarting(dump, "slur");
    // Start, end at the system's edge with tag 25, resumption with tag 26, and the real end. All
    // four share one number, so a reader can join them into one slur again.
    ASSERT_EQ(slurs.size(), 4u);
    EXPECT_EQ(NiffOutTag(slurs[0], 28), "4");
    EXPECT_TRUE(slurs[1].HasTag("tag 25"));
    EXPECT_TRUE(slurs[2].HasTag("tag 26"));
    EXPECT_EQ(NiffOutTag(slurs[3], 3), "\"tmsl\"");
    EXPECT_NE(NiffOutTag(slurs[3], 1), "(none)");
    EXPECT_NE(NiffOutTag(slurs[3], 5), "(none)");
    for (const NiffOutChunk& s : slurs)
        EXPECT_EQ(NiffOutTag(s, 18), NiffOutTag(slurs[0], 18));
    // The end of the first system's part is in that system, the rest in the next.
    const std::size_t secondSystem = dump.find("syhd", dump.find("syhd") + 4);
    ASSERT_NE(secondSystem, std::string::npos);
    EXPECT_LT(dump.find("tag 25"), secondSystem);
    EXPECT_GT(dump.find("tag 26"), secondSystem);
}

// ---- fonts -------------------------------------------------------------------------

TEST_F(NiffExportTest, FontDescriptionsForEveryNamedStyleAndAnyStaffSize)
{
    struct Case
    {
        const char* name;
        int styles;
        std::uint16_t userStaffSize;
    };
    // The staff size is stored as decimal digits in hex form, so 0x1500 reads as 15.00. A size of
    // 0 is the edge case where a point size cannot be worked out from it.
    const Case cases[] = {
        {"thirty styles", 30, 0x1500},
        {"staff size 0", 24, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        MakeScore(1);
        doc_->settings.userStaffSizeBcd = c.userStaffSize;
        for (int j = 0; j < c.styles; ++j)
        {
            win::LOGFONTA font{};
            // Each style gets a height of its own, so a description that ends up with the wrong
            // style is noticed by its number as well as by its name.
            font.lfHeight = -256 - j;
            font.lfWeight = 400;
            std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Face%02d", j);
            ASSERT_EQ(SetDocumentFontLogFont(doc_, kQuickFontTable, j, &font), 1);
            std::snprintf(doc_->textStyles[j].name, sizeof doc_->textStyles[j].name, "Style%02d",
                          j);
        }
        // When there is room for one more style, the next one gets a name but no font from this
        // test.
        if (c.styles < ScoreDocument::kTextStyles)
            std::snprintf(doc_->textStyles[c.styles].name, sizeof doc_->textStyles[0].name,
                          "unused");
        const std::string dump =
            ExportAndDump(std::string("fonts") + std::to_string(c.styles) + ".nif");
        const auto fonts = NiffOutChunksStarting(dump, "fntd");
        // There may be more descriptions than styles, but those of the styles must come first and
        // in order, as the loop finds them by index.
        ASSERT_GE(fonts.size(), static_cast<std::size_t>(c.styles));
        for (int j = 0; j < c.styles; ++j)
        {
            SCOPED_TRACE(j);
            char face[16];
            std::snprintf(face, sizeof face, "Face%02d", j);
            EXPECT_EQ(fonts[j].head.rfind(std::string("fntd \"") + face + "\" ", 0), 0u)
                << fonts[j].head;
            EXPECT_EQ(NiffOutTag(fonts[j], 17), std::to_string(-256 - j));
            // Skips the opening, fntd with its space and quote, which is 6 characters, then the
            // face name, then the closing quote and space. The next field is the size.
            std::istringstream fields(fonts[j].head.substr(6 + std::strlen(face) + 2));
            int size = -1;
            fields >> size;
            // Holds for both cases: even with a staff size of 0 the file must give a usable size.
            EXPECT_GT(size, 0);
            if (c.userStaffSize == 0x1500)
            { // 15 spaces an inch: 2 spaces are 9.6 pt
                // The height in units over 128 gives staff spaces, over 15 gives inches, and times
                // 1440 gives twentieths of a point. For j = 0 that is 2 / 15 * 1440 = 192, or 9.6
                // points. Adding 0.5 before the floor rounds to the nearest.
                EXPECT_EQ(size,
                          static_cast<int>(std::floor((256.0 + j) / 128.0 / 15.0 * 1440.0 + 0.5)));
            }
        }
    }
}

// ---- failures -------------------------------------------------------------------------

TEST_F(NiffExportTest, AFailedWriteLeavesNoFileUnderTheName)
{
    MakeScore(4);
    for (int m = 1; m <= 4; ++m)
        Note(m, 0, 12, -4);
    const std::string kept = "an earlier file";
    // "earlier" says whether a file already stands under the name, and "sizeLimit" whether the
    // write is cut off part way.
    struct Case
    {
        const char* name;
        void (*prepare)(const std::string& target);
        bool earlier;
        bool sizeLimit;
    };
    const Case cases[] = {
        {"folder missing", [](const std::string&) {}, false, false},
        {"cannot create",
         [](const std::string& t) { std::filesystem::create_directory(t + ".part"); }, true, false},
        {"file too large", [](const std::string&) {}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = c.earlier ? folder_.File(std::string(c.name) + ".nif")
                                             : folder_.File("missing/score.nif");
        if (c.earlier)
            WriteText(target, kept);
        c.prepare(target);
        ClearMessageBoxTexts();
        if (c.sizeLimit)
            gNiffWriteLimit = 1500; // the disk fills part way through the file
        const int result = ExportNiff(view_, target.c_str());
        // Put back right after the call, so that a failing check below cannot leave the limit in
        // force for later exports.
        gNiffWriteLimit = UINT64_MAX;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::string(LastMessageBoxText()),
                  "Error occurred while creating file:\n" + target);
        // A failed export must leave an earlier file as it was, and where there was none it must
        // not leave anything under the name.
        if (c.earlier)
            EXPECT_EQ(ReadText(target), kept);
        else
            EXPECT_FALSE(std::filesystem::exists(target));
        // Asks for a regular file because the folder made by the second case still stands under
        // that name.
        EXPECT_FALSE(std::filesystem::is_regular_file(target + ".part"));
    }
    // And a write that can go through replaces the earlier file whole.
    const std::string target = folder_.File("file too large.nif");
    ASSERT_EQ(ExportNiff(view_, target.c_str()), 1);
    EXPECT_EQ(ReadText(target).substr(0, 4), "RIFX");
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

// ---- the sample, File Export and the tools ---------------------------------------------

TEST(NiffExportTool, TheSampleExportsThroughVldump)
{
    TempFolder folder;
    const std::string out = folder.File("p.nif");
    const CommandResult result =
        RunCommand(Vldump() + " export " + Quote(velmora::test::SampleCopy()) + " " + Quote(out));
    ASSERT_EQ(result.status, 0);
    const CommandResult dump = RunCommand(Vldump() + " niff " + Quote(out));
    ASSERT_EQ(dump.status, 0);
    const std::vector<NiffOutChunk> chunks = NiffOutChunks(dump.out);
    auto count = [&](const std::string& prefix)
    {
        return std::count_if(chunks.begin(), chunks.end(),
                             [&](const NiffOutChunk& c) { return c.head.rfind(prefix, 0) == 0; });
    };
    EXPECT_GT(count("pghd"), 0);
    EXPECT_GT(count("syhd"), 0);
    // The sample has at least two staves, so there are at least twice as many staff headers as
    // systems. Each staff in turn has at least one clef.
    EXPECT_GE(count("sthd"), 2 * count("syhd"));
    EXPECT_GE(count("clef"), count("sthd"));
    EXPECT_GT(count("keys 2"), 0); // D major
    EXPECT_GE(count("slur"), 2);   // start and end
    EXPECT_GE(count("tie "), 2);
    // The percussion staff has no key signature.
    EXPECT_GT(count("keys 0"), 0);
    // The two counts together make up all key chunks, so no third key may appear.
    EXPECT_EQ(count("keys"), count("keys 2") + count("keys 0"));
    EXPECT_NE(dump.out.find("INAM \"Prelude in D\""), std::string::npos);
}

// ---- the round trip ----------------------------------------------------------------------

// An octave line, repeat ending or pedal line as the summary shows it:
// where its ends are, its kind, passes or style; empty for other objects.
std::string NiffLineSummary(ScoreObject* a)
{
    std::ostringstream out;
    auto ends = [&](const BracketLine& b)
    {
        // The start is given without a measure, since it lies in the measure that owns the line.
        // The end shows its measure offset before the colon, so "1024,0,700-1:2048,40,700" runs
        // from tick 1024 to tick 2048 of the next measure.
        out << " " << b.start.tick << "," << b.start.dx << "," << b.start.dy << "-" << b.end.word0
            << ":" << b.end.tick << "," << b.end.dx << "," << b.end.dy << " style "
            << int(b.style);
    };
    if (a->typeId == ObjectType::OctaveLine)
    {
        auto* octave = static_cast<OctaveLineObject*>(a);
        out << " octave " << octave->Kind() << " glyph " << octave->glyph;
        ends(octave->bracket);
    }
    else if (a->typeId == ObjectType::RepeatEnding)
    {
        auto* ending = static_cast<RepeatEndingObject*>(a);
        out << " ending " << int(ending->passes[0]) << int(ending->passes[1])
            << int(ending->passes[2]) << int(ending->passes[3]) << " hooks "
            << (ending->bracket.startHook != 0) << (ending->bracket.endHook != 0);
        ends(ending->bracket);
    }
    else if (a->typeId == ObjectType::Wickette)
    {
        auto* pedal = static_cast<WicketteObject*>(a);
        out << " pedal hook " << pedal->bracket.startHook;
        ends(pedal->bracket);
    }
    return out.str();
}

// What the import must give back: per staff and measure the clef, key and
// time signature, the notes and rests of each voice with their ticks,
// values, positions and ties, the slurs on notes and measures, the other
// marks of the measure with their times, and the texts of each page.
// Measures past the given count are left out.
//
// NIFF places a mark by the time-slice it stands in, so a mark on a note
// may come back on the note's measure at the note's time: marks are
// compared by measure and time, not by owner. A text block of several lines
// is written as one text per line. Not compared, as the export does not
// write them: lines, boxes, ellipses and pictures.
constexpr std::uint32_t kNotCompared[] = {ObjectType::Line, ObjectType::Ellipse, ObjectType::Box,
                                          ObjectType::Picture};

// Adds one text for the object, or one for each line of a text block. A tick below 0 stands for an
// object on a page, which has no time, and leaves out the "@" part.
void NiffOutDescribe(ScoreObject* a, int tick, std::vector<std::string>* out)
{
    if (std::find(std::begin(kNotCompared), std::end(kNotCompared), a->typeId) !=
        std::end(kNotCompared))
        return;
    const std::string at = tick >= 0 ? "@" + std::to_string(tick) : std::string();
    if (a->typeId == ObjectType::Text)
    {
        auto* text = static_cast<TextBearingObject*>(a);
        std::istringstream lines(text->text ? text->text : "");
        std::string line;
        while (std::getline(lines, line))
        {
            // Drops the carriage return that stays when a line ends with both characters, so both
            // kinds of line ending compare equal.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out->push_back("\"" + line + "\"" + at);
        }
        return;
    }
    if (a->typeId == ObjectType::TextLine)
    {
        auto* text = static_cast<TextBearingObject*>(a);
        // A text line without a text of its own is a symbol and is described by its glyph.
        // Otherwise its text is given, with the number of its enclosure if it has one.
        if (!(text->flags & TextBearingObject::kOwnsText))
            out->push_back("symbol " + std::to_string(a->GlyphChar()) + at);
        else if (const int box = static_cast<TextLineObject*>(a)->Enclosure())
            out->push_back("\"" + std::string(text->text ? text->text : "") + "\" in " +
                           std::to_string(box) + at);
        else
            out->push_back("\"" + std::string(text->text ? text->text : "") + "\"" + at);
        return;
    }
    if (a->typeId == ObjectType::ChordSymbol)
    {
        // The chord itself, not only that there is one.
        auto* chord = static_cast<ChordSymbolObject*>(a);
        std::ostringstream line;
        line << "chord " << int(chord->rootLetter) << "." << int(chord->rootAccidental)
             << " type " << int(chord->chordType) << " bass " << int(chord->bassLetter) << "."
             << int(chord->bassAccidental) << at;
        out->push_back(line.str());
        return;
    }
    // For the remaining kinds the type number and the time are enough; their content is not
    // compared.
    out->push_back("type " + std::to_string(a->typeId) + at);
}

// Gives one line for each staff and measure, staff by staff, then one for each text on a page. A
// measure count of 0 means all the measures of the document.
std::vector<std::string> NiffOutSummary(ScoreDocument* doc, int measures = 0)
{
    if (measures <= 0)
        measures = doc->measureCount;
    std::vector<std::string> out;
    for (int s = 1; s <= doc->staffCount; ++s)
        for (int m = 1; m <= measures; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(doc, s, m);
            if (!cell)
                continue;
            std::ostringstream line;
            line << s << ":" << m << " clef " << cell->Clef() << " key " << cell->Key() << " time "
                 << int(cell->beats) << "/" << int(cell->beatShift);
            // The column stands for itself and its extra measures, so extraMeasures of 2 reads as
            // a rest of 3 measures.
            if (const MeasureColumn* column = ColumnAt(doc, m); column && column->extraMeasures)
                line << " rest of " << 1 + column->extraMeasures << " measures";
            std::vector<std::string> marks;
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                {
                    if (!IsNoteOrRest(o))
                        continue;
                    auto* t = static_cast<TimedObject*>(o);
                    // A dotted half note at tick 0 and position -3 that ends a tie reads
                    // "n0/11.1@-3^". A tie that starts is shown by "~".
                    line << " | " << (o->typeId == ObjectType::Rest ? "r" : "n") << t->tick << "/"
                         << int(t->durationCode) << "." << int(t->dots);
                    if (o->typeId == ObjectType::Note)
                        line << "@" << int(t->staffPosition) << (t->tieStarts ? "~" : "")
                             << (t->tieEnds ? "^" : "");
                    // A note without marks has either no list or the shared placeholder, which
                    // must not be walked. In a real list the head is skipped, and the marks begin
                    // at its next.
                    for (ScoreObject* a = t->attached && t->attached != kPlaceholderList
                                              ? t->attached->next
                                              : nullptr;
                         a; a = a->next)
                    {
                        // A slur is written into the line right after its note, so the summary
                        // shows which note owns it. Ties are left out because the flags above show
                        // them; accidentals and accents are not compared.
                        if (a->typeId == ObjectType::Slur)
                            line << " slur";
                        else if (a->typeId != ObjectType::Tie &&
                                 a->typeId != ObjectType::Accidental &&
                                 a->typeId != ObjectType::Accent)
                            NiffOutDescribe(a, t->tick, &marks);
                    }
                }
            for (ScoreObject* a = cell->FirstAttached(); a; a = a->next)
            {
                if (a->typeId == ObjectType::Slur)
                    line << " slur";
                else if (a->typeId == ObjectType::OctaveLine ||
                         a->typeId == ObjectType::RepeatEnding ||
                         a->typeId == ObjectType::Wickette)
                    line << NiffLineSummary(a);
                else
                    NiffOutDescribe(a, a->Tick(), &marks);
            }
            // Marks from notes and from the measure are gathered and sorted together, so neither
            // their owner nor the order of the list affects the comparison.
            std::sort(marks.begin(), marks.end());
            for (const std::string& mark : marks)
                line << " " << mark;
            out.push_back(line.str());
        }
    int p = 1;
    for (ScorePage* page = &doc->firstPage; page; page = static_cast<ScorePage*>(page->next), ++p)
    {
        std::vector<std::string> texts;
        // A tick of -1 makes the texts of a page come out without a time.
        for (ScoreObject* a = page->FirstAttached(); a; a = a->next)
            NiffOutDescribe(a, -1, &texts);
        std::sort(texts.begin(), texts.end());
        for (const std::string& text : texts)
            out.push_back("page " + std::to_string(p) + ": " + text);
    }
    return out;
}

TEST_F(NiffExportTest, WhatTheExportWritesTheImportReadsBack)
{
    // Every case is judged by the same summary, so "build" alone tells them apart.
    struct Case
    {
        const char* name;
        void (*build)(NiffExportTest*);
    };
    const Case cases[] = {
        {"every kind",
         [](NiffExportTest* t)
         {
             t->MakeScore(3);
             for (int m = 1; m <= 3; ++m)
             {
                 StaffMeasure* cell = t->Cell(m);
                 // Bass clef and two flats from measure 2, 3/4 throughout.
                 cell->clefKey =
                     static_cast<std::uint16_t>(m == 1 ? 0 : (5 << StaffMeasure::kKeyShift) | 3);
                 // The beat's length is a power of two in ticks: 1 << 10 is 1024, a quarter. Three
                 // of them give the 3072 ticks set as the length.
                 cell->beats = 3;
                 cell->beatShift = 10;
                 MasterColumnOf(t->doc_, m)->length = 3072;
                 MasterColumnOf(t->doc_, m)->playingLength = 3072;
             }
             t->Note(1, 0, 10, -4);
             t->Timed<RestObject>(1, 1024, 10, -4);
             t->Note(1, 2048, 10, -2);
             t->Note(2, 0, 11, -2);
             // A tie as the editor makes it, its object on the first note;
             // the program ties only notes under the same clef.
             NoteObject* tied = t->Note(2, 2048, 10, -3);
             NoteObject* end = t->Note(3, 0, 11, -3);
             end->dots = 1;
             // The tie object hangs on the first note, while the flags set on both notes are what
             // the summary reads.
             TieObject* tie = TieObject::ConstructNew(t->view_, tied, end, 0, 0);
             ASSERT_NE(tie, nullptr);
             ASSERT_EQ(InsertUniqueMark(tied, t->doc_, tie), 1);
             tied->tieStarts = 1;
             end->tieEnds = 1;
             // Runs from the start of measure 1 to the start of measure 2 and belongs to the
             // measure, so the summary shows it after the notes.
             t->FreeSlur(1, 0, 1, 0);
             TextLineObject* text = TextLineObject::ConstructWithText(t->view_, "dolce");
             ASSERT_NE(text, nullptr);
             t->Cell(2)->Attach(text);
         }},
        {"slurs between notes, an empty measure and a multi-measure rest",
         [](NiffExportTest* t)
         {
             t->MakeScore(4);
             NoteObject* a = t->Note(1, 0, 10, -4);
             NoteObject* b = t->Note(1, 1024, 10, -5);
             NoteObject* c = t->Note(1, 2048, 10, -6);
             t->Timed<RestObject>(1, 3072, 10, -4);
             NoteObject* d = t->Note(2, 0, 12, -4);
             // One slur ends where the next begins; the last crosses the
             // barline.
             ASSERT_NE(InsertSlurBetween(t->view_, a, b), nullptr);
             ASSERT_NE(InsertSlurBetween(t->view_, b, c), nullptr);
             ASSERT_NE(InsertSlurBetween(t->view_, c, d), nullptr);
             // Measure 3 stays empty; measure 4 stands for three.
             MasterColumnOf(t->doc_, 4)->extraMeasures = 2;
         }},
        {"lines",
         [](NiffExportTest* t)
         {
             t->MakeScore(3);
             for (int m = 1; m <= 3; ++m)
                 for (int beat = 0; beat < 4; ++beat)
                     t->Note(m, beat * 1024, 10, -4);
             // An octave below over measures 1 and 2, solid.
             auto* octave = t->doc_->NewObject<OctaveLineObject>();
             ASSERT_NE(octave, nullptr);
             octave->SetKind(OctaveLineObject::kOctaveBelow);
             octave->glyph = OctaveLineObject::kGlyph8vb;
             octave->bracket.start = {0, 1024, 0, 700};
             // The offset of 1 counts from measure 1, where the line is attached, so it ends at
             // the half of measure 2.
             octave->bracket.end = {1, 2048, 40, 700};
             octave->bracket.endHook = -256;
             t->Cell(1)->Attach(octave);
             // The second ending of the last two measures.
             auto* ending = t->doc_->NewObject<RepeatEndingObject>();
             ASSERT_NE(ending, nullptr);
             ending->passes[0] = 2;
             ending->glyph = '2';
             ending->bracket.start = {0, 0, 0, -900};
             // This one is attached to measure 2, so the same offset of 1 puts its end in measure
             // 3.
             ending->bracket.end = {1, 3072, 0, -900};
             ending->bracket.startHook = 256;
             t->Cell(2)->Attach(ending);
             // A pedal line from its hook's end, measure 1 to measure 3.
             auto* pedal = t->doc_->NewObject<WicketteObject>();
             ASSERT_NE(pedal, nullptr);
             pedal->bracket.style = 128;
             pedal->bracket.start = {0, 0, 0, 1200};
             // Two measures after measure 1, so the pedal line ends at the second quarter of
             // measure 3.
             pedal->bracket.end = {2, 1024, 30, 1200};
             pedal->bracket.startHook = pedal->bracket.endHook = 256;
             t->Cell(1)->Attach(pedal);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        c.build(this);
        // An assertion that fails inside a build function ends that function alone, so the score
        // is checked again here.
        ASSERT_NE(view_, nullptr);
        // Taken before the export, so a change that the export made to the open score could not
        // hide a difference.
        const std::vector<std::string> before = NiffOutSummary(doc_);
        ASSERT_EQ(Export("trip.nif"), 1);
        Dump(path_); // the codec reads it whole
        ClearMessageBoxTexts();
        ScoreView* imported = ImportFileByExtension(path_.c_str());
        ASSERT_NE(imported, nullptr) << LastMessageBoxText();
        const std::vector<std::string> after = NiffOutSummary(imported->document);
        // The summaries are plain texts and outlive the score, so it is closed before the
        // assertion that may end the test.
        CloseViewWindow(imported);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i], before[i]);
    }
}

// The staff size and the staves hidden in a system come back: a small
// staff as its size against the tallest, a hidden staff in the system that
// holds the same measures.
TEST_F(NiffExportTest, SmallAndHiddenStavesComeBack)
{
    MakeScore(12, 4096, 2);
    for (int m = 1; m <= 12; ++m)
    {
        Note(m, 0, 12, -4);
        Timed<NoteObject>(m, 0, 12, -2, 0, 2);
    }
    doc_->StaffAt(2)->sizePercent = 75;
    // Lay the pages out once to find the first system.
    ASSERT_EQ(Export("layout.nif"), 1);
    ScoreSystem* first = doc_->firstPage.firstSystem;
    ASSERT_NE(first, nullptr);
    ASSERT_LT(first->lastMeasure, 12) << "the score needs a second system";
    // The staff is hidden after the first export, when the systems are laid out, and so the second
    // export is the one that carries it.
    ASSERT_EQ(HideStaffInSystem(first, doc_, 2), 1);
    ASSERT_EQ(Export("trip.nif"), 1);
    ClearMessageBoxTexts();
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    ScoreDocument* doc = imported->document;
    // Staff 1 was not given a size and must come back as 0, the unset value, while staff 2 keeps
    // its 75 percent.
    EXPECT_EQ(doc->StaffAt(1)->sizePercent, 0);
    EXPECT_EQ(doc->StaffAt(2)->sizePercent, 75);
    // The staff size in spaces an inch, from the tallest staff.
    EXPECT_EQ(doc->settings.staffSizeCode, kUserStaffSizeCode);
    EXPECT_NEAR(doc->staffScale, doc_->staffScale, 1.0);
    int systems = 0;
    for (ScorePage* page = &doc->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            SCOPED_TRACE(testing::Message() << "measures " << system->firstMeasure << " to "
                                            << system->lastMeasure);
            EXPECT_FALSE(system->IsStaffHidden(1));
            // Hidden in the system that starts with measure 1 and shown in the others. Staff 1
            // must be visible throughout.
            EXPECT_EQ(system->IsStaffHidden(2), system->firstMeasure == 1);
            ++systems;
        }
    // At least two systems are needed, or the case of a staff that is shown again would not have
    // been tested.
    EXPECT_GE(systems, 2);
    CloseViewWindow(imported);
}

// The INFO list's title and author become the score's title texts, once:
// a score whose own title text comes back keeps just that one.
TEST_F(NiffExportTest, TheTitleComesBackOnce)
{
    MakeScore(2);
    TextLineObject* title = TextLineObject::ConstructWithText(view_, "Prelude in D");
    ASSERT_NE(title, nullptr);
    // Font slot 12 is what makes this line count as the title, and the loop further down counts
    // the lines that have it.
    title->fontSlot = 12;
    Cell(1)->Attach(title);
    ScoreTitles titles;
    CollectScoreTitles(view_, &titles);
    // Makes sure that the score has a title to begin with; otherwise the test could pass without
    // one reaching the file.
    ASSERT_STREQ(titles.title, "Prelude in D");
    ASSERT_EQ(Export("titled.nif"), 1);
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    int lines = 0;
    // The title may come back on the first page or in measure 1 of some staff, so both places go
    // into the same total. One that came back in both would give 2.
    auto count = [&](ScoreObject* first)
    {
        for (ScoreObject* o = first; o; o = o->next)
            if (o->typeId == ObjectType::TextLine &&
                static_cast<TextLineObject*>(o)->fontSlot == 12)
                ++lines;
    };
    count(imported->document->firstPage.FirstAttached());
    for (int st = 1; st <= imported->document->staffCount; ++st)
        if (StaffMeasure* cell = StaffMeasureAt(imported->document, st, 1))
            count(cell->AttachedField() ? cell->AttachedField()->First() : nullptr);
    CollectScoreTitles(imported, &titles);
    CloseViewWindow(imported);
    // The count catches a second title line, and the text after it catches a wrong one.
    EXPECT_EQ(lines, 1);
    EXPECT_STREQ(titles.title, "Prelude in D");
}

// The sample through the export and the import: what the summary above
// holds comes back measure by measure.
TEST_F(NiffExportTest, TheSampleComesBackAsItWasExported)
{
    view_ = OpenFileByName(velmora::test::SampleCopy());
    ASSERT_NE(view_, nullptr);
    doc_ = view_->document;
    const std::vector<std::string> before = NiffOutSummary(doc_);
    ASSERT_EQ(Export("trip.nif"), 1);
    ClearMessageBoxTexts();
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    ScoreDocument* back = imported->document;
    // Limited to the measures of the sample, because the imported score may have more. Those are
    // checked on their own below.
    const std::vector<std::string> after = NiffOutSummary(back, doc_->measureCount);
    // Its pages and systems hold the measures the sample's do.
    const auto runs = [](ScoreDocument* document)
    {
        // Lists the systems in the same form as MeasuresOfSystems, so equal lists mean equal
        // system and page breaks.
        std::vector<std::string> out;
        int page = 0;
        for (ScorePage* p = &document->firstPage; p; p = NextPage(p), ++page)
            for (ScoreSystem* s = p->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
                out.push_back("page " + std::to_string(page) + ": " +
                              std::to_string(s->firstMeasure) + "-" +
                              std::to_string(s->lastMeasure));
        return out;
    };
    EXPECT_EQ(runs(back), runs(doc_));
    // Measures past the sample's own, should the file hold any, hold nothing.
    EXPECT_GE(back->measureCount, doc_->measureCount);
    // Every staff of an additional measure has to be empty, with no notes and nothing attached.
    for (int m = doc_->measureCount + 1; m <= back->measureCount; ++m)
        for (int s = 1; s <= back->staffCount; ++s)
        {
            SCOPED_TRACE(std::to_string(s) + ":" + std::to_string(m));
            StaffMeasure* cell = StaffMeasureAt(back, s, m);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(StaffMeasureIsEmpty(cell), 1);
            EXPECT_EQ(cell->FirstAttached(), nullptr);
        }
    CloseViewWindow(imported);
    EXPECT_EQ(after.size(), before.size());
    // Runs over the longer of the two lists and puts "-" where one has ended, so a missing or
    // additional line is shown with its content and not just as a difference in size.
    for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i)
        EXPECT_EQ(i < after.size() ? after[i] : "-", i < before.size() ? before[i] : "-");
}

// A word sung over notes keeps its syllables apart through the round trip,
// and a staff label with a short name comes back as that label, so that
// the systems keep their measures: in the sample ("mer-", "ry", "spring")
// and in a small score with close notes under a named staff.
TEST_F(NiffExportTest, LyricSyllablesKeepTheirSpacingThroughTheRoundTrip)
{
    // The same checks run on the sample and on a score built for close spacing. Each round closes
    // its view, so the next can fill view_ again.
    for (const bool sample : {true, false})
    {
        SCOPED_TRACE(sample ? "sample" : "close notes");
        if (sample)
        {
            view_ = OpenFileByName(velmora::test::SampleCopy());
            ASSERT_NE(view_, nullptr);
            doc_ = view_->document;
        }
        else
        {
            MakeScore(4);
            // In a label one backslash parts the full name from the short one; it is doubled here
            // because of the C++ string.
            SetImportedStaffName(view_, 1, "Violin I\\Vln. I");
            const char* words[] = {"Har-", "mo-", "ni-", "ous-", "ly", "sing-", "ing", "spring"};
            for (int i = 0; i < 8; ++i)
            {
                // Eight notes, four to a measure: i / 4 picks the measure and i % 4 the beat, so
                // the fifth word, "ly", falls on the start of measure 2. The heights go round
                // through -4, -3 and -2.
                NoteObject* note = Note(1 + i / 4, (i % 4) * 1024, 10, -4 + i % 3);
                ASSERT_NE(note, nullptr);
                auto* lyric = static_cast<LyricObject*>(doc_->CreateObject(ObjectType::Lyric));
                ASSERT_NE(lyric, nullptr);
                ASSERT_GT(lyric->SetText(doc_, words[i]), 0);
                ASSERT_EQ(InsertUniqueMark(note, doc_, lyric), 1);
            }
        }
        const std::string label = doc_->StaffAt(1)->nameLabel.text;
        // The test needs a label with a short name, in the sample as well, so it stops here if
        // there is none.
        ASSERT_NE(label.find('\\'), std::string::npos);
        const std::vector<std::pair<std::string, int>> before = SyllableGaps(view_);
        // With no gaps at all the comparison loop would have nothing to check.
        ASSERT_FALSE(before.empty());
        const std::vector<std::string> systems = MeasuresOfSystems(doc_);
        ASSERT_EQ(Export(sample ? "gaps.nif" : "close.nif"), 1);
        ClearMessageBoxTexts();
        ScoreView* imported = ImportFileByExtension(path_.c_str());
        ASSERT_NE(imported, nullptr) << LastMessageBoxText();
        ScoreDocument* back = imported->document;
        ASSERT_NE(back->StaffAt(1)->nameLabel.text, nullptr);
        EXPECT_EQ(back->StaffAt(1)->nameLabel.text, label);
        EXPECT_EQ(MeasuresOfSystems(back), systems);
        const std::vector<std::pair<std::string, int>> after = SyllableGaps(imported);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
        {
            SCOPED_TRACE(before[i].first + " " + std::to_string(before[i].second));
            EXPECT_EQ(after[i].first, before[i].first);
            // Apart by the original's room, or by at least a quarter of a
            // staff space (run together, "ry" and "spring" were 12 apart).
            EXPECT_GE(after[i].second, std::min(before[i].second, 32));
        }
        CloseViewWindow(imported);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// The file names a part by the staff's display name, "Name (Short)" for a
// label with a short name; the import reads that back as the label, and
// any other name as it is.
TEST_F(NiffExportTest, StaffLabelsComeBackWithTheirShortNames)
{
    struct Case
    {
        const char* label;
        const char* back;
    };
    // A last part in brackets becomes the short name if a name stands before it and nothing after
    // it. "Horn (F)" with a short name is written with two pairs of brackets, and the last pair is
    // the one taken. "Viola (solo) 2" goes on after its brackets and "(Tacet)" has no name before
    // them, so both stay whole.
    const Case cases[] = {
        {"Violin I\\Vln. I", "Violin I\\Vln. I"},
        {"Horn (F)\\Hn.", "Horn (F)\\Hn."},
        {"Cello", "Cello"},
        {"Viola (solo) 2", "Viola (solo) 2"},
        {"(Tacet)", "(Tacet)"},
        // The file cannot tell this label from "Oboe\solo".
        {"Oboe (solo)", "Oboe\\solo"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MakeScore(1);
        SetImportedStaffName(view_, 1, c.label);
        ASSERT_EQ(Export("label.nif"), 1);
        ClearMessageBoxTexts();
        ScoreView* imported = ImportFileByExtension(path_.c_str());
        ASSERT_NE(imported, nullptr) << LastMessageBoxText();
        const char* back = imported->document->StaffAt(1)->nameLabel.text;
        // A label that is missing is compared as an empty text, so the check never gets a null
        // pointer.
        EXPECT_STREQ(back ? back : "", c.back);
        CloseViewWindow(imported);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// What a staff, a coda sign and a hyphenated lyric are comes back as it was:
// a staff without a name stays without one (its instrument's name is only
// shown), the sign keeps its font and place, the syllables their texts and
// places beside their notes.
TEST_F(NiffExportTest, NamesCodaSignsAndLyricsComeBackAsTheyWere)
{
    MakeScore(2, 4096, 2);
    SetImportedStaffName(view_, 1, "Violin");
    ASSERT_NE(doc_->StaffAt(1)->nameLabel.text, nullptr);
    // The second staff must have no label before the export, or the check on it below would prove
    // nothing.
    ASSERT_EQ(doc_->StaffAt(2)->nameLabel.text, nullptr);
    NoteObject* first = Note(1, 0, 10, -4);
    NoteObject* second = Note(1, 1024, 10, -5);
    Note(2, 0, 12, -4);
    struct Syllable
    {
        NoteObject* note;
        const char* text;
        std::int16_t dx;
    };
    // The second syllable is moved 40 units to the side, so the import has to bring back an offset
    // as well as the plain position.
    for (const Syllable& s : {Syllable{first, "mer-", 0}, Syllable{second, "ry", 40}})
    {
        auto* lyric = static_cast<LyricObject*>(doc_->CreateObject(ObjectType::Lyric));
        ASSERT_NE(lyric, nullptr);
        lyric->anchor.dx = s.dx;
        ASSERT_GT(lyric->SetText(doc_, s.text), 0);
        ASSERT_EQ(InsertUniqueMark(s.note, doc_, lyric), 1);
    }
    // A coda sign in a music font twice the usual size, well above the staff.
    win::LOGFONTA font{};
    font.lfHeight = -1024;
    // 2 is the Windows character set for symbol fonts. It is compared after the import together
    // with the height and the face name.
    font.lfCharSet = 2;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Tremola");
    TextLineObject* coda = TextLineObject::ConstructEmpty(doc_);
    ASSERT_NE(coda, nullptr);
    // The sign has no text of its own, and the kWinFont flag says that its slot counts in the
    // table of Windows fonts. The flag and the slot belong together: the same number in the other
    // table is another font.
    coda->flags = static_cast<std::uint16_t>((coda->flags & ~TextBearingObject::kOwnsText) |
                                             TextBearingObject::kWinFont | 0x0010);
    coda->fontSlot = static_cast<std::uint8_t>(AddDocumentFont(doc_, &font, 0, 0));
    coda->glyph = 226;
    coda->SetFormat(5);
    coda->anchor = {0, 2048, 100, -1400};
    Cell(2)->Attach(coda);

    ASSERT_EQ(Export("names.nif"), 1);
    ClearMessageBoxTexts();
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    ScoreDocument* back = imported->document;
    ASSERT_GE(back->staffCount, 2);
    ASSERT_NE(back->StaffAt(1)->nameLabel.text, nullptr);
    EXPECT_STREQ(back->StaffAt(1)->nameLabel.text, "Violin");
    const char* unnamed = back->StaffAt(2)->nameLabel.text;
    // A null label and an empty one both count as having no name.
    EXPECT_TRUE(!unnamed || !unnamed[0]) << unnamed;

    std::vector<std::pair<std::string, int>> syllables;
    // Walks the notes of measure 1 in order, so the syllables are compared in the order in which
    // they are sung.
    for (ScoreObject* n = StaffMeasureAt(back, 1, 1)->FirstInVoice(0); n; n = n->next)
        for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
            if (a->typeId == ObjectType::Lyric)
                syllables.emplace_back(static_cast<LyricObject*>(a)->text,
                                       static_cast<LyricObject*>(a)->anchor.dx);
    const std::vector<std::pair<std::string, int>> expected = {{"mer-", 0}, {"ry", 40}};
    EXPECT_EQ(syllables, expected);

    const TextLineObject* sign = nullptr;
    for (ScoreObject* o = StaffMeasureAt(back, 1, 2)->FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::TextLine)
            sign = static_cast<const TextLineObject*>(o);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->glyph, 226);
    EXPECT_EQ(sign->Format(), 5);

    // The table is chosen by the flag of the imported sign, which may be in another table than the
    // original. What has to agree is the font found there, not the slot number.
    const win::LOGFONTA* backFont = DocumentFontLogFont(
        back, (sign->flags & TextBearingObject::kWinFont) ? kWinFontTable : kQuickFontTable,
        sign->fontSlot);
    ASSERT_NE(backFont, nullptr);
    EXPECT_EQ(backFont->lfHeight, font.lfHeight);
    EXPECT_EQ(backFont->lfCharSet, font.lfCharSet);
    EXPECT_STREQ(backFont->lfFaceName, font.lfFaceName);
    EXPECT_EQ(sign->anchor.tick, coda->anchor.tick);
    // The tick must be exact, while the offsets may be off by 2 units, which leaves room for
    // rounding on the way through the file.
    EXPECT_NEAR(sign->anchor.dx, coda->anchor.dx, 2);
    EXPECT_NEAR(sign->anchor.dy, coda->anchor.dy, 2);
    CloseViewWindow(imported);
}

// A chord symbol's text names its root, accidental, type and bass in the
// current chord set, and the import reads each of the sixteen types back,
// but for "(add2)", which it reads as the ninth.
TEST_F(NiffExportTest, ChordSymbolTextsReadBackAsTheChord)
{
    struct Case
    {
        int root, rootAccidental, type, bass, bassAccidental;
        const char* text;
    };
    // The bass is named after a slash when it differs from the root: root A with bass A gives "A",
    // and D minor seventh with bass F gives "Dm7/F". "@" stands for a flat, so "B@7" is B flat
    // with a seventh.
    const Case cases[] = {
        {5, 0, 0, 5, 0, "A"},          {5, 0, 5, 5, 0, "Am7"},
        {1, 0, 5, 3, 0, "Dm7/F"},      {3, 1, 1, 3, 1, "F#m"},
        {6, 2, 3, 6, 2, "B@7"},        {0, 0, 4, 4, 0, "Cmaj7/G"},
        {4, 0, 6, 4, 0, "Gdim7"},      {2, 2, 2, 2, 2, "E@+5"},
        {0, 0, 7, 0, 0, "C7+5"},       {1, 0, 8, 1, 0, "D6"},
        {4, 0, 9, 6, 0, "G9/B"},       {5, 0, 10, 5, 0, "A(sus4)"},
        {3, 0, 11, 3, 0, "F7(sus 4)"}, {2, 0, 12, 2, 1, "Em6/E#"},
        {0, 0, 13, 0, 0, "C(add2)"},   {6, 0, 14, 3, 2, "Bm7-5/F@"},
        {1, 1, 15, 1, 1, "D#9-5"},
    };
    MakeScore(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto* chord = doc_->NewObject<ChordSymbolObject>(doc_);
        ASSERT_NE(chord, nullptr);
        chord->rootLetter = static_cast<std::uint8_t>(c.root);
        chord->rootAccidental = static_cast<std::uint8_t>(c.rootAccidental);
        chord->chordType = static_cast<std::uint8_t>(c.type);
        chord->bassLetter = static_cast<std::uint8_t>(c.bass);
        chord->bassAccidental = static_cast<std::uint8_t>(c.bassAccidental);
        char text[128];
        // The text is made from the chord set of the document, and the parser below gets nothing
        // but that text.
        ChordSymbolText(doc_, chord, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        NiffChordSymbol back;
        ASSERT_TRUE(ParseNiffChordSymbol(text, &back));
        EXPECT_EQ(back.root, c.root);
        EXPECT_EQ(back.rootAccidental, c.rootAccidental);
        // Type 13 is the one exception, expected back as type 9. A text without a slash must give
        // a bass equal to the root.
        EXPECT_EQ(back.type, c.type == 13 ? 9 : c.type);
        EXPECT_EQ(back.bass, c.bass);
        EXPECT_EQ(back.bassAccidental, c.bassAccidental);
    }
}

// A mark of the given type, on a note or in the measure, with the staff it
// stands in.
struct NiffPlacedMark
{
    int staff = 0;
    int measure = 0;
    // Belongs to the document that was searched and is valid as long as that document stays open.
    TextBearingObject* object = nullptr;
};

// Looks at the measure's own list and then at the marks on the notes and rests of every voice,
// because a mark that was written from a note may come back on the measure.
std::vector<NiffPlacedMark> NiffMarksOfType(ScoreDocument* doc, std::uint32_t type)
{
    std::vector<NiffPlacedMark> out;
    for (int s = 1; s <= doc->staffCount; ++s)
        for (int m = 1; m <= doc->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(doc, s, m);
            if (!cell)
                continue;
            auto take = [&](ScoreObject* first)
            {
                for (ScoreObject* a = first; a; a = a->next)
                    if (a->typeId == type)
                        out.push_back({s, m, static_cast<TextBearingObject*>(a)});
            };
            take(cell->FirstAttached());
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                    if (IsNoteOrRest(o))
                    {
                        auto* t = static_cast<TimedObject*>(o);
                        // Notes without marks hold null or the shared placeholder; the real marks
                        // begin after the list's head.
                        if (t->attached && t->attached != kPlaceholderList)
                            take(t->attached->next);
                    }
        }
    return out;
}

// Chord symbols over either staff of two and pedal marks under the lower
// one come back in the staff and measure they were in, at the place they
// were drawn: the same height from the same line, the same offset from
// their time.
TEST_F(NiffExportTest, ChordSymbolsAndPedalMarksKeepTheirStaffAndHeight)
{
    struct Mark
    {
        std::uint32_t type;
        int staff;
        int measure;
        int tick;
        int dx;      // from the time's x
        int dy;      // from the staff's top line
        int variant; // chord root or pedal variant
    };
    // The marks use different staves, measures, times and offsets to both sides, so a mark that
    // lands in the wrong staff or loses its offset cannot pass for another one.
    const Mark marks[] = {
        {ObjectType::ChordSymbol, 1, 1, 0, 0, -300, 0},
        {ObjectType::ChordSymbol, 2, 2, 1024, 150, -420, 4},
        {ObjectType::ChordSymbol, 1, 2, 2048, -90, -360, 1},
        {ObjectType::PedalMark, 2, 1, 0, 40, 900, PedalMarkObject::kDownVariant},
        {ObjectType::PedalMark, 2, 2, 2048, -70, 1000, PedalMarkObject::kUpVariant},
    };
    MakeScore(2, 4096, 2);
    for (int m = 1; m <= 2; ++m)
        for (int beat = 0; beat < 4; ++beat)
        {
            Timed<NoteObject>(m, beat * 1024, 10, -4, 0, 1);
            Timed<NoteObject>(m, beat * 1024, 10, -2, 0, 2);
        }
    for (const Mark& k : marks)
    {
        StaffMeasure* cell = Cell(k.measure, k.staff);
        ASSERT_NE(cell, nullptr);
        TimedObject* note = nullptr;
        // Finds the note at the mark's tick. Every object in the voice is a note put there by this
        // test, which is what allows the cast.
        for (ScoreObject* o = cell->FirstInVoice(0); o && !note; o = o->next)
            if (static_cast<TimedObject*>(o)->tick == k.tick)
                note = static_cast<TimedObject*>(o);
        ASSERT_NE(note, nullptr);
        TextBearingObject* mark = nullptr;
        if (k.type == ObjectType::ChordSymbol)
        {
            auto* chord = doc_->NewObject<ChordSymbolObject>(doc_);
            ASSERT_NE(chord, nullptr);
            chord->rootLetter = static_cast<std::uint8_t>(k.variant);
            // The bass is set to the same letter as the root, so the symbol names no separate
            // bass.
            chord->bassLetter = static_cast<std::uint8_t>(k.variant);
            chord->showName = 1;
            chord->showDiagram = 0;
            // Called after the root, bass and display fields have been set, so that the chord's
            // code is worked out from their final values.
            chord->UpdateChordCode();
            mark = chord;
        }
        else
            mark = PedalMarkObject::ConstructNew(doc_, k.variant);
        ASSERT_NE(mark, nullptr);
        // With this flag the height is measured from the staff's line, which is how the dy values
        // in the table are meant. The flag is expected back on the imported mark too.
        mark->flags |= TextBearingObject::kFromStaffLine;
        mark->anchor = {0, static_cast<std::uint16_t>(k.tick), static_cast<std::int16_t>(k.dx),
                        static_cast<std::int16_t>(k.dy)};
        ASSERT_EQ(InsertUniqueMark(note, doc_, mark), 1);
    }
    ASSERT_EQ(Export("marks.nif"), 1);
    ClearMessageBoxTexts();
    ScoreView* imported = ImportFileByExtension(path_.c_str());
    ASSERT_NE(imported, nullptr) << LastMessageBoxText();
    for (const std::uint32_t type : {ObjectType::ChordSymbol, ObjectType::PedalMark})
    {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const std::vector<NiffPlacedMark> back = NiffMarksOfType(imported->document, type);
        std::vector<const Mark*> wanted;
        for (const Mark& k : marks)
            if (k.type == type)
                wanted.push_back(&k);
        ASSERT_EQ(back.size(), wanted.size());
        for (const Mark* k : wanted)
        {
            SCOPED_TRACE(testing::Message() << "staff " << k->staff << " measure " << k->measure
                                            << " tick " << k->tick);
            // The marks are found by staff, measure and tick and not by position in the list, so
            // the order in which they are gathered does not matter.
            const auto found = std::find_if(back.begin(), back.end(),
                                            [&](const NiffPlacedMark& b) {
                                                return b.staff == k->staff &&
                                                       b.measure == k->measure &&
                                                       b.object->anchor.tick == k->tick;
                                            });
            ASSERT_NE(found, back.end()) << "not in its staff and measure";
            TextBearingObject* object = found->object;
            EXPECT_TRUE(object->flags & TextBearingObject::kFromStaffLine);
            // Within half a staff space up or down, a few units sideways.
            EXPECT_NEAR(object->anchor.dy, k->dy, 64);
            EXPECT_NEAR(object->anchor.dx, k->dx, 8);
            if (type == ObjectType::ChordSymbol)
                EXPECT_EQ(static_cast<const ChordSymbolObject*>(object)->rootLetter, k->variant);
            else
                EXPECT_EQ(object->GlyphChar(),
                          k->variant == PedalMarkObject::kDownVariant ? 225 : 42);
        }
    }
    CloseViewWindow(imported);
}

// The note-ons vlplay sends for a score file: start time, channel and key,
// in the order they are played; simultaneous notes by channel and key.
struct PlayedNote
{
    long time = 0;
    int channel = 0;
    int key = 0;
    // Orders by time, then channel, then key, so notes that sound together have one fixed order.
    bool operator<(const PlayedNote& o) const
    {
        return std::tie(time, channel, key) < std::tie(o.time, o.channel, o.key);
    }
    bool operator==(const PlayedNote& o) const = default;
};

// Runs the player with its event listing and keeps the note-ons. It takes a saved score or an
// exported file alike, which is how the two can be compared below.
std::vector<PlayedNote> PlayedNotesOf(const std::string& score)
{
    const std::string vlplay = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    const CommandResult played = RunCommand(Quote(vlplay) + " " + Quote(score) + " --events");
    EXPECT_EQ(played.status, 0) << score;
    std::vector<PlayedNote> notes;
    std::istringstream lines(played.out);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        PlayedNote n;
        std::string port, status, key, velocity;
        // The status must be two hex digits beginning with 9, a note-on, with the channel as the
        // second digit. A note-on with velocity 00 is a release in MIDI and is skipped, as is any
        // line that does not have all five fields.
        if (!(fields >> n.time >> port >> status >> key >> velocity) || status.size() != 2 ||
            status[0] != '9' || velocity == "00")
            continue;
        n.channel = std::stoi(status.substr(1), nullptr, 16);
        n.key = std::stoi(key, nullptr, 16);
        notes.push_back(n);
    }
    // Sorting removes differences in the order in which notes of the same moment are sent, which
    // has no effect on what is heard.
    std::stable_sort(notes.begin(), notes.end());
    return notes;
}

TEST_F(NiffExportTest, TheRoundTrippedSamplePlaysTheSampleNotes)
{
    view_ = OpenFileByName(velmora::test::SampleCopy());
    ASSERT_NE(view_, nullptr);
    doc_ = view_->document;
    // The file holds no per-note MIDI properties: the upper staff's measure
    // 2 plays late by its notes' attack offsets (and louder, but velocities
    // are not compared), and nothing writes the arpeggio that rolls the
    // lower staff's chord in measure 4. The score played as the reference
    // goes without both.
    int offsets = 0, rolls = 0;
    for (int s = 1; s <= doc_->staffCount; ++s)
        for (int m = 1; m <= doc_->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(doc_, s, m);
            for (int voice = 0; voice < 4 && cell; ++voice)
                for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
                {
                    if (o->typeId != ObjectType::Note)
                        continue;
                    auto* note = static_cast<TimedObject*>(o);
                    offsets += note->attackDelay != 0;
                    note->attackDelay = 0;
                    for (ScoreObject* a = note->attached ? note->attached->First() : nullptr; a;)
                    {
                        // The next object is read before this one is unlinked, because unlinking
                        // breaks the chain that the loop follows.
                        ScoreObject* after = a->next;
                        // A line whose style has bit 0x80 set is the arpeggio sign. Other lines
                        // stay where they are.
                        if (a->typeId == ObjectType::Line && (static_cast<LineObject*>(a)->style & 0x80))
                        {
                            UnlinkObject(a);
                            ++rolls;
                        }
                        a = after;
                    }
                }
        }
    // Both counts make sure that the sample still holds what is taken out here. If the sample
    // changed, the reason given above would no longer apply.
    EXPECT_GT(offsets, 0);
    EXPECT_EQ(rolls, 1);
    const std::string reference = folder_.File("reference.vl");
    // The reference and the exported file are both written after the changes and from the same
    // open score, so any difference in the notes comes from the export or the import.
    ASSERT_EQ(SaveScoreAs(doc_, view_, reference.c_str()), 1);
    ASSERT_EQ(Export("trip.nif"), 1);
    // The saved score is in use while it is open here.
    CloseViewWindow(view_);
    view_ = nullptr;

    const std::vector<PlayedNote> expected = PlayedNotesOf(reference);
    const std::vector<PlayedNote> played = PlayedNotesOf(path_);
    // Measures 5 to 8 three times in all: 24 measures of 3333 ms at the
    // sample's quarter = 72.
    ASSERT_FALSE(expected.empty());
    // A quarter at 72 a minute lasts 833.3 ms, so a measure of four lasts 3333 ms. A last note
    // after 23 such measures must lie in the 24th, which shows that the repeats were played.
    EXPECT_GT(expected.back().time, 23 * 3333);
    EXPECT_EQ(played.size(), expected.size());
    // Goes as far as the shorter list, so a different number of notes is reported above without
    // reading past the end here.
    for (std::size_t i = 0; i < std::min(played.size(), expected.size()); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].time, expected[i].time);
        EXPECT_EQ(played[i].channel, expected[i].channel);
        EXPECT_EQ(played[i].key, expected[i].key);
    }
}

} // namespace
