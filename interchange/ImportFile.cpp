#include "interchange/ImportFile.h"

#include "shell/UserInterfaceServices.h"
#include "win/messages.h"

#include <cstdio>

std::uint8_t gImportInProgress = 0;

ScoreView* ImportFileByExtension(const char* path)
{
    char text[600];
    std::snprintf(text, sizeof text, "%s\nImporting this kind of file is not available yet.",
                  path ? path : "");
    AppMessageBox(text, "Velmora", win::MB_OK | win::MB_ICONINFORMATION);
    return nullptr;
}

ScoreView* ImportFile()
{
    return nullptr;
}
