/*
 * Checks the text-bearing object from its stored record up to its menu, toolbar and dialog
 * commands. The lower half covers the record format, font slots, copying and the text shown on
 * screen; the upper half sends commands through a grip and looks at the resulting font, flags or
 * glyph. Two rules run through it: a change of font moves an object from a shared QuickFont style
 * to a WinFont slot and leaves the style as it was, and failing calls leave the object usable.
 * Each fixture builds on the previous one, adding first a way to send commands and then scripted
 * dialogs.
 */
#include "ActiveViewWindow.h"
#include "DialogScript.h"
#include "MemoryStream.h"
#include "ModelFixture.h"

#include "model/MidiSymbolObject.h"
#include "model/RecordBytes.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/GlyphMetrics.h"
#include "render/LayoutServices.h"
#include "render/MusicFontTable.h"
#include "render/SelectionGrip.h"
#include "shell/TextToolbar.h"
#include "shell/Toolbars.h"
#include "shell/UserInterfaceServices.h"
#include "text/FontDialogs.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Builds a zeroed font description. The face name is copied with one byte less than the field, so
// the last byte stays 0 and ends the string even for a name that is too long.
win::LOGFONTA MakeFont(const char* face, int height, int weight = 400, bool italic = false,
                       bool underline = false)
{
    win::LOGFONTA font{};
    std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = italic ? 1 : 0;
    font.lfUnderline = underline ? 1 : 0;
    return font;
}

// Supplies a document whose QuickFont slot 3 holds a style of height -40, the starting point of
// most tests here.
class TextBearingTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Read gets a view and a stream but no document, so the document being read is named by
        // this global, along with the version of the file.
        gRecordDocument = document;
        gReadingFileVersion = kCurrentFileVersion;
        const win::LOGFONTA style = MakeFont("Times New Roman", -40);
        ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 3, &style), 1);
    }
    void TearDown() override
    {
        // Both globals outlive the fixture. The pointer in particular must not stay behind, since
        // the document it names belongs to this test.
        gRecordDocument = nullptr;
        gReadingFileVersion = kCurrentFileVersion;
    }

    // The object has its own copy of the text but still lies on font slot 0; tests that write it
    // or change its font set fontSlot to 3 first.
    TextBearingObject* NewText(const char* text)
    {
        TextBearingObject* object =
            TextBearingObject::ConstructWithText(document, text, ObjectType::PlainTextBearing);
        EXPECT_NE(object, nullptr);
        return object;
    }

    // Writes the object and reads the record back into a fresh one.
    TextBearingObject* RoundTrip(TextBearingObject* object, int* written = nullptr)
    {
        MemoryStream stream;
        // Write returns the number of bytes written, which must match what the stream received.
        // After reading, nothing may remain, or the next record in a file would start at the wrong
        // place.
        const int n = object->Write(&stream);
        if (written)
            *written = n;
        EXPECT_EQ(static_cast<std::size_t>(n), stream.bytes.size());
        auto* copy = document->NewObject<TextBearingObject>(object->typeId);
        EXPECT_EQ(copy->Read(view.get(), &stream), 1);
        EXPECT_EQ(stream.Remaining(), 0u);
        return copy;
    }
};

TEST(TextRecordHeights, StoredAndReadBack)
{
    struct Case
    {
        int height;
        int stored;
        int readBack;
    };
    // The stored height is the magnitude times 160/128, rounded up: 1 gives 1.25 and is stored as
    // 2, 50 gives 62.5 and becomes 63. Reading multiplies by 128/160 and drops the fraction, so 63
    // gives 50.4 and then 50. The sign is not stored, and 40 therefore returns as -40.
    const Case cases[] = {
        {-40, 50, -40},    {40, 50, -40},  {-100, 125, -100},
        {-1, 2, -1},       {-50, 63, -50}, {-1538, 1923, -1538}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(StoredFontHeight(c.height), c.stored);
        EXPECT_EQ(LogFontHeightOfStored(static_cast<std::int16_t>(c.stored)), c.readBack);
    }
    // Negative stored values follow another rule: -512 comes back as it is, while -640 is scaled
    // by 128/160 and gives -512 too.
    EXPECT_EQ(LogFontHeightOfStored(-512), -512);
    EXPECT_EQ(LogFontHeightOfStored(-640), -512);
}

// The record packs font styles and object flags into one word, so several flags move. Bits 3 and 4
// go up by three places, bit 5 goes to bit 10 and bit 10 to bit 11, which leaves bits 3 to 5 free
// for bold, italic and underline. The low three bits and 0xF300 stay where they are.
TEST(TextRecordFlags, StoredBitsAndBack)
{
    struct Case
    {
        std::uint16_t flags;
        int weight;
        bool italic;
        bool underline;
        std::uint16_t stored;
    };
    const Case cases[] = {
        {0x0007, 400, false, false, 0x0007},
        {0x0000, 551, true, true, 0x0038},
        {0x0000, 550, false, false, 0x0000},
        {0x0018, 400, false, false, 0x00C0},
        {0x0020, 400, false, false, 0x0400},
        {0x0400, 400, false, false, 0x0800},
        {0xF300, 400, false, false, 0xF300},
        {0x08C0, 400, false, false, 0x0000}, // working bits and bit 11 are not stored
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const win::LOGFONTA font = MakeFont("Arial", -20, c.weight, c.italic, c.underline);
        const std::uint16_t stored = StoredTextFlags(c.flags, font);
        EXPECT_EQ(stored, c.stored);
        // The style bits do not return as object flags: 0x0038 reads back as 0. They describe the
        // font and are applied when the font is looked up.
        EXPECT_EQ(TextFlagsOfStored(stored, 0, kCurrentFileVersion), c.flags & ~0x08C0);
    }
    // Bit 11 is flag 10 only from version 33 on; working bits stay in memory.
    EXPECT_EQ(TextFlagsOfStored(0x0800, 0x00C0, 32), 0x00C0);
    // Bits 10 and 11 stay and are also copied two places up.
    EXPECT_EQ(RearrangeOldTextFlags(0x0C21), 0x3C01);
}

