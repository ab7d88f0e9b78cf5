// Private to the layer: the one seam through which tests observe it. DispatchMessageA hands each
// message to an observer, where one is set, just before the window procedure gets it. No
// shipped program sets one: only the test build of the Linux program links one in
// (tests/e2e/input_observer.cpp, with HELVANE_TEST_HOOKS), and the package check requires that
// no packaged program carries it.
#pragma once

#include "platform.h"

using DispatchObserver = void (*)(const MSG& msg);

// Sets the observer of every message DispatchMessageA hands a live window's procedure; null for
// none, the default.
void SetDispatchObserver(DispatchObserver observer);
