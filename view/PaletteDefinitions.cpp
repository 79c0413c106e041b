/*
 * Defines the tool palettes and the button tables behind them. Short lists of buttons, variants
 * and icons are expanded by three builders into arrays of tool records, and each palette is
 * constructed on one such array. The definitions depend on their order, as objects in one file are
 * initialised from top to bottom: alternates come before the buttons that point to them, buttons
 * before their tables, tables before palettes. The arrays have static storage, so the pointers
 * into them hold for the whole run.
 */
#include "view/PaletteDefinitions.h"

#include "notes/AccentObject.h"
#include "notes/AccidentalCommands.h"
#include "notes/CurveTools.h"
#include "notes/LyricEntry.h"
#include "notes/NotesTool.h"
#include "notes/TupletTool.h"
#include "signs/HairpinTool.h"
#include "signs/MidiEventTool.h"
#include "signs/PerformanceTools.h"
#include "signs/BracketSignTools.h"
#include "signs/SignTools.h"
#include "signs/StaffMidiSetup.h"
#include "view/BarlineTools.h"
#include "text/EllipseObject.h"
#include "text/LineObject.h"
#include "text/SelectChordDialog.h"
#include "view/CategoryTools.h"
#include "view/MarqueeSelection.h"
#include "view/ZoomMarqueeObject.h"
#include "signs/TimeCommands.h"
#include "text/StaffLabelObject.h"
#include "text/TextLineObject.h"
#include "signs/ToolServices.h"
#include "view/EditMouseHandler.h"

#include <array>
#include <cstddef>

namespace
{
// The accidental buttons' handler takes the record's index.
int AccidentalButtonHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // The tool handler type passes the record, while AccidentalToolHandler wants only a number, so
    // this adapter unpacks it: the button of index 15 passes 15, and a null record passes 0.
    return AccidentalToolHandler(view, phase, tool ? tool->index : 0, window, message, wParam,
                                 lParam);
}

// Handlers by role: each role has its tool's own handler.
constexpr ToolHandler kNotes = NotesToolHandler;
// One handler often serves several rows, which are then told apart by the record's index; kAccent,
// for example, stands at indices 11, 12, 17, 18 and 19.
constexpr ToolHandler kNoteRest = NoteRestToggleHandler;
constexpr ToolHandler kNoteHead = NoteHeadToolHandler;
constexpr ToolHandler kDots = DotsToolHandler;
constexpr ToolHandler kTuplet = TupletToolHandler;
constexpr ToolHandler kGrace = GraceNoteToolHandler;
constexpr ToolHandler kAccent = AccentToolHandler;
// Goes through the adapter above, since the tool's own function has a different parameter list.
constexpr ToolHandler kAccidental = AccidentalButtonHandler;
constexpr ToolHandler kStaffCategory = StaffToolsCategoryHandler;
constexpr ToolHandler kGraphicsCategory = GraphicsCategoryHandler;
constexpr ToolHandler kTextCategory = TextCategoryHandler;
constexpr ToolHandler kPerformanceCategory = PerformanceCategoryHandler;
constexpr ToolHandler kBarlineCategory = BarlineCategoryHandler;
constexpr ToolHandler kMarquee = MarqueeToolHandler;
constexpr ToolHandler kZoom = ZoomToolHandler;
constexpr ToolHandler kMoveMargins = MoveMarginsToolHandler;
constexpr ToolHandler kMeasureRuler = MeasureRulerToolHandler;
constexpr ToolHandler kStaffMidi = MidiSetupToolHandler;
constexpr ToolHandler kStaffLabel = StaffLabelToolHandler;
constexpr ToolHandler kBracket = SystemBracketToolHandler;
constexpr ToolHandler kSlur = SlurToolHandler;
constexpr ToolHandler kTie = TieToolHandler;
constexpr ToolHandler kCurveVariant = CurveVariantToolHandler;
constexpr ToolHandler kHairpin = HairpinToolHandler;
constexpr ToolHandler kRepeatEnding = RepeatEndingToolHandler;
constexpr ToolHandler kOctaveLine = OctaveLineToolHandler;
constexpr ToolHandler kWickette = WicketteToolHandler;
constexpr ToolHandler kBox = BoxToolHandler;
constexpr ToolHandler kEllipse = EllipseToolHandler;
constexpr ToolHandler kLine = LineToolHandler;
constexpr ToolHandler kTextLine = TextLineToolHandler;
constexpr ToolHandler kTextBlock = TextBlockToolHandler;
constexpr ToolHandler kLyric = LyricToolHandler;
constexpr ToolHandler kChordSymbol = GuitarChordToolHandler;
constexpr ToolHandler kDynamic = DynamicMarkingToolHandler;
constexpr ToolHandler kMidiEvent = MidiEventToolHandler;
constexpr ToolHandler kTempo = TempoMarkToolHandler;
constexpr ToolHandler kPedal = PedalMarkToolHandler;
constexpr ToolHandler kInsertBarline = InsertBarlineToolHandler;
constexpr ToolHandler kMoveBarline = MoveBarlineToolHandler;
// MakeLeaf gives this handler to every item, so the leaf palettes need no button rows of their
// own.
constexpr ToolHandler kChoice = SubPaletteChoiceHandler;

