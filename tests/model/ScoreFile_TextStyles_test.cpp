// Text styles and the program's defaults in the whole score file: a new
// score takes the default styles with their fonts, velocities and chord
// set; a score holding every text object class saves, opens and saves
// again byte for byte, and keeps its restyled styles.
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileStyles.h"
#include "model/ScoreLoad.h"
#include "model/TextBearingObject.h"
#include "model/UserServices.h"
#include "notes/AccidentalObject.h"
#include "notes/LyricLines.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "shell/ProgramSettings.h"
#include "shell/UserInterfaceServices.h"
#include "signs/ClefObject.h"
#include "shell/AllSettings.h"
#include "text/ChordSetBinding.h"
#include "text/TextServices.h"
#include "model/ProgramSettings.h"
#include "win/msgbox.h"
#include "tests/model/ScoreFile_WholeFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Slot of the page title text, "Title" in a new score. The round trip renames this style and gives
// it another font, so a change to a style that a text uses is carried through the file.
constexpr int kTitleSlot = 12;
// Slot that the round trip names "Extra" and marks in use. It must be the single entry of the QFEX
// section there, so marking another high slot in that test would break the count of 1.
constexpr int kExtraSlot = 30;

// Scans the raw bytes for the first match and does not walk the sections, so the same four
// characters inside an earlier text would be found instead. Returns npos when the tag is absent;
// check for that before using the result as an index.
std::size_t TagAt(const std::vector<std::uint8_t>& bytes, const char* tag)
{
    // The range ends at tag + 4, which leaves the string's ending zero out of the search. The tag
    // must therefore have at least four characters.
    const auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

// Holds copies of the name, face and font values, not the document's font reference, so styles
// noted before a view is closed can still be compared with those of the reopened score.
struct StyleSeen
{
    std::string name;
    std::string face;
    win::LOGFONTA font;
};

StyleSeen Style(ScoreDocument* document, int slot)
{
    // Face and font start out empty and stay so when the slot has no usable font. Two slots
    // without one thus compare equal in everything but their names.
    StyleSeen seen{document->textStyles[slot].name, "", {}};
    const FontRef reference = document->textStyles[slot].fontReference;
    // The reference is tested before it is looked up, and a null result is skipped as well. The
    // face name comes from the face table, not from the font's own lfFaceName.
    if (const win::LOGFONTA* font = IsBadFontRef(reference) ? nullptr : FontVariantLogFont(reference))
    {
        seen.font = *font;
        seen.face = FaceTable::Name(FontRefFace(reference));
    }
    return seen;
}

void ExpectSameStyle(const StyleSeen& a, const StyleSeen& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.face, b.face);
    EXPECT_EQ(a.font.lfHeight, b.font.lfHeight);
    // Weight is compared as bold or not bold: 400 and 800 fall on different sides of 550, while
    // 400 and 500 would count as the same. The defaults test checks the exact weight itself.
    EXPECT_EQ(a.font.lfWeight > 550, b.font.lfWeight > 550);
    EXPECT_EQ(a.font.lfItalic, b.font.lfItalic);
    EXPECT_EQ(a.font.lfUnderline, b.font.lfUnderline);
    EXPECT_EQ(a.font.lfCharSet, b.font.lfCharSet);
}

class ScoreTextStyles : public ScoreFileFolder
{
  protected:
    // Takes the address of the owner's list pointer because the list may have to be made here. A
    // failed assertion returns from this helper alone; the calling test goes on with the failure
    // recorded.
    static void Attach(ScoreDocument* document, ScoreObject* owner, ObjectList** list,
                       ScoreObject* object)
    {
        ASSERT_NE(object, nullptr);
        // A null pointer and kPlaceholderList both mean that there is no list to add to yet. The
        // new one is written back through the pointer, so the next call for the same note extends
        // it.
        if (!*list || *list == kPlaceholderList)
            *list = NewObjectList(document, owner);
        ASSERT_NE(*list, nullptr);
        // Adding after the last object keeps the chain in the order of the calls.
        InsertChainAfter(LastInChain(*list), object);
    }

