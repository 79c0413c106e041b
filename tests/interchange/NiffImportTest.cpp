// NIFF import: the checked-in fixtures (written by make_niff_fixtures)
// opened as File Open does, the scores they give, and files that are not
// what they claim.
#include "InterchangeTestSupport.h"
#include "NiffFixtures.h"

#include "interchange/ImportFile.h"
#include "interchange/NiffImport.h"
#include "midi/MidiPlayer.h"
#include "midi/PlaySettings.h"
#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/NewScore.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "notes/AccentObject.h"
#include "notes/LyricObject.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/SlurObject.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "notes/TupletObject.h"
#include "model/ObjectChains.h"
#include "view/ViewLocation.h"
#include "render/DocumentFonts.h"
#include "render/Justify.h"
#include "render/MusicFonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/ProportionalSpacing.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "render/StyleFonts.h"
#include "shell/ProgressDialog.h"
#include "shell/SettingsStore.h"
#include "shell/UserInterfaceServices.h"
#include "signs/ClefObject.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/KeySignatureObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/TempoMarkObject.h"
#include "signs/WicketteObject.h"
#include "text/ChordSymbolObject.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi_test.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace interchange_test;

namespace
{

std::string NiffFixture(const char* name)
{
    return std::string(NIFF_FIXTURE_DIR) + "/" + name;
}

struct NiffNote
{
    int measure;
    int voice;
    int tick;
    int position;
    bool operator==(const NiffNote&) const = default;
};

std::ostream& operator<<(std::ostream& out, const NiffNote& n)
{
    return out << "{m" << n.measure << " v" << n.voice << " t" << n.tick << " p" << n.position
               << "}";
}

std::vector<NiffNote> NotesOf(ScoreDocument* document, int staff)
{
    std::vector<NiffNote> out;
    for (int m = 1; m <= document->measureCount; ++m)
    {
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId == ObjectType::Note)
                {
                    auto* n = static_cast<NoteObject*>(o);
                    out.push_back({m, v, n->tick, n->staffPosition});
                }
    }
    return out;
}

std::vector<NiffNote> RestsOf(ScoreDocument* document, int staff)
{
    std::vector<NiffNote> out;
    for (int m = 1; m <= document->measureCount; ++m)
    {
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId == ObjectType::Rest)
                {
                    auto* r = static_cast<TimedObject*>(o);
                    out.push_back({m, v, r->tick, r->staffPosition});
                }
    }
    return out;
}

NoteObject* FirstNote(ScoreDocument* document, int staff, int measure, int voice)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::Note)
            return static_cast<NoteObject*>(o);
    return nullptr;
}

class NiffImportTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        if (view_)
            CloseViewWindow(view_);
        gNiffNodeBudget = std::size_t{64} << 20;
    }

    ScoreView* Open(const std::string& path)
    {
        view_ = OpenFileByName(path.c_str());
        return view_;
    }

    ScoreView* OpenFixture(const char* name) { return Open(NiffFixture(name)); }

    TempFolder folder_;
    ScoreView* view_ = nullptr;
};

TEST(NiffImportTables, ClefsFromShapeOctaveAndStep)
{
    struct Case
    {
        int shape, octave, step, code, glyph;
    };
    const Case cases[] = {
        {1, 0, 2, 0, 58}, {2, 0, 6, 3, 61}, {3, 0, 4, 2, 60}, {3, 0, 6, 1, 59}, {6, 0, 0, 11, 0},
        {6, 3, 9, 11, 0}, {9, 0, 2, 0, 58}, {1, 1, 2, 6, 64}, {3, 2, 9, 2, 60},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "shape " << c.shape << " octave " << c.octave << " step " << c.step);
        int glyph = -1;
        EXPECT_EQ(NiffImportClefCode(c.shape, c.octave, c.step, &glyph), c.code);
        EXPECT_EQ(glyph, c.glyph);
    }
}

TEST(NiffImportTables, DurationsGiveCodesAndDots)
{
    struct Case
    {
        int p, q, actual, normal, code, dots;
    };
    const Case cases[] = {
        {3, 8, 0, 0, 10, 1}, {7, 16, 0, 0, 10, 2}, {1, 12, 0, 0, 9, 0}, {2, 1, 0, 0, 13, 0},
        {1, 4, 0, 0, 10, 0}, {1, 1, 0, 0, 12, 0},  {3, 40, 5, 3, 9, 0}, {0, 0, 0, 0, 9, 0},
        {1, 0, 0, 0, 9, 0},  {0, 40, 5, 3, 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.p << "/" << c.q << " in " << c.actual << ":" << c.normal);
        const NiffDurationCode d = NiffDurationToCode(c.p, c.q, c.actual, c.normal);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.dots, c.dots);
    }
}

TEST(NiffImportTables, ChordSymbolTexts)
{
    struct Case
    {
        const char* text;
        bool chord;
        int root, rootAccidental, type, bass, bassAccidental;
    };
    const std::string farSeventh = "C" + std::string(62, ' ') + "7";
    const std::string nearSeventh = "C" + std::string(61, ' ') + "7";
    const Case cases[] = {
        {"C", true, 0, 0, 0, 0, 0},       {"F#m7", true, 3, 1, 5, 3, 1},
        {"Bbmaj7", false, 0, 0, 0, 0, 0}, {"Am/G", true, 5, 0, 1, 4, 0},
        {"D@sus", true, 1, 2, 10, 1, 2},  {"Gdim7", true, 4, 0, 6, 4, 0},
        {"E add 9", true, 2, 0, 9, 2, 0}, {"N.C.", false, 0, 0, 0, 0, 0},
        {"X", false, 0, 0, 0, 0, 0},      {"Cmaj7", true, 0, 0, 4, 0, 0},
        {"B@7/F#", true, 6, 2, 3, 3, 1},  {"c-7", true, 0, 0, 5, 0, 0},
        {"", false, 0, 0, 0, 0, 0},       {"Gaug", true, 4, 0, 2, 4, 0},
        {"C+7", true, 0, 0, 7, 0, 0},     {"F7sus4", true, 3, 0, 11, 3, 0},
        {"Em6", true, 2, 0, 12, 2, 0},    {"Bm7(-5)", true, 6, 0, 14, 6, 0},
        {"D7(9-5)", true, 1, 0, 15, 1, 0}, {"A&7", true, 5, 0, 4, 5, 0},
        {"Gdom7", true, 4, 0, 3, 4, 0},   {"C(2)", true, 0, 0, 9, 0, 0},
        // Only the first 63 characters are read, blanks among them.
        {farSeventh.c_str(), true, 0, 0, 0, 0, 0},
        {nearSeventh.c_str(), true, 0, 0, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        NiffChordSymbol chord;
        ASSERT_EQ(ParseNiffChordSymbol(c.text, &chord), c.chord);
        if (!c.chord)
            continue;
        EXPECT_EQ(chord.root, c.root);
        EXPECT_EQ(chord.rootAccidental, c.rootAccidental);
        EXPECT_EQ(chord.type, c.type);
        EXPECT_EQ(chord.bass, c.bass);
        EXPECT_EQ(chord.bassAccidental, c.bassAccidental);
    }
}

TEST(NiffImportTables, TagValuesLieAtTheirPlaces)
{
    // Every value fits the 104-byte area and no two overlap.
    std::vector<int> owner(kNiffTagValueBytes, 0);
    for (int id = 1; id < kNiffTagIds; ++id)
    {
        const NiffTagValuePlace p = NiffTagValueTable[id];
        ASSERT_LE(p.place + p.bytes, kNiffTagValueBytes) << id;
        for (int b = p.place; b < p.place + p.bytes; ++b)
        {
            EXPECT_EQ(owner[b], 0) << "tag " << id << " overlaps tag " << owner[b];
            owner[b] = id;
        }
    }
    EXPECT_EQ(NiffTagValueTable[45].bytes, 10);
    EXPECT_EQ(NiffTagValueTable[45].place, 88);
    EXPECT_EQ(NiffTagValueTable[48].place, 102);
}

TEST(NiffFixtures, CheckedInFilesAreWhatTheWriterWrites)
{
    TempFolder folder;
    for (const niff_fixtures::Fixture& f : niff_fixtures::AllFixtures())
    {
        SCOPED_TRACE(f.name);
        const std::string fresh = folder.File(f.name);
        ASSERT_TRUE(f.write(fresh));
        EXPECT_EQ(ReadFile(fresh), ReadFile(NiffFixture(f.name)))
            << "run make_niff_fixtures tests/fixtures/niff after changing the fixtures";
    }
}

TEST_F(NiffImportTest, TwoPartsGiveTheirStavesMeasuresSignsAndBarlines)
{
    ASSERT_NE(OpenFixture("two-parts.nif"), nullptr);
    ScoreDocument* document = view_->document;
    EXPECT_NE(std::string(document->title).find("two-parts_NIFF"), std::string::npos)
        << document->title;
    EXPECT_EQ(document->staffCount, 2);
    EXPECT_EQ(document->measureCount, 4);
    EXPECT_EQ(document->settings.orientation, 1);
    // The file's layout: two measures a system, one system a page.
    int pages = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
    {
        ++pages;
        ASSERT_NE(page->firstSystem, nullptr) << "page " << pages;
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(document->firstPage.firstSystem->lastMeasure -
                  document->firstPage.firstSystem->firstMeasure,
              1);
    // Names, channels and programs of the parts.
    struct StaffCase
    {
        const char* name;
        int channel;
        int program;
        int clef;
    };
    const StaffCase staves[] = {{"Flute", 0, 73, 0}, {"Cello", 1, 42, 3}};
    for (int s = 1; s <= 2; ++s)
    {
        SCOPED_TRACE(s);
        const StaffCase& c = staves[s - 1];
        Staff* staff = document->StaffAt(s);
        ASSERT_NE(staff, nullptr);
        ASSERT_NE(staff->nameLabel.text, nullptr);
        EXPECT_STREQ(staff->nameLabel.text, c.name);
        EXPECT_EQ(staff->timbres[0][Staff::kTimbreChannel], c.channel);
        EXPECT_EQ(staff->timbres[0][Staff::kTimbrePatch], c.program);
        for (int m = 1; m <= 4; ++m)
        {
            SCOPED_TRACE(m);
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->Clef(), c.clef);
            EXPECT_EQ(cell->Key(), 9); // two sharps
            EXPECT_EQ(cell->beats, 3);
            EXPECT_EQ(cell->beatShift, 10);
            EXPECT_EQ(ColumnAt(document, m)->length, 3072);
        }
        EXPECT_EQ(NotesOf(document, s).size(), 12u);
    }
    // An end repeat opens measure 3, thin and thick close the score.
    EXPECT_EQ(ColumnAt(document, 3)->barlineByte & 0x0F, 6);
    EXPECT_EQ(ColumnAt(document, 5)->barlineByte & 0x0F, 3);
    EXPECT_EQ(ColumnAt(document, 2)->barlineByte, 0);
    // The flute's first measure: B, C sharp and D on their steps.
    const std::vector<NiffNote> flute = NotesOf(document, 1);
    EXPECT_EQ(std::vector<NiffNote>(flute.begin(), flute.begin() + 3),
              (std::vector<NiffNote>{{1, 0, 0, -4}, {1, 0, 1024, -5}, {1, 0, 2048, -6}}));
}

TEST_F(NiffImportTest, WidePagesOpenInLandscape)
{
    ASSERT_NE(OpenFixture("landscape.nif"), nullptr);
    EXPECT_EQ(view_->document->settings.orientation, 2);
    // Without a time signature the measure's notes decide it: a whole note.
    StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->beats << cell->beatShift, 4096);
    CloseViewWindow(view_);
    view_ = nullptr;

    // Ten pages of 30 by 20 inches: their sizes add up past sixteen bits.
    const std::string path = folder_.File("posters.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
        for (int page = 0; page < 10; ++page)
        {
            niff_fixtures::Page(niff, 30000, 20000);
            niff_fixtures::System(niff, 1000);
            niff_fixtures::Staff(niff, 1, 0);
            niff_fixtures::MeasureStart(niff, page, 1);
            niff_fixtures::Event(niff, 0);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 1);
            niff_fixtures::EndList(niff);
            niff_fixtures::EndList(niff);
            niff_fixtures::EndList(niff);
        }
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    EXPECT_EQ(view_->document->measureCount, 10);
    EXPECT_EQ(view_->document->settings.orientation, 2);
}

TEST_F(NiffImportTest, TwoPartsPlayTheirNotesWithTheRepeat)
{
    const std::string vlplay = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    const CommandResult played =
        RunCommand(Quote(vlplay) + " " + Quote(NiffFixture("two-parts.nif")) + " --events");
    ASSERT_EQ(played.status, 0) << played.out;
    std::istringstream in(played.out);
    std::string line;
    std::vector<int> flute;
    std::vector<int> cello;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        long ms = 0;
        std::string port;
        unsigned status = 0, key = 0, velocity = 0;
        fields >> ms >> port >> std::hex >> status >> key >> velocity;
        if ((status & 0xF0) == 0x90 && velocity > 0)
            ((status & 0x0F) == 0 ? flute : cello).push_back(static_cast<int>(key));
    }
    const std::vector<int> first = {71, 73, 74, 76, 74, 73};
    std::vector<int> expected = first;
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), {71, 69, 67, 69, 71, 71});
    EXPECT_EQ(flute, expected) << played.out;
    EXPECT_EQ(cello.size(), 18u);
}

