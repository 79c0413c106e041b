/*
 * Checks how setup notices that the program is running and how it asks the user to close it. A
 * folder built by each test stands in for the system's process list, and gProgramPath, a global
 * shared with the code under test, names the program file to look for. One test scans the list
 * directly, the next adds the message box with prepared answers, and the last passes a list that
 * does not exist, so that open windows decide instead. Because gProgramPath outlives a test, the
 * fixture sets it again before each one.
 */
#include "SetupTestSupport.h"
#include "setup/RunningCheck.h"
#include "setup/SetupState.h"
#include "win/input.h"
#include "win/library.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <unistd.h>

namespace
{

using namespace setuptest;

// A folder laid out like the system's process list: one folder per process
// id with the link "exe" to its program file.
class RunningCheckTest : public SetupTest
{
  protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        install = MakeFolder("Install");
        // The program file really exists, so paths to it can be resolved through links.
        WriteFile(install / "Velmorax", "program");
        WriteFile(root / "other", "another program");
        proc = MakeFolder("proc");
        gProgramPath = (install / "Velmorax").string();
        win::SetMessageBoxHandler(&BoxAnswers::Answer, &boxes);
    }
    void TearDown() override
    {
        win::SetMessageBoxHandler(nullptr, nullptr);
        // Clears the windowing state, so a window left by a test that stopped early cannot count
        // in a later one.
        win::test::ResetWindowing();
        SetupTest::TearDown();
    }
    // The id is text so that names which are no numbers can be added too. A repeated id throws, as
    // the link already exists.
    void AddProcess(const std::string& id, const fs::path& program)
    {
        fs::create_directory(proc / id);
        fs::create_symlink(program, proc / id / "exe");
    }

    fs::path install;
    fs::path proc;
    BoxAnswers boxes;
};

TEST_F(RunningCheckTest, TheProcessListIsScannedForTheProgramFile)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        // 1 when the program is in the list and 0 when it is not; -1, for a list that cannot be
        // read, is checked after the loop.
        int found;
    };
    const std::vector<Case> cases = {
        {"other programs only",
         [this]
         {
             AddProcess("1", root / "other");
             fs::create_directory(proc / "2"); // gone, or of another user
         },
         0},
        {"the program runs",
         [this]
         {
             AddProcess("1", root / "other");
             AddProcess("4242", install / "Velmorax");
         },
         1},
        {"only entries that are no process ids",
         [this]
         {
             // All three links lead to the program, so a result of 0 can come only from the folder
             // names: a word, zero, and digits followed by a letter.
             AddProcess("self", install / "Velmorax");
             AddProcess("0", install / "Velmorax");
             AddProcess("12a", install / "Velmorax");
         },
         0},
        {"the install folder in other letters and separators",
         [this]
         {
             AddProcess("7", install / "Velmorax");
             // Gives a path such as /tmp/x/install\VELMORAX for the file /tmp/x/Install/Velmorax.
             // The two must compare equal although case and separator differ.
             gProgramPath = Lower(install.string()) + "\\VELMORAX";
         },
         1},
        {"the install folder reached through a link",
         [this]
         {
             // The process link shows the real folder while gProgramPath goes through the link, so
             // equal text is not enough and the paths must be resolved.
             fs::create_directory_symlink(install, root / "linked");
             AddProcess("7", install / "Velmorax");
             gProgramPath = (root / "linked" / "Velmorax").string();
         },
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The list, the link and the path are all rebuilt, since a case may change any of them.
        // Removing "linked" deletes only the link, not the install folder behind it.
        fs::remove_all(proc);
        fs::remove_all(root / "linked");
        fs::create_directory(proc);
        gProgramPath = (install / "Velmorax").string();
        c.arrange();
        EXPECT_EQ(FindProgramProcess(proc.c_str()), c.found);
    }
    EXPECT_EQ(FindProgramProcess((root / "absent").c_str()), -1);
    // The scan alone never asks the user anything.
    EXPECT_TRUE(boxes.texts.empty());
}

