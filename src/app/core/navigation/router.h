#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/providers/provider_container.h"

namespace zelvo {

// One entry of the page stack.
struct Location {
  QString path;       // without query
  QString page;       // page name, "NotFoundPage" when nothing matches
  qint64 id = 0;      // the ":id" of "/chats/:id"
  int key = 0;        // unique per shown page
};

// What the application's pages are: the page that shows a path, where the
// session sends a path instead (none means stay), and a page's QML file.
struct Routes {
  std::function<Location(const QString& path)> match;
  std::function<std::optional<QString>(const QString& path)> redirect;
  std::function<QString(const QString& page)> pageSource;
};

// The page stack. The redirect runs on every navigation and again whenever
// the session state changes.
class Router : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the application")
  Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
  Q_PROPERTY(QString location READ location NOTIFY pagesChanged)
  Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshCountChanged)
 public:
  static constexpr const char* kInitialLocation = "/splash";

  explicit Router(Routes routes, QObject* parent = nullptr);

  // The path without its query part and trailing slash.
  static QString stripQuery(const QString& path);

  QVariantList pages() const;
  QString location() const;
  int refreshCount() const { return _refreshCount; }
  QList<Location> stack() const { return _stack; }

  Q_INVOKABLE void go(const QString& path);
  Q_INVOKABLE void push(const QString& path);
  Q_INVOKABLE void pop();
  Q_INVOKABLE bool canPop() const { return _stack.size() > 1; }
  // Back to the first page, one pop at a time.
  void popToFirst() {
    while (canPop()) pop();
  }
  // The session's state changed: the shown page is checked again.
  void sessionChanged();

 signals:
  // kind: "replace", "push" or "pop".
  void navigated(const QString& kind);
  void pagesChanged();
  void refreshCountChanged();

 private:
  void refresh();
  std::optional<QString> redirect(const QString& path) const;
  Location make(const QString& path);

  Routes _routes;
  QList<Location> _stack;
  int _refreshCount = 0;
  int _nextKey = 1;
};

// Made where the application is composed (app/routes.cpp), which knows the
// pages and the session.
extern const Provider<Router> routerProvider;

}  // namespace zelvo
