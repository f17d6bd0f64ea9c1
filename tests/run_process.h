/*
 * Runs a program to its end and returns its exit code together with everything it wrote to stdout
 * and stderr. The environment is rebuilt from environ, with each setting replacing the entry of
 * the same name, and is handed with argv to execvpe in a forked child whose stdout and stderr are
 * pipes. The parent polls both read ends until each reaches end of file, and only then reaps the
 * child, so a child that fills one pipe while the other is idle is not left blocked.
 */
#pragma once

// Runs another program to its end and collects what it printed.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testing_wire {

struct ProcessResult {
  int exitCode = -1;  // 128 + n when killed by signal n
  std::string out;
  std::string err;
};

// Runs argv (argv[0] looked up in PATH) with the environment of this process
// plus settings ("NAME=value", replacing a variable of the same name).
inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& settings = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& s : settings) {
      // An entry is replaced when its text up to and including '=' matches the setting's, so
      // "PATH=/x" drops "PATH=/usr/bin" but keeps "PATHEXT=...".
      replaced |= entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
    }
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  // The char* values point into the strings, so args and environment must outlive argp and envp;
  // args is a copy because argv is const and execvpe takes non-const pointers.
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<std::string> args = argv;
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(environment);

  int out[2];
  int err[2];
  ProcessResult result;
  // If either pipe cannot be made, the result keeps exitCode -1 and empty output.
  if (::pipe(out) != 0 || ::pipe(err) != 0) return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(err[0]);
    ::execvpe(argp[0], argp.data(), envp.data());
    // Reached only when execvpe failed; _exit with 127 keeps the child from returning into the
    // caller's code.
    const std::string why = "cannot run " + args[0] + ": " + std::strerror(errno) + "\n";
    (void)!::write(STDERR_FILENO, why.data(), why.size());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  std::array<pollfd, 2> ends{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && ::poll(ends.data(), ends.size(), -1) > 0) {
    for (std::size_t i = 0; i < ends.size(); ++i) {
      // A negative fd marks a pipe already at end of file, which poll ignores; a read of 0 (end of
      // file) or an error closes that end.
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
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace testing_wire
