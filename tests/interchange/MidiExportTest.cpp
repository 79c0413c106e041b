// File Export to a Standard MIDI File: a small score written through the
// sequencer and read back by python3-mido.
#include "InterchangeTestSupport.h"

#include "interchange/MidiExport.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/Repeats.h"
#include "midi/Session.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "tests/ShellForwardingServices.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "notes/NoteObject.h"
#include "shell/UserInterfaceServices.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "resources/resource.h"
#include "shell/Options.h"
#include "tests/shell/DialogScript.h"
#include "win/commdlg.h"

#include <algorithm>
#include <map>
#include <sstream>

using namespace interchange_test;

namespace
{

// Answers the save dialog with a path.
class ExportServices : public ShellForwardingServices
{
  public:
    // ExportServices copies this into the dialog record's file buffer. SetUp points it at out.mid
    // in the temporary folder, and a test that needs another name changes it before exporting.
    std::string path;
    // Counts the calls, so a test can show that one export asked for a name exactly once.
    int dialogs = 0;
    bool AskSaveFileName(win::HWND, win::OPENFILENAMEA* record) override
    {
        ++dialogs;
        // nMaxFile bounds the copy, so a path longer than the buffer is cut and still terminated.
        // Returning true stands for a confirmed dialog.
        std::snprintf(record->lpstrFile, record->nMaxFile, "%s", path.c_str());
        return true;
    }
};

// Answers still to be given, first one first. They live outside the fixture because the question
// box is installed as a plain function pointer, which has no way to reach a test object; SetUp
// empties the list so that no test inherits answers.
std::vector<int> gExportAnswers;

// Takes the next scripted answer off the front of the list. Once the list is empty it answers 6,
// the value the scripted test uses to let a track go ahead, so tests without a script are not
// stopped by a question.
int AnswerRepeatQuestion(const char*, const char*, win::UINT)
{
    if (gExportAnswers.empty())
        return 6;
    const int answer = gExportAnswers.front();
    gExportAnswers.erase(gExportAnswers.begin());
    return answer;
}

// One message of the mido dump: track, delta and its text.
struct MidoLine
{
    int track;
    // Ticks since the previous message of the same track, not since the start of the file.
    long delta;
    // Begins with the blank that separated it from the delta, which is why the expected strings in
    // the tests begin with a blank too.
    std::string text;
};

struct MidoFile
{
    // The first line of the dump, such as "type 1 ticks 1024 tracks 4".
    std::string header;
    std::vector<MidoLine> lines;
    // Per track, the absolute tick of each message.
    std::vector<std::pair<long, std::string>> Timed(int track) const
    {
        std::vector<std::pair<long, std::string>> out;
        long at = 0;
        for (const MidoLine& l : lines)
            if (l.track == track) {
                // Only messages of the wanted track advance the clock, because each track counts
                // from zero. Deltas of 0, 1536 and 1536 become ticks 0, 1536 and 3072.
                at += l.delta;
                out.push_back({at, l.text});
            }
        return out;
    }
    // Matches part of a message, so callers can stop before the trailing time field.
    bool Has(int track, const std::string& text) const
    {
        for (const MidoLine& l : lines)
            if (l.track == track && l.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Counts messages, not occurrences within one message. Counting "note_on" includes those with
    // velocity 0, which end a note.
    int Count(int track, const std::string& text) const
    {
        int n = 0;
        for (const MidoLine& l : lines)
            n += l.track == track && l.text.find(text) != std::string::npos;
        return n;
    }
};

MidoFile ReadWithMido(const std::string& path)
{
    MidoFile file;
    const CommandResult result = RunCommand(Python("mido_dump.py") + " " + Quote(path));
    // An EXPECT, since the ASSERT macros need a function returning void. After a failure the
    // function still returns what it could parse, and the caller's checks on the header or events
    // then fail as well.
    EXPECT_EQ(result.status, 0) << "python3-mido is missing or refused the file";
    std::istringstream in(result.out);
    std::getline(in, file.header);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MidoLine m;
        fields >> m.track >> m.delta;
        // The extraction above stops right behind the delta, so the rest of the line is taken with
        // its leading blank.
        std::getline(fields, m.text);
        file.lines.push_back(m);
    }
    return file;
}

class MidiExportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The services in force before the test are kept for two uses: services_ gets them as its
        // shell, and TearDown installs them again.
        former_ = SetUserServices(&services_);
        services_.shell = former_;
        SetRepeatQuestionBox(&AnswerRepeatQuestion);
        gExportAnswers.clear();
        services_.path = folder_.File("out.mid");
    }
    void TearDown() override
    {
        // view_ stays null in a test that never made a score. The window is closed first, while
        // the test's services and question box are still installed.
        if (view_)
            CloseViewWindow(view_);
        SetRepeatQuestionBox(nullptr);
        // services_ dies with the fixture, so the global pointer must stop referring to it here.
        SetUserServices(former_);
    }

