// Lyrics: where a syllable stands, how it shows, which note takes the next
// one, the entry run with its editor (Tab, Space, Enter, Escape, paste),
// re-editing, Reset, the Ctrl-drag of a whole line and the score file.
#include "tests/shell/DialogScript.h"
#include "tests/render/SystemPlacementFixture.h"
#include "tests/view/OpenViewList.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ScoreFile.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/TextBearingObject.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricEntry.h"
#include "notes/LyricLines.h"
#include "notes/LyricObject.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/RestObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "resources/resource.h"
#include "shell/CharacterSets.h"
#include "text/FontDialogs.h"
#include "text/InPlaceEdit.h"
#include "view/PaletteDefinitions.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/input.h"
#include "win/window.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lyrics_test
{

namespace
{
using dialog_script::Press;
using dialog_script::Step;

Step Look(Step look)
{
    return look;
}
Step Type(int id, const char* text)
{
    return dialog_script::TypeInto(id, text);
}
std::size_t StepsLeft()
{
    return dialog_script::gSteps.size() - dialog_script::gNextStep;
}
void ForgetSteps()
{
    dialog_script::gSteps.clear();
    dialog_script::gNextStep = 0;
}

constexpr int kLyricEditId = IDC_IN_PLACE_EDIT_EDIT1228;
constexpr int kLyricUsEnglish = 0x0409;
constexpr int kLyricGreek = 0x0408;
constexpr int kLyricGreekCharset = 161;
constexpr int kQuarter = 1024;

win::LOGFONTA LyricSerif()
{
    win::LOGFONTA font{};
    std::strncpy(font.lfFaceName, "Liberation Serif", win::LF_FACESIZE - 1);
    font.lfHeight = -256;
    font.lfWeight = 400;
    return font;
}

void PutTextOnClipboard(const std::string& text)
{
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::EmptyClipboard();
    win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(win::GlobalLock(memory), text.c_str(), text.size() + 1);
    win::GlobalUnlock(memory);
    win::SetClipboardData(win::CF_TEXT, memory);
    win::CloseClipboard();
}

// A step that sends the edit a paste, as Ctrl+V does.
Step PasteStep()
{
    return Look([](win::HWND dialog) {
        win::SendMessage(win::GetDlgItem(dialog, kLyricEditId), win::WM_PASTE, 0, 0);
    });
}

// Characters typed where the caret is, without selecting first.
Step TypeMore(const std::string& text)
{
    return Look([text](win::HWND dialog) {
        dialog_script::DeliverKeys(dialog);
        for (char c : text)
            win::test::TypeChar(c);
        dialog_script::DeliverKeys(dialog);
    });
}

Step CtrlSpace()
{
    return Look([](win::HWND dialog) {
        win::test::KeyDown(win::VK_CONTROL);
        dialog_script::DeliverKeys(dialog);
        win::test::KeyPress(win::VK_SPACE);
        dialog_script::DeliverKeys(dialog);
        win::test::KeyUp(win::VK_CONTROL);
        dialog_script::DeliverKeys(dialog);
    });
}

std::vector<LyricObject*> LyricsOn(ScoreObject* note)
{
    std::vector<LyricObject*> found;
    for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
        if (o->typeId == ObjectType::Lyric)
            found.push_back(static_cast<LyricObject*>(o));
    return found;
}

class LyricTest : public SystemPlacementFixture
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(InstallMusicFonts(), 0);
        ASSERT_EQ(InitFonts(), 1);
        ASSERT_NE(MakeScore(2, 4, 3, 8), nullptr);
        ASSERT_EQ(SetupDocumentMusicFont(view), 1);
        for (int slot : {0, 3, 4})
        {
            const win::LOGFONTA font = LyricSerif();
            ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, slot, &font), 1);
        }
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(FillFontChoice(document, kQuickFontTable, ScoreDocument::kTextFontSlots[i], 0,
                                     &document->textFonts[i]),
                      1);
        document->staffScale = 1804.8;
        view->zoom = 4;
        for (int i = 0; i < kLyricLines; ++i)
            document->settings.lyricOffsets[i] = static_cast<std::int16_t>(600 + 400 * i);
        SetViewLocation(view, 1, 1);
        view->currentLyricLine = 0;
        SetInputCharset(0, kLyricUsEnglish);
    }
    void TearDown() override
    {
        gEditedTextObject = nullptr;
        EndLyricPaste();
        gInPlacePreviousLayout = 0;
        SetInputCharset(0, kLyricUsEnglish);
        ForgetSteps();
        win::test::ResetWindowing();
        SystemPlacementFixture::TearDown();
    }

    // A chord of notes at the positions (the last one the lowest) in the
    // voice of the staff's measure; its first note.
    NoteObject* Chord(int staff, int measure, int tick, std::vector<int> positions, int voice = 0)
    {
        StaffMeasure* cell = document->StaffAt(staff)->MeasureAt(measure);
        NoteObject* first = nullptr;
        for (int position : positions)
        {
            auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
            if (!note || !cell)
                return nullptr;
            note->tick = static_cast<std::uint16_t>(tick);
            note->durationCode = TimedObject::kQuarterCode;
            note->staffPosition = static_cast<std::int8_t>(position);
            InsertChainAfter(LastInChain(cell->VoiceList(voice)), note);
            if (!first)
                first = note;
        }
        return first;
    }
    RestObject* Rest(int staff, int measure, int tick, int voice = 0)
    {
        StaffMeasure* cell = document->StaffAt(staff)->MeasureAt(measure);
        auto* rest = static_cast<RestObject*>(document->CreateObject(ObjectType::Rest));
        if (!rest || !cell)
            return nullptr;
        rest->tick = static_cast<std::uint16_t>(tick);
        rest->durationCode = TimedObject::kQuarterCode;
        InsertChainAfter(LastInChain(cell->VoiceList(voice)), rest);
        return rest;
    }
    // A syllable as entry makes it, attached to the note.
    LyricObject* Syllable(ScoreObject* note, const char* text, int line)
    {
        auto* lyric = static_cast<LyricObject*>(document->CreateObject(ObjectType::Lyric));
        if (!lyric)
            return nullptr;
        lyric->anchor.dx = static_cast<std::int16_t>(NoteHeadHalfWidth(document));
        lyric->SetLine(line);
        if (lyric->SetText(document, text) < 0 || !InsertUniqueMark(note, document, lyric))
            return nullptr;
        return lyric;
    }
    // Runs the Lyric tool's click on the note with the editor's steps; the
    // steps left over when the run ended.
    std::size_t Enter(ScoreObject* note, std::vector<Step> steps)
    {
        win::POINT at{};
        static_cast<TimedObject*>(note)->AnchorPoint(view, &at);
        view->insertionPoint = at;
        dialog_script::RunWhenTheDialogOpens(std::move(steps));
        LyricObject prototype;
        EXPECT_EQ(prototype.Insert(view, reinterpret_cast<ObjectValue>(note), 0, 0), nullptr);
        const std::size_t left = StepsLeft();
        ForgetSteps();
        win::test::ResetWindowing();
        SetViewLocation(view, 1, 1);
        return left;
    }
    // The text of the syllable on the current line of each chord from the
    // note on (an empty string for none), up to count chords.
    std::vector<std::string> Verse(ScoreObject* first, int count)
    {
        std::vector<std::string> texts;
        for (ScoreObject* chord = first; IsNoteOrRest(chord) && count-- > 0; chord = NextAfterChord(chord))
        {
            std::string text;
            for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
                for (LyricObject* lyric : LyricsOn(n))
                    if (lyric->Line() == view->currentLyricLine)
                        text = lyric->text ? lyric->text : "";
            texts.push_back(text);
        }
        return texts;
    }
    int LineY(int staff)
    {
        return StaffLineY(view->location.system, 0, 0, staff);
    }
};

