#pragma once

#include <QString>
#include <exception>

#include "core/network/api_exception.h"

namespace zelvo {

// What any failure says: an ApiException's message, another exception's own
// text, fallback for anything else (and for none).
QString describeFailure(std::exception_ptr error, const QString& fallback = ApiException::genericText());

}  // namespace zelvo
