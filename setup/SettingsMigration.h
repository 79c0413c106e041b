#pragma once
// Carries the previous version's settings over to this version's key.

// Copies the values of one section; 0 when the previous version has none or
// nothing could be written.
int CopyPreviousSettingsSection(const char* section);
// The sections "Fonts", "Metrics", "PickList" and "ToolbarSettings".
int CopyPreviousSettings();