TEST_F(TextBearingTest, QuickFontTextRoundTrip)
{
    TextBearingObject* object = NewText("Allegro");
    object->fontSlot = 3;
    object->anchor = AnchoredPosition{2, 480, -7, 12};
    object->imageWidth = 1234;
    object->imageHeight = -5;
    // The glyph is stored and read back even though the object shows a text.
    object->glyph = 0x141;
    object->language = 0x0407;
    object->flags |= TextBearingObject::kHidden | TextBearingObject::kGrey;
    int written = 0;
    TextBearingObject* copy = RoundTrip(object, &written);
    // The fixed part has 24 bytes, the text length two, and the seven letters follow without a
    // terminator.
    EXPECT_EQ(written, 24 + 2 + 7);
    ASSERT_NE(copy->text, nullptr);
    EXPECT_STREQ(copy->text, "Allegro");
    // The copy must hold its own characters, because both objects live on in the same document.
    EXPECT_NE(copy->text, object->text);
    EXPECT_EQ(copy->flags, object->flags);
    EXPECT_EQ(copy->fontSlot, 3);
    EXPECT_EQ(copy->anchor.word0, 2);
    EXPECT_EQ(copy->anchor.tick, 480);
    EXPECT_EQ(copy->anchor.dx, -7);
    EXPECT_EQ(copy->anchor.dy, 12);
    EXPECT_EQ(copy->imageWidth, 1234);
    EXPECT_EQ(copy->imageHeight, -5);
    EXPECT_EQ(copy->glyph, 0x141);
    EXPECT_EQ(copy->language, 0x0407);
}

TEST_F(TextBearingTest, RecordLayoutIsLittleEndian)
{
    TextBearingObject* object = NewText("ab");
    object->fontSlot = 3;
    object->anchor = AnchoredPosition{0x0102, 0x0304, 0x0506, 0x0708};
    object->glyph = 0x0A0B;
    object->language = 0x0409;
    MemoryStream stream;
    ASSERT_EQ(object->Write(&stream), 28);
    // Offsets that other tests patch or read: flags at 8, height at 10, font slot at 12, text
    // length at 24. The fixed part ends at 24, so two letters make 24 + 2 + 2 = 28 bytes.
    const std::vector<std::uint8_t> expected = {
        0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, // anchor
        0x01, 0x00,                                     // flags: owns a text
        50,   0,                                        // height 40 x 160 / 128
        3,    0,                                        // slot, charset
        0,    0,    0,    0,    0,    0,                // image size, zero word
        0x09, 0x04, 0x0B, 0x0A,                         // language, glyph
        2,    0,    'a',  'b'};
    EXPECT_EQ(stream.bytes, expected);
}

