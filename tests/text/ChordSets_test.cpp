// Chord definition sets: the built-in fingerings against their readable
// table, reading and writing ".CHD" files, refusing malformed ones, the
// search for a missing file and the lookups in the loaded set.
#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "shell/AllSettings.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::vector<std::uint8_t> ChordFileBytes(const fs::path& path)
{
    // Binary mode matters because the sizes and offsets below are checked byte by byte. A file
    // that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteChordFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Existing contents are replaced. The stream closes at the end of the function, so the file is
    // complete before a caller loads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A private chord folder for each test; the loaded set is freed after it.
class ChordSetTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The chord path is a global, and a test may point it elsewhere; TearDown restores it from
        // here.
        std::memcpy(savedPath_, gChordPath, sizeof savedPath_);
        folder_ = fs::path(::testing::TempDir()) /
                  ("velmora_chords_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::snprintf(gChordPath, sizeof gChordPath, "%s", folder_.string().c_str());
        // A set loaded under the same name is not read again, so one left by another test would
        // hide what this test loads.
        FreeChordDefinitionTables();
    }
    void TearDown() override
    {
        FreeChordDefinitionTables();
        std::memcpy(gChordPath, savedPath_, sizeof savedPath_);
        fs::remove_all(folder_);
    }

    // A failed load falls back to the built-in set, so the failure tests check this together with
    // the result 0. Name, tables and both counts are compared, because a half-replaced set could
    // still carry the right name.
    bool BuiltInLoaded() const
    {
        return std::strcmp(gLoadedChordSetName, "VL Default") == 0 && gChordDiagrams &&
               gChordTypes && gChordSetHeader.diagramCount == kBuiltInChordDiagrams &&
               gChordSetHeader.typeCount == kBuiltInChordTypes;
    }

    fs::path folder_;
    char savedPath_[sizeof gChordPath];
};

// One cell of the readable table: "-.3.2.0.1.0 fr3 b0:2-6".
ChordDiagram ParseReadableCell(const std::string& cell, int type, int root)
{
    // The fields not named in the cell keep their defaults. The result is compared byte by byte,
    // so these must match what the built-in diagrams hold there.
    ChordDiagram d;
    d.chordType = static_cast<std::uint8_t>(type);
    d.rootSemitone = static_cast<std::uint8_t>(root);
    // A cell without an "fr" word starts at the first fret.
    d.firstFret = 1;
    std::istringstream words(cell);
    std::string strings;
    words >> strings;
    int s = 0;
    for (char c : strings)
    {
        if (c == '.')
            continue;
        // One character per string: "-" is unplayed (7), "x" is muted (6) and a digit is the fret.
        // "-.3.2.0.1.0" becomes 7, 3, 2, 0, 1, 0.
        d.frets[s++] = static_cast<std::uint8_t>(c == '-' ? 7 : c == 'x' ? 6 : c - '0');
    }
    EXPECT_EQ(s, 6) << cell;
    std::string word;
    while (words >> word)
    {
        // "fr3" sets firstFret to 3.
        if (word.rfind("fr", 0) == 0)
            d.firstFret = static_cast<std::uint8_t>(std::stoi(word.substr(2)));
        else if (word[0] == 'b')
        {
            // "b0:2-6" is a barre with fret value 0 over strings 2 to 6. As 0 is a possible fret
            // value, barreCount and not the fret tells whether there is a barre.
            int fret = 0, first = 0, last = 0;
            EXPECT_EQ(std::sscanf(word.c_str(), "b%d:%d-%d", &fret, &first, &last), 3) << cell;
            d.barreCount = 1;
            d.barreFret[0] = static_cast<std::uint8_t>(fret);
            d.barreFirstString[0] = static_cast<std::uint8_t>(first);
            d.barreLastString[0] = static_cast<std::uint8_t>(last);
        }
    }
    return d;
}

// Makes a failed comparison readable. It shows the first barre only and leaves out type and root,
// so the tests compare the bytes as well.
std::string DescribeDiagram(const ChordDiagram& d)
{
    std::string text;
    for (std::uint8_t f : d.frets)
        text += std::to_string(f) + ".";
    text += " fr" + std::to_string(d.firstFret) + " n" + std::to_string(d.barreCount) + " b" +
            std::to_string(d.barreFret[0]) + ":" + std::to_string(d.barreFirstString[0]) + "-" +
            std::to_string(d.barreLastString[0]);
    return text;
}

