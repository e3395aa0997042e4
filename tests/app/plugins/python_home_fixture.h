// A Python home for the host tests, made of the system's Python 3.11: the runtime library
// under the name the editor loads and the standard library, both as links, plus the marker
// file of an installed runtime. Also runs one case in a child process, since Python starts
// only once per process.
#pragma once

#include <functional>
#include <string>

namespace nimbrel_test {

// Creates <folder>/python; false when the system's Python 3.11 is missing.
bool MakeFakePythonHome(const std::string& folder);

struct ChildResult {
    bool exited = false;
    int exitCode = -1;
    bool timedOut = false;
};

// Runs body in a forked child that exits with 1 when a gtest expectation failed in it, else 0.
// A child still running after timeoutS seconds is killed.
ChildResult RunInChild(const std::function<void()>& body, int timeoutS = 60);

}  // namespace nimbrel_test
