// The primary display's mode from Qt, or the override a test or the
// environment sets.
#include "os/DisplayMode.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace velmo::os {

namespace {

std::mutex gOverrideMutex;
// Read and written only under gOverrideMutex; empty means no override is set.
std::optional<DisplayMode> gOverride;

std::optional<DisplayMode> EnvironmentOverride() {
    const char* value = std::getenv("VELMO_DISPLAY_MODE");
    if (value == nullptr)
        return std::nullopt;
    unsigned width = 0, height = 0;
    char tail = 0;
    // The extra %c catches trailing text: "1920x1080" converts two fields and is accepted,
    // "1920x1080p" converts three and "1920" one, so both are refused.
    if (std::sscanf(value, "%ux%u%c", &width, &height, &tail) != 2)
        return std::nullopt;
    return DisplayMode{width, height};
}

}  // namespace

// A scoped override wins over the environment, which wins over Qt's primary screen.
std::optional<DisplayMode> GetPrimaryDisplayMode() {
    {
        std::lock_guard lock(gOverrideMutex);
        if (gOverride)
            return gOverride;
    }
    if (auto fromEnvironment = EnvironmentOverride())
        return fromEnvironment;
    // A plain QCoreApplication, or none at all, has no screens to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    // The mode is in device pixels, as a display mode query reports it.
    const QSize size = screen->size() * screen->devicePixelRatio();
    // Checked before the casts below, which would turn a negative size into a huge unsigned one.
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return DisplayMode{static_cast<std::uint32_t>(size.width()),
                       static_cast<std::uint32_t>(size.height())};
}

ScopedDisplayModeOverride::ScopedDisplayModeOverride(DisplayMode mode) {
    std::lock_guard lock(gOverrideMutex);
    // Keeping the outer override lets scopes nest, provided they end in reverse order of their
    // creation.
    previous_ = gOverride;
    gOverride = mode;
}

ScopedDisplayModeOverride::~ScopedDisplayModeOverride() {
    std::lock_guard lock(gOverrideMutex);
    gOverride = previous_;
}

}  // namespace velmo::os