    // Three staves of two 6/8 measures at 100 quarters a minute; staff s
    // plays on channel s - 1 a note at the start of each measure and one
    // at the dotted quarter of measure 1.
    void MakeScore()
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = 3;
        settings.measureCount = 2;
        settings.tempo = 100;
        view_ = NewScoreView(settings, "export.vl");
        ASSERT_NE(view_, nullptr);
        doc_ = view_->document;
        for (int m = 1; m <= 2; ++m) {
            // Index 0 gets the metre as well, although the notes go only on staves 1 to 3; the
            // cells of a measure then agree in every row.
            for (int s = 0; s <= 3; ++s) {
                StaffMeasure* cell = StaffMeasureAt(doc_, s, m);
                ASSERT_NE(cell, nullptr);
                cell->beats = 6;
                // 6 beats shifted left by 9 give 6 * 512 = 3072 ticks, the length set for the
                // column below. The three values have to change together.
                cell->beatShift = 9;
            }
            ColumnAt(doc_, m)->SetLength(3072, 3072);
        }
        for (int s = 1; s <= 3; ++s) {
            // Every timbre of a staff gets the same values, so the expected channel and program do
            // not depend on which one is used. Staves 1, 2 and 3 get channels 0, 1, 2 and patches
            // 10, 20, 30.
            for (auto& timbre : doc_->staves[s]->timbres) {
                timbre[Staff::kTimbrePort] = 0;
                timbre[Staff::kTimbreChannel] = static_cast<std::uint8_t>(s - 1);
                timbre[Staff::kTimbrePatch] = static_cast<std::uint8_t>(10 * s);
            }
            // The position depends on the staff, so each staff sounds different keys and a track
            // filled from the wrong staff is noticed. With 1024 ticks to a quarter, the dotted
            // quarter falls at 1536.
            Note(s, 1, 0, 2 * s);
            Note(s, 1, 1536, 2 * s);
            Note(s, 2, 0, 2 * s + 1);
        }
    }

    // Appends to the end of the first voice of the cell. Calls for one cell should therefore come
    // in rising tick order, as they do in MakeScore, to keep the list in time order.
    void Note(int staff, int measure, int tick, int position)
    {
        StaffMeasure* cell = StaffMeasureAt(doc_, staff, measure);
        ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
        NoteObject* note = doc_->NewObject<NoteObject>();
        // A cell that does not exist leaves list null, so this one check covers the cell, its
        // voice list and the new note.
        ASSERT_TRUE(list && note);
        note->tick = static_cast<std::uint16_t>(tick);
        note->durationCode = 12;
        note->staffPosition = static_cast<std::int8_t>(position);
        InsertChainAfter(LastInChain(list), note);
    }

    void PageText(const char* text, int style)
    {
        TextLineObject* line = TextLineObject::ConstructWithText(view_, text);
        ASSERT_NE(line, nullptr);
        line->fontSlot = static_cast<std::uint8_t>(style);
        InsertChainAfter(LastInChain(&doc_->firstPage.pageObjects), line);
    }

    // Hangs a mark on staff 1 of the measure. The glyph number is what identifies it, not the
    // text.
    void MeasureMark(int measure, int glyph)
    {
        TextLineObject* line = TextLineObject::ConstructWithText(view_, "");
        ASSERT_NE(line, nullptr);
        line->glyph = static_cast<std::uint16_t>(glyph);
        StaffMeasureAt(doc_, 1, measure)->Attach(line);
        // The measure has just gained a mark, so a repeat analysis made earlier must not count as
        // current.
        doc_->repeatsAnalysed = 0;
    }

    TempFolder folder_;
    ExportServices services_;
    UserServices* former_ = nullptr;
    ScoreView* view_ = nullptr;
    // Borrowed from view_->document and usable only while the view is open.
    ScoreDocument* doc_ = nullptr;
};

