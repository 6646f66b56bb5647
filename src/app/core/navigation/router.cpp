/*
 * Keeps a stack of locations, the last being the current page, and announces each change with
 * pagesChanged, then navigated. go follows redirects and replaces the whole stack, while push and
 * pop change only its top. The constructor calls go, so the stack starts with one entry, and pop
 * never removes the last.
 */
#include "core/navigation/router.h"

#include <QVariantMap>

namespace zelvo {

Router::Router(Routes routes, QObject* parent) : QObject(parent), _routes(std::move(routes)) {
  go(QString::fromLatin1(kInitialLocation));
}

// "/chats/5/?x=1" becomes "/chats/5"; the size check keeps a lone "/" from becoming empty.
QString Router::stripQuery(const QString& path) {
  const qsizetype q = path.indexOf(QLatin1Char('?'));
  QString p = q >= 0 ? path.left(q) : path;
  if (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

QVariantList Router::pages() const {
  QVariantList out;
  for (const Location& l : _stack) {
    out.append(QVariantMap{{"path", l.path}, {"page", l.page}, {"id", l.id}, {"key", l.key},
                           {"source", _routes.pageSource ? _routes.pageSource(l.page) : QString()}});
  }
  return out;
}

QString Router::location() const { return _stack.isEmpty() ? QString() : _stack.last().path; }

std::optional<QString> Router::redirect(const QString& path) const {
  return _routes.redirect ? _routes.redirect(path) : std::nullopt;
}

Location Router::make(const QString& path) {
  Location l = _routes.match ? _routes.match(path) : Location{path, QStringLiteral("NotFoundPage"), 0, 0};
  // Each entry takes a new key, so one path pushed twice gives two distinct pages.
  l.key = _nextKey++;
  return l;
}

void Router::go(const QString& path) {
  QString target = stripQuery(path);
  // A redirect's own target is checked again, but never more than a few hops.
  for (int hops = 0; hops < 4; ++hops) {
    const auto next = redirect(target);
    if (!next || *next == target) break;
    target = *next;
  }
  _stack = {make(target)};
  emit pagesChanged();
  emit navigated(QStringLiteral("replace"));
}

void Router::push(const QString& path) {
  const QString target = stripQuery(path);
  // A redirected push replaces the whole stack through go, dropping the pages below.
  if (redirect(target)) {
    go(target);
    return;
  }
  _stack.append(make(target));
  emit pagesChanged();
  emit navigated(QStringLiteral("push"));
}

void Router::pop() {
  if (_stack.size() <= 1) return;
  _stack.removeLast();
  emit pagesChanged();
  emit navigated(QStringLiteral("pop"));
}

void Router::sessionChanged() {
  ++_refreshCount;
  emit refreshCountChanged();
  refresh();
}

void Router::refresh() {
  if (_stack.isEmpty()) return;
  // Only the top entry is checked, but a redirect drops those below it too.
  if (redirect(_stack.last().path)) go(_stack.last().path);
}

}  // namespace zelvo
