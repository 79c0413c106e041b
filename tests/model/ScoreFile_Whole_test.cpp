// The whole score file: a new score written, verified, read back and
// written again unchanged; a file cut at a section stops with that
// section's number.
#include "model/MeasureCount.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectChains.h"
#include "model/ScoreFile.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreVerify.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "tests/model/VoiceBuilder.h"
#include "text/StaffLabelObject.h"
#include "text/TextObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace score_file_whole_test
{

namespace
{
// Gives the bytes a save would produce without touching the disk, so they can be compared with a
// saved file, cut short or altered. A failed write is recorded, yet the partial bytes are still
// returned.
std::vector<std::uint8_t> Written(ScoreView* view)
{
    ScoreFileWriter out;
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

// Where the first tag after `from` starts, or npos.
std::size_t TagAt(const std::vector<std::uint8_t>& bytes, const char* tag, std::size_t from = 0)
{
    // Compares exactly four bytes, so the tag needs at least four characters and its terminating
    // zero plays no part. The search starts at `from`, which must not lie past the end.
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                tag, tag + 4);
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

class WholeScoreFile : public ScoreFileFolder
{
};

// The heap behind pool blocks, recording the largest block asked for.
std::size_t gLargestBlockAsked = 0;
// Has the signature of calloc so that it can stand in for it. The size is noted before the memory
// is requested, so a request that fails is counted as well.
void* RecordingHeap(std::size_t count, std::size_t size)
{
    gLargestBlockAsked = std::max(gLargestBlockAsked, count * size);
    return std::calloc(count, size);
}

// Puts the recording heap in place for one scope and starts the record at zero. The destructor
// sets std::calloc rather than the allocator found before, so two of these must not be nested.
// Copying is ruled out because the first copy destroyed would end the recording for the other.
class RecordedHeap
{
  public:
    RecordedHeap()
    {
        gLargestBlockAsked = 0;
        MemoryPool::heapAllocator = &RecordingHeap;
    }
    ~RecordedHeap() { MemoryPool::heapAllocator = &std::calloc; }
    RecordedHeap(const RecordedHeap&) = delete;
    RecordedHeap& operator=(const RecordedHeap&) = delete;
};

// Walks the chain of blocks; a pool without a block gives 0.
int BlockCount(const MemoryPool& pool)
{
    int blocks = 0;
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
        ++blocks;
    return blocks;
}
} // namespace

TEST_F(WholeScoreFile, NewScoreSavedLoadedAndSavedAgainIsByteIdentical)
{
    ScoreView* made = NewScoreWith(3, 4);
    ASSERT_NE(made, nullptr);
    // The offset belongs to the view's own system, not to the document. A value set by hand shows
    // that this part of the view is written and read too.
    made->ownSystem.staffOffsets[2] = 900;
    const std::string path = Path("Trio.vl");
    ASSERT_TRUE(SaveAt(made, path));
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    // The verifier is told the staff and measure counts by its caller, and 0 means that the walk
    // reached the end without a fault.
    EXPECT_EQ(VerifyScoreFile(first.data(), first.size(), 3, 4), 0);
    EXPECT_EQ(Written(made), first) << "the save wrote what the writer writes";

    // The saved score is open in its view: opening it again makes no other.
    const int views = ViewCount();
    // A null result is the expected answer here, not an error: the path already belongs to an open
    // view. The unchanged view count confirms it.
    EXPECT_EQ(OpenFileByName(path.c_str()), nullptr);
    EXPECT_EQ(ViewCount(), views);
    int error = 0;
    int version = 0;
    // Loading from memory under another name gets round the check for an open file and makes a
    // second view beside the first.
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Trio copy", &error, &version);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(version, 41);
    ScoreDocument* loaded = back->document;
    EXPECT_EQ(loaded->staffCount, 3);
    EXPECT_EQ(loaded->measureCount, 4);
    EXPECT_EQ(back->ownSystem.staffOffsets[2], 900);
    const StaffMeasure* cell = StaffMeasureAt(loaded, 2, 3);
    ASSERT_NE(cell, nullptr);
    int notes = 0;
    // The first object of a voice is its list head, so counting starts at the one after it. A
    // voice that does not exist counts as no notes.
    for (ScoreObject* o = cell->voices[0] ? cell->voices[0]->next : nullptr; o; o = o->next)
        ++notes;
    // NewScoreWith places one quarter on each of the four beats.
    EXPECT_EQ(notes, 4);
    // Writing the loaded score again covers every byte of the file, including fields not checked
    // one by one above.
    EXPECT_EQ(Written(back), first);
}

// A MIDI symbol and plain text-bearing objects travel like every other
// text-bearing class: saved, verified, read back and saved again unchanged.
TEST_F(WholeScoreFile, MidiSymbolsAndPlainTextsSurviveASaveAndALoad)
{
    ScoreView* made = NewScoreWith(1, 2);
    ASSERT_NE(made, nullptr);
    ScoreDocument* document = made->document;

    auto* symbol = static_cast<MidiSymbolObject*>(document->CreateObject(ObjectType::MidiSymbol));
    ASSERT_NE(symbol, nullptr);
    ASSERT_GT(symbol->SetText(document, "sfx"), 0);
    // All four numbers differ, so two fields exchanged in writing or reading would show up.
    symbol->anchor = AnchoredPosition{0, 1024, 12, -40};
    symbol->message.SetKind(MidiMessage::kKindUserBytes);
    symbol->message.flags |= MidiMessage::kSysEx;
    // A complete system exclusive message, from its start byte 0xF0 to its end byte 0xF7. The data
    // is compared byte by byte after loading.
    const std::uint8_t sysex[4] = {0xF0, 0x7E, 0x09, 0xF7};
    ASSERT_EQ(symbol->message.SetData(document, sysex, 4), 4);
    InsertChainAfter(LastInChain(StaffMeasureAt(document, 1, 1)->AttachedList()), symbol);

    // One on a note with a font of its own, one on the page with a glyph.
    auto* onNote = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::PlainTextBearing));
    ASSERT_NE(onNote, nullptr);
    ASSERT_GT(onNote->SetText(document, "dolce"), 0);
    win::LOGFONTA font{};
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face
    // name keeps its terminating zero.
    std::strncpy(font.lfFaceName, "Times New Roman", win::LF_FACESIZE - 1);
    font.lfHeight = -40;
    font.lfWeight = 800;
    font.lfItalic = 1;
    const int slot = AddDocumentFont(document, &font, 0, 0);
    // A negative slot means the font was not added, and it must be caught before the cast to an
    // unsigned byte turns it into a valid-looking number.
    ASSERT_GE(slot, 0);
    onNote->fontSlot = static_cast<std::uint8_t>(slot);
    // Slot and flag go together: with kWinFont set, the slot names a font of the document.
    onNote->flags |= TextBearingObject::kWinFont;
    auto* note = static_cast<TimedObject*>(StaffMeasureAt(document, 1, 2)->FirstInVoice(0));
    ASSERT_NE(note, nullptr);
    // Null and the placeholder both mean that the note has no list of its own. A real list has to
    // exist before anything can be chained to it; otherwise the object would hang on the
    // placeholder or on nothing.
    if (!note->attached || note->attached == kPlaceholderList)
        note->attached = NewObjectList(document, note);
    InsertChainAfter(LastInChain(note->attached), onNote);
    auto* onPage = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::PlainTextBearing));
    ASSERT_NE(onPage, nullptr);
    // This one gets a glyph and no text, the other form a text-bearing object can take.
    onPage->glyph = 'x';
    onPage->anchor = AnchoredPosition{0, 0, 300, 200};
    document->firstPage.Attach(onPage);

    const std::string path = Path("Symbols.vl");
    ASSERT_TRUE(SaveAt(made, path));
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(VerifyScoreFile(first.data(), first.size(), 1, 2), 0);

    int error = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Symbols copy", &error);
    ASSERT_NE(back, nullptr) << error;
    ScoreDocument* loaded = back->document;
    ScoreObject* symbolBack = StaffMeasureAt(loaded, 1, 1)->FirstAttached();
    ASSERT_NE(symbolBack, nullptr);
    // The type is checked before the cast, because static_cast would accept an object of another
    // class without complaint.
    ASSERT_EQ(symbolBack->typeId, ObjectType::MidiSymbol);
    const auto* readSymbol = static_cast<MidiSymbolObject*>(symbolBack);
    EXPECT_STREQ(readSymbol->text, "sfx");
    EXPECT_EQ(readSymbol->anchor.dy, -40);
    EXPECT_TRUE(readSymbol->message.flags & MidiMessage::kSysEx);
    // The count is checked before memcmp reads four bytes.
    ASSERT_EQ(readSymbol->message.DataCount(), 4);
    ASSERT_NE(readSymbol->message.data, nullptr);
    EXPECT_EQ(std::memcmp(readSymbol->message.data, sysex, 4), 0);

    auto* noteBack = static_cast<TimedObject*>(StaffMeasureAt(loaded, 1, 2)->FirstInVoice(0));
    ASSERT_NE(noteBack, nullptr);
    ASSERT_NE(noteBack->attached, nullptr);
    // As with a voice, the list starts with a head, and the attached object is the one after it.
    ScoreObject* plain = noteBack->attached->next;
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->typeId, ObjectType::PlainTextBearing);
    const auto* readPlain = static_cast<TextBearingObject*>(plain);
    EXPECT_STREQ(readPlain->text, "dolce");
    ASSERT_TRUE(readPlain->flags & TextBearingObject::kWinFont);
    // The font is compared by its own fields and not by slot number, so the test does not depend
    // on the slot it has after loading. FontChoice is called on a non-const object, hence the
    // cast.
    const win::LOGFONTA* readFont =
        const_cast<TextBearingObject*>(readPlain)->FontChoice(loaded);
    ASSERT_NE(readFont, nullptr);
    EXPECT_EQ(readFont->lfHeight, -40);
    EXPECT_EQ(readFont->lfWeight, 800);
    EXPECT_EQ(readFont->lfItalic, 1);

    ScoreObject* pageObject = loaded->firstPage.FirstAttached();
    ASSERT_NE(pageObject, nullptr);
    ASSERT_EQ(pageObject->typeId, ObjectType::PlainTextBearing);
    EXPECT_EQ(static_cast<TextBearingObject*>(pageObject)->glyph, 'x');
    EXPECT_EQ(static_cast<TextBearingObject*>(pageObject)->anchor.dx, 300);

    // The first save is the reference: whatever the loader dropped or changed would make the
    // second one differ.
    EXPECT_EQ(Written(back), first);
    CloseViewWindow(back);
}