TEST_F(MidiExportTest, ThreeStavesGiveAMasterTrackAndOneTrackPerStaff)
{
    MakeScore();
    PageText("Little Suite", 12);
    PageText("(c) The Composer", 17);
    ASSERT_EQ(ExportMidiFile(view_), 1);
    EXPECT_EQ(services_.dialogs, 1);
    EXPECT_STREQ(LastStatusText(0), "OK");

    const MidoFile mido = ReadWithMido(services_.path);
    EXPECT_EQ(mido.header, "type 1 ticks 1024 tracks 4");
    // The master track: texts, names, key, tempo and metre, and no notes.
    const auto master = mido.Timed(0);
    // The indexed checks below need these entries; an ASSERT ends the test before they could read
    // past the end.
    ASSERT_GE(master.size(), 4u);
    EXPECT_EQ(master[0].second, " MetaMessage('text', text='Little Suite', time=0)");
    EXPECT_EQ(master[1].second, " MetaMessage('copyright', text='(c) The Composer', time=0)");
    EXPECT_EQ(master[2].second, " MetaMessage('track_name', name='export.vl', time=0)");
    // The tempo is in microseconds per quarter: 60,000,000 / 100 = 600000.
    EXPECT_TRUE(mido.Has(0, "MetaMessage('set_tempo', tempo=600000"));
    // A quarter has 24 MIDI clocks, so 12 clocks per click means one click on each eighth of the
    // 6/8 measure.
    EXPECT_TRUE(mido.Has(0, "MetaMessage('time_signature', numerator=6, denominator=8, clocks_per_click=12, "
                            "notated_32nd_notes_per_beat=8"));
    EXPECT_EQ(mido.Count(0, "time_signature"), 1) << "an unchanged metre is written once";
    EXPECT_EQ(mido.Count(0, "note_on"), 0);

    // Filled in the loop and compared after it, because the keys only show that tracks were not
    // mixed up once neighbouring staves are set side by side.
    std::map<int, std::vector<int>> keysOfStaff;
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const auto events = mido.Timed(s);
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[0].second, " MetaMessage('track_name', name='Track " + std::to_string(s) + "', time=0)");
        EXPECT_NE(events[1].second.find("MetaMessage('instrument_name'"), std::string::npos);
        EXPECT_NE(events[2].second.find("MetaMessage('key_signature'"), std::string::npos);
        EXPECT_NE(events[3].second.find("'program_change', channel=" + std::to_string(s - 1) +
                                        ", program=" + std::to_string(10 * s)),
                  std::string::npos);
        EXPECT_EQ(mido.Count(s, "set_tempo"), 0);
        EXPECT_EQ(mido.Count(s, "time_signature"), 0);
        std::vector<long> onsets;
        for (const auto& [tick, text] : events) {
            // A note-on with velocity 0 is a release, so it is skipped and only real onsets
            // remain.
            if (text.find("'note_on'") == std::string::npos || text.find("velocity=0") != std::string::npos)
                continue;
            EXPECT_NE(text.find("channel=" + std::to_string(s - 1)), std::string::npos) << text;
            onsets.push_back(tick);
            const std::size_t at = text.find("note=");
            // The number starts five characters on, behind "note=", and stoi stops at the comma
            // after it.
            keysOfStaff[s].push_back(std::stoi(text.substr(at + 5)));
        }
        // The two notes of measure 1 and the one at the start of measure 2, which begins at 3072.
        EXPECT_EQ(onsets, (std::vector<long>{0, 1536, 3072}));
        // The text reads time=0 whatever the delta, because the dump prints the delta in a column
        // of its own. This checks which message comes last, not its tick.
        EXPECT_EQ(events.back().second, " MetaMessage('end_of_track', time=0)");
    }
    EXPECT_NE(keysOfStaff[1], keysOfStaff[2]);
    EXPECT_NE(keysOfStaff[2], keysOfStaff[3]);
}

