#pragma once
// Makes a view the one open view (gViewList) for a test's lifetime, so
// that what every open view receives reaches it.
#include "view/ScoreView.h"
#include "view/ViewServices.h"

class OpenViewList
{
  public:
    void Open(ScoreView* view)
    {
        Close();
        kept_ = gViewList;
        next_ = view->nextView;
        view_ = view;
        view->nextView = nullptr;
        gViewList = view;
    }
    void Close()
    {
        if (!view_)
            return;
        view_->nextView = next_;
        gViewList = kept_;
        view_ = nullptr;
    }
    ~OpenViewList() { Close(); }

  private:
    ScoreView* view_ = nullptr;
    ScoreView* next_ = nullptr;
    ScoreView* kept_ = nullptr;
};
