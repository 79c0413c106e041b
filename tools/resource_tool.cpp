// Lists the program's compiled resources, one line per resource:
//   DIALOG 822 "Insert Pages"   MENU CHILDMENU   STRING 1626 "Unable to locate font %s."
//   ACCEL Zentacc Ctrl+N 57600  CURSOR 383       ICON 403   BITMAP 90
//   resource_tool --list
#include "resources/ResourceText.h"

#include "win/resource.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

std::string NameText(win::LPCSTR name)
{
    if (win::IS_INTRESOURCE(name))
        return std::to_string(reinterpret_cast<win::ULONG_PTR>(name));
    return name;
}

win::BOOL PrintOne(win::HMODULE module, win::LPCSTR type, win::LPSTR name, win::LONG_PTR)
{
    const win::WORD typeId = static_cast<win::WORD>(reinterpret_cast<win::ULONG_PTR>(type));
    win::HRSRC r = win::FindResource(module, name, type);
    const auto* data = static_cast<const win::BYTE*>(win::LockResource(win::LoadResource(module, r)));
    const win::DWORD size = win::SizeofResource(module, r);
    const std::string label = NameText(name);
    switch (typeId)
    {
    case 5:
        std::printf("DIALOG %s \"%s\"\n", label.c_str(),
                    ResourceText::EscapedText(ResourceText::DialogCaption(data, size)).c_str());
        break;
    case 4:
        std::printf("MENU %s\n", label.c_str());
        break;
    case 6:
        for (const ResourceText::StringItem& s : ResourceText::StringBlockItems(data, size,
                                                                     static_cast<int>(reinterpret_cast<win::ULONG_PTR>(name))))
            std::printf("STRING %d \"%s\"\n", s.id, ResourceText::EscapedText(s.text).c_str());
        break;
    case 9:
        for (const ResourceText::AccelItem& a : ResourceText::AcceleratorItems(data, size))
            std::printf("ACCEL %s %s %u\n", label.c_str(), ResourceText::KeyName(a.flags, a.key).c_str(),
                        a.command);
        break;
    case 1:
        std::printf("CURSOR %s\n", label.c_str());
        break;
    case 3:
        std::printf("ICON %s\n", label.c_str());
        break;
    case 2:
        std::printf("BITMAP %s\n", label.c_str());
        break;
    default:
        break;
    }
    return win::TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
    {
        const win::HMODULE program = win::GetModuleHandle(nullptr);
        for (win::WORD type : {5, 4, 9, 6, 1, 3, 2})
            win::EnumResourceNames(program, win::MAKEINTRESOURCE(type), PrintOne, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: resource_tool --list\n");
    return 2;
}