// One button as the tables give it.
struct Button
{
    // The palette id and the cell are not fields here, because MakeTable supplies them for the
    // whole table.
    ToolHandler handler;
    // Names the tool to its handler and need not equal the row's position; the staff table has two
    // rows where they differ.
    std::uint8_t index;
    // Chosen separately from the index: the grace note button has index 10 but icon 35.
    std::uint8_t icon;
    // In these tables the styles 2 and 8 stand on exactly the rows that have alternates, so the
    // two fields should be changed together.
    std::uint8_t style;
    // Rows without a string of their own hold 0.
    std::uint32_t stringId;
    // Null for a button without variants, else the first record of an array made by MakeVariants.
    ToolRecord* alternates;
};

// A palette table: the buttons in their static cells (row-major in the
// layout's grid), ended by a record of palette id 0.
template <std::size_t N>
constexpr std::array<ToolRecord, N + 1> MakeTable(std::uint16_t paletteId, const Button (&buttons)[N],
                                                  int gridColumns)
{
    // The braces clear all N + 1 records and the loop fills only N, so the last one keeps palette
    // id 0 and ends the table. A palette's own id must therefore never be 0.
    std::array<ToolRecord, N + 1> table{};
    for (std::size_t i = 0; i < N; ++i)
    {
        ToolRecord& r = table[i];
        r.handler = buttons[i].handler;
        r.paletteId = paletteId;
        r.index = buttons[i].index;
        r.icon = buttons[i].icon;
        r.style = buttons[i].style;
        r.stringId = buttons[i].stringId;
        r.alternates = buttons[i].alternates;
        // The cell follows from the position in the list, not from the index: with 4 columns,
        // position 6 lands in column 2, row 1. Inserting a row shifts the cells of all rows after
        // it. The column count must not be 0.
        r.column = static_cast<std::int8_t>(static_cast<int>(i) % gridColumns);
        r.row = static_cast<std::int8_t>(static_cast<int>(i) / gridColumns);
    }
    return table;
}

// An alternates table of (index, icon) pairs.
struct Variant
{
    // Each list starts with the button's own index and icon, and its further indices lie above
    // those of the palette's buttons, so they clash with none. Both fields have the same type, so
    // a swapped pair such as {35, 10} would compile unnoticed.
    std::uint8_t index;
    std::uint8_t icon;
};

