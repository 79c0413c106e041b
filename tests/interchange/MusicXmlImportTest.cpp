// The MusicXML import: small documents converted and imported, odd inputs,
// the temporary files, and the suite's files opened as File Open does.
#include "interchange/MusicXmlImport.h"
#include "interchange/NiffImport.h"
#include "InterchangeTestSupport.h"
#include "model/AnchoredPosition.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreTitles.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "text/StaffLabelObject.h"
#include "model/UserServices.h"
#include "win/codepage.h"
#include "win/commdlg.h"
#include "win/fonts.h"
#include "notes/AccidentalObject.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/PitchOfNote.h"
#include "midi/PerformanceMarks.h"
#include "midi/Repeats.h"
#include "signs/OctaveLineObject.h"
#include "notes/SlurObject.h"
#include "notes/TieServices.h"
#include "notes/TieTargets.h"
#include "notes/TimedObject.h"
#include "shell/UserInterfaceServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/files.h"

#include <array>
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace interchange_test;

namespace
{

std::string SuiteFile(const char* name)
{
    return std::string(MUSICXML_SUITE_DIR) + "/" + name + ".xml";
}

// A partwise score of one part; measures are the bodies given.
std::string Score(const std::vector<std::string>& measures, const std::string& partList = "")
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
        "<part-list><score-part id=\"P1\"><part-name>Solo</part-name></score-part>" +
        partList + "</part-list>\n<part id=\"P1\">\n";
    int number = 1;
    for (const std::string& m : measures)
        text += "<measure number=\"" + std::to_string(number++) + "\">" + m + "</measure>\n";
    return text + "</part>\n</score-partwise>\n";
}

const char kFourFour[] = "<attributes><divisions>2</divisions><key><fifths>0</fifths></key>"
                         "<time><beats>4</beats><beat-type>4</beat-type></time>"
                         "<clef><sign>G</sign><line>2</line></clef></attributes>";

std::string Note(const char* step, int octave, int duration, const char* type,
                 const std::string& extra = "")
{
    return "<note><pitch><step>" + std::string(step) + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration>" + extra +
           "<type>" + type + "</type></note>";
}

struct XmlNote
{
    int measure;
    int tick;
    int position;
    int duration;
    bool operator==(const XmlNote&) const = default;
};

std::ostream& operator<<(std::ostream& out, const XmlNote& n)
{
    return out << "{m" << n.measure << " t" << n.tick << " p" << n.position << " d" << n.duration
               << "}";
}

std::vector<XmlNote> XmlNotesOf(ScoreDocument* document, int staff,
                                std::uint32_t type = ObjectType::Note)
{
    std::vector<XmlNote> out;
    for (int m = 1; m <= document->measureCount; ++m)
    {
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId == type)
                {
                    auto* n = static_cast<TimedObject*>(o);
                    out.push_back({m, n->tick, n->staffPosition, NoteDurationOf(o)});
                }
    }
    std::sort(out.begin(), out.end(),
              [](const XmlNote& a, const XmlNote& b) {
                  return std::tie(a.measure, a.tick, a.position) <
                         std::tie(b.measure, b.tick, b.position);
              });
    return out;
}

// Files of the private temporary folder that the import makes in this
// process (those of one that died with the same id may be there: tests
// compare with the list taken before).
std::vector<std::string> ImportTemporaries()
{
    char folder[512] = {};
    std::vector<std::string> found;
    if (!win::GetTempPath(sizeof folder, folder))
        return found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().filename().string().rfind("vlxml" + std::to_string(getpid()) + "-", 0) ==
            0)
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

// A note as the score plays it or as the file gives it: staff, measure,
// onset in the measure and MIDI key.
struct ScoredPitch
{
    int staff, measure, tick, key;
};

// Played as playback plays it: the written pitch moved by the octave lines
// over it (a line reaches back a little before its start and includes its
// end).
std::vector<ScoredPitch> ScorePitches(ScoreDocument* document)
{
    std::vector<ScoredPitch> out;
    struct Line
    {
        std::uint32_t from, to;
        int shift;
    };
    for (int s = 1; s <= document->staffCount; ++s)
    {
        std::vector<Line> lines;
        for (int m = 1; m <= document->measureCount; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
                    if (o->typeId == ObjectType::OctaveLine)
                    {
                        auto* line = static_cast<OctaveLineObject*>(o);
                        const std::uint32_t from =
                            ScorePosition(m, std::max(0, line->bracket.start.tick - 108));
                        std::uint32_t to = ScorePosition(
                            std::min<int>(m + line->bracket.end.word0, document->measureCount),
                            line->bracket.end.tick);
                        if (to <= from)
                            to = from + 108;
                        lines.push_back({from, to, OctaveLineObject::KindShift(line->Kind())});
                    }
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                    if (o->typeId == ObjectType::Note && !static_cast<TimedObject*>(o)->IsGrace())
                    {
                        auto* n = static_cast<TimedObject*>(o);
                        int key = NoteMidiKey(cell, n, v, true);
                        const std::uint32_t at = ScorePosition(m, n->tick);
                        for (const Line& line : lines)
                            if (at >= line.from && at <= line.to)
                            {
                                key += line.shift;
                                break;
                            }
                        out.push_back({s, m, n->tick, key});
                    }
        }
    }
    return out;
}

// The independent reading of the file (a python reader over xml.etree).
std::vector<ScoredPitch> FilePitches(const std::string& path)
{
    std::vector<ScoredPitch> out;
    const CommandResult read = RunCommand(Python("musicxml_pitches.py") + " " + Quote(path));
    EXPECT_EQ(read.status, 0) << path;
    std::istringstream lines(read.out);
    ScoredPitch n{};
    while (lines >> n.staff >> n.measure >> n.tick >> n.key)
        out.push_back(n);
    return out;
}

// Differences between the two, cell by cell (staff and measure), notes in
// order of onset and key; onsets within a few ticks are the same (tuplets
// round). Unpitched notes of the file (key -1) match any key.
std::vector<std::string> PitchDifferences(std::vector<ScoredPitch> score,
                                          std::vector<ScoredPitch> file)
{
    const auto order = [](const ScoredPitch& a, const ScoredPitch& b)
    {
        return std::tuple(a.staff, a.measure, (a.tick + 8) / 16, a.key) <
               std::tuple(b.staff, b.measure, (b.tick + 8) / 16, b.key);
    };
    std::sort(score.begin(), score.end(), order);
    std::sort(file.begin(), file.end(), order);
    std::vector<std::string> out;
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> cells;
    for (const ScoredPitch& n : score)
        cells[{n.staff, n.measure}].first += " " + std::to_string(n.tick) + ":" + std::to_string(n.key);
    for (const ScoredPitch& n : file)
        cells[{n.staff, n.measure}].second += " " + std::to_string(n.tick) + ":" + std::to_string(n.key);
    for (const auto& [cell, texts] : cells)
    {
        std::vector<ScoredPitch> a, b;
        for (const ScoredPitch& n : score)
            if (std::pair(n.staff, n.measure) == cell)
                a.push_back(n);
        for (const ScoredPitch& n : file)
            if (std::pair(n.staff, n.measure) == cell)
                b.push_back(n);
        bool same = a.size() == b.size();
        for (std::size_t i = 0; same && i < a.size(); ++i)
            same = std::abs(a[i].tick - b[i].tick) <= 8 && (b[i].key < 0 || a[i].key == b[i].key);
        if (!same)
            out.push_back("staff " + std::to_string(cell.first) + " measure " +
                          std::to_string(cell.second) + ": score" + texts.first + " | file" +
                          texts.second);
    }
    return out;
}

class MusicXmlImportTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        if (view_)
            CloseViewWindow(view_);
    }
    ScoreView* Open(const std::string& path)
    {
        if (view_)
            CloseViewWindow(view_);
        view_ = OpenFileByName(path.c_str());
        return view_;
    }
    ScoreView* OpenText(const std::string& text, const char* name = "score.xml")
    {
        const std::string path = folder_.File(name);
        WriteText(path, text);
        return Open(path);
    }
    ScoreView* OpenSuite(const char* name) { return Open(SuiteFile(name)); }
    TempFolder folder_;
    ScoreView* view_ = nullptr;
    const std::vector<std::string> temporaries_ = ImportTemporaries();
};

TEST_F(MusicXmlImportTest, PitchesDurationsAndChordsOfASmallScore)
{
    // Quarter C4, dotted quarter E4 + G4 chord, eighth F5, half rest.
    const std::string measure = std::string(kFourFour) + Note("C", 4, 2, "quarter") +
                                Note("E", 4, 3, "quarter", "<dot/>") +
                                "<note><chord/><pitch><step>G</step><octave>4</octave></pitch>"
                                "<duration>3</duration><type>quarter</type><dot/></note>" +
                                Note("F", 5, 1, "eighth") +
                                "<note><rest/><duration>2</duration><type>quarter</type></note>";
    ASSERT_NE(OpenText(Score({measure})), nullptr);
    ScoreDocument* document = view_->document;
    EXPECT_EQ(document->staffCount, 1);
    // Staff positions count down from the bottom line (E4 in treble).
    EXPECT_EQ(XmlNotesOf(document, 1),
              (std::vector<XmlNote>{
                  {1, 0, 2, 1024}, {1, 1024, -2, 1536}, {1, 1024, 0, 1536}, {1, 2560, -8, 512}}));
    const std::vector<XmlNote> rests = XmlNotesOf(document, 1, ObjectType::Rest);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0].tick, 3072);
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->beats << cell->beatShift, 4096);
}

TEST_F(MusicXmlImportTest, BackupAndForwardMoveTheTimeOnTheirStaff)
{
    // Two voices on one staff: a whole note, then back up for two halves;
    // a forward leaves a gap before the last quarter of a third voice.
    const std::string measure =
        std::string(kFourFour) + Note("C", 5, 8, "whole", "<voice>1</voice>") +
        "<backup><duration>8</duration></backup>" + Note("C", 4, 4, "half", "<voice>2</voice>") +
        Note("D", 4, 4, "half", "<voice>2</voice>") + "<backup><duration>8</duration></backup>" +
        "<forward><duration>6</duration></forward>" +
        Note("G", 4, 2, "quarter", "<voice>3</voice>");
    ASSERT_NE(OpenText(Score({measure})), nullptr);
    std::vector<int> ticks;
    for (const XmlNote& n : XmlNotesOf(view_->document, 1))
        ticks.push_back(n.tick);
    EXPECT_EQ(ticks, (std::vector<int>{0, 0, 2048, 3072}));
}

TEST_F(MusicXmlImportTest, TupletsTiesAndKeysComeThrough)
{
    const std::string triplet = "<time-modification><actual-notes>3</actual-notes>"
                                "<normal-notes>2</normal-notes></time-modification>";
    const std::string first =
        "<attributes><divisions>6</divisions><key><fifths>-3</fifths></key>"
        "<time><beats>2</beats><beat-type>4</beat-type></time></attributes>" +
        Note("C", 5, 2, "eighth", triplet) + Note("D", 5, 2, "eighth", triplet) +
        Note("E", 5, 2, "eighth", triplet) + Note("G", 4, 6, "quarter", "<tie type=\"start\"/>");
    const std::string second = Note("G", 4, 12, "half", "<tie type=\"stop\"/>");
    ASSERT_NE(OpenText(Score({first, second})), nullptr);
    ScoreDocument* document = view_->document;
    const std::vector<XmlNote> notes = XmlNotesOf(document, 1);
    ASSERT_EQ(notes.size(), 5u);
    // Three triplet eighths in the first beat.
    EXPECT_EQ(notes[0].tick, 0);
    EXPECT_GT(notes[1].tick, 0);
    EXPECT_LT(notes[2].tick, 1024);
    EXPECT_EQ(notes[3].tick, 1024);
    for (int m = 1; m <= 2; ++m)
    {
        StaffMeasure* cell = StaffMeasureAt(document, 1, m);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->beats << cell->beatShift, 2048);
    }
    EXPECT_EQ(StaffMeasureAt(document, 1, 1)->Key(), StaffMeasureAt(document, 1, 2)->Key());
    EXPECT_NE(StaffMeasureAt(document, 1, 1)->Key(), 7); // not C major
}

// Kinds of object on a staff's measure and on its notes.
std::map<std::uint32_t, int> MarksOf(ScoreDocument* document, int staff, int measure)
{
    std::map<std::uint32_t, int> kinds;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    if (!cell)
        return kinds;
    auto count = [&](ObjectList* list)
    {
        for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
            ++kinds[o->typeId];
    };
    count(cell->AttachedField());
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note)
                count(static_cast<NoteObject*>(o)->attached);
    return kinds;
}

TEST_F(MusicXmlImportTest, DirectionsLyricsAndMarksReachTheScore)
{
    const std::string measure =
        std::string(kFourFour) +
        "<direction "
        "placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type></"
        "direction>"
        "<direction placement=\"below\"><direction-type><wedge type=\"crescendo\" "
        "spread=\"0\"/></direction-type></direction>"
        "<direction placement=\"below\"><direction-type><pedal "
        "type=\"start\"/></direction-type></direction>"
        "<direction placement=\"above\"><direction-type><metronome><beat-unit>half</beat-unit>"
        "<per-minute>60</per-minute></metronome></direction-type></direction>" +
        Note("C", 5, 2, "quarter",
             "<notations><articulations><accent/></articulations></notations>"
             "<lyric number=\"1\"><syllabic>begin</syllabic><text>la</text></lyric>") +
        Note("D", 5, 2, "quarter",
             "<lyric number=\"1\"><syllabic>end</syllabic><text>lu</text></lyric>") +
        "<direction placement=\"below\"><direction-type><wedge "
        "type=\"stop\"/></direction-type></direction>" +
        Note("E", 5, 2, "quarter") +
        "<direction placement=\"below\"><direction-type><pedal "
        "type=\"stop\"/></direction-type></direction>" +
        Note("F", 5, 2, "quarter");
    ClearMessageBoxTexts();
    // Placing the tempo mark measures its text without asking for a printer.
    int printerLists = 0;
    win::SetCommonDialogPrinters(
        [&printerLists]
        {
            ++printerLists;
            return std::vector<win::PrinterInfo>{};
        });
    ScoreView* opened = OpenText(Score({measure}));
    win::SetCommonDialogPrinters({});
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(printerLists, 0);
    std::map<std::uint32_t, int> kinds = MarksOf(view_->document, 1, 1);
    EXPECT_EQ(kinds[ObjectType::Lyric], 2);
    EXPECT_EQ(kinds[ObjectType::DynamicMarking], 1);
    EXPECT_EQ(kinds[ObjectType::Accent], 1);
    EXPECT_GE(kinds[ObjectType::PedalMark], 1);
    EXPECT_EQ(kinds[ObjectType::Hairpin], 1);
    EXPECT_EQ(kinds[ObjectType::TempoMark], 1);
    // A half at 60 is 120 quarters a minute.
    EXPECT_EQ(view_->document->settings.tempo, 120);
    // Nothing of it was left out.
    EXPECT_EQ(RecentMessageBoxTexts(), std::vector<std::string>{});
}

// A note's articulation or ornament stands at the height its rule gives
// from the staff's reference line (in layout units, up negative), however
// high the note: over the staff marks keep 640 up at least and 192 over the
// head, ornaments 448; a mark under the staff 192 down at least, under a
// stem-up note too. The mark keeps that height as an offset from its head.
TEST_F(MusicXmlImportTest, MarksOnNotesStandAtTheirRulesHeightFromTheStaff)
{
    const char* fermata = "<notations><fermata type=\"upright\"/></notations>";
    const std::string measure =
        std::string(kFourFour) +
        Note("C", 6, 2, "quarter", "<notations><ornaments><trill-mark/></ornaments></notations>") +
        Note("A", 5, 2, "quarter", fermata) + Note("E", 4, 2, "quarter", fermata) +
        Note("G", 4, 2, "quarter", "<notations><fermata type=\"inverted\"/></notations>");
    ASSERT_NE(OpenText(Score({measure})), nullptr);
    struct Case
    {
        const char* name;
        int glyph;
        int height;
    };
    const Case cases[] = {
        {"a trill over C6 (position -12)", 188, -1216},
        {"a fermata over A5 (-10)", 216, -832},
        {"a fermata over E4 (0)", 216, -640},
        {"an inverted fermata under the stem-up G4 (-2)", 217, 192},
    };
    StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
    ASSERT_NE(cell, nullptr);
    ScoreObject* o = cell->FirstInVoice(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        while (o && o->typeId != ObjectType::Note)
            o = o->next;
        ASSERT_NE(o, nullptr);
        const auto* note = static_cast<TimedObject*>(o);
        const TextBearingObject* mark = nullptr;
        for (ScoreObject* a = FirstAttachedObject(o); a && !mark; a = a->next)
            if (a->typeId == ObjectType::Accent)
                mark = static_cast<const TextBearingObject*>(a);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->glyph, c.glyph);
        EXPECT_FALSE(mark->flags & TextBearingObject::kFromStaffLine) << "measured from the head";
        EXPECT_EQ(mark->anchor.dy + note->staffPosition * 64, c.height);
        o = o->next;
    }
}