// A WinFont already in a slot gains a user; a new font of a known face takes
// a new slot and counts one more use of the face.
TEST_F(TextBearingTest, WinFontSlotsCountTheirUsersAndFaces)
{
    const win::LOGFONTA small = MakeFont("Arial", -40, 400, false, false);
    const win::LOGFONTA large = MakeFont("Arial", -80, 400, false, false);
    const int first = AddDocumentFont(document, &small, 0, 0);
    ASSERT_GE(first, 0);
    const int face = DocumentFaceUsageIndex(document, "Arial");
    ASSERT_GE(face, 0);
    // Remembers the count after the first slot was made, so the checks below measure changes and
    // do not depend on uses from elsewhere.
    const int usesOfFace = document->faceUsage[face].count;
    // The same description finds the existing slot, so the slot's user count rises to 2 while the
    // face count stays.
    EXPECT_EQ(AddDocumentFont(document, &small, 0, 0), first);
    EXPECT_EQ(document->fontSlots[first].uses, 2);
    EXPECT_EQ(document->faceUsage[face].count, usesOfFace) << "no new slot, no new use";
    const int second = AddDocumentFont(document, &large, 0, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(document->fontSlots[second].uses, 1);
    EXPECT_EQ(document->faceUsage[face].count, usesOfFace + 1);
}

TEST_F(TextBearingTest, WinFontStylesRoundTrip)
{
    const win::LOGFONTA font = MakeFont("Arial", -40, 700, true, true);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    ASSERT_GE(slot, 0);
    TextBearingObject* object = NewText("Fine");
    object->flags |= TextBearingObject::kWinFont;
    object->fontSlot = static_cast<std::uint8_t>(slot);
    MemoryStream stream;
    ASSERT_GT(object->Write(&stream), 0);
    // Bytes 8 and 9 are the flag word, low byte first.
    const std::uint16_t stored = static_cast<std::uint16_t>(stream.bytes[8] | stream.bytes[9] << 8);
    EXPECT_EQ(stored & 0x0038, 0x0038);
    EXPECT_EQ(stream.bytes[10], 50);

    auto* copy = document->NewObject<TextBearingObject>(ObjectType::PlainTextBearing);
    ASSERT_EQ(copy->Read(view.get(), &stream), 1);
    const win::LOGFONTA* read = copy->FontChoice(document);
    ASSERT_NE(read, nullptr);
    // The record keeps one bit for bold and not the weight itself. The 700 that was written
    // therefore returns as the fixed bold weight 800.
    EXPECT_EQ(read->lfWeight, 800);
    EXPECT_EQ(read->lfItalic, 1);
    EXPECT_EQ(read->lfUnderline, 1);
    EXPECT_EQ(read->lfHeight, -40);
    EXPECT_STREQ(read->lfFaceName, "Arial");
}

TEST_F(TextBearingTest, EmptyTextInTheFileLoadsAsAGlyph)
{
    TextBearingObject* object = NewText("x");
    object->fontSlot = 3;
    MemoryStream stream;
    ASSERT_EQ(object->Write(&stream), 27);
    // Cuts off the single letter and then sets the length to 0, which leaves a complete record
    // with an empty text.
    stream.bytes.resize(26);
    stream.bytes[24] = 0; // length 0
    stream.bytes[25] = 0;
    auto* copy = document->NewObject<TextBearingObject>(ObjectType::PlainTextBearing);
    ASSERT_EQ(copy->Read(view.get(), &stream), 1);
    // Such an object stops owning a text and shows glyph 42, so that it does not vanish from the
    // page.
    EXPECT_EQ(copy->flags & TextBearingObject::kOwnsText, 0);
    EXPECT_EQ(copy->glyph, 42);
    EXPECT_EQ(copy->text, nullptr);
}

// A record that is refused must return 0 and leave the text null, so no half-read string remains
// on the object.
TEST_F(TextBearingTest, CorruptRecordsAreRefused)
{
    TextBearingObject* object = NewText("Presto");
    object->fontSlot = 3;
    MemoryStream good;
    // The fixed 24 bytes, two for the length and six letters.
    ASSERT_EQ(object->Write(&good), 32);
    struct Case
    {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        std::size_t keep;
    };
    // Sizes around the full 32 bytes: 20 ends inside the fixed part, 25 halfway through the length
    // and 30 after four of the six letters. The two font cases keep the full size but name a slot
    // past the end of the table.
    const Case cases[] = {
        {"font slot 64", 12, 64, 32},
        {"font slot 255", 12, 255, 32},
        {"record cut in its fixed part", 0, 0, 20},
        {"text shorter than its length", 0, 0, 30},
        {"text length missing", 0, 0, 25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good.bytes;
        // An offset of 0 means that no byte is changed, for the cases that only shorten the
        // record.
        bytes[c.at] = c.at ? c.value : bytes[0];
        bytes.resize(c.keep);
        MemoryStream stream(bytes);
        auto* copy = document->NewObject<TextBearingObject>(ObjectType::PlainTextBearing);
        EXPECT_EQ(copy->Read(view.get(), &stream), 0);
        EXPECT_EQ(copy->text, nullptr);
    }
}

TEST_F(TextBearingTest, ReadingLyricsCountsThemPerLine)
{
    struct Case
    {
        std::uint32_t type;
        int line;
    };
    const Case cases[] = {
        {ObjectType::Lyric, 0},
        {ObjectType::Lyric, 7},
        {ObjectType::Lyric, 7},
        {ObjectType::Lyric, 3},
        {ObjectType::PlainTextBearing, 5},
    };
    std::uint32_t expected[kLyricLines] = {};
    // The counters are global and may hold values from earlier tests, so they start from zero
    // here.
    std::fill(std::begin(gLyricLineUsed), std::end(gLyricLineUsed), 0u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " line " << c.line);
        auto* object = document->NewObject<TextBearingObject>(c.type);
        ASSERT_NE(object, nullptr);
        // The result counts the terminator: two letters give 3.
        ASSERT_EQ(object->SetText(document, "la"), 3);
        object->fontSlot = 3;
        object->flags = static_cast<std::uint16_t>(object->flags | (c.line << 8));
        TextBearingObject* copy = RoundTrip(object);
        EXPECT_EQ((copy->flags >> 8) & 7, c.line);
        if (c.type == ObjectType::Lyric)
            ++expected[c.line];
        for (int line = 0; line < kLyricLines; ++line)
            EXPECT_EQ(gLyricLineUsed[line], expected[line]) << "line " << line;
    }
    // A record that fails to read counts nothing.
    MemoryStream cut;
    auto* broken = document->NewObject<TextBearingObject>(ObjectType::Lyric);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->Read(view.get(), &cut), 0);
    EXPECT_EQ(gLyricLineUsed[0], expected[0]);
}

TEST_F(TextBearingTest, WriteFailsWithoutFontOrRoom)
{
    TextBearingObject* object = NewText("abc");
    // The height and face come from the font, so without one the record cannot be built. Write
    // returns 0 before a single byte has gone out.
    object->fontSlot = 9; // no style there
    MemoryStream stream;
    EXPECT_EQ(object->Write(&stream), 0);
    EXPECT_TRUE(stream.bytes.empty());
    object->fontSlot = 3;
    MemoryStream shortStream;
    // Ten bytes are less than the fixed part. A short write is reported as 0 and not as the number
    // of bytes that went through.
    shortStream.writeLimit = 10;
    EXPECT_EQ(object->Write(&shortStream), 0);
}