TEST_F(ChordSetTest, TheBuiltInFingeringsAreTheReadableTable)
{
    std::ifstream table(std::string(VELMORA_SOURCE_DIR) + "/resources/chords/fingerings.md");
    ASSERT_TRUE(table.good());
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "VL Default"), 1);
    ASSERT_TRUE(BuiltInLoaded());
    int rows = 0;
    std::string line;
    while (std::getline(table, line))
    {
        // Only the data rows are parsed; text, the separator line and the heading row with "Type"
        // are skipped.
        if (line.empty() || line[0] != '|' || line.find("---") != std::string::npos ||
            line.find("Type") != std::string::npos)
            continue;
        std::vector<std::string> cells;
        // The leading bar is dropped, so cells[0] is the type and cells[1] to cells[12] are the
        // roots from C upwards.
        std::istringstream split(line.substr(1));
        std::string cell;
        while (std::getline(split, cell, '|'))
            cells.push_back(cell);
        ASSERT_GE(cells.size(), 13u) << line;
        const int type = std::stoi(cells[0]);
        ++rows;
        for (int root = 0; root < 12; ++root)
        {
            SCOPED_TRACE("type " + std::to_string(type) + " root " + std::to_string(root));
            const ChordDiagram expected = ParseReadableCell(cells[1 + root], type, root);
            ChordDiagram built;
            // The code is 60 + 16 * root + type; root 7 with type 14 gives 186.
            BuildDefaultChordDiagram(60 + 16 * root + type, &built);
            EXPECT_EQ(DescribeDiagram(built), DescribeDiagram(expected)) << cells[1 + root];
            // The description leaves out some fields, so the whole record is compared too.
            EXPECT_EQ(std::memcmp(&built, &expected, sizeof built), 0);
            // The set holds them root-major.
            EXPECT_EQ(std::memcmp(&gChordDiagrams[16 * root + type], &expected, sizeof built), 0);
        }
    }
    // Without this count the test would pass if the filter above skipped the whole table.
    EXPECT_EQ(rows, 16);

    // A few cells as they read, so that a damaged table shows too.
    struct Spot
    {
        int code;
        std::uint8_t frets[6];
        int firstFret, barreFret, barreFirst, barreLast;
    };
    // These values are written out here, so a mistake made alike in the table and in the built-in
    // data is still noticed.
    const Spot spots[] = {
        {60, {7, 3, 2, 0, 1, 0}, 1, 0, 0, 0},                   // C
        {60 + 16 * 1, {7, 1, 3, 3, 3, 1}, 4, 0, 2, 6},          // C#
        {60 + 16 * 7 + 14, {4, 6, 3, 3, 2, 3}, 1, 0, 4, 7},     // G m7-5, barre to string 7
        {60 + 16 * 9 + 15, {2, 1, 2, 2, 2, 7}, 4, 1, 3, 5},     // A 9-5
    };
    for (const Spot& spot : spots)
    {
        SCOPED_TRACE(spot.code);
        ChordDiagram d;
        BuildDefaultChordDiagram(spot.code, &d);
        EXPECT_EQ(std::memcmp(d.frets, spot.frets, 6), 0) << DescribeDiagram(d);
        EXPECT_EQ(d.firstFret, spot.firstFret);
        // Decided by the first string, because barreFret is 0 for a real barre in the C# and G
        // cases.
        EXPECT_EQ(d.barreCount, spot.barreFirst ? 1 : 0);
        EXPECT_EQ(d.barreFret[0], spot.barreFret);
        EXPECT_EQ(d.barreFirstString[0], spot.barreFirst);
        EXPECT_EQ(d.barreLastString[0], spot.barreLast);
    }
    // The built-in types: major is stored trimmed.
    EXPECT_STREQ(gChordTypes[0].name, "");
    EXPECT_STREQ(gChordTypes[11].name, "7(sus 4)");
    EXPECT_STREQ(gLoadedChordSetName, "VL Default");
    EXPECT_EQ(gChordSetHeader.frameHeight, 4);
    EXPECT_STREQ(gChordSetHeader.stringNames[5], "e'");
}

