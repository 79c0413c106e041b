#pragma once
// What model code reads of a view and asks of it. The model holds views
// only as ScoreView pointers; the view code registers the implementation
// (at start-up, and when the first view is made). Until then the
// defaults answer as if there were no view: null places, no voices,
// nothing to invalidate.
#include "model/DocumentSettings.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScoreObject;
class ScorePage;
class ScoreSystem;
class ScoreView;
class Staff;
class StaffMeasure;
struct ObjectLocator;
struct SelectionGrip;

// The view's location as the model reads it.
struct ViewPlace
{
    ScorePage* page = nullptr;
    ScoreSystem* system = nullptr;
    Staff* staff = nullptr;
    MeasureColumn* column = nullptr;
    StaffMeasure* staffMeasure = nullptr;
    std::int32_t staffIndex = 0;
    std::int32_t measureIndex = 0;
    std::uint8_t currentVoice = 0;
};

class ViewAccess
{
  public:
    virtual ~ViewAccess() = default;

    // Reading a view.
    virtual ScoreDocument* Document(ScoreView* view);
    virtual ViewPlace Place(ScoreView* view);
    virtual int Zoom(ScoreView* view);
    virtual bool InScrollView(ScoreView* view);
    virtual win::POINT ScrollOrigin(ScoreView* view);
    // The scroll view's own system (the window of measures).
    virtual ScoreSystem* ScrollSystem(ScoreView* view);
    virtual win::HWND Window(ScoreView* view);
    virtual SelectionGrip* FocusGrip(ScoreView* view);
    virtual bool Dragging(ScoreView* view);
    virtual win::POINT MousePoint(ScoreView* view);
    virtual int CurrentVoice(ScoreView* view);
    virtual bool IsVoiceVisible(ScoreView* view, int voice);
    // The voice 0 to 3 whose list holds the object's chain in the staff
    // measure, else the view's current voice.
    virtual int VoiceOfObject(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object);

    // Moving a view.
    virtual void SetLocation(ScoreView* view, int staffIndex, int measureIndex);
    // Only the staff and measure numbers, nothing else looked up.
    virtual void SetLocationIndexes(ScoreView* view, int staffIndex, int measureIndex);
    virtual void SetLocationVoice(ScoreView* view, int voice);
    // The view's marquee selects the notes of the voice inside the page
    // rectangle; the voice becomes the view's current voice.
    virtual void SelectNotesInRect(ScoreView* view, const win::RECT* rect, int voice);
    virtual void SetLocationToPage(ScoreView* view, ScorePage* page);
    virtual void SetLocationToSystem(ScoreView* view, ScoreSystem* system, int measureIndex);
    virtual void SetLocationFromLocator(ScoreView* view, const ObjectLocator* locator);
    virtual ScoreSystem* FindSystemOfMeasure(ScoreView* view, int measure);
    virtual void SetCurrentPage(ScoreView* view, ScorePage* page);
    virtual void LocateAtPoint(ScoreView* view, const win::POINT* point);
    virtual void SetMousePoint(ScoreView* view, const win::POINT& point);
    virtual void SetHomeZoom(ScoreView* view);
    virtual void SwitchToPageView(ScoreView* view);
    virtual void SwitchToScrollView(ScoreView* view);
    // The location kept and put back, strictly nested.
    virtual void SaveLocation(ScoreView* view);
    virtual void RestoreLocation(ScoreView* view);
    // The location with the insertion point on the view's own stack.
    virtual void PushLocation(ScoreView* view);
    virtual void PopLocation(ScoreView* view);
    // The locator of the view's location, with no object.
    virtual void LocatorAtView(ObjectLocator* locator, ScoreView* view);
    // The view's layout: its pages placed again and its systems laid out.
    virtual void RelayoutIfStale(ScoreView* view);
    virtual void MarkGripsStale(ScoreView* view);
    virtual void EndDrag(ScoreView* view);
    // A drag in progress is applied where its outline stands, the outline
    // erased first.
    virtual void EndDragAndFinish(ScoreView* view);
    // The view's off-screen picture is dropped (made again at the next paint).
    virtual void ReleaseSurfaces(ScoreView* view);

    // Invalidation and grips.
    virtual void AddInvalidCoords(ScoreView* view, int left, int top, int right, int bottom,
                                  int twin);
    virtual void AddInvalidRect(ScoreView* view, const win::RECT* rect);
    virtual bool InvalidationSuspended();
    virtual SelectionGrip* FindObjectGrip(ScoreView* view, ScoreObject* object);
    virtual void UpdateObjectGrips(ScoreView* view, ScoreObject* object, int mode, int propagate);
    virtual void UnlinkGrip(SelectionGrip* grip);
    virtual void FreeGripChain(SelectionGrip* grip);
    // The handle chain of the barline that opens the measure (a system owns
    // its opening one) in the view's current system; null without a view.
    virtual SelectionGrip* MakeBarlineGrips(ScoreView* view, ScoreObject* owner, int measure);
    // Every staff's notes and rests of the measure copied into the next
    // one, and the views sharing the pages repainted.
    virtual void DuplicateMeasureIntoNext(ScoreDocument* document, ScoreView* view, int measure);
    // The current tool's cursor.
    virtual win::HCURSOR ToolCursor();

    // Drawing and command state the views keep.
    virtual int StaffPinned();
    virtual int SystemPinned();
    virtual bool DrawingOldMetafile();
    virtual bool DrawingToTarget();
    virtual bool MarqueeCommandActive();

    // Views and their windows.
    virtual ScoreView* NewView(const DocumentSettings& settings, const char* name);
    virtual void CloseView(ScoreView* view);
    // A scratch view of the document that no window shows; freed with
    // FreeScratchView.
    virtual ScoreView* NewScratchView(ScoreDocument* document);
    virtual void FreeScratchView(ScoreView* view);
    // The first open view whose document's path is the path, any case.
    virtual ScoreView* ViewOfPath(const char* path);
    // Brings the view's window to the front and gives it the keyboard.
    virtual void Activate(ScoreView* view);
    // The name, "_n" appended to an "untitled_" name.
    virtual void MakeUntitledName(const char* name, char* out, std::size_t size);
    virtual void SetDocumentTitle(ScoreDocument* document, const char* title);
    virtual void ClearScoreClipboard();
    // The hidden score-clipboard document's view.
    virtual bool IsClipboardView(ScoreView* view);
    // The page-icon bar and the scroll ranges brought up to date with the
    // view's pages.
    virtual void UpdatePageBar(ScoreView* view);
    virtual void UpdateScrollRanges(ScoreView* view);
};

// The registered access, or the defaults.
ViewAccess& Views();
// Registers the access (null restores the defaults); returns the former.
ViewAccess* SetViewAccess(ViewAccess* access);
