#include "core/widgets/stickers/svg_safety.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

namespace zelvo {

namespace {

QStringView localPart(QStringView qualified) {
  const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
  return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// QtSvg decodes what follows the last "base64," of an href that starts with
// "data" and lets QImage guess the format from the bytes, so an SVG hidden
// there would be rendered without our checks. Only known raster headers pass.
bool isInlineRaster(QStringView href) {
  const qsizetype at = href.lastIndexOf(QLatin1String("base64,"));
  if (at < 0) return true;  // QtSvg loads nothing for other data forms
  const QByteArray head = QByteArray::fromBase64(href.mid(at + 7, 1024).toLatin1());
  auto starts = [&head](const char* magic, qsizetype size) { return head.startsWith(QByteArray(magic, size)); };
  if (starts("\x89PNG\r\n\x1a\n", 8) || starts("\xff\xd8\xff", 3) || starts("GIF87a", 6) || starts("GIF89a", 6))
    return true;
  return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

struct IdRange {
  qint64 start;  // ordinal of the element
  qint64 end;    // one past its last descendant
  int state = 0; // 0 new, 1 being expanded, 2 done
  qint64 weight = 0;
};

struct Reference {
  qint64 ordinal;
  QString target;
};

class Expansion {
 public:
  Expansion(const SvgLimits& limits, std::vector<IdRange>& ranges, const QHash<QString, QList<int>>& ids,
            const std::vector<Reference>& refs)
      : _cap(limits.maxExpandedElements + 1), _maxChain(limits.maxReferenceChain), _ranges(ranges), _ids(ids),
        _refs(refs) {}

  // The elements drawn for the whole document, or -1 on a reference cycle.
  qint64 total(qint64 elements) {
    qint64 sum = std::min(elements, _cap);
    for (const Reference& r : _refs) {
      const qint64 w = ofId(r.target, 0);
      if (w < 0) return -1;
      sum = add(sum, w);
      if (sum >= _cap) break;
    }
    return sum;
  }

 private:
  qint64 add(qint64 a, qint64 b) const { return std::min(_cap, a + b); }

  qint64 ofId(const QString& id, int chain) {
    auto it = _ids.constFind(id);
    if (it == _ids.constEnd()) return 0;
    qint64 sum = 0;
    for (int index : *it) {
      const qint64 w = ofRange(index, chain + 1);
      if (w < 0) return -1;
      sum = add(sum, w);
    }
    return sum;
  }

  qint64 ofRange(int index, int chain) {
    IdRange& range = _ranges[index];
    if (range.state == 2) return range.weight;
    if (range.state == 1 || chain > _maxChain) return -1;
    range.state = 1;
    qint64 sum = range.end - range.start;
    auto it = std::lower_bound(_refs.begin(), _refs.end(), range.start,
                               [](const Reference& r, qint64 ordinal) { return r.ordinal < ordinal; });
    for (; it != _refs.end() && it->ordinal < range.end && sum < _cap; ++it) {
      const qint64 w = ofId(it->target, chain);
      if (w < 0) return -1;
      sum = add(sum, w);
    }
    range.weight = sum;
    range.state = 2;
    return sum;
  }

  const qint64 _cap;
  const int _maxChain;
  std::vector<IdRange>& _ranges;
  const QHash<QString, QList<int>>& _ids;
  const std::vector<Reference>& _refs;
};

}  // namespace

bool isSafeSvg(const QByteArray& utf8, const SvgLimits& limits) {
  if (utf8.isEmpty() || utf8.size() > limits.maxBytes) return false;
  // Entities are never needed by a sticker; refusing them outright rules out
  // every expansion attack before any parser sees the text.
  if (utf8.contains("<!ENTITY")) return false;

  QXmlStreamReader xml(utf8);
  xml.setNamespaceProcessing(false);  // as QtSvg reads it: prefixes stay in the names

  std::vector<IdRange> ranges;
  QHash<QString, QList<int>> ids;
  std::vector<Reference> refs;
  std::vector<int> open;  // range index of each open element, -1 without id
  qint64 ordinal = 0;
  bool sawRoot = false;

  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        sawRoot = true;
        if (static_cast<int>(open.size()) >= limits.maxDepth) return false;
        if (ordinal >= limits.maxExpandedElements) return false;
        const bool isImage = localPart(xml.name()) == QLatin1String("image");
        const bool isAnchor = localPart(xml.name()) == QLatin1String("a");
        int rangeIndex = -1;
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
          const QStringView name = localPart(attribute.qualifiedName());
          const QStringView value = attribute.value();
          if (name == QLatin1String("id") && attribute.prefix().isEmpty() && rangeIndex < 0) {
            rangeIndex = static_cast<int>(ranges.size());
            ranges.push_back(IdRange{ordinal, ordinal + 1});
            ids[value.toString()].append(rangeIndex);
          } else if (name == QLatin1String("href")) {
            const QStringView href = value.trimmed();
            if (isImage) {
              if (!href.startsWith(QLatin1String("data")) || !isInlineRaster(href)) return false;
            } else if (href.startsWith(QLatin1Char('#'))) {
              refs.push_back(Reference{ordinal, href.mid(1).toString()});
            } else if (!isAnchor) {
              return false;
            }
          }
        }
        open.push_back(rangeIndex);
        ++ordinal;
        break;
      }
      case QXmlStreamReader::EndElement:
        if (!open.empty()) {
          if (open.back() >= 0) ranges[open.back()].end = ordinal;
          open.pop_back();
        }
        break;
      case QXmlStreamReader::ProcessingInstruction:
      case QXmlStreamReader::EntityReference:
        return false;
      case QXmlStreamReader::DTD:
        if (!xml.entityDeclarations().isEmpty()) return false;
        break;
      case QXmlStreamReader::Invalid:
        return false;
      default:
        break;
    }
  }
  if (xml.hasError() || !sawRoot) return false;

  Expansion expansion(limits, ranges, ids, refs);
  const qint64 total = expansion.total(ordinal);
  return total >= 0 && total <= limits.maxExpandedElements;
}

}  // namespace zelvo
