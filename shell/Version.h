#pragma once

// The program's name and version as shown to the user.
const char* ProductName();
const char* ProductVersion();
