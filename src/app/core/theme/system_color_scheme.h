#pragma once

#include <QObject>
#include <optional>

namespace zelvo {

// Whether the OS prefers dark applications. Windows: the registry value
// AppsUseLightTheme; elsewhere the desktop portal's "color-scheme", else the
// GTK settings file. Nothing here blocks: the portal answers asynchronously,
// and until an answer arrives the scheme is unknown (read as light).
class SystemColorScheme : public QObject {
  Q_OBJECT
 public:
  explicit SystemColorScheme(QObject* parent = nullptr);

  // Starts the first query and the watch for changes; once.
  void start();

  std::optional<bool> prefersDark() const { return _dark; }

  // Portal "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference.
  static std::optional<bool> fromPortalValue(uint value);
  // GTK settings.ini text: gtk-application-prefer-dark-theme, or a theme name
  // ending in "-dark".
  static std::optional<bool> fromGtkSettings(const QString& iniText);

 signals:
  void changed();

 private:
  friend class PortalListener;
  void set(std::optional<bool> dark);
  void readFallback();
#ifdef _WIN32
  bool eventFilter(QObject* watched, QEvent* event) override;
  void readRegistry();
#endif

  bool _started = false;
  std::optional<bool> _dark;
};

}  // namespace zelvo
