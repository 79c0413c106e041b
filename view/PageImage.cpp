#include "view/PageImage.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "render/Fonts.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/ViewLocation.h"

#include <cstdint>

namespace
{

void Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

ScorePage* NthPage(ScoreDocument* document, int number)
{
    ScorePage* page = &document->firstPage;
    for (int i = 1; page && i < number; ++i)
        page = NextPage(page);
    return page;
}

int PixelsFor(int units, int viewportExtent)
{
    const long long product = static_cast<long long>(units) * viewportExtent;
    return static_cast<int>((product + 127) / 128);
}

bool FontsReady(ScoreView* view)
{
    if (IsBadFontRef(gMusicFont) && (InstallMusicFonts() != 0 || !InitFonts()))
        return false;
    return SetupDocumentMusicFont(view) != 0;
}

// Program-wide drawing options put back after the picture: the picture
// has no rulers and measures text on the screen, as a window without a
// printer would.
class PictureOptions
{
  public:
    PictureOptions() : rulers_(gRulersShown), spacing_(gTextSpacingReference)
    {
        gRulersShown = 0;
        gTextSpacingReference = 0;
    }
    ~PictureOptions()
    {
        gRulersShown = rulers_;
        gTextSpacingReference = spacing_;
    }
    PictureOptions(const PictureOptions&) = delete;
    PictureOptions& operator=(const PictureOptions&) = delete;

  private:
    std::uint8_t rulers_;
    std::uint8_t spacing_;
};

// A view of its own on the document, closed again without leaving a trace
// in the document (its main view stays what it was).
class PictureView
{
  public:
    explicit PictureView(ScoreDocument* document)
        : document_(document), mainView_(document->mainView)
    {
        view_ = ConstructView(AllocScoreView(), document);
        document->mainView = mainView_;
    }
    ~PictureView()
    {
        if (view_)
        {
            DestroyView(view_);
            FreeScoreView(view_);
        }
        document_->mainView = mainView_;
    }
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;

    ScoreView* get() const { return view_; }

  private:
    ScoreDocument* document_;
    ScoreView* mainView_;
    ScoreView* view_ = nullptr;
};

} // namespace

int CountDocumentPages(ScoreDocument* document)
{
    int count = 0;
    for (ScorePage* page = document ? &document->firstPage : nullptr; page; page = NextPage(page))
        ++count;
    return count;
}

bool RenderPageImage(ScoreDocument* document, int pageNumber, int zoom, win::test::Image* image,
                     std::string* error)
{
    if (!document || !image)
    {
        Fail(error, "no score to paint");
        return false;
    }
    const int pages = CountDocumentPages(document);
    if (pageNumber < 1 || pageNumber > pages)
    {
        Fail(error, "page " + std::to_string(pageNumber) + " is out of range: the score has " +
                        std::to_string(pages) + (pages == 1 ? " page" : " pages"));
        return false;
    }
    if (zoom < ScoreView::kMinZoom || zoom > ScoreView::kMaxZoom)
    {
        Fail(error, "zoom " + std::to_string(zoom) + " is out of range: it runs from " +
                        std::to_string(ScoreView::kMinZoom) + " to " +
                        std::to_string(ScoreView::kMaxZoom));
        return false;
    }
    PictureOptions options;
    PictureView picture(document);
    ScoreView* view = picture.get();
    if (!view)
    {
        Fail(error, "no view could be made for the score");
        return false;
    }
    if (!FontsReady(view))
    {
        Fail(error, "the music font could not be set up");
        return false;
    }
    ScorePage* page = NthPage(document, pageNumber);
    view->zoom = view->previousZoom = zoom;
    view->layoutPage = page;
    SetViewLocationToPage(view, page);
    view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
    const ViewMapping mapping = ComputeViewMapping(view);
    const int width = PixelsFor(document->pageWidth, mapping.viewportExtent.cx);
    const int height = PixelsFor(document->pageHeight, mapping.viewportExtent.cy);
    view->clientRect = {0, 0, width, height};
    const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + document->pageWidth,
                          kPageTopOrigin + document->pageHeight};
    view->updateRect = whole;
    view->visibleArea = whole;
    view->systemsStale = 1;
    ViewCanvas canvas(view);
    if (!canvas.IsOpen())
    {
        Fail(error, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels cannot be made (at most " + std::to_string(ViewCanvas::kMaxSide) +
                        " a side)");
        return false;
    }
    if (!canvas.Paint())
    {
        Fail(error, "the page could not be painted");
        return false;
    }
    *image = canvas.Pixels();
    return true;
}

bool WritePageImage(ScoreDocument* document, int pageNumber, int zoom, const std::string& path,
                    std::string* error)
{
    win::test::Image image;
    if (!RenderPageImage(document, pageNumber, zoom, &image, error))
        return false;
    if (path.empty() || !win::test::WritePng(image, path))
    {
        Fail(error, "the picture could not be written to \"" + path + "\"");
        return false;
    }
    return true;
}
