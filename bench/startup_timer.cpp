// startup_timer: how long stage-player takes from process start until the
// host hears "UnityInitFinish", against a plain `stage-player --help` run.
// Both are timed alternately in one run (the machine is shared, so only the
// ratio of the medians means much) and the ratio is printed last:
//   launch / --help: 1.42x
//
// Usage: startup_timer PLAYER RUNS [PLAYER ARGUMENTS...]
// The arguments are those of the launch run (script, package, persistent
// folder); the --help run takes none of them.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts `args` with standard output on a pipe and standard error on
// /dev/null. Returns the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, int& readEnd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    readEnd = fds[0];
    return pid;
}

// Milliseconds from the spawn until a line of standard output holds `marker`
// (or, with an empty marker, until the process ends). Negative on failure.
double TimeRun(const std::vector<std::string>& args, const std::string& marker) {
    int out = -1;
    auto start = Clock::now();
    pid_t pid = Spawn(args, out);
    if (pid < 0) return -1;
    double at = -1;
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) break;
        if (at >= 0 || marker.empty()) continue;  // drain the rest
        pending.append(buffer, static_cast<std::size_t>(n));
        if (pending.find(marker) != std::string::npos)
            at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        else if (pending.size() > marker.size())
            pending.erase(0, pending.size() - marker.size());
    }
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (marker.empty()) at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return at;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_timer PLAYER RUNS [PLAYER ARGUMENTS...]\n");
        return 2;
    }
    const std::string player = argv[1];
    const int runs = std::atoi(argv[2]);
    if (runs < 1) {
        std::fprintf(stderr, "RUNS must be at least 1\n");
        return 2;
    }
    std::vector<std::string> launch{player};
    for (int i = 3; i < argc; ++i) launch.emplace_back(argv[i]);
    const std::vector<std::string> help{player, "--help"};

    // One untimed pair first: page cache and dynamic loader warm for both.
    TimeRun(launch, "\"UnityInitFinish\"");
    TimeRun(help, "");
    std::vector<double> launches, helps;
    for (int i = 0; i < runs; ++i) {
        double l = TimeRun(launch, "\"UnityInitFinish\"");
        double h = TimeRun(help, "");
        if (l < 0 || h < 0) {
            std::fprintf(stderr, "run %d: %s\n", i + 1, l < 0 ? "no \"UnityInitFinish\" line" : "--help failed");
            return 1;
        }
        launches.push_back(l);
        helps.push_back(h);
    }
    double l = Median(launches), h = Median(helps);
    std::printf("runs: %d each, alternating\n", runs);
    std::printf("launch to \"UnityInitFinish\": median %.1f ms (min %.1f, max %.1f)\n", l,
                *std::min_element(launches.begin(), launches.end()), *std::max_element(launches.begin(), launches.end()));
    std::printf("stage-player --help:         median %.1f ms (min %.1f, max %.1f)\n", h,
                *std::min_element(helps.begin(), helps.end()), *std::max_element(helps.begin(), helps.end()));
    std::printf("launch / --help: %.2fx\n", l / h);
    return 0;
}
