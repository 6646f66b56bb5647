/*
 * Lets desktop code run in tests without a screen, tray or disk. Each fake implements one
 * interface in memory: the test sets its public fields beforehand, hands it to the code and reads
 * the fields afterwards. FakeWindowManager and FakePlacement also keep their calls as text in
 * order, and FakeTray can write into the window manager's list so that the two can be compared.
 * Failures are switched on by flags, and an unreadable window is an empty optional.
 */
#pragma once

// Stand-ins for the window manager, the tray, the placement and the bounds
// store: they keep the state that the real ones would show on screen.
#include <QRect>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/desktop/desktop_window_service.h"
#include "core/desktop/window_placement.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/tray.h"
#include "zelvo/platform/window_manager.h"

namespace zelvo::test {

// Both conversions go by width and height, because QRect::right() is one less than left plus
// width: 109 for a rectangle at 10 that is 100 wide.
inline desktop::PxRect px(const QRect& r) { return desktop::PxRect::fromSize(r.x(), r.y(), r.width(), r.height()); }
inline QRect qrect(const desktop::PxRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

class FakeWindowManager final : public platform::WindowManager {
 public:
  QString title;
  QSize size;
  QSize minimumSize;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool fullScreen = false;
  bool preventClose = false;
  bool destroyed = false;
  int centered = 0;
  int focused = 0;
  int restored = 0;
  // The same number as FakePlacement::handle, so by default both fakes speak of one window.
  quintptr native = 0x42;
  QRect normalBounds;
  QStringList log;  // the calls in order

  void setTitle(const QString& t) override { title = t; log << "title"; }
  void setSize(const QSize& s) override { size = s; log << "size"; }
  void setMinimumSize(const QSize& s) override { minimumSize = s; log << "minimumSize"; }
  void center() override { ++centered; log << "center"; }
  QRect bounds() const override { return normalBounds; }
  // Ignored and not logged: bounds() goes on returning what the test put into normalBounds.
  void setBounds(const QRect&) override {}
  void show() override {
    // Showing a minimized window restores it first, so the log reads "restore", "show" and
    // restored goes up by one.
    if (minimized) restore();
    visible = true;
    log << "show";
  }
  void hide() override { visible = false; log << "hide"; }
  void focus() override { ++focused; log << "focus"; }
  void restore() override { minimized = false; ++restored; log << "restore"; }
  bool isMinimized() const override { return minimized; }
  bool isVisible() const override { return visible; }
  bool isMaximized() const override { return maximized; }
  void unmaximize() override { maximized = false; log << "unmaximize"; }
  bool isFullScreen() const override { return fullScreen; }
  void setFullScreen(bool f) override { fullScreen = f; log << "fullScreen"; }
  double devicePixelRatio() const override { return 1.0; }
  // The two directions get different log words, so a test can see that closing was allowed before
  // "destroy".
  void setPreventClose(bool p) override { preventClose = p; log << (p ? "preventClose" : "allowClose"); }
  void destroy() override { destroyed = true; visible = false; log << "destroy"; }
  // The handle turns into 0 once the window is destroyed, so code that asks too late gets no
  // window.
  quintptr nativeHandle() const override { return destroyed ? 0 : native; }
};

class FakeTray final : public platform::Tray {
 public:
  bool available = true;
  bool failIcon = false;
  QString icon;
  QString toolTip;
  QList<platform::TrayMenuItem> menu;
  int popUps = 0;
  bool destroyed = false;
  // Not owned and null by default, in which case nothing is logged. The list must outlive the
  // tray's destroy().
  QStringList* log = nullptr;  // shared with the window manager's, to see the order

  bool isAvailable() const override { return available; }
  void setIcon(const QString& path) override {
    // Throws before the assignment, so icon keeps the last path that was accepted. An unavailable
    // tray refuses icons even without failIcon.
    if (failIcon || !available) throw platform::PlatformError("icon refused");
    icon = path;
  }
  void setToolTip(const QString& text) override { toolTip = text; }
  void setMenu(const QList<platform::TrayMenuItem>& items) override { menu = items; }
  void popUpMenu() override { ++popUps; }
  void destroy() override {
    destroyed = true;
    if (log) *log << "tray.destroy";
  }

  // Lets a test pick a menu item by key instead of relying on its number. The first match wins,
  // and -1 means that no item has the key.
  int idOf(const QString& key) const {
    for (const auto& item : menu)
      if (item.key == key) return item.id;
    return -1;
  }
};

// One window on a set of monitors, as Win32 would report them.
class FakePlacement final : public desktop::WindowPlacement {
 public:
  quintptr handle = 0x42;
  std::optional<desktop::PxRect> rect;        // none: unreadable
  std::optional<desktop::PxRect> normalRect;  // none: the same as rect
  std::vector<desktop::PxRect> monitors;
  std::vector<desktop::PxRect> areas;
  // Added to the width by the first sizing, as a DPI change on the way would.
  int sizeDrift = 0;
  QStringList calls;  // "M x,y" for moves, "S x,y wxh" for moves with sizing

  quintptr findWindow() override { return handle; }
  std::optional<desktop::PxRect> windowRect(quintptr w) override {
    // A handle other than the fake's own reads as a window that can't be measured.
    if (w != handle) return std::nullopt;
    return rect;
  }
  std::optional<desktop::PxRect> normalWindowRect(quintptr w) override {
    if (w != handle) return std::nullopt;
    return normalRect ? normalRect : rect;
  }
  bool overlapsMonitor(const desktop::PxRect& r) override {
    // The comparisons are strict, so edges that merely touch don't overlap: beside a monitor from
    // 0 to 1920, a window whose left is 1920 is off it.
    for (const auto& m : monitors)
      if (std::min(r.right, m.right) > std::max(r.left, m.left) && std::min(r.bottom, m.bottom) > std::max(r.top, m.top))
        return true;
    return false;
  }
  std::optional<desktop::PxRect> primaryWorkArea() override {
    if (areas.empty()) return std::nullopt;
    // The first entry of areas stands for the primary monitor, so the order in which a test fills
    // the list matters.
    return areas.front();
  }
  std::vector<desktop::PxRect> workAreas() override { return areas; }
  void setWindowPos(quintptr, const desktop::PxRect& r, bool moveOnly) override {
    // A window without a known rectangle counts as 0 by 0 at the origin, so a move alone leaves it
    // with no size.
    const desktop::PxRect old = rect.value_or(desktop::PxRect::fromSize(0, 0, 0, 0));
    if (moveOnly) {
      calls << QStringLiteral("M %1,%2").arg(r.left).arg(r.top);
      // A move keeps the old size and ignores the one in r.
      rect = desktop::PxRect::fromSize(r.left, r.top, old.width(), old.height());
      return;
    }
    // Logs the size asked for, before the drift is added, so calls and rect can differ.
    calls << QStringLiteral("S %1,%2 %3x%4").arg(r.left).arg(r.top).arg(r.width()).arg(r.height());
    rect = desktop::PxRect::fromSize(r.left, r.top, r.width() + sizeDrift, r.height());
    // The drift applies once: with 20 set, asking for a width of 800 gives 820, and asking again
    // gives 800.
    sizeDrift = 0;
  }
};

class FakeBoundsStore final : public WindowBoundsStore {
 public:
  std::optional<desktop::SavedBounds> value;
  bool failRead = false;
  bool failWrite = false;
  int writes = 0;

  QCoro::Task<std::optional<desktop::SavedBounds>> read() override {
    // Thrown inside a coroutine, so the error is kept in the task and reaches the caller when it
    // awaits the result, not at the call.
    if (failRead) throw platform::PlatformError("read failed");
    co_return value;
  }
  QCoro::Task<void> write(desktop::SavedBounds b) override {
    // Counted before the failure, so writes includes failed attempts, while value keeps what was
    // last stored.
    ++writes;
    if (failWrite) throw platform::PlatformError("write failed");
    value = b;
    // The only coroutine keyword in this body. Without it write() would be an ordinary function
    // that returns no task.
    co_return;
  }
};

}  // namespace zelvo::test
