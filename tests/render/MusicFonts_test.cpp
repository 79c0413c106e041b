/*
 * Follows music fonts from finding and installing their faces, through the table of supported
 * fonts, to the sizes, glyph metrics and drawing a document uses. The first tests work on
 * process-wide state alone, the face list and the font table; the later ones use the fixture's
 * document and view, already set up with the own font, record 0. Tests that want another font
 * change a record or the document's font id and then run SetupDocumentMusicFont again, which
 * refreshes the document's metrics. Drawing is checked through the text calls that a logging
 * device context records.
 */
#include "tests/render/MusicFontFixture.h"

#include "model/DocumentPool.h"
#include "resources/resource.h"
#include "tests/shell/DialogScript.h"
#include "view/MusicFontDialog.h"
#include "win/controls.h"

#include "render/StyleFonts.h"
#include "shell/ProgramSettings.h"
#include "shell/UserInterfaceServices.h"
#include "win/gdi_test.h"
#include "win/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

TEST(MusicFontInstall, AMissingMusicFontEndsStartUpWithItsMessage)
{
    // The result is 0 on success and 111 here; the message builds the file name from the face plus
    // ".TTF".
    EXPECT_EQ(111, InstallMusicFontsNamed("NoSuchMusicFace", kOwnChordFontName));
    EXPECT_STREQ("Unable to locate font NoSuchMusicFace.TTF.", LastMessageBoxText());
    // A missing chord font is silent.
    EXPECT_EQ(0, InstallMusicFontsNamed(kOwnMusicFontName, "NoSuchChordFace"));
    // Installs both own fonts again, so the global names checked next do not depend on the call
    // with the missing chord font.
    EXPECT_EQ(0, InstallMusicFonts());
    EXPECT_STREQ("Tremola", gMusicFontName);
    EXPECT_STREQ("Fretwick", gChordFontName);
    EXPECT_EQ(1, IsFaceInstalled("Fretwick"));
    // The face table is shared by the process; emptying it keeps faces found here out of the next
    // test.
    FaceTable::Clear();
}

TEST(MusicFontInstall, AFaceAddedAfterItWasLookedForIsFound)
{
    const std::string file =
        std::string(VELMORA_SOURCE_DIR) + "/deps/node_modules/@vexflow-fonts/bravura/bravura.otf";
    // Asked twice before the file is added, and again after: the answer
    // follows the installed fonts, not the first look.
    ASSERT_EQ(0, IsFaceInstalled("Bravura"));
    ASSERT_EQ(0, IsFaceInstalled("Bravura"));
    // The call returns the number of fonts added, and FR_PRIVATE limits them to this process.
    ASSERT_EQ(1, win::AddFontResourceExA(file.c_str(), win::FR_PRIVATE, nullptr));
    EXPECT_EQ(1, IsFaceInstalled("Bravura"));
    // A longer name that begins like an installed face must not match.
    EXPECT_EQ(0, IsFaceInstalled("bravura-not"));
    // Adding a font must not lose the faces known before.
    EXPECT_EQ(1, IsFaceInstalled("Fretwick"));
    // Removal needs the same file name and flags as the add call, or the font stays loaded.
    EXPECT_TRUE(win::RemoveFontResourceExA(file.c_str(), win::FR_PRIVATE, nullptr));
}

// RegisterFontFile returns 1 in all three calls below, whether or not it wrote a value, so only
// reading the registry back shows what it did.
TEST(MusicFontInstall, RegisterFontFileRecordsTheOwnFilesOnly)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/velmora-fonts-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    win::SetRegistryDirectory(folder);
    const char* key = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    // Without the system's font list nothing is written.
    EXPECT_EQ(1, RegisterFontFile("Tremola.ttf"));
    win::HKEY fonts = nullptr;
    // A failing open shows that the call above did not create the key by itself.
    EXPECT_NE(0, win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ, &fonts));
    ASSERT_EQ(0, win::RegCreateKey(win::HKEY_LOCAL_MACHINE, key, &fonts));
    win::RegCloseKey(fonts);
    // The name is matched without regard to case: the value is called "Tremola (TrueType)" in the
    // font's own spelling, while its data keeps the file name as passed, "tremola.TTF".
    EXPECT_EQ(1, RegisterFontFile("tremola.TTF"));
    EXPECT_EQ(1, RegisterFontFile("Other.ttf"));
    ASSERT_EQ(0, win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ, &fonts));
    char value[64] = {};
    win::DWORD size = sizeof value;
    EXPECT_EQ(0, win::RegQueryValueEx(fonts, "Tremola (TrueType)", nullptr, nullptr,
                                      reinterpret_cast<win::BYTE*>(value), &size));
    EXPECT_STREQ("tremola.TTF", value);
    // The other file also returned 1 but must leave no value behind.
    EXPECT_NE(0,
              win::RegQueryValueEx(fonts, "Other (TrueType)", nullptr, nullptr, nullptr, nullptr));
    win::RegCloseKey(fonts);
    win::SetRegistryDirectory("");
    std::filesystem::remove_all(folder);
}

