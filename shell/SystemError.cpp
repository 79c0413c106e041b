/*
 * Turns the thread's errno into a message with the caller's text, and optionally shows it.
 */
#include "shell/SystemError.h"

#include "shell/UserInterfaceServices.h"
#include "win/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
constexpr std::size_t kReasonSize = 248;
constexpr std::size_t kMessageSize = 515;
} // namespace

const char* SystemErrorMessage(const char* text, int code)
{
    // The static buffer keeps the returned pointer valid, but the next call overwrites it.
    static char message[kMessageSize + 1];
    char reason[kReasonSize] = {};
    const char* system = code ? std::strerror(code) : nullptr;
    if (system && *system)
        std::snprintf(reason, sizeof reason, "%s", system);
    else
        std::snprintf(reason, sizeof reason, "Error %d", code);
    char tail[kReasonSize + 32];
    const int tailLength = std::snprintf(tail, sizeof tail, "\n(%d) %s", code, reason);
    // A long caller text is cut so the code and the reason always show.
    const int room = static_cast<int>(kMessageSize) - tailLength;
    // A tail of 30 characters leaves 485 for the caller's text; a null text counts as empty.
    std::snprintf(message, sizeof message, "%.*s%s", room > 0 ? room : 0, text ? text : "", tail);
    return message;
}

int ShowSystemError(const char* text, bool show)
{
    // Read first, before later calls can change errno.
    const int code = errno;
    const char* message = SystemErrorMessage(text, code);
    if (show)
        AppMessageBox(message, "Velmora", win::MB_ICONINFORMATION);
    return code;
}
