#pragma once
// Reading compiled resources back as text: dialog captions, the strings of a
// string block, accelerator entries and their key names. Used by the
// resource listing and by checks of the program's own resources.
#include "win/types.h"

#include <string>
#include <vector>

namespace ResourceText
{

struct StringItem
{
    int id;
    std::string text; // ANSI
};

struct AccelItem
{
    win::BYTE flags; // FVIRTKEY, FSHIFT, FCONTROL, FALT
    win::WORD key;
    win::WORD command;
};

// The caption of a DLGTEMPLATEEX dialog as ANSI text ("" when it has none or
// the template is cut short).
std::string DialogCaption(const win::BYTE* data, win::DWORD size);
// The class names a DLGTEMPLATEEX dialog's controls give as text (not the
// predefined ordinals), each once, in template order; empty when cut short.
std::vector<std::string> DialogControlClassNames(const win::BYTE* data, win::DWORD size);
// The non-empty strings of string block `block` (ids 16 * (block - 1) on).
std::vector<StringItem> StringBlockItems(const win::BYTE* data, win::DWORD size, int block);
// The entries of an accelerator table resource.
std::vector<AccelItem> AcceleratorItems(const win::BYTE* data, win::DWORD size);
// "Ctrl+Shift+Ins", "F5", "Ctrl+N", "Ctrl++": modifiers Ctrl, Shift, Alt in
// that order, then the key as menu texts show it.
std::string KeyName(win::BYTE flags, win::WORD key);
// Line feeds, tabs, returns, quotes and backslashes as \n \t \r \" \\.
std::string EscapedText(const std::string& text);

} // namespace ResourceText
