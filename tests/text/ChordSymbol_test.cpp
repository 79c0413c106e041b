// Chord symbols: their chord codes and names, the keys they play, their
// commands, their transposition, the drawing of diagrams and names, and
// their file record in a saved score.
#include "DialogScript.h"
#include "tests/TestPaths.h"
#include "tests/model/ModelFixture.h"

#include "model/DocumentPool.h"
#include "model/ObjectList.h"
#include "model/UndoRecord.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ProgramSettings.h"
#include "notes/TimedObject.h"
#include "resources/resource.h"
#include "text/ChordSetBinding.h"
#include "notes/TransposeSpelled.h"
#include "render/DrawingContext.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/SelectionGrip.h"
#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "text/ChordDrawing.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"
#include "view/NewScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Each test starts from the built-in chord set and one new symbol made through the document. The
// chord tables and the chord path are globals shared by the whole test program, so SetUp and
// TearDown put both back around every test; without that, a set loaded or patched by one test
// would leak into the next.
class ChordSymbolTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Saved before the ASSERTs below: after a fatal failure in SetUp, gtest still runs
        // TearDown, which copies these bytes back into gChordPath.
        std::memcpy(savedChordPath_, gChordPath, sizeof savedChordPath_);
        FreeChordDefinitionTables();
        ASSERT_EQ(LoadChordDefinitionFile(nullptr, "VL Default"), 1);
        symbol = static_cast<ChordSymbolObject*>(document->CreateObject(ObjectType::ChordSymbol));
        ASSERT_NE(symbol, nullptr);
    }
    void TearDown() override
    {
        // BracketedPartsShowOnScreenOnly ends with this switch at 1, which would make later tests
        // build printed names.
        gDrawingPicture = 0;
        FreeChordDefinitionTables();
        std::memcpy(gChordPath, savedChordPath_, sizeof savedChordPath_);
        ModelFixture::TearDown();
    }

    // Writes the fields directly, then lets UpdateChordCode derive the code from them, so the code
    // and the letters agree afterwards. Letters count from C = 0 to B = 6. Out-of-range values are
    // passed on as they are, and UpdateChordCode repairs them.
    void Set(std::uint8_t root, std::uint8_t rootSign, std::uint8_t type, std::uint8_t bass,
             std::uint8_t bassSign)
    {
        symbol->rootLetter = root;
        symbol->rootAccidental = rootSign;
        symbol->chordType = type;
        symbol->bassLetter = bass;
        symbol->bassAccidental = bassSign;
        symbol->UpdateChordCode();
    }

    // With compact set, blanks take the place of the accidental signs, leaving room for signs
    // drawn as music glyphs. The buffer holds 64 bytes, terminator included.
    std::string Name(int compact)
    {
        char text[64];
        symbol->BuildChordName(view.get(), text, sizeof text, compact);
        return text;
    }

    // ChordKeys writes at most max keys into a buffer of eight, so max must not exceed 8. A count
    // of zero or below comes back as an empty vector.
    std::vector<int> Keys(int max = 8)
    {
        int keys[8] = {};
        const int n = symbol->ChordKeys(view.get(), keys, max);
        return std::vector<int>(keys, keys + std::max(n, 0));
    }

    // The test set written from the file layout, loaded as the document's.
    void UseTestSet()
    {
        // Only the path and the document's file name are set here. The tables change later,
        // through an explicit LoadChordDefinitionFile or the first Keys call, which compares
        // names. Overwriting the copy lets the test run again in the same temporary folder.
        const fs::path folder = fs::path(::testing::TempDir()) / "velmora_chord_symbols";
        fs::create_directories(folder);
        fs::copy_file(VELMORA_CHORD_FIXTURE, folder / "PYSET.CHD",
                      fs::copy_options::overwrite_existing);
        std::snprintf(gChordPath, sizeof gChordPath, "%s", folder.string().c_str());
        std::snprintf(document->chordFileName, sizeof document->chordFileName, "PYSET.CHD");
    }

    ChordSymbolObject* symbol = nullptr;
    char savedChordPath_[sizeof gChordPath];
};

constexpr std::uint8_t kNoSign = ChordAccidental::None;
constexpr std::uint8_t kSharpSign = ChordAccidental::Sharp;
constexpr std::uint8_t kFlatSign = ChordAccidental::Flat;

// Code 60 is the lowest chord code: root C, type 0. The second half separates the two ways of
// making a symbol. CreateObject leaves showName at 0, while Construct takes the last used name and
// frame switches. They get opposite values so that a mix-up of the two would show.
TEST_F(ChordSymbolTest, ANewSymbolIsCMajor)
{
    EXPECT_EQ(symbol->ChordCode(), 60);
    EXPECT_EQ(symbol->fontSlot, kChordNameQuickFont);
    EXPECT_TRUE(symbol->flags & TextBearingObject::kFromStaffLine);
    EXPECT_EQ(symbol->showName, 0) << "the factory leaves the settings alone";
    EXPECT_EQ(Name(0), "C");
    gLastIsIncludeName = 1;
    gLastIsIncludeFrame = 0;
    alignas(ChordSymbolObject) unsigned char memory[sizeof(ChordSymbolObject)];
    ChordSymbolObject* made = ChordSymbolObject::Construct(memory);
    EXPECT_EQ(made->showName, 1);
    EXPECT_EQ(made->showDiagram, 0);
    gLastIsIncludeFrame = 1;
}

