// Kamview's frame-rate lists.
#include "capture/FrameRates.h"

#include <store/Schema.h>

namespace velmo::capture {

bool IsSlowRateModel(const std::string& vendorId, const std::string& productId) {
    return vendorId == store::kSupportedVendorId && store::ModelHasSlowVgaRate(productId);
}

// Sizes 0 to 4 differ by camera only in their first rate, 22 for a slow model and 30 otherwise. An
// index outside 0 to 6, negative ones included, gives just 5.
std::vector<int> FrameRateList(int sizeIndex, const std::string& vendorId,
                               const std::string& productId) {
    if (sizeIndex >= 0 && sizeIndex <= 4)
        return {IsSlowRateModel(vendorId, productId) ? 22 : 30, 20, 15, 10, 5};
    if (sizeIndex == 5)
        return {20, 15, 10, 5};
    if (sizeIndex == 6)
        return {8, 5};
    return {5};
}

}  // namespace velmo::capture
