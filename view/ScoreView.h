#pragma once
// One view of a document: its location in the score, its selection and its
// own pool for the objects only a view needs.
#include "model/DocumentObserver.h"
#include "model/MemoryPool.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/ViewDrawingState.h"
#include "view/MarqueeObject.h"
#include "win/types.h"

#include <cstdint>

class DialogObject;
class MeasureColumn;
class ScoreDocument;
class ScorePage;
class Staff;
class StaffMeasure;
struct KeyBinding;
struct SelectionRange;
struct UndoRecord;

// The score view keeps its own copy of the page bar's state while another
// view is active. It has no DirectDraw surfaces: it paints through its
// off-screen bitmap.
class ScoreView final : public ScoreObject, public DocumentObserver, public ViewDrawingState
{
  public:
    static constexpr int kLocationStack = 8;
    static constexpr std::int32_t kNoRulerMark = -1;
    static constexpr std::int32_t kCopyFromMasterScore = 3115;
    static constexpr std::size_t kTemplateNameSize = 520;
    static constexpr std::int32_t kMinZoom = 2;
    static constexpr std::int32_t kMaxZoom = 128;
    static constexpr int kCursorStack = 6;
    // The pending invalid rectangle that stands for the whole view.
    static constexpr win::RECT kWholeView{1, 1, 1, 1};

    explicit ScoreView(ScoreDocument* ofDocument = nullptr);
    // A message box owned by the view's window; the view is activated again
    // afterwards.
    int MessageBox(const char* text, const char* caption, win::UINT flags);
    // The document's change counter when no other view shows the document.
    std::int32_t NeedsSaveQuery();
    // The cursor in client pixels (x low, y high 16 bits); the insertion
    // point becomes that point in logical units.
    std::uint32_t StoreMousePoint();
    ScoreView(const ScoreView&) = delete;
    ScoreView& operator=(const ScoreView&) = delete;

    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    // The view ignores the rectangle and marks its whole window invalid.
    void InvalidateArea(ScoreView* view, const win::RECT* rect) override;
    // Paints the view's layout page on its view DC; the view argument of
    // the object protocol is this view itself.
    void Draw(ScoreView* view, int mode) override;

    // What a change of its document means for this view (main view,
    // views whose pages overlap, the view a change was made through).
    void DocumentChanged(ScoreDocument* changed, const DocumentNotice& notice) override;

    // Objects only a view needs are made in its pool; every other type is
    // passed on to the document.
    ScoreObject* CreateObject(std::uint32_t type);

