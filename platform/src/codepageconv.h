#pragma once
// Code-point level conversions behind MultiByteToWideChar and
// WideCharToMultiByte, shared with the font engine.
#include "win/types.h"

#include <string>
#include <string_view>

namespace win::codepage
{

constexpr char32_t kReplacement = 0xFFFD;

// The real code page behind CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP.
UINT Canonical(UINT codePage);
bool Supported(UINT codePage);

// Decodes bytes; an invalid or incomplete sequence becomes kReplacement and
// makes the result false (the output is complete either way). False also for
// an unsupported code page, with nothing decoded.
bool Decode(UINT codePage, std::string_view bytes, std::u32string& out);

// Encodes one character; false when the code page has none for it.
bool EncodeChar(UINT codePage, char32_t ch, std::string& out);

// UTF-16 to code points and back; unpaired surrogates become kReplacement and
// make the result false.
bool FromUtf16(std::u16string_view text, std::u32string& out);
void AppendUtf16(char32_t ch, std::u16string& out);

} // namespace win::codepage
