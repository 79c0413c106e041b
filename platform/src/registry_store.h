#pragma once
// The in-memory tree of one hive and its text form.
#include "win/types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win::detail {

struct RegValue
{
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Keys and values keep the spelling they were created with and the order
// they were added in; names compare without regard to ASCII case.
struct RegNode
{
    std::string name;
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<RegNode>> children;

    RegNode* FindChild(std::string_view childName) const;
    RegNode* AddChild(std::string_view childName);
    RegValue* FindValue(std::string_view valueName);
    std::size_t ChildIndex(const RegNode* child) const;
};

// The text of a hive: "REGEDIT4", then each key that has values or no
// subkeys, parents before children, as "[<hive>\path]" and its values.
std::string SerializeHive(const RegNode& root, std::string_view hiveName);

// Reads what parses; `damaged` tells whether anything was skipped. Only
// complete lines count, so a file cut short loses at most its last line.
std::unique_ptr<RegNode> ParseHive(std::string_view text, std::string_view hiveName,
                                   bool* damaged);

} // namespace win::detail