TEST_F(TextBearingTest, MusicFaceSetsSubstitutionAndSymbolCharset)
{
    const win::LOGFONTA music = MakeFont("Tremola", -96);
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 5, &music), 1);
    for (std::uint32_t type : {ObjectType::PlainTextBearing, ObjectType::KeySignature})
    {
        SCOPED_TRACE(type);
        TextBearingObject plain(type);
        plain.fontSlot = 5;
        plain.glyph = 'q';
        MemoryStream stream;
        // An object without a text ends after the fixed part; not even a length of 0 is written.
        ASSERT_EQ(plain.Write(&stream), 24);
        TextBearingObject read(type);
        ASSERT_EQ(read.Read(view.get(), &stream), 1);
        // The flag was not set before writing. Reading derives it from the face of the font, for
        // both types.
        EXPECT_NE(read.flags & TextBearingObject::kMusicFontSubstitution, 0);
        // Charset 2 is the Windows symbol charset. A key signature on the same music font keeps 0.
        EXPECT_EQ(read.charset, type == ObjectType::KeySignature ? 0 : 2);
    }
}

// Assign copies the fields and leaves the text out, whereas Clone also makes a new string in the
// pool of the target document.
TEST_F(TextBearingTest, AssignAndCloneNeverShareTexts)
{
    TextBearingObject* source = NewText("Coda");
    source->fontSlot = 3;
    TextBearingObject target;
    target.flags = TextBearingObject::kGrey;
    ASSERT_EQ(target.Assign(source), 1);
    // After Assign the target carries kOwnsText with a null text, so the flag alone does not prove
    // that there is a string. Its own kGrey flag survives, because the source's flags are added to
    // those it had.
    EXPECT_EQ(target.text, nullptr);
    EXPECT_EQ(target.flags, TextBearingObject::kOwnsText | TextBearingObject::kGrey);

    DocumentPool otherPool;
    ScoreDocument* other = ScoreDocument::ConstructInPool(&otherPool);
    ASSERT_NE(other, nullptr);
    auto* clone = static_cast<TextBearingObject*>(source->Clone(document, other));
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(otherPool.Owns(clone));
    ASSERT_NE(clone->text, nullptr);
    EXPECT_TRUE(otherPool.Owns(clone->text));
    EXPECT_STREQ(clone->text, "Coda");
    // Changing the source afterwards would show up in the clone if the two shared their
    // characters.
    source->text[0] = 'K';
    EXPECT_STREQ(clone->text, "Coda");
}

TEST_F(TextBearingTest, SetTextReportsLengthOrFailure)
{
    TextBearingObject object;
    // The length includes the terminator, so five letters give 6, and an empty text still counts
    // as a success.
    EXPECT_EQ(object.SetText(document, "Tutti"), 6);
    EXPECT_STREQ(object.text, "Tutti");
    // A null text removes the current one and returns -1, which sets it apart from any real
    // length.
    EXPECT_EQ(object.SetText(document, nullptr), -1);
    EXPECT_EQ(object.text, nullptr);
}

TEST_F(TextBearingTest, DisplayTextOfGlyphsTextsAndMacros)
{
    TextBearingObject glyphOnly;
    // Only the low byte of a glyph code is shown: 0x0141 gives 0x41, the letter A.
    glyphOnly.glyph = 0x0141;
    EXPECT_STREQ(glyphOnly.DisplayText(view.get()), "A");

    TextBearingObject* header = NewText("Page %page");
    document->firstPage.pageNumber = 3;
    // Without a focus grip the text shows as typed.
    EXPECT_STREQ(header->DisplayText(view.get()), "Page %page");
    SelectionGrip grip{};
    // Macros are replaced only while some other object has the focus. With the focus on the header
    // itself, or with no focus at all, the text appears as typed.
    grip.object = &glyphOnly;
    view->focusGrip = &grip;
    EXPECT_STREQ(header->DisplayText(view.get()), "Page 3");
    // The object being edited shows its macros.
    grip.object = header;
    EXPECT_STREQ(header->DisplayText(view.get()), "Page %page");
    grip.object = &glyphOnly;

    // On a master page: as typed, and empty while printed off-screen.
    view->location.page = &document->rightMasterPage;
    EXPECT_STREQ(header->DisplayText(view.get()), "Page %page");
    gDrawingPicture = 1;
    EXPECT_STREQ(header->DisplayText(view.get()), "");
    gDrawingPicture = 0;
    // While master items are painted on a normal page, the macro takes that page's number.
    gMasterItemsPainting = 1;
    view->location.page = &document->firstPage;
    EXPECT_STREQ(header->DisplayText(view.get()), "Page 3");
    gMasterItemsPainting = 0;
    // The grip is a local variable, so the view must let go of it before the test ends.
    view->focusGrip = nullptr;
}

