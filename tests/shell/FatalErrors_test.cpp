// A fatal error met while a score is changed leaves its emergency copy:
// the program's handler meets fatal signals and uncaught exceptions in a
// child process made for each case, the player's fatal path is met here.
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/Session.h"
#include "model/DocumentPool.h"
#include "model/ScoreLoad.h"
#include "shell/FatalErrors.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "win/msgbox.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kChildSurvived = 99;

// ---- the ways the program meets a fatal error ----

void WriteToAReadOnlyPage()
{
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
        *static_cast<volatile char*>(page) = 1;
}

volatile int gFatalDepthLimit = INT_MAX;

int RecurseWithoutEnd(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= gFatalDepthLimit)
        return frame[0];
    return RecurseWithoutEnd(depth + 1) + frame[0];
}

void OverflowTheStack()
{
    RecurseWithoutEnd(0);
}

void RaiseBusError()
{
    raise(SIGBUS);
}

void RaiseFloatingPointError()
{
    raise(SIGFPE);
}

void RaiseIllegalInstruction()
{
    raise(SIGILL);
}

void Abort()
{
    std::abort();
}

// Thrown through a function that lets nothing out, on this thread.
void (*volatile gThrower)() = [] { throw std::runtime_error("nobody catches this"); };

void ThrowUncaught() noexcept
{
    gThrower();
}

void ThrowOnAnotherThread()
{
    std::thread other([] { gThrower(); });
    other.join();
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FatalErrorTest : public ScoreFileFolder
{
  protected:
    void SetUp() override
    {
        ScoreFileFolder::SetUp();
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        hadHome_ = home != nullptr;
        ::setenv("HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadHome_)
            ::setenv("HOME", savedHome_.c_str(), 1);
        else
            ::unsetenv("HOME");
        ScoreFileFolder::TearDown();
    }

    // A saved score with a change since: the copy must hold the change.
    ScoreView* ChangedScore(const char* name)
    {
        ScoreView* view = NewScoreWith(1, 2);
        if (!view || !SaveAt(view, Path(name)))
            return nullptr;
        view->ownSystem.staffOffsets[1] += 64;
        SetDocumentModified(view->document);
        return view;
    }

    // The bytes a save of the view's document gives now, written aside.
    std::vector<std::uint8_t> SavedNow(ScoreView* view)
    {
        char* title = view->document->title;
        const std::int32_t changes = view->document->pool->changeCount;
        std::string aside = Path("aside");
        std::filesystem::create_directories(aside);
        aside += "/Expected.vl";
        view->document->title = aside.data();
        const int written = WriteScoreFile(view->document, view);
        view->document->title = title;
        SetDocumentChangeCount(view->document, static_cast<std::uint32_t>(changes));
        return written ? Bytes(aside) : std::vector<std::uint8_t>();
    }

    // Runs fatal in a child process with the program's handlers, its
    // stderr in a file; the status it ended with.
    int RunInChild(void (*fatal)())
    {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int err = ::open(Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                ::dup2(err, 2);
            InstallFatalErrorHandlers();
            fatal();
            _exit(kChildSurvived);
        }
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        return pid > 0 ? status : -1;
    }

    std::string savedHome_;
    bool hadHome_ = false;
};
} // namespace

TEST_F(FatalErrorTest, AFatalErrorSavesTheChangedScoreAndEndsAsItWould)
{
    ScoreView* view = ChangedScore("Changed.vl");
    ASSERT_NE(view, nullptr);
    const std::vector<std::uint8_t> own = Bytes(Path("Changed.vl"));
    const std::vector<std::uint8_t> expected = SavedNow(view);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected, own);

    struct Case
    {
        const char* what;
        void (*fatal)();
        int signal;
    };
    const Case cases[] = {
        {"a write to a read-only page", WriteToAReadOnlyPage, SIGSEGV},
        {"a stack overflow", OverflowTheStack, SIGSEGV},
        {"a bus error", RaiseBusError, SIGBUS},
        {"a floating-point error", RaiseFloatingPointError, SIGFPE},
        {"an illegal instruction", RaiseIllegalInstruction, SIGILL},
        {"an abort", Abort, SIGABRT},
        {"an exception nothing catches", ThrowUncaught, SIGABRT},
        {"an exception nothing catches on another thread", ThrowOnAnotherThread, SIGABRT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path("AUTOERR.VL"));
        const int status = RunInChild(c.fatal);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << "the program ends as it would have";
        EXPECT_EQ(Bytes(Path("AUTOERR.VL")), expected) << "the copy holds the change";
        EXPECT_EQ(Bytes(Path("Changed.vl")), own) << "the score's own file is left alone";
        EXPECT_NE(FileText(Path("stderr.txt")).find("The score was saved as \"" + Path("AUTOERR.VL") +
                                                    "\"."),
                  std::string::npos)
            << FileText(Path("stderr.txt"));
    }
    // Nothing of this reached the score here: the copy was the child's.
    EXPECT_NE(view->document->pool->changeCount, 0);
    EXPECT_EQ(std::string(view->document->title), Path("Changed.vl"));
}

