// Writes the bundled sample score, a two-page prelude in D major for a
// keyboard pair of staves, through the calls the program's own commands
// make: a new score, staff settings, a key, notes and rests added to their
// voices, automatic beaming, chord layout, page formatting and Save As.
//   make_sample <path>
#include "midi/PlaySettings.h"
#include "model/BarlineKinds.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "model/NewScore.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ProgramSettings.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamServices.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricLines.h"
#include "notes/LyricObject.h"
#include "notes/MultiMeasureRest.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/NotesPalette.h"
#include "notes/RestPlacement.h"
#include "notes/SlurShapes.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "notes/TupletObject.h"
#include "render/AutoBeam.h"
#include "render/DocumentFonts.h"
#include "render/MeasureSpacing.h"
#include "render/MusicFonts.h"
#include "render/Reformat.h"
#include "render/SystemPlacement.h"
#include "shell/ShellServices.h"
#include "model/Positions.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkServices.h"
#include "signs/TempoMarkObject.h"
#include "signs/BracketTextObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/WicketteObject.h"
#include "signs/KeyCommands.h"
#include "text/ChordLines.h"
#include "text/PictureObject.h"
#include "text/ChordSymbolObject.h"
#include "text/EllipseObject.h"
#include "text/LineObject.h"
#include "text/StaffLabelObject.h"
#include "text/TextObject.h"
#include "text/TextLineObject.h"
#include "view/NewScoreView.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

constexpr int kMeasures = 16;
// Empty measures after the music, joined into one multi-measure rest.
constexpr int kClosingRest = 4;
constexpr int kDMajor = 9;
constexpr int kTreble = 1;
constexpr int kBass = 2;
// A band percussion staff: one line, the percussion clef, percussion
// naming on, every voice on the drum channel with the snare's key.
constexpr int kDrums = 3;
constexpr int kDrumMeasures = 4;
constexpr int kDrumLinePosition = -4;
// Room between the title and the first system for the credits' lines.
constexpr int kCreditsSpace = 640;
// The text style (QuickFont) of titles.
constexpr std::uint8_t kTitleStyle = 12;
// Where the repeat marks stand, from the first chord of their measures:
// above the upper staff, the coda sign before the chord, the jump mark
// toward the final barline.
constexpr int kRehearsalMeasure = 5;
constexpr int kRehearsalRaise = -1350;
constexpr int kCodaMeasure = 9;
constexpr int kCodaShift = -500;
constexpr int kCodaRaise = -850;
constexpr int kJumpShift = 1000;
constexpr int kJumpRaise = -1000;
constexpr int kCodaSectionHeight = -1024;
// The thin-thick barline that ends a piece.
constexpr std::uint8_t kEndSectionBarlineCode = 3;

// Value codes: eighth, quarter, half, whole.
constexpr int E = 9, Q = 10, H = 11, W = 12;
// The standard tuplet 3:2, and the entry grid after a tuplet, in ticks.
constexpr std::uint8_t kStandardTupletKind = 1;
constexpr std::uint8_t kTripletIndex = 0;
constexpr int kGrid = 32;
// A rest in place of a staff position.
constexpr int R = 100;
// Ends a chord's list of positions, and a measure's list of events.
constexpr int kEnd = -100;

// One event of a voice: its value, dots and one or more staff positions
// (steps from the bottom line, negative upward), or a rest.
struct Event
{
    int code;
    int dots;
    int positions[4];
    // 1 for a note of a triplet (the standard 3:2 tuplet).
    int triplet = 0;
};

using Measure = Event[10];
constexpr Event kStop{kEnd, 0, {kEnd, kEnd, kEnd, kEnd}};

// Treble positions: D4 1, F#4 -1, A4 -3, D5 -6, F#5 -8, A5 -10, D6 -13.
const Measure kRightHand[kMeasures] = {
    {{E, 0, {-6, kEnd}}, {E, 0, {-8, kEnd}}, {E, 0, {-10, kEnd}}, {E, 0, {-8, kEnd}},
     {Q, 0, {-6, kEnd}}, {Q, 0, {R, kEnd}}, kStop},
    {{Q, 1, {-7, kEnd}}, {E, 0, {-6, kEnd}}, {H, 0, {-5, kEnd}}, kStop},
    {{E, 0, {-4, kEnd}}, {E, 0, {-5, kEnd}}, {E, 0, {-6, kEnd}}, {E, 0, {-7, kEnd}},
     {E, 0, {-8, kEnd}}, {E, 0, {-9, kEnd}}, {E, 0, {-10, kEnd}}, {E, 0, {-11, kEnd}}, kStop},
    {{H, 1, {-8, kEnd}}, {Q, 0, {R, kEnd}}, kStop},
    {{Q, 0, {-13, kEnd}}, {E, 0, {-12, kEnd}}, {E, 0, {-11, kEnd}}, {E, 0, {-10, kEnd}},
     {E, 0, {-9, kEnd}}, {Q, 0, {-8, kEnd}}, kStop},
    {{E, 0, {-7, kEnd}}, {E, 0, {-8, kEnd}}, {E, 0, {-9, kEnd}}, {E, 0, {-7, kEnd}},
     {H, 0, {-6, kEnd}}, kStop},
    {{Q, 0, {-5, kEnd}}, {E, 0, {-7, kEnd}, 1}, {E, 0, {-6, kEnd}, 1}, {E, 0, {-5, kEnd}, 1},
     {Q, 0, {-3, kEnd}}, {Q, 0, {-2, kEnd}}, kStop},
    {{W, 0, {-6, -2, kEnd}}, kStop},
    {{E, 0, {-1, kEnd}}, {E, 0, {-3, kEnd}}, {E, 0, {-6, kEnd}}, {E, 0, {-3, kEnd}},
     {E, 0, {-2, kEnd}}, {E, 0, {-4, kEnd}}, {E, 0, {-6, kEnd}}, {E, 0, {-4, kEnd}}, kStop},
    {{Q, 1, {-3, kEnd}}, {E, 0, {-4, kEnd}}, {H, 0, {-5, kEnd}}, kStop},
    {{E, 0, {-6, kEnd}}, {E, 0, {-5, kEnd}}, {E, 0, {-4, kEnd}}, {E, 0, {-3, kEnd}},
     {Q, 0, {-2, kEnd}}, {Q, 0, {R, kEnd}}, kStop},
    {{H, 0, {-1, kEnd}}, {H, 0, {0, kEnd}}, kStop},
    {{E, 0, {1, kEnd}}, {E, 0, {-1, kEnd}}, {E, 0, {-3, kEnd}}, {E, 0, {-6, kEnd}},
     {E, 0, {-8, kEnd}}, {E, 0, {-10, kEnd}}, {E, 0, {-13, kEnd}}, {E, 0, {-10, kEnd}}, kStop},
    {{H, 1, {-7, kEnd}}, {Q, 0, {-8, kEnd}}, kStop},
    {{Q, 0, {-9, kEnd}}, {Q, 0, {-7, kEnd}}, {Q, 0, {-5, kEnd}}, {Q, 0, {-3, kEnd}}, kStop},
    {{W, 0, {-6, -3, -1, kEnd}}, kStop},
};

