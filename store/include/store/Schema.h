// The settings tree as data: every key path and value name, the per-model
// profile keys and how the running camera picks them, the capture size list,
// and a table of every fixed value with its type and size (used to check a
// seeded tree and by the tools that write one).
#pragma once

#include "store/KeyValueStore.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace velmo::store {

// Keys (all below HKEY_CURRENT_USER).
inline constexpr char kRootKeyPath[] = "Software\\VelmoWebcam";
inline constexpr char kSettingValueKeyPath[] = "Software\\VelmoWebcam\\SettingValue";
inline constexpr char kPropertyValueKeyPath[] = "Software\\VelmoWebcam\\PropertyValue";
inline constexpr char kCompressorsKeyPath[] = "Software\\VelmoWebcam\\Compressors";
inline constexpr char kDevprobeCompressorsKeyPath[] = "Software\\KVX_CM_SW\\Compressors";
// What the capture component appends to its RegsPath to reach the compressor key.
inline constexpr char kCompressorsSuffix[] = "\\Compressors";

// Values of the root key.
inline constexpr char kProgPath[] = "ProgPath";
inline constexpr char kPinData[] = "Pin_Data";
inline constexpr char kVRType[] = "VRType";
inline constexpr char kCompressorMode[] = "COMPRESSORMODE";
inline constexpr char kVidFileID[] = "VidFileID";
inline constexpr char kAudFileID[] = "AudFileID";
inline constexpr char kProductString[] = "ProductString";
inline constexpr char kRunningDevice[] = "RunningDevice";

// Values of "SettingValue".
inline constexpr char kSizeIndex[] = "SizeIndex";
inline constexpr char kFRate[] = "FRate";
inline constexpr char kPicFormatIndex[] = "PicFormatIndex";
inline constexpr char kPicFilePath[] = "PicFilePath";
inline constexpr char kPicShowDate[] = "PicShowDate";
inline constexpr char kCompressor[] = "Compressor";
inline constexpr char kVideoFilePath[] = "VideoFilePath";
inline constexpr char kShowDate[] = "ShowDate";
inline constexpr char kCapAudio[] = "CapAudio";
inline constexpr char kAudioDevice[] = "AudioDevice";
inline constexpr char kAudioIndex[] = "AudioIndex";
inline constexpr char kAudCompressor[] = "AudCompressor";
inline constexpr char kVolume[] = "Volume";
inline constexpr char kAudioFilePath[] = "AudioFilePath";

// Values of "PropertyValue".
inline constexpr char kMirror[] = "Mirror";
inline constexpr char kFlip[] = "Flip";
inline constexpr char kFlicker[] = "Flicker";
inline constexpr char kNightMode[] = "NightMode";
inline constexpr char kBacklight[] = "Backlight";
inline constexpr char kZoom[] = "Zoom";
inline constexpr char kFocus[] = "Focus";
inline constexpr char kProfileIndex[] = "ProfileIndex";

// Buffer sizes the readers use.
inline constexpr DWORD kPathBufferBytes = 256;    // "ProgPath", "ProductString"s
inline constexpr DWORD kFolderBufferBytes = 512;  // the three save folders
inline constexpr DWORD kNameBufferBytes = 256;    // "Compressor", "AudCompressor"
inline constexpr DWORD kFlagBufferBytes = 2;      // FlagStrings
inline constexpr DWORD kPinDataBytes = 88;

// "ProductString" and "ProductString1" to "ProductString9".
inline constexpr int kProductStringCount = 10;
// The value name of product string position 0 to 9; "" outside that range.
std::string ProductStringValueName(int position);

// The supported cameras: vendor 3f1c, products c5a1 to c5a7.
inline constexpr char kSupportedVendorId[] = "3f1c";

// One row per supported camera model: its product id, the model's two
// profile keys, its place in the camera search's order of preference
// (SupportDevs, 1 first), and what sets the model apart in the windows.
struct ModelKeyRow {
    const char* ProductId;
    const char* Model;
    const char* PropertiesPath;
    const char* DefaultsPath;
    int PreferenceRank;
    bool HasFocus;      // the settings window offers Normal and Macro focus
    bool SlowVgaRate;   // up to 640x480 the fastest rate is 22, not 30
    bool NoLargeSizes;  // no size above 640x480 is offered
};

