// Any bytes offered as another instance's score clipboard are taken in as
// a copy or refused, never a crash, a hang or a huge allocation.
#include "shell/ShellServices.h"
#include "view/ClipTransfer.h"
#include "view/ScoreClipboard.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    if (ReadClipData(data, size))
        ForgetScoreClipboard();
    return 0;
}
