#pragma once
// The clipboard's link to the display's own clipboard: the X11 selection,
// or on Wayland without X the screen's clipboard text.
#include "win/clipboard.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace win::detail
{

// This process put new contents on the clipboard: offer them to others.
void OfferClipboardToDisplay();
// What another program put on the display's clipboard: its text and the
// formats of this program's own ("application/x-velmora-<name>", by name).
struct ForeignClipboard
{
    bool hasText = false;
    std::string utf8;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> registered;
    // An "image/png" picture, taken as a DIB.
    std::vector<std::uint8_t> png;
};
// The registered format another program's "text/rtf" is taken as, and
// offered back as.
inline constexpr const char* kRichTextFormatName = "Rich Text Format";
// A packed DIB (40-byte header, 32 bits a pixel, bottom-up) of PNG bytes;
// empty when they are no PNG or too large a picture.
std::vector<std::uint8_t> DibOfPng(const std::vector<std::uint8_t>& png);
// Read within a second per format; false when nothing usable is there or
// this process owns the clipboard.
bool ReadDisplayClipboard(ForeignClipboard* contents);
// How many conversions this process has asked other owners for.
int DisplayClipboardRequests();
// Bytes of the clipboard in a display format, for serving other programs:
// "UTF8_STRING", "image/png", "image/svg+xml", "application/x-velmora-<name>".
bool ClipboardBytesFor(const std::string& target, std::vector<std::uint8_t>* bytes);
std::vector<std::string> ClipboardTargets();
// The owner window is being destroyed: it renders what it promised.
void ClipboardOwnerDestroyed(HWND hwnd);

} // namespace win::detail