// The ModelKeyTable, in the order of the models' profile keys (6601 to 6607),
// which is the order the key choice walks.
inline constexpr std::array<ModelKeyRow, 7> kModelKeyTable{{
    {"c5a1", "6601", "Software\\VelmoWebcam\\6601\\Properties",
     "Software\\VelmoWebcam\\6601\\PropertiesDefault", 1, true, false, false},
    {"c5a3", "6602", "Software\\VelmoWebcam\\6602\\Properties",
     "Software\\VelmoWebcam\\6602\\PropertiesDefault", 3, true, false, false},
    {"c5a2", "6603", "Software\\VelmoWebcam\\6603\\Properties",
     "Software\\VelmoWebcam\\6603\\PropertiesDefault", 2, false, true, true},
    {"c5a4", "6604", "Software\\VelmoWebcam\\6604\\Properties",
     "Software\\VelmoWebcam\\6604\\PropertiesDefault", 4, false, true, true},
    {"c5a6", "6605", "Software\\VelmoWebcam\\6605\\Properties",
     "Software\\VelmoWebcam\\6605\\PropertiesDefault", 6, false, true, true},
    {"c5a5", "6606", "Software\\VelmoWebcam\\6606\\Properties",
     "Software\\VelmoWebcam\\6606\\PropertiesDefault", 5, true, false, false},
    {"c5a7", "6607", "Software\\VelmoWebcam\\6607\\Properties",
     "Software\\VelmoWebcam\\6607\\PropertiesDefault", 7, false, false, true},
}};

// A product of the vendor that is not supported but that the size rules
// also keep to 640x480.
inline constexpr char kUnlistedSmallSizeProductId[] = "c5a8";

// The supported product ids in order of preference.
std::array<const char*, kModelKeyTable.size()> SupportedProductsByPreference();
// The capture component's SupportDevs list: "3f1c,c5a1" and so on, in order
// of preference.
std::vector<std::string> SupportDevsEntries();
// The row of a supported product id (lower-case text), or null.
const ModelKeyRow* SupportedModel(const std::string& productId);
// The per-model rules by product id; false for an id without a row (the
// size rule also holds for kUnlistedSmallSizeProductId).
[[nodiscard]] bool ModelHasFocus(const std::string& productId);
[[nodiscard]] bool ModelHasSlowVgaRate(const std::string& productId);
[[nodiscard]] bool ModelHasNoLargeSizes(const std::string& productId);

// Picks the per-model key paths for the running camera's ids (lower-case
// four-digit hex, as the capture component reports them): one walk over the
// table for the Properties path, a second for the PropertiesDefault path, a
// later match overwriting an earlier one. A path with no matching row is left
// as it was. Returns true when a row matched.
[[nodiscard]] bool ChooseModelKeyPaths(const std::string& vendorId, const std::string& productId,
                                       std::string* propertiesPath, std::string* defaultsPath);

// The capture size list, indexed by "SizeIndex".
struct CaptureSize {
    const char* Text;
    int Width;
    int Height;
};

inline constexpr std::array<CaptureSize, 8> kCaptureSizes{{
    {"160x120", 160, 120},
    {"176x144", 176, 144},
    {"320x240", 320, 240},
    {"352x288", 352, 288},
    {"640x480", 640, 480},
    {"800x600", 800, 600},
    {"1280x960", 1280, 960},
    {"1600x1200", 1600, 1200},
}};
inline constexpr int kSize1600x1200 = 7;

// The size at index, or null outside the list.
const CaptureSize* CaptureSizeAt(int index);

// How a value is stored.
enum class ValueKind {
    Dword,       // REG_DWORD, 4 bytes
    Text,        // REG_SZ, text plus its terminating zero
    FlagString,  // REG_SZ, exactly one byte "Y" or "N"
    Binary,      // REG_BINARY of a fixed size
};

struct SchemaValue {
    const char* KeyPath;
    const char* Name;
    ValueKind Kind;
    DWORD Bytes;  // fixed size; 0 where the size follows the content
};

// Every fixed value of the settings tree (the product strings and the
// per-model profiles are listed by ProductStringValueName and kModelKeyTable).
std::span<const SchemaValue> SchemaValues();

// The registry type a value of this kind is stored with.
[[nodiscard]] DWORD RegistryTypeOf(ValueKind kind);

}  // namespace velmo::store
