// Text blocks laid out and drawn on a logging context in Liberation Serif:
// breaking by width, soft-break markers, justification, tracking and the
// box; the circled figure; the records of blocks and labels, old ones
// included; the short-name rule and the label's place.
#include "tests/render/DrawingContextFixture.h"

#include "model/FileIO.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileObjects.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/TextDrawingFonts.h"
#include "text/FontDialogs.h"
#include "text/StaffLabelObject.h"
#include "text/TextObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// WinFont slot that SetUp fills with Liberation Serif; a block reaches it through fontSlot
// together with the kWinFont flag, without which the number names a QuickFont.
constexpr int kSerifSlot = 1;

struct DrawnLine
{
    int x;
    int y;
    std::string text;
};

// Draws blocks on a logging context. Block builds a styled block, Draw lays it out in a given box
// and reads the lines back from the log, and Width measures in the same font, so expected
// positions follow from measured widths instead of fixed numbers.
class TextBlockLayout : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        logDC = win::test::CreateLoggingDC(4000, 3000);
        // Font heights scale by zoom / 128, so at 128 a height of 200 units is 200 pixels; with no
        // scrolling either, logged coordinates can be compared with box coordinates directly.
        view->zoom = 128;
        view->scrollOrigin = {0, 0};
        view->clientRect = {0, 0, 4000, 3000};
        view->paintDC = logDC;
        ASSERT_EQ(1, PrepareViewDC(view.get()));
        win::LOGFONTA font{};
        font.lfHeight = -200;
        font.lfWeight = 400;
        std::strcpy(font.lfFaceName, "Liberation Serif");
        ASSERT_EQ(1, SetDocumentFontLogFont(document, kWinFontTable, kSerifSlot, &font));
        // The place of the leftover blank is kept in this global between drawings. The rotation
        // test counts on starting from zero, whatever was drawn before.
        gJustifyRotation = 0;
    }

    void TearDown() override
    {
        // The view lets go of its contexts before the logging context is deleted, and paintDC is
        // cleared so that the view keeps no dead handle.
        ReleaseViewDC(view.get());
        DeleteViewInfoDC(view.get());
        view->paintDC = nullptr;
        win::DeleteDC(logDC);
        FaceTable::Clear();
        ModelFixture::TearDown();
    }

    // Returns a block in the serif WinFont, or null when construction fails. The default tracking,
    // 2, is the code for which TrackingExtra gives 0, so letter spacing stays unchanged.
    TextObject* Block(const char* text, int justification = TextJustify::Left, int tracking = 2)
    {
        TextObject* block = TextObject::Construct(document);
        EXPECT_NE(block, nullptr);
        if (!block)
            return nullptr;
        EXPECT_GT(block->SetText(document, text), 0);
        block->flags |= TextBearingObject::kWinFont;
        block->fontSlot = kSerifSlot;
        block->justification = static_cast<std::uint8_t>(justification);
        block->tracking = static_cast<std::uint8_t>(tracking);
        return block;
    }

    // The block's lines drawn in a box at (0, 0), as logged.
    std::vector<DrawnLine> Draw(TextObject* block, int width, int height, TextLinesResult* result)
    {
        // DrawLines is handed no font, so the block's font is selected first; the old one goes
        // back afterwards so that later measuring starts from the context's former state.
        const win::HGDIOBJ old = view->viewDC.SelectObject(FontForStyle(view.get(), block));
        win::test::ClearLog(logDC);
        block->DrawLines(result, view.get(), 0, 0, width, height);
        view->viewDC.SelectObject(old);
        std::vector<DrawnLine> lines;
        for (const std::string& call : CallsNamed(logDC, "ExtTextOutA"))
        {
            DrawnLine line{};
            std::sscanf(call.c_str(), "ExtTextOutA(%d,%d", &line.x, &line.y);
            // The text runs from the first quote to the last, so a quote inside the text survives.
            // With quotes at 20 and 23 the length is 23 - 20 - 1 = 2.
            const std::size_t quote = call.find('"');
            line.text = call.substr(quote + 1, call.rfind('"') - quote - 1);
            lines.push_back(line);
        }
        return lines;
    }

    int Width(TextObject* block, const char* text)
    {
        const win::HGDIOBJ old = view->viewDC.SelectObject(FontForStyle(view.get(), block));
        win::SIZE size{};
        view->viewDC.GetTextExtent(text, static_cast<int>(std::strlen(text)), &size);
        view->viewDC.SelectObject(old);
        return size.cx;
    }

    static std::vector<std::string> Texts(const std::vector<DrawnLine>& lines)
    {
        std::vector<std::string> texts;
        for (const DrawnLine& line : lines)
            texts.push_back(line.text);
        return texts;
    }

    win::HDC logDC = nullptr;
};

