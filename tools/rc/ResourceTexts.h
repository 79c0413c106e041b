#pragma once
// The texts the compiled resources hold for the user to read: dialog
// captions and control texts, menu items and sub-menu names, string-table
// strings. They are read back from the compiled bytes (the layouts the
// program's loaders and its translation read), so they are exactly the
// texts the program will look up.
#include "ResourceCompiler.h"

#include <string>
#include <vector>

namespace rc
{

struct ResourceText
{
    std::string reference; // "file:line" of the statement that made it
    // What holds it: "DIALOG <name> caption", "DIALOG <name> control",
    // "MENU <name> item <depth>", "MENU <name> popup <depth>" (depth 1 for
    // the menu's top level) or "STRING <id>"; <name> is a resource's name or
    // "#<id>".
    std::string context;
    std::u16string text;
};

// Every non-empty text of compiled resources, in resource order; the
// compiler that made them tells where each string was written. False, with
// a message in *error, when a template ends before its texts do.
bool ReadResourceTexts(const std::vector<Resource>& resources, const Compiler& compiler,
                       std::vector<ResourceText>* out, std::string* error);

// One line a text: "<reference><TAB><context><TAB><text>", the text in
// UTF-8 with \\, \", \n, \t and \r escaped.
std::string FormatResourceTexts(const std::vector<ResourceText>& texts);

} // namespace rc
