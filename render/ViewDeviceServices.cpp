/*
 * Holds the program-wide device values and manages the printer information DC a view measures text
 * on. OpenViewInfoDC stores a DC in the view, which then owns it until DeleteViewInfoDC.
 */
#include "render/ViewDeviceServices.h"

#include "render/PrintSettings.h"
#include "render/ViewDevice.h"
#include "render/ViewDrawingState.h"
#include "win/gdi.h"
#include "win/print.h"

std::uint8_t gTextSpacingReference = 1;
std::uint8_t gSmoothScreen = 1;
std::uint8_t gPrintDialogSpacingReference = 0;
std::uint8_t gRulersShown = 0;
int gDeviceDpiX = 96;
int gDeviceDpiY = 96;
void* gDirectDrawLibrary = nullptr;
void* gDirectDrawCreate = nullptr;

win::HDC OpenViewInfoDC(ViewDrawingState* view)
{
    if (!view)
        return nullptr;
    const PrintSettings* settings = DocumentPrintSettings(view->document);
    // Without a DEVMODE no printer is asked at all.
    if (!settings || !settings->devMode)
        return nullptr;
    const win::HDC dc = win::CreateDC(settings->driverName, settings->deviceName, nullptr,
                                      settings->devMode);
    if (!dc)
        return nullptr;
    win::SIZE extent{};
    // A driver may give a DC that cannot measure text, so a trial string is tried before the view
    // keeps it.
    if (!win::GetTextExtentPoint32A(dc, "123", 3, &extent) || extent.cx <= 0 || extent.cy <= 0)
    {
        win::DeleteDC(dc);
        return nullptr;
    }
    view->informationDC = dc;
    return dc;
}

win::HDC CreateViewInfoDC(ViewDrawingState* view, bool enable)
{
    if (!enable)
        return nullptr;
    const win::HDC dc = OpenViewInfoDC(view);
    gTextSpacingReference = dc ? 1 : 0;
    return dc;
}

void DeleteViewInfoDC(ViewDrawingState* view)
{
    if (!view || !view->informationDC)
        return;
    // The view DC must let go before the handle it measures on is deleted.
    if (view->viewDC.attributeDC() == view->informationDC)
        ReleaseViewDC(view);
    win::DeleteDC(view->informationDC);
    view->informationDC = nullptr;
}
