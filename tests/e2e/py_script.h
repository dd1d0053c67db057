#pragma once
// The python scripts of tests/e2e/py, run by the end-to-end tests.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace e2e {

// A python 3 that has pyte, or empty. Debian's own interpreter first: a python3 earlier in PATH
// (a virtual environment, pyenv) may lack Debian's packages.
inline std::string PythonWithPyte() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(python) + " -c 'import pyte' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

// Runs `command`, returns its exit status and leaves its output in `output`.
inline int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a script of tests/e2e/py with the binary, the source directory and `more` arguments; its
// output on failure. The script has a deadline on every step; the outer one only guards against
// a stuck python.
inline void ExpectScriptPasses(const std::string& python, const std::string& name,
                               const std::string& more = "") {
  std::string script = std::string(KABLOOM_SOURCE_DIR) + "/tests/e2e/py/" + name;
  std::string output;
  int code = RunCommand("timeout -k 5 240 " + python + " '" + script + "' '" KABLOOM_BINARY "' '" +
                            KABLOOM_SOURCE_DIR + "' " + more,
                        &output);
  EXPECT_EQ(code, 0) << output;
}

}  // namespace e2e
