// The Rich Edit Text Block dialog with its host, for the screen tests: it
// tells where its controls are once shown, and on OK prints the text it
// streams out as RTF.
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "text/RichTextHost.h"

#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

#include <cstdio>
#include <string>

using namespace win;

namespace
{

// Set in WM_INITDIALOG and back to null in WM_DESTROY. Dialog messages can arrive before the one
// and after the other, so the default branch tests it first.
RichTextHost* gHost = nullptr;
constexpr UINT_PTR kReadyTimer = 1;

// Prints each control's corners in screen coordinates, as left, top, right, bottom. The ready line
// comes last, so a reader that has seen it has the whole list.
void TellPlaces(HWND dialog)
{
    for (int id : {4000, 4001, 4016, IDOK})
    {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        std::printf("control %d %d %d %d %d\n", id, static_cast<int>(r.left), static_cast<int>(r.top),
                    static_cast<int>(r.right), static_cast<int>(r.bottom));
    }
    std::printf("ready\n");
    // The dialog keeps running after this, and output to a pipe would otherwise sit in the buffer.
    std::fflush(stdout);
}

INT_PTR DemoProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        auto item = [dialog](int id) { return GetDlgItem(dialog, id); };
        gHost = RichTextHost::Construct(dialog, item(4000), item(4012), item(4013), item(4014), item(4001),
                                        item(4002), item(4003), item(4016), item(4017), item(4018),
                                        item(4019), item(4020));
        if (gHost == nullptr)
        {
            // Any result but IDOK makes main return 1, so a failed start counts as a failed run.
            EndDialog(dialog, 2);
            return TRUE;
        }
        // \fs28 counts half points, so the empty text starts in 14 point Arial.
        static const char kStart[] = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs28 }";
        // The size leaves out the literal's closing zero byte.
        gHost->LoadText(reinterpret_cast<const std::uint8_t*>(kStart), sizeof kStart - 1, false);
        // Windows newly shown on a screen settle within this.
        SetTimer(dialog, kReadyTimer, 1000, nullptr);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == kReadyTimer)
        {
            // A timer repeats until it is killed, and the places are to be told once.
            KillTimer(dialog, kReadyTimer);
            TellPlaces(dialog);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
        {
            std::uint8_t* rtf = nullptr;
            std::size_t length = 0;
            if (!gHost->SaveText(&rtf, &length))
            {
                std::printf("save failed\n");
                std::fflush(stdout);
                // The dialog stays open after a failed save, with its host still in place.
                return TRUE;
            }
            // The text is copied by its length, so the buffer needs no closing zero.
            std::printf("RTF-BEGIN\n%s\nRTF-END\n", std::string(reinterpret_cast<char*>(rtf), length).c_str());
            std::fflush(stdout);
            // SaveText hands over an array that the caller must free.
            delete[] rtf;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL)
        {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return gHost->HandleMessage(dialog, msg, wParam, lParam);
    case WM_DESTROY:
        if (gHost != nullptr)
        {
            gHost->Destroy();
            delete gHost;
            gHost = nullptr;
        }
        return FALSE;
    default:
        return gHost != nullptr ? gHost->HandleMessage(dialog, msg, wParam, lParam) : FALSE;
    }
}

} // namespace

int main()
{
    InitCommonControls();
    const DialogTemplateBlock block = DialogTemplate(nullptr, IDD_RICH_TEXT_BLOCK);
    if (block.data == nullptr)
        return 1;
    const INT_PTR result = DialogBoxIndirectParam(nullptr, block, nullptr, DemoProc, 0);
    return result == IDOK ? 0 : 1;
}
