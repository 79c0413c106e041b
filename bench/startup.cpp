// Start-up of a headless command: describing a score ("Velmorax
// samples/Prelude.vl") against starting an empty program linked with the
// same shared libraries, both spawned the same way in the same run. The
// counter "per_empty" is the command's time divided by the empty program's
// (budget 3), printed with its budget on one line at the end; the minor page
// faults of the children come from getrusage. The program runs on folders of
// its own: with the user's, a running Velmora would take the file over and
// the run would measure a hand-over.
#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kBudget = 3;

long ChildMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt;
}

// Spawns the command with its output to /dev/null and waits for it; the
// seconds taken, or a negative number when it failed.
double RunSeconds(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Settings, desktop files and the hand-over socket in one private folder,
// removed with it.
class PrivateFolders
{
  public:
    PrivateFolders()
    {
        if (!mkdtemp(folder_))
        {
            folder_[0] = '\0';
            return;
        }
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            setenv(name, folder_, 1);
    }
    ~PrivateFolders()
    {
        std::error_code ignored;
        if (folder_[0])
            std::filesystem::remove_all(folder_, ignored);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;
    bool made() const { return folder_[0] != '\0'; }

  private:
    char folder_[32] = "/tmp/velmora-bench-XXXXXX";
};

void BM_DescribeScore(benchmark::State& state)
{
    setenv("VELMORA_HEADLESS", "1", 1);
    const PrivateFolders folders;
    if (!folders.made())
    {
        state.SkipWithError("no private folder");
        return;
    }
    const std::vector<std::string> describe = {VELMORA_PROGRAM, VELMORA_SAMPLES "/Prelude.vl"};
    const std::vector<std::string> empty = {VELMORA_EMPTY_PROGRAM};
    double program = 0, baseline = 0;
    long programFaults = 0, baselineFaults = 0;
    for (auto _ : state)
    {
        long before = ChildMinorFaults();
        const double p = RunSeconds(describe);
        programFaults += ChildMinorFaults() - before;
        before = ChildMinorFaults();
        const double b = RunSeconds(empty);
        baselineFaults += ChildMinorFaults() - before;
        if (p < 0 || b < 0)
        {
            state.SkipWithError("a command failed");
            return;
        }
        program += p;
        baseline += b;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["program_ms"] = program / n * 1e3;
    const double ratio = baseline > 0 ? program / baseline : 0;
    state.counters["empty_ms"] = baseline / n * 1e3;
    state.counters["per_empty"] = ratio;
    state.counters["program_minflt"] = static_cast<double>(programFaults) / n;
    state.counters["empty_minflt"] = static_cast<double>(baselineFaults) / n;
    bench::RecordRatio("startup, describing a score per empty program", ratio, kBudget);
}
} // namespace

BENCHMARK(BM_DescribeScore)->Repetitions(3)->Iterations(100)->Unit(benchmark::kMillisecond);

VELMORA_BENCHMARK_MAIN();