TEST(MusicFontTableData, RecordsAreTheSupportedFontsInOrder)
{
    // The table is global and set-up changes it, so the test starts from the initial records.
    ResetMusicFontTable();
    struct Row
    {
        int id;
        const char* face;
        int referenceGlyph;
        double scale;
    };
    // The position in the table is the record index, the id is what a document stores. The two
    // part after record 3: record 5 has id 11 and record 9 has id 20. A row too many does not
    // compile, and a missing one leaves a null face that fails the comparison.
    const Row rows[kMusicFontRecords] = {
        {0, "Tremola", 60, 1.0},
        {1, "OldTremola", 60, 1.0},
        {2, "TremolaOld", 60, 1.0},
        {3, "TremolaNarrowSharp", 60, 1.0},
        {10, "Maestro", 60, 0.787879},
        {11, "Jazz", 60, 1.20202},
        {12, "Swing", 60, 1.20202},
        {15, "Fughetta", 60, 0.717172},
        {16, "EngraverFontSet", 60, 0.787879},
        {20, "Petrucci", 60, 0.737374},
        {21, "Maestro Wide", 60, 0.787879},
        {22, "Susato", 60, 0.787879},
        {23, "November", 60, 0.787879},
        {30, "Sonora", 0, 0.9},
        {40, "AshMusic", 60, 0.787879},
        {41, "LeeMusic", 60, 0.787879},
        {42, "RussMusic", 60, 0.787879},
        {70, "Capella3", 60, 0.848485},
        {71, "capella-jazzy", 60, 0.848485},
        {72,
         "capella-Fr\xFC"
         "herziehung",
         72, 0.848485},
        {73, "capella-Kirchenlied", 72, 0.848485},
        {74, "capella-Renaissance", 72, 0.848485},
        {80, "Sonata", 60, 0.89899},
        {90, "Leipzig 4.2", 0, 0.62626262626263},
    };
    for (int i = 0; i < kMusicFontRecords; ++i)
    {
        SCOPED_TRACE(rows[i].face);
        const MusicFontRecord& record = gMusicFontTable[i];
        EXPECT_EQ(rows[i].id, record.id);
        EXPECT_STREQ(rows[i].face, record.logfont.lfFaceName);
        EXPECT_EQ(rows[i].referenceGlyph, record.referenceGlyph);
        // Compared exactly, so a change in any digit of a scale fails.
        EXPECT_EQ(rows[i].scale, record.scale);
        EXPECT_EQ(-512, record.logfont.lfHeight);
        EXPECT_EQ(400, record.logfont.lfWeight);
        // Record 22, Sonata, is the single one with the ANSI character set.
        EXPECT_EQ(i == 22 ? win::ANSI_CHARSET : win::SYMBOL_CHARSET, record.logfont.lfCharSet);
        // Turns the id back into the index, for example 20 into 9.
        EXPECT_EQ(i, MusicFontRecordOfId(rows[i].id));
    }
    // An unknown id gives -1, which cannot be mistaken for the own font at record 0.
    EXPECT_EQ(-1, MusicFontRecordOfId(99));
}

