/*
 * Works out the new barline when the user picks a kind. A barline is a byte with one value in the
 * low four bits (lo) and one in the high four (hi), plus a separate count. A table holds two rows
 * for each command, one for a barline that opens a system and one for any other spot. Each row
 * gives a rule for lo, hi and count, and NewBarlineSetting applies them to the old values in that
 * order.
 */
#include "model/BarlineKinds.h"

namespace
{

// What a rule looks at in the old barline.
enum class When : std::uint8_t
{
    Always,
    Inner,
    FirstMeasure,
    LoOrHiSeven,
    LoOrHiSevenOrFirstMeasure,
    LoSixOrSeven,
    LoSixOrSevenOrHiSeven,
    LoSixOrSevenOrHiSevenOrInner,
    HiFiveOrSevenOrLoSevenOrInner,
    CountNonZero,
    NewLoSix,
};

// A field's new value: then when the condition holds, otherwise.
constexpr int kKeep = -1;
// The keep marker is -1, which no stored value can equal, since lo and hi are 0 to 15 and the
// count is an unsigned byte.
struct Rule
{
    When when;
    int then;
    int otherwise;
};

struct KindRow
{
    std::uint32_t command;
    bool opening;
    Rule lo;
    Rule hi;
    Rule count;
};

constexpr Rule Set(int v)
{
    return {When::Always, v, v};
}
constexpr Rule Keep()
{
    return {When::Always, kKeep, kKeep};
}

using namespace BarlineCommand;

// New barline byte for each kind command, for a barline inside or closing a
// system, and for the barline that opens one.
constexpr KindRow kBarlineKindTable[] = {
    {Single, false, Set(0), {When::Inner, 0, kKeep}, Set(0)},
    {Single, true, {When::LoOrHiSeven, 6, kKeep}, Set(0), {When::NewLoSix, kKeep, 0}},
    {Double, false, Set(1), {When::Inner, 0, kKeep}, Set(0)},
    {Double, true, {When::FirstMeasure, 0, 1}, Keep(), Set(0)},
    {Thick, false, Set(4), {When::Inner, 0, kKeep}, Set(0)},
    {Thick, true, {When::FirstMeasure, 0, 4}, Keep(), Set(0)},
    {Dotted, false, Set(8), {When::Inner, 0, kKeep}, Set(0)},
    {Dotted, true, {When::FirstMeasure, 0, 8}, Keep(), Set(0)},
    {EndSection, false, Set(3), {When::HiFiveOrSevenOrLoSevenOrInner, 0, kKeep}, Set(0)},
    {EndSection, true, Set(3), Keep(), Set(0)},
    {BeginSection, false, {When::LoSixOrSevenOrHiSeven, 6, kKeep}, Set(2), Keep()},
    {BeginSection, true, Keep(), Set(2), {When::LoSixOrSeven, kKeep, 0}},
    {StartRepeat, false, {When::LoSixOrSevenOrHiSevenOrInner, 0, kKeep}, Set(5),
     {When::LoSixOrSevenOrHiSevenOrInner, 0, kKeep}},
    {StartRepeat, true, {When::LoOrHiSevenOrFirstMeasure, 0, kKeep}, Set(5),
     {When::LoOrHiSevenOrFirstMeasure, 0, kKeep}},
    {EndRepeat, false, Set(6), {When::HiFiveOrSevenOrLoSevenOrInner, 0, kKeep},
     {When::CountNonZero, kKeep, 1}},
    {EndRepeat, true, Set(6), {When::LoOrHiSeven, 0, kKeep}, {When::LoSixOrSeven, kKeep, 1}},
    {BothRepeats, false, Set(7), Set(7), {When::LoSixOrSeven, kKeep, 1}},
    {BothRepeats, true, Set(7), Set(7), {When::LoSixOrSeven, kKeep, 1}},
    {Trim, false, {When::CountNonZero, 6, 3}, Set(0), Keep()},
    {Trim, true, {When::CountNonZero, 6, 3}, Set(0), Keep()},
};

// The old barline taken apart for the conditions. All of it describes the state before the change
// except newLo, which is filled in once the lo rule has run.
struct Old
{
    int lo;
    int hi;
    int count;
    bool inner;
    int m;
    int newLo;
};

bool Holds(When when, const Old& o)
{
    const bool loSeven = o.lo == 7, hiSeven = o.hi == 7;
    const bool loSixOrSeven = o.lo == 6 || loSeven;
    switch (when)
    {
    case When::Always:
        return true;
    case When::Inner:
        return o.inner;
    case When::FirstMeasure:
        // Values 0 and 1 both count as the first measure.
        return o.m < 2;
    case When::LoOrHiSeven:
        return loSeven || hiSeven;
    case When::LoOrHiSevenOrFirstMeasure:
        return loSeven || hiSeven || o.m < 2;
    case When::LoSixOrSeven:
        return loSixOrSeven;
    case When::LoSixOrSevenOrHiSeven:
        return loSixOrSeven || hiSeven;
    case When::LoSixOrSevenOrHiSevenOrInner:
        return loSixOrSeven || hiSeven || o.inner;
    case When::HiFiveOrSevenOrLoSevenOrInner:
        return o.hi == 5 || hiSeven || loSeven || o.inner;
    case When::CountNonZero:
        return o.count != 0;
    // The one condition on a new value. Single on an opening barline 0x77 with count 3 turns lo
    // into 6, so the count stays 3 and the byte becomes 0x06. On 0x50 lo stays 0, so the count is
    // cleared.
    case When::NewLoSix:
        return o.newLo == 6;
    }
    return false;
}

// The field's own old value comes in separately, because the rule does not know whether it serves
// lo, hi or count.
int Apply(const Rule& rule, const Old& o, int old)
{
    const int v = Holds(rule.when, o) ? rule.then : rule.otherwise;
    return v == kKeep ? old : v;
}

} // namespace

// Searches the same table that NewBarlineSetting uses, so a command added there is recognized here
// too. It needs both an opening and a non-opening row, or one of the two spots would stay
// unchanged.
bool IsBarlineKindCommand(std::uint32_t command)
{
    for (const KindRow& row : kBarlineKindTable)
        if (row.command == command)
            return true;
    return false;
}

// EndRepeat on a non-opening barline 0x50 with count 0 sets lo to 6, clears hi because it was 5,
// and raises the count to 1, giving 0x06 and 1. An old count of 3 would have stayed 3.
BarlineSetting NewBarlineSetting(std::uint32_t command, std::uint8_t old, std::uint8_t count,
                                 BarlineSpot spot, int m)
{
    const bool opening = spot == BarlineSpot::Opening;
    Old o{old & 0x0F, old >> 4, count, spot == BarlineSpot::Inner, m, 0};
    for (const KindRow& row : kBarlineKindTable)
    {
        if (row.command != command || row.opening != opening)
            continue;
        const int lo = Apply(row.lo, o, o.lo);
        const int hi = Apply(row.hi, o, o.hi);
        // Must stand between the lo and count rules: the count rule may test newLo, which is 0
        // until then.
        o.newLo = lo;
        const int c = Apply(row.count, o, o.count);
        return {static_cast<std::uint8_t>(((hi & 0x0F) << 4) | (lo & 0x0F)),
                static_cast<std::uint8_t>(c)};
    }
    // A command without a row leaves the barline and its count as they were.
    return {old, count};
}
