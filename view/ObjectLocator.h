#pragma once
// The locator lives with the model, whose objects and grips carry it.
#include "model/ObjectLocator.h"
