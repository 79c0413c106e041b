#pragma once
// Answers a modal dialog as a user would: the steps are queued as injected
// clicks and keys once the dialog's own loop runs (a message posted before
// the dialog opens reaches a helper window from inside that loop), aimed at
// the dialog's controls by id.
#include "win/dialog.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dialog_script
{

struct Step
{
    enum Kind
    {
        ClickControl, // a left click in the middle of control id
        ClickTop,     // a left click just inside the top edge (a line up)
        ClickBottom,  // a left click just inside the bottom edge (a line down)
        Key,          // a key press (virtual key in id)
        Text,         // a click into edit id, its line selected, then typed over
        Look,         // the look function called with the dialog
    } kind;
    int id;
    std::string text;
    std::function<void(win::HWND)> look;
};

inline Step Click(int id)
{
    return Step{Step::ClickControl, id, {}, {}};
}
inline Step ClickTop(int id)
{
    return Step{Step::ClickTop, id, {}, {}};
}
inline Step ClickBottom(int id)
{
    return Step{Step::ClickBottom, id, {}, {}};
}
// What the dialog shows at this point, checked by the function.
inline Step Look(std::function<void(win::HWND)> look)
{
    return Step{Step::Look, 0, {}, std::move(look)};
}
inline Step Press(int virtualKey)
{
    return Step{Step::Key, virtualKey, {}, {}};
}
inline Step Type(int id, std::string text)
{
    return Step{Step::Text, id, std::move(text), {}};
}

inline std::vector<Step>& Pending()
{
    static std::vector<Step> steps;
    return steps;
}

// edge 0 the middle, -1 the top, 1 the bottom.
inline void ClickAt(win::HWND control, int edge = 0)
{
    win::RECT rect{};
    win::GetWindowRect(control, &rect);
    const int y = edge < 0 ? rect.top + 2 : edge > 0 ? rect.bottom - 3 : (rect.top + rect.bottom) / 2;
    win::test::Click((rect.left + rect.right) / 2, y);
}

// Keys go to the focus window of the moment they are queued: the input
// queued so far is delivered first.
inline void Pump(win::HWND dialog)
{
    win::MSG queued;
    while (win::PeekMessage(&queued, nullptr, 0, 0, win::PM_REMOVE))
    {
        if (!win::IsDialogMessage(dialog, &queued))
        {
            win::TranslateMessage(&queued);
            win::DispatchMessage(&queued);
        }
    }
}

inline win::LRESULT ScriptProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam)
{
    if (msg != win::WM_APP)
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    // One step at a time.
    if (Pending().empty())
        return 0;
    const win::HWND dialog = win::GetActiveWindow();
    const Step step = Pending().front();
    Pending().erase(Pending().begin());
    switch (step.kind)
    {
    case Step::ClickControl:
        ClickAt(win::GetDlgItem(dialog, step.id));
        break;
    case Step::ClickTop:
        ClickAt(win::GetDlgItem(dialog, step.id), -1);
        break;
    case Step::ClickBottom:
        ClickAt(win::GetDlgItem(dialog, step.id), 1);
        break;
    case Step::Look:
        step.look(dialog);
        break;
    case Step::Key:
        win::test::KeyPress(step.id);
        break;
    case Step::Text:
        ClickAt(win::GetDlgItem(dialog, step.id));
        Pump(dialog);
        // Select the whole line, then the typed text replaces it.
        win::test::KeyPress(win::VK_HOME);
        Pump(dialog);
        win::test::KeyDown(win::VK_SHIFT);
        Pump(dialog);
        win::test::KeyPress(win::VK_END);
        Pump(dialog);
        win::test::KeyUp(win::VK_SHIFT);
        Pump(dialog);
        for (char ch : step.text)
            win::test::TypeChar(ch);
        break;
    }
    // The dialog takes this step's input before the next step aims.
    Pump(dialog);
    if (!Pending().empty())
        win::PostMessage(hwnd, win::WM_APP, 0, 0);
    return 0;
}

// Queues the steps for the next dialog to run on this thread.
inline void WhenTheDialogRuns(std::vector<Step> steps)
{
    static bool registered = false;
    if (!registered)
    {
        win::WNDCLASS script;
        script.lpfnWndProc = ScriptProc;
        script.lpszClassName = "DialogScript";
        win::RegisterClass(&script);
        registered = true;
    }
    const win::HWND window = win::CreateWindow("DialogScript", "", 0, 0, 0, 1, 1, nullptr,
                                               nullptr, nullptr, nullptr);
    Pending() = std::move(steps);
    win::PostMessage(window, win::WM_APP, 0, 0);
}

} // namespace dialog_script
