// Any bytes given to the score file loader and verifier end in a document
// or an error number, never a crash, a hang or a huge allocation.
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreVerify.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The loader makes its view through the views' access, as in the program.
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    int error = 0;
    ScoreView* view = LoadScoreBytes(data, size, nullptr, &error);
    if (!view)
        return 0;
    VerifyScoreFile(data, size, view->document->staffCount, view->document->measureCount);
    CloseViewWindow(view);
    return 0;
}