template <std::size_t N>
constexpr std::array<ToolRecord, N + 1> MakeVariants(std::uint16_t paletteId, ToolHandler handler,
                                                     std::uint8_t style, const Variant (&variants)[N])
{
    // Variants have no cell, string or alternates of their own, so those fields keep their initial
    // values. As in MakeTable, the extra record at the end stays cleared as the end mark; three
    // variants make four records.
    std::array<ToolRecord, N + 1> table{};
    for (std::size_t i = 0; i < N; ++i)
    {
        table[i].handler = handler;
        table[i].paletteId = paletteId;
        table[i].index = variants[i].index;
        table[i].icon = variants[i].icon;
        table[i].style = style;
    }
    return table;
}

// A leaf palette: every item a plain choice, index = position.
template <std::size_t N>
constexpr std::array<ToolRecord, N + 1> MakeLeaf(std::uint16_t paletteId, const std::uint8_t (&icons)[N],
                                                 int gridColumns)
{
    // The buttons are only a stepping stone: MakeTable copies their fields into the records, so
    // the local array may vanish afterwards. An icon's place in the list becomes its index, so
    // reordering the icons also changes which index each one stands for.
    Button buttons[N] = {};
    for (std::size_t i = 0; i < N; ++i)
        buttons[i] = {kChoice, static_cast<std::uint8_t>(i), icons[i], 0, 0, nullptr};
    return MakeTable(paletteId, buttons, gridColumns);
}

// ---- layouts ----
constexpr PaletteLayout kMainToolLayout{"MainTool", 1029, 8, 1, 8, 83, 7, 1};
// For the palettes that hang from the main one, the number after the name is also the string id of
// their button in kMainButtons, for instance 1020 for the staff tools. The tables take their
// column count from these layouts, so a change to it moves the buttons to other cells.
constexpr PaletteLayout kStaffToolLayout{"StaffTool", 1020, 4, 2, 12, 105, 3, 3};
constexpr PaletteLayout kNToolLayout{"NTool", 1021, 4, 4, 13, 102, 4, 4};
constexpr PaletteLayout kMGToolLayout{"MGTool", 1022, 5, 2, 8, 108, 5, 2};
constexpr PaletteLayout kAlphaToolLayout{"AlphaTool", 1023, 5, 2, 17, 160, 5, 2};
constexpr PaletteLayout kSYToolLayout{"SYTool", 1024, 5, 3, 13, 107, 4, 2};
constexpr PaletteLayout kDYToolLayout{"DYTool", 1025, 5, 3, 12, 185, 5, 3};
constexpr PaletteLayout kLYToolLayout{"LYTool", 96, 8, 1, 12, 108, 8, 1};
constexpr PaletteLayout kHToolLayout{"HTool", 1026, 6, 3, 32, 47, 6, 3};
constexpr PaletteLayout kAToolLayout{"ATool", 1027, 5, 4, 13, 229, 5, 4};
constexpr PaletteLayout kEToolLayout{"ETool", 1028, 5, 6, 13, 230, 5, 6};
// This palette and the next share the number 79, so it cannot tell them apart; their palette ids
// are separate constants.
constexpr PaletteLayout kBToolLayout{"BTool", 79, 3, 1, 13, 102, 3, 1};
constexpr PaletteLayout kBLToolLayout{"BLTool", 79, 9, 1, 13, 102, 9, 1};

// ---- alternates ----
constexpr Variant kWholeVariants[] = {{1, 1}, {21, 17}};
constexpr Variant kValueVariants[] = {{6, 6}, {32, 28}, {33, 29}};
constexpr Variant kDotVariants[] = {{8, 8}, {35, 31}, {36, 32}};
constexpr Variant kGraceVariants[] = {{10, 35}, {39, 36}};
// Here index and icon differ even for the button's own entry, which has to match index 10, icon 35
// in the notes table.
constexpr Variant kSharpVariants[] = {{15, 14}, {37, 33}};
constexpr Variant kFlatVariants[] = {{16, 15}, {38, 34}};
constexpr Variant kSlurVariants[] = {{0, 0}, {10, 10}};
constexpr Variant kTieVariants[] = {{1, 1}, {11, 11}};
constexpr Variant kHairpinVariants[] = {{2, 2}, {13, 13}};
constexpr Variant kWicketteVariants[] = {{5, 5}, {12, 12}, {14, 14}};
constexpr Variant kLineVariants[] = {{8, 8}, {15, 15}};
constexpr Variant kTextBlockVariants[] = {{1, 1}, {12, 12}};
constexpr Variant kRehearsalVariants[] = {{3, 3}, {10, 10}, {11, 11}};
// Index 8 exists only as a variant; the performance table ends at index 7.
constexpr Variant kPedalVariants[] = {{7, 7}, {8, 8}};

