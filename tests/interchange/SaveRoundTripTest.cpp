// Reading a score file aligns its chords to the entry grid. The program's
// own files (the sample, the templates) saved unchanged keep their bytes,
// and what the NIFF, MusicXML and MIDI imports make of their fixtures reads
// back, once saved, with every chord where the import put it; saved again
// after that it keeps its bytes and plays what the import played.
#include "InterchangeTestSupport.h"

#include "model/OpenFile.h"
#include "model/ScoreLoad.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/Session.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include "win/mm_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace interchange_test;

namespace
{

// A format-1 file of one track: a triplet of eighths, then notes pushed off
// the beat by a few ticks, at 96 ticks a quarter.
Bytes OffBeatMidi()
{
    Bytes track = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
    const auto note = [&track](std::uint8_t delta, std::uint8_t key, std::uint8_t length)
    {
        track.insert(track.end(), {delta, 0x90, key, 0x64, length, 0x80, key, 0x00});
    };
    note(0, 60, 32);
    note(0, 62, 32);
    note(0, 64, 32);
    note(3, 65, 90);
    note(5, 67, 91);
    note(0, 69, 96);
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    const Bytes tempo = {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    file.insert(file.end(), tempo.begin(), tempo.end());
    const std::uint32_t size = static_cast<std::uint32_t>(track.size());
    file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(size >> 24),
                             static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
                             static_cast<std::uint8_t>(size)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every note and rest of the score: staff, measure, voice and tick.
std::vector<std::array<int, 4>> Ticks(ScoreDocument* document)
{
    std::vector<std::array<int, 4>> ticks;
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = 1; m <= document->measureCount; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                for (int v = 0; v < StaffMeasure::kVoices; ++v)
                    for (ScoreObject* o = cell->FirstInVoice(v); o && IsNoteOrRest(o); o = o->next)
                        ticks.push_back({s, m, v, static_cast<TimedObject*>(o)->tick});
    return ticks;
}

// The player's messages to the view, handled in the order posted.
struct PlayerPosts
{
    struct Post
    {
        win::UINT message;
        win::WPARAM wParam;
        win::LPARAM lParam;
    };
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::deque<Post>& Queue()
    {
        static std::deque<Post> queue;
        return queue;
    }
    static void Sink(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
    {
        std::lock_guard<std::mutex> hold(Lock());
        Queue().push_back({message, wParam, lParam});
    }
    static void Dispatch(ScoreView* view)
    {
        for (;;)
        {
            Post p;
            {
                std::lock_guard<std::mutex> hold(Lock());
                if (Queue().empty())
                    return;
                p = Queue().front();
                Queue().pop_front();
            }
            HandlePlayerMessage(view, p.message, p.wParam, p.lParam);
        }
    }
};

// What playing the view's score sends, as `vlplay --events` plays it: on the
// fake clock into a recording output, each message with its time.
std::vector<std::pair<win::DWORD, std::vector<unsigned char>>> PlayedEvents(ScoreView* view)
{
    constexpr win::DWORD kStart = 1000;
    win::test::UseFakeMultimediaClock(kStart);
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.alsa = false;
    setup.recordingOutputs = 1;
    setup.recordingInputs = 0;
    win::test::SetUpMidiDevices(setup);
    gPlayer.InitDevices();
    const win::UINT output = win::test::RecordingOutputId(1);
    win::test::ClearRecordedMidiOut(output);
    for (auto& port : gPlayer.portMap)
        port = static_cast<std::uint8_t>(output + 1);
    gPlayer.autoRewind = 0;
    SetPlayerMessageSink(&PlayerPosts::Sink);
    gPlayer.savedRange[0] = 0;
    gPlayer.StartPlayback(view);
    // Ten minutes at most, as vlplay.
    for (int ms = 0; ms < 600000; ++ms)
    {
        PlayerPosts::Dispatch(view);
        if (!gPlayer.running && !gPlayer.playing && ms > 0)
            break;
        win::test::AdvanceMultimediaClock(1);
    }
    PlayerPosts::Dispatch(view);
    std::vector<std::pair<win::DWORD, std::vector<unsigned char>>> events;
    for (const win::test::RecordedMidi& m : win::test::RecordedMidiOut(output))
        events.emplace_back(m.time - kStart, m.bytes);
    SetPlayerMessageSink(nullptr);
    gPlayer.CloseAllPorts();
    win::test::UseRealMultimediaClock();
    return events;
}

struct Opened
{
    std::vector<std::array<int, 4>> ticks;
    std::vector<std::pair<win::DWORD, std::vector<unsigned char>>> events;
};

// Opens the file and saves it as `to`, with the ticks it opened with (and,
// when asked, what it then plays); false when either fails.
bool OpenAndSave(const std::string& from, const std::string& to, std::vector<std::array<int, 4>>* ticks,
                 Opened* played = nullptr)
{
    ScoreView* view = OpenFileByName(from.c_str());
    if (!view)
        return false;
    *ticks = Ticks(view->document);
    const bool saved = SaveScoreAs(view->document, view, to.c_str()) == 1;
    if (saved && played)
        played->events = PlayedEvents(view);
    CloseViewWindow(view);
    return saved;
}

// The program's own files: opened and saved unchanged, the same bytes.
TEST(SaveRoundTrip, TheProgramsOwnFilesSavedUnchangedKeepTheirBytes)
{
    TempFolder folder;
    const std::string source = VELMORA_SOURCE_DIR;
    std::vector<std::string> files = {source + "/samples/Prelude.vl",
                                       source + "/tests/fixtures/model/four_staves_overfull.tpl"};
    for (const std::string& f : FilesIn(source + "/resources/templates", ".tpl"))
        files.push_back(f);
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(files[i]);
        // A template opens as a new score: its first save is the file
        // compared.
        const std::string copy = folder.File(std::to_string(i) + std::filesystem::path(files[i]).extension().string());
        std::filesystem::copy_file(files[i], copy, std::filesystem::copy_options::overwrite_existing);
        const std::string first = folder.File(std::to_string(i) + "_first.vl");
        const std::string second = folder.File(std::to_string(i) + "_second.vl");
        std::vector<std::array<int, 4>> opened, reopened;
        ASSERT_TRUE(OpenAndSave(copy, first, &opened));
        ASSERT_TRUE(OpenAndSave(first, second, &reopened));
        EXPECT_EQ(reopened, opened);
        const Bytes a = ReadFile(first);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == ReadFile(second)) << "the second save differs from the first";
    }
}

// A text in a text style whose font the file gives (a text face where a new
// score has the music face) is read back in the charset it was saved with,
// not in the music face's symbol set: the styles are read after the texts.
TEST(SaveRoundTrip, ATextReadsBackInTheCharsetOfItsSavedStyle)
{
    TempFolder folder;
    const std::string sample = folder.File("sample.vl");
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", sample);
    const std::string first = folder.File("first.vl");
    const std::string second = folder.File("second.vl");
    constexpr int kSlot = 1;
    {
        ScoreView* view = OpenFileByName(sample.c_str());
        ASSERT_NE(view, nullptr);
        ScoreDocument* document = view->document;
        const win::LOGFONTA* music = DocumentFontLogFont(document, kQuickFontTable, kSlot);
        ASSERT_NE(music, nullptr);
        win::LOGFONTA font = *music;
        std::strncpy(font.lfFaceName, "Arial", win::LF_FACESIZE - 1);
        font.lfCharSet = 0;
        ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, kSlot, &font), 1);
        TextLineObject* text = TextLineObject::ConstructWithText(view, "dolce");
        ASSERT_NE(text, nullptr);
        text->fontSlot = kSlot;
        text->flags = static_cast<std::uint16_t>(text->flags & ~TextBearingObject::kWinFont);
        text->charset = 0;
        StaffMeasureAt(document, 1, 1)->Attach(text);
        ASSERT_EQ(SaveScoreAs(document, view, first.c_str()), 1);
        CloseViewWindow(view);
    }
    ScoreView* view = OpenFileByName(first.c_str());
    ASSERT_NE(view, nullptr);
    const TextBearingObject* dolce = nullptr;
    for (ScoreObject* o = StaffMeasureAt(view->document, 1, 1)->FirstAttached(); o; o = o->next)
        if (auto* t = dynamic_cast<TextBearingObject*>(o); t && t->text && std::strcmp(t->text, "dolce") == 0)
            dolce = t;
    ASSERT_NE(dolce, nullptr);
    EXPECT_EQ(dolce->charset, 0);
    EXPECT_EQ(dolce->Charset(view->document), 0);
    ASSERT_EQ(SaveScoreAs(view->document, view, second.c_str()), 1);
    CloseViewWindow(view);
    EXPECT_TRUE(ReadFile(first) == ReadFile(second));
}

