#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace local_service {

class LocalService;
class State;

struct DemoSticker {
  qint64 id = 0;
  QString url;   // "/media/…" on the service's own origin
  QString mime;  // "image/svg+xml" or "image/png"
  QString keyword;
};

struct DemoStickerPack {
  qint64 id = 0;
  QString slug;
  QString name;
  QList<DemoSticker> stickers;
};

// The sticker catalogue, which packs each user has added (in the order
// added), and the pictures of the generated stickers.
class StickerStore : public QObject {
  Q_OBJECT
 public:
  StickerStore(State& state, LocalService& service);

  static StickerStore* of(LocalService& service);

  const QList<DemoStickerPack>& packs() const { return _packs; }
  const DemoStickerPack* pack(const QString& slug) const;
  const DemoSticker* sticker(qint64 id) const;

  QStringList installedOf(qint64 userId) const;
  bool isInstalled(qint64 userId, const QString& slug) const { return installedOf(userId).contains(slug); }
  void install(qint64 userId, const QString& slug);    // appended; no change when already there
  void uninstall(qint64 userId, const QString& slug);

  // Views for one user (service-api.md 18.9).
  QJsonObject packJson(const DemoStickerPack& pack) const;
  QJsonObject catalogueEntryJson(const DemoStickerPack& pack, qint64 userId) const;

  // A generated sticker picture: its bytes and content type.
  struct Art {
    QByteArray body;
    QByteArray contentType;
  };
  std::optional<Art> art(const QString& name) const;

  static QString artPath(const QString& name) { return QStringLiteral("/media/sticker-art/") + name; }

 private:
  QString absolute(const QString& url) const;

  State& _state;
  LocalService& _service;
  QList<DemoStickerPack> _packs;
  QStringList _defaultInstalled;
  QHash<qint64, QStringList> _installed;  // users who changed their packs
  mutable QHash<QString, Art> _artCache;
};

}  // namespace local_service