// The element table matches attributes by their whole name, converts
// values through the value table, reads numbers with a fraction and still
// reaches the known elements inside unknown ones.
TEST_F(MusicXmlImportTest, ElementTableFieldsReachTheScore)
{
    struct Case
    {
        const char* what;
        std::string body;
        std::uint32_t kind;
        int count;
    };
    const Case cases[] = {
        // "type" is also the end of "line-type", which comes first.
        {"slur after a line-type",
         Note("C", 5, 4, "half",
              "<notations><slur line-type=\"dashed\" number=\"1\" type=\"start\"/></notations>") +
             Note("D", 5, 4, "half",
                  "<notations><slur line-type=\"dashed\" number=\"1\" type=\"stop\"/></notations>"),
         ObjectType::Slur, 1},
        // A slur of the same number ends and starts on the middle note.
        {"slur chain",
         Note("C", 5, 2, "quarter", "<notations><slur number=\"1\" type=\"start\"/></notations>") +
             Note("D", 5, 2, "quarter",
                  "<notations><slur number=\"1\" type=\"stop\"/>"
                  "<slur number=\"1\" type=\"start\"/></notations>") +
             Note("E", 5, 4, "half", "<notations><slur number=\"1\" type=\"stop\"/></notations>"),
         ObjectType::Slur, 2},
        {"bowing inside an unknown element",
         Note("C", 5, 8, "whole", "<notations><technical><up-bow/></technical></notations>"),
         ObjectType::Accent, 1},
        {"fraction in a position",
         "<direction placement=\"below\"><direction-type><dynamics default-x=\"3.5\" "
         "default-y=\"-80.25\"><ff/></dynamics></direction-type></direction>" +
             Note("C", 5, 8, "whole"),
         ObjectType::DynamicMarking, 1},
        {"two marks in one direction",
         "<direction><direction-type><words>dolce</words></direction-type>"
         "<direction-type><dynamics><p/></dynamics></direction-type></direction>" +
             Note("C", 5, 8, "whole"),
         ObjectType::DynamicMarking, 1},
        {"direction of the other staff", 
         "<direction><direction-type><dynamics><p/></dynamics></direction-type>"
         "<staff>2</staff></direction>" + Note("C", 5, 8, "whole"),
         ObjectType::DynamicMarking, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(OpenText(Score({std::string(kFourFour) + c.body})), nullptr);
        std::map<std::uint32_t, int> kinds = MarksOf(view_->document, 1, 1);
        int count = kinds[c.kind];
        if (c.kind == ObjectType::Slur)
        {
            // A slur on its notes is two objects, the slur on its first note
            // and its end part on the last: the end parts are not counted.
            count = 0;
            auto countSlurs = [&](ObjectList* list)
            {
                for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
                    if (o->typeId == ObjectType::Slur && !static_cast<SlurObject*>(o)->IsEndPart())
                        ++count;
            };
            for (int m = 1; m <= view_->document->measureCount; ++m)
                if (StaffMeasure* cell = StaffMeasureAt(view_->document, 1, m))
                {
                    countSlurs(cell->AttachedField());
                    for (int v = 0; v < StaffMeasure::kVoices; ++v)
                        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                            if (o->typeId == ObjectType::Note)
                                countSlurs(static_cast<NoteObject*>(o)->attached);
                }
        }
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(MusicXmlImportTest, TimewiseScoresAndOctaveShifts)
{
    // The same two measures written measure by measure.
    const std::string timewise =
        "<?xml version=\"1.0\"?><score-timewise><part-list><score-part id=\"P1\"/></part-list>"
        "<measure number=\"1\"><part id=\"P1\">" +
        std::string(kFourFour) + Note("C", 5, 8, "whole") +
        "</part></measure><measure number=\"2\"><part id=\"P1\">" + Note("G", 4, 4, "half") +
        Note("A", 4, 4, "half") + "</part></measure></score-timewise>";
    ASSERT_NE(OpenText(timewise), nullptr);
    EXPECT_EQ(XmlNotesOf(view_->document, 1),
              (std::vector<XmlNote>{{1, 0, -5, 4096}, {2, 0, -2, 2048}, {2, 2048, -3, 2048}}));
    // Under an 8va line C6 is written where C5 stands.
    const std::string shifted = std::string(kFourFour) +
                                "<direction><direction-type><octave-shift type=\"down\" "
                                "size=\"8\"/></direction-type></direction>" +
                                Note("C", 6, 4, "half") +
                                "<direction><direction-type><octave-shift type=\"stop\" "
                                "size=\"8\"/></direction-type></direction>" +
                                Note("C", 6, 4, "half");
    ASSERT_NE(OpenText(Score({shifted})), nullptr);
    EXPECT_EQ(XmlNotesOf(view_->document, 1),
              (std::vector<XmlNote>{{1, 0, -5, 2048}, {1, 2048, -12, 2048}}));
}

// Files that parse but are odd import what they can or are refused with a
// message; none crashes or leaves a temporary file.
TEST_F(MusicXmlImportTest, OddInputsImportOrAreRefused)
{
    std::string many =
        "<?xml version=\"1.0\"?><score-partwise><part-list>"
        "<score-part id=\"P1\"/></part-list><part id=\"P1\"><measure number=\"1\">"
        "<attributes><staves>129</staves></attributes></measure></part></score-partwise>";
    std::string most = many;
    most.replace(most.find("129"), 3, "128");
    struct Case
    {
        const char* what;
        std::string text;
        const char* refusal; // null when it imports
        int notes;           // notes of staff 1 when it imports, -1 not checked
    };
    const Case cases[] = {
        {"one byte", "<", "Unable to open XML file.", 0},
        {"not a score", "<?xml version=\"1.0\"?><html><body/></html>",
         "File is not a standard format Music XML file.", 0},
        {"broken XML", "<?xml version=\"1.0\"?><score-partwise><part",
         "No staves found in XML file.", 0},
        {"broken tag", "<?xml version=\"1.0\"?>\n<<<>>>",
         "File is not a standard format Music XML file.", 0},
        {"no parts", "<?xml version=\"1.0\"?><score-partwise><part-list/></score-partwise>",
         "No staves found in XML file.", 0},
        {"129 staves", many, "Too many staves in XML file.", 0},
        {"divisions 0",
         Score({"<attributes><divisions>0</divisions></attributes>" + Note("C", 4, 1, "quarter") +
                Note("D", 4, 1, "quarter")}),
         nullptr, 2},
        {"divisions missing", Score({Note("C", 4, 1, "quarter") + Note("D", 4, 1, "quarter")}),
         nullptr, 2},
        {"negative duration",
         Score({std::string(kFourFour) + Note("C", 4, -5, "quarter") + Note("D", 4, 2, "quarter")}),
         nullptr, 1},
        {"huge duration",
         Score({std::string(kFourFour) + Note("C", 4, 2000000000, "whole") +
                Note("D", 4, 2, "quarter")}),
         nullptr, -1},
        {"text measure numbers",
         "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"/></part-list>"
         "<part id=\"P1\"><measure number=\"X1\">" +
             std::string(kFourFour) + Note("C", 4, 8, "whole") +
             "</measure><measure number=\"b\">" + Note("D", 4, 8, "whole") +
             "</measure></part></score-partwise>",
         nullptr, 2},
        {"tuplet ratio 0",
         Score(
             {std::string(kFourFour) +
              Note("C", 4, 2, "quarter",
                   "<time-modification><actual-notes>0</actual-notes><normal-notes>0</normal-notes>"
                   "</time-modification>")}),
         nullptr, 1},
        {"alter 9",
         Score({std::string(kFourFour) +
                "<note><pitch><step>C</step><alter>9</alter><octave>4</octave></pitch>"
                "<duration>2</duration><type>quarter</type><accidental>sharp</accidental></note>"}),
         nullptr, 1},
        {"absent part in the list",
         Score({std::string(kFourFour) + Note("C", 4, 8, "whole")},
               "<score-part id=\"P2\"><part-name>Ghost</part-name></score-part>"),
         nullptr, 1},
        {"octave 99 and a step Q",
         Score({std::string(kFourFour) +
                "<note><pitch><step>Q</step><octave>99</octave></pitch><duration>2</duration></"
                "note>" +
                Note("B", 99, 2, "quarter")}),
         nullptr, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScoreView* view = OpenText(c.text);
        if (c.refusal)
        {
            EXPECT_EQ(view, nullptr);
            ASSERT_NE(LastMessageBoxText(), nullptr);
            EXPECT_STREQ(LastMessageBoxText(), c.refusal);
        }
        else
        {
            ASSERT_NE(view, nullptr);
            if (c.notes >= 0)
            {
                EXPECT_EQ(XmlNotesOf(view->document, 1).size(), static_cast<std::size_t>(c.notes));
            }
        }
        EXPECT_EQ(ImportTemporaries(), temporaries_);
    }
    // 128 staves are still a score.
    WriteText(folder_.File("most.xml"), most);
    std::string error;
    MusicXmlConverter converter;
    EXPECT_EQ(converter.Convert(folder_.File("most.xml").c_str(), folder_.File("most.nif").c_str(),
                                &error),
              1)
        << error;
    EXPECT_EQ(converter.totalStaves, 128);
    EXPECT_EQ(converter.systemsPerPage, 1);
}

TEST_F(MusicXmlImportTest, Utf16InEitherOrderImportsLikeItsBytes)
{
    const std::string text =
        Score({std::string(kFourFour) + Note("C", 4, 4, "half") + Note("E", 4, 4, "half")});
    for (bool little : {true, false})
    {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        std::string wide = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char ch : text)
            wide += little ? std::string{ch, '\0'} : std::string{'\0', ch};
        ASSERT_NE(OpenText(wide, little ? "le.xml" : "be.xml"), nullptr);
        EXPECT_EQ(XmlNotesOf(view_->document, 1),
                  (std::vector<XmlNote>{{1, 0, 2, 2048}, {1, 2048, 0, 2048}}));
        EXPECT_EQ(ImportTemporaries(), temporaries_);
    }
    // A UTF-8 mark before the declaration is no obstacle.
    ASSERT_NE(OpenText("\xEF\xBB\xBF" + text, "bom.xml"), nullptr);
    EXPECT_EQ(XmlNotesOf(view_->document, 1).size(), 2u);
}

TEST(MusicXmlLayout, SystemsFromTheStaffCountAndTheFilesBreaks)
{
    TempFolder folder;
    struct Case
    {
        int measures;
        bool printBreaks;
        std::vector<int> systemStarts; // the first few
    };
    const Case cases[] = {
        {24, false, {1, 4, 8, 12}},
        {23, false, {1}},
        {30, true, {1, 3, 5, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.measures);
        std::vector<std::string> measures;
        for (int m = 1; m <= c.measures; ++m)
            measures.push_back(
                (m == 1 ? std::string(kFourFour) : std::string()) +
                (c.printBreaks && m % 2 == 1 && m > 1 ? "<print new-system=\"yes\"/>" : "") +
                Note("C", 5, 8, "whole"));
        WriteText(folder.File("layout.xml"), Score(measures));
        MusicXmlConverter converter;
        std::string error;
        ASSERT_EQ(converter.Convert(folder.File("layout.xml").c_str(),
                                    folder.File("layout.nif").c_str(), &error),
                  1)
            << error;
        EXPECT_EQ(converter.systemsPerPage, 12);
        std::vector<int> starts;
        for (int m = 1; m <= c.measures && starts.size() < c.systemStarts.size(); ++m)
            if (converter.measureFlags[m] & 1)
                starts.push_back(m);
        EXPECT_EQ(starts, c.systemStarts);
        EXPECT_EQ(converter.measureFlags[1], 3);
    }
}

// The chunks of one staff's measure: the key of three flats as code 10, a
// 3/8 meter, a forward repeat after its left barlines, a backward one
// before its right barlines (which stand for the measure's own), a dotted
// quarter as 3/8 of a whole note.
TEST_F(MusicXmlImportTest, MeasureChunksComeInTheirOrder)
{
    const std::string text =
        "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"/>"
        "</part-list><part id=\"P1\"><measure number=\"1\"><attributes>"
        "<divisions>2</divisions><key><fifths>-3</fifths></key><time><beats>3</beats>"
        "<beat-type>8</beat-type></time></attributes><barline location=\"left\">"
        "<bar-style>heavy-light</bar-style><repeat direction=\"forward\"/></barline>" +
        Note("C", 5, 3, "quarter", "<dot/>") +
        "<barline location=\"right\"><bar-style>light-heavy</bar-style>"
        "<repeat direction=\"backward\"/></barline></measure></part></score-partwise>";
    const std::string path = folder_.File("bars.xml");
    const std::string niff = folder_.File("bars.nif");
    WriteText(path, text);
    std::string error;
    ASSERT_EQ(ConvertMusicXmlToNiff(path.c_str(), niff.c_str(), &error), 1) << error;
    const CommandResult dump = RunCommand(Vldump() + " niff " + Quote(niff));
    ASSERT_EQ(dump.status, 0);
    std::vector<std::string> chunks;
    bool staff = false;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);)
    {
        const std::string trimmed = line.substr(line.find_first_not_of(' '));
        staff = staff || trimmed == "sthd";
        if (staff && trimmed != "sthd" && trimmed.rfind("tag ", 0) != 0 &&
            trimmed.rfind("LIST", 0) != 0)
            chunks.push_back(trimmed);
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"tmsl 1 0/1", "tmsl 2 0/1", "clef 1 2 0",
                                                "keys 10", "time 3 8", "tmsl 1 0/1",
                                                "barl 2 1 1", "barl 1 1 1", "rept 10 1",
                                                "tmsl 1 0/1", "tmsl 2 0/1", "stem",
                                                "note 4 5 3/8", "augd", "tmsl 2 3/8",
                                                "rept 10 2", "barl 1 1 1", "barl 2 1 1"}));
}

// Systems and staves are placed as the defaults and each system's print
// element lay them out: page and system margins, system and staff
// distances, in tenths.
TEST_F(MusicXmlImportTest, PrintedLayoutPlacesSystemsAndStaves)
{
    const std::string whole = Note("C", 5, 8, "whole");
    std::string text =
        "<?xml version=\"1.0\"?><score-partwise><defaults><page-layout>"
        "<page-height>1500</page-height><page-width>1200</page-width><page-margins>"
        "<left-margin>70</left-margin><right-margin>50</right-margin>"
        "<top-margin>80</top-margin><bottom-margin>60</bottom-margin></page-margins>"
        "</page-layout><system-layout><system-margins><left-margin>20</left-margin>"
        "<right-margin>10</right-margin></system-margins><system-distance>120"
        "</system-distance><top-system-distance>90</top-system-distance></system-layout>"
        "<staff-layout><staff-distance>65</staff-distance></staff-layout></defaults>"
        "<part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
        "<measure number=\"1\">" +
        std::string(kFourFour) + "<attributes><staves>2</staves></attributes>" + whole +
        "</measure><measure number=\"2\"><print new-system=\"yes\"><system-layout>"
        "<system-margins><left-margin>150</left-margin><right-margin>0</right-margin>"
        "</system-margins><system-distance>200</system-distance></system-layout>"
        "<staff-layout number=\"2\"><staff-distance>100</staff-distance></staff-layout>"
        "</print>" +
        whole +
        "</measure><measure number=\"3\"><print new-page=\"yes\"><page-layout>"
        "<page-margins><top-margin>300</top-margin></page-margins></page-layout></print>" +
        whole + "</measure></part></score-partwise>";
    const std::string path = folder_.File("layout.xml");
    const std::string niff = folder_.File("layout.nif");
    WriteText(path, text);
    std::string error;
    ASSERT_EQ(ConvertMusicXmlToNiff(path.c_str(), niff.c_str(), &error), 1) << error;
    const CommandResult dump = RunCommand(Vldump() + " niff " + Quote(niff));
    ASSERT_EQ(dump.status, 0);
    // Each system and staff header: its width and its place (x y).
    std::vector<std::string> headers;
    std::string kind, width;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);)
    {
        const std::string trimmed = line.substr(line.find_first_not_of(' '));
        if (trimmed == "syhd" || trimmed == "sthd")
            kind = trimmed;
        else if (!kind.empty() && trimmed.rfind("tag 48 ", 0) == 0)
            width = trimmed.substr(7);
        else if (!kind.empty() && trimmed.rfind("tag 1 ", 0) == 0)
        {
            headers.push_back(kind + " " + width + " " + trimmed.substr(6));
            kind.clear();
        }
    }
    EXPECT_EQ(headers, (std::vector<std::string>{
                           // top margin 80 + top system distance 90; left 70 + 20
                           "syhd 1050 90 170", "sthd 1050 90 170", "sthd 1050 90 275",
                           // 275 + 40 + 200 below; left 70 + 150; staff 2 100 below
                           "syhd 930 220 515", "sthd 930 220 515", "sthd 930 220 655",
                           // a new page printed with a top margin of 300
                           "syhd 1050 90 390", "sthd 1050 90 390", "sthd 1050 90 495"}));
}

// Long scores come in whole: 4,000 measures of 3/4 on two staves.
TEST_F(MusicXmlImportTest, FourThousandMeasuresImport)
{
    std::vector<std::string> measures;
    const std::string attributes =
        "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>3</beats>"
        "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign>"
        "<line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
    for (int m = 1; m <= 4000; ++m)
        measures.push_back((m == 1 ? attributes : std::string()) +
                           Note("C", 5, 4, "half", "<staff>1</staff>") +
                           Note("A", 4, 2, "quarter", "<staff>1</staff>") +
                           "<backup><duration>6</duration></backup>" +
                           Note("C", 3, 6, "half", "<dot/><staff>2</staff>"));
    const std::string path = folder_.File("long.xml");
    WriteText(path, Score(measures));
    MusicXmlConverter converter;
    std::string error;
    ASSERT_EQ(converter.Convert(path.c_str(), folder_.File("long.nif").c_str(), &error), 1)
        << error;
    EXPECT_EQ(converter.measureCount, 4000);
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr);
    EXPECT_GE(view_->document->measureCount, 4000);
    EXPECT_EQ(XmlNotesOf(view_->document, 1).size(), 8000u);
    EXPECT_EQ(XmlNotesOf(view_->document, 2).size(), 4000u);
    EXPECT_EQ(XmlNotesOf(view_->document, 2).back().measure, 4000);
    EXPECT_EQ(RecentMessageBoxTexts(), std::vector<std::string>{});
}