TEST_F(ChordSetTest, AFileWrittenFromTheLayoutLoadsAndSavesBackIdentical)
{
    const std::vector<std::uint8_t> original = ChordFileBytes(VELMORA_CHORD_FIXTURE);
    // The layout is a header of 138 bytes, 22 for each diagram and 18 for each type: 138 + 66 +
    // 306 = 510.
    ASSERT_EQ(original.size(), 138u + 3 * 22 + 17 * 18);
    // Stored in upper case but loaded as "PySet.chd" below: the file is found under the upper-case
    // name, while the loaded name keeps the spelling given.
    WriteChordFile(folder_ / "PYSET.CHD", original);

    const int readBefore = gChordFilesRead;
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "PySet.chd"), 1);
    EXPECT_EQ(gChordFilesRead, readBefore + 1);
    EXPECT_STREQ(gLoadedChordSetName, "PySet.chd");
    EXPECT_EQ(gChordSetHeader.diagramCount, 3);
    EXPECT_EQ(gChordSetHeader.typeCount, 17);
    EXPECT_EQ(gChordSetHeader.frameHeight, 6);
    EXPECT_EQ(gChordSetHeader.firstSoundingString, 2);
    EXPECT_EQ(gChordSetHeader.stringCount, 5);
    EXPECT_EQ(gChordSetHeader.fretCount, 5);
    EXPECT_EQ(gChordSetHeader.showFingering, 1);
    EXPECT_STREQ(gChordSetHeader.stringNames[4], "a'");
    EXPECT_EQ(gChordSetHeader.chordFont.logfont.lfHeight, -192);
    EXPECT_STREQ(gChordSetHeader.chordFont.logfont.lfFaceName, "Liberation Serif");
    EXPECT_EQ(gChordSetHeader.chordFont.slot, 6);
    EXPECT_EQ(gChordDiagrams[1].rootSemitone, 7);
    EXPECT_EQ(gChordDiagrams[1].barreLastString[0], 5);
    EXPECT_STREQ(gChordTypes[16].name, "7[alt]");
    // With 0 the search ignores case and a blank at the end; with 1 the name has to match exactly.
    EXPECT_EQ(FindChordTypeByName("7[ALT] ", 0), 16);
    EXPECT_EQ(FindChordTypeByName("7[ALT]", 1), -1);
    EXPECT_EQ(FindChordTypeByName("maj7", 1), 4);

    // Loaded under the same name (any case) again, the file is not read.
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "PYSET.CHD"), 1);
    EXPECT_EQ(gChordFilesRead, readBefore + 1);

    // Saving writes the same bytes; the old file is kept as the backup and
    // the temporary file is gone.
    WriteChordFile(folder_ / "PYSET.CHD", {'o', 'l', 'd'});
    ASSERT_EQ(SaveChordDefinitionFile(), 1);
    EXPECT_EQ(ChordFileBytes(folder_ / "PYSET.CHD"), original);
    EXPECT_EQ(ChordFileBytes(folder_ / "PYSET.BAK"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(folder_ / "PYSET.TMP"));
}

TEST_F(ChordSetTest, AFailedSaveLeavesTheOldFileWhole)
{
    WriteChordFile(folder_ / "KEEP.CHD", ChordFileBytes(VELMORA_CHORD_FIXTURE));
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "KEEP.CHD"), 1);
    const std::vector<std::uint8_t> before = ChordFileBytes(folder_ / "KEEP.CHD");
    // The temporary file cannot be made: a folder stands in its place.
    fs::create_directories(folder_ / "KEEP.TMP");
    EXPECT_EQ(SaveChordDefinitionFile(), 0);
    EXPECT_EQ(ChordFileBytes(folder_ / "KEEP.CHD"), before);
    // The old file is moved to the backup only after the temporary file has been written, so this
    // early failure must leave no backup.
    EXPECT_FALSE(fs::exists(folder_ / "KEEP.BAK"));
    // The built-in set is never written.
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "VL Default"), 1);
    EXPECT_EQ(SaveChordDefinitionFile(), 0);
    EXPECT_FALSE(fs::exists(folder_ / "VL DEFAULT.CHD"));
}

