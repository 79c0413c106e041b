/*
 * Keeps a table of the program's cursors, each row pairing a resource id with a handle and, for
 * some, a global that other code can read directly. LoadProgramCursors fills the handles and
 * copies them to the globals, ProgramCursor finds a handle by id in the same table, and
 * FreeProgramCursors empties both. A lookup before loading or after freeing gives null.
 */
#include "shell/ProgramCursors.h"

#include "model/ScoreObject.h"
#include "notes/BeamGroupObject.h"
#include "resources/resource.h"
#include "view/BarlineTools.h"
#include "win/resource.h"

#include <iterator>

win::HCURSOR gSizeWECursor = nullptr;
win::HCURSOR gMoveCursor = nullptr;
win::HCURSOR gGrabCursor = nullptr;
win::HCURSOR gStaffLinesCursor = nullptr;
win::HCURSOR gZoomCursor = nullptr;
win::HCURSOR gWaitCursor = nullptr;

namespace
{

struct CursorEntry
{
    int id;
    win::HCURSOR* global; // null for the cursors found by id only
    // Null until a load succeeds, which is also how a repeated load knows which rows still need
    // work.
    win::HCURSOR loaded;
};

// In the order they are loaded.
CursorEntry gCursors[] = {
    {IDCUR_SIZE_NS, &gSizeNSCursor, nullptr},
    {IDCUR_SIZE_WE, &gSizeWECursor, nullptr},
    {IDCUR_MOVE, &gMoveCursor, nullptr},
    {IDCUR_POINT, &gPointCursor, nullptr},
    {IDCUR_GRAB, &gGrabCursor, nullptr},
    {IDCUR_PEN, &gPenCursor, nullptr},
    {IDCUR_PEN_MIRROR, &gPenCursorMirrored, nullptr},
    {IDCUR_PEN_ALT, nullptr, nullptr},
    {IDCUR_PEN_ALT_MIRROR, nullptr, nullptr},
    {IDCUR_STAFF_LINES, &gStaffLinesCursor, nullptr},
    {IDCUR_ZOOM, &gZoomCursor, nullptr},
    {IDCUR_BARLINE, &gInsertBarlineCursor, nullptr},
    {IDCUR_LOCKED, nullptr, nullptr},
    {IDCUR_ZOOM_5, nullptr, nullptr},
    {IDCUR_ZOOM_6, nullptr, nullptr},
    {IDCUR_ZOOM_8, nullptr, nullptr},
    {IDCUR_ZOOM_10, nullptr, nullptr},
    {IDCUR_ZOOM_12, nullptr, nullptr},
    {IDCUR_ZOOM_14, nullptr, nullptr},
    {IDCUR_ZOOM_16, nullptr, nullptr},
    {IDCUR_ZOOM_18, nullptr, nullptr},
    {IDCUR_ZOOM_20, nullptr, nullptr},
    {IDCUR_ZOOM_22, nullptr, nullptr},
    {IDCUR_ZOOM_24, nullptr, nullptr},
    {IDCUR_ZOOM_26, nullptr, nullptr},
    {IDCUR_ZOOM_28, nullptr, nullptr},
    {IDCUR_ZOOM_30, nullptr, nullptr},
    {IDCUR_ZOOM_OTHER, nullptr, nullptr},
};

win::HCURSOR Load(int id)
{
    // A null name gives the module of the running executable, so the ids are looked up in its
    // resources.
    const win::HINSTANCE module = win::GetModuleHandle(nullptr);
    // The hover cursor is loaded as an image at the default cursor size.
    if (id == IDCUR_LOCKED)
        return static_cast<win::HCURSOR>(win::LoadImage(module, win::MAKEINTRESOURCEA(id),
                                                        win::IMAGE_CURSOR, 0, 0,
                                                        win::LR_DEFAULTSIZE));
    return win::LoadCursor(module, win::MAKEINTRESOURCEA(id));
}

} // namespace

int LoadProgramCursors()
{
    int all = 1;
    for (CursorEntry& entry : gCursors)
    {
        // A second call keeps the handles already there and retries only the rows that failed
        // before.
        if (!entry.loaded)
            entry.loaded = Load(entry.id);
        // Written after a failed load too, so the global then holds null.
        if (entry.global)
            *entry.global = entry.loaded;
        if (!entry.loaded)
            all = 0;
    }
    // A null module asks for the system's own wait cursor. It is outside the table, so its failure
    // does not change the result, and FreeProgramCursors only clears the pointer.
    gWaitCursor = win::LoadCursor(nullptr, win::IDC_WAIT);
    return all;
}

void FreeProgramCursors()
{
    for (CursorEntry& entry : gCursors)
    {
        if (entry.global)
            *entry.global = nullptr;
        if (entry.loaded)
            win::DestroyCursor(entry.loaded);
        entry.loaded = nullptr;
    }
    gWaitCursor = nullptr;
}

win::HCURSOR ProgramCursor(int id)
{
    for (const CursorEntry& entry : gCursors)
        if (entry.id == id)
            return entry.loaded;
    return nullptr;
}
