// Creation of the stock filters of the media layer (internal).
#pragma once

#include "BaseFilter.h"

namespace velmo::dshow {

ComPtr<BaseFilter> CreateSmartTee();
ComPtr<BaseFilter> CreateVideoRenderer(const CLSID& clsid);
// The default output (sound server, card, or a clocked null sink), or a device's.
ComPtr<BaseFilter> CreateAudioRenderer(GstDevice* device = nullptr);
ComPtr<BaseFilter> CreateFileWriter();
ComPtr<BaseFilter> CreateAviMux();
ComPtr<BaseFilter> CreateAsfWriter();
// Null (with *hr) when wavenc is missing or VELMO_NO_WAVDEST=1.
ComPtr<BaseFilter> CreateWavDest(HRESULT* hr);
// A file's decoded streams as "Video" and "Audio" output pins.
ComPtr<BaseFilter> CreateFileSource(const std::string& path, HRESULT* hr);
// Compressors by friendly name (see DeviceEnumerator.cpp for the tables).
ComPtr<BaseFilter> CreateCompressor(bool video, const std::string& friendlyName);

}  // namespace velmo::dshow
