/*
 * Forks and execs a program with its standard output on a pipe, drains the pipe to its end, then
 * reaps the child for its status and peak memory.
 */
#include "bench/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcessResult RunChildProcess(const std::vector<std::string>& words, const std::string& folder) {
    ChildProcessResult result;
    int ends[2];
    if (words.empty() || pipe(ends) != 0) {
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        std::vector<std::string> copies = words;
        std::vector<char*> argv;
        for (std::string& word : copies) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; _exit leaves the stdio buffers copied from the parent
        // unflushed.
        _exit(127);
    }
    // Otherwise the parent's own write end would keep read from ever returning 0.
    close(ends[1]);
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0) {
        result.output.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    rusage usage{};
    // A failed run keeps the output read so far but leaves peakMiB at 0.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return result;
    }
    result.ok = true;
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return result;
}
