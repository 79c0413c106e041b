/*
 * Checks where a message box goes and what it answers, with and without a handler installed. The
 * handler is a plain function with a context pointer; here the context is an Answerer, which
 * records each request and returns prepared answers in order. The fixture removes the handler
 * after each test. The last two tests cover the entry for libraries, first called directly and
 * then through a probe library loaded at run time.
 */
#include "win/library.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace win;

// Text and caption are held as strings of their own, so they can be compared after the box has
// returned.
struct Seen
{
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

struct Answerer
{
    std::vector<int> answers;
    std::vector<Seen> seen;

    // Static, so that it fits the handler's plain function type; the object comes back through the
    // context.
    static int Answer(const MessageBoxRequest& request, void* context)
    {
        auto* self = static_cast<Answerer*>(context);
        self->seen.push_back(Seen{request.owner, request.text, request.caption, request.type});
        // Answers are used up from the front. With none left it returns 0, which is no button's
        // id, so an unexpected box shows up in the result.
        const int answer = self->answers.empty() ? 0 : self->answers.front();
        if (!self->answers.empty())
            self->answers.erase(self->answers.begin());
        return answer;
    }
};

class MessageBoxTest : public testing::Test
{
  protected:
    // The handler holds a pointer to this fixture's answerer and must be gone before the fixture
    // is destroyed.
    void TearDown() override { SetMessageBoxHandler(nullptr, nullptr); }
    Answerer answerer;
};

TEST_F(MessageBoxTest, TheHandlerSeesTheBoxAndGivesTheAnswer)
{
    answerer.answers = {IDRETRY, IDCANCEL};
    SetMessageBoxHandler(&Answerer::Answer, &answerer);
    // Any distinct non-null value serves as owner, as the test only compares it.
    const auto owner = reinterpret_cast<HWND>(&answerer);
    EXPECT_EQ(MessageBox(owner, "Line one.\nLine two.", "Caption", MB_RETRYCANCEL | MB_ICONERROR),
              IDRETRY);
    EXPECT_EQ(MessageBoxA(nullptr, "Again", nullptr, MB_RETRYCANCEL), IDCANCEL);
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[0].owner, owner);
    EXPECT_EQ(answerer.seen[0].text, "Line one.\nLine two.");
    EXPECT_EQ(answerer.seen[0].caption, "Caption");
    EXPECT_EQ(answerer.seen[0].type, MB_RETRYCANCEL | MB_ICONERROR);
    // The type word combines buttons and icon; each mask must give back its own part unchanged.
    EXPECT_EQ(answerer.seen[0].type & MB_TYPEMASK, MB_RETRYCANCEL);
    EXPECT_EQ(answerer.seen[0].type & MB_ICONMASK, MB_ICONERROR);
    // No caption gives the system's.
    EXPECT_EQ(answerer.seen[1].caption, "Error");
}

TEST_F(MessageBoxTest, WithoutAHandlerTheBoxPrintsItsTextAndAnswersItsDefaultButton)
{
    // Installing and then removing the handler shows that removal takes effect: the answerer must
    // see neither box.
    SetMessageBoxHandler(&Answerer::Answer, &answerer);
    SetMessageBoxHandler(nullptr, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Nobody reads this.", "Caption", MB_OKCANCEL), IDOK);
    // MB_DEFBUTTON2 makes the second button of Yes and No the default, hence IDNO. The box before
    // names no default and so answers with its first button, OK.
    EXPECT_EQ(MessageBox(nullptr, "Nor this.", "Caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Caption: Nobody reads this."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Caption: Nor this."), std::string::npos) << printed;
    EXPECT_TRUE(answerer.seen.empty());
}

TEST_F(MessageBoxTest, WithNobodyToAnswerTheProgramGivesALibraryZero)
{
    SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_FALSE(MessageBoxCanBeAnswered());
    testing::internal::CaptureStderr();
    // Unlike MessageBox, which falls back to a default button, this returns 0, so a library can
    // tell that nobody answered. The text is still printed.
    EXPECT_EQ(VelmoraHostMessageBox("Close it.", "Setup", MB_RETRYCANCEL), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Setup: Close it."), std::string::npos);

    answerer.answers = {IDRETRY};
    SetMessageBoxHandler(&Answerer::Answer, &answerer);
    EXPECT_TRUE(MessageBoxCanBeAnswered());
    EXPECT_EQ(VelmoraHostMessageBox("Close it.", "Setup", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(answerer.seen.size(), 1u);
}

TEST_F(MessageBoxTest, ALibraryWithItsOwnLayerAsksThroughTheProgram)
{
    HMODULE probe = LoadLibrary(VELMORA_BOX_PROBE_LIBRARY);
    // On failure the loader's own error text goes into the test's output.
    ASSERT_NE(probe, nullptr) << GetLibraryErrorText();
    using ShowBox = int (*)(const char*, const char*, unsigned);
    const auto show = reinterpret_cast<ShowBox>(GetProcAddress(probe, "ProbeShowBox"));
    ASSERT_NE(show, nullptr);

    // IDNO is not the default button of this box, so the answer can only have come from the
    // handler.
    answerer.answers = {IDNO};
    SetMessageBoxHandler(&Answerer::Answer, &answerer);
    EXPECT_EQ(show("From the library", "Probe", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, "From the library");
    EXPECT_EQ(answerer.seen[0].caption, "Probe");
    EXPECT_EQ(answerer.seen[0].type, MB_YESNO | MB_ICONQUESTION);
    // The library's windows are not the program's.
    EXPECT_EQ(answerer.seen[0].owner, nullptr);
    // Freed last, since show points into the library's code.
    FreeLibrary(probe);
}

} // namespace
