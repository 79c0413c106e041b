#pragma once
// Placements of a NIFF file: turning a point measured from one chunk
// (tag 3, the anchor) into one measured from the system or the page, and
// the page frame that a page's system rows give.
#include "win/types.h"

#include <cstdint>
#include <vector>

// Origins the walks subtract, in the file's units.
struct NiffOrigins
{
    std::int16_t page[2] = {};
    std::int16_t system[2] = {};
    std::int16_t staff[2] = {};
    std::int16_t slice[2] = {};
    std::int16_t stem[2] = {};
    std::int16_t note[2] = {};
};

// Where a header's walk ends: staff headers at their system, system
// headers at their page.
enum class NiffAnchorTarget
{
    System,
    Page,
};

// Turns (x, y), measured from the chunk kind anchor names, into a point
// measured from the target. False, with the point untouched, for an anchor
// kind the walk does not know.
bool NiffAnchorWalk(const NiffOrigins& origins, const char anchor[4], NiffAnchorTarget target,
                    std::int16_t* x, std::int16_t* y);

// The conversion the symbol handlers share: Slice gives a point measured
// from the time-slice (texts, lines, signs), Stem from the stem (notes,
// rests, slurs), Note from the note (ties); TimeSlice is the time-slice
// chunk's own. False, with the point untouched, when the variant has no
// rule for the anchor.
enum class NiffPlacementVariant
{
    Slice,
    Stem,
    Note,
    TimeSlice,
};
bool NiffConvertPlacement(const NiffOrigins& origins, const char anchor[4],
                          NiffPlacementVariant variant, std::int16_t* x, std::int16_t* y);

// System rows of a page whose edges are kept; later rows count but keep
// no edges.
constexpr int kNiffRowEdges = 24;
// Page coordinates start this far left of and above the page's corner.
constexpr int kNiffPageOffsetX = 30720;
constexpr int kNiffPageOffsetY = 30208;

// One system as the file places it, in layout units: its x and y in page
// coordinates and its staves' offsets (index 0 unused).
struct NiffSystemPlace
{
    std::int32_t firstMeasure = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool placedByFile = false;
    std::vector<std::int32_t> offsets;
    std::vector<std::uint8_t> given;  // 1 where a staff header set the offset
    std::vector<std::uint8_t> hidden; // 1 where the file hides the staff
    // The offset of the lowest staff the file shows.
    std::int32_t LastOffset() const;
};

// One page as the file lays it out: its placement, its rows' left and
// right edges in the file's units, and its systems.
struct NiffPageLayout
{
    std::int16_t origin[2] = {};
    std::int32_t rows = 0;
    std::int32_t rowLeft[kNiffRowEdges] = {};
    std::int32_t rowRight[kNiffRowEdges] = {};
    std::vector<NiffSystemPlace> systems;
    // Records a row's edges; false past the tables.
    bool AddRowEdges(int row, int left, int right);
};

// What the page frame is worked out from.
struct NiffFrameInput
{
    double scale = 1.0;
    std::int32_t pageHeight = 0;    // layout units; <= 0: the average height
    std::int64_t averageWidth = 0;  // file units
    std::int64_t averageHeight = 0; // file units
    win::RECT defaults{};           // left, top, right, bottom margins
};

// The margins (layout units) of a page: from its rows' edges and its first
// and last systems where they lie sensibly on the page, else the defaults.
// *horizontalFromFile tells whether left and right came from the rows.
win::RECT NiffPageMargins(const NiffPageLayout& page, const NiffFrameInput& input,
                          bool* horizontalFromFile);