// Text blocks on a page, in a measure and on a note, and staff labels in
// a QuickFont and a WinFont with their layout: saved, loaded and saved
// again byte for byte.
TEST_F(WholeScoreFile, TextBlocksAndLabelsSurviveASaveAndALoad)
{
    ScoreView* made = NewScoreWith(2, 2);
    ASSERT_NE(made, nullptr);
    ScoreDocument* document = made->document;
    TextObject* page = TextObject::Construct(document);
    ASSERT_NE(page, nullptr);
    // The escape \1 is a single byte, since the letter after it is no octal digit. That control
    // byte and the carriage return with its line feed must come back as they are.
    ASSERT_GT(page->SetText(document, "for violin\1and piano\r\n2026"), 0);
    page->anchor = AnchoredPosition{40, 12, 30, -20};
    page->imageWidth = 4000;
    page->imageHeight = 700;
    page->justification = TextJustify::Centre;
    page->tracking = 1;
    document->firstPage.Attach(page);
    TextObject* measure = TextObject::Construct(document);
    ASSERT_NE(measure, nullptr);
    ASSERT_GT(measure->SetText(document, "dolce e cantabile"), 0);
    win::LOGFONTA font{};
    std::strncpy(font.lfFaceName, "Times New Roman", win::LF_FACESIZE - 1);
    font.lfHeight = -300;
    font.lfWeight = 800;
    font.lfItalic = 1;
    // One font in the document serves two objects below, the measure's text and the second staff's
    // label.
    const int slot = AddDocumentFont(document, &font, 0, 0);
    ASSERT_GE(slot, 0);
    measure->flags |= TextBearingObject::kWinFont;
    measure->fontSlot = static_cast<std::uint8_t>(slot);
    measure->leadingMode = 1;
    measure->leadingPercent = 40;
    InsertChainAfter(LastInChain(StaffMeasureAt(document, 1, 1)->AttachedList()), measure);
    TextObject* fingering = TextObject::Construct(document);
    ASSERT_NE(fingering, nullptr);
    ASSERT_GT(fingering->SetText(document, "3"), 0);
    // Clearing the flag makes the slot number mean a QuickFont, here the fingering font, instead
    // of a font of the document.
    fingering->flags = static_cast<std::uint16_t>(fingering->flags & ~TextBearingObject::kWinFont);
    fingering->fontSlot = kFingeringQuickFont;
    fingering->SetEnclosure(kCircledFigure);
    auto* note = static_cast<TimedObject*>(StaffMeasureAt(document, 1, 2)->FirstInVoice(0));
    ASSERT_NE(note, nullptr);
    // The fingering needs a list belonging to this note, so a missing or placeholder list is
    // replaced first.
    if (!note->attached || note->attached == kPlaceholderList)
        note->attached = NewObjectList(document, note);
    InsertChainAfter(LastInChain(note->attached), fingering);

    // Labels are members of their staff, so unlike the text blocks they are changed in place and
    // neither created nor attached.
    StaffLabelObject& violin = document->StaffAt(1)->nameLabel;
    // In memory the text holds one backslash between the two names, and the check after loading
    // expects the same single one.
    ASSERT_GT(violin.SetText(document, "Violin I\\Vln. I"), 0);
    violin.justification = TextJustify::Right;
    violin.imageWidth = 900;
    violin.imageHeight = 300;
    // Negative offsets show that the label's position is read back with its sign.
    violin.anchor = AnchoredPosition{0, 0, -1200, -400};
    StaffLabelObject& piano = document->StaffAt(2)->nameLabel;
    ASSERT_GT(piano.SetText(document, "Piano"), 0);
    // The second label takes the other path, a font of the document, while the first is left
    // without the flag being set here.
    piano.flags |= TextBearingObject::kWinFont;
    piano.fontSlot = static_cast<std::uint8_t>(slot);
    piano.tracking = 4;

    const std::string path = Path("Texts.vl");
    ASSERT_TRUE(SaveAt(made, path));
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(VerifyScoreFile(first.data(), first.size(), 2, 2), 0);
    int error = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Texts copy", &error);
    ASSERT_NE(back, nullptr) << error;
    ScoreDocument* loaded = back->document;
    ScoreObject* pageBack = loaded->firstPage.FirstAttached();
    ASSERT_NE(pageBack, nullptr);
    ASSERT_EQ(pageBack->typeId, ObjectType::Text);
    const auto* block = static_cast<TextObject*>(pageBack);
    EXPECT_STREQ(block->text, "for violin\1and piano\r\n2026");
    EXPECT_EQ(block->justification, TextJustify::Centre);
    EXPECT_EQ(block->imageWidth, 4000);
    ScoreObject* measureBack = StaffMeasureAt(loaded, 1, 1)->FirstAttached();
    ASSERT_NE(measureBack, nullptr);
    ASSERT_EQ(measureBack->typeId, ObjectType::Text);
    EXPECT_EQ(static_cast<TextObject*>(measureBack)->leadingPercent, 40);
    auto* noteBack = static_cast<TimedObject*>(StaffMeasureAt(loaded, 1, 2)->FirstInVoice(0));
    ASSERT_NE(noteBack, nullptr);
    ASSERT_NE(noteBack->attached, nullptr);
    // Both the list head and an object behind it must exist before the type is looked at.
    ASSERT_NE(noteBack->attached->next, nullptr);
    ASSERT_EQ(noteBack->attached->next->typeId, ObjectType::Text);
    // The circle is asked for through the object itself, so this covers whatever SetEnclosure
    // stored.
    EXPECT_TRUE(static_cast<TextObject*>(noteBack->attached->next)->IsCircledFigure());
    EXPECT_STREQ(loaded->StaffAt(1)->nameLabel.text, "Violin I\\Vln. I");
    EXPECT_EQ(loaded->StaffAt(1)->nameLabel.justification, TextJustify::Right);
    EXPECT_EQ(loaded->StaffAt(1)->nameLabel.anchor.dx, -1200);
    EXPECT_EQ(loaded->StaffAt(2)->nameLabel.tracking, 4);
    EXPECT_EQ(Written(back), first);
    CloseViewWindow(back);
}