    // Makes a text object in the given style slot but puts it in no chain; the caller has to
    // insert it. A failed creation is recorded and gives null.
    static TextBearingObject* Text(ScoreDocument* document, std::uint32_t type, int slot,
                                   const char* text)
    {
        auto* object = static_cast<TextBearingObject*>(document->CreateObject(type));
        EXPECT_NE(object, nullptr);
        if (!object)
            return nullptr;
        object->fontSlot = static_cast<std::uint8_t>(slot);
        object->language = 0x0409;
        object->anchor = AnchoredPosition{0, 0, 40, -300};
        // A glyph in the music font's style goes through the substitution
        // in the symbol character set, as every reader leaves it.
        if (slot >= 1 && slot <= 3)
        {
            object->flags |= TextBearingObject::kMusicFontSubstitution;
            // A key signature gets the substitution flag but keeps the character set it was
            // created with. A pedal mark in slot 3 gets both the flag and character set 2, while a
            // text in slot 4 gets neither.
            if (type != ObjectType::KeySignature)
                object->charset = 2;
        }
        // With null the object keeps whatever text its creation gave it, as the tempo, pedal, MIDI
        // event, dynamic, accent and key signature objects here do.
        if (text)
        {
            EXPECT_GT(object->SetText(document, text), 0);
        }
        return object;
    }

    // Every text object class the file can hold: staff labels (a style and
    // an own font), a page title, a text line, tempo and pedal marks, a
    // MIDI event and a clef on a staff measure; a dynamic, an accent, a
    // lyric and an accidental on a note; a key signature.
    ScoreView* ScoreWithEveryText()
    {
        ScoreView* view = NewScoreWith(2, 2);
        if (!view)
            return nullptr;
        ScoreDocument* document = view->document;
        StaffLabelObject& violin = document->StaffAt(1)->nameLabel;
        EXPECT_GT(violin.SetText(document, "Violin"), 0);
        violin.fontSlot = 14;
        StaffLabelObject& cello = document->StaffAt(2)->nameLabel;
        EXPECT_GT(cello.SetText(document, "Cello"), 0);
        win::LOGFONTA own{};
        std::strcpy(own.lfFaceName, "Arial");
        own.lfHeight = -200;
        own.lfWeight = 400;
        own.lfItalic = 1;
        const int slot = AddDocumentFont(document, &own, 0, 0);
        EXPECT_GE(slot, 0);
        // For this label fontSlot is the number AddDocumentFont returned, and the kWinFont flag
        // set next tells it apart from a style slot. Without the flag the same number would be
        // taken as an index into the text styles, as it is for the violin label.
        cello.fontSlot = static_cast<std::uint8_t>(slot);
        cello.flags |= TextBearingObject::kWinFont;

        ScorePage& page = document->firstPage;
        TextBearingObject* title = Text(document, ObjectType::TextLine, kTitleSlot, "Sonata");
        InsertChainAfter(LastInChain(&page.pageObjects), title);

        StaffMeasure* first = StaffMeasureAt(document, 1, 1);
        ObjectList* list = first->AttachedList();
        EXPECT_NE(list, nullptr);
        // The end of the chain is looked up afresh for each insertion, so the measure holds
        // "dolce", tempo, pedal, MIDI event, "x" and clef in that order.
        InsertChainAfter(LastInChain(list), Text(document, ObjectType::TextLine, 0, "dolce"));
        InsertChainAfter(LastInChain(list), Text(document, ObjectType::TempoMark, 7, nullptr));
        InsertChainAfter(LastInChain(list), Text(document, ObjectType::PedalMark, 3, nullptr));
        InsertChainAfter(LastInChain(list), Text(document, ObjectType::MidiEvent, 8, nullptr));
        InsertChainAfter(LastInChain(list), Text(document, ObjectType::TextLine, kExtraSlot, "x"));
        ClefObject* clef = ClefObject::Create(document);
        EXPECT_NE(clef, nullptr);
        clef->anchor.tick = 2048;
        InsertChainAfter(LastInChain(list), clef);
        InsertChainAfter(LastInChain(StaffMeasureAt(document, 2, 2)->AttachedList()),
                         Text(document, ObjectType::KeySignature, 3, nullptr));

        auto* note = static_cast<TimedObject*>(StaffMeasureAt(document, 1, 2)->FirstInVoice(0));
        EXPECT_NE(note, nullptr);
        // Returns the view, not null, so the caller's null check passes; the test still fails
        // through the expectation above.
        if (!note)
            return view;
        note->accidentalCode = 1;
        EXPECT_NE(GetNoteAccidental(note, document), nullptr);
        // The first of these calls may create the note's list; the accent and the lyric then
        // follow the dynamic in it.
        Attach(document, note, &note->attached, Text(document, ObjectType::DynamicMarking, 10, nullptr));
        Attach(document, note, &note->attached, Text(document, ObjectType::Accent, 3, nullptr));
        Attach(document, note, &note->attached, Text(document, ObjectType::Lyric, 4, "la"));
        // Its line already clear of the lyric font, as lyric entry leaves it.
        document->settings.lyricOffsets[0] = 2000;
        return view;
    }
};
} // namespace

