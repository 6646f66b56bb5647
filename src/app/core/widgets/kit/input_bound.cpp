/*
 * Holds the text of an editable item to a limit counted in user-perceived characters. The event
 * filter catches pastes, typed keys, drops and input-method commits before the item does;
 * roomBeside() tells how much still fits, and only that much is passed on. onTextChanged() catches
 * longer text that arrives by another way. The flags _forwarding and _trimming mark the class's
 * own changes so they aren't handled twice, and a negative limit switches the bounding off.
 */
#include "core/widgets/kit/input_bound.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

#include "core/widgets/overlays/overlays.h"

namespace zelvo {

namespace {

// No user-perceived character is longer than this many UTF-16 units in real
// text; a "character" of megabytes of combining marks is cut like any other
// text, so one cluster cannot smuggle a paste's whole size in.
constexpr qsizetype kUnitsPerCharacter = 32;

// The end of the max-th character of text, with the units looked at bounded
// by what is kept: the boundary finder reads its whole input up front, so it
// is given a growing window of the text, never a paste of megabytes.
qsizetype endOfCharacters(QStringView text, int max) {
  if (max <= 0) return 0;
  const qsizetype cap = qsizetype(max) * kUnitsPerCharacter;
  // For max 10 the window starts at 56 units and grows through 112 and 224 to the cap of 320.
  qsizetype window = std::min(text.size(), qsizetype(max) * 4 + 16);
  for (;;) {
    const bool whole = window >= text.size();
    const QStringView part = text.left(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part.data(), part.size());
    int count = 0;
    qsizetype end = 0;
    qsizetype before = 0;  // the boundary before end
    while (count < max) {
      const qsizetype next = finder.toNextBoundary();
      if (next <= 0) break;
      before = end;
      end = next;
      ++count;
    }
    // The window's own end is a boundary only when the text ends there.
    const bool atEdge = !whole && end >= part.size();
    // A boundary strictly inside the window is final; one at its edge may only be there because
    // the window splits a character.
    if (count >= max && !atEdge) return end;
    if (whole) return text.size();
    if (window >= cap) {
      // At the cap the character touching the edge is dropped, since its real end is unknown.
      qsizetype at = atEdge ? before : end;
      if (at <= 0) {
        // One cluster fills the window: cut it, not inside a surrogate pair.
        at = cap;
        if (at > 0 && at < text.size() && text.at(at).isLowSurrogate()) --at;
      }
      return at;
    }
    window = std::min({window * 2, cap, text.size()});
  }
}

bool isReadOnly(const QQuickItem* item) { return item->property("readOnly").toBool(); }

}  // namespace

InputBound::InputBound(QObject* parent) : QObject(parent) {}

InputBound::~InputBound() {
  if (_target) _target->removeEventFilter(this);
}

void InputBound::setTarget(QQuickItem* target) {
  if (target == _target) return;
  if (_target) {
    _target->removeEventFilter(this);
    disconnect(_textConnection);
  }
  _target = target;
  if (_target) {
    _target->installEventFilter(this);
    // Connected by name because QQuickItem itself declares no textChanged(); the signal comes from
    // the concrete text item.
    _textConnection = connect(_target, SIGNAL(textChanged()), this, SLOT(onTextChanged()));
  }
  emit targetChanged();
}

void InputBound::setLimit(int limit) {
  if (limit == _limit) return;
  _limit = limit;
  emit limitChanged();
  // A lowered limit applies to the text already in the field.
  onTextChanged();
}

QString InputBound::leftCharacters(const QString& text, int max) {
  // A character takes at least one unit, so text of no more than max units fits without a boundary
  // search. A negative max means no limit.
  if (max < 0 || text.size() <= max) return text;
  const qsizetype end = endOfCharacters(text, max);
  return end >= text.size() ? text : text.left(end);
}

int InputBound::countCharacters(const QString& text, int stop) {
  if (stop <= 0) return 0;
  const qsizetype end = endOfCharacters(text, stop);
  // Text remaining past the end means that stop was reached, or that the text is longer than 32
  // units per allowed character; both count as full. What goes on to the finder below is therefore
  // at most 32 * stop units long.
  if (end < text.size()) return stop;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (count < stop && finder.toNextBoundary() > 0) ++count;
  return count;
}

// 11 and 111 end in 1 as well but take the plural form, hence the test on the last two digits.
QString InputBound::cutNotice(int limit) {
  // Genitive after "до": 1, 21, 101 "символа"; the rest "символов".
  const bool one = limit % 10 == 1 && limit % 100 != 11;
  return QStringLiteral("Текст обрезан до %1 %2")
      .arg(QLocale(QLocale::Russian).toString(limit), one ? QStringLiteral("символа") : QStringLiteral("символов"));
}

QString InputBound::fieldText() const { return _target ? _target->property("text").toString() : QString(); }

// Counts the characters that may replace the range from..to, as if that range were already gone.
// With a limit of 10 and "abcdefgh", replacing 2..5 leaves five characters, so there is room for
// 5.
int InputBound::roomBeside(int from, int to) const {
  if (_limit < 0) return INT_MAX;
  const QString text = fieldText();
  from = std::clamp(from, 0, int(text.size()));
  to = std::clamp(to, from, int(text.size()));
  // Code units never undercount characters: most checks end here.
  const qsizetype kept = text.size() - (to - from);
  if (kept == 0) return _limit;
  // The two sides are joined before counting, because characters may merge where they meet.
  const QString rest = to == from ? text : text.left(from) + text.mid(to);
  return std::max(0, _limit - countCharacters(rest, _limit));
}

bool InputBound::insertBounded(const QString& text, int position) {
  if (!_target || text.isEmpty()) return false;
  int from = _target->property("selectionStart").toInt();
  int to = _target->property("selectionEnd").toInt();
  // An explicit position inserts there and leaves the selection alone; a negative one replaces the
  // selection.
  if (position >= 0) from = to = position;
  // Measured before anything is removed, since roomBeside() takes the range out itself. With room
  // for 5 at 2..5, a paste of 8 letters keeps the first 5 and the cursor ends at 7.
  const QString piece = leftCharacters(text, roomBeside(from, to));
  // Removing comes first, so the text doesn't pass the limit in between and get its tail trimmed
  // by onTextChanged().
  if (to > from) QMetaObject::invokeMethod(_target, "remove", Q_ARG(int, from), Q_ARG(int, to));
  if (!piece.isEmpty()) QMetaObject::invokeMethod(_target, "insert", Q_ARG(int, from), Q_ARG(QString, piece));
  _target->setProperty("cursorPosition", from + int(piece.size()));
  const bool wasCut = piece.size() < text.size();
  if (wasCut) announceCut();
  return wasCut;
}

void InputBound::paste() {
  if (!_target || isReadOnly(_target)) return;
  // Without a limit roomBeside() gives INT_MAX, and the whole clipboard text goes in.
  insertBounded(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void InputBound::announceCut() {
  emit cut();
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(cutNotice(_limit));
}

bool InputBound::refuseTyping(QKeyEvent* key) const {
  const QString typed = key->text();
  // Keys such as Backspace or the arrows carry no printable text and must keep working in a full
  // field.
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const int from = _target->property("selectionStart").toInt();
  const int to = _target->property("selectionEnd").toInt();
  // The selection counts as room, so typing over it works at the limit. A key that doesn't fit is
  // dropped whole, without a notice.
  return roomBeside(from, to) < countCharacters(typed, INT_MAX / 2);
}

// Returns true when a shortened copy of the event was delivered in its place, and false when the
// original may go on unchanged.
bool InputBound::boundCommit(QEvent* event) {
  auto* im = static_cast<QInputMethodEvent*>(event);
  const QString commit = im->commitString();
  const QString preedit = im->preeditString();
  if (commit.isEmpty() && preedit.size() <= _limit) return false;
  const int cursor = _target->property("cursorPosition").toInt();
  int from = _target->property("selectionStart").toInt();
  int to = _target->property("selectionEnd").toInt();
  if (im->replacementLength() > 0 || im->replacementStart() != 0) {
    // The replacement is relative to the cursor: cursor 5, start -3 and length 3 cover 2..5.
    // Joined with the selection, it is the range the commit will take the place of.
    from = std::min(from, cursor + im->replacementStart());
    to = std::max(to, cursor + im->replacementStart() + im->replacementLength());
  }
  const QString keptCommit = commit.isEmpty() ? commit : leftCharacters(commit, roomBeside(from, to));
  // The text being composed is held to the limit by itself; only the commit is measured against
  // what the field contains.
  const QString keptPreedit = leftCharacters(preedit, _limit);
  if (keptCommit.size() == commit.size() && keptPreedit.size() == preedit.size()) return false;

  QList<QInputMethodEvent::Attribute> attributes;
  for (const QInputMethodEvent::Attribute& a : im->attributes()) {
    // A Selection attribute refers to the field's text, not to the preedit, so it isn't clamped.
    if (a.type == QInputMethodEvent::Selection) {
      attributes << a;
      continue;
    }
    // The other ranges must lie within the shortened preedit: start 2 and length 6 over 4 kept
    // units becomes start 2 and length 2.
    const int start = std::clamp(a.start, 0, int(keptPreedit.size()));
    const int end = std::clamp(a.start + a.length, start, int(keptPreedit.size()));
    attributes << QInputMethodEvent::Attribute(a.type, start, end - start, a.value);
  }
  QInputMethodEvent bounded(keptPreedit, attributes);
  bounded.setCommitString(keptCommit, im->replacementStart(), im->replacementLength());
  // sendEvent() runs through this same filter before it returns; the flag lets the shortened event
  // pass to the field.
  _forwarding = true;
  QCoreApplication::sendEvent(_target, &bounded);
  _forwarding = false;
  event->setAccepted(bounded.isAccepted());
  if (keptCommit.size() < commit.size()) announceCut();
  return true;
}

bool InputBound::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _target || _limit < 0 || _forwarding) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (isReadOnly(_target)) break;
      if (key->matches(QKeySequence::Paste)) {
        paste();
        key->accept();
        return true;
      }
      if (refuseTyping(key)) {
        key->accept();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      // The selection paste of X11 and Wayland.
      auto* mouse = static_cast<QMouseEvent*>(event);
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (mouse->button() != Qt::MiddleButton || isReadOnly(_target) || !clipboard->supportsSelection()) break;
      // The cursor position is given explicitly, so a middle-click paste doesn't replace the
      // selection.
      insertBounded(clipboard->text(QClipboard::Selection), _target->property("cursorPosition").toInt());
      mouse->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // A move inside the field keeps its length; the field does that itself.
      if (isReadOnly(_target) || !drop->mimeData() || !drop->mimeData()->hasText() || drop->source() == _target.data())
        break;
      int position = -1;
      const QPointF at = drop->position();
      // The call fails on an item without a positionAt of this signature, and the cursor position
      // is used.
      if (!QMetaObject::invokeMethod(_target, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, at.x()),
                                     Q_ARG(qreal, at.y())))
        position = _target->property("cursorPosition").toInt();
      // Kept at zero or above, because insertBounded() reads a negative position as "replace the
      // selection".
      insertBounded(drop->mimeData()->text(), std::max(0, position));
      drop->acceptProposedAction();
      return true;
    }
    case QEvent::InputMethod:
      if (boundCommit(event)) return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void InputBound::onTextChanged() {
  // Setting the text below fires textChanged() again; _trimming makes that nested call return
  // here.
  if (!_target || _limit < 0 || _trimming) return;
  const QString text = fieldText();
  if (text.size() <= _limit) return;
  const QString kept = leftCharacters(text, _limit);
  if (kept.size() == text.size()) return;
  // Something set a longer text from code: cut it at once.
  const int caret = _target->property("cursorPosition").toInt();
  _trimming = true;
  _target->setProperty("text", kept);
  // Replacing the text can move the caret, so the position read beforehand is put back, at most at
  // the new end: 14 becomes 10 when 10 units are kept.
  _target->setProperty("cursorPosition", std::min(caret, int(kept.size())));
  _trimming = false;
}

}  // namespace zelvo