// The codes come in two ranges. Types 0 to 15 use 60 + 16 * semitone + type: C sharp with type 5
// is 60 + 16 + 5 = 81. Types from 16 up use 16 * type + semitone: E with type 16 is 256 + 4 = 260.
// The first range ends at 60 + 176 + 15 = 251, so the two do not meet. Semitones wrap within the
// octave: C flat counts as 11 and B sharp as 0.
TEST_F(ChordSymbolTest, CodesFollowRootAndType)
{
    const struct
    {
        std::uint8_t type, root, sign;
        int code;
    } cases[] = {
        {0, 0, kNoSign, 60},   {5, 0, kSharpSign, 81},   {0, 6, kFlatSign, 220}, {3, 4, kNoSign, 175},
        {0, 6, kSharpSign, 60},  {0, 0, kFlatSign, 236},   {15, 6, kNoSign, 251},
        {20, 0, kFlatSign, 331}, {20, 6, kSharpSign, 320}, {16, 2, kNoSign, 260}, {255, 6, kNoSign, 4091},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.root) + " " +
                     std::to_string(c.sign));
        Set(c.root, c.sign, c.type, c.root, c.sign);
        EXPECT_EQ(symbol->ChordCode(), c.code);
        // The type must come back from the code alone, in both ranges: 81 gives (81 - 60) % 16 =
        // 5, and 331 gives 331 / 16 = 20 with 11 left over for the semitone.
        EXPECT_EQ(ChordTypeOfCode(c.code), c.type);
    }
    // A damaged root letter or accidental reads as C.
    Set(9, 7, 0, 0, 0);
    EXPECT_EQ(symbol->ChordCode(), 60);
    // UpdateChordCode writes the repaired values back into the symbol, unlike drawing, which reads
    // a bad root as C but leaves the fields alone.
    EXPECT_EQ(symbol->rootLetter, 0);
    EXPECT_EQ(symbol->rootAccidental, 0);
}

