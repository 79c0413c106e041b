#pragma once
// While alive, the calling thread reads and writes files the way any user
// does: the capabilities that let root pass over a file's permission bits
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are out of its effective set, so
// a mode-000 file is unreadable and a mode-555 folder takes no new file,
// also when the tests run as root. Capabilities belong to a thread; they
// come back when the guard goes.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FileAccessGuard
{
  public:
    FileAccessGuard()
    {
        if (!Get(kept_))
            return;
        __user_cap_data_struct lowered[2] = {kept_[0], kept_[1]};
        lowered[0].effective &= ~(Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH));
        active_ = Set(lowered);
    }
    ~FileAccessGuard()
    {
        if (active_)
            Set(kept_);
    }
    FileAccessGuard(const FileAccessGuard&) = delete;
    FileAccessGuard& operator=(const FileAccessGuard&) = delete;

    // False when the capabilities could not be read or lowered.
    bool Active() const { return active_; }

  private:
    static unsigned Bit(int capability) { return 1u << capability; }

    static bool Get(__user_cap_data_struct* data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }

    static bool Set(__user_cap_data_struct* data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct kept_[2] = {};
    bool active_ = false;
};