TEST_F(ScoreTextStyles, ANewScoreTakesTheProgramsDefaultsWithTheirFonts)
{
    ScoreView* view = NewScoreWith(1, 1, false);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    struct Case
    {
        int slot;
        const char* name;
        const char* face;
        int height;
        bool bold;
        bool italic;
        int charset;
        bool inUse;
    };
    // Slots 19 and 24 have the same name and font but differ in the in-use mark, so the name
    // "unused" does not tell whether a slot is in use.
    const Case cases[] = {
        {0, "Text", "Times New Roman", -256, false, false, 0, true},
        {1, "Music Symbols (grace)", "Tremola", -800, false, false, 2, true},
        {3, "Music Symbols (normal)", "Tremola", -1231, false, false, 2, true},
        {5, "Tuplet numbers", "Times New Roman", -224, true, true, 0, true},
        {10, "Dynamic", "Times New Roman", -269, true, true, 0, true},
        {12, "Title", "Times New Roman", -512, true, false, 0, true},
        {18, "Fingering", "Times New Roman", -167, false, false, 0, true},
        {19, "unused", "Times New Roman", -256, false, false, 0, true},
        {24, "unused", "Times New Roman", -256, false, false, 0, false},
        {63, "unused", "Times New Roman", -256, false, false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        const StyleSeen seen = Style(document, c.slot);
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.face, c.face);
        EXPECT_EQ(seen.font.lfHeight, c.height);
        EXPECT_EQ(seen.font.lfWeight, c.bold ? 800 : 400);
        EXPECT_EQ(seen.font.lfItalic, c.italic ? 1 : 0);
        EXPECT_EQ(seen.font.lfCharSet, c.charset);
        EXPECT_EQ(document->textStyles[c.slot].inUse, c.inUse ? 1 : 0);
    }
    // Compares the whole array with the program's settings; the three checks after it pin actual
    // values, so the two cannot agree merely by both being blank.
    EXPECT_EQ(0, std::memcmp(document->velocityOffsets, gVelocitySettings,
                             sizeof document->velocityOffsets));
    EXPECT_EQ(document->velocityOffsets[0], 40);
    // The cast reads the entry as a signed byte, so a stored 206 is seen as -50 whatever the
    // signedness of the array's type.
    EXPECT_EQ(static_cast<std::int8_t>(document->velocityOffsets[9]), -50);
    EXPECT_EQ(document->velocityOffsets[10], 80);
    EXPECT_STREQ(document->chordFileName, "VL Default");

    // The file carries them: "DYNA" is not all zero, "UCHD" names the set.
    const std::string path = Path("Plain.vl");
    ASSERT_TRUE(SaveAt(view, path));
    const std::vector<std::uint8_t> bytes = Bytes(path);
    const std::size_t uchd = TagAt(bytes, "UCHD");
    ASSERT_NE(uchd, std::string::npos);
    // The length byte follows the four tag bytes and the name starts at offset 6. The length is
    // 11: ten characters of "VL Default" and the ending zero.
    EXPECT_EQ(bytes[uchd + 4], 11);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[uchd + 6]), "VL Default");
    const std::size_t dyna = TagAt(bytes, "DYNA");
    ASSERT_NE(dyna, std::string::npos);
    // DYNA has to be the last section: 8 bytes before its data and 22 bytes of data reach exactly
    // to the end of the file. Being fatal, this check also keeps the indexes below in range.
    ASSERT_EQ(bytes.size(), dyna + 8 + 22);
    EXPECT_EQ(bytes[dyna + 8], 40);
    EXPECT_EQ(bytes[dyna + 9], 0xA8);
    // Entries take two bytes each, so entry 10 starts 2 * 10 = 20 bytes into the data, and the 22
    // bytes hold entries 0 to 10.
    EXPECT_EQ(bytes[dyna + 8 + 20], 80);
    EXPECT_EQ(bytes[dyna + 9 + 20], 0xB8);
}

