#pragma once
// How the model reaches the user: texts, message boxes, the status bar,
// file dialogs, recent files, the text tool bar and a few options. The
// shell registers its implementation at start-up; until then (headless
// commands, importers, tools) the defaults here answer: texts from the
// string table untranslated, message boxes through the layer with no
// owner, no status bar, file dialogs cancelled.
#include "win/types.h"

#include <cstddef>
#include <cstdint>

struct FontChoice;
class ScoreView;
namespace win
{
struct OPENFILENAMEA;
}

// The status bar's room for a part's text and for part 0's message.
constexpr int kStatusTextMax = 127;
constexpr int kStatusMessageMax = 303;

class UserServices
{
  public:
    virtual ~UserServices() = default;

    // The string-table text of an id (translated when a language is
    // active); an unknown id gives an empty text. Returns the length.
    virtual int String(int id, char* buffer, std::size_t size);
    // The text in the current language.
    virtual const char* Translate(const char* text);
    // A message box owned by the frame ("Velmora" without a caption);
    // returns the button pressed.
    virtual int Message(const char* text, const char* caption, win::UINT flags);
    // An error box with the program's name as caption.
    virtual void InternalError(const char* text);
    // "%s\n(%d) %s" of the text and the last system error of the thread,
    // shown when show is set; returns the code.
    virtual int SystemError(const char* text, bool show);
    // Status bar part 0 to 2, and a part emptied.
    virtual void StatusText(int part, const char* text);
    virtual void BlankStatus(int part);
    // Part 0 to 2 shows " %s %d" of the text and the number.
    virtual void StatusNumber(int part, const char* text, int number);
    // Part 0's message; an empty text shows the remembered prompt.
    virtual void StatusMessage(const char* text);
    // Parts 1 and 2 emptied.
    virtual void ClearStatus();
    // Parts 0 and 1 blanked and the remembered prompt shown again.
    virtual void RestoreStatus();
    // The remembered prompt of part 0 (empty when none), and forgetting it.
    virtual const char* StatusPrompt();
    virtual void ForgetStatusPrompt();
    // The hint window with the text (no beep), and closing it.
    virtual void Hint(const char* text);
    virtual void CloseHint();
    // The frame window (owner of the file dialogs and the clipboard).
    virtual win::HWND Frame();
    // The frame's MDI client, status bar and readout text; null without a
    // frame.
    virtual win::HWND MdiClient();
    virtual win::HWND StatusBarWindow();
    virtual win::HWND ReadoutText();
    // The score view of the active MDI child, or null.
    virtual ScoreView* ActiveView();
    // Where the tool bars sit: 0 at the top of the frame, 2 at the bottom
    // (1 and 3 stand them on a side).
    virtual int ToolbarSide();
    // The Open and Save As dialogs; false when cancelled.
    virtual bool AskOpenFileName(win::HWND owner, win::OPENFILENAMEA* record);
    virtual bool AskSaveFileName(win::HWND owner, win::OPENFILENAMEA* record);
    // Ends a progress dialog a long read or save opened.
    virtual void CloseProgress();
    // Moves the open progress dialog's bar (nothing when none is open);
    // 1 when the user cancelled.
    virtual int ProgressStep(ScoreView* view, int position);
    virtual void AddRecentFile(const char* path);
    // The language id of the keyboard input locale.
    virtual std::uint16_t InputLanguage();
    // The text tool bar's font (0 when it has none) and showing a font in it.
    virtual int TextToolbarFont(FontChoice* choice);
    virtual void ShowTextToolbarFont(const FontChoice* choice);
    // A font dialog's label of a face with its charset's name.
    virtual void FontCharsetLabel(win::HWND dialog, int control, int charset, const char* face);
    // Dropped and reset objects snap to the page's guide lines.
    virtual bool SnapToGuidelines();
    // The file tool bar's Save button follows whether a document changed.
    virtual void EnableSave(bool on);
    // The edit tool bar's Undo and Redo buttons follow the undo history.
    virtual void EnableUndo(bool undo, bool redo);
    // The hint window with a warning beep.
    virtual void HintBeep(const char* text);
};

// The registered services, or the headless defaults.
UserServices& User();
// Registers the services (null restores the defaults); returns the former.
UserServices* SetUserServices(UserServices* services);

// "[source.line] ": where an internal error was found, for the first line
// of its box. One static buffer that each call overwrites.
const char* SourceTag(const char* source, int line);
