#pragma once
// The options table: the one-, two- and four-byte settings loaded and saved
// by one loop each, in table order.
#include <cstdint>

struct OptionEntry
{
    // Null in the terminating row.
    const char* section;
    const char* valueName;
    void* variable;
    std::uint32_t defaultValue;
    // The variable is sign-extended when saved.
    std::uint8_t isSigned;
    // 1, 2 or 4 bytes.
    std::uint8_t width;
};

constexpr int kOptionRows = 103;
extern const OptionEntry gOptionsTable[kOptionRows + 1];

// Each row's stored value, or its default when it cannot be read, cut to
// the variable's width.
void LoadOptionsTable();
void SaveOptionsTable();
// The variable as a REG_DWORD, widened as the row says.
void SaveOptionEntry(const OptionEntry& entry);
