#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// How many user-perceived characters each kind of field takes (InputBound
// holds the field to it). Where the service refuses longer texts, the bound
// is the service's, so what the user typed is never refused for its length.
namespace input_limits {
inline constexpr int kGroupName = 64;
inline constexpr int kGroupDescription = 255;
inline constexpr int kGroupAddress = 32;
inline constexpr int kOwnName = 64;
inline constexpr int kUsername = 32;
inline constexpr int kBio = 500;
// A query travels in the URL: at this length even the longest characters
// percent-encode to well under the 64 KiB a request line may take.
inline constexpr int kSearchQuery = 100;
inline constexpr int kReportComment = 1000;
inline constexpr int kTopicName = 60;
inline constexpr int kTopicEmoji = 2;
inline constexpr int kFolderName = 64;
inline constexpr int kMemberTitle = 30;
inline constexpr int kPhone = 32;
inline constexpr int kEmail = 254;
// A message, a scheduled message and an answer to a story.
inline constexpr int kMessageBody = 4096;
// Any other field (passwords, links, a call's reason).
inline constexpr int kField = 1024;
}  // namespace input_limits

// The table for QML, as the singleton "InputLimits".
class InputLimits : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int groupName MEMBER _groupName CONSTANT)
  Q_PROPERTY(int groupDescription MEMBER _groupDescription CONSTANT)
  Q_PROPERTY(int groupAddress MEMBER _groupAddress CONSTANT)
  Q_PROPERTY(int ownName MEMBER _ownName CONSTANT)
  Q_PROPERTY(int username MEMBER _username CONSTANT)
  Q_PROPERTY(int bio MEMBER _bio CONSTANT)
  Q_PROPERTY(int searchQuery MEMBER _searchQuery CONSTANT)
  Q_PROPERTY(int reportComment MEMBER _reportComment CONSTANT)
  Q_PROPERTY(int topicName MEMBER _topicName CONSTANT)
  Q_PROPERTY(int topicEmoji MEMBER _topicEmoji CONSTANT)
  Q_PROPERTY(int folderName MEMBER _folderName CONSTANT)
  Q_PROPERTY(int memberTitle MEMBER _memberTitle CONSTANT)
  Q_PROPERTY(int phone MEMBER _phone CONSTANT)
  Q_PROPERTY(int email MEMBER _email CONSTANT)
  Q_PROPERTY(int messageBody MEMBER _messageBody CONSTANT)
  Q_PROPERTY(int field MEMBER _field CONSTANT)
 public:
  using QObject::QObject;

 private:
  int _groupName = input_limits::kGroupName;
  int _groupDescription = input_limits::kGroupDescription;
  int _groupAddress = input_limits::kGroupAddress;
  int _ownName = input_limits::kOwnName;
  int _username = input_limits::kUsername;
  int _bio = input_limits::kBio;
  int _searchQuery = input_limits::kSearchQuery;
  int _reportComment = input_limits::kReportComment;
  int _topicName = input_limits::kTopicName;
  int _topicEmoji = input_limits::kTopicEmoji;
  int _folderName = input_limits::kFolderName;
  int _memberTitle = input_limits::kMemberTitle;
  int _phone = input_limits::kPhone;
  int _email = input_limits::kEmail;
  int _messageBody = input_limits::kMessageBody;
  int _field = input_limits::kField;
};

}  // namespace zelvo