TEST_F(TextBlockLayout, LinesBreakAtBlanksByWidthAndAtCarriageReturns)
{
    TextObject* probe = Block("x");
    ASSERT_NE(probe, nullptr);
    const int twoWords = Width(probe, "one two");
    const int longWord = Width(probe, "Unbreakable");
    // A width of twoWords + 1 leaves one unit beyond "one two", too little for the blank and
    // "three". Half of longWord cannot hold its word, which still goes out in one piece, with the
    // break at the following blank.
    struct Case
    {
        const char* name;
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", "one two three", 100000, {"one two three"}},
        {"wraps after two words", "one two three", twoWords + 1, {"one two", "three"}},
        {"carriage returns", "one\r\ntwo three", 100000, {"one", "two three"}},
        {"a word wider than the box stays whole", "Unbreakable word", longWord / 2,
         {"Unbreakable", "word"}},
        {"an empty line moves the pen only", "one\r\n\r\ntwo", 100000, {"one", "two"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextObject* block = Block(c.text);
        ASSERT_NE(block, nullptr);
        TextLinesResult result;
        const std::vector<DrawnLine> lines = Draw(block, c.width, 100000, &result);
        EXPECT_EQ(Texts(lines), c.lines);
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_GT(lines[i].y, lines[i - 1].y);
    }
    // The wide word reports its own width, wider than the box.
    TextObject* wide = Block("Unbreakable");
    TextLinesResult result;
    Draw(wide, longWord / 2, 100000, &result);
    EXPECT_GE(result.size.cx, longWord);
}

// Follows the text through Reflow, drawing and ClearSoftBreaks: Reflow stores a break as the byte
// 1 in place of a blank, so the text keeps its 13 characters, and ClearSoftBreaks turns that byte
// back into a blank.
TEST_F(TextBlockLayout, MarkersHoldTheBreaksUntilTheBoxIsResized)
{
    TextObject* block = Block("one two three");
    ASSERT_NE(block, nullptr);
    block->anchor = AnchoredPosition{};
    document->firstPage.Attach(block);
    view->location.page = &document->firstPage;
    block->imageWidth = Width(block, "one two") + 1;
    block->imageHeight = 100000;
    block->Reflow(view.get());
    // The octal escape ends after its first digit because t is not an octal digit, so the literal
    // holds byte 1 followed by "three".
    EXPECT_STREQ(block->text, "one two\1three");

    // A wide box still breaks at the marker.
    TextLinesResult result;
    EXPECT_EQ(Texts(Draw(block, 100000, 100000, &result)),
              (std::vector<std::string>{"one two", "three"}));
    // Drawing wrote nothing.
    EXPECT_STREQ(block->text, "one two\1three");

    // A resize takes the markers away; the text breaks by width again.
    block->ClearSoftBreaks();
    EXPECT_STREQ(block->text, "one two three");
    EXPECT_EQ(Texts(Draw(block, 100000, 100000, &result)),
              (std::vector<std::string>{"one two three"}));
}

TEST_F(TextBlockLayout, JustificationPlacesEachLine)
{
    TextObject* probe = Block("x");
    const int w = Width(probe, "ab");
    // Four times the line width leaves 3w over. With w = 101 the box is 404, and the expected x is
    // 0, 151 (303 / 2, rounded down) or 303.
    const int box = w * 4;
    struct Case
    {
        int justification;
        int x;
    } cases[] = {{TextJustify::Left, 0}, {TextJustify::Centre, (box - w) / 2},
                 {TextJustify::Right, box - w}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.justification);
        TextObject* block = Block("ab", c.justification);
        TextLinesResult result;
        const std::vector<DrawnLine> lines = Draw(block, box, 100000, &result);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].x, c.x);
    }
    // Full justification with one word centres it.
    TextObject* single = Block("ab", TextJustify::Full);
    TextLinesResult result;
    const std::vector<DrawnLine> centred = Draw(single, box, 100000, &result);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(centred[0].x, (box - w) / 2);
}

