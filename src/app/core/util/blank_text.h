#pragma once

#include <QStringView>

namespace zelvo {

// Whether a text shows nothing: empty, or only white space and characters
// that draw no mark (zero-width spaces and joiners, the word joiner, the
// byte order mark, other format controls, the Hangul fillers). A name made
// of them alone is a blank name.
bool isBlankText(QStringView text);

}  // namespace zelvo