    static int CurrentVoice(ScoreView* view);
    // The first grip of the ring (the ring end when it is empty).
    static SelectionGrip* FirstGrip(ScoreView* view);
    // Empties the ring (head -> end).
    static void ClearRing(ScoreView* view);
    static SelectionGrip* FindObjectGrip(ScoreView* view, ScoreObject* object);
    // The object's grips with the view's location kept; the position table
    // grows by the chain's anchor.
    static SelectionGrip* MakeObjectGrips(ScoreView* view, ScoreObject* object);
    // Mode 1 replaces the object's ring entry, 3 adds one; the chain head
    // or null.
    static SelectionGrip* AddObjectGrips(ScoreView* view, ScoreObject* object, int mode);
    static SelectionGrip* AddObjectGrip(ScoreView* view, ScoreObject* object);
    // AddObjectGrips, or with mode 2 removal, carried to the document's
    // other views showing the object's measure; invalidate repaints the
    // areas. Mode 2 gives the removed entry (freed) or null.
    static SelectionGrip* UpdateObjectGrips(ScoreView* view, ScoreObject* object, int mode,
                                            int invalidate);
    static void InvalidateGripEverywhere(ScoreView* view, SelectionGrip* grip);
    // The position table and the page's own entries; 0 on failure.
    static int ResetPageState(ScoreView* view);
    static void BuildPageGrips(ScoreView* view, int flag);
    static void RefreshPageGrips(ScoreView* view, int flag);
    static void SetFocusObject(ScoreView* view, ScoreObject* object);
    static win::RECT* PositionTableEntry(ScoreView* view, int staff, int measure);
    static void AddCarriedSpannerGrips(ScoreView* view);
    static int AddSpannerGripsPastMeasure(ScoreView* view, ScoreObject* first, int lastMeasure);
    // Drops the object's paint-only entry, if it has one; a null view
    // means every open view.
    static void ForgetPaintOnly(ScoreView* view, ScoreObject* object);
    // The grip under the view's insertion point: sets the hover grip and
    // handle; 1 when one was found.
    static int HitTestGrips(ScoreView* view);
    static void AddInvalidCoords(ScoreView* view, int left, int top, int right, int bottom,
                                 int twin);
    static bool WholeWindowInvalid(const ScoreView* view);
    // The views of the view's document: its main view first, then the other
    // open views in list order; null after the last.
    static ScoreView* NextViewOfDocument(ScoreView* view, ScoreView* after);
    // The location moves to the system, staff and measure under a page
    // point of the layout page, voice 0.
    static void LocateAtPoint(ScoreView* view, const win::POINT* point);
    static ScoreSystem* SystemAtPoint(ScoreView* view, const win::POINT* point);
    // The staff index under the point within the current system.
    static int StaffAtPoint(ScoreView* view, const win::POINT* point);
    static MeasureColumn* MeasureAtPoint(ScoreView* view, const win::POINT* point);
    // The page that shows the measure (the scroll-view page in scroll
    // view); the measure becomes the view's target measure.
    static ScorePage* LocatePageOfMeasure(ScoreView* view, int measure);
    static void SetCurrentStaff(ScoreView* view, int staffIndex);

    static void SetCurrentVoice(ScoreView* view, int voice);
    static void ShowOnlyVoice(ScoreView* view, int voice);
    static void UpdateVoiceButtons(ScoreView* view);
    static void UpdateVoiceButton(ScoreView* view, int voice, int visible);

    static void InitScrollSystems(ScoreView* view, ScoreView* source);
    // Shows measures first .. first + 23 (within the score) in scroll
    // view, with the measures before them in the previous records.
    static void SetScrollWindow(ScoreView* view, int first, int extend);
    // The scroll system's staff offsets and flags from the real systems
    // holding the window's first and last measures.
    static void MergeScrollSystemOffsets(ScoreView* view, ScoreSystem* system);
    // View Scroll View: the window of measures starts at the measure under
    // the view's top-left corner; refused with a beep on a master page.
    static void SwitchToScrollView(ScoreView* view);
    // View Page View: the score is paginated to its end and the view lands
    // on the page holding its current measure.
    static void SwitchToPageView(ScoreView* view);
    // Page view around an edit that needs real pages: the location saved
    // in a new record (null outside scroll view), the mouse kept in place.
    static ViewLocation* LeaveScrollViewForEdit(ScoreView* view);
    // Back to scroll view at the saved window; the record is freed.
    static void ReturnToScrollView(ScoreView* view, ViewLocation* saved);

