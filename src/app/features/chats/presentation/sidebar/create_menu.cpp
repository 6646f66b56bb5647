/*
 * Keeps the create menu's open flag and the list of entries it offers. press() opens the menu and
 * chosen() closes it. chosen() checks the value against items(), so a new entry is accepted as
 * soon as it is listed there.
 */
#include "features/chats/presentation/sidebar/create_menu.h"

#include <QVariantMap>

namespace zelvo {

namespace {

QVariantMap entry(const char* value, const char* label, const char* icon) {
  return {{QStringLiteral("value"), QString::fromLatin1(value)},
          {QStringLiteral("label"), QString::fromUtf8(label)},
          {QStringLiteral("icon"), QString::fromLatin1(icon)}};
}

}  // namespace

CreateMenu::CreateMenu(QObject* parent) : QObject(parent) {}

QVariantList CreateMenu::items() {
  return {entry("story", "Добавить историю", "book-open"), entry("group", "Новая группа", "users"),
          entry("channel", "Новый канал", "broadcast"), entry("join", "Вступить по ссылке", "link")};
}

bool CreateMenu::press() {
  if (_open) return false;
  _open = true;
  emit openChanged();
  return true;
}

QString CreateMenu::chosen(const QVariant& value) {
  if (_open) {
    _open = false;
    emit openChanged();
  }
  // A value that is not a string becomes an empty action, which matches no entry and so returns
  // the same as a dismissal.
  const QString action = value.typeId() == QMetaType::QString ? value.toString() : QString();
  for (const QVariant& item : items())
    if (item.toMap().value(QStringLiteral("value")).toString() == action) return action;
  return {};
}

}  // namespace zelvo
