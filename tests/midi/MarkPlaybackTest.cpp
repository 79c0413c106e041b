// Marks as the sequencer plays them: slurs with Play Slurs, volume hairpins
// towards the next dynamic, hairpins with no dynamic in force, gradual tempo
// marks and pitch-wheel envelopes.
#include "midi/SequencerFixture.h"
#include "model/DocumentPool.h"
#include "model/MidiMessage.h"
#include "model/ScoreCommands.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/MidiEventObject.h"
#include "signs/PerformanceMarkServices.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Timed = std::pair<std::int32_t, int>;

std::string RunAndRead(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    if (pclose(pipe) != 0)
        text = "failed: " + text;
    return text;
}

// The 16-bit stereo samples of a PCM WAV file's data chunk.
std::vector<std::int16_t> ReadWavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id(bytes.begin() + static_cast<long>(at),
                             bytes.begin() + static_cast<long>(at) + 4);
        const std::size_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                 static_cast<std::size_t>(bytes[at + 7]) << 24;
        if (id == "data")
        {
            const std::size_t end = std::min(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + 1 < end; i += 2)
                samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

struct PlayedMessage
{
    long ms;
    std::vector<int> bytes;
};

// The lines of `vlplay --events`: milliseconds, port, the message bytes.
std::vector<PlayedMessage> ParseEvents(const std::string& text)
{
    std::vector<PlayedMessage> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        PlayedMessage m;
        std::string port, byte;
        if (!(fields >> m.ms >> port))
            continue;
        while (fields >> byte)
            m.bytes.push_back(std::stoi(byte, nullptr, 16));
        out.push_back(m);
    }
    return out;
}

class MarkPlayback : public SequencerFixture
{
  protected:
    void TearDown() override
    {
        gHairpinDiminuendo = 0;
        SequencerFixture::TearDown();
    }

    // A volume hairpin on staff 1 from the tick of `measure` to the tick of
    // `measure + span`.
    HairpinObject* Hairpin(int measure, int tick, int span, int endTick, bool diminuendo,
                           bool velocity = false)
    {
        gHairpinDiminuendo = diminuendo ? 1 : 0;
        HairpinObject* h = HairpinObject::ConstructNew(doc_);
        if (!h)
            return nullptr;
        if (!velocity)
            h->message.flags &= static_cast<std::uint16_t>(~HairpinObject::kKeyVelocity);
        h->message.destination &= 0xFFF0;
        h->positions[0].tick = static_cast<std::uint16_t>(tick);
        h->positions[1].word0 = static_cast<std::uint16_t>(span);
        h->positions[1].tick = static_cast<std::uint16_t>(endTick);
        StaffMeasureAt(doc_, 1, measure)->Attach(h);
        return h;
    }

    // Controller values of staff 1 in the queue, in time order.
    std::vector<Timed> Controller(int number)
    {
        std::vector<Timed> out;
        for (EventNode* e : Nodes(kEventShortMessage))
            if ((e->value & 0xF0) == 0xB0 && static_cast<int>((e->value >> 8) & 0x7F) == number)
                out.push_back({e->time, static_cast<int>((e->value >> 16) & 0xFF)});
        return out;
    }

    std::vector<Timed> NoteEvents(int status)
    {
        std::vector<Timed> out;
        for (EventNode* e : Nodes(kEventShortMessage))
            if ((e->value & 0xF0) == static_cast<std::uint32_t>(status))
                out.push_back({e->time, static_cast<int>((e->value >> 16) & 0x7F)});
        return out;
    }

    std::vector<Timed> Tempos()
    {
        std::vector<Timed> out;
        for (EventNode* e : Nodes(kEventTempo))
            out.push_back({e->time, static_cast<int>(e->value)});
        return out;
    }
};

// Two slurred quarters: with Play Slurs the first is held to the next
// note-on less one (export mode, where notes are not shortened by a tick);
// without it, or with the slur marked unplayed, 80 percent of its value.
TEST_F(MarkPlayback, SlurredQuartersPlayLegatoOnlyWithPlaySlurs)
{
    ASSERT_NE(Make(1, 1), nullptr);
    NoteObject* first = Note(1, 1, 0, 0, 10, 0);
    NoteObject* second = Note(1, 1, 0, 1024, 10, 2);
    ASSERT_TRUE(first && second);
    SlurObject* slur = InsertSlurBetween(view_, first, second);
    ASSERT_NE(slur, nullptr);
    SetDurationsPercent(doc_, 80);
    struct Case
    {
        const char* name;
        bool playSlurs;
        bool unplayed;
        std::int32_t firstOff;
    };
    const Case cases[] = {
        {"Play Slurs on", true, false, 1023},
        {"Play Slurs off", false, false, 816},
        {"a slur marked unplayed", true, true, 816},
    };
    gSequencer.fileExport = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.playSlurs)
            doc_->settings.playbackFlags2 |= PlayFlag2::kSlurs;
        else
            doc_->settings.playbackFlags2 &= static_cast<std::uint8_t>(~PlayFlag2::kSlurs);
        slur->flags = static_cast<std::uint16_t>(c.unplayed ? slur->flags | SlurObject::kMidiOff
                                                            : slur->flags & ~SlurObject::kMidiOff);
        Order(1, 1);
        const std::vector<Timed> ons = NoteEvents(0x90);
        const std::vector<Timed> offs = NoteEvents(0x80);
        ASSERT_EQ(ons.size(), 2u);
        ASSERT_EQ(offs.size(), 2u);
        EXPECT_EQ(ons[1].first, 1024);
        EXPECT_EQ(offs[0].first, c.firstOff);
        EXPECT_EQ(offs[1].first, 1024 + 816) << "the slur's last note plays as written";
    }
}

