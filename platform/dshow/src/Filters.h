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
// Writes the picture's time per frame (100 ns units) into a finished ASF
// file's extended stream properties, where asfmux leaves 0.
void WriteAsfFrameDuration(const std::string& path, REFERENCE_TIME duration);
// Null (with *hr) when wavenc is missing or VELMO_NO_WAVDEST=1.
ComPtr<BaseFilter> CreateWavDest(HRESULT* hr);
// A file's decoded streams as "Video" and "Audio" output pins.
ComPtr<BaseFilter> CreateFileSource(const std::string& path, HRESULT* hr);
// Compressors by friendly name (see DeviceEnumerator.cpp for the tables).
ComPtr<BaseFilter> CreateCompressor(bool video, const std::string& friendlyName);

}  // namespace velmo::dshow