TEST(MusicFontTableData, MapsExclusionsAndCorrections)
{
    ResetMusicFontTable();
    struct MapRow
    {
        int record;
        int glyph;
        int character;
    };
    // Each row is a record, a glyph number and the character its base map gives: record 0 returns
    // 72 unchanged, record 4 turns 72 into 207.
    const MapRow maps[] = {
        {0, 72, 72},   {1, 185, 185}, {4, 58, 38},    {4, 67, 116},  {4, 72, 207},
        {4, 222, 110}, {6, 219, 220}, {22, 67, 0},    {22, 72, 207}, {23, 58, 207},
        {23, 60, 209}, {23, 221, 0},  {23, 222, 212}, {2, 72, 72},   {2, 200, 0},
    };
    for (const MapRow& row : maps)
    {
        SCOPED_TRACE(std::to_string(row.record) + ":" + std::to_string(row.glyph));
        EXPECT_EQ(row.character, gMusicFontTable[row.record].baseMap[row.glyph].character);
    }
    int differing = 0;
    // Each comparison adds 0 or 1, so the sum counts the entries that do not map to themselves.
    // With 36 of 256 differing, the other 220 must be unchanged, which the few rows above could
    // not show.
    for (int glyph = 0; glyph < 256; ++glyph)
        differing += gMusicFontTable[2].baseMap[glyph].character != glyph;
    EXPECT_EQ(36, differing);

    const MusicFontRecord& jazz = gMusicFontTable[5];
    for (int glyph : {66, 153, 204})
        EXPECT_EQ(1, IsExcludedGlyph(jazz, glyph)) << glyph;
    EXPECT_EQ(0, IsExcludedGlyph(jazz, 72));
    EXPECT_EQ(1, IsExcludedGlyph(gMusicFontTable[8], 100));
    EXPECT_EQ(0, IsExcludedGlyph(gMusicFontTable[8], 101));
    // Checks the last filled correction and the one after it: index 11 holds glyph 70 and index 12
    // glyph 0, so an entry added or dropped shows up here.
    EXPECT_EQ(70, jazz.corrections[11].glyph);
    EXPECT_EQ(-32, jazz.corrections[11].dx);
    EXPECT_EQ(-4, jazz.corrections[11].dy);
    EXPECT_EQ(0, jazz.corrections[12].glyph);
}

class MusicFontsTest : public MusicFontFixture
{
};

TEST_F(MusicFontsTest, InitFontsMakesTheThreeSizesOfTheMusicFont)
{
    struct Case
    {
        FontRef reference;
        int height;
        int slot;
    };
    // A negative height asks GDI for the character height instead of the cell height. Petite is
    // 384 / 512 = 75 % of the normal size and grace 332 / 512, about 65 %.
    const Case cases[] = {{gMusicFont, -512, kNormalSymbolSlot},
                          {gPetiteMusicFont, -384, kPetiteSymbolSlot},
                          {gGraceMusicFont, -332, kGraceSymbolSlot}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        const win::LOGFONTA* logFont = FontVariantLogFont(c.reference);
        ASSERT_NE(nullptr, logFont);
        EXPECT_EQ(c.height, logFont->lfHeight);
        EXPECT_STREQ("Tremola", logFont->lfFaceName);
        // The music-symbol text styles use the music font too.
        EXPECT_STREQ("Tremola", DefaultQuickFontLogFont(c.slot).lfFaceName);
    }
    // The references differ in size but share one face.
    EXPECT_EQ(FontRefFace(gMusicFont), FontRefFace(gGraceMusicFont));
    for (FontRef reference : gInterfaceFonts)
        EXPECT_FALSE(IsBadFontRef(reference));
}

TEST_F(MusicFontsTest, TheOwnFontsGlyphMetricsAndNoteheadWidths)
{
    const GlyphMetricsEntry& black = Fonts()->glyphs[72];
    EXPECT_EQ(172, black.metrics.m[kGlyphAdvance]);
    EXPECT_EQ(172, black.width);
    EXPECT_EQ(86, black.halfWidth);
    EXPECT_EQ(0, black.recordIndex);
    // The first index of noteheadWidths is the size: 0 normal, 1 petite, 2 grace.
    const std::int32_t* normal = Fonts()->noteheadWidths[0];
    EXPECT_EQ(172, normal[kNoteheadBlack]);
    EXPECT_EQ(86, normal[kNoteheadHalfOfBlack]);
    // The breve's width is that of glyph 69, as the black note-head's is that of glyph 72.
    EXPECT_EQ(Fonts()->glyphs[69].width, normal[kNoteheadBreve]);
    EXPECT_GT(normal[kNoteheadBreve], normal[kNoteheadBlack]);
    // Petite and grace are measured at 384 and 332 of 512.
    EXPECT_NEAR(172 * 384 / 512, Fonts()->noteheadWidths[1][kNoteheadBlack], 1);
    // Integer arithmetic gives 129 for petite and 111 for grace; the tolerance of 1 allows for
    // rounding in the measured widths.
    EXPECT_NEAR(172 * 332 / 512, Fonts()->noteheadWidths[2][kNoteheadBlack], 1);
    EXPECT_EQ(1.0, gMusicFontTable[0].scale);
}

