// Standard MIDI File import: files written by the tests, opened as File
// Open does, and the scores they give.
#include "InterchangeTestSupport.h"

#include "interchange/ImportFile.h"
#include "interchange/MidiExport.h"
#include "interchange/MidiImport.h"
#include "midi/MidiPlayer.h"
#include "midi/RecordConversion.h"
#include "midi/RecordSettings.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectList.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/PageGeometry.h"
#include "render/PrintSettings.h"
#include "render/SystemPlacement.h"
#include "tests/model/VoiceBuilder.h"
#include "notes/LyricObject.h"
#include "notes/NoteObject.h"
#include "midi/Repeats.h"
#include "model/ObjectChains.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/ProgressDialog.h"
#include "shell/UserInterfaceServices.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkServices.h"
#include "signs/TempoMarkObject.h"
#include "notes/PitchModel.h"
#include "tests/shell/DialogScript.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/window.h"

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include <set>

using namespace interchange_test;

namespace
{

// Track and file builders: events are (delta, bytes...).
Bytes Quantity(std::uint32_t v)
{
    // A 32-bit value has at most five groups of seven bits, so five bytes hold any input.
    std::uint8_t groups[5];
    int n = 0;
    // The groups come off low end first. The body runs once even for zero, so a delta of 0 still
    // gives its one byte 0x00; a plain while loop would write nothing and shift the whole track.
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    Bytes out;
    // Groups go out highest first, and each one but the last carries bit 7 to say that more
    // follow. 480 is 3 * 128 + 96, so it splits into 0x60 and 0x03 and is written 0x83 0x60.
    while (n > 1)
        out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
    return out;
}

// Collects the events of one track and wraps them as a chunk at the end. The adding methods return
// the builder itself, so a track can be written as one chain of calls. Nothing checks the events:
// running status, lengths that lie and data bytes above 127 go in just as a test spells them.
struct TrackBuilder
{
    // The event bytes only, without the chunk header and without the closing end-of-track event. A
    // test also asks whether it is empty to decide if the track goes into the file at all.
    Bytes body;
    // The delta counts from the event before it in the same track, not from the track's start. A
    // list without a status byte is a running-status event, which takes its status from the last
    // channel message written.
    TrackBuilder& Event(std::uint32_t delta, std::initializer_list<int> bytes)
    {
        const Bytes d = Quantity(delta);
        body.insert(body.end(), d.begin(), d.end());
        Append(body, bytes);
        return *this;
    }
    // Writes FF, the type, the data's length as a variable-length quantity, then the data, so the
    // stated length is true here. A test that needs a false length spells the FF event out through
    // Event instead. A meta event ends running status, so the next channel message has to name its
    // status again.
    TrackBuilder& Meta(std::uint32_t delta, int type, const Bytes& data)
    {
        const Bytes d = Quantity(delta);
        body.insert(body.end(), d.begin(), d.end());
        Append(body, {0xFF, type});
        const Bytes n = Quantity(static_cast<std::uint32_t>(data.size()));
        body.insert(body.end(), n.begin(), n.end());
        body.insert(body.end(), data.begin(), data.end());
        return *this;
    }
    TrackBuilder& Text(std::uint32_t delta, int type, const std::string& text)
    {
        return Meta(delta, type, Bytes(text.begin(), text.end()));
    }
    // Works on a copy of the body, so the builder can be added to or wrapped again afterwards.
    // With end false the track stops after its last event: the tests use that where an event
    // claims more bytes than the track has, so that no end-of-track event follows it.
    Bytes Chunk(bool end = true) const
    {
        Bytes b = body;
        if (end)
            Append(b, {0x00, 0xFF, 0x2F, 0x00});
        Bytes out;
        AppendText(out, "MTrk");
        // Taken after the end-of-track event is added, so the stated length covers its four bytes
        // too.
        AppendBig32(out, static_cast<std::uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

// Builds the fixed 14-byte header: the four letters, a length of 6 and three 16-bit numbers, high
// byte first. The track count is whatever the test claims and need not match the chunks that
// follow. A division of 0xE728 is split into E7 and 28, which sets the top bit and so selects
// SMPTE timing.
Bytes FileHeader(int format, int tracks, int division)
{
    Bytes out;
    AppendText(out, "MThd");
    AppendBig32(out, 6);
    Append(out, {0, format, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
    return out;
}

// Puts the header and the chunks end to end in the order given. In a format-1 file that order
// matters, because the first chunk is the signature track and becomes no staff.
Bytes JoinParts(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The onsets (measure, tick) and keys of a staff's notes, from the sounding
// keys the sequencer would play; read from the note objects' MIDI keys.
struct NoteAt
{
    int measure;
    int tick;
    // Orders by measure first and by tick within a measure, which is also the order of time. The
    // set in Onsets sorts with it, so expected lists have to be written in that order.
    bool operator<(const NoteAt& o) const { return measure != o.measure ? measure < o.measure : tick < o.tick; }
    bool operator==(const NoteAt& o) const { return measure == o.measure && tick == o.tick; }
};

std::vector<NoteAt> Onsets(ScoreDocument* document, int staff)
{
    // The set drops equal places, so a chord counts as one onset however many notes it has. Only
    // places are compared through it; the keys are checked by other means.
    std::set<NoteAt> out;
    for (int m = 1; m <= document->measureCount; ++m) {
        // A measure without a cell for this staff adds nothing instead of ending the walk. Only
        // voice 0 is read, so a note that the import put into another voice would not show up
        // here. A note that ends a tie is skipped because it sounds on from the note before and is
        // no new strike.
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        for (ScoreObject* o = cell ? cell->FirstInVoice(0) : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::Note && !static_cast<NoteObject*>(o)->tieEnds)
                out.insert({m, static_cast<NoteObject*>(o)->tick});
    }
    return std::vector<NoteAt>(out.begin(), out.end());
}

// Counts the tempo marks attached to staff 1 and, when values is given, adds each mark's number to
// it in score order. The vector is not cleared first, so a caller should pass an empty one. Marks
// on other staves are not looked at.
int TempoMarks(ScoreDocument* document, std::vector<int>* values)
{
    int count = 0;
    for (int m = 1; m <= document->measureCount; ++m) {
        StaffMeasure* cell = StaffMeasureAt(document, 1, m);
        for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::TempoMark) {
                ++count;
                if (values)
                    values->push_back(static_cast<TempoMarkObject*>(o)->message.value);
            }
    }
    return count;
}

// Gives each test a folder of its own and one view that is closed at the end. Import writes the
// bytes to disk and opens them by name, so the extension takes part in choosing the importer. A
// test that closes the view itself has to set view_ to null before it ends, or TearDown closes the
// same view again.
class MidiImportTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        if (view_)
            CloseViewWindow(view_);
        // The mode lives in a global that outlasts the test, and the cancel test sets it to 1.
        // Clearing it here keeps it from reaching the next test even when an assertion ended this
        // one early.
        gPlayer.settings.recordMode = 0;
    }

    // Returns the view and also keeps it in view_, which is null when the file was refused. The
    // old value is overwritten without being closed, so a test that imports several files has to
    // close each view before the next call.
    ScoreView* Import(const Bytes& bytes, const char* name = "in.mid")
    {
        const std::string path = folder_.File(name);
        WriteFile(path, bytes);
        view_ = OpenFileByName(path.c_str());
        return view_;
    }

    TempFolder folder_;
    ScoreView* view_ = nullptr;
};

TEST_F(MidiImportTest, FormatZeroWithRunningStatusKeepsTheTwoStavesThatPlay)
{
    // Channel 1 and channel 10, running status within each, a quarter note
    // each at 96 ticks a quarter, two measures of 4/4.
    TrackBuilder t;
    // The closing {62, 100} has no status byte and is read as a note-on of channel 1, since 0x90
    // was the last status. The note-on with velocity 0 just before it is how key 60 ends.
    t.Event(0, {0x90, 60, 100}).Event(0, {0x99, 38, 90}).Event(96, {0x90, 60, 0}).Event(0, {62, 100});
    // The status changes from 0x89 to 0x90 to 0x99 on this line, so {64, 100} belongs to channel
    // 1. The drum key 40 starts at the same tick, 192.
    t.Event(0, {0x89, 38, 0}).Event(96, {0x90, 62, 0}).Event(0, {64, 100}).Event(0, {0x99, 40, 80});
    // {40, 0} runs on under 0x99 and ends the drum note at tick 288. Naming 0x90 again then lets
    // the note on 64 end at 384, the barline.
    t.Event(96, {40, 0}).Event(96, {0x90, 64, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(0, 1, 96), t.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    EXPECT_EQ(document->staffCount, 2);
    // The title is made from the file's name: Import used its default "in.mid", so a part of the
    // title is "in_MIDI".
    EXPECT_NE(std::string(document->title).find("in_MIDI"), std::string::npos) << document->title;
    ASSERT_NE(document->StaffAt(1), nullptr);
    // Channels are stored from 0, so the file's channels 1 and 10 are 0 and 9 here.
    EXPECT_EQ(document->StaffAt(1)->timbres[0][Staff::kTimbreChannel], 0);
    EXPECT_EQ(document->StaffAt(2)->timbres[0][Staff::kTimbreChannel], 9);
    // The score has 1024 ticks a quarter against the file's 96. The strikes at file ticks 0, 96
    // and 192 therefore land at 0, 1024 and 2048.
    EXPECT_EQ(Onsets(document, 1), (std::vector<NoteAt>{{1, 0}, {1, 1024}, {1, 2048}}));
    EXPECT_EQ(Onsets(document, 2), (std::vector<NoteAt>{{1, 0}, {1, 2048}}));
    ASSERT_NE(document->firstPage.firstSystem, nullptr);
}

std::vector<std::pair<int, std::string>> PageTexts(ScoreDocument* document)
{
    std::vector<std::pair<int, std::string>> out;
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::TextLine) {
            auto* line = static_cast<TextLineObject*>(o);
            out.push_back({line->fontSlot, line->text ? line->text : ""});
        }
    return out;
}

TEST_F(MidiImportTest, FormatOneGivesTemposMetreKeysNamesAndTitles)
{
    TrackBuilder master;
    master.Text(0, 0x01, "My Song").Text(0, 0x02, "(c) Somebody");
    // 0x07A120 is 500,000 microseconds a quarter, which is 120 quarters a minute. The time
    // signature gives its lower number as a power of two, so {3, 2} is 3/4. The key is two sharps,
    // major.
    master.Meta(0, 0x51, {0x07, 0xA1, 0x20}).Meta(0, 0x58, {3, 2, 24, 8}).Meta(0, 0x59, {2, 0});
    // At 480 ticks a quarter a 3/4 measure is 1440 ticks, so these two tempos stand at the
    // barlines of measures 2 and 3. 0x0927C0 is 600,000 microseconds, or 100 a minute, and
    // 0x061A80 is 400,000, or 150.
    master.Meta(1440, 0x51, {0x09, 0x27, 0xC0}).Meta(1440, 0x51, {0x06, 0x1A, 0x80});
    // Channel messages in the signature track are not notes of any staff.
    master.Event(0, {0x90, 30, 100}).Event(10, {0x80, 30, 0});
    TrackBuilder flute;
    // The number of sharps is a signed byte: 0xFD is -3, three flats.
    flute.Text(0, 0x03, "Flute").Meta(0, 0x59, {0xFD, 0}).Event(0, {0xC0, 73});
    // The second note starts at 480 + 960 = 1440, the first tick of measure 2.
    flute.Event(0, {0x90, 72, 90}).Event(480, {0x80, 72, 0}).Event(960, {0x90, 74, 90}).Event(480, {0x80, 74, 0});
    TrackBuilder cello;
    // The track has both a track name and an instrument name, and they differ on purpose: the
    // staff is expected to be labelled with the instrument name. The flute has only a track name,
    // which is used then.
    cello.Text(0, 0x03, "Cello").Text(0, 0x04, "Violoncello").Text(0, 0x01, "arco");
    // The second note starts at 480 + 2400 = 2880, two measures of 1440 in, which is the start of
    // measure 3.
    cello.Event(0, {0x91, 48, 90}).Event(480, {0x81, 48, 0}).Event(2400, {0x91, 43, 90}).Event(480, {0x81, 43, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(1, 3, 480), master.Chunk(), flute.Chunk(), cello.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    // Three tracks give two staves, because the signature track holds none. Its own note on key 30
    // must not add a third.
    ASSERT_EQ(document->staffCount, 2);
    EXPECT_STREQ(document->StaffAt(1)->nameLabel.text, "Flute");
    EXPECT_STREQ(document->StaffAt(2)->nameLabel.text, "Violoncello");
    EXPECT_EQ(document->StaffAt(1)->timbres[0][Staff::kTimbrePatch], 73);
    EXPECT_EQ(document->StaffAt(2)->timbres[0][Staff::kTimbreChannel], 1);

    std::vector<int> tempos;
    EXPECT_EQ(TempoMarks(document, &tempos), 3);
    EXPECT_EQ(tempos, (std::vector<int>{120, 100, 150}));
    EXPECT_EQ(document->settings.tempo, 120);
    ASSERT_NE(ColumnAt(document, 1), nullptr);
    // Three beats of 1024 ticks each.
    EXPECT_EQ(ColumnAt(document, 1)->length, 3072);
    EXPECT_EQ(StaffMeasureAt(document, 1, 1)->beats, 3);
    // A key in the signature track is the score's; the flute's own key
    // signature is its own.
    EXPECT_EQ(StaffMeasureAt(document, 0, 1)->Key(), 9);
    // Key codes count from 7 for no signature, up for sharps and down for flats: three flats are 7
    // - 3 = 4, and the score's two sharps are 7 + 2 = 9.
    EXPECT_EQ(StaffMeasureAt(document, 1, 1)->Key(), 4);
    EXPECT_EQ(StaffMeasureAt(document, 2, 1)->Key(), 9);
    EXPECT_EQ(Onsets(document, 1), (std::vector<NoteAt>{{1, 0}, {2, 0}}));
    EXPECT_EQ(Onsets(document, 2), (std::vector<NoteAt>{{1, 0}, {3, 0}}));
    const auto texts = PageTexts(document);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::make_pair(12, std::string("My Song"))), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::make_pair(17, std::string("(c) Somebody"))), texts.end());
}

// A copyright of several lines is one text block in the copyright
// QuickFont, centred at the page's foot; one of a single line is a text
// line above it.
TEST_F(MidiImportTest, ACopyrightOfSeveralLinesIsOneTextBlock)
{
    TrackBuilder master;
    master.Text(0, 0x02, "(c) 2026 Somebody\r\nAll rights\nreserved\n\r\n").Text(0, 0x02, "Printed here");
    TrackBuilder flute;
    flute.Event(0, {0x90, 72, 90}).Event(480, {0x80, 72, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(1, 2, 480), master.Chunk(), flute.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    std::vector<TextObject*> blocks;
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::Text)
            blocks.push_back(static_cast<TextObject*>(o));
    ASSERT_EQ(blocks.size(), 1u);
    TextObject* block = blocks[0];
    EXPECT_STREQ(block->text, "(c) 2026 Somebody\r\nAll rights\r\nreserved");
    EXPECT_EQ(block->fontSlot, 17);
    // With this flag clear, the font slot names a text font and not the music font.
    EXPECT_EQ(block->flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(block->justification, 0);
    EXPECT_EQ(block->tracking, 0);
    // Laid out: three lines are taller than one.
    ASSERT_GT(block->imageWidth, 0);
    const auto texts = PageTexts(document);
    ASSERT_NE(std::find(texts.begin(), texts.end(), std::make_pair(17, std::string("Printed here"))), texts.end());
    TextLineObject* line = nullptr;
    // Keeps the last text line in the page's chain, which is the one compared with the block
    // below.
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::TextLine)
            line = static_cast<TextLineObject*>(o);
    ASSERT_NE(line, nullptr);
    win::SIZE lineSize{};
    line->Extent(&lineSize, view_);
    // The block's height has to exceed two single lines, which it can only do if its breaks really
    // were laid out as new lines.
    EXPECT_GT(block->imageHeight, 2 * lineSize.cy);
    // A position is stored as whole steps of 128 units plus a remainder, so both parts are needed
    // to compare it with the page's size.
    const int x = block->anchor.word0 * 128 + block->anchor.dx;
    // The vertical step count is kept in the tick field and read as a signed 16-bit number, so a
    // place above the origin comes out negative and not as a huge value.
    const int y = static_cast<std::int16_t>(block->anchor.tick) * 128 + block->anchor.dy;
    // Half of what the block leaves of the page's width, as an integer division; a block placed by
    // any other rounding would miss by a unit.
    EXPECT_EQ(x, (document->pageWidth - block->imageWidth) / 2);
    EXPECT_LE(y + block->imageHeight, document->pageHeight);
    // The later line stands on the block: its baseline at the block's top.
    const int lineY = static_cast<std::int16_t>(line->anchor.tick) * 128 + line->anchor.dy;
    EXPECT_EQ(lineY, y);
}

// The note-ons of every track of a file as python3-mido reads them: per
// track, (absolute tick, key, velocity).
using NoteOns = std::vector<std::vector<std::tuple<long, int, int>>>;

NoteOns ReadNoteOns(const std::string& path)
{
    NoteOns out;
    const CommandResult result = RunCommand(Python("mido_dump.py") + " " + Quote(path));
    EXPECT_EQ(result.status, 0);
    std::istringstream in(result.out);
    std::string line;
    // The first line of the dump describes the file and not an event, so it is read and dropped.
    std::getline(in, line);
    std::vector<long> at;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int track = 0;
        long delta = 0;
        fields >> track >> delta;
        // Tracks appear as the dump first names them, and both vectors grow together. A track
        // number that was passed over gets an empty list, so an index into the result is always
        // the file's track number.
        if (track >= static_cast<int>(out.size())) {
            out.resize(track + 1);
            at.resize(track + 1, 0);
        }
        // Every event moves the clock, also the ones that are not notes. Adding the delta only for
        // notes would place each note that follows a tempo or a controller too early.
        at[track] += delta;
        const std::size_t note = line.find("note=");
        const std::size_t velocity = line.find("velocity=");
        // A note-on with velocity 0 is a note-off and is left out. The test for "note=" stands
        // before the number is read, because std::stoi throws on text without one. The 9 and 5
        // step over "velocity=" and "note=".
        if (line.find("'note_on'") != std::string::npos && note != std::string::npos &&
            std::stoi(line.substr(velocity + 9)) > 0)
            out[track].push_back({at[track], std::stoi(line.substr(note + 5)), std::stoi(line.substr(velocity + 9))});
    }
    return out;
}

// Counts the open scores by walking the global list. A document does not point to the next one
// itself: the link runs through its pool to the next pool and from there to that pool's document.
// Tests compare the count before and after to see that a refused or cancelled import left no score
// behind.
int CountDocuments()
{
    int n = 0;
    for (ScoreDocument* d = gDocumentList; d; d = d->pool && d->pool->nextDocument ? d->pool->nextDocument->document : nullptr)
        ++n;
    return n;
}

TEST_F(MidiImportTest, ExportThenImportKeepsPitchesOnsetsAndTempos)
{
    // Format 0: three tempos (120, 80 and 160 quarters a minute) at the first
    // three barlines, and a velocity byte of 0xD0 that is seven bits wide.
    TrackBuilder t;
    // 0xD0 without its top bit is 0x50, so the note is expected to come out with velocity 80.
    t.Meta(0, 0x51, {0x07, 0xA1, 0x20}).Event(0, {0x90, 60, 0xD0}).Event(240, {0x90, 60, 0});
    // Key 64 starts and ends under the running status 0x90. The key on channel 2 starts at 480 +
    // 480 = 960, which is the second barline at 240 ticks a quarter.
    t.Event(0, {64, 70}).Event(240, {64, 0}).Event(480, {0x91, 43, 70});
    // 0x0B71B0 is 750,000 microseconds a quarter, or 80 a minute, at tick 960.
    t.Meta(0, 0x51, {0x0B, 0x71, 0xB0}).Event(960, {0x81, 43, 0});
    // 0x05B8D8 is 375,000 microseconds a quarter, or 160 a minute. It stands at tick 1920, the
    // third barline, between the start and the end of key 67.
    t.Event(0, {0x90, 67, 70}).Meta(0, 0x51, {0x05, 0xB8, 0xD8}).Event(960, {0x90, 67, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(0, 1, 240), t.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    std::vector<int> tempos;
    TempoMarks(document, &tempos);
    EXPECT_EQ(tempos, (std::vector<int>{120, 80, 160}));

    const std::string first = folder_.File("first.mid");
    ASSERT_EQ(ExportMidiToPath(view_, first.c_str(), nullptr, nullptr), 1);
    const NoteOns once = ReadNoteOns(first);
    // The export writes one track ahead of the two staves, so the notes of staff 1 are at index 1
    // and those of staff 2 at index 2.
    ASSERT_EQ(once.size(), 3u);
    // The exported times are in 1024 ticks a quarter: 240 becomes 1024, 960 becomes 4096 and 1920
    // becomes 8192.
    EXPECT_EQ(once[1], (std::vector<std::tuple<long, int, int>>{{0, 60, 80}, {1024, 64, 70}, {8192, 67, 70}}));
    EXPECT_EQ(once[2], (std::vector<std::tuple<long, int, int>>{{4096, 43, 70}}));
    const CommandResult dump = RunCommand(Python("mido_dump.py") + " " + Quote(first));
    for (const char* tempo : {"tempo=500000", "tempo=750000", "tempo=375000"})
        EXPECT_NE(dump.out.find(tempo), std::string::npos) << tempo;

    // The exported file read in again plays the same notes.
    CloseViewWindow(view_);
    // The result goes straight into view_, so that TearDown closes the second score and a failed
    // open leaves a null there and not the view closed above.
    view_ = OpenFileByName(first.c_str());
    ASSERT_NE(view_, nullptr);
    const std::string second = folder_.File("second.mid");
    ASSERT_EQ(ExportMidiToPath(view_, second.c_str(), nullptr, nullptr), 1);
    // Compares all tracks, keys, ticks and velocities with the first export. The file is now in
    // format 1 where the source was format 0, so this covers the other way of reading as well.
    EXPECT_EQ(ReadNoteOns(second), once);
}

// A format-0 file's one track carries the metre and the key: they are the
// score's, as a format-1 file's signature track's are, also for a channel
// whose first note came before the time signature.
TEST_F(MidiImportTest, AFormatZeroFileKeepsItsMetreAndKey)
{
    TrackBuilder t;
    // The note on channel 2 is written before the metre and the key although all of them stand at
    // tick 0. A staff set up at its first note, before those events were read, would be left
    // without them.
    t.Event(0, {0x91, 48, 90}).Meta(0, 0x58, {3, 2, 24, 8}).Meta(0, 0x59, {1, 0});
    t.Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0}).Event(0, {0x81, 48, 0});
    // The fourth quarter: the first beat of measure 2 in 3/4.
    t.Event(192, {0x90, 62, 90}).Event(0, {0x91, 50, 90});
    t.Event(96, {0x80, 62, 0}).Event(0, {0x81, 50, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(0, 1, 96), t.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    ASSERT_EQ(document->staffCount, 2);
    ASSERT_NE(ColumnAt(document, 1), nullptr);
    EXPECT_EQ(ColumnAt(document, 1)->length, 3072);
    for (int staff = 1; staff <= 2; ++staff)
    {
        SCOPED_TRACE(staff);
        StaffMeasure* cell = StaffMeasureAt(document, staff, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->beats, 3);
        // A beat is 1 << 10 = 1024 ticks, a quarter, and three of them make the column's 3072.
        EXPECT_EQ(cell->beatShift, 10);
        // One sharp above the 7 that stands for no signature.
        EXPECT_EQ(cell->Key(), 8);
        EXPECT_EQ(Onsets(document, staff), (std::vector<NoteAt>{{1, 0}, {2, 0}}));
    }
}

TEST_F(MidiImportTest, AFormatZeroFileWithThreeTemposPlaysAtThem)
{
    // 120, 60 and 240 quarters a minute at the first three barlines of 4/4.
    TrackBuilder t;
    t.Meta(0, 0x51, {0x07, 0xA1, 0x20}).Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0});
    // 0x0F4240 is 1,000,000 microseconds a quarter, 60 a minute. The delta of 288 and the note's
    // own 96 add up to 384 ticks, one measure.
    t.Meta(288, 0x51, {0x0F, 0x42, 0x40}).Event(0, {0x90, 62, 90}).Event(96, {0x80, 62, 0});
    // 0x03D090 is 250,000 microseconds a quarter, 240 a minute.
    t.Meta(288, 0x51, {0x03, 0xD0, 0x90}).Event(0, {0x90, 64, 90}).Event(96, {0x80, 64, 0});
    const std::string path = folder_.File("tempos.mid");
    WriteFile(path, JoinParts({FileHeader(0, 1, 96), t.Chunk()}));
    const std::string vlplay = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    const CommandResult played = RunCommand(Quote(vlplay) + " " + Quote(path) + " --events");
    ASSERT_EQ(played.status, 0);
    std::istringstream in(played.out);
    std::string line;
    std::vector<std::pair<long, int>> onsets;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long ms = 0;
        std::string port;
        unsigned status = 0, key = 0, velocity = 0;
        // The time is read as decimal. std::hex stays in force once set, so it is put after the
        // port name and governs the status, key and velocity.
        fields >> ms >> port >> std::hex >> status >> key >> velocity;
        if ((status & 0xF0) == 0x90 && velocity > 0)
            onsets.push_back({ms, static_cast<int>(key)});
    }
    ASSERT_EQ(onsets.size(), 3u) << played.out;
    // Four quarters at 120 a minute last 4 * 500 ms, and the next four at 60 last 4 * 1000 ms.
    // Differences are compared, so any lead-in before the first note has no effect.
    EXPECT_EQ(onsets[1].first - onsets[0].first, 2000);
    EXPECT_EQ(onsets[2].first - onsets[1].first, 4000);
    EXPECT_EQ(onsets[0].second, 60);
    EXPECT_EQ(onsets[2].second, 64);
}

TEST_F(MidiImportTest, BadFilesGiveTheirMessageAndNeverHalfAScore)
{
    // One whole chunk of 20 bytes: 8 of header, two events of four bytes each and the four-byte
    // end of track. The byte arithmetic further down rests on this size.
    const Bytes notes = TrackBuilder().Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0}).Chunk();
    Bytes truncated = JoinParts({FileHeader(1, 2, 96), notes, notes});
    // Cuts the end of track and the last two bytes of the note-off, so the file stops right after
    // the status byte 0x80.
    truncated.resize(truncated.size() - 6);
    Bytes pastFile = JoinParts({FileHeader(1, 3, 96), notes, notes});
    // Byte 7 of a chunk is the low byte of its length. The last track now claims 127 bytes where
    // 12 are left, and the header also announces a third track that never comes.
    pastFile[pastFile.size() - notes.size() + 7] = 0x7F;
    // 0x0FFFFFFF is the largest delta that four bytes can hold. At 384 ticks a measure it reaches
    // more than 699,000 measures ahead, far past the limit of 32000 that the expected message
    // names.
    const Bytes hugeDelta = JoinParts(
        {FileHeader(1, 2, 96), notes,
         TrackBuilder().Event(0, {0x90, 60, 90}).Event(0x0FFFFFFF, {0x80, 60, 0}).Chunk()});
    // The system exclusive event claims 127 bytes and has two. The track is closed without an
    // end-of-track event, so nothing after it could be taken for its data.
    const Bytes sysexPast = JoinParts(
        {FileHeader(1, 2, 96), notes, TrackBuilder().Event(0, {0x90, 60, 90}).Event(0, {0xF0, 0x7F, 1, 2}).Chunk(false)});
    // The text event claims 64 bytes and has one.
    const Bytes metaPast = JoinParts(
        {FileHeader(1, 2, 96), notes, TrackBuilder().Event(0, {0x90, 60, 90}).Event(0, {0xFF, 0x01, 0x40, 'a'}).Chunk(false)});
    // Neither key is ever released. The file is still expected to open, and without any message.
    const Bytes noOffs =
        JoinParts({FileHeader(0, 1, 96), TrackBuilder().Event(0, {0x90, 60, 90}).Event(96, {0x90, 64, 90}).Chunk()});
    // The header holds the largest count that 16 bits allow. The import has to stop at the two
    // tracks that exist and keep what they hold.
    const Bytes manyTracks = JoinParts({FileHeader(1, 65535, 96), notes, notes});
    Bytes badLength = JoinParts({FileHeader(1, 3, 96), notes, notes, notes});
    // The second track's chunk says it is one byte longer than its events:
    // the third track is still found by the stated length.
    const std::size_t second = FileHeader(1, 3, 96).size() + notes.size();
    // The length goes from 12 to 13 and a zero byte is put in after the chunk's end-of-track event
    // to match it. A reader that went on from the end-of-track event would look for the third
    // track one byte too early.
    badLength[second + 7] = static_cast<std::uint8_t>(badLength[second + 7] + 1);
    badLength.insert(badLength.begin() + static_cast<long>(second + notes.size()), 0x00);
    // The sizes of both RIFF chunks are left at zero, and the score is expected all the same.
    Bytes riff;
    AppendText(riff, "RIFF");
    Append(riff, {0, 0, 0, 0});
    AppendText(riff, "RMIDdata");
    Append(riff, {0, 0, 0, 0});
    const Bytes riffBody = JoinParts({FileHeader(0, 1, 96), notes});
    riff.insert(riff.end(), riffBody.begin(), riffBody.end());

