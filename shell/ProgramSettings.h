#pragma once
// The program settings live with the model, which new documents take them from.
#include "model/ProgramSettings.h"
