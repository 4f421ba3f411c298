// An environment variable set (or, given nothing, unset) for a scope and put
// back as it was at the end, also when a test stops early.
#pragma once

#include <optional>
#include <string>

namespace velmo::testsupport {

class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace velmo::testsupport
