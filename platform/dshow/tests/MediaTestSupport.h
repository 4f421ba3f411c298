// Shared helpers of the media layer tests: a unique temporary folder, an
// in-process discoverer report of a written file, main-loop pumping, graph
// building shortcuts and a counting in-place transform.
#pragma once

#include <dshow/DShow.h>
#include <dshow/InPlaceTransform.h>
#include <dshow/TestSources.h>

#include "MediaFileReport.h"

#include <testsupport/TempFolder.h>
#include <testsupport/TestApplication.h>

#include <QCoreApplication>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velmo::dshow::test {

// A fresh folder, removed at the end; WFile names a file in it for the
// media layer.
class TempDir : public testsupport::TempFolder {
  public:
    TempDir() : TempFolder("dshow") {}
    std::wstring WFile(const std::string& name) const { return Utf8ToWide(File(name)); }
};

// Runs the main thread's events (Qt's, where a test made its application,
// and the GLib default main context) until done() or the limit passes;
// returns done().
inline bool PumpUntil(const std::function<bool()>& done, int limitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Runs the main thread until everything queued to the application before
// the call has been delivered (the queue is first in, first out): after a
// graph stopped, every notification it posted has reached its window.
inline bool DrainMainThread(int limitMs = 5000) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    testsupport::TestApplication();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done] { *done = true; }, Qt::QueuedConnection);
    return PumpUntil([&] { return done->load(); }, limitMs);
}

inline double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

template <class T>
ComPtr<T> Create(REFCLSID clsid) {
    ComPtr<T> p;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::kIid, p.GetVoidAddressOf()),
              S_OK);
    return p;
}

// Calls visit(moniker, friendly name) for every moniker of a device category
// whose friendly name reads, in the enumerator's order, until visit returns
// false.
template <class Visit>
void ForEachMoniker(const GUID& category, Visit visit) {
    auto devEnum = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    ComPtr<IEnumMoniker> e;
    if (!devEnum || devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0) != S_OK)
        return;
    ComPtr<IMoniker> m;
    while (e->Next(1, m.GetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        std::wstring friendly;
        if (m->BindToStorage(IPropertyBag::kIid, bag.GetVoidAddressOf()) == S_OK &&
            bag->Read(L"FriendlyName", &friendly) == S_OK && !visit(m.Get(), WideToUtf8(friendly)))
            return;
    }
}

// A transform that counts frames and remembers the last type and size.
class CountingTransform : public InPlaceTransform {
  public:
    HRESULT CheckInputType(const AM_MEDIA_TYPE* mt) override {
        if (!mt || mt->majortype != MEDIATYPE_Video || !mt->VideoInfo())
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (onlyYuy2 && mt->subtype != MEDIASUBTYPE_YUY2)
            return VFW_E_TYPE_NOT_ACCEPTED;
        lastSubtype = mt->subtype;
        width = mt->VideoInfo()->bmiHeader.biWidth;
        height = mt->VideoInfo()->bmiHeader.biHeight;
        return S_OK;
    }
    HRESULT Transform(IMediaSample* s) override {
        BYTE* p = nullptr;
        if (s->GetPointer(&p) != S_OK || !p || s->GetSize() <= 0)
            return E_FAIL;
        lastSize = s->GetSize();
        ++frames;
        return S_OK;
    }
    bool onlyYuy2 = false;
    GUID lastSubtype;
    int width = 0, height = 0;
    std::atomic<long> lastSize{0};
    std::atomic<int> frames{0};
};

// Records every graph notification and drains the events. It is made on the
// main thread, which must be the one that hears of every event (offThread
// counts the other deliveries); the events come through the application's
// event queue, so it makes sure there is an application.
class EventWindow : public INotifyWindow {
  public:
    explicit EventWindow(IMediaEventEx* events) : events_(events) {
        testsupport::TestApplication();
    }
    void HandleGraphMessage(UINT message, WPARAM, LPARAM lParam) override {
        ++messages;
        if (std::this_thread::get_id() != owner_)
            ++offThread;
        lastMessage = message;
        lastParam = lParam;
        LONG code;
        LONG_PTR p1, p2;
        while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            if (code == EC_ERRORABORT) {
                ++aborts;
                lastAbort = static_cast<HRESULT>(p1);
            }
            if (code == EC_DEVICE_LOST)
                ++deviceLost;
            if (code == EC_COMPLETE)
                ++completes;
            events_->FreeEventParams(code, p1, p2);
        }
    }
    IMediaEventEx* events_;
    std::thread::id owner_ = std::this_thread::get_id();
    int messages = 0;
    int offThread = 0;
    UINT lastMessage = 0;
    LPARAM lastParam = 0;
    int aborts = 0;
    HRESULT lastAbort = S_OK;
    int deviceLost = 0;
    int completes = 0;
};

}  // namespace velmo::dshow::test
