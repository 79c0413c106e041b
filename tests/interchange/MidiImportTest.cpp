// Standard MIDI File import: files written by the tests, opened as File
// Open does, and the scores they give.
#include "InterchangeTestSupport.h"

#include "interchange/ImportFile.h"
#include "interchange/MidiExport.h"
#include "interchange/MidiImport.h"
#include "midi/MidiPlayer.h"
#include "midi/RecordConversion.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "shell/ProgressDialog.h"
#include "shell/UserInterfaceServices.h"
#include "signs/TempoMarkObject.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/window.h"

#include <set>

using namespace interchange_test;

namespace
{

// Track and file builders: events are (delta, bytes...).
Bytes Quantity(std::uint32_t v)
{
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    Bytes out;
    while (n > 1)
        out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
    return out;
}

struct TrackBuilder
{
    Bytes body;
    TrackBuilder& Event(std::uint32_t delta, std::initializer_list<int> bytes)
    {
        const Bytes d = Quantity(delta);
        body.insert(body.end(), d.begin(), d.end());
        Append(body, bytes);
        return *this;
    }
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
    Bytes Chunk(bool end = true) const
    {
        Bytes b = body;
        if (end)
            Append(b, {0x00, 0xFF, 0x2F, 0x00});
        Bytes out;
        AppendText(out, "MTrk");
        AppendBig32(out, static_cast<std::uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

Bytes FileHeader(int format, int tracks, int division)
{
    Bytes out;
    AppendText(out, "MThd");
    AppendBig32(out, 6);
    Append(out, {0, format, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
    return out;
}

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
    bool operator<(const NoteAt& o) const { return measure != o.measure ? measure < o.measure : tick < o.tick; }
    bool operator==(const NoteAt& o) const { return measure == o.measure && tick == o.tick; }
};

std::vector<NoteAt> Onsets(ScoreDocument* document, int staff)
{
    std::set<NoteAt> out;
    for (int m = 1; m <= document->measureCount; ++m) {
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        for (ScoreObject* o = cell ? cell->FirstInVoice(0) : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::Note && !static_cast<NoteObject*>(o)->tieEnds)
                out.insert({m, static_cast<NoteObject*>(o)->tick});
    }
    return std::vector<NoteAt>(out.begin(), out.end());
}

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

class MidiImportTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        if (view_)
            CloseViewWindow(view_);
        gPlayer.settings.recordMode = 0;
    }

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
    t.Event(0, {0x90, 60, 100}).Event(0, {0x99, 38, 90}).Event(96, {0x90, 60, 0}).Event(0, {62, 100});
    t.Event(0, {0x89, 38, 0}).Event(96, {0x90, 62, 0}).Event(0, {64, 100}).Event(0, {0x99, 40, 80});
    t.Event(96, {40, 0}).Event(96, {0x90, 64, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(0, 1, 96), t.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
    EXPECT_EQ(document->staffCount, 2);
    EXPECT_NE(std::string(document->title).find("in_MIDI"), std::string::npos) << document->title;
    ASSERT_NE(document->StaffAt(1), nullptr);
    EXPECT_EQ(document->StaffAt(1)->timbres[0][Staff::kTimbreChannel], 0);
    EXPECT_EQ(document->StaffAt(2)->timbres[0][Staff::kTimbreChannel], 9);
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
    master.Meta(0, 0x51, {0x07, 0xA1, 0x20}).Meta(0, 0x58, {3, 2, 24, 8}).Meta(0, 0x59, {2, 0});
    master.Meta(1440, 0x51, {0x09, 0x27, 0xC0}).Meta(1440, 0x51, {0x06, 0x1A, 0x80});
    // Channel messages in the signature track are not notes of any staff.
    master.Event(0, {0x90, 30, 100}).Event(10, {0x80, 30, 0});
    TrackBuilder flute;
    flute.Text(0, 0x03, "Flute").Meta(0, 0x59, {0xFD, 0}).Event(0, {0xC0, 73});
    flute.Event(0, {0x90, 72, 90}).Event(480, {0x80, 72, 0}).Event(960, {0x90, 74, 90}).Event(480, {0x80, 74, 0});
    TrackBuilder cello;
    cello.Text(0, 0x03, "Cello").Text(0, 0x04, "Violoncello").Text(0, 0x01, "arco");
    cello.Event(0, {0x91, 48, 90}).Event(480, {0x81, 48, 0}).Event(2400, {0x91, 43, 90}).Event(480, {0x81, 43, 0});
    ASSERT_NE(Import(JoinParts({FileHeader(1, 3, 480), master.Chunk(), flute.Chunk(), cello.Chunk()})), nullptr);
    ScoreDocument* document = view_->document;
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
    EXPECT_EQ(ColumnAt(document, 1)->length, 3072);
    EXPECT_EQ(StaffMeasureAt(document, 1, 1)->beats, 3);
    // A key in the signature track is the master staff's; the flute's own
    // key signature is its own.
    EXPECT_EQ(StaffMeasureAt(document, 0, 1)->Key(), 9);
    EXPECT_EQ(StaffMeasureAt(document, 1, 1)->Key(), 4);
    EXPECT_EQ(StaffMeasureAt(document, 2, 1)->Key(), 7);
    EXPECT_EQ(Onsets(document, 1), (std::vector<NoteAt>{{1, 0}, {2, 0}}));
    EXPECT_EQ(Onsets(document, 2), (std::vector<NoteAt>{{1, 0}, {3, 0}}));
    const auto texts = PageTexts(document);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::make_pair(12, std::string("My Song"))), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::make_pair(17, std::string("(c) Somebody"))), texts.end());
}

} // namespace
