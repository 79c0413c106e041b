// The score clipboard on a real X server: a copy offers PNG, SVG and the
// program's clip format to other programs, and a copy that another
// program owns the clipboard with is taken in and pasted.
#include "PaintedScoreFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/NoteObject.h"
#include "render/PageGeometry.h"
#include "render/PagePaint.h"
#include "view/ClipTransfer.h"
#include "view/CopyAsPicture.h"
#include "view/NewScoreView.h"
#include "view/ScoreClipboard.h"
#include "view/MarqueeSelection.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/PageImage.h"
#include "text/PictureObject.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/OpenViewList.h"
#include "platform/src/clipboard_internal.h"
#include "win/clipboard.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Runs the clipboard against a private Xvfb server, with xclip in the part of the other program:
// it reads what a copy offers, or owns the clipboard with clip bytes, a PNG, RTF or plain text.
// Each test passes a member function to InChild, which forks, so the clipboard's link to the
// display lives and ends in the child and only an exit status comes back. A change of owner
// reaches the program with a delay, so the bodies poll for it, up to 600 tries with 100 ms between
// them.
extern char** environ;

namespace
{

// Looks through PATH as a shell would, in order, and stops at the first entry with an executable
// of that name.
bool HasTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The bound is <= so that a colon at the very end still yields its last, empty entry: for
    // "/bin:" the final round starts at 5, the length of the string.
    for (std::size_t start = 0; start <= dirs.size();)
    {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry means the current directory: "/usr/bin::/bin" is tried as "/usr/bin", "."
        // and "/bin".
        if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// A child with its standard output on a pipe, ended with the test.
class Child
{
  public:
    // A quiet child writes to /dev/null: one that leaves a process of its
    // own behind would hold the pipe open.
    explicit Child(const std::vector<std::string>& argv, bool quiet = false)
    {
        int fds[2];
        // Both members stay -1 here, so All returns an empty string and the destructor does
        // nothing.
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The actions run in the order they were added, so the pipe is already on descriptor 1
        // when the child's two spare descriptors are closed.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<char*> args;
        // The pointers lead into argv's own strings, which outlive the spawn call; the list must
        // end with a null pointer.
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // The call returns an error number and may leave pid_ undefined on failure, hence the
        // reset to -1.
        if (posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end, or the read in All would never see the end of the
        // output.
        close(fds[1]);
        out_ = fds[0];
    }
    ~Child()
    {
        // The test for a positive pid matters: kill with -1 would signal every process this user
        // may signal. The wait then collects the child, so no zombie is left.
        if (pid_ > 0)
        {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    // A copy would signal the same process and close the same descriptor a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The first line it prints, waiting at most the time.
    std::string FirstLine(int timeoutMs)
    {
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos)
        {
            // The time limit starts anew for each byte. Reading single bytes leaves anything after
            // the newline in the pipe.
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0 || read(out_, &c, 1) != 1)
                break;
            line += c;
        }
        // After a timeout or the end of output there is no newline, and what has arrived so far is
        // returned, possibly nothing.
        return line.substr(0, line.find('\n'));
    }
    // Everything it prints until it ends.
    std::string All()
    {
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_, buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<std::size_t>(n));
        // Once collected, the pid may be given to another process, so it is forgotten before the
        // destructor could signal it.
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return all;
    }

    pid_t Pid() const { return pid_; }

  private:
    // -1 means there is no process to signal or wait for.
    pid_t pid_ = -1;
    int out_ = -1;
};

// Returns when the xclip process it started ends. With -i, xclip leaves a background process that
// goes on owning the clipboard; such calls pass quiet and get an empty string back.
std::string Xclip(const std::vector<std::string>& args, bool quiet = false)
{
    std::vector<std::string> argv{"xclip", "-selection", "clipboard"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child tool(argv, quiet);
    return tool.All();
}

// Gives each test its own X server and a small score to copy from. The xclip calls find the server
// through DISPLAY, which InChild sets, so they belong inside a body run by it.
class ClipboardScreenTest : public PaintedScoreFixture
{
  protected:
    void SetUp() override
    {
        if (!HasTool("Xvfb") || !HasTool("xclip"))
            GTEST_SKIP() << "Xvfb or xclip is missing (install the packages of deps/apt.txt)";
        PaintedScoreFixture::SetUp();
        // No reset when the last client leaves: a reset drops a client that
        // is connecting meanwhile (an xclip that would own the clipboard).
        server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1",
                                                                   "-screen", "0", "1024x768x24",
                                                                   "-nolisten", "tcp", "-noreset"});
        // With -displayfd 1 the server picks a free display and prints its number to the pipe, so
        // "7" becomes ":7". A server that never starts leaves just ":", which the next line
        // catches.
        display_ = ":" + server_->FirstLine(20000);
        ASSERT_NE(display_, ":") << "Xvfb did not start";
    }

    // Runs the body in a child process that shares the display's clipboard
    // from its first use on, so that the display's end never reaches this
    // process; the child's failures are printed as they happen.
    void InChild(void (ClipboardScreenTest::*body)())
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            // Only the child's environment changes, and it must do so before the body first
            // touches the clipboard.
            setenv("DISPLAY", display_.c_str(), 1);
            unsetenv("VELMORA_TEST");
            (this->*body)();
            // _exit runs no destructors, so the child's copy of server_ does not end the Xvfb that
            // the parent still owns.
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal has not exited normally, so a crash in the body fails the
        // test just as a failed check does.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    }

    void TearDown() override
    {
        // Reached in the parent alone, because the child leaves through _exit.
        ForgetScoreClipboard();
        FreePictureClip();
        PaintedScoreFixture::TearDown();
    }

    // Puts one note into each of measures 1 and 2 of staff 1, copies both measures of both staves,
    // offers them to the display and then adds the picture of the same system.
    void MakeCopy()
    {
        MakePaintedScore(2, 8);
        view->location.page = view->layoutPage = &document->firstPage;
        view->visibleVoiceMask = ScoreView::kAllVoices;
        for (int m = 1; m <= 2; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, 1, m);
            auto* note = document->NewObject<NoteObject>();
            ASSERT_NE(note, nullptr);
            note->durationCode = 10;
            note->staffPosition = note->otherStaffPosition = static_cast<std::int8_t>(m);
            InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
        }
        SetViewLocation(view, 1, 1);
        ClearScoreClipboard();
        SelectionRange range;
        range.firstStaff = 1;
        range.lastStaff = 2;
        range.firstMeasure = 1;
        range.lastMeasure = 2;
        ASSERT_TRUE(CopyMeasureRange(view, range));
        // The offer has to follow CopyMeasureRange, so that it is made for the new copy and not
        // for the cleared clipboard.
        OfferClipData();
        ScoreSystem* system = document->firstPage.firstSystem;
        // The rectangle spans the page's width, from 1024 above the bottom of staff 1 to 512 below
        // the bottom of staff 2, so all lines of both staves fall inside.
        ASSERT_EQ(CopySelectionAsPicture(view, kPageLeftOrigin, StaffBottomY(system, 1) - 1024,
                                         kPageLeftOrigin + document->pageWidth,
                                         StaffBottomY(system, 2) + 512),
                  1);
    }