// A volume crescendo from p runs channel volume up to the f that follows it,
// whatever its own change; the notes keep the default velocity.
TEST_F(MarkPlayback, AVolumeHairpinRampsToTheNextDynamicsLevel)
{
    ASSERT_NE(Make(1, 3), nullptr);
    for (int m = 1; m <= 3; ++m)
        ASSERT_NE(Note(1, m, 0, 0, 12, 0), nullptr);
    Dynamic(1, 1, "p");
    ASSERT_NE(Hairpin(1, 0, 1, 0, false), nullptr);
    Dynamic(1, 3, "f");
    gSequencer.fileExport = 1;
    Order(1, 3);
    const int o = DefaultChannelVolume(doc_);
    const int p = DynamicLevelValue(doc_, kLevelP) + o;
    const int f = DynamicLevelValue(doc_, kLevelF) + o;
    ASSERT_LT(p, f);
    std::vector<Timed> ramp;
    for (const Timed& t : Controller(7))
        if (t.first < 2 * 4096)
            ramp.push_back(t);
    ASSERT_GE(ramp.size(), 5u);
    EXPECT_EQ(ramp.front().second, p);
    EXPECT_EQ(ramp.back().second, f) << "the ramp ends on the next dynamic's level";
    EXPECT_GE(ramp.back().first, 4096);
    for (std::size_t i = 1; i < ramp.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(ramp[i].second, ramp[i - 1].second);
        EXPECT_GE(ramp[i].first, ramp[i - 1].first);
    }
    for (const Timed& t : Controller(11))
        EXPECT_EQ(t.second, 127) << "expression stays full while volume carries the dynamics";
    for (const Timed& t : NoteEvents(0x90))
        EXPECT_EQ(t.second, o) << "the notes keep the default velocity";
}

// Key-velocity dynamics and a volume hairpin together: the hairpin runs the
// volume from the key-velocity level in force, and while it is in force the
// notes take the default velocity, as under any volume dynamic.
TEST_F(MarkPlayback, AVolumeHairpinRunsTheVolumeFromTheKeyVelocityLevel)
{
    ASSERT_NE(Make(1, 2), nullptr);
    for (int tick = 0; tick < 4096; tick += 1024)
        ASSERT_NE(Note(1, 1, 0, tick, 10, 0), nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 10, 0), nullptr);
    auto* p = doc_->NewObject<DynamicMarkingObject>(doc_);
    ASSERT_NE(p, nullptr);
    p->message.flags |= MidiMessage::kEnabled | MidiMessage::kSysEx;
    p->message.destination = 0;
    p->SetText(doc_, "p");
    StaffMeasureAt(doc_, 1, 1)->Attach(p);
    ASSERT_NE(Hairpin(1, 0, 1, 0, false), nullptr);
    gSequencer.fileExport = 1;
    Order(1, 2);
    const int o = DefaultChannelVolume(doc_);
    const std::vector<Timed> ons = NoteEvents(0x90);
    ASSERT_EQ(ons.size(), 5u);
    for (const Timed& t : ons)
        EXPECT_EQ(t.second, o) << "at " << t.first;
    const std::vector<Timed> volume = Controller(7);
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ(volume.front().second, o + DynamicLevelValue(doc_, kLevelP));
    EXPECT_EQ(volume.back().second, o + DynamicLevelValue(doc_, kLevelP) + 16)
        << "its own change: no dynamic follows";
}

// The last dynamic in force decides how a note's velocity is made: under a
// volume dynamic the notes take the default velocity, under a key-velocity
// one the staff's velocity moved by its level; with none, the staff's.
TEST_F(MarkPlayback, TheLastDynamicInForceChoosesTheVelocityRule)
{
    ASSERT_NE(Make(1, 2), nullptr);
    ASSERT_NE(Note(1, 1, 0, 0, 10, 0), nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 10, 0), nullptr);
    const int o = DefaultChannelVolume(doc_);
    const int base = doc_->staves[1]->baseVelocity;
    const int p = DynamicLevelValue(doc_, kLevelP);
    struct Mark
    {
        const char* text;
        bool keyVelocity;
    };
    struct Case
    {
        const char* name;
        std::vector<Mark> first;  // on measure 1
        std::vector<Mark> second; // on measure 2
        int firstVelocity;
        int secondVelocity;
    };
    const Case cases[] = {
        {"a key-velocity p, then a volume f", {{"p", true}}, {{"f", false}}, base + p, o},
        {"a volume f, then a key-velocity p", {{"f", false}}, {{"p", true}}, o, base + p},
        {"a key-velocity p alone", {{"p", true}}, {}, base + p, base + p},
        {"a volume p alone", {{"p", false}}, {}, o, o},
        {"no dynamic", {}, {}, base, base},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int m = 1; m <= 2; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(doc_, 1, m);
            while (ScoreObject* a = cell->FirstAttached())
                UnlinkObject(a);
            for (const Mark& mark : m == 1 ? c.first : c.second)
            {
                auto* d = doc_->NewObject<DynamicMarkingObject>(doc_);
                ASSERT_NE(d, nullptr);
                d->message.flags |= MidiMessage::kEnabled;
                if (!mark.keyVelocity)
                    d->message.flags &= static_cast<std::uint16_t>(~MidiMessage::kSysEx);
                d->message.destination = 0;
                d->SetText(doc_, mark.text);
                cell->Attach(d);
            }
        }
        gSequencer.fileExport = 1;
        Order(1, 2);
        const std::vector<Timed> ons = NoteEvents(0x90);
        ASSERT_EQ(ons.size(), 2u);
        EXPECT_EQ(ons[0].second, c.firstVelocity);
        EXPECT_EQ(ons[1].second, c.secondVelocity);
    }
}