// The extension marks: with auto-formatted lyrics a run of marks and
// blanks at the end shows as one mark; without it the text shows as typed.
TEST_F(LyricTest, DisplayTextShowsOneExtensionMarkWhenAutoFormatted)
{
    NoteObject* note = Chord(1, 1, 0, {0});
    ASSERT_NE(note, nullptr);
    const struct
    {
        const char* text;
        const char* formatted;
    } cases[] = {
        {"love--", "love-"}, {"sea_ _", "sea_"}, {"-", "-"},         {"lone -", "lone-"},
        {"_", "_"},          {"word  ", "word"}, {"a-b", "a-b"},     {"la_-", "la_-"},
        {"x - - ", "x-"},    {"", ""},           {"\xe9t\xe9-", "\xe9t\xe9-"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        LyricObject* lyric = Syllable(note, c.text[0] ? c.text : "x", 0);
        ASSERT_NE(lyric, nullptr);
        lyric->SetText(document, c.text);
        document->settings.engravingFlags |= 0x80;
        EXPECT_STREQ(lyric->DisplayText(view), c.formatted);
        document->settings.engravingFlags &= static_cast<std::uint8_t>(~0x80);
        EXPECT_STREQ(lyric->DisplayText(view), c.text);
    }
}

// A syllable stands at the note's x + dx and at the staff's bottom line +
// the line's offset + dy, scaled by the staff's size; a point taken back
// gives an anchor that draws there again. A line nibble above 7 reads as
// line 7.
TEST_F(LyricTest, AnchorAndPointFollowTheStaffSize)
{
    NoteObject* note = Chord(1, 1, 0, {0});
    ASSERT_NE(note, nullptr);
    LyricObject* lyric = Syllable(note, "la", 1);
    ASSERT_NE(lyric, nullptr);
    lyric->anchor.dx = 40;
    lyric->anchor.dy = 100;
    win::POINT notePoint{};
    ASSERT_EQ(NotePosition(note, view, &notePoint), 1);
    for (int percent : {0, 50, 120})
    {
        SCOPED_TRACE(percent);
        document->StaffAt(1)->sizePercent = static_cast<std::uint8_t>(percent);
        SetViewLocation(view, 1, 1);
        const int scaled = percent ? (1000 + 100) * percent / 100 : 1100;
        win::POINT point{};
        ASSERT_EQ(lyric->AnchorToPoint(view, &point, &lyric->anchor), 1);
        EXPECT_EQ(point.x, notePoint.x + 40);
        EXPECT_EQ(point.y, LineY(1) + scaled);

        AnchoredPosition back{};
        lyric->PointToAnchor(view, &point, &back);
        EXPECT_EQ(back.dx, 40);
        if (percent == 0)
        {
            EXPECT_EQ(back.dy, 100);
        }
        win::POINT again{};
        ASSERT_EQ(lyric->AnchorToPoint(view, &again, &back), 1);
        EXPECT_EQ(again.y, point.y) << "a dropped syllable stays where it was dropped";

        for (int down : {-333, -1, 1, 7, 250})
        {
            SCOPED_TRACE(down);
            const win::POINT dropped{point.x + 5, point.y + down};
            lyric->PointToAnchor(view, &dropped, &back);
            ASSERT_EQ(lyric->AnchorToPoint(view, &again, &back), 1);
            EXPECT_EQ(again.x, dropped.x);
            EXPECT_LE(std::abs(again.y - dropped.y), 1);
        }
    }
    document->StaffAt(1)->sizePercent = 0;
    SetViewLocation(view, 1, 1);

    document->settings.lyricOffsets[7] = 1500;
    for (int nibble : {7, 8, 12, 15})
    {
        SCOPED_TRACE(nibble);
        lyric->flags = static_cast<std::uint16_t>((lyric->flags & ~kLyricLineBits) | (nibble << 8));
        EXPECT_EQ(lyric->Line(), 7);
        win::POINT point{};
        ASSERT_EQ(lyric->AnchorToPoint(view, &point, &lyric->anchor), 1);
        EXPECT_EQ(point.y, LineY(1) + 1500 + 100);
    }
}

// The note that takes the next syllable: the lowest of the chord that is
// no rest and ends no tie; nothing on a rest, on a chord whose notes all
// end ties, or on a chord that has a syllable on the line in any voice.
TEST_F(LyricTest, TheTargetIsTheLowestFreeNoteOfAChord)
{
    NoteObject* plain = Chord(1, 1, 0, {-4, -2, 0});
    RestObject* rest = Rest(1, 1, kQuarter);
    NoteObject* allTied = Chord(1, 1, 2 * kQuarter, {-2, 0});
    NoteObject* lowestTied = Chord(1, 1, 3 * kQuarter, {-4, 0});
    NoteObject* taken = Chord(1, 2, 0, {-2, 0});
    NoteObject* otherVoice = Chord(1, 2, 0, {2}, 1);
    NoteObject* otherLine = Chord(1, 2, kQuarter, {1});
    ASSERT_TRUE(plain && rest && allTied && lowestTied && taken && otherVoice && otherLine);
    for (ScoreObject* n = allTied; n; n = NextChordNote(n))
        static_cast<TimedObject*>(n)->tieEnds = 1;
    static_cast<TimedObject*>(LastChordNote(lowestTied))->tieEnds = 1;
    ASSERT_NE(Syllable(otherVoice, "ah", 0), nullptr);
    ASSERT_NE(Syllable(otherLine, "oh", 3), nullptr);

    StaffMeasure* one = document->StaffAt(1)->MeasureAt(1);
    StaffMeasure* two = document->StaffAt(1)->MeasureAt(2);
    const struct
    {
        const char* name;
        ScoreObject* object;
        StaffMeasure* cell;
        ScoreObject* wanted;
    } cases[] = {
        {"a chord: its lowest note", plain, one, LastChordNote(plain)},
        {"from an upper note of it", NextChordNote(plain), one, LastChordNote(plain)},
        {"a rest", rest, one, nullptr},
        {"every note ends a tie", allTied, one, nullptr},
        {"the lowest ends a tie", lowestTied, one, lowestTied},
        {"a syllable in another voice", taken, two, nullptr},
        {"a syllable on another line", otherLine, two, otherLine},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LyricTargetFrom(c.object, view, c.cell), c.wanted);
    }
    EXPECT_NE(FindLyricAt(two, view, 0), nullptr);
    view->currentLyricLine = 3;
    EXPECT_EQ(FindLyricAt(two, view, 0), nullptr);
    EXPECT_NE(FindLyricAt(two, view, kQuarter), nullptr);
}

