/*
 * Keeps the one installed upload service in a file-level pointer that current() returns.
 */
#include "KeyUploadService.h"

namespace {
KeyUploadService* installed = nullptr;
}

KeyUploadService* KeyUploadService::current()
{
    return installed;
}

void KeyUploadService::install(KeyUploadService* service)
{
    installed = service;
}
