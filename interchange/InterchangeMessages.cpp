#include "interchange/InterchangeMessages.h"

#include "shell/UserInterfaceServices.h"
#include "win/errors.h"
#include "win/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

struct InterchangeString
{
    int id;
    const char* text;
};

// PENDING: the shell's string table holds these texts; until it does, the
// interchange code falls back on its own English ones.
constexpr InterchangeString kInterchangeStrings[] = {
    {kStrFileOpenError, "File open error"},
    {kStrErrorNumber, "Error %ld"},
    {kStrErrorCreatingFile, "Error occurred while creating file:\n%s"},
    {kStrImportMidiFile, "Import MIDI File"},
    {kStrNodeMemory, "Not enought memory to continue importing NIFF file."},
    {kStrImportNiffCaption, "Velmora - Import NIFF"},
};

int gLastFileErrno = 0;

} // namespace

int LoadInterchangeString(int id, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    if (int n = LoadUiString(id, buffer, size); n > 0)
        return n;
    buffer[0] = '\0';
    for (const InterchangeString& s : kInterchangeStrings) {
        if (s.id == id) {
            std::snprintf(buffer, size, "%s", s.text);
            return static_cast<int>(std::strlen(buffer));
        }
    }
    return 0;
}

void NoteFileError(int error)
{
    gLastFileErrno = error;
    win::SetLastError(win::ErrorFromErrno(error));
}

// PENDING: the shell's message box shows the text with GetLastError's code and
// the system's text for it; until the shell has one, the code and the C
// library's text of the failed file call go through AppMessageBox.
void ShowSystemError(const char* text)
{
    char message[768];
    std::snprintf(message, sizeof message, "%s\n\nError %lu: %s", text ? text : "",
                  static_cast<unsigned long>(win::GetLastError()),
                  gLastFileErrno ? std::strerror(gLastFileErrno) : "");
    AppMessageBox(message, nullptr, win::MB_OK | win::MB_ICONSTOP);
}