TEST_F(MusicFontsTest, AScoreNamingAMissingFontFallsBackToTheOwnFont)
{
    // The test means something only while this face is absent.
    ASSERT_EQ(0, IsFaceInstalled("Petrucci"));
    document->settings.musicFontId = 20;
    ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));
    // The fallback also rewrites the id stored in the document, from 20 to 0, and does not just
    // use another font for display.
    EXPECT_EQ(0, document->settings.musicFontId);
    EXPECT_EQ(0, Fonts()->musicFontIndex);
    EXPECT_EQ(1, gMusicFontTable[0].present);
    EXPECT_EQ(0, gMusicFontTable[9].present);
    // Record 0 is present, yet the answer is 0: the own font does not count here.
    EXPECT_EQ(0, AnyMusicFontPresent());
}

TEST_F(MusicFontsTest, UnmeasuredRecordsKeepTheirScalesAndMakeNoSizes)
{
    for (int record : {1, 13, 23})
    {
        SCOPED_TRACE(record);
        // Read before set-up, because set-up can replace a scale by a measured one, as the next
        // test shows for record 5.
        const double scale = gMusicFontTable[record].scale;
        // Returns 1 although no usable size comes out of it, so the result alone does not tell
        // whether the record can draw; the size reference does.
        ASSERT_EQ(1, SetupMusicFontRecord(view.get(), record, 1));
        EXPECT_EQ(scale, gMusicFontTable[record].scale);
        EXPECT_TRUE(IsBadFontRef(gMusicFontTable[record].sizeReferences[0]));
        ASSERT_NE(nullptr, gMusicFontTable[record].workingMap);
    }
}

TEST_F(MusicFontsTest, AnotherMusicFontDrawsItsGlyphsExceptTheExcludedOnes)
{
    // Record 5 now carries the own font's face name, so its glyphs are really the own font's,
    // reached through record 5's map.
    FakeInstalled(5);
    document->settings.musicFontId = 11;
    ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));
    ASSERT_EQ(5, Fonts()->musicFontIndex);
    const MusicFontRecord& jazz = gMusicFontTable[5];
    // Its scale is measured: glyph 60 of the own font against the map's 66.
    const GlyphMetricsEntry* own = BuiltInGlyphMetrics();
    ASSERT_NE(nullptr, own);
    // Both heights come from the own font's metrics because the faked face is drawn by the own
    // font's file.
    EXPECT_DOUBLE_EQ(static_cast<double>(own[60].metrics.m[kGlyphBlackHeight]) /
                         own[66].metrics.m[kGlyphBlackHeight],
                     jazz.scale);
    // The cast drops the fraction towards zero: a scale of 0.9 would give -460.8 and so a height
    // of -460.
    EXPECT_EQ(static_cast<int>(jazz.scale * -512),
              FontVariantLogFont(jazz.sizeReferences[0])->lfHeight);
    struct Case
    {
        int glyph;
        int record;
    };
    // 72 and 70 are drawn by record 5. 66 and 204 are on its exclusion list and 100 has no
    // character in its map, so these three fall back to record 0.
    const Case cases[] = {{72, 5}, {70, 5}, {66, 0}, {204, 0}, {100, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.glyph);
        EXPECT_EQ(c.record, Fonts()->glyphs[c.glyph].recordIndex);
        // The working map's inFont mark has to agree with the record chosen for the glyph.
        EXPECT_EQ(c.record != 0, jazz.workingMap[c.glyph].inFont != 0);
    }
    EXPECT_EQ(1, AnyMusicFontPresent());
    // The petite note-heads are measured with the other font's characters.
    EXPECT_GT(Fonts()->noteheadWidths[1][kNoteheadBlack], 0);
}

TEST_F(MusicFontsTest, SelectMusicFontListAndChoice)
{
    // Sized for the case that every record is present.
    const char* faces[kMusicFontRecords] = {};
    int records[kMusicFontRecords] = {};
    int selected = -1;
    ASSERT_EQ(1, MusicFontListEntries(document, faces, records, &selected));
    EXPECT_STREQ("Tremola", faces[0]);
    EXPECT_EQ(0, selected);

    // The list goes by this flag, so the face need not be installed.
    gMusicFontTable[9].present = 1;
    Fonts()->musicFontIndex = 9;
    ASSERT_EQ(2, MusicFontListEntries(document, faces, records, &selected));
    EXPECT_STREQ("Petrucci", faces[1]);
    EXPECT_EQ(9, records[1]);
    // The selection is a position in the list, not a record: record 9 is entry 1.
    EXPECT_EQ(1, selected);

    // The return value is the record, 9, while the document receives the id, 20.
    EXPECT_EQ(9, ChooseMusicFont(document, "Petrucci"));
    EXPECT_EQ(20, document->settings.musicFontId);
    EXPECT_EQ(-1, ChooseMusicFont(document, "Nothing Like It"));
    // An unknown face does more than return -1: it resets the id of 20 just stored to 0.
    EXPECT_EQ(0, document->settings.musicFontId);
}

