#include "win/msgbox.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace win
{

namespace
{

std::mutex gHandlerMutex;
MessageBoxHandler gHandler = nullptr;
void* gHandlerContext = nullptr;

int ShowHere(HWND owner, const char* text, const char* caption, UINT type)
{
    MessageBoxHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        handler = gHandler;
        context = gHandlerContext;
    }
    MessageBoxRequest request;
    request.owner = owner;
    request.text = text ? text : "";
    request.caption = caption ? caption : "Error";
    request.type = type;
    if (handler)
        return handler(request, context);
    // Nobody to ask; the text at least reaches whoever runs the program.
    std::fprintf(stderr, "%s: %s\n", request.caption, request.text);
    return 0;
}

using HostEntry = int (*)(const char*, const char*, unsigned);

// The program's entry when it is not this copy's own.
HostEntry ProgramEntry()
{
    void* symbol = dlsym(RTLD_DEFAULT, "VelmoraHostMessageBox");
    const auto entry = reinterpret_cast<HostEntry>(symbol);
    return entry == &VelmoraHostMessageBox ? nullptr : entry;
}

} // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (const HostEntry entry = ProgramEntry())
        return entry(text, caption, type);
    return ShowHere(owner, text, caption, type);
}

void SetMessageBoxHandler(MessageBoxHandler handler, void* context)
{
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gHandler = handler;
    gHandlerContext = context;
}

} // namespace win

extern "C" __attribute__((visibility("default"))) int
VelmoraHostMessageBox(const char* text, const char* caption, unsigned type)
{
    return win::ShowHere(nullptr, text, caption, type);
}
