#include "view/ScoreWindowStandIns.h"

#include "model/ScoreDocument.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

namespace pending
{
namespace
{
const char* gLastStandIn = "";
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

void PastePicture(ScoreView*)
{
    Ran("PastePicture");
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

} // namespace pending