TEST_F(TextBearingTest, DisplayTextTakesTheSubstitutedMusicFontsCharacter)
{
    const int row = MusicFontRecordOfId(80);
    ASSERT_GT(row, 0);
    const CharMapEntry* map = gMusicFontTable[row].baseMap;
    ASSERT_NE(map, nullptr);
    // Looks for the first glyph whose mapped character exists and differs from its own code. With
    // an equal code the cases below could not tell a substituted character from an unchanged one.
    int glyph = 1;
    while (glyph < kGlyphCodes && (map[glyph].character == 0 || map[glyph].character == glyph))
        ++glyph;
    ASSERT_LT(glyph, kGlyphCodes);
    DocumentMusicFont* fonts = MusicFontOfDocument(document);
    ASSERT_NE(fonts, nullptr);
    // The cases overwrite this entry of the document's music font, so its value is kept and put
    // back at the end.
    const std::uint8_t savedRow = fonts->glyphs[glyph].recordIndex;

    struct Case
    {
        const char* name;
        bool substitution;
        int drawnBy;
        int expected;
    };
    // The mapped character appears only when both conditions hold: the object is marked for music
    // font substitution, and the glyph is assigned to the other font's row.
    const Case cases[] = {
        {"own font draws it", true, kOwnMusicFontRecord, glyph},
        {"other font draws it", true, row, map[glyph].character},
        {"object not on the music font", false, row, glyph},
    };
    TextBearingObject object;
    // The extra high bit must not disturb the lookup, which goes by the low byte.
    object.glyph = static_cast<std::uint16_t>(0x0100 | glyph);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        object.flags = c.substitution ? TextBearingObject::kMusicFontSubstitution : 0;
        fonts->glyphs[glyph].recordIndex = static_cast<std::uint8_t>(c.drawnBy);
        const char* shown = object.DisplayText(view.get());
        // Character codes above 127 would be negative as plain char and fail the comparison.
        EXPECT_EQ(static_cast<unsigned char>(shown[0]), c.expected);
        EXPECT_EQ(shown[1], '\0');
    }
    fonts->glyphs[glyph].recordIndex = savedRow;
}

TEST_F(TextBearingTest, DisplayTextCutsLongTexts)
{
    // Longer than the display buffer, which keeps its last byte for the terminator.
    std::string longText(3000, 'x');
    TextBearingObject* object = NewText(longText.c_str());
    EXPECT_EQ(std::strlen(object->DisplayText(view.get())),
              TextBearingObject::kDisplayTextSize - 1);
}

} // namespace

namespace
{

TEST(TextFontHeights, GrowKeepingTheSign)
{
    struct Case
    {
        int height;
        int delta;
        int grown;
    };
    // The delta is added to the magnitude, so -40 and 13 give -53 while 40 and 16 give 56. When
    // shrinking goes past zero the result is negative for either sign: -10 with -12 gives -2 and 5
    // with -8 gives -3.
    const Case cases[] = {{-40, 13, -53}, {-40, -13, -27}, {40, 16, 56},
                          {-10, -10, 0},  {-10, -12, -2},  {5, -8, -3}};
    for (const Case& c : cases)
    {
        // Combines height and delta, since the height alone appears in several cases.
        SCOPED_TRACE(c.height * 1000 + c.delta);
        EXPECT_EQ(GrownFontHeight(c.height, c.delta), c.grown);
    }
}

// Other objects may use the same style, so a new size goes to a font slot of the object's own: 40
// + 13 = 53 there, while the style stays at 40.
TEST_F(TextBearingTest, LargerOnATextStyleLeavesTheStyleAlone)
{
    TextBearingObject* object = NewText("Lento");
    object->fontSlot = 3;
    ASSERT_EQ(object->ChangeFontSize(view.get(), 13), 1);
    EXPECT_NE(object->flags & TextBearingObject::kWinFont, 0);
    const win::LOGFONTA* mine = object->FontChoice(document);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->lfHeight, -53);
    const win::LOGFONTA* style = DocumentFontLogFont(document, kQuickFontTable, 3);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->lfHeight, -40);
}

TEST_F(TextBearingTest, FullFontTableKeepsTheOldFont)
{
    for (int i = 0; i < kDocumentFontSlots; ++i)
    {
        // Each height is different, because an equal font would share a slot and the table would
        // not fill up. The face also differs from that of the style, so no slot matches the
        // enlarged font.
        const win::LOGFONTA filler = MakeFont("Arial", -(10 + i));
        ASSERT_GE(AddDocumentFont(document, &filler, 0, 0), 0);
    }
    TextBearingObject* object = NewText("Rit.");
    object->fontSlot = 3;
    // Without a free slot the call returns 0 and the object keeps both its style flag and its slot
    // number, so it still has a valid font.
    EXPECT_EQ(object->ChangeFontSize(view.get(), 13), 0);
    EXPECT_EQ(object->flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(object->fontSlot, 3);
}

} // namespace

namespace
{

TEST_F(TextBearingTest, CopyToClipboard)
{
    TextBearingObject glyphOnly;
    // An object that shows just a glyph has no text to offer, so nothing is copied.
    EXPECT_EQ(glyphOnly.CopyToClipboard(0), 0);

    TextBearingObject* object = NewText("Dolce");
    ASSERT_EQ(object->CopyToClipboard(0), 1);
    // Another window than the frame holds it open while reading.
    const auto other = reinterpret_cast<win::HWND>(std::uintptr_t{16});
    ASSERT_NE(other, FrameWindow());
    ASSERT_TRUE(win::OpenClipboard(other));
    win::HGLOBAL memory = win::GetClipboardData(win::CF_TEXT);
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(static_cast<const char*>(win::GlobalLock(memory)), "Dolce");
    win::GlobalUnlock(memory);
    // While another window holds the clipboard open the copy fails.
    EXPECT_EQ(object->CopyToClipboard(0), 0);
    EXPECT_TRUE(win::CloseClipboard());
}

} // namespace