TEST_F(TextBlockLayout, FullJustificationRotatesTheRemainderThroughTheGaps)
{
    TextObject* block = Block("a b c d", TextJustify::Full);
    // The box below has room for 4.5 extra blanks. Three gaps take one each, which makes two
    // blanks per gap, one whole blank is left over for a single gap, and the half blank is too
    // small to be used.
    const int blank = Width(block, " ");
    // One blank more than the gaps take evenly: the remainder goes round.
    const int box = Width(block, "a b c d") + 4 * blank + blank / 2;
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i)
    {
        TextLinesResult result;
        const std::vector<DrawnLine> lines = Draw(block, box, 100000, &result);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].x, 0);
        seen.push_back(lines[0].text);
    }
    EXPECT_EQ(seen[0], "a   b  c  d");
    EXPECT_EQ(seen[1], "a  b   c  d");
    EXPECT_EQ(seen[2], "a  b  c   d");
    EXPECT_EQ(seen[3], "a   b  c  d");
}

TEST_F(TextBlockLayout, TrackingWidensAndNarrowsTheLetterSpacing)
{
    const int blank = 40;
    // Code 2 is neutral, lower codes tighten, 3 and 4 loosen. The steps are not exact mirror
    // images, -5 against 4, and the codes 5 and 6 give 0.
    const int expected[] = {-9, -5, 0, 4, 9, 0, 0};
    for (int code = 0; code < 7; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(TrackingExtra(code, blank), expected[code]);
    }
    // Drawn lines measure wider as the tracking loosens.
    int previous = -1;
    for (int code = 0; code <= 4; ++code)
    {
        SCOPED_TRACE(code);
        TextObject* block = Block("tracking", TextJustify::Left, code);
        TextLinesResult result;
        Draw(block, 100000, 100000, &result);
        EXPECT_GT(result.size.cx, previous);
        previous = result.size.cx;
        // Drawing must set the context's character extra back to 0, or the spacing of one block
        // would carry over into whatever is measured or drawn next.
        EXPECT_EQ(win::GetTextCharacterExtra(view->viewDC.attributeDC()), 0);
    }
}

// A line is drawn when it starts inside the box, even if its lower part hangs out; lines that
// start below the box are left out of the log and of the reported height.
TEST_F(TextBlockLayout, LinesBelowTheBoxAreNotDrawn)
{
    TextObject* block = Block("one\r\ntwo\r\nthree\r\nfour");
    TextLinesResult all;
    const std::vector<DrawnLine> every = Draw(block, 100000, 100000, &all);
    ASSERT_EQ(every.size(), 4u);
    const int lineHeight = every[1].y - every[0].y;
    TextLinesResult cut;
    // With a line height of 230 the box is 231 high. Counted from the first line, the others start
    // at 230, 460 and 690, so "two" has one unit inside and "three" none.
    const std::vector<DrawnLine> two = Draw(block, 100000, lineHeight + 1, &cut);
    EXPECT_EQ(Texts(two), (std::vector<std::string>{"one", "two"}));
    EXPECT_LT(cut.size.cy, all.size.cy);
    EXPECT_GE(cut.size.cy, 2 * lineHeight);
}

