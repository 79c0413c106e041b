/*
 * Returns the product name and the version that VELMORA_VERSION holds.
 */
#include "shell/Version.h"

const char* ProductName() { return "Velmora"; }
const char* ProductVersion() { return VELMORA_VERSION; }