TEST_F(FatalErrorTest, OnlyChangedScoresAreSavedEachOnceAndNoneDuringASave)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(SaveAt(view, Path("Saved.vl")));
    ASSERT_EQ(view->document->pool->changeCount, 0);
    int status = RunInChild(WriteToAReadOnlyPage);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_FALSE(std::filesystem::exists(Path("AUTOERR.VL")));

    // A fatal error in the middle of a save: the half-written file is not
    // followed by a second one.
    view->ownSystem.staffOffsets[1] += 64;
    SetDocumentModified(view->document);
    gSavingDocument = 1;
    status = RunInChild(Abort);
    gSavingDocument = 0;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_FALSE(std::filesystem::exists(Path("AUTOERR.VL")));

    // Two changed scores, one of them untitled: each gets its copy, the
    // untitled one in the home folder.
    ScoreView* untitled = NewScoreWith(1, 1);
    ASSERT_NE(untitled, nullptr);
    SetDocumentModified(untitled->document);
    std::filesystem::create_directories(Path("scores"));
    ASSERT_TRUE(SaveAt(view, Path("scores/Saved.vl")));
    view->ownSystem.staffOffsets[1] += 64;
    SetDocumentModified(view->document);
    status = RunInChild(RaiseBusError);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    EXPECT_EQ(Bytes(Path("scores/AUTOERR.VL")), SavedNow(view));
    EXPECT_EQ(Bytes(Path("AUTOERR.VL")), SavedNow(untitled));
}

namespace
{
// The player meets an error it cannot handle: the first message box it
// shows throws, as any failure inside its message handling would.
struct PlayerFault
{
    bool thrown = false;
    std::vector<std::string> boxes;
};

int ThrowOnceThenRecord(const win::MessageBoxRequest& request, void* context)
{
    auto* fault = static_cast<PlayerFault*>(context);
    if (!fault->thrown)
    {
        fault->thrown = true;
        throw std::bad_alloc();
    }
    fault->boxes.emplace_back(request.text);
    return win::IDOK;
}
} // namespace

TEST_F(FatalErrorTest, ThePlayersFatalPathStopsItAndSavesAChangedScore)
{
    for (const bool changed : {true, false})
    {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        std::filesystem::remove(Path("AUTOERR.VL"));
        ScoreView* view = changed ? ChangedScore("Playing.vl") : NewScoreWith(1, 2);
        ASSERT_NE(view, nullptr);
        if (!changed)
        {
            ASSERT_TRUE(SaveAt(view, Path("Playing.vl")));
        }
        const std::vector<std::uint8_t> expected = SavedNow(view);
        gPlayer.playing = 1;
        gPlayer.running = 1;
        gTransport.stopped = 0;
        PlayerFault fault;
        win::SetMessageBoxHandler(ThrowOnceThenRecord, &fault);
        // A session that ends with an error shows it: that box throws.
        EXPECT_EQ(HandlePlayerMessage(view, WM_PLAYER_END, kEndNoMemory, 0), 0);
        win::SetMessageBoxHandler(nullptr, nullptr);
        EXPECT_TRUE(fault.thrown);
        EXPECT_EQ(gPlayer.playing, 0);
        EXPECT_EQ(gPlayer.running, 0);
        std::vector<std::string> told;
        if (changed)
            told.push_back("The score was saved as \"" + Path("AUTOERR.VL") + "\".");
        told.push_back("Playback was aborted!\nAn internal error stopped the player.");
        EXPECT_EQ(fault.boxes, told);
        if (changed)
        {
            EXPECT_EQ(Bytes(Path("AUTOERR.VL")), expected);
        }
        else
        {
            EXPECT_FALSE(std::filesystem::exists(Path("AUTOERR.VL")));
        }
        // The program goes on with the score as it was.
        EXPECT_EQ(view->document->pool->changeCount != 0, changed);
        CloseViewWindow(view);
    }
}
