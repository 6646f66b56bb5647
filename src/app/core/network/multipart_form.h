#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QHttpMultiPart;
class QObject;

namespace zelvo {

// A multipart/form-data body: text fields and files, sent in the order added.
class MultipartForm {
 public:
  struct Part {
    QString name;
    QString value;                  // a text field's value
    std::optional<QString> filePath;  // a file read from disk when sent
    QByteArray bytes;               // a file given in memory
    QString fileName;               // empty for a text field
    QString contentType;
    bool isFile() const { return !fileName.isEmpty(); }
  };

  MultipartForm& addField(const QString& name, const QString& value);
  // A file from disk. Its name defaults to the file's own; the content type
  // follows the extension of that name unless given.
  MultipartForm& addFile(const QString& name, const QString& filePath, const QString& fileName = {},
                         const QString& contentType = {});
  MultipartForm& addBytes(const QString& name, const QByteArray& bytes, const QString& fileName,
                          const QString& contentType = {});

  const QList<Part>& parts() const { return _parts; }
  bool isEmpty() const { return _parts.isEmpty(); }

  // "image/jpeg" for "a.jpg"; "application/octet-stream" when unknown.
  static QString contentTypeFor(const QString& fileName);

  // The body to send; null with `error` set when a file cannot be opened.
  QHttpMultiPart* build(QObject* parent, QString* error) const;

 private:
  QList<Part> _parts;
};

}  // namespace zelvo