// Bass positions: D2 3, A2 -1, D3 -4, F#3 -6, A3 -8.
const Measure kLeftHand[kMeasures] = {
    {{H, 0, {-4, kEnd}}, {H, 0, {-1, kEnd}}, kStop},
    {{H, 0, {-1, kEnd}}, {H, 0, {-8, kEnd}}, kStop},
    {{Q, 0, {0, kEnd}}, {Q, 0, {-2, kEnd}}, {Q, 0, {-4, kEnd}}, {Q, 0, {-7, kEnd}}, kStop},
    {{H, 0, {-8, -6, -4, kEnd}}, {H, 0, {R, kEnd}}, kStop},
    {{H, 1, {-2, kEnd}}, {Q, 0, {0, kEnd}}, kStop},
    {{H, 0, {-1, kEnd}}, {H, 0, {1, kEnd}}, kStop},
    {{Q, 0, {-1, kEnd}}, {Q, 0, {-3, kEnd}}, {Q, 0, {-5, kEnd}}, {Q, 0, {-8, kEnd}}, kStop},
    {{W, 0, {-4, 3, kEnd}}, kStop},
    {{W, 0, {-4, kEnd}}, kStop},
    {{H, 0, {-6, kEnd}}, {H, 0, {-5, kEnd}}, kStop},
    {{H, 0, {-4, kEnd}}, {Q, 0, {-5, kEnd}}, {Q, 0, {R, kEnd}}, kStop},
    {{H, 0, {-1, kEnd}}, {H, 0, {-3, kEnd}}, kStop},
    {{E, 0, {3, kEnd}}, {E, 0, {-1, kEnd}}, {E, 0, {-4, kEnd}}, {E, 0, {-6, kEnd}},
     {H, 0, {-4, kEnd}}, kStop},
    {{H, 0, {0, kEnd}}, {H, 0, {-7, kEnd}}, kStop},
    {{Q, 0, {-1, kEnd}}, {Q, 0, {R, kEnd}}, {H, 0, {-1, kEnd}}, kStop},
    {{W, 0, {-4, 3, kEnd}}, kStop},
};

int Ticks(const Event& e)
{
    return NoteDurationTicks(e.triplet ? kStandardTupletKind : 0, e.dots, e.code, 0, 0,
                             kTripletIndex, 0, 0);
}

bool AddNote(ScoreView* view, StaffMeasure* cell, int tick, const Event& e, int position)
{
    NoteObject* note = view->document->NewObject<NoteObject>();
    if (!note)
        return false;
    note->tick = static_cast<std::uint16_t>(tick);
    note->durationCode = static_cast<std::uint8_t>(e.code);
    note->dots = static_cast<std::uint8_t>(e.dots);
    note->staffPosition = note->otherStaffPosition = static_cast<std::int8_t>(position);
    if (e.triplet)
    {
        note->tupletKind = kStandardTupletKind;
        note->tupletActual = 0;
        note->tupletNormal = kTripletIndex;
    }
    return AddNoteToVoice(cell, view, 0, note) == 1;
}

bool AddMeasure(ScoreView* view, int staff, int measure, const Measure& events)
{
    StaffMeasure* cell = StaffMeasureAt(view->document, staff, measure);
    if (!cell)
        return false;
    int tick = 0;
    for (const Event* e = events; e->code != kEnd; ++e)
    {
        if (e->positions[0] == R)
        {
            if (!CreateRestAt(cell, view, 0, tick, e->code, e->dots, 0))
                return false;
        }
        else
        {
            for (const int* p = e->positions; *p != kEnd; ++p)
                if (!AddNote(view, cell, tick, *e, *p))
                    return false;
        }
        tick += Ticks(*e);
        // After a tuplet the next value starts on the entry grid again.
        if (e->triplet && !e[1].triplet)
            tick = (tick + kGrid - 1) / kGrid * kGrid;
    }
    AutoBeamVoice(cell, view, 0);
    return tick == cell->column->length;
}

// The third staff set up as the Band Percussion type sets it.
void SetUpBandPercussion(ScoreDocument* document)
{
    constexpr int kPercussionClef = 15;
    constexpr std::uint8_t kDrumChannel = 9;
    constexpr std::uint8_t kSnareKey = 38;
    constexpr std::uint16_t kOneLine = 0x0100;
    Staff* staff = document->StaffAt(kDrums);
    StaffSettings settings{};
    if (!staff || !Staff::GetSettings(&settings, staff))
        return;
    settings.settingsB = static_cast<std::uint16_t>((settings.settingsB & ~Staff::kLineCountMask) | kOneLine);
    settings.flags |= 1;
    for (int v = 0; v < 4; ++v)
    {
        settings.timbres[v][Staff::kTimbreChannel] = kDrumChannel;
        settings.timbres[v][Staff::kTimbrePatch] = kSnareKey;
        settings.voiceTimbres[v] = 0;
    }
    Staff::SetSettings(staff, &settings);
    for (int m = 0; m < document->measureCapacity; ++m)
        if (StaffMeasure* cell = staff->MeasureAt(m))
            cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) | kPercussionClef);
}

// A new score of three staves has treble clefs only: the piano's lower
// staff takes the bass clef as a new score of two staves gives it.
void SetBassClef(ScoreDocument* document)
{
    constexpr std::uint16_t kBassClef = 3;
    if (Staff* staff = document->StaffAt(kBass))
        for (int m = 0; m < document->measureCapacity; ++m)
            if (StaffMeasure* cell = staff->MeasureAt(m))
                cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) | kBassClef);
}

