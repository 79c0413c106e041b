#pragma once
// Part extraction: a new score of the staves selected in a master score,
// with every measure, the score's titles, the part name and the marks that
// belong to the whole score; its layout from a template, the master or the
// defaults for new scores.
#include "win/dialog.h"
#include "win/fonts.h"

#include <cstdint>

class ScoreView;
class TextBearingObject;

// Bits of the settings' extraction byte.
namespace ExtractionBits
{
constexpr std::uint8_t kSourceMask = 0x03;
constexpr std::uint8_t kFromMaster = 1;
constexpr std::uint8_t kFromDefaults = 2;
constexpr std::uint8_t kFromTemplate = 3;
constexpr std::uint8_t kMasterPageItems = 0x04;
constexpr std::uint8_t kPageOneItems = 0x08;
constexpr std::uint8_t kAutoRests = 0x10;
constexpr std::uint8_t kAutoEnd = 0x20;
} // namespace ExtractionBits

// The layout choices of the dialog, which are also the view's last choice.
namespace ExtractionChoice
{
constexpr int kTemplate = 3114;
constexpr int kMaster = 3115;
constexpr int kDefaults = 3116;
constexpr int kLast = 3117;
} // namespace ExtractionChoice

// The score's titles: title, subtitle, composer and copyright.
struct ScoreTitles
{
    static constexpr int kCount = 4;
    static constexpr int kLength = 99;
    char text[kCount][kLength + 1];
    win::POINT point[kCount];
    win::LOGFONTA font[kCount];
};
extern ScoreTitles gScoreTitles;

// Text styles of the titles and the part name.
constexpr int kTitleSlot = 12;
constexpr int kSubtitleSlot = 13;
constexpr int kPartNameSlot = 14;
constexpr int kComposerSlot = 16;
constexpr int kCopyrightSlot = 17;

void CollectScoreTitles(ScoreView* view);
// Replaces the first occurrence of the macro (any case) that ends the text
// or is followed by a blank or a control character; the text then takes
// the text style slot. 1 when replaced.
int ReplaceTextMacro(ScoreView* view, TextBearingObject* textLine, const char* macro,
                     const char* replacement, int slot);

// The dialog's end: the choice recorded in the view and the settings'
// extraction bits; 1 when the extraction may go on.
win::INT_PTR ExtractPartLayoutDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                      win::LPARAM lParam);
// The choice of the dialog applied to the view and the document's bits
// (autoRests, autoEnd, pageItems as bits 2 and 3).
void ApplyExtractionChoice(ScoreView* view, int choice, std::uint8_t bits);

// The staves a rectangle selects for a part: those whose staff handles lie
// in it, else those whose measures it covers; Pointer tool only. 1 when
// found.
int PartStavesInRect(ScoreView* view, const win::RECT* rect, int* first, int* last);
// The command: the staves selected by the rectangle into a new score;
// null when nothing was made (a hint or message told why).
ScoreView* ExtractPart(ScoreView* view, const win::RECT* rect);
// The part of staves first..last after the dialog, by the view's last
// choice and the document's extraction bits; the master is only read.
ScoreView* ExtractStaves(ScoreView* master, int first, int last);
