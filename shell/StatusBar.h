#pragma once
// The frame's status bar of three parts (part 0 messages and the prompt,
// parts 1 and 2 details of the selection) and the hint window.
#include "model/UserServices.h"
#include "win/types.h"

#include <cstdint>

// The bar's window; whether it is shown is the option gStatusBar.
extern win::HWND gStatusBarWindow;
extern char gStatusPrompt[kStatusTextMax + 1];
extern win::HWND gHintWindow;
extern win::HBRUSH gHintBrush;

win::HWND CreateStatusBar(win::HWND frame);
// The bar's height when shown, else 0 (and the bar hidden).
int ShowStatusBar();
void LayoutStatusBar(win::HWND frame);
// Shows " %s %d" of text and number.
void SetStatusTextNumber(int part, const char* text, int number);
// Part 0; an empty text shows the remembered prompt.
void SetStatusMessage(const char* text);
void SetStatusPrompt(const char* text);
void SetStatusPromptBeep(const char* text);
// Part index + 1 shows a single blank.
void BlankStatusPart(int index);
void ClearStatusParts();
void RestoreStatusBar();
// What SetStatusText shows: the bar's part, when there is a bar.
void ShowStatusPart(int part, const char* text);

// The hint window: dialog 691 for a text starting with a form feed (a
// title up to the next form feed, then lines), else dialog 536.
void ShowHint(const char* text);
void ShowHintNote(const char* text);
void CloseHintWindow();
