#pragma once
// The program's settings in the registry: the root key of this version,
// its sections, the read fall-back to the previous version's root and the
// primitives every settings reader and writer goes through.
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kSettingsRoot[] = "SOFTWARE\\VelmoraNotewerks\\Velmorax\\CurrentVersion";
inline constexpr char kPreviousSettingsRoot[] =
    "SOFTWARE\\VelmoraNotewerks\\Velmorine\\CurrentVersion";
inline constexpr char kOptionsSection[] = "Options";
inline constexpr char kFontsSection[] = "Fonts";
inline constexpr char kToolbarSection[] = "ToolbarSettings";
inline constexpr char kPickListSection[] = "PickList";

// Writes go to this version's root\section, created when missing. The Raw
// forms return the Win32 error code, the others 1 written, 0 failed.
long WriteSettingBinary(const char* section, const char* name, const void* data,
                        std::size_t size);
long WriteSettingStringRaw(const char* section, const char* name, const char* text);
long WriteSettingDwordRaw(const char* section, const char* name, std::uint32_t value);
// A null text removes the value.
int WriteSettingString(const char* section, const char* name, const char* text);
int WriteSettingDword(const char* section, const char* name, std::uint32_t value);

// Reads fall back to the previous version's section only when this version
// has no such section at all. Raw reads return the Win32 error code; a
// value longer than the buffer is not read.
long ReadSettingBinary(const char* section, const char* name, void* buffer, std::size_t size);
// At most 4 bytes replace the low bytes of *value; texts are refused.
long ReadSettingDwordRaw(const char* section, const char* name, std::uint32_t* value);
// The text, always terminated, or the default when missing, of another
// type or too long for the buffer; returns the length now in the buffer.
int ReadSettingString(const char* section, const char* name, const char* fallback, char* buffer,
                      std::size_t size);
std::uint32_t ReadSettingDword(const char* section, const char* name, std::uint32_t fallback);
// The whole text of a value, read into a buffer of the size the store gives
// for it; false, with an empty text, when it is missing or not a text.
bool ReadSettingText(const char* section, const char* name, std::string* text);

// True when this version's root holds the section.
bool SettingsSectionExists(const char* section);
