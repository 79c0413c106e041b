#pragma once
// Questions about a document's pages and systems that need no view: the
// page chain, the systems a page holds and has room for, the measures in
// use, and the page layout settings as a record.
#include <cstdint>

class ScoreDocument;
class ScorePage;
class ScoreSystem;

constexpr int kStaffHeight = 512;
constexpr int kStaffLineStep = 128;
// The least room between two systems of a page that holds no more systems
// than fit it.
constexpr int kLeastSystemGap = kStaffHeight;

// v rounded to the nearest multiple of 64.
constexpr int RoundTo64(int v)
{
    return (v + 32) & ~63;
}

// Every page's systems brought to the multiples of 64 a score file reads
// their y back on.
void KeepSystemsOnFileGrid(ScoreDocument* document);

ScorePage* NextPage(const ScorePage* page);
// The last page of the chain, from where it was found the last time when
// that page is still in the chain: O(1) while pages are only added.
ScorePage* LastPage(ScoreDocument* document);
// Before a page of the document is freed: LastPage no longer starts there.
void ForgetPage(ScoreDocument* document, const ScorePage* page);
ScoreSystem* LastSystemOf(const ScorePage* page);
int CountPageSystems(const ScorePage* page);
// The offset of the system's own last shown staff.
int LastStaffOffset(const ScoreSystem* system, ScoreDocument* document);
// How many systems of the given height fit between the page's top and
// bottom margins, kLeastSystemGap apart; at least 1. A height of 0 takes the
// height of a new system of all the document's staves.
int SystemsThatFitPage(ScoreDocument* document, const ScorePage* page, int height = 0);

// The measure count lowered to the last measure of the last page that has
// systems, never below the last measure that holds music.
void ClampMeasureCountToPages(ScoreDocument* document);
int LastUsedMeasure(ScoreDocument* document);
int LastNonEmptyMeasure(ScoreDocument* document);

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
