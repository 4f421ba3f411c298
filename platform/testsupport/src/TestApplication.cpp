#include "testsupport/TestApplication.h"

#include <QApplication>

#include <errno.h>

namespace velmo::testsupport {

namespace {
QApplication* made = nullptr;
}

QApplication& TestApplication() {
    // A test that made its own application (and still holds it) is served
    // that one.
    if (made == nullptr)
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return *existing;
    if (made == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
        made = new QApplication(argc, argv);
    }
    return *made;
}

void EndTestApplication() {
    delete made;
    made = nullptr;
}

}  // namespace velmo::testsupport
