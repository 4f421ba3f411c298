// The capture component's debug trace: refused calls name the call and the
// component's state here.
#pragma once

#include <QLoggingCategory>

namespace velmo::capture {

Q_DECLARE_LOGGING_CATEGORY(lcComponent)

}  // namespace velmo::capture