    struct Case
    {
        const char* name;
        const char* file;
        Bytes bytes;
        bool opens;
        const char* message; // a message box or hint that must appear, or ""
        // In format 1 the first track makes no staff, so files of two note tracks give one staff
        // and the file of three gives two. Refused files have 0 here, which is not read.
        int staves;
    };
    // A damaged file that still has music opens with a message; one with nothing to import is
    // refused. The SMPTE case has E7, or -25, frames a second and 40 ticks a frame, so a tick
    // there is a millisecond and not a part of a quarter. The single track of format 1 is refused
    // because it is the signature track.
    const Case cases[] = {
        {"truncated track", "t.mid", truncated, true, "Invalid MIDI file", 1},
        {"length past the file", "l.mid", pastFile, true, "Invalid MIDI file", 1},
        {"huge delta time", "h.mid", hugeDelta, true, "the music after measure 32000", 1},
        {"no tracks, format 1", "0.mid", FileHeader(1, 0, 96), false, "Invalid MIDI file", 0},
        {"no tracks, format 0", "00.mid", FileHeader(0, 0, 96), false, "Invalid MIDI file", 0},
        {"sysex past the track", "s.mid", sysexPast, true, "Invalid MIDI file", 1},
        {"meta past the track", "m.mid", metaPast, true, "Invalid MIDI file", 1},
        {"no note-offs", "n.mid", noOffs, true, "", 1},
        {"65535 tracks announced", "k.mid", manyTracks, true, "Invalid MIDI file", 1},
        {"track longer than its events", "b.mid", badLength, true, "", 2},
        {"SMPTE division", "e.mid", JoinParts({FileHeader(0, 1, 0xE728), notes}), true, "", 1},
        {"RIFF preamble", "r.rmi", riff, true, "", 1},
        {"zero division", "z.mid", JoinParts({FileHeader(0, 1, 0), notes}), false, "Invalid MIDI file", 0},
        {"format 2", "f.mid", JoinParts({FileHeader(2, 1, 96), notes}), false, " Format 2 files are not supported", 0},
        {"one track of format 1", "o.mid", JoinParts({FileHeader(1, 1, 96), notes}), false, "No data", 0},
        {"not a MIDI file", "x.MID", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'N', 'I', 'F', 'F', 0, 0}, false,
         "Invalid MIDI data", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessageBoxTexts();
        const int before = CountDocuments();
        ScoreView* view = Import(c.bytes, c.file);
        const std::vector<std::string> boxes = RecentMessageBoxTexts();
        // A message may come as a box or as a hint, and either will do for an expected one. Where
        // none is expected, only the boxes are checked.
        std::vector<std::string> shown = boxes;
        if (LastHintText())
            shown.push_back(LastHintText());
        if (*c.message)
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                    [&](const std::string& text) { return text.find(c.message) != std::string::npos; }));
        else
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        if (!c.opens) {
            EXPECT_EQ(view, nullptr);
            // A refused file has to free the document that the import may have begun, so the count
            // must be as before.
            EXPECT_EQ(CountDocuments(), before);
            continue;
        }
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->document->staffCount, c.staves);
        EXPECT_FALSE(Onsets(view->document, 1).empty());
        CloseViewWindow(view);
        // TearDown must not close this view a second time if a later case ends the test early.
        view_ = nullptr;
        EXPECT_EQ(CountDocuments(), before);
    }
}

