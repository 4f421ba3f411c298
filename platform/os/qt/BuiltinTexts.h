// The program's built-in English texts, generated from the translation
// sources at build time.
#pragma once

#include <cstddef>

namespace velmo::os::detail {

struct BuiltinTextRow {
    const char* context;
    const char* name;
    const char* text;
};

extern const BuiltinTextRow kBuiltinTexts[];
extern const std::size_t kBuiltinTextCount;

}  // namespace velmo::os::detail
