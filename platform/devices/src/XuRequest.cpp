// Validation of extension-unit property requests.
#include "XuRequest.h"

#include <cstring>

namespace velmo::devices {

// Runs its checks in a fixed order, so the first one that fails picks the error: null pointers,
// request length, property identity, flags, then data length.
HRESULT CheckXuRequest(const void* property, ULONG propertyLength, const void* data,
                       ULONG dataLength, bool* isSet, ULONG* flags) {
    *flags = 0;
    if (property == nullptr || data == nullptr)
        return E_POINTER;
    if (propertyLength < sizeof(KsPropertyNode))
        return E_INVALIDARG;
    KsPropertyNode node;
    // Copied out rather than cast, because the caller's buffer need not be aligned for the struct.
    std::memcpy(&node, property, sizeof node);
    *flags = node.Flags;
    if (node.Set != kExtensionUnitPropertySet || node.Id != kExtensionUnitPropertyId ||
        node.NodeId != kExtensionUnitNodeId)
        return kPropertyNotFound;
    if (node.Flags == (kKsPropertyTypeSet | kKsPropertyTypeTopology)) {
        *isSet = true;
    } else if (node.Flags == (kKsPropertyTypeGet | kKsPropertyTypeTopology)) {
        *isSet = false;
    } else {
        return E_NOTIMPL;
    }
    // By now *isSet is written, so a caller must look at the result before using it.
    if (dataLength != kExtensionUnitDataSize)
        return E_INVALIDARG;
    return S_OK;
}

}  // namespace velmo::devices
