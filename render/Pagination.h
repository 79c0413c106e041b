#pragma once
// Regrouping a score's measures into systems and its systems into pages,
// as the Page Layout dialog, the file imports and "End Bar and Trim" ask.
#include "model/PageQueries.h"

#include <cstdint>
#include <vector>

class ScoreDocument;
class ScorePage;
struct ViewDrawingState;

// Regroups from the view's current page (or the first page after it with
// systems); 0 when there was nothing to regroup or an allocation failed.
int PaginateScore(ScoreDocument* document, ViewDrawingState* view, PaginationOptions* options,
                  const PageLayoutRecord* layout);
// Staff offsets rebuilt at the record's separation (hidden staves take no
// room) and the systems placed, for the page or, with toEnd, from it on.
void RespaceSystemsVertically(ScoreDocument* document, ViewDrawingState* view, ScorePage* page,
                              const PaginationOptions* options, const PageLayoutRecord* layout);

// A system's run of measures, as a file or a caller gives it.
struct GivenSystem
{
    int first = 0;
    int last = 0;
};
// The systems of each page, in order.
using GivenPages = std::vector<std::vector<GivenSystem>>;

// Regroups the whole score: the pages and systems given, then the measures
// after the last given system in systems and pages of the document's own
// settings; every system laid out and fitted to its width. The given
// systems run on from measure 1 without gaps or empty systems, no page is
// empty and none holds more than kMostGivenSystems; 0, with nothing
// changed, when they do not, and 0 when memory ran out.
constexpr int kMostGivenSystems = 64;
int PaginateAsGiven(ScoreDocument* document, ViewDrawingState* view, const GivenPages& pages);