// Saves, closes, reopens and saves under a second name. The styles are compared slot by slot
// before the bytes, so a style that went astray is reported by its slot and not just as a byte
// offset.
TEST_F(ScoreTextStyles, EveryTextClassSavesOpensAndSavesAgainByteForByte)
{
    ScoreView* view = ScoreWithEveryText();
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    // A renamed and re-fonted style that a text uses, and a QFEX slot.
    std::strcpy(document->textStyles[kTitleSlot].name, "Heading");
    win::LOGFONTA heading{};
    std::strcpy(heading.lfFaceName, "Arial");
    heading.lfHeight = -600;
    heading.lfWeight = 800;
    heading.lfUnderline = 1;
    // The slot's old font reference is given up before it is overwritten; afterwards the slot
    // holds the one made from the heading font.
    ReleaseFontVariant(document->textStyles[kTitleSlot].fontReference);
    document->textStyles[kTitleSlot].fontReference = FontRefOfLogFont(&heading);
    std::strcpy(document->textStyles[kExtraSlot].name, "Extra");
    document->textStyles[kExtraSlot].inUse = 1;

    const std::string path = Path("Texts.vl");
    ASSERT_TRUE(SaveAt(view, path)) << LastMessageBoxText();
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    // Both style sections carry the used slots.
    const std::size_t font = TagAt(first, "FONT");
    const std::size_t qfex = TagAt(first, "QFEX");
    ASSERT_NE(font, std::string::npos);
    ASSERT_NE(qfex, std::string::npos);
    EXPECT_GT(first[font + 4], 4);
    // One entry, whose slot number at offset 6 must be 30: the extra style goes here, while the
    // lower slots in use go to FONT.
    EXPECT_EQ(first[qfex + 4], 1);
    EXPECT_EQ(first[qfex + 6], kExtraSlot);

    // The styles are copied while the document is still open, since it is not to be read once its
    // view is closed. Unused slots are included.
    std::vector<StyleSeen> saved;
    for (int slot = 0; slot < ScoreDocument::kTextStyles; ++slot)
        saved.push_back(Style(document, slot));
    CloseViewWindow(view);

    ScoreView* back = OpenFileByName(path.c_str());
    ASSERT_NE(back, nullptr) << LastMessageBoxText();
    // Opened at the home zoom the settings give.
    EXPECT_EQ(back->zoom, kDefaultHomeZoom);
    for (int slot = 0; slot < ScoreDocument::kTextStyles; ++slot)
    {
        SCOPED_TRACE(slot);
        ExpectSameStyle(Style(back->document, slot), saved[static_cast<std::size_t>(slot)]);
    }
    EXPECT_STREQ(back->document->StaffAt(2)->nameLabel.text, "Cello");
    const std::string again = Path("Again.vl");
    ASSERT_TRUE(SaveAt(back, again)) << LastMessageBoxText();
    const std::vector<std::uint8_t> second = Bytes(again);
    EXPECT_EQ(second.size(), first.size());
    // Both ends are passed, so files of different lengths can be compared. If the second file
    // merely had extra bytes at its end, this would find no difference; the size check above
    // catches that case.
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    EXPECT_TRUE(differ.first == first.end())
        << "first difference at byte " << (differ.first - first.begin()) << " of " << first.size();
}

