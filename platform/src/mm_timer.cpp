#include "mm_clock.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <time.h>

namespace win
{
namespace
{

constexpr std::int64_t kNanosPerMs = 1000000;
constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct Timer
{
    UINT id = 0;
    std::int64_t due = 0;
    std::uint64_t order = 0; // ties fire in the order they were set
    UINT period = 0;         // 0: one-shot
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
};

// One thread serves every timer, as on Windows; callbacks run with the lock
// released so they may set and kill timers.
class TimerService
{
  public:
    static TimerService& Get()
    {
        // Never destroyed: callbacks may still be killed from exit handlers.
        static TimerService* service = new TimerService;
        return *service;
    }

    UINT Set(UINT delay, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic)
    {
        std::unique_lock lock(mutex_);
        if (failNext_ > 0)
        {
            --failNext_;
            return 0;
        }
        Timer t;
        t.id = NextId();
        // Timers run on a 1 ms tick: the delay counts from the current
        // millisecond, so a callback re-arming itself does not add its own
        // wake-up latency, and timeGetTime reads call time + delay when the
        // callback runs. The thread then sleeps to that absolute time.
        const std::int64_t tick = mm::NowNanos() / kNanosPerMs * kNanosPerMs;
        t.due = tick + static_cast<std::int64_t>(delay) * kNanosPerMs;
        t.order = nextOrder_++;
        t.period = periodic ? delay : 0;
        t.callback = callback;
        t.user = user;
        timers_.push_back(t);
        if (!mm::IsFakeClock())
            EnsureThread();
        Wake();
        return t.id;
    }

    MMRESULT Kill(UINT id)
    {
        std::unique_lock lock(mutex_);
        bool found = false;
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [id](const Timer& t) { return t.id == id; });
        if (it != timers_.end())
        {
            timers_.erase(it);
            found = true;
        }
        if (firingId_ == id && firingId_ != 0)
        {
            found = true;
            killedWhileFiring_ = true;
            if (firingThread_ != std::this_thread::get_id())
                idle_.wait(lock, [&] { return firingId_ != id; });
        }
        return found ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
    }

    void CancelAll()
    {
        std::unique_lock lock(mutex_);
        timers_.clear();
        if (firingId_ != 0)
        {
            killedWhileFiring_ = true;
            if (firingThread_ != std::this_thread::get_id())
                idle_.wait(lock, [&] { return firingId_ == 0; });
        }
        Wake();
    }

    // Fires, on this thread, every timer due at or before `target` on the fake
    // clock, moving the clock to each due time first.
    void AdvanceFake(std::int64_t target)
    {
        std::unique_lock lock(mutex_);
        for (;;)
        {
            auto next = Earliest();
            if (next == timers_.end() || next->due > target)
                break;
            mm::MoveFakeClockTo(next->due);
            Fire(lock, next);
        }
        mm::MoveFakeClockTo(target);
    }

    void FailNext(int count)
    {
        std::lock_guard lock(mutex_);
        failNext_ = std::max(0, count);
    }

    std::size_t Pending()
    {
        std::lock_guard lock(mutex_);
        return timers_.size();
    }

    void WakeThread()
    {
        std::lock_guard lock(mutex_);
        Wake();
    }

  private:
    UINT NextId()
    {
        for (;;)
        {
            UINT id = nextId_++;
            if (id == 0)
                continue;
            bool used = id == firingId_ || std::any_of(timers_.begin(), timers_.end(),
                                                       [id](const Timer& t) { return t.id == id; });
            if (!used)
                return id;
        }
    }