// A session starts each channel at the document's channel volume moved by
// the volume dynamics in force at the start. A key-velocity dynamic there
// sounds in the keys only: no later key-velocity dynamic would take it back
// off the volume, so a passage would sound louder the louder the piece
// began. With Zuvi ZURA a volume-dynamics staff takes every dynamic as
// volume.
TEST_F(MarkPlayback, TheSessionStartsAtTheVolumeOfTheVolumeDynamicsInForce)
{
    ASSERT_NE(Make(1, 2), nullptr);
    ASSERT_NE(Note(1, 1, 0, 0, 10, 0), nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 10, 0), nullptr);
    const int o = DefaultChannelVolume(doc_);
    struct Case
    {
        const char* name;
        const char* text;
        bool keyVelocity;
        bool zuviStrings;
        int volume;
    };
    const Case cases[] = {
        {"a key-velocity f", "f", true, false, o},
        {"a key-velocity p", "p", true, false, o},
        {"a volume f", "f", false, false, o + DynamicLevelValue(doc_, kLevelF)},
        {"a key-velocity f on strings with Zuvi ZURA", "f", true, true, o + DynamicLevelValue(doc_, kLevelF)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StaffMeasure* cell = StaffMeasureAt(doc_, 1, 1);
        while (ScoreObject* a = cell->FirstAttached())
            UnlinkObject(a);
        auto* d = doc_->NewObject<DynamicMarkingObject>(doc_);
        ASSERT_NE(d, nullptr);
        d->message.flags |= MidiMessage::kEnabled;
        if (!c.keyVelocity)
            d->message.flags &= static_cast<std::uint16_t>(~MidiMessage::kSysEx);
        d->message.destination = 0;
        d->SetText(doc_, c.text);
        cell->Attach(d);
        for (int k = 0; k < 4; ++k)
            doc_->staves[1]->timbres[k][Staff::kTimbrePatch] = c.zuviStrings ? 48 : 0;
        if (c.zuviStrings)
            doc_->settings.playbackFlags |= PlayFlag::kZuviZura;
        else
            doc_->settings.playbackFlags &= static_cast<std::uint8_t>(~PlayFlag::kZuviZura);

        const std::size_t before = Sent(1).size();
        gPlayer.sessionRange[0] = 0;
        gPlayer.savedRange[0] = 0;
        gPlayer.transportStartMeasure = 0;
        gPlayer.playCountdown = 0;
        gPlayer.playMetronome = 0;
        ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
        RunSession(20000);
        const std::vector<win::test::RecordedMidi> sent = Sent(1);
        int first = -1;
        for (std::size_t i = before; i < sent.size() && first < 0; ++i)
            if (sent[i].bytes.size() == 3 && sent[i].bytes[0] == 0xB0 && sent[i].bytes[1] == 7)
                first = sent[i].bytes[2];
        EXPECT_EQ(first, c.volume);
    }
}

