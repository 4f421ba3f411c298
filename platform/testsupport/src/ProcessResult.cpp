/*
 * Waits for the process and gathers its result; when the wait fails, the process is killed and the
 * result keeps code -1 without any output.
 */
#include "testsupport/ProcessResult.h"

#include <QProcess>

namespace velmo::testsupport {

ProcessResult FinishProcess(QProcess& p, int limitMs) {
    ProcessResult r;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

}  // namespace velmo::testsupport