    // Counts every object of the first voice; a measure that does not exist counts as 0.
    int NotesIn(int staff, int measure)
    {
        int count = 0;
        if (StaffMeasure* cell = StaffMeasureAt(document, staff, measure))
            for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
                ++count;
        return count;
    }

  public:
    // The bodies are public because the test classes derive from this one, and a derived class may
    // not form a pointer to a protected member through the base's name.
    void OffersFormats();
    void TakesForeignCopy();
    void AsksAHungOwnerOnce();
    void PastesAnotherProgramsPicture();

  protected:
    // Its destructor ends the server, after TearDown has run.
    std::unique_ptr<Child> server_;
    std::string display_;
};

TEST_F(ClipboardScreenTest, ACopyIsOfferedAsPngSvgAndTheClipFormat)
{
    InChild(&ClipboardScreenTest::OffersFormats);
}

TEST_F(ClipboardScreenTest, AnotherProgramsCopyIsTakenInBeforePaste)
{
    InChild(&ClipboardScreenTest::TakesForeignCopy);
}

TEST_F(ClipboardScreenTest, AnOwnerThatNeverAnswersIsAskedOnceUntilAnotherOwnsTheClipboard)
{
    InChild(&ClipboardScreenTest::AsksAHungOwnerOnce);
}

TEST_F(ClipboardScreenTest, AnotherProgramsImageIsPastedAsAPictureAndItsRtfTakenIn)
{
    InChild(&ClipboardScreenTest::PastesAnotherProgramsPicture);
}

