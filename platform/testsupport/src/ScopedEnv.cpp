#include "testsupport/ScopedEnv.h"

#include <stdlib.h>

namespace velmo::testsupport {

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copies the old value before the change, since getenv's pointer need not survive setenv; an
    // unset previous_ makes the destructor unset the variable.
    if (const char* old = getenv(name))
        previous_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace velmo::testsupport
