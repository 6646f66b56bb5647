/*
 * Forwards calls from QML to the helpers that do the work. Nothing is computed or stored here, so
 * a change in behaviour belongs in those helpers.
 */
#include "core/util/format.h"

#include "core/util/image_cache_width.h"
#include "core/util/open_external_url.h"
#include "core/util/russian_phone_formatter.h"
#include "core/util/time_format.h"

namespace zelvo {

QString Format::forList(const QDateTime& time) const { return TimeFormat::forList(time); }
QString Format::forMessage(const QDateTime& time) const { return TimeFormat::forMessage(time); }
QString Format::dayLabel(const QDateTime& time) const { return TimeFormat::dayLabel(time); }
bool Format::sameDay(const QDateTime& a, const QDateTime& b) const { return TimeFormat::sameDay(a, b); }
QString Format::phone(const QString& text) const { return RussianPhoneFormatter::format(text); }
int Format::imageCacheWidth(QQuickItem* item, qreal logicalWidth) const {
  // The qualified name reaches the free function; unqualified, the call would find this member
  // first and recurse.
  return zelvo::imageCacheWidth(item, logicalWidth);
}
bool Format::openExternalUrl(const QUrl& url) const { return zelvo::openExternalUrl(url); }

}  // namespace zelvo