// A file below version 33 keeps the style of slot 18 in the first slot
// from 19 on named "unused", and its texts in slot 18 follow it there;
// slot 0 named "Fret Symbols" stays as read.
TEST_F(ScoreTextStyles, OldFilesMoveSlot18AndItsTextsTogether)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    StaffLabelObject& label = document->StaffAt(1)->nameLabel;
    EXPECT_GT(label.SetText(document, "Flute"), 0);
    label.fontSlot = 18;
    TextBearingObject* page = Text(document, ObjectType::TextLine, 18, "1 2 3");
    InsertChainAfter(LastInChain(&document->firstPage.pageObjects), page);
    ObjectList* list = StaffMeasureAt(document, 1, 1)->AttachedList();
    ASSERT_NE(list, nullptr);
    InsertChainAfter(LastInChain(list), Text(document, ObjectType::TextLine, 18, "4"));
    // The control: a text in slot 17 must keep its slot while those in slot 18 move.
    InsertChainAfter(LastInChain(list), Text(document, ObjectType::TextLine, 17, "(c)"));
    auto* note = static_cast<TimedObject*>(StaffMeasureAt(document, 1, 2)->FirstInVoice(0));
    ASSERT_NE(note, nullptr);
    Attach(document, note, &note->attached, Text(document, ObjectType::Lyric, 18, "la"));
    // Slots 0 and 19 are saved because texts use them.
    InsertChainAfter(LastInChain(list), Text(document, ObjectType::TextLine, 19, "a"));
    InsertChainAfter(LastInChain(list), Text(document, ObjectType::TextLine, 0, "b"));
    // Renaming slot 19 makes the search pass over it, so the first slot named "unused" is 20. With
    // its default name the style would land in 19 and the expectations below would be wrong.
    std::strcpy(document->textStyles[19].name, "Taken");
    std::strcpy(document->textStyles[0].name, "Fret Symbols");
    const std::string path = Path("Old.vl");
    ASSERT_TRUE(SaveAt(view, path));
    std::vector<std::uint8_t> bytes = Bytes(path);
    ASSERT_GT(bytes.size(), kScoreFileMagicSize + 2);
    // Lowers the saved version to 32, just under the limit of 33 that brings on the move. The
    // patched bytes are loaded from memory, so the file on disk stays as saved.
    bytes[kScoreFileMagicSize + 1] = 32;

    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "old copy", &error);
    ASSERT_NE(back, nullptr) << error;
    ScoreDocument* loaded = back->document;
    EXPECT_EQ(gMovedStyleSlot, 20);
    EXPECT_STREQ(loaded->textStyles[20].name, "Fingering");
    EXPECT_STREQ(loaded->textStyles[0].name, "Fret Symbols");
    EXPECT_EQ(loaded->StaffAt(1)->nameLabel.fontSlot, 20);
    auto* pageText = static_cast<TextBearingObject*>(loaded->firstPage.pageObjects.next);
    ASSERT_NE(pageText, nullptr);
    EXPECT_EQ(pageText->fontSlot, 20);
    // The chain keeps the order of insertion, so the first text is the "4" from slot 18 and the
    // next is the "(c)" from slot 17.
    const ScoreObject* first = StaffMeasureAt(loaded, 1, 1)->FirstAttached();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(static_cast<const TextBearingObject*>(first)->fontSlot, 20);
    EXPECT_EQ(static_cast<const TextBearingObject*>(first->next)->fontSlot, 17);
    auto* loadedNote = static_cast<TimedObject*>(StaffMeasureAt(loaded, 1, 2)->FirstInVoice(0));
    ASSERT_NE(loadedNote, nullptr);
    ASSERT_NE(loadedNote->attached, nullptr);
    // The list object is the head of its own chain, so the walk starts at its successor. It
    // searches by type because the lyric need not be the first object on the note.
    ScoreObject* lyric = loadedNote->attached->next;
    while (lyric && lyric->typeId != ObjectType::Lyric)
        lyric = lyric->next;
    ASSERT_NE(lyric, nullptr);
    EXPECT_EQ(static_cast<TextBearingObject*>(lyric)->fontSlot, 20);
}

