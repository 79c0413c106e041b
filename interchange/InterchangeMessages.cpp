/*
 * Remembers the C library error of the last noted file failure and puts it back into errno just
 * before the message box, so that calls made in between cannot change the reason shown.
 */
#include "interchange/InterchangeMessages.h"

#include "model/UserServices.h"
#include "win/errors.h"
#include "win/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

int gLastFileErrno = 0;

} // namespace

int LoadInterchangeString(int id, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    return User().String(id, buffer, size);
}

void NoteFileError(int error)
{
    gLastFileErrno = error;
    win::SetLastError(win::ErrorFromErrno(error));
}

void ShowSystemError(const char* text)
{
    // The shell's message reads the reason from errno.
    errno = gLastFileErrno;
    User().SystemError(text, true);
}
