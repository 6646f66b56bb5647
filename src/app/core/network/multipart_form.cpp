/*
 * Collects form parts in memory and turns them into a Qt multipart body on request. The add
 * methods only record values and return the form for chaining; files on disk are opened in build,
 * so an unreadable path shows up there and not when it is added. A non-empty file name is what
 * marks a part as a file.
 */
#include "core/network/multipart_form.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>

namespace zelvo {

namespace {

// Quotes inside a disposition parameter would end it early.
QByteArray dispositionValue(const QString& text) {
  QByteArray out = text.toUtf8();
  // Backslashes go first, or those added before quotes would be doubled: a"b becomes a\"b. Line
  // breaks become spaces, as they would end the header line.
  out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
  return out;
}

}  // namespace

MultipartForm& MultipartForm::addField(const QString& name, const QString& value) {
  Part part;
  part.name = name;
  part.value = value;
  _parts.append(part);
  return *this;
}

MultipartForm& MultipartForm::addFile(const QString& name, const QString& filePath, const QString& fileName,
                                      const QString& contentType) {
  Part part;
  part.name = name;
  part.filePath = filePath;
  part.fileName = fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName;
  part.contentType = contentType.isEmpty() ? contentTypeFor(part.fileName) : contentType;
  _parts.append(part);
  return *this;
}

MultipartForm& MultipartForm::addBytes(const QString& name, const QByteArray& bytes, const QString& fileName,
                                       const QString& contentType) {
  Part part;
  part.name = name;
  part.bytes = bytes;
  part.fileName = fileName.isEmpty() ? QStringLiteral("file") : fileName;
  part.contentType = contentType.isEmpty() ? contentTypeFor(part.fileName) : contentType;
  _parts.append(part);
  return *this;
}

QString MultipartForm::contentTypeFor(const QString& fileName) {
  static const QMimeDatabase db;
  // Matching by extension alone never reads the file, so the name need not exist on disk.
  const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return QStringLiteral("application/octet-stream");
  return type.name();
}

QHttpMultiPart* MultipartForm::build(QObject* parent, QString* error) const {
  auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
  for (const Part& p : _parts) {
    QHttpPart part;
    QByteArray disposition = "form-data; name=\"" + dispositionValue(p.name) + '"';
    if (!p.isFile()) {
      part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
      part.setBody(p.value.toUtf8());
      multi->append(part);
      continue;
    }
    disposition += "; filename=\"" + dispositionValue(p.fileName) + '"';
    part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
    part.setHeader(QNetworkRequest::ContentTypeHeader, p.contentType.toUtf8());
    if (p.filePath) {
      // The part does not own its device, so the file is a child of the multipart object: it stays
      // open while the body is sent, and deleting the body on failure also frees files opened for
      // earlier parts.
      auto* file = new QFile(*p.filePath, multi);
      if (!file->open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1").arg(p.fileName);
        delete multi;
        return nullptr;
      }
      part.setBodyDevice(file);
    } else {
      part.setBody(p.bytes);
    }
    multi->append(part);
  }
  return multi;
}

}  // namespace zelvo
