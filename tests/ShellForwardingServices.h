#pragma once
// Test services that keep message boxes and the status bar the shell's, as
// in the program: a test overrides only what it answers itself.
#include "model/UserServices.h"

class ShellForwardingServices : public UserServices
{
  public:
    // The services installed before these (the shell's).
    UserServices* shell = nullptr;
    int Message(const char* text, const char* caption, win::UINT flags) override
    {
        return shell->Message(text, caption, flags);
    }
    void InternalError(const char* text) override { shell->InternalError(text); }
    void StatusText(int part, const char* text) override { shell->StatusText(part, text); }
    void BlankStatus(int part) override { shell->BlankStatus(part); }
};