// The flat is written as @ in the full name. In the compact name a root accidental becomes two
// blanks and a bass accidental one, so A@7/E@ turns into "A  7/E ". The bass is named only when it
// differs from the root in letter or accidental: C over C sharp gives C/C#, while B flat over B
// flat gives just the root. Type 40 adds no text in the built-in set.
TEST_F(ChordSymbolTest, NamesOfRootTypeAndBass)
{
    const struct
    {
        std::uint8_t root, rootSign, type, bass, bassSign;
        const char* name;
        const char* compact;
    } cases[] = {
        {0, kNoSign, 0, 0, kNoSign, "C", "C"},
        {0, kSharpSign, 5, 6, kNoSign, "C#m7/B", "C  m7/B"},
        {6, kFlatSign, 0, 6, kFlatSign, "B@", "B  "},
        {0, kNoSign, 0, 0, kSharpSign, "C/C#", "C/C "},
        {1, kNoSign, 5, 3, kNoSign, "Dm7/F", "Dm7/F"},
        {5, kFlatSign, 3, 2, kFlatSign, "A@7/E@", "A  7/E "},
        {4, kNoSign, 11, 4, kNoSign, "G7(sus 4)", "G7(sus 4)"},
        {2, kNoSign, 40, 2, kNoSign, "E", "E"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Set(c.root, c.rootSign, c.type, c.bass, c.bassSign);
        EXPECT_EQ(Name(0), c.name);
        EXPECT_EQ(Name(1), c.compact);
    }
}

// In a printed name only one bracketed part goes: 9[x]{y} keeps {y}. A bracket that is not closed
// stays in full, so the text after it is not lost.
TEST_F(ChordSymbolTest, BracketedPartsShowOnScreenOnly)
{
    UseTestSet();
    FreeChordDefinitionTables();
    ASSERT_EQ(LoadChordDefinitionFile(document, document->chordFileName), 1);
    Set(0, kNoSign, 16, 0, kNoSign);
    const struct
    {
        const char* type;
        const char* screen;
        const char* printed;
    } cases[] = {
        {"7[alt]", "C7[alt]", "C7"},
        {"7{alt}", "C7{alt}", "C7"},
        {"9[x]{y}", "C9[x]{y}", "C9{y}"},
        {"7[alt", "C7[alt", "C7[alt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The type's name is patched in the loaded table, so each case needs no chord file of its
        // own. Entry 16 is the one Set selected above, and TearDown frees the table.
        std::snprintf(gChordTypes[16].name, sizeof gChordTypes[16].name, "%s", c.type);
        gDrawingPicture = 0;
        EXPECT_EQ(Name(0), c.screen);
        gDrawingPicture = 1;
        EXPECT_EQ(Name(0), c.printed);
    }
}

// Each key is the open string's key plus the fret. For C the second string A (45) at fret 3 gives
// 48, and the last string, open, gives 64. The first string is not played and adds no key, which
// is why C has five keys and the barred F six.
TEST_F(ChordSymbolTest, KeysOfTheBuiltInDiagrams)
{
    const struct
    {
        const char* chord;
        std::uint8_t root, sign, type;
        std::vector<int> keys;
    } cases[] = {
        {"C", 0, kNoSign, 0, {48, 52, 55, 60, 64}},
        {"F, barred at the nut", 3, kNoSign, 0, {41, 48, 53, 57, 60, 65}},
        {"C#, fourth fret", 0, kSharpSign, 0, {49, 56, 61, 65, 68}},
        {"B, barre on the first fret line", 6, kNoSign, 0, {47, 54, 59, 63, 66}},
        {"A 9-5, fourth fret, barre", 5, kNoSign, 15, {45, 49, 55, 60, 64}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chord);
        Set(c.root, c.sign, c.type, c.root, c.sign);
        EXPECT_EQ(Keys(), c.keys);
    }
    Set(0, kNoSign, 0, 0, kNoSign);
    // The limit keeps the first keys in string order and drops the rest.
    EXPECT_EQ(Keys(2), (std::vector<int>{48, 52}));
    // Strings are numbered from 1. Starting at string 3 drops the second string's 48 and leaves
    // the other four keys.
    gChordSetHeader.firstSoundingString = 3;
    EXPECT_EQ(Keys(), (std::vector<int>{52, 55, 60, 64}));
    gChordSetHeader.firstSoundingString = 0;
    // Zero is no valid string number: ChordKeys plays from string 1 and also stores the 1 in the
    // header, as the next check shows.
    EXPECT_EQ(Keys(), (std::vector<int>{48, 52, 55, 60, 64}));
    EXPECT_EQ(gChordSetHeader.firstSoundingString, 1);
    // The string's name sets its pitch: a plain e is 52, and the mark after it lifts it an octave
    // to 64. Keys stay in string order rather than sorted, so 52 is still last although 60 comes
    // before it.
    std::strcpy(gChordSetHeader.stringNames[5], "e");
    EXPECT_EQ(Keys().back(), 52);
    std::strcpy(gChordSetHeader.stringNames[5], "e\"");
    EXPECT_EQ(Keys().back(), 64);
    // One played string without a pitch empties the whole chord instead of leaving a gap in it. An
    // empty name counts the same as an unknown letter.
    std::strcpy(gChordSetHeader.stringNames[2], "h");
    EXPECT_TRUE(Keys().empty()) << "a string of no known letter silences the chord";
    std::strcpy(gChordSetHeader.stringNames[2], "");
    EXPECT_TRUE(Keys().empty());
    // Not played strings do not need a name.
    std::strcpy(gChordSetHeader.stringNames[2], "d");
    std::strcpy(gChordSetHeader.stringNames[0], "h");
    EXPECT_EQ(Keys().size(), 5u);
}

// Keys goes through ChordKeys, which first makes sure that the loaded tables are those the
// document names. No test step here calls the loader; the change of gLoadedChordSetName and the
// keys themselves show when a load took place.
TEST_F(ChordSymbolTest, PlayingAndDrawingLoadTheDocumentsSetByName)
{
    UseTestSet();
    ASSERT_STREQ(gLoadedChordSetName, "VL Default");
    // The test set's C: five strings from the second, fifth fret up.
    Set(0, kNoSign, 0, 0, kNoSign);
    // Strings G c f a' (the first, D, does not sound), each four above.
    EXPECT_EQ(Keys(), (std::vector<int>{43 + 2 + 4, 48 + 4, 53 + 1 + 4, 69 + 4}));
    // The sums above read as open string, then finger position, then the four frets that a diagram
    // starting at fret 5 lies above the nut: G is 43 + 2 + 4 = 49.
    EXPECT_STREQ(gLoadedChordSetName, "PYSET.CHD");
    // Another document on the built-in set takes its turn.
    std::snprintf(document->chordFileName, sizeof document->chordFileName, "VL Default");
    EXPECT_EQ(Keys(), (std::vector<int>{48, 52, 55, 60, 64}));
    // A set that cannot be read gives the built-in set, and is not read
    // again each time.
    std::ofstream(fs::path(gChordPath) / "BROKEN.CHD") << "VLCHORDS";
    std::snprintf(document->chordFileName, sizeof document->chordFileName, "BROKEN.CHD");
    // The counter tells one failed read from two. The keys alone could not, since both calls fall
    // back to the same built-in chord.
    const int read = gChordFilesRead;
    EXPECT_EQ(Keys(), (std::vector<int>{48, 52, 55, 60, 64}));
    EXPECT_EQ(Keys(), (std::vector<int>{48, 52, 55, 60, 64}));
    EXPECT_EQ(gChordFilesRead, read + 1);
    // While the editor holds the set, nothing is reloaded.
    std::snprintf(document->chordFileName, sizeof document->chordFileName, "PYSET.CHD");
    // The document now names another set than the loaded one, which would normally cause a reload.
    // The keys staying those of the built-in C show that the editor's tables are left in place.
    gChordEditorOpen = 1;
    EXPECT_EQ(Keys(), (std::vector<int>{48, 52, 55, 60, 64}));
    gChordEditorOpen = 0;
}

// The numbers fit a step of 16 kept in a signed byte: 120 + 16 = 136, which reads as -120, and one
// step down returns to 120.
TEST_F(ChordSymbolTest, MoveUpAndDownStepTheNameWithASignedWrap)
{
    symbol->SetNameOffset(120);
    EXPECT_EQ(symbol->OnCommand(nullptr, nullptr, kChordMoveUpCommand, 0), 1);
    EXPECT_EQ(symbol->NameOffset(), -120);
    symbol->OnCommand(nullptr, nullptr, kChordMoveDownCommand, 0);
    EXPECT_EQ(symbol->NameOffset(), 120);
    symbol->flags |= TextBearingObject::kWinFont;
    // The command still counts as handled and returns 1, although the offset stays where it was.
    EXPECT_EQ(symbol->OnCommand(nullptr, nullptr, kChordMoveDownCommand, 0), 1);
    EXPECT_EQ(symbol->NameOffset(), 120) << "a WinFont name does not move";
}

// The change of key gives an interval that moves letter and accidental together, so the spelling
// follows the key. From 7 to 9 is a whole tone up: C becomes D, and the bass E becomes F sharp,
// not G flat. From 4 to 7 is a minor third down, so A flat becomes F. The code follows the new
// root: D is 60 + 16 * 2 = 92.
TEST_F(ChordSymbolTest, TransposingMovesRootAndBassLetters)
{
    // Keys count on the line of fifths: 7 is C major, 9 D major, 4 E flat
    // major.
    const struct
    {
        std::uint8_t root, rootSign, bass, bassSign;
        int from, to;
        std::uint8_t newRoot, newRootSign, newBass, newBassSign;
        int code;
    } cases[] = {
        {0, kNoSign, 2, kNoSign, 7, 9, 1, kNoSign, 3, kSharpSign, 92},
        {4, kNoSign, 6, kNoSign, 7, 4, 6, kFlatSign, 1, kNoSign, 220},
        {5, kFlatSign, 5, kFlatSign, 4, 7, 3, kNoSign, 3, kNoSign, 140},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.root) + " " + std::to_string(c.from) + "->" +
                     std::to_string(c.to));
        Set(c.root, c.rootSign, 0, c.bass, c.bassSign);
        EXPECT_EQ(TransposeChordSymbol(symbol, c.from, c.to), 1);
        EXPECT_EQ(symbol->rootLetter, c.newRoot);
        EXPECT_EQ(symbol->rootAccidental, c.newRootSign);
        EXPECT_EQ(symbol->bassLetter, c.newBass);
        EXPECT_EQ(symbol->bassAccidental, c.newBassSign);
        EXPECT_EQ(symbol->ChordCode(), c.code);
    }
    // Any object may be passed in; one that is not a chord symbol is turned down with 0.
    auto* other = document->CreateObject(ObjectType::TextLine);
    EXPECT_EQ(TransposeChordSymbol(other, 7, 9), 0);
}

