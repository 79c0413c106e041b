/*
 * Paints one page of a score through a temporary view and hands back the pixels or puts them on
 * disk as a PNG. Both public entry points go through Render, which checks the page and the zoom,
 * gives the view its zoom, location and rectangles, and only then opens the canvas that paints.
 * While it runs, two program-wide drawing options and the document's main view may change, and the
 * destructors of two guard objects put them back on each way out. The file is touched last, after
 * painting and encoding have both succeeded.
 */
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

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

void Fail(std::string* error, const std::string& text)
{
    // A null error means the caller wants no text, only the false that follows.
    if (error)
        *error = text;
}

ScorePage* NthPage(ScoreDocument* document, int number)
{
    // The first page is a member of the document, so the walk has a start even in a one-page
    // score. Page 3 takes two steps, and a number past the end runs off the list and gives null. A
    // number below 1 would give the first page, so the caller must sort those out beforehand.
    ScorePage* page = &document->firstPage;
    for (int i = 1; page && i < number; ++i)
        page = NextPage(page);
    return page;
}

int PixelsFor(int units, int viewportExtent)
{
    // An extent is the number of pixels that 128 layout units cover. The 64-bit product cannot
    // overflow, and adding 127 rounds up so that a partly covered last pixel is kept: 1000 units
    // at extent 6 give 6000 / 128 = 46.9, hence 47.
    const long long product = static_cast<long long>(units) * viewportExtent;
    return static_cast<int>((product + 127) / 128);
}

// The picture's size in pixels at the view's zoom.
win::SIZE PictureSize(ScoreView* view)
{
    const ViewMapping mapping = ComputeViewMapping(view);
    return {PixelsFor(view->document->pageWidth, mapping.viewportExtent.cx),
            PixelsFor(view->document->pageHeight, mapping.viewportExtent.cy)};
}

// The largest zoom whose picture a canvas can hold, 0 when none can.
int LargestZoom(ScoreView* view)
{
    // PictureSize works on the view and not on a zoom passed to it, so each candidate is stored in
    // the view and the former zoom is put back at the end.
    const int kept = view->zoom;
    int largest = 0;
    // The search goes downwards and stops at the first zoom that fits, since a non-zero result
    // ends the loop.
    for (int zoom = ScoreView::kMaxZoom; zoom >= ScoreView::kMinZoom && !largest; --zoom)
    {
        view->zoom = zoom;
        const win::SIZE size = PictureSize(view);
        if (size.cx <= ViewCanvas::kMaxSide && size.cy <= ViewCanvas::kMaxSide)
            largest = zoom;
    }
    view->zoom = kept;
    return largest;
}

// Pixels per metre of the picture on each axis: the document's scale is
// layout units per inch.
std::uint32_t PixelsPerMetre(int viewportExtent, double unitsPerInch)
{
    // Extent / 128 is pixels per layout unit, times units per inch, over metres per inch. Extent 6
    // at 2048 units per inch is 96 pixels per inch, or 3780 per metre.
    constexpr double kMetresPerInch = 0.0254;
    const double perMetre = std::abs(viewportExtent) / 128.0 * unitsPerInch / kMetresPerInch;
    // The bounds keep the rounded value inside 32 bits; outside them, or when the scale gives no
    // number at all, the result is 0.
    return perMetre >= 1 && perMetre < 4e9 ? static_cast<std::uint32_t>(std::lround(perMetre)) : 0;
}

