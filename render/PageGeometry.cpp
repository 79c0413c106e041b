/*
 * Turns a page's width, height and margin distances into the edges of the page and of its music
 * area. A null page counts as having no width and no margins; the bottom limit also needs the
 * document and falls back to the top origin without one.
 */
#include "render/PageGeometry.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"

namespace
{
int PageWidthOf(const ScorePage* page)
{
    return page && page->document ? page->document->pageWidth : 0;
}
} // namespace

int PageLeftX(ScorePage*, ViewDrawingState*)
{
    return kPageLeftOrigin;
}

int PageRightX(ScorePage* page, ViewDrawingState*)
{
    return PageWidthOf(page) + kPageLeftOrigin;
}

int PageLeftLimit(ScorePage* page, ViewDrawingState* view)
{
    return PageLeftX(page, view) + (page ? page->margin.rect.left : 0);
}

int PageRightLimit(ScorePage* page, ViewDrawingState* view)
{
    return PageRightX(page, view) - (page ? page->margin.rect.right : 0);
}

int PageTopLimit(ScorePage* page)
{
    return kPageTopOrigin + (page ? page->margin.rect.top : 0);
}

int PageBottomLimit(ScorePage* page)
{
    if (!page || !page->document)
        return kPageTopOrigin;
    return page->document->pageTop - page->margin.rect.bottom;
}
