#pragma once

// Starts other programs from the tests: in the background, or run to their
// end with what they printed collected.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The environment of this process with settings applied: "NAME=value" sets
// NAME, a bare "NAME" removes it.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& s : settings) replaced |= name(s) == name(entry);
    if (!replaced) environment.push_back(entry);
  }
  for (const std::string& s : settings) {
    if (s.find('=') != std::string::npos) environment.push_back(s);
  }
  return environment;
}

// Starts argv (argv[0] looked up in PATH) with EnvironmentWith(settings);
// returns its pid, or -1 when it could not be started.
inline pid_t StartProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& settings = {},
                          const posix_spawn_file_actions_t* actions = nullptr) {
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    p.reserve(strings.size() + 1);
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = EnvironmentWith(settings);
  const std::vector<char*> argp = pointers(args);
  const std::vector<char*> envp = pointers(environment);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argp[0], actions, nullptr, argp.data(), envp.data()) != 0) return -1;
  return pid;
}

// Starts argv as StartProcess does, its stderr going to the file errors;
// returns its pid, or -1.
inline pid_t StartWithErrorsTo(const std::vector<std::string>& argv,
                               const std::vector<std::string>& settings,
                               const std::filesystem::path& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = StartProcess(argv, settings, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for pid to end: its exit code, or 128 + n when killed by signal n.
inline int WaitExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ProcessResult {
  int exitCode = -1;  // 128 + n when killed by signal n; 127 when it could not start
  std::string out;
  std::string err;
};

// Runs argv to its end, as StartProcess does, and collects what it printed.
inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& settings = {}) {
  int out[2];
  int err[2];
  ProcessResult result;
  if (::pipe(out) != 0 || ::pipe(err) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  const pid_t child = StartProcess(argv, settings, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (child < 0) {
    ::close(out[0]);
    ::close(err[0]);
    result.exitCode = 127;
    result.err = "cannot run " + argv.front() + "\n";
    return result;
  }
  std::array<pollfd, 2> ends{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && ::poll(ends.data(), ends.size(), -1) > 0) {
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(ends[i].fd);
        ends[i].fd = -1;
        --open;
      }
    }
  }
  result.exitCode = WaitExit(child);
  return result;
}

}  // namespace test_support
