// A fake extension-unit channel for tests: a bridge register file that logs
// every request and answers the status register as a test sets it up.
#pragma once

#include "CameraDevices.h"
#include "UvcBridgeParameter.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmo::camctl::testing {

struct LoggedRequest {
    KsPropertyNode Property;
    std::array<BYTE, 4> Data{};  // as sent
    bool IsSet() const { return Property.Flags & kKsPropertyTypeSet; }
};

class FakeBridge final : public KsControl {
  public:
    std::array<BYTE, 0x10000> Registers{};
    std::vector<LoggedRequest> Log;
    // Successive answers of the status register 0x10D0; the last repeats.
    std::vector<BYTE> StatusAnswers{0x04};
    // Requests (0-based index into Log) that fail.
    std::function<bool(const LoggedRequest&, std::size_t)> Fails;
    // Values answered for reads of these registers instead of the register file.
    std::map<std::uint16_t, BYTE> ReadOverrides;
    // Called on every request, before it is answered (for re-entry tests).
    std::function<void()> OnRequest;

    HRESULT KsProperty(const KsPropertyNode& property, BYTE* data, ULONG dataLength,
                       ULONG* bytesReturned) override {
        if (OnRequest)
            OnRequest();
        LoggedRequest request;
        request.Property = property;
        std::memcpy(request.Data.data(), data, dataLength < 4 ? dataLength : 4);
        Log.push_back(request);
        if (Fails && Fails(request, Log.size() - 1))
            return E_FAIL;
        if (dataLength != 4)
            return E_INVALIDARG;
        if (request.IsSet()) {
            std::uint16_t address = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
            if (data[3] == 0xFF) {
                latched_ = address;
            } else {
                Registers[address] = data[2];
            }
            if (bytesReturned)
                *bytesReturned = 0;
            return S_OK;
        }
        BYTE value = Registers[latched_];
        if (auto it = ReadOverrides.find(latched_); it != ReadOverrides.end())
            value = it->second;
        if (latched_ == kBusCommand) {
            value = StatusAnswers[statusIndex_ < StatusAnswers.size() ? statusIndex_
                                                                      : StatusAnswers.size() - 1];
            ++statusIndex_;
        }
        data[0] = static_cast<BYTE>(latched_ & 0xFF);
        data[1] = static_cast<BYTE>(latched_ >> 8);
        data[2] = value;
        data[3] = 0xFF;
        if (bytesReturned)
            *bytesReturned = 4;
        return S_OK;
    }

    // "set 34 12 5A 00" / "get 00 00 00 00", one entry per request.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& r : Log) {
            char text[32];
            std::snprintf(text, sizeof text, "%s %02X %02X %02X %02X", r.IsSet() ? "set" : "get",
                          r.Data[0], r.Data[1], r.Data[2], r.Data[3]);
            lines.push_back(text);
        }
        return lines;
    }

  private:
    std::uint16_t latched_ = 0;
    std::size_t statusIndex_ = 0;
};

}  // namespace velmo::camctl::testing