const Measure kDrumBeat = {{Q, 0, {kDrumLinePosition, kEnd}}, {Q, 0, {kDrumLinePosition, kEnd}},
                           {Q, 0, {kDrumLinePosition, kEnd}}, {Q, 0, {kDrumLinePosition, kEnd}}, kStop};

// The two staves as one instrument: a brace and barlines through both.
void JoinKeyboardStaves(ScoreDocument* document)
{
    constexpr std::uint16_t kBarlineToStaffBelow = 0x4000;
    constexpr std::uint16_t kBarlineToStaffAbove = 0x2000;
    constexpr std::uint16_t kBraceToStaffBelow = 0x02;
    constexpr std::uint16_t kBraceToStaffAbove = 0x01;
    StaffSettings settings{};
    if (Staff::GetSettings(&settings, document->StaffAt(kTreble)))
    {
        settings.settingsA |= kBarlineToStaffBelow;
        settings.settingsB |= kBraceToStaffBelow;
        Staff::SetSettings(document->StaffAt(kTreble), &settings);
    }
    if (Staff::GetSettings(&settings, document->StaffAt(kBass)))
    {
        settings.settingsA |= kBarlineToStaffAbove;
        settings.settingsB |= kBraceToStaffAbove;
        Staff::SetSettings(document->StaffAt(kBass), &settings);
    }
}

// The title, centred over the music near the top of page 1.
bool AddTitle(ScoreView* view, const char* title)
{
    ScoreDocument* document = view->document;
    TextLineObject* line = TextLineObject::ConstructWithText(view, title);
    if (!line)
        return false;
    // The "Title" QuickFont as the Setup QuickFonts dialog stores it: 4
    // staff lines (512 units) of bold Times New Roman.
    win::LOGFONTA font{};
    font.lfHeight = -512;
    font.lfWeight = 800;
    std::strncpy(font.lfFaceName, "Times New Roman", sizeof(font.lfFaceName) - 1);
    if (!SetDocumentFontLogFont(document, kQuickFontTable, kTitleStyle, &font))
        return false;
    line->fontSlot = kTitleStyle;
    ScorePage* page = &document->firstPage;
    const win::RECT& margin = page->margin.rect;
    // Page form: coarse steps of 128 units from the page's left edge and
    // from 240 steps above the page's top origin.
    const int x = (document->pageWidth + margin.left - margin.right) / 2;
    const int y = margin.top - kCreditsSpace - 900;
    line->anchor.word0 = static_cast<std::uint16_t>(x / 128);
    line->anchor.dx = static_cast<std::int16_t>(x % 128);
    line->anchor.tick = static_cast<std::uint16_t>(y / 128);
    line->anchor.dy = static_cast<std::int16_t>(y % 128);
    page->Attach(line);
    return true;
}

// The first note of the voice's index-th chord in the staff measure.
TimedObject* ChordAt(ScoreDocument* document, int staff, int measure, int index)
{
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr;
    for (int i = 0; chord && i < index; ++i)
        chord = NextAfterChord(chord);
    return IsNoteOrRest(chord) ? static_cast<TimedObject*>(chord) : nullptr;
}

// The last chord of the upper staff's measure 7: a quarter, the triplet's
// three eighths, two quarters.
constexpr int kLastChordOfMeasure7 = 5;
constexpr int kTripletMeasure = 7;
constexpr int kTripletFirstChord = 1;

// A slur over the four eighths that open the upper staff, and a tie from
// the last note of measure 7 into measure 8.
bool AddSlurAndTie(ScoreView* view)
{
    ScoreDocument* document = view->document;
    gNewCurveVariant = 0;
    if (!InsertSlurBetween(view, ChordAt(document, kTreble, 1, 0), ChordAt(document, kTreble, 1, 3)))
        return false;
    TimedObject* tied = ChordAt(document, kTreble, 7, kLastChordOfMeasure7);
    SetViewLocationInSystem(view, SystemOfMeasure(view, 7), kTreble, 7);
    if (!tied || !ToggleNoteTie(view, tied, 0))
        return false;
    RebuildChordTies(view, tied, 0, 0);
    return tied->tieStarts != 0;
}

// The square-bracket "3" over the triplet of measure 7, made as the tuplet
// tool makes it with a click on the triplet's first note.
bool AddTripletBracket(ScoreView* view)
{
    TimedObject* first = ChordAt(view->document, kTreble, kTripletMeasure, kTripletFirstChord);
    if (!first || !first->tupletKind)
        return false;
    SetViewLocationInSystem(view, SystemOfMeasure(view, kTripletMeasure), kTreble,
                            kTripletMeasure);
    // The measures' places in the system, as the view shows them.
    LayoutSystemMeasures(view);
    gTupletSettings.actual = 3;
    gTupletSettings.normal = 2;
    gTupletSettings.bracketStyle = TupletObject::kSquareBracket;
    win::POINT at{};
    NotePosition(first, view, &at);
    view->insertionPoint = at;
    ScoreObject* tool = PrototypeOfType(ObjectType::Tuplet);
    return tool && tool->Insert(view, reinterpret_cast<ObjectValue>(first), 0, 0) != nullptr;
}

// A crescendo under the upper staff's measure 3 and a diminuendo under its
// measure 4, each made as the hairpin tool makes it with a click below the
// staff at the measure's start, then drawn out to its last chord.
constexpr int kCrescendoMeasure = 3;
constexpr int kDiminuendoMeasure = 4;
constexpr int kHairpinBelow = 512;
constexpr int kHairpinEndPast = 64;

