#pragma once
// Macros in page texts (%page, %pages, dates, times and the score's title),
// replaced when the text is drawn; the stored text keeps them.
#include "win/filetime.h"

#include <cstddef>

class ScoreView;

// A calendar time as the document keeps its creation time.
struct MacroTime
{
    int second = 0;
    int minute = 0;
    int hour = 0;
    int day = 0;   // of the month, 1 to 31
    int month = 0; // 0 to 11
    int yearSince1900 = 0;
};

struct MacroValues
{
    int page = 0;
    int lastPageOfRun = 0;
    win::SYSTEMTIME now{};
    MacroTime created{};
    const char* title = "";
};

// Passes stop after this many even while a value keeps bringing macros
// back (a title holding "%file").
constexpr int kMaxMacroPasses = 16;

// Copies source into target (they may be the same buffer, of size bytes)
// and replaces the macros; 1 when one was replaced, else 0. A result that
// does not fit is cut to size - 1 characters.
int ExpandMacroText(const MacroValues& values, const char* source, char* target, std::size_t size);

// The values of the view's page, its document and the local time.
MacroValues MacroValuesOfView(ScoreView* view, const win::SYSTEMTIME& now);

// ExpandMacroText with the view's values and the current local time.
int ExpandTextMacros(ScoreView* view, const char* source, char* target, std::size_t size);