TEST_F(MidiImportTest, CancelInTheProgressDialogClosesTheNewScore)
{
    const Bytes file = JoinParts({FileHeader(0, 1, 96), TrackBuilder().Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0}).Chunk()});
    gPlayer.settings.recordMode = 1;
    const int before = CountDocuments();
    // The progress dialog is up when the import starts; its Cancel, confirmed,
    // is waiting for the import's first look at the messages.
    ASSERT_EQ(OpenProgressDialog(nullptr, 0, 1, "before"), 0);
    ASSERT_NE(gProgressDialog, nullptr);
    // Posted and not sent, so the command stays in the queue until the import looks at its
    // messages. Sent, it would run here, before there is an import to cancel.
    win::PostMessage(gProgressDialog, win::WM_COMMAND, win::IDCANCEL, 0);
    // Answers the question whether to cancel in advance, as nobody is there to press Yes. It is
    // reset after the import so that later boxes are not answered the same way.
    SetMessageBoxAnswer(win::IDYES);
    EXPECT_EQ(Import(file), nullptr);
    SetMessageBoxAnswer(0);
    view_ = nullptr;
    EXPECT_STREQ(LastStatusText(0), "Import Cancelled");
    // The import has to put the record mode back on the cancelled path as well; the value set
    // above is 1 so that a mode left at 0 would show.
    EXPECT_EQ(gPlayer.settings.recordMode, 1);
    EXPECT_EQ(CountDocuments(), before);
    // A cancelled import takes its dialog down and clears the cancel flag. Were the flag left set,
    // the next import would end as cancelled at its first look.
    EXPECT_EQ(gProgressDialog, nullptr);
    EXPECT_EQ(gProgressCancelled, 0);
}

