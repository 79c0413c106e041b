#include "screen.h"

#include "lazy_library.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace win::detail
{
namespace
{

#define VELMORA_XERROR_FUNCTIONS(X) \
    X(XGetErrorText) \
    X(XSetErrorHandler)

struct XErrorApi
{
    VELMORA_XERROR_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The X library SDL loaded already; loading it again only finds it.
VELMORA_LAZY_API(XErrorApi, XErrors, "libX11.so.6", VELMORA_XERROR_FUNCTIONS)

std::atomic<unsigned long> gErrorCount{0};

// Xlib's own handler ends the process: a request the server refuses (a
// picture put to a window that was just made smaller) must not lose the
// user's work, so the error is told and the program goes on.
int LogXError(Display* display, XErrorEvent* event)
{
    ++gErrorCount;
    char text[160] = "unknown error";
    if (const XErrorApi* x = XErrors())
        x->XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "velmora: X error ignored: %s (request %u.%u, serial %lu)\n", text,
                 static_cast<unsigned>(event->request_code),
                 static_cast<unsigned>(event->minor_code), event->serial);
    return 0;
}

} // namespace

bool InstallXErrorLogger()
{
    const XErrorApi* x = XErrors();
    if (x == nullptr)
        return false;
    x->XSetErrorHandler(LogXError);
    return true;
}

unsigned long XErrorsLogged()
{
    return gErrorCount.load();
}

} // namespace win::detail