bool AddHairpin(ScoreView* view, int measure, bool diminuendo)
{
    ScoreDocument* document = view->document;
    SetViewLocationInSystem(view, SystemOfMeasure(view, measure), kTreble, measure);
    LayoutSystemMeasures(view);
    const AnchoredPosition click{0, 0, 0, kHairpinBelow};
    win::POINT at{};
    MeasurePositionsToPage(view, &at, &click, 1);
    view->insertionPoint = at;
    gHairpinDiminuendo = diminuendo ? 1 : 0;
    ScoreObject* tool = PrototypeOfType(ObjectType::Hairpin);
    auto* hairpin =
        static_cast<HairpinObject*>(tool ? tool->Insert(view, 0, 0, 0) : nullptr);
    gHairpinDiminuendo = 0;
    if (!hairpin)
        return false;
    int endTick = 0;
    for (int i = 0; TimedObject* chord = ChordAt(document, kTreble, measure, i); ++i)
        endTick = chord->tick;
    const auto tick = static_cast<std::uint16_t>(endTick);
    const std::int16_t half = HairpinObject::kHalfOpening;
    const std::int16_t y = kHairpinBelow;
    const std::int16_t past = kHairpinEndPast;
    if (diminuendo)
    {
        hairpin->positions[0] = {0, 0, 0, static_cast<std::int16_t>(y - half)};
        hairpin->positions[1] = {0, tick, past, y};
        hairpin->positions[2] = {0, 0, 0, static_cast<std::int16_t>(y + half)};
    }
    else
    {
        hairpin->positions[0] = {0, 0, 0, y};
        hairpin->positions[1] = {0, tick, past, static_cast<std::int16_t>(y - half)};
        hairpin->positions[2] = {0, tick, past, static_cast<std::int16_t>(y + half)};
    }
    return true;
}

bool AddHairpins(ScoreView* view)
{
    return AddHairpin(view, kCrescendoMeasure, false) &&
           AddHairpin(view, kDiminuendoMeasure, true);
}

// Measures 5 to 8 (the second system) repeated twice more, and a dotted
// barline after measure 10, set as their menu commands set them.
void SetRepeatBarlines(ScoreDocument* document)
{
    struct Kind
    {
        int m;
        std::uint32_t command;
        BarlineSpot spot;
    };
    constexpr Kind kKinds[] = {
        {5, BarlineCommand::StartRepeat, BarlineSpot::Opening},
        {9, BarlineCommand::EndRepeat, BarlineSpot::Closing},
        {11, BarlineCommand::Dotted, BarlineSpot::Inner},
    };
    for (const Kind& k : kKinds)
        if (MeasureColumn* column = ColumnAt(document, k.m))
        {
            const BarlineSetting set =
                NewBarlineSetting(k.command, column->barlineByte, column->repeatCount, k.spot, k.m);
            column->barlineByte = set.byte;
            column->repeatCount = set.repeatCount;
        }
    // The repeat count as the Barlines dialog sets it.
    if (MeasureColumn* end = ColumnAt(document, 9))
        end->repeatCount = 2;
}

// An 8va line over the upper staff's measures 13 and 14, placed as the
// octave tool places it with a click above measure 13, then stretched to
// the end of measure 14.
constexpr int kOctaveMeasure = 13;
constexpr int kOctaveAbove = 700;
constexpr int kBesideBarline = 256;
constexpr int kBeforeBarline = 64;

bool AddOctaveLine(ScoreView* view)
{
    ScoreSystem* system = FindSystemOfMeasure(view, kOctaveMeasure);
    if (!system || !system->staffOffsets)
        return false;
    SetViewLocationInSystem(view, system, kTreble, kOctaveMeasure);
    LayoutSystemMeasures(view);
    const int reference = system->y + system->staffOffsets[kTreble];
    view->insertionPoint = {BracketMeasureX(view, system, kOctaveMeasure) + kBesideBarline,
                            reference - kOctaveAbove};
    ScoreObject* tool = PrototypeOfType(ObjectType::OctaveLine);
    auto* line = tool ? static_cast<OctaveLineObject*>(
                            tool->Insert(view, 0, OwnerKindOf::StaffMeasure, 0))
                      : nullptr;
    if (!line)
        return false;
    SetViewLocationInSystem(view, system, kTreble, kOctaveMeasure);
    BracketCorners c;
    line->bracket.ComputeCorners(view, line, &c);
    c.p2.x = c.p3.x = BracketMeasureX(view, system, kOctaveMeasure + 2) - kBeforeBarline;
    line->bracket.StoreCorners(view, line, &c, 0, 0);
    return line->bracket.end.word0 == 1;
}

// A wickette, the open box of the tool's variant 12, under the lower
// staff's measure 1.
constexpr int kWicketteButton = 5;
constexpr int kWicketteBelow = 320;

bool AddWickette(ScoreView* view)
{
    ScoreSystem* system = FindSystemOfMeasure(view, 1);
    if (!system || !system->staffOffsets)
        return false;
    SetViewLocationInSystem(view, system, kBass, 1);
    LayoutSystemMeasures(view);
    if (gMGTool.table && gMGTool.buttonCount > kWicketteButton)
        gMGTool.table[kWicketteButton].index = WicketteObject::kBoxVariant;
    const int reference = system->y + system->staffOffsets[kBass];
    view->insertionPoint = {BracketSignsEndX(view, system) + kBeforeBarline,
                            reference + kWicketteBelow};
    ScoreObject* tool = PrototypeOfType(ObjectType::Wickette);
    return tool && tool->Insert(view, 0, OwnerKindOf::StaffMeasure, 0) != nullptr;
}

// A transparent box with a 16-unit frame round the title.
bool AddTitleBox(ScoreView* view)
{
    ScoreObject* title = view->document->firstPage.FirstAttached();
    while (title && title->typeId != ObjectType::TextLine)
        title = title->next;
    constexpr int kHalfWidth = 2000;
    constexpr int kAbove = 620;
    constexpr int kBelow = 240;
    auto* box = static_cast<BoxObject*>(view->document->CreateObject(ObjectType::Box));
    if (!box || !title)
        return false;
    view->location.page = &view->document->firstPage;
    win::POINT at{};
    PagePositionsToPoints(view, &at, title->Anchor(), 1);
    const win::POINT corner{at.x - kHalfWidth, at.y - kAbove};
    PointsToPagePositions(view, &box->anchor, &corner, 1);
    box->width = 2 * kHalfWidth;
    box->height = kAbove + kBelow;
    // 16 units.
    box->lineWidth = 1;
    view->document->firstPage.Attach(box);
    return true;
}