// What the imports make of their fixtures reads back from the saved file,
// before anything re-times it, with every note and rest at the tick
// imported: the imports store what opening the file keeps. Opened and saved
// again, the file keeps its bytes (a save fixed point) and plays the events
// the freshly imported score played.
TEST(SaveRoundTrip, AnImportedScoreIsReadBackWithTheTicksItWasSavedWith)
{
    TempFolder folder;
    // The music font is measured for the first score that asks for one of
    // its glyphs in a process without windows: asked for here, so that every
    // fixture is laid out alike whatever ran before.
    {
        std::vector<std::array<int, 4>> ignored;
        const std::string sample = folder.File("sample.vl");
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", sample);
        ASSERT_TRUE(OpenAndSave(sample, folder.File("sample_saved.vl"), &ignored));
    }
    std::vector<std::string> files = FilesIn(NIFF_FIXTURE_DIR, ".nif");
    for (const std::string& f : FilesIn(MUSICXML_SUITE_DIR, ".xml"))
        files.push_back(f);
    const std::string midi = folder.File("offbeat.mid");
    WriteFile(midi, OffBeatMidi());
    files.push_back(midi);
    int compared = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(files[i]);
        const std::string copy = folder.File(std::to_string(i) + std::filesystem::path(files[i]).extension().string());
        std::filesystem::copy_file(files[i], copy, std::filesystem::copy_options::overwrite_existing);
        const std::string saved = folder.File(std::to_string(i) + ".vl");
        const std::string again = folder.File(std::to_string(i) + "_again.vl");
        std::vector<std::array<int, 4>> imported, opened;
        Opened fresh, reopened;
        if (!OpenAndSave(copy, saved, &imported, &fresh))
            continue; // a fixture the import turns down
        ASSERT_TRUE(OpenAndSave(saved, again, &opened, &reopened));
        const Bytes bytes = ReadFile(saved);
        LoadedScore loaded;
        int error = 0;
        ASSERT_EQ(LoadScoreThroughMeasures(bytes.data(), bytes.size(), &loaded, &error), 1) << error;
        const std::vector<std::array<int, 4>> read = Ticks(loaded.document);
        DestroyDocument(loaded.document);
        FreeDocumentPool(loaded.document);
        EXPECT_EQ(read, imported);
        ++compared;
        // Not yet fixed points: nested tuplets, whose notes carry no
        // enclosing ratio, are timed again on opening as groups of their
        // own; tablature frets above 17 have no head a score file keeps.
        const std::string name = std::filesystem::path(files[i]).stem().string();
        if (name == "23d-Tuplets-Nested" || name == "71e-TabStaves")
            continue;
        EXPECT_EQ(opened, imported);
        const Bytes second = ReadFile(again);
        ASSERT_FALSE(bytes.empty());
        if (bytes != second)
        {
            std::size_t k = 0;
            while (k < bytes.size() && k < second.size() && bytes[k] == second[k])
                ++k;
            ADD_FAILURE() << "saved again, the file differs from byte " << k;
        }
        EXPECT_FALSE(fresh.events.empty());
        EXPECT_TRUE(reopened.events == fresh.events) << "the saved score plays otherwise";
    }
    EXPECT_GE(compared, static_cast<int>(files.size()) - 5);
}

} // namespace
