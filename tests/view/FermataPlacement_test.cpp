// Fermatas stand where their placement rule puts them: made with the
// ornaments palette on a note (above, or below in the inverted form), and
// imported from MusicXML on a middle note and on a part's last note.
#include "tests/HeadlessProgramView.h"
#include "tests/shell/SettingsFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/AccentObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "signs/TempoMarkObject.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fermata_placement_test
{

constexpr int kWidth = 1100;
constexpr int kHeight = 900;
// The Notes palette's "Ornaments..." button.
constexpr int kOrnamentsButton = 11;

class FermataPlacementTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        savedNotes_ = gNTool.selected;
        savedOrnaments_ = gETool.selected;
    }
    void TearDown() override
    {
        DeactivateTool();
        gNTool.selected = savedNotes_;
        gETool.selected = savedOrnaments_;
        SettingsTest::TearDown();
    }
    std::uint8_t savedNotes_ = 0;
    std::uint8_t savedOrnaments_ = 0;
};

win::LPARAM Packed(ScoreView* view, win::POINT page)
{
    ViewLPtoDP(view, &page, 1);
    return win::MAKELPARAM(static_cast<win::WORD>(page.x), static_cast<win::WORD>(page.y));
}

TimedObject* ChordOf(ScoreDocument* document, int staff, int measure, int index)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr;
    for (int i = 0; chord && i < index; ++i)
        chord = NextAfterChord(chord);
    return IsNoteOrRest(chord) ? static_cast<TimedObject*>(chord) : nullptr;
}

// The grip of the note's head: its hit rectangle is the head's box.
SelectionGrip* HeadGrip(ScoreView* view, ScoreObject* note)
{
    for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd; g = g->ringNext)
        for (SelectionGrip* h = g; h && h->object == g->object; h = h->next)
            if (h->part >= BeamGroupObject::kFirstNoteHandle && h->referencedNote == note)
                return h;
    return nullptr;
}

// A part of two measures whose middle note (E5) and last note (A5) carry
// an upright fermata: high notes, whose marks the rule still keeps near;
// the stem-up G4 between them an inverted one.
constexpr const char* kFermataPart = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <work><work-title>Fermata</work-title></work>
  <part-list><score-part id="P1"><part-name>Flute</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions><key><fifths>0</fifths></key>
        <time><beats>4</beats><beat-type>4</beat-type></time>
        <clef><sign>G</sign><line>2</line></clef></attributes>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><type>half</type></note>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><type>half</type>
        <notations><fermata type="upright"/></notations></note>
    </measure>
    <measure number="2">
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration><type>half</type>
        <notations><fermata type="inverted"/></notations></note>
      <note><pitch><step>A</step><octave>5</octave></pitch><duration>2</duration><type>half</type>
        <notations><fermata type="upright"/></notations></note>
      <barline location="right"><bar-style>light-heavy</bar-style></barline>
    </measure>
  </part>
</score-partwise>
)";

constexpr int kStaffSpace = 128;
constexpr int kTopLine = -4 * kStaffSpace;

// Where a fermata stands, in the measure's coordinates (the staff's
// reference line at 0, up negative), beside its note's head.
struct Standing
{
    int glyph = 0;
    win::POINT anchor{}; // the glyph's baseline point
    win::RECT ink{};     // the glyph's box
    win::RECT head{};    // the note head's box
};

// The fermata on the note: a tempo mark made by the palette, or an accent
// glyph read from a file.
TextBearingObject* FermataOn(ScoreObject* note)
{
    for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
        if (o->typeId == ObjectType::TempoMark || o->typeId == ObjectType::Accent)
        {
            auto* mark = static_cast<TextBearingObject*>(o);
            if (mark->glyph == TempoMarkObject::kFermataAbove ||
                mark->glyph == TempoMarkObject::kFermataBelow)
                return mark;
        }
    return nullptr;
}

void ToMeasure(ScoreView* view, win::RECT* r)
{
    win::POINT corners[2] = {{r->left, r->top}, {r->right, r->bottom}};
    PointsToMeasureRelative(view, corners, 2);
    *r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void Measure(ScoreView* view, int measure, ScoreObject* note, Standing* out)
{
    TextBearingObject* mark = FermataOn(note);
    ASSERT_NE(mark, nullptr) << "no fermata on the note";
    SelectionGrip* head = HeadGrip(view, note);
    ASSERT_NE(head, nullptr);
    out->glyph = mark->glyph;
    out->head = head->hitRect;
    SetViewLocationInSystem(view, SystemOfMeasure(view, measure), 1, measure);
    ASSERT_EQ(mark->AnchorToPoint(view, &out->anchor, &mark->anchor), 1);
    out->ink = {0, 0, 0, 0};
    mark->DrawWithBounds(view, &out->ink);
    ASSERT_LT(out->ink.left, out->ink.right) << "the fermata is not drawn";
    PointsToMeasureRelative(view, &out->anchor, 1);
    ToMeasure(view, &out->ink);
    ToMeasure(view, &out->head);
}

// The ornaments palette's fermata clicked on the middle of a head: a
// press and release as a user makes them.
void PlaceWithPalette(ScoreView* view, ScoreObject* note, int selection)
{
    SelectionGrip* head = HeadGrip(view, note);
    ASSERT_NE(head, nullptr);
    const win::RECT& h = head->hitRect;
    const win::POINT at{(h.left + h.right) / 2, (h.top + h.bottom) / 2};
    gNTool.selected = kOrnamentsButton;
    gETool.selected = static_cast<std::uint8_t>(selection);
    ASSERT_EQ(AccentToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
    AccentToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                      Packed(view, at));
    AccentToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONUP, 0, Packed(view, at));
    ScoreView::EndDragAndFinish(view);
    DeactivateTool();
}

