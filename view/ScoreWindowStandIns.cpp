#include "view/ScoreWindowStandIns.h"

#include "model/ScoreDocument.h"
#include "signs/ToolServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"
#include "model/ObjectTypes.h"
#include "view/EditMouseHandler.h"
#include "view/MarqueeSelection.h"
#include "view/ToolPalette.h"
#include "view/ZoomMarqueeObject.h"

namespace pending
{
namespace
{
const char* gLastStandIn = "";
ToolEventHook gToolHook = nullptr;
int gLastDialog = 0;

void Ran(const char* name)
{
    gLastStandIn = name;
}

} // namespace

const char* LastStandIn()
{
    return gLastStandIn;
}

void ClearLastStandIn()
{
    gLastStandIn = "";
    gLastDialog = 0;
}

int gMainToolButton = kPointerToolButton;
int gNotesPaletteButton = -1;

void SelectTool(ScoreView*, int button)
{
    Ran("SelectTool");
    if (button >= 0 && button <= 7)
        gMainToolButton = button;
}

void PressPaletteButton(int palette, int button)
{
    Ran("PressPaletteButton");
    if (palette == kNotesPalette)
        gNotesPaletteButton = button;
}

void PaletteKeyCommand(ScoreView*, int)
{
    Ran("PaletteKeyCommand");
}

int NotesToolEntryMode()
{
    return 0;
}

void HidePaletteWindows()
{
    Ran("HidePaletteWindows");
}

void ShowMainPalette()
{
    Ran("ShowMainPalette");
}

int DispatchToolEvent(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                      win::LPARAM lParam)
{
    if (gToolHook)
        return gToolHook(view, window, message, wParam, lParam);
    // The Pointer and Zoom buttons reach their handlers unless a tool of
    // another kind is armed; a view without the tool is armed first.
    const ArmedTool& armed = ArmedToolOf(view);
    ToolHandler handler = nullptr;
    if (gMainToolButton == kPointerToolButton &&
        (!armed.armed || armed.kind == ObjectType::Marquee))
        handler = MarqueeToolHandler;
    else if (gMainToolButton == kZoomToolButton &&
             (!armed.armed || armed.kind == ObjectType::ZoomMarquee))
        handler = ZoomToolHandler;
    if (!handler)
        return EditMouseHandler(view, window, message, wParam, lParam);
    if (!armed.armed)
        handler(view, kToolPicked, nullptr, window, 0, 0, 0);
    return handler(view, kToolEvent, nullptr, window, message, wParam, lParam);
}

void SetToolEventHook(ToolEventHook hook)
{
    gToolHook = hook;
}

int LookupKeyCommand(ScoreView*, int key, std::uint8_t modifiers)
{
    constexpr int kTogglePlayRecord = 42212;
    return key == win::VK_SPACE && modifiers == 0 ? kTogglePlayRecord : 0;
}

void ShowKeyCommandsHint(ScoreView*)
{
    Ran("ShowKeyCommandsHint");
}

void HideMixers(ScoreView*) {}

void ShowMixersIfOpen(ScoreView*) {}

void ShowMixers(ScoreView*)
{
    Ran("ShowMixers");
}

void CreateMixerWindow(ScoreView* view)
{
    if (view && view->mixerList)
        Ran("CreateMixerWindow");
}

void NotifyMixerTempo(ScoreView*, int) {}

bool ScoreClipboardHasSelection()
{
    return false;
}

bool NoteClipboardHasNotes()
{
    return false;
}

int PasteSelection(ScoreView*)
{
    Ran("PasteSelection");
    return 0;
}

int CopyNotesBetweenStaves(ScoreView*)
{
    Ran("CopyNotesBetweenStaves");
    return 0;
}

void PasteClipboardText(ScoreView*)
{
    Ran("PasteClipboardText");
}

void PastePicture(ScoreView*)
{
    Ran("PastePicture");
}

void MakeMultiMeasureRest(ScoreView*)
{
    Ran("MakeMultiMeasureRest");
}

void SelectMusicFontCommand(ScoreView*)
{
    Ran("SelectMusicFontCommand");
}

void RunCreateWavMp3Dialog(ScoreView*)
{
    Ran("RunCreateWavMp3Dialog");
}

void RunDialog(ScoreView*, int templateId)
{
    Ran("RunDialog");
    gLastDialog = templateId;
}

int LastDialog()
{
    return gLastDialog;
}

int ObjectHelpCommand(ScoreView*, int)
{
    return 0;
}

} // namespace pending