// A channel of a staff's second voice keeps no volume from an earlier
// session: the p the second session reaches is sent although the first
// session ended that channel at p, for the session started it at f.
TEST_F(MarkPlayback, ASessionForgetsTheVolumesTheLastSessionSent)
{
    ASSERT_NE(Make(1, 3), nullptr);
    for (int m = 1; m <= 3; ++m)
        ASSERT_NE(Note(1, m, 1, 0, 10, 0), nullptr);
    Staff* staff = doc_->staves[1];
    std::copy(std::begin(staff->timbres[0]), std::end(staff->timbres[0]), std::begin(staff->timbres[1]));
    staff->timbres[1][Staff::kTimbreChannel] = 1;
    staff->voiceTimbres[1] = 1;
    const char* texts[2] = {"f", "p"};
    const int measures[2] = {1, 3};
    for (int i = 0; i < 2; ++i)
    {
        auto* d = doc_->NewObject<DynamicMarkingObject>(doc_);
        ASSERT_NE(d, nullptr);
        d->message.flags |= MidiMessage::kEnabled;
        // A volume dynamic for every voice of its staff.
        d->message.flags &= static_cast<std::uint16_t>(~(MidiMessage::kSysEx | 0x0F00));
        d->message.destination = 0;
        d->SetText(doc_, texts[i]);
        StaffMeasureAt(doc_, 1, measures[i])->Attach(d);
    }
    const int o = DefaultChannelVolume(doc_);
    // From measure 3 (p), then from measure 2 (f in force, then p).
    std::vector<int> lastVolume;
    for (const int from : {3, 2})
    {
        SCOPED_TRACE(from);
        const std::size_t before = Sent(1).size();
        gPlayer.sessionRange[0] = 0;
        gPlayer.savedRange[0] = 0;
        gPlayer.transportStartMeasure = static_cast<std::uint32_t>(from);
        gPlayer.playCountdown = 0;
        gPlayer.playMetronome = 0;
        ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
        RunSession(20000);
        const std::vector<win::test::RecordedMidi> sent = Sent(1);
        std::vector<int> volumes;
        for (std::size_t k = before; k < sent.size(); ++k)
            if (sent[k].bytes.size() == 3 && sent[k].bytes[0] == 0xB1 && sent[k].bytes[1] == 7)
                volumes.push_back(sent[k].bytes[2]);
        ASSERT_FALSE(volumes.empty());
        lastVolume.push_back(volumes.back());
    }
    EXPECT_EQ(lastVolume[0], o + DynamicLevelValue(doc_, kLevelP));
    EXPECT_EQ(lastVolume[1], o + DynamicLevelValue(doc_, kLevelP)) << "the second session's p was not sent";
}

// The score saved and copied for the playback tool (the open document
// keeps its file locked); the tool's command line without its options.
std::string ToolFor(ScoreDocument* document, ScoreView* view, const std::string& name)
{
    const std::string saved = ::testing::TempDir() + "velmora_" + name + "_saved.vl";
    const std::string score = ::testing::TempDir() + "velmora_" + name + ".vl";
    if (SaveScoreAs(document, view, saved.c_str()) != 1)
        return {};
    std::filesystem::copy_file(saved, score, std::filesystem::copy_options::overwrite_existing);
    return "VELMORA_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 " + std::string(VELMORA_BINARY_DIR) +
           "/bin/vlplay '" + score + "'";
}

// RMS in decibels of the stereo samples from one time to another.
double RmsDb(const std::vector<std::int16_t>& samples, double from, double to)
{
    const std::size_t rate = 44100;
    const std::size_t begin = std::min(samples.size(), static_cast<std::size_t>(from * rate) * 2);
    const std::size_t end = std::min(samples.size(), static_cast<std::size_t>(to * rate) * 2);
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / std::max<std::size_t>(end - begin, 1) / (32768.0 * 32768.0) + 1e-12);
}

// An fp (and an ffp) plays forte, then piano to the end of the piece: no
// volume or expression at 0 under a later note, and its passage within 20
// dB of the same passage under a plain p, in the events and in the sound.
TEST_F(MarkPlayback, AForteAttackThenPianoStaysAudibleToTheEnd)
{
    ASSERT_NE(Make(1, 4), nullptr);
    for (int m = 1; m <= 4; ++m)
        for (int tick = 0; tick < 4096; tick += 1024)
            ASSERT_NE(Note(1, m, 0, tick, 10, 2), nullptr);
    auto* mark = doc_->NewObject<DynamicMarkingObject>(doc_);
    ASSERT_NE(mark, nullptr);
    mark->message.flags |= MidiMessage::kEnabled;
    mark->message.destination = 0;
    StaffMeasureAt(doc_, 1, 1)->Attach(mark);
    struct Case
    {
        const char* name;
        int glyph;
    };
    double plain = 0;
    // The plain p first: the measure the others are held to.
    for (const Case& c : {Case{"p", 161}, Case{"fp", 163}, Case{"ffp", 164}})
    {
        SCOPED_TRACE(c.name);
        mark->glyph = static_cast<std::uint16_t>(c.glyph);
        const std::string tool = ToolFor(doc_, view_, std::string("attack_") + c.name);
        ASSERT_FALSE(tool.empty());
        const std::string text = RunAndRead(tool + " --events 2>&1");
        const std::vector<PlayedMessage> events = ParseEvents(text);
        ASSERT_FALSE(events.empty()) << text;
        long firstOn = -1;
        int volume = -1;
        int expression = -1;
        int ons = 0;
        for (const PlayedMessage& m : events)
        {
            ASSERT_FALSE(m.bytes.empty());
            const int status = m.bytes[0] & 0xF0;
            if (status == 0xB0 && m.bytes.size() == 3 && m.bytes[1] == 7)
                volume = m.bytes[2];
            if (status == 0xB0 && m.bytes.size() == 3 && m.bytes[1] == 11)
                expression = m.bytes[2];
            if (status == 0x90 && m.bytes.size() == 3 && m.bytes[2] > 0)
            {
                ++ons;
                if (firstOn < 0)
                    firstOn = m.ms;
                EXPECT_GT(volume, 0) << "at " << m.ms;
                EXPECT_GT(expression, 0) << "at " << m.ms;
            }
        }
        EXPECT_EQ(ons, 16) << text;

        const std::string wav = ::testing::TempDir() + "velmora_attack_" + c.name + ".wav";
        ASSERT_EQ(RunAndRead(tool + " --wav '" + wav + "' 2>&1"), "");
        const std::vector<std::int16_t> samples = ReadWavSamples(wav);
        std::remove(wav.c_str());
        ASSERT_GT(samples.size(), 2u * 44100 * 7);
        // Measures 2 to 4: two seconds each at 120 quarters a minute.
        const double passage = RmsDb(samples, 2.0, 8.0);
        if (c.glyph == 161)
        {
            plain = passage;
            EXPECT_GT(plain, -60.0) << "the plain p is heard";
            continue;
        }
        EXPECT_GT(passage, plain - 20.0) << "heard to the end";
        EXPECT_LT(passage, plain + 3.0) << "piano after the attack";
        EXPECT_GT(RmsDb(samples, 0.0, 0.06), RmsDb(samples, 2.0, 2.06)) << "the attack is louder";
    }
}