namespace
{

// Sends commands to an object the way a selected item gets them, through a grip that names the
// view and the object.
class TextCommandsTest : public TextBearingTest
{
  protected:
    int Run(TextBearingObject* object, std::uint32_t command)
    {
        grip.locator.view = view.get();
        grip.object = object;
        // The result is 1 for a command the object handles and 0 for one it does not know.
        return object->OnCommand(&grip, nullptr, command, 0);
    }
    // A member and not a local of Run, so that later tests can make it the view's focus grip and
    // it stays valid between calls.
    SelectionGrip grip{};
};

TEST_F(TextCommandsTest, HideAndGrayToggle)
{
    TextBearingObject* object = NewText("Solo");
    object->fontSlot = 3;
    // The same command hides and shows again, so the second call must restore the first state.
    EXPECT_EQ(Run(object, TextCommand::HideUnhide), 1);
    EXPECT_EQ(object->IsHidden(), 1);
    EXPECT_EQ(Run(object, TextCommand::HideUnhide), 1);
    EXPECT_EQ(object->IsHidden(), 0);
    EXPECT_EQ(Run(object, TextCommand::Gray), 1);
    EXPECT_NE(object->flags & TextBearingObject::kGrey, 0);
    EXPECT_EQ(Run(object, 12345), 0);
}

TEST_F(TextCommandsTest, FlipStemOfAccents)
{
    struct Case
    {
        int glyph;
        int flipped;
        bool marked;
    };
    // The glyphs 143 and 138 turn into each other, and 216 becomes 217. Others keep their code but
    // are still marked as flipped, like 139 and 100, with 214 as an exception that is neither
    // changed nor marked.
    const Case cases[] = {{143, 138, true}, {138, 143, true}, {139, 139, true},
                          {216, 217, true}, {100, 100, true}, {214, 214, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.glyph);
        TextBearingObject accent(ObjectType::Accent);
        accent.glyph = static_cast<std::uint16_t>(c.glyph);
        EXPECT_EQ(Run(&accent, TextCommand::FlipStem), 1);
        EXPECT_EQ(accent.glyph, c.flipped);
        EXPECT_EQ((accent.flags & TextBearingObject::kFlipped) != 0, c.marked);
    }
    // The default type is not an accent, so the same glyph 143 stays as it is.
    TextBearingObject text;
    text.glyph = 143;
    Run(&text, TextCommand::FlipStem);
    EXPECT_EQ(text.glyph, 143);
}

TEST_F(TextCommandsTest, BoldItalicUnderline)
{
    struct Case
    {
        int weight;
        int bold;
    };
    // Bold is a toggle around 550: a weight above it, such as 551, drops to 400, and 550 or less
    // rises to 700.
    for (const Case& c : {Case{550, 700}, Case{551, 400}, Case{400, 700}})
    {
        SCOPED_TRACE(c.weight);
        const win::LOGFONTA font = MakeFont("Arial", -30, c.weight);
        const int slot = AddDocumentFont(document, &font, 0, 0);
        ASSERT_GE(slot, 0);
        TextBearingObject object;
        object.flags = TextBearingObject::kWinFont;
        object.fontSlot = static_cast<std::uint8_t>(slot);
        EXPECT_EQ(Run(&object, TextCommand::Bold), 1);
        const win::LOGFONTA* now = object.FontChoice(document);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->lfWeight, c.bold);
    }
    TextBearingObject styled;
    styled.fontSlot = 3;
    // Italic already moves the object to a font slot of its own; Underline must then build on that
    // font and keep the italic.
    Run(&styled, TextCommand::Italic);
    Run(&styled, TextCommand::Underline);
    const win::LOGFONTA* now = styled.FontChoice(document);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->lfItalic, 1);
    EXPECT_EQ(now->lfUnderline, 1);
    EXPECT_NE(styled.flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(DocumentFontLogFont(document, kQuickFontTable, 3)->lfItalic, 0);
}

// Both commands change the magnitude by 13, from 40 to 53 and back. Returning to the old height
// does not return the object to the style: it stays on its own font slot.
TEST_F(TextCommandsTest, LargerAndSmallerMoveOffTheStyle)
{
    TextBearingObject object;
    object.fontSlot = 3;
    EXPECT_EQ(Run(&object, TextCommand::Larger), 1);
    ASSERT_NE(object.FontChoice(document), nullptr);
    EXPECT_EQ(object.FontChoice(document)->lfHeight, -53);
    EXPECT_EQ(Run(&object, TextCommand::Smaller), 1);
    EXPECT_EQ(object.FontChoice(document)->lfHeight, -40);
    EXPECT_NE(object.flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(DocumentFontLogFont(document, kQuickFontTable, 3)->lfHeight, -40);
}

} // namespace

