#pragma once

#include <stdexcept>

#include "core/network/api_exception.h"

namespace zelvo {

// A 2xx reply whose body does not hold what the operation reads. Not an
// ApiException: callers treat it as an unexpected failure; its text is the
// generic one, so a caller that shows what() shows nothing of the reply.
class ReplyFormatError : public std::runtime_error {
 public:
  ReplyFormatError() : std::runtime_error(ApiException::genericText().toStdString()) {}
};

}  // namespace zelvo
