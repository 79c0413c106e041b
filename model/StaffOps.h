#pragma once
// Inserting and deleting staves, with the systems' per-staff arrays.
#include <cstdint>

class ScoreDocument;
class ScoreView;

constexpr std::uint32_t kCommandInsertStaffAbove = 40417;
constexpr std::uint32_t kCommandInsertStaffBelow = 40418;

// Join bits of a staff.
constexpr std::uint16_t kBraceAbove = 0x0001;   // settingsB
constexpr std::uint16_t kBraceBelow = 0x0002;   // settingsB
constexpr std::uint16_t kBracketAbove = 0x0010; // settingsB
constexpr std::uint16_t kBracketBelow = 0x0020; // settingsB
// A brace or bracket of one staff alone.
constexpr std::uint16_t kBraceSingle = 0x0004;   // settingsB
constexpr std::uint16_t kBracketSingle = 0x0040; // settingsB
constexpr std::uint16_t kBarlineAbove = 0x2000; // settingsA
constexpr std::uint16_t kBarlineBelow = 0x4000; // settingsA

// Insert Above puts a copy of the staff at index in its place; Insert Below
// puts a copy of it after it. 1 on success, 0 when refused.
int InsertStaff(ScoreDocument* document, ScoreView* view, std::uint32_t command, int index);

// Deletes a staff; the only staff of a score is kept. 1 on success, 0 when
// the staff or the view's current system is missing.
int DeleteStaff(ScoreDocument* document, ScoreView* view, int index);

// Resizes the per-staff arrays of every system of the document and of the
// systems the views keep for themselves; nothing above 128 staves.
void ResizeSystemStaffArrays(ScoreDocument* document, ScoreView* view, int oldCount, int newCount);