TEST_F(NiffImportTest, VoicesAreSeparatedByLinesStemsAndOverlaps)
{
    struct Case
    {
        const char* file;
        std::vector<NiffNote> notes;
    };
    const Case cases[] = {
        // One line of quarters, no stems given: one voice.
        {"single-line.nif", {{1, 0, 0, -4}, {1, 0, 1024, -5}, {1, 0, 2048, -6}, {1, 0, 3072, -2}}},
        // Stems up and down given: up stems the first voice, down a lower
        // one (voices 2 and 3 keep their rests low).
        {"stems-given.nif",
         {{1, 0, 0, -8}, {1, 0, 2048, -7}, {1, 2, 0, -1}, {1, 2, 1024, 0}, {1, 2, 2048, -2}}},
        // Overlapping lines without stems: the half note and the line under
        // it part, the beamed eighths stay in one voice; the line with more
        // up stems (the lower) comes first, the other takes the third voice.
        {"general.nif",
         {{1, 0, 0, -2},
          {1, 0, 1024, -3},
          {1, 0, 1536, -1},
          {1, 0, 3072, -3},
          {1, 2, 0, -9},
          {1, 2, 2048, -8},
          {1, 2, 2048, -4},
          {1, 2, 3072, -7}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_NE(OpenFixture(c.file), nullptr);
        EXPECT_EQ(NotesOf(view_->document, 1), c.notes);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// With stems given, a rest joins the line whose gap it fills exactly (the
// nearest to the notes around the gap), or leads or ends a line; the notes
// after it stay in their line. Other gaps are filled with rests of their
// own.
TEST_F(NiffImportTest, RestsJoinTheLineWhoseGapTheyFill)
{
    constexpr int kAnyPlace = 99; // formatting may move the rests of two voices
    struct Case
    {
        const char* name;
        std::vector<niff_fixtures::NoteSpec> file; // stem 0: a rest
        std::vector<NiffNote> notes;
        std::vector<NiffNote> rests;   // among the rests
        std::vector<NiffNote> noRests; // not among them (voice and tick)
    };
    const Case cases[] = {
        {"a rest in the lower line's gap, not after the upper line's note",
         {{0, 8, 1, 4, 1, -1},
          {0, 1, 1, 4, 2, -1},
          {1024, 2, 1, 4, 0, -1},
          {1536, 7, 1, 4, 1, -1},
          {2048, 0, 1, 2, 2, -1}},
         {{1, 0, 0, -8}, {1, 0, 1536, -7}, {1, 2, 0, -1}, {1, 2, 2048, 0}},
         {{1, 2, 1024, -2}},
         {}},
        // Dotted quarter rests: the gaps' own rests would be a quarter and
        // an eighth.
        {"leading rests, each before the line nearest to it",
         {{0, 6, 3, 8, 0, -1},
          {0, 0, 3, 8, 0, -1},
          {1536, 7, 1, 4, 1, -1},
          {1536, 1, 1, 4, 2, -1},
          {2560, 8, 3, 8, 1, -1},
          {2560, 2, 3, 8, 2, -1}},
         {{1, 0, 1536, -7}, {1, 0, 2560, -8}, {1, 2, 1536, -1}, {1, 2, 2560, -2}},
         {{1, 0, 0, kAnyPlace}, {1, 2, 0, kAnyPlace}},
         {{1, 0, 1024, kAnyPlace}, {1, 2, 1024, kAnyPlace}}},
        {"a closing rest of the measure's rest",
         {{0, 8, 1, 2, 1, -1}, {0, 1, 1, 1, 2, -1}, {2048, 5, 1, 2, 0, -1}},
         {{1, 0, 0, -8}, {1, 2, 0, -1}},
         {{1, 0, 2048, -5}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("rests.nif");
        ASSERT_TRUE(niff_fixtures::WriteOneMeasure(path, c.file, true));
        ASSERT_NE(Open(path), nullptr);
        EXPECT_EQ(NotesOf(view_->document, 1), c.notes);
        const std::vector<NiffNote> rests = RestsOf(view_->document, 1);
        auto found = [&](const NiffNote& want)
        {
            return std::any_of(rests.begin(), rests.end(),
                               [&](const NiffNote& r)
                               {
                                   return r.measure == want.measure && r.voice == want.voice &&
                                          r.tick == want.tick &&
                                          (want.position == kAnyPlace ||
                                           r.position == want.position);
                               });
        };
        for (const NiffNote& r : c.rests)
            EXPECT_TRUE(found(r)) << r << " among " << testing::PrintToString(rests);
        for (const NiffNote& r : c.noRests)
            EXPECT_FALSE(found(r)) << r << " among " << testing::PrintToString(rests);
        // No rest stands over a note of its voice.
        for (const NiffNote& r : rests)
            for (const NiffNote& n : c.notes)
                EXPECT_FALSE(r.voice == n.voice && r.tick == n.tick) << r << " on " << n;
    }
}

// Without stems given, a chord is followed by the nearest chord after the
// smallest gap; a chord that follows another only by a smaller gap goes to
// the line whose notes lie nearer when both stems agree, so two lines of
// up stems do not cross where one of them ends a little early.
TEST_F(NiffImportTest, LinesWithoutStemsDoNotCrossAtASmallGap)
{
    const std::string path = folder_.File("lines.nif");
    // The lower line in ever shorter values ends 64 ticks before the
    // upper line's half note.
    ASSERT_TRUE(niff_fixtures::WriteOneMeasure(path, {{0, 3, 1, 2, 0, -1},
                                                      {0, 1, 1, 4, 0, -1},
                                                      {1024, 0, 1, 8, 0, -1},
                                                      {1536, 1, 1, 16, 0, -1},
                                                      {1792, 0, 1, 32, 0, -1},
                                                      {1920, 1, 1, 64, 0, -1},
                                                      {2048, 0, 1, 4, 0, -1},
                                                      {2048, 3, 1, 2, 0, -1},
                                                      {3072, 1, 1, 4, 0, -1}}));
    ASSERT_NE(Open(path), nullptr);
    const std::vector<NiffNote> notes = NotesOf(view_->document, 1);
    ASSERT_EQ(notes.size(), 9u) << testing::PrintToString(notes);
    int upper = -1;
    int lower = -1;
    for (const NiffNote& n : notes)
    {
        int& voice = n.position == -3 ? upper : lower;
        if (voice < 0)
            voice = n.voice;
        EXPECT_EQ(n.voice, voice) << n << " in " << testing::PrintToString(notes);
    }
    EXPECT_NE(upper, lower);
}

// Without stems given, each chord is followed by the chord after the
// smallest gap, on an equal gap first by its stem, then by the nearer notes;
// a chord may take a successor from another chord whose stem differs from
// it; and a line is followed through its successors before the other chords
// of its time take their turn.
TEST_F(NiffImportTest, SuccessorsFollowGapStemAndNearnessAlongTheLines)
{
    struct Case
    {
        const char* name;
        std::vector<niff_fixtures::NoteSpec> file;
        std::vector<NiffNote> notes;
    };
    const Case cases[] = {
        // The nearer half note has the other stem.
        {"an equal gap goes to the same stem before the nearer notes",
         {{0, 3, 1, 2, 0, -1}, {0, 5, 1, 2, 0, -1}, {2048, 4, 1, 2, 0, -1}, {2048, 0, 1, 2, 0, -1}},
         {{1, 0, 0, -3}, {1, 0, 2048, 0}, {1, 2, 0, -5}, {1, 2, 2048, -4}}},
        // The quarter's stem is the half note's: it takes it from the line
        // that reaches it without a gap.
        {"a successor goes to the chord whose stem it shares",
         {{0, 2, 1, 2, 0, -1}, {0, 9, 1, 4, 0, -1}, {2048, 8, 1, 2, 0, -1}},
         {{1, 0, 0, -2}, {1, 2, 0, -9}, {1, 2, 2048, -8}}},
        // The quarters' line reaches the last half note before the half note
        // at the start looks for it, which lies as near.
        {"a line is followed through before the other chords of its time",
         {{0, 2, 1, 4, 0, -1}, {0, 3, 1, 2, 0, -1}, {1024, 1, 1, 4, 0, -1}, {2048, 2, 1, 2, 0, -1}},
         {{1, 0, 0, -2}, {1, 0, 1024, -1}, {1, 0, 2048, -2}, {1, 2, 0, -3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("successors.nif");
        ASSERT_TRUE(niff_fixtures::WriteOneMeasure(path, c.file));
        ASSERT_NE(Open(path), nullptr);
        EXPECT_EQ(NotesOf(view_->document, 1), c.notes);
    }
}

TEST_F(NiffImportTest, BeamedEighthsAreLinkedInTheirBeam)
{
    ASSERT_NE(OpenFixture("general.nif"), nullptr);
    StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
    ASSERT_NE(cell, nullptr);
    std::vector<NoteObject*> eighths;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note && static_cast<NoteObject*>(o)->durationCode == 9)
                eighths.push_back(static_cast<NoteObject*>(o));
    ASSERT_EQ(eighths.size(), 2u);
    EXPECT_EQ(eighths[0]->nextInBeam, eighths[1]);
    EXPECT_EQ(eighths[1]->previousInBeam, eighths[0]);
}

// Stems at one tick with the file's voice numbers (tag 47): a second stem of
// one voice is the next voice up (at most the fourth), and notes of voices
// the file tells apart never share a chord; stems without a number still
// join when nothing else parts them.
TEST_F(NiffImportTest, StemVoiceNumbersKeepTheirNotesApart)
{
    struct Case
    {
        const char* name;
        std::vector<int> voices; // one up-stem quarter a stem at tick 0; -1 no tag
        std::vector<int> chordSizes; // notes a voice in use, the highest first
    };
    const Case cases[] = {
        {"no numbers: one chord", {-1, -1}, {2}},
        {"one number twice: the second another voice", {1, 1}, {1, 1}},
        {"two numbers", {1, 2}, {1, 1}},
        {"one number given once", {1, -1}, {2}},
        {"four stems of one voice: the third and fourth share the last", {1, 1, 1, 1}, {2, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("voices.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Clef(niff, 1, 2, 0);
            niff_fixtures::Time(niff, 1, 4);
            niff_fixtures::Event(niff, 0);
            int step = 0;
            for (int v : c.voices)
            {
                niff_fixtures::Stem(niff, 1);
                if (v >= 0)
                    niff.WriteValueTag(47, static_cast<std::uint32_t>(v));
                niff_fixtures::Note(niff, step, 1, 4);
                step += 2;
            }
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
        ASSERT_NE(cell, nullptr);
        std::vector<int> sizes;
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
        {
            int notes = 0;
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                notes += o->typeId == ObjectType::Note ? 1 : 0;
            if (notes)
                sizes.push_back(notes);
        }
        EXPECT_EQ(sizes, c.chordSizes);
    }
}

TEST_F(NiffImportTest, ATieOverTheBarlineJoinsTheNotesInOneVoice)
{
    ASSERT_NE(OpenFixture("tie.nif"), nullptr);
    ScoreDocument* document = view_->document;
    EXPECT_EQ(document->measureCount, 2);
    StaffMeasure* first = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(first, nullptr);
    NoteObject* last = nullptr;
    for (ScoreObject* o = first->FirstInVoice(0); o; o = o->next)
        if (o->typeId == ObjectType::Note)
            last = static_cast<NoteObject*>(o);
    NoteObject* next = FirstNote(document, 1, 2, 0);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(last->tick, 3072);
    EXPECT_EQ(next->tick, 0);
    EXPECT_EQ(last->staffPosition, next->staffPosition);
    EXPECT_TRUE(last->StartsTie());
    EXPECT_TRUE(next->EndsTie());
    EXPECT_NE(NoteTie(last), nullptr);
    // The first note starts no tie.
    EXPECT_FALSE(FirstNote(document, 1, 1, 0)->StartsTie());
}

// The inner points of an imported slur come from the circle through its
// ends and the point it must clear: the bulge is 1.3 times the height over
// the ends of that circle's arc through the point, the points lie inside the ends by 256 (1 - e^(-dx
// / 768)) and follow the ends' slope.
TEST(NiffImportTables, SlurControlPointsFromTheCircleThroughTheEnds)
{
    struct Case
    {
        const char* name;
        win::POINT p0, p3, e;
        bool upward;
        bool made;
        win::POINT p1, p2;
    };
    const Case cases[] = {
        // Radius 480, sagitta 192, inset 256 (1 - 1/e) = 161.8.
        {"upward, E over the middle", {0, 0}, {768, 0}, {384, -192}, true, true, {161, -249},
         {606, -249}},
        {"downward, E under the middle", {0, 0}, {768, 0}, {384, 192}, false, true, {161, 249},
         {606, 249}},
        // Radius 429 (429.3 truncated), sagitta 237.7.
        {"upward, E off the middle", {0, 0}, {768, 0}, {192, -192}, true, true, {161, -309},
         {606, -309}},
        // Radius 850, sagitta 509; the inset 221.4 rises by a sixth.
        {"upward, ends at different heights", {100, -320}, {1636, -64}, {900, -700}, true, true,
         {321, -944}, {1414, -762}},
        {"downward, ends at different heights", {100, 320}, {1636, 64}, {900, 700}, false, true,
         {321, 944}, {1414, 762}},
        // Radius 325 about a centre on E's side: the arc through E rises
        // 450 over the middle, not the other arc's 200.
        {"upward, E higher than half the width", {0, 0}, {600, 0}, {300, -450}, true, true,
         {138, -585}, {461, -585}},
        {"ends one above the other", {0, 0}, {0, 256}, {100, -192}, true, false, {}, {}},
        {"end left of the start", {768, 0}, {0, 0}, {384, -192}, true, false, {}, {}},
        {"E on the line through the ends", {0, 0}, {768, 256}, {384, 128}, true, false, {}, {}},
        {"E straight over the start", {0, 0}, {768, 0}, {0, -192}, true, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::POINT untouched{12345, 6789};
        win::POINT p1 = untouched;
        win::POINT p2 = untouched;
        EXPECT_EQ(NiffSlurControlPoints(c.p0, c.p3, c.e, c.upward, &p1, &p2), c.made);
        const win::POINT want1 = c.made ? c.p1 : untouched;
        const win::POINT want2 = c.made ? c.p2 : untouched;
        EXPECT_EQ(p1.x, want1.x);
        EXPECT_EQ(p1.y, want1.y);
        EXPECT_EQ(p2.x, want2.x);
        EXPECT_EQ(p2.y, want2.y);
    }
}

namespace
{
// A note's head on the page, the view standing at its staff and measure.
win::POINT NiffNoteOnPage(ScoreView* view, NoteObject* note, int staff, int measure)
{
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    win::POINT at{};
    if (ScoreSystem* system = SystemOfMeasure(view, measure))
    {
        SetViewLocationInSystem(view, system, staff, measure);
        NotePosition(note, view, &at);
    }
    RestoreViewLocation(&saved);
    return at;
}

NoteObject* NiffNoteAtTick(ScoreDocument* document, int staff, int measure, int tick)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note && static_cast<NoteObject*>(o)->tick == tick)
                return static_cast<NoteObject*>(o);
    return nullptr;
}

SlurObject* NiffSlurStartingOn(ScoreObject* note)
{
    for (ScoreObject* o = note ? FirstAttachedObject(note) : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::Slur && !static_cast<SlurObject*>(o)->IsEndPart())
            return static_cast<SlurObject*>(o);
    return nullptr;
}

// The highest (smallest) and lowest y of the cubic curve through the points.
std::pair<int, int> NiffCurveExtremes(const win::POINT p[4])
{
    int top = std::min(p[0].y, p[3].y);
    int bottom = std::max(p[0].y, p[3].y);
    for (int i = 1; i < 64; ++i)
    {
        const double t = i / 64.0;
        const double u = 1 - t;
        const double y =
            u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
        top = std::min(top, static_cast<int>(y));
        bottom = std::max(bottom, static_cast<int>(y));
    }
    return {top, bottom};
}
} // namespace

// Slurs between imported notes start three steps off the outer head (76
// units right of the first note), end three steps off it at the last note,
// and arch so that they clear every note between their ends, also the
// notes of the measure before the barline they cross.
TEST_F(NiffImportTest, SlursClearTheNotesBetweenTheirEnds)
{
    ASSERT_NE(OpenFixture("slurs.nif"), nullptr);
    ScoreDocument* document = view_->document;
    constexpr int kStep = 64;
    struct Case
    {
        const char* name;
        int startMeasure, startTick, endMeasure, endTick; // the slur's notes
        int passMeasure, passTick;                         // the note it must clear
        bool upward;
        bool pastStems; // from and to the tips of stems on its side
    };
    const Case cases[] = {
        {"over a high note", 1, 0, 1, 2048, 1, 1024, true, false},
        {"over the barline past a high note before it", 2, 2048, 3, 1024, 2, 3072, true, false},
        {"under a low note", 4, 0, 4, 2048, 4, 1024, false, false},
        {"over up stems", 5, 0, 5, 2048, 5, 1024, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* start = NiffNoteAtTick(document, 1, c.startMeasure, c.startTick);
        NoteObject* end = NiffNoteAtTick(document, 1, c.endMeasure, c.endTick);
        NoteObject* pass = NiffNoteAtTick(document, 1, c.passMeasure, c.passTick);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        ASSERT_NE(pass, nullptr);
        SlurObject* slur = NiffSlurStartingOn(start);
        ASSERT_NE(slur, nullptr);
        win::POINT out[6] = {};
        ASSERT_EQ(slur->ComputePoints(view_, out), 1);
        const win::POINT from = NiffNoteOnPage(view_, start, 1, c.startMeasure);
        const win::POINT to = NiffNoteOnPage(view_, end, 1, c.endMeasure);
        const win::POINT over = NiffNoteOnPage(view_, pass, 1, c.passMeasure);
        // Three steps off the heads, or a step past the stem tips and a
        // further 76 units inside.
        const int off = c.upward ? -3 * kStep : 3 * kStep;
        const int startOff = c.pastStems ? (start->stemLength / kStep - 1) * kStep : off;
        const int endOff = c.pastStems ? (end->stemLength / kStep - 1) * kStep : off;
        EXPECT_EQ(out[0].x, from.x + (c.pastStems ? 152 : 76));
        EXPECT_EQ(out[0].y, from.y + startOff);
        EXPECT_EQ(out[3].x, to.x - (c.pastStems ? 76 : 0));
        EXPECT_EQ(out[3].y, to.y + endOff);
        // The control points lie inside the ends and on the slur's side.
        EXPECT_GT(out[1].x, out[0].x);
        EXPECT_LT(out[2].x, out[3].x);
        if (c.upward)
        {
            EXPECT_LT(out[1].y, out[0].y);
            EXPECT_LT(out[2].y, out[3].y);
        }
        else
        {
            EXPECT_GT(out[1].y, out[0].y);
            EXPECT_GT(out[2].y, out[3].y);
        }
        // The curve passes the note between by more than a staff space.
        const auto [top, bottom] = NiffCurveExtremes(out);
        if (c.upward)
            EXPECT_LT(top, over.y - 2 * kStep) << "over " << over.y;
        else
            EXPECT_GT(bottom, over.y + 2 * kStep) << "under " << over.y;
    }
}

// A tie arches where the file says; else the upper voice's ties above and
// the others' below; in a single voice above only when a note lies on or
// above the middle line and a stem points down.
TEST_F(NiffImportTest, TiesArchOnTheSideOfTheirVoiceOrTheFile)
{
    using niff_fixtures::MarkedNote;
    struct Tied
    {
        int measure, tick;
        bool above;
    };
    struct Case
    {
        const char* name;
        std::vector<MarkedNote> notes;
        std::vector<Tied> ties; // by their first note
    };
    auto tied = [](int measure, int tick, int step, int stem, int id, int side = 0)
    {
        MarkedNote n{measure, tick, step, 1, 2, stem};
        n.tie = id;
        n.tieSide = side;
        return n;
    };
    const Case cases[] = {
        {"one voice, stems down, under the middle line",
         {tied(1, 0, 2, 2, 1), tied(1, 2048, 2, 2, 1)},
         {{1, 0, false}}},
        {"one voice, stems down, on the middle line",
         {tied(1, 0, 4, 2, 1), tied(1, 2048, 4, 2, 1)},
         {{1, 0, true}}},
        {"one voice, stems up, over the barline on the bottom line",
         {tied(1, 2048, 0, 1, 1), tied(2, 0, 0, 1, 1)},
         {{1, 2048, false}}},
        {"one voice, the file's side",
         {tied(1, 0, 2, 2, 1, 1), tied(1, 2048, 2, 2, 1)},
         {{1, 0, true}}},
        {"one voice, the file's side on the end note",
         {tied(1, 0, 2, 2, 1), tied(1, 2048, 2, 2, 1, 1)},
         {{1, 0, true}}},
        {"one voice, a tied chord: the upper note's above, the lower's below",
         {tied(1, 0, 2, 1, 1), tied(1, 0, 6, 1, 2), tied(1, 2048, 2, 1, 1),
          tied(1, 2048, 6, 1, 2)},
         {{1, 0, true}, {1, 0, false}}},
        {"two voices by their stems",
         {tied(1, 0, 8, 1, 1), tied(1, 0, 1, 2, 2), tied(1, 2048, 8, 1, 1),
          tied(1, 2048, 1, 2, 2)},
         {{1, 0, true}, {1, 0, false}}},
        {"two voices, the file's side before the voice's",
         {tied(1, 0, 8, 1, 1, 2), tied(1, 0, 1, 2, 2, 1), tied(1, 2048, 8, 1, 1),
          tied(1, 2048, 1, 2, 2)},
         {{1, 0, false}, {1, 0, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("ties.nif");
        ASSERT_TRUE(niff_fixtures::WriteMarkedNotes(path, c.notes));
        ASSERT_NE(Open(path), nullptr);
        // The tied notes of each tick, top first.
        std::vector<bool> sides;
        std::vector<bool> wanted;
        for (const Tied& t : c.ties)
            wanted.push_back(t.above);
        StaffMeasure* cell = StaffMeasureAt(view_->document, 1, c.ties[0].measure);
        ASSERT_NE(cell, nullptr);
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                if (o->typeId == ObjectType::Note &&
                    static_cast<NoteObject*>(o)->tick == c.ties[0].tick)
                {
                    ScoreObject* tie = NoteTie(o);
                    ASSERT_NE(tie, nullptr);
                    ASSERT_EQ(tie->typeId, ObjectType::Tie);
                    sides.push_back(static_cast<TieObject*>(tie)->controlDy < 0);
                }
        EXPECT_EQ(sides, wanted);
    }
}

// A tie is shaped from where its notes stand on the page, never from the
// time between them: a whole note's tie keeps its two control points apart
// and a tie between close eighths keeps room between its ends.
TEST_F(NiffImportTest, TiesTakeTheirShapeFromTheirNotesPlaces)
{
    using niff_fixtures::MarkedNote;
    auto tied = [](int measure, int tick, int step, int num, int den, int stem, int id)
    {
        MarkedNote n{measure, tick, step, num, den, stem};
        n.tie = id;
        return n;
    };
    const std::string path = folder_.File("tie-shapes.nif");
    ASSERT_TRUE(niff_fixtures::WriteMarkedNotes(
        path, {tied(1, 0, 2, 1, 8, 1, 1), tied(1, 512, 2, 1, 8, 1, 1),
               tied(1, 1024, 6, 1, 4, 2, 2), tied(1, 2048, 6, 1, 4, 2, 2),
               tied(1, 3072, 3, 1, 4, 1, 3), tied(2, 0, 3, 1, 2, 1, 3),
               tied(2, 2048, 1, 1, 2, 1, 4), tied(3, 0, 1, 1, 1, 1, 4),
               tied(4, 0, 1, 1, 1, 1, 6), tied(5, 0, 1, 1, 1, 1, 6),
               tied(6, 0, 7, 1, 16, 2, 5), tied(6, 256, 7, 1, 16, 2, 5),
               {6, 512, 2, 3, 4, 1}}));
    ASSERT_NE(Open(path), nullptr);
    ScoreDocument* document = view_->document;
    const auto& metrics = document->settings.fixedMetrics;
    const int hump = metrics[DocumentSettings::TieHump] < TieObject::kLeastCurvature
                         ? TieObject::kDefaultCurvature
                         : metrics[DocumentSettings::TieHump];
    int ties = 0;
    for (int m = 1; m <= 6; ++m)
    {
        ScoreSystem* system = SystemOfMeasure(view_, m);
        ASSERT_NE(system, nullptr);
        SetViewLocationInSystem(view_, system, 1, m);
        for (ScoreObject* o = StaffMeasureAt(document, 1, m)->FirstInVoice(0); o; o = o->next)
        {
            ScoreObject* found = o->typeId == ObjectType::Note ? NoteTie(o) : nullptr;
            if (!found || found->typeId != ObjectType::Tie)
                continue;
            auto* start = static_cast<NoteObject*>(o);
            NoteObject* end = nullptr;
            int endMeasure = m;
            for (ScoreObject* p = o->next; p && !end; p = p->next)
                if (p->typeId == ObjectType::Note)
                    end = static_cast<NoteObject*>(p);
            if (!end)
                end = FirstNote(document, 1, ++endMeasure, 0);
            ASSERT_NE(end, nullptr);
            SCOPED_TRACE(testing::Message() << "tie from measure " << m << " tick " << start->tick);
            auto* tie = static_cast<TieObject*>(found);
            win::POINT points[kTieHandles];
            ASSERT_EQ(ComputeTiePoints(tie, view_, points, start, end, endMeasure - m), 1);
            // Ends in order with room between them, controls inside them.
            EXPECT_GT(points[3].x - points[0].x, 64);
            EXPECT_LE(points[1].x, points[2].x);
            const int height = std::abs(tie->controlDy);
            EXPECT_TRUE(height == 74 || height == 96 || height == hump) << height;
            ++ties;
        }
    }
    EXPECT_EQ(ties, 6);
}

// Tag 11 on a note gives the fanned-beam option 1 or 2; other values none.
TEST_F(NiffImportTest, TagElevenGivesTheFannedBeamOption)
{
    const int values[] = {1, 2, 3, 0, -1};
    const int fans[] = {1, 2, 0, 0, 0};
    const std::string path = folder_.File("fans.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
        niff_fixtures::Clef(niff, 1, 2, 0);
        niff_fixtures::Time(niff, 5, 4);
        for (int i = 0; i < 5; ++i)
        {
            niff_fixtures::Event(niff, i * 1024);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 4);
            if (values[i])
                niff.WriteValueTag(11, static_cast<std::uint32_t>(values[i]));
        }
        niff_fixtures::EndList(niff);
        niff_fixtures::EndList(niff);
        niff_fixtures::EndList(niff);
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    std::vector<int> got;
    for (ScoreObject* o = StaffMeasureAt(view_->document, 1, 1)->FirstInVoice(0); o; o = o->next)
        if (o->typeId == ObjectType::Note)
            got.push_back(static_cast<NoteObject*>(o)->beamFan);
    EXPECT_EQ(got, std::vector<int>(std::begin(fans), std::end(fans)));
}

// A note with tag 14 is a grace note: it takes no time of the file's
// measure but leads the next note of its staff (in the next measure when it
// ends one), in that note's voice, 128 ticks before it as the program keeps
// grace notes; short ones in a row are beamed, and a grace note with no note
// after it on the staff is named in the end-of-import message.
TEST_F(NiffImportTest, GraceNotesLeadTheNoteAfterThem)
{
    const std::string path = folder_.File("graces.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        niff_fixtures::System(niff, 1000);
        niff_fixtures::Staff(niff, 1, 0);
        auto grace = [&](int tick, int step, int den, int f)
        {
            niff_fixtures::Event(niff, tick);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, step, 1, den);
            const std::int16_t spacing[2] = {static_cast<std::int16_t>(f), 32};
            niff.WriteTag(14, spacing);
        };
        auto quarter = [&](int tick, int step)
        {
            niff_fixtures::Event(niff, tick);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, step, 1, 4);
        };
        niff_fixtures::MeasureStart(niff, 0, 1);
        niff_fixtures::Clef(niff, 1, 2, 0);
        niff_fixtures::Time(niff, 4, 4);
        quarter(0, 2);
        grace(960, 5, 8, 0); // accented
        quarter(1024, 4);
        grace(1984, 6, 16, -2); // two unaccented, beamed
        grace(2016, 5, 16, -1);
        quarter(2048, 4);
        quarter(3072, 2);
        grace(4000, 3, 8, -1); // leads the next measure's first note
        niff_fixtures::MeasureStart(niff, 1, 1);
        quarter(0, 2);
        grace(3500, 3, 8, -1); // leads nothing
        niff_fixtures::EndList(niff);
        niff_fixtures::EndList(niff);
        niff_fixtures::EndList(niff);
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr);
    ScoreDocument* document = view_->document;
    struct Seen
    {
        int tick, position;
        bool grace, accented;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    std::vector<NoteObject*> notes;
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note)
            {
                auto* n = static_cast<NoteObject*>(o);
                EXPECT_EQ(v, 0) << "tick " << n->tick;
                seen.push_back({n->tick, n->staffPosition, n->IsGrace(), n->graceAccented != 0});
                notes.push_back(n);
            }
    const std::vector<Seen> wanted = {
        {0, -2, false, false},    {1024, -5, true, true},   {1152, -4, false, false},
        {2176, -6, true, false},  {2304, -5, true, false},  {2432, -4, false, false},
        {3456, -2, false, false},
    };
    ASSERT_EQ(seen.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].tick, wanted[i].tick);
        EXPECT_EQ(seen[i].position, wanted[i].position);
        EXPECT_EQ(seen[i].grace, wanted[i].grace);
        EXPECT_EQ(seen[i].accented, wanted[i].accented);
    }
    EXPECT_EQ(notes[3]->nextInBeam, notes[4]);
    EXPECT_EQ(notes[4]->previousInBeam, notes[3]);
    EXPECT_EQ(notes[1]->nextInBeam, nullptr);
    // No rest fills a gap the grace notes' written lengths would leave.
    for (const NiffNote& r : RestsOf(document, 1))
        EXPECT_NE(r.measure, 1) << r;
    // The measure holds its notes and the time its grace notes take.
    EXPECT_GE(cell->column->length, 3456 + 1024);
    const std::vector<NiffNote> all = NotesOf(document, 1);
    EXPECT_EQ(std::vector<NiffNote>(all.end() - 2, all.end()),
              (std::vector<NiffNote>{{2, 0, 0, -3}, {2, 0, 128, -2}}));
    EXPECT_TRUE(FirstNote(document, 1, 2, 0)->IsGrace());
    const std::string message = LastMessageBoxText() ? LastMessageBoxText() : "";
    EXPECT_NE(message.find("grace notes without a note after them: 1"), std::string::npos)
        << message;
}

TEST_F(NiffImportTest, ATupletTagMakesATripletOfEighths)
{
    ASSERT_NE(OpenFixture("triplet.nif"), nullptr);
    StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
    ASSERT_NE(cell, nullptr);
    std::vector<NoteObject*> notes;
    for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
        if (o->typeId == ObjectType::Note)
            notes.push_back(static_cast<NoteObject*>(o));
    ASSERT_EQ(notes.size(), 5u);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i]->tupletKind, 1);
        EXPECT_EQ(notes[i]->tupletNormal, 0); // the standard 3:2
        EXPECT_EQ(notes[i]->durationCode, 9);
        EXPECT_EQ(NoteDurationOf(notes[i]), 341);
    }
    EXPECT_EQ(notes[3]->tupletKind, 0);
    EXPECT_EQ(notes[3]->tick, 1024);
    EXPECT_EQ(notes[4]->tick, 2048);
    EXPECT_EQ(notes[0]->nextInBeam, notes[1]);
    EXPECT_EQ(notes[1]->nextInBeam, notes[2]);
    int tuplets = 0;
    for (NoteObject* n : notes)
        for (ScoreObject* o = n->attached ? n->attached->First() : nullptr; o; o = o->next)
            tuplets += o->typeId == ObjectType::Tuplet ? 1 : 0;
    EXPECT_EQ(tuplets, 1);
}

// Tuplets of every ratio take their number in the bracket style tag 45
// gives (2 to 4 curved, 5 to 7 square, 8 to 10 none, 1 the number alone,
// not given square).
TEST_F(NiffImportTest, EveryTupletRatioGetsItsNumberInTheFilesStyle)
{
    struct Case
    {
        const char* name;
        int actual, normal, unit;
        int p, q; // each note's length
        int style;
        bool numbered;
        int shown; // the tuplet's style
    };
    const Case cases[] = {
        {"six sixteenths in four, square", 6, 4, 16, 1, 24, 5, true, TupletObject::kSquareBracket},
        {"seven in four, curved", 7, 4, 16, 1, 28, 2, true, TupletObject::kCurvedBracket},
        {"five eighths in three, number", 5, 3, 8, 3, 40, 1, true, TupletObject::kNumberOnly},
        {"style not given", 6, 4, 16, 1, 24, 0, true, TupletObject::kSquareBracket},
        {"no number", 6, 4, 16, 1, 24, 9, false, 0},
        // Triplets and quintuplets likewise; square, or not given, is the
        // bracket the fitting makes.
        {"three eighths in two, curved", 3, 2, 8, 1, 12, 2, true, TupletObject::kCurvedBracket},
        {"five sixteenths in four, number", 5, 4, 16, 1, 20, 1, true, TupletObject::kNumberOnly},
        {"three in two, no number", 3, 2, 8, 1, 12, 9, false, 0},
        {"three in two, square", 3, 2, 8, 1, 12, 6, true, TupletObject::kSquareBracket},
        {"five in four, not given", 5, 4, 16, 1, 20, 0, true, TupletObject::kSquareBracket},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("tuplets.nif");
        const int span = 4096 * c.p * c.actual / c.q; // the group's ticks
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            for (int i = 0; i < c.actual; ++i)
            {
                niff.WriteTimeSlice(2, i * span / c.actual);
                niff_fixtures::Stem(niff, 1);
                niff.BeginChunk("tupl", nullptr);
                niff.WriteValueTag(18, 6);
                if (i == 0)
                {
                    niff.WriteValueTag(28, static_cast<std::uint32_t>(c.actual));
                    const std::int16_t ratio[4] = {
                        static_cast<std::int16_t>(c.actual), static_cast<std::int16_t>(c.unit),
                        static_cast<std::int16_t>(c.normal), static_cast<std::int16_t>(c.unit)};
                    std::uint8_t bytes[10] = {};
                    std::memcpy(bytes, ratio, 8);
                    bytes[8] = static_cast<std::uint8_t>(c.style);
                    niff.WriteTag(45, bytes);
                }
                niff_fixtures::Note(niff, 2 + i % 3, c.p, c.q);
            }
            for (int beat = (span + 1023) / 1024; beat < 4; ++beat)
            {
                niff_fixtures::Event(niff, beat * 1024);
                niff_fixtures::Stem(niff, 1);
                niff_fixtures::Note(niff, 3, 1, 4);
            }
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
        ASSERT_NE(cell, nullptr);
        std::vector<TupletObject*> tuplets;
        int members = 0;
        for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
        {
            if (o->typeId != ObjectType::Note)
                continue;
            auto* note = static_cast<NoteObject*>(o);
            members += note->tupletKind != 0 ? 1 : 0;
            for (ScoreObject* a = note->attached ? note->attached->First() : nullptr; a; a = a->next)
                if (a->typeId == ObjectType::Tuplet)
                    tuplets.push_back(static_cast<TupletObject*>(a));
        }
        EXPECT_EQ(members, c.actual);
        if (!c.numbered)
        {
            EXPECT_TRUE(tuplets.empty());
            continue;
        }
        ASSERT_EQ(tuplets.size(), 1u);
        EXPECT_EQ(tuplets[0]->glyph, '0' + c.actual);
        EXPECT_EQ(tuplets[0]->Style(), c.shown);
    }
}

TEST_F(NiffImportTest, MarksGroupsLyricsAndNumbersReachTheScore)
{
    ClearMessageBoxTexts();
    ASSERT_NE(OpenFixture("marks.nif"), nullptr);
    ScoreDocument* document = view_->document;
    // The brace over both staves.
    EXPECT_EQ(document->StaffAt(1)->settingsB & (kBraceAbove | kBraceBelow), kBraceBelow);
    EXPECT_EQ(document->StaffAt(2)->settingsB & (kBraceAbove | kBraceBelow), kBraceAbove);
    // Numbers at every measure.
    EXPECT_EQ(document->settings.measureNumbering, 2);
    EXPECT_EQ(document->settings.numberingInterval, 1);
    for (int s = 1; s <= 2; ++s)
    {
        SCOPED_TRACE(s);
        std::vector<std::string> lyrics;
        std::vector<int> dynamics;
        std::vector<int> pedals;
        std::vector<int> accents;
        std::vector<int> staccatos;
        StaffMeasure* cell = StaffMeasureAt(document, s, 1);
        ASSERT_NE(cell, nullptr);
        for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
        {
            if (o->typeId != ObjectType::Note)
                continue;
            auto* note = static_cast<NoteObject*>(o);
            staccatos.push_back(note->staccato);
            for (ScoreObject* a = note->attached ? note->attached->First() : nullptr; a;
                 a = a->next)
            {
                if (a->typeId == ObjectType::Lyric)
                    lyrics.push_back(static_cast<LyricObject*>(a)->text
                                         ? static_cast<LyricObject*>(a)->text
                                         : "");
                if (a->typeId == ObjectType::DynamicMarking)
                    dynamics.push_back(static_cast<DynamicMarkingObject*>(a)->glyph);
                if (a->typeId == ObjectType::PedalMark)
                    pedals.push_back(static_cast<PedalMarkObject*>(a)->glyph);
                if (a->typeId == ObjectType::Accent)
                    accents.push_back(static_cast<AccentObject*>(a)->glyph);
            }
        }
        // The backslash and the blank before "la" go.
        EXPECT_EQ(lyrics,
                  s == 1 ? (std::vector<std::string>{"la", "lu"}) : std::vector<std::string>{});
        EXPECT_EQ(dynamics, s == 2 ? (std::vector<int>{172}) : std::vector<int>{}); // mf
        EXPECT_EQ(pedals,
                  s == 2 ? (std::vector<int>{PedalMarkObject::kDownGlyph}) : std::vector<int>{});
        // An accent under the piano's first note, a fermata and a trill
        // over the voice's second (the list holds the latest first).
        std::sort(accents.begin(), accents.end());
        EXPECT_EQ(accents, s == 2 ? (std::vector<int>{148}) : (std::vector<int>{188, 216}));
        EXPECT_EQ(staccatos, (std::vector<int>{0, 1}));
    }
    const std::string message = LastMessageBoxText() ? LastMessageBoxText() : "";
    for (const char* kind : {"'hrpn': 1"})
        EXPECT_NE(message.find(kind), std::string::npos) << kind << " in " << message;
    for (const char* kind : {"'dynm'", "'text'", "'chrd'", "'lyrc'", "'slur'"})
        EXPECT_EQ(message.find(kind), std::string::npos) << kind << " in " << message;
    // The text over staff 1; the chord symbol and the text that is none
    // over staff 2.
    auto attached = [&](int staff, std::uint32_t type)
    {
        std::vector<ScoreObject*> out;
        for (ScoreObject* o = StaffMeasureAt(document, staff, 1)->FirstAttached(); o; o = o->next)
            if (o->typeId == type)
                out.push_back(o);
        return out;
    };
    // The slur from the first note to the second, its start part on the
    // first, its end part on the second.
    NoteObject* first = FirstNote(document, 1, 1, 0);
    ASSERT_NE(first, nullptr);
    auto slurParts = [](ScoreObject* note)
    {
        int n = 0;
        for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
            n += a->typeId == ObjectType::Slur ? 1 : 0;
        return n;
    };
    EXPECT_EQ(slurParts(first), 1);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(slurParts(first->next), 1);
    std::vector<ScoreObject*> texts1 = attached(1, ObjectType::TextLine);
    ASSERT_EQ(texts1.size(), 2u);
    // The list holds the latest first.
    EXPECT_STREQ(static_cast<TextLineObject*>(texts1[0])->text, "dolce");
    EXPECT_EQ(static_cast<TextLineObject*>(texts1[0])->anchor.tick, 1024);
    // "dolce" names the QuickFont of the second description.
    EXPECT_EQ(static_cast<TextLineObject*>(texts1[0])->fontSlot, 1);
    EXPECT_EQ(static_cast<TextLineObject*>(texts1[0])->flags & TextBearingObject::kWinFont, 0);
    EXPECT_STREQ(document->textStyles[1].name, "Expression");
    const win::LOGFONTA* quick = DocumentFontLogFont(document, kQuickFontTable, 1);
    ASSERT_NE(quick, nullptr);
    EXPECT_STREQ(quick->lfFaceName, "Arial");
    EXPECT_EQ(quick->lfItalic, 1);
    // The defaults: the part names, lyrics, chord symbols, measure numbers
    // and rehearsal marks in Times New Roman bold, lyric lines a line apart.
    for (int slot : {14, 4, 6, 9, 11})
    {
        SCOPED_TRACE(slot);
        const win::LOGFONTA* style = DocumentFontLogFont(document, kQuickFontTable, slot);
        ASSERT_NE(style, nullptr);
        EXPECT_STREQ(style->lfFaceName, "Times New Roman");
        EXPECT_EQ(style->lfWeight, 700);
        EXPECT_LT(style->lfHeight, 0);
    }
    const int lyricHeight = -DocumentFontLogFont(document, kQuickFontTable, 4)->lfHeight;
    EXPECT_EQ(document->settings.lyricOffsets[0], lyricHeight + 128);
    EXPECT_EQ(document->settings.lyricOffsets[1], 2 * (lyricHeight + 128));
    const auto* rehearsal = static_cast<TextLineObject*>(texts1[1]);
    EXPECT_STREQ(rehearsal->text, "A");
    EXPECT_EQ(rehearsal->fontSlot, 11);
    EXPECT_EQ(rehearsal->Enclosure(), 1);
    const std::vector<ScoreObject*> tempos = attached(1, ObjectType::TempoMark);
    ASSERT_EQ(tempos.size(), 1u);
    const auto* tempo = static_cast<TempoMarkObject*>(tempos[0]);
    EXPECT_EQ(tempo->message.value, 96);
    EXPECT_EQ(tempo->BeatUnit(), 1);
    EXPECT_EQ(tempo->glyph, 240);
    EXPECT_EQ(document->settings.tempo, 96);
    // The chord symbol goes over the chord at its time.
    std::vector<ScoreObject*> chords;
    for (ScoreObject* a = FirstNote(document, 2, 1, 0)->attached->First(); a; a = a->next)
        if (a->typeId == ObjectType::ChordSymbol)
            chords.push_back(a);
    ASSERT_EQ(chords.size(), 1u);
    const auto* chord = static_cast<ChordSymbolObject*>(chords[0]);
    EXPECT_EQ(chord->rootLetter, 3);
    EXPECT_EQ(chord->rootAccidental, 1);
    EXPECT_EQ(chord->chordType, 5);
    EXPECT_EQ(chord->showName, 1);
    // N.C. and the da capo symbol (a music-font glyph, no text of its own).
    const std::vector<ScoreObject*> texts2 = attached(2, ObjectType::TextLine);
    ASSERT_EQ(texts2.size(), 2u);
    const auto* daCapo = static_cast<TextLineObject*>(texts2[0]);
    EXPECT_EQ(daCapo->glyph, 228);
    EXPECT_EQ(daCapo->flags & TextBearingObject::kOwnsText, 0);
    EXPECT_EQ(daCapo->anchor.tick, 1024);
    EXPECT_STREQ(static_cast<TextLineObject*>(texts2[1])->text, "N.C.");
    EXPECT_EQ(static_cast<TextLineObject*>(texts2[1])->anchor.tick, 1024);
    // The crescendo under the piano from its first beat to its second.
    const std::vector<ScoreObject*> hairpins = attached(2, ObjectType::Hairpin);
    ASSERT_EQ(hairpins.size(), 1u);
    const auto* hairpin = static_cast<HairpinObject*>(hairpins[0]);
    EXPECT_TRUE(hairpin->IsCrescendo());
    EXPECT_EQ(hairpin->positions[0].tick, 0);
    EXPECT_EQ(hairpin->positions[1].tick, 1024);
    EXPECT_EQ(hairpin->positions[2].tick, 1024);
    EXPECT_TRUE(attached(1, ObjectType::Hairpin).empty());
}

// A clef or key inside a measure is a change there and the clef or key of
// the measures after it; at a measure's start it is that measure's.
TEST_F(NiffImportTest, ClefsAndKeysChangeInsideAndAtTheStartOfMeasures)
{
    const std::string path = folder_.File("clefs.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        niff_fixtures::System(niff, 1000);
        niff_fixtures::Staff(niff, 1, 0);
        for (int m = 0; m < 3; ++m)
        {
            niff_fixtures::MeasureStart(niff, m, 1);
            if (m == 0)
            {
                niff_fixtures::Clef(niff, 1, 2, 0);
                niff_fixtures::Key(niff, 0);
                niff_fixtures::Time(niff, 4, 4);
            }
            if (m == 2)
                niff_fixtures::Clef(niff, 3, 4, 0); // alto from measure 3
            for (int beat = 0; beat < 4; ++beat)
            {
                niff_fixtures::Event(niff, beat * 1024);
                if (m == 0 && beat == 1)
                    niff_fixtures::Clef(niff, 2, 6, 0); // bass inside measure 1
                if (m == 1 && beat == 2)
                {
                    niff_fixtures::Key(niff, 10); // three flats inside measure 2
                    // Placed from the page: the system stands at (500, 1000).
                    niff.WriteTag(3, "pghd");
                    niff.WritePlacementTag(500 + 50, 1000 - 300);
                }
                niff_fixtures::Stem(niff, 1);
                niff_fixtures::Note(niff, 2, 1, 4);
            }
        }
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    ScoreDocument* document = view_->document;
    ASSERT_EQ(document->measureCount, 3);
    EXPECT_EQ(StaffMeasureAt(document, 1, 1)->Clef(), 0);
    EXPECT_EQ(StaffMeasureAt(document, 1, 2)->Clef(), 3);
    EXPECT_EQ(StaffMeasureAt(document, 1, 3)->Clef(), 2);
    std::vector<ClefObject*> changes;
    for (ScoreObject* o = StaffMeasureAt(document, 1, 1)->FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::Clef)
            changes.push_back(static_cast<ClefObject*>(o));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->code, 3);
    EXPECT_EQ(changes[0]->glyph, 61);
    EXPECT_EQ(changes[0]->anchor.tick, 512); // between the time-slices at 0 and 1024
    for (int m = 2; m <= 3; ++m)
        for (ScoreObject* o = StaffMeasureAt(document, 1, m)->FirstAttached(); o; o = o->next)
            EXPECT_NE(o->typeId, ObjectType::Clef) << "measure " << m;
    // The key: none, a change to three flats inside measure 2, three flats
    // from measure 3.
    EXPECT_EQ(StaffMeasureAt(document, 1, 2)->Key(), 7);
    EXPECT_EQ(StaffMeasureAt(document, 1, 3)->Key(), 4);
    std::vector<KeySignatureObject*> keys;
    for (ScoreObject* o = StaffMeasureAt(document, 1, 2)->FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::KeySignature)
            keys.push_back(static_cast<KeySignatureObject*>(o));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->code, 4);
    EXPECT_EQ(keys[0]->anchor.tick, 2048);
    // 1.28 layout units a file unit, measured from the time-slice.
    EXPECT_EQ(keys[0]->anchor.dx, 64);
    EXPECT_EQ(keys[0]->anchor.dy, -384);
}

// A clef change inside a measure sits between the time-slice before it and
// its own, half a note head right, on the staff, measured in the petite
// music font; where the file drew it (the time-slice, the page) does not
// move it out of its measure.
TEST_F(NiffImportTest, ClefChangesSitBetweenTheirTimeSlicesInTheirMeasure)
{
    enum Placement
    {
        None,
        FromSlice,
        FromPage
    };
    struct Case
    {
        const char* name;
        int beat;
        Placement placement;
        int tick;
    };
    const Case cases[] = {
        {"no placement, second beat", 1, None, 512},
        {"from the time-slice, fourth beat", 3, FromSlice, 2560},
        {"from the page, third beat", 2, FromPage, 1536},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File("clef-change.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
            niff_fixtures::Page(niff, 8500, 11000);
            niff_fixtures::System(niff, 1000);
            niff_fixtures::Staff(niff, 1, 0);
            for (int m = 0; m < 2; ++m)
            {
                niff_fixtures::MeasureStart(niff, m, 1);
                if (m == 0)
                {
                    niff_fixtures::Clef(niff, 1, 2, 0);
                    niff_fixtures::Time(niff, 4, 4);
                }
                for (int beat = 0; beat < 4; ++beat)
                {
                    niff_fixtures::Event(niff, beat * 1024);
                    if (m == 0 && beat == c.beat)
                    {
                        niff_fixtures::Clef(niff, 2, 6, 0); // bass
                        if (c.placement == FromPage)
                            niff.WriteTag(3, "pghd");
                        if (c.placement != None)
                            niff.WritePlacementTag(300, -200);
                    }
                    niff_fixtures::Stem(niff, 1);
                    niff_fixtures::Note(niff, 2, 1, 4);
                }
            }
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        // Without a window the import measures the font for the offset only:
        // measured here the same way.
        SetupDocumentMusicFont(view_);
        const int halfHead =
            document->musicFontRecord.noteheadWidths[kSizeNormal][kNoteheadHalfOfBlack];
        ASSERT_GT(halfHead, 0);
        std::vector<ClefObject*> changes;
        for (ScoreObject* o = StaffMeasureAt(document, 1, 1)->FirstAttached(); o; o = o->next)
            if (o->typeId == ObjectType::Clef)
                changes.push_back(static_cast<ClefObject*>(o));
        ASSERT_EQ(changes.size(), 1u);
        const ClefObject* change = changes[0];
        EXPECT_EQ(change->code, 3);
        EXPECT_EQ(change->anchor.word0, 0);
        EXPECT_EQ(change->anchor.tick, c.tick);
        EXPECT_EQ(change->anchor.dx, halfHead);
        EXPECT_EQ(change->anchor.dy, 0);
        EXPECT_EQ(change->flags & 0x14, 0x14);
        const win::LOGFONTA* font = change->FontChoice(document);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->lfHeight, kPetiteMusicFontHeight);
        EXPECT_GT(change->imageWidth, 0);
        EXPECT_GT(change->imageHeight, 0);
        for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
            EXPECT_NE(o->typeId, ObjectType::Clef);
        EXPECT_EQ(StaffMeasureAt(document, 1, 1)->Clef(), 0);
        EXPECT_EQ(StaffMeasureAt(document, 1, 2)->Clef(), 3);
        // The notes after the change are read in the bass clef.
        EXPECT_EQ(StaffMeasureAt(document, 1, 1)->ClefAt(c.tick + 1), 3);
        EXPECT_EQ(StaffMeasureAt(document, 1, 1)->ClefAt(c.tick - 1), 0);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// Keys and meters from their codes, for the measure they start and the
// measures after it; a first meter after the first measure is also that of
// the measures before it, and one inside a measure leaves that measure.
TEST_F(NiffImportTest, KeysAndMetersFromTheirCodes)
{
    struct Meter
    {
        int beats, shift;
        bool common;
    };
    struct Case
    {
        const char* name;
        // At the start of measure 0, 1, 2; none: 3/4 before the first.
        std::function<void(NiffFile&, int measure)> atStart;
        std::function<void(NiffFile&, int measure)> inside;  // at tick 1024
        Meter meters[3];
        int key;
    };
    const Case cases[] = {
        {"6/8, standard code 3",
         [](NiffFile& f, int m)
         {
             if (m == 0)
                 niff_fixtures::Time(f, 6, 8), niff_fixtures::Key(f, 3);
         },
         nullptr,
         {{6, 9, false}, {6, 9, false}, {6, 9, false}},
         10},
        {"common time, standard code -1",
         [](NiffFile& f, int m)
         {
             if (m == 0)
                 niff_fixtures::Time(f, 255, 0xFF), niff_fixtures::Key(f, -1);
         },
         nullptr,
         {{4, 10, true}, {4, 10, true}, {4, 10, true}},
         7},
        {"cut time, standard code 10",
         [](NiffFile& f, int m)
         {
             if (m == 0)
                 niff_fixtures::Time(f, 3, 0x80), niff_fixtures::Key(f, 10);
         },
         nullptr,
         {{2, 11, true}, {2, 11, true}, {2, 11, true}},
         4},
        {"the first meter, 3/4, at the third measure",
         [](NiffFile& f, int m)
         {
             if (m == 2)
                 niff_fixtures::Time(f, 3, 4);
         },
         nullptr,
         {{3, 10, false}, {3, 10, false}, {3, 10, false}},
         7},
        {"3/4 before the first measure",
         nullptr,
         nullptr,
         {{3, 10, false}, {3, 10, false}, {3, 10, false}},
         7},
        {"3/4 inside the second measure",
         [](NiffFile& f, int m)
         {
             if (m == 0)
                 niff_fixtures::Time(f, 4, 4);
         },
         [](NiffFile& f, int m)
         {
             if (m == 1)
                 niff_fixtures::Time(f, 3, 4);
         },
         {{4, 10, false}, {4, 10, false}, {3, 10, false}},
         7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("meters.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
            niff_fixtures::Page(niff, 8500, 11000);
            niff_fixtures::System(niff, 1000);
            niff_fixtures::Staff(niff, 1, 0);
            if (!c.atStart)
                niff_fixtures::Time(niff, 3, 4);
            for (int m = 0; m < 3; ++m)
            {
                niff_fixtures::MeasureStart(niff, m, 1);
                if (m == 0)
                    niff_fixtures::Clef(niff, 1, 2, 0);
                if (c.atStart)
                    c.atStart(niff, m);
                for (int tick = 0; tick <= 1024; tick += 1024)
                {
                    niff_fixtures::Event(niff, tick);
                    if (tick && c.inside)
                        c.inside(niff, m);
                    niff_fixtures::Stem(niff, 1);
                    niff_fixtures::Note(niff, 2, 1, 4);
                }
            }
            niff_fixtures::EndList(niff);
            niff_fixtures::EndList(niff);
            niff_fixtures::EndList(niff);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        ASSERT_GE(document->measureCount, 3);
        for (int m = 1; m <= 3; ++m)
        {
            SCOPED_TRACE(m);
            const Meter& want = c.meters[m - 1];
            StaffMeasure* cell = StaffMeasureAt(document, 1, m);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->beats, want.beats);
            EXPECT_EQ(cell->beatShift, want.shift);
            EXPECT_EQ((cell->clefKey & StaffMeasure::kSymbolTime) != 0, want.common);
            EXPECT_EQ(ColumnAt(document, m)->length, want.beats << want.shift);
            EXPECT_EQ(cell->Key(), c.key);
        }
    }
}

// Chunks the import does not build yet are counted, never dropped silently.
TEST_F(NiffImportTest, KindsLeftOutAreNamedAtTheEnd)
{
    const std::string path = folder_.File("slur.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
        niff_fixtures::Event(niff, 0);
        niff_fixtures::Stem(niff, 1);
        niff_fixtures::Note(niff, 2, 1, 1);
        niff_fixtures::Stem(niff, 1);
        niff.BeginChunk("slur", nullptr);
        niff.WriteValueTag(18, 1);
        niff_fixtures::Note(niff, 4, 1, 1);
        const std::uint8_t hairpin[1] = {1};
        niff.BeginChunk("hrpn", hairpin);
        // The ends of a pedal line.
        const std::uint8_t pedal[1] = {6};
        niff.BeginChunk("pdlp", pedal);
        niff.BeginChunk("pdlp", pedal);
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr);
    const std::string message = LastMessageBoxText() ? LastMessageBoxText() : "";
    EXPECT_NE(message.find("Parts of the NIFF file were not imported:"), std::string::npos)
        << message;
    EXPECT_NE(message.find("'hrpn': 1"), std::string::npos) << message;
    EXPECT_NE(message.find("slurs without their last note: 1"), std::string::npos) << message;
    EXPECT_NE(message.find("'pdlp': 2"), std::string::npos) << message;
}

namespace
{
// The fixed parts of line chunks as the codec's writer takes them: wider
// fields at even places.
void OctaveChunk(NiffFile& niff, int octaves, int above, std::int32_t text)
{
    std::uint8_t record[8] = {static_cast<std::uint8_t>(octaves),
                              static_cast<std::uint8_t>(above), 1};
    std::memcpy(record + 4, &text, 4);
    niff.BeginChunk("octv", record);
}

void EndingChunk(NiffFile& niff, int shape, std::int32_t text)
{
    std::uint8_t record[6] = {static_cast<std::uint8_t>(shape)};
    std::memcpy(record + 2, &text, 4);
    niff.BeginChunk("altg", record);
}

void PedalChunk(NiffFile& niff, int shape)
{
    const std::uint8_t record[1] = {static_cast<std::uint8_t>(shape)};
    niff.BeginChunk("pdlp", record);
}

std::vector<ScoreObject*> AttachedOfType(ScoreDocument* document, int staff, int measure,
                                         std::uint32_t type)
{
    std::vector<ScoreObject*> out;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
        if (o->typeId == type)
            out.push_back(o);
    return out;
}
} // namespace

// Chord symbols, pedal marks and dynamics take tag 1 in the measure's frame
// (from the staff's top line, 1.28 layout units a file unit here), tag 33
// saying which point of them it gives, and stand on the note of their
// time-slice whether read before or after it. A placement measured from
// another chunk (tag 3) is first brought to the time-slice: pedal marks
// through the slice's stem, dynamics from the page through the system.
TEST_F(NiffImportTest, ChordSymbolsAndPedalMarksTakeTheirPlacement)
{
    const std::string path = folder_.File("placed.nif");
    const std::uint8_t middle[4] = {0, 3, 0, 2};
    {
        NiffFile niff;
        const std::int32_t am = niff.AddString("Am");
        const std::int32_t g = niff.AddString("G");
        ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
        niff_fixtures::Time(niff, 4, 4);
        for (int beat = 0; beat < 4; ++beat)
        {
            niff_fixtures::Event(niff, beat * 1024);
            // Dynamics before their notes: one measured from the page, one
            // at the default place below the staff.
            const std::uint8_t forte[1] = {4};
            if (beat == 0)
            {
                niff.BeginChunk("dynm", forte);
                niff.WriteTag(3, "pghd");
                niff.WritePlacementTag(500 - 50, 1000 + 700);
                niff.WriteTag(33, middle);
            }
            if (beat == 3)
                niff.BeginChunk("dynm", forte);
            if (beat == 0)
            {
                // Before its note, its middle given.
                niff.BeginChunk("chrd", &am);
                niff.WritePlacementTag(100, -500);
                niff.WriteTag(33, middle);
            }
            niff_fixtures::Stem(niff, 1);
            // The last stem placed: the origin of placements measured from
            // its time-slice.
            if (beat == 3)
                niff.WritePlacementTag(100, 200);
            niff_fixtures::Note(niff, 2, 1, 4);
            if (beat == 1)
            {
                // After its note, its left end given.
                niff.BeginChunk("chrd", &g);
                niff.WritePlacementTag(0, -400);
            }
            if (beat == 2)
            {
                PedalChunk(niff, 1);
                niff.WritePlacementTag(-50, 700);
                niff.WriteTag(33, middle);
            }
            if (beat == 3)
            {
                // Measured from the time-slice, through its stem.
                PedalChunk(niff, 2);
                niff.WriteTag(3, "tmsl");
                niff.WritePlacementTag(-50 + 100, 700 + 200);
                niff.WriteTag(33, middle);
            }
        }
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr) << LastMessageBoxText();
    ScoreDocument* document = view_->document;
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(cell, nullptr);
    struct Placed
    {
        std::uint32_t type;
        int tick;
        int dx; // -1: the object's own half width, not compared
        int dy;
    };
    const Placed cases[] = {
        {ObjectType::ChordSymbol, 0, 128, -640},
        {ObjectType::ChordSymbol, 1024, -1, -512},
        {ObjectType::PedalMark, 2048, -64, 896},
        {ObjectType::PedalMark, 3072, -64, 896},
        {ObjectType::DynamicMarking, 0, -64, 896},
        {ObjectType::DynamicMarking, 3072, 0, 640},
    };
    EXPECT_TRUE(AttachedOfType(document, 1, 1, ObjectType::ChordSymbol).empty());
    EXPECT_TRUE(AttachedOfType(document, 1, 1, ObjectType::PedalMark).empty());
    for (const Placed& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " tick " << c.tick);
        const TextBearingObject* found = nullptr;
        int count = 0;
        for (ScoreObject* n = cell->FirstInVoice(0); n; n = n->next)
        {
            if (n->typeId != ObjectType::Note)
                continue;
            for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
                if (a->typeId == c.type)
                {
                    ++count;
                    if (static_cast<TimedObject*>(n)->tick == c.tick)
                        found = static_cast<const TextBearingObject*>(a);
                }
        }
        EXPECT_EQ(count, 2);
        ASSERT_NE(found, nullptr) << "not on the note of its time-slice";
        EXPECT_TRUE(found->flags & TextBearingObject::kFromStaffLine);
        EXPECT_EQ(found->anchor.tick, c.tick);
        EXPECT_EQ(found->anchor.dy, c.dy);
        if (c.dx == -1)
            EXPECT_GT(found->anchor.dx, 0); // moved right by half its width
        else
            EXPECT_EQ(found->anchor.dx, c.dx);
    }
}

// A stem placed from another chunk (tag 3) is first brought to its
// time-slice; what is measured from the stem is measured from there.
TEST_F(NiffImportTest, AStemPlacedFromTheStaffIsBroughtToItsTimeSlice)
{
    const std::string path = folder_.File("stem-origin.nif");
    const std::uint8_t middle[4] = {0, 3, 0, 2};
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
        niff_fixtures::Time(niff, 4, 4);
        niff_fixtures::Event(niff, 0);
        niff.WritePlacementTag(300, 0);
        // 500 from the staff's start is 200 into the time-slice.
        niff_fixtures::Stem(niff, 1);
        niff.WriteTag(3, "sthd");
        niff.WritePlacementTag(500, 0);
        PedalChunk(niff, 1);
        niff.WriteTag(3, "tmsl");
        niff.WritePlacementTag(250, 100);
        niff.WriteTag(33, middle);
        niff_fixtures::Note(niff, 2, 1, 1);
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    NoteObject* note = FirstNote(view_->document, 1, 1, 0);
    ASSERT_NE(note, nullptr);
    const TextBearingObject* pedal = nullptr;
    for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
        if (a->typeId == ObjectType::PedalMark)
            pedal = static_cast<const TextBearingObject*>(a);
    ASSERT_NE(pedal, nullptr);
    // 250 - 200 and 100 - 0, at 1.28 layout units a file unit.
    EXPECT_EQ(pedal->anchor.dx, 64);
    EXPECT_EQ(pedal->anchor.dy, 128);
}

// A rest is its own stem: a slur placed from the stem after it starts from
// the rest's place, brought to its time-slice once.
TEST_F(NiffImportTest, ARestIsTheStemThatLaterChunksMeasureFrom)
{
    struct Case
    {
        const char* kind;
        std::int16_t x; // the slur's start, layout units
        std::int16_t y;
    };
    const Case cases[] = {
        // 500 from the staff's start is 200 into the time-slice; 1.28
        // layout units a file unit.
        {"stem", 256, 0},
        {"rest", 256, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("rest-origin.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            // A stem elsewhere first, which the rest's place replaces.
            niff_fixtures::Event(niff, 0);
            niff_fixtures::Stem(niff, 0);
            niff.WritePlacementTag(900, 300);
            niff_fixtures::Note(niff, 4, 1, 4);
            niff_fixtures::Event(niff, 1024);
            niff.WritePlacementTag(300, 0);
            if (std::strcmp(c.kind, "rest") == 0)
                niff_fixtures::Note(niff, 4, 1, 4, "rest");
            else
                niff_fixtures::Stem(niff, 0);
            niff.WriteTag(3, "sthd");
            niff.WritePlacementTag(500, 0);
            if (std::strcmp(c.kind, "stem") == 0)
                niff_fixtures::Note(niff, 4, 1, 4);
            niff.BeginChunk("slur", nullptr);
            niff.WriteValueTag(18, 3);
            niff.WriteValueTag(28, 2);
            const std::int16_t control[2] = {100, -100};
            niff.WriteTag(6, control);
            niff_fixtures::Event(niff, 2048);
            niff_fixtures::Stem(niff, 0);
            niff_fixtures::Note(niff, 4, 1, 2);
            niff.BeginChunk("slur", nullptr);
            niff.WriteValueTag(18, 3);
            niff.WritePlacementTag(10, -50);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        const std::vector<ScoreObject*> slurs = AttachedOfType(view_->document, 1, 1, ObjectType::Slur);
        ASSERT_EQ(slurs.size(), 1u);
        const auto* slur = static_cast<SlurObject*>(slurs[0]);
        EXPECT_EQ(slur->points[0].dx, c.x);
        EXPECT_EQ(slur->points[0].dy, c.y);
    }
}

// Tempo marks, texts, rehearsal marks and chord symbols take tag 1
// measured from their time-slice (1.28 layout units a file unit): a point
// measured from the staff loses the time-slice's x, one measured from the
// page makes a rehearsal mark the page's. Tag 33 gives their middles
// here.
TEST_F(NiffImportTest, TextsAndMarksArePlacedFromTheirAnchors)
{
    const std::string path = folder_.File("texts.nif");
    const std::uint8_t middle[4] = {0, 3, 0, 2};
    {
        NiffFile niff;
        const std::int32_t words = niff.AddString("dolce");
        const std::int32_t a = niff.AddString("A");
        const std::int32_t b = niff.AddString("B");
        const std::int32_t chord = niff.AddString("Dm7");
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"", 1, 0, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        niff_fixtures::System(niff, 1000);
        niff_fixtures::Staff(niff, 1, 0);
        niff_fixtures::MeasureStart(niff, 0, 1);
        niff_fixtures::Time(niff, 4, 4);
        for (int beat = 0; beat < 4; ++beat)
        {
            niff_fixtures::Event(niff, beat * 1024);
            niff.WritePlacementTag(static_cast<std::int16_t>(300 + 1000 * beat), 0);
            if (beat == 0)
            {
                std::uint8_t tempo[10] = {};
                const std::int16_t unit[3] = {1, 4, 96};
                std::memcpy(tempo + 4, unit, 6);
                niff.BeginChunk("tmpo", tempo);
                niff.WritePlacementTag(100, -600);
                niff.WriteTag(33, middle);
            }
            if (beat == 1)
            {
                niff.BeginChunk("text", &words);
                niff.WriteTag(3, "sthd");
                niff.WritePlacementTag(1500, -500);
                niff.WriteTag(33, middle);
            }
            if (beat == 2)
            {
                std::uint8_t rehearsal[5] = {};
                std::memcpy(rehearsal, &a, 4);
                rehearsal[4] = 1;
                niff.BeginChunk("rhrs", rehearsal);
                niff.WritePlacementTag(0, -900);
                niff.WriteTag(33, middle);
                std::memcpy(rehearsal, &b, 4);
                niff.BeginChunk("rhrs", rehearsal);
                niff.WriteTag(3, "pghd");
                niff.WritePlacementTag(2000, 900);
                niff.WriteTag(33, middle);
            }
            if (beat == 3)
            {
                niff.BeginChunk("chrd", &chord);
                niff.WriteTag(3, "sthd");
                niff.WritePlacementTag(3400, -500);
                niff.WriteTag(33, middle);
            }
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 4);
        }
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr) << LastMessageBoxText();
    ScoreDocument* document = view_->document;
    struct Placed
    {
        std::uint32_t type;
        const char* text; // "" for the tempo mark
        int tick, dx, dy;
    };
    const Placed cases[] = {
        {ObjectType::TempoMark, "", 0, 128, -768},
        {ObjectType::TextLine, "dolce", 1024, (1500 - 1300) * 128 / 100, -640},
        {ObjectType::TextLine, "A", 2048, 0, -1152},
    };
    for (const Placed& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.text);
        const TextBearingObject* found = nullptr;
        for (ScoreObject* o : AttachedOfType(document, 1, 1, c.type))
        {
            const auto* t = static_cast<const TextBearingObject*>(o);
            if (!*c.text || (t->text && std::strcmp(t->text, c.text) == 0))
                found = t;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->anchor.tick, c.tick);
        EXPECT_EQ(found->anchor.dx, c.dx);
        EXPECT_EQ(found->anchor.dy, c.dy);
    }
    // The page's: coarse steps of 128 and the rest.
    const TextBearingObject* onPage = nullptr;
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::TextLine && static_cast<const TextBearingObject*>(o)->text &&
            std::strcmp(static_cast<const TextBearingObject*>(o)->text, "B") == 0)
            onPage = static_cast<const TextBearingObject*>(o);
    ASSERT_NE(onPage, nullptr);
    EXPECT_EQ(onPage->anchor.word0, 2560 / 128);
    EXPECT_EQ(onPage->anchor.tick, 1152 / 128);
    EXPECT_EQ(onPage->anchor.dx, 2560 % 128);
    EXPECT_EQ(onPage->anchor.dy, 1152 % 128);
    EXPECT_TRUE(AttachedOfType(document, 1, 1, ObjectType::TextLine).size() == 2);
    // The chord symbol on the note of its time-slice.
    const TextBearingObject* symbol = nullptr;
    for (ScoreObject* n = StaffMeasureAt(document, 1, 1)->FirstInVoice(0); n; n = n->next)
        for (ScoreObject* a = n->typeId == ObjectType::Note ? FirstAttachedObject(n) : nullptr; a;
             a = a->next)
            if (a->typeId == ObjectType::ChordSymbol)
                symbol = static_cast<const TextBearingObject*>(a);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->anchor.tick, 3072);
    EXPECT_EQ(symbol->anchor.dx, (3400 - 3300) * 128 / 100);
    EXPECT_EQ(symbol->anchor.dy, -640);
}

// Octave signs, repeat endings and pedal lines: one chunk per end with the
// line's id, made into their bracket lines at the last chunk, hung on the
// staff measure of the first. The staff is 400 units high: 1.28 layout
// units a file unit.
TEST_F(NiffImportTest, LinesAreBuiltFromTheirFirstAndLastChunks)
{
    const std::string path = folder_.File("lines.nif");
    {
        NiffFile niff;
        const std::int32_t below = niff.AddString("8vb");
        const std::int32_t passes = niff.AddString("1. 2. ");
        const std::int32_t none = niff.AddString("x");
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        niff_fixtures::System(niff, 1000);
        niff_fixtures::Staff(niff, 1, 0);
        for (int m = 0; m < 3; ++m)
        {
            niff_fixtures::MeasureStart(niff, m, 1);
            if (m == 0)
                niff_fixtures::Time(niff, 4, 4);
            for (int beat = 0; beat < 4; ++beat)
            {
                niff_fixtures::Event(niff, beat * 1024);
                if (m == 0 && beat == 0)
                {
                    // An octave below from here to measure 2's third beat.
                    OctaveChunk(niff, 1, 2, below);
                    niff.WriteValueTag(18, 1);
                    niff.WriteValueTag(28, 2);
                    niff.WritePlacementTag(0, 500);
                    // An ending that never ends.
                    EndingChunk(niff, 1, none);
                    niff.WriteValueTag(18, 9);
                    niff.WriteValueTag(28, 2);
                }
                if (m == 0 && beat == 1)
                {
                    // A pedal line from its hook's end, to measure 3.
                    PedalChunk(niff, 6);
                    niff.WriteValueTag(18, 3);
                    niff.WriteValueTag(28, 2);
                    niff.WriteValueTag(17, 200);
                    niff.WritePlacementTag(0, 1000);
                }
                if (m == 1 && beat == 0)
                {
                    EndingChunk(niff, 1, passes);
                    niff.WriteValueTag(18, 2);
                    niff.WriteValueTag(28, 2);
                    // The line's system-end chunk is no end.
                    PedalChunk(niff, 7);
                    niff.WriteValueTag(18, 3);
                    niff.WriteEmptyTag(26);
                }
                if (m == 1 && beat == 2)
                {
                    OctaveChunk(niff, 1, 2, below);
                    niff.WriteValueTag(18, 1);
                    niff.WritePlacementTag(100, 0);
                }
                if (m == 2 && beat == 0)
                {
                    PedalChunk(niff, 7);
                    niff.WriteValueTag(18, 3);
                    niff.WritePlacementTag(50, 0);
                }
                if (m == 2 && beat == 3)
                {
                    EndingChunk(niff, 3, passes);
                    niff.WriteValueTag(18, 2);
                    // A pedal mark of one chunk with an id opens no line.
                    PedalChunk(niff, 1);
                    niff.WriteValueTag(18, 20);
                    niff.WriteValueTag(28, 1);
                }
                niff_fixtures::Stem(niff, 1);
                niff_fixtures::Note(niff, 2, 1, 4);
            }
        }
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr);
    ScoreDocument* document = view_->document;
    ASSERT_EQ(document->measureCount, 3);
    const std::string message = LastMessageBoxText() ? LastMessageBoxText() : "";
    for (const char* kind : {"'octv'", "'altg'", "'pdlp'"})
        EXPECT_EQ(message.find(kind), std::string::npos) << kind << " in " << message;
    EXPECT_NE(message.find("lines without their last chunk: 1"), std::string::npos) << message;

    const std::vector<ScoreObject*> octaves =
        AttachedOfType(document, 1, 1, ObjectType::OctaveLine);
    ASSERT_EQ(octaves.size(), 1u);
    const auto* octave = static_cast<OctaveLineObject*>(octaves[0]);
    EXPECT_EQ(octave->Kind(), OctaveLineObject::kOctaveBelow);
    EXPECT_EQ(octave->glyph, OctaveLineObject::kGlyph8vb);
    EXPECT_EQ(octave->bracket.style, 1); // dashed
    EXPECT_EQ(octave->bracket.start.tick, 0);
    EXPECT_EQ(octave->bracket.start.dy, 640);
    EXPECT_EQ(octave->bracket.end.word0, 1);
    EXPECT_EQ(octave->bracket.end.tick, 2048);
    EXPECT_EQ(octave->bracket.end.dx, 128);
    EXPECT_EQ(octave->bracket.end.dy, 640);
    EXPECT_EQ(octave->bracket.endHook, -256); // pointing up under the notes

    EXPECT_TRUE(AttachedOfType(document, 1, 1, ObjectType::RepeatEnding).empty());
    const std::vector<ScoreObject*> endings =
        AttachedOfType(document, 1, 2, ObjectType::RepeatEnding);
    ASSERT_EQ(endings.size(), 1u);
    const auto* ending = static_cast<RepeatEndingObject*>(endings[0]);
    EXPECT_EQ(ending->glyph, '1');
    EXPECT_EQ(ending->passes[0], 1);
    EXPECT_EQ(ending->passes[1], 2);
    EXPECT_EQ(ending->passes[2], 0);
    EXPECT_EQ(ending->measureCount, 2);
    EXPECT_EQ(ending->flags & TextBearingObject::kOwnsText, 0);
    EXPECT_EQ(ending->bracket.start.dy, -896); // no placement: above the staff
    EXPECT_EQ(ending->bracket.end.word0, 1);
    EXPECT_EQ(ending->bracket.end.tick, 3072);
    // The last chunk's shape: hooks at both ends.
    EXPECT_EQ(ending->bracket.startHook, 256);
    EXPECT_EQ(ending->bracket.endHook, 256);

    const std::vector<ScoreObject*> pedals = AttachedOfType(document, 1, 1, ObjectType::Wickette);
    ASSERT_EQ(pedals.size(), 1u);
    const auto* pedal = static_cast<WicketteObject*>(pedals[0]);
    EXPECT_EQ(pedal->bracket.style, 128);
    EXPECT_EQ(pedal->bracket.start.tick, 1024);
    EXPECT_EQ(pedal->bracket.start.dy, 1280);
    EXPECT_EQ(pedal->bracket.end.word0, 2);
    EXPECT_EQ(pedal->bracket.end.tick, 0);
    EXPECT_EQ(pedal->bracket.end.dx, 64);
    EXPECT_EQ(pedal->bracket.startHook, 256);
    EXPECT_EQ(pedal->bracket.endHook, 256);
    for (int m = 2; m <= 3; ++m)
        EXPECT_TRUE(AttachedOfType(document, 1, m, ObjectType::Wickette).empty());
    // The pedal mark on the last note.
    StaffMeasure* last = StaffMeasureAt(document, 1, 3);
    ASSERT_NE(last, nullptr);
    int marks = 0;
    for (ScoreObject* n = last->FirstInVoice(0); n; n = n->next)
        for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
            marks += a->typeId == ObjectType::PedalMark ? 1 : 0;
    EXPECT_EQ(marks, 1);
}

// A hairpin's type 2 is a crescendo, any other a diminuendo; tag 1 of its
// first chunk places its start and of its last its end (1.28 layout units a
// file unit here), tag 17 its opening when more than a staff space; without
// a placement it stands below the staff with the hairpin tool's opening.
TEST_F(NiffImportTest, HairpinsTakeTheirPlacementAndOpeningFromTheFile)
{
    struct Case
    {
        const char* name;
        int type;
        bool placed;
        int height; // tag 17, 0 none
        bool crescendo;
        AnchoredPosition p, q, r;
    };
    const Case cases[] = {
        {"no tags", 2, false, 0, true, {0, 0, 0, 512}, {0, 2048, 0, 425}, {0, 2048, 0, 599}},
        {"placed and high", 1, true, 200, false, {0, 0, 128, 384}, {0, 2048, 384, 512},
         {0, 0, 128, 640}},
        {"type 0, a low height", 0, true, 50, false, {0, 0, 128, 425}, {0, 2048, 384, 512},
         {0, 0, 128, 599}},
        {"crescendo placed", 2, true, 150, true, {0, 0, 128, 512}, {0, 2048, 384, 416},
         {0, 2048, 384, 608}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("hairpin.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            for (int beat = 0; beat < 4; ++beat)
            {
                niff_fixtures::Event(niff, beat * 1024);
                if (beat == 0 || beat == 2)
                {
                    const std::uint8_t type[1] = {
                        static_cast<std::uint8_t>(beat == 0 ? c.type : 0)};
                    niff.BeginChunk("hrpn", type);
                    niff.WriteValueTag(18, 4);
                    if (beat == 0)
                        niff.WriteValueTag(28, 2);
                    if (c.placed)
                        niff.WritePlacementTag(beat == 0 ? 100 : 300, 400);
                    if (beat == 0 && c.height)
                        niff.WriteValueTag(17, static_cast<std::uint32_t>(c.height));
                }
                niff_fixtures::Stem(niff, 1);
                niff_fixtures::Note(niff, 2, 1, 4);
            }
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        // The hairpin tool's last choice is the other kind: the import's
        // values are those of the kind it makes (a diminuendo falls).
        const std::uint8_t toolChoice = gHairpinDiminuendo;
        gHairpinDiminuendo = c.crescendo ? 1 : 0;
        view_ = Open(path);
        gHairpinDiminuendo = toolChoice;
        ASSERT_NE(view_, nullptr);
        const std::vector<ScoreObject*> hairpins =
            AttachedOfType(view_->document, 1, 1, ObjectType::Hairpin);
        ASSERT_EQ(hairpins.size(), 1u);
        const auto* hairpin = static_cast<HairpinObject*>(hairpins[0]);
        EXPECT_EQ(hairpin->IsCrescendo(), c.crescendo);
        EXPECT_EQ(hairpin->From(), 0);
        EXPECT_EQ(hairpin->To(), c.crescendo ? HairpinObject::kDefaultChange : -HairpinObject::kDefaultChange);
        const AnchoredPosition* want[3] = {&c.p, &c.q, &c.r};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(hairpin->positions[i].word0, want[i]->word0);
            EXPECT_EQ(hairpin->positions[i].tick, want[i]->tick);
            EXPECT_EQ(hairpin->positions[i].dx, want[i]->dx);
            EXPECT_EQ(hairpin->positions[i].dy, want[i]->dy);
        }
    }
}

// Tag 28 counts a spanner's chunks, its system-end and resumption chunks
// (tags 25 and 26) among them: a slur placed by its time-slices, a hairpin
// and an ending are each made at their last chunk, reaching from their
// first chunk's measure and time to the last's.
TEST_F(NiffImportTest, SpannersEndAtTheLastOfTheirCountedChunks)
{
    const std::string path = folder_.File("spanners.nif");
    {
        NiffFile niff;
        const std::int32_t passes = niff.AddString("1.");
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        niff_fixtures::System(niff, 1000);
        niff_fixtures::Staff(niff, 1, 0);
        for (int m = 0; m < 3; ++m)
        {
            niff_fixtures::MeasureStart(niff, m, 1);
            if (m == 0)
                niff_fixtures::Time(niff, 4, 4);
            for (int beat = 0; beat < 4; ++beat)
            {
                niff_fixtures::Event(niff, beat * 1024);
                const int at = m * 4 + beat;
                // A slur of three chunks, from its first chunk's time-slice to
                // its third's.
                if (at == 0 || at == 2 || at == 4)
                {
                    niff.BeginChunk("slur", nullptr);
                    niff.WriteValueTag(18, 1);
                    if (at == 0)
                    {
                        niff.WriteValueTag(28, 3);
                        niff.WriteValueTag(44, 1);
                        const std::int16_t control[2] = {100, -100};
                        niff.WriteTag(6, control);
                    }
                    if (at == 4)
                    {
                        niff.WriteTag(3, "tmsl");
                        const std::int16_t control[2] = {-100, -100};
                        niff.WriteTag(5, control);
                    }
                    niff.WritePlacementTag(static_cast<std::int16_t>(10 + at), -50);
                }
                // A hairpin of four chunks over a system's end.
                if (at == 1 || at == 3 || at == 4 || at == 6)
                {
                    const std::uint8_t type[1] = {2};
                    niff.BeginChunk("hrpn", type);
                    niff.WriteValueTag(18, 4);
                    if (at == 1)
                        niff.WriteValueTag(28, 4);
                    if (at == 3)
                        niff.WriteEmptyTag(25);
                    if (at == 4)
                        niff.WriteEmptyTag(26);
                }
                // An ending of four chunks likewise.
                if (at == 4 || at == 7 || at == 8 || at == 10)
                {
                    EndingChunk(niff, at == 4 ? 1 : 3, passes);
                    niff.WriteValueTag(18, 7);
                    if (at == 4)
                        niff.WriteValueTag(28, 4);
                    if (at == 7)
                        niff.WriteEmptyTag(25);
                    if (at == 8)
                        niff.WriteEmptyTag(26);
                }
                niff_fixtures::Stem(niff, 1);
                niff_fixtures::Note(niff, 2, 1, 4);
            }
        }
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    ScoreDocument* document = view_->document;

    const std::vector<ScoreObject*> slurs = AttachedOfType(document, 1, 1, ObjectType::Slur);
    ASSERT_EQ(slurs.size(), 1u);
    const auto* slur = static_cast<SlurObject*>(slurs[0]);
    // Its ends where tag 1 puts them from the time-slices (the stems lie
    // at them), its control points tag 6 and tag 5 from the ends; its
    // thickness inside the arch above.
    const AnchoredPosition want[4] = {
        {0, 0, 12, -64}, {0, 0, 140, -192}, {1, 0, -111, -192}, {1, 0, 17, -64}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(slur->points[i].word0, want[i].word0);
        EXPECT_EQ(slur->points[i].tick, want[i].tick);
        EXPECT_EQ(slur->points[i].dx, want[i].dx);
        EXPECT_EQ(slur->points[i].dy, want[i].dy);
    }
    const int thickness = view_->document->settings.fixedMetrics[DocumentSettings::SlurWid];
    ASSERT_NE(thickness, 0);
    EXPECT_EQ(slur->inner[1], static_cast<std::int8_t>(thickness));
    EXPECT_EQ(slur->inner[3], static_cast<std::int8_t>(thickness));
    EXPECT_TRUE(AttachedOfType(document, 1, 2, ObjectType::Slur).empty());

    const std::vector<ScoreObject*> hairpins = AttachedOfType(document, 1, 1, ObjectType::Hairpin);
    ASSERT_EQ(hairpins.size(), 1u);
    const auto* hairpin = static_cast<HairpinObject*>(hairpins[0]);
    EXPECT_EQ(hairpin->positions[0].tick, 1024);
    EXPECT_EQ(hairpin->positions[1].word0, 1);
    EXPECT_EQ(hairpin->positions[1].tick, 2048);

    const std::vector<ScoreObject*> endings =
        AttachedOfType(document, 1, 2, ObjectType::RepeatEnding);
    ASSERT_EQ(endings.size(), 1u);
    const auto* ending = static_cast<RepeatEndingObject*>(endings[0]);
    EXPECT_EQ(ending->bracket.start.tick, 0);
    EXPECT_EQ(ending->bracket.end.word0, 1);
    EXPECT_EQ(ending->bracket.end.tick, 2048);
    EXPECT_EQ(ending->measureCount, 2);
}

// A full spanner table takes no new symbol: the open ones keep their
// entries (the first of them still ends as a hairpin) and the end-of-import
// message counts the one left out.
TEST_F(NiffImportTest, AFullSpannerTableDropsTheNewSymbol)
{
    const std::string path = folder_.File("full.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
        niff_fixtures::Time(niff, 4, 4);
        niff_fixtures::Event(niff, 0);
        const std::uint8_t crescendo[1] = {2};
        for (int id = 0; id <= kNiffSpannerEntries; ++id)
        {
            niff.BeginChunk("hrpn", crescendo);
            niff.WriteValueTag(18, static_cast<std::uint32_t>(id));
            niff.WriteValueTag(28, 2);
        }
        niff_fixtures::Stem(niff, 1);
        niff_fixtures::Note(niff, 2, 1, 2);
        niff_fixtures::Event(niff, 2048);
        niff.BeginChunk("hrpn", crescendo);
        niff.WriteValueTag(18, 0);
        niff_fixtures::Stem(niff, 1);
        niff_fixtures::Note(niff, 2, 1, 2);
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ClearMessageBoxTexts();
    ASSERT_NE(Open(path), nullptr);
    const std::vector<ScoreObject*> hairpins =
        AttachedOfType(view_->document, 1, 1, ObjectType::Hairpin);
    ASSERT_EQ(hairpins.size(), 1u);
    const auto* hairpin = static_cast<HairpinObject*>(hairpins[0]);
    EXPECT_EQ(hairpin->positions[0].tick, 0);
    EXPECT_EQ(hairpin->positions[1].tick, 2048);
    const std::string message = LastMessageBoxText() ? LastMessageBoxText() : "";
    EXPECT_NE(message.find("spanning symbols past the table: 1"), std::string::npos) << message;
}

// The ending's text gives its passes while they are 1 to 9; the first also
// its glyph.
TEST_F(NiffImportTest, AnEndingsTextGivesItsPasses)
{
    struct Case
    {
        const char* text;
        int glyph;
        std::vector<int> passes;
    };
    const Case cases[] = {
        {"1. 2. ", '1', {1, 2, 0, 0}},
        {"2.", '2', {2, 0, 0, 0}},
        {"1. 12. 3.", '1', {1, 0, 0, 0}},
        {"3. 4. 5. 6. 7.", '3', {3, 4, 5, 6}},
        {"Fine", '1', {1, 0, 0, 0}},
        {"0.", '1', {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("ending.nif");
        {
            NiffFile niff;
            const std::int32_t text = niff.AddString(c.text);
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 2, 4);
            for (int beat = 0; beat < 2; ++beat)
            {
                niff_fixtures::Event(niff, beat * 1024);
                EndingChunk(niff, 2, text);
                niff.WriteValueTag(18, 5);
                if (beat == 0)
                    niff.WriteValueTag(28, 2);
                niff_fixtures::Stem(niff, 1);
                niff_fixtures::Note(niff, 2, 1, 4);
            }
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        const std::vector<ScoreObject*> endings =
            AttachedOfType(view_->document, 1, 1, ObjectType::RepeatEnding);
        ASSERT_EQ(endings.size(), 1u);
        const auto* ending = static_cast<RepeatEndingObject*>(endings[0]);
        EXPECT_EQ(ending->glyph, c.glyph);
        EXPECT_EQ(std::vector<int>(ending->passes, ending->passes + RepeatEndingObject::kPasses),
                  c.passes);
        EXPECT_EQ(ending->bracket.startHook, 0);
        EXPECT_EQ(ending->bracket.endHook, 256);
    }
}

// A rest over several measures makes its measure a multi-measure rest; the
// text right after it that is its number (as 'text' or as a chord symbol
// that is no chord) is that rest's number and is not kept, other texts are.
TEST_F(NiffImportTest, TheNumberOverAMultiMeasureRestIsNotKept)
{
    struct Case
    {
        const char* name;
        int wholes; // the rest's length in whole notes
        const char* kind;
        const char* text;
        int extra;
        bool kept;
    };
    const Case cases[] = {
        {"eight measures, its number", 8, "text", "8", 7, false},
        {"number after blanks", 8, "text", "  8", 7, false},
        {"another number", 8, "text", "7", 7, true},
        {"a word", 8, "text", "tacet", 7, true},
        {"number as a chord symbol", 3, "chrd", "3", 2, false},
        {"one measure is no multi-measure rest", 1, "text", "1", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("multirest.nif");
        {
            NiffFile niff;
            const std::int32_t text = niff.AddString(c.text);
            const std::int32_t later = niff.AddString(c.text);
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            niff_fixtures::Event(niff, 0);
            niff_fixtures::Note(niff, 4, c.wholes, 1, "rest");
            niff.BeginChunk(c.kind, &text);
            niff_fixtures::MeasureStart(niff, 1, 1);
            niff_fixtures::Event(niff, 0);
            // The same text later, with no rest before it, is kept.
            niff.BeginChunk(c.kind, &later);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 1);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        const MeasureColumn* column = ColumnAt(document, 1);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->extraMeasures, c.extra);
        // The multi-measure rest is the column's: no rest of the cell is
        // drawn beside it.
        if (c.extra)
        {
            EXPECT_TRUE(RestsOf(document, 1).empty() || RestsOf(document, 1)[0].measure != 1);
        }
        EXPECT_EQ(AttachedOfType(document, 1, 1, ObjectType::TextLine).size(), c.kept ? 1u : 0u);
        const std::vector<ScoreObject*> second = AttachedOfType(document, 1, 2, ObjectType::TextLine);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_STREQ(static_cast<TextBearingObject*>(second[0])->text, c.text);
    }
}

// 'meas' sets the numbering (0 none, 1 every interval, 2 or 3 at systems)
// and, from the second byte after its font, whether the numbers are
// centred (2); 'meas' 0 turns numbering off and leaves the rest alone.
TEST_F(NiffImportTest, MeasureNumberingChunksGiveModeIntervalAndCentring)
{
    struct Meas
    {
        int which, interval, place;
    };
    struct Case
    {
        const char* name;
        std::vector<Meas> chunks;
        int mode, interval, place;
    };
    const Case cases[] = {
        {"every fifth, centred", {{1, 5, 2}}, 2, 5, 1},
        {"at systems, not centred", {{2, 0, 0}}, 1, -1, 0},
        {"off keeps the centring", {{1, 4, 2}, {0, 0, 0}}, 0, 4, 1},
        {"an unknown kind keeps the mode", {{3, 0, 2}, {9, 0, 0}}, 1, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("meas.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            niff_fixtures::Event(niff, 0);
            for (const Meas& m : c.chunks)
            {
                std::uint8_t record[9] = {static_cast<std::uint8_t>(m.which),
                                          static_cast<std::uint8_t>(m.interval), 1};
                record[7] = static_cast<std::uint8_t>(m.place);
                niff.BeginChunk("meas", record);
            }
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 1);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        const DocumentSettings& s = view_->document->settings;
        EXPECT_EQ(s.measureNumbering, c.mode);
        if (c.interval >= 0) // else the new score's
        {
            EXPECT_EQ(s.numberingInterval, c.interval);
        }
        EXPECT_EQ(s.numberingPlace, c.place);
    }
}

// Segno, coda, da capo and dal segno stand over the staff unless tag 1
// places them: it gives their middle and, unless tag 33 says otherwise,
// their top (1.28 layout units a file unit here).
TEST_F(NiffImportTest, RepeatSymbolsTakeTheirPlacement)
{
    struct Case
    {
        const char* name;
        bool placed;
        std::vector<std::uint8_t> references; // tag 33, none when empty
    };
    const Case cases[] = {
        {"not placed", false, {}},
        {"placed", true, {}},
        {"left end and baseline", true, {0, 1, 0, 2}},
        {"references 0 are the defaults", true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("coda.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            niff_fixtures::Event(niff, 0);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 2);
            niff_fixtures::Event(niff, 2048);
            const std::uint8_t coda[3] = {2, 0, 0}; // graphical 2, logical 0
            niff.BeginChunk("rept", coda);
            if (c.placed)
                niff.WritePlacementTag(100, -300);
            if (!c.references.empty())
                niff.WriteTag(33, c.references.data());
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 2);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        const std::vector<ScoreObject*> symbols =
            AttachedOfType(view_->document, 1, 1, ObjectType::TextLine);
        ASSERT_EQ(symbols.size(), 1u);
        const auto* coda = static_cast<TextLineObject*>(symbols[0]);
        EXPECT_EQ(coda->glyph, 226);
        EXPECT_EQ(coda->anchor.tick, 2048);
        if (!c.placed)
        {
            EXPECT_EQ(coda->anchor.dx, 0);
            EXPECT_EQ(coda->anchor.dy, -896);
            continue;
        }
        const bool baseline = !c.references.empty() && c.references[3] == 2;
        const bool leftEnd = !c.references.empty() && c.references[1] == 1;
        EXPECT_EQ(coda->anchor.dx, 128 + (leftEnd ? coda->imageWidth / 2 : 0));
        EXPECT_EQ(coda->anchor.dy, -384 + (baseline ? 0 : coda->imageHeight));
    }
}

// A tempo mark beats an eighth, a quarter or a half, dotted at most once;
// its word, when it has one, replaces the number: accel. and rit. are their
// signs, any other word is the mark's text in the tempo font and the mark
// does not sound. Without tag 1 it stands six spaces over the staff.
TEST_F(NiffImportTest, TempoMarksTakeTheirBeatUnitAndWord)
{
    struct Case
    {
        const char* name;
        int p, q, bpm;
        const char* word; // null: no text
        bool made;
        int glyph;
        bool dotted;
        const char* text; // the mark's own text, null none
    };
    const Case cases[] = {
        {"quarter", 1, 4, 120, nullptr, true, 240, false, nullptr},
        {"dotted quarter", 3, 8, 60, nullptr, true, 241, true, nullptr},
        {"half", 1, 2, 50, nullptr, true, 237, false, nullptr},
        {"whole is no beat", 1, 1, 60, nullptr, false, 0, false, nullptr},
        {"double dotted is no beat", 7, 16, 60, nullptr, false, 0, false, nullptr},
        {"rit.", 1, 4, 100, "rit.", true, 176, false, nullptr},
        {"accelerando", 1, 8, 100, "Accelerando", true, 175, false, nullptr},
        {"a word", 1, 4, 132, "Allegro", true, 240, false, "Allegro"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("tempo.nif");
        {
            NiffFile niff;
            const std::int32_t word = c.word ? niff.AddString(c.word) : -1;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            niff_fixtures::Event(niff, 0);
            std::uint8_t tempo[10] = {};
            const std::int16_t unit[3] = {static_cast<std::int16_t>(c.p),
                                          static_cast<std::int16_t>(c.q),
                                          static_cast<std::int16_t>(c.bpm)};
            std::memcpy(tempo, &word, 4);
            std::memcpy(tempo + 4, unit, 6);
            niff.BeginChunk("tmpo", tempo);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 1);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        const std::vector<ScoreObject*> marks =
            AttachedOfType(view_->document, 1, 1, ObjectType::TempoMark);
        if (!c.made)
        {
            EXPECT_TRUE(marks.empty());
            continue;
        }
        ASSERT_EQ(marks.size(), 1u);
        const auto* mark = static_cast<TempoMarkObject*>(marks[0]);
        EXPECT_EQ(mark->glyph, c.glyph);
        EXPECT_EQ(mark->message.value, c.bpm);
        EXPECT_EQ((mark->flags & TempoMarkObject::kDotted) != 0, c.dotted);
        EXPECT_EQ(mark->ShowsNumber(), c.word == nullptr);
        EXPECT_EQ(mark->anchor.dy, -768);
        if (c.text)
        {
            ASSERT_NE(mark->text, nullptr);
            EXPECT_STREQ(mark->text, c.text);
            EXPECT_NE(mark->flags & TextBearingObject::kOwnsText, 0);
            // Drawn as text, not through the music font.
            EXPECT_EQ(mark->flags & (TextBearingObject::kWinFont |
                                     TextBearingObject::kMusicFontSubstitution),
                      0);
            EXPECT_EQ(mark->fontSlot, 7);
            EXPECT_EQ(mark->message.flags & MidiMessage::kEnabled, 0);
        }
        else
        {
            EXPECT_EQ(mark->flags & TextBearingObject::kOwnsText, 0);
            EXPECT_NE(mark->message.flags & MidiMessage::kEnabled, 0);
        }
    }
}

// A rehearsal mark without a placement stands eleven spaces over the staff,
// over a tempo mark or text at its time; tag 34 lifts it further.
TEST_F(NiffImportTest, ARehearsalMarkWithoutPlacementStandsOverTheStaff)
{
    struct Case
    {
        const char* name;
        bool height;
        int value;
        int dy;
    };
    const Case cases[] = {
        {"no height", false, 0, -1408},
        {"height 100", true, 100, -1508},
        {"height -200", true, -200, -1208},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("rehearsal.nif");
        {
            NiffFile niff;
            const std::int32_t letter = niff.AddString("B");
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            niff_fixtures::Event(niff, 0);
            std::uint8_t record[5] = {};
            std::memcpy(record, &letter, 4);
            record[4] = 2;
            niff.BeginChunk("rhrs", record);
            if (c.height)
                niff.WriteValueTag(34, static_cast<std::uint32_t>(c.value));
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 1);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        const std::vector<ScoreObject*> marks =
            AttachedOfType(view_->document, 1, 1, ObjectType::TextLine);
        ASSERT_EQ(marks.size(), 1u);
        const auto* mark = static_cast<TextLineObject*>(marks[0]);
        EXPECT_STREQ(mark->text, "B");
        EXPECT_EQ(mark->Enclosure(), 2);
        EXPECT_EQ(mark->anchor.tick, 0);
        EXPECT_EQ(mark->anchor.dy, c.dy);
    }
}

// 'acdl' after a note gives its accidental: 1 double flat, 2 flat, 3
// natural, 4 sharp, 5 double sharp; any other shape none, the last chunk
// deciding.
TEST_F(NiffImportTest, AccidentalChunksGiveTheNotesAccidental)
{
    struct Case
    {
        std::vector<int> shapes;
        int code;
    };
    const Case cases[] = {
        {{4}, 1}, {{2}, 3}, {{3}, 5}, {{1}, 4}, {{5}, 2}, {{4, 7}, 0}, {{}, 0}, {{9}, 0},
    };
    const std::string path = folder_.File("accidentals.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        niff_fixtures::System(niff, 1000);
        niff_fixtures::Staff(niff, 1, 0);
        for (int i = 0; i < 8; ++i)
        {
            if (i % 4 == 0)
            {
                niff_fixtures::MeasureStart(niff, i / 4, 1);
                if (i == 0)
                    niff_fixtures::Time(niff, 4, 4);
            }
            niff_fixtures::Event(niff, (i % 4) * 1024);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 4);
            for (int shape : cases[i].shapes)
            {
                const std::uint8_t record[1] = {static_cast<std::uint8_t>(shape)};
                niff.BeginChunk("acdl", record);
            }
        }
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        StaffMeasure* cell = StaffMeasureAt(view_->document, 1, i / 4 + 1);
        ASSERT_NE(cell, nullptr);
        NoteObject* note = nullptr;
        for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
            if (o->typeId == ObjectType::Note && static_cast<NoteObject*>(o)->tick == (i % 4) * 1024)
                note = static_cast<NoteObject*>(o);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->accidentalCode, cases[i].code);
    }
}

// Without a time signature the most frequent measure length (among equal
// counts the one met first latest) gives every measure its meter: the beat
// a quarter, an eighth or a sixteenth when one divides it, else 128 ticks.
// Measure 0, the template new measures and the count-in follow, is measure
// 1; the master staff has staff 1's meter; the measures are numbered 1, 2,
// 3 whatever starting number the file gave.
TEST_F(NiffImportTest, AFileWithoutMeterTakesItsMostFrequentLength)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> measures; // note value (1/n), notes
        int beats, unit;
    };
    const Case cases[] = {
        {"three quarters", {{4, 3}, {4, 3}, {4, 3}}, 3, 10},
        {"seven eighths", {{8, 7}, {8, 7}, {4, 2}}, 7, 9},
        {"seventeen thirty-seconds", {{32, 17}, {32, 17}}, 17, 7},
        {"equal counts: the length met first latest", {{4, 3}, {4, 2}, {4, 3}, {4, 2}}, 2, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("nometer.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
            niff_fixtures::Page(niff, 8500, 11000);
            niff_fixtures::System(niff, 1000);
            niff_fixtures::Staff(niff, 1, 0);
            int start = 0; // in 128ths
            for (std::size_t m = 0; m < c.measures.size(); ++m)
            {
                const auto [value, notes] = c.measures[m];
                niff_fixtures::MeasureStart(niff, start, 128);
                if (m == 0)
                {
                    std::uint8_t numbers[9] = {1, 1};
                    const std::int16_t first = 10;
                    std::memcpy(numbers + 2, &first, 2);
                    niff.BeginChunk("meas", numbers);
                }
                for (int i = 0; i < notes; ++i)
                {
                    niff_fixtures::Event(niff, i * 4096 / value);
                    niff_fixtures::Stem(niff, 1);
                    niff_fixtures::Note(niff, 2, 1, value);
                }
                start += notes * 128 / value;
            }
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        ASSERT_GE(document->measureCount, static_cast<int>(c.measures.size()));
        for (int m = 0; m <= static_cast<int>(c.measures.size()); ++m)
            for (int s = 0; s <= 1; ++s)
            {
                SCOPED_TRACE("staff " + std::to_string(s) + " measure " + std::to_string(m));
                const StaffMeasure* cell = StaffMeasureAt(document, s, m);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->beats, c.beats);
                EXPECT_EQ(cell->beatShift, c.unit);
            }
        for (int m = 1; m <= static_cast<int>(c.measures.size()); ++m)
            EXPECT_EQ(ColumnAt(document, m)->displayedNumber, m);
        // Measure 0, the template of new measures, is measure 1 as opening
        // the saved score makes it.
        const MeasureColumn* zero = ColumnAt(document, 0);
        const MeasureColumn* one = ColumnAt(document, 1);
        ASSERT_NE(zero, nullptr);
        EXPECT_EQ(zero->length, one->length);
        EXPECT_EQ(zero->defaultRate, one->defaultRate);
        EXPECT_EQ(zero->width, one->width);
        EXPECT_EQ(zero->leadingGap, one->leadingGap);
        EXPECT_EQ(zero->trailingGap, one->trailingGap);
        EXPECT_EQ(zero->extraMeasures, 0);
    }
}

namespace
{
// A staff header of a part with its height, hidden when asked.
void SizedStaff(NiffFile& niff, int partId, int height, int y, bool hidden = false,
                bool ossia = false, int lines = 0)
{
    niff.BeginList("staf");
    niff.BeginChunk("sthd", nullptr);
    niff.WriteValueTag(32, static_cast<std::uint32_t>(partId));
    niff.WriteValueTag(17, static_cast<std::uint32_t>(height));
    if (lines)
        niff.WriteValueTag(29, static_cast<std::uint32_t>(lines));
    niff.WritePlacementTag(0, static_cast<std::int16_t>(y));
    if (hidden)
        niff.WriteEmptyTag(19);
    if (ossia)
        niff.WriteEmptyTag(30);
}

// One 4/4 measure of a whole note on the staff.
void WholeNoteMeasure(NiffFile& niff, int measure)
{
    niff_fixtures::MeasureStart(niff, measure, 1);
    if (measure == 0)
        niff_fixtures::Time(niff, 4, 4);
    niff_fixtures::Event(niff, 0);
    niff_fixtures::Stem(niff, 1);
    niff_fixtures::Note(niff, 2, 1, 1);
}
} // namespace

// Staves shorter than the tallest are small staves: the ratio of their
// heights as a percent, none from 85 on, at least 50. Tag 30 marks an
// ossia staff.
TEST_F(NiffImportTest, StaffHeightsGiveStaffSizes)
{
    struct Case
    {
        int first, second;
        int firstSize, secondSize;
    };
    const Case cases[] = {
        {400, 320, 0, 80}, {400, 360, 0, 0}, {400, 120, 0, 50}, {320, 400, 80, 0},
        {400, 400, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " and " << c.second);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("sizes.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(
                niff_fixtures::BeginScore(niff, path, {{"A", 1, 0, 0, 0}, {"B", 1, 1, 0, 0}}));
            niff_fixtures::Page(niff, 8500, 11000);
            niff_fixtures::System(niff, 1000);
            SizedStaff(niff, 1, c.first, 0);
            WholeNoteMeasure(niff, 0);
            niff_fixtures::EndList(niff);
            // The second staff also shown only as an ossia.
            SizedStaff(niff, 2, c.second, 1000, false, true);
            WholeNoteMeasure(niff, 0);
            niff_fixtures::EndList(niff);
            niff_fixtures::EndList(niff);
            niff_fixtures::EndList(niff);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        ASSERT_EQ(document->staffCount, 2);
        EXPECT_EQ(document->StaffAt(1)->sizePercent, c.firstSize);
        EXPECT_EQ(document->StaffAt(2)->sizePercent, c.secondSize);
        EXPECT_EQ(document->StaffAt(1)->flags & Staff::kOssiaFlag, 0);
        EXPECT_NE(document->StaffAt(2)->flags & Staff::kOssiaFlag, 0);
    }
}

// The tallest staff in the file's units gives the score's staff size in
// spaces an inch; a file without units keeps the program's size.
TEST_F(NiffImportTest, TheFilesUnitsGiveTheStaffSize)
{
    struct Case
    {
        const char* name;
        int standard, absolute;
        double spaces; // 0: the program's own size
    };
    const Case cases[] = {
        {"inches", 1, 1000, 10.0},     // a staff of 0.4 inches
        {"centimetres", 2, 400, 10.16}, // of 1 cm
        {"points", 3, 100, 72.0},      // of 4 points
        {"beyond four digits", 1, 30000, 99.99},
        {"a tiny scale", 1, 10, 0.5}, // 40 inches: 12.8 units an inch
        {"no standard units", 0, 1000, 0.0},
        {"no absolute units", 1, 0, 0.0},
    };
    const std::uint8_t programCode = gDefaultDocumentSettings.staffSizeCode;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("units.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"A", 1, 0, 0, 0}},
                                                  "Velmora\xAE fixtures", c.standard,
                                                  c.absolute));
            niff_fixtures::Page(niff, 8500, 11000);
            niff_fixtures::System(niff, 1000);
            SizedStaff(niff, 1, 400, 0);
            WholeNoteMeasure(niff, 0);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        const DocumentSettings& s = view_->document->settings;
        if (c.spaces > 0)
        {
            EXPECT_EQ(s.staffSizeCode, kUserStaffSizeCode);
            EXPECT_NEAR(BcdToDouble(s.userStaffSizeBcd), c.spaces, 0.005);
            EXPECT_NEAR(view_->document->staffScale, c.spaces * 128, 1.0);
        }
        else
        {
            // The user size is then 15.00.
            EXPECT_EQ(s.staffSizeCode, programCode);
            EXPECT_EQ(s.userStaffSizeBcd, 0x1500);
            EXPECT_EQ(s.userStaffSizeFixed, 1920);
        }
        if (s.staffSizeCode == kUserStaffSizeCode)
            EXPECT_EQ(s.userStaffSizeFixed, BcdToFixed128(s.userStaffSizeBcd));
    }
}

// An imported score starts at the home zoom at the top left of its first
// page, new objects going to staff measures, spaced the engraver's way; the
// status bar counts its pages and measures; its tempo is its first tempo
// mark's, else the tempo the program saved, and the player takes it.
TEST_F(NiffImportTest, AnImportEndsAtTheHomeZoomWithItsCountsAndTempo)
{
    struct Case
    {
        const char* name;
        int bpm; // 0: no tempo mark
        int tempo;
    };
    const Case cases[] = {{"a tempo mark", 132, 132}, {"none: the saved tempo", 0, 88}};
    const std::uint8_t zoom = gHomeZoom;
    gHomeZoom = 12;
    ASSERT_EQ(WriteSettingDword(kOptionsSection, "Tempo", 88), 1);
    gPlayer.tempoQuarters = 120;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("home.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginOnePianoMeasure(niff, path));
            niff_fixtures::Time(niff, 4, 4);
            niff_fixtures::Event(niff, 0);
            if (c.bpm)
            {
                std::uint8_t tempo[10] = {};
                const std::int32_t word = -1;
                const std::int16_t unit[3] = {1, 4, static_cast<std::int16_t>(c.bpm)};
                std::memcpy(tempo, &word, 4);
                std::memcpy(tempo + 4, unit, 6);
                niff.BeginChunk("tmpo", tempo);
            }
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 1);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ClearStatusTexts();
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        EXPECT_EQ(view_->zoom, 12);
        EXPECT_EQ(view_->scrollOrigin.x, ScoreView::kScrollOriginLimit);
        EXPECT_EQ(view_->scrollOrigin.y, ScoreView::kScrollOriginLimit);
        EXPECT_EQ(view_->ownership, OwnerKindOf::StaffMeasure);
        EXPECT_NE(document->settings.layoutFlags & kEngraverSpacing, 0);
        EXPECT_EQ(document->settings.tempo, c.tempo);
        EXPECT_EQ(gPlayer.tempoQuarters, static_cast<std::uint32_t>(c.tempo));
        EXPECT_EQ(gPlayer.controllerStep, ControllerStepOf(RtcFrequency(document)));
        // The counts follow the import's "OK" (moving to the first page
        // then shows where the view is, as any move does).
        const auto shown = [](int part, const std::string& text)
        {
            const std::vector<std::string> texts = RecentStatusTexts(part);
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        EXPECT_TRUE(shown(0, "OK"));
        EXPECT_TRUE(shown(1, "  Pages: 1"));
        EXPECT_TRUE(shown(2, "  Measures: " + std::to_string(document->measureCount)));
    }
    gHomeZoom = zoom;
}

// A staff the file hides (tag 19) or gives no height is hidden in the
// system that holds the file's system's measures; the last staff shown in
// a system stays.
TEST_F(NiffImportTest, StavesTheFileHidesAreHiddenInTheirSystems)
{
    const std::string path = folder_.File("hidden.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"A", 1, 0, 0, 0}, {"B", 1, 1, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        // Staff 2 hidden, then staff 1 without a height, then both hidden.
        // A staff of one line has no height and stays shown.
        const bool hide[3][2] = {{false, true}, {false, false}, {true, true}};
        for (int system = 0; system < 3; ++system)
        {
            niff_fixtures::System(niff, 1000 + 2000 * system);
            for (int staff = 1; staff <= 2; ++staff)
            {
                const bool oneLine = system == 0 && staff == 1;
                const int height = (system == 1 && staff == 1) || oneLine ? 0 : 400;
                SizedStaff(niff, staff, height, 1000 * (staff - 1), hide[system][staff - 1], false,
                           oneLine ? 1 : 0);
                WholeNoteMeasure(niff, system);
                niff_fixtures::EndList(niff);
            }
            niff_fixtures::EndList(niff);
        }
        niff_fixtures::EndList(niff);
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    ScoreDocument* document = view_->document;
    ASSERT_EQ(document->measureCount, 3);
    const bool expected[3][2] = {{false, true}, {true, false}, {true, false}};
    int systems = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            ASSERT_EQ(system->firstMeasure, system->lastMeasure) << "a system a measure";
            const int m = system->firstMeasure;
            ASSERT_GE(m, 1);
            ASSERT_LE(m, 3);
            for (int staff = 1; staff <= 2; ++staff)
                EXPECT_EQ(system->IsStaffHidden(staff), expected[m - 1][staff - 1])
                    << "measure " << m << " staff " << staff;
            ++systems;
        }
    EXPECT_EQ(systems, 3);
    // A height of 0 makes no small staff.
    EXPECT_EQ(document->StaffAt(1)->sizePercent, 0);
}

// A file from a scanning program is not trusted for its layout: a staff
// that no header of a system names is hidden in that system. A trusted
// file's system shows it, empty.
TEST_F(NiffImportTest, AScannedFilesSystemsShowOnlyTheStavesTheyName)
{
    struct Case
    {
        const char* creator;
        bool hidesUnnamed;
    };
    const Case cases[] = {{"Velmora\xAE fixtures", false},
                          {"SmartScore by MUSITEK", true},
                          {"midiscan 2.5", true}};
    // Staves each system names: all three, then the outer two, then the
    // middle one alone.
    const std::vector<std::vector<int>> named = {{1, 2, 3}, {1, 3}, {2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.creator);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("scanned.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(
                niff, path, {{"", 1, 0, 0, 0}, {"", 1, 1, 0, 0}, {"", 1, 2, 0, 0}}, c.creator));
            niff_fixtures::Page(niff, 8500, 11000);
            for (std::size_t system = 0; system < named.size(); ++system)
            {
                niff_fixtures::System(niff, static_cast<int>(1000 + 3000 * system));
                for (int staff : named[system])
                {
                    SizedStaff(niff, staff, 400, 1000 * (staff - 1));
                    WholeNoteMeasure(niff, static_cast<int>(system));
                    niff_fixtures::EndList(niff);
                }
                niff_fixtures::EndList(niff);
            }
            niff_fixtures::EndList(niff);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        ASSERT_EQ(document->staffCount, 3);
        ASSERT_EQ(document->measureCount, 3);
        int systems = 0;
        for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
            for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System;
                 o = o->next)
            {
                auto* system = static_cast<ScoreSystem*>(o);
                ASSERT_EQ(system->firstMeasure, system->lastMeasure) << "a system a measure";
                const int m = system->firstMeasure;
                ASSERT_GE(m, 1);
                ASSERT_LE(m, 3);
                const std::vector<int>& shown = named[static_cast<std::size_t>(m - 1)];
                for (int staff = 1; staff <= 3; ++staff)
                {
                    const bool isNamed =
                        std::find(shown.begin(), shown.end(), staff) != shown.end();
                    EXPECT_EQ(system->IsStaffHidden(staff), c.hidesUnnamed && !isNamed)
                        << "measure " << m << " staff " << staff;
                }
                ++systems;
            }
        EXPECT_EQ(systems, 3);
    }
}

// The file's pages give the pages' margins from their rows' edges and
// first and last systems; systems stand where the file puts them, staves
// at their headers' offsets, whatever chunk the placements are measured
// from. A row at the page's edge leaves the default side margins.
TEST_F(NiffImportTest, PagesTakeTheirFramesAndSystemsTheirPlacesFromTheFile)
{
    struct Case
    {
        const char* name;
        int systemX, systemY, width;
        const char* staffAnchor; // "" for none: the staff measured from its system,
                                 // "-" without tag 1
        int staff1Y, staff2Y;
        bool sidesFromFile;
        int left, top, right;
        int systemY2, offset2; // layout units
        const char* partName;  // shown whole before the first system
        const char* creator;
    };
    // 1.28 layout units a file unit (a 400-unit staff of four spaces).
    const char* const kTrusted = "Velmora\xAE fixtures";
    const Case cases[] = {
        {"staves from their system", 500, 1000, 7000, "", 0, 1000, true, 640, 1280, 1280,
         1280 - 30208, 1280, "", kTrusted},
        {"staves from the page", 700, 1500, 7000, "pghd", 1500, 2700, true, 896, 1920, 1024,
         1920 - 30208, 1536, "", kTrusted},
        {"a row at the page's edge", 0, 1000, 8000, "", 0, 1000, false, 0, 1280, 0, 1280 - 30208,
         1280, "", kTrusted},
        {"named staves", 500, 1000, 7000, "", 0, 1000, true, 640, 1280, 1280, 1280 - 30208, 1280,
         "Contrabassoon", kTrusted},
        {"staves without placements", 500, 1000, 7000, "-", 0, 0, true, 640, 1280, 1280,
         1280 - 30208, 1536, "", kTrusted},
        // Its staves are placed on the page, the first placing the system;
        // its systems stand at the frame's left.
        {"a MIDISCAN file", 500, 1000, 7000, "", 1500, 2500, true, 640, 1920, 1280, 1920 - 30208,
         1280, "", "MIDISCAN for Windows"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("frames.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(
                niff, path, {{c.partName, 1, 0, 0, 0}, {c.partName, 1, 1, 0, 0}}, c.creator));
            for (int page = 0; page < 2; ++page)
            {
                niff_fixtures::Page(niff, 8500, 11000);
                niff.BeginList("syst");
                niff.BeginChunk("syhd", nullptr);
                niff.WritePlacementTag(static_cast<std::int16_t>(c.systemX),
                                       static_cast<std::int16_t>(c.systemY));
                niff.WriteValueTag(48, static_cast<std::uint32_t>(c.width));
                for (int staff = 1; staff <= 2; ++staff)
                {
                    niff.BeginList("staf");
                    niff.BeginChunk("sthd", nullptr);
                    niff.WriteValueTag(32, static_cast<std::uint32_t>(staff));
                    niff.WriteValueTag(17, 400);
                    if (*c.staffAnchor && *c.staffAnchor != '-')
                        niff.WriteTag(3, c.staffAnchor);
                    if (*c.staffAnchor != '-')
                        niff.WritePlacementTag(
                            static_cast<std::int16_t>(c.systemX),
                            static_cast<std::int16_t>(staff == 1 ? c.staff1Y : c.staff2Y));
                    WholeNoteMeasure(niff, page);
                    niff_fixtures::EndList(niff);
                }
                niff_fixtures::EndList(niff);
                niff_fixtures::EndList(niff);
            }
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        const win::RECT defaults = document->leftMasterPage.margin.rect;
        PageMarginObject expected;
        expected.rect = {c.sidesFromFile ? c.left : defaults.left, c.top,
                         c.sidesFromFile ? c.right : defaults.right, defaults.bottom};
        expected.Normalise(document->settings);
        int pages = 0;
        for (ScorePage* page = &document->firstPage; page && pages < 2; page = NextPage(page))
        {
            SCOPED_TRACE(testing::Message() << "page " << page->pageNumber);
            ++pages;
            EXPECT_EQ(page->margin.rect.left, expected.rect.left);
            EXPECT_EQ(page->margin.rect.top, expected.rect.top);
            EXPECT_EQ(page->margin.rect.right, expected.rect.right);
            EXPECT_EQ(page->margin.rect.bottom, expected.rect.bottom);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(page->margin.margins[i], expected.margins[i]);
            ScoreSystem* system = page->firstSystem;
            ASSERT_NE(system, nullptr);
            EXPECT_EQ(system->next, nullptr);
            EXPECT_EQ(system->firstMeasure, pages);
            EXPECT_EQ(system->y, c.systemY2);
            ASSERT_NE(system->staffOffsets, nullptr);
            EXPECT_EQ(system->staffOffsets[1], 0);
            EXPECT_EQ(system->staffOffsets[2], c.offset2);
            // The system's x is the file's, unrounded, unless the staff
            // names need more room before it (on the first system only).
            const bool fileX = c.sidesFromFile && c.creator == kTrusted;
            const int x = kPageLeftOrigin + (fileX ? c.left : expected.rect.left);
            if (*c.partName && pages == 1)
            {
                EXPECT_GT(system->x, x);
            }
            else
            {
                EXPECT_EQ(system->x, x);
            }
        }
        EXPECT_EQ(pages, 2);
    }
}

// A new score's master pages mirror their side margins; an imported one's
// both take the left page's frame, the frame every page of the file starts
// from, so pages the program adds later are not mirrored.
TEST_F(NiffImportTest, BothMasterPagesTakeTheLeftPagesFrame)
{
    DocumentSettings settings = gDefaultDocumentSettings;
    ScoreView* plain = NewScoreView(settings, "plain");
    ASSERT_NE(plain, nullptr);
    LayOutNewScorePages(plain);
    const PageMarginObject newLeft = plain->document->leftMasterPage.margin;
    const PageMarginObject newRight = plain->document->rightMasterPage.margin;
    CloseViewWindow(plain);
    ASSERT_NE(newLeft.margins[0], newRight.margins[0]) << "a new score's frames are mirrored";

    ASSERT_NE(OpenFixture("two-parts.nif"), nullptr);
    ScoreDocument* document = view_->document;
    const PageMarginObject& left = document->leftMasterPage.margin;
    const PageMarginObject& right = document->rightMasterPage.margin;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(left.margins[i], newLeft.margins[i]) << "the program's left-page frame";
        EXPECT_EQ(right.margins[i], left.margins[i]);
    }
    EXPECT_EQ(right.rect.left, left.rect.left);
    EXPECT_EQ(right.rect.top, left.rect.top);
    EXPECT_EQ(right.rect.right, left.rect.right);
    EXPECT_EQ(right.rect.bottom, left.rect.bottom);
}

// A system header without a placement puts its system under the previous
// system's lowest staff; the page's bottom margin follows the last one.
TEST_F(NiffImportTest, ASystemWithoutPlacementFollowsThePreviousOne)
{
    const std::string path = folder_.File("follow.nif");
    {
        NiffFile niff;
        ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"", 1, 0, 0, 0}, {"", 1, 1, 0, 0}}));
        niff_fixtures::Page(niff, 8500, 11000);
        for (int row = 0; row < 4; ++row)
        {
            niff.BeginList("syst");
            niff.BeginChunk("syhd", nullptr);
            if (row == 0)
                niff.WritePlacementTag(500, 1000);
            niff.WriteValueTag(48, 7000);
            for (int staff = 1; staff <= 2; ++staff)
            {
                SizedStaff(niff, staff, 400, staff == 1 ? 0 : 1000);
                WholeNoteMeasure(niff, row);
                niff_fixtures::EndList(niff);
            }
            niff_fixtures::EndList(niff);
        }
        niff_fixtures::EndList(niff);
        ASSERT_EQ(niff.FinishFile(), 1);
    }
    ASSERT_NE(Open(path), nullptr);
    ScoreDocument* document = view_->document;
    ScorePage* page = &document->firstPage;
    ASSERT_EQ(CountPageSystems(page), 4);
    // Each one's top line at the previous one's bottom line: 1280 + 512
    // layout units further down.
    int y = 1280 - 30208;
    int row = 0;
    for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next), ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(s->y, y);
        ASSERT_NE(s->staffOffsets, nullptr);
        EXPECT_EQ(s->staffOffsets[2], 1280);
        y += 1280 + 512;
    }
    const int bottomEdge = 1280 + 30720 + (y - 1280 - 512);
    PageMarginObject expected;
    expected.rect = {640, 1280, 1280, document->pageHeight - bottomEdge};
    ASSERT_GE(bottomEdge, document->pageHeight / 2) << "the last system in the page's lower half";
    expected.Normalise(document->settings);
    EXPECT_EQ(page->margin.rect.bottom, expected.rect.bottom);
}

