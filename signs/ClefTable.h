#pragma once
// How each clef code is named, offered and drawn. The pitch of each staff
// position under a clef is the pitch model's table (notes/PitchModel.h);
// both are indexed by the same codes (ClefCode there). This header stays
// apart from the pitch model's so that layout code can include it.
#include <cstdint>

constexpr int kClefCodeCount = 16;

enum class ClefFamily : std::uint8_t
{
    G,
    F,
    C,
    Other,
};

struct ClefDrawing
{
    // String table id of the name; 0 for the TAB clef, which has none.
    std::uint16_t nameString;
    ClefFamily family;
    // Music glyph; 0 for the TAB clef (drawn as letters).
    std::uint8_t glyph;
    // Layout units at full staff size, positive down.
    std::int16_t rowShift;
    std::int16_t smallOffset;
    std::int16_t objectDy;
};

extern const ClefDrawing kClefDrawing[kClefCodeCount];

constexpr int kFirstClefGlyph = 58;
constexpr int kLastClefGlyph = 67;
constexpr int kAltoClefGlyph = 60;
constexpr int kPasPercussionGlyph = 47;
constexpr int kPasPercussionString = 1576;
constexpr const char* kPasPercussionFormat = "%s (P.A.S.)";

// The glyph every clef drawing uses: 47 for code 15, else 58 + code with
// anything past 67 drawn as the alto glyph 60.
int ClefGlyph(int code);
// A length at full staff size scaled by the staff's size percent (0 means
// 100), truncating.
int ScaleByStaffPercent(int value, int percent);
// 5 and 15 are percussion clefs, 11 the tablature clef: such staves have
// no key signature and are never transposed.
bool IsPercussionClef(int code);
bool IsKeylessClef(int code);
bool IsTabClef(int code);
// The clef change's dy for its code; 0 for codes outside the table.
int ClefObjectDy(int code);
