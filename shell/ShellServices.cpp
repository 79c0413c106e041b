/*
 * Connects the model's abstract service interfaces to the shell's free functions and window
 * globals. Two stateless adapter objects do the work: one for messages, status bar, file dialogs
 * and tool bars, the other for dialogs and imports the model may start. A call from the model
 * arrives as a virtual call and is passed straight on, at most with a small conversion of the
 * result. RegisterShellServices hands both objects over and has to run before the model can reach
 * the shell through them.
 */
#include "shell/ShellServices.h"

#include "interchange/ImportFile.h"
#include "model/DialogHooks.h"
#include "model/UserServices.h"
#include "shell/CommandState.h"
#include "shell/DialogRunners.h"
#include "shell/FontLabels.h"
#include "shell/FrameWindow.h"
#include "shell/InputLanguage.h"
#include "shell/Options.h"
#include "shell/ProgressDialog.h"
#include "shell/RecentFiles.h"
#include "shell/StatusBar.h"
#include "shell/SystemError.h"
#include "shell/TextToolbar.h"
#include "shell/Toolbars.h"
#include "shell/Translation.h"
#include "shell/UserInterfaceServices.h"
#include "signs/TimeSetupDialog.h"

namespace
{
// Command ids of the buttons that get enabled or greyed: save is on the file tool bar, undo and
// redo are on the edit tool bar.
constexpr int kSaveCommand = 57603;
constexpr int kUndoCommand = 57643;
constexpr int kRedoCommand = 57644;

class ShellServices final : public UserServices
{
  public:
    int String(int id, char* buffer, std::size_t size) override
    {
        return LoadUiString(id, buffer, size);
    }
    const char* Translate(const char* text) override { return TranslateText(text); }
    int Message(const char* text, const char* caption, win::UINT flags) override
    {
        return AppMessageBox(text, caption, flags);
    }
    void InternalError(const char* text) override { ReportInternalError(text); }
    int SystemError(const char* text, bool show) override { return ShowSystemError(text, show); }
    void StatusText(int part, const char* text) override { SetStatusText(part, text); }
    void BlankStatus(int part) override { BlankStatusPart(part); }
    void StatusNumber(int part, const char* text, int number) override
    {
        SetStatusTextNumber(part, text, number);
    }
    void StatusMessage(const char* text) override { SetStatusMessage(text); }
    void ClearStatus() override { ClearStatusParts(); }
    void RestoreStatus() override { RestoreStatusBar(); }
    // Hands out the shell's own text, not a copy. ForgetStatusPrompt empties that text in place,
    // so a pointer obtained earlier then reads as an empty string.
    const char* StatusPrompt() override { return gStatusPrompt; }
    void ForgetStatusPrompt() override { gStatusPrompt[0] = 0; }
    void Hint(const char* text) override { ShowHint(text); }
    void CloseHint() override { CloseHintWindow(); }
    win::HWND Frame() override { return FrameWindow(); }
    win::HWND MdiClient() override { return gMdiClient; }
    win::HWND StatusBarWindow() override { return gStatusBarWindow; }
    win::HWND ReadoutText() override { return gReadoutText; }
    // The leading :: picks the shell's free function; without it the method would call itself
    // without end. The dialog hooks below need it for the same reason.
    ScoreView* ActiveView() override { return ::ActiveView(); }
    int ToolbarSide() override { return gToolbarSide; }
    bool AskOpenFileName(win::HWND owner, win::OPENFILENAMEA* record) override
    {
        return GetOpenFileNameModal(owner, record) != 0;
    }
    bool AskSaveFileName(win::HWND owner, win::OPENFILENAMEA* record) override
    {
        return GetSaveFileNameModal(owner, record) != 0;
    }
    void CloseProgress() override { CloseProgressDialog(); }
    int ProgressStep(ScoreView* view, int position) override
    {
        // Without an open progress dialog the step is skipped and 0 is returned, so code that
        // reports progress need not know whether a dialog is up.
        return gProgressDialog ? UpdateProgressBar(view, position) : 0;
    }
    void AddRecentFile(const char* path) override { AddToRecentFiles(path); }
    std::uint16_t InputLanguage() override { return CurrentInputLanguage(); }
    int TextToolbarFont(FontChoice* choice) override { return GetTextToolbarFont(choice); }
    void ShowTextToolbarFont(const FontChoice* choice) override { ShowFontInTextToolbar(choice); }
    void FontCharsetLabel(win::HWND dialog, int control, int charset, const char* face) override
    {
        SetFontCharsetLabel(dialog, control, charset, face);
    }
    bool SnapToGuidelines() override { return gSnapGuidelines != 0; }
    void EnableSave(bool on) override
    {
        SetToolbarButtonEnabled(gFileToolbarWindow, kSaveCommand, on);
    }
    // Sets both buttons on each call, so the caller must pass the current state of both even when
    // just one has changed.
    void EnableUndo(bool undo, bool redo) override
    {
        SetToolbarButtonEnabled(gEditToolbarWindow, kUndoCommand, undo);
        SetToolbarButtonEnabled(gEditToolbarWindow, kRedoCommand, redo);
    }
    void HintBeep(const char* text) override { ShowHintBeep(text); }
};

// Registration passes on this object's address, so it has static storage and lives until the
// program ends. The same holds for the hooks object.
ShellServices gShellServices;

class ShellDialogHooks final : public DialogHooks
{
  public:
    ScoreView* ImportFileByExtension(const char* path) override { return ::ImportFileByExtension(path); }
    ScoreView* ImportFile() override { return ::ImportFile(); }
    int RunSetupKeyTimeDialog(ScoreView* view) override { return ::RunSetupKeyTimeDialog(view); }
};

ShellDialogHooks gShellDialogHooks;
} // namespace

void RegisterShellServices()
{
    SetUserServices(&gShellServices);
    SetDialogHooks(&gShellDialogHooks);
}