// After a score is read: the chord font's own set file and an empty name
// become the built-in set, the document's default text and lyric fonts
// are its styles 0 and 4, and the first lyric line in use moves clear of
// the lyric font while the others stay.
TEST_F(ScoreTextStyles, OpeningBindsTheChordSetTheDefaultFontsAndTheLyricLine)
{
    ScoreView* view = ScoreWithEveryText();
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    // Replaces the 2000 that the helper set, putting the first line too close so that opening has
    // to move it. The second line's 5 is also too close, which shows that the fitting stops after
    // one line.
    document->settings.lyricOffsets[0] = 0;
    document->settings.lyricOffsets[1] = 5;
    std::strcpy(document->textStyles[4].name, "Sung");
    std::strcpy(document->chordFileName, "fretwick.chd");
    const std::string path = Path("Sung.vl");
    ASSERT_TRUE(SaveAt(view, path)) << LastMessageBoxText();
    const std::vector<std::uint8_t> bytes = Bytes(path);
    // The text tool bar is told the font of style 0.
    struct Shown : UserServices
    {
        // Keeps a copy of each choice, so nothing depends on the pointer after the call returns.
        std::vector<FontChoice> fonts;
        void ShowTextToolbarFont(const FontChoice* choice) override { fonts.push_back(*choice); }
    } shown;
    UserServices* kept = SetUserServices(&shown);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "sung copy", &error);
    // Put back before the load is checked: a failed assertion would leave the test with the
    // program still pointing at the local object.
    SetUserServices(kept);
    ASSERT_NE(back, nullptr) << error;
    ScoreDocument* loaded = back->document;
    ASSERT_EQ(shown.fonts.size(), 1u);
    EXPECT_EQ(shown.fonts[0].slot, 0);
    EXPECT_EQ(shown.fonts[0].table, kQuickFontTable);
    EXPECT_STREQ(shown.fonts[0].quickFontName, loaded->textStyles[0].name);
    EXPECT_STREQ(loaded->chordFileName, "VL Default");
    EXPECT_EQ(loaded->textFonts[0].slot, 0);
    EXPECT_STREQ(loaded->textFonts[0].quickFontName, loaded->textStyles[0].name);
    EXPECT_EQ(loaded->textFonts[1].slot, 4);
    EXPECT_STREQ(loaded->textFonts[1].quickFontName, "Sung");
    FontChoice lyric;
    ASSERT_TRUE(FillFontChoice(loaded, kQuickFontTable, 4, 0, &lyric));
    const int height = std::abs(static_cast<int>(lyric.logfont.lfHeight));
    // Makes sure that 5 lies below the font height; otherwise the second line would stay put for
    // lack of any need to move.
    ASSERT_GT(height, 5);
    EXPECT_EQ(loaded->settings.lyricOffsets[0], height + 128);
    EXPECT_EQ(loaded->settings.lyricOffsets[1], 5) << "only the first line in use moves";
    CloseViewWindow(back);
}

