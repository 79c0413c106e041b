#pragma once
// The behaviour of the Accidental Interpretation dialog: one radio pair per
// chosen interval for major and for minor keys, changed live in the
// interpretation tables, written on OK and restored on Cancel or Reset.
#include "notes/AccidentalInterpretation.h"

#include <cstdint>

constexpr int kAccidentalInterpretationDialog = 893;
constexpr int kIdInterpretationPreview = 2226;
constexpr int kIdInterpretationReset = 1102;
// First button of the pair for the interval i (0-4): base + 10 i; the
// second button is one more.
constexpr int kIdFirstMajorPair = 1200;
constexpr int kIdFirstMinorPair = 1300;
constexpr int kPreviewMajorString = 1412; // "C major"
constexpr int kPreviewMinorString = 1370; // "A minor"

class ScoreView;

// The state behind the dialog's radio pairs.
class AccidentalInterpretationDialog
{
  public:
    // Takes the copies that Cancel and Reset go back to.
    void OnInit();
    // True when the radio button is on; false for an unknown id.
    bool IsChecked(int controlId) const;
    // A radio button or Reset; returns 1 when the id is the dialog's.
    int OnClick(int controlId);
    // A click on an example of the preview: the interval flips.
    void ToggleInterval(bool minor, int interval);
    // How the preview writes the interval's pitch under the table in force:
    // its letter as steps above C (0 C .. 6 B) and its accidental code (1
    // sharp: raised from the letter below; 3 flat: lowered from the letter
    // above).
    static void PreviewNote(bool minor, int interval, int* step, int* accidentalCode);
    // Writes every pair into the tables and rebuilds the spelling map for
    // the key index and minor flag in force.
    void OnOk(int keyIndex, bool minor);
    void OnCancel();

  private:
    static std::int8_t* Table(bool minor);
    std::int8_t savedMajor_[kInterpretationSize] = {};
    std::int8_t savedMinor_[kInterpretationSize] = {};
};

// Runs dialog 893 for the view (null: from the frame); OK writes the tables
// and rebuilds the spelling map for the key index and minor flag. Returns
// 1 for OK, 2 for Cancel (also when the dialog cannot be made).
int RunAccidentalInterpretationDialog(ScoreView* view, int keyIndex, bool minor);
