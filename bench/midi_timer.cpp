// Dispatch accuracy of the multimedia timer thread: timed MIDI events go to
// the recording device from one-shot timer callbacks that re-arm themselves
// for the next due event, as the player's engine does. Event times are
// whole milliseconds of the clock, as the engine's are (at 5,000 events a
// second five share each millisecond). Lateness is the recorded arrival
// minus the due time on the monotonic clock. The baseline in the same run
// is a plain thread at the timer thread's scheduling priority sleeping
// with clock_nanosleep until each event.
//
// BM_TimerDispatchAsUser repeats the run as an ordinary user: as root, in a
// child forked before any thread starts that drops to "nobody" (the run is
// skipped, saying so, when that fails). The budget is a p99 lateness under
// 1 ms at 5,000 events a second there, with nothing lost or reordered.
//
// BM_TimerDispatchUnderDeviceChurn repeats the timer run while another
// thread opens and closes a second device whose driver takes 2 ms for each
// (the layer holds its device table meanwhile), and reports the p99 beside
// that of a quiet run in the same iteration: the sends of the timer thread
// wait for no open or close, so the ratio stays near 1.
//
// VELMORA_BENCH_SECONDS shortens the 10 s runs.
#include "win/mm_test.h"
#include "win/multimedia.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace win;

namespace
{

constexpr std::int64_t kNanosPerMs = 1000000;

std::int64_t MonotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int Seconds()
{
    const char* env = std::getenv("VELMORA_BENCH_SECONDS");
    const int s = env != nullptr ? std::atoi(env) : 10;
    return s > 0 ? s : 10;
}

// The event index rides in the message: channel, key and velocity bytes.
DWORD MessageFor(std::size_t i)
{
    return 0x90u | ((i >> 14) & 0xF) | ((i & 0x7F) << 8) | (((i >> 7) & 0x7F) << 16);
}

std::size_t IndexOf(const test::RecordedMidi& m)
{
    return (m.bytes[0] & 0xF) << 14 | m.bytes[1] | (std::size_t{m.bytes[2]} << 7);
}

struct Run
{
    HMIDIOUT out = nullptr;
    std::vector<std::int64_t> due;
    std::size_t next = 0;
    std::promise<void> done;
};

void Dispatch(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* run = reinterpret_cast<Run*>(user);
    const std::int64_t now = MonotonicNanos();
    while (run->next < run->due.size() && run->due[run->next] <= now)
    {
        midiOutShortMsg(run->out, MessageFor(run->next));
        ++run->next;
    }
    if (run->next == run->due.size())
    {
        run->done.set_value();
        return;
    }
    const std::int64_t wait = run->due[run->next] - now;
    const UINT delay =
        static_cast<UINT>(std::max<std::int64_t>(1, (wait + kNanosPerMs - 1) / kNanosPerMs));
    if (timeSetEvent(delay, 1, Dispatch, user, TIME_ONESHOT) == 0)
        run->done.set_value();
}

struct Result
{
    double medianUs = 0;
    double p99Us = 0;
    // Lateness past the millisecond tick at or after the due time: what the
    // timer adds beyond its 1 ms resolution.
    double tickP99Us = 0;
    std::size_t lost = 0;
    std::size_t reordered = 0;
    // Minor page faults of the process during the run.
    long minflt = 0;
};

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

Result Measure(UINT device, const std::vector<std::int64_t>& due)
{
    const auto log = test::RecordedMidiOut(device);
    Result r;
    r.lost = due.size() - std::min(due.size(), log.size());
    std::vector<double> lateness, pastTick;
    lateness.reserve(log.size());
    pastTick.reserve(log.size());
    std::size_t expected = 0;
    for (const auto& m : log)
    {
        const std::size_t i = IndexOf(m);
        if (i != expected)
            ++r.reordered;
        expected = i + 1;
        if (i < due.size())
        {
            const std::int64_t tick = (due[i] + kNanosPerMs - 1) / kNanosPerMs * kNanosPerMs;
            lateness.push_back(static_cast<double>(m.nanoseconds - due[i]) / 1000.0);
            pastTick.push_back(static_cast<double>(m.nanoseconds - tick) / 1000.0);
        }
    }
    if (!lateness.empty())
    {
        std::sort(lateness.begin(), lateness.end());
        r.medianUs = lateness[lateness.size() / 2];
        r.p99Us = lateness[std::min(lateness.size() - 1, lateness.size() * 99 / 100)];
        std::sort(pastTick.begin(), pastTick.end());
        r.tickP99Us = pastTick[std::min(pastTick.size() - 1, pastTick.size() * 99 / 100)];
    }
    return r;
}

std::vector<std::int64_t> Schedule(int rate, int seconds, std::int64_t start)
{
    const std::size_t n = static_cast<std::size_t>(rate) * static_cast<std::size_t>(seconds);
    std::vector<std::int64_t> due(n);
    for (std::size_t i = 0; i < n; ++i)
        due[i] = start + static_cast<std::int64_t>(i) * 1000 / rate * kNanosPerMs;
    return due;
}

UINT PrepareDevice(std::size_t events)
{
    test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.alsa = false;
    // The second one is opened and closed by the churn.
    setup.recordingOutputs = 2;
    setup.recordingInputs = 0;
    test::SetUpMidiDevices(setup);
    test::UseRealMultimediaClock();
    const UINT device = test::RecordingOutputId(1);
    test::ReserveRecordedMidiOut(device, events + 16);
    return device;
}

// Opens and closes "Recording MIDI Out 2" until stopped, each open and
// close held 2 ms inside the device, as a slow driver does.
class DeviceChurn
{
  public:
    DeviceChurn()
        : thread_([this] { Loop(); })
    {
    }
    ~DeviceChurn()
    {
        stop_ = true;
        thread_.join();
    }
    int Cycles() const { return cycles_; }