// Text > Select Music Font lists the own font and the present ones with
// the document's selected; OK on another one sets it up and marks the
// document changed, Cancel changes nothing.
TEST_F(MusicFontsTest, TheSelectMusicFontDialogChoosesAmongThePresentFonts)
{
    using dialog_script::RunWhenTheDialogOpens;
    gMusicFontTable[9].present = 1;
    // Static variables can be used in the handlers below without being captured, but they outlive
    // the test body, so they are cleared before use.
    static std::vector<std::string> listed;
    static int shownSelection;
    listed.clear();
    shownSelection = -1;
    // Builds a handler that runs once the dialog is open. It first records the entries and the
    // initial selection, then selects the given entry and presses the button; reading after the
    // selection would record the test's own choice.
    const auto choose = [](int entry, unsigned button)
    {
        return [entry, button](win::HWND dialog)
        {
            listed.clear();
            const auto count = win::SendDlgItemMessage(dialog, IDC_SELECT_MUSIC_FONT_COMBO3159,
                                                       win::CB_GETCOUNT, 0, 0);
            for (int i = 0; i < count; ++i)
            {
                // CB_GETLBTEXT takes no buffer length, so the buffer must hold the longest face
                // name; a LOGFONT face has at most 32 characters with its terminator.
                char face[64] = {};
                win::SendDlgItemMessage(dialog, IDC_SELECT_MUSIC_FONT_COMBO3159, win::CB_GETLBTEXT,
                                        static_cast<win::WPARAM>(i),
                                        reinterpret_cast<win::LPARAM>(face));
                listed.push_back(face);
            }
            shownSelection = static_cast<int>(win::SendDlgItemMessage(
                dialog, IDC_SELECT_MUSIC_FONT_COMBO3159, win::CB_GETCURSEL, 0, 0));
            win::SendDlgItemMessage(dialog, IDC_SELECT_MUSIC_FONT_COMBO3159, win::CB_SETCURSEL,
                                    static_cast<win::WPARAM>(entry), 0);
            // The low word of the parameter is the button's id, and the zero high word makes it a
            // click.
            win::SendMessage(dialog, win::WM_COMMAND, button, 0);
        };
    };

    const std::int32_t changes = document->pool->changeCount;
    // The handler is set before the command, which does not return until the dialog has closed.
    // Entry 1 is selected before Cancel, so the checks show that a changed selection is discarded.
    RunWhenTheDialogOpens({choose(1, win::IDCANCEL)});
    EXPECT_EQ(0, SelectMusicFontCommand(view.get()));
    EXPECT_EQ(std::vector<std::string>({"Tremola", "Petrucci"}), listed);
    EXPECT_EQ(0, shownSelection);
    EXPECT_EQ(0, document->settings.musicFontId);
    EXPECT_EQ(changes, document->pool->changeCount);

    // OK on the entry already in use counts as no change: the command returns 0 and the change
    // count stays.
    RunWhenTheDialogOpens({choose(0, win::IDOK)});
    EXPECT_EQ(0, SelectMusicFontCommand(view.get())) << "the current font again";
    EXPECT_EQ(changes, document->pool->changeCount);

    RunWhenTheDialogOpens({choose(1, win::IDOK)});
    EXPECT_EQ(1, SelectMusicFontCommand(view.get()));
    EXPECT_NE(changes, document->pool->changeCount);
    // Set up again: the face is not installed here, so the own font stays.
    EXPECT_EQ(0, Fonts()->musicFontIndex);
}