// Cuts the same good file at three section tags and compares two readers: the loader and the
// verifier each report a number of their own for the place where they stop. A missing tag and a
// wrong tag have different load errors.
TEST_F(WholeScoreFile, ACutFileStopsWithTheNumberOfItsSection)
{
    ScoreView* made = NewScoreWith(2, 3);
    ASSERT_NE(made, nullptr);
    const std::vector<std::uint8_t> good = Written(made);
    struct Case
    {
        const char* tag;
        int loadError;
        int wrongTagError;
        int verifyError;
    };
    // For STIK, a file ending there gives 2602 on loading and 3667 on verifying, while a changed
    // tag gives 2605 on loading.
    const Case cases[] = {
        {"STIK", 2602, 2605, 3667},
        {"MUSE", 2646, 2648, 3695},
        {"PAGE", 2684, 2686, 3776},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        const std::size_t at = TagAt(good, c.tag);
        // Without this check npos would be used as a length in the cuts below.
        ASSERT_NE(at, std::string::npos);
        // The first cut ends right before the tag, the second after two of its four letters. Half
        // a tag must count as a missing one, not as a wrong one.
        for (std::size_t keep : {at, at + 2})
        {
            const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
            int error = 0;
            EXPECT_EQ(LoadScoreBytes(cut.data(), cut.size(), nullptr, &error), nullptr);
            EXPECT_EQ(error, c.loadError);
            EXPECT_EQ(VerifyScoreFile(cut.data(), cut.size(), 2, 3), c.verifyError);
        }
        std::vector<std::uint8_t> wrong = good;
        // Only the first letter changes and the length stays the same, so the loader finds four
        // bytes but not the right ones.
        wrong[at] = 'X';
        int error = 0;
        EXPECT_EQ(LoadScoreBytes(wrong.data(), wrong.size(), nullptr, &error), nullptr);
        EXPECT_EQ(error, c.wrongTagError);
    }
    // The front: the header and the face table.
    int error = 0;
    // A hundred bytes end inside the header, before any section tag can be reached.
    EXPECT_EQ(LoadScoreBytes(good.data(), 100, nullptr, &error), nullptr);
    EXPECT_EQ(error, ScoreLoadError::Header);
    EXPECT_EQ(VerifyScoreFile(good.data(), 100, 2, 3), 3609);
    // The file is complete and has 3 measures; only the count passed in, 4, is wrong.
    EXPECT_EQ(VerifyScoreFile(good.data(), good.size(), 2, 4), ScoreVerifyError::MeasureCount)
        << "the document's counts, not the file's";
}

