// Implemented: the process entry. main() hands the program's arguments to WinMain as one
// command line (without the program name, as Windows passes it) and the show command
// SW_SHOW, and returns WinMain's result. SDL starts on first need inside the layer and
// stops when the process exits.
#include "platform.h"

#include <string>

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOW);
}
