// Shared helpers of the tests live in headers beside this file.