// A score past the most measures the import makes is cut there, and the end
// message counts the measures left out (not measures times staves).
TEST_F(MusicXmlImportTest, MeasuresPastTheLimitAreCountedOnce)
{
    std::vector<std::string> measures;
    const std::string attributes =
        "<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type>"
        "</time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
        "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
    const std::string body = Note("C", 5, 2, "half", "<staff>1</staff>") +
                             "<backup><duration>2</duration></backup>" +
                             Note("C", 3, 2, "half", "<staff>2</staff>");
    for (int m = 1; m <= kNiffMaxMeasures + 10; ++m)
        measures.push_back((m == 1 ? attributes : std::string()) + body);
    const std::string path = folder_.File("longest.xml");
    WriteText(path, Score(measures));
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr);
    EXPECT_EQ(XmlNotesOf(view_->document, 2).back().measure, kNiffMaxMeasures);
    const std::vector<std::string> texts = RecentMessageBoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("measures past the limit: 10"), std::string::npos) << texts[0];
}

// ---- the suite --------------------------------------------------------------

TEST_F(MusicXmlImportTest, SuiteNotesRestsAndChords)
{
    struct Case
    {
        const char* file;
        int staff;
        std::size_t notes;
        std::size_t rests;
        int measures;
    };
    // 02a's rests shorter than a 128th are gathered into held values, so
    // measures 4 and 5 end in one 128th and one dotted 128th; measure 6,
    // its last, keeps its one dotted whole rest.
    const Case cases[] = {
        {"01a-Pitches-Pitches", 1, 108, 0, 26},
        {"01b-Pitches-Intervals", 1, 82, 0, 41},
        {"02a-Rests-Durations", 1, 0, 20, 6},
        {"21b-Chords-TwoNotes", 1, 24, 0, 3},
        {"21c-Chords-ThreeNotesDuration", 1, 21, 0, 2},
        {"43a-PianoStaff", 1, 1, 0, 1},
        {"43a-PianoStaff", 2, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_NE(OpenSuite(c.file), nullptr);
        ScoreDocument* document = view_->document;
        // Measures past the file's are the page's empty ones.
        std::vector<XmlNote> notes = XmlNotesOf(document, c.staff);
        std::vector<XmlNote> rests = XmlNotesOf(document, c.staff, ObjectType::Rest);
        std::erase_if(rests, [&](const XmlNote& n) { return n.measure > c.measures; });
        EXPECT_EQ(notes.size(), c.notes);
        EXPECT_EQ(rests.size(), c.rests);
        EXPECT_GE(document->measureCount, c.measures);
    }
}

// A first measure its notes do not fill is a pickup and lasts as long as
// its notes, marked implicit or not; so does a later measure the file marks
// implicit (the rest of a measure split by a repeat), in partwise and in
// timewise files. A later measure not marked keeps its meter's length.
TEST_F(MusicXmlImportTest, ShortMeasuresLastAsLongAsTheirNotes)
{
    struct Case
    {
        const char* what;
        const char* time; // beats, beat type
        std::string shortOne;
        bool implicit;
        bool first;
        bool timewise;
        int length;
    };
    const Case cases[] = {
        {"quarter pickup in 3/4", "3 4", Note("G", 4, 2, "quarter"), true, true, false, 1024},
        {"eighth pickup in 6/8", "6 8", Note("G", 4, 1, "eighth"), true, true, false, 512},
        {"two quarters in 4/4", "4 4", Note("G", 4, 2, "quarter") + Note("A", 4, 2, "quarter"),
         true, true, false, 2048},
        {"pickup not marked implicit", "3 4", Note("G", 4, 2, "quarter"), false, true, false, 1024},
        {"later measure marked implicit", "3 4", Note("G", 4, 2, "quarter"), true, false, false,
         1024},
        {"later measure not marked", "3 4", Note("G", 4, 2, "quarter"), false, false, false, 1024},
        {"timewise later measure marked implicit", "3 4", Note("G", 4, 2, "quarter"), true, false,
         true, 1024},
        {"timewise later measure not marked", "3 4", Note("G", 4, 2, "quarter"), false, false,
         true, 1024},
        {"a full measure", "3 4", Note("G", 4, 6, "half", "<dot/>"), false, false, false, 3072},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int beats = 0, type = 0;
        std::istringstream(c.time) >> beats >> type;
        const std::string attributes =
            "<attributes><divisions>2</divisions><time><beats>" + std::to_string(beats) +
            "</beats><beat-type>" + std::to_string(type) +
            "</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
        const std::string full = "<note><rest measure=\"yes\"/><duration>" +
                                 std::to_string(beats * 8 / type) + "</duration></note>";
        const std::string implicit = c.implicit ? " implicit=\"yes\"" : "";
        std::string bodies[2] = {attributes + c.shortOne, full};
        std::string marks[2] = {implicit, ""};
        if (!c.first)
        {
            bodies[0] = attributes + full;
            bodies[1] = c.shortOne;
            marks[0] = "";
            marks[1] = implicit;
        }
        std::string text = "<?xml version=\"1.0\"?>\n";
        if (c.timewise)
            text += "<score-timewise><part-list><score-part id=\"P1\"><part-name>A</part-name>"
                    "</score-part></part-list><measure number=\"1\"" + marks[0] +
                    "><part id=\"P1\">" + bodies[0] + "</part></measure><measure number=\"2\"" +
                    marks[1] + "><part id=\"P1\">" + bodies[1] +
                    "</part></measure><measure number=\"3\"><part id=\"P1\">" + full +
                    "</part></measure></score-timewise>\n";
        else
            text += "<score-partwise><part-list><score-part id=\"P1\"><part-name>A</part-name>"
                    "</score-part></part-list><part id=\"P1\"><measure number=\"1\"" + marks[0] +
                    ">" + bodies[0] + "</measure><measure number=\"2\"" + marks[1] + ">" +
                    bodies[1] + "</measure><measure number=\"3\">" + full +
                    "</measure></part></score-partwise>\n";
        ASSERT_NE(OpenText(text), nullptr);
        ScoreDocument* document = view_->document;
        ASSERT_NE(ColumnAt(document, 1), nullptr);
        ASSERT_NE(ColumnAt(document, 2), nullptr);
        const int shortOne = c.first ? 1 : 2;
        EXPECT_EQ(ColumnAt(document, shortOne)->length, c.length);
        EXPECT_EQ(ColumnAt(document, 3 - shortOne)->length, beats * 4096 / type);
        // The meter stays the file's.
        StaffMeasure* cell = StaffMeasureAt(document, 1, shortOne);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->beats << cell->beatShift, beats * 4096 / type);
    }
}

// The notes of a chord the file gives no stem direction stay one chord of
// one voice; the note farther from the middle line turns the stem.
TEST_F(MusicXmlImportTest, ChordNotesWithoutAStemShareOne)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, int>> notes; // step, octave
        bool up;
    };
    const Case cases[] = {
        {"F4 A4 C5, written from the top", {{"C", 5}, {"A", 4}, {"F", 4}}, true},
        {"A4 C5, as far from the middle", {{"C", 5}, {"A", 4}}, false},
        {"E4 G5, the high note farther", {{"E", 4}, {"G", 5}}, false},
        {"E4 D5", {{"E", 4}, {"D", 5}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string measure = kFourFour;
        for (std::size_t i = 0; i < c.notes.size(); ++i)
            measure += Note(c.notes[i].first, c.notes[i].second, 4, "half",
                            i == 0 ? "" : "<chord/>");
        ASSERT_NE(OpenText(Score({measure})), nullptr);
        StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
        ASSERT_NE(cell, nullptr);
        std::size_t found = 0;
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId == ObjectType::Note)
                {
                    EXPECT_EQ(v, 0);
                    EXPECT_EQ(static_cast<TimedObject*>(o)->stemUp, c.up);
                    ++found;
                }
        EXPECT_EQ(found, c.notes.size());
    }
}

struct PlacedInVoice
{
    int tick, position, voice;
    bool up;
    bool operator==(const PlacedInVoice&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PlacedInVoice& p)
{
    return out << "{t" << p.tick << " p" << p.position << " v" << p.voice
               << (p.up ? " up" : "") << "}";
}

// The notes or rests of one staff measure with their voices, in time order.
std::vector<PlacedInVoice> PlacedInVoices(ScoreDocument* document, int measure,
                                          std::uint32_t type)
{
    std::vector<PlacedInVoice> out;
    StaffMeasure* cell = StaffMeasureAt(document, 1, measure);
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == type)
            {
                auto* n = static_cast<TimedObject*>(o);
                out.push_back({n->tick, n->staffPosition, v,
                               type == ObjectType::Note && n->stemUp != 0});
            }
    std::sort(out.begin(), out.end(),
              [](const PlacedInVoice& a, const PlacedInVoice& b) {
                  return std::tie(a.tick, a.position, a.voice) <
                         std::tie(b.tick, b.position, b.voice);
              });
    return out;
}

// 03b's two voices share a staff and a beat: the first keeps its stems up
// in the upper voice, the second its stems down in a lower one, whose rests
// (those filling its first and last beats) stand low on the staff while the
// upper voice's rest stands high; a file's own stem direction wins.
TEST_F(MusicXmlImportTest, VoicesOfOneStaffKeepApartByTheirStems)
{
    auto notesOf = [](ScoreDocument* document)
    { return PlacedInVoices(document, 1, ObjectType::Note); };
    ASSERT_NE(OpenSuite("03b-Rhythm-Backup"), nullptr);
    std::vector<PlacedInVoice> notes = notesOf(view_->document);
    // Voices 0 and 1 are the upper ones, 2 and 3 the lower.
    EXPECT_EQ(notes, (std::vector<PlacedInVoice>{{0, 2, 0, true},
                                                 {1024, 2, 0, true},
                                                 {1024, 4, 2, false},
                                                 {2048, 4, 2, false}}));
    const std::vector<PlacedInVoice> rests =
        PlacedInVoices(view_->document, 1, ObjectType::Rest);
    ASSERT_EQ(rests.size(), 3u) << ::testing::PrintToString(rests);
    for (const PlacedInVoice& rest : rests)
    {
        SCOPED_TRACE(::testing::PrintToString(rest));
        // Below the middle line (-4) for the lower voice, above it for the
        // upper one.
        if (rest.voice == 2)
            EXPECT_GT(rest.position, -4);
        else
            EXPECT_LT(rest.position, -4);
    }
    EXPECT_EQ((std::vector<int>{rests[0].tick, rests[1].tick, rests[2].tick}),
              (std::vector<int>{0, 2048, 3072}));
    EXPECT_EQ((std::vector<int>{rests[0].voice, rests[1].voice, rests[2].voice}),
              (std::vector<int>{2, 0, 2}));

    // The file's rests without a place of their own go to their voice's
    // side (a quarter of the lower voice on the bottom line, a half of the
    // upper one on the top line); one with a display pitch stays there.
    const std::string pitchedRest = "<note><rest><display-step>G</display-step>"
                                    "<display-octave>4</display-octave></rest><duration>2"
                                    "</duration><voice>2</voice><type>quarter</type></note>";
    const std::string rest = "<note><rest/><duration>2</duration><voice>2</voice>"
                             "<type>quarter</type></note>";
    const std::string lowerLine = Note("F", 4, 2, "quarter", "<voice>2</voice>") +
                                  Note("F", 4, 4, "half", "<voice>2</voice>");
    ASSERT_NE(OpenText(Score({std::string(kFourFour) +
                                  Note("E", 5, 4, "half", "<voice>1</voice>") +
                                  "<note><rest/><duration>4</duration><voice>1</voice>"
                                  "<type>half</type></note><backup><duration>8</duration>"
                                  "</backup>" +
                                  rest + lowerLine,
                              Note("E", 5, 8, "whole", "<voice>1</voice>") +
                                  "<backup><duration>8</duration></backup>" + pitchedRest +
                                  lowerLine})),
              nullptr);
    EXPECT_EQ(PlacedInVoices(view_->document, 1, ObjectType::Rest),
              (std::vector<PlacedInVoice>{{0, 0, 2, false}, {2048, -8, 0, false}}));
    EXPECT_EQ(PlacedInVoices(view_->document, 2, ObjectType::Rest),
              (std::vector<PlacedInVoice>{{0, -2, 2, false}}));

    // A stem the file gives wins, even for the second voice; a note of the
    // first voice without one points up though it lies above the middle.
    std::string measure = std::string(kFourFour) +
                          Note("C", 5, 4, "half", "<voice>1</voice><stem>up</stem>") +
                          Note("C", 5, 4, "half", "<voice>1</voice>") +
                          "<backup><duration>8</duration></backup>" +
                          Note("A", 4, 8, "whole", "<voice>2</voice><stem>up</stem>");
    ASSERT_NE(OpenText(Score({measure})), nullptr);
    notes = notesOf(view_->document);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_TRUE(notes[0].up); // voice 1, given
    EXPECT_TRUE(notes[1].up); // voice 2, given
    EXPECT_TRUE(notes[2].up); // voice 1, C5 with no stem of its own
}

// 42a's two voices sing verses both numbered 1: each voice takes a lyric
// line of its own, and their slurs keep to their voices' sides (the upper
// voice's above, the lower voice's below) rather than crossing.
TEST_F(MusicXmlImportTest, TwoVoicesKeepTheirLyricLinesAndSlurSides)
{
    const std::string niff = folder_.File("42a.nif");
    std::string error;
    ASSERT_EQ(ConvertMusicXmlToNiff(SuiteFile("42a-MultiVoice-TwoVoicesOnStaff-Lyrics").c_str(),
                                    niff.c_str(), &error),
              1)
        << error;
    const CommandResult dump = RunCommand(Vldump() + " niff " + Quote(niff));
    ASSERT_EQ(dump.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(dump.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("lyrc ") != std::string::npos || line.find("slur") != std::string::npos ||
            line.find("tag 44") != std::string::npos)
            lines.push_back(line.substr(line.find_first_not_of(' ')));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "lyrc \"This\" 0", "lyrc \"is\" 0",     "lyrc \"the\" 0",
                         "lyrc \"This\" 1", "lyrc \"is\" 1",     "lyrc \"the\" 1",
                         "lyrc \"lyrics\" 0", "slur",             "tag 44 1",
                         "lyrc \"of\" 0",   "slur",               "tag 44 1",
                         "lyrc \"Voice1\" 0", "lyrc \"lyrics\" 1", "slur",
                         "tag 44 2",        "lyrc \"of\" 1",       "slur",
                         "tag 44 2",        "lyrc \"Voice2\" 1"}));

    // In the score each slur hangs on its own voice's notes, from the
    // dotted quarter to the eighth, arching away from the other voice.
    ASSERT_NE(OpenSuite("42a-MultiVoice-TwoVoicesOnStaff-Lyrics"), nullptr);
    struct SlurOnNotes
    {
        int voice, from, to;
        bool up;
        bool operator==(const SlurOnNotes&) const = default;
    };
    std::vector<SlurOnNotes> slurs;
    StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 2);
    ASSERT_NE(cell, nullptr);
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note)
                for (ScoreObject* a = static_cast<NoteObject*>(o)->attached
                                          ? static_cast<NoteObject*>(o)->attached->First()
                                          : nullptr;
                     a; a = a->next)
                    if (a->typeId == ObjectType::Slur && !static_cast<SlurObject*>(a)->IsEndPart())
                    {
                        auto* slur = static_cast<SlurObject*>(a);
                        ASSERT_NE(slur->otherEnd, nullptr);
                        slurs.push_back({v, static_cast<TimedObject*>(o)->tick,
                                         slur->otherEnd->tick,
                                         slur->points[1].dy < slur->points[0].dy});
                    }
    EXPECT_EQ(slurs, (std::vector<SlurOnNotes>{{0, 2048, 3584, true}, {2, 2048, 3584, false}}));

    // One voice keeps its verses on the lines of their numbers, though a
    // measure further on has its notes in another voice.
    const std::string verses = "<lyric number=\"1\"><text>la</text></lyric>"
                               "<lyric number=\"2\"><text>lo</text></lyric>";
    const std::string text = Score({std::string(kFourFour) +
                                        Note("C", 5, 8, "whole", "<voice>1</voice>" + verses),
                                    Note("C", 5, 8, "whole", "<voice>3</voice>" + verses)});
    const std::string xml = folder_.File("verses.xml");
    WriteText(xml, text);
    ASSERT_EQ(ConvertMusicXmlToNiff(xml.c_str(), niff.c_str(), &error), 1) << error;
    const CommandResult second = RunCommand(Vldump() + " niff " + Quote(niff));
    ASSERT_EQ(second.status, 0);
    std::vector<std::string> lyrics;
    std::istringstream secondIn(second.out);
    for (std::string line; std::getline(secondIn, line);)
        if (line.find("lyrc ") != std::string::npos)
            lyrics.push_back(line.substr(line.find_first_not_of(' ')));
    EXPECT_EQ(lyrics, (std::vector<std::string>{"lyrc \"la\" 0", "lyrc \"lo\" 1",
                                                "lyrc \"la\" 0", "lyrc \"lo\" 1"}));
}

