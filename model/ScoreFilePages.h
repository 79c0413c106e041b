#pragma once
// The "PAGE" section of the score file: the page count, the two master
// pages and pages 1 .. p, each with its systems and its objects.
#include <cstddef>

class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;

constexpr std::size_t kPageRecordSize = 16;

namespace ScorePageError
{
constexpr int WriteTag = 4441;
constexpr int WriteCount = 4454;
constexpr int WriteRecord = 4486;
constexpr int WriteSystem = 4502;
constexpr int WriteSystemDistances = 4506;
constexpr int WriteSystemFlags = 4509;
constexpr int WriteObjectCount = 4522;
constexpr int WriteObjects = 4527;

constexpr int ReadTag = 2684;
constexpr int WrongTag = 2686;
constexpr int ReadCount = 2692;
constexpr int PageMemory = 2727;
constexpr int ReadRecord = 2742;
constexpr int SystemMemory = 2815;
constexpr int ReadSystem = 2821;
constexpr int ReadSystemDistance = 2833;
constexpr int ReadSystemFlags = 2835;
constexpr int RaiseMeasureCount = 2868;
constexpr int ReadObjectCount = 2876;
constexpr int ReadObjects = 2883;

constexpr int VerifyReadTag = 3776;
constexpr int VerifyWrongTag = 3778;
constexpr int VerifyCount = 3783;
constexpr int VerifyRecord = 3794;
constexpr int VerifySystem = 3799;
constexpr int VerifySystemDistances = 3800;
constexpr int VerifySystemFlags = 3801;
constexpr int VerifyObjectCount = 3806;
constexpr int VerifyObjects = 3810;

// Numbers of our own: a page claiming more systems than a page holds.
constexpr int TooManySystems = 5330;
constexpr int VerifyTooManySystems = 5331;
} // namespace ScorePageError

// The tag, the page count (which the document's settings take) and every
// page entry; 0 or the failing step's number.
int WritePageSection(ScoreFileWriter* out, ScoreDocument* document);
// Replaces the document's pages (when the file has any) by the file's,
// with their systems and objects; measure runs are made contiguous and the
// measure count is raised to the last page's end. A page record starting
// "FONT" ends the list early: *endedEarly is then set and nothing after
// it is to be read.
int ReadPageSection(ScoreFileReader* in, ScoreDocument* document, int version, bool* endedEarly);
// As above; a list that ends early consumes the rest of the file.
int ReadPageSection(ScoreFileReader* in, ScoreDocument* document, int version);
// Walks the section of a file written by this program, letting each
// object class read its record and dropping it.
int VerifyPageSection(ScoreFileReader* in, int staffCount, int measureCount);
