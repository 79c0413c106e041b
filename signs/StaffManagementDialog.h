#pragma once
// Staff Management: the properties of one staff in a system (hidden parts
// over a range of systems, lines, size, ossia and connection), with the
// Unhide Staves and Transpose dialogs it leads to. Every change is made on
// a working settings record that reaches the staff at OK.
#include "model/Staff.h"
#include "signs/StaffDialogState.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;


// Bits of a system's per-staff flag byte that the dialog hides.
namespace StaffHideBit
{
constexpr std::uint8_t Staff = 0x80;
constexpr std::uint8_t Name = 0x40;
constexpr std::uint8_t TimeSig = 0x10;
constexpr std::uint8_t KeySig = 0x08;
constexpr std::uint8_t Clef = 0x04;
// No control; carried over as the staff has it.
constexpr std::uint8_t CarriedOver = 0x02;
constexpr std::uint8_t All = Staff | Name | TimeSig | KeySig | Clef | CarriedOver;
} // namespace StaffHideBit

// The transposition in the first settings word.
namespace StaffTransposeBit
{
constexpr std::uint16_t Interval = 0x000F;
constexpr std::uint16_t Direction = 0x0300;
constexpr int DirectionShift = 8;
constexpr std::uint16_t Lowered = 0x0400;
constexpr std::uint16_t PartExtraction = 0x0800;
constexpr std::uint16_t MinorKey = 0x1000;
} // namespace StaffTransposeBit

// The ossia connection in the second settings word; the ossia mark itself
// is Staff::kOssiaFlag of the flag byte, where drawing reads it.
namespace StaffOssiaBit
{
constexpr std::uint16_t Above = 0x2000;
constexpr std::uint16_t Connect = 0x4000;
} // namespace StaffOssiaBit

enum TransposeInterval : int
{
    kSecond = 0,
    kThird,
    kFourth,
    kFifth,
    kSixth,
    kSeventh,
    kOctave,
};

enum TransposeDirection : int
{
    kTransposeNone = 0,
    kTransposeUp = 1,
    kTransposeDown = 2,
};

constexpr int kMaxTransposeOctaves = 9;

// The size a stored size byte shows: 100 for 0, else clamped to 50..100.
int StaffSizeShown(std::uint8_t stored);
// The byte a typed size is stored as: 0 for 100 and for 0; -1 outside
// 50..100.
int StaffSizeToStore(int typed);
// The line count the second settings word shows: 5 for 0, at most 15.
int StaffLinesShown(std::uint16_t settingsB);
// "to Staff Above" of an ossia staff: off on staff 1, on for the last.
bool OssiaAboveForced(bool ossia, bool above, int staff, int staffCount);
// The signed semitones of a transposition; the octaves are held to
// 0..kMaxTransposeOctaves and an interval outside the table gives 0.
int TransposeSemitones(int interval, bool lowered, int direction, int octaves);
// The octaves the Transpose dialog shows for a semitone byte (0..9).
int TransposeOctavesShown(int semitones);
// The semitones into the record's byte and byte 3 of its voice records.
void SetRecordTransposition(StaffSettings* record, int semitones);

// What OK of the dialog applies to the systems of the range.
struct StaffHideRequest
{
    // The edited staff, or the unhide staff (0 = all) in unhide mode.
    int staff = 0;
    // The hide bits wanted, and this staff's bits when the dialog opened.
    std::uint8_t choices = 0;
    std::uint8_t opening = 0;
    bool allStaves = false;
    bool systemToPageEnd = false;
    bool pageToEnd = false;
    bool unhide = false;
};
// Applies the request system after system from the view's system; the view
// location moves to each system's first measure.
void ApplyStaffHideChoices(ScoreView* view, const StaffHideRequest& request);
// When every staff of the view's system is hidden, staff 1 is shown again;
// 1 when it was.
int ShowFirstStaffWhenAllHidden(ScoreView* view);

// Dialog 851 for the view's staff; 1 after OK, 2 otherwise.
int RunStaffManagementDialog(ScoreView* view);
win::INT_PTR StaffManagementDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam);
win::INT_PTR UnhideStavesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam);
win::INT_PTR StaffTransposeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam);
// Sets the Transpose dialog's controls from the working record.
void ShowStaffTranspose(win::HWND dialog);
// The staff's MIDI setup from the dialog's button.
int RunStaffMidiSetupFromManagement(ScoreView* view, int staff);
