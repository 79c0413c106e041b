// Exports one function and two data words for the library-loading tests.
#define PROBE_EXPORT __attribute__((visibility("default")))

extern "C" {

PROBE_EXPORT extern const unsigned int ProbeVersion;
const unsigned int ProbeVersion = 60609;
PROBE_EXPORT int ProbeCounter = 0;

PROBE_EXPORT int ProbeAdd(int a, int b)
{
    ++ProbeCounter;
    return a + b;
}
}
