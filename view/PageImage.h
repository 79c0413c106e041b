#pragma once
// Pages of a score as pictures: a headless view lays out and paints one
// page at a zoom, and the pixels go to a PNG file.
#include "win/gdi_test.h"

#include <string>

class ScoreDocument;

// The zoom a page picture takes when none is asked for: pixels to a staff
// space.
constexpr int kDefaultPageImageZoom = 6;

// Paints page pageNumber (1 for the first page, in the score's page order)
// at the zoom (2 up to the largest whose picture a canvas holds for this
// score's page size, at most 128) into image; false with a reason in error
// when the page or zoom is out of range or the picture cannot be made. The
// document is left as it was; a view of its own does the painting.
bool RenderPageImage(ScoreDocument* document, int pageNumber, int zoom, win::test::Image* image,
                     std::string* error);
// The same, written as a PNG file at path that carries its resolution: a
// new file beside it, renamed onto it once complete. Refused when path is
// the document's own file.
bool WritePageImage(ScoreDocument* document, int pageNumber, int zoom, const std::string& path,
                    std::string* error);
// The number of pages of the document (0 without one).
int CountDocumentPages(ScoreDocument* document);
