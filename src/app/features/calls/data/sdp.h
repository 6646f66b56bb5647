#pragma once

#include <QString>
#include <optional>

namespace zelvo {

// The text form in which session descriptions are sent: CR LF between all
// lines, trailing white space dropped, exactly one closing CR LF.
std::optional<QString> normalizeSdp(const std::optional<QString>& sdp);

}  // namespace zelvo
