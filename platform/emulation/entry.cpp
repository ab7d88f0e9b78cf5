// Implemented: the process entry. main() hands the program's arguments to WinMain as one
// command line (without the program name, as Windows passes it) and the show command
// SW_SHOW, shuts the layer down when WinMain returns, and returns WinMain's result. The
// backend's video starts on first need inside the layer.
#include "platform.h"
#include "shutdown.h"

#include <string>

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOW);
    // Here, not at exit: by then other libraries' exit handlers may have run.
    ShutdownLayer();
    return exitCode;
}