  private:
    static void Slowly(const std::function<void()>& call)
    {
        test::ShutRecordingOutputGate(2);
        std::thread caller(call);
        test::WaitAtRecordingOutputGate(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        test::OpenRecordingOutputGate(2);
        caller.join();
    }
    void Loop()
    {
        const UINT id = test::RecordingOutputId(2);
        while (!stop_)
        {
            HMIDIOUT h = nullptr;
            Slowly([&] { midiOutOpen(&h, id, 0, 0, CALLBACK_NULL); });
            Slowly([&] { midiOutClose(h); });
            ++cycles_;
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> cycles_{0};
    std::thread thread_;
};

Result TimerRun(int rate, int seconds, int* churnCycles = nullptr)
{
    const std::size_t n = static_cast<std::size_t>(rate) * static_cast<std::size_t>(seconds);
    const UINT device = PrepareDevice(n);
    Run run;
    if (midiOutOpen(&run.out, device, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return {};
    std::optional<DeviceChurn> churn;
    if (churnCycles)
        churn.emplace();
    timeBeginPeriod(1);
    // Event times are whole milliseconds of the clock, as the engine's are.
    run.due = Schedule(rate, seconds, (MonotonicNanos() / kNanosPerMs + 20) * kNanosPerMs);
    auto finished = run.done.get_future();
    const long faults = MinorFaults();
    if (timeSetEvent(20, 1, Dispatch, reinterpret_cast<DWORD_PTR>(&run), TIME_ONESHOT) != 0)
        finished.wait();
    const long used = MinorFaults() - faults;
    timeEndPeriod(1);
    if (churn)
    {
        *churnCycles = churn->Cycles();
        churn.reset();
    }
    midiOutClose(run.out);
    Result result = Measure(device, run.due);
    result.minflt = used;
    return result;
}

Result SleepLoopRun(int rate, int seconds)
{
    const std::size_t n = static_cast<std::size_t>(rate) * static_cast<std::size_t>(seconds);
    const UINT device = PrepareDevice(n);
    HMIDIOUT out = nullptr;
    if (midiOutOpen(&out, device, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return {};
    const auto due = Schedule(rate, seconds, (MonotonicNanos() / kNanosPerMs + 20) * kNanosPerMs);
    const long faults = MinorFaults();
    std::thread(
        [&]
        {
            // The timer thread's own scheduling, where it is granted.
            sched_param param{};
            param.sched_priority = 1;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            for (std::size_t i = 0; i < due.size(); ++i)
            {
                timespec ts{static_cast<time_t>(due[i] / 1000000000),
                            static_cast<long>(due[i] % 1000000000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0)
                {
                }
                midiOutShortMsg(out, MessageFor(i));
            }
        })
        .join();
    const long used = MinorFaults() - faults;
    midiOutClose(out);
    Result result = Measure(device, due);
    result.minflt = used;
    return result;
}

void Report(benchmark::State& state, const Result& timer, const Result& baseline)
{
    state.counters["median_late_us"] = timer.medianUs;
    state.counters["p99_late_us"] = timer.p99Us;
    state.counters["p99_past_tick_us"] = timer.tickP99Us;
    state.counters["lost"] = static_cast<double>(timer.lost);
    state.counters["reordered"] = static_cast<double>(timer.reordered);
    state.counters["baseline_median_us"] = baseline.medianUs;
    state.counters["baseline_p99_us"] = baseline.p99Us;
    state.counters["p99_vs_baseline"] = baseline.p99Us > 0 ? timer.p99Us / baseline.p99Us : 0.0;
    state.counters["minflt"] = static_cast<double>(timer.minflt);
    state.counters["baseline_minflt"] = static_cast<double>(baseline.minflt);
}

void BM_TimerDispatch(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int seconds = Seconds();
    Result timer, baseline;
    for (auto _ : state)
    {
        timer = TimerRun(rate, seconds);
        baseline = SleepLoopRun(rate, seconds);
    }
    Report(state, timer, baseline);
}

constexpr int kRates[] = {1000, 5000};

void BM_TimerDispatchUnderDeviceChurn(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int seconds = Seconds();
    Result churned, quiet;
    int cycles = 0;
    for (auto _ : state)
    {
        quiet = TimerRun(rate, seconds);
        churned = TimerRun(rate, seconds, &cycles);
    }
    Report(state, churned, quiet);
    state.counters["open_close_cycles"] = cycles;
}

// The ordinary user's runs, made before the benchmarks when this runs as
// root; the text says why a run is missing.
struct UserRun
{
    bool done = false;
    Result timer;
    Result baseline;
};
constexpr int kRepetitions = 3;
std::map<int, std::vector<UserRun>> gUserRuns;
std::map<int, std::size_t> gNextUserRun;
const char* gUserRunMissing = nullptr;

bool DropToNobody()
{
    constexpr gid_t kNogroup = 65534;
    constexpr uid_t kNobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0 &&
           geteuid() != 0;
}

// Forks before any thread exists; the child drops to nobody, runs both
// sides and writes them through a pipe.
void RunAsNobodyFirst()
{
    for (int repetition = 0; repetition < kRepetitions; ++repetition)
        for (const int rate : kRates)
        {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0)
                return;
            const pid_t child = fork();
            if (child == 0)
            {
                close(pipeEnds[0]);
                UserRun run;
                if (DropToNobody())
                {
                    run.timer = TimerRun(rate, Seconds());
                    run.baseline = SleepLoopRun(rate, Seconds());
                    run.done = true;
                }
                const ssize_t written = write(pipeEnds[1], &run, sizeof run);
                _exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
            }
            close(pipeEnds[1]);
            UserRun run;
            if (child < 0 ||
                read(pipeEnds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run))
                run.done = false;
            close(pipeEnds[0]);
            if (child > 0)
                waitpid(child, nullptr, 0);
            if (!run.done)
                gUserRunMissing =
                    "running as root and the drop to nobody failed: no ordinary-user run";
            gUserRuns[rate].push_back(run);
        }
}

void BM_TimerDispatchAsUser(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    Result timer, baseline;
    for (auto _ : state)
    {
        if (geteuid() != 0)
        {
            timer = TimerRun(rate, Seconds());
            baseline = SleepLoopRun(rate, Seconds());
            continue;
        }
        const std::vector<UserRun>& runs = gUserRuns[rate];
        const std::size_t next = gNextUserRun[rate]++;
        const UserRun run = next < runs.size() ? runs[next] : UserRun{};
        if (!run.done)
        {
            state.SkipWithError(gUserRunMissing ? gUserRunMissing : "no ordinary-user run");
            return;
        }
        timer = run.timer;
        baseline = run.baseline;
    }
    Report(state, timer, baseline);
    if (rate == kRates[1])
    {
        bench::RecordFigure("timer p99 lateness as an ordinary user, 5000 events/s",
                            timer.p99Us / 1e3, 1, " ms");
        bench::RecordFigure("events lost or reordered as an ordinary user, 5000 events/s",
                            static_cast<double>(timer.lost + timer.reordered), 0, "");
    }
}

BENCHMARK(BM_TimerDispatch)
    ->Arg(kRates[0])
    ->Arg(kRates[1])
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_TimerDispatchUnderDeviceChurn)
    ->Arg(kRates[1])
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_TimerDispatchAsUser)
    ->Arg(kRates[0])
    ->Arg(kRates[1])
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (geteuid() == 0)
        RunAsNobodyFirst();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    bench::PrintBudgetLines();
    return 0;
}