// The same key-velocity p passage sounds as loud after an opening f as in a
// piece that opens p: the opening level is in the keys, not in the volume
// the session starts with.
TEST_F(MarkPlayback, APianoPassageIsAsLoudWhateverKeyVelocityDynamicOpensThePiece)
{
    ASSERT_NE(Make(1, 4), nullptr);
    for (int m = 1; m <= 4; ++m)
        for (int tick = 0; tick < 4096; tick += 1024)
            ASSERT_NE(Note(1, m, 0, tick, 10, 2), nullptr);
    DynamicMarkingObject* marks[2] = {};
    for (int m = 1; m <= 2; ++m)
    {
        auto* d = doc_->NewObject<DynamicMarkingObject>(doc_);
        ASSERT_NE(d, nullptr);
        d->message.flags |= MidiMessage::kEnabled;
        d->message.destination = 0;
        StaffMeasureAt(doc_, 1, m)->Attach(d);
        marks[m - 1] = d;
    }
    ASSERT_NE(marks[1]->message.flags & MidiMessage::kSysEx, 0) << "a key-velocity dynamic";
    marks[1]->SetText(doc_, "p");
    double passage[2] = {};
    const char* openings[2] = {"p", "f"};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(openings[i]);
        marks[0]->SetText(doc_, openings[i]);
        const std::string tool = ToolFor(doc_, view_, std::string("opening_") + openings[i]);
        ASSERT_FALSE(tool.empty());
        const std::string wav = ::testing::TempDir() + "velmora_opening_" + openings[i] + ".wav";
        ASSERT_EQ(RunAndRead(tool + " --wav '" + wav + "' 2>&1"), "");
        const std::vector<std::int16_t> samples = ReadWavSamples(wav);
        std::remove(wav.c_str());
        ASSERT_GT(samples.size(), 2u * 44100 * 7);
        // Measures 3 and 4, under the p of measure 2.
        passage[i] = RmsDb(samples, 4.0, 8.0);
        EXPECT_GT(passage[i], -60.0) << "the passage is heard";
    }
    EXPECT_NEAR(passage[1], passage[0], 1.0);
}

// A note whose sound is hidden plays nothing; the notes around it, in its
// voice and in its chord, play as before.
TEST_F(MarkPlayback, AHiddenSoundNoteIsSilentAmongNotesThatPlay)
{
    ASSERT_NE(Make(1, 1), nullptr);
    NoteObject* notes[4] = {Note(1, 1, 0, 0, 10, 0), Note(1, 1, 0, 1024, 10, 2),
                            Note(1, 1, 0, 2048, 10, 4), Note(1, 1, 0, 2048, 10, 8)};
    for (NoteObject* n : notes)
        ASSERT_NE(n, nullptr);
    // The last two notes make one chord.
    notes[3]->stemOwner = 0;
    // The keys each note plays, with none hidden.
    auto keysPlayed = [&](const std::string& name)
    {
        std::vector<std::pair<long, int>> keys;
        const std::string tool = ToolFor(doc_, view_, name);
        EXPECT_FALSE(tool.empty());
        for (const PlayedMessage& m : ParseEvents(RunAndRead(tool + " --events 2>&1")))
            if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes.size() == 3 && m.bytes[2] > 0)
                keys.emplace_back(m.ms, m.bytes[1]);
        return keys;
    };
    const std::vector<std::pair<long, int>> all = keysPlayed("hidden_none");
    ASSERT_EQ(all.size(), 4u);
    const long times[4] = {0, 500, 1000, 1000};
    std::vector<int> silenced;
    for (std::size_t hidden = 1; hidden < 4; ++hidden)
    {
        SCOPED_TRACE(hidden);
        notes[hidden]->soundHidden = 1;
        const std::vector<std::pair<long, int>> played = keysPlayed("hidden_" + std::to_string(hidden));
        notes[hidden]->soundHidden = 0;
        // Every key played is one of the full run's; one note of the
        // hidden note's time is missing.
        ASSERT_EQ(played.size(), 3u);
        std::vector<std::pair<long, int>> missing = all;
        for (const auto& k : played)
        {
            const auto at = std::find(missing.begin(), missing.end(), k);
            ASSERT_NE(at, missing.end()) << k.first << " " << k.second;
            missing.erase(at);
        }
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_NEAR(missing[0].first, times[hidden], 1);
        silenced.push_back(missing[0].second);
    }
    EXPECT_NE(silenced[1], silenced[2]) << "each note of the chord is silenced on its own";
}

