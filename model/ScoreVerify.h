#pragma once
// Reading a written score file back without building anything, with the
// document's own counts rather than the file's.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ScoreVerifyError
{
// The lead-in or the header could not be read.
constexpr int Header = 1;
// The version is not the one the writer writes.
constexpr int Version = 2;
// The header's staff or measure count differs from the document's.
constexpr int StaffCount = 3;
constexpr int MeasureCount = 4;
} // namespace ScoreVerifyError

// Walks the front of the file (lead-in, header, face table, the view
// system with staffCount distances and flags, staffCount staff records and
// labels, "STIK" with measureCount + 1 columns); 0, or the number of the
// step that failed.
int VerifyScoreFront(const std::uint8_t* data, std::size_t size, int staffCount,
                     int measureCount);
// The front, then "MUSE" with staffCount * measureCount staff measures.
int VerifyScoreThroughMeasures(const std::uint8_t* data, std::size_t size, int staffCount,
                               int measureCount);
// The whole file: the front with the staff labels, "MUSE", "PAGE" and the
// sections after it. The document's counts are given, not the file's.
int VerifyScoreFile(const std::uint8_t* data, std::size_t size, int staffCount, int measureCount);
// The same for a file on disk; 4804 when it cannot be read.
int VerifyScoreFilePath(const std::string& path, int staffCount, int measureCount);
int VerifyScoreFileThroughMeasures(const std::string& path, int staffCount, int measureCount);
// The same for a file on disk; 4804 when it cannot be read.
int VerifyScoreFileFront(const std::string& path, int staffCount, int measureCount);
