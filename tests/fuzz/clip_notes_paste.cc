// Any bytes offered as another instance's score clipboard, once taken in,
// paste into a score (the block, then the notes at a staff and measure the
// input picks) or are refused, never a crash, a hang or a huge allocation.
#include "FuzzQuiet.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "shell/ShellServices.h"
#include "view/ClipTransfer.h"
#include "view/NewScoreView.h"
#include "view/ScoreClipboard.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"
#include "view/ViewServices.h"

#include <cstddef>
#include <cstdint>

namespace
{

constexpr int kStaves = 3;
constexpr int kMeasures = 6;

ScoreView* TargetScore()
{
    DocumentSettings settings = DocumentSettings::NewBlock();
    settings.staffCount = kStaves;
    settings.measureCount = kMeasures;
    ScoreView* view = NewScoreView(settings, nullptr);
    if (!view)
        return nullptr;
    view->layoutPage = &view->document->firstPage;
    view->location.page = view->layoutPage;
    view->visibleVoiceMask = ScoreView::kAllVoices;
    return view;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietStandardError(argc, argv);
    RegisterShellServices();
    RegisterObjectKinds();
    RegisterViewServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The last byte picks where the paste goes; the rest is the clipboard.
    if (size < 1 || !ReadClipData(data, size - 1))
        return 0;
    const std::uint8_t where = data[size - 1];
    if (ScoreView* view = TargetScore())
    {
        const int staff = 1 + where % kStaves;
        const int measure = 1 + (where / kStaves) % kMeasures;
        SetViewLocation(view, staff, measure);
        PasteSelection(view->document, view);
        SetViewLocation(view, staff, measure);
        view->voiceMask = static_cast<std::uint8_t>(where >> 4);
        CopyNotesBetweenStaves(view);
        CloseViewWindow(view);
    }
    ForgetScoreClipboard();
    return 0;
}
