#pragma once

#include <QString>
#include <functional>
#include <optional>

// Runs `body` in a forked child whose files may grow to `limitBytes` at most,
// as on a full disk: with SIGXFSZ ignored, a write past the limit fails with
// EFBIG, for root as well. Returns the text `body` returned, or nothing when
// the child did not end normally.
std::optional<QString> runOnFullDisk(long limitBytes, const std::function<QString()>& body);