// An ellipse round the first note of the upper staff's measure 2, bound to
// that staff measure as the Ellipse tool binds it.
bool AddNoteEllipse(ScoreView* view)
{
    constexpr int kMeasure = 2;
    constexpr int kWidth = 560;
    constexpr int kHeight = 400;
    TimedObject* note = ChordAt(view->document, kTreble, kMeasure, 0);
    if (!note)
        return false;
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), kTreble, kMeasure);
    LayoutSystemMeasures(view);
    win::POINT at{};
    if (!NotePosition(note, view, &at))
        return false;
    // The note head's centre from the note's point.
    constexpr int kHeadDx = 150;
    constexpr int kHeadDy = 60;
    // The tool's click is the bottom-right corner of a new square.
    view->insertionPoint = {at.x + kHeadDx - kWidth / 2 + BoxObject::kNewSide,
                            at.y + kHeadDy - kHeight / 2 + BoxObject::kNewSide};
    ScoreObject* tool = PrototypeOfType(ObjectType::Ellipse);
    auto* ellipse = tool ? static_cast<BoxObject*>(
                               tool->Insert(view, 0, OwnerKindOf::StaffMeasure, 0))
                         : nullptr;
    if (!ellipse)
        return false;
    ellipse->width = kWidth;
    ellipse->height = kHeight;
    return true;
}

// The performance marks, each made as its tool makes it with a click by
// the note: "p" under the upper staff's first note with quarter = 72 over
// it, the pedal down under the lower staff's first note and up under its
// first note of measure 2, and a fermata over the upper staff's last chord.
constexpr int kPianoButton = 3;
constexpr int kPedalButton = 7;
constexpr int kMarkBelow = 1000;
constexpr int kPedalBelow = 0;
constexpr int kMarkAbove = -300;
constexpr int kTempoAbove = -700;
// The tempo tool's point: over the click and over the staff.
constexpr int kTempoOverClick = 256;
constexpr int kTempoOverStaff = -768;
constexpr int kSampleTempo = 72;
constexpr int kTempoLeftOfChord = 1000;
constexpr int kAllStaves = 1;

// Stands at the note's measure and puts the insertion point beside it.
TimedObject* ClickBy(ScoreView* view, int staff, int measure, int index, int dy)
{
    TimedObject* note = ChordAt(view->document, staff, measure, index);
    if (!note)
        return nullptr;
    SetViewLocationInSystem(view, SystemOfMeasure(view, measure), staff, measure);
    LayoutSystemMeasures(view);
    win::POINT at{};
    if (!NotePosition(note, view, &at))
        return nullptr;
    view->insertionPoint = {at.x, at.y + dy};
    return note;
}

ScoreObject* InsertByTool(ScoreView* view, std::uint32_t type, TimedObject* note)
{
    ScoreObject* tool = PrototypeOfType(type);
    view->voiceMask = 0;
    return tool && note ? tool->Insert(view, reinterpret_cast<ObjectValue>(note),
                                       OwnerKindOf::StaffMeasure, 0)
                        : nullptr;
}

bool AddPerformanceMarks(ScoreView* view)
{
    gSYTool.selected = 0;
    gDYTool.selected = kPianoButton;
    TimedObject* first = ClickBy(view, kTreble, 1, 0, kMarkBelow);
    if (!InsertByTool(view, ObjectType::DynamicMarking, first))
        return false;
    // The tempo tool asks for its tempo in a dialog: the mark is made and
    // attached as the tool does, with the tempo the dialog would take.
    ClickBy(view, kTreble, 1, 0, kTempoAbove);
    win::POINT over = InsertionPointInMeasure(view);
    over.y = std::min<int>(over.y - kTempoOverClick, kTempoOverStaff);
    // Over the time signature, clear of the first chord's symbol.
    over.x -= kTempoLeftOfChord;
    TempoMarkObject* tempo = TempoMarkObject::ConstructForDocument(view->document);
    if (!tempo)
        return false;
    tempo->message.value = kSampleTempo;
    tempo->message.secondValue = kSampleTempo;
    MarkMessage::SetDestination(tempo->message, kAllStaves);
    if (!AttachNewMark(view, tempo, first, MeasurePointOnPage(view, over), OwnerKindOf::NoteOrRest))
        return false;
    if (gSYTool.table && gSYTool.buttonCount > kPedalButton)
        gSYTool.table[kPedalButton].index = PedalMarkObject::kDownVariant;
    gSYTool.selected = kPedalButton;
    if (!InsertByTool(view, ObjectType::PedalMark, ClickBy(view, kBass, 1, 0, kPedalBelow)))
        return false;
    if (gSYTool.table && gSYTool.buttonCount > kPedalButton)
        gSYTool.table[kPedalButton].index = PedalMarkObject::kUpVariant;
    auto* up = static_cast<PedalMarkObject*>(
        InsertByTool(view, ObjectType::PedalMark, ClickBy(view, kBass, 2, 0, kPedalBelow)));
    if (gSYTool.table && gSYTool.buttonCount > kPedalButton)
        gSYTool.table[kPedalButton].index = PedalMarkObject::kDownVariant;
    gSYTool.selected = 0;
    if (!up || up->glyph != PedalMarkObject::kStarGlyph)
        return false;
    int last = 0;
    while (ChordAt(view->document, kTreble, kMeasures, last + 1))
        ++last;
    TimedObject* chord = ClickBy(view, kTreble, kMeasures, last, kMarkAbove);
    return chord && PlaceFermata(view, chord, TempoMarkObject::kFermataAbove) != nullptr;
}

// A dashed arrow from below the title's box down towards measure 1.
bool AddTitleArrow(ScoreView* view)
{
    ScoreDocument* document = view->document;
    ScoreObject* title = document->firstPage.FirstAttached();
    while (title && title->typeId != ObjectType::TextLine)
        title = title->next;
    ScoreSystem* system = SystemOfMeasure(view, 1);
    auto* line = static_cast<LineObject*>(document->CreateObject(ObjectType::Line));
    if (!title || !system || !system->staffOffsets || !line)
        return false;
    // From the middle of the box's left side to above the first chord.
    constexpr int kFromTitleX = -2100;
    constexpr int kBelowTitle = -190;
    constexpr int kIntoMeasure = 3300;
    constexpr int kAboveStaff = 900;
    view->location.page = &document->firstPage;
    win::POINT at{};
    PagePositionsToPoints(view, &at, title->Anchor(), 1);
    const win::POINT start{at.x + kFromTitleX, at.y + kBelowTitle};
    const win::POINT end{system->x + kIntoMeasure,
                         system->y + system->staffOffsets[kTreble] - kAboveStaff};
    PointsToPagePositions(view, &line->anchor, &start, 1);
    line->dx = end.x - start.x;
    line->dy = end.y - start.y;
    line->style = LineObject::kDashed | LineObject::kArrowBit;
    line->width = 1;
    document->firstPage.Attach(line);
    return true;
}

