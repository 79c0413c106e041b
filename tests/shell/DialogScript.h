#pragma once
// Answers the modal dialogs of a test: steps run inside the dialog's message
// loop, one after the other, typing keys as a user does.
#include "win/dialog.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <functional>
#include <utility>
#include <vector>

namespace dialog_script
{
// Steps run one at a time from inside the dialog's message loop. The keys a
// step types are handed to the dialog before the next step runs, as posted
// messages would otherwise overtake them.
using Step = std::function<void(win::HWND dialog)>;
inline std::vector<Step> gSteps;
inline std::size_t gNextStep = 0;
inline win::HWND gScriptWindow = nullptr;

inline void DeliverKeys(win::HWND dialog)
{
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, win::WM_KEYFIRST, win::WM_KEYLAST, win::PM_REMOVE))
        if (!dialog || !win::IsDialogMessage(dialog, &msg))
        {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
}

inline win::LRESULT ScriptProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg != win::WM_APP)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    if (gNextStep < gSteps.size())
    {
        const win::HWND dialog = win::GetActiveWindow();
        gSteps[gNextStep++](dialog);
        // Posted before the keys go in: keys that open a dialog of their
        // own leave the next step to that dialog's loop.
        win::PostMessage(hwnd, win::WM_APP, 0, 0);
        DeliverKeys(dialog);
    }
    return 0;
}

inline void RunWhenTheDialogOpens(std::vector<Step> steps)
{
    win::WNDCLASS script;
    script.lpfnWndProc = ScriptProc;
    script.lpszClassName = "NewManuscriptScript";
    win::RegisterClass(&script);
    gScriptWindow = win::CreateWindow("NewManuscriptScript", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                      nullptr, nullptr);
    gSteps = std::move(steps);
    gNextStep = 0;
    win::PostMessage(gScriptWindow, win::WM_APP, 0, 0);
}

// Replaces the field's text as a user does: select it all, then type.
inline Step TypeInto(int id, const char* text)
{
    return [id, text](win::HWND dialog) {
        const win::HWND edit = win::GetDlgItem(dialog, id);
        win::SetFocus(edit);
        win::SendMessage(edit, win::EM_SETSEL, 0, -1);
        for (const char* c = text; *c; ++c)
            win::test::TypeChar(*c);
    };
}

inline Step Press(int key)
{
    return [key](win::HWND) { win::test::KeyPress(key); };
}

} // namespace dialog_script
