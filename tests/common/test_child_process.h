#ifndef TEST_CHILD_PROCESS_H
#define TEST_CHILD_PROCESS_H

// Runs a piece of a test in a child process with a watchdog, so that a call that waits for
// ever (an open of a FIFO with no writer, say) fails the test instead of hanging the suite.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The exit code that `work` answered in a child process, or -1 when the child was stopped
// by the watchdog after `seconds` or ended by any other signal.
inline int exitCodeInChild(unsigned seconds, const std::function<int()>& work) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    alarm(seconds);  // its default action ends the child
    _exit(work());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