TEST_F(ChordSetTest, NamesOfTheBuiltInSetAndFoldersOfNames)
{
    const int read = gChordFilesRead;
    // Case, a folder in front and an extension make no difference to the built-in name, and the
    // path does not have to exist.
    for (const char* name : {"vl default", "VL Default", "/some/where/VL DEFAULT.chd"})
    {
        SCOPED_TRACE(name);
        // Freed each round, otherwise the set loaded by the round before would satisfy the check.
        FreeChordDefinitionTables();
        EXPECT_EQ(LoadChordDefinitionFile(nullptr, name), 1);
        EXPECT_TRUE(BuiltInLoaded());
    }
    EXPECT_EQ(gChordFilesRead, read) << "no file is read for the built-in set";

    // A folder that does not hold the file: the chord folder's is read.
    WriteChordFile(folder_ / "MY.CHD", ChordFileBytes(VELMORA_CHORD_FIXTURE));
    // The folder is dropped and the bare name is looked up in the chord folder. Scores that name a
    // folder of another machine still find their set this way.
    EXPECT_EQ(LoadChordDefinitionFile(nullptr, "D:\\Other\\MY.CHD"), 1);
    EXPECT_EQ(gChordSetHeader.typeCount, 17);
    // A path that holds the file (as the search leaves it) is read there.
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    std::vector<std::uint8_t> other = ChordFileBytes(VELMORA_CHORD_FIXTURE);
    // Both files are called MY.CHD. The frame height, 8 here and 6 in the chord folder, tells
    // which one was read.
    other[14] = 8; // frameHeight
    WriteChordFile(elsewhere / "MY.CHD", other);
    EXPECT_EQ(LoadChordDefinitionFile(nullptr, (elsewhere / "MY.CHD").string().c_str()), 1);
    EXPECT_EQ(gChordSetHeader.frameHeight, 8);
    // A missing file gives the built-in set and 0.
    EXPECT_EQ(LoadChordDefinitionFile(nullptr, "MISSING.CHD"), 0);
    EXPECT_TRUE(BuiltInLoaded());

    char path[kChordPathSize];
    BuildChordFilePath("c:\\x\\jazz", path, sizeof path, ".CHD");
    // The folder of the given name is dropped, the rest is put in upper case, and the extension is
    // added because there is none.
    EXPECT_EQ(std::string(path), folder_.string() + "\\JAZZ.CHD");
    BuildChordFilePath("my.set", path, sizeof path, ".CHD");
    // A name with its own extension keeps it.
    EXPECT_EQ(std::string(path), folder_.string() + "\\MY.SET");
}

TEST_F(ChordSetTest, MalformedFilesGiveTheBuiltInSet)
{
    const std::vector<std::uint8_t> good = ChordFileBytes(VELMORA_CHORD_FIXTURE);
    ASSERT_GT(good.size(), 138u);
    // A case overwrites bytes of the good file at an offset, then may cut the file short. Starting
    // from a good file leaves the named defect as the only reason for refusal.
    struct Case
    {
        const char* defect;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        // The bytes kept from the start; kWhole keeps them all.
        std::size_t keep;
    };
    constexpr std::size_t kWhole = ~std::size_t{0};
    // Counts are 16-bit, low byte first: diagrams at offset 10 and types at 12. Four diagrams
    // would need 138 + 88 + 306 = 532 bytes and eighteen types 528, but the file has 510. The cut
    // at 509 lacks a single byte. 0xFF 0xFF reads as -1, which must be refused before it is used
    // as a size.
    const Case cases[] = {
        {"three strings", 18, {3}, kWhole},
        {"seven strings", 18, {7}, kWhole},
        {"six frets", 19, {6}, kWhole},
        {"three frets", 19, {3}, kWhole},
        {"diagrams past the end", 10, {4, 0}, kWhole},
        {"types past the end", 12, {18, 0}, kWhole},
        {"huge counts", 10, {0xFF, 0x7F, 0xFF, 0x7F}, kWhole},
        {"negative count", 12, {0xFF, 0xFF}, kWhole},
        {"magic in lower case", 0, {'v', 'l', 'c', 'h', 'o', 'r', 'd', 's'}, kWhole},
        {"version 2", 9, {2}, kWhole},
        {"foreign magic", 0, {'M', 'T', 'h', 'd'}, kWhole},
        {"cut header", 0, {}, 100},
        {"cut types", 0, {}, 509},
        {"empty", 0, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.defect);
        std::vector<std::uint8_t> bytes = good;
        // The patch comes before the cut, while the offset is still inside the vector.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.offset));
        if (c.keep != kWhole)
            bytes.resize(c.keep);
        WriteChordFile(folder_ / "BAD.CHD", bytes);
        // The case before left the built-in set loaded. Without freeing it, the check below could
        // pass on that one.
        FreeChordDefinitionTables();
        EXPECT_EQ(LoadChordDefinitionFile(nullptr, "BAD.CHD"), 0);
        EXPECT_TRUE(BuiltInLoaded());
    }

    // Names without their terminating zero are cut, not read past.
    std::vector<std::uint8_t> open = good;
    for (int i = 0; i < 6; ++i)
        std::memset(&open[24 + 3 * i], 'Z', 3);
    std::memset(&open[42 + 28], 'F', 32); // face name
    // The last type record starts at 138 + 66 + 288 = 492. Its name follows two bytes later and
    // ends with the file, so reading on would leave the data.
    const std::size_t lastType = 138 + 3 * 22 + 16 * 18;
    std::memset(&open[lastType + 2], 'T', 16);
    WriteChordFile(folder_ / "OPEN.CHD", open);
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "OPEN.CHD"), 1);
    EXPECT_EQ(std::strlen(gChordSetHeader.stringNames[0]), 2u);
    EXPECT_EQ(std::strlen(gChordSetHeader.chordFont.logfont.lfFaceName), 31u);
    EXPECT_EQ(std::string(gChordTypes[16].name), std::string(15, 'T'));
}

