#pragma once
// The "Select Chord and Symbol" dialog: root, chord type, bass and what a
// chord symbol shows, and the chord definition set the document uses; and
// the guitar-chord tool that places new chord symbols through it.
#include "resources/resource.h"
#include "shell/DialogObject.h"
#include "text/ChordSets.h"
#include "win/types.h"

#include <cstdint>

class ChordSymbolObject;
class ScoreView;
struct ToolRecord;

// The chord symbol the dialog edits (set by EditProperties and Insert).
extern ChordSymbolObject* gChordDialogObject;
// The font of the user-type list while the dialog is open.
extern win::HFONT gChordListFont;

class SelectChordDialog : public DialogObject
{
  public:
    explicit SelectChordDialog(ScoreView* view);

    win::INT_PTR OnInitDialog(win::LPARAM param) override;
    win::INT_PTR OnPaint() override;
    win::INT_PTR OnListSelChange(win::HWND control, int id, int index, const char* text) override;
    win::INT_PTR OnComboSelChange(win::HWND control, int id, int index, const char* text) override;
    win::INT_PTR OnOK() override;
    win::INT_PTR OnCancel() override;
    win::INT_PTR OnCheck(win::HWND control, int id, int checked) override;
    win::INT_PTR OnDrawItem(win::HWND item, int id, const win::DRAWITEMSTRUCT* draw) override;

    ChordSymbolObject* workingCopy = nullptr;
    std::uint8_t pendingAccidental = 0;
    char savedSetName[kChordSetNameChars + 1] = {};

  private:
    void AfterChordChange();
    void ReplaceListFont();
    void FillUserTypes();
    void SetTitle();
    void DropCopy();
};

// Redraws the preview and sets every radio button, check box and the
// user-type selection from the symbol.
void UpdateChordSymbolDialog(ChordSymbolObject* symbol, ScoreView* view, win::HWND dialog);
// Runs the dialog on the symbol: 1 when it changed (or a new symbol was
// accepted), 2 otherwise.
int RunSelectChordDialog(ScoreView* view, ChordSymbolObject* symbol);
// The palette handler of the "Guitar Chord" button.
int GuitarChordToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                           win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
