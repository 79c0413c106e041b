#pragma once
// The bracket and the brace that group staves at the start of a system.
class ScoreSystem;
struct ViewDrawingState;

constexpr int kBraceUpperGlyph = 251;
constexpr int kBraceLowerGlyph = 252;
constexpr int kBracketColumnGlyph = 253;
constexpr int kBracketTopGlyph = 254;
constexpr int kBracketBottomGlyph = 255;

// The bracket's column from the bottom staff's bottom line up past the top
// staff's top line, one glyph every staff height.
void DrawBracketColumn(ScoreSystem* system, ViewDrawingState* view, int staff, int topStaff,
                       int bottomStaff);
// The hook at the top staff's top line, or at the bottom staff's bottom line.
void DrawBracketEnd(ScoreSystem* system, ViewDrawingState* view, int topStaff, int bottomStaff,
                    int atBottom);
// The brace over the staves, its font sized to their span.
void DrawBrace(ScoreSystem* system, ViewDrawingState* view, int topStaff, int bottomStaff);

// What DrawBrace draws with: the font's height and width and the x.
struct BraceShape
{
    int height;
    int width;
    int x;
    int middleY;
    int top;
    int bottom;
};
BraceShape BraceShapeOf(ScoreSystem* system, ViewDrawingState* view, int topStaff, int bottomStaff);