TEST_F(ChordSymbolTest, TheDiagramIsDrawnOnItsGrid)
{
    const win::HDC logging = win::test::CreateLoggingDC();
    DrawingContext dc;
    ASSERT_NE(dc.AttachDC(logging), nullptr);
    // x is the middle of the grid and y its lower edge. The natural height is four fret spaces of
    // 112 plus a nut band of 34, 482 in all. The width of 430 is five gaps of 86 between six
    // strings.
    const int x = 1000, y = 2000, natural = 4 * 112 + 34;
    Set(0, kNoSign, 0, 0, kNoSign);
    symbol->showDiagram = 1;
    // DrawChordDiagram needs the diagram chosen first: this call sets gCurrentChordDiagram from
    // the symbol's root and type.
    SelectChordDiagram(symbol, document);

    // Measuring: the grid and half a dot on either side; nothing drawn.
    win::RECT bounds{x, y, x + 1, y + 1};
    // A bounds pointer asks for measuring, null for drawing. The rectangle starts as a single
    // point at the anchor and is widened to take in the diagram, so the bottom stays at y + 1.
    win::SIZE size{};
    DrawChordDiagram(symbol, view.get(), &dc, x, y, natural, 0, &size, &bounds);
    EXPECT_EQ(bounds.left, x - 215 - 33);
    EXPECT_EQ(bounds.top, y - 482);
    EXPECT_EQ(bounds.right, x + 215 + 33);
    EXPECT_EQ(bounds.bottom, y + 1);
    EXPECT_EQ(size.cx, 430 + 66);
    EXPECT_EQ(size.cy, 482);
    for (const std::string& call : win::test::LoggedCalls(logging))
    {
        SCOPED_TRACE(call);
        EXPECT_NE(call.rfind("Rectangle(", 0), 0u);
        EXPECT_NE(call.rfind("Ellipse(", 0), 0u);
        EXPECT_NE(call.rfind("LineTo(", 0), 0u);
    }

    // Drawing: the frame, the nut band, two open circles and three dots.
    win::test::ClearLog(logging);
    DrawChordDiagram(symbol, view.get(), &dc, x, y, natural, 0, &size, nullptr);
    std::vector<std::string> rectangles, ellipses;
    for (const std::string& call : win::test::LoggedCalls(logging))
    {
        if (call.rfind("Rectangle(", 0) == 0)
            rectangles.push_back(call);
        if (call.rfind("Ellipse(", 0) == 0)
            ellipses.push_back(call);
    }
    ASSERT_EQ(rectangles.size(), 2u);
    // The corners follow from the anchor: 1000 - 215 = 785 and 2000 - 482 = 1518. GDI leaves out
    // the right and bottom edges of a rectangle, hence 1216 and 2001 instead of 1215 and 2000. The
    // second rectangle is the nut band, 34 high plus that same one.
    EXPECT_EQ(rectangles[0], "Rectangle(785,1518,1216,2001)");
    EXPECT_EQ(rectangles[1], "Rectangle(785,1518,1216,1553)");
    // The string that is not played adds no ellipse. The 280 below is two and a half fret spaces
    // of 112, the middle of the third, and the dot reaches 33 to each side of its centre.
    EXPECT_EQ(ellipses.size(), 5u);
    // String 2, third fret space: centred at (785 + 86, 1518 + 34 + 280).
    EXPECT_NE(std::find(ellipses.begin(), ellipses.end(), "Ellipse(838,1799,904,1865)"),
              ellipses.end());

    // A barre over all strings at the nut rises above the grid.
    Set(3, kNoSign, 0, 3, kNoSign);
    // The chord has changed, so the diagram must be selected again before it is measured.
    SelectChordDiagram(symbol, document);
    bounds = {x, y, x + 1, y + 1};
    DrawChordDiagram(symbol, view.get(), &dc, x, y, natural, 0, &size, &bounds);
    EXPECT_LT(bounds.top, y - 482 - 8);
    win::DeleteDC(logging);
}