// 01a's written accidentals reach the score with an accidental object that
// draws them, its glyph the note's code; notes without one have none.
TEST_F(MusicXmlImportTest, SuiteAccidentalsAreDrawnOnTheirNotes)
{
    ASSERT_NE(OpenSuite("01a-Pitches-Pitches"), nullptr);
    ScoreDocument* document = view_->document;
    // Codes: 1 sharp, 2 double sharp, 3 flat, 4 double flat, 5 natural.
    std::map<int, int> byCode;
    int bare = 0;
    for (int m = 1; m <= document->measureCount; ++m)
    {
        StaffMeasure* cell = StaffMeasureAt(document, 1, m);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            {
                if (o->typeId != ObjectType::Note)
                    continue;
                auto* note = static_cast<TimedObject*>(o);
                auto* accidental = static_cast<AccidentalObject*>(
                    FindAttachedObject(note, ObjectType::Accidental, 0));
                if (!note->accidentalCode)
                {
                    bare += accidental ? 0 : 1;
                    continue;
                }
                SCOPED_TRACE("measure " + std::to_string(m));
                ASSERT_NE(accidental, nullptr);
                EXPECT_EQ(accidental->glyph,
                          AccidentalObject::kFirstAccidentalGlyph + note->accidentalCode - 1);
                ++byCode[note->accidentalCode];
            }
    }
    EXPECT_EQ(byCode, (std::map<int, int>{{1, 34}, {2, 1}, {3, 32}, {4, 1}, {5, 8}}));
    EXPECT_EQ(bare, 108 - 76);
}

TEST_F(MusicXmlImportTest, SuiteTripletsKeepTheirTimes)
{
    ASSERT_NE(OpenSuite("23a-Tuplets"), nullptr);
    const std::vector<XmlNote> notes = XmlNotesOf(view_->document, 1);
    ASSERT_GE(notes.size(), 9u);
    // Three groups of quarter triplets, each note two thirds of a quarter
    // (truncated), starting where the one before ends.
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].tick, i / 3 * 2048 + i % 3 * 682);
        EXPECT_EQ(notes[i].duration, 682);
        EXPECT_EQ(notes[i].position, 2 - i);
    }
    // Then quarters in 4:2, 4:1, 7:3 and 6:2, each group starting where its
    // normal notes start, the notes one after the other.
    struct Group
    {
        int notes;
        int duration;
        int span;
    };
    const Group groups[] = {{4, 512, 2048}, {4, 256, 1024}, {7, 438, 3072}, {6, 341, 2048}};
    ASSERT_EQ(notes.size(), 30u);
    std::size_t at = 9;
    int groupStart = 6144;
    for (const Group& g : groups)
    {
        SCOPED_TRACE(g.notes);
        for (int i = 0; i < g.notes; ++i, ++at)
        {
            EXPECT_EQ(notes[at].duration, g.duration);
            EXPECT_EQ(notes[at].tick, groupStart + i * g.duration);
        }
        groupStart += g.span;
    }
}

// 23b writes triplets of eighths in every style, then 4:3 and 17:3
// eighths: each note lasts its share, one after the other.
TEST_F(MusicXmlImportTest, SuiteTupletStylesKeepTheirTimes)
{
    ASSERT_NE(OpenSuite("23b-Tuplets-Styles"), nullptr);
    const std::vector<XmlNote> notes = XmlNotesOf(view_->document, 1);
    ASSERT_EQ(notes.size(), 3u * 15 + 4 + 17 + 2);
    for (std::size_t i = 0; i < 45; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].measure, static_cast<int>(i / 15) + 1);
        EXPECT_NEAR(notes[i].tick, static_cast<int>(i % 15) * 1024 / 3, 1);
        EXPECT_EQ(notes[i].duration, 341);
    }
    for (std::size_t i = 45; i < notes.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].measure, 4);
        const int k = static_cast<int>(i) - 45;
        const int tick = k < 4 ? k * 384 : k < 21 ? 1536 + (k - 4) * 90 : 3072 + (k - 21) * 512;
        EXPECT_EQ(notes[i].tick, tick);
        EXPECT_EQ(notes[i].duration, k < 4 ? 384 : k < 21 ? 90 : 512);
    }
}

// A note of a tuplet lasts its written value times normal / actual,
// whether the ratio is one the score counts as standard or not.
TEST_F(MusicXmlImportTest, TupletNotesLastTheirShareOfTheGroup)
{
    struct Case
    {
        int actual, normal;
        const char* type;
        int divisions; // of each note, at 840 a quarter
        int ticks;
    };
    const Case cases[] = {
        {3, 2, "eighth", 280, 341}, {5, 4, "16th", 168, 204}, {5, 3, "eighth", 252, 307},
        {4, 2, "quarter", 420, 512}, {6, 2, "quarter", 280, 341}, {7, 4, "16th", 120, 146},
        {4, 1, "quarter", 210, 256}, {9, 8, "32nd", 93, 113},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.actual) + ":" + std::to_string(c.normal) + " " + c.type);
        const std::string ratio = "<time-modification><actual-notes>" + std::to_string(c.actual) +
                                  "</actual-notes><normal-notes>" + std::to_string(c.normal) +
                                  "</normal-notes></time-modification>";
        std::string measure = "<attributes><divisions>840</divisions><time><beats>4</beats>"
                              "<beat-type>4</beat-type></time></attributes>";
        const std::string start = "<notations><tuplet type=\"start\"/></notations>";
        const std::string stop = "<notations><tuplet type=\"stop\"/></notations>";
        for (int i = 0; i < c.actual; ++i)
            measure += Note("C", 5, c.divisions, c.type,
                            ratio + (i == 0 ? start : i == c.actual - 1 ? stop : ""));
        ASSERT_NE(OpenText(Score({measure})), nullptr);
        const std::vector<XmlNote> notes = XmlNotesOf(view_->document, 1);
        ASSERT_EQ(notes.size(), static_cast<std::size_t>(c.actual));
        for (const XmlNote& n : notes)
            EXPECT_EQ(n.duration, c.ticks);
        // One after the other: the last starts where the others end.
        EXPECT_EQ(notes.back().tick, (c.actual - 1) * c.ticks);
    }
}

// Rests shorter than a 128th, the shortest value a score holds, are
// gathered into rests of held values: every measure of 02a is filled to
// its length and nothing lies past its end.
TEST_F(MusicXmlImportTest, RestsShorterThanTheShortestValueFillTheirTime)
{
    ASSERT_NE(OpenSuite("02a-Rests-Durations"), nullptr);
    const int lengths[] = {4096, 4096, 4096, 4096, 6144, 6144};
    std::map<int, int> filled;
    for (const XmlNote& rest : XmlNotesOf(view_->document, 1, ObjectType::Rest))
        if (rest.measure <= 6)
        {
            SCOPED_TRACE(rest.measure);
            EXPECT_LT(rest.tick, lengths[rest.measure - 1]);
            filled[rest.measure] += rest.duration;
        }
    for (int m = 1; m <= 6; ++m)
        EXPECT_EQ(filled[m], lengths[m - 1]) << "measure " << m;

    // A note after a run of short rests keeps its time.
    std::string measure = std::string(kFourFour);
    measure += "<attributes><divisions>256</divisions></attributes>";
    for (const char* type : {"256th", "512th", "1024th", "1024th"})
        measure += "<note><rest/><duration>" +
                   std::to_string(std::strcmp(type, "256th") == 0   ? 4
                                  : std::strcmp(type, "512th") == 0 ? 2
                                                                    : 1) +
                   "</duration><type>" + type + "</type></note>";
    measure += Note("D", 5, 248, "quarter");
    ASSERT_NE(OpenText(Score({measure})), nullptr);
    const std::vector<XmlNote> notes = XmlNotesOf(view_->document, 1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].tick, 32);
}

TEST_F(MusicXmlImportTest, SuiteClefsKeysTimesAndTempo)
{
    ASSERT_NE(OpenSuite("43a-PianoStaff"), nullptr);
    EXPECT_EQ(view_->document->staffCount, 2);
    EXPECT_EQ(StaffMeasureAt(view_->document, 1, 1)->Clef(), 0);
    EXPECT_EQ(StaffMeasureAt(view_->document, 2, 1)->Clef(), 3);

    ASSERT_NE(OpenSuite("11c-TimeSignatures-Complex"), nullptr);
    StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->beats << cell->beatShift, 5 * 512); // 3+2 eighths

    ASSERT_NE(OpenSuite("11f-TimeSignatures-SymbolMeaning"), nullptr);
    cell = StaffMeasureAt(view_->document, 1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->beats << cell->beatShift, 3 * 512); // cut symbol over 3/8 stays 3/8
    // Its second measure's 1/8 + 2/4 lasts five eighths, an eighth and a
    // half note.
    cell = StaffMeasureAt(view_->document, 1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->beats << cell->beatShift, 5 * 512);
    ASSERT_NE(ColumnAt(view_->document, 2), nullptr);
    EXPECT_EQ(ColumnAt(view_->document, 2)->length, 5 * 512);

    ASSERT_NE(OpenSuite("13a-KeySignatures"), nullptr);
    // Two measures a key from eleven flats (kept at seven) to eleven sharps.
    const int c = StaffMeasureAt(view_->document, 1, 23)->Key();
    EXPECT_EQ(StaffMeasureAt(view_->document, 1, 1)->Key(),
              StaffMeasureAt(view_->document, 1, 9)->Key());
    EXPECT_EQ(StaffMeasureAt(view_->document, 1, 25)->Key(), c + 1);
    EXPECT_EQ(StaffMeasureAt(view_->document, 1, 38)->Key(), c + 7);
    EXPECT_EQ(StaffMeasureAt(view_->document, 1, 46)->Key(), c + 7);

    // A dotted quarter at 100 is 150 quarters a minute.
    ASSERT_NE(OpenSuite("31c-MetronomeMarks"), nullptr);
    EXPECT_EQ(view_->document->settings.tempo, 150);
}

// What these suite files hold comes out on their staves: the notes
// (measure, tick, staff position, duration) of each staff, and the clef,
// key and measure length of each cell named.
TEST_F(MusicXmlImportTest, SuiteFilesShowTheirNotesClefsKeysAndTimes)
{
    struct Cell
    {
        int staff, measure, clef, key, length;
    };
    struct Column
    {
        int measure, length;
    };
    struct Case
    {
        const char* file;
        std::vector<std::vector<XmlNote>> notes; // staff 1, 2, ...
        std::vector<Cell> cells;
        std::vector<Column> columns = {};
    };
    // Clefs: 0 treble, 3 bass, 12 C on the second line; keys: 7 none, 9
    // two sharps.
    const Case cases[] = {
        // Voice 2 backs up to the second beat only; the fourth beat, which
        // no voice covers, still belongs to the measure.
        {"03b-Rhythm-Backup",
         {{{1, 0, 2, 1024}, {1, 1024, 2, 1024}, {1, 1024, 4, 1024}, {1, 2048, 4, 1024}}},
         {{1, 1, 0, 7, 4096}},
         {{1, 4096}}},
        // A pickup of one quarter, which stays that short, then chords of
        // three and two notes in a 4/4 measure.
        {"21e-Chords-PickupMeasures",
         {{{1, 0, -5, 1024},
           {2, 0, -5, 1024},
           {2, 0, -3, 1024},
           {2, 0, -1, 1024},
           {2, 1024, -5, 1024},
           {2, 1024, -3, 1024}}},
         {{1, 1, 0, 7, 4096}, {1, 2, 0, 7, 4096}},
         {{1, 1024}, {2, 4096}}},
        // No key and no clef: treble clef, C major.
        {"12b-Clefs-NoKeyOrClef",
         {{{1, 0, 2, 4096}, {2, 0, 2, 4096}}},
         {{1, 1, 0, 7, 4096}, {1, 2, 0, 7, 4096}}},
        // A key for both staves, clef changes for one.
        {"43e-Multistaff-ClefDynamics",
         {{{1, 0, -5, 1024},
           {1, 1024, -4, 1024},
           {1, 2048, -3, 1024},
           {1, 3072, -2, 1024},
           {2, 0, -3, 1024},
           {2, 1024, -4, 1024},
           {2, 2048, -5, 1024},
           {2, 3072, -6, 1024},
           {3, 0, -10, 1024},
           {3, 1024, -9, 1024},
           {3, 2048, -8, 1024},
           {3, 3072, -7, 1024}},
          {{1, 0, -1, 1024},
           {1, 1024, -2, 1024},
           {1, 2048, -3, 1024},
           {1, 3072, -4, 1024},
           {2, 0, -1, 1024},
           {2, 1024, -2, 1024},
           {2, 2048, -3, 1024},
           {2, 3072, -4, 1024},
           {3, 0, -3, 1024},
           {3, 1024, -4, 1024},
           {3, 2048, -5, 1024},
           {3, 3072, -6, 1024}}},
         {{1, 1, 0, 7, 4096},
          {1, 2, 0, 9, 4096},
          {1, 3, 12, 9, 4096},
          {2, 1, 3, 7, 4096},
          {2, 2, 0, 9, 4096},
          {2, 3, 0, 9, 4096}}},
        // Each staff its own key and clef.
        {"43b-MultiStaff-DifferentKeys",
         {{{1, 0, -1, 4096}}, {{1, 0, -2, 4096}}},
         {{1, 1, 0, 7, 4096}, {2, 1, 3, 9, 4096}}},
        // No time signature at first, then hidden ones of the same length.
        {"11b-TimeSignatures-NoTime",
         {{{1, 0, -1, 4096}, {2, 0, -1, 4096}, {3, 0, -1, 4096}},
          {{1, 0, -2, 4096}, {2, 0, -2, 4096}, {3, 0, -2, 4096}}},
         {{1, 1, 0, 7, 4096},
          {1, 2, 0, 7, 4096},
          {1, 3, 0, 7, 4096},
          {2, 1, 3, 7, 4096},
          {2, 3, 3, 7, 4096}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_NE(OpenSuite(c.file), nullptr);
        ScoreDocument* document = view_->document;
        EXPECT_EQ(document->staffCount, static_cast<int>(c.notes.size()));
        for (std::size_t staff = 0; staff < c.notes.size(); ++staff)
            EXPECT_EQ(XmlNotesOf(document, static_cast<int>(staff) + 1), c.notes[staff])
                << "staff " << staff + 1;
        for (const Cell& cell : c.cells)
        {
            SCOPED_TRACE("staff " + std::to_string(cell.staff) + " measure " +
                         std::to_string(cell.measure));
            StaffMeasure* measure = StaffMeasureAt(document, cell.staff, cell.measure);
            ASSERT_NE(measure, nullptr);
            EXPECT_EQ(measure->Clef(), cell.clef);
            EXPECT_EQ(measure->Key(), cell.key);
            EXPECT_EQ(measure->beats << measure->beatShift, cell.length);
        }
        for (const Column& column : c.columns)
        {
            SCOPED_TRACE("column " + std::to_string(column.measure));
            ASSERT_NE(ColumnAt(document, column.measure), nullptr);
            EXPECT_EQ(ColumnAt(document, column.measure)->length, column.length);
        }
    }
}

// 71e's tablature staves have the lines their staff details give, and a
// note stands on its string's line (the first string on the top line).
TEST_F(MusicXmlImportTest, SuiteTablatureNotesStandOnTheirStrings)
{
    ASSERT_NE(OpenSuite("71e-TabStaves"), nullptr);
    ScoreDocument* document = view_->document;
    const int lines[] = {6, 6, 6, 6, 4, 5, 6, 4};
    ASSERT_EQ(document->staffCount, 8);
    for (int st = 1; st <= 8; ++st)
    {
        ASSERT_NE(document->StaffAt(st), nullptr);
        EXPECT_EQ(document->StaffAt(st)->LineCount(), lines[st - 1]) << "staff " << st;
    }
    // Strings 4, 2, 2 and 4 of six: two spaces above the bottom line per
    // string below the first.
    std::vector<int> positions;
    for (const XmlNote& n : XmlNotesOf(document, 1))
        if (n.measure == 1)
            positions.push_back(n.position);
    EXPECT_EQ(positions, (std::vector<int>{-4, -8, -8, -4}));
}

// 43e's two dynamics belong to the upper staff, its hairpin to the lower;
// 33b's two whole notes are tied; 02b's rests are written at the pitches
// the file gives them.
TEST_F(MusicXmlImportTest, SuiteDynamicsTiesAndPitchedRests)
{
    ASSERT_NE(OpenSuite("43e-Multistaff-ClefDynamics"), nullptr);
    std::map<std::uint32_t, int> upper = MarksOf(view_->document, 1, 1);
    std::map<std::uint32_t, int> lower = MarksOf(view_->document, 2, 1);
    EXPECT_EQ(upper[ObjectType::DynamicMarking], 2);
    EXPECT_EQ(lower[ObjectType::DynamicMarking], 0);
    EXPECT_EQ(upper[ObjectType::Hairpin], 0);
    EXPECT_EQ(lower[ObjectType::Hairpin], 1);

    ASSERT_NE(OpenSuite("33b-Spanners-Tie"), nullptr);
    StaffMeasure* first = StaffMeasureAt(view_->document, 1, 1);
    StaffMeasure* second = StaffMeasureAt(view_->document, 1, 2);
    ASSERT_TRUE(first && second && first->FirstInVoice(0) && second->FirstInVoice(0));
    EXPECT_TRUE(static_cast<TimedObject*>(first->FirstInVoice(0))->StartsTie());
    EXPECT_EQ(XmlNotesOf(view_->document, 1),
              (std::vector<XmlNote>{{1, 0, -1, 4096}, {2, 0, -1, 4096}}));

    // The default place, E4, F5, A3 and C6; then a whole-measure rest
    // hanging from G4 under the alto clef, the top line.
    const std::string niff = folder_.File("02b.nif");
    std::string error;
    ASSERT_EQ(ConvertMusicXmlToNiff(SuiteFile("02b-Rests-PitchedRests").c_str(), niff.c_str(),
                                    &error),
              1)
        << error;
    const CommandResult dump = RunCommand(Vldump() + " niff " + Quote(niff));
    ASSERT_EQ(dump.status, 0);
    std::vector<std::string> rests;
    for (std::size_t at = dump.out.find("rest "); at != std::string::npos;
         at = dump.out.find("rest ", at + 1))
        rests.push_back(dump.out.substr(at, dump.out.find('\n', at) - at));
    EXPECT_EQ(rests, (std::vector<std::string>{"rest 4 4 1/4", "rest 4 0 1/4", "rest 4 8 1/4",
                                               "rest 4 -4 1/4", "rest 4 12 1/4",
                                               "rest 2 6 5/4"}));
    // In the score the rests stand where the file puts them; the rest of
    // the whole 5/4 measure, which no single value lasts, is a whole and a
    // quarter rest, both in the top space.
    ASSERT_NE(OpenSuite("02b-Rests-PitchedRests"), nullptr);
    EXPECT_EQ(XmlNotesOf(view_->document, 1).size(), 0u);
    std::vector<XmlNote> placed = XmlNotesOf(view_->document, 1, ObjectType::Rest);
    std::erase_if(placed, [](const XmlNote& n) { return n.measure > 2; });
    EXPECT_EQ(placed, (std::vector<XmlNote>{{1, 0, -4, 1024},
                                           {1, 1024, 0, 1024},
                                           {1, 2048, -8, 1024},
                                           {1, 3072, 4, 1024},
                                           {1, 4096, -12, 1024},
                                           {2, 0, -6, 4096},
                                           {2, 4096, -6, 1024}}));
    ASSERT_NE(ColumnAt(view_->document, 2), nullptr);
    EXPECT_EQ(ColumnAt(view_->document, 2)->length, 5120);
    EXPECT_EQ(ColumnAt(view_->document, 2)->extraMeasures, 0);
}

// The work or movement title, else a credit typed "title", and the
// composers of the identification, else a credit typed "composer", become
// the score's title and author texts.
TEST_F(MusicXmlImportTest, TitleAndComposerBecomeTheScoresTitleTexts)
{
    auto titled = [](const std::string& header)
    {
        std::string text = Score({std::string(kFourFour) + Note("C", 5, 8, "whole")});
        text.insert(text.find("<part-list>"), header);
        return text;
    };
    struct Case
    {
        const char* what;
        std::string text; // or a suite file
        const char* title;
        const char* author;
    };
    const Case cases[] = {
        {"work and creator",
         titled("<work><work-title>Sonatina</work-title></work><identification>"
                "<creator type=\"lyricist\">Someone</creator>"
                "<creator type=\"composer\">A. Composer</creator></identification>"),
         "Sonatina", "A. Composer"},
        {"movement title", titled("<movement-title>Rondo</movement-title>"), "Rondo", ""},
        {"credits", titled("<credit><credit-type>composer</credit-type><credit-words>Anon"
                           "</credit-words></credit><credit><credit-type>title</credit-type>"
                           "<credit-words>Little</credit-words><credit-words>Song</credit-words>"
                           "</credit>"),
         "Little Song", "Anon"},
        {"nothing", titled(""), "", ""},
        {"two composers", "51c-MultipleMetadata", "", "Joe User, A. U. Thor"},
        {"empty work title", "51d-EmptyTitle", "Empty work-title, non-empty movement-title", ""},
        {"typed credits", "51a-Header-Credits", "The Title", "The Composer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScoreView* view = c.text.front() == '<' ? OpenText(c.text) : OpenSuite(c.text.c_str());
        ASSERT_NE(view, nullptr);
        ScoreTitles titles;
        CollectScoreTitles(view, &titles);
        EXPECT_STREQ(titles.title, c.title);
        EXPECT_STREQ(titles.author, c.author);
    }
}

TEST_F(MusicXmlImportTest, EverySuiteFileImportsWithoutACrash)
{
    int opened = 0, files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MUSICXML_SUITE_DIR))
    {
        if (entry.path().extension() != ".xml")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        if (Open(entry.path().string()))
        {
            ++opened;
            EXPECT_GE(view_->document->staffCount, 1);
        }
        else
        {
            EXPECT_NE(LastMessageBoxText(), nullptr);
        }
        EXPECT_EQ(ImportTemporaries(), temporaries_);
    }
    EXPECT_GT(files, 100);
    EXPECT_GT(opened, files * 9 / 10);
}

TEST_F(MusicXmlImportTest, SuiteFilesPlayThePitchesTheFileGives)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MUSICXML_SUITE_DIR))
    {
        if (entry.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        if (!Open(entry.path().string()))
            continue;
        ++files;
        for (const std::string& d :
             PitchDifferences(ScorePitches(view_->document), FilePitches(entry.path().string())))
            ADD_FAILURE() << d;
    }
    EXPECT_GT(files, 100);
}

