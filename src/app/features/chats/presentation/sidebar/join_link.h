#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class ProviderContainer;

// What a text pasted into the join dialog names.
struct JoinTarget {
  enum class Kind {
    Nothing,  // empty, or slashes only: the dialog stays as it is
    Invalid,  // holds something no token or address can be: a clear error
    Token,    // an invitation token, for POST "/join/{token}"
    Slug,     // "@address" of a public group or channel, for POST "/join-public/{slug}"
  };
  Kind kind = Kind::Nothing;
  QString value;

  bool operator==(const JoinTarget&) const = default;
};

// Reads the join dialog's text. The token is the last non-empty "/" piece
// (the whole text without a "/"); of an http(s) link only the path counts,
// so its query and fragment never reach the request; any other text with a
// "?" or "#" is refused. Tokens hold letters,
// digits, "_" and "-"; a piece starting with "@" is a public address (the
// rules of @handles). Anything else, such as "?", "#", "%", "..", blanks or
// Cyrillic letters in the piece, is Invalid and is never sent.
class JoinLink {
 public:
  static constexpr int kMaxTokenLength = 128;
  static JoinTarget parse(const QString& text);
  static bool validToken(const QString& token);
  static bool validSlug(const QString& slug);
  static QString invalidText();
  static QString failedText();  // any failure that is no ApiException
};

// The join dialog's logic. submit() answers what the dialog does:
//   "none"    nothing (empty text): it stays open;
//   "invalid" errorText is set: it stays open with the text;
//   "joining" it closes; the join runs on its own and, once the service
//             joined, reloads the chat list and opens the conversation; a
//             failure shows a snack bar with the service's message.
class JoinLinkState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  Q_PROPERTY(QString hint READ hint CONSTANT)
 public:
  explicit JoinLinkState(QObject* parent = nullptr);

  QString errorText() const { return _errorText; }
  QString hint() const;

  Q_INVOKABLE QString submit(const QString& text);
  // Typing clears an error shown for the previous text.
  Q_INVOKABLE void edited();

  // Runs the join of a valid target on the application's container; for
  // tests. Never throws.
  static void join(ProviderContainer& container, const JoinTarget& target);

 signals:
  void errorTextChanged();

 private:
  void setError(const QString& text);
  QString _errorText;
};

}  // namespace zelvo
