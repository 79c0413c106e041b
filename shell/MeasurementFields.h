#pragma once
// Dialog fields of decimal measurements (Bcd4 dd.dd, Bcd3 d.ddd), integer
// fields with up-down arrows, and the d.dd field with two pairs of arrows.
// The up-down control of a field has the id just below the field's.
#include "model/BcdNumbers.h"
#include "win/dialog.h"

#include <cstddef>
#include <cstdint>

// The string id of "Invalid value", which refused fields show.
constexpr int kInvalidValueString = 1066;

void SetDialogBcd(win::HWND dialog, int id, std::uint16_t bcd);
// ParseBcd of the field's text (7 characters at most); *valid tells whether
// the whole text was a number of the dd.dd form of at most 7 characters, so
// that callers can refuse it.
std::uint16_t GetDialogBcd(win::HWND dialog, int id, bool* valid = nullptr);
void SetDialogBcd3(win::HWND dialog, int id, std::uint16_t bcd3);
// ParseBcd3 of the text in the low 16 bits, its Fixed128 value in the high;
// *valid as for GetDialogBcd, for the d.ddd form.
std::uint32_t GetDialogBcd3(win::HWND dialog, int id, bool* valid = nullptr);

// The up-down gets base 10, the range and the position; the edit the
// value, all selected, and the focus when asked. Returns the edit.
win::HWND InitSpinField(win::HWND dialog, int editId, int lower, int upper, int value, bool focus);
// One step of the field beside the up-down: above upper it beeps and stays
// (upper is returned); with warnAtLower, reaching lower beeps and shows
// "Invalid value"; below lower it beeps and stays (lower is returned).
int StepSpinFieldLimited(win::HWND dialog, win::HWND upDown, bool down, int lower,
                         bool warnAtLower, int upper);
int StepSpinField(win::HWND dialog, win::HWND upDown, bool down);
// As StepSpinField; below 0 gives 0 with a beep.
int StepSpinFieldNonNegative(win::HWND dialog, win::HWND upDown, bool down);
// A d.dd field: an up-down with an even id (field id + 2) steps the whole
// part, one with an odd id (field id + 1) the hundredths, with carries.
void StepDecimalField(win::HWND dialog, win::HWND upDown, bool down);
// Steps a decimal text of the given number of fraction digits (1 to 3):
// mode 1 steps the whole part by step (never below limit), other modes the
// last fraction digit up or down (never below limit); a ',' after the whole
// part starts the fraction when commaSeparates; with bareFraction, mode 0
// writes a zero whole part as ".ddd". A refused step leaves the text.
void StepDecimalText(int mode, char* text, std::size_t size, int step, int limit, int digits,
                     bool commaSeparates, bool bareFraction);