// The round trip compares what each symbol held before saving with what it holds after loading:
// measure, code, chord bytes and height.
TEST_F(ChordSymbolTest, ScoresWithChordSymbolsSaveAndLoadAgain)
{
    // A copy of its own: another test program may have the sample open.
    const std::string sample = velmora::test::SampleCopy();
    ScoreView* opened = OpenFileByName(sample.c_str());
    ASSERT_NE(opened, nullptr);
    // Values are copied out instead of keeping pointers to the symbols, because the first score is
    // closed before the comparison.
    struct Seen
    {
        int measure;
        std::uint16_t code;
        std::uint8_t bytes[kChordBytes];
        std::int16_t dy;
    };
    auto collect = [](ScoreDocument* doc) {
        std::vector<Seen> seen;
        for (int m = 1; m <= 4; ++m)
        {
            StaffMeasure* cell = doc->StaffAt(1)->MeasureAt(m);
            // Chord symbols hang on the notes' attached lists, so the walk goes measure, note,
            // attached object. A measure without a cell and a note without attachments are passed
            // over.
            for (ScoreObject* n = cell ? cell->FirstInVoice(0) : nullptr; n; n = n->next)
            {
                auto* note = static_cast<TimedObject*>(n);
                for (ScoreObject* o = note->attached ? note->attached->First() : nullptr; o;
                     o = o->next)
                    if (o->typeId == ObjectType::ChordSymbol)
                    {
                        auto* c = static_cast<ChordSymbolObject*>(o);
                        Seen s{m, c->ChordCode(), {}, c->anchor.dy};
                        c->ChordBytes(s.bytes);
                        seen.push_back(s);
                    }
            }
        }
        return seen;
    };
    const std::vector<Seen> before = collect(opened->document);
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[0].code, 60);
    EXPECT_EQ(before[0].bytes[7], 1) << "C shows its diagram";
    // Root A is semitone 9 and type 5 is m7, so this is Am7 with code 209. The last symbol,
    // semitone 7 with type 3, is G7 with code 175.
    EXPECT_EQ(before[1].code, 60 + 16 * 9 + 5);
    EXPECT_EQ(before[2].bytes[2], 3) << "Dm7 over F";
    EXPECT_EQ(before[3].code, 60 + 16 * 7 + 3);

    const std::string copy = ::testing::TempDir() + "velmora_chord_symbols_saved.vl";
    ASSERT_EQ(SaveScoreAs(opened->document, opened, copy.c_str()), 1);
    CloseViewWindow(opened);
    ScoreView* again = OpenFileByName(copy.c_str());
    ASSERT_NE(again, nullptr);
    const std::vector<Seen> after = collect(again->document);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].measure, before[i].measure);
        EXPECT_EQ(after[i].code, before[i].code);
        EXPECT_EQ(std::memcmp(after[i].bytes, before[i].bytes, kChordBytes), 0);
        EXPECT_EQ(after[i].dy, before[i].dy);
    }
    CloseViewWindow(again);
}