// The arpeggio of the lower staff's chord in measure 4, made as the
// ornament palette makes it.
bool AddArpeggio(ScoreView* view)
{
    constexpr int kMeasure = 4;
    constexpr int kArpeggioPaletteIndex = 10;
    TimedObject* chord = ChordAt(view->document, kBass, kMeasure, 0);
    if (!chord || !NextChordNote(chord))
        return false;
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), kBass, kMeasure);
    LayoutSystemMeasures(view);
    return AttachLineToChord(view, chord, kArpeggioGlyph, kArpeggioPaletteIndex) != nullptr;
}

// The upper staff's measure 2 plays louder and a little late: every note
// takes key velocity +20 and attack offset 64, as Set Key Velocity and Set
// Note Attack Offset give them to the notes of a marquee.
bool AddNoteMidiProperties(ScoreView* view)
{
    constexpr int kMeasure = 2;
    constexpr std::int8_t kVelocity = 20;
    constexpr std::int16_t kAttack = 64;
    StaffMeasure* cell = StaffMeasureAt(view->document, kTreble, kMeasure);
    if (!cell)
        return false;
    int notes = 0;
    for (int voice = 0; voice < 4; ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            if (o->typeId == ObjectType::Note)
            {
                TimedObject* note = static_cast<TimedObject*>(o);
                note->velocity = kVelocity;
                note->attackDelay = kAttack;
                ++notes;
            }
    return notes > 0;
}

} // namespace

// A QuickFont slot holds its built-in font when the new score left it empty.
bool EnsureQuickFont(ScoreDocument* document, int slot)
{
    if (DocumentFontLogFont(document, kQuickFontTable, slot))
        return true;
    TextStyleRecord style;
    win::LOGFONTA font{};
    ParseQuickFont(slot, BuiltInQuickFontText(slot), &style, &font, false);
    std::memcpy(document->textStyles[slot].name, style.name, sizeof style.name);
    return SetDocumentFontLogFont(document, kQuickFontTable, slot, &font) == 1;
}

// The staves' names in front of every system, placed as Reset Item
// Position places them.
bool AddStaffLabels(ScoreView* view)
{
    ScoreDocument* document = view->document;
    if (!EnsureQuickFont(document, kStaffNameQuickFont))
        return false;
    const char* names[] = {"Violin I\\Vln. I", "Piano"};
    for (int staff = kTreble; staff <= kBass; ++staff)
    {
        StaffLabelObject& label = document->StaffAt(staff)->nameLabel;
        if (label.SetText(document, names[staff - kTreble]) < 0)
            return false;
        label.justification = TextJustify::Right;
    }
    ScorePage* page = &document->firstPage;
    SetViewLocationInSystem(view, page->firstSystem, kTreble, 1);
    return ResetStaffLabelPositions(view);
}

// Two centred lines under the title.
bool AddCredits(ScoreView* view)
{
    constexpr int kHalfWidth = 2000;
    constexpr int kBelowTitle = 380;
    ScoreDocument* document = view->document;
    TextObject* block = TextObject::Construct(document);
    if (!block || block->SetText(document, "for violin and piano\r\n2026") < 0)
        return false;
    block->justification = TextJustify::Centre;
    block->imageWidth = 2 * kHalfWidth;
    block->imageHeight = 0;
    ScorePage* page = &document->firstPage;
    ScoreObject* title = page->FirstAttached();
    while (title && title->typeId != ObjectType::TextLine)
        title = title->next;
    if (!title)
        return false;
    SetViewLocationInSystem(view, page->firstSystem, kTreble, 1);
    win::POINT at{};
    PagePositionsToPoints(view, &at, title->Anchor(), 1);
    const win::POINT corner{at.x - kHalfWidth, at.y + kBelowTitle};
    PointsToPagePositions(view, &block->anchor, &corner, 1);
    page->Attach(block);
    block->Reflow(view);
    return true;
}

// A text line on the first chord of the upper staff's measure, its
// offsets measured from the staff line (negative dy above it); null when
// it cannot be made.
TextLineObject* AddChordLine(ScoreView* view, int measure, int dx, int dy, const char* text)
{
    ScoreDocument* document = view->document;
    TimedObject* chord = ChordAt(document, kTreble, measure, 0);
    TextLineObject* line = chord ? TextLineObject::ConstructWithText(view, text) : nullptr;
    if (!line)
        return nullptr;
    line->flags |= TextBearingObject::kFromStaffLine;
    line->anchor.dx = static_cast<std::int16_t>(dx);
    line->anchor.dy = static_cast<std::int16_t>(dy);
    return InsertUniqueMark(chord, document, line) ? line : nullptr;
}

// The rehearsal mark "A" in a box at measure 5, the coda section's sign
// with its word at measure 9 and "D.S. al Fine" at the end.
bool AddRepeatMarks(ScoreView* view)
{
    ScoreDocument* document = view->document;
    if (!EnsureQuickFont(document, kRehearsalQuickFont) || !EnsureQuickFont(document, kJumpMarkQuickFont))
        return false;
    // The marks hang on chords: their places follow the chords whichever
    // system was laid out last.
    TextLineObject* rehearsal = AddChordLine(view, kRehearsalMeasure, 0, kRehearsalRaise, "A");
    if (!rehearsal)
        return false;
    rehearsal->fontSlot = kRehearsalQuickFont;
    rehearsal->SetEnclosure(1);

    TextLineObject* coda = AddChordLine(view, kCodaMeasure, kCodaShift, kCodaRaise, nullptr);
    if (!coda)
        return false;
    win::LOGFONTA large = gMusicLogFont;
    large.lfHeight = kCodaSectionHeight;
    const int slot = AddDocumentFont(document, &large, 0, 0);
    if (slot < 0)
        return false;
    coda->glyph = kCodaGlyph;
    coda->flags |= TextBearingObject::kWinFont;
    coda->fontSlot = static_cast<std::uint8_t>(slot);
    coda->SetFormat(5);

    TextLineObject* jump = AddChordLine(view, kMeasures, kJumpShift, kJumpRaise, "D.S. al Fine");
    if (!jump)
        return false;
    jump->glyph = kDalSegnoGlyph;
    jump->fontSlot = kJumpMarkQuickFont;
    jump->SetFormat(2);
    return true;
}

