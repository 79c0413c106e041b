/*
 * Draws a short text line on a logging context, in an ordinary face and in the enclosure face, and
 * reads the log to tell an enclosure drawn as a shape from one made of characters in the text. The
 * suite adds the face's font file once, and SetUp refuses to go on without it. TextLine rewrites
 * WinFont slot 1 on every call, so a line has to be drawn before the next one is made.
 */
#include "tests/render/DrawingContextFixture.h"

#include "model/DocumentSettings.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScorePage.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/TextDrawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Text lines drawn on a logging context, in an ordinary face and in the
// face whose own characters enclose a text.
class TextEnclosureTest : public ModelFixture
{
  protected:
    static void SetUpTestSuite()
    {
        // FR_PRIVATE keeps the font to this process; the returned count is stored because SetUp
        // checks it, so a missing file stops the tests instead of letting them draw in a
        // substitute face.
        gFaceAdded = win::AddFontResourceExA(VELMORA_ENCLOSURE_FACE_FILE, win::FR_PRIVATE, nullptr);
    }

    void SetUp() override
    {
        ModelFixture::SetUp();
        ASSERT_GT(gFaceAdded, 0);
        logDC = win::test::CreateLoggingDC(400, 300);
        view->zoom = 128;
        view->scrollOrigin = {0, 0};
        view->clientRect = {0, 0, 400, 300};
        view->paintDC = logDC;
        ASSERT_EQ(1, PrepareViewDC(view.get()));
        document->settings.fixedMetrics[DocumentSettings::StaffLineWid] = 2;
    }

    void TearDown() override
    {
        ReleaseViewDC(view.get());
        DeleteViewInfoDC(view.get());
        view->paintDC = nullptr;
        win::DeleteDC(logDC);
        FaceTable::Clear();
        ModelFixture::TearDown();
    }

    TextBearingObject* TextLine(const char* face, int kind, const char* text)
    {
        win::LOGFONTA font{};
        font.lfHeight = -60;
        font.lfWeight = 400;
        std::strcpy(font.lfFaceName, face);
        EXPECT_EQ(1, SetDocumentFontLogFont(document, kWinFontTable, 1, &font));
        TextBearingObject* line =
            TextBearingObject::ConstructWithText(document, text, ObjectType::TextLine);
        if (!line)
            return nullptr;
        // The enclosure kind sits in the flags from bit 8 up, so kind 3 is added as 0x0300.
        line->flags =
            static_cast<std::uint16_t>(line->flags | TextBearingObject::kWinFont | (kind << 8));
        line->fontSlot = 1;
        document->firstPage.Attach(line);
        const win::POINT at{200, 150};
        PointsToPagePositions(view.get(), &line->anchor, &at, 1);
        return line;
    }

    static inline int gFaceAdded = 0;
    win::HDC logDC = nullptr;
};

TEST_F(TextEnclosureTest, TheEnclosureFaceEnclosesWithItsCharactersExceptForTheEllipse)
{
    // In the enclosure face kinds 1 and 3 put characters around the text and also between its
    // letters, and log no shape; kind 2 stays a drawn ellipse in both faces.
    struct Case
    {
        const char* name;
        const char* face;
        int kind;
        const char* drawn;
        const char* shape; // null: none
    } cases[] = {
        {"none", "Arial", 0, "HI", nullptr},
        {"a box", "Arial", 1, "HI", "Rectangle"},
        {"an ellipse", "Arial", 2, "HI", "Ellipse"},
        {"a rounded box", "Arial", 3, "HI", "RoundRect"},
        {"none in the enclosure face", kEnclosureFace, 0, "HI", nullptr},
        {"braces and bars", kEnclosureFace, 1, "{H|I}", nullptr},
        {"an ellipse in any face", kEnclosureFace, 2, "HI", "Ellipse"},
        {"brackets and backslashes", kEnclosureFace, 3, "[H\\I]", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextBearingObject* line = TextLine(c.face, c.kind, "HI");
        ASSERT_NE(nullptr, line);
        win::test::ClearLog(logDC);
        line->Draw(view.get(), 0);
        std::vector<std::string> texts;
        for (const std::string& call : CallsNamed(logDC, "ExtTextOutA"))
            texts.push_back(call.substr(call.find('"')));
        EXPECT_EQ(std::vector<std::string>({"\"" + std::string(c.drawn) + "\")"}), texts);
        for (const char* shape : {"Rectangle", "Ellipse", "RoundRect"})
        {
            const bool expected = c.shape && std::strcmp(shape, c.shape) == 0;
            EXPECT_EQ(expected ? 1u : 0u, CallsNamed(logDC, shape).size()) << shape;
        }
        // Takes the line off the page's list, so the next case starts with an empty one.
        document->firstPage.pageObjects.next = nullptr;
    }
}

TEST_F(TextEnclosureTest, TheEnclosureFaceIsTheOneSelected)
{
    // The cases above mean something only when the face is really drawn.
    TextBearingObject* line = TextLine(kEnclosureFace, 1, "HI");
    ASSERT_NE(nullptr, line);
    char out[32];
    const win::LOGFONTA* font = DocumentFontLogFont(document, kWinFontTable, 1);
    ASSERT_NE(nullptr, font);
    const win::HFONT handle = win::CreateFontIndirectA(font);
    const win::HGDIOBJ old = view->viewDC.SelectObject(handle);
    char face[64] = {};
    // Windows font mapping can select another face when the requested one is absent, so the
    // context is asked which face it really uses.
    win::GetTextFaceA(view->viewDC.attributeDC(), sizeof face, face);
    EXPECT_STREQ(kEnclosureFace, face);
    EXPECT_STREQ("{a|b|c}", BuildEnclosedText(view.get(), 1, "abc", out, sizeof out));
    // Kind 5 is built with brackets and backslashes like kind 3, and kind 2 leaves the text as it
    // is.
    EXPECT_STREQ("[a\\b\\c]", BuildEnclosedText(view.get(), 5, "abc", out, sizeof out));
    EXPECT_STREQ("abc", BuildEnclosedText(view.get(), 2, "abc", out, sizeof out));
    EXPECT_STREQ("{a}", BuildEnclosedText(view.get(), 1, "a", out, sizeof out));
    // A font must not be deleted while it is selected, so the old one goes back first.
    view->viewDC.SelectObject(old);
    win::DeleteObject(handle);
}