// What a file plays: its note-ons as "eighth:key" in the order they sound
// (at the default tempo an eighth is 250 ms), the keys of one time in
// ascending order.
std::string PlayedOnsets(const std::string& path)
{
    const std::string vlplay = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    const CommandResult played = RunCommand(Quote(vlplay) + " " + Quote(path) + " --events");
    EXPECT_EQ(played.status, 0);
    std::vector<std::pair<long, int>> ons;
    std::istringstream lines(played.out);
    std::string line;
    while (std::getline(lines, line))
    {
        long time = 0;
        char port = 0;
        unsigned status = 0, key = 0, velocity = 0;
        if (std::sscanf(line.c_str(), "%ld %c %x %x %x", &time, &port, &status, &key, &velocity) ==
                5 &&
            (status & 0xF0) == 0x90 && velocity > 0)
            ons.emplace_back(time / 250, static_cast<int>(key));
    }
    std::sort(ons.begin(), ons.end());
    std::string out;
    for (const auto& [eighth, key] : ons)
        out += (out.empty() ? "" : " ") + std::to_string(eighth) + ":" + std::to_string(key);
    return out;
}

std::string Pitched(const char* step, int alter, int octave, int duration, const char* type,
                    const std::string& extra = "")
{
    return "<note><pitch><step>" + std::string(step) + "</step>" +
           (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "") + "<octave>" +
           std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) +
           "</duration>" + extra + "<type>" + type + "</type></note>";
}

std::string Attributes(int fifths, const char* sign = "G", int line = 2, int divisions = 2)
{
    return "<attributes><divisions>" + std::to_string(divisions) + "</divisions><key><fifths>" +
           std::to_string(fifths) +
           "</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>" +
           sign + "</sign><line>" + std::to_string(line) + "</line></clef></attributes>";
}

std::string Clef(const char* sign, int line, int octaveChange = 0)
{
    return "<attributes><clef><sign>" + std::string(sign) + "</sign><line>" +
           std::to_string(line) + "</line>" +
           (octaveChange ? "<clef-octave-change>" + std::to_string(octaveChange) +
                               "</clef-octave-change>"
                         : "") +
           "</clef></attributes>";
}

std::string OctaveShift(const char* type, int size)
{
    return "<direction><direction-type><octave-shift type=\"" + std::string(type) + "\" size=\"" +
           std::to_string(size) + "\"/></direction-type></direction>";
}

