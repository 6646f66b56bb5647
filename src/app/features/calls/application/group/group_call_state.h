#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// One remote participant as the call page shows it: a tile per leg.
struct GroupPeer {
  qint64 id = 0;
  QString name = QStringLiteral("—");
  std::optional<QString> avatar;
  bool hasVideo = false;

  bool operator==(const GroupPeer&) const = default;
};

// The fields a change of the held call may replace; the rest stays.
struct GroupCallChange {
  std::optional<QList<GroupPeer>> peers;
  std::optional<bool> muted;
  std::optional<bool> cameraOff;
  std::optional<bool> hasLocalVideo;
  std::optional<bool> sharingScreen;
  std::optional<bool> speakerOn;
};

// The held group call, replaced whole on every change. No conversation id
// is the idle state.
struct GroupCallState {
  std::optional<qint64> conversationId;
  QString title;
  QList<GroupPeer> peers;
  bool muted = false;
  bool cameraOff = false;
  bool hasLocalVideo = false;
  bool sharingScreen = false;
  bool speakerOn = false;
  std::optional<QDateTime> startedAt;

  bool isHeld() const { return conversationId.has_value(); }

  GroupCallState copyWith(const GroupCallChange& c) const {
    GroupCallState s = *this;
    if (c.peers) s.peers = *c.peers;
    if (c.muted) s.muted = *c.muted;
    if (c.cameraOff) s.cameraOff = *c.cameraOff;
    if (c.hasLocalVideo) s.hasLocalVideo = *c.hasLocalVideo;
    if (c.sharingScreen) s.sharingScreen = *c.sharingScreen;
    if (c.speakerOn) s.speakerOn = *c.speakerOn;
    return s;
  }

  bool operator==(const GroupCallState&) const = default;
};

}  // namespace zelvo
