// The one QApplication of a test program, made at first use on the
// offscreen platform (unless QT_QPA_PLATFORM names another), named after the
// program.
#pragma once

class QApplication;

namespace velmo::testsupport {

QApplication& TestApplication();

// Deletes the application made by TestApplication(), if any.
void EndTestApplication();

}  // namespace velmo::testsupport
