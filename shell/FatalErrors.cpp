#include "shell/FatalErrors.h"

#include "model/DocumentPool.h"
#include "model/PoolWriteWatch.h"
#include "model/ScoreDocument.h"
#include "model/UserServices.h"
#include "shell/FileUtilities.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/msgbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The child's time to write the copies, in case it waits on a lock that no
// thread of its own will ever give back.
constexpr unsigned kRescueSeconds = 60;
// The handler and, in the child, the whole save run on this stack.
constexpr std::size_t kHandlerStackSize = std::size_t{8} << 20;

volatile std::sig_atomic_t gFatalMet = 0;
std::terminate_handler gPreviousTerminate = nullptr;

// Nothing is shown while the copies are written: texts go to stderr.
class QuietServices : public UserServices
{
  public:
    int Message(const char* text, const char*, win::UINT) override
    {
        std::fprintf(stderr, "%s\n", text ? text : "");
        return win::IDOK;
    }
};

bool Changed(const ScoreView* view)
{
    const ScoreDocument* document = view->document;
    return document && document->pool && document->pool->changeCount != 0;
}

// Only plain reads: safe in a signal handler.
bool AnyScoreChanged()
{
    for (const ScoreView* view = gViewList; view; view = view->nextView)
        if (Changed(view))
            return true;
    return false;
}

// See the header: the failing process forks and waits, the child saves.
void RescueInChild(bool inSignalHandler)
{
    const pid_t child = inSignalHandler ? _Fork() : fork();
    if (child == 0)
    {
        sigset_t fatal;
        sigemptyset(&fatal);
        for (int fatalSignal : kFatalSignals)
        {
            std::signal(fatalSignal, SIG_DFL);
            sigaddset(&fatal, fatalSignal);
        }
        sigprocmask(SIG_UNBLOCK, &fatal, nullptr);
        // With the default fault action, a write to a watched pool page
        // would end the child before the copies are written.
        PoolWriteWatch::OpenAll();
        alarm(kRescueSeconds);
        SaveChangedScoresQuietly();
        _exit(0);
    }
    if (child < 0)
        return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}

void OnFatalSignal(int signal, siginfo_t*, void*)
{
    const int savedErrno = errno;
    if (!gFatalMet)
    {
        gFatalMet = 1;
        if (AnyScoreChanged())
            RescueInChild(true);
    }
    // The handler was reset to the default action when it was entered, and
    // the signal stays blocked until it returns: raised again, it ends the
    // program then, as it would have without the handler.
    raise(signal);
    errno = savedErrno;
}

[[noreturn]] void OnTerminate()
{
    if (!gFatalMet)
    {
        gFatalMet = 1;
        if (AnyScoreChanged())
            RescueInChild(false);
    }
    // The library's handler names the exception, then aborts.
    if (gPreviousTerminate)
        gPreviousTerminate();
    std::abort();
}
} // namespace

int SaveChangedScoresQuietly()
{
    QuietServices quiet;
    UserServices* kept = SetUserServices(&quiet);
    std::vector<const ScoreDocument*> done;
    int written = 0;
    for (ScoreView* view = gViewList; view; view = view->nextView)
    {
        if (!Changed(view))
            continue;
        bool seen = false;
        for (const ScoreDocument* d : done)
            seen = seen || d == view->document;
        if (seen)
            continue;
        done.push_back(view->document);
        const std::string path = WriteEmergencyCopy(view);
        if (path.empty())
            continue;
        std::fprintf(stderr, "The score was saved as \"%s\".\n", path.c_str());
        ++written;
    }
    SetUserServices(kept);
    return written;
}

void InstallFatalErrorHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    void* memory = mmap(nullptr, kHandlerStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory != MAP_FAILED)
    {
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kHandlerStackSize;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int fatalSignal : kFatalSignals)
        sigaction(fatalSignal, &action, nullptr);
    // The pools' write watch sees its faults first and passes the rest here.
    PoolWriteWatch::KeepHandlerFirst();
    gPreviousTerminate = std::set_terminate(OnTerminate);
}
