#pragma once
// The program's command line for page pictures:
//   Velmorax SCORE --page N --png FILE [--zoom Z]
#include <cstdio>
#include <string>

struct PageImageRequest
{
    std::string scorePath; // empty when no score was named
    bool wanted = false;   // --page and --png were given
    int page = 0;
    int zoom = 0;
    std::string pngPath;
};

// Reads the arguments after the program name; false with a reason in
// error for an unknown option, a missing or malformed value, a picture
// option without its partner or without a score.
bool ParsePageImageOptions(int argc, const char* const* argv, PageImageRequest* request,
                           std::string* error);
// Opens the score and writes the page picture; 0 on success, else 1 after
// a line on the error stream.
int RunPageImageCommand(const PageImageRequest& request, std::FILE* errors);
// The usage line printed after a bad command line.
const char* PageImageUsage();
