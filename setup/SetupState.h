#pragma once
// Values the setup helper keeps for the installer's process, and the names
// it works with.
#include <cstddef>
#include <string>

// Paths of at most 259 characters and their terminator.
constexpr std::size_t kSetupPathSize = 260;
constexpr unsigned char kInstallKindThisProgram = 1;

constexpr char kProductName[] = "Velmora";
// The program file in an installation folder.
constexpr char kProgramFileName[] = "Velmorax";
constexpr char kCurrentEntryName[] = "Velmora 3_is1";
constexpr char kOlderEntryName[] = "Velmora 3";

extern char gInstallFolder[kSetupPathSize];
extern char gPreviousVersionFolder[kSetupPathSize];
// 1 when the installation is for this program, 0 when not set.
extern unsigned char gInstallKind;
extern char gCurrentVersionFolder[kSetupPathSize];
extern char gCurrentVersionEntry[kSetupPathSize];
// The program file that the running-program check looks for.
extern std::string gProgramPath;

// Copies a folder that fits into one of the path values; a longer one is
// refused and leaves the value empty. Null gives an empty value.
bool SetSetupFolder(char (&value)[kSetupPathSize], const char* folder);
