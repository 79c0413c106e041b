/*
 * Moves a point from one chunk's frame to another by subtracting stored origins, and works out a
 * page's margins from its system rows. Both walks begin at the kind the anchor names and step down
 * through page, system, staff, slice, stem and note. They change a 32-bit copy of the point and
 * write the caller's x and y only on success. The margin code is separate from the walks: it reads
 * the row edges and system positions, so these must be filled in first.
 */
#include "interchange/NiffPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
enum class Kind
{
    Page,
    System,
    Staff,
    Slice,
    Stem,
    Note,
    Unknown,
};

Kind KindOf(const char anchor[4])
{
    static constexpr struct
    {
        char fourcc[5];
        Kind kind;
    } kKinds[] = {{"pghd", Kind::Page},  {"syhd", Kind::System}, {"sthd", Kind::Staff},
                  {"tmsl", Kind::Slice}, {"stem", Kind::Stem},   {"note", Kind::Note}};
    if (!anchor)
        return Kind::Unknown;
    // Compares exactly four bytes, so the anchor needs no terminating zero but must have four
    // readable bytes.
    for (const auto& k : kKinds)
        if (std::memcmp(anchor, k.fourcc, 4) == 0)
            return k.kind;
    return Kind::Unknown;
}

// Every walk reaches its end within a handful of steps; this bound only
// guards against a table mistake turning into a hang.
constexpr int kMostSteps = 16;

// Saturates instead of wrapping: -30000 less an origin of 5000 is -35000, stored as -32768.
std::int16_t Clamp16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

struct Point
{
    std::int32_t x, y;
    void Minus(const std::int16_t origin[2])
    {
        x -= origin[0];
        y -= origin[1];
    }
};
} // namespace

bool NiffAnchorWalk(const NiffOrigins& o, const char anchor[4], NiffAnchorTarget target,
                    std::int16_t* x, std::int16_t* y)
{
    Kind kind = KindOf(anchor);
    if (kind == Kind::Unknown || kind == Kind::Note || !x || !y)
        return false;
    const Kind goal = target == NiffAnchorTarget::System ? Kind::System : Kind::Page;
    Point p{*x, *y};
    // 1 means the slice was reached from the staff and its x is still to be subtracted; 2 means
    // that is done. An anchor that starts at the slice keeps 0 and goes straight on to the stem.
    int mode = 0;
    for (int step = 0; step < kMostSteps; ++step)
    {
        if (kind == goal && mode == 0)
        {
            *x = Clamp16(p.x);
            *y = Clamp16(p.y);
            return true;
        }
        switch (kind)
        {
        case Kind::System:
            // Only y changes here; x stays measured from the system until the slice's x is taken
            // off.
            p.y -= o.staff[1];
            kind = Kind::Staff;
            break;
        case Kind::Page:
            p.Minus(o.system);
            kind = Kind::System;
            break;
        case Kind::Staff:
            kind = Kind::Slice;
            mode = 1;
            break;
        case Kind::Slice:
            if (mode == 1)
            {
                p.x -= o.slice[0];
                mode = 2;
            }
            else
            {
                p.Minus(o.stem);
                kind = Kind::Stem;
                mode = 0;
            }
            break;
        case Kind::Stem:
            p.Minus(o.note);
            // The note's origin is the last one subtracted; the walk then counts as having
            // arrived, whichever target was asked for.
            kind = goal;
            mode = 0;
            break;
        default:
            return false;
        }
    }
    return false;
}

