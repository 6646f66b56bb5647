/*
 * Derives display values from raw catalogue entries on each call, leaning on Qt's JSON conversions
 * for defaults, and flattens an installed pack's stickers into maps for QML.
 */
#include "features/stickers/presentation/sticker_rows.h"
#include "core/util/russian_plural.h"

#include <QVariantMap>

namespace zelvo::sticker_rows {

namespace {

QString text(const QJsonObject& pack, const char* key) { return pack.value(QLatin1String(key)).toString(); }

}  // namespace

QString slug(const QJsonObject& pack) { return text(pack, "slug"); }
QString name(const QJsonObject& pack) { return text(pack, "name"); }
QString coverUrl(const QJsonObject& pack) { return text(pack, "cover_url"); }
QString coverMime(const QJsonObject& pack) { return text(pack, "cover_mime"); }
bool installed(const QJsonObject& pack) { return pack.value(QLatin1String("installed")).toBool(false); }

QString countText(const QJsonObject& pack) {
  // The zelvo:: qualifier is needed because the name alone finds this namespace's own countText. A
  // count of 12 goes in as 12; a fraction such as 2.5 is no whole number and becomes 0.
  return zelvo::countText(pack.value(QLatin1String("stickers_count")).toInteger(0)) + QStringLiteral(" стикеров");
}

QString actionText(const QJsonObject& pack) {
  return installed(pack) ? QStringLiteral("Удалить") : QStringLiteral("Добавить");
}

QVariantList cellMaps(const StickerPack& pack) {
  QVariantList list;
  list.reserve(pack.stickers.size());
  for (const Sticker& s : pack.stickers) {
    QVariantMap m;
    // JavaScript numbers are doubles, exact for whole ids up to 2^53.
    m.insert(QStringLiteral("id"), double(s.id));
    m.insert(QStringLiteral("url"), s.url);
    m.insert(QStringLiteral("mime"), s.mime.value_or(QString()));
    list << m;
  }
  return list;
}

}  // namespace zelvo::sticker_rows
