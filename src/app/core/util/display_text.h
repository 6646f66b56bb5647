#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Texts from the service (error messages, field errors and whatever a later
// screen shows from a reply) are cut before they are laid out: a text of
// megabytes would otherwise cost gigabytes in the text layout.
namespace ServiceText {
// At most this many user-perceived characters are shown, then "…".
inline constexpr int kMaxCharacters = 300;
// And at most this many UTF-16 units, so that one character built of
// thousands of combining marks cannot make a huge layout either.
inline constexpr int kMaxUnits = 4096;

// The text for one line (a name, a preview, a title): without the explicit
// direction controls, cut at a grapheme boundary with "…" where something
// was cut off. A text within both limits and without those controls comes
// back unchanged.
QString forDisplay(const QString& text, int maxCharacters = kMaxCharacters);

// The explicit direction controls (embeddings and overrides U+202A–U+202E,
// isolates U+2066–U+2069) taken out, so that a name, a file name or a link
// text shows in its stored order ("txt.exe" never reads "exe.txt"). The
// implicit marks and the text's own right-to-left letters stay.
QString withoutDirectionControls(const QString& text);
bool isDirectionControl(QChar c);

// A body whose direction controls act only inside their own paragraph:
// each paragraph closes what it opened (and drops closers it never opened),
// so nothing after it, in the body or beside it, is reordered.
QString directionContained(const QString& text);
}  // namespace ServiceText

// ServiceText for QML, as the singleton "DisplayText": every banner, snack bar
// and field error that shows a service's text runs it through cut().
class DisplayText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int maxCharacters READ maxCharacters CONSTANT)
 public:
  using QObject::QObject;
  int maxCharacters() const { return ServiceText::kMaxCharacters; }
  Q_INVOKABLE QString cut(const QString& text) const { return ServiceText::forDisplay(text); }
};

}  // namespace zelvo