    std::vector<Timer>::iterator Earliest()
    {
        return std::min_element(timers_.begin(), timers_.end(),
                                [](const Timer& a, const Timer& b)
                                { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    }

    void Fire(std::unique_lock<std::mutex>& lock, std::vector<Timer>::iterator it)
    {
        Timer t = *it;
        timers_.erase(it);
        firingId_ = t.id;
        firingThread_ = std::this_thread::get_id();
        killedWhileFiring_ = false;
        lock.unlock();
        t.callback(t.id, 0, t.user, 0, 0);
        lock.lock();
        if (t.period != 0 && !killedWhileFiring_)
        {
            t.due += static_cast<std::int64_t>(t.period) * kNanosPerMs;
            t.order = nextOrder_++;
            timers_.push_back(t);
        }
        firingId_ = 0;
        firingThread_ = {};
        idle_.notify_all();
    }

    void EnsureThread()
    {
        if (threadStarted_)
            return;
        threadStarted_ = true;
        std::thread([this] { Run(); }).detach();
    }

    void Run()
    {
        // Timer callbacks are time-critical; without the right to real-time
        // scheduling the thread simply keeps its normal priority.
        sched_param param{};
        param.sched_priority = 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        // Wake-ups exactly at the due time, not up to the default 50 us later.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        std::unique_lock lock(mutex_);
        for (;;)
        {
            if (mm::IsFakeClock() || timers_.empty())
            {
                wake_.wait(lock);
                continue;
            }
            auto next = Earliest();
            const std::int64_t due = next->due;
            const std::int64_t now = mm::MonotonicNanos();
            if (now >= due)
            {
                Fire(lock, next);
                continue;
            }
            lock.unlock();
            SleepUntil(due);
            lock.lock();
        }
    }

    // Cuts a sleep of the thread short: a timer was set or killed, or the
    // clock changed. Called with the lock held.
    void Wake()
    {
        wake_.notify_all();
        if (wakeFd_ >= 0)
        {
            const std::uint64_t one = 1;
            while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR)
            {
            }
        }
    }

    // Sleeps until the absolute time on the monotonic clock, or until Wake.
    void SleepUntil(std::int64_t due)
    {
        if (timerFd_ < 0 || wakeFd_ < 0)
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
            return;
        }
        itimerspec at{};
        at.it_value.tv_sec = static_cast<time_t>(due / 1000000000);
        at.it_value.tv_nsec = static_cast<long>(due % 1000000000);
        if (timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &at, nullptr) != 0)
            return;
        pollfd fds[2] = {{timerFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0 && errno == EINTR)
        {
        }
        std::uint64_t count = 0;
        if (fds[0].revents & POLLIN)
            (void)!read(timerFd_, &count, sizeof count);
        if (fds[1].revents & POLLIN)
            (void)!read(wakeFd_, &count, sizeof count);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    // The thread's absolute-time sleep and the way to cut it short.
    int timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    int wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::condition_variable idle_;
    std::vector<Timer> timers_;
    UINT nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
    UINT firingId_ = 0;
    std::thread::id firingThread_{};
    bool killedWhileFiring_ = false;
    bool threadStarted_ = false;
    int failNext_ = 0;
};

std::atomic<UINT> gPeriodMinimum{kPeriodMin};

} // namespace

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period)
{
    if (period < gPeriodMinimum.load() || period > kPeriodMax)
        return TIMERR_NOCANDO;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period)
{
    if (period < kPeriodMin || period > kPeriodMax)
        return TIMERR_NOCANDO;
    return TIMERR_NOERROR;
}

UINT timeSetEvent(UINT delay, UINT /*resolution*/, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags)
{
    if (callback == nullptr || delay < kPeriodMin || delay > kPeriodMax)
        return 0;
    return TimerService::Get().Set(delay, callback, user, (flags & TIME_PERIODIC) != 0);
}

MMRESULT timeKillEvent(UINT timerId)
{
    if (timerId == 0)
        return MMSYSERR_INVALPARAM;
    return TimerService::Get().Kill(timerId);
}

DWORD timeGetTime()
{
    return static_cast<DWORD>(static_cast<std::uint64_t>(mm::NowNanos() / kNanosPerMs));
}

namespace test
{

void UseFakeMultimediaClock(DWORD startMs)
{
    TimerService::Get().CancelAll();
    mm::UseFakeClock(static_cast<std::int64_t>(startMs) * kNanosPerMs);
    TimerService::Get().WakeThread();
}

void UseRealMultimediaClock()
{
    TimerService::Get().CancelAll();
    mm::UseRealClock();
    TimerService::Get().WakeThread();
}

void AdvanceMultimediaClock(DWORD ms)
{
    if (!mm::IsFakeClock())
        return;
    const std::int64_t target = mm::NowNanos() + static_cast<std::int64_t>(ms) * kNanosPerMs;
    TimerService::Get().AdvanceFake(target);
}

void SetTimerPeriodMinimum(UINT period)
{
    gPeriodMinimum.store(std::max(kPeriodMin, period));
}

void FailNextTimeSetEvents(int count)
{
    TimerService::Get().FailNext(count);
}

std::size_t PendingMultimediaTimers()
{
    return TimerService::Get().Pending();
}

} // namespace test
} // namespace win
