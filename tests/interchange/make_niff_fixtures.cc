// Writes the NIFF import fixtures into a folder (tests/fixtures/niff):
//   make_niff_fixtures FOLDER
#include "NiffFixtures.h"

#include <cstdio>
#include <string>

// A fixture that cannot be written is reported and the rest are still tried, so one run names each
// failure. The status is 2 for wrong arguments and 1 for failed writes.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_niff_fixtures FOLDER\n");
        return 2;
    }
    int failures = 0;
    for (const niff_fixtures::Fixture& f : niff_fixtures::AllFixtures())
    {
        const std::string path = std::string(argv[1]) + "/" + f.name;
        if (!f.write(path))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
