#pragma once
// The score clipboard as bytes for other instances of the program, offered
// on the system clipboard as the registered format "clip": a versioned
// header, the clipboard score as a score file, the block's range, and the
// copied notes as the file's note records with their MIDI keys and staff
// kinds.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr char kClipFormatName[] = "clip";
constexpr std::uint16_t kClipDataVersion = 1;

// The clipboard's bytes; empty when nothing is held or writing fails.
std::vector<std::uint8_t> WriteClipData();
// Replaces the score clipboard by the copy the bytes hold; false (nothing
// changed) when they are truncated or corrupt.
bool ReadClipData(const std::uint8_t* data, std::size_t size);
// Offers the score clipboard to other instances on the system clipboard.
void OfferClipData();
// When another instance owns the system clipboard with a copy of its own,
// that copy replaces this one's; a corrupt one is refused with the hint
// "No selection". True when a copy was taken in.
bool TakeForeignClipData();
