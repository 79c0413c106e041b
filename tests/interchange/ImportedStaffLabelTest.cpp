// Staff names that come with an imported file (MusicXML part names, NIFF
// part names, MIDI track names) stand before their staves as the program's
// own labels do: measured as they are drawn, ending the label distance
// before the system, and drawn clear of the staff on the page.
#include "InterchangeTestSupport.h"
#include "NiffFixtures.h"

#include "interchange/ImportFile.h"
#include "model/ObjectLocator.h"
#include "model/OpenFile.h"
#include "model/PageSides.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/Fonts.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/PagePaint.h"
#include "render/StaffMetrics.h"
#include "render/TextDrawingFonts.h"
#include "render/ViewDevice.h"
#include "shell/UserInterfaceServices.h"
#include "text/StaffLabelObject.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace interchange_test;

namespace
{

constexpr int kZoom = 6;

// One 4/4 measure of a whole note for each part, each part on the staves
// given (a brace joins a part's staves).
std::string MusicXmlParts(const std::vector<std::string>& names, int staves)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
        "<part-list>";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += "<score-part id=\"P" + std::to_string(i + 1) + "\"><part-name>" + names[i] +
                "</part-name></score-part>";
    text += "</part-list>\n";
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        text += "<part id=\"P" + std::to_string(i + 1) +
                "\"><measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>0"
                "</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><staves>" +
                std::to_string(staves) + "</staves>";
        for (int staff = 1; staff <= staves; ++staff)
            text += "<clef number=\"" + std::to_string(staff) +
                    "\"><sign>G</sign><line>2</line></clef>";
        text += "</attributes>";
        for (int staff = 1; staff <= staves; ++staff)
        {
            if (staff > 1)
                text += "<backup><duration>4</duration></backup>";
            text += "<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration>"
                    "<type>whole</type><staff>" +
                    std::to_string(staff) + "</staff></note>";
        }
        text += "</measure></part>\n";
    }
    return text + "</score-partwise>\n";
}

