#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/auth/application/auth_state.h"

namespace zelvo {

class AuthController;

// One entry of the page stack.
struct Location {
  QString path;       // without query
  QString page;       // page name, "NotFoundPage" when nothing matches
  qint64 id = 0;      // the ":id" of "/chats/:id"
  int key = 0;        // unique per shown page
};

// Path routes, the sign-in redirect and the page stack. The redirect runs on
// every navigation and again whenever the session state changes.
class Router : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the application")
  Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
  Q_PROPERTY(QString location READ location NOTIFY pagesChanged)
  Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshCountChanged)
 public:
  static constexpr const char* kInitialLocation = "/splash";

  explicit Router(AuthController* auth, QObject* parent = nullptr);

  // Which page shows a path (its query part ignored).
  static Location match(const QString& path);
  // Where a location goes for a session status; none means stay.
  static std::optional<QString> redirect(AuthStatus status, const QString& path);
  // The QML file of a page inside the module.
  static QString pageSource(const QString& page);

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

 signals:
  // kind: "replace", "push" or "pop".
  void navigated(const QString& kind);
  void pagesChanged();
  void refreshCountChanged();

 private:
  void refresh();
  AuthStatus status() const;
  Location make(const QString& path);

  AuthController* _auth;
  QList<Location> _stack;
  int _refreshCount = 0;
  int _nextKey = 1;
};

extern const Provider<Router> routerProvider;

}  // namespace zelvo