// The same file by identity (a link or another spelling of the path).
bool SameFile(const std::string& a, const char* b)
{
    // Both files must exist to count as the same, so a picture path that is still free passes, as
    // does a document whose path is null. The device is compared along with the inode because
    // inode numbers are unique only within one file system.
    struct stat first;
    struct stat second;
    return b && ::stat(a.c_str(), &first) == 0 && ::stat(b, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string Reason(int error)
{
    // An error number of 0 is reported as EIO, so the text still describes a failure.
    return std::strerror(error ? error : EIO);
}

// Writes the bytes to a new file beside path and renames it onto path, so
// that a failed write never leaves a cut picture or harms what was there.
// Empty on success, else why it failed.
std::string WriteBeside(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The slash stays with the folder: "out/p.png" splits into "out/" and "p.png", and the
    // temporary name becomes "out/.p.png.", the process id, "-1.tmp". Staying in the same folder
    // matters because rename cannot move a file across file systems.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Lives on between calls, so one process does not reuse a name; the process id keeps two
    // processes apart.
    static unsigned serial = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
               std::to_string(++serial) + ".tmp";
        // O_EXCL makes the call fail when the name exists, so nobody's file is overwritten. Only
        // that failure leads to another attempt with the next serial; others, such as a missing
        // folder, end the search at once.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Reason(errno);
    }
    if (fd < 0)
        return Reason(EEXIST);
    int failure = 0;
    // A short write goes on from where it stopped, and an interrupted one sets no failure and is
    // repeated. A write of zero bytes counts as an I/O error, otherwise the loop would never end.
    for (std::size_t done = 0; !failure && done < bytes.size();)
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            failure = errno;
        else if (n == 0)
            failure = EIO;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    // The descriptor is closed after a failure too, and the first error is the one kept.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temp.c_str(), path.c_str()) != 0)
        failure = errno;
    // The error number was saved in failure, so the unlink cannot change the reason given.
    if (failure)
    {
        ::unlink(temp.c_str());
        return Reason(failure);
    }
    return {};
}

bool FontsReady(ScoreView* view)
{
    // Fonts are installed only while the music font reference is bad, and InitFonts runs only
    // after the installation returned 0. The document's own font is set up on each call, as it
    // needs the view.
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
    // The old values are taken in the initialiser list, before the body overwrites them.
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
    // A copy would put the options back a second time, possibly while another picture is being
    // painted.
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
        // The main view is put back right after construction, so the painting already sees the
        // document with its usual one.
        view_ = ConstructView(AllocScoreView(), document);
        document->mainView = mainView_;
    }
    ~PictureView()
    {
        // Construction may have given null, and then there is nothing to tear down. Otherwise the
        // view is destroyed before its memory is freed, and the main view is restored last so that
        // nothing done in the teardown outlasts it.
        if (view_)
        {
            DestroyView(view_);
            FreeScoreView(view_);
        }
        document_->mainView = mainView_;
    }
    PictureView(const PictureView&) = delete;
    PictureView& operator=(const PictureView&) = delete;

    // The pointer may be null and is good only while this object lives.
    ScoreView* get() const { return view_; }

  private:
    ScoreDocument* document_;
    ScoreView* mainView_;
    ScoreView* view_ = nullptr;
};

} // namespace

int CountDocumentPages(ScoreDocument* document)
{
    // Without a document the walk does not start; with one the count is at least 1, because the
    // first page is part of the document.
    int count = 0;
    for (ScorePage* page = document ? &document->firstPage : nullptr; page; page = NextPage(page))
        ++count;
    return count;
}

