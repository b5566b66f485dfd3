/*
 * Runs another program with posix_spawn, blocks in wait4 until it ends and returns its wall and
 * processor time. A failed start and any end other than exit status 0 both become exceptions.
 */
#include "bench/ChildProcess.h"

#include "bench/BenchClock.h"

#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::Times ChildProcess::run(std::vector<std::string> arguments, const std::string& who,
                                      const std::string& name) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the arguments by this null pointer. The other entries point
    // into arguments, which must not change until the child has started.
    argv.push_back(nullptr);
    Times times;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started =
        posix_spawn(&child, arguments.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, and without a child there is nothing to wait
    // for.
    if (started != 0)
        throw std::runtime_error(who + " - cannot start " + arguments.front());
    int status = 0;
    rusage usage{};
    // wait4's rusage is the child's own and that of the children it waited for (parallel's
    // jobs, say).
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(who + " - " + name + " failed");
    times.wall = secondsSince(start);
    times.cpu = processorSeconds(usage);
    return times;
}