// Not const, because a button's alternates pointer is to a modifiable record. The palette id is
// that of the palette holding the button.
auto gWholeAlternates = MakeVariants(kNToolId, nullptr, 2, kWholeVariants);
auto gValueAlternates = MakeVariants(kNToolId, nullptr, 2, kValueVariants);
// The style passed is that of the button the variants belong to: 8 for dots and grace notes, 2 for
// the others.
auto gDotAlternates = MakeVariants(kNToolId, nullptr, 8, kDotVariants);
auto gGraceAlternates = MakeVariants(kNToolId, nullptr, 8, kGraceVariants);
auto gSharpAlternates = MakeVariants(kNToolId, nullptr, 2, kSharpVariants);
auto gFlatAlternates = MakeVariants(kNToolId, nullptr, 2, kFlatVariants);
// The Slur and Tie variants name the curve variant handler; the palette
// never calls it, the curve tools do.
auto gSlurAlternates = MakeVariants(kMGToolId, kCurveVariant, 2, kSlurVariants);
// Its list begins with index 1, the Tie button's own, where the slur list begins with 0; with one
// handler for both, the index tells the curves apart.
auto gTieAlternates = MakeVariants(kMGToolId, kCurveVariant, 2, kTieVariants);
auto gHairpinAlternates = MakeVariants(kMGToolId, nullptr, 2, kHairpinVariants);
auto gWicketteAlternates = MakeVariants(kMGToolId, nullptr, 2, kWicketteVariants);
auto gLineAlternates = MakeVariants(kMGToolId, nullptr, 2, kLineVariants);
auto gTextBlockAlternates = MakeVariants(kAlphaToolId, nullptr, 2, kTextBlockVariants);
auto gRehearsalAlternates = MakeVariants(kAlphaToolId, nullptr, 2, kRehearsalVariants);
auto gPedalAlternates = MakeVariants(kSYToolId, nullptr, 2, kPedalVariants);

// ---- button tables ----
const Button kMainButtons[] = {
    {kStaffCategory, 0, 0, 0, 1020, nullptr},      // "Staff Tools"
    {kNotes, 1, 2, 0, 1021, nullptr},              // "Notes"
    {kGraphicsCategory, 2, 3, 0, 1022, nullptr},   // "Graphics"
    {kTextCategory, 3, 4, 0, 1023, nullptr},       // "Text & Symbols"
    {kPerformanceCategory, 4, 5, 0, 1024, nullptr}, // "Performance"
    {kMarquee, 5, 6, 0, 1590, nullptr},            // "Pointer (Right Click for Toolbar)"
    {kZoom, 6, 7, 0, 1709, nullptr},               // "Zoom In/Out"
    {kBarlineCategory, 7, 1, 0, 79, nullptr},      // "Barline"
};

// Positions 4 and 5 hold indices 5 and 4.
const Button kStaffButtons[] = {
    {kMoveMargins, 0, 0, 0, 1453, nullptr},             // "Move Margins"
    {kMeasureRuler, 1, 1, 0, 1521, nullptr},            // "Measure Ruler"
    {kStaffMidi, 2, 2, 0, 1342, nullptr},               // "MIDI Setup"
    {ClefToolHandler, 3, 3, 0, 66, nullptr},            // "Clef"
    {KeySignatureToolHandler, 5, 5, 0, 67, nullptr},    // "Key Signature"
    {TimeSignatureToolHandler, 4, 4, 0, 68, nullptr},   // "Time Signature"
    {kStaffLabel, 6, 6, 0, 80, nullptr},                // "Staff Label"
    {kBracket, 7, 7, 0, 1657, nullptr},                 // "System Bracket"
    {kBracket, 8, 8, 0, 1656, nullptr},                 // "System Brace"
};