namespace
{
// Pages of systems of one staff, each system as many whole-note measures
// as given, 2000 units apart from y 1000 on; a negative count writes that
// many measures in a staff list without a system around it.
void WriteGrouping(NiffFile& niff, const std::vector<std::vector<int>>& pages)
{
    int measure = 0;
    for (const std::vector<int>& systems : pages)
    {
        niff_fixtures::Page(niff, 8500, 11000);
        int row = 0;
        for (const int count : systems)
        {
            if (count >= 0)
                niff_fixtures::System(niff, 1000 + 2000 * row++);
            niff_fixtures::Staff(niff, 1, 0);
            for (int m = 0; m < std::abs(count); ++m)
                WholeNoteMeasure(niff, measure++);
            niff_fixtures::EndList(niff);
            if (count >= 0)
                niff_fixtures::EndList(niff);
        }
        niff_fixtures::EndList(niff);
    }
}

struct SystemRun
{
    int page, first, last;
    bool operator==(const SystemRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SystemRun& r)
{
    return out << "{page " << r.page << ": " << r.first << "-" << r.last << "}";
}

std::vector<SystemRun> SystemRuns(ScoreDocument* document)
{
    std::vector<SystemRun> runs;
    int index = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page), ++index)
        for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            runs.push_back({index, s->firstMeasure, s->lastMeasure});
    return runs;
}
} // namespace

