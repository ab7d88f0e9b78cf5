// Why the program could not start: the one list of its startup failures, each with the exact
// text of its "Error" box. The platform may add why (on Linux, which display it tried).
#pragma once

#include <cstddef>
#include <iterator>

#define HELVANE_STARTUP_FAILURES(X)                                                                  \
    X(None, "")                                                                                      \
    X(NoWindow, "Could not create the window.")                                                      \
    X(NoDeviceContext, "Could not get the window's device context.")                                 \
    X(NoPixelFormat, "Could not set an OpenGL pixel format for the window.")                         \
    X(NoRenderContext, "Could not create the OpenGL rendering context.")                             \
    X(ContextNotCurrent, "Could not make the OpenGL rendering context current.")

enum class StartupFailure {
#define HELVANE_STARTUP_FAILURE_ID(failure, text) failure,
    HELVANE_STARTUP_FAILURES(HELVANE_STARTUP_FAILURE_ID)
#undef HELVANE_STARTUP_FAILURE_ID
};

// Every failure's text, indexed by the enum's value, None first.
inline constexpr const char* kStartupFailureTexts[] = {
#define HELVANE_STARTUP_FAILURE_TEXT(failure, text) text,
    HELVANE_STARTUP_FAILURES(HELVANE_STARTUP_FAILURE_TEXT)
#undef HELVANE_STARTUP_FAILURE_TEXT
};

// The box's text; empty for None and for a value outside the list.
constexpr const char* StartupFailureText(StartupFailure failure) {
    const auto index = static_cast<std::size_t>(failure);
    return index < std::size(kStartupFailureTexts) ? kStartupFailureTexts[index] : "";
}
