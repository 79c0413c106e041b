#include "notes/RestObject.h"

#include "model/ScoreStream.h"
#include "model/StaffMeasureRecords.h"

int RestObject::Read(ScoreView*, ScoreStream* in)
{
    std::uint8_t record[kRestRecordSize];
    if (!in || in->ReadBytes(record, sizeof record) != sizeof record)
        return 0;
    UnpackRestRecord(record, this);
    return 1;
}

int RestObject::Write(ScoreStream* out)
{
    std::uint8_t record[kRestRecordSize];
    PackRestRecord(*this, record);
    return out && out->WriteBytes(record, sizeof record) == sizeof record ? 1 : 0;
}