TEST_F(ChordSetTest, AFileWithNoTablesMutesEverySymbol)
{
    std::vector<std::uint8_t> bytes = ChordFileBytes(VELMORA_CHORD_FIXTURE);
    // The file is cut to its header, and both counts are set to 0 to match. That makes it a valid
    // set without tables, so it loads with 1 and does not fall back to the built-in one.
    bytes.resize(138);
    bytes[10] = bytes[11] = bytes[12] = bytes[13] = 0;
    WriteChordFile(folder_ / "NONE.CHD", bytes);
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "NONE.CHD"), 1);
    EXPECT_EQ(gChordDiagrams, nullptr);
    EXPECT_EQ(gChordTypes, nullptr);
    // Lookups have to cope with a null type table and report that nothing was found.
    EXPECT_EQ(FindChordTypeByName("m", 0), -1);
    // Saving a set without tables has nothing to write.
    EXPECT_EQ(SaveChordDefinitionFile(), 1);
}

TEST_F(ChordSetTest, TheFolderSearchIsBoundedAndSkipsLinks)
{
    const fs::path root = folder_ / "tree";
    fs::path deep = root;
    // Three levels more than the search goes down, so the file at the bottom lies beyond the
    // limit.
    for (int i = 0; i < kChordSearchDepth + 3; ++i)
        deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    // One byte is enough, since the search goes by name and does not read the set.
    WriteChordFile(root / "d0" / "d1" / "NEAR.CHD", {1});
    WriteChordFile(deep / "FAR.CHD", {1});
    // A loop back to the top and a link to a folder holding a file.
    fs::create_directory_symlink(root, root / "d0" / "loop");
    const fs::path aside = folder_ / "aside";
    fs::create_directories(aside);
    WriteChordFile(aside / "LINKED.CHD", {1});
    fs::create_directory_symlink(aside, root / "linked");

    char path[kChordPathSize];
    // The path gives both the folder to start in and the name to look for. A hit overwrites it
    // with the place found, so it is built anew for each search.
    std::snprintf(path, sizeof path, "%s/NEAR.CHD", root.string().c_str());
    ASSERT_EQ(FindFileInFolderTree(path, sizeof path, 1), 1);
    EXPECT_EQ(fs::path(path), root / "d0" / "d1" / "NEAR.CHD");
    std::snprintf(path, sizeof path, "%s/NEAR.CHD", root.string().c_str());
    EXPECT_EQ(FindFileInFolderTree(path, sizeof path, 0), 0) << "only below when asked";
    std::snprintf(path, sizeof path, "%s/FAR.CHD", root.string().c_str());
    EXPECT_EQ(FindFileInFolderTree(path, sizeof path, 1), 0) << "deeper than the limit";
    std::snprintf(path, sizeof path, "%s/LINKED.CHD", root.string().c_str());
    EXPECT_EQ(FindFileInFolderTree(path, sizeof path, 1), 0) << "not through a link";
    std::snprintf(path, sizeof path, "%s/NOWHERE.CHD", root.string().c_str());
    EXPECT_EQ(FindFileInFolderTree(path, sizeof path, 1), 0);

    // A document's bare set name is found below the chord folder.
    char name[kChordSetNameChars + 1] = "NEAR.CHD";
    std::snprintf(gChordPath, sizeof gChordPath, "%s", root.string().c_str());
    ASSERT_EQ(FindChordDefinitionFile(nullptr, name, sizeof name), 1);
    EXPECT_EQ(fs::path(name), root / "d0" / "d1" / "NEAR.CHD");
}

