#pragma once
// The program's command line:
//   Velmorax [SCORE] [--page N --png FILE [--zoom Z]]
//   Velmorax --help | -h | --version
#include <cstdio>
#include <string>

struct PageImageRequest
{
    std::string scorePath; // empty when no score was named
    bool wanted = false;   // --page and --png were given
    int page = 0;
    int zoom = 0;
    std::string pngPath;
    // --help (or -h) and --version: the arguments after them are not read.
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name; false with a reason in
// error for an unknown option, a missing or malformed value, a picture
// option without its partner or without a score. Every argument that
// starts with "-" is an option, up to a "--" after which all are names.
bool ParsePageImageOptions(int argc, const char* const* argv, PageImageRequest* request,
                           std::string* error);
// Opens the score and writes the page picture; 0 on success, else 1 after
// a line on the error stream.
int RunPageImageCommand(const PageImageRequest& request, std::FILE* errors);
// The usage line printed after a bad command line.
const char* PageImageUsage();
// What --help prints: the usage line and a line for each option.
const char* PageImageHelp();