TEST_F(MidiExportTest, EmptyTitlesWriteNoTextAndTheMixerStateIsKept)
{
    MakeScore();
    // Each mixer field gets a value other than zero, so that an export which cleared it for its
    // own run and did not put it back would be caught below.
    gPlayer.staffMute[2] = 1;
    gPlayer.staffSolo[3] = 1;
    gPlayer.staffVelocityOffset[1] = 5;
    gPlayer.additionalVelocity = 3;
    // Playback set to measure 2 alone: the export still covers the score.
    constexpr std::uint32_t kRangeMode = 4;
    // The player is global and outlives the test, so the range is saved here and copied back
    // further down.
    const std::uint32_t savedRange[3] = {gPlayer.sessionRange[0], gPlayer.sessionRange[1], gPlayer.sessionRange[2]};
    gPlayer.sessionRange[0] = kRangeMode;
    gPlayer.sessionRange[1] = 2;
    gPlayer.sessionRange[2] = 2;
    gPlayer.transportStartMeasure = 2;
    ASSERT_EQ(ExportMidiToPath(view_, services_.path.c_str(), "", nullptr), 1);
    EXPECT_EQ(gPlayer.transportStartMeasure, 2u);
    // The start measure is not part of savedRange and has to be reset by itself.
    gPlayer.transportStartMeasure = 0;
    EXPECT_EQ(gPlayer.staffMute[2], 1);
    EXPECT_EQ(gPlayer.staffSolo[3], 1);
    EXPECT_EQ(gPlayer.staffVelocityOffset[1], 5);
    EXPECT_EQ(gPlayer.additionalVelocity, 3);
    EXPECT_EQ(gPlayer.sessionRange[0], kRangeMode) << "the play-range mode comes back";
    gPlayer.staffMute[2] = 0;
    gPlayer.staffSolo[3] = 0;
    gPlayer.staffVelocityOffset[1] = 0;
    gPlayer.additionalVelocity = 0;
    std::copy(std::begin(savedRange), std::end(savedRange), gPlayer.sessionRange);

    const MidoFile mido = ReadWithMido(services_.path);
    EXPECT_EQ(mido.Count(0, "'text'"), 0);
    EXPECT_EQ(mido.Count(0, "'copyright'"), 0);
    // The muted and the soloed staff are exported like the others.
    EXPECT_EQ(mido.Count(2, "note_on"), mido.Count(1, "note_on"));
    // Releases are counted too, but on both sides, so equal totals still mean that equal notes
    // were written.
    EXPECT_EQ(mido.Count(3, "note_on"), mido.Count(1, "note_on"));
    const auto events = mido.Timed(1);
    ASSERT_FALSE(events.empty());
    // Three sounding notes are the whole staff. Had the range of measure 2 been applied, only one
    // would be left.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const auto& e) {
                                return e.second.find("'note_on'") != std::string::npos &&
                                       e.second.find("velocity=0") == std::string::npos;
                            }),
              3);
}