// The clipboard's text as this process sees it after opening it.
std::string OpenedText()
{
    // Stays empty both when the clipboard cannot be opened and when it holds no text, so a caller
    // cannot tell the two apart.
    std::string text;
    if (!win::OpenClipboard(nullptr))
        return text;
    if (win::HGLOBAL memory = win::GetClipboardData(win::CF_TEXT))
    {
        // The text is copied while the block is locked and the clipboard is still open; the
        // pointer is not used after that.
        text = static_cast<const char*>(win::GlobalLock(memory));
        win::GlobalUnlock(memory);
    }
    win::CloseClipboard();
    return text;
}

void ClipboardScreenTest::AsksAHungOwnerOnce()
{
    const std::string path = std::filesystem::temp_directory_path() /
                             ("velmora-hung-" + std::to_string(getpid()) + ".txt");
    std::ofstream(path) << "hung";
    // In the foreground, so that it can be stopped once it owns the clipboard.
    Child hung({"xclip", "-selection", "clipboard", "-quiet", "-i", path}, true);
    ASSERT_GT(hung.Pid(), 0);
    std::string shown;
    // Waits until xclip really serves the text. Stopping it earlier could leave the clipboard
    // without an owner, and nothing would hang.
    for (int tries = 0; tries < 600 && shown != "hung"; ++tries)
    {
        shown = Xclip({"-o"});
        if (shown != "hung")
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::remove(path.c_str());
    ASSERT_EQ(shown, "hung");
    // A stopped process keeps its connection and so still owns the clipboard, but it answers no
    // request.
    ASSERT_EQ(kill(hung.Pid(), SIGSTOP), 0);

    // Only the difference counts: if the counter stands at 5, the first opening makes it 6 and the
    // second must leave it at 6.
    const int before = win::detail::DisplayClipboardRequests();
    EXPECT_EQ(OpenedText(), "");
    EXPECT_EQ(win::detail::DisplayClipboardRequests(), before + 1) << "its targets only";
    EXPECT_EQ(OpenedText(), "");
    EXPECT_EQ(win::detail::DisplayClipboardRequests(), before + 1) << "not asked again";

    // Another program's copy is read as before.
    const std::string next = std::filesystem::temp_directory_path() /
                             ("velmora-next-" + std::to_string(getpid()) + ".txt");
    std::ofstream(next) << "next";
    // The new owner must lift the refusal to ask. The file can go right after this call, as xclip
    // has read it before its foreground process ends.
    Xclip({"-i", next}, true);
    std::remove(next.c_str());
    for (int tries = 0; tries < 600 && shown != "next"; ++tries)
    {
        shown = OpenedText();
        if (shown != "next")
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(shown, "next");
    // SIGTERM would stay pending in a stopped process, and the destructor's wait would then never
    // return. SIGKILL ends it even while stopped.
    kill(hung.Pid(), SIGKILL);
}

void ClipboardScreenTest::OffersFormats()
{
    // An ASSERT inside MakeCopy returns only from MakeCopy; this wrapper stops the body as well.
    ASSERT_NO_FATAL_FAILURE(MakeCopy());
    // TARGETS is the X convention for asking an owner which formats it can deliver.
    const std::string targets = Xclip({"-t", "TARGETS", "-o"});
    for (const char* target : {"image/png", "image/svg+xml", "application/x-velmora-clip"})
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;

    const std::string png = Xclip({"-t", "image/png", "-o"});
    const std::string path = std::filesystem::temp_directory_path() /
                             ("velmora-clip-" + std::to_string(getpid()) + ".png");
    std::ofstream(path, std::ios::binary) << png;
    win::test::Image image;
    ASSERT_TRUE(win::test::ReadPng(path, image));
    std::remove(path.c_str());
    // A difference of up to 8 pixels in each direction is allowed between the PNG and the size the
    // program recorded for its picture.
    EXPECT_NEAR(image.width, gPictureClipSize.cx, 8);
    EXPECT_NEAR(image.height, gPictureClipSize.cy, 8);
    // The ten staff lines of the selected system run across the picture.
    int lineRows = 0;
    for (int y = 0; y < image.height; ++y)
    {
        int dark = 0;
        for (int x = 0; x < image.width; ++x)
            dark += Dark(image.At(x, y));
        // A row counts once about a quarter of its pixels are dark: at a width of 800, 2 * dark
        // must reach 400, so 200 are enough. Notes and bar lines darken far less of a row.
        lineRows += 2 * dark >= image.width / 2;
    }
    // Two staves of five lines give 10 only if each line fills a single row of pixels; a line
    // spread over two dark rows would count twice.
    EXPECT_EQ(lineRows, 10);

    const std::string svg = Xclip({"-t", "image/svg+xml", "-o"});
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

void ClipboardScreenTest::TakesForeignCopy()
{
    ASSERT_NO_FATAL_FAILURE(MakeCopy());
    // These bytes hold measures 1 and 2 and are kept while the program's own clipboard moves on to
    // something else.
    const std::string clip = Xclip({"-t", "application/x-velmora-clip", "-o"});
    ASSERT_FALSE(clip.empty());
    // This program's own copy is now another one: measure 3 alone.
    ClearScoreClipboard();
    SelectionRange range;
    range.firstStaff = range.lastStaff = 1;
    range.firstMeasure = range.lastMeasure = 3;
    ASSERT_TRUE(CopyMeasureRange(view, range));
    OfferClipData();
    // The clipboard numbers its measures from 1 whatever their place in the score: measure 3 alone
    // ends at 1, the earlier copy at 2. That difference shows below which copy is held.
    ASSERT_EQ(gClipboardSelection.lastMeasure, 1);

    // Another program takes the clipboard over with that copy.
    const std::string path = std::filesystem::temp_directory_path() /
                             ("velmora-clip-" + std::to_string(getpid()) + ".clip");
    std::ofstream(path, std::ios::binary) << clip;
    // From here on xclip owns the display's clipboard, offering the saved bytes under the
    // program's own format name.
    Xclip({"-t", "application/x-velmora-clip", "-i", path}, true);
    std::remove(path.c_str());
    bool taken = false;
    for (int tries = 0; tries < 600 && !taken; ++tries)
    {
        // Returns false until the new owner's copy has been taken in, so it is asked again and
        // again.
        taken = TakeForeignClipData();
        if (!taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(taken);
    ASSERT_TRUE(ScoreClipboardHasSelection());
    EXPECT_EQ(gClipboardSelection.lastMeasure, 2);
    SetViewLocation(view, 1, 5);
    EXPECT_EQ(PasteSelection(document, view), 1);
    EXPECT_EQ(NotesIn(1, 5), 1);
    EXPECT_EQ(NotesIn(1, 6), 1);
    // Measure 7 is checked as well, to show that the paste ended with the block's two measures.
    EXPECT_EQ(NotesIn(1, 7), 0);
}

// Another program copies a PNG (made here: red left half, blue right
// half): Paste Picture places it on the page as a DIB of its size. Then
// it copies RTF, which is taken in under the registered format's name.
void ClipboardScreenTest::PastesAnotherProgramsPicture()
{
    constexpr int kWidth = 48;
    constexpr int kHeight = 32;
    MakePaintedScore(2, 8);
    view->location.page = view->layoutPage = &document->firstPage;
    SetViewLocation(view, 1, 1);
    const std::string png = std::filesystem::temp_directory_path() /
                            ("velmora-image-" + std::to_string(getpid()) + ".png");
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 0, 0);
        // Red fills columns 0 to 23 and blue 24 to 47, with the border on a whole pixel so that no
        // mixed colour arises in the source.
        cairo_rectangle(cr, 0, 0, kWidth / 2, kHeight);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, kWidth / 2, 0, kWidth / 2, kHeight);
        cairo_fill(cr);
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(s, png.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
    }
    Xclip({"-t", "image/png", "-i", png}, true);
    std::remove(png.c_str());
    bool offered = false;
    for (int tries = 0; tries < 600 && !offered; ++tries)
    {
        if (win::OpenClipboard(nullptr))
        {
            // Only a PNG was offered, so finding CF_DIB here means that the program converts it.
            // The clipboard is closed again on every try, as a later opening depends on that.
            offered = win::IsClipboardFormatAvailable(win::CF_DIB) != 0;
            win::CloseClipboard();
        }
        if (!offered)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(offered) << "the other program's PNG is on the clipboard as a DIB";

    // The point lies 2500 above the first system, so the picture lands clear of the staves and
    // their ink does not cover its colours.
    view->insertionPoint = {kPageLeftOrigin + 1500, document->firstPage.firstSystem->y - 2500};
    // The click on OK has to be arranged first, because the dialog opens inside PastePicture and
    // waits there for an answer.
    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog)
         { win::SendMessage(win::GetDlgItem(dialog, win::IDOK), win::BM_CLICK, 0, 0); }});
    OpenViewList open;
    open.Open(view);
    PastePicture(view);
    open.Close();
    PictureObject* picture = nullptr;
    // The last picture in the page's chain is kept; with none the pointer stays null and the
    // ASSERT below stops the body.
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::Picture)
            picture = static_cast<PictureObject*>(o);
    ASSERT_NE(picture, nullptr) << "Paste Picture placed the image";
    EXPECT_EQ(picture->kind, PictureObject::kDib);
    DibLayout layout;
    ASSERT_TRUE(ParseDib(picture->data, picture->dataSize, &layout));
    EXPECT_EQ(layout.width, kWidth);
    // A DIB stored from the top row down has a negative height, so only the size is compared.
    EXPECT_EQ(std::abs(layout.height), kHeight);
    EXPECT_NE(picture->flags & PictureObject::kColour, 0);

    win::test::Image image;
    std::string error;
    ASSERT_TRUE(RenderPageImage(document, 1, 4, &image, &error)) << error;
    const std::string shot = std::filesystem::temp_directory_path() / "velmora-pasted-picture.png";
    win::test::WritePng(image, shot);
    int red = 0, blue = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // The mask drops the top byte, and only pure red or pure blue counts; pixels blended
            // at the picture's edges are left out.
            const std::uint32_t p = image.At(x, y) & 0xFFFFFF;
            red += p == 0xFF0000;
            blue += p == 0x0000FF;
        }
    EXPECT_GT(red, 20) << "the picture's red half is on the page (" << shot << ")";
    EXPECT_GT(blue, 20) << "and its blue half";

    const std::string rtfText = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b bold\\b0  plain\\par}";
    const std::string rtf = std::filesystem::temp_directory_path() /
                            ("velmora-text-" + std::to_string(getpid()) + ".rtf");
    std::ofstream(rtf, std::ios::binary) << rtfText;
    Xclip({"-t", "text/rtf", "-i", rtf}, true);
    std::remove(rtf.c_str());
    // Registering a name yields the number under which that format is asked for, so the text
    // offered as text/rtf must be found through it.
    const win::UINT format = win::RegisterClipboardFormat("Rich Text Format");
    std::string taken;
    for (int tries = 0; tries < 600 && taken != rtfText; ++tries)
    {
        if (win::OpenClipboard(nullptr))
        {
            if (win::HGLOBAL block = win::GetClipboardData(format))
            {
                // The length comes from the block and not from a closing zero, so a block even one
                // byte longer than the RTF would fail the comparison.
                taken.assign(static_cast<const char*>(win::GlobalLock(block)), win::GlobalSize(block));
                win::GlobalUnlock(block);
            }
            win::CloseClipboard();
        }
        if (taken != rtfText)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(taken, rtfText);
}

} // namespace

