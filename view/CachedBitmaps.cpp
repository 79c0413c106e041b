/*
 * Looks up bitmap handles in a fixed table of resource ids and loads each one from the program's
 * resources when it is first asked for. The table owns the handles, so callers share them and must
 * not delete them. Freeing empties the slots again, and a later request loads anew.
 */
#include "view/CachedBitmaps.h"

#include "shell/DialogRunners.h"
#include "win/gdi.h"
#include "win/resource.h"

namespace
{
struct CachedBitmapRow
{
    std::uint32_t key;
    std::uint32_t first;
    // 0 marks a row without a second bitmap.
    std::uint32_t second;
    win::HBITMAP loadedFirst;
    win::HBITMAP loadedSecond;
};

CachedBitmapRow gCachedBitmapTable[] = {
    {49, 459, 460, nullptr, nullptr},  {59, 461, 462, nullptr, nullptr},
    {223, 465, 0, nullptr, nullptr},   {274, 466, 0, nullptr, nullptr},
    {288, 467, 0, nullptr, nullptr},   {294, 468, 0, nullptr, nullptr},
    {300, 469, 0, nullptr, nullptr},   {1, 476, 477, nullptr, nullptr},
    {239, 612, 611, nullptr, nullptr}, {241, 609, 608, nullptr, nullptr},
    {9, 448, 445, nullptr, nullptr},   {90, 457, 458, nullptr, nullptr},
    {126, 446, 447, nullptr, nullptr}, {151, 455, 456, nullptr, nullptr},
    {185, 453, 454, nullptr, nullptr}, {198, 451, 452, nullptr, nullptr},
    {214, 449, 450, nullptr, nullptr}, {250, 425, 444, nullptr, nullptr},
    {317, 548, 549, nullptr, nullptr}, {265, 463, 464, nullptr, nullptr},
};

win::HBITMAP Load(std::uint32_t id, win::HBITMAP* slot)
{
    // A failed load leaves the slot null, so the next request for it tries again.
    if (!*slot)
        *slot = static_cast<win::HBITMAP>(win::LoadImage(gInstance, win::MAKEINTRESOURCE(id),
                                                         win::IMAGE_BITMAP, 0, 0,
                                                         win::LR_CREATEDIBSECTION));
    return *slot;
}
} // namespace

win::HBITMAP CachedBitmap(int kind, std::uint32_t key, int)
{
    for (CachedBitmapRow& row : gCachedBitmapTable)
    {
        if (row.key != key)
            continue;
        // For key 49, kind 36 gives resource 459 and other kinds 460; for key 223, whose second id
        // is 0, each kind gives 465.
        if (kind == kCachedBitmapFirst || row.second == 0)
            return Load(row.first, &row.loadedFirst);
        return Load(row.second, &row.loadedSecond);
    }
    return nullptr;
}

void FreeCachedBitmaps()
{
    for (CachedBitmapRow& row : gCachedBitmapTable)
        for (win::HBITMAP* slot : {&row.loadedFirst, &row.loadedSecond})
            if (*slot)
            {
                win::DeleteObject(*slot);
                *slot = nullptr;
            }
}
