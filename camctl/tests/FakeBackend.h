// Fakes behind camctl's device and settings seam, for driving the exports
// without a device layer or registry: devices with display names, bind
// results and property interfaces, and an in-memory settings key.
#pragma once

#include "CameraDevices.h"
#include "CameraSettings.h"
#include "FakeBridge.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmo::camctl::testing {

// Holds the scripted state behind the fake factories. FakeSystem lists FakeDevices, each sharing a
// FakeFilter that hands out two FakeProperties and a FakeBridge. Because these are shared
// pointers, a test keeps access to the same objects the code under test uses and can inspect their
// logs afterwards.
class FakeProperties final : public PropertyControl {
  public:
    struct Value {
        long value = 0, flags = 2;
    };
    // Filled by successful Set calls, or directly by a test.
    std::map<long, Value> Values;
    std::vector<std::string> Calls;
    std::function<void()> DuringCall;  // runs inside every call
    HRESULT Result = S_OK;

    HRESULT GetRange(long property, long* min, long* max, long* step, long* def,
                     long* caps) override {
        Calls.push_back("range " + std::to_string(property));
        // Runs after the call is logged and before Result is looked at, so the hook can still
        // change the outcome of the call it interrupts.
        if (DuringCall)
            DuringCall();
        // A failure leaves all five outputs untouched. On success they depend on the property:
        // property 3 gives -13 to 13 with default 3, so a mixed-up property number shows.
        if (FAILED(Result))
            return Result;
        *min = -10 - property;
        *max = 10 + property;
        *step = 1;
        *def = property;
        *caps = 3;
        return Result;
    }
    HRESULT Set(long property, long value, long flags) override {
        Calls.push_back("set " + std::to_string(property) + " " + std::to_string(value) + " " +
                        std::to_string(flags));
        if (DuringCall)
            DuringCall();
        // A failed Set appears in Calls but does not change Values.
        if (SUCCEEDED(Result))
            Values[property] = {value, flags};
        return Result;
    }
    HRESULT Get(long property, long* value, long* flags) override {
        Calls.push_back("get " + std::to_string(property));
        if (DuringCall)
            DuringCall();
        // Indexing inserts a missing property, so one never set reads as value 0 with flags 2.
        if (SUCCEEDED(Result)) {
            *value = Values[property].value;
            *flags = Values[property].flags;
        }
        return Result;
    }
};

class FakeFilter final : public CaptureFilter {
  public:
    std::shared_ptr<FakeProperties> ProcAmp = std::make_shared<FakeProperties>();
    std::shared_ptr<FakeProperties> Camera = std::make_shared<FakeProperties>();
    std::shared_ptr<FakeBridge> Bridge = std::make_shared<FakeBridge>();
    // Clearing one makes its query return null, while the object itself stays available to the
    // test.
    bool HasProcAmp = true, HasCamera = true, HasBridge = true;

    std::shared_ptr<PropertyControl> QueryVideoProcAmp() override {
        return HasProcAmp ? ProcAmp : nullptr;
    }
    std::shared_ptr<PropertyControl> QueryCameraControl() override {
        return HasCamera ? Camera : nullptr;
    }
    std::shared_ptr<KsControl> QueryKsControl() override { return HasBridge ? Bridge : nullptr; }
};

struct FakeDevice {
    std::string DisplayName;
    bool Binds = true;
    // Copying a FakeDevice shares this filter rather than cloning it.
    std::shared_ptr<FakeFilter> Filter = std::make_shared<FakeFilter>();
    int BindCount = 0;
};

// What the fakes answer; tests set it up before CM_Open.
struct FakeSystem {
    bool EnumeratorCreated = true;
    HRESULT CategoryResult = S_OK;
    std::vector<FakeDevice> Devices;
    bool KeyExists = true;
    std::map<std::string, std::string> Values;  // product strings by value name
    std::vector<std::string> RunningDeviceWrites;
};

FakeSystem& System();

}  // namespace velmo::camctl::testing
