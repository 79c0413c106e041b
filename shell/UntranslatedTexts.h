#pragma once
// The texts the dictionary had no translation for, written while the
// program runs to the file that VELMORA_UNTRANSLATED names: one line
// "<language><TAB><text>" for each language and text (the text in UTF-8,
// with \n, \t, \r, \" and \\ escaped, as the dictionary check lists them).
// A text already in the file is not written again.

// Notes a text of the current language that was looked up and not found.
void NoteUntranslated(const char* english);

// Forgets what was noted and reads the variable again on the next note.
void ResetUntranslatedTexts();