// Tab and Space advance to the next chord, Control+Space types a blank,
// and Enter with an ANSI input language ends the run.
TEST_F(LyricTest, TabSpaceAndControlSpaceInTheEditor)
{
    OpenViewList open;
    open.Open(view);
    NoteObject* first = Chord(1, 1, 0, {0});
    for (int i = 1; i < 4; ++i)
        ASSERT_NE(Chord(1, 1, i * kQuarter, {-i}), nullptr);
    ASSERT_NE(first, nullptr);
    const std::size_t left =
        Enter(first, {Type(kLyricEditId, "do"), Press(win::VK_TAB), Type(kLyricEditId, "re"),
                      Press(win::VK_SPACE), Type(kLyricEditId, "mi"), CtrlSpace(), TypeMore("fa"),
                      Press(win::VK_RETURN), Look([](win::HWND) { ADD_FAILURE() << "the run went on"; })});
    EXPECT_EQ(left, 1u) << "Enter ended the run";
    EXPECT_EQ(Verse(first, 4), (std::vector<std::string>{"do", "re", "mi fa", ""}));
    ASSERT_EQ(LyricsOn(first).size(), 1u);
    LyricObject* lyric = LyricsOn(first)[0];
    EXPECT_EQ(lyric->anchor.dx, NoteHeadHalfWidth(document));
    EXPECT_EQ(lyric->anchor.dy, 0);
    EXPECT_EQ(lyric->fontSlot, kLyricQuickFontSlot);
    EXPECT_TRUE(lyric->flags & TextBearingObject::kOwnsText);
    EXPECT_EQ(gLyricPasteText, nullptr);
    EXPECT_EQ(gInPlacePreviousLayout, 0u);
}