TEST_F(MidiExportTest, AKeyChangeIsWrittenInEveryTrackOnce)
{
    MakeScore();
    // Row 0 is changed together with the staves, since the master track is checked for the new key
    // as well.
    for (int s = 0; s <= 3; ++s) {
        StaffMeasure* cell = StaffMeasureAt(doc_, s, 2);
        // Only the key bits are replaced; the clef shares the same field and must survive. The
        // value 4 is expected to come out as Eb.
        cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                                   (4 << StaffMeasure::kKeyShift));
    }
    ASSERT_EQ(ExportMidiToPath(view_, services_.path.c_str(), nullptr, nullptr), 1);
    const MidoFile mido = ReadWithMido(services_.path);
    for (int t = 0; t <= 3; ++t) {
        SCOPED_TRACE(t);
        const auto events = mido.Timed(t);
        std::vector<std::pair<long, std::string>> keys;
        // Cuts out what stands between "key='" and "', time": the start is moved by the five
        // characters of "key='", and the length is the distance between the two marks less those
        // five. For key='Eb', time=0 this leaves Eb.
        for (const auto& [tick, text] : events)
            if (text.find("key_signature") != std::string::npos)
                keys.push_back({tick, text.substr(text.find("key='") + 5, text.find("', time") - text.find("key='") - 5)});
        // One signature at the start and one at the change; writing the key again in a measure
        // that keeps it would raise the count.
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].first, 0);
        EXPECT_EQ(keys[1], (std::pair<long, std::string>{3072, "Eb"}));
    }
}

TEST_F(MidiExportTest, ATrackThatCannotStartLeavesAReadableFileAndNoOk)
{
    MakeScore();
    // A Segno without its Dal Segno asks before every track: the third
    // answer stops the export after the master track and staff 1.
    MeasureMark(2, 37);
    // One answer per track in the order written: master track, staff 1, then the refusal at staff
    // 2.
    gExportAnswers = {6, 6, 7};
    EXPECT_EQ(ExportMidiToPath(view_, services_.path.c_str(), "T", "C"), 0);
    EXPECT_STRNE(LastStatusText(0), "OK");
    const MidoFile mido = ReadWithMido(services_.path);
    // The header must name the two tracks that were finished, not the four planned, or a reader
    // would look for chunks that do not exist.
    EXPECT_EQ(mido.header, "type 1 ticks 1024 tracks 2");
    EXPECT_GT(mido.Count(1, "note_on"), 0);
    // A stopped export has to leave the range mode at 0 just as a completed one does.
    EXPECT_EQ(gPlayer.sessionRange[0], 0u);
}

TEST_F(MidiExportTest, TheSaveMessageExportsAndOtherNamesAreRefused)
{
    MakeScore();
    // Enters through the player's message handler instead of calling the export, and the dialog
    // count shows that the handler reached the save dialog.
    HandlePlayerMessage(view_, WM_PLAYER_SAVE_MIDI, 0, 0);
    EXPECT_EQ(services_.dialogs, 1);
    EXPECT_EQ(ReadWithMido(services_.path).header, "type 1 ticks 1024 tracks 4");

    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"score.XML", "MusicXML files cannot be written.\nChoose a name ending in .mid or .nif."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services_.path = folder_.File(c.name);
        // Dropped before each attempt, so the text compared below must come from this export.
        ClearMessageBoxTexts();
        EXPECT_EQ(ExportMidiFile(view_), 0);
        // The refusal has to come before anything is created on disk.
        EXPECT_FALSE(std::filesystem::exists(services_.path));
        EXPECT_STREQ(LastMessageBoxText(), c.message);
    }
    // A ".nif" name goes to the NIFF export.
    services_.path = folder_.File("score.NIF");
    ClearMessageBoxTexts();
    EXPECT_EQ(ExportMidiFile(view_), 1);
    const Bytes written = ReadFile(services_.path);
    // Both tags below lie within the first 12 bytes: the chunk name at 0, a four-byte size, then
    // the form type at 8. RIFX is the big-endian form of RIFF.
    ASSERT_GE(written.size(), 12u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "RIFX");
    EXPECT_EQ(std::string(written.begin() + 8, written.begin() + 12), "NIFF");
}

