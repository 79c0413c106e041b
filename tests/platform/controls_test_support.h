#pragma once
// A parent window with controls on the fake clock, typed at through the
// queue like real input, with the WM_COMMAND and WM_NOTIFY it receives.
#include "window_test_support.h"

#include "win/clipboard.h"
#include "win/controls.h"
#include "win/gdi.h"

#include <cstring>
#include <string>
#include <vector>

namespace wintest
{

class ControlsTest : public WindowTest
{
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        RegisterCommonControlClasses();
        parent = TopLevel(50, 50, 480, 360);
        ASSERT_NE(parent, nullptr);
        Pump();
        test::TakeBeeps();
    }

    HWND Make(const char* cls, DWORD style, int x, int y, int cx, int cy, int id,
              const char* text = "", DWORD exStyle = 0)
    {
        HWND h =
            CreateWindowEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
        Pump();
        return h;
    }

    // Notification codes of WM_COMMAND from one control, in order.
    std::vector<WORD> Commands(HWND control) const
    {
        std::vector<WORD> out;
        for (const Logged& l : Log())
            if (l.hwnd == parent && l.message == WM_COMMAND &&
                reinterpret_cast<HWND>(l.lParam) == control)
                out.push_back(HIWORD(l.wParam));
        return out;
    }

    static void Type(const std::string& s)
    {
        for (char c : s)
            test::TypeChar(c);
        Pump();
    }
    static void Key(int vk)
    {
        test::KeyPress(vk);
        Pump();
    }
    static void With(int modifier, int vk)
    {
        // Injected keys change the key state at once: read each in turn.
        test::KeyDown(modifier);
        Pump();
        test::KeyPress(vk);
        Pump();
        test::KeyUp(modifier);
        Pump();
    }

    static std::string Text(HWND h)
    {
        char buffer[512] = {};
        GetWindowText(h, buffer, sizeof buffer);
        return buffer;
    }

    static void PutOnClipboard(const std::string& s)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
        std::memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
        CloseClipboard();
    }
    static std::string FromClipboard()
    {
        std::string s;
        if (!OpenClipboard(nullptr))
            return s;
        if (HGLOBAL mem = GetClipboardData(CF_TEXT))
        {
            s = static_cast<const char*>(GlobalLock(mem));
            GlobalUnlock(mem);
        }
        CloseClipboard();
        return s;
    }

    // A client point of a control in screen coordinates.
    static POINT OnScreen(HWND h, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(h, &p);
        return p;
    }

    HWND parent = nullptr;
};

} // namespace wintest
