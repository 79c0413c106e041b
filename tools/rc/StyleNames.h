#pragma once
// The style, message and key names a resource script may use, with their
// documented values. Window styles and keys come from the platform layer's
// own constants; the control styles of dialog scripts are listed here.
#include "win/messages.h"

#include <cstdint>
#include <string>

namespace rc::style
{

using win::WS_BORDER;
using win::WS_CAPTION;
using win::WS_CHILD;
using win::WS_GROUP;
using win::WS_POPUP;
using win::WS_SYSMENU;
using win::WS_TABSTOP;
using win::WS_VISIBLE;

constexpr std::uint32_t DS_SETFONT = 0x0040;

constexpr std::uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                        BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5,
                        BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9;
constexpr std::uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3;
constexpr std::uint32_t ES_LEFT = 0x0;
constexpr std::uint32_t LBS_NOTIFY = 0x1;
constexpr std::uint32_t CBS_SIMPLE = 0x1;
constexpr std::uint32_t SBS_HORZ = 0x0;

// The value of a style, message or key name; false for an unknown name.
bool Lookup(const std::string& name, std::uint32_t* value);

} // namespace rc::style
