// A program run by a test through QProcess: its exit code and what it wrote.
#pragma once

#include <string>

class QProcess;

namespace velmo::testsupport {

struct ProcessResult {
    int code = -1;  // -1: did not end in time (and was killed); -2: crashed
    std::string out, err;
};

// Waits (bounded) for a started process to end and collects its result.
ProcessResult FinishProcess(QProcess& process, int limitMs = 60000);

}  // namespace velmo::testsupport
