// The commands that reach a score view as WM_COMMAND.
#include "midi/MidiPlayer.h"
#include "text/PictureObject.h"
#include "view/WaveCaptureDialog.h"
#include "midi/MixerWindow.h"
#include "view/PaletteWindows.h"
#include "view/PaletteDefinitions.h"
#include "midi/PlayerMessages.h"
#include "midi/Session.h"
#include "midi/Transcription.h"
#include "model/AutoSave.h"
#include "model/Checkpoint.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/UndoRecord.h"
#include "model/UserServices.h"
#include "notes/AccidentalInterpretationDialog.h"
#include "notes/MultiMeasureRest.h"
#include "notes/NoteCommands.h"
#include "notes/NotesPalette.h"
#include "render/PagePaint.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "render/SpaceChanges.h"
#include "render/HorizontalLayout.h"
#include "render/StaffRow.h"
#include "render/ViewDeviceServices.h"
#include "render/Fonts.h"
#include "model/TextBearingObject.h"
#include "text/ChordSetBinding.h"
#include "text/ChordEditor.h"
#include "text/QuickFontDialogs.h"
#include "text/FontDialogs.h"
#include "text/TextBlockDialog.h"
#include "shell/AllSettings.h"
#include "shell/ColorSchemes.h"
#include "shell/CommandState.h"
#include "shell/DialogUtilities.h"
#include "shell/DialogRunners.h"
#include "shell/Help.h"
#include "shell/MeasureLockDialogs.h"
#include "shell/MidiPortDialogs.h"
#include "shell/MusicMetricsPages.h"
#include "shell/NoteHeadDialogs.h"
#include "shell/NoteMidiDialogs.h"
#include "shell/PlaybackDialogs.h"
#include "shell/RecordingDialogs.h"
#include "shell/Options.h"
#include "shell/PageLayoutDialogs.h"
#include "shell/PageSetup.h"
#include "shell/PrintCommands.h"
#include "shell/ScreenToolbarPages.h"
#include "shell/Toolbars.h"
#include "view/ClipTransfer.h"
#include "view/ScoreClipboard.h"
#include "shell/WindowUtilities.h"
#include "view/GoToDialogs.h"
#include "view/MusicFontDialog.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/PageDialogs.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ScoreViewCommands.h"
#include "view/ScoreViewMessages.h"
#include "view/ScoreWindow.h"
#include "view/Scrolling.h"
#include "view/ViewInvalidation.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/clipboard.h"
#include "win/messages.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The values that commands 40138 and 40139 store in the view's ownership field.
constexpr int kOwnPage = 58;
constexpr int kOwnStaffMeasure = 60;
// Numbers of texts fetched through User().String: the word shown before the tempo, and the message
// for arming a recording without a record range.
constexpr int kTempoString = 76;
constexpr int kArmedString = 1010;

// Gives strictly 0 or 1. A flag that holds another nonzero value, such as 2, goes to 0, where
// flipping its lowest bit would leave it at 3 and still on.
std::uint8_t Flipped(std::uint8_t value)
{
    return value == 0 ? 1 : 0;
}

// For changes that concern one view. Where a setting shows in other views too, the commands call
// RepaintViewsSharingPages instead.
void Invalidate(ScoreView* view)
{
    view->InvalidateArea(view, nullptr);
}

void RefreshViewToolbar(ScoreView* view)
{
    UpdateToolbarStates(view, gViewToolbarWindow);
}

// Reads the pool's state at the moment of the call, so it has to come after the undo or redo it
// reports on. Without a document or a pool both buttons are disabled.
void UpdateUndoButtons(ScoreDocument* document)
{
    const DocumentPool* pool = document ? document->pool : nullptr;
    User().EnableUndo(pool && pool->canUndo, pool && pool->canRedo);
}

// A negative index marks a master page. A null page gives false, so a caller that goes on to use
// the page must test it separately.
bool IsMasterPage(const ScorePage* page)
{
    return page && page->pageIndex < 0;
}

// Counts by asking for index 0, 1, 2 and so on until PageAt gives null. Master pages have negative
// indexes and are not counted.
int PageCount(ScoreDocument* document)
{
    int count = 0;
    while (PageAt(document, count))
        ++count;
    return count;
}

// In scroll view this goes to staff 1 and measure 1. In page view it stays on the present page and
// takes its first measure, so a page starting at measure 17 gives 17, and a missing page or a
// first measure of 0 gives 1. To reach the first page, as command 42043 does, that page must be
// made current beforehand.
void Home(ScoreView* view)
{
    if (view->scrollView)
    {
        view->scrollOrigin = {ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit};
        ScoreView::SetCurrentStaff(view, 1);
        ScoreView::SetScrollWindow(view, 1, 0);
        return;
    }
    const ScorePage* page = view->location.page;
    SetViewLocation(view, 1, page && page->firstMeasure > 0 ? page->firstMeasure : 1);
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, gHomeZoom);
}

