/*
 * Defines the installer's shared values, empty or zero at the start, and a setter that stores a
 * path whole or not at all.
 */
#include "setup/SetupState.h"

#include <cstring>

char gInstallFolder[kSetupPathSize];
char gPreviousVersionFolder[kSetupPathSize];
unsigned char gInstallKind;
char gCurrentVersionFolder[kSetupPathSize];
char gCurrentVersionEntry[kSetupPathSize];
std::string gProgramPath;

bool SetSetupFolder(char (&value)[kSetupPathSize], const char* folder)
{
    value[0] = '\0';
    if (!folder)
        return true;
    const std::size_t length = std::strlen(folder);
    // Cutting a path would name another folder.
    if (length >= kSetupPathSize)
        return false;
    // The extra byte is the terminator; 259 characters fill the buffer.
    std::memcpy(value, folder, length + 1);
    return true;
}