// For each accidental the glyph's entry in the document's font table decides which font is used.
// With its own record the glyph number is the character; with a substitute the character comes
// from that record's map, and face, character set and metrics change with it.
TEST_F(ChordSymbolTest, AccidentalsTakeTheDocumentsSubstitutedMusicFont)
{
    // A record of another music font that maps the sharp and the flat.
    int row = -1;
    // Takes the first record that maps both signs, so the same row serves all four cases. If there
    // is none, row stays -1 and the ASSERT below ends the test before the table is indexed with
    // it.
    for (int r = 1; r < kMusicFontRecords && row < 0; ++r)
    {
        const CharMapEntry* map = gMusicFontTable[r].baseMap;
        if (map && map[kChordSharpGlyph].character && map[kChordFlatGlyph].character)
            row = r;
    }
    ASSERT_GT(row, 0);
    const MusicFontRecord& record = gMusicFontTable[row];
    DocumentMusicFont* fonts = MusicFontOfDocument(document);
    ASSERT_NE(fonts, nullptr);
    const win::HDC logging = win::test::CreateLoggingDC();
    DrawingContext dc;
    ASSERT_NE(dc.AttachDC(logging), nullptr);

    struct Case
    {
        int glyph;
        bool substituted;
    };
    for (const Case& c : {Case{kChordSharpGlyph, false}, Case{kChordFlatGlyph, false},
                          Case{kChordSharpGlyph, true}, Case{kChordFlatGlyph, true}})
    {
        SCOPED_TRACE(c.glyph * 2 + c.substituted);
        GlyphMetricsEntry& entry = fonts->glyphs[c.glyph];
        // The entry belongs to the document's font table, so it is put back at the end of each
        // round and the next case starts from the original state.
        const GlyphMetricsEntry saved = entry;
        if (c.substituted)
            entry.recordIndex = static_cast<std::uint8_t>(row);
        else
            entry.recordIndex = kOwnMusicFontRecord;
        const ChordGlyphFont font = ChordAccidentalFont(view.get(), c.glyph);
        const int expected = c.substituted ? record.baseMap[c.glyph].character : c.glyph;
        EXPECT_EQ(font.character, expected);
        EXPECT_STREQ(font.logfont.lfFaceName,
                     c.substituted ? record.logfont.lfFaceName : gMusicLogFont.lfFaceName);
        EXPECT_EQ(font.logfont.lfCharSet,
                  c.substituted ? record.logfont.lfCharSet : gMusicLogFont.lfCharSet);
        ASSERT_NE(font.metrics, nullptr);
        if (c.substituted)
            EXPECT_EQ(font.metrics, &entry.metrics) << "measured in the substitute";

        // The drawn character is the one chosen.
        win::test::ClearLog(logging);
        DrawChordAccidental(symbol, view.get(), &dc, {1000, 2000}, {200, 300}, c.glyph, nullptr);
        std::string drawn;
        for (const std::string& call : win::test::LoggedCalls(logging))
            if (call.find("TextOut") != std::string::npos)
                drawn = call;
        // A glyph without a positive black height may have nothing to draw, so the output is
        // checked only when its metrics give it a size.
        if (font.metrics->m[kGlyphBlackHeight] > 0 && font.metrics->m[8] > 0)
        {
            const std::string character(1, static_cast<char>(expected));
            EXPECT_NE(drawn.find(character), std::string::npos) << drawn;
        }
        entry = saved;
    }
    win::DeleteDC(logging);
}

// Painting and measuring only read the symbol. The fields are set without UpdateChordCode, so the
// bad values are still there when drawing starts and any repair made on the way would show in the
// checks at the end.
TEST_F(ChordSymbolTest, DrawingLeavesTheSymbolAsItIs)
{
    const win::HDC logging = win::test::CreateLoggingDC();
    DrawingContext dc;
    ASSERT_NE(dc.AttachDC(logging), nullptr);
    symbol->rootLetter = 9;
    symbol->rootAccidental = 5;
    symbol->glyph = 0xFFFF;
    symbol->showDiagram = 1;
    symbol->showName = 1;
    SelectChordDiagram(symbol, document);
    EXPECT_EQ(gCurrentChordDiagram, &gChordDiagrams[0]) << "read as C major";
    win::RECT bounds{0, 0, 1, 1};
    // Both paths run: first measuring with a bounds rectangle, then drawing with null.
    DrawChordSymbolAt(symbol, view.get(), &dc, 1000, 2000, 482, 0, &bounds);
    DrawChordSymbolAt(symbol, view.get(), &dc, 1000, 2000, 482, 0, nullptr);
    EXPECT_EQ(symbol->rootLetter, 9);
    EXPECT_EQ(symbol->rootAccidental, 5);
    EXPECT_EQ(symbol->glyph, 0xFFFF);
    win::DeleteDC(logging);
}