// The result is 0 when setup may go on and 1 when it must stop.
TEST_F(RunningCheckTest, TheUserIsAskedUntilTheProgramIsClosedOrTheCheckCancelled)
{
    AddProcess("4242", install / "Velmorax");
    struct Case
    {
        const char* name;
        std::vector<int> answers;
        bool closeAtSecondBox;
        int result;
        std::size_t boxes;
    };
    // The third case retries twice: once while the entry is there, and once after the second box
    // has removed it, which gives 0. In the last case the answer 0 ends the check like a cancel;
    // taken as a retry it would bring up boxes without end.
    const Case cases[] = {
        {"cancel", {win::IDCANCEL}, false, 1, 1},
        {"retry while it runs, then cancel", {win::IDRETRY, win::IDCANCEL}, false, 1, 2},
        {"retry after it was closed", {win::IDRETRY, win::IDRETRY}, true, 0, 2},
        {"the box cannot be shown", {0}, false, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        boxes = BoxAnswers{};
        boxes.answers = c.answers;
        if (c.closeAtSecondBox)
            boxes.beforeAnswer = [this]
            {
                // A box is recorded before this hook runs, so a size of 2 means the second box is
                // open and not yet answered.
                if (boxes.texts.size() == 2)
                    fs::remove_all(proc / "4242");
            };
        EXPECT_EQ(CheckProgramRunning(proc.c_str()), c.result);
        EXPECT_EQ(boxes.texts.size(), c.boxes);
        // Puts back the process that a case removed, so the next case again starts with the
        // program running.
        if (!fs::exists(proc / "4242"))
            AddProcess("4242", install / "Velmorax");
    }
    EXPECT_EQ(boxes.texts.back(), "Velmora is running.\nClose the program, then press the RETRY "
                                  "button to continue setup.\nPress CANCEL to try later.");
}

win::LRESULT PlainProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

// The same window is judged twice, first as a stranger's and then as the program's own; only
// gProgramPath changes between the two.
TEST_F(RunningCheckTest, WithoutAProcessListTheProgramsWindowsAreLookedFor)
{
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = win::GetModuleHandle(nullptr);
    wc.lpszClassName = "SetupCheckWindow";
    win::WNDCLASSEX existing;
    // The class may still be registered when the test is repeated in one process, and registering
    // it twice would fail.
    if (!win::GetClassInfoEx(wc.hInstance, wc.lpszClassName, &existing))
    {
        ASSERT_NE(win::RegisterClassEx(&wc), 0);
    }
    const std::string absent = (root / "absent").string();

    // Windows of another program do not count.
    win::HWND window =
        win::CreateWindowEx(0, "SetupCheckWindow", "Velmora", win::WS_OVERLAPPEDWINDOW, 0, 0, 100,
                            100, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // The title matches the program's name, but the window belongs to this test program and
    // gProgramPath names the file in the install folder, so it is not counted.
    EXPECT_EQ(CheckProgramRunning(absent.c_str()), 0);
    EXPECT_TRUE(boxes.texts.empty());

    // This test program plays the program whose window is seen.
    char self[kSetupPathSize];
    // A result equal to the buffer size would mean a cut path, which could never match.
    ASSERT_LT(win::GetModuleFileName(nullptr, self, sizeof self), sizeof self);
    gProgramPath = self;
    boxes.answers = {win::IDCANCEL};
    EXPECT_EQ(CheckProgramRunning(absent.c_str()), 1);
    EXPECT_EQ(boxes.texts.size(), 1u);

    boxes = BoxAnswers{};
    boxes.answers = {win::IDRETRY, win::IDRETRY};
    // The window is destroyed while the second box is open, so the second Retry finds none and the
    // check ends with 0.
    boxes.beforeAnswer = [&]
    {
        if (boxes.texts.size() == 2)
            win::DestroyWindow(window);
    };
    EXPECT_EQ(CheckProgramRunning(absent.c_str()), 0);
    EXPECT_EQ(boxes.texts.size(), 2u);
}

} // namespace
