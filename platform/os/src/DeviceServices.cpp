// Device notifications and device mixers from the devices layer.
#include "os/DeviceServices.h"

#include <devices/AudioDevice.h>
#include <devices/DeviceNotifier.h>

#include <mutex>

#include "os/Mixer.h"

namespace velmo::os {

namespace {

// Connects the devices layer to this one in two ways. Device change events pass through
// DeviceMessageSource, which translates interface arrivals and removals and posts them to its
// queue. Audio inputs that have a mixer are wrapped as InputMixer objects by a provider that
// RegisterDeviceMixers installs once. RegisterDeviceNotification keeps a single source for the
// process, and registrationMutex guards both that pointer and the forced error code.
constexpr DWORD kWaveInLine = 0xFFFF0000;
constexpr DWORD kMicrophoneLine = 0x00010000;
constexpr DWORD kVolumeControl = 1;

// The recording mixer of one devices-layer audio input.
class InputMixer : public MixerDevice {
  public:
    // The methods use Mixer() without a null check, so wrap only inputs that have one, as
    // RegisterDeviceMixers does. The shared pointer keeps the device alive as long as this mixer.
    explicit InputMixer(std::shared_ptr<devices::IAudioInputDevice> input)
        : input_(std::move(input)) {}

    std::string Name() const override { return input_->Mixer()->Name(); }

    std::vector<MixerLineDescription> Destinations() override {
        devices::IRecordingMixerControl* control = input_->Mixer();
        MixerLineDescription wavein;
        wavein.line.dwLineID = kWaveInLine;
        wavein.line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        wavein.line.cChannels = input_->Format().nChannels;
        wavein.line.szName = "Recording Control";
        MixerLineDescription microphone;
        microphone.line.dwLineID = kMicrophoneLine;
        microphone.line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
        microphone.line.cChannels = input_->Format().nChannels;
        microphone.line.szName = "Microphone";
        microphone.controls.push_back({kVolumeControl, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                       control->Minimum(), control->Maximum(), "Volume"});
        // Moved only after its control is in place. The volume control belongs to the microphone
        // source line, not to the destination above it.
        wavein.sources.push_back(std::move(microphone));
        return {wavein};
    }

    [[nodiscard]] bool GetValue(DWORD controlId, DWORD, DWORD* value) override {
        // An unknown control leaves *value untouched, so the caller must check the result before
        // reading it.
        if (controlId != kVolumeControl)
            return false;
        *value = input_->Mixer()->Value();
        return true;
    }

    [[nodiscard]] bool SetValue(DWORD controlId, DWORD, DWORD value) override {
        if (controlId != kVolumeControl)
            return false;
        input_->Mixer()->SetValue(value);
        return true;
    }

  private:
    std::shared_ptr<devices::IAudioInputDevice> input_;
};

}  // namespace

DeviceMessageSource::~DeviceMessageSource() {
    Stop();
}

bool DeviceMessageSource::Start() {
    // A positive subscription_ means subscribed. This check makes repeated calls harmless, which
    // RegisterDeviceNotification relies on.
    if (subscription_ > 0)
        return true;
    // The callback captures the queue's address and not this object, so the queue must outlive the
    // subscription.
    MessageQueue* queue = &queue_;
    subscription_ =
        devices::SubscribeDeviceChanges([queue](const devices::DeviceChangeEvent& event) {
            if (event.deviceType != devices::kDbtDevtypDeviceInterface)
                return;
            DeviceEvent kind;
            switch (event.eventType) {
                case devices::kDbtDeviceArrival:
                    kind = DeviceEvent::kArrival;
                    break;
                case devices::kDbtDeviceQueryRemove:
                    kind = DeviceEvent::kQueryRemove;
                    break;
                case devices::kDbtDeviceRemoveComplete:
                    kind = DeviceEvent::kRemoveComplete;
                    break;
                default:
                    return;  // nothing the window reacts to
            }
            queue->Post(TranslateDeviceEvent(kind, event.classGuid, event.deviceName));
        });
    // A failed subscription leaves a value that is not positive, so the next Start tries again and
    // Stop has nothing to undo.
    return subscription_ > 0;
}

void DeviceMessageSource::Stop() {
    if (subscription_ > 0) {
        devices::UnsubscribeDeviceChanges(subscription_);
        // Reset so that the destructor does not unsubscribe a second time after an explicit Stop.
        subscription_ = 0;
    }
}

int RegisterDeviceMixers() {
    static std::once_flag once;
    static int token = 0;
    std::call_once(once, [] {
        // Inputs are enumerated when the provider runs, not at registration, so the list reflects
        // the devices present at that moment.
        token = RegisterMixerProvider([] {
            std::vector<std::shared_ptr<MixerDevice>> mixers;
            for (auto& input : devices::EnumerateAudioInputDevices()) {
                if (input && input->Mixer() != nullptr)
                    mixers.push_back(std::make_shared<InputMixer>(input));
            }
            return mixers;
        });
    });
    // Later callers get the token of the first registration; call_once makes it visible to them
    // even from another thread.
    return token;
}

namespace {
std::mutex registrationMutex;
DWORD forcedRegistrationError = ERROR_SUCCESS;
DeviceMessageSource* registeredSource = nullptr;  // lives for the process
}  // namespace

HDEVNOTIFY RegisterDeviceNotification(MessageQueue& queue) {
    std::lock_guard lock(registrationMutex);
    if (forcedRegistrationError != ERROR_SUCCESS) {
        SetLastError(forcedRegistrationError);
        return nullptr;
    }
    // The first call fixes the queue. Later calls return the same handle, whichever queue they
    // pass.
    if (!registeredSource)
        registeredSource = new DeviceMessageSource(queue);
    // The source is kept even when this fails, so a later call retries the subscription on the
    // same object.
    if (!registeredSource->Start()) {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    return registeredSource;
}

// The lock covers only the change itself, not the lifetime of the scope. Saving the former code
// lets scopes nest, provided they end in reverse order.
ScopedDeviceNotificationFailure::ScopedDeviceNotificationFailure(DWORD code) {
    std::lock_guard lock(registrationMutex);
    previous_ = forcedRegistrationError;
    forcedRegistrationError = code;
}

ScopedDeviceNotificationFailure::~ScopedDeviceNotificationFailure() {
    std::lock_guard lock(registrationMutex);
    forcedRegistrationError = previous_;
}

}  // namespace velmo::os
