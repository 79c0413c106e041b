#pragma once
// A recording window class and a fixture that gives every test a clean
// window manager on the fake clock.
#include "win/input.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace wintest
{

using namespace win;

struct Logged
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Logged>& Log()
{
    static std::vector<Logged> log;
    return log;
}

// Lets a test answer a message itself; returns true when it did.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
inline Hook& TheHook()
{
    static Hook hook;
    return hook;
}

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log().push_back(Logged{hwnd, message, wParam, lParam});
    if (TheHook())
    {
        LRESULT result = 0;
        if (TheHook()(hwnd, message, wParam, lParam, result))
            return result;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr const char* kPlainClass = "TestWindow";
constexpr const char* kDoubleClickClass = "TestDblClkWindow";

// Messages of one window from the log, in order, limited to `only` when given.
inline std::vector<UINT> MessagesOf(HWND hwnd, const std::vector<UINT>& only = {})
{
    std::vector<UINT> out;
    for (const Logged& l : Log())
    {
        if (l.hwnd != hwnd)
            continue;
        if (!only.empty() && std::find(only.begin(), only.end(), l.message) == only.end())
            continue;
        out.push_back(l.message);
    }
    return out;
}

inline std::vector<Logged> EntriesOf(HWND hwnd, UINT message)
{
    std::vector<Logged> out;
    for (const Logged& l : Log())
    {
        if (l.hwnd == hwnd && l.message == message)
            out.push_back(l);
    }
    return out;
}

// Comparable, printable edges of a RECT.
struct Edges
{
    explicit Edges(const RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    LONG left, top, right, bottom;
    bool operator==(const Edges&) const = default;
    friend void PrintTo(const Edges& e, std::ostream* os)
    {
        *os << "{" << e.left << ", " << e.top << ", " << e.right << ", " << e.bottom << "}";
    }
};

// Classes outlive the window reset, as the program's own registrations do;
// a class already there with the same procedure is fine.
inline bool EnsureClass(const WNDCLASSEX& wc)
{
    WNDCLASSEX existing;
    if (GetClassInfoEx(nullptr, wc.lpszClassName, &existing))
        return existing.lpfnWndProc == wc.lpfnWndProc && existing.style == wc.style &&
               existing.cbWndExtra == wc.cbWndExtra;
    return RegisterClassEx(&wc) != 0;
}

// Reads and dispatches everything the queue has now.
inline int Pump()
{
    int count = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++count;
    }
    return count;
}

class WindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::ResetWindowing();
        Log().clear();
        TheHook() = nullptr;
        WNDCLASSEX wc;
        wc.lpfnWndProc = RecordingProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = kPlainClass;
        ASSERT_TRUE(EnsureClass(wc));
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = kDoubleClickClass;
        ASSERT_TRUE(EnsureClass(wc));
        test::UseFakeClock(10000);
    }

    void TearDown() override
    {
        TheHook() = nullptr;
        test::ResetWindowing();
        Log().clear();
    }

    HWND TopLevel(int x = 100, int y = 100, int cx = 400, int cy = 300,
                  DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, const char* cls = kPlainClass)
    {
        return CreateWindowEx(0, cls, "top", style, x, y, cx, cy, nullptr, nullptr, nullptr,
                              nullptr);
    }

    HWND Child(HWND parent, int id, int x, int y, int cx, int cy, DWORD extraStyle = WS_VISIBLE,
               const char* cls = kPlainClass)
    {
        return CreateWindowEx(0, cls, "child", WS_CHILD | extraStyle, x, y, cx, cy, parent,
                              reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
};

} // namespace wintest