// Each system holds the measures the file's does and each page the file's
// systems, whatever the first system and page hold; every system then
// stands where the file puts it and its measures fill its width.
TEST_F(NiffImportTest, SystemsAndPagesHoldTheFilesMeasures)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> file;
    };
    const Case cases[] = {
        {"fewer measures further on", {{3, 4}, {2, 1}}},
        {"more systems on a later page", {{2}, {1, 3, 2}, {4}}},
        {"one measure a system", {{1, 1, 1, 1}, {1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("grouping.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"", 1, 0, 0, 0}}));
            WriteGrouping(niff, c.file);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ASSERT_NE(Open(path), nullptr);
        ScoreDocument* document = view_->document;
        std::vector<SystemRun> expected;
        int next = 1;
        for (std::size_t p = 0; p < c.file.size(); ++p)
            for (const int count : c.file[p])
            {
                expected.push_back({static_cast<int>(p), next, next + count - 1});
                next += count;
            }
        EXPECT_EQ(document->measureCount, next - 1);
        EXPECT_EQ(SystemRuns(document), expected);
        int index = 0;
        for (ScorePage* page = &document->firstPage; page; page = NextPage(page), ++index)
        {
            SCOPED_TRACE(testing::Message() << "page " << index);
            ASSERT_LT(static_cast<std::size_t>(index), c.file.size());
            EXPECT_EQ(CountPageSystems(page), static_cast<int>(c.file[index].size()));
            EXPECT_EQ(page->systemCount, static_cast<int>(c.file[index].size()));
            EXPECT_EQ(page->firstMeasure, page->firstSystem ? page->firstSystem->firstMeasure : -1);
            int row = 0;
            for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            {
                SCOPED_TRACE(testing::Message() << "row " << row);
                EXPECT_EQ(s->row, row);
                EXPECT_EQ(s->page, page);
                // 1.28 layout units a file unit.
                EXPECT_EQ(s->y, static_cast<int>((1000 + 2000 * row) * 1.28) - 30208);
                EXPECT_EQ(s->x, kPageLeftOrigin + 640);
                // The meter shows at the score's start only.
                ASSERT_NE(s->staffFlags, nullptr);
                EXPECT_EQ(s->staffFlags[1] & kNoTimeAtSystemStart,
                          s->firstMeasure == 1 ? 0 : kNoTimeAtSystemStart);
                // The measures reach from the system's start to the frame's
                // right edge, however many they are.
                std::vector<MeasureXRecord> slots(kMeasureXSlots);
                const int end = ComputeSlotPositions(s, view_, slots.data(), kMeasureXSlots);
                ASSERT_EQ(end, s->lastMeasure - s->firstMeasure + 2);
                const int right = PageRightLimit(page, view_);
                EXPECT_LE(s->x + slots[end].startX, right + JustifyTolerance(view_));
                EXPECT_GE(s->x + slots[end].startX, right - 128);
                ++row;
            }
            ASSERT_NE(page->firstSystem, nullptr);
            EXPECT_EQ(page->lastMeasure, LastSystemOf(page)->lastMeasure);
        }
        EXPECT_EQ(index, static_cast<int>(c.file.size()));
    }
}

// The staves' names show on the score's first system only: the others
// flag each staff the file lists and keep the file's left edge.
TEST_F(NiffImportTest, StaffNamesShowOnTheFirstSystemOnly)
{
    ASSERT_NE(OpenFixture("grouped.nif"), nullptr);
    ScoreDocument* document = view_->document;
    ASSERT_EQ(document->staffCount, 2);
    EXPECT_EQ(SystemRuns(document),
              (std::vector<SystemRun>{{0, 1, 3}, {0, 4, 7}, {1, 8, 9}, {1, 10, 10}, {1, 11, 13}}));
    int systems = 0;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        {
            SCOPED_TRACE(testing::Message() << "system " << systems);
            ASSERT_NE(s->staffFlags, nullptr);
            for (int st = 1; st <= 2; ++st)
                EXPECT_EQ(s->staffFlags[st] & kNoStaffNameAtSystem,
                          systems == 0 ? 0 : kNoStaffNameAtSystem);
            // Room for the names before the first system only.
            if (systems == 0)
            {
                EXPECT_GT(s->x, kPageLeftOrigin + 640);
            }
            else
            {
                EXPECT_EQ(s->x, kPageLeftOrigin + 640);
            }
            ++systems;
        }
    EXPECT_EQ(systems, 5);
}

// Systems the file leaves empty, pages without a system holding music and
// staves without a system header: every measure in exactly one system,
// none empty, the systems and pages numbered in order.
TEST_F(NiffImportTest, OddGroupingsGiveEveryMeasureOneSystem)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> file;
        std::vector<SystemRun> runs; // none: no score
        bool leading = false;        // the runs the score starts with
    };
    // Past the systems a page keeps the rest go by the program's settings.
    std::vector<SystemRun> kept;
    for (int m = 1; m <= 31; ++m)
        kept.push_back({0, m, m});
    const Case cases[] = {
        {"an empty system between two", {{2, 0, 3}}, {{0, 1, 2}, {0, 3, 5}}},
        {"an empty system ending a page", {{2, 0}, {3}}, {{0, 1, 2}, {1, 3, 5}}},
        {"a page of an empty system", {{2}, {0}, {3}}, {{0, 1, 2}, {1, 3, 5}}},
        {"no system headers", {{-3}, {-2}}, {{0, 1, 3}, {1, 4, 5}}},
        {"systems without measures only", {{0, 0}}, {}},
        {"a page of 40 systems", {std::vector<int>(40, 1), {2}}, kept, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File("odd.nif");
        {
            NiffFile niff;
            ASSERT_TRUE(niff_fixtures::BeginScore(niff, path, {{"", 1, 0, 0, 0}}));
            WriteGrouping(niff, c.file);
            ASSERT_EQ(niff.FinishFile(), 1);
        }
        ClearMessageBoxTexts();
        ScoreView* view = Open(path);
        if (c.runs.empty())
        {
            EXPECT_EQ(view, nullptr);
            EXPECT_FALSE(RecentMessageBoxTexts().empty());
            continue;
        }
        ASSERT_NE(view, nullptr);
        ScoreDocument* document = view->document;
        std::vector<SystemRun> runs = SystemRuns(document);
        if (c.leading && runs.size() > c.runs.size())
            runs.resize(c.runs.size());
        EXPECT_EQ(runs, c.runs);
        int next = 1;
        int index = 0;
        for (ScorePage* page = &document->firstPage; page; page = NextPage(page), ++index)
        {
            EXPECT_EQ(page->pageIndex, index);
            ASSERT_NE(page->firstSystem, nullptr);
            int row = 0;
            for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            {
                EXPECT_EQ(s->row, row++);
                EXPECT_EQ(s->firstMeasure, next);
                EXPECT_GE(s->lastMeasure, s->firstMeasure);
                next = s->lastMeasure + 1;
            }
            EXPECT_EQ(page->systemCount, row);
        }
        EXPECT_EQ(next, document->measureCount + 1);
        int measures = 0;
        for (const std::vector<int>& page : c.file)
            for (const int count : page)
                measures += std::abs(count);
        EXPECT_EQ(document->measureCount, measures);
    }
}

TEST_F(NiffImportTest, OutOfNodeMemoryAbandonsTheImport)
{
    gNiffNodeBudget = sizeof(NiffSpannerEntry) * kNiffSpannerEntries + 200;
    ClearMessageBoxTexts();
    EXPECT_EQ(OpenFixture("two-parts.nif"), nullptr);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Not enought memory to continue importing NIFF file.");
    EXPECT_EQ(gNiffImporter, nullptr);
    // With the memory back the same file imports.
    gNiffNodeBudget = std::size_t{64} << 20;
    ASSERT_NE(OpenFixture("two-parts.nif"), nullptr);
    EXPECT_EQ(view_->document->measureCount, 4);
}

int OpenDocuments()
{
    int n = 0;
    for (ScoreDocument* d = gDocumentList; d;
         d = d->pool && d->pool->nextDocument ? d->pool->nextDocument->document : nullptr)
        ++n;
    return n;
}

// A damaged file of copied pages repeats the same measures page after page;
// its sizes tell it at once (far more pages than measures), and it is
// refused before the import reads it, where it ran out of memory after
// minutes. A score of one measure a page still comes in.
TEST_F(NiffImportTest, PagesThatRepeatTheirMeasuresAreRefusedAtOnce)
{
    namespace nf = niff_fixtures;
    struct Case
    {
        const char* name;
        int pages;
        bool copied; // every page holds the first page's measure
        const char* message; // the refusal, or "" when the file opens
    };
    const Case cases[] = {
        {"forty copies of a page", 40, true, "The NIFF file is damaged: its 40 pages repeat the same 1 measures."},
        {"ten copies, as many as title pages allow", 10, true, ""},
        {"one measure a page", 40, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File("pages.nif");
        NiffFile niff;
        ASSERT_TRUE(nf::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}));
        for (int page = 0; page < c.pages; ++page)
        {
            nf::Page(niff, 8500, 11000);
            nf::System(niff, 1000);
            nf::Staff(niff, 1, 0);
            nf::MeasureStart(niff, c.copied ? 0 : page, 1);
            if (page == 0)
            {
                nf::Clef(niff, 1, 2, 0);
                nf::Time(niff, 4, 4);
            }
            nf::Event(niff, 0);
            nf::Stem(niff, 1);
            nf::Note(niff, 2, 1, 1);
            nf::EndList(niff);
            nf::EndList(niff);
            nf::EndList(niff);
        }
        ASSERT_TRUE(niff.FinishFile());
        ClearMessageBoxTexts();
        const int before = OpenDocuments();
        ScoreView* view = Open(path);
        const std::vector<std::string> boxes = RecentMessageBoxTexts();
        if (*c.message)
        {
            EXPECT_EQ(view, nullptr);
            EXPECT_EQ(OpenDocuments(), before);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.message);
            continue;
        }
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->document->measureCount, c.copied ? 1 : c.pages);
        CloseViewWindow(view);
        view_ = nullptr;
    }
}

