// Compiles the program's resource scripts into one C++ source.
//   velmora_rcc [--search DIR]... --output FILE script.rc...
// The output is rewritten only when it changes, so an unchanged script
// costs no recompilation.
#include "ResourceCompiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    rc::Compiler compiler;
    std::string output;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc)
            compiler.AddSearchDir(argv[++i]);
        else if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc)
            output = argv[++i];
        else
            scripts.push_back(argv[i]);
    }
    if (output.empty())
    {
        std::fprintf(stderr, "usage: velmora_rcc [--search DIR]... --output FILE script.rc...\n");
        return 2;
    }
    for (const std::string& script : scripts)
    {
        if (!compiler.CompileFile(script))
        {
            std::fprintf(stderr, "%s: error\n", compiler.Error().c_str());
            return 1;
        }
    }
    const std::string source = rc::GenerateSource(compiler.Resources());
    std::ifstream old(output, std::ios::binary);
    if (old)
    {
        std::ostringstream s;
        s << old.rdbuf();
        if (s.str() == source)
            return 0;
    }
    old.close();
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot write\n", output.c_str());
        return 1;
    }
    return 0;
}