// A file that ends inside a staff label cannot reach the column section:
// loading reports its missing tag, the walk the label's own step.
TEST_F(WholeScoreFile, AFileCutInsideALabelStopsAtTheColumnSectionsTag)
{
    ScoreView* made = NewScoreWith(2, 2);
    ASSERT_NE(made, nullptr);
    Staff* staff = made->document->StaffAt(1);
    // A distinctive name makes the label easy to find among the bytes.
    ASSERT_GT(staff->nameLabel.SetText(made->document, "Violoncello"), 0);
    const std::vector<std::uint8_t> good = Written(made);
    const std::size_t stik = TagAt(good, "STIK");
    ASSERT_NE(stik, std::string::npos);
    const std::string_view name = "Violoncello";
    // The search ends at the STIK tag, so a match can only come from the part in front of it. If
    // there is none, the result is that end position, which the next check refuses.
    const auto label = std::search(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(stik),
                                   name.begin(), name.end());
    ASSERT_NE(label, good.begin() + static_cast<std::ptrdiff_t>(stik));
    struct Case
    {
        const char* name;
        std::size_t keep;
        int verifyError;
    };
    const std::size_t text = static_cast<std::size_t>(label - good.begin());
    // The cuts are measured from the first letter of the name. Text + 4 keeps \"Viol\", text - 10
    // ends before the text begins, and text + 11 + 1 keeps all eleven letters and one byte of what
    // follows. Each stops the verifier at a different step.
    const Case cases[] = {
        {"inside the text", text + 4, 3661},
        {"inside the fields", text - 10, 3659},
        {"inside the next length", text + 11 + 1, 3655},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> cut(good.begin(),
                                            good.begin() + static_cast<std::ptrdiff_t>(c.keep));
        int error = 0;
        EXPECT_EQ(LoadScoreBytes(cut.data(), cut.size(), nullptr, &error), nullptr);
        // The same number for all three cuts, and the same as for a file ending at the STIK tag:
        // the loader does not tell them apart.
        EXPECT_EQ(error, 2602);
        EXPECT_EQ(VerifyScoreFile(cut.data(), cut.size(), 2, 2), c.verifyError);
    }
}

