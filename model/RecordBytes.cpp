#include "model/RecordBytes.h"

std::uint16_t gReadingFileVersion = kCurrentFileVersion;
ScoreDocument* gRecordDocument = nullptr;
