#pragma once
// Regrouping a score's measures into systems and its systems into pages,
// as the Page Layout dialog, the file imports and "End Bar and Trim" ask.
#include <cstdint>
#include <vector>

class ScoreDocument;
class ScorePage;
struct ViewDrawingState;

// Twelve bytes that the caller fills and PaginateScore may change.
struct PaginationOptions
{
    std::uint8_t toEnd = 0;
    std::uint8_t staffSeparationChanged = 0;
    std::uint8_t unused2 = 0;
    std::uint8_t measuresPerSystemChanged = 0;
    std::uint8_t systemsPerPageChanged = 0;
    std::uint8_t respaceSystems = 0;
    std::uint8_t useTemplatePage = 0;
    std::uint8_t templatePage = 0;
    std::uint8_t respaceMeasures = 0;
    std::uint8_t unused9[3] = {};
};

// The layout settings to apply; staff separation a multiple of 128.
struct PageLayoutRecord
{
    std::uint8_t measuresPerSystem = 0;
    std::uint8_t systemsPerPage = 0;
    std::uint16_t staffSeparation = 0;
    std::uint16_t systemSeparation = 0;
    std::uint8_t useTemplatePage = 0;
    std::uint8_t templatePage = 0;
};

// The document's own page settings as a layout record.
PageLayoutRecord DocumentPageLayout(const ScoreDocument* document);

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