// A verse on lyric line 0 under the upper staff's first two measures, one
// syllable on the lowest note of each chord, made as lyric entry makes them.
constexpr const char* kVerse[] = {"Fa", "la", "la", "la", "sing,", "mer-", "ry", "spring"};
constexpr int kVerseMeasures = 2;
// The first line stands the font's height + 128 below the staff; the next
// ones the font's height + 64 below each other.
constexpr int kLyricLineGap = 64;

bool AddVerse(ScoreView* view)
{
    ScoreDocument* document = view->document;
    if (!EnsureQuickFont(document, kLyricQuickFontSlot))
        return false;
    FitLyricLinesToFont(view);
    // The other lines follow the first, one line of the font apart.
    std::int16_t* offsets = document->settings.lyricOffsets;
    const int step = offsets[0] - kLyricLineGap;
    for (int line = 1; line < kLyricLines; ++line)
        offsets[line] = static_cast<std::int16_t>(offsets[0] + line * step);
    const FontChoice& font = document->textFonts[1];
    std::size_t next = 0;
    constexpr std::size_t kSyllables = sizeof kVerse / sizeof kVerse[0];
    for (int measure = 1; measure <= kVerseMeasures; ++measure)
    {
        StaffMeasure* cell = StaffMeasureAt(document, kTreble, measure);
        for (ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr; IsNoteOrRest(chord) && next < kSyllables;
             chord = NextAfterChord(chord))
        {
            ScoreObject* note = LyricTargetFrom(chord, view, cell);
            if (!note)
                continue;
            auto* lyric = static_cast<LyricObject*>(document->CreateObject(ObjectType::Lyric));
            if (!lyric)
                return false;
            if (font.table == kWinFontTable)
                lyric->flags |= TextBearingObject::kWinFont;
            lyric->fontSlot = font.slot;
            lyric->anchor.dx = static_cast<std::int16_t>(NoteHeadHalfWidth(document));
            lyric->SetLine(0);
            if (lyric->SetText(document, kVerse[next]) < 0 || !InsertUniqueMark(note, document, lyric))
                return false;
            ++next;
        }
    }
    return next == kSyllables;
}

// Chord symbols over the upper staff's first four measures: C with its
// diagram, then Am7, Dm7/F and G7 as names.
bool AddChordSymbols(ScoreView* view)
{
    struct SampleChord
    {
        int measure;
        std::uint8_t root;
        std::uint8_t type;
        std::uint8_t bass;
        std::uint8_t diagram;
    };
    // Letters 0 C .. 6 B; types 0 major, 3 "7", 5 "m7".
    constexpr SampleChord kChords[] = {{1, 0, 0, 0, 1}, {2, 5, 5, 5, 0}, {3, 1, 5, 3, 0}, {4, 4, 3, 4, 0}};
    constexpr int kChordLift = 128;
    ScoreDocument* document = view->document;
    if (!EnsureQuickFont(document, kChordNameQuickFont))
        return false;
    for (const SampleChord& c : kChords)
    {
        TimedObject* chord = ChordAt(document, kTreble, c.measure, 0);
        auto* symbol = static_cast<ChordSymbolObject*>(document->CreateObject(ObjectType::ChordSymbol));
        if (!chord || !symbol)
            return false;
        symbol->rootLetter = c.root;
        symbol->chordType = c.type;
        symbol->bassLetter = c.bass;
        symbol->showName = 1;
        symbol->showDiagram = c.diagram;
        symbol->UpdateChordCode();
        SetViewLocationInSystem(view, SystemOfMeasure(view, c.measure), kTreble, c.measure);
        if (!InsertUniqueMark(chord, document, symbol))
            return false;
        symbol->PlaceOverChord(view);
        // A staff space higher than their own place, clear of the measure numbers.
        symbol->anchor.dy = static_cast<std::int16_t>(symbol->anchor.dy - kChordLift);
        symbol->Extent(nullptr, view);
    }
    return true;
}

// G over a B bass on measure 5's first note, as a diagram without its
// name, where the guitar-chord tool puts it after its dialog's OK for a
// click up and right of the note (clear of the note and the rehearsal
// mark).
bool AddSymbolOnlyChord(ScoreView* view)
{
    constexpr int kMeasure = 5;
    constexpr int kClickRight = 512;
    constexpr int kClickAbove = 320;
    ScoreDocument* document = view->document;
    TimedObject* chord = ChordAt(document, kTreble, kMeasure, 0);
    auto* symbol = static_cast<ChordSymbolObject*>(document->CreateObject(ObjectType::ChordSymbol));
    if (!chord || !symbol)
        return false;
    symbol->rootLetter = 4;
    symbol->bassLetter = 6;
    symbol->showName = 0;
    symbol->showDiagram = 1;
    symbol->UpdateChordCode();
    SetViewLocationInSystem(view, SystemOfMeasure(view, kMeasure), kTreble, kMeasure);
    if (!InsertUniqueMark(chord, document, symbol))
        return false;
    symbol->PlaceOverChord(view);
    symbol->anchor.dx = static_cast<std::int16_t>(symbol->anchor.dx + kClickRight);
    symbol->anchor.dy = static_cast<std::int16_t>(symbol->anchor.dy - kClickAbove);
    symbol->Extent(nullptr, view);
    return true;
}

