// A benchmark case run in a process of its own, so that its peak memory is its own.
#pragma once

#include <string>
#include <vector>

struct ChildProcessResult {
    bool ok = false;       // started, and exited with status 0
    std::string output;    // everything it wrote to standard output
    double peakMiB = 0;    // its peak resident memory
};

// Runs `words` (the program, then its arguments) in `folder` (empty: this one) and waits for it.
ChildProcessResult RunChildProcess(const std::vector<std::string>& words, const std::string& folder = {});