// The table of used lyric lines is global and outlives a load. The score here has no lyrics, so
// every offset must come back as 0 although the file holds other values, and an entry left in the
// table must not change that.
TEST_F(WholeScoreFile, LyricLinesOfAnEarlierLoadDoNotCarryOver)
{
    ScoreView* made = NewScoreWith(1, 2, false);
    ASSERT_NE(made, nullptr);
    // The offsets run from 100 to 800, so a line wrongly kept shows which one it was: index 3
    // would read 400.
    for (int i = 0; i < 8; ++i)
        made->document->settings.lyricOffsets[i] = static_cast<std::int16_t>(100 * (i + 1));
    const std::vector<std::uint8_t> bytes = Written(made);
    // As a previous load with lyrics leaves it.
    gLyricLineUsed[3] = 2;
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
    ASSERT_NE(back, nullptr) << error;
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->document->settings.lyricOffsets[i], 0);
    }
    // The load itself has to clear the entry, or it would pass on to the next score.
    EXPECT_EQ(gLyricLineUsed[3], 0u);
    CloseViewWindow(back);
}

// The shift is a byte read straight from the file, and shifting by 200 is undefined for any
// ordinary integer. The score must still load, with the default length for that measure.
TEST_F(WholeScoreFile, ADamagedTimeSignatureLoadsWithTheDefaultLength)
{
    ScoreView* made = NewScoreWith(1, 2, false);
    ASSERT_NE(made, nullptr);
    // Any byte may stand where the shift belongs.
    StaffMeasureAt(made->document, 1, 2)->beatShift = 200;
    const std::vector<std::uint8_t> bytes = Written(made);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
    ASSERT_NE(back, nullptr) << error;
    // The damaged cell was in measure 2, so that is the column to ask.
    EXPECT_EQ(ColumnAt(back->document, 2)->TimeSignatureLength(), MeasureColumn::kDefaultLength);
    CloseViewWindow(back);
}

