// The three-way comparison as the command line runs it: the placement itself
// is the engine's (engine/compare/dbcThreeWay.h).
#pragma once

#include "engine/compare/dbcThreeWay.h"
