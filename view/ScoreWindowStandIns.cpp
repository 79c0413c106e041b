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
