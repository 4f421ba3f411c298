// The parts of the art generator: each writes its files below the output
// folder and returns false with a reason when a file cannot be written.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace art {

struct MainLayout;

// The main window's backdrop for a layout (the full window, ARGB).
QImage DrawBackdrop(const MainLayout& layout);

// Capture button image: button 0 photo, 1 video, 2 audio; state 0 normal,
// 1 highlighted, 2 pressed, 3 dimmed, 4 and 5 the recording blink frames.
QImage DrawCaptureButton(const MainLayout& layout, const QImage& backdrop, int button, int state);

bool WriteMainWindowArt(const QString& outDir, QString* error);
bool WriteSkin(const QString& outDir, QString* error);
bool WriteDialogArt(const QString& outDir, QString* error);
bool WriteShotSound(const QString& outDir, QString* error);

// The application icon: its PNG sizes, one drawn at a size, and the icon
// theme folders (scalable/apps/velmo-webcam.svg, NxN/apps/velmo-webcam.png).
const std::vector<int>& IconSizes();
QImage DrawAppIcon(int size);
bool WriteAppIcon(const QString& themeDir, QString* error);

// Saves img as a 24-bit BMP; false with a reason on failure.
bool SaveBmp(const QImage& img, const QString& path, QString* error);
// Saves img as PNG with its alpha; false with a reason on failure.
bool SavePng(const QImage& img, const QString& path, QString* error);

}  // namespace art
