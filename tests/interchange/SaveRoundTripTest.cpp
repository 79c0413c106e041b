// Reading a score file aligns its chords to the entry grid. The program's
// own files (the sample, the templates) saved unchanged keep their bytes,
// and what the NIFF, MusicXML and MIDI imports make of their fixtures reads
// back, once saved, with every chord where the import put it.
#include "InterchangeTestSupport.h"

#include "model/OpenFile.h"
#include "model/ScoreLoad.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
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

// Opens the file and saves it as `to`, with the ticks it opened with; false
// when either fails.
bool OpenAndSave(const std::string& from, const std::string& to, std::vector<std::array<int, 4>>* ticks)
{
    ScoreView* view = OpenFileByName(from.c_str());
    if (!view)
        return false;
    *ticks = Ticks(view->document);
    const bool saved = SaveScoreAs(view->document, view, to.c_str()) == 1;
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

// What the imports make of their fixtures reads back from the saved file,
// before anything re-times it, with every note and rest at the tick
// imported, but for chords stored off the entry grid outside tuplets: those
// come onto the next grid tick, where opening the file puts them anyway.
TEST(SaveRoundTrip, AnImportedScoreIsReadBackWithTheTicksItWasSavedWith)
{
    TempFolder folder;
    std::vector<std::string> files = FilesIn(NIFF_FIXTURE_DIR, ".nif");
    for (const std::string& f : FilesIn(MUSICXML_SUITE_DIR, ".xml"))
        files.push_back(f);
    const std::string midi = folder.File("offbeat.mid");
    WriteFile(midi, OffBeatMidi());
    files.push_back(midi);
    int compared = 0;
    int moved = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(files[i]);
        const std::string copy = folder.File(std::to_string(i) + std::filesystem::path(files[i]).extension().string());
        std::filesystem::copy_file(files[i], copy, std::filesystem::copy_options::overwrite_existing);
        const std::string saved = folder.File(std::to_string(i) + ".vl");
        const std::string again = folder.File(std::to_string(i) + "_again.vl");
        std::vector<std::array<int, 4>> imported, opened;
        if (!OpenAndSave(copy, saved, &imported))
            continue; // a fixture the import turns down
        ASSERT_TRUE(OpenAndSave(saved, again, &opened));
        const Bytes bytes = ReadFile(saved);
        LoadedScore loaded;
        int error = 0;
        ASSERT_EQ(LoadScoreThroughMeasures(bytes.data(), bytes.size(), &loaded, &error), 1) << error;
        const std::vector<std::array<int, 4>> read = Ticks(loaded.document);
        DestroyDocument(loaded.document);
        FreeDocumentPool(loaded.document);
        ASSERT_EQ(read.size(), imported.size());
        ASSERT_EQ(opened.size(), imported.size());
        for (std::size_t k = 0; k < read.size(); ++k)
        {
            if (read[k] == imported[k])
                continue;
            ++moved;
            const int tick = imported[k][3];
            EXPECT_NE(tick % 32, 0) << "tick " << tick << " of measure " << imported[k][1];
            EXPECT_EQ(read[k][3], (tick + 31) / 32 * 32);
            EXPECT_EQ(read[k], opened[k]) << "opening the file puts it elsewhere";
        }
        ++compared;
    }
    EXPECT_GE(compared, static_cast<int>(files.size()) - 5);
    EXPECT_LE(moved, 2) << "the imports store chords off the grid";
}

} // namespace
