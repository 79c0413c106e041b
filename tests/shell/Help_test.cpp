// Help pages opened through xdg-open (the layer records what it would
// open; a fake one on PATH records its arguments), the topic table against the installed pages, the help button
// and control help.
#include "DialogScript.h"
#include "SettingsFixture.h"
#include "resources/resource.h"
#include "shell/DialogObject.h"
#include "shell/DialogRunners.h"
#include "shell/GridControl.h"
#include "shell/Help.h"
#include "shell/HelpTopics.h"
#include "shell/NoteHeadDialogs.h"
#include "shell/UserInterfaceServices.h"
#include "tests/TestPaths.h"
#include "win/gdi_test.h"
#include "win/shell.h"
#include "win/window.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace help_test
{

namespace
{
// Returns the whole file as one string. A file that cannot be opened gives an empty string rather
// than an error, so the searches made on the result then fail to find their text.
std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tests of this fixture share two pieces of global state: gHelpFolder, which picks the pages that
// help requests use, and the recording of shell opens, which keeps a browser from starting. Both
// are set per test and put back in TearDown.
class HelpTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes its
        // pages below an empty root path.
        ASSERT_FALSE(root_.path().empty());
        savedFolder_ = gHelpFolder;
        win::test::RecordShellOpens(true);
        ClearMessageBoxTexts();
    }
    void TearDown() override
    {
        win::test::RecordShellOpens(false);
        gHelpFolder = savedFolder_;
    }
    // What was handed to xdg-open so far, one "1\n<url>\n" each (the
    // layer runs it with the one argument).
    std::string Opened()
    {
        // The taken URLs are appended to opened_, so a later call returns the earlier ones again,
        // followed by the new ones.
        for (const std::string& url : win::test::TakeShellOpens())
            opened_ += "1\n" + url + "\n";
        return opened_;
    }
    // Writes a small help folder for tests that need known pages and anchors. The blank in "help
    // pages" is deliberate: the expected URLs only match if the folder is escaped. Each temporary
    // stream closes at the end of its statement, so the files are complete before a request looks
    // at them.
    void UseFixturePages()
    {
        gHelpFolder = root_ / "help pages";
        std::filesystem::create_directories(gHelpFolder);
        std::ofstream(gHelpFolder + "/index.html") << "<h1 id=\"idh_contents\">Contents</h1>";
        std::ofstream(gHelpFolder + "/staff.html")
            << "<h2 id=\"idh_measure_numbers_dialog\">Measure numbers</h2>"
               "<p id=\"idh_meas_numb_none\">None</p>";
    }
    std::string Url(const std::string& file, const std::string& anchor = {})
    {
        std::string folder = gHelpFolder;
        std::string escaped;
        for (char c : folder)
            escaped += c == ' ' ? std::string("%20") : std::string(1, c);
        return "file://" + escaped + "/" + file + (anchor.empty() ? "" : "#" + anchor);
    }

    TempFolder root_;
    // The value of gHelpFolder before the test, which TearDown puts back so that the next test
    // does not inherit this one's folder.
    std::string savedFolder_;
    std::string opened_;
};

