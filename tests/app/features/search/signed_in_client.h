#pragma once

// Moved to the shared test support; kept for the tests that include it here.
#include "support/signed_in_client.h"