// Small files for each way a note's pitch can go wrong, played: the keys
// are the file's step, alter and octave.
TEST_F(MusicXmlImportTest, SmallFilesPlayThePitchesTheyGive)
{
    const std::string q = "quarter";
    const std::string tieStart = "<tie type=\"start\"/>";
    const std::string tieStop = "<tie type=\"stop\"/>";
    const std::string tiedStart = "<notations><tied type=\"start\"/></notations>";
    const std::string tiedStop = "<notations><tied type=\"stop\"/></notations>";
    const std::string tiedBoth =
        "<notations><tied type=\"start\"/><tied type=\"stop\"/></notations>";
    struct Case
    {
        const char* what;
        std::vector<std::string> measures;
        const char* played;
    };
    const Case cases[] = {
        {"alter without an accidental, then a courtesy sharp",
         {Attributes(0) + Pitched("F", 1, 4, 2, "quarter") + Pitched("B", -1, 4, 2, "quarter") +
          Pitched("F", 1, 4, 2, "quarter", "<accidental>sharp</accidental>") +
          Pitched("C", 0, 5, 2, "quarter")},
         "0:66 2:70 4:66 6:72"},
        {"plain notes in seven flats play natural; a flat from the key needs none",
         {Attributes(-7) + Pitched("C", 0, 4, 2, "quarter") + Pitched("C", -1, 4, 2, "quarter") +
          Pitched("C", 0, 4, 2, "quarter") + Pitched("B", -1, 4, 2, "quarter")},
         "0:60 2:59 4:60 6:70"},
        {"an accidental lasts to the end of its measure on its step only",
         {Attributes(0) + Pitched("F", 1, 4, 2, "quarter") + Pitched("F", 1, 4, 2, "quarter") +
              Pitched("F", 0, 5, 2, "quarter") + Pitched("F", 0, 4, 2, "quarter"),
          Pitched("F", 1, 4, 8, "whole")},
         "0:66 2:66 4:77 6:65 8:66"},
        {"a second voice after a backup reads the accidentals in force at its time",
         {Attributes(0) + Pitched("F", 1, 4, 4, "half") + Pitched("F", 1, 4, 2, "quarter") +
          Pitched("F", 0, 4, 2, "quarter") + "<backup><duration>8</duration></backup>" +
          "<note><rest/><duration>2</duration><voice>2</voice><type>quarter</type></note>" +
          Pitched("F", 0, 4, 2, "quarter", "<voice>2</voice>") +
          "<note><rest/><duration>4</duration><voice>2</voice><type>half</type></note>"},
         "0:66 2:65 4:66 6:65"},
        {"clef changes to F on line 3, G on line 1, C on line 4 and none",
         {Attributes(0) + Pitched("C", 0, 4, 2, "quarter") + Clef("F", 3) +
          Pitched("C", 0, 4, 2, "quarter") + Clef("G", 1) + Pitched("C", 0, 4, 2, "quarter") +
          Clef("C", 4) + Pitched("C", 0, 4, 2, "quarter"),
          Clef("none", 2) + Pitched("C", 0, 4, 2, "quarter") + Clef("F", 4, -1) +
              Pitched("C", 0, 3, 2, "quarter") + Clef("G", 2, 1) + Pitched("C", 0, 6, 4, "half")},
         "0:60 2:60 4:60 6:60 8:60 10:48 12:84"},
        {"8va over C6 D6, then C5",
         {Attributes(0) + OctaveShift("down", 8) + Pitched("C", 0, 6, 2, "quarter") +
          Pitched("D", 0, 6, 2, "quarter") + OctaveShift("stop", 8) +
          Pitched("C", 0, 5, 4, "half")},
         "0:84 2:86 4:72"},
        {"8vb over C3 D3, then C4, and 15ma over C7, then C5",
         {Attributes(0) + OctaveShift("up", 8) + Pitched("C", 0, 3, 2, "quarter") +
              Pitched("D", 0, 3, 2, "quarter") + OctaveShift("stop", 8) +
              Pitched("C", 0, 4, 4, "half"),
          OctaveShift("down", 15) + Pitched("C", 0, 7, 4, "half") + OctaveShift("stop", 15) +
              Pitched("C", 0, 5, 4, "half")},
         "0:48 2:50 4:60 8:96 12:72"},
        {"divisions changed inside a measure",
         {Attributes(0, "G", 2, 1) + Pitched("C", 0, 4, 1, "quarter") +
          "<attributes><divisions>4</divisions></attributes>" + Pitched("D", 0, 4, 2, "eighth") +
          Pitched("E", 0, 4, 2, "eighth") + Pitched("F", 0, 4, 8, "half")},
         "0:60 2:62 3:64 4:65"},
        {"a note that ends one tie and starts the next, and a tie over the barline",
         {Attributes(0) + Pitched("C", 0, 4, 4, "half", tieStart) +
              Pitched("C", 0, 4, 2, "quarter", tieStop + tieStart) +
              Pitched("F", 1, 4, 2, "quarter", tieStart),
          Pitched("F", 1, 4, 4, "half", tieStop) + Pitched("F", 1, 4, 4, "half")},
         "0:60 6:66 12:66"},
        {"tied notations alone, start before stop",
         {Attributes(0) + Pitched("E", 0, 4, 4, "half", tiedStart) +
          Pitched("E", 0, 4, 2, "quarter", tiedBoth) + Pitched("E", 0, 4, 2, "quarter", tiedStop)},
         "0:64"},
        {"a direction between the notes of a chord",
         {Attributes(0) + Pitched("D", 0, 4, 8, "whole") +
          "<direction><direction-type><words>dolce</words></direction-type></direction>" +
          "<note><chord/><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
          "<duration>8</duration><type>whole</type></note>"
          "<note><chord/><pitch><step>A</step><octave>4</octave></pitch>"
          "<duration>8</duration><type>whole</type></note>"},
         "0:62 0:66 0:69"},
        {"a pickup of one quarter",
         {Attributes(0) + Pitched("G", 0, 4, 2, "quarter"), Pitched("C", 0, 5, 8, "whole")},
         "0:67 2:72"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder_.File("played.xml");
        WriteText(path, Score(c.measures));
        EXPECT_EQ(PlayedOnsets(path), c.played);
    }
}

// What a file plays, by vlplay: "onset:key" with the onset in 1/1024 of a
// quarter from the start (a quarter is 500 ms at the default tempo), sorted.
std::vector<std::pair<long, int>> PerformedNotes(const std::string& path)
{
    const std::string vlplay = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    const CommandResult played = RunCommand(Quote(vlplay) + " " + Quote(path) + " --events");
    EXPECT_EQ(played.status, 0) << path;
    std::vector<std::pair<long, int>> ons;
    std::istringstream lines(played.out);
    std::string line;
    while (std::getline(lines, line))
    {
        long time = 0;
        char port = 0;
        unsigned status = 0, key = 0, velocity = 0;
        if (std::sscanf(line.c_str(), "%ld %c %x %x %x", &time, &port, &status, &key, &velocity) ==
                5 &&
            (status & 0xF0) == 0x90 && velocity > 0)
            ons.emplace_back((time * 1024 + 250) / 500, static_cast<int>(key));
    }
    std::sort(ons.begin(), ons.end());
    return ons;
}

// The independent reading: the notes the file plays as written, repeats,
// endings and jumps unrolled.
std::vector<std::pair<long, int>> WrittenPerformance(const std::string& path)
{
    const CommandResult read =
        RunCommand(Python("musicxml_performance.py") + " " + Quote(path));
    EXPECT_EQ(read.status, 0) << path;
    std::vector<std::pair<long, int>> out;
    std::istringstream lines(read.out);
    long numerator = 0, denominator = 1;
    char slash = 0;
    int key = 0;
    while (lines >> numerator >> slash >> denominator >> key)
        out.emplace_back((numerator * 1024 * 2 + denominator) / (2 * denominator), key);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Notes(const std::vector<std::pair<long, int>>& notes)
{
    std::string out;
    for (const auto& [onset, key] : notes)
        out += " " + std::to_string(onset) + ":" + std::to_string(key);
    return out;
}

// Onsets from the first note's.
std::vector<std::pair<long, int>> FromFirstOnset(std::vector<std::pair<long, int>> notes)
{
    const long first = notes.empty() ? 0 : notes.front().first;
    for (auto& note : notes)
        note.first -= first;
    return notes;
}

// The two readings agree note for note, onsets within 1/1024 quarter. A
// file of rests only plays nothing, and ends.
void ExpectSamePerformance(const std::string& path, bool restsOnly = false)
{
    const auto played = FromFirstOnset(PerformedNotes(path));
    const auto written = FromFirstOnset(WrittenPerformance(path));
    bool same = played.size() == written.size() && written.empty() == restsOnly;
    for (std::size_t i = 0; same && i < played.size(); ++i)
        same = std::abs(played[i].first - written[i].first) <= 1 &&
               played[i].second == written[i].second;
    EXPECT_TRUE(same) << "played:" << Notes(played) << "\nwritten:" << Notes(written);
}

// A score whose measures carry the attributes given (number, implicit) and
// the barlines and directions in their bodies.
std::string NumberedScore(const std::vector<std::pair<std::string, std::string>>& measures,
                          const std::string& attributes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise "
                       "version=\"3.1\">\n<part-list><score-part id=\"P1\"><part-name>Solo"
                       "</part-name></score-part></part-list>\n<part id=\"P1\">\n";
    int number = 1;
    for (const auto& [head, body] : measures)
    {
        text += "<measure " +
                (head.empty() ? "number=\"" + std::to_string(number) + "\"" : head) + ">" +
                (number == 1 ? attributes : "") + body + "</measure>\n";
        ++number;
    }
    return text + "</part>\n</score-partwise>\n";
}

// Small files for each way the time of a file can go wrong: measures
// shorter than their meter, tuplets, repeats, endings, jumps, transposing
// parts and ties, played as an independent reader reads them.
TEST_F(MusicXmlImportTest, SmallFilesPlayAsWritten)
{
    const std::string attributes = Attributes(0, "G", 2, 6);
    const auto n = [](const char* step, int octave, int duration, const char* type,
                      const std::string& extra = "", int alter = 0)
    { return Pitched(step, alter, octave, duration, type, extra); };
    const std::string whole = n("C", 5, 24, "whole");
    const auto quarters = [&](int count)
    {
        static const char* const steps[] = {"C", "D", "E", "F"};
        std::string out;
        for (int i = 0; i < count; ++i)
            out += n(steps[i % 4], 4, 6, "quarter");
        return out;
    };
    const auto triplet = [](const std::string& note, const char* tuplet = nullptr)
    {
        // Inserted before the note's type: the time modification and the
        // tuplet's start or stop.
        const std::size_t at = note.find("<type>");
        std::string extra = "<time-modification><actual-notes>3</actual-notes>"
                            "<normal-notes>2</normal-notes></time-modification>";
        std::string out = note;
        out.insert(at, extra);
        if (tuplet)
            out.insert(out.find("</note>"), "<notations><tuplet type=\"" + std::string(tuplet) +
                                                "\"/></notations>");
        return out;
    };
    const auto rest = [](int duration, const char* type, const std::string& extra = "")
    {
        return "<note><rest/><duration>" + std::to_string(duration) + "</duration>" + extra +
               "<type>" + type + "</type></note>";
    };
    const auto barline = [](const char* location, const std::string& inside)
    { return "<barline location=\"" + std::string(location) + "\">" + inside + "</barline>"; };
    const std::string forward = "<repeat direction=\"forward\"/>";
    const std::string backward = "<repeat direction=\"backward\"/>";
    const auto ending = [](const char* number, const char* type)
    {
        return "<ending number=\"" + std::string(number) + "\" type=\"" + type + "\"/>";
    };
    const auto direction = [](const std::string& inside)
    { return "<direction placement=\"above\">" + inside + "</direction>"; };
    const auto words = [](const char* text)
    {
        return "<direction-type><words>" + std::string(text) + "</words></direction-type>";
    };
    const std::string tieStart = "<tie type=\"start\"/>";
    const std::string tieStop = "<tie type=\"stop\"/>";
    const std::string tiedStart = "<notations><tied type=\"start\"/></notations>";
    const std::string tiedStop = "<notations><tied type=\"stop\"/></notations>";
    const auto chord = [](const std::string& note)
    { return "<note><chord/>" + note.substr(6); };
    const auto voice = [](int v) { return "<voice>" + std::to_string(v) + "</voice>"; };
    using Measures = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char* what;
        Measures measures;
        std::string first = "";
    };
    const Case cases[] = {
        {"a phrase split over measures 2 and 2a",
         {{"", quarters(4)},
          {"number=\"2\"", quarters(3)},
          {"number=\"2a\"", quarters(1)},
          {"", whole}}},
        {"an implicit measure completing the one before it",
         {{"implicit=\"yes\" number=\"0\"", quarters(1)},
          {"", quarters(4)},
          {"", quarters(3)},
          {"implicit=\"yes\" number=\"X1\"", quarters(1)},
          {"", whole}}},
        {"a senza-misura measure rest of a dotted half",
         {{"", quarters(4)},
          {"", "<note><rest measure=\"yes\"/><duration>18</duration></note>"},
          {"", whole}}},
        {"triplet quarters ending on a rest",
         {{"", triplet(n("A", 4, 4, "quarter"), "start") + triplet(n("C", 5, 4, "quarter")) +
                   triplet(rest(4, "quarter"), "stop") + n("E", 5, 12, "half")},
          {"", whole}}},
        {"triplet eighths ending on a chord",
         {{"", quarters(3) + triplet(n("E", 4, 2, "eighth"), "start") +
                   triplet(n("F", 4, 2, "eighth")) + triplet(n("G", 4, 2, "eighth"), "stop") +
                   chord(triplet(n("B", 4, 2, "eighth")))},
          {"", whole}}},
        {"first and second endings",
         {{"", barline("left", forward) + quarters(4)},
          {"", barline("left", ending("1", "start")) + n("G", 4, 24, "whole") +
                   barline("right", ending("1", "stop") + backward)},
          {"", barline("left", ending("2", "start")) + n("A", 4, 24, "whole") +
                   barline("right", ending("2", "discontinue"))},
          {"", whole}}},
        {"an end-repeat and a start-repeat on one barline",
         {{"", n("G", 4, 24, "whole") + barline("right", backward)},
          {"", barline("left", forward) + n("A", 4, 24, "whole") + barline("right", backward)},
          {"", whole}}},
        {"an end-repeat on the last measure",
         {{"", n("G", 4, 24, "whole")},
          {"", barline("left", forward) + n("A", 4, 24, "whole") + barline("right", backward)}}},
        {"end-repeats without start-repeats",
         {{"", n("G", 4, 24, "whole") + barline("right", backward)},
          {"", n("A", 4, 24, "whole")},
          {"", n("B", 4, 24, "whole") + barline("right", backward)},
          {"", whole}}},
        {"D.C. al Fine from the sound and the words",
         {{"", n("G", 4, 24, "whole")},
          {"", n("A", 4, 24, "whole") + direction(words("Fine") + "<sound fine=\"yes\"/>")},
          {"", n("B", 4, 24, "whole") + direction(words("D.C. al Fine") +
                                                  "<sound dacapo=\"yes\"/>")}}},
        {"D.S. al Coda with the signs",
         {{"", n("G", 4, 24, "whole")},
          {"", direction("<direction-type><segno/></direction-type><sound segno=\"s\"/>") +
                   n("A", 4, 24, "whole")},
          {"", n("B", 4, 24, "whole") + direction(words("To Coda") + "<sound tocoda=\"c\"/>")},
          {"", n("D", 5, 24, "whole") + direction(words("D.S. al Coda") +
                                                  "<sound dalsegno=\"s\"/>")},
          {"", direction("<direction-type><coda/></direction-type><sound coda=\"c\"/>") +
                   n("E", 5, 24, "whole")}}},
        {"a Fine without D.C. or D.S. plays on",
         {{"", n("G", 4, 24, "whole")},
          {"", n("A", 4, 24, "whole") + direction(words("Fine"))},
          {"", whole}}},
        {"a D.S. without a segno plays once through",
         {{"", n("G", 4, 24, "whole")},
          {"", n("A", 4, 24, "whole") + direction(words("D.S.") + "<sound dalsegno=\"x\"/>")},
          {"", whole}}},
        {"a trumpet in B-flat",
         {{"", n("D", 4, 12, "half") + n("C", 5, 12, "half")}},
         "<attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic>"
         "</transpose></attributes>"},
        {"a tenor an octave down",
         {{"", n("D", 4, 12, "half") + n("C", 5, 12, "half")}},
         "<attributes><transpose><diatonic>0</diatonic><chromatic>0</chromatic>"
         "<octave-change>-1</octave-change></transpose></attributes>"},
        {"a transposition changed at measures, back to concert pitch and on again",
         {{"", n("D", 4, 12, "half") + n("C", 5, 12, "half")},
          {"", "<attributes><transpose><diatonic>2</diatonic><chromatic>3</chromatic></transpose>"
               "</attributes>" + n("D", 4, 24, "whole")},
          {"", "<attributes><transpose><diatonic>0</diatonic><chromatic>0</chromatic></transpose>"
               "</attributes>" + n("D", 4, 24, "whole")},
          {"", "<attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic>"
               "<octave-change>-1</octave-change></transpose></attributes>" + n("D", 4, 24, "whole")}},
         "<attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic>"
         "</transpose></attributes>"},
        {"a tie from A-sharp to B-flat",
         {{"", n("A", 4, 12, "half", tieStart, 1) + n("B", 4, 12, "half", tieStop + tiedStop, -1)},
          {"", whole}}},
        {"a tied chord",
         {{"", n("G", 4, 3, "eighth", tieStart + tiedStart) +
                   chord(n("B", 4, 3, "eighth", tieStart + tiedStart)) +
                   n("G", 4, 12, "half", tieStop + tiedStop) +
                   chord(n("B", 4, 12, "half", tieStop + tiedStop)) + rest(9, "quarter", "<dot/>")},
          {"", whole}}},
        {"a tie from voice 1 to voice 2 in the measure",
         {{"", n("E", 4, 6, "quarter", tieStart + voice(1) + tiedStart) +
                   n("A", 4, 18, "half", voice(1) + "<dot/>") +
                   "<backup><duration>24</duration></backup>" + rest(6, "quarter", voice(2)) +
                   n("E", 4, 6, "quarter", tieStop + voice(2) + tiedStop) +
                   n("D", 4, 12, "half", voice(2))}}},
        {"a tie from voice 1 to voice 2 over the barline",
         {{"", n("G", 4, 12, "half", voice(1)) + n("E", 4, 12, "half", tieStart + voice(1) + tiedStart) +
                   "<backup><duration>24</duration></backup>" + n("C", 4, 24, "whole", voice(2))},
          {"", n("G", 4, 24, "whole", voice(1)) + "<backup><duration>24</duration></backup>" +
                   n("E", 4, 12, "half", tieStop + voice(2) + tiedStop) + n("D", 4, 12, "half", voice(2))}}},
        {"a tie from voice 2 into a later note of voice 1",
         {{"", n("C", 5, 12, "half", voice(1)) + n("E", 4, 12, "half", tieStop + voice(1) + tiedStop) +
                   "<backup><duration>24</duration></backup>" +
                   n("E", 4, 12, "half", tieStart + voice(2) + tiedStart) + n("D", 4, 12, "half", voice(2))},
          {"", whole}}},
        {"a tied note while another voice sounds the same pitch",
         {{"", n("E", 4, 12, "half", tieStart + voice(1) + tiedStart) +
                   n("E", 4, 12, "half", tieStop + voice(1) + tiedStop) +
                   "<backup><duration>24</duration></backup>" +
                   n("C", 4, 6, "quarter", voice(2)) +
                   chord(n("E", 4, 6, "quarter", voice(2))) + rest(18, "half", voice(2) + "<dot/>")}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder_.File("performed.xml");
        WriteText(path, NumberedScore(c.measures, attributes + c.first));
        ExpectSamePerformance(path);
    }
}

// Notes of one 4/4 measure (divisions 2) in two voices, for the ties from
// one voice into another: a quarter, a half or a dotted half in the voice,
// with a tie's start or stop when given.
std::string VoiceNote(const char* step, int duration, int voice, const std::string& tie = "")
{
    return Pitched(step, 0, 4, duration, duration == 2 ? "quarter" : "half",
                   tie + "<voice>" + std::to_string(voice) + "</voice>" +
                       (duration == 6 ? "<dot/>" : ""));
}
const std::string kTieStart = "<tie type=\"start\"/>", kTieStop = "<tie type=\"stop\"/>";
const std::string kBackUpMeasure = "<backup><duration>8</duration></backup>";

// A tie from one voice into a later note of another, the tie's end written
// first (voice 1 ends it) or last: the key sounds once, from the start of
// the tie to the end of its last note, in playback and in the MIDI export.
TEST_F(MusicXmlImportTest, ATieIntoAnotherVoiceHoldsItsKeyInPlaybackAndExport)
{
    struct Case
    {
        const char* what;
        std::string measure;
        long quarters; // the E4's length
    };
    const Case cases[] = {
        {"from voice 2 into voice 1",
         VoiceNote("C", 4, 1) + VoiceNote("E", 4, 1, kTieStop) + kBackUpMeasure +
             VoiceNote("E", 4, 2, kTieStart) + VoiceNote("D", 4, 2),
         4},
        {"from voice 1 into voice 2",
         VoiceNote("E", 2, 1, kTieStart) + VoiceNote("A", 6, 1) + kBackUpMeasure +
             "<note><rest/><duration>2</duration><voice>2</voice></note>" +
             VoiceNote("E", 2, 2, kTieStop) + VoiceNote("D", 4, 2),
         2},
    };
    // Each E4 (key 64) as its note-on and note-off times, from lines that
    // parse gives a time, status, key and velocity of.
    const auto heldE4 = [](const std::string& lines, auto&& parse)
    {
        std::vector<std::pair<long, long>> held;
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line))
        {
            long time = 0;
            unsigned status = 0, key = 0, velocity = 0;
            if (!parse(line, &time, &status, &key, &velocity) || key != 64)
                continue;
            if ((status & 0xF0) == 0x90 && velocity > 0)
                held.emplace_back(time, -1);
            else if (((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) && !held.empty() &&
                     held.back().second < 0)
                held.back().second = time;
        }
        return held;
    };
    const std::string bin = std::string(VELMORA_BINARY_DIR) + "/bin/";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder_.File("tied.xml");
        WriteText(path, Score({std::string(kFourFour) + c.measure, Note("G", 4, 8, "whole")}));
        const CommandResult played = RunCommand(Quote(bin + "vlplay") + " " + Quote(path) + " --events");
        ASSERT_EQ(played.status, 0);
        // "ms port status key velocity", a quarter 500 ms.
        const auto inPlayback = heldE4(played.out, [](const std::string& line, long* time, unsigned* status,
                                                      unsigned* key, unsigned* velocity)
        {
            char port = 0;
            long ms = 0;
            if (std::sscanf(line.c_str(), "%ld %c %x %x %x", &ms, &port, status, key, velocity) != 5)
                return false;
            *time = (ms * 1024 + 250) / 500;
            return true;
        });
        ASSERT_EQ(inPlayback.size(), 1u) << played.out;
        EXPECT_NEAR(inPlayback[0].first, 0, 4);
        EXPECT_NEAR(inPlayback[0].second - inPlayback[0].first, c.quarters * 1024, 256);

        const std::string midi = folder_.File("tied.mid");
        ASSERT_EQ(RunCommand(Quote(bin + "vldump") + " export " + Quote(path) + " " + Quote(midi)).status, 0);
        const CommandResult dumped = RunCommand(Quote(bin + "vldump") + " midi " + Quote(midi));
        ASSERT_EQ(dumped.status, 0);
        // "track delta kind bytes", 1024 to the quarter.
        long at = 0;
        int track = -1;
        const auto inExport = heldE4(dumped.out, [&](const std::string& line, long* time, unsigned* status,
                                                     unsigned* key, unsigned* velocity)
        {
            int t = 0;
            long delta = 0;
            char kind[16] = {};
            if (std::sscanf(line.c_str(), "%d %ld %15s", &t, &delta, kind) != 3)
                return false;
            at = t == track ? at + delta : delta;
            track = t;
            *time = at;
            return std::string(kind) == "channel" &&
                   std::sscanf(line.c_str(), "%*d %*d %*s %x %x %x", status, key, velocity) == 3;
        });
        ASSERT_EQ(inExport.size(), 1u) << dumped.out;
        EXPECT_EQ(inExport[0].first, 0);
        EXPECT_NEAR(inExport[0].second - inExport[0].first, c.quarters * 1024, 256);
    }
}

// A tie from one voice into a later note of another, either voice written
// first: the start note holds the tie, and the tie leads to that note.
TEST_F(MusicXmlImportTest, ATieIntoAnotherVoiceIsDrawnFromItsStartToItsEnd)
{
    struct Case
    {
        const char* what;
        std::string measure;
    };
    const Case cases[] = {
        {"from voice 1 into voice 2",
         VoiceNote("E", 2, 1, kTieStart) + VoiceNote("A", 6, 1) + kBackUpMeasure +
             "<note><rest/><duration>2</duration><voice>2</voice></note>" +
             VoiceNote("E", 2, 2, kTieStop) + VoiceNote("D", 4, 2)},
        {"from voice 2 into voice 1", VoiceNote("G", 4, 1) + VoiceNote("E", 4, 1, kTieStop) +
                                          kBackUpMeasure + VoiceNote("E", 4, 2, kTieStart) +
                                          VoiceNote("D", 4, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(OpenText(Score({std::string(kFourFour) + c.measure})), nullptr);
        ScoreDocument* document = view_->document;
        StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
        ASSERT_NE(cell, nullptr);
        TimedObject* from = nullptr;
        TimedObject* to = nullptr;
        int voice = -1;
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId == ObjectType::Note)
                {
                    auto* n = static_cast<TimedObject*>(o);
                    if (n->StartsTie())
                        from = n, voice = v;
                    if (n->EndsTie())
                        to = n;
                }
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        EXPECT_LT(from->tick, to->tick);
        ASSERT_NE(NoteTie(from), nullptr);
        TieLink* targets = FindTieTargets(document, from, 1, 1, voice, 0);
        ASSERT_NE(targets, nullptr);
        EXPECT_EQ(targets->note, to);
        EXPECT_EQ(targets->next, nullptr);
        FreeTieLinks(targets);
    }
}

// Repeats and jumps that do not fit together: the file plays to its end
// without what does not fit, and vlplay names what it left out.
TEST_F(MusicXmlImportTest, InconsistentRepeatsAndJumpsPlayThroughAndAreNamed)
{
    const auto whole = [](const char* step, int octave)
    { return Pitched(step, 0, octave, 8, "whole"); };
    const auto barline = [](const char* location, const std::string& inside)
    { return "<barline location=\"" + std::string(location) + "\">" + inside + "</barline>"; };
    struct Case
    {
        const char* what;
        std::vector<std::string> measures;
        const char* named;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"an end-repeat before any music",
         {std::string(kFourFour) + barline("left", "<repeat direction=\"backward\"/>") + whole("G", 4),
          whole("A", 4), whole("C", 5)},
         "end-repeats before any music: 1",
         {67, 69, 72}},
        {"a D.S. without a segno",
         {std::string(kFourFour) + whole("G", 4),
          whole("A", 4) + "<direction><direction-type><words>D.S.</words></direction-type>"
                          "<sound dalsegno=\"x\"/></direction>",
          whole("C", 5)},
         "Found 'Dal Segno' without corresponding 'Segno': played through",
         {67, 69, 72}},
        {"an ending inside another: the outer one holds both measures",
         {std::string(kFourFour) + barline("left", "<repeat direction=\"forward\"/>") + whole("G", 4),
          barline("left", "<ending number=\"1\" type=\"start\"/>") + whole("A", 4),
          barline("left", "<ending number=\"2\" type=\"start\"/>") + whole("B", 4) +
              barline("right", "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"),
          whole("C", 5)},
         "repeat endings inside another ending: 1",
         {67, 69, 71, 67, 72}},
    };
    const std::string vlplay = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder_.File("inconsistent.xml");
        WriteText(path, Score(c.measures));
        const CommandResult played = RunCommand("(" + Quote(vlplay) + " " + Quote(path) + " --events 2>&1)");
        EXPECT_EQ(played.status, 0);
        EXPECT_NE(played.out.find(c.named), std::string::npos) << played.out;
        std::vector<int> keys;
        for (const auto& [onset, key] : PerformedNotes(path))
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
    }
}

