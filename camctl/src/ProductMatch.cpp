// Product-string matching against device display names.
#include "ProductMatch.h"

#include <cstring>

namespace velmo::camctl {

std::string ProductStringFromData(const unsigned char* data, std::size_t size) {
    if (data == nullptr)
        return {};
    std::size_t limit = size < kProductStringSize - 1 ? size : kProductStringSize - 1;
    std::size_t length = 0;
    while (length < limit && data[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(data), length);
}

std::vector<int> MatchingPositions(const std::string& displayName, const ProductStrings& strings) {
    std::vector<int> positions;
    // The name is handled as the 8-bit C string it is converted to.
    std::string name(displayName.c_str());
    if (name.size() > kMaxDisplayNameLength)
        return positions;
    for (int i = 0; i < kProductStringCount; ++i) {
        const std::string& fragment = strings[i];
        if (fragment.empty())
            continue;
        if (name.find(fragment) != std::string::npos)
            positions.push_back(i);
    }
    return positions;
}

bool AnyProductString(const ProductStrings& strings) {
    for (const auto& s : strings)
        if (!s.empty())
            return true;
    return false;
}

}  // namespace velmo::camctl
