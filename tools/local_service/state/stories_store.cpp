/*
 * Keeps the demo stories, seeds them, and builds the story feed one viewer sees. reseed()
 * recreates a fixed set with times relative to the present, so the feed has seen, unseen, expired
 * and empty cases whenever it runs. feedFor() collects live stories of the viewer and of people in
 * shared conversations, groups them by author, orders the groups and writes them as JSON. The
 * pictures are gradients that media() draws on request and caches by name.
 */
#include "local_service/state/stories_store.h"

#include <algorithm>

#include "local_service/local_service.h"
#include "local_service/demo/png_canvas.h"
#include "local_service/state/state.h"

namespace local_service {

namespace {

constexpr qint64 kLifetimeSecs = 24 * 3600;

// One gradient picture: the file name it is asked for by, the top and bottom colour as 0xRRGGBB,
// and a flag handed on to the drawing function.
struct Picture {
  const char* name;
  quint32 top;
  quint32 bottom;
  bool disc;
};

// The photos of the demo stories: portrait gradients, 9:16.
constexpr Picture kPictures[] = {
    {"dawn.png", 0xff9a62, 0x6a3093, true},
    {"sea.png", 0x43cea2, 0x185a9d, true},
    {"forest.png", 0xa8e063, 0x2f6d3a, false},
    {"night.png", 0x3a3f77, 0x0f0c29, true},
    {"berry.png", 0xf857a6, 0x7b2ff7, false},
};

// Only the text and the height vary; the styling is fixed. styledText() is the form with
// everything open.
QJsonObject textLayer(const QString& text, double y) {
  return QJsonObject{{"type", "text"},   {"x", 50.0},     {"y", y},      {"text", text},
                     {"color", "white"}, {"size", 28},    {"rotate", 0}, {"font", "classic"},
                     {"highlight", false}};
}

QJsonObject emojiLayer(const QString& emoji, double x, double y) {
  return QJsonObject{{"type", "emoji"}, {"x", x}, {"y", y}, {"emoji", emoji}, {"size", 56}, {"rotate", -12}};
}

QJsonObject styledText(const QString& text, double x, double y, const char* color, int size, int rotate,
                       const char* font, bool highlight) {
  return QJsonObject{{"type", "text"},   {"x", x},         {"y", y},      {"text", text},
                     {"color", color},   {"size", size},   {"rotate", rotate}, {"font", font},
                     {"highlight", highlight}};
}

QJsonObject linkLayer(const QString& url, const QString& label, double x, double y) {
  return QJsonObject{{"type", "link"}, {"x", x}, {"y", y}, {"url", url}, {"label", label}};
}

}  // namespace

// Returns a fresh array on each call, so reseed() can append further layers to its own copy.
QJsonArray StoriesStore::showcaseElements() {
  const QString longText = QStringLiteral(
      "Длинный текст истории: он переносится по словам и остаётся по центру, сколько бы строк ни занял. "
      "Двести знаков нужны, чтобы увидеть, как ведут себя тени и межстрочный интервал на всю ширину.");
  return QJsonArray{
      styledText(QStringLiteral("Классика"), 50.0, 12.0, "white", 34, 0, "classic", false),
      styledText(QStringLiteral("Неон"), 28.0, 21.0, "rose", 36, -4, "neon", false),
      styledText(QStringLiteral("mono 12:30"), 72.0, 21.5, "amber", 24, 3, "mono", false),
      styledText(QStringLiteral("Засечки"), 50.0, 29.5, "sky", 32, 0, "serif", false),
      styledText(QStringLiteral("На подложке"), 30.0, 38.0, "white", 20, -6, "classic", true),
      styledText(QStringLiteral("Ещё одна"), 74.0, 39.0, "emerald", 20, 7, "serif", true),
      QJsonObject{{"type", "emoji"}, {"x", 14.0}, {"y", 49.0}, {"emoji", "🎉"}, {"size", 56}, {"rotate", -14}},
      QJsonObject{{"type", "emoji"}, {"x", 86.0}, {"y", 48.0}, {"emoji", "🌊"}, {"size", 44}, {"rotate", 12}},
      linkLayer(QStringLiteral("https://example.org/zelvo"), QStringLiteral("Наш сайт"), 50.0, 46.5),
      QJsonObject{{"type", "mention"}, {"x", 34.0}, {"y", 53.0}, {"username", "anna"}},
      QJsonObject{{"type", "poll"},
                  {"x", 50.0},
                  {"y", 69.5},
                  {"question", "Куда поедем летом?"},
                  {"options", QJsonArray{"На море", "В горы", "На дачу", "Останусь дома"}},
                  {"rotate", 0}},
      styledText(longText, 50.0, 91.5, "white", 13, 0, "classic", false),
  };
}

StoriesStore::StoriesStore(State& state, LocalService& service) : QObject(&service), _state(state), _service(service) {
  setObjectName(QStringLiteral("storiesStore"));
  // Seeding looks up users in the state, so these have to exist before the store is constructed;
  // authors not found are left out.
  reseed();
}

StoriesStore* StoriesStore::of(LocalService& service) {
  return service.findChild<StoriesStore*>(QStringLiteral("storiesStore"), Qt::FindDirectChildrenOnly);
}

// Puts the stories and the other test settings back to their start. The picture cache is kept,
// since a picture depends only on its name.
void StoriesStore::reseed() {
  _stories.clear();
  _emptyOwnGroups.clear();
  _emptyGroups.clear();
  _lastFormParts.clear();
  // One moment serves for all stories, so their distances in time are exact: 180 minutes ago is
  // this moment minus 10,800 s.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto image = [&](qint64 author, const char* picture, int minutesAgo) {
    DemoStory s;
    s.authorId = author;
    s.kind = QStringLiteral("image");
    s.mediaUrl = mediaPath(QString::fromLatin1(picture));
    s.createdAt = now.addSecs(-60 * minutesAgo);
    return s;
  };
  auto background = [&](qint64 author, const QString& preset, const QString& text, int minutesAgo) {
    DemoStory s;
    s.authorId = author;
    s.kind = QStringLiteral("text");
    s.background = preset;
    s.text = text;
    s.createdAt = now.addSecs(-60 * minutesAgo);
    return s;
  };