// The font's record is part of the document (its pool, so undo and closing
// cover it), and the id is settings byte 187, which the score file keeps.
TEST_F(MusicFontsTest, TheMusicFontIsKeptByTheDocumentAndItsIdBySettingsByte187)
{
    DocumentMusicFont* fonts = MusicFontOfDocument(document);
    ASSERT_NE(nullptr, fonts);
    const auto* first = reinterpret_cast<const std::uint8_t*>(document);
    const auto* at = reinterpret_cast<const std::uint8_t*>(fonts);
    // The whole record has to lie inside the document object, from its first byte to its last.
    EXPECT_TRUE(at >= first && at + sizeof *fonts <= first + sizeof *document);
    EXPECT_TRUE(pool->Owns(document));
    EXPECT_EQ(nullptr, MusicFontOfDocument(nullptr));

    FakeInstalled(5);
    document->settings.musicFontId = 11;
    ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));
    EXPECT_EQ(5, fonts->musicFontIndex);
    EXPECT_GT(fonts->noteheadWidths[0][kNoteheadBlack], 0);
    // Zeroed first, so the 11 found at byte 187 can only have come from Write.
    std::uint8_t bytes[DocumentSettings::kSize] = {};
    document->StoredSettings().Write(bytes);
    EXPECT_EQ(11, bytes[187]);
    // Reading into fresh settings shows that the id survives the round trip.
    DocumentSettings back;
    back.Read(bytes);
    EXPECT_EQ(11, back.musicFontId);
}

TEST_F(MusicFontsTest, DrawMusicGlyphsStringsGlyphsByTheirAdvance)
{
    const win::HDC logging = win::test::CreateLoggingDC();
    ASSERT_NE(nullptr, logging);
    // Just the second context is replaced: metrics still rest on the memory DC, while the drawing
    // goes to the one that keeps a log.
    SetViewFontContext(view.get(), {dc, logging, 1});
    const std::uint8_t glyphs[] = {72, 72, 218};
    DrawMusicGlyphs(view.get(), nullptr, glyphs, 3, 100, 500, 0);
    std::vector<std::string> texts;
    // Searching backwards from position 0 tests whether the call starts with this name; other
    // logged calls are passed over.
    for (const std::string& call : win::test::LoggedCalls(logging))
        if (call.rfind("ExtTextOutA(", 0) == 0)
            texts.push_back(call);
    ASSERT_EQ(3u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("100,500"));
    // Each glyph is a call of its own, placed by the advance of 172: 100, then 272, then 444.
    EXPECT_NE(std::string::npos, texts[1].find("272,500"));
    EXPECT_NE(std::string::npos, texts[2].find("444,500"));
    win::DeleteDC(logging);
}

TEST_F(MusicFontsTest, AnotherMusicFontDrawsMappedCharactersWithTheirCorrections)
{
    FakeInstalled(5);
    document->settings.musicFontId = 11;
    ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));
    StandAt(1, 1);
    // At 50 % the vertical correction is halved, so an unscaled one would miss the expected
    // position, provided it is large enough to differ.
    document->StaffAt(1)->sizePercent = 50;
    const win::HDC logging = win::test::CreateLoggingDC();
    ASSERT_NE(nullptr, logging);
    SetViewFontContext(view.get(), {dc, logging, 1});
    // 100 has no character in the map and is drawn as itself; 72 is the
    // map's 207, shifted by the working map (dy at the staff's 50 %).
    const std::uint8_t glyphs[] = {100, 72};
    DrawMusicGlyphs(view.get(), nullptr, glyphs, 2, 1000, 2000, 0);
    std::vector<std::string> texts;
    for (const std::string& call : win::test::LoggedCalls(logging))
        if (call.rfind("ExtTextOutA(", 0) == 0)
            texts.push_back(call);
    ASSERT_EQ(2u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find("1000,2000"));
    // Character 100 is "d", so the glyph was drawn under its own number.
    EXPECT_NE(std::string::npos, texts[0].find("\"d\""));
    const CharMapEntry shift = gMusicFontTable[5].workingMap[72];
    // The horizontal correction is added in full; only the vertical one follows the staff size.
    // The division drops the fraction: a dy of -5 would give -250 / 100 = -2.
    const int x = 1000 + Fonts()->glyphs[100].metrics.m[kGlyphAdvance] + shift.dx;
    const int y = 2000 + shift.dy * 50 / 100;
    EXPECT_NE(std::string::npos, texts[1].find(std::to_string(x) + "," + std::to_string(y)))
        << texts[1];
    // Character 72 is "H"; finding it would mean that the map was not applied.
    EXPECT_EQ(std::string::npos, texts[1].find("\"H\""));
    win::DeleteDC(logging);
}

} // namespace
