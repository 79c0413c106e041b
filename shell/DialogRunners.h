#pragma once
// Every modal dialog, property sheet, common dialog and message box of the
// program opens here: palettes are disabled meanwhile, dialogs are owned by
// the frame, and the score view that opened a dialog is kept on a stack of
// eight levels so that dialog procedures find it.
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
struct SheetHeader;

// The frame, its MDI client and whether the frame is closing (set by the
// frame window's code once it exists).
extern win::HWND gFrameWindow;
extern win::HWND gMdiClient;
extern std::uint8_t gFrameClosing;
// Modules the templates and the box icon come from (null: the program).
extern win::HINSTANCE gInstance;
extern win::HINSTANCE gResourceModule;

constexpr int kMaxModalDepth = 8;
extern std::int32_t gModalDepth;
extern ScoreView* gModalViews[kMaxModalDepth + 1];
// 1 while a message box is open.
extern std::uint8_t gMessageBoxActive;
// 0 no property sheet, 1 open and not placed yet, 2 placed.
extern std::uint8_t gSheetOpenState;
// The icon of message boxes.
constexpr int kProgramIconId = 403;

// The dialog's end value; 2 without opening anything when eight levels are
// open; -1 when the dialog cannot be made (callers treat it as Cancel).
win::INT_PTR RunModalDialog(ScoreView* view, win::HWND owner, int templateId, win::DLGPROC proc);
win::INT_PTR RunModalDialogParam(ScoreView* view, win::HWND owner, int templateId,
                                 win::DLGPROC proc, win::LPARAM param);
// 1 when the sheet ended with OK, else 0.
int RunPropertySheet(ScoreView* view, SheetHeader* header);
// Dialogs of the frame, without a view.
win::INT_PTR RunAppDialog(int templateId, win::DLGPROC proc);
win::INT_PTR RunAppDialogParam(int templateId, win::DLGPROC proc, win::LPARAM param);

// The layer's common dialogs with the owner (when given) disabled while
// they run; the dialog's own result. A record without an owner is owned
// by the given window, else the frame, for the dialog's life; the palettes
// are disabled meanwhile, the stack is untouched.
win::BOOL GetOpenFileNameModal(win::HWND owner, win::OPENFILENAMEA* record);
win::BOOL GetSaveFileNameModal(win::HWND owner, win::OPENFILENAMEA* record);
win::BOOL ChooseFontModal(win::HWND owner, win::CHOOSEFONTA* record);

// The template of a dialog id in the module (the program when null), or an
// empty block when there is none.
win::DialogTemplateBlock DialogTemplate(win::HINSTANCE module, int templateId);

// The template a runner shows: while a dictionary language is active a
// translated copy, laid out again for its texts, that lives as long as this
// object; otherwise (or when the copy cannot be made) the resource itself.
class DialogTemplateToRun
{
  public:
    DialogTemplateToRun(win::HINSTANCE module, int templateId);
    ~DialogTemplateToRun();
    DialogTemplateToRun(const DialogTemplateToRun&) = delete;
    DialogTemplateToRun& operator=(const DialogTemplateToRun&) = delete;
    const win::DialogTemplateBlock& Block() const { return block_; }

  private:
    win::HGLOBAL copy_ = nullptr;
    win::DialogTemplateBlock block_;
};

// The view of the innermost runner when it has a document, else null.
ScoreView* CurrentDialogView(void* ignored = nullptr);
// 1 for a window while more than one level is open.
int InNestedDialog(win::HWND window);

// Whether a dialog or box of the runners is open: a palette shown meanwhile
// is disabled too, and every palette is enabled when the last one ends.
bool PalettesHeld();

// Window enumeration callbacks: windows of class "Palette" and their
// "Button" children, enabled or disabled by the flag; always 1.
win::BOOL EnablePaletteWindows(win::HWND window, win::LPARAM enable);
win::BOOL EnablePaletteButtons(win::HWND window, win::LPARAM enable);

// 1 when the view may close, 0 when it stays open; asks whether to save a
// changed document shown by no other view.
int QuerySaveChanges(ScoreView* view);
// Set for a run without a screen that ends by itself: nobody can answer the
// save question, so a changed score (an imported one) is closed unsaved and
// the file it came from stays as it was.
extern bool gUnattendedRun;
// Invalidates the view's pending rectangle (logical units) and repaints.
void FlushViewInvalidation(ScoreView* view);