// A 64 x 64 colour picture left of the title: a packed 24-bit DIB drawn
// here, a warm sky over blue water with a disc.
bool AddPicture(ScoreView* view)
{
    constexpr int kSide = 64;
    constexpr int kDrawnSide = 1100;
    constexpr int kLeftOfTitle = 4500;
    constexpr int kAboveTitle = 620;
    const std::size_t stride = (kSide * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> dib(40 + stride * kSide, 0);
    const std::uint8_t header[16] = {40, 0, 0, 0, kSide, 0, 0, 0, kSide, 0, 0, 0, 1, 0, 24, 0};
    std::copy(std::begin(header), std::end(header), dib.begin());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // Rows are stored bottom-up.
            const int top = kSide - 1 - y;
            const int dx = x - 32, dy = top - 30;
            int r = 250 - top, g = 150 + top, b = 90 + 2 * top;
            if (top > 40)
                r = 30, g = 80 + top, b = 200;
            if (dx * dx + dy * dy < 14 * 14)
                r = 255, g = 210, b = 40;
            std::uint8_t* p = dib.data() + 40 + stride * y + 3 * x;
            p[0] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
        }
    ScoreObject* title = view->document->firstPage.FirstAttached();
    while (title && title->typeId != ObjectType::TextLine)
        title = title->next;
    auto* picture = static_cast<PictureObject*>(view->document->CreateObject(ObjectType::Picture));
    if (!picture || !title)
        return false;
    picture->kind = PictureObject::kDib;
    picture->flags = PictureObject::kKeepRatio | PictureObject::kColour | PictureObject::kOpaque;
    if (!picture->SetContent(view->document, dib.data(), static_cast<std::uint32_t>(dib.size())))
        return false;
    view->location.page = &view->document->firstPage;
    win::POINT at{};
    PagePositionsToPoints(view, &at, title->Anchor(), 1);
    const win::POINT corner{at.x - kLeftOfTitle, at.y - kAboveTitle};
    PointsToPagePositions(view, &picture->anchor, &corner, 1);
    picture->width = picture->height = kDrawnSide;
    ++view->document->pictureCount;
    view->document->firstPage.Attach(picture);
    return true;
}

// A rich-text block right of the credits: two faces, the second bold in red.
bool AddRichText(ScoreView* view)
{
    constexpr int kRightOfTitle = 2600;
    constexpr int kBelowTitle = 380;
    constexpr std::uint16_t kTextPixels = 150;
    static const char kRtf[] =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}"
        "{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs24 Rich \\f1\\cf1\\b text\\par}";
    ScoreObject* title = view->document->firstPage.FirstAttached();
    while (title && title->typeId != ObjectType::TextLine)
        title = title->next;
    auto* picture = static_cast<PictureObject*>(view->document->CreateObject(ObjectType::Picture));
    if (!picture || !title)
        return false;
    picture->kind = PictureObject::kRichText;
    picture->flags = PictureObject::kKeepRatio | PictureObject::kColour;
    picture->textWidth = kTextPixels;
    if (!picture->SetContent(view->document, reinterpret_cast<const std::uint8_t*>(kRtf),
                             sizeof kRtf - 1))
        return false;
    view->location.page = &view->document->firstPage;
    if (!RenderRichTextMetafile(picture, view, true))
        return false;
    win::POINT at{};
    PagePositionsToPoints(view, &at, title->Anchor(), 1);
    const win::POINT corner{at.x + kRightOfTitle, at.y + kBelowTitle};
    PointsToPagePositions(view, &picture->anchor, &corner, 1);
    ++view->document->pictureCount;
    view->document->firstPage.Attach(picture);
    return true;
}

int main(int argc, char** argv)
{
    // As the program's start-up does: the model reaches the user and the
    // views through the services registered here.
    RegisterShellServices();
    RegisterObjectKinds();
    RegisterViewServices();
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_sample <path>\n");
        return 2;
    }
    // As the program's start-up does: the music fonts and the font tables
    // stand before any score is made.
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        std::fprintf(stderr, "make_sample: the music fonts could not be set up\n");
        return 1;
    }
    PrepareNewScoreSettings();
    gEditDocumentSettings.newStaffCount = 3;
    gEditDocumentSettings.measuresPerSystem = 4;
    gEditDocumentSettings.systemsPerPage = 3;
    // Nobody answers a set-up dialog here: the score keeps its defaults.
    gEditingDefaults = 1;
    ScoreView* view = NewScore(nullptr);
    gEditingDefaults = 0;
    if (!view)
        return 1;
    ScoreDocument* document = view->document;
    document->settings.engravingFlags |= kAutoBeam;
    // The playback settings of a slower reading, as the Playback page stores them.
    document->settings.tempo = 96;
    document->settings.playbackFlags2 |= PlayFlag2::kOrnaments;
    JoinKeyboardStaves(document);
    // A new score holds one page of measures; the rest, with the empty
    // measures at the end, go on a second page.
    bool ok = InsertMeasures(document, document->measureCount + 1,
                             kMeasures + kClosingRest - document->measureCount) == 1;
    PaginateToEnd(document, view);
    SetUpBandPercussion(document);
    SetBassClef(document);
    for (int staff = kTreble; ok && staff <= kBass; ++staff)
        SetKeyInMeasures(document->StaffAt(staff), 1, 0, kMeasures + kClosingRest + 1, kDMajor, 0);
    for (int m = 0; ok && m < kMeasures; ++m)
        ok = AddMeasure(view, kTreble, m + 1, kRightHand[m]) &&
             AddMeasure(view, kBass, m + 1, kLeftHand[m]) &&
             (m >= kDrumMeasures || AddMeasure(view, kDrums, m + 1, kDrumBeat));
    if (MeasureColumn* end = ColumnAt(document, kMeasures + kClosingRest + 1))
        end->barlineByte = kEndSectionBarlineCode;
    SetRepeatBarlines(document);
    RelayoutNotesInRange(view, kTreble, kDrums, 1, kMeasures, 0);
    FormatAllPages(document, view);
    // The empty measures show as one rest.
    ok = ok && CombineEmptyMeasuresForPart(document, view, kMeasures + 1,
                                           kMeasures + kClosingRest) == kMeasures + 1;
    FormatAllPages(document, view);
    // Page 1 keeps room under the title for the credits.
    document->firstPage.margin.rect.top += kCreditsSpace;
    PlaceSystemsOnPage(&document->firstPage, view);
    ok = ok && AddTitle(view, "Prelude in D") && AddSlurAndTie(view) && AddTripletBracket(view) &&
         AddHairpins(view) && AddRepeatMarks(view) &&
         AddOctaveLine(view) && AddWickette(view) && AddTitleBox(view) &&
         AddNoteEllipse(view) && AddStaffLabels(view) && AddCredits(view) &&
         AddPerformanceMarks(view) && AddTitleArrow(view) && AddArpeggio(view) &&
         AddVerse(view) && AddChordSymbols(view) && AddSymbolOnlyChord(view) && AddPicture(view) &&
         AddNoteMidiProperties(view) && AddRichText(view);
    SetDocumentModified(document);
    ok = ok && SaveScoreAs(document, view, argv[1]) == 1;
    CloseViewWindow(view);
    if (!ok)
        std::fprintf(stderr, "make_sample: the sample could not be written\n");
    return ok ? 0 : 1;
}
