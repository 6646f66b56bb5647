#pragma once

#include <QString>

namespace zelvo {

// One line of the program's own log on standard output, in UTF-8, written
// through at once so that it stands in order with what the child processes
// and the tests print.
void printLine(const QString& text);

}  // namespace zelvo
