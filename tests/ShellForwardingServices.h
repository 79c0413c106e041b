#pragma once
// Test services that keep message boxes, the status bar, the hint window and
// the frame's windows the shell's, as in the program: a test overrides only
// what it answers itself.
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
    int SystemError(const char* text, bool show) override { return shell->SystemError(text, show); }
    void BlankStatus(int part) override { shell->BlankStatus(part); }
    void StatusNumber(int part, const char* text, int number) override
    {
        shell->StatusNumber(part, text, number);
    }
    void StatusMessage(const char* text) override { shell->StatusMessage(text); }
    void ClearStatus() override { shell->ClearStatus(); }
    void RestoreStatus() override { shell->RestoreStatus(); }
    const char* StatusPrompt() override { return shell->StatusPrompt(); }
    void ForgetStatusPrompt() override { shell->ForgetStatusPrompt(); }
    void Hint(const char* text) override { shell->Hint(text); }
    void CloseHint() override { shell->CloseHint(); }
    win::HWND Frame() override { return shell->Frame(); }
    win::HWND MdiClient() override { return shell->MdiClient(); }
    win::HWND StatusBarWindow() override { return shell->StatusBarWindow(); }
    win::HWND ReadoutText() override { return shell->ReadoutText(); }
    ScoreView* ActiveView() override { return shell->ActiveView(); }
    int ToolbarSide() override { return shell->ToolbarSide(); }
};