void AppendVariable(Bytes& out, std::uint32_t value)
{
    Bytes bytes{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>((value & 0x7F) | 0x80));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendTrack(Bytes& out, const Bytes& events)
{
    Bytes body = events;
    Append(body, {0x00, 0xFF, 0x2F, 0x00});
    AppendText(out, "MTrk");
    AppendBig32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// A format 1 file: a tempo track, then one named track a name, each with
// a whole note.
Bytes MidiTracks(const std::vector<std::string>& names)
{
    Bytes file;
    AppendText(file, "MThd");
    AppendBig32(file, 6);
    const int tracks = static_cast<int>(names.size()) + 1;
    Append(file, {0, 1, 0, tracks, 0, 96});
    AppendTrack(file, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    int channel = 0;
    for (const std::string& name : names)
    {
        Bytes events{0x00, 0xFF, 0x03};
        AppendVariable(events, static_cast<std::uint32_t>(name.size()));
        events.insert(events.end(), name.begin(), name.end());
        Append(events, {0x00, 0x90 + channel, 60, 90});
        AppendVariable(events, 4 * 96);
        Append(events, {0x80 + channel, 60, 0});
        AppendTrack(file, events);
        ++channel;
    }
    return file;
}

// One system of one measure, a staff for each named part.
bool WriteNiffParts(const std::string& path, const std::vector<std::string>& names)
{
    using namespace niff_fixtures;
    NiffFile niff;
    std::vector<Part> parts;
    for (const std::string& name : names)
        parts.push_back({name.c_str(), 1, 0, 0, 0});
    if (!BeginScore(niff, path, parts))
        return false;
    Page(niff, 8500, 11000);
    System(niff, 1000);
    for (int part = 1; part <= static_cast<int>(names.size()); ++part)
    {
        niff_fixtures::Staff(niff, part, (part - 1) * 1000);
        MeasureStart(niff, 0, 1);
        Clef(niff, 1, 2, 0);
        Time(niff, 4, 4);
        Event(niff, 0);
        Stem(niff, 0);
        Note(niff, 4, 1, 1);
        Barline(niff, 1);
        EndList(niff);
    }
    EndList(niff);
    EndList(niff);
    return niff.FinishFile() != 0;
}

struct LabelCase
{
    const char* name;
    const char* file;
    std::vector<std::string> names;
    // The staff names the score gets, top down.
    std::vector<std::string> labels;
    // A brace or bracket stands between the names and the staves.
    bool grouped;
};

class ImportedStaffLabelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The fonts as a fresh program has them, whatever ran before.
        ResetMusicFontTable();
        ResetMusicFontState();
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
    }

    void TearDown() override
    {
        if (view_)
            CloseViewWindow(view_);
    }

    ScoreView* Import(const LabelCase& c)
    {
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        const std::string path = folder_.File(c.file);
        const std::string extension = path.substr(path.rfind('.'));
        if (extension == ".xml")
            WriteText(path,
                      MusicXmlParts(c.names, static_cast<int>(c.labels.size() / c.names.size())));
        else if (extension == ".mid")
            WriteFile(path, MidiTracks(c.names));
        else if (!WriteNiffParts(path, c.names))
            return nullptr;
        view_ = OpenFileByName(path.c_str());
        return view_;
    }

    // Where each label's text ends as the page paint draws it, in layout
    // units: its drawn calls logged, each measured on the same context.
    std::vector<int> DrawnLabelEnds(ScoreSystem* system)
    {
        ScoreDocument* document = view_->document;
        std::vector<int> ends;
        const win::HDC log = win::test::CreateLoggingDC(4000, 3000);
        ViewLocation saved;
        SaveViewLocation(&saved, view_);
        view_->paintDC = log;
        EXPECT_EQ(PrepareViewDC(view_), 1);
        for (int s = 1; s <= document->staffCount; ++s)
        {
            StaffLabelObject& label = document->StaffAt(s)->nameLabel;
            SetViewLocationInSystem(view_, system, s, system->firstMeasure);
            win::test::ClearLog(log);
            // As the page paint draws a staff's name.
            ObjectLocator locator;
            ObjectLocator::AtViewLocationInSystem(&locator, view_, system->page, system);
            locator.object = &label;
            locator.objectType = static_cast<std::uint8_t>(ObjectType::StaffLabel);
            label.Paint(&locator);
            // The text's extent on the same context, at the spacing it
            // was drawn with.
            int end = std::numeric_limits<int>::min();
            int extra = 0;
            const win::HGDIOBJ old = view_->viewDC.SelectObject(FontForStyle(view_, &label));
            for (const std::string& call : win::test::LoggedCalls(log))
            {
                std::sscanf(call.c_str(), "SetTextCharacterExtra(%d", &extra);
                int x = 0;
                if (call.rfind("ExtTextOutA(", 0) != 0 ||
                    std::sscanf(call.c_str(), "ExtTextOutA(%d", &x) != 1)
                    continue;
                const std::size_t quote = call.find('"');
                const std::string text = call.substr(quote + 1, call.rfind('"') - quote - 1);
                view_->viewDC.SetTextCharacterExtra(extra);
                win::SIZE size{};
                view_->viewDC.GetTextExtent(text.c_str(), static_cast<int>(text.size()), &size);
                end = std::max(end, x + static_cast<int>(size.cx));
            }
            view_->viewDC.SetTextCharacterExtra(0);
            view_->viewDC.SelectObject(old);
            ends.push_back(end);
        }
        ReleaseViewDC(view_);
        view_->paintDC = nullptr;
        RestoreViewLocation(&saved);
        win::DeleteDC(log);
        return ends;
    }

    TempFolder folder_;
    ScoreView* view_ = nullptr;
};

const std::vector<LabelCase>& Cases()
{
    static const std::vector<LabelCase> cases = {
        {"MusicXML, a short name", "short.xml", {"Fl."}, {"Fl."}, false},
        {"MusicXML, a long name",
         "long.xml",
         {"Violoncello and Double Bass"},
         {"Violoncello and Double Bass"},
         false},
        {"MusicXML, two parts",
         "two.xml",
         {"Violin I", "MusicXML Part"},
         {"Violin I", "MusicXML Part"},
         false},
        {"MusicXML, a part on two staves in a brace",
         "piano.xml",
         {"Piano"},
         {"Piano", "Piano"},
         true},
        {"NIFF, two parts",
         "parts.nif",
         {"Oboe", "Contrabassoon"},
         {"Oboe", "Contrabassoon"},
         false},
        {"MIDI, track names in a brace",
         "tracks.mid",
         {"Flute", "Violoncello and Double Bass"},
         {"Flute", "Violoncello and Double Bass"},
         true},
    };
    return cases;
}

// The page paint draws each name's text ending where the program puts the
// end of its own labels: the label distance (bracket column, the braces
// and brackets in use, and the gap) before the system, on the paper.
TEST_F(ImportedStaffLabelTest, EachNameEndsTheLabelDistanceBeforeItsStaff)
{
    for (const LabelCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Import(c), nullptr) << LastMessageBoxText();
        ScoreDocument* document = view_->document;
        ScoreSystem* first = document->firstPage.firstSystem;
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(document->staffCount, static_cast<int>(c.labels.size()));
        const int distance = StaffLabelDistance(document);
        EXPECT_GE(distance, 128);
        EXPECT_EQ(StaffLabelAllowance(document) > 0, c.grouped);
        const std::vector<int> ends = DrawnLabelEnds(first);
        for (int s = 1; s <= document->staffCount; ++s)
        {
            SCOPED_TRACE(c.labels[static_cast<std::size_t>(s - 1)]);
            const StaffLabelObject& label = document->StaffAt(s)->nameLabel;
            ASSERT_NE(label.text, nullptr);
            EXPECT_EQ(label.text, c.labels[static_cast<std::size_t>(s - 1)]);
            const int end = ends[static_cast<std::size_t>(s - 1)];
            ASSERT_NE(end, std::numeric_limits<int>::min()) << "nothing drawn";
            EXPECT_NEAR(first->x - end, distance, 2);
            // The whole name on the paper.
            EXPECT_GE(first->x + label.anchor.dx, PageLeftX(&document->firstPage, view_));
        }
    }
}

