#pragma once
// Services the score window calls whose own code is not in the tree yet:
// tools and palettes, the page bar, zoom and scrolling, rulers, mixers,
// drags, the clipboards and a few commands. Each keeps the least
// behaviour the window needs and names what the full version does; the
// real one replaces it under the same name.
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;

namespace pending
{

// The last stand-in that ran ("" before any), for tests that follow a
// command to the operation it reaches.
const char* LastStandIn();
void ClearLastStandIn();

// ---- tools and palettes ----
constexpr int kStaffToolButton = 0;
constexpr int kNotesToolButton = 1;
constexpr int kPointerToolButton = 5;
constexpr int kZoomToolButton = 6;
constexpr int kNotesPalette = 1;

// PENDING: the main tool palette keeps its selected button in its own
// record and shows it pressed; this is that button.
extern int gMainToolButton;
// PENDING: the notes palette's buttons; this keeps the last one pressed.
extern int gNotesPaletteButton;
// PENDING: selecting a main tool also shows its palette and sets the tool
// cursor.
void SelectTool(ScoreView* view, int button);
// PENDING: a palette button press arms that button's tool.
void PressPaletteButton(int palette, int button);
// PENDING: palette keys pick a button of the shown palette by its key.
void PaletteKeyCommand(ScoreView* view, int id);
// PENDING: the Notes tool reports whether a note-entry mode is on.
int NotesToolEntryMode();
// PENDING: palette windows are hidden and shown with their views.
void HidePaletteWindows();
void ShowMainPalette();

// PENDING: the main palette hands a message down the chain of the
// selected tools' handlers, which pass what they do not use to
// EditMouseHandler; the stand-in gives it to the Pointer or Zoom tool's
// handler by the main button, else to EditMouseHandler directly.
int DispatchToolEvent(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                      win::LPARAM lParam);
// A test's fake tool: while set it takes every dispatched message.
using ToolEventHook = int (*)(ScoreView* view, win::HWND window, win::UINT message,
                              win::WPARAM wParam, win::LPARAM lParam);
void SetToolEventHook(ToolEventHook hook);

// PENDING: the key table of the current tool and focused object gives a
// key's command; the stand-in knows only Space (Toggle Play/Record).
int LookupKeyCommand(ScoreView* view, int key, std::uint8_t modifiers);
// PENDING: F10 lists the key commands of the hovered or focused object in
// the hint window.
void ShowKeyCommandsHint(ScoreView* view);

// ---- mixers ----
// PENDING: each view keeps a list of mixer windows.
void HideMixers(ScoreView* view);
void ShowMixersIfOpen(ScoreView* view);
void ShowMixers(ScoreView* view);
void CreateMixerWindow(ScoreView* view);
void NotifyMixerTempo(ScoreView* view, int tempo);

// ---- clipboards and other operations ----
// PENDING: the score clipboard's selection, the note clipboard, and text
// and pictures from the system clipboard are pasted into the score.
bool ScoreClipboardHasSelection();
bool NoteClipboardHasNotes();
int PasteSelection(ScoreView* view);
int CopyNotesBetweenStaves(ScoreView* view);
void PasteClipboardText(ScoreView* view);
void PastePicture(ScoreView* view);
// PENDING: a multi-measure rest from the selected measures.
void MakeMultiMeasureRest(ScoreView* view);
// PENDING: the music font dialog of the document.
void SelectMusicFontCommand(ScoreView* view);
// PENDING: the WAV/MP3 capture dialog.
void RunCreateWavMp3Dialog(ScoreView* view);
// PENDING: the dialog with its own procedure (insert and delete pages,
// default durations, QuickFonts, chords, the MIDI set-up dialogs, the
// screen and tool-bar sheet); the stand-in only notes the template id.
void RunDialog(ScoreView* view, int templateId);
int LastDialog();
// PENDING: an object's own command operation answers Help over it.
int ObjectHelpCommand(ScoreView* view, int command);

} // namespace pending
