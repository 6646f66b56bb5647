#pragma once

#include <QString>
#include <QStringView>

namespace zelvo::initials {

// Which words of a name give a letter.
enum class Words {
  First,         // "Анна Смирнова" → А
  FirstAndLast,  // "Иван Петрович Сидоров" → ИС
  FirstTwo,      // "Иван Петрович Сидоров" → ИП
};

enum class Case { Kept, Upper };

// What an avatar shows without a picture: the first user-perceived character
// of each chosen word of the trimmed name (a whole grapheme, so an emoji
// sequence or a letter with its combining marks stays whole), words split at
// runs of white space; "?" when the name is blank.
QString of(QStringView name, Words words = Words::First, Case letterCase = Case::Upper);

}  // namespace zelvo::initials
