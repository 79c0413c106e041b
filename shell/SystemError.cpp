#include "shell/SystemError.h"

#include "shell/UserInterfaceServices.h"
#include "win/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
constexpr std::size_t kReasonSize = 248;
} // namespace

const char* SystemErrorMessage(const char* text, int code)
{
    static char message[1024];
    char reason[kReasonSize] = {};
    const char* system = code ? std::strerror(code) : nullptr;
    if (system && *system)
        std::snprintf(reason, sizeof reason, "%s", system);
    else
        std::snprintf(reason, sizeof reason, "Error %d", code);
    std::snprintf(message, sizeof message, "%s\n(%d) %s", text ? text : "", code, reason);
    return message;
}

int ShowSystemError(const char* text, bool show)
{
    const int code = errno;
    const char* message = SystemErrorMessage(text, code);
    if (show)
        AppMessageBox(message, "Velmora", win::MB_ICONINFORMATION);
    return code;
}
