#pragma once
// The shell's side of the model's user services: message boxes, texts,
// status bar, file dialogs, recent files and the text tool bar.

// Registers the shell's services with the model (idempotent).
void RegisterShellServices();
