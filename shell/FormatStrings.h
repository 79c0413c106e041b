#pragma once
// Format texts from the string table that go to printf: a translation is
// used only when it takes the same arguments as the English text.
#include <cstddef>
#include <string>

// The conversions of a printf format, one code per argument in order
// ("d", "ld", "s", "*" for a width or precision taken from the arguments);
// "%%" takes none. False for a format printf could misread: an unknown or
// unfinished conversion, or positional arguments.
bool FormatConversions(const char* format, std::string* codes);
// True when both formats are valid and take the same arguments.
bool FormatConversionsMatch(const char* english, const char* translated);
// The string-table format of id: its translation when that takes the same
// arguments as the English text, else the English text. The length.
int LoadUiFormat(int id, char* buffer, std::size_t size);