TEST_F(ChordSetTest, SelectingADiagramAndTypeNamesByCode)
{
    WriteChordFile(folder_ / "PYSET.CHD", ChordFileBytes(VELMORA_CHORD_FIXTURE));
    ASSERT_EQ(LoadChordDefinitionFile(nullptr, "PYSET.CHD"), 1);
    alignas(ChordSymbolObject) unsigned char memory[sizeof(ChordSymbolObject)];
    // The symbol is constructed in memory that the caller provides, which therefore needs the size
    // and alignment declared above.
    ChordSymbolObject* symbol = ChordSymbolObject::ConstructForFactory(memory, nullptr);
    ASSERT_NE(symbol, nullptr);
    // G major is in the file.
    symbol->rootLetter = 4;
    SelectChordDiagram(symbol, nullptr);
    EXPECT_EQ(gCurrentChordDiagram, &gChordDiagrams[1]);
    // D major is not: every string of the set's five is muted.
    symbol->rootLetter = 1;
    SelectChordDiagram(symbol, nullptr);
    // Only the set's five strings are marked muted with 6; the sixth entry stays 0.
    const std::uint8_t muted[6] = {6, 6, 6, 6, 6, 0};
    EXPECT_EQ(std::memcmp(gCurrentChordDiagram->frets, muted, 6), 0);
    // A chord with its strings muted gives no keys to play.
    EXPECT_EQ(symbol->ChordKeys(nullptr, std::array<int, 8>{}.data(), 8), 0);
    // A damaged root letter is read as C without changing the symbol.
    symbol->rootLetter = 9;
    SelectChordDiagram(symbol, nullptr);
    EXPECT_EQ(gCurrentChordDiagram, &gChordDiagrams[0]);
    EXPECT_EQ(symbol->rootLetter, 9);

    char name[32];
    // Types from 16 up use another form of code, 16 * type + root, so 256 is type 16 with root 0.
    // The older form ends at 60 + 16 * 11 + 15 = 251, so the two do not overlap.
    GetChordTypeName(nullptr, 16 * 16, name, sizeof name);
    EXPECT_STREQ(name, "7[alt]");
    // 60 + 48 + 5 = 113 lies in the lower range: root 3, type 5.
    GetChordTypeName(nullptr, 60 + 16 * 3 + 5, name, sizeof name);
    EXPECT_STREQ(name, "m7");
    // 3203 reads as type 200, which the 17 types do not reach. The name must be empty instead of
    // being read from past the table.
    GetChordTypeName(nullptr, 16 * 200 + 3, name, sizeof name);
    EXPECT_STREQ(name, "") << "a type past the table";
    GetChordTypeName(nullptr, 0xFFFF, name, sizeof name);
    EXPECT_STREQ(name, "");
    // 331 = 16 * 20 + 11. Splitting a code does not depend on the loaded set, so type 20 is
    // returned although the set has no such type.
    EXPECT_EQ(ChordTypeOfCode(331), 20);
    EXPECT_EQ(ChordRootOfCode(331), 11);
    // 251 is the highest code of the lower form and must still be split that way.
    EXPECT_EQ(ChordTypeOfCode(60 + 16 * 11 + 15), 15);
    EXPECT_EQ(ChordRootOfCode(60 + 16 * 11 + 15), 11);
}

} // namespace

// Closing a score drops the loaded set; the next score loads its own.
TEST_F(ChordSetTest, ClosingADocumentFreesTheLoadedSet)
{
    WriteChordFile(folder_ / "MY.CHD", ChordFileBytes(VELMORA_CHORD_FIXTURE));
    auto* pool = new DocumentPool();
    ScoreDocument* document = NewDocument(pool, DocumentSettings::NewBlock());
    ASSERT_NE(document, nullptr);
    std::snprintf(document->chordFileName, sizeof document->chordFileName, "MY.CHD");
    // Loads the set named in chordFileName; the checks below make sure there is something to free
    // before the document goes.
    LoadChordSetOfDocument(document);
    ASSERT_STREQ(gLoadedChordSetName, "MY.CHD");
    ASSERT_EQ(gChordSetHeader.typeCount, 17);
    // The document is destroyed before its pool is freed, as its memory belongs to the pool.
    DestroyDocument(document);
    FreeDocumentPool(document);
    // The name has to be cleared together with the tables. If it stayed, the next load of MY.CHD
    // would count as already done and leave the tables null.
    EXPECT_STREQ(gLoadedChordSetName, "");
    EXPECT_EQ(gChordDiagrams, nullptr);
    EXPECT_EQ(gChordTypes, nullptr);
}
