// On Windows the real headers behind platform.h already declare these names.
#pragma once

#include "platform.h"