bool NiffConvertPlacement(const NiffOrigins& o, const char anchor[4], NiffPlacementVariant variant,
                          std::int16_t* x, std::int16_t* y)
{
    Kind kind = KindOf(anchor);
    if (kind == Kind::Unknown || !x || !y)
        return false;
    using V = NiffPlacementVariant;
    Point p{*x, *y};
    // Makes the slice case run twice when it is entered from the staff. With variant Slice, a
    // system anchor, point (500, 90), staff y 40 and slice x 300, y becomes 50, then x becomes
    // 200, and the second pass returns (200, 50).
    bool sliceFromStaff = false;
    auto done = [&]
    {
        *x = Clamp16(p.x);
        *y = Clamp16(p.y);
        return true;
    };
    for (int step = 0; step < kMostSteps; ++step)
    {
        switch (kind)
        {
        case Kind::Page:
            p.Minus(o.system);
            kind = Kind::System;
            break;
        case Kind::System:
            p.y -= o.staff[1];
            kind = Kind::Staff;
            break;
        case Kind::Staff:
            // TimeSlice stops before the slice's own x is subtracted, so its point stays relative
            // to the staff.
            if (variant == V::TimeSlice)
                return done();
            kind = Kind::Slice;
            sliceFromStaff = true;
            break;
        case Kind::Slice:
            if (variant == V::TimeSlice)
                return done();
            if (sliceFromStaff)
            {
                p.x -= o.slice[0];
                sliceFromStaff = false;
                break;
            }
            if (variant == V::Slice)
                return done();
            p.Minus(o.stem);
            kind = Kind::Stem;
            break;
        case Kind::Stem:
            if (variant == V::Stem)
                return done();
            p.Minus(o.note);
            // Slice and TimeSlice get here only from a stem anchor and end with the note's origin
            // subtracted.
            if (variant != V::Note)
                return done();
            kind = Kind::Note;
            break;
        case Kind::Note:
            if (variant != V::Note)
                return false;
            return done();
        default:
            return false;
        }
    }
    return false;
}

std::int32_t NiffSystemPlace::LastOffset() const
{
    // Runs from the last index down to 1. A staff beyond the end of given counts as not given, one
    // beyond the end of hidden as shown.
    for (std::size_t s = offsets.size(); s-- > 1;)
        if (s < given.size() && given[s] && !(s < hidden.size() && hidden[s]))
            return offsets[s];
    // With no staff both given and shown, the last offset serves whatever its flags; without any
    // staff the result is 0.
    return offsets.size() > 1 ? offsets.back() : 0;
}

bool NiffPageLayout::AddRowEdges(int row, int left, int right)
{
    // A refused row leaves the tables as they were, and rows is not changed either way: the caller
    // counts.
    if (row < 0 || row >= kNiffRowEdges)
        return false;
    rowLeft[row] = left;
    rowRight[row] = right;
    return true;
}

win::RECT NiffPageMargins(const NiffPageLayout& page, const NiffFrameInput& in,
                          bool* horizontalFromFile)
{
    win::RECT margins = in.defaults;
    if (horizontalFromFile)
        *horizontalFromFile = false;
    if (page.systems.empty())
        return margins;
    // The count can exceed the tables, since later rows are counted without edges.
    const int rows = std::clamp(page.rows, 0, kNiffRowEdges);
    std::int64_t left = 0, right = 0;
    for (int r = 0; r < rows; ++r)
    {
        left = r == 0 ? page.rowLeft[r] : std::min<std::int64_t>(left, page.rowLeft[r]);
        right = r == 0 ? page.rowRight[r] : std::max<std::int64_t>(right, page.rowRight[r]);
    }
    std::int64_t height = in.pageHeight;
    if (height <= 0)
        height =
            static_cast<std::int64_t>(std::trunc(static_cast<double>(in.averageHeight) * in.scale));
    const std::int64_t top = std::int64_t{page.systems.front().y} + kNiffPageOffsetY;
    // Each vertical margin is judged alone, so one may come from the file while the other keeps
    // its default. A first system at y -28000 gives a top of 2208, taken if that is within the
    // upper half of the page.
    if (top > 0 && top <= height / 2)
        margins.top = static_cast<win::LONG>(top);
    const NiffSystemPlace& last = page.systems.back();
    const std::int64_t bottomEdge =
        std::int64_t{last.LastOffset()} + kNiffPageOffsetX + std::int64_t{last.y};
    if (bottomEdge < height && bottomEdge >= height / 2)
        margins.bottom = static_cast<win::LONG>(height - bottomEdge);
    const std::int64_t width = in.averageWidth;
    // Left and right are taken together or not at all. The test is in file units and scaling comes
    // after: width 1000, edges 100 and 900 and scale 2 give margins of 200 each.
    if (rows > 0 && left > 0 && left <= width / 2 && right < width && right >= width / 2)
    {
        margins.left = static_cast<win::LONG>(std::trunc(static_cast<double>(left) * in.scale));
        margins.right =
            static_cast<win::LONG>(std::trunc(static_cast<double>(width - right) * in.scale));
        if (horizontalFromFile)
            *horizontalFromFile = true;
    }
    return margins;
}