// Enter keeps the syllable: with an ANSI input language the run ends, with
// another input language it goes on like Tab. Enter on a blank text and
// Escape place nothing; Tab on a blank text skips the chord.
TEST_F(LyricTest, EnterEscapeAndBlankTexts)
{
    OpenViewList open;
    open.Open(view);
    NoteObject* first = Chord(1, 1, 0, {0});
    for (int i = 1; i < 4; ++i)
        ASSERT_NE(Chord(1, 1, i * kQuarter, {-i}), nullptr);
    ASSERT_NE(first, nullptr);
    auto stop = [] { return Look([](win::HWND) {}); };
    const struct
    {
        const char* name;
        int charset;
        int language;
        std::vector<Step> steps;
        std::size_t left;
        std::vector<std::string> verse;
    } cases[] = {
        {"ANSI Enter ends", 0, kLyricUsEnglish, {Type(kLyricEditId, "abc"), Press(win::VK_RETURN), stop()}, 1,
         {"abc", "", "", ""}},
        {"Greek Enter advances", kLyricGreekCharset, kLyricGreek,
         {Type(kLyricEditId, "abc"), Press(win::VK_RETURN), Press(win::VK_ESCAPE), stop()}, 1,
         {"abc", "", "", ""}},
        {"Enter on blanks", 0, kLyricUsEnglish, {Type(kLyricEditId, "   "), Press(win::VK_RETURN), stop()}, 1,
         {"", "", "", ""}},
        {"Escape", 0, kLyricUsEnglish, {Type(kLyricEditId, "abc"), Press(win::VK_ESCAPE), stop()}, 1,
         {"", "", "", ""}},
        {"Tab on a blank skips", 0, kLyricUsEnglish,
         {Press(win::VK_TAB), Type(kLyricEditId, "two"), Press(win::VK_RETURN), stop()}, 1,
         {"", "two", "", ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetInputCharset(static_cast<std::uint8_t>(c.charset), static_cast<std::uint32_t>(c.language));
        EXPECT_EQ(Enter(first, c.steps), c.left);
        EXPECT_EQ(Verse(first, 4), c.verse);
        if (c.charset != 0)
        {
            // The syllable takes a font of the input language's script.
            ASSERT_EQ(LyricsOn(first).size(), 1u);
            EXPECT_EQ(LyricsOn(first)[0]->Charset(document), c.charset);
            EXPECT_EQ(LyricsOn(first)[0]->language, c.language & 0xFFFF);
        }
        for (ScoreObject* chord = first; IsNoteOrRest(chord); chord = NextAfterChord(chord))
            for (LyricObject* lyric : LyricsOn(chord))
            {
                ScoreObject* gone = lyric;
                lyric->Delete(view, &gone, 0);
            }
    }
}

// A score whose lyric lines all stand at 0 (a new score) gets them set
// apart by its first syllable, below the staff and clear of the font, as
// reading the saved score would fit them; lines placed by hand stay.
TEST_F(LyricTest, TheFirstSyllableOfANewScoreStandsBelowTheStaff)
{
    OpenViewList open;
    open.Open(view);
    NoteObject* first = Chord(1, 1, 0, {0});
    ASSERT_NE(first, nullptr);
    const int font = 256;
    const struct
    {
        const char* name;
        std::int16_t firstLine;
        std::int16_t secondLine;
        int expectedFirst;
        int expectedSecond;
    } cases[] = {
        {"a new score", 0, 0, font + 128, 2 * (font + 128)},
        {"lines placed by hand", 700, 1200, 700, 1200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (std::int16_t& offset : document->settings.lyricOffsets)
            offset = 0;
        document->settings.lyricOffsets[0] = c.firstLine;
        document->settings.lyricOffsets[1] = c.secondLine;
        EXPECT_EQ(Enter(first, {Type(kLyricEditId, "la"), Press(win::VK_RETURN)}), 0u);
        ASSERT_EQ(LyricsOn(first).size(), 1u);
        LyricObject* lyric = LyricsOn(first)[0];
        EXPECT_EQ(document->settings.lyricOffsets[0], c.expectedFirst);
        EXPECT_EQ(document->settings.lyricOffsets[1], c.expectedSecond);
        win::POINT at{};
        ASSERT_EQ(lyric->AnchorToPoint(view, &at, &lyric->anchor), 1);
        EXPECT_GE(at.y, LineY(1) + font) << "the syllable's baseline lies a font height below the bottom line";
        // Reading the saved score fits the lines again: nothing moves.
        const std::int16_t before = document->settings.lyricOffsets[0];
        FitLyricLinesToFont(view);
        EXPECT_EQ(document->settings.lyricOffsets[0], before);
        ScoreObject* gone = lyric;
        lyric->Delete(view, &gone, 0);
    }
}

// Pasting "Hel- lo world" into an empty editor lays the three syllables
// over the chord and the next two free ones, then opens an empty editor
// on the chord after them; a chord that already has a syllable is passed.
TEST_F(LyricTest, APasteIsLaidOutOverTheFollowingChords)
{
    OpenViewList open;
    open.Open(view);
    NoteObject* first = Chord(1, 1, 0, {0});
    NoteObject* second = Chord(1, 1, kQuarter, {-1});
    ASSERT_NE(Rest(1, 1, 2 * kQuarter), nullptr);
    NoteObject* fourth = Chord(1, 1, 3 * kQuarter, {-2});
    NoteObject* fifth = Chord(1, 2, 0, {-3});
    NoteObject* sixth = Chord(1, 2, kQuarter, {-4});
    ASSERT_TRUE(first && second && fourth && fifth && sixth);
    ASSERT_NE(Syllable(second, "old", 0), nullptr);
    PutTextOnClipboard("Hel- lo world");
    std::string opened = "not opened";
    const std::size_t left =
        Enter(first, {PasteStep(), Look([&opened](win::HWND dialog) {
                          char text[64] = {};
                          win::GetDlgItemText(dialog, kLyricEditId, text, sizeof text);
                          opened = text;
                      }),
                      Press(win::VK_ESCAPE)});
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(opened, "") << "the chord after the paste gets an empty editor";
    EXPECT_EQ(Verse(first, 4), (std::vector<std::string>{"Hel-", "old", "", "lo"}));
    StaffMeasure* two = document->StaffAt(1)->MeasureAt(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(Verse(two->FirstInVoice(0), 2), (std::vector<std::string>{"world", ""}));
    EXPECT_EQ(gLyricPasteText, nullptr);
}

// The advance looks at most two measures on: past two measures without a
// free chord the run ends, and a long paste is dropped with it.
TEST_F(LyricTest, TheAdvanceStopsAfterTwoMeasuresWithoutAFreeChord)
{
    OpenViewList open;
    open.Open(view);
    NoteObject* first = Chord(1, 1, 0, {0});
    ASSERT_NE(Rest(1, 2, 0), nullptr);
    NoteObject* tied = Chord(1, 3, 0, {0});
    NoteObject* later = Chord(1, 4, 0, {0});
    ASSERT_TRUE(first && tied && later);
    tied->tieEnds = 1;
    std::string many;
    for (int i = 0; i < 4000; ++i)
        many += "la ";
    PutTextOnClipboard(many);
    const std::size_t left = Enter(first, {PasteStep(), Look([](win::HWND) { ADD_FAILURE() << "an editor opened"; })});
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(Verse(first, 1), (std::vector<std::string>{"la"}));
    EXPECT_TRUE(LyricsOn(later).empty()) << "measure 4 is three measures on";
    EXPECT_EQ(gLyricPasteText, nullptr);
    EXPECT_EQ(gLyricPasteCursor, nullptr);

    // With a free chord two measures on, the run goes there.
    tied->tieEnds = 0;
    for (LyricObject* lyric : LyricsOn(first))
    {
        ScoreObject* gone = lyric;
        lyric->Delete(view, &gone, 0);
    }
    EXPECT_EQ(Enter(first, {Type(kLyricEditId, "one"), Press(win::VK_TAB), Type(kLyricEditId, "three"),
                            Press(win::VK_RETURN)}),
              0u);
    EXPECT_EQ(Verse(first, 1), (std::vector<std::string>{"one"}));
    EXPECT_EQ(Verse(tied, 1), (std::vector<std::string>{"three"}));
}

// Clipboard text is untrusted: whatever its size or bytes, the syllables
// fit the buffer, separators are skipped by moving the cursor (the text
// itself stays as it was) and the paste ends when its text is used up.
TEST_F(LyricTest, PastedSyllablesOfAnyInput)
{
    NoteObject* note = Chord(1, 1, 0, {0});
    LyricObject* lyric = Syllable(note, "x", 0);
    ASSERT_NE(lyric, nullptr);
    gEditedTextObject = lyric;
    const std::string huge(3000, 'a');
    std::string blanksThenWord(200000, ' ');
    blanksThenWord += "end";
    std::string manyWords;
    for (int i = 0; i < 20000; ++i)
        manyWords += "ab\t";
    const struct
    {
        const char* name;
        std::string text;
        std::vector<std::string> first;
        std::size_t count;
    } cases[] = {
        {"words", "Hel- lo world", {"Hel-", "lo", "world"}, 3},
        {"only blanks", " \t\r\n ", {}, 0},
        {"high bytes", "\xe9t\xe9 \xff\x80 ", {"\xe9t\xe9", "\xff\x80"}, 2},
        {"no terminating blank", "a b", {"a", "b"}, 2},
        {"a word longer than the buffer", huge, {std::string(1023, 'a'), std::string(1023, 'a'), std::string(954, 'a')}, 3},
        {"blanks before a word", blanksThenWord, {"end"}, 1},
        {"tens of kilobytes", manyWords, {"ab", "ab"}, 20000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        char* copy = static_cast<char*>(std::malloc(c.text.size() + 1));
        ASSERT_NE(copy, nullptr);
        std::memcpy(copy, c.text.c_str(), c.text.size() + 1);
        gLyricPasteText = gLyricPasteCursor = copy;
        std::vector<std::string> got;
        std::size_t count = 0;
        bool untouched = true;
        while (count <= c.count + 1)
        {
            const int n = NextPasteSyllable();
            if (n == 0)
                break;
            ++count;
            ASSERT_LE(std::strlen(gInPlaceEditText), static_cast<std::size_t>(kInPlaceEditLimit));
            EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(gInPlaceEditText));
            if (got.size() < c.first.size())
                got.emplace_back(gInPlaceEditText);
            if (gLyricPasteText)
                untouched = untouched && std::memcmp(gLyricPasteText, c.text.c_str(), c.text.size()) == 0;
        }
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(got, c.first);
        EXPECT_TRUE(untouched) << "the text moved under the cursor";
        EXPECT_EQ(gLyricPasteText, nullptr);
        EXPECT_EQ(gLyricPasteCursor, nullptr);
    }
    // Without a syllable being edited the paste waits.
    char* copy = static_cast<char*>(std::malloc(4));
    std::memcpy(copy, "abc", 4);
    gLyricPasteText = gLyricPasteCursor = copy;
    gEditedTextObject = nullptr;
    EXPECT_EQ(NextPasteSyllable(), 0);
    EXPECT_EQ(gLyricPasteCursor, copy);
    EndLyricPaste();
}

// Re-editing a syllable (command 42107): a new text replaces the old one,
// Escape keeps the old one, and a syllable the user emptied goes.
TEST_F(LyricTest, ReEditingKeepsTheSyllableOnCancel)
{
    OpenViewList open;
    open.Open(view);
    NoteObject* note = Chord(1, 1, 0, {0});
    ASSERT_NE(note, nullptr);
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        const char* wanted;
    } cases[] = {
        {"typed over", {Type(kLyricEditId, "new"), Press(win::VK_RETURN)}, "new"},
        {"cancelled", {Type(kLyricEditId, "zzz"), Press(win::VK_ESCAPE)}, "old"},
        {"emptied", {Type(kLyricEditId, "  "), Press(win::VK_RETURN)}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LyricObject* lyric = Syllable(note, "old", 2);
        ASSERT_NE(lyric, nullptr);
        SelectionGrip* grip = ScoreView::UpdateObjectGrips(view, lyric, kGripModeReplace, 0);
        ASSERT_NE(grip, nullptr);
        dialog_script::RunWhenTheDialogOpens(c.steps);
        EXPECT_EQ(lyric->OnCommand(grip, nullptr, LyricCommand::EditInPlace, 0), 1);
        EXPECT_EQ(StepsLeft(), 0u);
        ForgetSteps();
        win::test::ResetWindowing();
        SetViewLocation(view, 1, 1);
        const std::vector<LyricObject*> left = LyricsOn(note);
        if (!c.wanted)
        {
            EXPECT_TRUE(left.empty());
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_STREQ(left[0]->text, c.wanted);
        EXPECT_EQ(left[0]->Line(), 2);
        EXPECT_EQ(view->currentLyricLine, 0) << "the view's line is put back";
        ScoreObject* gone = left[0];
        left[0]->Delete(view, &gone, 0);
    }
}

// Reset (42103) puts the syllable back at the default horizontal offset
// and keeps its vertical one.
TEST_F(LyricTest, ResetKeepsTheVerticalOffset)
{
    NoteObject* note = Chord(1, 1, 0, {0});
    LyricObject* lyric = Syllable(note, "la", 0);
    ASSERT_NE(lyric, nullptr);
    ASSERT_GT(NoteHeadHalfWidth(document), 0);
    lyric->anchor.dx = 900;
    lyric->anchor.dy = -77;
    SelectionGrip* grip = ScoreView::UpdateObjectGrips(view, lyric, kGripModeReplace, 0);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(lyric->OnCommand(grip, nullptr, LyricCommand::Reset, 0), 1);
    EXPECT_EQ(lyric->anchor.dx, NoteHeadHalfWidth(document));
    EXPECT_EQ(lyric->anchor.dy, -77);
}

// A drag with Control (and not Shift) moves the syllable's whole line on
// every staff; any other drag moves the syllable alone.
TEST_F(LyricTest, AControlDragMovesTheLineOnEveryStaff)
{
    NoteObject* upper = Chord(1, 1, 0, {0});
    NoteObject* lower = Chord(2, 1, 0, {0});
    LyricObject* dragged = Syllable(upper, "one", 1);
    LyricObject* other = Syllable(lower, "two", 1);
    ASSERT_TRUE(dragged && other);
    const struct
    {
        const char* name;
        bool control;
        bool shift;
        int lineMoves;
    } cases[] = {
        {"Control", true, false, 200},
        {"no key", false, false, 0},
        {"Control and Shift", true, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::int16_t before = document->settings.lyricOffsets[1];
        SetViewLocation(view, 2, 1);
        win::POINT otherBefore{};
        ASSERT_EQ(other->AnchorToPoint(view, &otherBefore, &other->anchor), 1);
        SetViewLocation(view, 1, 1);
        SelectionGrip* grip = ScoreView::UpdateObjectGrips(view, dragged, kGripModeReplace, 0);
        ASSERT_NE(grip, nullptr);
        view->focusGrip = view->activeGrip = grip;
        if (c.control)
            win::test::KeyDown(win::VK_CONTROL);
        if (c.shift)
            win::test::KeyDown(win::VK_SHIFT);
        const win::POINT step{0, 200};
        dragged->DragGrip(grip, grip, &step);
        EXPECT_EQ(dragged->DropAt(grip, 0), 1);
        if (c.shift)
            win::test::KeyUp(win::VK_SHIFT);
        if (c.control)
            win::test::KeyUp(win::VK_CONTROL);
        EXPECT_EQ(gLyricLineDragged, 0);
        view->focusGrip = view->activeGrip = nullptr;
        EXPECT_EQ(document->settings.lyricOffsets[1], before + c.lineMoves);
        SetViewLocation(view, 2, 1);
        win::POINT otherAfter{};
        ASSERT_EQ(other->AnchorToPoint(view, &otherAfter, &other->anchor), 1);
        EXPECT_EQ(otherAfter.y - otherBefore.y, c.lineMoves) << "the other staff's syllable";
        SetViewLocation(view, 1, 1);
    }
}

// The Lyric tool arms for syllables, and its sub-palette's button picks
// the lyric line of entry.
TEST_F(LyricTest, TheLyricToolPicksTheLine)
{
    OpenViewList open;
    open.Open(view);
    const std::uint8_t saved = gLYTool.selected;
    gLYTool.selected = 3;
    ToolRecord* record = nullptr;
    for (int i = 0; gAlphaTool.table && gAlphaTool.table[i].paletteId; ++i)
        if (gAlphaTool.table[i].index == 2)
            record = &gAlphaTool.table[i];
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->stringId, 96u);
    LyricToolHandler(view, kToolPicked, record, nullptr, 0, 0, 0);
    EXPECT_TRUE(view->toolArmed);
    EXPECT_EQ(view->toolKind, ObjectType::Lyric);
    EXPECT_EQ(view->currentLyricLine, 3);
    EXPECT_EQ(LyricToolHandler(view, kToolDropped, record, nullptr, 0, 0, 0), 0);
    EXPECT_FALSE(view->toolArmed);
    gLYTool.selected = saved;
}

// With the lyric display switch on, a syllable's repaint spans the page's
// music area; off, it is the syllable's rectangle grown by 128; nothing
// while invalidation is held off.
TEST_F(LyricTest, TheDisplaySwitchWidensTheRepaintedArea)
{
    NoteObject* note = Chord(1, 1, 0, {0});
    LyricObject* lyric = Syllable(note, "la", 0);
    ASSERT_NE(lyric, nullptr);
    ScorePage* page = view->location.page;
    ASSERT_NE(page, nullptr);
    const win::RECT area{1000, 2000, 1100, 2100};
    auto pending = [this] {
        const win::RECT r = view->pendingInvalid;
        return std::vector<int>{r.left, r.top, r.right, r.bottom};
    };
    view->pendingInvalid = {};
    view->lyricConnectors = 0;
    lyric->InvalidateArea(view, &area);
    EXPECT_EQ(pending(), (std::vector<int>{1000 - 128, 2000 - 128, 1100 + 128, 2100 + 128}));

    view->pendingInvalid = {};
    view->lyricConnectors = 1;
    lyric->InvalidateArea(view, &area);
    const int right = std::max(1100, PageRightLimit(page, view) - NoteheadWidth() / 2);
    EXPECT_EQ(pending(), (std::vector<int>{PageLeftLimit(page, view) + 128 - 128, 2000 - 128, right + 128, 2100 + 128}));

    view->pendingInvalid = {};
    gInvalidationSuspended = 1;
    lyric->InvalidateArea(view, &area);
    gInvalidationSuspended = 0;
    EXPECT_EQ(pending(), (std::vector<int>{0, 0, 0, 0}));
}

// Lyric records are untrusted: a syllable without a text of its own, with
// an empty text, with a line nibble above 7 or an anchor far off the page
// is placed, measured, drawn and found without harm.
TEST_F(LyricTest, OddRecordsGiveDrawableSyllables)
{
    NoteObject* note = Chord(1, 1, 0, {0});
    ASSERT_NE(note, nullptr);
    const struct
    {
        const char* name;
        bool ownText;
        const char* text;
        int nibble;
        std::int16_t dx;
        std::int16_t dy;
    } cases[] = {
        {"no text of its own", false, nullptr, 0, 0, 0},
        {"an empty text", true, "", 0, 0, 0},
        {"line nibble 15", true, "la", 15, 0, 0},
        {"far off the page", true, "la", 7, 32767, -32768},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LyricObject* lyric = Syllable(note, "x", 0);
        ASSERT_NE(lyric, nullptr);
        if (c.ownText)
            lyric->SetText(document, c.text);
        else
            lyric->ReleaseText(document);
        lyric->flags = static_cast<std::uint16_t>((lyric->flags & ~kLyricLineBits) | (c.nibble << 8));
        lyric->anchor.dx = c.dx;
        lyric->anchor.dy = c.dy;
        win::POINT point{};
        EXPECT_EQ(lyric->AnchorToPoint(view, &point, &lyric->anchor), 1);
        for (int formatted : {0, 1})
        {
            document->settings.engravingFlags = static_cast<std::uint8_t>(formatted ? 0x80 : 0);
            EXPECT_NE(lyric->DisplayText(view), nullptr);
        }
        win::RECT bounds{};
        lyric->DrawWithBounds(view, &bounds);
        InvalidateLyricLine(view, lyric->Line());
        view->currentLyricLine = static_cast<std::uint8_t>(lyric->Line());
        EXPECT_EQ(FindLyricAt(document->StaffAt(1)->MeasureAt(1), view, 0), lyric);
        view->currentLyricLine = 0;
        ScoreObject* gone = lyric;
        lyric->Delete(view, &gone, 0);
    }
}

} // namespace

} // namespace lyrics_test
