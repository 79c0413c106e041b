/*
 * Expands the percent macros of a text into page numbers, dates, times and the score's title.
 * ExpandTextMacros gathers the values of the view and the local time and hands them to
 * ExpandMacroText, which searches for the names in table order and gets each replacement from
 * ValueOf. A value may itself bring in another macro, so passes over the whole text repeat until
 * one finds nothing or the pass limit is reached.
 */
#include "model/TextMacros.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ViewAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

enum class Macro
{
    Pages,
    Page,
    MmDdYyyy,
    MmDdYy,
    DdMmYyyy,
    DdMmYy,
    Date,
    Time,
    FileMmDdYyyy,
    FileDdMmYyyy,
    FileMmDdYy,
    FileDdMmYy,
    FileDate,
    FileTime,
    File,
};

struct MacroEntry
{
    const char* name;
    Macro macro;
};

// Longer names come first where one begins with another.
constexpr MacroEntry kMacros[] = {
    {"%pages", Macro::Pages},
    {"%page", Macro::Page},
    {"%mmddyyyy", Macro::MmDdYyyy},
    {"%mmddyy", Macro::MmDdYy},
    {"%ddmmyyyy", Macro::DdMmYyyy},
    {"%ddmmyy", Macro::DdMmYy},
    {"%date", Macro::Date},
    {"%time", Macro::Time},
    {"%filemmddyyyy", Macro::FileMmDdYyyy},
    {"%fileddmmyyyy", Macro::FileDdMmYyyy},
    {"%filemmddyy", Macro::FileMmDdYy},
    {"%fileddmmyy", Macro::FileDdMmYy},
    {"%filedate", Macro::FileDate},
    {"%filetime", Macro::FileTime},
    {"%file", Macro::File},
};

// snprintf ignores surplus arguments, so one signature serves formats with one, two or three
// numbers. A result longer than 63 characters would be cut.
std::string Format(const char* format, int a, int b, int c = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// The document counts its creation month from 0 and its year from 1900, while SYSTEMTIME holds
// both as they are shown, so only the file values are adjusted: month 4 and year 124 become 05 and
// 2024, and the short forms take 2024 % 100 = 24.
std::string ValueOf(Macro macro, const MacroValues& v)
{
    const int month = v.now.wMonth;
    const int day = v.now.wDay;
    const int year = v.now.wYear;
    const int fileMonth = v.created.month + 1;
    const int fileDay = v.created.day;
    const int fileYear = v.created.yearSince1900 + 1900;
    switch (macro)
    {
    case Macro::Pages:
        return Format("%d", v.lastPageOfRun, 0);
    case Macro::Page:
        return Format("%d", v.page, 0);
    case Macro::MmDdYyyy:
        return Format("%02d/%02d/%04d", month, day, year);
    case Macro::MmDdYy:
    case Macro::Date:
        return Format("%02d/%02d/%02d", month, day, year % 100);
    case Macro::DdMmYyyy:
        return Format("%02d/%02d/%04d", day, month, year);
    case Macro::DdMmYy:
        return Format("%02d/%02d/%02d", day, month, year % 100);
    case Macro::Time:
        return Format("%02d:%02d", v.now.wHour, v.now.wMinute);
    case Macro::FileMmDdYyyy:
        return Format("%02d/%02d/%04d", fileMonth, fileDay, fileYear);
    case Macro::FileDdMmYyyy:
        return Format("%02d/%02d/%04d", fileDay, fileMonth, fileYear);
    case Macro::FileMmDdYy:
    case Macro::FileDate:
        return Format("%02d/%02d/%02d", fileMonth, fileDay, fileYear % 100);
    case Macro::FileDdMmYy:
        return Format("%02d/%02d/%02d", fileDay, fileMonth, fileYear % 100);
    case Macro::FileTime:
        return Format("%02d:%02d", v.created.hour, v.created.minute);
    case Macro::File:
        return v.title ? v.title : "";
    }
    return {};
}

} // namespace

int ExpandMacroText(const MacroValues& values, const char* source, char* target, std::size_t size)
{
    if (!target || size == 0)
        return 0;
    // The string is a copy made before target is written, which is what lets both be the same
    // buffer. A null source counts as an empty text.
    std::string text = source ? source : "";
    // Passes work on the whole text; only the result is cut to the target.
    const std::size_t limit = std::max(size - 1, text.size());
    int replaced = 0;
    if (text.find('%') != std::string::npos)
    {
        bool again = true;
        for (int pass = 0; again && pass < kMaxMacroPasses; ++pass)
        {
            again = false;
            for (const MacroEntry& entry : kMacros)
            {
                // A pass replaces one occurrence of each name, so a text with %page three times
                // takes three passes, and a fourth finds nothing and ends the loop. %file is last
                // in the table, so macros inside a title wait for the next pass.
                const std::size_t at = text.find(entry.name);
                if (at == std::string::npos)
                    continue;
                text = text.substr(0, at) + ValueOf(entry.macro, values) +
                       text.substr(at + std::strlen(entry.name));
                if (text.size() > limit)
                    text.resize(limit);
                again = true;
                replaced = 1;
            }
        }
        // One leading percent sign goes even when nothing was replaced: on page 3, %%page becomes
        // %3 and then 3, and an unknown %foo becomes foo.
        if (!text.empty() && text[0] == '%')
            text.erase(0, 1);
    }
    if (text.size() > size - 1)
        text.resize(size - 1);
    // The extra byte is the terminator; it fits because size is at least 1 here.
    std::memcpy(target, text.c_str(), text.size() + 1);
    return replaced;
}

// Without a view, page or document the values concerned keep their defaults, so %page gives 0 and
// %file nothing. The title is pointed to, not copied, so the result must be used while the
// document still holds that string.
MacroValues MacroValuesOfView(ScoreView* view, const win::SYSTEMTIME& now)
{
    MacroValues values;
    values.now = now;
    ScorePage* page = view ? Views().Place(view).page : nullptr;
    if (page)
    {
        values.page = page->pageNumber;
        values.lastPageOfRun = LastPageNumberOfRun(page);
    }
    if (ScoreDocument* document = view ? Views().Document(view) : nullptr)
    {
        const std::int32_t* t = document->createdAt;
        values.created = MacroTime{t[0], t[1], t[2], t[3], t[4], t[5]};
        values.title = document->title ? document->title : "";
    }
    return values;
}

int ExpandTextMacros(ScoreView* view, const char* source, char* target, std::size_t size)
{
    // Most texts hold no macro: no values are needed, and finding the
    // page run's last number walks every page after this one.
    if (!source || !std::strchr(source, '%'))
        return ExpandMacroText(MacroValues{}, source, target, size);
    // The clock is read once, so all date and time macros of the text show the same moment.
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    return ExpandMacroText(MacroValuesOfView(view, now), source, target, size);
}