// The lines of a file once it has at least count of them (a child process
// writes it), or what it has when that does not happen soon.
std::vector<std::string> LinesOnceThere(const std::string& path, std::size_t count)
{
    std::vector<std::string> lines;
    // 2000 tries with a 10 ms pause bound the wait to roughly 20 seconds, so a child that never
    // writes leads to a failed comparison and not to a hung test.
    for (int tries = 0; tries < 2000; ++tries)
    {
        // Every try reads the file again from its start, so the lines of the try before have to go
        // or they would be counted twice.
        lines.clear();
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // count is a minimum: further lines already in the file are returned too, and the caller's
        // exact comparison then fails on them.
        if (lines.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

// The user's xdg-open on PATH gets the file URL as its only argument, and
// the program does not wait for it: a browser it runs in the foreground
// must not hold the program up.
TEST_F(HelpTest, XdgOpenGetsTheUrlAsItsOnlyArgumentAndIsNotWaitedFor)
{
    // Recording is switched off here because this test needs a real child process; with it on, the
    // script below would not be run.
    win::test::RecordShellOpens(false);
    UseFixturePages();
    std::filesystem::create_directories(root_ / "bin");
    const std::string log = root_ / "opened.txt";
    // The script polls for this file up to 400 times at 0.05 seconds, about 20 seconds. If
    // ShowHelpTopic waited for its child, the file could not appear in that time and the script
    // would log "still waiting" as a third line, which breaks the two-line comparison.
    const std::string release = root_ / "release";
    // It stays until the test lets it go, and says so if it was not let go.
    std::ofstream(root_ / "bin/xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << log << "'\n"
        << "i=0\nwhile [ ! -e '" << release << "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
        << "[ -e '" << release << "' ] || echo 'still waiting' >> '" << log << "'\n";
    ::chmod((root_ / "bin/xdg-open").c_str(), 0755);
    const char* system = std::getenv("PATH");
    // The fake folder goes in front of the real PATH and does not replace it, since the script
    // itself still needs to find sleep.
    ScopedEnv path("PATH", (root_ / "bin") + ":" + (system ? system : "/usr/bin:/bin"));
    EXPECT_EQ(ShowHelpTopic(nullptr, 1277), 1);
    // Creating the file only after ShowHelpTopic has returned is what proves the point: the script
    // is held until this line, so the call cannot have waited for it.
    std::ofstream(release) << "";
    // The first line is the script's argument count and the second the argument itself. A URL
    // split at a blank would show up as a count above 1.
    EXPECT_EQ(LinesOnceThere(log, 2),
              (std::vector<std::string>{"1", Url("staff.html", "idh_measure_numbers_dialog")}));
    EXPECT_TRUE(RecentMessageBoxTexts().empty());

    // Without an xdg-open to start, the request says help cannot be opened.
    std::filesystem::remove(root_ / "bin/xdg-open");
    // Now PATH holds the emptied bin folder alone, so an xdg-open installed on the machine cannot
    // be found either.
    ScopedEnv bare("PATH", root_ / "bin");
    // The result is 1 here as well, so the return value does not tell a caller that nothing
    // opened; the message box does.
    EXPECT_EQ(ShowHelpTopic(nullptr, 1277), 1);
    EXPECT_EQ(std::string(LastMessageBoxText()), "Can't Open Help file!");
}

// Every topic opens its own section: the page file of its row, at its anchor,
// never the contents fallback; each anchor is written once in the pages.
TEST_F(HelpTest, EveryTopicOpensItsOwnSectionOfTheInstalledPages)
{
    // These are the pages in the build tree's bin folder, while the HelpPages tests further down
    // read the ones in the source tree.
    gHelpFolder = std::string(VELMORA_BINARY_DIR) + "/bin/help";
    ASSERT_TRUE(HelpPagesInstalled()) << gHelpFolder;
    std::set<int> topics;
    for (const HelpPageRow* row = kHelpTopics; row->topic; ++row)
    {
        // A topic may have several rows in the table. Only its first row is compared, as that is
        // the one a lookup is expected to use.
        if (!topics.insert(row->topic).second)
            continue;
        // The data parameter is a pointer that carries a number for context requests. Going
        // through intptr_t widens the int to pointer size before the cast.
        const std::string url =
            HelpUrl(kHelpContextPopup, reinterpret_cast<const char*>(static_cast<std::intptr_t>(row->topic)));
        EXPECT_EQ(url, Url(row->file, row->page)) << row->topic;
        const std::string html = Contents(gHelpFolder + "/" + row->file);
        // The closing quote belongs to the search text, so an anchor that merely begins with this
        // name does not count as a match.
        const std::string id = "id=\"" + std::string(row->page) + "\"";
        const std::size_t at = html.find(id);
        EXPECT_NE(at, std::string::npos) << row->topic << " " << row->page << " in " << row->file;
        if (at != std::string::npos)
        {
            // Searching on from one character past the first hit finds a second anchor of the same
            // name, which would make the jump target ambiguous.
            EXPECT_EQ(html.find(id, at + 1), std::string::npos) << row->page << " twice in " << row->file;
        }
    }
    // This counts distinct topics, not rows. Adding or removing a topic in kHelpTopics means
    // changing this number too, while a further row for a known topic does not.
    EXPECT_EQ(topics.size(), 548u);
    // MIDI Mapper Setup asks with 748; its help is the router section.
    EXPECT_EQ(HelpPageOfTopic(ControlHelpTopic(748, 0)), std::string("idh_midi_router_setup"));
    EXPECT_EQ(HelpPageOfTopic(1111), std::string("hs3350"));
    EXPECT_EQ(HelpPageOfTopic(1447), std::string("idh_installing_the_midi_interface_driver"));
    // A context request for 1000 opens the contents page itself.
    EXPECT_EQ(HelpUrl(kHelpContext, reinterpret_cast<const char*>(std::intptr_t{1000})), Url("index.html"));
}

TEST_F(HelpTest, RequestsRunXdgOpenWithTheFileUrlAsItsOnlyArgument)
{
    UseFixturePages();
    // One request and the URL it must open. data is kept as an integer and cast to the pointer
    // parameter in the loop. Topic 1000 appears twice because the command matters: kHelpContext
    // opens the bare contents page, kHelpContextPopup the anchor on it.
    struct Case
    {
        win::UINT command;
        std::intptr_t data;
        std::string url;
    };
    const std::string contents = Url("index.html");
    const Case cases[] = {
        {kHelpContext, 1000, contents},
        {kHelpContextPopup, 1000, Url("index.html", "idh_contents")},
        {kHelpContext, 1277, Url("staff.html", "idh_measure_numbers_dialog")},
        {kHelpContext, 1342, contents}, // a topic without a written page
        {kHelpContext, 99999, contents},
        {kHelpCommand, 0, contents},
    };
    // Grows in step with the requests and in the format of Opened(), so the one comparison at the
    // end checks the URLs, their order and that nothing else was opened.
    std::string expected;
    for (const Case& c : cases)
    {
        EXPECT_EQ(ShowHelp(nullptr, c.command, reinterpret_cast<const char*>(c.data), nullptr), 1);
        expected += "1\n" + c.url + "\n";
    }
    EXPECT_EQ(ShowHelpContents(nullptr, nullptr), 1);
    expected += "1\n" + contents + "\n";
    // The fixture folder has no search.html, yet its URL is expected: the request is passed on
    // without that page being there.
    EXPECT_EQ(SearchHelp(nullptr, "", nullptr), 1);
    expected += "1\n" + Url("search.html") + "\n";
    // Commands that are not handled return 0 and add nothing to expected. CloseHelp returns 1 but
    // opens nothing either.
    EXPECT_EQ(ShowHelp(nullptr, kHelpOnHelp, nullptr, nullptr), 0);
    EXPECT_EQ(ShowHelp(nullptr, 0x7777, nullptr, nullptr), 0);
    EXPECT_EQ(CloseHelp(nullptr, nullptr), 1);
    EXPECT_EQ(Opened(), expected);
    EXPECT_TRUE(RecentMessageBoxTexts().empty());
}

TEST_F(HelpTest, WithoutTheHelpPagesTheButtonHidesAndRequestsSaySo)
{
    // This folder is never created, which stands for an installation without help pages.
    gHelpFolder = root_ / "no help here";
    EXPECT_EQ(ShowHelpTopic(nullptr, 1002), 1);
    EXPECT_EQ(std::string(LastMessageBoxText()), "Can't Open Help file!");
    EXPECT_EQ(Opened(), "");

    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "HelpTestDialog";
    win::RegisterClassEx(&wc);
    // The dialog has to be visible itself, because IsWindowVisible reports a child as visible only
    // when its parents are.
    win::HWND dialog = win::CreateWindowEx(0, "HelpTestDialog", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                           nullptr, nullptr, nullptr);
    win::HWND button = win::CreateWindowEx(0, "BUTTON", "Help", win::WS_CHILD | win::WS_VISIBLE,
                                           10, 10, 40, 20, dialog,
                                           reinterpret_cast<win::HMENU>(kHelpButtonId), nullptr,
                                           nullptr);
    ASSERT_NE(button, nullptr);
    // The case with pages comes first, to show that the call leaves the button alone; the second
    // call then hides and disables the same button.
    UseFixturePages();
    EXPECT_EQ(HideHelpButtonIfNoHelp(dialog, nullptr), 1);
    EXPECT_TRUE(win::IsWindowVisible(button));
    gHelpFolder = root_ / "no help here";
    EXPECT_EQ(HideHelpButtonIfNoHelp(dialog, "Velmorax.HLP"), 0);
    EXPECT_FALSE(win::IsWindowVisible(button));
    EXPECT_FALSE(win::IsWindowEnabled(button));
    win::DestroyWindow(dialog);
}

TEST_F(HelpTest, ThePointedControlGetsItsTopicElseTheDialogsOwn)
{
    UseFixturePages();
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "HelpTestDialog2";
    win::RegisterClassEx(&wc);
    win::HWND dialog = win::CreateWindowEx(0, "HelpTestDialog2", "", win::WS_POPUP, 100, 100, 300,
                                           200, nullptr, nullptr, nullptr, nullptr);
    win::HWND control = win::CreateWindowEx(0, "BUTTON", "None", win::WS_CHILD, 10, 10, 60, 20,
                                            dialog, reinterpret_cast<win::HMENU>(1110), nullptr,
                                            nullptr);
    ASSERT_NE(control, nullptr);
    win::RECT rect;
    win::GetWindowRect(control, &rect);
    win::HELPINFO info;
    // The id stays 1110 for the next three calls, so only the mouse position and the null info
    // decide between the control's topic and the dialog's.
    info.iCtrlId = 1110;
    // Two pixels inside the control's corner. GetWindowRect gives screen coordinates, the same
    // kind that MousePos holds.
    info.MousePos = {rect.left + 2, rect.top + 2};
    EXPECT_EQ(HelpForControl(dialog, 863, &info), 1);
    info.MousePos = {rect.right + 50, rect.bottom + 50}; // F1 with the mouse elsewhere
    EXPECT_EQ(HelpForControl(dialog, 863, &info), 1);
    EXPECT_EQ(HelpForControl(dialog, 863, nullptr), 1);
    EXPECT_EQ(Opened(), "1\n" + Url("staff.html", "idh_meas_numb_none") + "\n1\n" +
                            Url("staff.html", "idh_measure_numbers_dialog") + "\n1\n" +
                            Url("staff.html", "idh_measure_numbers_dialog") + "\n");
    // An info with control id 0 is refused with 0, unlike a null info, which fell back to the
    // dialog's own topic above.
    info.iCtrlId = 0;
    EXPECT_EQ(HelpForControl(dialog, 863, &info), 0) << "a control without an id";
    EXPECT_EQ(HelpForControl(dialog, 4242, nullptr), 0) << "a dialog without a row";
    EXPECT_EQ(ControlHelpTopic(863, 1113), 1284);
    EXPECT_EQ(ControlHelpTopic(812, 0), 1342);
    win::DestroyWindow(dialog);
}
// Help of the installed pages for a topic, as HelpUrl gives it.
std::string PageOf(int topic, bool popup)
{
    return HelpUrl(popup ? kHelpContextPopup : kHelpContext,
                   reinterpret_cast<const char*>(static_cast<std::intptr_t>(topic)));
}

// "?" on a control: WM_HELP with the pointer on it.
win::HELPINFO PointAt(win::HWND dialog, int id)
{
    // The rectangle starts out zeroed, so a control that the dialog lacks gives the point 1, 1 and
    // not random coordinates.
    win::RECT rect{};
    win::GetWindowRect(win::GetDlgItem(dialog, id), &rect);
    win::HELPINFO info;
    info.iCtrlId = id;
    info.hItemHandle = win::GetDlgItem(dialog, id);
    info.MousePos = {rect.left + 1, rect.top + 1};
    return info;
}

TEST_F(HelpTest, TheHelpButtonF1AndThePointerOfARunDialogReachItsTopics)
{
    gHelpFolder = std::string(VELMORA_BINARY_DIR) + "/bin/help";
    ASSERT_TRUE(HelpPagesInstalled());
    using dialog_script::Step;
    const Step helpButton = [](win::HWND dialog) {
        ASSERT_TRUE(win::IsWindowVisible(win::GetDlgItem(dialog, kHelpButtonId)));
        const win::HWND button = win::GetDlgItem(dialog, kHelpButtonId);
        win::RECT r{};
        win::GetWindowRect(button, &r);
        // A click at the middle of the button goes through real mouse input, so hit testing and
        // the button's own handling are covered too. With edges 100 and 140 it lands at 140 + 100
        // over 2, which is 120.
        win::test::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // The click is taken before the next step's keys.
        win::MSG msg;
        // Only mouse messages are taken out, so that others stay queued for the dialog's own loop.
        // IsDialogMessage gets each one first, as it would in a modal loop.
        while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
            if (!win::IsDialogMessage(dialog, &msg))
                win::DispatchMessage(&msg);
    };
    const Step f1OnTheCheckBox = [](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, IDC_PICK_LIST_LOAD_LAST_FILE_ON_STARTUP));
        // The pointer is moved off the check box before F1 is pressed. Otherwise the box's own
        // topic would open, and this step is there to show that focus alone gives the dialog's
        // topic.
        win::test::MouseMove(1, 1);
        win::test::KeyPress(win::VK_F1);
    };
    const Step pointerOnTheCheckBox = [](win::HWND dialog) {
        win::HELPINFO info = PointAt(dialog, IDC_PICK_LIST_LOAD_LAST_FILE_ON_STARTUP);
        // SendMessage returns only after the dialog has handled WM_HELP, so passing the address of
        // the local info is fine.
        win::SendMessage(dialog, win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info));
    };
    // The steps have to be queued before the dialog runs, because the call below is modal and
    // returns only once Escape has closed it. The 2 it returns is the value of IDCANCEL.
    dialog_script::RunWhenTheDialogOpens({helpButton, f1OnTheCheckBox, pointerOnTheCheckBox,
                                          dialog_script::Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunPickListOptionsDialog(), 2);
    const std::string own = PageOf(2301, false);
    // PageOf uses the program's own HelpUrl, so a fallback to the contents page would look equal
    // on both sides of the comparison below. Checking the anchor here rules that out.
    EXPECT_NE(own.find("#idh_picklist_entries"), std::string::npos) << own;
    EXPECT_EQ(Opened(), "1\n" + own + "\n1\n" + own + "\n1\n" + PageOf(2304, true) + "\n");
}

// A help button is drawn with its picture even when the dialog's own
// procedure answers no WM_DRAWITEM (the Prepare Import, Extract Part
// Layout and Text Block dialogs leave it to the runner).
TEST_F(HelpTest, EveryRunDialogsHelpButtonShowsItsPicture)
{
    const struct
    {
        const char* name;
        int templateId;
    } cases[] = {{"Prepare Import", IDD_IMPORT_OPTIONS},
                 {"Extract Part Layout", IDD_EXTRACT_PART_LAYOUT},
                 {"Text Block", IDD_RICH_TEXT_BLOCK}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The counters are static so that the look step can use them without capturing anything.
        // They keep their values between the cases, which is why each case resets them.
        static int dark;
        static int light;
        static bool visible;
        dark = light = 0;
        visible = false;
        const dialog_script::Step look = [](win::HWND dialog) {
            const win::HWND button = win::GetDlgItem(dialog, kHelpButtonId);
            visible = button && win::IsWindowVisible(button);
            if (!visible)
                return;
            // Invalidating and then updating makes the button paint at once, before its pixels are
            // read.
            win::InvalidateRect(button, nullptr, 1);
            win::UpdateWindow(button);
            for (const win::COLORREF p : win::test::WindowPixels(button).pixels)
            {
                // The sum of the three colour channels, 0 to 765. Below 300 counts as dark and
                // above 600 as light; a middle grey of 128 gives 384 and counts as neither. A
                // picture has to have some of both, so a plain face does not pass.
                const int sum = (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
                dark += sum < 3 * 100;
                light += sum > 3 * 200;
            }
        };
        dialog_script::RunWhenTheDialogOpens({look, dialog_script::Press(win::VK_ESCAPE)});
        // A procedure that draws nothing of its own.
        RunModalDialog(nullptr, nullptr, c.templateId,
                       [](win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM) -> win::INT_PTR {
                           // Escape reaches the procedure as WM_COMMAND with IDCANCEL. Without
                           // this EndDialog the modal call would not return.
                           if (msg == win::WM_COMMAND && win::LOWORD(wParam) == win::IDCANCEL)
                               win::EndDialog(dialog, 2);
                           // Everything but WM_INITDIALOG gets 0, WM_DRAWITEM included, so any
                           // picture must come from RunModalDialog.
                           return msg == win::WM_INITDIALOG;
                       });
        ASSERT_TRUE(visible);
        EXPECT_GT(dark, 10) << "the help button shows no picture";
        EXPECT_GT(light, 10);
    }
}

struct PickListObject : DialogObject
{
    using DialogObject::DialogObject;
};

TEST_F(HelpTest, DialogObjectsHideTheHelpButtonWithoutPagesAndOpenTheirTopics)
{
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "HelpTestObject";
    win::RegisterClassEx(&wc);
    const win::HWND dialog = win::CreateWindowEx(0, "HelpTestObject", "", win::WS_POPUP | win::WS_VISIBLE, 100,
                                                 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
    const win::HWND button =
        win::CreateWindowEx(0, "BUTTON", "", win::WS_CHILD | win::WS_VISIBLE | win::BS_OWNERDRAW, 10, 150, 20,
                            20, dialog, reinterpret_cast<win::HMENU>(kHelpButtonId), nullptr, nullptr);
    const win::HWND check = win::CreateWindowEx(
        0, "BUTTON", "Load", win::WS_CHILD | win::WS_VISIBLE | win::BS_AUTOCHECKBOX, 10, 10, 100, 20, dialog,
        reinterpret_cast<win::HMENU>(IDC_PICK_LIST_LOAD_LAST_FILE_ON_STARTUP), nullptr, nullptr);
    ASSERT_NE(check, nullptr);
    PickListObject object(nullptr);
    object.templateId = IDD_PICK_LIST;
    // StaticDlgProc is static and takes only the window and message, so the object it works for is
    // supplied through this global.
    gCurrentDialogObject = &object;

    // Without the pages the button goes.
    gHelpFolder = root_ / "no help here";
    EXPECT_EQ(DialogObject::StaticDlgProc(dialog, win::WM_INITDIALOG, 0, 0), 1);
    EXPECT_FALSE(win::IsWindowVisible(button));
    // Undoes both effects of the first run, hiding and disabling, since the next WM_INITDIALOG is
    // only expected to leave a visible button as it is.
    win::ShowWindow(button, win::SW_SHOW);
    win::EnableWindow(button, win::TRUE);

    gHelpFolder = std::string(VELMORA_BINARY_DIR) + "/bin/help";
    EXPECT_EQ(DialogObject::StaticDlgProc(dialog, win::WM_INITDIALOG, 0, 0), 1);
    EXPECT_TRUE(win::IsWindowVisible(button));
    // A wParam that is just the id has a high word of 0, which is BN_CLICKED, so this is what a
    // click on the button sends.
    DialogObject::StaticDlgProc(dialog, win::WM_COMMAND, kHelpButtonId, reinterpret_cast<win::LPARAM>(button));
    win::HELPINFO info = PointAt(dialog, IDC_PICK_LIST_LOAD_LAST_FILE_ON_STARTUP);
    EXPECT_EQ(DialogObject::StaticDlgProc(dialog, win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info)), 1);
    EXPECT_EQ(Opened(), "1\n" + PageOf(2301, false) + "\n1\n" + PageOf(2304, true) + "\n");
    // object is a local variable, so the global pointer is cleared before it goes out of scope and
    // before DestroyWindow sends its last messages.
    gCurrentDialogObject = nullptr;
    win::DestroyWindow(dialog);
}

// Every control row names a topic with a page, a dialog of the program and
// a control that dialog has; every dialog with control rows has its own row.
TEST(ControlHelp, RowsNameRealDialogsControlsAndTopics)
{
    std::set<int> dialogs, withOwnRow;
    int rows = 0;
    // The grid of Select Symbol is a class of the program's own.
    ASSERT_TRUE(RegisterGridClass());
    // Pages are children: they get a window to live in.
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "ControlHelpHost";
    win::RegisterClassEx(&wc);
    const win::HWND host = win::CreateWindowEx(0, "ControlHelpHost", "", win::WS_POPUP, 0, 0, 600, 500, nullptr,
                                               nullptr, nullptr, nullptr);
    for (const ControlHelpRow* row = ControlHelpRows(); row->key; ++row, ++rows)
    {
        // A key packs the dialog id into the upper 16 bits and the control id into the lower 16.
        // 0x035F0456 is dialog 863, control 1110.
        const int dialogId = static_cast<int>(row->key >> 16);
        const int controlId = static_cast<int>(row->key & 0xFFFF);
        SCOPED_TRACE(testing::Message() << dialogId << "/" << controlId);
        EXPECT_NE(HelpRowOfTopic(row->topic), nullptr) << row->topic;
        EXPECT_EQ(ControlHelpTopic(dialogId, controlId), row->topic) << "a key given twice";
        dialogs.insert(dialogId);
        if (controlId == 0)
        {
            // Control id 0 marks the row of the dialog itself, so there is no control to look up
            // and no template to create.
            withOwnRow.insert(dialogId);
            continue;
        }
        // The Measure Numbering page asks with the key of an older dialog.
        const int templateId = dialogId == 863 ? IDD_MEASURE_NUMBERING : dialogId;
        const win::DialogTemplateBlock block = DialogTemplate(nullptr, templateId);
        ASSERT_NE(block.data, nullptr);
        const win::HWND dialog = win::CreateDialogIndirectParam(
            nullptr, block, host, [](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::INT_PTR {
                return msg == win::WM_INITDIALOG;
            }, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(win::GetDlgItem(dialog, controlId), nullptr);
        win::DestroyWindow(dialog);
    }
    win::DestroyWindow(host);
    // withOwnRow can only hold ids that are in dialogs as well, so the sets differ exactly when
    // some dialog has control rows but no row with id 0.
    EXPECT_EQ(dialogs, withOwnRow);
    // Guards against a table that ends early at a zero key, where the checks in the loop would
    // pass on too few rows.
    EXPECT_GT(rows, 60);
}
} // namespace

namespace
{
TEST(HelpPages, EveryLinkReachesAnExistingPageAndAnchor)
{
    const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/resources/help";
    // Group 1 is the file and group 3 the anchor without its #. For staff.html#idh_print_quality
    // they are staff.html and idh_print_quality. A link to an anchor on its own page has no file
    // part and is not matched.
    const std::regex link("href=\"([^\"#]+)(#([^\"]+))?\"");
    int links = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string html = Contents(entry.path().string());
        for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it)
        {
            // Every target is taken as a file in the help folder, so a web address would fail the
            // check below as a missing file.
            const std::string target = folder + "/" + (*it)[1].str();
            ASSERT_TRUE(std::filesystem::is_regular_file(target)) << entry.path() << " -> " << target;
            if ((*it)[3].matched)
            {
                EXPECT_NE(Contents(target).find("id=\"" + (*it)[3].str() + "\""), std::string::npos)
                    << entry.path() << " -> " << (*it)[0];
                // Anchors are the topic table's page names.
                bool known = false;
                for (const HelpPageRow* row = kHelpTopics; row->topic && !known; ++row)
                    known = (*it)[3].str() == row->page;
                EXPECT_TRUE(known) << (*it)[3].str();
            }
            ++links;
        }
    }
    // Makes sure the pattern really matched something; with no links found, the loops above would
    // pass without checking anything.
    EXPECT_GT(links, 10);
}
} // namespace

namespace
{
// The keyword index reaches every topic's section, and the pages are plain:
// UTF-8 HTML with one shared style sheet, no scripts, nothing fetched, and
// no anchor written on two pages.
TEST(HelpPages, TheIndexReachesEverySectionAndThePagesArePlain)
{
    const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/resources/help";
    const std::string index = Contents(folder + "/search.html");
    std::set<std::string> missing;
    // Where a topic has several rows, only the one HelpRowOfTopic returns is required in the
    // index, since the others are not reached by a lookup.
    for (const HelpPageRow* row = kHelpTopics; row->topic; ++row)
        if (HelpRowOfTopic(row->topic) == row &&
            index.find("href=\"" + std::string(row->file) + "#" + row->page + "\"") == std::string::npos)
            missing.insert(row->page);
    EXPECT_TRUE(missing.empty()) << missing.size() << " sections missing, first "
                                 << (missing.empty() ? "" : *missing.begin());

    const std::regex id("id=\"([^\"]+)\"");
    std::map<std::string, std::string> owner;
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        const std::string text = Contents(entry.path().string());
        if (entry.path().extension() == ".css")
        {
            EXPECT_EQ(name, "help.css");
            continue;
        }
        ASSERT_EQ(entry.path().extension(), ".html") << name;
        ++pages;
        EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos) << name;
        EXPECT_NE(text.find("<link rel=\"stylesheet\" href=\"help.css\">"), std::string::npos) << name;
        // The search covers the whole text of a page and not only its attributes, so even a
        // sentence that mentions one of these strings fails.
        for (const char* banned : {"<script", "src=", "http:", "https:", "@import", "url("})
            EXPECT_EQ(text.find(banned), std::string::npos) << name << " holds " << banned;
        for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it)
        {
            // emplace leaves an existing entry alone and returns its position, so at->second names
            // the page that had the anchor first. An anchor repeated within one page fails here
            // too.
            const auto [at, added] = owner.emplace((*it)[1].str(), name);
            EXPECT_TRUE(added) << (*it)[1].str() << " in " << at->second << " and " << name;
        }
    }
    EXPECT_GE(pages, 11);
}
} // namespace