// Position and index agree in all twenty rows. The palettes for note heads, ornaments and accents
// are attached further down by the numbers 7, 11 and 12, so a row inserted before those means
// changing the numbers as well.
const Button kNotesButtons[] = {
    {kNoteRest, 0, 0, 1, 1677, nullptr},                  // "Toggle Note/Rest"
    {kNotes, 1, 1, 2, 1680, gWholeAlternates.data()},     // "Toggle Whole/Double"
    {kNotes, 2, 2, 0, 0, nullptr},                        // half notes
    {kNotes, 3, 3, 0, 0, nullptr},                        // quarter notes
    {kNotes, 4, 4, 0, 0, nullptr},                        // eighth notes
    {kNotes, 5, 5, 0, 0, nullptr},                        // sixteenth notes
    {kNotes, 6, 6, 2, 1679, gValueAlternates.data()},     // "Toggle Value"
    {kNoteHead, 7, 7, 6, 1547, nullptr},                  // "Note Heads..."
    {kDots, 8, 8, 8, 1675, gDotAlternates.data()},        // "Toggle Dots"
    {kTuplet, 9, 9, 6, 1686, nullptr},                    // "Tuplets..."
    {kGrace, 10, 35, 8, 1187, gGraceAlternates.data()},   // grace notes
    {kAccent, 11, 10, 6, 1559, nullptr},                  // "Ornaments..."
    {kAccent, 12, 11, 6, 1372, nullptr},                  // "Accents..."
    {kAccidental, 13, 12, 6, 1569, nullptr},              // "Parens (Accidentals)"
    {kAccidental, 14, 13, 0, 0, nullptr},
    {kAccidental, 15, 14, 2, 1678, gSharpAlternates.data()}, // "Toggle Sharps"
    {kAccidental, 16, 15, 2, 1676, gFlatAlternates.data()},  // "Toggle Flats"
    {kAccent, 17, 37, 6, 0, nullptr},
    {kAccent, 18, 38, 6, 0, nullptr},
    {kAccent, 19, 39, 6, 1188, nullptr}, // "Fingering and Figured Bass"
};

// The line tool serves two rows: index 8 has variants, while index 9, the simulated bar line, has
// none.
const Button kGraphicsButtons[] = {
    {kSlur, 0, 0, 2, 56, gSlurAlternates.data()},         // "Slur"
    {kTie, 1, 1, 2, 57, gTieAlternates.data()},           // "Tie"
    {kHairpin, 2, 2, 2, 1433, gHairpinAlternates.data()}, // "Crescendo/Decrescendo"
    {kRepeatEnding, 3, 3, 0, 1614, nullptr},              // "Repeat Ending"
    {kOctaveLine, 4, 4, 0, 1368, nullptr},                // "8oct"
    {kWickette, 5, 5, 2, 92, gWicketteAlternates.data()}, // "Wickette"
    {kBox, 6, 6, 0, 1606, nullptr},                       // "Rectangle"
    {kEllipse, 7, 7, 0, 1456, nullptr},                   // "Ellipse"
    {kLine, 8, 8, 2, 60, gLineAlternates.data()},         // "Line"
    {kLine, 9, 9, 0, 1310, nullptr},                      // "Simulated bar line"
};

