#pragma once

#include <QList>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/models/message.h"
#include "core/models/user.h"
#include "core/network/multipart_form.h"
#include "features/stories/data/story.h"
#include "features/stories/domain/story_layer.h"

namespace zelvo {

class ApiClient;

// A feed reply without a "data" list, or with a group or story that does
// not parse: the whole feed fails.
class StoriesReplyError : public std::runtime_error {
 public:
  StoriesReplyError() : std::runtime_error("stories reply without a readable list of groups") {}
  explicit StoriesReplyError(const char* what) : std::runtime_error(what) {}
};

// A photo or video to publish that cannot be read: nothing was sent.
class StoryFileError : public std::runtime_error {
 public:
  explicit StoryFileError(const QString& path)
      : std::runtime_error("cannot read the story's file " + path.toStdString()) {}
};

// The stories area of the service. Holds the ApiClient and nothing else:
// no cache, no state between calls; every failure reaches the caller.
class StoriesRepository {
 public:
  explicit StoriesRepository(std::shared_ptr<ApiClient> api);

  // GET "/stories": the groups in the reply's order. Throws ApiException or
  // StoriesReplyError.
  QCoro::Task<QList<StoryGroup>> feed();

  // POST "/stories" with the form of publishForm. A file that cannot be
  // read fails before anything is sent; a video goes from disk as it is sent.
  QCoro::Task<void> publish(QString background, QList<StoryLayer> elements, std::optional<QString> photoPath,
                            std::optional<QString> videoPath);
  // POST "/stories/{id}/view".
  QCoro::Task<void> markViewed(qint64 storyId);
  // POST "/stories/{id}/like": the new state, false when the reply has none.
  QCoro::Task<bool> toggleLike(qint64 storyId);
  // POST "/stories/{id}/reply" with the text as given (the caller trims).
  QCoro::Task<Message> reply(qint64 storyId, QString text);
  // GET "/stories/{id}/viewers".
  QCoro::Task<QList<User>> viewers(qint64 storyId);
  // DELETE "/stories/{id}".
  QCoro::Task<void> deleteStory(qint64 storyId);

  // "photo", else "video"; "background" only without a file; "elements" as
  // one JSON array text only when there are any.
  static MultipartForm publishForm(const QString& background, const QList<StoryLayer>& elements,
                                   const std::optional<QString>& photoPath, const std::optional<QString>& videoPath);
  static bool likedFromJson(const QJsonObject& reply);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<StoriesRepository> storiesRepositoryProvider;

}  // namespace zelvo
