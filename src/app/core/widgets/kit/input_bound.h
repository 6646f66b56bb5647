#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QEvent;
class QKeyEvent;

namespace zelvo {

// Holds a text field (a TextEdit or TextInput, or the controls built on them)
// to at most `limit` user-perceived characters on every way in: a paste by
// key (Ctrl+V, Shift+Insert), the selection paste of the middle button, a
// drop and input-method commits are cut before the field sees them, typing
// stops at the limit, and whatever else gets past (a text set from code) is
// cut at once. A paste of megabytes then costs what the limit costs. A cut
// paste says so in a snack bar.
class InputBound : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  // Negative: no limit.
  Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
 public:
  explicit InputBound(QObject* parent = nullptr);
  ~InputBound() override;

  QQuickItem* target() const { return _target; }
  void setTarget(QQuickItem* target);
  int limit() const { return _limit; }
  void setLimit(int limit);

  // Pastes the clipboard as the paste key does; for menus that offer it.
  Q_INVOKABLE void paste();

  // The first `max` user-perceived characters of text (all of it when it is
  // shorter or max is negative). Walks no further than it keeps.
  static QString leftCharacters(const QString& text, int max);
  // How many user-perceived characters text holds, counting no further than
  // stop (so at most stop is returned).
  static int countCharacters(const QString& text, int stop);
  // The snack bar's text for a paste cut to limit characters.
  static QString cutNotice(int limit);

 signals:
  void targetChanged();
  void limitChanged();
  // A paste, drop or commit was cut to fit.
  void cut();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Inserts text in place of the selection (or at position when given),
  // cut to the room left; true when it was cut.
  bool insertBounded(const QString& text, int position = -1);
  // Characters that fit beside the text outside [from, to).
  int roomBeside(int from, int to) const;
  QString fieldText() const;
  bool refuseTyping(QKeyEvent* key) const;
  bool boundCommit(QEvent* event);
  void announceCut();

 private slots:
  void onTextChanged();

 private:

  QPointer<QQuickItem> _target;
  int _limit = -1;
  bool _forwarding = false;
  bool _trimming = false;
  QMetaObject::Connection _textConnection;
};

}  // namespace zelvo
