// Control of the simulated cameras of this process: plug and unplug, faults,
// the extension-unit request log and direct access to the bridge and sensor
// register files. The cameras come from VELMO_SIMCAM ("3f1c:c5a1", several
// separated by ';'), read on first use; `simcam` reaches the same calls
// through the control socket that the first simulated camera starts. With
// VELMO_SIMCAM_FRAME_LOG naming a file, each stream appends a line per frame
// there: its number and when it was handed on (steady clock, nanoseconds).
#pragma once

#include <devices/DeviceProperties.h>
#include <devices/DevicesApi.h>
#include <devices/VideoDevice.h>
#include <velmo/WinTypes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::devices {

// Fault names accepted by SimSetFault and `simcam fault NAME on|off`.
inline constexpr const char* kSimFaultBusy = "busy";          // streams will not start
inline constexpr const char* kSimFaultBind = "bind";          // every bind fails
inline constexpr const char* kSimFaultFormat = "format";      // every format is refused
inline constexpr const char* kSimFaultNoXu = "noxu";          // no extension unit
inline constexpr const char* kSimFaultBusStall = "busstall";  // serial-bus transfers never finish
inline constexpr const char* kSimFaultUnplug = "unplug";  // unplugs itself 15 frames into a stream
constexpr int kSimUnplugFaultFrames = 15;

// Bridge register file layout.
constexpr std::size_t kSimBridgeRegisterCount = 0x10000;
constexpr WORD kSimControlRegisterAddress = 0x112A;
constexpr BYTE kSimControlMirrorBit = 0x02;  // bit 1
constexpr BYTE kSimControlFlipBit = 0x04;    // bit 2
constexpr WORD kSimBusCommandStatus = 0x10D0;
constexpr WORD kSimBusDeviceAddress = 0x10D1;
constexpr WORD kSimBusLastRegister = 0x10D9;
constexpr BYTE kSimSensorBusAddress = 0x30;

// Addresses every camera at once where a call takes an index.
constexpr int kSimAllCameras = -1;

// Number of configured simulated cameras (plugged or not).
VELMO_DEVICES_API int SimCameraCount();
// Ids of a configured camera. Returns false for an index out of range.
[[nodiscard]] VELMO_DEVICES_API bool SimCameraIds(int index, WORD* vendorId, WORD* productId);
// Replaces the configuration with a VELMO_SIMCAM-style list (for tests and
// tools): previous cameras are unplugged (with removal events) and dropped;
// the new ones start plugged, without arrival events. Malformed entries are
// reported once on stderr and skipped. Returns S_OK, or S_FALSE when some
// entries were skipped.
[[nodiscard]] VELMO_DEVICES_API HRESULT SimConfigure(const std::string& list);

// Plugs or unplugs a camera (or all with kSimAllCameras); each change posts an
// arrival or removal event. Unplug ends a running stream with
// kDeviceNotConnected. Returns S_OK, S_FALSE when nothing changed, or
// E_INVALIDARG for an index out of range.
[[nodiscard]] VELMO_DEVICES_API HRESULT SimPlug(int index);
[[nodiscard]] VELMO_DEVICES_API HRESULT SimUnplug(int index);
[[nodiscard]] VELMO_DEVICES_API bool SimIsPlugged(int index);

// Switches a fault. Returns S_OK, or E_INVALIDARG for an unknown name or index.
[[nodiscard]] VELMO_DEVICES_API HRESULT SimSetFault(int index, const std::string& name, bool on);
// Whether a fault is on; false for unknown names and indexes.
[[nodiscard]] VELMO_DEVICES_API bool SimFault(int index, const std::string& name);

// Every extension-unit request the camera answered, oldest first (the log keeps
// the latest 100000). Empty for an index out of range.
VELMO_DEVICES_API std::vector<XuRequestRecord> SimExtensionUnitLog(int index);
VELMO_DEVICES_API void SimClearExtensionUnitLog(int index);

// Direct register access for tests, bypassing the log. Return false for an
// index out of range or a null output.
[[nodiscard]] VELMO_DEVICES_API bool SimReadBridgeRegister(int index, WORD address, BYTE* value);
[[nodiscard]] VELMO_DEVICES_API bool SimWriteBridgeRegister(int index, WORD address, BYTE value);
[[nodiscard]] VELMO_DEVICES_API bool SimReadSensorRegister(int index, BYTE reg, BYTE* value);
[[nodiscard]] VELMO_DEVICES_API bool SimWriteSensorRegister(int index, BYTE reg, BYTE value);

// Renders the frame with this counter as the camera's stream would deliver it
// now (same picture settings, mirror and flip). Returns S_OK; E_INVALIDARG for
// an index out of range or a format the camera does not offer; E_POINTER for a
// null buffer; E_NOT_SUFFICIENT_BUFFER-like HRESULT_FROM_WIN32(122) when size
// is smaller than the format's SampleSize().
[[nodiscard]] VELMO_DEVICES_API HRESULT SimRenderFrame(int index, const VideoFormat& format,
                                                       std::uint64_t counter, BYTE* buffer,
                                                       std::size_t size);

// The control socket of this process ("" until a simulated camera exists).
VELMO_DEVICES_API std::string SimControlSocketPath();
// The folder holding the control sockets: $XDG_RUNTIME_DIR, else
// /run/user/<uid>, else /tmp/velmo-<uid> (created 0700); when somebody else
// holds that name, or it is not a 0700 folder of ours, the first private
// /tmp/velmo-<uid>.* (made when there is none). Empty when none can be used.
VELMO_DEVICES_API std::string SimControlSocketDir();
// Socket file name prefix; the full name is prefix + pid.
inline constexpr const char* kSimControlSocketPrefix = "velmo-simcam.";

// Runs one control command line ("plug", "unplug 0", "fault busy on", "log",
// "list") exactly as the control socket does and returns the reply text; the
// first line is "OK" or "ERR <reason>".
VELMO_DEVICES_API std::string SimRunControlCommand(const std::string& line);

}  // namespace velmo::devices