    // 58 (page) or 60 (staff measure).
    static int OwnerKindForNewObjects(ScoreView* view);
    static int FirstHiddenStaff(ScoreView* view);
    static void StoreLocationInFocus(ScoreView* view);
    static void FreeDeferredDrawList(ScoreView* view);
    static UndoRecord* BeginUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                                     std::uint8_t code3);
    static int EndUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                           std::uint8_t code3);
    // Makes the page current (null appends a new last page as one undo
    // step) with its status texts and page bar; in scroll view the scroll
    // window is shown again instead.
    static void SetCurrentPage(ScoreView* view, ScorePage* page);
    // The page of the index (-2 and -1 the master pages); an index at or
    // past the page count appends a new last page.
    static void GoToPageIndex(ScoreView* view, int index);
    // Turns pages and scrolls so that the measure on the staff is visible;
    // 1 when the view moved.
    static int ShowMeasure(ScoreView* view, int staff, int measure);
    // The same within one system; 0 also when the staff does not exist.
    static int ShowSystemMeasure(ScoreView* view, ScoreSystem* system, int staff, int measure);

    // The drag of the focused object (view/DragOutline.cpp): the XOR set-up,
    // the outline of grips and drag image, one step by the drag offset,
    // dropping the object with the focus going back to the own marquee.
    static int PrepareXorDrawing(ScoreView* view);
    static void DrawDragOutline(ScoreView* view);
    static void EraseDragOutline(ScoreView* view);
    static void ApplyDragStep(ScoreView* view);
    static void FinishDrag(ScoreView* view);
    static void EndDragAndFinish(ScoreView* view);
    static void EndChangeAndUnfocus(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                                    std::uint8_t code3);
    static void UnfocusToMarquee(ScoreView* view);
    // The position readout of a dragged handle in the status bar.
    static void ShowDragPosition(ScoreView* view, SelectionGrip* handle);
    // A new object of the armed tool's kind at the mouse, focused and
    // sized by the drag that follows (view/PlaceNewObject.cpp).
    static void PlaceNewObject(ScoreView* view);

    win::HWND topRuler = nullptr;
    win::HWND leftRuler = nullptr;
    void* mixerList = nullptr;
    win::HCURSOR noteCursor = nullptr;
    void* positionTable = nullptr;
    std::int16_t firstPageShown = -2;
    std::int16_t pageBarWord = 2;
    // The view's copy of the page bar: icons shown, icons that fit and the
    // selected icon (firstPageShown is its first page index).
    std::int16_t pageIconsShown = 0;
    std::int16_t pageIconsFit = 0;
    std::uint8_t pageIconSelected = 0;
    // The scroll view's own page (its system is ownSystem) and the record
    // of the measures before the scroll window.
    ScorePage scrollPage;
    ScorePage previousScrollPage;
    ScoreSystem previousScrollSystem;
    std::int32_t rulerMarks[2] = {kNoRulerMark, kNoRulerMark};
    win::POINT previousScrollOrigin{kScrollOriginLimit, kScrollOriginLimit};
    win::HCURSOR cursor = nullptr;
    ScoreObject* toolPrototype = nullptr;
    ObjectList deferredDeletions;
    ObjectList staffFocusObjects;
    ObjectList beamGroups;
    // The page and document change count the beam groups were built for.
    ScorePage* beamGroupsPage = nullptr;
    std::int32_t beamGroupsChange = -1;
    std::int32_t previousZoom = kHomeZoom;
    std::int32_t messageDepth = 0;
    std::int32_t extractionChoice = kCopyFromMasterScore;
    char extractionTemplate[kTemplateNameSize] = {};
    std::uint8_t textAttribute = 0;
    // The lyric line (0-7) that lyric entry and lookups use.
    std::uint8_t currentLyricLine = 0;
    std::uint8_t rebuildingGrips = 0;
    // The view's focus (dragging is its drag state).
    std::uint8_t outlineShown = 0;
    std::uint8_t hoverShown = 0;
    std::uint8_t hoverOutline = 0;
    std::uint8_t focusGrabbed = 0;
    win::POINT dragStart{};
    win::POINT dragAnchor{};
    win::POINT grabOffset{};
    MarqueeObject ownMarquee;
    // The measures the position table covers.
    std::int32_t tableFirst = 0;
    std::int32_t tableLast = -1;
    // The tool armed in the view (an object type; 0 the pointer), its
    // flags and letters (object types it works on), and whether armed.
    static constexpr int kToolLettersSize = 16;
    std::uint8_t toolKind = 0;
    std::uint8_t toolFlags = 0;
    std::uint8_t toolArmed = 0;
    char toolLetters[kToolLettersSize] = {};
    win::POINT dragOffset{};
    win::POINT mousePoint{};
    win::RECT pendingInvalid{};
    win::RECT pendingTwin{};
    std::uint8_t pagesStale = 0;
    std::uint8_t ownership = OwnerKindOf::StaffMeasure;
    ViewLocation savedLocations[kLocationStack] = {};
    int savedCount = 0;
    // The measure the last page look-up was for.
    std::int32_t targetMeasure = 0;

    // The view's window: its messages, commands and painting.
    static win::LRESULT HandleMessage(ScoreView* view, win::HWND window, win::UINT message,
                                      win::WPARAM wParam, win::LPARAM lParam);
    // The key table's row for a key press (the modifiers down, the hovered
    // or focused object, the main tool); 1 when a row matched, copied to out.
    static int LookupKeyCommand(ScoreView* view, win::LPARAM lParam, int key, KeyBinding* out);
    // Non-zero when the command was handled.
    static int OnCommand(ScoreView* view, win::WPARAM wParam, win::LPARAM lParam);
    static win::LRESULT OnPaint(ScoreView* view, win::HWND window);
    // MDI-activates the view's window unless it is the active child, then
    // gives it the keyboard focus.
    static void BringToFront(ScoreView* view);
    // The dialog object run modally for the view, owned by owner; the
    // view comes to the front and keeps its location (view/ViewDialogs.cpp).
    static std::intptr_t RunViewDialogObject(ScoreView* view, win::HWND owner,
                                            DialogObject* dialog);
    // The commands on the focused item (or the hovered one); 0 when there
    // is nothing to act on (view/ItemCommands.cpp).
    static int OnItemCommand(ScoreView* view, win::WPARAM wParam, win::LPARAM lParam);
    // Home on the focused item: back to its default place. 1 when done.
    static int ResetFocusedItem(ScoreView* view);
    // The hovered object becomes the focus as a clicked one (its undo step
    // opened, drag state 1); 0 without a hovered grip.
    static int GrabHover(ScoreView* view);
    // The window's client rectangle into the view, with the page extent
    // and scroll ranges that follow from it.
    static void UpdateClientRect(ScoreView* view);
    // The client area in screen coordinates.
    win::RECT screenClientRect{};

    // Zoom and the device metrics that follow from it (view/Zoom.cpp).
    win::HCURSOR zoomCursor = nullptr;

    static void ApplyZoomLevel(ScoreView* view);
    static void UpdatePixelMetrics(ScoreView* view);
    static void UpdateVisibleArea(ScoreView* view);
    static void UpdatePageExtentAndScroll(ScoreView* view);
    static void ShowZoomStatus(ScoreView* view);
    static void UpdateZoomCursor(ScoreView* view);
    static void PreviousZoom(ScoreView* view);
    static void ZoomAtMouse(ScoreView* view, int level);

    // Invalidation across the document's views (view/ViewInvalidation.cpp).
    static int ContinuationRect(ScoreView* view, win::RECT* rect);
    // The x of the start of the measure in a slot of the system, from the
    // view's measure position table.
    static int MeasureStartX(ScoreView* view, ScoreSystem* system, int slot);
    // The view's current cell: from its measure's start to the next
    // measure's, between the staves above and below it (or the
    // neighbouring systems).
    static void CurrentCellRect(ScoreView* view, win::RECT* rect);
    // Invalidates the current measure in every staff, here and in the
    // other views that show it.
    static void InvalidateCurrentMeasure(ScoreView* view);
    static void InvalidateSharingViews(ScoreView* view);
    static void InvalidateMeasuresInOtherViews(ScoreView* view, int firstStaff, int firstMeasure,
                                               int lastStaff, int lastMeasure);
    // The current system here, the stale marks of the document's views and
    // the system's measures in the other views.
    static void InvalidateSystemViews(ScoreView* view);
    // The object's area (its grip's, with a beam group's corners) or else
    // its cell, here and in the other views that show the cell.
    static void RepaintObject(ScoreView* view, ScoreObject* object);
    // The beam group of the note's chord, from the beam's first chord.
    static void RepaintBeamGroup(ScoreView* view, ScoreObject* note);

    // The walk over the notes and rests of the marquee (view/MarqueeNotes.cpp):
    // mode 2 starts it (the page's notes inside the visible marquee, or the
    // focused beam group's handle note alone) and gives the first object,
    // mode 0 the next; null at the end.
    static ScoreObject* IterateMarqueeNotes(ScoreView* view, int mode);
    static ScoreObject* NextMarqueeObject(ScoreView* view);
    // The staves and measures the walk meets; 0 when it meets nothing.
    static int SelectionExtent(ScoreView* view, SelectionRange* range);
    // Deletes the notes and rests of the shown voices whose anchors lie in
    // the rectangle, on the view's page.
    static void DeleteNotesInRect(ScoreView* view, const win::RECT* rect);
    // The view's marquee selects the notes of the shown voices in the
    // rectangle of its page.
    static void SelectNotesInRect(ScoreView* view, const win::RECT* rect);
    static void SetSelectedNoteSize(ScoreView* view, int size, int voice);
    // The first resize handle of the focus chain is dragged by (dx, dy);
    // 0 without a focus or such a handle.
    static int GrabResizeHandle(ScoreView* view, int dx, int dy);

    // Scroll bars and scrolling (view/Scrolling.cpp).
    void UpdateScrollRanges();
    void ScrollHorizontalStep(int step);
    void ScrollVertical(int step);
    void ScrollHorizontal(int step, int minimum, int maximum);
    void OnVScroll(int code, int position);
    void OnHScroll(int code, int position);

    // Rulers (view/Rulers.cpp).
    void CreateRulers();
    // Takes the rulers down with the view.
    void DestroyRulers();
    void ShowRulers();
    void HideRulers();
};

