#pragma once

#include <windows.h>

#include <string>

// The plain Win32 part of the main window: class registration, creation
// scaled to the monitor's DPI, the window procedure, and one child window
// that always fills the client area.
class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden; origin and size are logical units and are
  // scaled by the DPI of the monitor that holds the origin. True when the
  // window exists and OnCreated agreed. An earlier window of this object is
  // destroyed first.
  bool CreateNativeWindow(const std::wstring& title, const Point& origin, const Size& size);

  void DestroyNativeWindow();

  // When set, destroying the window posts WM_QUIT (ends the message loop).
  void SetQuitWhenClosed(bool quit_when_closed);

  // Makes `content` the child that fills the client area, and focuses it.
  void AttachChildView(HWND content);

  RECT ClientArea();

  // ShowWindow(SW_SHOWNORMAL); true when the window was visible before.
  bool ShowNormal();

  // Null before creation and once the window is destroyed.
  HWND GetHandle() const { return _windowHandle; }

 protected:
  virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  // Called once the native window exists; false makes creation fail.
  virtual bool OnCreated();

  // Called while the native window is being torn down.
  virtual void OnDestroyed();

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

 private:
  bool _quitWhenClosed = false;
  HWND _windowHandle = nullptr;
  HWND _childContent = nullptr;

  friend class WindowClassRegistry;
};

// Registers the main window class once per process; unregistered again when
// the last window object goes.
class WindowClassRegistry {
 public:
  static WindowClassRegistry* GetInstance();

  // The class name, registering the class first when needed.
  const wchar_t* GetWindowClass();

  void UnregisterWindowClass();

 private:
  WindowClassRegistry() = default;

  bool _classRegistered = false;
};
