#include "midi/PlaybackMarker.h"

#include "midi/MidiPlayer.h"
#include "midi/Session.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "notes/NoteServices.h"
#include "render/DrawingModes.h"
#include "render/HorizontalLayout.h"
#include "render/StaffRow.h"
#include "shell/DialogRunners.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>

namespace {

// The marker square's side: twice this unit.
constexpr int kMarkerUnit = 48;
// What a marked measure's repaint covers: the width of any page, and room
// above the top staff and below the bottom one for the marker, measure
// numbers, stems and ledger lines (in layout units, 128 a staff space).
constexpr int kWideX = 1 << 20;
constexpr int kMarkerRoom = 8 * 128;

bool Sounds(int staff)
{
    bool anySolo = false;
    const int count = std::min<int>(gPlayer.staffCount, kMaxStaves);
    for (int s = 1; s <= count; ++s)
        anySolo = anySolo || gPlayer.staffSolo[s] != 0;
    if (staff < 1 || staff >= kStaffSlots)
        return false;
    return anySolo ? gPlayer.staffSolo[staff] != 0 : gPlayer.staffMute[staff] == 0;
}

} // namespace

void RedrawPlaybackMarker(ScoreView* view)
{
    const MidiPlayer& p = gPlayer;
    if (view && view->window && p.playing && p.followMusic && !p.recording && gTransport.playingMeasure > 0 &&
        p.owningViewWindow == view->window)
        DrawPlaybackMarker(view, true);
}

void DrawPlaybackMarker(ScoreView* view, bool highlight)
{
    const int measure = gTransport.playingMeasure;
    if (!view || !view->document || measure < 1)
        return;
    ScoreDocument* document = view->document;
    ScorePage* page = view->location.page;
    ScoreSystem* system = nullptr;
    if (view->scrollView) {
        if (measure >= view->ownSystem.firstMeasure && measure <= view->ownSystem.lastMeasure)
            system = &view->ownSystem;
    } else if (page && FindMusicPageOfMeasure(document, page, measure) == page) {
        // A measure of another page is not drawn over the one shown.
        system = SystemOfMeasureOnPage(document, page, measure);
    }
    if (!system || !ScoreView::EnsureViewDC(view))
        return;

    const int slot = SystemSlotOfMeasure(system, measure);
    if (slot < 1)
        return;
    if (!highlight && view->window) {
        // The marked measure paints again as the page paints it: drawn over
        // in the normal colours it kept the highlight's tinted edges, and
        // the marker's square took the staff lines and notes under it. A
        // view without a window is drawn over in place below.
        int top = StaffTopLineY(system, document, 1);
        int bottom = top;
        for (int s = 2; s <= document->staffCount; ++s) {
            const int y = StaffTopLineY(system, document, s);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        ScoreView::AddInvalidCoords(view, -kWideX, top - kMarkerRoom, kWideX, bottom + kMarkerRoom, 0);
        // The marker stays off while its measure paints.
        const int marked = gTransport.playingMeasure;
        gTransport.playingMeasure = -1;
        FlushViewInvalidation(view);
        gTransport.playingMeasure = marked;
        gTransport.markerSystem = system;
        return;
    }
    const int top = std::clamp(gTransport.topStaff, 1, std::max(document->staffCount, 1));
    // Painting the rows moves the view's location; the view keeps its own.
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    for (int s = 1; s <= document->staffCount; ++s) {
        SavedDrawMode mode;
        if (highlight && Sounds(s))
            SetPlaybackDrawMode(view, &mode);
        else
            SetNormalDrawMode(view, &mode);
        PaintStaffRow(system, view, page, s, slot, slot);
        if (s == top) {
            const int x = MeasureStartX(view, system, slot);
            const int y = StaffTopLineY(system, document, s);
            if (highlight)
                ScoreView::PatBlt(view, x, y - kMarkerUnit, 2 * kMarkerUnit, 2 * kMarkerUnit, win::PATCOPY);
            else
                ScoreView::PatBlt(view, x, y - kMarkerUnit, 2 * kMarkerUnit, 2 * kMarkerUnit, win::WHITENESS);
        }
        RestoreDrawMode(view, &mode);
    }
    RestoreViewLocation(&saved);
    gTransport.markerSystem = system;
}
