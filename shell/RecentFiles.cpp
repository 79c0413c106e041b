#include "shell/RecentFiles.h"

#include <strings.h>

namespace
{
constexpr std::size_t kPickListEntries = 4;
std::vector<std::string> gRecent;
} // namespace

void AddToRecentFiles(const char* path)
{
    if (!path || !*path)
        return;
    if (!gRecent.empty() && strcasecmp(gRecent.front().c_str(), path) == 0)
        return;
    std::vector<std::string> list{path};
    for (const std::string& entry : gRecent)
        if (strcasecmp(entry.c_str(), path) != 0 && list.size() < kPickListEntries)
            list.push_back(entry);
    gRecent = std::move(list);
}

const std::vector<std::string>& RecentFiles()
{
    return gRecent;
}

void ClearRecentFiles()
{
    gRecent.clear();
}
