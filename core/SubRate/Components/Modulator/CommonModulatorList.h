#pragma once

#include "SubRate/Components/Modulator/DynamicModulatorList.h"
