#pragma once
// A score opened in the test's own process as the program opens it, without
// a window: the program's settings, fonts and colours, and the view placed
// and painted at a client size, to compare with what a screen shows.
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "render/Fonts.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PrintSettings.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/AllSettings.h"
#include "shell/ColorSchemes.h"
#include "shell/Options.h"
#include "view/NewScoreView.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/Zoom.h"
#include "win/gdi_test.h"

#include <filesystem>
#include <string>

class HeadlessProgramView
{
  public:
    // The file is opened (and locked) as the program would; an empty path
    // opens nothing.
    explicit HeadlessProgramView(const std::string& path)
    {
        LoadAllSettings();
        ready_ = InstallMusicFonts() == 0 && InitFonts();
        // As start-up does: the rulers as the settings have them.
        ComputeRulerThickness();
        gRulersShown = gRulerOn;
        ResetPrintSettings(&gPrinterSettings);
        BuildFixedColors();
        UseFixedColors();
        if (ready_ && !path.empty())
            view_ = OpenFileByName(path.c_str());
        // As a score window does once it is made.
        if (view_)
        {
            SetupDocumentMusicFont(view_);
            SelectStaffMetrics(view_->document->StaffAt(1), view_, 0);
            view_->systemsStale = 1;
        }
    }
    ~HeadlessProgramView()
    {
        if (view_)
            CloseViewWindow(view_);
        FreeFixedColors();
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
    }
    HeadlessProgramView(const HeadlessProgramView&) = delete;
    HeadlessProgramView& operator=(const HeadlessProgramView&) = delete;
    ScoreView* view() const { return view_; }

    // The client size the program's window has: the view's zoom, visible
    // area and origin follow from it as they do on the screen.
    void Place(int width, int height)
    {
        view_->clientRect = {0, 0, width, height};
        ScoreView::ApplyZoomLevel(view_);
        ScoreView::UpdatePageExtentAndScroll(view_);
    }

    // The view painted at that size; an empty image when it cannot be.
    win::test::Image Paint(int width, int height)
    {
        view_->clientRect = {0, 0, width, height};
        ViewCanvas canvas(view_);
        if (!canvas.IsOpen() || !PrepareViewDC(view_))
            return {};
        win::POINT corners[2] = {{0, 0}, {width, height}};
        win::DPtoLP(view_->viewDC.outputDC(), corners, 2);
        view_->updateRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        view_->visibleArea = view_->updateRect;
        if (!canvas.Paint())
            return {};
        return canvas.Pixels();
    }

  private:
    bool ready_ = false;
    ScoreView* view_ = nullptr;
};

// The score copied to a path of the test's own (replacing what was there),
// then opened in this process.
class CopiedProgramView : public HeadlessProgramView
{
  public:
    CopiedProgramView(const std::filesystem::path& copy, const std::filesystem::path& source)
        : HeadlessProgramView(Copied(copy, source))
    {
    }

  private:
    static std::string Copied(const std::filesystem::path& copy, const std::filesystem::path& source)
    {
        std::error_code error;
        std::filesystem::remove(copy, error);
        std::filesystem::copy_file(source, copy, error);
        return error ? "" : copy.string();
    }
};