  // The first demo user: two own stories, one already watched by a friend.
  if (_state.user(1)) {
    DemoStory a = image(1, "dawn.png", 180);
    a.viewers = {1, 2, 3};
    a.elements = QJsonArray{textLayer(QStringLiteral("Доброе утро!"), 78.0)};
    add(a);
    DemoStory b = background(1, QStringLiteral("sunset"), QStringLiteral("Новый проект на подходе"), 40);
    b.elements = QJsonArray{emojiLayer(QStringLiteral("🚀"), 70.0, 30.0)};
    add(b);
  }
  // An author with unseen stories: the first one seen, the second not; an
  // expired one that no feed shows.
  if (_state.user(2)) {
    // 26 * 60 minutes is 26 hours, two more than a story lives.
    DemoStory old = image(2, "night.png", 26 * 60);
    add(old);
    // Every layer type and font over a gradient, with a layer of a type the
    // client does not know and a link it must not open.
    DemoStory showcase = background(2, QStringLiteral("grad:#6a3093:#a044ff"), QString(), 330);
    showcase.elements = showcaseElements();
    showcase.elements.append(QJsonObject{{"type", "sticker"}, {"x", 50.0}, {"y", 50.0}, {"sticker_id", 7}});
    showcase.elements.append(linkLayer(QStringLiteral("file:///etc/passwd"), QStringLiteral("Файл"), 66.0, 53.0));
    add(showcase);
    DemoStory seen = image(2, "sea.png", 300);
    seen.viewers = {1};
    add(seen);
    DemoStory fresh = background(2, QStringLiteral("grad:#1e3c72:#2a5298"), QStringLiteral("Кто на концерт вечером?"), 25);
    add(fresh);
  }
  // An author whose stories the first user has all seen.
  if (_state.user(3)) {
    DemoStory s = image(3, "forest.png", 600);
    s.viewers = {1, 2};
    s.likers = {1};
    add(s);
    DemoStory t = image(3, "berry.png", 420);
    t.viewers = {1};
    t.elements = QJsonArray{textLayer(QStringLiteral("Выходные 🌿"), 20.0)};
    add(t);
  }
  // A few more friends, so that the strip scrolls.
  if (_state.user(4)) add(background(4, QStringLiteral("ocean"), QStringLiteral("Релиз в пятницу 🎉"), 90));
  if (_state.user(9)) {
    DemoStory s = image(9, "berry.png", 200);
    s.viewers = {1};
    add(s);
  }
  if (_state.user(6)) {
    // Built as an image to get author and time, then turned into a video by replacing the kind and
    // the address.
    DemoStory clip = image(6, "sea.png", 15);
    clip.kind = QStringLiteral("video");
    clip.mediaUrl = mediaPath(QStringLiteral("clip.mp4"));
    add(clip);
    add(image(6, "sea.png", 10));
  }
  // An author whose group comes without stories.
  if (_state.user(5)) _emptyGroups.insert(5);
}

// An id or time the caller has set is kept; an id of 0 and an invalid time are filled in. The
// story is stored as a copy, so later changes have to go through story().
qint64 StoriesStore::add(DemoStory story) {
  if (story.id == 0) story.id = _state.nextId();
  if (!story.createdAt.isValid()) story.createdAt = QDateTime::currentDateTimeUtc();
  _stories.append(story);
  return story.id;
}

// Finds expired stories too. The pointer goes into the list and can become invalid with the next
// add or removal.
DemoStory* StoriesStore::story(qint64 id) {
  for (auto& s : _stories)
    if (s.id == id) return &s;
  return nullptr;
}

// False when no story has this id.
bool StoriesStore::remove(qint64 id) {
  return _stories.removeIf([id](const DemoStory& s) { return s.id == id; }) > 0;
}

void StoriesStore::removeStoriesOf(qint64 authorId) {
  _stories.removeIf([authorId](const DemoStory& s) { return s.authorId == authorId; });
}

