#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include "zelvo/engine/export.h"

namespace zelvo::platform {

// The application's main window. Geometry is in logical pixels; the device
// pixel ratio says how many physical pixels one of them is.
class ZELVO_ENGINE_EXPORT WindowManager : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kServiceId = "zelvo.window_manager";
  using QObject::QObject;

  // The native title is exactly this text: no application name is appended.
  virtual void setTitle(const QString& title) = 0;
  virtual void setSize(const QSize& size) = 0;
  virtual void setMinimumSize(const QSize& size) = 0;
  // Centres the window on the work area of its screen.
  virtual void center() = 0;
  virtual QRect bounds() const = 0;          // the normal (un-maximised) rectangle
  virtual void setBounds(const QRect& rect) = 0;
  // Shows the window in its normal state when it was hidden or minimised.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void restore() = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMaximized() const = 0;
  virtual void unmaximize() = 0;
  virtual bool isFullScreen() const = 0;
  virtual void setFullScreen(bool fullScreen) = 0;
  virtual double devicePixelRatio() const = 0;
  // While set, the close button only reports closeRequested().
  virtual void setPreventClose(bool prevent) = 0;
  virtual void destroy() = 0;
  // The native handle of the window (HWND on Windows, the window id elsewhere);
  // 0 when there is none.
  virtual quintptr nativeHandle() const = 0;

 signals:
  void closeRequested();
  void resized();
  void moved();
};

}  // namespace zelvo::platform
