// Compiles the program's resource scripts into one C++ source.
//   velmora_rcc [--search DIR]... --output FILE [--texts FILE] script.rc...
// --texts also writes the texts of the compiled resources, one a line
// (see ResourceTexts.h), for the dictionary's key set. Outputs are
// rewritten only when they change, so an unchanged script costs no
// recompilation.
#include "ResourceCompiler.h"
#include "ResourceTexts.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
bool WriteIfChanged(const std::string& path, const std::string& content)
{
    std::ifstream old(path, std::ios::binary);
    if (old)
    {
        std::ostringstream s;
        s << old.rdbuf();
        if (s.str() == content)
            return true;
    }
    old.close();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    rc::Compiler compiler;
    std::string output;
    std::string textsOutput;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc)
            compiler.AddSearchDir(argv[++i]);
        else if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--texts") == 0 && i + 1 < argc)
            textsOutput = argv[++i];
        else
            scripts.push_back(argv[i]);
    }
    if (output.empty())
    {
        std::fprintf(stderr, "usage: velmora_rcc [--search DIR]... --output FILE [--texts FILE] script.rc...\n");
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
    const std::vector<rc::Resource> resources = compiler.Resources();
    if (!textsOutput.empty())
    {
        std::vector<rc::ResourceText> texts;
        std::string error;
        if (!rc::ReadResourceTexts(resources, compiler, &texts, &error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (!WriteIfChanged(textsOutput, rc::FormatResourceTexts(texts)))
            return 1;
    }
    return WriteIfChanged(output, rc::GenerateSource(resources)) ? 0 : 1;
}