namespace
{

bool Render(ScoreDocument* document, int pageNumber, int zoom, win::test::Image* image,
            std::string* error, std::uint32_t* perMetreX, std::uint32_t* perMetreY)
{
    if (!document || !image)
    {
        Fail(error, "no score to paint");
        return false;
    }
    // Pages are counted only for the message: a long score's pictures in a
    // row would walk its pages twice each.
    ScorePage* page = pageNumber >= 1 ? NthPage(document, pageNumber) : nullptr;
    if (!page)
    {
        const int pages = CountDocumentPages(document);
        Fail(error, "page " + std::to_string(pageNumber) + " is out of range: the score has " +
                        std::to_string(pages) + (pages == 1 ? " page" : " pages"));
        return false;
    }
    // The order of these locals matters: they are destroyed in reverse, so the view is both made
    // and torn down while the options are still switched.
    PictureOptions options;
    PictureView picture(document);
    ScoreView* view = picture.get();
    if (!view)
    {
        Fail(error, "no view could be made for the score");
        return false;
    }
    // The largest zoom is what a canvas holds of this score's page size.
    const int largest = LargestZoom(view);
    // When no zoom fits, there is no range to tell, so the request goes on to the canvas check,
    // whose message gives the size in pixels.
    if (largest && (zoom < ScoreView::kMinZoom || zoom > largest))
    {
        Fail(error, "zoom " + std::to_string(zoom) +
                        " is out of range for this score: it runs from " +
                        std::to_string(ScoreView::kMinZoom) + " to " + std::to_string(largest));
        return false;
    }
    if (!FontsReady(view))
    {
        Fail(error, "the music font could not be set up");
        return false;
    }
    // LargestZoom left the view at its former zoom, so the requested one has to be stored before
    // the mapping and the size are computed below.
    view->zoom = view->previousZoom = zoom;
    view->layoutPage = page;
    SetViewLocationToPage(view, page);
    view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
    const ViewMapping mapping = ComputeViewMapping(view);
    const win::SIZE size = PictureSize(view);
    // The client rectangle is in pixels from 0, while the update and visible rectangles are in
    // layout units and start at the page origin.
    view->clientRect = {0, 0, size.cx, size.cy};
    const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + document->pageWidth,
                          kPageTopOrigin + document->pageHeight};
    view->updateRect = whole;
    view->visibleArea = whole;
    view->systemsStale = 1;
    // Declared after the view it paints, so it is gone before that view is destroyed.
    ViewCanvas canvas(view, true);
    if (!canvas.IsOpen())
    {
        Fail(error, "a picture of " + std::to_string(size.cx) + " x " + std::to_string(size.cy) +
                        " pixels cannot be made (at most " + std::to_string(ViewCanvas::kMaxSide) +
                        " a side)");
        return false;
    }
    if (!canvas.Paint())
    {
        Fail(error, "the page could not be painted");
        return false;
    }
    // The caller's image is first touched here, so a failure above leaves it as it was.
    canvas.Pixels(image);
    // The resolution is given only when both pointers are set; RenderPageImage passes neither.
    if (perMetreX && perMetreY)
    {
        *perMetreX = PixelsPerMetre(mapping.viewportExtent.cx, document->staffScale);
        *perMetreY = PixelsPerMetre(mapping.viewportExtent.cy, document->staffScale);
    }
    return true;
}

} // namespace

bool RenderPageImage(ScoreDocument* document, int pageNumber, int zoom, win::test::Image* image,
                     std::string* error)
{
    return Render(document, pageNumber, zoom, image, error, nullptr, nullptr);
}

bool WritePageImage(ScoreDocument* document, int pageNumber, int zoom, const std::string& path,
                    std::string* error)
{
    // The path is checked before any painting, so a bad name costs no rendering.
    if (path.empty())
    {
        Fail(error, "the picture needs a file name");
        return false;
    }
    // An opened score is titled with its path.
    if (document && SameFile(path, document->title))
    {
        Fail(error, "the picture would be written over the score itself (\"" + path + "\")");
        return false;
    }
    win::test::Image image;
    std::uint32_t perMetreX = 0;
    std::uint32_t perMetreY = 0;
    if (!Render(document, pageNumber, zoom, &image, error, &perMetreX, &perMetreY))
        return false;
    // The whole PNG is built in memory first, so an encoding failure leaves the disk alone.
    std::vector<std::uint8_t> png;
    if (!win::test::EncodePng(image, &png, perMetreX, perMetreY))
    {
        Fail(error, "the picture could not be encoded");
        return false;
    }
    const std::string reason = WriteBeside(path, png);
    if (!reason.empty())
    {
        Fail(error, "the picture could not be written to \"" + path + "\": " + reason);
        return false;
    }
    return true;
}