// A beam from a measure's last chord into the next measure leaves from the
// chord's first note, found by the ticks the chord's notes are stored at:
// also where a note of no length before the chord brings the two to one
// tick once the measure is timed.
TEST_F(WholeScoreFile, ABeamIntoTheNextMeasureLeavesFromItsChordsFirstNote)
{
    constexpr std::uint8_t kNoLength = 16;
    for (const bool noLengthBefore : {false, true})
    {
        SCOPED_TRACE(noLengthBefore ? "a note of no length before the chord" : "plain notes");
        ScoreView* made = NewScoreWith(1, 3, false);
        ASSERT_NE(made, nullptr);
        ScoreDocument* document = made->document;
        StaffMeasure* from = StaffMeasureAt(document, 1, 2);
        StaffMeasure* into = StaffMeasureAt(document, 1, 3);
        // A quarter is 1024 ticks, so the first note ends at 1024.
        ASSERT_NE(AppendNote(document, from, 0, {0, kQuarter}), nullptr);
        // Stored at 1024 and lasting no time. Timed by durations, the chord would then start at
        // 1024 too, instead of its stored 2048, and a search by the new tick would meet this note
        // first.
        if (noLengthBefore)
            ASSERT_NE(AppendNote(document, from, 0, {1024, kNoLength}), nullptr);
        // Two notes at the same tick form the chord. This one is appended first, and it is the one
        // the beam must leave from.
        NoteObject* chord = AppendNote(document, from, 0, {2048, kQuarter});
        NoteObject* top = AppendNote(document, from, 0, {2048, kQuarter, false, false, 4});
        NoteObject* next = AppendNote(document, into, 0, {0, kEighth});
        ASSERT_TRUE(chord && top && next);
        // The mark for a beam into the next measure sits on the chord's last note, while the links
        // below join its first note. The loader has to get from one to the other.
        top->beamToNextMeasure = 1;
        next->beamFromPreviousMeasure = 1;
        chord->nextInBeam = next;
        next->previousInBeam = chord;
        // The links are set by hand on both sides, so the score is consistent before it is
        // written.
        const std::vector<std::uint8_t> bytes = Written(made);

        int error = 0;
        ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
        ASSERT_NE(back, nullptr) << error;
        std::vector<TimedObject*> tail;
        for (ScoreObject* o = StaffMeasureAt(back->document, 1, 2)->FirstInVoice(0); o; o = o->next)
            tail.push_back(static_cast<TimedObject*>(o));
        ScoreObject* head = StaffMeasureAt(back->document, 1, 3)->FirstInVoice(0);
        // The first quarter and two chord notes make three; the note of no length makes four.
        ASSERT_EQ(tail.size(), noLengthBefore ? 4u : 3u);
        ASSERT_NE(head, nullptr);
        // The last but one is the chord's first note: index 1 of three, or index 2 of four.
        TimedObject* leaving = tail[tail.size() - 2];
        EXPECT_EQ(leaving->nextInBeam, head);
        EXPECT_EQ(static_cast<TimedObject*>(head)->previousInBeam, leaving);
        // Covers the notes before the chord. With the note of no length, index 1 is the one that
        // would wrongly get the beam.
        for (std::size_t i = 0; i + 2 < tail.size(); ++i)
            EXPECT_EQ(tail[i]->nextInBeam, nullptr) << i;
        CloseViewWindow(back);
        // Both views are closed in each pass, so the second case starts without the scores of the
        // first.
        CloseViewWindow(made);
    }
}