TEST_F(ScoreTextStyles, LyricLinesFitTheLyricFont)
{
    ScoreView* view = NewScoreWith(1, 1, false);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    FontChoice lyric;
    ASSERT_TRUE(FillFontChoice(document, kQuickFontTable, 4, 0, &lyric));
    const int h = std::abs(static_cast<int>(lyric.logfont.lfHeight));
    ASSERT_GT(h, 0);
    struct Case
    {
        const char* what;
        int before[3];
        int after[3];
    };
    // The first offset of -512 or more is the line in use. If it is below h it becomes h + 128,
    // and the search ends there either way. Were h 200, a first offset of 100 would become 328 and
    // one of 205 would stay.
    const Case cases[] = {
        {"a close first line moves", {h - 100, 0, 0}, {h + 128, 0, 0}},
        {"a line at the height stays", {h, 0, 0}, {h, 0, 0}},
        {"unused lines are skipped", {-600, -513, h - 1}, {-600, -513, h + 128}},
        {"-512 is in use", {-512, 0, 0}, {h + 128, 0, 0}},
        {"later lines are never touched", {h + 5, 1, 1}, {h + 5, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 8; ++i)
            document->settings.lyricOffsets[i] = static_cast<std::int16_t>(i < 3 ? c.before[i] : 7);
        FitLyricLinesToFont(view);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(document->settings.lyricOffsets[i], c.after[i]) << i;
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(document->settings.lyricOffsets[i], 7) << i;
    }
}

struct ChordBindingBoxes
{
    std::vector<std::string> texts;
    int answer = win::IDNO;
};

// The low four bits of the type tell which buttons the box has. A Yes/No question gets the
// prepared answer, No by default, and other boxes get OK; the texts are kept in the order shown.
int AnswerChordBindingBox(const win::MessageBoxRequest& request, void* context)
{
    auto* boxes = static_cast<ChordBindingBoxes*>(context);
    boxes->texts.push_back(request.text);
    return (request.type & 0xF) == win::MB_YESNO ? boxes->answer : win::IDOK;
}

TEST_F(ScoreTextStyles, TheChordSetNameIsBoundAfterReading)
{
    ScoreView* view = NewScoreWith(1, 1, false);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "velmora_chord_binding";
    std::filesystem::create_directories(folder);
    // The name on disk is in capitals while the document asks for "Found.chd", so the lookup must
    // ignore case. The content is no chord set, yet the name is expected to be bound without a
    // message.
    std::ofstream(folder / "FOUND.CHD") << "not a chord set";
    char savedPath[sizeof gChordPath];
    std::memcpy(savedPath, gChordPath, sizeof savedPath);
    std::snprintf(gChordPath, sizeof gChordPath, "%s", folder.string().c_str());
    char savedDefault[sizeof gChordSymFilename];
    std::memcpy(savedDefault, gChordSymFilename, sizeof savedDefault);
    // With the built-in set as the setting for new documents, that check raises no boxes of its
    // own, and those counted in the loop concern the document's name alone.
    std::snprintf(gChordSymFilename, sizeof gChordSymFilename, "VL Default");
    ChordBindingBoxes boxes;
    win::SetMessageBoxHandler(&AnswerChordBindingBox, &boxes);

    const std::string found = (folder / "Found.chd").string();
    // "vl default" must come back in the built-in spelling, and "FRETWICK.CHD.old" shows that the
    // whole name has to match, not just its beginning.
    const struct
    {
        const char* name;
        std::string bound;
        // Asked whether to look for the file, then told the built-in set is used.
        bool asked;
    } cases[] = {
        {"", "VL Default", false},
        {"FRETWICK.CHD", "VL Default", false},
        {"Fretwick.chd", "VL Default", false},
        {"vl default", "VL Default", false},
        {"Jazz.CHD", "VL Default", true},
        {"FRETWICK.CHD.old", "VL Default", true},
        {"Found.chd", found, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        std::strcpy(document->chordFileName, c.name);
        LoadDocumentChordFile(document);
        EXPECT_EQ(std::string(document->chordFileName), c.bound);
        // Two boxes mean the question, answered No, and then the notice. The check is fatal
        // because the texts are indexed next.
        ASSERT_EQ(boxes.texts.size(), c.asked ? 2u : 0u);
        if (c.asked)
        {
            EXPECT_EQ(boxes.texts[0], "\"" + std::string(c.name) +
                                          "\"\nChord symbol definition file for this document "
                                          "was not found.\nDo you want to try to find the file?");
            EXPECT_EQ(boxes.texts[1], "VL Default chord definition will be used instead.");
        }
    }

    // The setting for new documents is checked the same way.
    boxes.texts.clear();
    // An empty name binds without asking, as the first case showed, so both boxes below come from
    // the missing file in the setting.
    std::strcpy(document->chordFileName, "");
    std::snprintf(gChordSymFilename, sizeof gChordSymFilename, "Gone.chd");
    LoadDocumentChordFile(document);
    EXPECT_STREQ(gChordSymFilename, "VL Default");
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[0].find("for new documents was not found"), std::string::npos);

    // The handler holds a pointer to the local boxes, so it has to be taken out before they go out
    // of scope.
    win::SetMessageBoxHandler(nullptr, nullptr);
    std::memcpy(gChordSymFilename, savedDefault, sizeof savedDefault);
    std::memcpy(gChordPath, savedPath, sizeof savedPath);
    FreeChordDefinitionTables();
}