// Seven of the ten rows share the text line handler and differ by index. The lyric palette is
// attached to index 2, so that row has to keep its place.
const Button kTextButtons[] = {
    {kTextLine, 0, 0, 0, 70, nullptr},                         // "Text Line"
    {kTextBlock, 1, 1, 2, 58, gTextBlockAlternates.data()},    // "Text Block"
    {kLyric, 2, 2, 0, 96, nullptr},                            // "Lyric"
    {kTextLine, 3, 3, 2, 1609, gRehearsalAlternates.data()},   // "Rehearsal Mark"
    {kChordSymbol, 4, 4, 0, 1487, nullptr},                    // "Guitar Chord"
    {kTextLine, 5, 5, 0, 1472, nullptr},                       // "Font Symbol"
    {kTextLine, 6, 6, 0, 0, nullptr},
    {kTextLine, 7, 7, 0, 0, nullptr},
    {kTextLine, 8, 8, 0, 0, nullptr},
    {kTextLine, 9, 9, 0, 0, nullptr},
};

// Index 0 is the button the dynamics palette is attached to; indices 1 and 2 use the same handler
// without a palette of their own.
const Button kPerformanceButtons[] = {
    {kDynamic, 0, 0, 0, 1450, nullptr}, // "Dynamics..."
    {kDynamic, 1, 1, 0, 0, nullptr},
    {kDynamic, 2, 2, 0, 0, nullptr},
    {kMidiEvent, 3, 3, 0, 1344, nullptr}, // "MIDI Event"
    {kTempo, 4, 4, 0, 1523, nullptr},     // "Metronome Setting"
    {kTempo, 5, 5, 0, 0, nullptr},
    {kTempo, 6, 6, 0, 0, nullptr},
    {kPedal, 7, 7, 2, 0, gPedalAlternates.data()},
};

// The palette of barline types is attached to index 0, the insert button.
const Button kBarlineButtons[] = {
    {kInsertBarline, 0, 0, 0, 1313, nullptr}, // "Insert Barline"
    {kMoveBarline, 1, 1, 0, 1314, nullptr},   // "Move Barline"
};

