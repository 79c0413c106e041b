#pragma once
// The stand-in message box prints every message on standard error; a reader
// fed garbage shows one per input. libFuzzer's -close_fd_mask=2 silences the
// target's standard error and keeps libFuzzer's own output and the
// sanitizer reports on a copy of it.
#include <cstring>
#include <vector>

inline void QuietStandardError(int* argc, char*** argv)
{
    static std::vector<char*> args;
    static char flag[] = "-close_fd_mask=2";
    for (int i = 0; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0)
            return;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}