TEST_F(MidiImportTest, TheScoreEndsAtItsLastNoteOnNumberedPagesAtWholeStaffSpaces)
{
    // Notes in measures 1 and 6 of 4/4; the new document has many more.
    TrackBuilder t;
    // The second note's delta counts from tick 96, so 5 * 384 - 96 places it at tick 1920, the
    // start of measure 6.
    t.Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0}).Event(5 * 384 - 96, {0x90, 62, 90}).Event(96, {0x80, 62, 0});
    const DocumentSettings defaults = gDefaultDocumentSettings;
    // Puts the default 80 units above a multiple of 128, so that it is never a whole staff space
    // already.
    gDefaultDocumentSettings.staffSpacing = static_cast<std::uint16_t>(defaults.staffSpacing / 128 * 128 + 80);
    // Rounds to the nearest multiple of 128: 80 + 64 is 144, which carries into the next one, so
    // the expected spacing is above the default and not below it.
    const int rounded = (gDefaultDocumentSettings.staffSpacing + 64) & ~127;
    ScoreView* view = Import(JoinParts({FileHeader(0, 1, 96), t.Chunk()}));
    // Restored before the first assertion, because a failing ASSERT returns at once and would
    // leave the changed default to other tests.
    gDefaultDocumentSettings = defaults;
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    // The score ends with the measure of its last note, even on its first
    // page; the barline at the start of the column after it ends it.
    const int end = 6;
    EXPECT_EQ(document->measureCount, end);
    ASSERT_NE(ColumnAt(document, end + 1), nullptr);
    // The barline's type is in the low four bits; the high bits are masked off because they are
    // not part of this check.
    EXPECT_EQ(ColumnAt(document, end + 1)->barlineByte & 0x0F, 3) << "a final barline";
    EXPECT_EQ(ColumnAt(document, end)->barlineByte & 0x0F, 0) << "none before the last measure";
    EXPECT_EQ(document->settings.staffSpacing, rounded);
    int number = 1;
    // Runs on across pages. Each system has to start at the measure after the last one of the
    // system before, so a gap, a repeat or a wrong order shows at the system where it happens.
    int nextMeasure = 1;
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page), ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(page->pageNumber, number);
        EXPECT_EQ(page->pageIndex, number - 1);
        // The systems of a page are linked in one chain, and the walk stops at the first object of
        // another type.
        for (ScoreObject* o = page->firstSystem; o && o->typeId == ObjectType::System; o = o->next) {
            auto* system = static_cast<ScoreSystem*>(o);
            EXPECT_EQ(system->firstMeasure, nextMeasure);
            ASSERT_NE(system->staffFlags, nullptr);
            // Bit 0x40 of a staff's flags hides its name on that system. It has to be clear on the
            // system that starts with measure 1 and set on all later ones.
            EXPECT_EQ((system->staffFlags[1] & 0x40) != 0, nextMeasure > 1) << "names on the first system only";
            nextMeasure = system->lastMeasure + 1;
        }
    }
    EXPECT_EQ(nextMeasure, end + 1) << "the systems hold every measure once";
    EXPECT_EQ(Onsets(document, 1), (std::vector<NoteAt>{{1, 0}, {6, 0}}));
}

TEST_F(MidiImportTest, ANewStaffSizeScalesTheMasterMarginsToTheSamePaper)
{
    // Fourteen tracks: thirteen staves take staff size code 5.
    const Bytes notes = TrackBuilder().Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0}).Chunk();
    Bytes file = FileHeader(1, 14, 96);
    // The first of the fourteen tracks is the signature track, which is why thirteen staves are
    // expected.
    for (int i = 0; i < 14; ++i)
        file.insert(file.end(), notes.begin(), notes.end());
    // A plain score of the same thirteen staves, at the default staff size, gives the scale and
    // margins to measure the imported score against.
    DocumentSettings settings = gDefaultDocumentSettings;
    settings.staffCount = 13;
    settings.measureCount = 1;
    settings.measuresPerSystem = 1;
    settings.systemsPerPage = 1;
    ScoreView* plain = NewScoreView(settings, "plain");
    ASSERT_NE(plain, nullptr);
    LayOutNewScorePages(plain); // a new score's master frames
    // The scale and the frames are copied out, since closing the view ends the score that holds
    // them.
    const double before = plain->document->staffScale;
    const win::RECT left = plain->document->leftMasterPage.margin.rect;
    const win::RECT right = plain->document->rightMasterPage.margin.rect;
    CloseViewWindow(plain);
    // The test says something only if the default size differs from the one the import picks.
    ASSERT_NE(settings.staffSizeCode, 5);

    // New scores start without format option bit 0; the import sets it.
    const std::uint16_t defaultFlags = gDefaultDocumentSettings.layoutFlags;
    // Clearing the bit in the defaults makes sure that a set bit in the imported score comes from
    // the import. The defaults are put back right after it.
    gDefaultDocumentSettings.layoutFlags &= static_cast<std::uint16_t>(~1u);
    ScoreView* imported = Import(file);
    gDefaultDocumentSettings.layoutFlags = defaultFlags;
    ASSERT_NE(imported, nullptr);
    ScoreDocument* document = view_->document;
    EXPECT_EQ(document->settings.staffSizeCode, 5);
    const double ratio = document->staffScale / before;
    ASSERT_NE(ratio, 1.0);
    // Truncates toward zero as a cast does, so the comparison is exact to the unit. Rounding here
    // instead could differ by one on any side.
    auto scaled = [ratio](const win::RECT& r) {
        return std::vector<long>{static_cast<long>(r.left * ratio), static_cast<long>(r.top * ratio),
                                 static_cast<long>(r.right * ratio), static_cast<long>(r.bottom * ratio)};
    };
    auto sides = [](const win::RECT& r) { return std::vector<long>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_EQ(sides(document->leftMasterPage.margin.rect), scaled(left));
    EXPECT_EQ(sides(document->rightMasterPage.margin.rect), scaled(right));
    // The first page is a right or a left page depending on the setting, and its frame has to be
    // that of the matching master page.
    const ScorePage& master = document->settings.rightPageFirst ? document->rightMasterPage : document->leftMasterPage;
    EXPECT_EQ(sides(document->firstPage.margin.rect), sides(master.margin.rect)) << "the pages take the masters' frames";
    EXPECT_EQ(document->settings.layoutFlags & 1, 1) << "an imported score sets format option bit 0";
    EXPECT_EQ(document->settings.orientation, 1);
}