// One symbol is the model: the others take its alignedOption and its height, corrected for the
// diagram. Heights grow downwards, so a symbol without a diagram stands 482 lower than one with
// it, which brings the names level.
TEST_F(ChordSymbolTest, ResetAlignsEveryChordSymbolFromThePageOn)
{
    // A copy of its own: another test program may have the sample open.
    const std::string sample = velmora::test::SampleCopy();
    ScoreView* opened = OpenFileByName(sample.c_str());
    ASSERT_NE(opened, nullptr);
    std::vector<ChordSymbolObject*> symbols;
    for (int m = 1; m <= 4; ++m)
    {
        StaffMeasure* cell = opened->document->StaffAt(1)->MeasureAt(m);
        for (ScoreObject* n = cell ? cell->FirstInVoice(0) : nullptr; n; n = n->next)
        {
            auto* note = static_cast<TimedObject*>(n);
            for (ScoreObject* o = note->attached ? note->attached->First() : nullptr; o; o = o->next)
                if (o->typeId == ObjectType::ChordSymbol)
                    symbols.push_back(static_cast<ChordSymbolObject*>(o));
        }
    }
    ASSERT_EQ(symbols.size(), 4u);
    ASSERT_EQ(symbols[0]->showDiagram, 1);
    SetViewLocationInSystem(opened, SystemOfMeasure(opened, 1), 1, 1);
    symbols[0]->anchor.dy = -1000;
    symbols[0]->alignedOption = 3;
    SelectionGrip* grip = symbols[0]->MakeGrips(opened);
    ASSERT_NE(grip, nullptr);
    ASSERT_EQ(symbols[0]->OnCommand(grip, nullptr, TextCommand::ResetItemPosition, 0), 1);
    // The model itself does not move; the others are set by it.
    EXPECT_EQ(symbols[0]->anchor.dy, -1000);
    for (std::size_t i = 1; i < symbols.size(); ++i)
    {
        // Symbol 0 shows its diagram and these do not, so -1000 becomes -518.
        SCOPED_TRACE(i);
        // No diagram: lower by the diagram's height.
        EXPECT_EQ(symbols[i]->anchor.dy, -1000 + 482);
        EXPECT_EQ(symbols[i]->alignedOption, 3);
    }

    // The view's Reset and a move of the owning note reach the same
    // re-placing through FollowOwner, as one undo step; inside a step that
    // is already open it adds none of its own.
    auto undoSteps = [opened]
    {
        int count = 0;
        for (UndoRecord* r = opened->document->pool->undoChain; r; r = r->next)
            ++count;
        return count;
    };
    const int steps = undoSteps();
    symbols[2]->anchor.dy = -700;
    SelectionGrip* third = symbols[2]->MakeGrips(opened);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(symbols[2]->FollowOwner(reinterpret_cast<ObjectValue>(third), 0, 0, 1), 1);
    // Now the model has no diagram and the first symbol has one, so the correction runs the other
    // way: -700 - 482 = -1182. The symbols without a diagram take -700 as it is.
    EXPECT_EQ(symbols[0]->anchor.dy, -700 - 482) << "the diagram's height above";
    EXPECT_EQ(symbols[1]->anchor.dy, -700);
    EXPECT_EQ(symbols[3]->anchor.dy, -700);
    EXPECT_EQ(undoSteps(), steps + 1);
    ScoreDocument::BeginUndoStep(opened->document, opened, 1, ObjectType::ChordSymbol, 3);
    symbols[2]->anchor.dy = -600;
    ASSERT_EQ(symbols[2]->FollowOwner(reinterpret_cast<ObjectValue>(third), 0, 0, 1), 1);
    ScoreDocument::EndUndoStep(opened->document, opened, 1, ObjectType::ChordSymbol, 3);
    EXPECT_EQ(symbols[3]->anchor.dy, -600);
    // One step came from the first FollowOwner call and one from the BeginUndoStep above. Had the
    // second call opened its own, the count would be steps + 3.
    EXPECT_EQ(undoSteps(), steps + 2);
    CloseViewWindow(opened);
}