// With nothing in force a hairpin changes the volume the session starts with
// by its own change: never above 127, never down to silence, in export mode
// (sampled) and in playback (one ramp node for the engine).
TEST_F(MarkPlayback, AHairpinWithNoDynamicBeforeItStaysAudible)
{
    ASSERT_NE(Make(1, 2), nullptr);
    ASSERT_NE(Note(1, 1, 0, 0, 12, 0), nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 12, 0), nullptr);
    HairpinObject* hairpin = Hairpin(1, 0, 1, 0, true);
    ASSERT_NE(hairpin, nullptr);
    const int o = DefaultChannelVolume(doc_);
    struct Case
    {
        const char* name;
        bool diminuendo;
        int end;
    };
    for (const Case c : {Case{"diminuendo", true, o - 16}, Case{"crescendo", false, o + 16}})
    {
        SCOPED_TRACE(c.name);
        hairpin->direction = c.diminuendo ? HairpinObject::kDiminuendo : HairpinObject::kCrescendo;
        hairpin->SetValues(0, c.diminuendo ? -16 : 16);
        const std::uint16_t stored = hairpin->message.secondValue;

        gSequencer.fileExport = 1;
        Order(1, 2);
        std::vector<Timed> values = Controller(7);
        for (const Timed& t : Controller(11))
            values.push_back(t);
        ASSERT_FALSE(values.empty());
        for (const Timed& t : values)
        {
            EXPECT_GE(t.second, std::min(o, c.end));
            EXPECT_LE(t.second, std::max(o, c.end));
        }
        EXPECT_EQ(Controller(7).front().second, o);
        EXPECT_EQ(Controller(7).back().second, c.end);
        EXPECT_TRUE(Controller(39).empty()) << "no 14-bit pair";

        gSequencer.fileExport = 0;
        Order(1, 2);
        std::vector<EventNode*> ramps = Nodes(kEventRamp);
        ASSERT_EQ(ramps.size(), 1u);
        EXPECT_EQ(ramps[0]->startValue, o);
        EXPECT_EQ(ramps[0]->endValue, c.end);
        EXPECT_EQ((ramps[0]->value >> 8) & 0x7F, 7u);
        EXPECT_EQ(hairpin->message.secondValue, stored) << "playing changes no hairpin";
    }
}

// A "Cresc." mark ramps the key velocities from the level in force to the
// next dynamic's over its ramp length.
TEST_F(MarkPlayback, ACrescMarkRampsTheVelocitiesToTheNextDynamic)
{
    ASSERT_NE(Make(1, 2), nullptr);
    for (int tick = 0; tick < 4096; tick += 1024)
        ASSERT_NE(Note(1, 1, 0, tick, 10, 0), nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 10, 0), nullptr);
    auto velocityDynamic = [&](int measure, int glyph, int value, int second, int kind, int length)
    {
        auto* d = doc_->NewObject<DynamicMarkingObject>(doc_);
        ASSERT_NE(d, nullptr);
        d->glyph = static_cast<std::uint16_t>(glyph);
        d->message.flags |= MidiMessage::kEnabled | MidiMessage::kSysEx;
        d->message.destination &= 0xFFF0;
        d->message.value = static_cast<std::int16_t>(value);
        MarkMessage::SetSecondValue(d->message, second);
        MarkMessage::SetTransition(d->message, kind);
        d->message.transitionByte = static_cast<std::uint8_t>(length);
        StaffMeasureAt(doc_, 1, measure)->Attach(d);
    };
    velocityDynamic(1, 161, 0, 0, 0, 0);  // p
    velocityDynamic(1, 173, 0, 16, 1, 8); // Cresc. over 2048 ticks
    velocityDynamic(2, 171, 0, 0, 0, 0);  // f
    Order(1, 2);
    const int base = doc_->staves[1]->baseVelocity;
    const int p = base + DynamicLevelValue(doc_, kLevelP);
    const int f = base + DynamicLevelValue(doc_, kLevelF);
    std::vector<int> velocities;
    for (const Timed& t : NoteEvents(0x90))
        velocities.push_back(t.second);
    EXPECT_EQ(velocities, (std::vector<int>{p, (p + f) / 2, f, f, f}));
}