// While it reads, the import shows where it is: an outline of pages,
// systems and staves in status part 1 and the counters in part 0; when it
// is done, part 1 is blank and part 0 says "OK".
TEST_F(NiffImportTest, ProgressShowsEachPageSystemAndStaff)
{
    ClearStatusTexts();
    ScoreView* view = OpenFixture("two-parts.nif");
    ASSERT_NE(view, nullptr);
    // The texts of a part that start with one of the prefixes, and whether
    // the text "done" follows the last of them.
    auto outline = [](int part, std::vector<const char*> prefixes, const char* done,
                      bool* doneAfter)
    {
        std::vector<std::string> out;
        *doneAfter = false;
        for (const std::string& text : RecentStatusTexts(part))
        {
            bool matched = false;
            for (const char* prefix : prefixes)
                matched = matched || text.rfind(prefix, 0) == 0;
            if (matched)
            {
                out.push_back(text);
                *doneAfter = false;
            }
            else if (text == done && !out.empty())
            {
                *doneAfter = true;
            }
        }
        return out;
    };
    bool blanked = false;
    const std::vector<std::string> places = {
        "  page 1", "    system 1", "    staff 1", "    staff 2",
        "  page 2", "    system 1", "    staff 1", "    staff 2",
    };
    // Once done, parts 1 and 2 count the score's pages and measures.
    EXPECT_EQ(outline(1, {"  page ", "    system ", "    staff "}, "  Pages: 2", &blanked),
              places);
    EXPECT_TRUE(blanked) << "part 1 counts the pages when done";
    EXPECT_EQ(std::string(LastStatusText(2)),
              "  Measures: " + std::to_string(view->document->measureCount));
    bool ok = false;
    const std::vector<std::string> counters = {
        " Page 1  System 1  Staff 0 ", " Page 1  System 1  Staff 1 ",
        " Page 1  System 1  Staff 2 ", " Page 2  System 1  Staff 0 ",
        " Page 2  System 1  Staff 1 ", " Page 2  System 1  Staff 2 ",
    };
    EXPECT_EQ(outline(0, {" Page "}, "OK", &ok), counters);
    EXPECT_TRUE(ok);
}