// The begin and end calls carry the same three numbers, as they do in Paste; change them together.
// The caller checks that there are notes, which avoids an undo step around nothing.
void PasteUndoStep(ScoreView* view)
{
    ScoreView::BeginUndoStep(view, 7, 0, 4);
    CopyNotesBetweenStaves(view);
    ScoreView::EndUndoStep(view, 7, 0, 4);
}

// Tries the sources in a fixed order, score selection, notes, text, picture, and stops at the
// first that works. Foreign clip data is taken in first so that the tests that follow can find it.
void Paste(ScoreView* view)
{
    TakeForeignClipData();
    if (ScoreClipboardHasSelection() && PasteSelection(view->document, view))
        return;
    if (NoteClipboardHasNotes())
    {
        ScoreView::BeginUndoStep(view, 7, 0, 4);
        // The result is looked at only after the undo step is closed, so the step ends on both
        // outcomes. A count of 0 falls through to the system clipboard.
        const int copied = CopyNotesBetweenStaves(view);
        ScoreView::EndUndoStep(view, 7, 0, 4);
        if (copied)
            return;
    }
    // The Windows clipboard can hold several formats at once. Text is tested first, so a copy that
    // offers both text and a picture is pasted as text.
    if (win::IsClipboardFormatAvailable(win::CF_TEXT))
        PasteClipboardText(view);
    else if (win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE) ||
             win::IsClipboardFormatAvailable(win::CF_DIB) ||
             win::IsClipboardFormatAvailable(win::CF_BITMAP))
        PastePicture(view);
}

// Keeps the player's two forms of the tempo in step: whole quarters, and the same number times
// 1024. A tempo of 120 is stored as 120 and as 122880. The lower limit is the caller's business,
// as in the decrease command.
void ShowTempo(ScoreView* view, int quarters)
{
    gPlayer.tempoQuarters = static_cast<std::uint32_t>(quarters);
    gPlayer.tempo = quarters << 10;
    char word[64];
    User().String(kTempoString, word, sizeof word);
    char text[96];
    std::snprintf(text, sizeof text, " %s = %d", word, quarters);
    User().StatusText(2, text);
    NotifyViewMixersTempo(view, quarters);
}

void ToggleRecordArmed(ScoreView* view)
{
    // The flag is flipped first and the message chosen by its new value, so arming shows the
    // punch-in or armed text and a second press shows the cancel text.
    gTransport.recordArmed = Flipped(gTransport.recordArmed);
    char text[kStatusMessageMax + 1];
    if (gTransport.recordArmed)
    {
        if (gPlayer.recordRange)
            std::snprintf(text, sizeof text,
                          "Press SPACEBAR or click PLAY button to PUNCH IN at staff %d measure %d",
                          static_cast<int>(gPlayer.settings.recordStaff), static_cast<int>(gPlayer.savedRange[1]));
        else
            User().String(kArmedString, text, sizeof text);
    }
    else
        std::snprintf(text, sizeof text, "%s", "Recording session cancelled.");
    User().StatusMessage(text);
    ScoreView::BringToFront(view);
    UpdateCommandState(view);
}

// The file name after the last backslash (or slash) of the path.
const char* FileNameOf(const char* path)
{
    // Without a separator the whole path is the name, and a path ending in one gives an empty
    // name. The result points into the path and lives no longer than it. The path must not be
    // null, so callers pass an empty string for a missing title.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

} // namespace

// Offers the command to the object under the mouse and then to the focused one, and returns 1 as
// soon as one takes it. All three grips must be set. The help command shows the general contents
// when this returns 0.
int ObjectHelpCommand(ScoreView* view, unsigned command)
{
    if (!view || !view->hoverGrip || !view->focusGrip || !view->activeGrip)
        return 0;
    ScoreObject* hovered = view->hoverGrip->object;
    if (hovered && hovered->OnCommand(view->focusGrip, view->activeGrip, command, hovered->typeId))
        return 1;
    ScoreObject* focused = view->focusGrip->object;
    // The view's own marquee holds the focus when no object does, so it is not asked.
    return focused && focused != &view->ownMarquee &&
                   focused->OnCommand(view->focusGrip, view->activeGrip, command, focused->typeId)
               ? 1
               : 0;
}

// The page a sheet opens at: the one lParam names when it is one of the
// sheet's pages (any other value is not trusted as a pointer), else the
// page last shown when the sheet has it, else Page Setup.
SheetPage* FirstSheetPage(win::LPARAM lParam, bool pageSetup)
{
    SheetPage* const* pages = nullptr;
    const int count = DocumentSheetPages(&pages);
    for (int i = 0; i < count; ++i)
        if (reinterpret_cast<win::LPARAM>(pages[i]) == lParam)
            return pages[i];
    // An lParam of 0, as NewDocumentDefaults sends, names no page and gets this far. The Page
    // Setup command then skips the page last shown.
    if (pageSetup)
        return &gPageSetupSheetPage;
    for (int i = 0; i < count; ++i)
        if (pages[i]->working.templateId == gLastPrefsPage)
            return pages[i];
    return &gPageSetupSheetPage;
}