namespace
{
// Every section says what the program does; the few features it has none
// of say so in one wording, and the keyword index marks exactly those.
TEST(HelpPages, OnlyTheFeaturesTheProgramLacksAreMarkedNotOffered)
{
    const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/resources/help";
    // The full list of sections marked as not offered. When a feature is added or dropped, this
    // set, the section's marking and the index entry have to change together, as both comparisons
    // below are exact.
    const std::set<std::string> lacking = {
        "idh_installing_a_manufacturers_driver", "idh_installing_the_midi_interface_driver",
        "idh_meas_numb_skip_1st", "idh_meas_numb_starting_meas", "idh_print_quality",
        "idh_send_patches_before_play", "idh_snap_to_margins"};
    // Matches an element whose id is its last attribute, with plain text up to the closing tag,
    // followed directly by a notoffered paragraph or definition. A heading with other tags inside
    // would not be found and its section would be missing from found.
    const std::regex marked("id=\"([^\"]+)\">[^<]*</(dt|h1|h2)>\\s*<(dd|p) class=\"notoffered\">"
                            "Not offered by this program");
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string text = Contents(entry.path().string());
        for (const char* stale : {"Planned", "planned", "not in this version"})
            EXPECT_EQ(text.find(stale), std::string::npos) << entry.path().filename() << ": " << stale;
        for (std::sregex_iterator it(text.begin(), text.end(), marked), end; it != end; ++it)
            found.insert((*it)[1].str());
        // The wording is used only where a section is marked with it.
        std::size_t uses = 0;
        for (std::size_t at = text.find("Not offered by this program"); at != std::string::npos;
             at = text.find("Not offered by this program", at + 1))
            ++uses;
        std::size_t marks = 0;
        for (std::size_t at = text.find("class=\"notoffered\""); at != std::string::npos;
             at = text.find("class=\"notoffered\"", at + 1))
            ++marks;
        // Equal counts on each page catch the wording used without the class and the class used
        // with other wording. The search is case-sensitive, so the index's "(not offered)" does
        // not count as a use.
        EXPECT_EQ(uses, marks) << entry.path().filename();
    }
    EXPECT_EQ(found, lacking);

    const std::string index = Contents(folder + "/search.html");
    // Picks the anchor from an index link that is followed by one blank and "(not offered)".
    // Anchors here may hold only small letters, digits and underscores.
    const std::regex entry("#([a-z0-9_]+)\">[^<]*</a> \\(not offered\\)");
    std::set<std::string> indexed;
    for (std::sregex_iterator it(index.begin(), index.end(), entry), end; it != end; ++it)
        indexed.insert((*it)[1].str());
    EXPECT_EQ(indexed, lacking);
}
} // namespace

} // namespace help_test