TEST_F(MidiImportTest, ExtensionsChooseTheImporterWithoutRegardToCase)
{
    const Bytes file = JoinParts({FileHeader(0, 1, 96), TrackBuilder().Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0}).Chunk()});
    // A MIDI file named ".nif" or ".xml" goes to the NIFF or the MusicXML
    // import, which refuses it.
    const std::pair<const char*, const char*> refused[] = {
        {"a.NiF", "Required record type (RIFX) not found in NIFF file."},
        {"b.xMl", "File is not a standard format Music XML file."}};
    // Both names mix upper and lower case. The message shows which importer took the file, since
    // both return a null view.
    for (const auto& [name, message] : refused) {
        SCOPED_TRACE(name);
        ClearMessageBoxTexts();
        EXPECT_EQ(Import(file, name), nullptr);
        // No box at all gives an empty text, so that the check below fails with a message instead
        // of reading a null pointer.
        const std::string last = LastMessageBoxText() ? LastMessageBoxText() : "";
        EXPECT_NE(last.find(message), std::string::npos) << last;
    }
    // The bytes are a bare MIDI file in both cases, so ".rmi" does not demand a RIFF wrapper.
    for (const char* name : {"c.MiD", "d.Rmi"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(Import(file, name), nullptr);
        EXPECT_EQ(view_->document->staffCount, 1);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// Notes as (start in ms from the first note's, length in ms, key).
using HeardNote = std::tuple<long, long, int>;

// Sorts by start, then length, then key, and moves the first note to time 0. Two lists made this
// way can be compared index by index, whatever order their notes came in and whatever silence
// preceded them. An empty list stays empty.
std::vector<HeardNote> FromFirst(std::vector<HeardNote> notes)
{
    std::sort(notes.begin(), notes.end());
    const long first = notes.empty() ? 0 : std::get<0>(notes.front());
    for (HeardNote& n : notes)
        std::get<0>(n) -= first;
    return notes;
}

// The notes of a Standard MIDI File as python3-mido reads them.
std::vector<HeardNote> NotesReadByMido(const std::string& path)
{
    // The exit status is not checked here. If the script fails there are no notes, and
    // ExpectPlayedAsMidoReadsIt refuses an empty list.
    const CommandResult read = RunCommand(Python("mido_notes.py") + " " + Quote(path));
    std::vector<HeardNote> notes;
    std::istringstream in(read.out);
    long start = 0, length = 0;
    int channel = 0, key = 0;
    // The channel is read only to get past it. NotesPlayed does not keep channels apart either, so
    // both sides pair up by key and time.
    while (in >> start >> length >> channel >> key)
        notes.push_back({start, length, key});
    return FromFirst(notes);
}

// The notes the imported score plays, from the note-ons and note-offs
// vlplay sends for the file.
std::vector<HeardNote> NotesPlayed(const std::string& path)
{
    const std::string vlplay = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    const CommandResult played = RunCommand(Quote(vlplay) + " " + Quote(path) + " --events");
    // For each key, the start times of the strikes not yet ended, oldest first. Channels share a
    // key's list.
    std::map<int, std::vector<long>> sounding;
    std::vector<HeardNote> notes;
    std::istringstream in(played.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long ms = 0;
        std::string port;
        unsigned status = 0, key = 0, velocity = 0;
        // Lines of another form, such as messages for the user, are passed over and do not end the
        // reading.
        if (!(fields >> ms >> port >> std::hex >> status >> key >> velocity))
            continue;
        // The low four bits of the status are the channel, which plays no part in the pairing.
        const unsigned kind = status & 0xF0;
        const int k = static_cast<int>(key);
        if (kind == 0x90 && velocity > 0) {
            sounding[k].push_back(ms);
        } else if ((kind == 0x80 || kind == 0x90) && !sounding[k].empty()) {
            // A release ends the oldest strike of its key still sounding. Strikes at 0 and 100
            // with releases at 50 and 150 give two notes of 50 ms each. A release with no open
            // strike is ignored, and a strike that is never released gives no note, which the
            // count of notes then shows.
            notes.push_back({sounding[k].front(), ms - sounding[k].front(), k});
            sounding[k].erase(sounding[k].begin());
        }
    }
    return FromFirst(notes);
}

// Every note sounds when and as long as mido reads it, to the millisecond
// or two that rounding takes.
void ExpectPlayedAsMidoReadsIt(const std::string& path)
{
    const std::vector<HeardNote> read = NotesReadByMido(path);
    const std::vector<HeardNote> played = NotesPlayed(path);
    ASSERT_FALSE(read.empty());
    // Has to hold before the loop, which uses one index for both lists. A failing ASSERT leaves
    // only this function; the calling test goes on with its next case.
    ASSERT_EQ(played.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::get<2>(played[i]), std::get<2>(read[i]));
        // Starts and lengths may differ by two milliseconds, but the key has to match exactly.
        EXPECT_NEAR(std::get<0>(played[i]), std::get<0>(read[i]), 2);
        EXPECT_NEAR(std::get<1>(played[i]), std::get<1>(read[i]), 2);
    }
}

TEST_F(MidiImportTest, HeldNotesSoundAsLongAsMidoReadsThem)
{
    // 96 ticks a quarter, 4/4 at 120: a measure is 384 ticks, two seconds.
    struct Case
    {
        const char* name;
        int start;           // ticks
        int length;          // ticks
        std::vector<int> keys;
    };
    // The last case starts at 96 and lasts 720 ticks, to 816, so it crosses the barlines at 384
    // and 768. Its end in the middle of a beat makes the last tied note shorter than a quarter.
    const Case cases[] = {
        {"eight beats", 0, 8 * 96, {60}},
        {"five measures", 0, 5 * 384, {60}},
        {"a hundred measures", 0, 100 * 384, {60}},
        {"six beats from beat three", 192, 6 * 96, {62}},
        {"a chord over two barlines", 96, 7 * 96 + 48, {60, 64, 67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackBuilder t;
        // Only the first key waits for the start; the others follow with a delta of 0 and so sound
        // together with it. The release loop does the same with the length.
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            t.Event(i == 0 ? c.start : 0, {0x90, c.keys[i], 90});
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            t.Event(i == 0 ? c.length : 0, {0x80, c.keys[i], 0});
        // A note struck just as the held one ends. A tie chain that came out too long or too short
        // would be heard against it.
        t.Event(0, {0x90, 72, 90}).Event(96, {0x80, 72, 0});
        const std::string path = folder_.File("held.mid");
        // The empty first track stands in the signature track's place, so the notes are in a track
        // that becomes a staff.
        WriteFile(path, JoinParts({FileHeader(1, 2, 96), TrackBuilder().Chunk(), t.Chunk()}));
        ExpectPlayedAsMidoReadsIt(path);
    }
}

// Small files that ended early or kept what they did not hold: every note
// plays as mido reads it, and the score ends with the measure of its last
// note.
// A delta time damaged into a large number leaves a long silence in every
// track: the events after it come that many whole measures earlier, so that
// one empty measure is left, and the end message counts the measures cut.
TEST_F(MidiImportTest, LongSilencesOfEveryTrackAreCutToOneMeasure)
{
    // 96 ticks a quarter: a 4/4 measure is 384 ticks, a 3/4 one 288.
    const auto note = [](TrackBuilder& t, std::uint32_t delta, int key) {
        // The delta counts from the end of the note before, and each note is a quarter long. A
        // silence up to tick 100 * 384 is therefore written as 100 * 384 - 96.
        t.Event(delta, {0x90, key, 90}).Event(96, {0x80, key, 0});
    };
    struct Case
    {
        const char* name;
        int format;
        std::function<void(TrackBuilder& signatures, TrackBuilder& first, TrackBuilder& second)> write;
        int measures;
        long cut; // the measures the message counts, 0 for no message
        std::vector<NoteAt> onsets; // of staff 1
    };
    // The silences of 16 and 17 measures are the two sides of the limit: 16 stay whole, 17 lose
    // 16. In the first case the second note stands in measure 101; of the 99 whole measures before
    // it 98 go, which leaves it in measure 3. A whole number of measures is cut, so a note keeps
    // its place within the measure.
    const Case cases[] = {
        {"a silence of 99 measures and three beats", 1,
         [&](TrackBuilder&, TrackBuilder& t, TrackBuilder&) { note(t, 0, 60); note(t, 100 * 384 - 96, 62); },
         3, 98, {{1, 0}, {3, 0}}},
        {"a silence of sixteen measures stays", 1,
         [&](TrackBuilder&, TrackBuilder& t, TrackBuilder&) { note(t, 0, 60); note(t, 16 * 384, 62); },
         17, 0, {{1, 0}, {17, 1024}}},
        {"one of seventeen measures keeps one", 1,
         [&](TrackBuilder&, TrackBuilder& t, TrackBuilder&) { note(t, 0, 60); note(t, 17 * 384, 62); },
         2, 16, {{1, 0}, {2, 1024}}},
        {"another track plays through the silence", 1,
         [&](TrackBuilder&, TrackBuilder& t, TrackBuilder& other) {
             note(t, 0, 60);
             note(t, 20 * 384 - 96, 62);
             // A quarter followed by 288 ticks of rest comes round every 384 ticks, so this track
             // has a note on the first beat of each measure from 1 to 21 and no silence is common
             // to both tracks.
             for (int m = 0; m < 21; ++m)
                 note(other, m ? 288 : 0, 48);
         },
         21, 0, {{1, 0}, {21, 0}}},
        {"a note held through the silence of the others", 1,
         [&](TrackBuilder&, TrackBuilder& t, TrackBuilder& other) {
             note(t, 0, 60);
             note(t, 40 * 384 - 96, 62);
             // The other track has no events at all between its two, yet its note sounds, so the
             // stretch is not silent.
             other.Event(0, {0x90, 48, 90}).Event(40 * 384, {0x80, 48, 0});
         },
         41, 0, {{1, 0}, {41, 0}}},
        {"an end of track far after the music", 1,
         [&](TrackBuilder&, TrackBuilder& t, TrackBuilder&) {
             note(t, 0, 60);
             // Chunk adds its own end-of-track event after this one. The far delta leads to no
             // note, so the score must neither grow nor report a cut.
             t.Meta(0x0FFFFFF0, 0x2F, {});
         },
         1, 0, {{1, 0}}},
        {"whole measures of the metre in force", 1,
         [&](TrackBuilder& signatures, TrackBuilder& t, TrackBuilder&) {
             // The metre is in the signature track. The second note is 96 + 40 * 288 ticks in,
             // measure 41 of 3/4, and 39 whole measures of 288 go. Counting in measures of 384
             // would give another number and another beat.
             signatures.Meta(0, 0x58, {3, 2, 24, 8});
             note(t, 0, 60);
             note(t, 40 * 288, 62);
         },
         2, 39, {{1, 0}, {2, 1024}}},
        {"the one track of a format-0 file", 0,
         [&](TrackBuilder&, TrackBuilder& t, TrackBuilder&) { note(t, 0, 60); note(t, 100 * 384 - 96, 62); },
         3, 98, {{1, 0}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackBuilder signatures, first, second;
        c.write(signatures, first, second);
        // In format 0 only the first track is written. In format 1 the second track is left out
        // when the case wrote nothing to it, so that it does not make an empty staff.
        const Bytes file = c.format == 0 ? JoinParts({FileHeader(0, 1, 96), first.Chunk()})
                           : second.body.empty()
                               ? JoinParts({FileHeader(1, 2, 96), signatures.Chunk(), first.Chunk()})
                               : JoinParts({FileHeader(1, 3, 96), signatures.Chunk(), first.Chunk(), second.Chunk()});
        ClearMessageBoxTexts();
        ScoreView* view = Import(file, "silence.mid");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->document->measureCount, c.measures);
        EXPECT_EQ(Onsets(view->document, 1), c.onsets);
        const std::vector<std::string> boxes = RecentMessageBoxTexts();
        if (c.cut) {
            // One box for the whole import and not one for each cut or track.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("\nempty measures cut where a delta time skipped ahead: " + std::to_string(c.cut)),
                      std::string::npos)
                << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
        CloseViewWindow(view);
        view_ = nullptr;
    }
}

TEST_F(MidiImportTest, SmallFilesPlayAsMidoReadsThemAndEndWithTheirMusic)
{
    // 96 ticks a quarter, 4/4 at 120: a measure is 384 ticks.
    struct Case
    {
        const char* name;
        int format;
        std::function<void(TrackBuilder&)> notes;
        int measures; // 0: not checked
    };
    // The tied chord starts at 144 + 24 = 168 and lasts 48 ticks, across the 2/4 barline at 192.
    // The held bass runs to 96 + 7 * 96 = 768, exactly two measures, which must not open a third.
    // The tune starts half a beat in and ends at 48 + 6 * 96 = 624, inside measure 2.
    const Case cases[] = {
        {"four measures", 1,
         [](TrackBuilder& t)
         {
             for (int m = 0; m < 4; ++m)
                 t.Event(m ? 192 : 0, {0x90, 60 + m, 90}).Event(192, {0x80, 60 + m, 0});
         },
         4},
        {"a tied chord after a sixteenth in 2/4", 0,
         [](TrackBuilder& t)
         {
             t.Meta(0, 0x58, {2, 2, 24, 8});
             t.Event(144, {0x90, 72, 90}).Event(24, {0x80, 72, 0});
             t.Event(0, {0x90, 63, 90}).Event(0, {0x90, 75, 90});
             t.Event(48, {0x80, 63, 0}).Event(0, {0x80, 75, 0});
         },
         0},
        {"a held bass under a held note from the next beat", 1,
         [](TrackBuilder& t)
         {
             t.Event(0, {0x90, 40, 90}).Event(96, {0x90, 64, 90});
             t.Event(7 * 96, {0x80, 64, 0}).Event(0, {0x80, 40, 0});
         },
         2},
        {"a note held under a running tune", 1,
         [](TrackBuilder& t)
         {
             t.Event(0, {0x90, 48, 90});
             for (int i = 0; i < 6; ++i)
                 t.Event(i ? 0 : 48, {0x90, 67 + i, 90}).Event(96, {0x80, 67 + i, 0});
             t.Event(0, {0x80, 48, 0});
         },
         2},
        {"a lyric \"fine\" among notes of another channel", 0,
         [](TrackBuilder& t)
         {
             for (int i = 0; i < 8; ++i)
             {
                 // Both channels strike at the same tick, and the next pair comes 192 ticks later.
                 // In the fourth round the lyric stands between the two strikes, so it belongs to
                 // a tick where two staves have a note.
                 t.Event(i ? 96 : 0, {0x93, 48 + i, 90});
                 if (i == 3)
                     t.Text(0, 0x05, "fine");
                 t.Event(0, {0x90, 72 + i, 80}).Event(96, {0x83, 48 + i, 0});
                 t.Event(0, {0x80, 72 + i, 0});
             }
         },
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrackBuilder t;
        c.notes(t);
        const std::string path = folder_.File("small.mid");
        WriteFile(path, c.format == 0 ? JoinParts({FileHeader(0, 1, 96), t.Chunk()})
                                      : JoinParts({FileHeader(1, 2, 96), TrackBuilder().Chunk(),
                                                   t.Chunk()}));
        // Runs on the file itself before it is opened here, since the player is a program of its
        // own and reads from disk.
        ExpectPlayedAsMidoReadsIt(path);
        ScoreView* view = OpenFileByName(path.c_str());
        ASSERT_NE(view, nullptr);
        if (c.measures)
            EXPECT_EQ(view->document->measureCount, c.measures);
        // The view is kept in a local variable and closed here, so view_ stays null and TearDown
        // has nothing to do.
        CloseViewWindow(view);
    }
}

// A note struck again every fifth of a beat, from a thirtieth of a beat:
// where two strikes of one key meet on the grid they become one note, and
// the end message counts each strike so lost.
TEST_F(MidiImportTest, StrikesTheGridMergesAreCountedInTheEndMessage)
{
    TrackBuilder t;
    // At 480 ticks a quarter 16 ticks are a thirtieth of a beat, and 16 + 80 = 96 are a fifth. The
    // forty strikes fill eight beats, and the same pattern of places comes back on each beat.
    for (int i = 0; i < 40; ++i)
        t.Event(16, {0x90, 67, 90}).Event(80, {0x80, 67, 0});
    const std::string path = folder_.File("fifths.mid");
    WriteFile(path, JoinParts({FileHeader(1, 2, 480), TrackBuilder().Chunk(), t.Chunk()}));
    // The expected number is measured and not written down: what mido reads in the file less what
    // the player sounds. The test therefore does not depend on which strikes the grid merges, only
    // on their being counted right.
    const long lost = static_cast<long>(NotesReadByMido(path).size() - NotesPlayed(path).size());
    // If nothing were lost there would be no message to look for. The check also stops a negative
    // number, which would mean that more notes were played than the file has.
    ASSERT_GT(lost, 0);
    ClearMessageBoxTexts();
    ScoreView* view = OpenFileByName(path.c_str());
    ASSERT_NE(view, nullptr);
    bool counted = false;
    for (const std::string& message : RecentMessageBoxTexts())
        counted = counted || message.find("notes struck again too soon for the grid, merged with the note before: " +
                                          std::to_string(lost)) != std::string::npos;
    EXPECT_TRUE(counted) << lost;
    CloseViewWindow(view);
}

TEST_F(MidiImportTest, TempoAndPedalMarksAreTheMusicFontsGlyphs)
{
    TrackBuilder master;
    // Two tempos within the first measure, at beats 1 and 3, so one cell holds both marks.
    master.Meta(0, 0x51, {0x07, 0xA1, 0x20}).Meta(192, 0x51, {0x09, 0x27, 0xC0});
    TrackBuilder t;
    // Controller 64 is the sustain pedal: 127 presses it at the start and 0 lifts it at tick 192,
    // still in measure 1.
    t.Event(0, {0xB0, 64, 127}).Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0});
    t.Event(0, {0x90, 62, 90}).Event(96, {0x80, 62, 0}).Event(0, {0xB0, 64, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(1, 2, 96), master.Chunk(), t.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    std::vector<int> tempoGlyphs;
    std::vector<int> pedalGlyphs;
    for (ScoreObject* o = StaffMeasureAt(document, 1, 1)->FirstAttached(); o; o = o->next) {
        if (o->typeId != ObjectType::TempoMark && o->typeId != ObjectType::PedalMark)
            continue;
        auto* mark = static_cast<TextBearingObject*>(o);
        // Names the glyph in a failure, since the checks below run for marks of both kinds.
        SCOPED_TRACE(mark->glyph);
        // The glyph is a code of the music font, not a letter of a text font.
        EXPECT_TRUE(mark->flags & TextBearingObject::kWinFont);
        EXPECT_EQ(mark->fontSlot, MusicFontSlotOf(document));
        (o->typeId == ObjectType::TempoMark ? tempoGlyphs : pedalGlyphs).push_back(mark->glyph);
    }
    EXPECT_EQ(tempoGlyphs, (std::vector<int>{TempoUnitGlyph(1), TempoUnitGlyph(1)}));
    // The order in which the marks hang on the measure is not part of the check. After sorting,
    // the expected list has to be in rising order of glyph code.
    std::sort(pedalGlyphs.begin(), pedalGlyphs.end());
    EXPECT_EQ(pedalGlyphs, (std::vector<int>{PedalMarkObject::kStarGlyph, PedalMarkObject::kDownGlyph}));
}

TEST_F(MidiImportTest, ClefsAndKeysFitTheMusic)
{
    struct Case
    {
        const char* name;
        std::vector<int> keys;
        Bytes master;
        int clef;
        int key;
    };
    // A chunk with only its end of track, so the file gives no key.
    const Bytes noKey = TrackBuilder().Chunk();
    const Bytes dMajor = TrackBuilder().Meta(0, 0x59, {2, 0}).Chunk();
    // In D major the first four notes, which fill measure 1, include F sharp (66) and C sharp
    // (73). Both sharps of the signature are thus put to use in the measure that is examined.
    const Case cases[] = {
        {"a bass line", {36, 38, 45, 36}, noKey, ClefCode::Bass, 7},
        {"a tune in the treble", {60, 64, 67, 72}, noKey, ClefCode::Treble, 7},
        {"D major in the master track", {62, 66, 69, 73, 74}, dMajor, ClefCode::Treble, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackBuilder t;
        for (int key : c.keys)
            t.Event(0, {0x90, key, 90}).Event(96, {0x80, key, 0});
        const std::string path = folder_.File("clef.mid");
        WriteFile(path, JoinParts({FileHeader(1, 2, 96), c.master, t.Chunk()}));
        ExpectPlayedAsMidoReadsIt(path);
        // Imported a second time because the check above only plays the file in another program
        // and leaves no score here to look at.
        ASSERT_NE(Import(JoinParts({FileHeader(1, 2, 96), c.master, t.Chunk()})), nullptr);
        StaffMeasure* cell = StaffMeasureAt(view_->document, 1, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Clef(), c.clef);
        EXPECT_EQ(cell->Key(), c.key);
        // The key signature carries the sharps: no note needs one of its own.
        for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
            if (o->typeId == ObjectType::Note)
                EXPECT_EQ(static_cast<NoteObject*>(o)->accidentalCode, 0);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(MidiImportTest, TheSettingsCountTheScoresStavesAndMeasures)
{
    // Format 0, channels 1 and 2: sixteen staves made, fourteen removed.
    TrackBuilder two;
    // Each step strikes a key on channel 1 and the key two octaves below on channel 2, so both
    // staves have notes throughout.
    for (int key : {60, 62, 64, 65})
        two.Event(0, {0x90, key, 90}).Event(0, {0x91, key - 24, 90}).Event(96, {0x80, key, 0}).Event(0, {0x81, key - 24, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(0, 1, 96), two.Chunk()})), nullptr);
    EXPECT_EQ(view_->document->staffCount, 2);
    EXPECT_EQ(view_->document->settings.staffCount, 2);
    // The settings hold counts of their own beside the document's. Both have to follow when staves
    // are removed and the score is cut to its music.
    EXPECT_EQ(view_->document->settings.measureCount, view_->document->measureCount);
    CloseViewWindow(view_);
    view_ = nullptr;

    // 2,100 measures of one note each: all of them, and nothing to tell.
    TrackBuilder many;
    // Each note is a quarter and the next comes 288 ticks after its end, so there is one at the
    // start of each measure and never a silence long enough to be cut.
    for (int m = 0; m < 2100; ++m)
        many.Event(m == 0 ? 0 : 288, {0x90, 60 + m % 12, 90}).Event(96, {0x80, 60 + m % 12, 0});
    ClearMessageBoxTexts();
    ASSERT_NE(Import(JoinParts({FileHeader(1, 2, 96), TrackBuilder().Chunk(), many.Chunk()})), nullptr);
    EXPECT_TRUE(RecentMessageBoxTexts().empty());
    ScoreDocument* document = view_->document;
    EXPECT_EQ(document->measureCount, 2100);
    EXPECT_EQ(document->settings.measureCount, 2100);
    const std::vector<NoteAt> onsets = Onsets(document, 1);
    ASSERT_EQ(onsets.size(), 2100u);
    // The last note's place shows that no measure was dropped or added on the way; the count alone
    // would not.
    EXPECT_EQ(onsets.back(), (NoteAt{2100, 0}));
}

TEST_F(MidiImportTest, LyricsAreSyllablesUnderTheirNotesNotMarks)
{
    // "la fine day", twice; a lyric "fine" is a sung word, not the Fine.
    TrackBuilder t;
    // Each word is written at the same tick as its note and ahead of it in the track. Six half
    // notes fill three measures, so the walk below has to cross barlines.
    for (int round = 0; round < 2; ++round)
        for (const auto& [key, word] : {std::pair{60, "la"}, std::pair{62, "fine"}, std::pair{64, "day"}})
            t.Text(0, 0x05, word).Event(0, {0x90, key, 90}).Event(192, {0x80, key, 0});
    const Bytes file = JoinParts({FileHeader(1, 2, 96), TrackBuilder().Chunk(), t.Chunk()});
    const std::string path = folder_.File("sung.mid");
    WriteFile(path, file);
    ExpectPlayedAsMidoReadsIt(path);
    ASSERT_NE(Import(file), nullptr);
    ScoreDocument* document = view_->document;
    std::vector<std::string> sung;
    for (int m = 1; m <= document->measureCount; ++m) {
        StaffMeasure* cell = StaffMeasureAt(document, 1, m);
        // The words must not also appear as plain text on the measure, where "fine" could be read
        // as a jump mark.
        for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
            EXPECT_NE(o->typeId, ObjectType::TextLine) << "measure " << m;
        for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
            if (o->typeId == ObjectType::Note)
                if (ScoreObject* lyric = FindAttachedObject(o, ObjectType::Lyric, 1))
                    sung.push_back(static_cast<LyricObject*>(lyric)->text);
    }
    EXPECT_EQ(sung, (std::vector<std::string>{"la", "fine", "day", "la", "fine", "day"}));
    // Fills gRepeatMarks from the score. A Fine found there would end the playing early on a
    // repeat.
    AnalyzeRepeatsAndJumps(document);
    EXPECT_EQ(gRepeatMarks.fine, 0);
}

TEST_F(MidiImportTest, TheFirstSystemMakesRoomForTheStaffNames)
{
    TrackBuilder right;
    right.Text(0, 0x03, "Right").Event(0, {0x90, 72, 90}).Event(96, {0x80, 72, 0});
    TrackBuilder left;
    left.Text(0, 0x03, "Left").Event(0, {0x90, 48, 90}).Event(96, {0x80, 48, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(1, 3, 96), TrackBuilder().Chunk(), right.Chunk(), left.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    ScoreSystem* first = document->firstPage.firstSystem;
    ASSERT_NE(first, nullptr);
    // The names, ending two staff spaces before the staff, start on the
    // paper, past the system's usual start.
    const int paper = PageLeftX(&document->firstPage, view_);
    for (int s = 1; s <= 2; ++s) {
        SCOPED_TRACE(s);
        const StaffLabelObject& name = document->StaffAt(s)->nameLabel;
        // The offset is from the staff's left edge, and negative is to the left. The name ends 256
        // units, two staff spaces, before the staff, and its start must lie more than 288 units
        // beyond that.
        EXPECT_LT(name.anchor.dx, -256 - 3 * 96);
        // The system's start plus the label's offset is the label's place on the page, so this
        // holds when the name is not cut off by the paper's edge.
        EXPECT_GE(first->x + name.anchor.dx, paper);
        EXPECT_GT(first->x, PageLeftLimit(&document->firstPage, view_));
    }
}

TEST_F(MidiImportTest, DataBytesOfEightBitsAreCountedInTheEndMessage)
{
    TrackBuilder t;
    // Three data bytes have their top bit set: the velocity 0xD0 and the key 0xBE in its note-on
    // and its note-off. Without that bit 0xBE is 0x3E, key 62, in both events, so the release
    // still meets its strike.
    t.Event(0, {0x90, 60, 0xD0}).Event(96, {0x80, 60, 0}).Event(0, {0x90, 0xBE, 90}).Event(96, {0x80, 0xBE, 0});
    ClearMessageBoxTexts();
    ASSERT_NE(Import(JoinParts({FileHeader(0, 1, 96), t.Chunk()})), nullptr);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    // One box with the total, not one for each byte.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("data bytes of 128 or more, read as their low seven bits: 3"), std::string::npos) << boxes[0];
}

} // namespace

// A first start posts File Exit behind the File Open: the import's message
// box ran the queue, and the exit freed the score the import was filling.
// Every file that shows a message on import gives, on a first start, the
// score and exit code of a later start, and the sanitizers find nothing.
TEST(ImportOnAFirstStart, AFileWithAMessageEndsAsOnALaterStart)
{
    TempFolder folder;
    const Bytes notes = TrackBuilder().Event(0, {0x90, 60, 90}).Event(96, {0x80, 60, 0}).Chunk();
    Bytes truncatedMidi = JoinParts({FileHeader(1, 2, 96), notes, notes});
    // As the track ends with a four-byte end of track, six bytes reach back into the note-off
    // before it.
    truncatedMidi.resize(truncatedMidi.size() - 6);
    WriteFile(folder.File("cut.mid"), truncatedMidi);
    TrackBuilder wide;
    // Two velocities above 127 and nothing else out of range, which gives the count of 2 in the
    // expected message.
    wide.Event(0, {0x90, 60, 0xD0}).Event(96, {0x80, 60, 0}).Event(0, {0x90, 62, 0xC0}).Event(96, {0x80, 62, 0});
    WriteFile(folder.File("wide.mid"), JoinParts({FileHeader(0, 1, 96), wide.Chunk()}));
    WriteFile(folder.File("f2.mid"), JoinParts({FileHeader(2, 1, 96), notes}));
    const std::string xml = ReadText(std::string(MUSICXML_SUITE_DIR) + "/01a-Pitches-Pitches.xml");
    const std::size_t lastMeasure = xml.rfind("<measure ");
    ASSERT_NE(lastMeasure, std::string::npos);
    // Sixty characters on from the last measure's opening tag, so the text breaks off inside that
    // measure and none of the closing tags are there.
    const std::string cutXml = xml.substr(0, lastMeasure + 60);
    WriteFile(folder.File("cut.xml"), Bytes(cutXml.begin(), cutXml.end()));
    const Bytes niff = ReadFile(std::string(NIFF_FIXTURE_DIR) + "/two-parts.nif");
    // Three quarters of the file, with the lowest bit set so that the length is odd. A record is
    // then cut in the middle and not at a word boundary.
    WriteFile(folder.File("cut.nif"), Bytes(niff.begin(), niff.begin() + static_cast<long>((niff.size() * 3 / 4) | 1)));
    struct Case
    {
        const char* name;
        std::string file;
        const char* message; // a part of the message on standard error
        bool opens;
    };
    const Case cases[] = {
        {"MIDI cut inside its last track", "cut.mid", "Invalid MIDI file", true},
        {"MIDI of format 2", "f2.mid", "Format 2 files are not supported", false},
        {"good MIDI with eight-bit data bytes", "wide.mid", "read as their low seven bits: 2", true},
        {"MusicXML cut in its last measure", "cut.xml", "The file ends early", true},
        {"NIFF cut on its second page", "cut.nif", "The NIFF file ends before its last record", true},
    };
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    // Numbers a fresh home folder for each case. The first run there finds no settings and is a
    // first start; the second finds what the first left.
    int account = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = folder.File("start" + std::to_string(++account));
        ASSERT_EQ(RunCommand("mkdir -p " + Quote(home + "/config") + " " + Quote(home + "/run")).status, 0);
        const std::string path = folder.File(c.file);
        const std::string errors = home + "/stderr.txt";
        // The program's standard error goes to a file: the messages and any
        // sanitizer report are read from it.
        const std::string run = "(env -u DISPLAY -u WAYLAND_DISPLAY -u VELMORA_TEST -u VELMORA_REGISTRY_DIR "
                                "-u VELMORA_HEADLESS XDG_CONFIG_HOME=" + Quote(home + "/config") +
                                " XDG_RUNTIME_DIR=" + Quote(home + "/run") + " " + Quote(program) + " " +
                                Quote(path) + " 2>" + Quote(errors) + ")";
        const CommandResult first = RunCommand(run);
        // Read before the next run, because the redirection empties the file each time the program
        // starts.
        const std::string firstErrors = ReadText(errors);
        const CommandResult later = RunCommand(run);
        const std::string laterErrors = ReadText(errors);
        // The two starts are compared with each other first, so a difference shows even where both
        // results might pass for right. The first start's errors are printed with each failure.
        EXPECT_EQ(first.status, later.status) << firstErrors;
        EXPECT_EQ(first.out, later.out) << firstErrors;
        EXPECT_EQ(first.status, c.opens ? 0 : 1) << firstErrors;
        // A line with the path in front is printed exactly when the file gave a score; a refused
        // file must not be described.
        EXPECT_EQ(first.out.find(path + ": ") == 0, c.opens) << first.out;
        for (const std::string* text : {&firstErrors, &laterErrors}) {
            EXPECT_NE(text->find(c.message), std::string::npos) << *text;
            // A memory error would not have to change the output or the exit code, so the
            // sanitizers' own words are looked for. "runtime error" is how the undefined-behaviour
            // one reports.
            EXPECT_EQ(text->find("Sanitizer"), std::string::npos) << *text;
            EXPECT_EQ(text->find("runtime error"), std::string::npos) << *text;
            EXPECT_EQ(text->find("[Fmt"), std::string::npos) << *text;
        }
    }
}

TEST(FormatImportedPages, FitsEveryPagesMeasuresToTheFirstNoteOfTheMaskedVoices)
{
    DocumentSettings settings = DocumentSettings::NewBlock();
    settings.staffCount = 1;
    settings.measureCount = 12;
    // Three measures a system and two systems a page put measures 1 to 6 on page 1 and 7 to 12 on
    // page 2, so the cases fall on both pages.
    settings.measuresPerSystem = 3;
    settings.systemsPerPage = 2;
    ScoreView* view = NewScoreView(settings, "fit");
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    // Makes the second page. The assertions after it matter, since the cases in measures 8 and 11
    // have to lie on that page.
    PaginateToEnd(document, view);
    ScorePage* second = NextPage(&document->firstPage);
    ASSERT_NE(second, nullptr);
    ASSERT_GE(second->lastMeasure, 11);

    struct Case
    {
        const char* name;
        int measure;
        int voice;
        NoteSpec note;
        int afterMask1; // the column's length after a pass over voice 1
        int afterMask3; // and after one over voices 1 and 2
    };
    // A measure is 4096 ticks long and grows to hold its first note: a whole note at 2048 needs
    // 2048 + 4096 = 6144, a half note at 3072 needs 5120. The grace note is an eighth by its value
    // but takes only 128, so 4064 + 128 = 4192. A note that fits leaves the length alone.
    const Case cases[] = {
        {"a first note past the end, first page", 2, 0, {2048, kWhole}, 6144, 6144},
        {"the same on the last page", 11, 0, {3072, kHalf}, 5120, 5120},
        {"a grace note lasts 128", 8, 0, {4064, kEighth, true}, 4192, 4192},
        {"a voice outside the mask", 5, 1, {3072, kHalf}, 4096, 5120},
        {"a note that fits", 4, 0, {0, kQuarter}, 4096, 4096},
    };
    for (const Case& c : cases)
        ASSERT_NE(AppendNote(document, StaffMeasureAt(document, 1, c.measure), c.voice, c.note), nullptr) << c.name;
    // Bit 0 of the mask is voice index 0. The note in voice index 1 is not looked at, and its
    // measure stays at 4096.
    FormatImportedPages(view, 1);
    EXPECT_STREQ(LastStatusText(0), "  page 2");
    EXPECT_STREQ(LastStatusText(1), "Formatting data...");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColumnAt(document, c.measure)->length, c.afterMask1);
    }
    // Mask 3 adds voice index 1, whose half note at 3072 now stretches measure 5 to 5120. The
    // measures already stretched must come out the same, so a second pass adds nothing to them.
    FormatImportedPages(view, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColumnAt(document, c.measure)->length, c.afterMask3);
    }
    CloseProgressDialog();
    CloseViewWindow(view);
}

TEST(ImportBlockHeights, ThePrintersUnprintableStripsInLayoutUnits)
{
    struct Case
    {
        const char* name;
        int offsetY, physicalHeight, printableHeight, dpi;
        double unitsPerInch;
        int title, copyright; // from 2 and 2
    };
    // In the second case the fractions are dropped: 333.3 becomes 333 and 166.7 becomes 166. An
    // offset of 1 or a resolution of 0 leaves both numbers as they were, the latter because it
    // would be a divisor. In the last case the foot comes to -50 pixels and counts as 0.
    const Case cases[] = {
        // A quarter inch at the top, half an inch at the foot, 600 dpi.
        {"quarter and half inch", 150, 6600, 6150, 600, 1024.0, 258, 512},
        {"truncated", 100, 3300, 3150, 300, 1000.0, 335, 166},
        {"an offset of 1 is none", 1, 6600, 6500, 600, 1024.0, 2, 2},
        {"no resolution", 150, 6600, 6150, 0, 1024.0, 2, 2},
        {"a printable area past the foot", 150, 6600, 6500, 600, 1024.0, 258, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintSettings printer;
        printer.physicalOffsetY = c.offsetY;
        printer.physicalHeight = c.physicalHeight;
        printer.printableHeight = c.printableHeight;
        printer.pixelsPerInchY = c.dpi;
        // Set anew for each case, since the function works on the values it is given. Starting
        // from 2 and not 0 tells an untouched number from one set to zero.
        int title = 2, copyright = 2;
        ImportBlockHeights(printer, c.unitsPerInch, &title, &copyright);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(copyright, c.copyright);
    }
}

// The Import Options dialog, answered from inside its message loop.
namespace
{

// What the first scripted step reads from the open dialog. It is kept here and checked after the
// dialog has closed, when its window can no longer be asked.
struct OptionsSeen
{
    std::string title;
    bool guessTicked = false;
    bool tripletsTicked = false;
    bool closeGrey = false;
    bool openAfterAltF4 = false;
};

TEST(ImportOptionsDialog, ContinueStoresTheBoxesAndCancelStoresNothing)
{
    DocumentSettings settings = DocumentSettings::NewBlock();
    settings.staffCount = 1;
    settings.measureCount = 4;
    ScoreView* view = NewScoreView(settings, "options");
    ASSERT_NE(view, nullptr);
    // The dialog writes to global settings, so the record settings are copied and put back at the
    // end.
    const RecordSettings before = gRecordSettings;
    gRecordSettings.allowTriplets = 1;
    gRecordSettings.allowQuin = 0;
    gConversion.autoClef = 0;

    struct Case
    {
        const char* name;
        int button; // what ends the dialog
        int result;
        int triplets;
        int quin;
        int autoClef;
    };
    // Both cases click the same three boxes from the same start of triplets 1, quintuplets 0 and
    // clefs 1. Continue stores them all turned over, as 0, 1 and 0; Cancel has to leave all three
    // as they were.
    const Case cases[] = {
        {"Continue", win::IDOK, 1, 0, 1, 0},
        {"Cancel", win::IDCANCEL, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same values, because the one before may have stored its own.
        gRecordSettings.allowTriplets = 1;
        gRecordSettings.allowQuin = 0;
        gConversion.autoClef = 1;
        OptionsSeen seen;
        // Makes a step that clicks one control. The number is captured by value, as the step runs
        // long after this call has returned.
        const auto click = [](int id) {
            return [id](win::HWND dialog) {
                win::SendMessage(win::GetDlgItem(dialog, id), win::BM_CLICK, 0, 0);
            };
        };
        // Set up before the dialog opens, because RunModalDialog does not return until it is
        // closed. The look at the boxes comes first, before the clicks change them, and the button
        // that ends the dialog comes last.
        dialog_script::RunWhenTheDialogOpens({
            [&seen](win::HWND dialog) {
                char title[64] = {};
                win::GetWindowText(dialog, title, sizeof title);
                seen.title = title;
                seen.guessTicked = win::IsDlgButtonChecked(dialog, IDC_IMPORT_OPTIONS_GUESS_CLEFS) == win::BST_CHECKED;
                seen.tripletsTicked =
                    win::IsDlgButtonChecked(dialog, IDC_IMPORT_OPTIONS_ALLOW_TRIPLETS) == win::BST_CHECKED;
                seen.closeGrey = (win::GetMenuState(win::GetSystemMenu(dialog, win::FALSE), win::SC_CLOSE,
                                                    win::MF_BYCOMMAND) &
                                  win::MF_GRAYED) != 0;
                // Alt+F4 would close it as Cancel; it must do nothing.
                win::SendMessage(dialog, win::WM_SYSKEYDOWN, win::VK_F4, win::LPARAM{1} << 29);
                // A close that Alt+F4 had only posted would still be in the queue. Handling the
                // dialog's messages here makes it take effect before the window is looked at.
                win::MSG msg;
                while (win::PeekMessage(&msg, dialog, 0, 0, win::PM_REMOVE))
                    win::DispatchMessage(&msg);
                // Both are asked, since a dialog that is ending may be hidden before it is
                // destroyed.
                seen.openAfterAltF4 = win::IsWindow(dialog) && win::IsWindowVisible(dialog);
            },
            click(IDC_IMPORT_OPTIONS_GUESS_CLEFS),
            click(IDC_IMPORT_OPTIONS_ALLOW_TRIPLETS),
            click(IDC_IMPORT_OPTIONS_ALLOW_QUINTUPLETS),
            click(c.button),
        });
        EXPECT_EQ(RunModalDialog(view, nullptr, IDD_IMPORT_OPTIONS, &ImportOptionsDlgProc), c.result);
        EXPECT_EQ(seen.title, "Prepare Import");
        EXPECT_TRUE(seen.guessTicked);
        EXPECT_TRUE(seen.tripletsTicked);
        EXPECT_TRUE(seen.closeGrey);
        EXPECT_TRUE(seen.openAfterAltF4);
        EXPECT_EQ(gRecordSettings.allowTriplets, c.triplets);
        EXPECT_EQ(gRecordSettings.allowQuin, c.quin);
        EXPECT_EQ(gConversion.autoClef, c.autoClef);
    }
    // Without a view the dialog ends at once with Cancel.
    dialog_script::gSteps.clear();
    // 2 is the same result that the Cancel button gives.
    EXPECT_EQ(RunModalDialog(nullptr, nullptr, IDD_IMPORT_OPTIONS, &ImportOptionsDlgProc), 2);
    gRecordSettings = before;
    gConversion.autoClef = 1;
    CloseViewWindow(view);
}

} // namespace

// A format-1 file with only its signature track holds no staff to import:
// without a screen the start says "No data" where a window would show the
// hint, and ends with a failure, on the first start and on a later one.
TEST(ImportWithoutAScreen, AFileOfNoStavesSaysNoDataAndFails)
{
    TempFolder folder;
    const std::string path = folder.File("signature.mid");
    TrackBuilder master;
    // Only a tempo and a metre, no channel message at all.
    master.Meta(0, 0x51, {0x07, 0xA1, 0x20}).Meta(0, 0x58, {4, 2, 24, 8});
    WriteFile(path, JoinParts({FileHeader(1, 1, 96), master.Chunk()}));
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    const std::string home = folder.File("account");
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(home + "/config") + " " + Quote(home + "/run")).status, 0);
    const std::string run = "(env -u DISPLAY -u WAYLAND_DISPLAY -u VELMORA_TEST -u VELMORA_REGISTRY_DIR "
                            "-u VELMORA_HEADLESS XDG_CONFIG_HOME=" + Quote(home + "/config") +
                            " XDG_RUNTIME_DIR=" + Quote(home + "/run") + " " + Quote(program) + " " +
                            Quote(path) + " 2>&1)";
    // Both runs use the same home folder, so the second finds the settings of the first.
    for (const char* start : {"first start", "later start"}) {
        SCOPED_TRACE(start);
        const CommandResult result = RunCommand(run);
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_NE(result.out.find("No data"), std::string::npos) << result.out;
        // A score's description contains " staves, ", so its absence shows that none was described
        // beside the message. Standard error is joined to the output above, so both are searched
        // together.
        EXPECT_EQ(result.out.find(" staves, "), std::string::npos) << result.out;
    }
}

// A new account has no settings yet: the first start of the program with a
// file to import, headless, describes it as every later start does (it once
// used the new score after the start's own File Exit had closed it).
TEST(ImportOnAFirstStart, DescribesTheFileAsLaterStartsDo)
{
    TempFolder folder;
    TrackBuilder five;
    for (int key : {60, 62, 64, 65, 67})
        five.Event(0, {0x90, key, 90}).Event(96, {0x80, key, 0});
    TrackBuilder two;
    // Two channels in one track, so that the import has to divide the track into two staves.
    for (int key : {60, 62, 64, 65})
        two.Event(0, {0x90, key, 90}).Event(0, {0x91, key - 24, 90}).Event(96, {0x80, key, 0}).Event(0, {0x81, key - 24, 0});
    WriteFile(folder.File("five.mid"), JoinParts({FileHeader(1, 2, 96), TrackBuilder().Chunk(), five.Chunk()}));
    WriteFile(folder.File("two.mid"), JoinParts({FileHeader(0, 1, 96), two.Chunk()}));
    struct Case
    {
        const char* name;
        std::string path;
        const char* staves;
    };
    // The number of staves is checked for all but the NIFF file, where it is enough that a
    // description with staves is printed.
    const Case cases[] = {
        {"format 1", folder.File("five.mid"), ": 1 staves, "},
        {"format 0 with two channels", folder.File("two.mid"), ": 2 staves, "},
        {"MusicXML", std::string(MUSICXML_SUITE_DIR) + "/01a-Pitches-Pitches.xml", ": 1 staves, "},
        {"NIFF", std::string(NIFF_FIXTURE_DIR) + "/general.nif", " staves, "},
    };
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    int account = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder never used before, which is what makes the first run a first start.
        // Configuration and run-time files both go there and not to the account of whoever runs
        // the tests.
        const std::string home = folder.File("account" + std::to_string(++account));
        ASSERT_EQ(RunCommand("mkdir -p " + Quote(home + "/config") + " " + Quote(home + "/run")).status, 0);
        // The display variables are removed so that the program finds no screen, and its own test
        // and headless variables so that it behaves as for a user and not as under the test suite.
        const std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY -u VELMORA_TEST -u VELMORA_REGISTRY_DIR "
                                "-u VELMORA_HEADLESS XDG_CONFIG_HOME=" + Quote(home + "/config") +
                                " XDG_RUNTIME_DIR=" + Quote(home + "/run") + " " + Quote(program) + " " +
                                Quote(c.path);
        const CommandResult first = RunCommand(run);
        EXPECT_EQ(first.status, 0) << first.out;
        EXPECT_NE(first.out.find(c.path + ":"), std::string::npos) << first.out;
        EXPECT_NE(first.out.find(c.staves), std::string::npos) << first.out;
        const CommandResult later = RunCommand(run);
        EXPECT_EQ(later.status, 0);
        // The whole output has to be the same, measures and all, and not only the parts looked for
        // above.
        EXPECT_EQ(first.out, later.out);
    }
}
