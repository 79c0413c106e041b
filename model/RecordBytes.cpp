/*
 * Holds the values that the record readers and writers share while a score file passes through
 * them.
 */
#include "model/RecordBytes.h"

std::uint16_t gReadingFileVersion = kCurrentFileVersion;
ScoreObject* gReadingAttachedOwner = nullptr;
ScoreDocument* gRecordDocument = nullptr;
std::uint8_t gScoreFileVersion = kCurrentFileVersion;
std::uint8_t gScoreFileLeadIn = 2;
std::uint8_t gVersion15Variant = 0;
