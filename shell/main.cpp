#include "shell/Version.h"

#include <cstdio>

// PENDING: the application shell starts here: command line, InitApplication,
// the frame window and the main message loop, then opens the named score.
int main(int, char**)
{
    std::printf("%s %s\n", ProductName(), ProductVersion());
    return 0;
}