namespace
{

// Exchanging contents lets an edited, unlinked copy take the place of an object in a chain. The
// links stay with their objects, so the chain remains whole.
TEST(SwapObjectContents, ExchangesFieldsAndKeepsLinks)
{
    TextBearingObject linked;
    TextBearingObject neighbour;
    linked.next = &neighbour;
    linked.glyph = 1;
    TextBearingObject edited;
    edited.glyph = 2;
    SwapObjectContents(&linked, &edited, sizeof(TextBearingObject));
    EXPECT_EQ(linked.glyph, 2);
    EXPECT_EQ(edited.glyph, 1);
    EXPECT_EQ(linked.next, &neighbour);
    EXPECT_EQ(edited.next, nullptr);

    // A linked other object, or objects of different classes, are left alone.
    SwapObjectContents(&edited, &linked, sizeof(TextBearingObject));
    EXPECT_EQ(edited.glyph, 1);
    MidiSymbolObject symbol;
    symbol.glyph = 9;
    // The size passed fits one of the two classes only, so a swap between different classes is
    // refused.
    SwapObjectContents(&edited, &symbol, sizeof(TextBearingObject));
    EXPECT_EQ(edited.glyph, 1);
    EXPECT_EQ(symbol.glyph, 9);
}

// The font the styled texts start with.
FontChoice gDialogAnswer{};

// Adds scripted dialogs: a test queues its steps, and they are played when the dialog opens.
class FontDialogCommandsTest : public TextCommandsTest
{
  protected:
    void SetUp() override
    {
        TextCommandsTest::SetUp();
    }
    void TearDown() override
    {
        // The toolbar handle, the windowing state and the marquee switch are global, so each is
        // reset before the base teardown removes the document and the view.
        gTextToolbarDialog = nullptr;
        win::test::ResetWindowing();
        gMarqueeCommandActive = 0;
        TextCommandsTest::TearDown();
    }

    // A text on the style of slot 3, and the answer: the same font bigger.
    TextBearingObject* StyledText(const char* text, int answerHeight)
    {
        TextBearingObject* object = NewText(text);
        object->fontSlot = 3;
        // Takes the object's present font as the answer and then changes only the height, so face,
        // weight and table stay those of the style.
        EXPECT_EQ(object->FillChoice(document, &gDialogAnswer), 1);
        gDialogAnswer.logfont.lfHeight = answerHeight;
        return object;
    }

};

TEST_F(FontDialogCommandsTest, ChangeFontNeedsTheFocusAndAnOk)
{
    using dialog_script::Click;
    using dialog_script::Type;
    struct Case
    {
        const char* name;
        bool focus;
        std::vector<dialog_script::Step> steps;
        bool runs;
        int height;
        bool bold;
    };
    // The size field counts in units of 128: a height of 40 shows as 0.31, and 0.50 gives 64. The
    // spun case ends at 1.30, or 166.4, which is rounded up to 167. Each case that alters size or
    // weight clicks 1707 first; without that click the spin leaves the height at -40.
    const Case cases[] = {
        {"no object in focus", false, {Click(win::IDOK)}, false, -40, false},
        {"cancelled", true, {Click(1707), Type(1702, "0.50"), Click(win::IDCANCEL)}, true, -40,
         false},
        {"unchanged choice", true, {Click(win::IDOK)}, true, -40, false},
        {"a new size", true, {Click(1707), Type(1702, "0.50"), Click(win::IDOK)}, true, -64,
         false},
        {"bold", true, {Click(1707), Click(1703), Click(win::IDOK)}, true, -40, true},
        // Whole staff lines and hundredths step apart.
        {"spun bigger", true,
         {Click(1707), dialog_script::ClickTop(1700), dialog_script::ClickBottom(1701),
          Click(win::IDOK)},
         true, -167, false}, // "0.31" to "1.31" to "1.30"
        {"spins of a QuickFont do nothing", true, {dialog_script::ClickTop(1700), Click(win::IDOK)},
         true, -40, false},
        // The style's own height comes back with the QuickFont.
        {"back to the style", true,
         {Click(1707), Type(1702, "0.50"), Click(1706), Click(win::IDOK)}, true, -40, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBearingObject* object = StyledText("Andante", -40);
        // Run fills the same grip with the object, so pointing the view at it puts that object in
        // focus.
        view->focusGrip = c.focus ? &grip : nullptr;
        dialog_script::WhenTheDialogRuns(c.steps);
        EXPECT_EQ(Run(object, TextCommand::ChangeFont), 1);
        // Steps still waiting mean that no dialog opened. The command returns 1 in that case too,
        // so its result alone would not show the difference.
        EXPECT_EQ(dialog_script::Pending().empty(), c.runs);
        // Unused steps must go, or they would be played in the next case.
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        const win::LOGFONTA* now = object->FontChoice(document);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->lfHeight, c.height);
        EXPECT_EQ(now->lfWeight > 550, c.bold);
        // The marker for a dialog that works on an object must be cleared however the dialog
        // ended.
        EXPECT_EQ(gFontDialogForObject, 0);
    }
    view->focusGrip = nullptr;
    EXPECT_EQ(DocumentFontLogFont(document, kQuickFontTable, 3)->lfHeight, -40)
        << "the style itself stays";
}

TEST_F(FontDialogCommandsTest, ToolbarCommandsTakeTheBarsChoice)
{
    TextBearingObject* object = StyledText("Maestoso", -40);
    for (std::uint32_t command : {TextCommand::ToolbarFace, TextCommand::ToolbarFont})
    {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(object, command), 1) << "without a bar nothing changes";
        EXPECT_EQ(object->flags & TextBearingObject::kWinFont, 0);
    }
    // The bar works on the active view's document.
    ActiveViewWindow active(view.get());
    // Created only after the loop above, which needs the toolbar to be absent.
    gTextToolbarDialog = CreateTextToolbarDialog(active.Frame());
    ASSERT_NE(gTextToolbarDialog, nullptr);
    auto winFont = [](int height) {
        FontChoice choice{};
        // Table 1 selects the WinFont slots, as the flag check after the command confirms.
        choice.table = 1;
        choice.logfont = MakeFont("DejaVu Sans", height);
        return choice;
    };

