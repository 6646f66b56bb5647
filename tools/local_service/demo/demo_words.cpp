/*
 * Steps a linear congruential generator whose state the caller holds and picks a table word from
 * the new state, so equal seeds give equal word sequences.
 */
#include "local_service/demo/demo_words.h"

#include <iterator>

namespace local_service {

namespace {

const char* const kWords[] = {
    "привет", "сегодня", "релиз", "сборка", "тесты", "прошли", "дизайн", "макет", "кнопка", "экран",
    "список", "чатов", "сообщение", "быстро", "красиво", "завтра", "обсудим", "созвон", "в", "на",
    "и", "но", "уже", "ещё", "готово", "проверь", "пожалуйста", "ветку", "ревью", "отлично",
    "спасибо", "кофе", "обед", "задача", "баг", "исправлен", "Zelvo", "Qt", "QML", "сервер"};

}  // namespace

QString nextDemoWord(quint32& seed) {
  seed = seed * 1103515245u + 12345u;
  // The low bits of such a generator repeat quickly, so the upper half picks the word.
  return QString::fromUtf8(kWords[(seed >> 16) % std::size(kWords)]);
}

}  // namespace local_service