// The dialog works on two names: the set of this document and the default file name. The buttons
// change only the text shown in the dialog; the names themselves are written on OK.
TEST_F(ChordSymbolTest, TheFileUsageDialogSetsTheDocumentsSetAndTheDefault)
{
    using dialog_script::Click;
    using dialog_script::Look;
    using dialog_script::Press;
    char savedDefault[sizeof gChordSymFilename];
    // The default is a global of the program, so it is kept here and copied back at the end.
    std::memcpy(savedDefault, gChordSymFilename, sizeof savedDefault);
    std::snprintf(gChordSymFilename, sizeof gChordSymFilename, "Other.CHD");
    std::snprintf(document->chordFileName, sizeof document->chordFileName, "Jazz.CHD");
    auto shows = [](int edit, const char* text) {
        return Look([edit, text](win::HWND dialog) {
            char shown[600] = "";
            win::GetDlgItemText(dialog, edit, shown, sizeof shown);
            EXPECT_STREQ(shown, text) << edit;
        });
    };

    // Cancel changes nothing.
    dialog_script::WhenTheDialogRuns({shows(IDC_CHORD_FILE_USAGE_EDIT3801, "Jazz.CHD"),
                                      shows(IDC_CHORD_FILE_USAGE_EDIT3258, "Other.CHD"),
                                      Click(IDC_CHORD_FILE_USAGE_USE_VL_DEFAULT),
                                      Click(IDC_CHORD_FILE_USAGE_USE_VL_DEFAULT_4308),
                                      Press(win::VK_ESCAPE)});
    // The dialog is modal and does not return until it closes, so the script has to be queued
    // before this call. Both buttons were pressed in it, which makes the unchanged names below a
    // real check of Cancel.
    EXPECT_EQ(RunChordFileUsageDialog(view.get()), win::IDCANCEL);
    EXPECT_STREQ(document->chordFileName, "Jazz.CHD");
    EXPECT_STREQ(gChordSymFilename, "Other.CHD");

    // OK keeps what the buttons chose: the document's set only here.
    dialog_script::WhenTheDialogRuns({Click(IDC_CHORD_FILE_USAGE_USE_VL_DEFAULT),
                                      shows(IDC_CHORD_FILE_USAGE_EDIT3801, "VL Default"),
                                      Click(win::IDOK)});
    EXPECT_EQ(RunChordFileUsageDialog(view.get()), win::IDOK);
    EXPECT_STREQ(document->chordFileName, "VL Default");
    // Only the document's button was pressed, so OK leaves the default as it was.
    EXPECT_STREQ(gChordSymFilename, "Other.CHD");
    std::memcpy(gChordSymFilename, savedDefault, sizeof savedDefault);
}

// The fields get values other than their defaults, mostly different from each other, so a field
// that was not copied or was swapped with another shows in the byte comparison.
TEST_F(ChordSymbolTest, CopiesKeepTheChordBytesAndRefuseOtherTypes)
{
    Set(0, kSharpSign, 5, 6, kNoSign);
    symbol->showName = 1;
    symbol->showDiagram = 1;
    symbol->carriedOption = 4;
    symbol->reserved = 7;
    symbol->alignedOption = 2;
    symbol->SetNameOffset(-32);
    auto* copy = static_cast<ChordSymbolObject*>(symbol->Clone(document, document));
    ASSERT_NE(copy, nullptr);
    std::uint8_t a[kChordBytes], b[kChordBytes];
    symbol->ChordBytes(a);
    copy->ChordBytes(b);
    EXPECT_EQ(std::memcmp(a, b, kChordBytes), 0);
    EXPECT_EQ(copy->ChordCode(), symbol->ChordCode());
    EXPECT_EQ(copy->NameOffset(), -32);
    ScoreObject* line = document->CreateObject(ObjectType::TextLine);
    // Assign checks the type before it copies: a text line gives 0 and leaves the chord as it was.
    EXPECT_EQ(copy->Assign(line), 0);
    EXPECT_EQ(copy->ChordCode(), symbol->ChordCode()) << "a refused copy changes nothing";
}

// The name is cut at each # and @. The plain parts go out as text and each sign as a glyph of its
// own, so C#m7/B@ takes four text calls in reading order.
TEST_F(ChordSymbolTest, ListItemsDrawSharpsAndFlatsAsMusicGlyphs)
{
    const win::HDC logging = win::test::CreateLoggingDC();
    win::DRAWITEMSTRUCT item{};
    item.hDC = logging;
    item.itemAction = win::ODA_DRAWENTIRE;
    item.rcItem = {0, 0, 200, 20};
    DrawChordNameListItem(&item, "C#m7/B@");
    std::vector<std::string> texts;
    for (const std::string& call : win::test::LoggedCalls(logging))
        if (call.find("TextOut") != std::string::npos)
            texts.push_back(call);
    // "C", the sharp, "m7/B", the flat.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[0].find("\"C\""), std::string::npos) << texts[0];
    EXPECT_NE(texts[2].find("\"m7/B\""), std::string::npos) << texts[2];
    // Without clearing, the text calls of the full draw above would still be in the log and the
    // focus check would fail.
    win::test::ClearLog(logging);
    item.itemAction = 0x0004; // focus only: nothing drawn
    DrawChordNameListItem(&item, "C#");
    for (const std::string& call : win::test::LoggedCalls(logging))
        EXPECT_EQ(call.find("TextOut"), std::string::npos) << call;
    win::DeleteDC(logging);
}

} // namespace