    // Face, size and style: the bar's font, and the image measured in it.
    FontChoice small = winFont(-64);
    ShowFontInTextToolbar(&small);
    // The command is named for the size but takes over the whole font of the bar, as the changed
    // face shows.
    EXPECT_EQ(Run(object, TextCommand::ToolbarSize), 1);
    ASSERT_NE(object->FontChoice(document), nullptr);
    EXPECT_EQ(object->FontChoice(document)->lfHeight, -64);
    EXPECT_STREQ(object->FontChoice(document)->lfFaceName, "DejaVu Sans");
    EXPECT_NE(object->flags & TextBearingObject::kWinFont, 0);
    // Kept to compare with the larger font below: a wider image proves that the size was measured
    // again and not carried over.
    const int smallWidth = object->imageWidth;
    EXPECT_GT(smallWidth, 0);
    EXPECT_GT(object->imageHeight, 0);

    FontChoice large = winFont(-192);
    ShowFontInTextToolbar(&large);
    EXPECT_EQ(Run(object, TextCommand::ToolbarStyle), 1);
    EXPECT_EQ(object->FontChoice(document)->lfHeight, -192);
    EXPECT_GT(object->imageWidth, smallWidth);

    // A bar with no size chosen keeps the object's size.
    FontChoice sizeless = winFont(0);
    ShowFontInTextToolbar(&sizeless);
    EXPECT_EQ(Run(object, TextCommand::ToolbarFace), 1);
    EXPECT_EQ(object->FontChoice(document)->lfHeight, -192);
    EXPECT_GT(object->imageHeight, 0);

    // The bar's font control only switches between style and font slot.
    TextBearingObject* other = StyledText("Grave", -40);
    // StyledText has just filled this answer from the style, so the bar and the object name the
    // same table and the command has nothing to switch.
    FontChoice sameTable = gDialogAnswer;
    ShowFontInTextToolbar(&sameTable);
    EXPECT_EQ(Run(other, TextCommand::ToolbarFont), 1);
    EXPECT_EQ(other->flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(other->FontChoice(document)->lfHeight, -40);
    // During a marquee command the switch to another table is held back, yet the command still
    // reports 1. Once the flag is cleared, the same call goes through.
    gMarqueeCommandActive = 1;
    FontChoice otherTable = winFont(-128);
    ShowFontInTextToolbar(&otherTable);
    EXPECT_EQ(Run(other, TextCommand::ToolbarFont), 1);
    EXPECT_EQ(other->flags & TextBearingObject::kWinFont, 0) << "not during a marquee command";
    gMarqueeCommandActive = 0;
    EXPECT_EQ(Run(other, TextCommand::ToolbarFont), 1);
    EXPECT_NE(other->flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(other->FontChoice(document)->lfHeight, -128);
}

TEST_F(FontDialogCommandsTest, SetImageAppliesOnlyWhatChanged)
{
    using dialog_script::Click;
    using dialog_script::Type;
    struct Case
    {
        const char* name;
        std::vector<dialog_script::Step> steps;
        int result;
        bool modified;
        int height;
        const char* text; // null: the object shows its glyph
    };
    // The pool's change count may move only when the dialog is confirmed and something differs.
    // Trailing blanks are cut from an edited text.
    const Case cases[] = {
        {"cancelled", {Type(1711, "Presto"), Click(1707), Type(1702, "0.50"), Click(win::IDCANCEL)},
         kFontDialogCancel, false, -40, "Vivace"},
        {"nothing changed", {Click(win::IDOK)}, kFontDialogOk, false, -40, "Vivace"},
        {"text edited", {Type(1711, "Edited  "), Click(win::IDOK)}, kFontDialogOk, true, -40,
         "Edited"},
        {"font changed", {Click(1707), Type(1702, "0.50"), Click(win::IDOK)}, kFontDialogOk, true,
         -64, "Vivace"},
        {"a single symbol", {Click(1202), Click(win::IDOK)}, kFontDialogOk, true, -40, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBearingObject* object = StyledText("Vivace", -40);
        // Cleared so that the V expected in the symbol case can only have come from the first
        // letter of the text.
        object->glyph = 0;
        // The counter is compared before and after, because creating the object may already have
        // raised it.
        const int changes = pool->changeCount;
        dialog_script::WhenTheDialogRuns(c.steps);
        EXPECT_EQ(RunSetImageDialog(object, view.get(), nullptr), c.result);
        EXPECT_TRUE(dialog_script::Pending().empty());
        win::test::ResetWindowing();
        EXPECT_EQ(pool->changeCount != changes, c.modified);
        ASSERT_NE(object->FontChoice(document), nullptr);
        EXPECT_EQ(object->FontChoice(document)->lfHeight, c.height);
        EXPECT_EQ(gFontDialogForObject, 0);
        if (c.text)
        {
            ASSERT_NE(object->flags & TextBearingObject::kOwnsText, 0);
            EXPECT_STREQ(object->text, c.text);
        }
        else
        {
            EXPECT_EQ(object->flags & TextBearingObject::kOwnsText, 0);
            EXPECT_EQ(object->glyph, 'V') << "the text's first character";
        }
    }
    // With no font in its slot there is nothing to show in the dialog, and the call returns 0. No
    // steps are queued for it.
    TextBearingObject lost;
    lost.fontSlot = 40; // a style slot that holds no font
    EXPECT_EQ(RunSetImageDialog(&lost, view.get(), nullptr), 0);
}

} // namespace