TEST_F(NiffImportTest, CancelInTheProgressDialogClosesTheNewScore)
{
    const int before = OpenDocuments();
    // The two-page file shows the progress dialog; its Cancel, confirmed,
    // waits for the import's first look at the messages.
    ASSERT_EQ(OpenProgressDialog(nullptr, 0, 1, "before"), 0);
    ASSERT_NE(gProgressDialog, nullptr);
    win::PostMessage(gProgressDialog, win::WM_COMMAND, win::IDCANCEL, 0);
    SetMessageBoxAnswer(win::IDYES);
    EXPECT_EQ(OpenFixture("two-parts.nif"), nullptr);
    SetMessageBoxAnswer(0);
    view_ = nullptr;
    EXPECT_STREQ(LastStatusText(0), "Import Cancelled");
    EXPECT_EQ(OpenDocuments(), before);
    EXPECT_EQ(gProgressDialog, nullptr);
    EXPECT_EQ(gProgressCancelled, 0);
    EXPECT_EQ(gNiffImporter, nullptr);
    EXPECT_EQ(gImportInProgress, 0);
}

// Files that lie: each gives a message or a partial score, never a crash.
TEST_F(NiffImportTest, HostileFilesGiveAMessageOrAPartialScore)
{
    const Bytes good = ReadFile(NiffFixture("two-parts.nif"));
    ASSERT_GT(good.size(), 200u);
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // The data list claims more than the file holds.
    Bytes pastList = good;
    for (std::size_t i = 12; i + 12 < pastList.size(); ++i)
        if (std::memcmp(&pastList[i], "LIST", 4) == 0 &&
            std::memcmp(&pastList[i + 8], "data", 4) == 0)
        {
            pastList[i + 4] = 0x7F;
            break;
        }
    // Forty lists inside each other.
    Bytes nested;
    {
        Bytes inner;
        for (int i = 0; i < 40; ++i)
        {
            Bytes list;
            AppendText(list, "LIST");
            AppendBig32(list, static_cast<std::uint32_t>(inner.size() + 4));
            AppendText(list, "page");
            list.insert(list.end(), inner.begin(), inner.end());
            inner = list;
        }
        AppendText(nested, "RIFX");
        AppendBig32(nested, static_cast<std::uint32_t>(inner.size() + 4));
        AppendText(nested, "NIFF");
        nested.insert(nested.end(), inner.begin(), inner.end());
    }
    auto written = [&](const char* name, const std::function<void(NiffFile&)>& body)
    {
        const std::string path = folder_.File(name);
        NiffFile niff;
        if (!niff_fixtures::BeginScore(niff, path, {{"Piano", 1, 0, 0, 0}}))
            return Bytes{};
        niff_fixtures::Page(niff, 8500, 11000);
        niff_fixtures::System(niff, 1000);
        niff_fixtures::Staff(niff, 1, 0);
        niff_fixtures::MeasureStart(niff, 0, 1);
        niff_fixtures::Event(niff, 0);
        body(niff);
        niff.FinishFile();
        return ReadFile(path);
    };
    const Bytes unknownAnchor = written("anchor.nif",
                                        [](NiffFile& niff)
                                        {
                                            niff_fixtures::Stem(niff, 1);
                                            niff.WriteTag(3, "zzzz");
                                            niff.WritePlacementTag(100, 100);
                                            niff_fixtures::Note(niff, 2, 1, 4);
                                        });
    const Bytes bigIds = written("ids.nif",
                                 [](NiffFile& niff)
                                 {
                                     niff_fixtures::Stem(niff, 1);
                                     niff_fixtures::Tuplet(niff, 4000, 3, 3, 2, 8);
                                     niff_fixtures::Note(niff, 2, 1, 12);
                                     niff_fixtures::Tie(niff, 4000);
                                     niff_fixtures::Beam(niff, 4000);
                                     niff_fixtures::Note(niff, 3, 1, 12);
                                 });
    const Bytes badSigns = written("signs.nif",
                                   [](NiffFile& niff)
                                   {
                                       niff_fixtures::Key(niff, 20);
                                       niff_fixtures::Time(niff, 0, 4);
                                       niff_fixtures::Time(niff, 3, 0);
                                       niff_fixtures::Clef(niff, 200, 100, 9);
                                       niff_fixtures::Stem(niff, 1);
                                       niff_fixtures::Note(niff, 120, 1, 4);
                                   });
    const Bytes crowded = written("crowded.nif",
                                  [](NiffFile& niff)
                                  {
                                      // Six lengths at one tick: four chords fit.
                                      for (int q : {1, 2, 4, 8, 16, 32})
                                      {
                                          niff_fixtures::Stem(niff, 0);
                                          niff_fixtures::Note(niff, q % 9, 1, q);
                                      }
                                  });
    const Bytes hugeDurations = written("durations.nif",
                                        [](NiffFile& niff)
                                        {
                                            niff_fixtures::Stem(niff, 1);
                                            niff_fixtures::Note(niff, 2, 32767, 1);
                                            niff_fixtures::Stem(niff, 1);
                                            niff_fixtures::Note(niff, 2, -5, -1);
                                            niff_fixtures::Note(niff, 2, 32767, 1, "rest");
                                        });
    const Bytes badLines = written(
        "lines.nif",
        [](NiffFile& niff)
        {
            // Ends without a start, odd counts, far places and offsets.
            EndingChunk(niff, 3, 1 << 30);
            niff.WriteValueTag(18, 7);
            niff.WriteValueTag(28, 0xFFFF);
            niff.WritePlacementTag(-32768, 32767);
            PedalChunk(niff, 7);
            niff.WriteValueTag(18, 0x8000);
            PedalChunk(niff, 5);
            niff.WriteValueTag(18, 9);
            niff.WriteValueTag(28, 0);
            niff.WriteValueTag(17, 32767);
            niff.WritePlacementTag(32767, -32768);
            niff_fixtures::Stem(niff, 1);
            niff_fixtures::Note(niff, 2, 1, 4);
            niff_fixtures::Event(niff, 65535);
            PedalChunk(niff, 5);
            niff.WriteValueTag(18, 9);
            EndingChunk(niff, 200, -5);
            niff.WriteValueTag(18, 7);
            // More open lines than the spanner table holds.
            for (int id = 100; id <= 100 + kNiffSpannerEntries; ++id)
            {
                OctaveChunk(niff, 9, 1, -1);
                niff.WriteValueTag(18, static_cast<std::uint32_t>(id));
                niff.WriteValueTag(28, 2);
            }
        });
    // More system rows on a page than the row edge tables hold.
    const Bytes manyRows = written("rows.nif",
                                   [](NiffFile& niff)
                                   {
                                       niff_fixtures::EndList(niff);
                                       niff_fixtures::EndList(niff);
                                       for (int row = 1; row <= 40; ++row)
                                       {
                                           niff_fixtures::System(niff, 1000 + 300 * row);
                                           niff_fixtures::Staff(niff, 1, 0);
                                           niff_fixtures::MeasureStart(niff, row, 1);
                                           niff_fixtures::Event(niff, 0);
                                           niff_fixtures::Stem(niff, 1);
                                           niff_fixtures::Note(niff, 2, 1, 1);
                                           niff_fixtures::EndList(niff);
                                           niff_fixtures::EndList(niff);
                                       }
                                   });
    // Headers measured from chunks the walk does not know, or far away.
    const Bytes headerAnchors = written("headers.nif",
                                        [](NiffFile& niff)
                                        {
                                            niff_fixtures::EndList(niff);
                                            niff_fixtures::EndList(niff);
                                            niff.BeginList("syst");
                                            niff.BeginChunk("syhd", nullptr);
                                            niff.WriteTag(3, "zzzz");
                                            niff.WritePlacementTag(32767, -32768);
                                            niff.BeginList("staf");
                                            niff.BeginChunk("sthd", nullptr);
                                            niff.WriteValueTag(32, 1);
                                            niff.WriteTag(3, "note");
                                            niff.WritePlacementTag(-32768, 32767);
                                            niff_fixtures::MeasureStart(niff, 1, 1);
                                            niff_fixtures::Event(niff, 0);
                                            niff.WriteTag(3, "beam");
                                            niff.WritePlacementTag(5, 5);
                                            niff_fixtures::Stem(niff, 1);
                                            niff_fixtures::Note(niff, 2, 1, 1);
                                        });
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool opens;
        const char* message; // must appear among the boxes, or ""
    };
    const Case cases[] = {
        {"lines past the table, far places", badLines, true,
         "spanning symbols past the table: "},
        {"truncated", truncated, true, ""},
        {"list past its parent", pastList, true, ""},
        {"forty nested lists", nested, false,
         "Incomplete record (chunk) encountered in NIFF file."},
        {"unknown anchor", unknownAnchor, true, ""},
        {"forty system rows on a page", manyRows, true, ""},
        {"headers from unknown and far anchors", headerAnchors, true, ""},
        {"spanner and tie ids of 4000", bigIds, true, ""},
        {"key 20, time 0/4 and 3/0, clef 200", badSigns, true, "keys out of range: 1"},
        {"six chords at one tick", crowded, true, "notes past the chord slots: 2"},
        {"durations out of range", hugeDurations, true, ""},
        {"not NIFF at all", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'N', 'I', 'F', 'F'}, false,
         "Required record type (RIFX) not found in NIFF file."},
        {"empty", Bytes{}, false, "The NIFF file does not contain any useful data."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File("hostile.nif");
        WriteFile(path, c.bytes);
        ClearMessageBoxTexts();
        ScoreView* view = Open(path);
        EXPECT_EQ(view != nullptr, c.opens);
        std::string boxes;
        for (const std::string& text : RecentMessageBoxTexts())
            boxes += text + "\n";
        if (*c.message)
        {
            EXPECT_NE(boxes.find(c.message), std::string::npos) << boxes;
        }
        if (!c.opens)
        {
            EXPECT_FALSE(boxes.empty());
        }
        EXPECT_EQ(gNiffImporter, nullptr);
        if (view)
            CloseViewWindow(view);
        view_ = nullptr;
    }
}

