#pragma once
// Texts and message boxes of the interchange readers and writers.
#include <cstddef>

// String-table ids the interchange code shows.
constexpr int kStrFileOpenError = 1069;
constexpr int kStrErrorNumber = 1323;
constexpr int kStrErrorCreatingFile = 1324;
constexpr int kStrImportMidiFile = 1496;
constexpr int kStrExportMidiFile = 20640;
constexpr int kStrNoMusicXmlExport = 20641;
constexpr int kStrNoNiffExport = 20642;
constexpr int kStrNoNiffImport = 20643;
constexpr int kStrNiffLeftOut = 20647;
constexpr int kStrNiffCutShort = 20648;
constexpr int kStrNiffRepeatedPages = 20657;
constexpr int kStrMeasures = 1049;
constexpr int kStrPages = 1099;
constexpr int kStrNodeMemory = 1544;
constexpr int kStrImportNiffCaption = 1580;
// A NIFF import's messages when it reads a MusicXML file's conversion.
constexpr int kStrMusicXmlLeftOut = 20649;
constexpr int kStrMusicXmlNoPages = 20650;
constexpr int kStrMusicXmlNodeMemory = 20651;
constexpr char kMusicXmlImportCaption[] = "Import XML";

// The string-table text of an id, as LoadUiString gives it; returns the length.
int LoadInterchangeString(int id, char* buffer, std::size_t size);

// A message box with the text, the code of the last failed system call and
// the system's text for it.
void ShowSystemError(const char* text);

// Notes the C library error of a failed file call as the last error.
void NoteFileError(int error);