// The length of each icon list sets the number of items in its palette. In this one the icon
// equals the position, so the two are easy to mix up in the lists that follow.
constexpr std::uint8_t kHeadIcons[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
// Icons are skipped here, so index and icon drift apart: position 3 gives index 3 with icon 5.
constexpr std::uint8_t kAccentIcons[] = {1, 2, 3, 5, 7, 9, 10, 12, 14, 16, 20, 21, 22, 23, 24};
// Not in ascending order: position 4 holds icon 19, and the item's index is still 4.
constexpr std::uint8_t kOrnamentIcons[] = {0,  1,  2,  3,  19, 14, 18, 4,  9,  22, 30, 21,
                                           32, 25, 26, 27, 23, 24, 15, 16, 17, 20, 28};
// The middle of this list runs backwards, so index 5 shows icon 14 and index 10 shows icon 5.
constexpr std::uint8_t kDynamicIcons[] = {0, 1, 2, 3, 4, 14, 13, 12, 11, 10, 5, 6, 7, 8, 15};
constexpr std::uint8_t kLyricIcons[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr std::uint8_t kBarlineTypeIcons[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// The array length comes from the button list, so a new row needs no count changed. The column
// count must come from the same palette's layout, or the cells would not fit its grid.
auto gMainToolTable = MakeTable(kMainToolId, kMainButtons, kMainToolLayout.gridColumns);
auto gStaffToolTable = MakeTable(kStaffToolId, kStaffButtons, kStaffToolLayout.gridColumns);
auto gNToolTable = MakeTable(kNToolId, kNotesButtons, kNToolLayout.gridColumns);
auto gMGToolTable = MakeTable(kMGToolId, kGraphicsButtons, kMGToolLayout.gridColumns);
auto gAlphaToolTable = MakeTable(kAlphaToolId, kTextButtons, kAlphaToolLayout.gridColumns);
auto gSYToolTable = MakeTable(kSYToolId, kPerformanceButtons, kSYToolLayout.gridColumns);
auto gBToolTable = MakeTable(kBToolId, kBarlineButtons, kBToolLayout.gridColumns);
// From here on the tables come from icon lists alone, with each item's index equal to its
// position.
auto gHToolTable = MakeLeaf(kHToolId, kHeadIcons, kHToolLayout.gridColumns);
auto gAToolTable = MakeLeaf(kAToolId, kAccentIcons, kAToolLayout.gridColumns);
auto gEToolTable = MakeLeaf(kEToolId, kOrnamentIcons, kEToolLayout.gridColumns);
auto gDYToolTable = MakeLeaf(kDYToolId, kDynamicIcons, kDYToolLayout.gridColumns);
auto gLYToolTable = MakeLeaf(kLYToolId, kLyricIcons, kLYToolLayout.gridColumns);
auto gBLToolTable = MakeLeaf(kBLToolId, kBarlineTypeIcons, kBLToolLayout.gridColumns);
} // namespace

// Constructed in this order, a parent before its children.
ToolPalette gMainTool(&kMainToolLayout, kMainToolId, gMainToolTable.data(), kPointerButton, 0,
                      nullptr, 0);
// The last two arguments are the parent palette and the button in it that this palette belongs to;
// the main palette has a null parent. The argument before them is 1 for exactly the palettes whose
// table came from MakeLeaf.
ToolPalette gStaffTool(&kStaffToolLayout, kStaffToolId, gStaffToolTable.data(), 3, 0, &gMainTool,
                       kStaffToolsButton);
ToolPalette gNTool(&kNToolLayout, kNToolId, gNToolTable.data(), 4, 0, &gMainTool, kNotesButton);
// Attached to button 7 of the notes palette, "Note Heads...".
ToolPalette gHTool(&kHToolLayout, kHToolId, gHToolTable.data(), 5, 1, &gNTool, 7);
// Button 12 is "Accents..." and the 11 on the next line is "Ornaments...", so the two run opposite
// to the order of their buttons.
ToolPalette gATool(&kAToolLayout, kAToolId, gAToolTable.data(), 6, 1, &gNTool, 12);
ToolPalette gETool(&kEToolLayout, kEToolId, gEToolTable.data(), 0, 1, &gNTool, 11);
ToolPalette gMGTool(&kMGToolLayout, kMGToolId, gMGToolTable.data(), 0, 0, &gMainTool,
                    kGraphicsButton);
ToolPalette gAlphaTool(&kAlphaToolLayout, kAlphaToolId, gAlphaToolTable.data(), 0, 0, &gMainTool,
                       kTextButton);
// Its parent is the text palette, where 2 is the Lyric button, so it is two levels below the main
// palette.
ToolPalette gLYTool(&kLYToolLayout, kLYToolId, gLYToolTable.data(), 0, 1, &gAlphaTool, 2);
ToolPalette gSYTool(&kSYToolLayout, kSYToolId, gSYToolTable.data(), 0, 0, &gMainTool,
                    kPerformanceButton);
// Belongs to button 0 of the performance palette, "Dynamics...".
ToolPalette gDYTool(&kDYToolLayout, kDYToolId, gDYToolTable.data(), 5, 1, &gSYTool, 0);
ToolPalette gBTool(&kBToolLayout, kBToolId, gBToolTable.data(), 1, 0, &gMainTool, kBarlineButton);
// Belongs to "Insert Barline", button 0 of the barline palette, which has to be constructed first.
ToolPalette gBLTool(&kBLToolLayout, kBLToolId, gBLToolTable.data(), 8, 1, &gBTool, 0);

// This order differs from the order of construction: the note palette's three children come after
// the lyric palette here, but right after their parent above. Code that goes by position depends
// on it, so entries should not be moved. Too many entries for kPaletteCount would not compile,
// while too few would leave null pointers at the end.
ToolPalette* const gSavedPaletteOrder[kPaletteCount] = {
    &gMainTool, &gStaffTool, &gNTool, &gMGTool, &gAlphaTool, &gSYTool, &gDYTool,
    &gLYTool,   &gHTool,     &gATool, &gETool,  &gBTool,     &gBLTool,
};

int CurrentMainTool()
{
    // Read from the palette at each call, so there is no second copy of the selection to keep in
    // step.
    return gMainTool.selected;
}