// The suite's files with repeats, endings, barlines and transpositions play
// as an independent reader reads them.
TEST_F(MusicXmlImportTest, SuiteRepeatsEndingsAndTranspositionsPlayAsWritten)
{
    for (const char* name :
         {"45g-Repeats-NotEnded", "45i-Repeats-Nested", "46b-MidmeasureBarline",
          "46d-PickupMeasure-ImplicitMeasures", "46e-PickupMeasure-SecondVoiceStartsLater",
          "46g-PickupMeasure-Chordnames-FiguredBass", "46h-Barline-Fermata", "46j-EmptyMeasure",
          "72a-TransposingInstruments", "72c-TransposingInstruments-Change"})
    {
        SCOPED_TRACE(name);
        ExpectSamePerformance(SuiteFile(name));
    }
    // Rests only: the repeats and endings, consistent or not, play to an end.
    for (const char* name : {"45a-SimpleRepeat", "45c-SimpleRepeat-Nested",
                             "45d-Repeats-MultipleEndings", "45f-Repeats-InvalidEndings",
                             "45j-SimpleRepeat-Start", "46a-Barlines"})
    {
        SCOPED_TRACE(name);
        ExpectSamePerformance(SuiteFile(name), true);
    }
}

// Percussion and tablature staves and a clef or key after a backup: played,
// the keys are what the file gives (an unpitched note its instrument's key,
// else the step it stands on), and compared with an independent reading.
TEST_F(MusicXmlImportTest, PercussionTablatureAndBackupClefsPlayTheFilesPitches)
{
    const auto unpitched = [](const char* step, int octave, const char* instrument = nullptr)
    {
        return "<note><unpitched><display-step>" + std::string(step) +
               "</display-step><display-octave>" + std::to_string(octave) +
               "</display-octave></unpitched><duration>2</duration>" +
               (instrument ? "<instrument id=\"" + std::string(instrument) + "\"/>" : "") +
               "<type>quarter</type></note>";
    };
    const auto drum = [](const char* id, int key)
    {
        return "<score-instrument id=\"" + std::string(id) + "\"><instrument-name>" + id +
               "</instrument-name></score-instrument><midi-instrument id=\"" + id +
               "\"><midi-channel>10</midi-channel><midi-unpitched>" + std::to_string(key) +
               "</midi-unpitched></midi-instrument>";
    };
    const auto onString = [](const char* step, int octave, int string)
    {
        return Pitched(step, 0, octave, 2, "quarter",
                       "<notations><technical><string>" + std::to_string(string) +
                           "</string><fret>0</fret></technical></notations>");
    };
    const std::string percussion = Attributes(0, "percussion");
    const std::string tablature =
        "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type>"
        "</time><clef><sign>TAB</sign><line>5</line></clef><staff-details><staff-lines>6"
        "</staff-lines></staff-details></attributes>";
    const std::string piano =
        "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
        "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign>"
        "<line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
        "</attributes>";
    const std::string backup = "<backup><duration>8</duration></backup>";
    const auto onStaff = [](const char* step, int octave, int staff, const char* type = "half")
    {
        return Pitched(step, 0, octave, std::string(type) == "half" ? 4 : 8, type,
                       "<staff>" + std::to_string(staff) + "</staff>");
    };
    struct Case
    {
        const char* what;
        std::string instruments;
        std::vector<std::string> measures;
        const char* played;
        // Staff, measure, tick and the clef and key codes in force there.
        std::vector<std::array<int, 5>> signs;
        // A line of the end message, when there is one.
        const char* named = nullptr;
        // The first staff's MIDI channel, from 0 (the file's channel 10, the
        // drums, is 9).
        int channel = 0;
    };
    const Case cases[] = {
        {"a percussion clef: the steps shown, and pitched notes their pitch",
         "",
         {percussion + unpitched("E", 5) + unpitched("C", 5) + Pitched("F", 0, 4, 2, "quarter") +
          Pitched("A", 1, 4, 2, "quarter")},
         "0:76 2:72 4:65 6:70",
         {{1, 1, 0, 0, 7}},
         "\npercussion clefs (shown as treble clefs, the notes at their places): 1"},
        {"unpitched notes play their instruments' keys",
         drum("Kick", 36) + drum("Snare", 39),
         {percussion + unpitched("F", 4, "Kick") + unpitched("C", 5, "Snare") +
          unpitched("F", 4, "Kick") + unpitched("C", 5, "Snare")},
         "0:35 2:38 4:35 6:38",
         {},
         nullptr,
         9},
        {"a note that names no instrument plays the part's only one",
         drum("Ride", 52),
         {percussion + unpitched("F", 5) + unpitched("F", 5) + unpitched("F", 5) +
          unpitched("F", 5)},
         "0:51 2:51 4:51 6:51",
         {},
         nullptr,
         9},
        {"tablature plays the file's pitches, below the open strings too",
         "",
         {tablature + onString("G", 2, 6) + onString("C", 3, 5) + onString("E", 3, 4) +
          onString("G", 4, 1)},
         "0:43 2:48 4:52 6:67",
         {{1, 1, 0, 11, 7}},
         "\nfingerings and tablature fret numbers (the notes play their pitches): 4"},
        {"a clef and key after a backup change the second staff only",
         "",
         {piano + onStaff("C", 5, 1) + onStaff("F", 4, 1) + backup + onStaff("C", 3, 2) +
              "<attributes><key number=\"2\"><fifths>-2</fifths></key><clef number=\"2\">"
              "<sign>G</sign><line>2</line></clef></attributes>" +
              onStaff("B", 4, 2),
          onStaff("B", 4, 1, "whole") + backup + onStaff("B", 4, 2, "whole")},
         "0:48 0:72 4:65 4:71 8:71 8:71",
         {{1, 1, 3000, 0, 7}, {2, 1, 0, 3, 7}, {2, 1, 3000, 0, 5}, {2, 2, 0, 0, 5}, {1, 2, 0, 0, 7}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = Score(c.measures);
        const std::string part = "<part-name>Solo</part-name>";
        text.insert(text.find(part) + part.size(), c.instruments);
        const std::string path = folder_.File("played.xml");
        WriteText(path, text);
        EXPECT_EQ(PlayedOnsets(path), c.played);
        ClearMessageBoxTexts();
        ASSERT_TRUE(Open(path));
        const std::vector<std::string> texts = RecentMessageBoxTexts();
        if (c.named)
            EXPECT_TRUE(texts.size() == 1 && texts[0].find(c.named) != std::string::npos)
                << c.named;
        for (const std::string& d : PitchDifferences(ScorePitches(view_->document), FilePitches(path)))
            ADD_FAILURE() << d;
        EXPECT_EQ(view_->document->StaffAt(1)->timbres[0][Staff::kTimbreChannel], c.channel);
        for (const auto& [staff, measure, tick, clef, key] : c.signs)
        {
            StaffMeasure* cell = StaffMeasureAt(view_->document, staff, measure);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->ClefAt(tick), clef) << "staff " << staff << " measure " << measure;
            EXPECT_EQ(cell->KeyAt(tick), key) << "staff " << staff << " measure " << measure;
        }
    }
}

// A damaged file keeps the measures before the damage and says so; text
// between elements (mixed content) is passed over without a word.
TEST_F(MusicXmlImportTest, DamagedFilesKeepWhatCameBefore)
{
    const std::string measures[3] = {std::string(kFourFour) + Note("C", 4, 8, "whole"),
                                     Note("D", 4, 8, "whole"), Note("E", 4, 8, "whole")};
    const std::string clean = Score({measures[0], measures[1], measures[2]});
    const std::size_t last = clean.find("<measure number=\"3\">") + 30;
    struct Case
    {
        const char* what;
        std::string text;
        std::size_t notes;
        const char* message; // a part of the end message; null for none
    };
    std::string strayByte = clean, controlByte = clean, mixed = clean, cut = clean;
    strayByte.insert(last, "\xFF");
    std::string badName = clean;
    badName.replace(badName.find("Solo"), 4, "S\xC3o\xFFlo");
    controlByte.insert(last, "\x01");
    mixed.replace(mixed.find("</measure>"), 10, "</measure>\nsome words & more\n");
    mixed.replace(mixed.find("<pitch>"), 7, "<pitch>stray");
    cut.resize(last);
    // A file in another encoding than UTF-8 is not damaged by its bytes.
    std::string latin = clean;
    latin.replace(latin.find("UTF-8"), 5, "ISO-8859-1");
    latin.insert(latin.find("<measure number=\"3\">") + 20, "<direction><direction-type><words>caf\xE9</words></direction-type>"
                       "</direction>");
    const Case cases[] = {
        {"an e acute in a file of ISO-8859-1", latin, 3, nullptr},
        // A byte that is not UTF-8 is read as the replacement character.
        {"a stray byte in the last measure", strayByte, 3,
         "bytes that are not UTF-8, read as the replacement character: 1"},
        {"stray bytes in the part name", badName, 3,
         "bytes that are not UTF-8, read as the replacement character: 2"},
        {"a control byte in the last measure", controlByte, 2, "The file is damaged at line 7"},
        {"text between elements", mixed, 3, nullptr},
        {"cut in the last measure", cut, 2, "The file ends early"},
    };
    // The boxes' captions, as the user sees them.
    struct Captions : UserServices
    {
        UserServices* former = nullptr;
        std::vector<std::string> seen;
        int Message(const char* text, const char* caption, win::UINT flags) override
        {
            seen.push_back(caption ? caption : "");
            return former->Message(text, caption, flags);
        }
    } captions;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearMessageBoxTexts();
        captions.seen.clear();
        captions.former = SetUserServices(&captions);
        ScoreView* view = OpenText(c.text);
        SetUserServices(captions.former);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(XmlNotesOf(view->document, 1).size(), c.notes);
        const std::vector<std::string> texts = RecentMessageBoxTexts();
        if (c.message)
        {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
            // The MusicXML file is named, never the NIFF file it passes through.
            EXPECT_EQ(texts[0].rfind("Parts of the MusicXML file were not imported:", 0), 0u) << texts[0];
            EXPECT_EQ(texts[0].find("NIFF"), std::string::npos) << texts[0];
            EXPECT_EQ(captions.seen, std::vector<std::string>{"Import XML"});
        }
        else
            EXPECT_EQ(texts, std::vector<std::string>{});
    }
}

// The end of an import names what the file holds and the import leaves out,
// with counts.
TEST_F(MusicXmlImportTest, TheEndMessageNamesWhatIsLeftOut)
{
    const std::string grace = "<note><grace/><pitch><step>D</step><octave>4</octave></pitch>"
                              "<type>eighth</type></note>";
    const std::string harmony =
        "<harmony><root><root-step>C</root-step></root><kind>major</kind></harmony>";
    const std::string text = Score(
        {std::string(kFourFour) + "<attributes><transpose><chromatic>-2</chromatic></transpose>"
                                  "</attributes>" +
         harmony + grace + Note("C", 4, 4, "half") + harmony + grace + grace +
         Note("E", 4, 4, "half", "<notehead>x</notehead>") +
         "<direction><direction-type><segno/></direction-type></direction>"
         "<direction><direction-type><dynamics><sfp/></dynamics></direction-type></direction>"
         "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>",
         "<barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>" +
             Note("C", 4, 4, "half") +
             "<attributes><transpose><chromatic>0</chromatic></transpose></attributes>" +
             Note("C", 4, 4, "half") +
             "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/></barline>"});
    ClearMessageBoxTexts();
    ASSERT_NE(OpenText(text), nullptr);
    const std::vector<std::string> texts = RecentMessageBoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    for (const char* line :
         {"\ngrace notes: 3", "\nchord symbols (harmony): 2",
          "\nrepeat endings inside another ending: 1",
          "\ntransposition changes inside a measure (the part keeps the one before): 1",
          "\nnote head shapes: 1", "\ndynamics other than pppp to ffff, sp, sf, sfz, fz and fp: 1"})
        EXPECT_NE(texts[0].find(line), std::string::npos) << line << " in " << texts[0];
    // A file without any of them imports without a message.
    ClearMessageBoxTexts();
    ASSERT_NE(OpenText(Score({std::string(kFourFour) + Note("C", 4, 8, "whole")})), nullptr);
    EXPECT_EQ(RecentMessageBoxTexts(), std::vector<std::string>{});
}

// File > Open of a MusicXML file imports it as opening it by name does.
TEST_F(MusicXmlImportTest, TheOpenDialogImportsAMusicXmlFile)
{
    struct Choosing : UserServices
    {
        UserServices* former = nullptr;
        std::string path;
        bool AskOpenFileName(win::HWND, win::OPENFILENAMEA* record) override
        {
            std::snprintf(record->lpstrFile, record->nMaxFile, "%s", path.c_str());
            return true;
        }
        int Message(const char* text, const char* caption, win::UINT flags) override
        {
            return former->Message(text, caption, flags);
        }
    } choosing;
    choosing.path = folder_.File("chosen.xml");
    WriteText(choosing.path, Score({std::string(kFourFour) + Note("C", 4, 8, "whole")}));
    choosing.former = SetUserServices(&choosing);
    ClearMessageBoxTexts();
    ScoreView* view = Open("");
    SetUserServices(choosing.former);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(XmlNotesOf(view->document, 1).size(), 1u);
    EXPECT_EQ(RecentMessageBoxTexts(), std::vector<std::string>{});
}

// A slur from the end of one system to the start of the next is two arcs,
// one on each system: nothing is drawn in the space between the systems.
TEST_F(MusicXmlImportTest, ASlurOverASystemBreakIsTwoArcs)
{
    const auto measure = [](int number, const std::string& body, bool newSystem)
    {
        return "<measure number=\"" + std::to_string(number) + "\">" +
               (newSystem ? "<print new-system=\"yes\"/>" : "") + body + "</measure>";
    };
    const std::string start = "<notations><slur type=\"start\" number=\"1\"/></notations>";
    const std::string stop = "<notations><slur type=\"stop\" number=\"1\"/></notations>";
    const std::string text =
        "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"><part-name>A"
        "</part-name></score-part></part-list><part id=\"P1\">" +
        measure(1, std::string(kFourFour) + Note("C", 4, 2, "quarter") + Note("D", 4, 2, "quarter") +
                       Note("E", 4, 2, "quarter") + Note("F", 4, 2, "quarter"), false) +
        measure(2, Note("G", 4, 2, "quarter") + Note("A", 4, 2, "quarter") +
                       Note("G", 4, 2, "quarter", start) + Note("F", 4, 2, "quarter"), false) +
        measure(3, Note("E", 4, 2, "quarter") + Note("D", 4, 2, "quarter", stop) +
                       Note("C", 4, 2, "quarter") + Note("D", 4, 2, "quarter"), true) +
        measure(4, Note("E", 4, 8, "whole"), false) + "</part></score-partwise>\n";
    const std::string path = folder_.File("slur.xml");
    const std::string png = folder_.File("slur.png");
    WriteText(path, text);
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    const CommandResult run = RunCommand("env -u DISPLAY XDG_RUNTIME_DIR=" + Quote(folder_.File("")) +
                                         " " + Quote(program) + " " + Quote(path) +
                                         " --page 1 --png " + Quote(png) + " --zoom 4");
    ASSERT_EQ(run.status, 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const auto dark = [&](int x, int y)
    {
        const unsigned char* p = data + y * stride + x * 4;
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    };
    // Staff lines: rows dark over most of the width.
    std::vector<int> lines;
    for (int y = 0; y < height; ++y)
    {
        int run = 0;
        for (int x = 0; x < width; ++x)
            run += dark(x, y);
        if (run > width / 2)
            lines.push_back(y);
    }
    ASSERT_GE(lines.size(), 10u);
    // The two staves: the fifth line of the first and the first of the second.
    int firstBottom = -1, secondTop = -1;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i] - lines[i - 1] > 3 * (lines[1] - lines[0]) + 4)
        {
            firstBottom = lines[i - 1];
            secondTop = lines[i];
            break;
        }
    ASSERT_GT(firstBottom, 0);
    int ink = 0, slurInk = 0;
    const int gap = secondTop - firstBottom;
    for (int y = firstBottom + gap / 3; y < secondTop - gap / 3; ++y)
        for (int x = 0; x < width; ++x)
            ink += dark(x, y);
    // The arcs themselves are drawn beside their staves.
    for (int y = firstBottom - gap / 2; y < firstBottom + gap / 3; ++y)
        for (int x = width / 2; x < width; ++x)
            slurInk += dark(x, y) && !std::binary_search(lines.begin(), lines.end(), y);
    cairo_surface_destroy(image);
    EXPECT_EQ(ink, 0);
    EXPECT_GT(slurInk, 0);
}

