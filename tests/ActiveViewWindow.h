#pragma once
// Makes a test's view the active score window of an MDI client, so that
// the services asking for the active view (ActiveView) find it. The view
// stays the test's: it is taken from its window before the window goes.
#include "shell/FrameWindow.h"
#include "view/ScoreView.h"
#include "view/ScoreWindow.h"
#include "win/input.h"
#include "win/window.h"

#include <gtest/gtest.h>

class ActiveViewWindow
{
  public:
    explicit ActiveViewWindow(ScoreView* view) : view_(view)
    {
        win::WNDCLASSEX wc;
        wc.lpfnWndProc = win::DefWindowProc;
        wc.lpszClassName = "ActiveViewTestFrame";
        win::RegisterClassEx(&wc);
        frame_ = win::CreateWindowEx(0, "ActiveViewTestFrame", "frame", win::WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                     600, nullptr, nullptr, nullptr, nullptr);
        win::CLIENTCREATESTRUCT client{};
        savedClient_ = gMdiClient;
        gMdiClient = win::CreateWindowEx(0, "MDICLIENT", nullptr, win::WS_CHILD | win::WS_VISIBLE, 0, 0, 800, 600,
                                         frame_, nullptr, nullptr, &client);
        child_ = CreateScoreWindow(gMdiClient, view);
        EXPECT_NE(child_, nullptr);
        EXPECT_EQ(ActiveView(), view);
    }
    ~ActiveViewWindow()
    {
        // The score window would close its view with it.
        if (child_ != nullptr && win::IsWindow(child_))
            win::SetWindowLongPtr(child_, 0, 0);
        if (view_ != nullptr)
            view_->window = nullptr;
        if (frame_ != nullptr && win::IsWindow(frame_))
            win::DestroyWindow(frame_);
        gMdiClient = savedClient_;
    }
    ActiveViewWindow(const ActiveViewWindow&) = delete;
    ActiveViewWindow& operator=(const ActiveViewWindow&) = delete;
    win::HWND Window() const { return child_; }
    win::HWND Frame() const { return frame_; }

  private:
    ScoreView* view_;
    win::HWND frame_ = nullptr;
    win::HWND child_ = nullptr;
    win::HWND savedClient_ = nullptr;
};