// A gradual tempo mark that does not change is one event (a fermata also
// returns to the tempo before it); a real ramp sends each tempo once; an
// envelope ramp follows its curve.
TEST_F(MarkPlayback, TempoRampsSendOnlyChanges)
{
    ASSERT_NE(Make(1, 2), nullptr);
    Note(1, 1, 0, 0, 12, 0);
    Note(1, 2, 0, 0, 12, 0);
    Tempo(1, 100, 1);
    auto* ramp = doc_->NewObject<TempoMarkObject>(doc_);
    ASSERT_NE(ramp, nullptr);
    ramp->message.flags |= MidiMessage::kEnabled;
    ramp->message.destination = 0x0001 | (1 << 4);
    ramp->message.transitionByte = 16;
    ramp->flags = 1 << 12;
    StaffMeasureAt(doc_, 1, 2)->Attach(ramp);
    gPlayer.controllerStep = 16;
    gSequencer.fileExport = 1;
    struct Case
    {
        const char* name;
        int glyph;
        int from;
        int to;
        std::size_t events;
    };
    const Case cases[] = {
        {"a steady ramp", 0, 60, 60, 1},
        {"a fermata", 216, 40, 40, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ramp->glyph = static_cast<std::uint16_t>(c.glyph);
        ramp->message.value = static_cast<std::int16_t>(c.from);
        ramp->message.secondValue = static_cast<std::uint16_t>(c.to);
        Order(1, 2);
        std::vector<Timed> tempos = Tempos();
        ASSERT_EQ(tempos.size(), 1 + c.events);
        EXPECT_EQ(tempos[1], Timed(4096, TempoToTicks(c.from, 1)));
        if (c.events == 2)
            EXPECT_EQ(tempos[2], Timed(4096 + 4096, TempoToTicks(100, 1)))
                << "back to the tempo before";
    }

    ramp->glyph = 0;
    ramp->message.value = 60;
    ramp->message.secondValue = 120;
    Order(1, 2);
    std::vector<Timed> tempos = Tempos();
    ASSERT_GT(tempos.size(), 20u);
    EXPECT_EQ(tempos[1], Timed(4096, TempoToTicks(60, 1)));
    EXPECT_EQ(tempos.back(), Timed(8192, TempoToTicks(120, 1)));
    for (std::size_t i = 2; i < tempos.size(); ++i)
        EXPECT_GT(tempos[i].second, tempos[i - 1].second) << "each tempo once, rising";

    // An envelope up and back down: the tempo rises to the second value in
    // the middle and comes back.
    MidiMessage& m = ramp->message;
    m.destination = static_cast<std::uint16_t>(0x0001 | (MidiMessage::kTransitionEnvelope << 4));
    const std::int16_t words[16] = {60,   120,   2048, 0,     2048, -2048, 4096, -2048,
                                    4096, -2048, 6144, -2048, 6144, 0,     8192, 0};
    std::uint8_t bytes[32];
    for (int i = 0; i < 16; ++i)
    {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((words[i] >> 8) & 0xFF);
    }
    ASSERT_EQ(m.SetData(doc_, bytes, 32), 32);
    Order(1, 2);
    tempos = Tempos();
    ASSERT_GT(tempos.size(), 10u);
    EXPECT_EQ(tempos[1], Timed(4096, TempoToTicks(60, 1)));
    int top = 0;
    std::int32_t topTime = 0;
    for (std::size_t i = 1; i < tempos.size(); ++i)
        if (tempos[i].second > top)
            top = tempos[i].second, topTime = tempos[i].first;
    EXPECT_GE(top, TempoToTicks(115, 1));
    EXPECT_GT(topTime, 4096 + 1024);
    EXPECT_LT(topTime, 4096 + 3072);
    EXPECT_LE(tempos.back().second, TempoToTicks(65, 1)) << "and back down";
}

// A pitch-wheel envelope is sampled every half controller step.
TEST_F(MarkPlayback, PitchWheelEnvelopesAreSampledAtHalfTheStep)
{
    ASSERT_NE(Make(1, 2), nullptr);
    Note(1, 1, 0, 0, 12, 0);
    Note(1, 2, 0, 0, 12, 0);
    auto* event = doc_->NewObject<MidiEventObject>(doc_);
    ASSERT_NE(event, nullptr);
    MidiMessage& m = event->message;
    m.flags |= MidiMessage::kEnabled;
    m.SetKind(MidiMessage::kKindPitchWheel);
    m.destination = static_cast<std::uint16_t>((m.destination & ~0xFF) |
                                               (MidiMessage::kTransitionEnvelope << 4));
    m.transitionByte = 16;
    const std::int16_t words[16] = {8192, 16383, 1365, -683, 2731, -1365, 4096, -2048,
                                    5461, -1365, 6827, -683, 8192, 0,     8192, 0};
    std::uint8_t bytes[32];
    for (int i = 0; i < 16; ++i)
    {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((words[i] >> 8) & 0xFF);
    }
    ASSERT_EQ(m.SetData(doc_, bytes, 32), 32);
    StaffMeasureAt(doc_, 1, 1)->Attach(event);
    gPlayer.controllerStep = 32;
    Order(1, 2);
    std::vector<Timed> bends;
    for (EventNode* e : Nodes(kEventShortMessage))
        if ((e->value & 0xF0) == 0xE0)
            bends.push_back({e->time, static_cast<int>(((e->value >> 8) & 0x7F) |
                                                       ((e->value >> 16) & 0x7F) << 7)});
    ASSERT_GT(bends.size(), 100u) << "about 4096 / 16 samples";
    EXPECT_EQ(bends.front(), Timed(0, 8192));
    for (std::size_t i = 1; i < bends.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ((bends[i].first - bends[0].first) % 16, 0);
        EXPECT_NE(bends[i].second, bends[i - 1].second);
    }
    EXPECT_EQ(bends.back().first, 4096);
    EXPECT_EQ(bends.back().second, 8192);
}

// The score as the playback tool plays it: the slurred quarters held to the
// next note, and a string section's volume diminuendo with no dynamic before
// it softening gently, never silent, in the events sent and in the rendered
// sound.
TEST_F(MarkPlayback, TheToolPlaysTheSlurAndTheDiminuendoAsWritten)
{
    ASSERT_NE(Make(1, 3), nullptr);
    NoteObject* first = Note(1, 1, 0, 0, 10, 0);
    NoteObject* second = Note(1, 1, 0, 1024, 10, 2);
    ASSERT_NE(Note(1, 1, 0, 2048, 11, 4), nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 12, 4), nullptr);
    ASSERT_NE(Note(1, 3, 0, 0, 12, 4), nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_NE(InsertSlurBetween(view_, first, second), nullptr);
    ASSERT_NE(Hairpin(2, 0, 1, 0, true), nullptr);
    for (int k = 0; k < 4; ++k)
        doc_->staves[1]->timbres[k][Staff::kTimbrePatch] = 48;
    doc_->settings.playbackFlags2 |= PlayFlag2::kSlurs;
    SetDurationsPercent(doc_, 80);
    // The open document keeps its file locked: the tool plays a copy.
    const std::string saved = ::testing::TempDir() + "velmora_mark_playback_saved.vl";
    const std::string score = ::testing::TempDir() + "velmora_mark_playback.vl";
    ASSERT_EQ(SaveScoreAs(doc_, view_, saved.c_str()), 1);
    std::filesystem::copy_file(saved, score, std::filesystem::copy_options::overwrite_existing);
    const std::string tool = "VELMORA_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 " +
                             std::string(VELMORA_BINARY_DIR) + "/bin/vlplay '" + score + "'";

    const std::string text = RunAndRead(tool + " --events 2>&1");
    const std::vector<PlayedMessage> events = ParseEvents(text);
    ASSERT_FALSE(events.empty()) << text;
    const int o = DefaultChannelVolume(doc_);
    std::vector<long> ons, offs;
    std::vector<int> volumes;
    for (const PlayedMessage& m : events)
    {
        ASSERT_FALSE(m.bytes.empty());
        const int status = m.bytes[0] & 0xF0;
        if (status == 0x90 && m.bytes.size() == 3 && m.bytes[2] > 0)
            ons.push_back(m.ms);
        else if (status == 0x80 || (status == 0x90 && m.bytes.size() == 3))
            offs.push_back(m.ms);
        if (status == 0xB0 && m.bytes.size() == 3)
        {
            EXPECT_NE(m.bytes[1], 7 + 32) << "no 14-bit volume";
            EXPECT_NE(m.bytes[1], 11 + 32) << "no 14-bit expression";
            if (m.bytes[1] == 11)
                EXPECT_EQ(m.bytes[2], 127) << "at " << m.ms;
            if (m.bytes[1] == 7 && m.ms >= 1000)
                volumes.push_back(m.bytes[2]);
        }
    }
    ASSERT_GE(ons.size(), 5u) << text;
    ASSERT_GE(offs.size(), 1u) << text;
    // 120 quarters a minute: the second note starts at 500 ms.
    EXPECT_NEAR(ons[1], 500, 1);
    EXPECT_GE(offs[0], ons[1] - 2) << "held to the next note";
    EXPECT_LT(offs[0], ons[1]);
    ASSERT_GE(volumes.size(), 5u) << text;
    EXPECT_GE(volumes.front(), o - 1) << "from the volume the session began with";
    EXPECT_EQ(volumes.back(), o - 16);
    for (int v : volumes)
    {
        EXPECT_GE(v, o - 16);
        EXPECT_LE(v, o);
    }

    const std::string wav = ::testing::TempDir() + "velmora_mark_playback.wav";
    ASSERT_EQ(RunAndRead(tool + " --wav '" + wav + "' 2>&1"), "");
    const std::vector<std::int16_t> samples = ReadWavSamples(wav);
    const std::size_t rate = 44100;
    ASSERT_GT(samples.size(), 2 * rate * 5);
    // RMS in decibels of 100 ms windows through the diminuendo's measure.
    auto rmsDb = [&](double from)
    {
        double sum = 0;
        const std::size_t begin = static_cast<std::size_t>(from * rate) * 2;
        const std::size_t count = rate / 10 * 2;
        for (std::size_t i = begin; i < begin + count; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        return 10.0 * std::log10(sum / count / (32768.0 * 32768.0) + 1e-12);
    };
    const double start = rmsDb(2.2);
    const double end = rmsDb(3.8);
    double peak = -200;
    for (double t = 2.2; t < 3.9; t += 0.1)
    {
        SCOPED_TRACE(t);
        EXPECT_GT(rmsDb(t), start - 12.0) << "never near silence";
        peak = std::max(peak, rmsDb(t));
    }
    EXPECT_LT(end, start - 1.0) << "it does get softer";
    EXPECT_LT(peak, start + 3.0) << "no swell";
    std::remove(wav.c_str());
    std::remove(score.c_str());
}

} // namespace
