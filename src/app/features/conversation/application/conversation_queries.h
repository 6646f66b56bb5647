#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "core/models/message.h"
#include "core/models/topic.h"
#include "core/providers/provider_container.h"

namespace zelvo {

class ConversationRepository;

// One conversation's record (GET "/conversations/{id}"). Fetched on first
// read; refresh() fetches it afresh (after any draft save in flight) while
// the cached copy keeps showing, so a reopened screen never returns a stale
// draft, role or forum flag.
class ConversationHeader : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // The Conversation, or null while none has arrived.
  Q_PROPERTY(QVariant conversation READ conversationValue NOTIFY changed)
 public:
  ConversationHeader(std::shared_ptr<ConversationRepository> repository, qint64 conversationId,
                     QObject* parent = nullptr);

  qint64 conversationId() const { return _id; }
  const std::optional<Conversation>& value() const { return _value; }
  bool isLoaded() const { return _value.has_value(); }
  bool hasError() const { return !_value && _error.has_value(); }
  QString errorText() const { return _error.value_or(QString()); }
  QVariant conversationValue() const;

  // The record: the cached one, else the one being fetched (started if none
  // is). Throws what the fetch threw.
  QCoro::Task<Conversation> get();
  // Fetches again; a failure keeps the cached record. Never throws.
  Q_INVOKABLE void refresh();

  // The screen's bookkeeping of a changed record (tests too).
  void setValue(Conversation conversation);

 signals:
  void changed();
  // A fetch ended; `forumChanged` when "is_forum" differs from the record
  // held before.
  void fetched(bool forumChanged);
  void failed();

 private:
  QCoro::Task<void> _fetch();

  std::shared_ptr<ConversationRepository> _repository;
  qint64 _id;
  std::optional<Conversation> _value;
  std::optional<QString> _error;
  bool _fetching = false;
  quint64 _generation = 0;
};

// A conversation's selected forum topic; none at first.
class TopicSelection : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant topicId READ topicIdValue WRITE setTopicIdValue NOTIFY changed)
 public:
  using QObject::QObject;
  std::optional<qint64> value() const { return _value; }
  void set(std::optional<qint64> topicId);
  QVariant topicIdValue() const { return _value ? QVariant(double(*_value)) : QVariant(); }
  void setTopicIdValue(const QVariant& v);
  Q_INVOKABLE void clear() { set(std::nullopt); }

 signals:
  void changed();

 private:
  std::optional<qint64> _value;
};

// The message answered or edited in the composer; none at first.
class MessageSelection : public QObject {
  Q_OBJECT
  // The Message, or null.
  Q_PROPERTY(QVariant message READ messageValue NOTIFY changed)
  Q_PROPERTY(bool isSet READ isSet NOTIFY changed)
 public:
  using QObject::QObject;
  const std::optional<Message>& value() const { return _value; }
  void set(std::optional<Message> message);
  bool isSet() const { return _value.has_value(); }
  QVariant messageValue() const { return _value ? QVariant::fromValue(*_value) : QVariant(); }
  Q_INVOKABLE void clear() { set(std::nullopt); }

 signals:
  void changed();

 private:
  std::optional<Message> _value;
};

// A list query of one conversation (pinned messages, topics): reload()
// fetches it; the newest reload wins; a failure keeps the previous list.
template <class T>
struct ListQueryState {
  std::optional<QList<T>> items;  // none until the first success
  bool loading = false;
  bool failed = false;
};

// What QML sees of a list query; the lists themselves are typed below.
class ConversationListQuery : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
 public:
  ConversationListQuery(std::shared_ptr<ConversationRepository> repository, qint64 conversationId, QObject* parent)
      : QObject(parent), _repository(std::move(repository)), _id(conversationId) {}
  virtual bool isLoaded() const = 0;
  virtual int count() const = 0;
  virtual bool hasError() const = 0;
  Q_INVOKABLE void reload() { load(); }
  // The item at the index, or null.
  Q_INVOKABLE virtual QVariant at(int index) const = 0;
  virtual QCoro::Task<void> load() = 0;

 signals:
  void changed();

 protected:
  std::shared_ptr<ConversationRepository> _repository;
  qint64 _id;
  quint64 _generation = 0;
};

template <class T>
class ConversationList : public ConversationListQuery {
 public:
  using ConversationListQuery::ConversationListQuery;
  const std::optional<QList<T>>& items() const { return _state.items; }
  bool isLoaded() const override { return _state.items.has_value(); }
  int count() const override { return _state.items ? int(_state.items->size()) : 0; }
  bool hasError() const override { return _state.failed; }
  QVariant at(int index) const override {
    if (!_state.items || index < 0 || index >= _state.items->size()) return {};
    return QVariant::fromValue(_state.items->at(index));
  }

 protected:
  ListQueryState<T> _state;
};

class PinnedMessages final : public ConversationList<Message> {
 public:
  PinnedMessages(std::shared_ptr<ConversationRepository> repository, qint64 conversationId, QObject* parent = nullptr)
      : ConversationList(std::move(repository), conversationId, parent) {}
  QCoro::Task<void> load() override;
};

class TopicsQuery final : public ConversationList<Topic> {
 public:
  TopicsQuery(std::shared_ptr<ConversationRepository> repository, qint64 conversationId, QObject* parent = nullptr)
      : ConversationList(std::move(repository), conversationId, parent) {}
  QCoro::Task<void> load() override;
};

// Per-conversation queries and selections, all in the session scope: they
// go with the session.
extern const ProviderFamily<ConversationHeader, qint64> conversationHeaderProvider;
extern const ProviderFamily<TopicSelection, qint64> selectedTopicProvider;
extern const ProviderFamily<MessageSelection, qint64> editingMessageProvider;
extern const ProviderFamily<MessageSelection, qint64> replyToMessageProvider;
// Screens reload these when they show (the container keeps them cached).
extern const ProviderFamily<PinnedMessages, qint64> pinnedMessagesProvider;
extern const ProviderFamily<TopicsQuery, qint64> topicsProvider;

}  // namespace zelvo