// On the page picture no pixel of a name lies right of where the gap
// before the staff begins: the names' pixels are those that hiding the
// names in the system takes away.
TEST_F(ImportedStaffLabelTest, NoNamePixelReachesTheStaffOnThePage)
{
    for (const LabelCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Import(c), nullptr) << LastMessageBoxText();
        ScoreDocument* document = view_->document;
        ScoreSystem* first = document->firstPage.firstSystem;
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->staffFlags, nullptr);
        win::test::Image named;
        std::string error;
        ASSERT_TRUE(RenderPageImage(document, 1, kZoom, &named, &error)) << error;
        std::vector<std::uint8_t> flags(first->staffFlags,
                                        first->staffFlags + document->staffCount + 1);
        for (int s = 1; s <= document->staffCount; ++s)
            first->staffFlags[s] |= kStaffLabelHiddenInSystem;
        win::test::Image bare;
        ASSERT_TRUE(RenderPageImage(document, 1, kZoom, &bare, &error)) << error;
        std::copy(flags.begin(), flags.end(), first->staffFlags);
        ASSERT_EQ(named.width, bare.width);
        ASSERT_EQ(named.height, bare.height);
        const int staffLeft = (first->x - kPageLeftOrigin) * kZoom / 128;
        // The staff's lines start there.
        const int middleLine = (StaffBottomY(first, 1) - 256 - kPageTopOrigin) * kZoom / 128;
        bool line = false;
        for (int y = middleLine - 1; y <= middleLine + 1; ++y)
            line = line || (bare.At(staffLeft + 2, y) & 0xFF) < 0x80;
        EXPECT_TRUE(line) << "no staff line at " << staffLeft << "," << middleLine;
        int rightmost = -1;
        int count = 0;
        for (int y = 0; y < named.height; ++y)
            for (int x = 0; x < named.width; ++x)
                if (named.At(x, y) != bare.At(x, y))
                {
                    rightmost = std::max(rightmost, x);
                    ++count;
                }
        ASSERT_GT(count, 0) << "no name drawn";
        const int gap = StaffLabelDistance(document) * kZoom / 128;
        EXPECT_LT(rightmost, staffLeft - gap / 2) << "staff at " << staffLeft << ", gap " << gap;
    }
}

} // namespace
