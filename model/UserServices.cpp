/*
 * Gives the model one way to reach the user whether or not a shell is running. User() returns the
 * registered services or a shared headless object whose methods are the defaults here. Some
 * defaults do real work, such as loading strings, showing message boxes and formatting numbers;
 * the rest do nothing or return a neutral answer. The working ones go through other virtual
 * methods, so an override of Message or StatusText also receives what they produce.
 */
#include "model/UserServices.h"

#include "win/messages.h"
#include "win/msgbox.h"
#include "win/resource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
UserServices* gServices = nullptr;
} // namespace

// The pointer is looked up on each call, so a reference kept across SetUserServices may still be
// to the former services.
UserServices& User()
{
    static UserServices headless;
    return gServices ? *gServices : headless;
}

// Only the pointer is exchanged and nothing is deleted; the caller can pass the returned value
// back later to restore it.
UserServices* SetUserServices(UserServices* services)
{
    UserServices* former = gServices;
    gServices = services;
    return former;
}

int UserServices::String(int id, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // Terminated before the id is checked, so a rejected id still leaves a readable buffer.
    buffer[0] = '\0';
    if (id < 0 || id > 0xFFFF)
        return 0;
    // LoadString takes an int; a size of 0x80000000 would turn negative without this limit.
    const int room = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    return win::LoadString(nullptr, static_cast<win::UINT>(id), buffer, room);
}

const char* UserServices::Translate(const char* text)
{
    return text;
}

int UserServices::Message(const char* text, const char* caption, win::UINT flags)
{
    return win::MessageBox(nullptr, text, caption ? caption : "Velmora", flags);
}

// SourceTag("Score", 12) gives "[Score.12] ". A source too long for the buffer is cut, losing the
// line number.
const char* SourceTag(const char* source, int line)
{
    static char tag[300];
    std::snprintf(tag, sizeof tag, "[%s.%d] ", source ? source : "", line);
    return tag;
}

void UserServices::InternalError(const char* text)
{
    Message(text, nullptr, win::MB_ICONHAND);
}

int UserServices::SystemError(const char* text, bool show)
{
    // Read first, since later library calls may change errno.
    const int code = errno;
    if (show)
    {
        const char* reason = code ? std::strerror(code) : nullptr;
        std::string message = text ? text : "";
        message += "\n(" + std::to_string(code) + ") ";
        // With code 0 there is no reason to look up, so the text "Save failed" is followed by "(0)
        // Error 0" on the next line.
        message += reason && *reason ? reason : "Error " + std::to_string(code);
        Message(message.c_str(), "Velmora", win::MB_ICONINFORMATION);
    }
    return code;
}

void UserServices::StatusText(int, const char*) {}

void UserServices::BlankStatus(int) {}

// "Bar" and 12 give " Bar 12". Other parts are ignored, and text beyond kStatusTextMax is cut.
void UserServices::StatusNumber(int part, const char* text, int number)
{
    if (part < 0 || part > 2)
        return;
    char formatted[kStatusTextMax + 1];
    std::snprintf(formatted, sizeof formatted, " %s %d", text ? text : " ", number);
    StatusText(part, formatted);
}

void UserServices::StatusMessage(const char*) {}

void UserServices::ClearStatus()
{
    StatusText(1, "");
    StatusText(2, "");
}

void UserServices::RestoreStatus()
{
    StatusText(0, " ");
    StatusText(1, " ");
}

const char* UserServices::StatusPrompt()
{
    return "";
}

void UserServices::ForgetStatusPrompt() {}
void UserServices::Hint(const char*) {}
void UserServices::CloseHint() {}

win::HWND UserServices::Frame()
{
    return nullptr;
}

win::HWND UserServices::MdiClient()
{
    return nullptr;
}

win::HWND UserServices::StatusBarWindow()
{
    return nullptr;
}

win::HWND UserServices::ReadoutText()
{
    return nullptr;
}

ScoreView* UserServices::ActiveView()
{
    return nullptr;
}

int UserServices::ToolbarSide()
{
    return 0;
}

bool UserServices::AskOpenFileName(win::HWND, win::OPENFILENAMEA*)
{
    return false;
}

bool UserServices::AskSaveFileName(win::HWND, win::OPENFILENAMEA*)
{
    return false;
}

void UserServices::CloseProgress() {}
// Zero means not cancelled, so a long operation runs on without a dialog.
int UserServices::ProgressStep(ScoreView*, int)
{
    return 0;
}

void UserServices::AddRecentFile(const char*) {}

std::uint16_t UserServices::InputLanguage()
{
    // US English.
    return 0x0409;
}

// The choice is left untouched, so callers must test the result before reading it.
int UserServices::TextToolbarFont(FontChoice*)
{
    return 0;
}

void UserServices::ShowTextToolbarFont(const FontChoice*) {}
void UserServices::EnableSave(bool) {}
void UserServices::EnableUndo(bool, bool) {}
void UserServices::HintBeep(const char*) {}

void UserServices::FontCharsetLabel(win::HWND, int, int, const char*) {}

bool UserServices::SnapToGuidelines()
{
    return false;
}