// A new view block from the process heap, or null.
ScoreView* AllocScoreView();
// The first view of a new document: it stands on staff 1, measure 1 of
// the first system of the first page, and becomes the document's main view.
ScoreView* ConstructView(ScoreView* view, ScoreDocument* document);
// Another view of the source's document, standing where the source does
// and with its zoom, scroll and voice settings.
ScoreView* ConstructViewCopy(ScoreView* view, ScoreView* source);
// Tears the view down (its pool, its place as main view); the caller
// frees the block with FreeScoreView.
void DestroyView(ScoreView* view);
void FreeScoreView(ScoreView* view);

// The zoom level one step in (direction at least 0) or out from zoom:
// single steps below 8, two below 13, then half the level (two with Alt;
// Ctrl halves the step); levels above 6 stay even, within 2..128.
int NextZoomLevel(int zoom, int direction, bool alt, bool ctrl);
// The lowest zoom at which every visible staff from the view's page on
// keeps two pixels to a staff space.
int MinimumZoomLevel(ScoreView* view);
// Moves the origin and sets the zoom (clamped, at least the minimum),
// keeping the old ones as the previous origin and zoom.
void SetZoomAndOrigin(ScoreView* view, int x, int y, int level);
// One zoom step with the Alt and Ctrl keys as they are held now.
void ZoomStep(ScoreView* view, int direction);

// Screen positions of the mouse, up to six deep; a push onto a full stack
// is lost. A pop moves the mouse back when it has moved; reset empties.
void PushCursorPos();
void PopCursorPos(int reset);
// The same for 16-bit values; popping an empty stack gives 0.
void PushSavedWord(std::uint16_t value);
std::uint16_t PopSavedWord();
// Deferred draw records are std::malloc blocks whose first member is the
// next record.
struct DeferredDrawRecord
{
    DeferredDrawRecord* next;
};
