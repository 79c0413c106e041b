#pragma once
// Which measures a performance plays: the repeat barlines, repeat endings
// and the jumps (Dal Segno, Da Capo, to Coda, Fine) recorded per document,
// and their application while the sequencer enters measures.
#include "win/types.h"

#include <cstdint>
#include <vector>

class ScoreDocument;
class MeasureColumn;

// The jump measures of the analysed document (0 = absent) and the state of
// one performance.
struct RepeatMarks
{
    int segno = 0;
    int daCapo = 0;
    int dalSegno = 0;
    int alCoda = 0;
    int coda = 0;
    int fine = 0;
    std::uint8_t jumpDone = 0;
    std::uint8_t afterJump = 0;
    const ScoreDocument* analysedFor = nullptr;
    // Repeats still to be taken at each end-repeat barline, by measure.
    std::vector<std::uint8_t> remaining;
};

extern RepeatMarks gRepeatMarks;

// The repeat meaning of a barline byte (either nibble).
bool EndsRepeat(std::uint8_t barline);
bool OpensSection(std::uint8_t barline);

void AnalyzeRepeatsAndJumps(ScoreDocument* document);
// 1 to go on, 0 when a question was not answered Yes.
int CheckRepeatMarks(ScoreDocument* document);
int PrimeRepeatsToStart(ScoreDocument* document);
// The measure played when the sequencer enters measure m at queue time t:
// m itself, a jump or repeat target, or a measure past the last one when
// the performance ends. May lower the player's last measure (Fine).
int ApplyRepeatsAndJumps(ScoreDocument* document, int m, std::int32_t t);

// The questions' box: text, caption, flags; the answer. Tests script it.
using RepeatQuestionBox = int (*)(const char* text, const char* caption, win::UINT flags);
void SetRepeatQuestionBox(RepeatQuestionBox box);
constexpr int kAnswerYes = 6;
constexpr win::UINT kYesNoButtons = 0x4;