TEST_F(FermataPlacementTest, AFermataStandsOverItsNoteClearOfTheStaff)
{
    constexpr int kAboveSelection = 22;
    constexpr int kBelowSelection = 33;
    const std::filesystem::path imported = root_ / "Fermatas.xml";
    std::ofstream(imported) << kFermataPart;
    enum Source
    {
        kPalette, // placed in the program on the sample
        kOwnPart, // read from the part above
        kSuite,   // read from the suite's notations file
    };
    struct Case
    {
        const char* name;
        Source source;
        int selection; // the ornaments palette's button
        int measure, index;
        int glyph;
        int ruleY; // the rule's baseline height from the reference line
    };
    // The palette, clicked on a head inside the staff (D5): 256 over the
    // top line, or 256 under the bottom line. The import: 192 over the head (E5 at -448,
    // A5 at -640) and 640 over the reference line at least; below, 192
    // under the head and under the reference line at least (G4 at -128).
    const Case cases[] = {
        {"palette above a note inside the staff", kPalette, kAboveSelection, 2, 1, 216, -768},
        {"palette, inverted, below", kPalette, kBelowSelection, 2, 1, 217, 256},
        {"imported on a middle note", kOwnPart, 0, 1, 1, 216, -640},
        {"imported on the part's last note", kOwnPart, 0, 2, 1, 216, -832},
        {"imported inverted under a stem-up note", kOwnPart, 0, 2, 0, 217, 192},
        // C5 quarters with their stems down.
        {"suite: upright", kSuite, 0, 1, 0, 216, -640},
        {"suite: inverted", kSuite, 0, 1, 1, 217, 192},
        {"suite: square, in the next measure", kSuite, 0, 2, 0, 216, -640},
    };
    const std::string sample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    const std::string suite =
        std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/musicxml-suite/32a-Notations.xml";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HeadlessProgramView> score;
        if (c.source == kPalette)
            score = std::make_unique<CopiedProgramView>(root_ / "Fermata.vl", sample);
        else
            score = std::make_unique<HeadlessProgramView>(c.source == kOwnPart ? imported.string()
                                                                               : suite);
        ScoreView* view = score->view();
        ASSERT_NE(view, nullptr);
        score->Place(kWidth, kHeight);
        ASSERT_GT(score->Paint(kWidth, kHeight).width, 0);
        ScoreView::BuildPageGrips(view, 0);
        TimedObject* note = ChordOf(view->document, 1, c.measure, c.index);
        ASSERT_NE(note, nullptr);
        if (c.source == kPalette)
        {
            ASSERT_NO_FATAL_FAILURE(PlaceWithPalette(view, note, c.selection));
            // A repaint and a new grip ring, as the window makes them.
            ASSERT_GT(score->Paint(kWidth, kHeight).width, 0);
            ScoreView::BuildPageGrips(view, 0);
        }
        Standing at;
        ASSERT_NO_FATAL_FAILURE(Measure(view, c.measure, note, &at));
        EXPECT_EQ(at.glyph, c.glyph);
        EXPECT_EQ(at.anchor.y, c.ruleY) << "the baseline is not where the rule puts it";
        const int headMiddle = (at.head.left + at.head.right) / 2;
        const int inkMiddle = (at.ink.left + at.ink.right) / 2;
        EXPECT_NEAR(inkMiddle, headMiddle, kStaffSpace / 4) << "not centred on the head";
        if (c.glyph == 216)
        {
            EXPECT_LT(at.ink.bottom, kTopLine) << "the fermata reaches the staff";
            EXPECT_LT(at.ink.bottom, at.head.top) << "the fermata reaches its head";
            EXPECT_GT(at.ink.bottom, std::min(kTopLine, at.head.top) - 3 * kStaffSpace)
                << "the fermata floats far over its note";
        }
        else
        {
            EXPECT_GT(at.ink.top, 0) << "the fermata reaches the staff";
            EXPECT_GT(at.ink.top, at.head.bottom) << "the fermata reaches its head";
            EXPECT_LT(at.ink.top, 3 * kStaffSpace) << "the fermata hangs far under the staff";
        }
    }
}

} // namespace fermata_placement_test
