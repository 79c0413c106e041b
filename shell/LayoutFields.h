#pragma once
// The layout numbers of the dialogs that set up pages: staves per system,
// systems per page, staff and system separation and measures per system,
// kept consistent with the height of a page. Each field's scroll bar has
// the id one below its edit.
#include "win/types.h"

// The page's height in layout units and the height of one staff.
constexpr int kPageHeightBudget = 94208;
constexpr int kStaffHeightUnits = 512;
constexpr int kMaxStavesPerSystem = 127;
constexpr int kMaxMeasuresPerSystem = 24;

struct LayoutFields
{
    // S, P, D, G, M: D and G in whole staff units (a setting / 128, D less 4).
    int staves = 1;
    int systems = 1;
    int staffSeparation = 1;
    int systemSeparation = 1;
    int measures = 1;
    // Edit ids of the open dialog; 0 where it has no such field.
    int stavesId = 0;
    int systemsId = 0;
    int staffSeparationId = 0;
    int systemSeparationId = 0;
    int measuresId = 0;
};

// The numbers of the dialog that is open.
extern LayoutFields gLayoutFields;

// How many systems of S staves with staff separation D fit on a page with
// system separation G (each taken as at least 1).
int SystemsThatFit(int g, int s, int d);
// Stores the five numbers and shows them in the fields that exist.
void SetLayoutFields(win::HWND dialog, int s, int p, int d, int g, int m);
// Steps the field of the scroll bar by +1, -1 or 0 (re-checks a typed
// value) and brings the others back into a page.
void SpinLayoutField(win::HWND dialog, int scrollBarId, int step);
