#pragma once

#include <QUrl>

namespace zelvo {

// Hands an address to the system's default handler, outside the client.
// Only http, https, mailto, tel and sms are handed on; false for any other
// scheme and when the system declines.
bool openExternalUrl(const QUrl& url);
bool isExternalScheme(const QUrl& url);

}  // namespace zelvo
