#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

namespace zelvo {

// The round picture of a user or conversation: the network image cropped to
// the circle, and the initials on one of eight gradients without one, while
// it loads and when it fails. The image comes through the QML engine's
// network access, which carries the authorisation.
class AppAvatar : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString initials READ initials WRITE setInitials NOTIFY initialsChanged)
  // "id" is taken in QML; this is the id that picks the gradient. A double
  // for QML, which cannot assign 64-bit integers; ids stay below 2^53.
  Q_PROPERTY(double avatarId READ avatarIdNumber WRITE setAvatarIdNumber NOTIFY avatarIdChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY avatarUrlChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  Q_PROPERTY(bool showsInitials READ showsInitials NOTIFY statusChanged)
 public:
  enum Status { Null, Loading, Ready, Error };
  Q_ENUM(Status)

  explicit AppAvatar(QQuickItem* parent = nullptr);
  ~AppAvatar() override;

  QString initials() const { return _initials; }
  void setInitials(const QString& initials);
  qint64 avatarId() const { return _avatarId; }
  void setAvatarId(qint64 id);
  double avatarIdNumber() const { return double(_avatarId); }
  void setAvatarIdNumber(double id) { setAvatarId(qint64(id)); }
  QString avatarUrl() const { return _url; }
  void setAvatarUrl(const QString& url);
  qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  Status status() const { return _status; }
  bool showsInitials() const { return _status != Ready; }

  void paint(QPainter* painter) override;

  // Pair number id modulo 8, in 0..7 for every id (-1 is 7).
  static int gradientIndex(qint64 id);
  // Top and bottom colour of a pair.
  static QColor gradientTop(int index);
  static QColor gradientBottom(int index);
  static qreal initialsPixelSize(qreal radius) { return 0.7 * radius; }
  // A new picture was put at url: its decoded and disk-cached copies go, and
  // every avatar showing it fetches it again.
  static void forgetUrl(const QString& url);

 signals:
  void initialsChanged();
  void avatarIdChanged();
  void avatarUrlChanged();
  void radiusChanged();
  void statusChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void load();
  void setStatus(Status status);
  void decode(const QByteArray& bytes, int generation);
  int decodeWidth() const;
  void cancel();

  QString _initials;
  qint64 _avatarId = 0;
  QString _url;
  qreal _radius = 20;
  Status _status = Null;
  QImage _image;
  int _generation = 0;
  bool _pending = false;
  QPointer<QNetworkReply> _reply;
};

}  // namespace zelvo