TEST_F(TextBlockLayout, LayoutGrowsABoxTooSmallAndKeepsOneLargeEnough)
{
    TextObject* block = Block("one\r\ntwo three");
    block->imageWidth = block->imageHeight = 0;
    win::SIZE size{};
    block->Layout(&size, view.get());
    EXPECT_GE(size.cx, Width(block, "two three"));
    EXPECT_GE(size.cy, kMinLayoutHeight);
    block->imageWidth = 5000;
    block->imageHeight = 3000;
    block->Layout(&size, view.get());
    EXPECT_EQ(size.cx, 5000);
    EXPECT_EQ(size.cy, 3000);
}

// The circle needs three things together: a text of one digit, the fingering QuickFont and the
// circled enclosure. The last three cases take away one of them in turn.
TEST_F(TextBlockLayout, ASingleDigitOnANoteIsCircled)
{
    struct Case
    {
        const char* text;
        int slot;
        int enclosure;
        bool circled;
    } cases[] = {{"3", kFingeringQuickFont, kCircledFigure, true},
                 {"12", kFingeringQuickFont, kCircledFigure, false},
                 {"3", kFingeringQuickFont, 0, false},
                 {"3", 0, kCircledFigure, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextObject* block = TextObject::Construct(document);
        ASSERT_NE(block, nullptr);
        block->SetText(document, c.text);
        block->flags = static_cast<std::uint16_t>(block->flags & ~TextBearingObject::kWinFont);
        block->fontSlot = static_cast<std::uint8_t>(c.slot);
        block->SetEnclosure(c.enclosure);
        EXPECT_EQ(block->IsCircledFigure(), c.circled);
    }
}

// The record of a text block, written and read back.
class TextBlockRecord : public TextBlockLayout
{
  protected:
    std::vector<std::uint8_t> Write(TextObject* block)
    {
        ScoreFileWriter out;
        gRecordDocument = document;
        EXPECT_EQ(block->Write(&out), 1);
        gRecordDocument = nullptr;
        return out.bytes;
    }

    // Reads a record as a file of the given version. A failed read is reported through ok, while
    // the block is still returned; left receives the number of unread bytes, which shows whether
    // the whole record was consumed.
    TextObject* Read(const std::vector<std::uint8_t>& bytes, int version, bool* ok,
                     std::size_t* left = nullptr)
    {
        ScoreFileReader in(bytes.data(), bytes.size());
        TextObject* block = TextObject::Construct(document);
        const ReadingVersion reading(version);
        *ok = block && block->Read(view.get(), &in) == 1;
        if (left)
            *left = in.Remaining();
        return block;
    }
};

// Writes a block, reads it back and writes it again. Equal bytes the second time also cover fields
// that have no check of their own here.
TEST_F(TextBlockRecord, ABlockComesBackAsItWasWritten)
{
    TextObject* block = Block("first line\r\nsecond\1line", TextJustify::Right, 4);
    block->anchor = AnchoredPosition{3, 96, -200, 77};
    block->imageWidth = 3000;
    block->imageHeight = 900;
    block->leadingMode = 1;
    block->leadingPercent = 30;
    block->language = 0x0409;
    const std::vector<std::uint8_t> bytes = Write(block);
    // The text is stored after the fixed fields behind a two-byte length and without a closing
    // zero; the soft-break byte counts as one of its characters.
    ASSERT_EQ(bytes.size(), TextObject::kRecordFields + 2 + std::strlen(block->text));
    bool ok = false;
    TextObject* back = Read(bytes, kCurrentFileVersion, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(back->text, block->text);
    EXPECT_EQ(back->anchor.word0, 3);
    EXPECT_EQ(back->anchor.dx, -200);
    EXPECT_EQ(back->imageWidth, 3000);
    EXPECT_EQ(back->imageHeight, 900);
    EXPECT_EQ(back->justification, TextJustify::Right);
    EXPECT_EQ(back->tracking, 4);
    EXPECT_EQ(back->leadingMode, 1);
    EXPECT_EQ(back->leadingPercent, 30);
    EXPECT_EQ(back->language, 0x0409);
    ASSERT_NE(back->flags & TextBearingObject::kWinFont, 0);
    const win::LOGFONTA* font = back->FontChoice(document);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->lfFaceName, "Liberation Serif");
    EXPECT_EQ(font->lfHeight, -200);
    EXPECT_EQ(Write(back), bytes);

    // A circled figure keeps its circle through style bit 4.
    TextObject* figure = TextObject::Construct(document);
    figure->SetText(document, "4");
    figure->fontSlot = kFingeringQuickFont;
    win::LOGFONTA quick{};
    quick.lfHeight = -160;
    std::strcpy(quick.lfFaceName, "Liberation Serif");
    ASSERT_EQ(1, SetDocumentFontLogFont(document, kQuickFontTable, kFingeringQuickFont, &quick));
    figure->SetEnclosure(kCircledFigure);
    const std::vector<std::uint8_t> circled = Write(figure);
    // Byte 22 holds style bits; 0x10 is bit 4. Bit 0 of the same byte tells a WinFont from a
    // QuickFont.
    EXPECT_EQ(circled[22] & 0x10, 0x10);
    TextObject* again = Read(circled, kCurrentFileVersion, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(again->IsCircledFigure());
}

TEST_F(TextBlockRecord, OldAndDamagedRecordsReadSafely)
{
    // Version 15: a 25-byte record whose next word is the length.
    std::vector<std::uint8_t> shortRecord(TextObject::kOldRecordFields, 0);
    shortRecord[8] = 0x00;
    shortRecord[9] = 0x04; // box width 1024
    // Length 3, low byte first, then the characters. Taken with 26 bytes of fields, the length
    // word would be 0 and 'a', 0x6100 or 24832, far more than the two bytes left after it, so the
    // two layouts can be told apart.
    shortRecord.insert(shortRecord.end(), {3, 0, 'a', 'b', 'c'});
    // The same with its 26th byte.
    std::vector<std::uint8_t> fullRecord(TextObject::kRecordFields, 0);
    fullRecord[9] = 0x04;
    // Taken with 25 bytes of fields, the length word would be 0 and 3, 0x0300 or 768, against the
    // four bytes left after it.
    fullRecord.insert(fullRecord.end(), {3, 0, 'a', 'b', 'c'});
    // The failing cases drop the last character, so the length says 3 with two bytes left, or stop
    // after 10 of the 26 field bytes.
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int version;
        std::uint8_t variant;
        bool ok;
        const char* text;
    } cases[] = {
        {"version 15, 25 bytes", shortRecord, 15, 0, true, "abc"},
        {"version 15, 26 bytes", fullRecord, 15, 0, true, "abc"},
        {"version 14", shortRecord, 14, 0, true, "abc"},
        {"length past the end", {fullRecord.begin(), fullRecord.end() - 1}, kCurrentFileVersion, 0,
         false, nullptr},
        {"truncated fields", {fullRecord.begin(), fullRecord.begin() + 10}, kCurrentFileVersion, 0,
         false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before reading and zeroed after it, since reading an old record can change this
        // global and a leftover value would steer the next record.
        gVersion15Variant = c.variant;
        bool ok = false;
        std::size_t left = 99;
        TextObject* block = Read(c.bytes, c.version, &ok, &left);
        gVersion15Variant = 0;
        EXPECT_EQ(ok, c.ok);
        if (c.ok)
        {
            EXPECT_STREQ(block->text, c.text);
            EXPECT_EQ(block->imageWidth, 1024);
            EXPECT_EQ(left, 0u);
        }
    }
    // A length above 500 in the compatibility mode is refused.
    std::vector<std::uint8_t> longText(TextObject::kOldRecordFields, 0);
    // 0x01F5 is 501, one above the limit, and 501 characters follow, so the refusal comes from the
    // limit and not from missing data.
    longText.push_back(0xF5);
    longText.push_back(0x01);
    longText.resize(longText.size() + 501, 'x');
    gVersion15Variant = 1;
    bool ok = true;
    Read(longText, 15, &ok);
    gVersion15Variant = 0;
    EXPECT_FALSE(ok);

    // A WinFont record naming no face pair reads as QuickFont 0.
    std::vector<std::uint8_t> faceless(TextObject::kRecordFields, 0);
    // The upper five bits of byte 15 hold the font number, here pair 30, and bit 0 of byte 22
    // marks it as a WinFont pair. With no face behind it the block loses the flag and falls back
    // to slot 0.
    faceless[15] = static_cast<std::uint8_t>(30 << 3);
    faceless[22] = 0x01;
    faceless.insert(faceless.end(), {1, 0, 'z'});
    TextObject* plain = Read(faceless, kCurrentFileVersion, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(plain->flags & TextBearingObject::kWinFont, 0);
    EXPECT_EQ(plain->fontSlot, 0);
}

// The record has five bits for a face pair, so 0 to 31 can be named. A face in a higher pair is
// entered in a free lower one or, with none free, replaced by a QuickFont.
TEST_F(TextBlockRecord, AFaceBeyondTheFontNumberTakesAFreePairOrTheNearestQuickFont)
{
    // Pairs 0 to 39 hold other faces; the block's face sits in pair 40.
    TextObject* block = Block("far face");
    for (FaceUsage& usage : document->faceUsage)
        usage = FaceUsage{};
    for (int i = 0; i < 40; ++i)
        document->faceUsage[i] =
            FaceUsage{static_cast<std::int16_t>(FaceIndex(("Face" + std::to_string(i)).c_str())), 1};
    document->faceUsage[40] = FaceUsage{static_cast<std::int16_t>(FaceIndex("Liberation Serif")), 1};
    ASSERT_EQ(DocumentFaceUsageIndex(document, "Liberation Serif"), 40);
    // A free pair below 32 takes the face; the others keep their numbers.
    document->faceUsage[7] = FaceUsage{};
    const std::vector<std::uint8_t> bytes = Write(block);
    EXPECT_EQ((bytes[15] >> 3), 7);
    EXPECT_EQ(bytes[22] & 1, 1);
    EXPECT_STREQ(DocumentFaceUsageName(document, 7), "Liberation Serif");
    EXPECT_STREQ(DocumentFaceUsageName(document, 8), "Face8");

    // With every pair below 32 in use the record names a QuickFont.
    document->faceUsage[7] = FaceUsage{static_cast<std::int16_t>(FaceIndex("Face7")), 1};
    // QuickFont 5 gets the face and height of the block's own font, which makes it the nearest
    // match among the first 32.
    win::LOGFONTA quick{};
    quick.lfHeight = -200;
    std::strcpy(quick.lfFaceName, "Liberation Serif");
    ASSERT_EQ(1, SetDocumentFontLogFont(document, kQuickFontTable, 5, &quick));
    const std::vector<std::uint8_t> named = Write(block);
    EXPECT_EQ(named[22] & 1, 0);
    EXPECT_EQ(named[15] >> 3, BestQuickFont(document, *block->FontChoice(document), 32));
    EXPECT_EQ(named[15] >> 3, 5);
}

// Cutting the number to five bits would name slot 8, a bold font of another size, so the writer
// looks for the slot below 32 that is most alike. Slot 9 has the same height, -180, and weight,
// 400.
TEST_F(TextBlockRecord, AQuickFontAboveThirtyOneIsNamedByTheNearestOneBelow)
{
    // Slot 40 holds what slot 9 holds; slot 8 (40 cut to five bits) differs.
    for (const auto& [slot, height, weight] :
         std::vector<std::tuple<int, int, int>>{
             {0, -500, 400}, {8, -400, 700}, {9, -180, 400}, {31, -300, 700}, {40, -180, 400}})
    {
        win::LOGFONTA quick{};
        quick.lfHeight = height;
        quick.lfWeight = weight;
        std::strcpy(quick.lfFaceName, "Liberation Serif");
        ASSERT_EQ(1, SetDocumentFontLogFont(document, kQuickFontTable, slot, &quick));
    }
    struct Case
    {
        int slot;
        int number;
    } cases[] = {{40, 9}, {31, 31}, {9, 9}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        TextObject* block = Block("quick");
        block->flags = static_cast<std::uint16_t>(block->flags & ~TextBearingObject::kWinFont);
        block->fontSlot = static_cast<std::uint8_t>(c.slot);
        const std::vector<std::uint8_t> bytes = Write(block);
        ASSERT_GT(bytes.size(), TextObject::kRecordFields);
        EXPECT_EQ(bytes[15] >> 3, c.number);
        EXPECT_EQ(bytes[22] & 1, 0);
        bool ok = false;
        TextObject* back = Read(bytes, kCurrentFileVersion, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back->fontSlot, c.number);
        EXPECT_EQ(back->flags & TextBearingObject::kWinFont, 0);
    }
}

// The name is split at its last backslash: the first system shows the part before it, later
// systems the part after it, in two cases with blanks in front. Without a backslash both show the
// whole name.
TEST(StaffLabelShortNames, EachSystemShowsItsPartOfTheName)
{
    struct Case
    {
        const char* text;
        bool first;
        const char* shown;
    } cases[] = {
        {"Violin I\\Vln. I", true, "Violin I"},
        {"Violin I\\Vln. I", false, "  Vln. I"},
        {"Vl.\r\nPrimo\\Vl. I", false, " Vl. I"},
        {"Vl.\r\nPrimo\\Vl. I", true, "Vl.\r\nPrimo"},
        {"A\\B\\Cor", false, "Cor"},
        {"A\\B\\Cor", true, "A\\B"},
        {"Piano", false, "Piano"},
        {"Piano", true, "Piano"},
        {"Cb.\\Contrabass", false, "Contrabass"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + (c.first ? " first" : " later"));
        char text[64];
        std::strcpy(text, c.text);
        StaffLabelShortNameIn(c.first, text);
        EXPECT_STREQ(text, c.shown);
    }
}

// The label stands left of the system by the bracket column, its own width and 128, and further by
// the braces and brackets of its staff: 2000 - 300 - 400 - 128 = 1172 for the plain case, 872 with
// a bracket.
TEST_F(TextBlockLayout, LabelsStandInFrontOfBracesAndBrackets)
{
    document->settings.fixedMetrics[DocumentSettings::Bracket] = 300;
    document->settings.fixedMetrics[DocumentSettings::Brace] = 500;
    ScoreSystem system;
    system.x = 2000;
    Staff* one = document->StaffAt(1);
    Staff* two = document->StaffAt(2);
    // In settingsB 0x10 stands for a bracket and 0x01 for a brace. With one on each staff the
    // position follows the first staff alone, while the allowance takes the larger, 500, and not
    // the sum.
    struct Case
    {
        const char* name;
        std::uint16_t first;
        std::uint16_t second;
        int x;
        int allowance;
    } cases[] = {
        // Every label also keeps clear of the bracket column (300).
        {"plain", 0, 0, 2000 - 300 - 400 - 128, 0},
        {"bracket", 0x10, 0, 2000 - 300 - 400 - 128 - 300, 300},
        {"brace", 0x01, 0, 2000 - 300 - 400 - 128 - 500, 500},
        {"both on one staff", 0x11, 0, 2000 - 300 - 400 - 128 - 800, 800},
        {"one of each", 0x10, 0x01, 2000 - 300 - 400 - 128 - 300, 500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        one->settingsB = c.first;
        two->settingsB = c.second;
        EXPECT_EQ(StaffLabelX(document, &system, one, 400), c.x);
        EXPECT_EQ(StaffLabelAllowance(document), c.allowance);
    }
    // The last case has left a bracket on the staff, so the sum would be -30000 - 300 - 4000 - 128
    // - 300 = -34728; the result is held at kLeftmostLabelX.
    system.x = -30000;
    EXPECT_EQ(StaffLabelX(document, &system, one, 4000), kLeftmostLabelX);
}

// A label's record starts with its text length, then come the fields and then the characters. The
// length says nothing about the size of the fields, so for version 15 both sizes must be
// recognised.
TEST_F(TextBlockRecord, LabelsKeepTheirLayoutAndOldLabelsAreProbed)
{
    StaffLabelObject& label = document->StaffAt(1)->nameLabel;
    ASSERT_GT(label.SetText(document, "Violin I\\Vln. I"), 0);
    label.flags |= TextBearingObject::kWinFont;
    label.fontSlot = kSerifSlot;
    label.imageWidth = 1500;
    label.imageHeight = 400;
    label.justification = TextJustify::Right;
    label.tracking = 3;
    label.leadingMode = 1;
    label.leadingPercent = 20;
    ScoreFileWriter out;
    ASSERT_TRUE(WriteStaffLabelRecord(&out, document, label));
    StaffLabelObject back(document);
    ScoreFileReader in(out.bytes.data(), out.bytes.size());
    ASSERT_EQ(ReadStaffLabelRecord(&in, document, &back, kCurrentFileVersion), LabelRecordResult::Done);
    EXPECT_STREQ(back.text, "Violin I\\Vln. I");
    EXPECT_EQ(back.imageWidth, 1500);
    EXPECT_EQ(back.imageHeight, 400);
    EXPECT_EQ(back.justification, TextJustify::Right);
    EXPECT_EQ(back.tracking, 3);
    EXPECT_EQ(back.leadingMode, 1);
    EXPECT_EQ(back.leadingPercent, 20);
    ScoreFileWriter again;
    ASSERT_TRUE(WriteStaffLabelRecord(&again, document, back));
    EXPECT_EQ(again.bytes, out.bytes);

    // An empty label is its zero length alone.
    StaffLabelObject empty(document);
    ScoreFileWriter nothing;
    ASSERT_TRUE(WriteStaffLabelRecord(&nothing, document, empty));
    EXPECT_EQ(nothing.bytes, (std::vector<std::uint8_t>{0, 0}));

    // Version 15: 25 bytes of fields (the next word is the text) or 26.
    for (const std::size_t fields : {std::size_t{25}, std::size_t{26}})
    {
        SCOPED_TRACE(fields);
        std::vector<std::uint8_t> bytes = {2, 0};
        std::vector<std::uint8_t> record(fields, 0);
        record[8] = 0x20; // box width 800
        record[9] = 0x03;
        record[15] = 0x03; // tracking 3 in bits 8-10
        bytes.insert(bytes.end(), record.begin(), record.end());
        bytes.insert(bytes.end(), {'V', 'a'});
        // Starts at 0; finding a 25-byte record sets it to 1, which is checked below, and it is
        // zeroed again so that later tests do not inherit it.
        gVersion15Variant = 0;
        StaffLabelObject old(document);
        ScoreFileReader oldIn(bytes.data(), bytes.size());
        EXPECT_EQ(ReadStaffLabelRecord(&oldIn, document, &old, 15), LabelRecordResult::Done);
        EXPECT_STREQ(old.text, "Va");
        EXPECT_EQ(old.imageWidth, 800);
        EXPECT_EQ(old.tracking, 3);
        EXPECT_EQ(oldIn.Remaining(), 0u);
        EXPECT_EQ(gVersion15Variant, fields == 25 ? 1 : 0);
        gVersion15Variant = 0;
    }
}

} // namespace