// A truncated copy of the fixture keeps what came before the cut and says so.
TEST_F(NiffImportTest, ATruncatedCopySaysItEndsEarly)
{
    const Bytes good = ReadFile(NiffFixture("two-parts.nif"));
    const std::string path = folder_.File("cut.nif");
    // Cut inside a record header of the second page.
    const std::size_t cut = (good.size() * 3 / 4) | 1;
    WriteFile(path, Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    ClearMessageBoxTexts();
    ScoreView* view = Open(path);
    ASSERT_FALSE(RecentMessageBoxTexts().empty());
    if (view)
    {
        EXPECT_GE(view->document->measureCount, 2);
        EXPECT_EQ(view->document->staffCount, 2);
    }
}

// Page 1 of the two-part fixture as the user sees it; VELMORA_UPDATE_GOLDEN=1
// writes it anew.
TEST_F(NiffImportTest, TwoPartsPageOneMatchesTheStoredImage)
{
    // The music fonts as a fresh program has them, whatever ran before in
    // this process.
    ResetMusicFontTable();
    ResetMusicFontState();
    ASSERT_EQ(InstallMusicFonts(), 0);
    ASSERT_EQ(InitFonts(), 1);
    ASSERT_NE(OpenFixture("two-parts.nif"), nullptr);
    win::test::Image image;
    std::string error;
    ASSERT_TRUE(RenderPageImage(view_->document, 1, 6, &image, &error)) << error;
    std::string detail;
    const win::test::GoldenOutcome outcome =
        win::test::CompareWithGolden(image, NiffFixture("two-parts_page1.png"), &detail);
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

} // namespace