// The limit itself counts as expired: 86,399 s after creation a story is live, at 86,400 s no
// longer. A time in the future gives a negative age and is live.
bool StoriesStore::isLive(const DemoStory& story, const QDateTime& now) const {
  return story.createdAt.secsTo(now) < kLifetimeSecs;
}

// Empty text, background and media address are left out instead of sent as empty strings. The view
// count drops the author: viewers 1, 2 and 3 on a story by user 1 give 2.
QJsonObject StoriesStore::storyJson(const DemoStory& story, qint64 viewerId) const {
  QJsonObject o{{"id", story.id}, {"kind", story.kind}};
  if (!story.text.isEmpty()) o["text"] = story.text;
  if (!story.background.isEmpty()) o["background"] = story.background;
  if (!story.mediaUrl.isEmpty()) o["media_url"] = _service.baseUrl() + story.mediaUrl;
  o["liked"] = story.likers.contains(viewerId);
  // The author's own views are not counted.
  o["views_count"] = int(story.viewers.size() - (story.viewers.contains(story.authorId) ? 1 : 0));
  o["elements"] = story.elements;
  return o;
}

// Works in steps: find the allowed authors, group their live stories, add the empty groups, sort,
// then write JSON. The groups hold pointers into the story list, which must not change during the
// call.
QJsonArray StoriesStore::feedFor(qint64 viewerId) const {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Group {
    qint64 authorId;
    QList<const DemoStory*> stories;
    bool unseen = false;
    QDateTime newest;
  };
  QList<Group> groups;
  // Finds or creates the author's group. The reference holds only until the next group is
  // appended, as the list may then move.
  auto groupOf = [&](qint64 authorId) -> Group& {
    for (auto& g : groups)
      if (g.authorId == authorId) return g;
    groups.append(Group{authorId, {}, false, {}});
    return groups.last();
  };
  // The viewer's own stories and those of people the viewer shares a chat with.
  QSet<qint64> authors{viewerId};
  const ConversationStore& store = _state.conversations;
  for (qint64 id : store.conversationIds()) {
    const DemoConversation* c = store.conversation(id);
    // Only membership counts here; being able to read a public conversation does not bring its
    // members' stories into the feed.
    if (!c || !c->isMember(viewerId)) continue;
    for (const DemoMember& m : c->members) authors.insert(m.userId);
  }
  for (const DemoStory& s : _stories) {
    if (!isLive(s, now) || !authors.contains(s.authorId)) continue;
    Group& g = groupOf(s.authorId);
    g.stories.append(&s);
    // One story the viewer has not watched is enough to mark the group. This applies to the
    // viewer's own group as well.
    g.unseen = g.unseen || !s.viewers.contains(viewerId);
    if (!g.newest.isValid() || s.createdAt > g.newest) g.newest = s.createdAt;
  }
  // Makes the viewer's group appear without stories; if live ones exist, groupOf() finds that
  // group and nothing changes.
  if (_emptyOwnGroups.contains(viewerId)) groupOf(viewerId);
  for (qint64 authorId : _emptyGroups)
    if (authorId != viewerId && authors.contains(authorId)) groupOf(authorId);
  // The viewer's own group comes first, then groups with unseen stories, and within each part the
  // most recent first. If user 1 shares conversations with all seeded authors, the order is 1, 6,
  // 2, 4, 9, 3 and last the empty group of 5.
  std::stable_sort(groups.begin(), groups.end(), [viewerId](const Group& a, const Group& b) {
    const bool ownA = a.authorId == viewerId, ownB = b.authorId == viewerId;
    if (ownA != ownB) return ownA;
    if (a.unseen != b.unseen) return a.unseen;
    return a.newest > b.newest;
  });

  QJsonArray feed;
  for (Group& g : groups) {
    // Stories can outlast their author's user record; such a group is dropped.
    if (!_state.user(g.authorId)) continue;
    // Play order: oldest first.
    std::stable_sort(g.stories.begin(), g.stories.end(),
                     [](const DemoStory* a, const DemoStory* b) { return a->createdAt < b->createdAt; });
    QJsonArray stories;
    for (const DemoStory* s : g.stories) stories.append(storyJson(*s, viewerId));
    feed.append(QJsonObject{{"user", _state.conversations.userJson(g.authorId)}, {"has_unseen", g.unseen}, {"stories", stories}});
  }
  return feed;
}

// Draws only the names in kPictures, at 360 by 640 pixels, and keeps the result for the next
// request. Other names give nullopt and leave the cache as it is, so it holds at most five
// pictures.
std::optional<QByteArray> StoriesStore::media(const QString& name) const {
  auto cached = _mediaCache.constFind(name);
  if (cached != _mediaCache.constEnd()) return *cached;
  for (const Picture& p : kPictures) {
    if (name != QLatin1String(p.name)) continue;
    const QByteArray png = gradientPng(360, 640, p.top, p.bottom, p.disc);
    _mediaCache.insert(name, png);
    return png;
  }
  return std::nullopt;
}

}  // namespace local_service
