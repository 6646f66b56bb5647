#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/network/api_exception.h"
#include "core/network/multipart_form.h"
#include "core/providers/provider_container.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace zelvo {

class ApiNetworkAccessManager;
class CachedToken;
class TokenStorage;

// Query parameters, sent in the order they were inserted (the order the
// service documents); each value is sent as text, a list value repeats the
// key. Inserting a key again replaces its value in place.
class QueryParams {
 public:
  using Entry = std::pair<QString, QVariant>;
  QueryParams() = default;
  QueryParams(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) insert(e.first, e.second);
  }

  void insert(const QString& key, const QVariant& value) {
    for (Entry& e : _entries) {
      if (e.first == key) {
        e.second = value;
        return;
      }
    }
    _entries.push_back({key, value});
  }
  QVariant value(const QString& key) const {
    for (const Entry& e : _entries)
      if (e.first == key) return e.second;
    return {};
  }
  bool contains(const QString& key) const {
    for (const Entry& e : _entries)
      if (e.first == key) return true;
    return false;
  }
  bool isEmpty() const { return _entries.empty(); }
  qsizetype size() const { return qsizetype(_entries.size()); }

  // Map-like iteration: it.key(), it.value().
  class const_iterator {
   public:
    explicit const_iterator(std::vector<Entry>::const_iterator it) : _it(it) {}
    const QString& key() const { return _it->first; }
    const QVariant& value() const { return _it->second; }
    const_iterator& operator++() {
      ++_it;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return _it == other._it; }
    bool operator!=(const const_iterator& other) const { return _it != other._it; }

   private:
    std::vector<Entry>::const_iterator _it;
  };
  const_iterator begin() const { return const_iterator(_entries.begin()); }
  const_iterator end() const { return const_iterator(_entries.end()); }
  const_iterator constBegin() const { return begin(); }
  const_iterator constEnd() const { return end(); }

 private:
  std::vector<Entry> _entries;
};

// The one REST client. Paths are relative to the base URL plus "/api/v1"
// ("/me"); put ids and other texts into paths with pathSegment(). Every verb
// completes with the reply's JSON object (empty when a 2xx reply has no JSON
// object body) and fails with ApiException.
class ApiClient : public QObject {
  Q_OBJECT
 public:
  // baseUrl: scheme, host and optional port, no trailing slash.
  ApiClient(std::shared_ptr<TokenStorage> tokens, const QString& baseUrl, QObject* parent = nullptr);
  ~ApiClient() override;

  // Called (not waited for) when the service answers 401 to a request that
  // carried the current token; the session installs it.
  void setOnUnauthorized(std::function<void()> callback);

  QCoro::Task<QJsonObject> get(QString path, QueryParams query = {});
  QCoro::Task<QJsonObject> post(QString path);
  QCoro::Task<QJsonObject> post(QString path, QJsonObject data);
  QCoro::Task<QJsonObject> post(QString path, MultipartForm form);
  QCoro::Task<QJsonObject> put(QString path, QJsonObject data);
  QCoro::Task<QJsonObject> patch(QString path, QJsonObject data);
  QCoro::Task<QJsonObject> del(QString path);
  QCoro::Task<QJsonObject> del(QString path, QJsonObject data);

  // Fetches an absolute http(s) URL into a file: written under a temporary
  // name and renamed on success, so a failure leaves nothing (and an older
  // file stays as it was). The token goes along only to the service's origin.
  // Throws ApiException for failures of the exchange, std::runtime_error when
  // the file cannot be written.
  QCoro::Task<void> download(QUrl url, QString filePath);

  // The HTTP object for requests outside the verbs (absolute URLs, raw
  // replies). Its requests get "Accept", the bearer token for the service's
  // origin, the time-outs, the size cap, the redirect rule and the 401 rule;
  // failures are not mapped.
  QNetworkAccessManager* http() const;

  QString baseUrl() const { return _baseUrl; }  // without "/api/v1"
  QUrl apiUrl(const QString& path, const QueryParams& query = {}) const;
  // Same scheme, host and port as the base URL.
  bool isServiceOrigin(const QUrl& url) const;

  // The most a reply (not a download to a file) may hold; a larger one is
  // aborted as it arrives and fails as a failure without a reply.
  static constexpr qint64 kMaxReplyBytes = 16LL * 1024 * 1024;

  // connect: until the connection carries data. receive: for REST replies
  // the time from the request being fully sent to the reply's end, however
  // slowly it arrives; for downloads to a file the longest silence.
  void setConnectTimeout(std::chrono::milliseconds timeout);
  void setReceiveTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds connectTimeout() const;
  std::chrono::milliseconds receiveTimeout() const;

  // One path segment, percent-encoded so that no text can add segments, a
  // query or a fragment.
  static QString pathSegment(const QString& text);
  // Query text with every reserved character escaped ("+" as "%2B").
  static QString encodeQuery(const QueryParams& query);

 private:
  struct Body;
  QCoro::Task<QJsonObject> send(QByteArray verb, QString path, QueryParams query, std::shared_ptr<Body> body);

  std::shared_ptr<TokenStorage> _tokens;
  QString _baseUrl;
  ApiNetworkAccessManager* _http;
};

// The "Authorization" header for images and media from the service, read
// synchronously from the cached token.
class ImageHeaders {
 public:
  explicit ImageHeaders(std::shared_ptr<const CachedToken> token, QUrl serviceBase = {})
      : _token(std::move(token)), _serviceBase(std::move(serviceBase)) {}
  // "Authorization": "Bearer <token>", or empty without a token.
  QMap<QString, QString> value() const;
  // The same, but only for an address on the service's own origin: media
  // players and downloads must not hand the token to another host.
  QMap<QString, QString> forUrl(const QUrl& url) const;

 private:
  std::shared_ptr<const CachedToken> _token;
  QUrl _serviceBase;
};

extern const Provider<ApiClient> apiClientProvider;
extern const Provider<ImageHeaders> imageHeadersProvider;

}  // namespace zelvo