namespace
{

void DocumentProperties(ScoreView* view, win::LPARAM lParam, bool pageSetup)
{
    SheetPage* first = FirstSheetPage(lParam, pageSetup);
    const char* path = view->document && view->document->title ? view->document->title : "";
    const char* name = FileNameOf(path);
    char caption[600];
    // Only the first eight letters are compared, without regard to case, so "Untitled2" also gets
    // the caption for new documents. A document without a title has an empty name and gets the
    // Properties caption.
    if (strncasecmp(name, "untitled", 8) == 0)
        std::snprintf(caption, sizeof caption, "%s", User().Translate("New Documents"));
    else
        std::snprintf(caption, sizeof caption, "%s %s", User().Translate("Properties for"), name);
    // While defaults are edited, the defaults sheet is used and the chosen first page plays no
    // part.
    if (gEditingDefaults)
        NewDocumentDefaultsSheet(view, caption);
    else
        DocumentPropertiesSheet(view, caption, first);
}

// With gNewScoreWizard set, the sheet works on the given view's own document and the flag is used
// up. Otherwise a scratch score is made to carry the sheet and is closed again at the end.
void NewDocumentDefaults(ScoreView* view)
{
    if (gNewScoreWizard)
    {
        const char* path = view->document && view->document->title ? view->document->title : "";
        char caption[600];
        std::snprintf(caption, sizeof caption, "Create New Document %s", FileNameOf(path));
        NewDocumentDefaultsSheet(view, caption);
        ClearDocumentModified(view->document);
        gNewScoreWizard = 0;
        return;
    }
    // The flags go up before the scratch score is made. gEditingDefaults has to stay up until the
    // sheet has been opened, since DocumentProperties reads it to choose the sheet. If no score
    // can be made, all three are put back.
    gOpeningDocument = 1;
    gSheetOpenState = 1;
    gEditingDefaults = 1;
    ScoreView* scratch = NewScore(nullptr);
    if (!scratch)
    {
        gOpeningDocument = gSheetOpenState = gEditingDefaults = 0;
        return;
    }
    gSheetOpenState = 0;
    // SendMessage returns only after the command has been handled, so gEditingDefaults is still
    // set when DocumentProperties runs. A posted message would arrive after the flag had been
    // cleared and open the ordinary sheet.
    if (scratch->window)
        win::SendMessage(scratch->window, win::WM_COMMAND, kCmdDocumentProperties, 0);
    else
        DocumentProperties(scratch, 0, false);
    gEditingDefaults = 0;
    gSheetOpenState = 0;
    // The modified mark is cleared before the view is closed, so the scratch score does not count
    // as changed when it goes.
    ClearDocumentModified(scratch->document);
    if (scratch->window)
        CloseViewWindow(scratch->window);
    else
        CloseViewWindow(scratch);
    gOpeningDocument = 0;
}

// Works as a switch for a single voice. Pressing voice 2 sets both masks to 1 << 2, which is 4;
// pressing it again while voice 2 is current and the mask is not zero sets them back to 0.
// Pressing a different voice replaces the mask and does not add to it.
void VoiceButton(ScoreView* view, int voice)
{
    const std::uint8_t mask = ScoreView::CurrentVoice(view) == voice && view->voiceMask != 0
                                  ? 0
                                  : static_cast<std::uint8_t>(1u << voice);
    view->voiceMask = mask;
    view->visibleVoiceMask = mask;
    ScoreView::UpdateVoiceButtons(view);
    RepaintViewsSharingPages(view);
    ScoreView::BringToFront(view);
}

// Like the other group handlers, returns true when the id belongs to the group, even if the action
// had nothing to do or was cancelled. OnCommand then asks no further group.
bool FileAndWindowCommand(ScoreView* view, unsigned id)
{
    ScoreDocument* document = view->document;
    switch (id)
    {
    case kCmdFileClose:
        // The close is posted, so it runs after this handler has returned and the view is not torn
        // down while its own command is still on the stack.
        if (view->window)
            win::PostMessage(view->window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
        return true;
    case kCmdFileSave:
        SaveScoreFile(document, view);
        return true;
    case kCmdFileSaveAs:
        SaveScoreAs(document, view, nullptr);
        RetitleDocumentViews(document);
        return true;
    case kCmdFilePrint:
    {
        // The setting is remembered in a local, because switching the pattern off for printing may
        // change gUsePattern itself. The pattern is put back and repainted only if it was on
        // before.
        const bool pattern = gUsePattern != 0;
        if (pattern)
            SetBackgroundPattern(view, false);
        PrintScore(view);
        if (pattern)
        {
            SetBackgroundPattern(view, true);
            RepaintViewsSharingPages(view);
        }
        return true;
    }
    case kCmdFileExport:
        if (view->window)
            win::PostMessage(view->window, WM_PLAYER_SAVE_MIDI, 0, 0);
        return true;
    case kCmdWindowOpenView:
        ScoreView::EndDragAndFinish(view);
        OpenAnotherView(view, 0);
        return true;
    case kCmdHelp:
        if (!ObjectHelpCommand(view, id))
            ShowHelpContents(User().Frame(), nullptr);
        return true;
    default:
        return false;
    }
}

bool EditCommand(ScoreView* view, unsigned id, win::LPARAM)
{
    ScoreDocument* document = view->document;
    switch (id)
    {
    case kCmdUndo:
        Undo(document, view, false);
        UpdateUndoButtons(document);
        return true;
    case kCmdRedo:
        Redo(document, view);
        UpdateUndoButtons(document);
        return true;
    case kCmdPaste:
        Paste(view);
        return true;
    case 40117:
        TakeForeignClipData();
        if (NoteClipboardHasNotes())
            PasteUndoStep(view);
        return true;
    case 40118:
        TakeForeignClipData();
        PasteSelection(view->document, view);
        return true;
    case 40119:
        PasteClipboardText(view);
        return true;
    case 40120:
        PastePicture(view);
        return true;
    case 40138:
        view->ownership = kOwnPage;
        return true;
    case 40139:
        view->ownership = kOwnStaffMeasure;
        return true;
    case 40178:
        // The dialog needs an ordinary page with at least one system. Elsewhere the command is
        // still reported as handled but does nothing.
        if (!IsMasterPage(view->location.page) && view->location.page &&
            view->location.page->firstSystem)
            RunPageLayoutDialog(view);
        return true;
    case 40406:
        RunInsertPagesDialog(view);
        return true;
    case 40407:
        RunDeletePagesDialog(view);
        return true;
    case 40208:
        CheckpointStart(document);
        return true;
    case 40209:
        CheckpointRestore(document, view);
        return true;
    case 40423:
        RunBackupSaveDialog(view);
        return true;
    case 42233:
        RunLockMeasuresDialog(view, nullptr);
        return true;
    default:
        return false;
    }
}

// Page Down and Page Up scroll half a window; in page view, at the bottom
// of a page Page Down turns to the next page's top, and at the top Page Up
// turns to the previous page's bottom, so the keys reach every page.
void HalfWindowOrPage(ScoreView* view, int step)
{
    // Whether the view is at an edge is found by trying: if the scroll changed y, there was room
    // and the work is done. A page turn follows only when y stayed the same, in page view, on a
    // page that is not a master page.
    const int before = view->scrollOrigin.y;
    view->ScrollVertical(step);
    const ScorePage* page = view->location.page;
    if (view->scrollOrigin.y != before || view->scrollView || !page || page->pageIndex < 0)
        return;
    // The sign of the step gives the direction. At the top of page index 3, a step of -4 leads to
    // index 2; at index 0 it would give -1, which the range test turns away.
    const int index = page->pageIndex + (step > 0 ? 1 : -1);
    if (index < 0 || index >= view->document->settings.pageCount)
        return;
    ScoreView::GoToPageIndex(view, index);
    // If the view did not arrive at the wanted page, its scroll position is left alone.
    if (!view->location.page || view->location.page->pageIndex != index)
        return;
    SetZoomAndOrigin(view, view->scrollOrigin.x, ScoreView::kScrollOriginLimit, view->zoom);
    // Half windows down to where a step stops at the page's bottom.
    constexpr int kMostSteps = 256;
    // Runs only when going back. The previous page was just shown from its top, so the view
    // scrolls down by -step, a positive amount, until y no longer changes. The step limit ends the
    // loop even if y never settles.
    for (int i = 0; step < 0 && i < kMostSteps; ++i)
    {
        const int y = view->scrollOrigin.y;
        view->ScrollVertical(-step);
        if (view->scrollOrigin.y == y)
            break;
    }
    if (view->window)
        win::InvalidateRect(view->window, nullptr, 0);
}

bool ViewCommand(ScoreView* view, unsigned id, unsigned code)
{
    ScoreDocument* document = view->document;
    ScorePage* page = view->location.page;
    switch (id)
    {
    case 40131:
        // GetKeyState is negative while the key is down, so holding Alt lays the page's systems
        // out again before the repaint. Master pages are left out of this.
        if (win::GetKeyState(win::VK_MENU) < 0 && page && !IsMasterPage(page))
            LayoutPageSystems(page, view);
        RepaintViewsSharingPages(view);
        return true;
    case kCmdHome:
        Home(view);
        return true;
    case kCmdScrollView:
        // Scroll view is refused with a beep while the view stands on a master page; the command
        // still counts as handled.
        if (IsMasterPage(page))
            Beep(0);
        else
            ScoreView::SwitchToScrollView(view);
        return true;
    case kCmdPageView:
        ScoreView::SwitchToPageView(view);
        return true;
    case kCmdPageScrollToggle:
        if (view->scrollView)
            ScoreView::SwitchToPageView(view);
        else if (IsMasterPage(page))
            Beep(0);
        else
            ScoreView::SwitchToScrollView(view);
        return true;
    case 40149:
        ::ToggleRulersAllViews(view);
        RefreshViewToolbar(view);
        return true;
    case 40151:
        // This flag belongs to the view, so only this view is invalidated. gShowHidden below is
        // shared by the program, and views on the same pages are repainted with it.
        view->showMargins = Flipped(view->showMargins);
        RefreshViewToolbar(view);
        Invalidate(view);
        return true;
    case 40405:
        gShowHidden = Flipped(gShowHidden);
        RefreshViewToolbar(view);
        RepaintViewsSharingPages(view);
        return true;
    case 42016:
        gOssiaStaves = Flipped(gOssiaStaves);
        RepaintViewsSharingPages(view);
        return true;
    case 42120:
        ZoomStep(view, 1);
        return true;
    case 42121:
        ZoomStep(view, -1);
        return true;
    case 42130:
        ScoreView::PreviousZoom(view);
        return true;
    case 42140:
        // The present zoom becomes the one that Home and SetHomeZoom use, and it is saved at once.
        gHomeZoom = static_cast<std::uint8_t>(view->zoom);
        SaveHomeZoom();
        return true;
    case 42132:
        HalfWindowOrPage(view, -4);
        return true;
    case 42133:
        HalfWindowOrPage(view, 4);
        return true;
    case 42137:
        SetZoomAndOrigin(view, view->scrollOrigin.x, ScoreView::kScrollOriginLimit, view->zoom);
        return true;
    case 42136:
    {
        // Keeps x and zoom and sets the origin's y a third of the visible height short of the page
        // height. With a page height of 3000 and 900 visible, y becomes 2700.
        const int visible = view->visibleArea.bottom - view->visibleArea.top;
        SetZoomAndOrigin(view, view->scrollOrigin.x, document->pageHeight - visible / 3,
                         view->zoom);
        return true;
    }
    case 42030:
        if (view->scrollView)
            view->OnHScroll(win::SB_PAGELEFT, 0);
        else if (page && page->pageIndex > 0)
            ScoreView::GoToPageIndex(view, page->pageIndex - 1);
        return true;
    case 42031:
        if (view->scrollView)
            view->OnHScroll(win::SB_PAGERIGHT, 0);
        else if (page)
            ScoreView::GoToPageIndex(view, page->pageIndex + 1);
        return true;
    case 42043:
        if (view->scrollView)
            ScoreView::SetScrollWindow(view, 1, 0);
        else
        {
            // Home keeps to the page the view stands on, so the first page has to be made current
            // before it is called.
            ScoreView::SetCurrentPage(view, &document->firstPage);
            Home(view);
        }
        return true;
    case 42044:
    {
        const int count = PageCount(document);
        if (view->scrollView)
        {
            // Scroll view moves to the first measure of the last page, and stays put if that page
            // has no system. Page view turns by index, which is the count less one.
            ScorePage* last = PageAt(document, count - 1);
            if (last && last->firstSystem)
                ScoreView::SetScrollWindow(view, last->firstMeasure, 0);
        }
        else if (count > 1)
            ScoreView::GoToPageIndex(view, count - 1);
        return true;
    }
    case 42032:
        // Master pages are reached by their own index and only in page view. In scroll view the
        // command is taken without effect.
        if (!view->scrollView)
            ScoreView::GoToPageIndex(view, ScorePage::kLeftMasterIndex);
        return true;
    case 42033:
        if (!view->scrollView)
            ScoreView::GoToPageIndex(view, ScorePage::kRightMasterIndex);
        return true;
    case 40455:
        // A marquee still on the screen is finished before the go-to command starts.
        if (MarqueeObject::IsShown(view))
            ScoreView::FinishDrag(view);
        ::GoToPageCommand(view);
        return true;
    case 40456:
        ::GoToMeasureCommand(view);
        return true;
    case 42050:
        ::FindMeasureAndPageCommand(view);
        return true;
    case 42045:
        ::RepeatFind(view);
        return true;
    case 42129:
        view->caretShown = 0;
        if (view->window)
            win::HideCaret(view->window);
        User().CloseHint();
        ScoreView::FinishDrag(view);
        return true;
    case 42084:
        // The offscreen bitmap is thrown away first, whichever way the switch goes. Smooth drawing
        // ends up on only if DirectDraw is available, it was off before and a primary surface
        // could be made; otherwise the flag ends at 0.
        DeleteOffscreenPaintBitmap();
        if (!ScoreView::EnsureDirectDraw(view))
            gSmoothScreen = 0;
        else if (gSmoothScreen)
        {
            ScoreView::ReleaseSurfaces(view, 1);
            gSmoothScreen = 0;
        }
        else
            gSmoothScreen = static_cast<std::uint8_t>(ScoreView::CreatePrimarySurface(view) ? 1 : 0);
        Invalidate(view);
        return true;
    case kCmdFontSmoothing:
        // The program's own text only; the desktop's setting stays as the
        // user left it.
        gFontSmoothing = Flipped(gFontSmoothing);
        win::SystemParametersInfo(win::SPI_SETFONTSMOOTHING, gFontSmoothing, nullptr, 0);
        Invalidate(view);
        return true;
    case 42238:
        gSystemColors = Flipped(gSystemColors);
        if (gSystemColors)
            UseSystemColors();
        else
            UseFixedColors();
        Invalidate(view);
        return true;
    default:
        break;
    }
    // Windows sends code 0 for a menu choice and 1 for an accelerator key. The ids give slots 0 to
    // 3, and code 0 adds 100, so 40364 passes 101 from a menu and 1 from a key.
    if (id >= 40363 && id <= 40366)
    {
        ::RecallQuickZoom(view, static_cast<int>(id - 40363) + (code == 0 ? 100 : 0));
        return true;
    }
    if (id >= 42159 && id <= 42162)
    {
        ::StoreQuickZoom(view, static_cast<int>(id - 42159));
        return true;
    }
    // The four ids stand for voices 0 to 3, so 42041 is voice 2.
    if (id >= 42039 && id <= 42042)
    {
        VoiceButton(view, static_cast<int>(id - 42039));
        return true;
    }
    return false;
}

// 1 handled, 0 not handled, -1 not one of these.
int ToolCommand(ScoreView* view, unsigned id)
{
    // The tool number is the distance from the first id: 42025 selects tool 3 of tools 0 to 7.
    if (id >= 42022 && id <= 42029)
    {
        SelectTool(view, gMainTool.window, &gMainTool, static_cast<int>(id - 42022));
        return 1;
    }
    if (id >= 40030 && id <= 40037)
    {
        // Returning 0 makes OnCommand report the command as not handled, yet it also keeps it from
        // being passed to the main tool, which happens only for -1.
        PaletteKeyCommand(static_cast<int>(id));
        return 0;
    }
    if (id == 42215)
    {
        // Presses button 0 only when no entry mode is on, so repeating the command does not press
        // it a second time. Command 42216 presses it whatever the mode.
        if (NotesToolEntryMode() == 0)
            PressPaletteButton(view, &gNTool, 0);
        return 1;
    }
    if (id == 42216)
    {
        PressPaletteButton(view, &gNTool, 0);
        return 1;
    }
    if (id >= 42217 && id <= 42222)
    {
        // These ids map to buttons 1 to 6, because button 0 belongs to the two commands above:
        // 42217 is button 1 and 42222 is button 6.
        PressPaletteButton(view, &gNTool, static_cast<int>(id - 42217) + 1);
        return 1;
    }
    if (id == 40440)
    {
        gUseBoxCursor = Flipped(gUseBoxCursor);
        ScoreView::UpdateZoomCursor(view);
        return 1;
    }
    return -1;
}

// Exclusive or changes the one bit and leaves its neighbours alone: bit 2 of a byte holding 5
// gives 1, and again gives 5. The bit must be 0 to 7; ToggleWordBit does the same for 0 to 15.
void ToggleBit(std::uint8_t* byte, int bit)
{
    *byte = static_cast<std::uint8_t>(*byte ^ (1u << bit));
}

void ToggleWordBit(std::uint16_t* word, int bit)
{
    *word = static_cast<std::uint16_t>(*word ^ (1u << bit));
}

// A focused note or beam takes the note commands first.
bool FocusedNoteCommand(ScoreView* view, unsigned id, win::LPARAM lParam)
{
    // Returns false both when a different kind of object has the focus and when the focused one
    // declines, so the id then goes on to the general handlers.
    SelectionGrip* focus = view->focusGrip;
    if (!focus || !focus->object || focus->object->typeId != ObjectType::BeamGroup)
        return false;
    return focus->object->OnCommand(focus, view->activeGrip, id, static_cast<ObjectValue>(lParam)) != 0;
}

bool NotesCommand(ScoreView* view, unsigned id)
{
    // A reference, so the switches below change the document's settings in place and hold for
    // every view on it.
    DocumentSettings& s = view->document->settings;
    switch (id)
    {
    case NoteCommandId::InsertSpace:
        InsertSpaceAtCursor(view->location.staffMeasure, view, ScoreView::CurrentVoice(view));
        return true;
    case NoteCommandId::DeleteSpace:
        DeleteSpaceAtCursor(view->location.staffMeasure, view, ScoreView::CurrentVoice(view));
        return true;
    case 40416:
        RunDefaultDurationsDialog(view);
        return true;
    case 40454:
        MakeMultiMeasureRest(view);
        return true;
    case 40419:
        ToggleBit(&s.engravingFlags, 2);
        return true;
    case 40420:
        ToggleBit(&s.engravingFlags, 3);
        Invalidate(view);
        return true;
    case 40425:
        ToggleBit(&s.engravingFlags, 1);
        return true;
    case 42090:
        ToggleBit(&s.engravingFlags, 5);
        return true;
    case 42226:
        ToggleBit(&s.engravingFlags, 6);
        Invalidate(view);
        return true;
    case 40428:
        ToggleBit(&s.engravingFlags, 7);
        // Mask 0x80 is the bit just toggled. Turning it off also turns the view's lyric connectors
        // off, because they depend on it.
        if (!(s.engravingFlags & 0x80))
            view->lyricConnectors = 0;
        RefreshViewToolbar(view);
        Invalidate(view);
        return true;
    case 40429:
        // With bit 7 off, the connectors are set to 1 first so that the flip brings them to 0;
        // they cannot be turned on without that bit. With it on, the flip works normally and takes
        // 0 to 1.
        if (!(s.engravingFlags & 0x80))
            view->lyricConnectors = 1;
        view->lyricConnectors = Flipped(view->lyricConnectors);
        RefreshViewToolbar(view);
        Invalidate(view);
        return true;
    case 40435:
        // This command and the next clear and set bit 0 as a pair, so repeating either one changes
        // nothing, unlike the toggles that follow.
        s.layoutFlags = static_cast<std::uint16_t>(s.layoutFlags & ~1u);
        return true;
    case 40436:
        s.layoutFlags = static_cast<std::uint16_t>(s.layoutFlags | 1u);
        return true;
    case 40457:
        ToggleWordBit(&s.layoutFlags, 1);
        return true;
    case 40427:
        ToggleWordBit(&s.layoutFlags, 2);
        return true;
    case 40450:
        ToggleWordBit(&s.layoutFlags, 3);
        return true;
    case 42277:
        ToggleWordBit(&s.layoutFlags, 6);
        if (s.layoutFlags & (1u << 6))
            RepaintViewsSharingPages(view);
        return true;
    case 42085:
        // The undo step opens before the setting changes and the page is formatted, so both fall
        // inside it. Without a page the formatting is skipped, but the step is still closed.
        ScoreView::BeginUndoStep(view, 2, 0, 11);
        s.unsettled91[2] = 1;
        if (view->location.page)
            FormatPage(view->location.page, view);
        RepaintViewsSharingPages(view);
        ScoreView::EndUndoStep(view, 2, 0, 11);
        return true;
    default:
        return false;
    }
}

// The document's lyric or text-line font through Select Font; on OK the
// new font replaces the old one in the document's slots.
void SelectSlotFont(ScoreView* view, unsigned id)
{
    ScoreDocument* document = view->document;
    if (!document)
        return;
    // A reference into the document's own font records, so the assignment after the dialog changes
    // the document.
    FontChoice& kept = document->textFonts[id == kCmdSelectLyricFont ? kLyricFontRecord
                                                                      : kTextFontRecord];
    FontChoice choice;
    FillFontChoice(document, kept.table, kept.slot, kept.styleFlags, &choice);
    // The copy is taken before the dialog edits the choice, because ReplaceDocumentFont needs both
    // the font to look for and the one to put in its place.
    const FontChoice old = choice;
    // The flag is up only while the dialog runs and is cleared before the answer is tested, so
    // cancelling does not leave it set.
    gFontDialogForObject = 1;
    const int answer = RunSelectFontDialog(view, &choice);
    gFontDialogForObject = 0;
    if (answer != kFontDialogOk)
        return;
    // The document's record takes the new font only if the replacement succeeded. The text toolbar
    // is then given whatever the record holds, and only for the text-line font.
    if (ReplaceDocumentFont(document, &old, &choice))
        kept = choice;
    if (id == kCmdSelectTextLineFont)
        User().ShowTextToolbarFont(&kept);
}

bool TextMenuCommand(ScoreView* view, unsigned id)
{
    switch (id)
    {
    case 40169:
        RunSetupQuickFontsDialog(view);
        Invalidate(view);
        ScoreView::InvalidateSharingViews(view);
        return true;
    case kCmdSelectLyricFont:
    case kCmdSelectTextLineFont:
        SelectSlotFont(view, id);
        return true;
    case 42099:
        SelectMusicFontCommand(view);
        return true;
    case 42230:
        // The view's info DC and the offscreen bitmap are dropped before the repaint, so it cannot
        // reuse what was made under the old spacing setting.
        DeleteViewInfoDC(view);
        DeleteOffscreenPaintBitmap();
        gTextSpacingReference = Flipped(gTextSpacingReference);
        RepaintViewsSharingPages(view);
        return true;
    case 42232:
        RunChordEditor(view);
        return true;
    case 42275:
        RunChordFileUsageDialog(view);
        return true;
    default:
        return false;
    }
}

bool MidiCommand(ScoreView* view, unsigned id)
{
    switch (id)
    {
    case 42035:
        gPlayer.StartPlayback(view);
        return true;
    case 42036:
        ToggleRecordArmed(view);
        return true;
    case 42037:
        gPlayer.StopPlayback(view);
        return true;
    case 42038:
        gPlayer.PausePlayback(view);
        return true;
    case kCmdTogglePlayRecord:
        gPlayer.TogglePlayRecord(view);
        return true;
    case kCmdIncreaseTempo:
    {
        const int quarters = static_cast<int>(gPlayer.tempoQuarters) + 1;
        ShowTempo(view, quarters);
        return true;
    }
    case kCmdDecreaseTempo:
    {
        // The player keeps at least 2560 ticks a minute: 3 quarters << 10
        // is the least step above it.
        const int quarters = static_cast<int>(gPlayer.tempoQuarters) - 1;
        // The tempo is converted to a signed number before 1 is taken off, so a tempo of 0 gives
        // -1 and is caught by the limit instead of wrapping to a huge value. From 120 the result
        // is 119; at the least tempo it stays there.
        ShowTempo(view, quarters < kLeastTempo ? kLeastTempo : quarters);
        return true;
    }
    case 40215:
        gPlayer.SilenceNotes(view, 0);
        return true;
    case 40170:
        ShowMixers(view);
        return true;
    case 40182:
        CreateMixerWindow(FirstMixer(view), view);
        return true;
    case 40165:
        RunPlaybackSettingsDialog(view, nullptr);
        return true;
    case 40173:
        RunPortAssignmentDialog(view);
        return true;
    case 40175:
        RunRecordingSetupDialog(view, nullptr);
        return true;
    case 40200:
        RunMidiSyncDialog(view);
        return true;
    case 40372:
        RunMidiThruDialog(view);
        return true;
    case 40412:
        RunMetronomeSetupDialog(view, nullptr);
        return true;
    case 40367:
        RunSetQuantizationDialog(view, nullptr);
        return true;
    case 40373:
        RunMidiMessageFilterDialog(view, nullptr);
        return true;
    case 40207:
        RunLoosenUpDialog(view, nullptr);
        return true;
    case 40217:
        // The spelling map is rebuilt for C major.
        RunAccidentalInterpretationDialog(view, 0, false);
        return true;
    case 40368:
        StartNewTranscription(view, ScoreView::CurrentVoice(view));
        return true;
    case 40189:
        gAllowStepEntry = Flipped(gAllowStepEntry);
        return true;
    case 40369:
        gKeepMIDI = Flipped(gKeepMIDI);
        gPlayer.recordingWord = 0;
        return true;
    case 40409:
        gPlayMetro = Flipped(gPlayMetro);
        return true;
    case 40413:
        gPlayCountdown = Flipped(gPlayCountdown);
        return true;
    case 40424:
        gAutoRewind = Flipped(gAutoRewind);
        return true;
    case 1174:
        gPlayer.settings.metronomeOn = Flipped(gPlayer.settings.metronomeOn);
        return true;
    // The bits from here on are kept in the document's settings and so belong to one score. The
    // switches above are globals or player settings that hold for the whole program.
    case 40203:
        ToggleBit(&view->document->settings.playbackFlags, 3);
        return true;
    case 40204:
        ToggleBit(&view->document->settings.playbackFlags, 4);
        return true;
    case 40206:
        ToggleBit(&view->document->settings.playbackFlags, 2);
        return true;
    case 40172:
        ToggleBit(&view->document->settings.playbackFlags2, 0);
        return true;
    case 42261:
        RunCreateWavMp3Dialog(view);
        return true;
    default:
        return false;
    }
}

bool OptionsCommand(ScoreView* view, unsigned id, win::LPARAM lParam)
{
    switch (id)
    {
    case kCmdDocumentProperties:
        DocumentProperties(view, lParam, false);
        return true;
    case kCmdFilePageSetup:
        // Opens the same sheet as the command above. The flag matters only when lParam names no
        // page: this one then starts at Page Setup, the other at the page last shown.
        DocumentProperties(view, lParam, true);
        return true;
    case kCmdSetMargins:
        RunPageSetup(view);
        return true;
    case 42253:
        ScreenToolbarPalettesSheet(view);
        return true;
    case 42254:
        NewDocumentDefaults(view);
        return true;
    case 42255:
        RunMeasurementDisplayDialog(view);
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns nonzero when the command was handled. The focused note is asked first, then the command
// groups in turn, then the tools; a command that none of them knows goes to the main tool as a raw
// WM_COMMAND. A view without a document takes no commands.
int ScoreView::OnCommand(ScoreView* view, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view || !view->document)
        return 0;
    const unsigned id = win::LOWORD(wParam);
    const unsigned code = win::HIWORD(wParam);
    // The location is moved to the mouse before anything else, because many handlers work on the
    // page and staff measure it holds. Handlers that need the old place would have to read it
    // before this line.
    SetViewLocationAtMouse(view);
    if (FocusedNoteCommand(view, id, lParam))
        return 1;
    // The tests run from left to right and stop at the first true, so an id known to two groups
    // goes to the earlier one. PageBarCommand gets the whole wParam and takes it apart itself.
    if (FileAndWindowCommand(view, id) || EditCommand(view, id, lParam) ||
        ViewCommand(view, id, code) || NotesCommand(view, id) || TextMenuCommand(view, id) ||
        MidiCommand(view, id) || OptionsCommand(view, id, lParam) ||
        PageBarCommand(view, wParam, lParam))
        return 1;
    const int tool = ToolCommand(view, id);
    // Both 0 and 1 end here and are passed back as they are; only -1 lets the main tool have the
    // command.
    if (tool >= 0)
        return tool;
    return static_cast<int>(
        gMainTool.DispatchToolEvent(view, view->window, win::WM_COMMAND, wParam, lParam));
}