// A page of an imported file as the program draws it, dark pixels only.
struct PageInk
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> dark;
    bool At(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x] != 0; }
    // Rows dark over most of the width: the staff lines.
    std::vector<int> StaffLines() const
    {
        std::vector<int> lines;
        for (int y = 0; y < height; ++y)
        {
            int run = 0;
            for (int x = 0; x < width; ++x)
                run += At(x, y);
            if (run > width / 2)
                lines.push_back(y);
        }
        return lines;
    }
};

PageInk DrawnPage(TempFolder& folder, const std::string& name, const std::string& text,
                  int zoom = 4)
{
    const std::string path = folder.File(name + ".xml");
    const std::string png = folder.File(name + ".png");
    WriteText(path, text);
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    PageInk page;
    const CommandResult run = RunCommand("env -u DISPLAY XDG_RUNTIME_DIR=" + Quote(folder.File("")) +
                                         " " + Quote(program) + " " + Quote(path) +
                                         " --page 1 --png " + Quote(png) + " --zoom " +
                                         std::to_string(zoom));
    EXPECT_EQ(run.status, 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
    {
        page.width = cairo_image_surface_get_width(image);
        page.height = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        page.dark.resize(static_cast<std::size_t>(page.width) * page.height);
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
            {
                const unsigned char* p = data + y * stride + x * 4;
                page.dark[static_cast<std::size_t>(y) * page.width + x] =
                    p[0] < 128 && p[1] < 128 && p[2] < 128;
            }
    }
    cairo_surface_destroy(image);
    return page;
}

// A slur from the first system to the third is drawn on each of the three,
// the middle one included, and never in the space between two systems: the
// page with the slur differs from the page without it beside every staff.
TEST_F(MusicXmlImportTest, ASlurOverThreeSystemsIsDrawnOnEach)
{
    const auto measure = [](int number, const std::string& body, bool newSystem)
    {
        return "<measure number=\"" + std::to_string(number) + "\">" +
               (newSystem ? "<print new-system=\"yes\"/>" : "") + body + "</measure>";
    };
    const auto score = [&](bool slurred)
    {
        const std::string start =
            slurred ? "<notations><slur type=\"start\" number=\"1\"/></notations>" : "";
        const std::string stop =
            slurred ? "<notations><slur type=\"stop\" number=\"1\"/></notations>" : "";
        return "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\">"
               "<part-name>A</part-name></score-part></part-list><part id=\"P1\">" +
               measure(1, std::string(kFourFour) + Note("C", 5, 4, "half") +
                              Note("D", 5, 4, "half", start), false) +
               measure(2, Note("E", 5, 8, "whole"), true) +
               measure(3, Note("F", 5, 4, "half", stop) + Note("E", 5, 4, "half"), true) +
               "</part></score-partwise>\n";
    };
    const PageInk with = DrawnPage(folder_, "slurred", score(true));
    const PageInk without = DrawnPage(folder_, "plain", score(false));
    ASSERT_GT(with.width, 0);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.height, without.height);
    const std::vector<int> lines = without.StaffLines();
    ASSERT_GE(lines.size(), 15u);
    // The staves' top and bottom lines, from the gaps between them.
    std::vector<std::pair<int, int>> staves;
    const int space = lines[1] - lines[0];
    int top = lines[0];
    for (std::size_t i = 1; i <= lines.size(); ++i)
        if (i == lines.size() || lines[i] - lines[i - 1] > 3 * space + 4)
        {
            staves.emplace_back(top, lines[i - 1]);
            if (i < lines.size())
                top = lines[i];
        }
    ASSERT_GE(staves.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE("system " + std::to_string(k + 1));
        // Beside the staff: from a third of the way to the staff above to a
        // third of the way to the staff below.
        const int from = k == 0 ? 0 : staves[k].first - (staves[k].first - staves[k - 1].second) / 3;
        const int to = staves[k].second + (staves[k + 1 < staves.size() ? k + 1 : k].first -
                                           staves[k].second) / 3;
        int added = 0;
        for (int y = from; y < (k + 1 < staves.size() ? to : with.height); ++y)
            for (int x = 0; x < with.width; ++x)
                added += with.At(x, y) && !without.At(x, y);
        EXPECT_GT(added, 0);
    }
    for (std::size_t k = 0; k + 1 < staves.size(); ++k)
    {
        const int gap = staves[k + 1].first - staves[k].second;
        int between = 0;
        for (int y = staves[k].second + gap / 3; y < staves[k + 1].first - gap / 3; ++y)
            for (int x = 0; x < with.width; ++x)
                between += with.At(x, y) && !without.At(x, y);
        EXPECT_EQ(between, 0) << "between systems " << k + 1 << " and " << k + 2;
    }
}

// A text of the score as the characters it is drawn as: its bytes decoded in
// the code page of its charset.
std::string DrawnCharacters(ScoreDocument* document, TextBearingObject* object)
{
    const char* bytes = object && object->text ? object->text : "";
    if (!*bytes)
        return "";
    win::UINT codePage = win::CharsetToCodePage(static_cast<win::BYTE>(object->Charset(document)));
    codePage = codePage ? codePage : 1252;
    std::vector<win::WCHAR> wide(std::strlen(bytes) + 1);
    const int units = win::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(std::strlen(bytes)),
                                               wide.data(), static_cast<int>(wide.size()));
    std::string utf8(static_cast<std::size_t>(units) * 3 + 1, '\0');
    const int size = win::WideCharToMultiByte(win::CP_UTF8, 0, wide.data(), units, utf8.data(),
                                              static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(std::max(size, 0)));
    return utf8;
}

// Every lyric, text line, title and staff name of the score, as drawn.
std::vector<std::string> DrawnTexts(ScoreDocument* document)
{
    std::vector<std::string> texts;
    const auto take = [&](ScoreObject* o)
    {
        if (o->typeId == ObjectType::Lyric || o->typeId == ObjectType::TextLine)
            texts.push_back(DrawnCharacters(document, static_cast<TextBearingObject*>(o)));
    };
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        take(o);
    for (int staff = 1; staff <= document->staffCount; ++staff)
    {
        if (Staff* s = document->StaffAt(staff))
            texts.push_back(DrawnCharacters(document, &s->nameLabel));
        for (int m = 1; m <= document->measureCount; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(document, staff, m))
            {
                for (ScoreObject* o = cell->AttachedField() ? cell->AttachedField()->First() : nullptr;
                     o; o = o->next)
                    take(o);
                for (int v = 0; v < StaffMeasure::kVoices; ++v)
                    for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                        for (ScoreObject* a = FirstAttachedObject(o); a; a = a->next)
                            take(a);
            }
    }
    return texts;
}

// Lyrics, words, the title and part names in any script the program draws
// come through as their characters (the references &#...; as well); a
// character no code page holds is replaced and the end message counts it.
TEST_F(MusicXmlImportTest, TextsInOtherScriptsComeThrough)
{
    const auto lyric = [](const char* text)
    {
        return "<lyric number=\"1\"><syllabic>single</syllabic><text>" + std::string(text) +
               "</text></lyric>";
    };
    struct Case
    {
        const char* written;
        const char* drawn;
    };
    const Case lyrics[] = {
        {"Жизнь", "Жизнь"},          // Cyrillic
        {"&#1084;&#x438;&#x440;", "мир"}, // references
        {"歌声", "歌声"},              // Chinese
        {"さくら", "さくら"},          // Japanese
        {"노래", "노래"},              // Korean
        {"café", "café"},            // Western, stored as before
        {"Жन", "Ж?"},                // Devanagari is in no code page
    };
    std::string first = std::string(kFourFour);
    std::string second;
    for (std::size_t i = 0; i < std::size(lyrics); ++i)
        (i < 4 ? first : second) += Note("C", 5, 2, "quarter", lyric(lyrics[i].written));
    second += "<direction><direction-type><words>Медленно</words></direction-type></direction>" +
              Note("C", 5, 2, "quarter");
    std::string text = Score({first, second});
    text.replace(text.find("<part-list>"), 11,
                 "<work><work-title>Ωδή στη χαρά</work-title></work><part-list>");
    text.replace(text.find("<part-name>"), text.find("</part-name>") - text.find("<part-name>"),
                 "<part-name>Голос");
    ClearMessageBoxTexts();
    ASSERT_NE(OpenText(text), nullptr);
    const std::vector<std::string> drawn = DrawnTexts(view_->document);
    std::vector<std::string> expected = {"Ωδή στη χαρά", "Голос", "Медленно"};
    for (const Case& c : lyrics)
        expected.push_back(c.drawn);
    for (const std::string& want : expected)
    {
        SCOPED_TRACE(want);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), want), drawn.end());
    }
    // Western text keeps its bytes and the font it always had.
    for (int m = 1; m <= 2; ++m)
        if (StaffMeasure* cell = StaffMeasureAt(view_->document, 1, m))
            for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
                for (ScoreObject* a = FirstAttachedObject(o); a; a = a->next)
                    if (a->typeId == ObjectType::Lyric &&
                        std::strcmp(static_cast<TextBearingObject*>(a)->text, "caf\xE9") == 0)
                        EXPECT_EQ(static_cast<TextBearingObject*>(a)->Charset(view_->document),
                                  win::ANSI_CHARSET);
    bool counted = false;
    for (const std::string& message : RecentMessageBoxTexts())
        counted = counted || message.find("characters in other scripts replaced: 1") != std::string::npos;
    EXPECT_TRUE(counted);
}

// A title that mixes scripts keeps every character: it is a row of runs
// side by side, each in the charset of its script, and nothing is counted
// as replaced.
TEST_F(MusicXmlImportTest, AMixedScriptTitleKeepsEveryCharacter)
{
    const std::string title = "Songs Пісні 歌 Τραγούδια Ωδή";
    std::string text = Score({std::string(kFourFour) + Note("C", 5, 8, "whole")});
    text.replace(text.find("<part-list>"), 11,
                 "<work><work-title>" + title + "</work-title></work><part-list>");
    ClearMessageBoxTexts();
    ASSERT_NE(OpenText(text), nullptr);
    ScoreDocument* document = view_->document;
    std::string drawn;
    int lastX = -1, y = -1;
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
    {
        if (o->typeId != ObjectType::TextLine)
            continue;
        auto* line = static_cast<TextBearingObject*>(o);
        const int x = line->anchor.word0 * 128 + line->anchor.dx;
        const int at = line->anchor.tick * 128 + line->anchor.dy;
        const std::string characters = DrawnCharacters(document, line);
        if (characters.empty() || title.find(characters) == std::string::npos)
            continue;
        drawn += characters;
        // One row, left to right.
        EXPECT_GT(x, lastX) << characters;
        if (y >= 0)
            EXPECT_EQ(at, y) << characters;
        lastX = x;
        y = at;
    }
    EXPECT_EQ(drawn, title);
    for (const std::string& message : RecentMessageBoxTexts())
        EXPECT_EQ(message.find("characters in other scripts replaced"), std::string::npos) << message;
}

// Long syllables on eighth notes get the room they need: on the page every
// syllable stands apart from its neighbours (a blank of at least a staff
// space between the ink of two words), so each line of lyrics shows as
// many words as the file gives, however many systems that takes.
TEST_F(MusicXmlImportTest, LongSyllablesDoNotOverlap)
{
    const char* words[] = {"Wonderful",    "magnificent", "extraordinary", "unbelievable",
                           "spectacular",  "marvellous",  "tremendous",    "incredible"};
    std::string measure;
    for (std::size_t i = 0; i < std::size(words); ++i)
        measure += Note(i % 2 ? "E" : "G", 4, 1, "eighth",
                        "<lyric number=\"1\"><syllabic>single</syllabic><text>" +
                            std::string(words[i]) + "</text></lyric>");
    const PageInk page =
        DrawnPage(folder_, "lyrics", Score({std::string(kFourFour) + measure, measure, measure}), 8);
    ASSERT_GT(page.width, 0);
    const std::vector<int> lines = page.StaffLines();
    ASSERT_GE(lines.size(), 5u);
    const int space = lines[1] - lines[0];
    std::vector<int> bottoms;
    for (std::size_t i = 1; i <= lines.size(); ++i)
        if (i == lines.size() || lines[i] - lines[i - 1] > 3 * space + 4)
            bottoms.push_back(lines[i - 1]);
    int words_ = 0;
    for (std::size_t k = 0; k < bottoms.size(); ++k)
    {
        SCOPED_TRACE("system " + std::to_string(k + 1));
        // The lyric line: below the notes under the staff, above the next staff.
        const int from = bottoms[k] + 3 * space;
        const int to = std::min(page.height, bottoms[k] + 8 * space);
        int clusters = 0;
        int blank = space;
        for (int x = 0; x < page.width; ++x)
        {
            bool ink = false;
            for (int y = from; y < to && !ink; ++y)
                ink = page.At(x, y);
            if (ink && blank >= space)
                ++clusters;
            blank = ink ? 0 : blank + 1;
        }
        EXPECT_EQ(clusters % static_cast<int>(std::size(words)), 0) << clusters;
        words_ += clusters;
    }
    EXPECT_EQ(words_, 3 * static_cast<int>(std::size(words)));
}

// Slurs pair by part and number, as the file pairs them: one that starts on
// the upper staff of a piano and stops on the lower one is kept, with both
// its ends, and the end message names no slur without its last note.
TEST_F(MusicXmlImportTest, SlursPairByPartAndNumberAcrossStaves)
{
    const std::string attributes =
        "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
        "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
    const std::string start = "<notations><slur type=\"start\" number=\"2\"/></notations>";
    const std::string stop = "<notations><slur type=\"stop\" number=\"2\"/></notations>";
    const std::string body =
        attributes + Note("C", 5, 4, "half", "<staff>1</staff>" + start) +
        Note("D", 5, 4, "half", "<staff>1</staff>") + "<backup><duration>8</duration></backup>" +
        Note("C", 3, 4, "half", "<staff>2</staff>") + Note("G", 2, 4, "half", "<staff>2</staff>" + stop);
    ClearMessageBoxTexts();
    ASSERT_NE(OpenText(Score({body, Note("E", 5, 8, "whole", "<staff>1</staff>") +
                                        "<backup><duration>8</duration></backup>" +
                                        Note("C", 3, 8, "whole", "<staff>2</staff>")})),
              nullptr);
    int starts = 0, ends = 0;
    for (int staff = 1; staff <= 2; ++staff)
        for (int m = 1; m <= 2; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(view_->document, staff, m))
                for (int v = 0; v < StaffMeasure::kVoices; ++v)
                    for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                        for (ScoreObject* a = FirstAttachedObject(o); a; a = a->next)
                            if (a->typeId == ObjectType::Slur)
                                ++(static_cast<SlurObject*>(a)->IsEndPart() ? ends : starts);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    for (const std::string& text : RecentMessageBoxTexts())
        EXPECT_EQ(text.find("slurs without their last note"), std::string::npos) << text;
}

// The title stands centred on the page: its ink begins as far from the left
// edge as it ends from the right.
TEST_F(MusicXmlImportTest, TheTitleIsCentredOnThePage)
{
    std::string text = Score({std::string(kFourFour) + Note("C", 4, 8, "whole")});
    text.replace(text.find("<part-list>"), 11,
                 "<work><work-title>Title In The Middle</work-title></work><part-list>");
    const std::string path = folder_.File("title.xml");
    const std::string png = folder_.File("title.png");
    WriteText(path, text);
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    ASSERT_EQ(RunCommand("env -u DISPLAY XDG_RUNTIME_DIR=" + Quote(folder_.File("")) + " " +
                         Quote(program) + " " + Quote(path) + " --page 1 --png " + Quote(png) +
                         " --zoom 4")
                  .status,
              0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // The title is the ink of the rows above the first staff line.
    int firstLine = -1;
    for (int y = 0; firstLine < 0 && y < cairo_image_surface_get_height(image); ++y)
    {
        int run = 0;
        for (int x = 0; x < width; ++x)
            run += data[y * stride + x * 4 + 1] < 128;
        if (run > width / 2)
            firstLine = y;
    }
    ASSERT_GT(firstLine, 0);
    int left = width, right = -1;
    for (int y = 0; y < firstLine - 12; ++y)
        for (int x = 0; x < width; ++x)
            if (data[y * stride + x * 4 + 1] < 128)
                left = std::min(left, x), right = std::max(right, x);
    cairo_surface_destroy(image);
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, width / 2.0, width / 50.0);
}

// A dynamic the file places below the staff, without a height of its own,
// stands below the staff; one placed above stays above.
TEST_F(MusicXmlImportTest, ADynamicPlacedBelowStandsBelow)
{
    const auto heightOf = [&](const char* placement) -> int
    {
        const std::string direction = "<direction placement=\"" + std::string(placement) +
                                      "\"><direction-type><dynamics><p/></dynamics>"
                                      "</direction-type></direction>";
        EXPECT_NE(OpenText(Score({std::string(kFourFour) + direction + Note("C", 5, 8, "whole")})),
                  nullptr);
        if (!view_)
            return 0;
        StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
        std::vector<ScoreObject*> found;
        const auto look = [&](ObjectList* list)
        {
            for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
                if (o->typeId == ObjectType::DynamicMarking)
                    found.push_back(o);
        };
        look(cell ? cell->AttachedField() : nullptr);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId == ObjectType::Note)
                    look(static_cast<NoteObject*>(o)->attached);
        EXPECT_EQ(found.size(), 1u);
        AnchoredPosition* anchor = found.empty() ? nullptr : found[0]->Anchor();
        return anchor ? anchor->dy : 0;
    };
    const int below = heightOf("below");
    const int above = heightOf("above");
    // Offsets grow downward: the staff is four spaces (512 units) high.
    EXPECT_GT(below - above, 512) << below << " " << above;
}

} // namespace
