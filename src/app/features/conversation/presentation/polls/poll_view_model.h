#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/models/poll.h"
#include "core/util/keyed_rows.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/presentation/polls/poll_rules.h"

namespace zelvo {

// The option rows of one poll; rows follow the options by id.
class PollOptionsModel : public KeyedRowsModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by a PollViewModel")
 public:
  enum Role {
    OptionIdRole = Qt::UserRole + 1,
    TextRole,
    ChosenRole,
    ShowsBarRole,
    BarFractionRole,
    ResultColorRole,
    PercentRole,
    TappableRole,
  };
  struct Row {
    PollOption option;
    poll_rules::OptionLook look;
    bool chosen = false;
  };

  using KeyedRowsModel::KeyedRowsModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(QList<Row> rows);
  const QList<Row>& rows() const { return _rows; }

 private:
  QList<Row> _rows;
};

// What PollView draws of the poll of one message. The poll comes from the
// conversation's feed (`feed` + `messageId`), and follows it after a vote; or
// is set directly (`poll`, a Poll value).
class PollViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::MessagesController* feed READ feed WRITE setFeed NOTIFY feedChanged)
  Q_PROPERTY(double messageId READ messageIdValue WRITE setMessageIdValue NOTIFY feedChanged)
  Q_PROPERTY(QVariant poll READ pollValue WRITE setPollValue NOTIFY pollChanged)
  Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY pollChanged)
  Q_PROPERTY(bool hasPoll READ hasPoll NOTIFY pollChanged)
  Q_PROPERTY(QString question READ question NOTIFY pollChanged)
  Q_PROPERTY(QString kindLine READ kindLine NOTIFY pollChanged)
  Q_PROPERTY(QString footer READ footer NOTIFY pollChanged)
  Q_PROPERTY(bool closed READ closed NOTIFY pollChanged)
  Q_PROPERTY(bool showsResults READ showsResults NOTIFY pollChanged)
  Q_PROPERTY(zelvo::PollOptionsModel* options READ options CONSTANT)
  // "Ещё 9 990 вариантов" below the rows while options are left out; empty
  // once all show.
  Q_PROPERTY(QString moreLabel READ moreLabel NOTIFY pollChanged)
 public:
  // The rows drawn at first, and how many more each "ещё" shows: a poll
  // costs what it shows, however many options came.
  static constexpr int kShownOptions = 10;

  explicit PollViewModel(QObject* parent = nullptr);

  MessagesController* feed() const { return _feed; }
  void setFeed(MessagesController* feed);
  double messageIdValue() const { return double(_messageId); }
  void setMessageIdValue(double id);
  QVariant pollValue() const;
  void setPollValue(const QVariant& value);
  void setPoll(std::optional<Poll> poll);
  QColor barColor() const { return _barColor; }
  void setBarColor(const QColor& color);

  bool hasPoll() const { return _poll.has_value(); }
  QString question() const { return _poll ? _poll->question : QString(); }
  QString kindLine() const { return _poll ? poll_rules::kindLine(*_poll) : QString(); }
  QString footer() const { return _poll ? poll_rules::footer(*_poll) : QString(); }
  bool closed() const { return _poll && _poll->closed; }
  bool showsResults() const { return _poll && poll_rules::showsResults(*_poll); }
  PollOptionsModel* options() { return &_options; }
  QString moreLabel() const;
  static QString moreLabelFor(qint64 hidden);

  // Shows the next kShownOptions options.
  Q_INVOKABLE void showMore();

  // A vote for the option through the feed; nothing when the poll is closed
  // (a failure changes nothing and shows nothing).
  Q_INVOKABLE void vote(double optionId);

 signals:
  void feedChanged();
  void pollChanged();

 private:
  void readFromFeed();
  void rebuildRows();

  QPointer<MessagesController> _feed;
  QMetaObject::Connection _feedConnection;
  qint64 _messageId = 0;
  std::optional<Poll> _poll;
  QColor _barColor = QColor(0x2A, 0x8B, 0xF2);
  qsizetype _shown = kShownOptions;
  PollOptionsModel _options;
};

}  // namespace zelvo