// A score is laid out as it is read: every system of every page has its
// measures placed left to right, none left at the origin.
TEST_F(WholeScoreFile, ALoadedScoreIsLaidOutOnEveryPage)
{
    ScoreView* made = NewScoreWith(2, 3);
    ASSERT_NE(made, nullptr);
    const std::vector<std::uint8_t> bytes = Written(made);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "laid out", &error);
    ASSERT_NE(back, nullptr) << error;
    int systems = 0;
    // Pages and their systems are two nested chains. The count goes up with each system, not with
    // each page.
    for (ScoreObject* p = &back->document->firstPage; p; p = p->next)
        for (ScoreObject* o = static_cast<ScorePage*>(p)->firstSystem; o; o = o->next, ++systems)
        {
            auto* system = static_cast<ScoreSystem*>(o);
            // Starts over for each system. With -1 the first measure may begin at 0, but a second
            // one left at 0 fails, because each start must lie beyond the one before.
            int previous = -1;
            for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
            {
                SCOPED_TRACE(m);
                const MeasureXRecord* record = MeasureXRecordOfMeasure(back, system, m);
                ASSERT_NE(record, nullptr);
                // The content must begin to the right of the measure's own start, so a record left
                // at zero fails here.
                EXPECT_GT(record->contentX, record->startX);
                EXPECT_GT(record->startX, previous);
                previous = record->startX;
            }
        }
    // Without this the loops could run over nothing and the test would pass with no measure
    // checked.
    EXPECT_GT(systems, 0);
    CloseViewWindow(back);
}