TEST_F(MidiExportTest, TheSaveDialogShowsAndTakesTheTitleAndCopyright)
{
    MakeScore();
    PageText("Old Title", 12);
    PageText("Old Rights", 17);
    // The program's own save dialog, with its header fields.
    SetUserServices(former_);
    std::string titleShown;
    std::string copyrightShown;
    const std::string path = services_.path;
    // Has to be set up before the export starts, because the export does not return until the
    // dialog has closed.
    dialog_script::RunWhenTheDialogOpens({[&](win::HWND dialog) {
        const win::HWND header = win::FindWindowEx(dialog, nullptr, win::WC_DIALOG, nullptr);
        ASSERT_NE(header, nullptr);
        char text[100] = {};
        win::GetDlgItemText(header, IDC_MIDI_HEADER_TITLE_3084, text, sizeof text);
        // The shown texts are copied out before the fields are overwritten and are compared after
        // the export, once the dialog is gone.
        titleShown = text;
        win::GetDlgItemText(header, IDC_MIDI_HEADER_COPYRIGHT_3085, text, sizeof text);
        copyrightShown = text;
        win::SetDlgItemText(header, IDC_MIDI_HEADER_TITLE_3084, "New Title");
        win::SetDlgItemText(header, IDC_MIDI_HEADER_COPYRIGHT_3085, "");
        win::SetDlgItemText(dialog, edt1, path.c_str());
        win::SendMessage(dialog, win::WM_COMMAND, win::IDOK, 0);
    }});
    const int result = ExportMidiFile(view_);
    // The test's services go back in before the ASSERT, which can leave the test at once; TearDown
    // then finds the state SetUp made.
    SetUserServices(&services_);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(titleShown, "Old Title");
    EXPECT_EQ(copyrightShown, "Old Rights");
    EXPECT_EQ(gExportFilterIndex, 1);
    const MidoFile mido = ReadWithMido(path);
    EXPECT_TRUE(mido.Has(0, "MetaMessage('text', text='New Title'"));
    EXPECT_EQ(mido.Count(0, "'copyright'"), 0);
}

// Runs the export as a separate command, so it needs neither the fixture nor scripted answers.
TEST(MidiExportTool, TheSampleScoreExportsOneTrackPerStaff)
{
    TempFolder folder;
    const std::string out = folder.File("p.mid");
    const CommandResult result =
        RunCommand(Vldump() + " export " + Quote(velmora::test::SampleCopy()) + " " + Quote(out));
    ASSERT_EQ(result.status, 0);
    const MidoFile mido = ReadWithMido(out);
    // rfind with position 0 can only match at the very start, so a result of 0 means the header
    // has this prefix.
    ASSERT_EQ(mido.header.rfind("type 1 ticks 1024 tracks ", 0), 0u) << mido.header;
    // The prefix checked above is 25 characters long, so the track count starts there.
    const int tracks = std::stoi(mido.header.substr(25));
    ASSERT_GE(tracks, 2);
    EXPECT_EQ(mido.Count(0, "note_on"), 0);
    int notes = 0;
    for (int t = 1; t < tracks; ++t)
        notes += mido.Count(t, "note_on");
    EXPECT_GT(notes, 0);
    // An input that does not exist must show up in the exit status, which is all a calling script
    // can test.
    EXPECT_NE(RunCommand(Vldump() + " export " + Quote(folder.File("missing.vl")) + " " + Quote(out)).status, 0);
}

} // namespace