// Eight staves of 60 measures with four notes each make 1920 notes, enough to show whether the
// first block is really sized for the file. A second block in the pool would mean that the
// estimate was too small.
TEST_F(WholeScoreFile, ALoadedScoreIsBuiltAndReadInTheBlockItsFileSizes)
{
    ScoreView* made = NewScoreWith(8, 60);
    ASSERT_NE(made, nullptr);
    const std::vector<std::uint8_t> bytes = Written(made);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "one block", &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->document->measureCount, 60);
    EXPECT_EQ(BlockCount(*back->document->pool), 1)
        << "the staves, their measures and every note read fit the first block";
    // The measures read are the measures written (the pages are laid out
    // again on loading).
    const std::vector<std::uint8_t> again = Written(back);
    // Cuts out the bytes from MUSE up to PAGE, looking for the second tag only after the first. If
    // either is missing the result is empty.
    const auto section = [](const std::vector<std::uint8_t>& file)
    {
        const std::size_t from = TagAt(file, "MUSE");
        const std::size_t to = from == std::string::npos ? from : TagAt(file, "PAGE", from);
        return to == std::string::npos
                   ? std::vector<std::uint8_t>{}
                   : std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(from),
                                               file.begin() + static_cast<std::ptrdiff_t>(to));
    };
    // Two empty sections would compare as equal, so the first must be shown to hold something.
    ASSERT_FALSE(section(bytes).empty());
    EXPECT_EQ(section(again), section(bytes));
    CloseViewWindow(back);
}

TEST(DocumentFirstBlock, SizedFromTheCountsAndKeptWithinTheFile)
{
    // The third argument of FirstDocumentBlockBytes is the size of the file, with 0 for a score
    // that has none.
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // A new score: the whole frame its counts make.
    EXPECT_GE(FirstDocumentBlockBytes(8, 1000, 0), MeasureFramePoolBytes(8, 1000));
    // More measures and more staves must each ask for more room, taken one at a time.
    EXPECT_GT(MeasureFramePoolBytes(8, 1000), MeasureFramePoolBytes(8, 100));
    EXPECT_GT(MeasureFramePoolBytes(16, 100), MeasureFramePoolBytes(8, 100));
    // A file: room for its records, but counts it cannot hold take no more
    // than its size allows.
    EXPECT_GE(FirstDocumentBlockBytes(2, 10, kMiB), 4 * kMiB);
    // The counts claim 960,000 staff measures, but a file of 4096 bytes cannot hold them, so the
    // block stays under one megabyte.
    EXPECT_LT(FirstDocumentBlockBytes(32, 30000, 4096), kMiB);
    // With the largest possible size the file sets no limit of its own, and the block must still
    // stay within one gigabyte.
    EXPECT_LE(FirstDocumentBlockBytes(32, 65535, SIZE_MAX), std::size_t{1} << 30);
}

// Changes only the measure count in an otherwise good file. The loader must refuse it, and must do
// so before it asks the heap for memory in proportion to the false count.
TEST_F(WholeScoreFile, ALyingMeasureCountIsRefusedBeforeALargeBlock)
{
    ScoreView* made = NewScoreWith(2, 4);
    ASSERT_NE(made, nullptr);
    std::vector<std::uint8_t> bytes = Written(made);
    const std::size_t header = kScoreFileMagicSize + 2;
    // Both bytes changed below must lie inside the file.
    ASSERT_GT(bytes.size(), header + 194);
    // The low byte comes first, so 0xFF and 0x7F together read as 0x7FFF, which is 32,767.
    bytes[header + 193] = 0xFF;
    bytes[header + 194] = 0x7F;
    int error = 0;
    ScoreView* back = nullptr;
    {
        // Recording covers the load alone: the score was built before it, and the usual allocator
        // is back at the end of this scope, before the checks.
        const RecordedHeap heap;
        back = LoadScoreBytes(bytes.data(), bytes.size(), "lying", &error);
    }
    EXPECT_EQ(back, nullptr);
    EXPECT_NE(error, 0);
    // Looks at the largest single request, not at the total, so many small blocks would not fail
    // it.
    EXPECT_LT(gLargestBlockAsked, std::size_t{1} << 20)
        << "32,767 measures of a file of " << bytes.size() << " bytes";
    // Reached with a view only if the load wrongly succeeded; EXPECT lets the test go on, so the
    // view is closed here.
    if (back)
        CloseViewWindow(back);
}

} // namespace score_file_whole_test
